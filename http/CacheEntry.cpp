// CacheEntry.cpp: building, writing and reading one bucket-file entry.
#include "http/CacheEntry.h"

#include <cstring>
#include <ctime>

#include "compression/MemoryData.h"
#include "compression/TolvaneBzip2.h"
#include "core/ZipCRC.h"
#include "http/CacheBytes.h"
#include "platform/SystemTime.h"

using cachebytes::append32;
using cachebytes::get32;

namespace {

// A null or empty text gives 0 instead of a computed CRC, so a missing key or aux and an empty one
// store the same value.
uint32_t crcOfText(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    ZipCRC crc;
    return crc.crcOfBuffer(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(std::strlen(text)));
}

}  // namespace

// Decodes the first 20 bytes of an entry: the aux and body CRCs as little-endian words at 0 and 4,
// the negative, flags, flag2 and flag3 bytes at 8 to 11 (the order write emits them), then the
// created and valid date bytes at 12 and 16.
void CacheDirRecord::readFrom(const unsigned char* p) {
    auxCrc = get32(p);
    bodyCrc = get32(p + 4);
    negative = p[8];
    flags = p[9];
    flag2 = p[10];
    flag3 = p[11];
    std::memcpy(created, p + 12, 4);
    std::memcpy(valid, p + 16, 4);
}

// Keeps only UTC year minus 2000 masked to a byte, month 1 to 12, day and hour; minutes and
// seconds are dropped, and a year before 2000 wraps, so one year earlier gives 255.
void CacheEntry::dateBytes(int64_t unixTime, unsigned char out[4]) {
    time_t seconds = static_cast<time_t>(unixTime);
    struct tm fields {};
    gmtime_r(&seconds, &fields);
    out[0] = static_cast<unsigned char>((fields.tm_year + 1900 - 2000) & 0xFF);
    out[1] = static_cast<unsigned char>(fields.tm_mon + 1);
    out[2] = static_cast<unsigned char>(fields.tm_mday);
    out[3] = static_cast<unsigned char>(fields.tm_hour);
}

// The match is a case-folded substring test, so ".GIF" or ".pdf" anywhere in the key, even
// mid-path or in a query, keeps the body uncompressed.
bool CacheEntry::keepsBodyRaw(const char* key) {
    StringBuffer lower(key != nullptr ? key : "");
    lower.toLowerCase();
    return lower.contains(".gif") || lower.contains(".pdf");
}

// A negative entry gets all-zero valid bytes; otherwise valid starts equal to created, which is
// the current hour.
void CacheEntry::build(const char* key, const char* header, const DataBuffer& body, bool negative,
                       unsigned char flag2, unsigned char flags, unsigned char flag3, const char* aux) {
    dateBytes(platform::unixTimeNow(), m_created);
    if (negative) {
        std::memset(m_valid, 0, 4);
    } else {
        std::memcpy(m_valid, m_created, 4);
    }
    m_body.clear();
    m_body.appendBuffer(body);
    ZipCRC crc;
    m_bodyCrc = body.getSize() ? crc.crcOfBuffer(body.getData(), body.getSize()) : 0;
    m_url.setString(key != nullptr ? key : "");
    m_urlCrc = crcOfText(key);
    m_header.setString(header != nullptr ? header : "");
    m_auxCrc = crcOfText(aux);
    m_flag2 = flag2;
    m_flags = flags;
    m_flag3 = flag3;
    m_negative = negative ? 1 : 0;
}

bool CacheEntry::write(DataBuffer& out) {
    bool raw = keepsBodyRaw(m_url.getString());
    // The compressed bit is recomputed from the key on every write, overriding the flags given to
    // build, so read picks raw or bzip2 from this bit alone.
    m_flags = raw ? (m_flags & ~kCompressedFlag) : (m_flags | kCompressedFlag);
    TolvaneBzip2 bzip;
    DataBuffer headerData;
    DataBuffer headerText;
    // The header is stored with its 0 byte and is always compressed; empty compressed output
    // counts as failure.
    if (!headerText.appendStringBuffer(m_header) || !headerText.appendByte(0)) return false;
    bzip.compress(headerText, headerData);
    if (headerData.getSize() == 0) return false;
    DataBuffer packedBody;
    if (!raw) {
        bzip.compress(m_body, packedBody);
        // An empty body may compress to nothing; only a nonempty body that yields no bytes fails.
        if (m_body.getSize() != 0 && packedBody.getSize() == 0) return false;
    }
    const DataBuffer& bodyData = raw ? m_body : packedBody;
    unsigned char flagBytes[4] = {m_negative, m_flags, m_flag2, m_flag3};
    // The stored key length counts the terminating 0, so read can reject a zero length and require
    // the last key byte to be 0.
    uint32_t keyLength = static_cast<uint32_t>(m_url.getSize()) + 1;
    // Fields go out in the order read decodes them; a false return can leave out holding part of
    // an entry.
    return append32(out, m_auxCrc) && append32(out, m_bodyCrc) && out.append(flagBytes, 4) &&
           out.append(m_created, 4) && out.append(m_valid, 4) && append32(out, keyLength) &&
           append32(out, headerData.getSize()) && append32(out, bodyData.getSize()) &&
           out.append(m_url.getString(), keyLength) && out.appendBuffer(headerData) && out.appendBuffer(bodyData);
}

bool CacheEntry::read(MemoryData& image, uint32_t offset) {
    const unsigned char* fixed = image.getRange(offset, 40);
    if (fixed == nullptr) return false;
    CacheDirRecord record;
    record.readFrom(fixed);
    uint32_t keyLength = get32(fixed + 20);
    uint32_t headerLength = get32(fixed + 24);
    uint32_t bodyLength = get32(fixed + 28);
    // Offsets are summed in 64 bits so the entry offset plus three 32-bit lengths cannot wrap
    // before the UINT32_MAX bound is checked.
    uint64_t keyAt = static_cast<uint64_t>(offset) + kFixedSize;
    uint64_t headerAt = keyAt + keyLength;
    uint64_t bodyAt = headerAt + headerLength;
    if (keyLength == 0 || bodyAt + bodyLength > UINT32_MAX) return false;

    const unsigned char* key = image.getRange(static_cast<uint32_t>(keyAt), keyLength);
    // The trailing 0 keeps setString within the range; an earlier 0 byte shortens the URL.
    if (key == nullptr || key[keyLength - 1] != 0) return false;
    m_url.setString(reinterpret_cast<const char*>(key));
    m_urlCrc = crcOfText(m_url.getString());

    TolvaneBzip2 bzip;
    m_header.clear();
    if (headerLength != 0) {
        const unsigned char* bytes = image.getRange(static_cast<uint32_t>(headerAt), headerLength);
        if (bytes == nullptr) return false;
        DataBuffer packed;
        DataBuffer text;
        if (!packed.append(bytes, headerLength) || !bzip.decompress(packed, text)) return false;
        // The stored text ends with its 0 byte; the text is what comes before it.
        m_header.appendBytes(text.getData(), static_cast<int>(strnlen(reinterpret_cast<const char*>(text.getData()),
                                                                      text.getSize())));
    }
    m_body.clear();
    if (bodyLength != 0) {
        const unsigned char* bytes = image.getRange(static_cast<uint32_t>(bodyAt), bodyLength);
        if (bytes == nullptr) return false;
        if (record.flags & kCompressedFlag) {
            DataBuffer packed;
            if (!packed.append(bytes, bodyLength) || !bzip.decompress(packed, m_body)) return false;
        } else if (!m_body.append(bytes, bodyLength)) {
            return false;
        }
    }
    // Record fields are copied only after key, header and body decode, so an earlier false leaves
    // new text beside old fields.
    m_auxCrc = record.auxCrc;
    m_bodyCrc = record.bodyCrc;
    m_negative = record.negative;
    m_flags = record.flags;
    m_flag2 = record.flag2;
    m_flag3 = record.flag3;
    std::memcpy(m_created, record.created, 4);
    std::memcpy(m_valid, record.valid, 4);
    // A body that does not match its stored CRC is damaged, not a response.
    ZipCRC crc;
    // An empty body counts as CRC 0, the same rule build uses, so it passes only when the stored
    // CRC is 0.
    uint32_t actual = m_body.getSize() ? crc.crcOfBuffer(m_body.getData(), m_body.getSize()) : 0;
    return actual == m_bodyCrc;
}

void CacheEntry::getBody(DataBuffer& out) const {
    out.clear();
    out.appendBuffer(m_body);
}
