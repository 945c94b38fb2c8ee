// ClsCrypt.cpp: the crypt component's compressed-string text.
//
// Text -> charset bytes -> TolvaneBzip2 -> printable encoding, and back. Decoding passes every
// failure on, so that a damaged or foreign text is never taken for the empty text: the only
// text that legitimately decodes to nothing is the empty text itself.
#include "compression/ClsCrypt.h"

#include <cstring>
#include <memory>
#include <new>

#include "charset/ContentCoding.h"
#include "charset/EncodingConvert.h"
#include "compression/TolvaneBzip2.h"
#include "core/UrlForm.h"
#include "platform/CodePages.h"

namespace {

constexpr int kUtf16Page = 1200;

struct AlgorithmName {
    const char* name;
    int32_t code;
};

constexpr AlgorithmName kAlgorithmNames[] = {
    {"aes", ClsCrypt::kAlgorithmAes},           {"rijndael", ClsCrypt::kAlgorithmAes},
    {"rjindael", ClsCrypt::kAlgorithmAes},      {"blowfish", ClsCrypt::kAlgorithmBlowfish},
    {"twofish", ClsCrypt::kAlgorithmTwofish},   {"pki", ClsCrypt::kAlgorithmPki},
    {"none", ClsCrypt::kAlgorithmNone},
};

// XString's getters fill its form caches and never change the value, so reading a const text
// through them is sound.
XString& readable(const XString& text) { return const_cast<XString&>(text); }

}  // namespace

ClsCrypt::ClsCrypt()
    : m_algorithmCode(kAlgorithmAes), m_encodingMode(kEncodingBase64) {
    setAlgorithmNameFromCode();
    m_charset.setByCodePage(platform::ansiCodePage());
}

ClsCrypt::~ClsCrypt() = default;

void ClsCrypt::setAlgorithm(const char* name) {
    StringBuffer normal(name != nullptr ? name : "");
    normal.removeChar('-');
    normal.trim();
    normal.toLowerCase();
    m_algorithmCode = kAlgorithmAes;
    for (const AlgorithmName& known : kAlgorithmNames) {
        if (normal.equals(known.name)) m_algorithmCode = known.code;
    }
}

void ClsCrypt::setAlgorithmNameFromCode() {
    switch (m_algorithmCode) {
        case kAlgorithmAes: m_algorithmName.setString("rijndael"); break;
        case kAlgorithmBlowfish: m_algorithmName.setString("blowfish"); break;
        case kAlgorithmTwofish: m_algorithmName.setString("twofish"); break;
        default:
            m_algorithmCode = kAlgorithmPki;
            m_algorithmName.setString("pki");
            break;
    }
}

void ClsCrypt::compressString(const XString& text, XString& out) {
    DataBuffer bytes;
    // A character the charset cannot hold is dropped; the rest of the text is kept.
    readable(text).convertToCharset(m_charset, bytes);
    std::unique_ptr<DataBuffer> packed(compressBytes(bytes));
    if (!packed) return;
    encodeByEncodingMode(*packed, out);
}

bool ClsCrypt::decompressString(const XString& encoded, XString& out) {
    out.clear();
    DataBuffer packed;
    if (!decodeByEncodingMode(encoded, packed)) return false;
    // Only the empty text stands for no bytes; other text that decodes to none ("=", a lone
    // base64 char) was not made here.
    if (packed.getSize() == 0 && isKnownEncodingMode() && readable(encoded).getUtf8Buffer().getSize() != 0) {
        return false;
    }
    std::unique_ptr<DataBuffer> bytes(decompressBytes(packed));
    if (!bytes) return false;
    if (bytes->getSize() == 0) return true;
    DataBuffer utf16;
    EncodingConvert converter;
    // Bytes the charset cannot decode are dropped, as on the way in.
    converter.convert(m_charset.getCodePage(), kUtf16Page, bytes->getData(), bytes->getSize(), utf16);
    out.setUtf16Units(reinterpret_cast<const char16_t*>(utf16.getData()), utf16.getSize() / 2);
    return true;
}

DataBuffer* ClsCrypt::compressBytes(const DataBuffer& in) {
    DataBuffer* out = new (std::nothrow) DataBuffer();
    if (out != nullptr) TolvaneBzip2().compress(in, *out);
    return out;
}

DataBuffer* ClsCrypt::decompressBytes(const DataBuffer& in) {
    std::unique_ptr<DataBuffer> out(new (std::nothrow) DataBuffer());
    if (!out || !TolvaneBzip2().decompress(in, *out)) return nullptr;
    return out.release();
}

bool ClsCrypt::isKnownEncodingMode() const {
    return m_encodingMode >= kEncodingBase64 && m_encodingMode <= kEncodingUrlForm;
}

void ClsCrypt::encodeByEncodingMode(const DataBuffer& bytes, XString& out) {
    StringBuffer text;
    switch (m_encodingMode) {
        case kEncodingBase64: ContentCoding().encodeBase64(bytes.getData(), bytes.getSize(), text); break;
        case kEncodingQuotedPrintable:
            ContentCoding().encodeQuotedPrintable(bytes.getData(), bytes.getSize(), text);
            break;
        case kEncodingHex: bytes.appendHexTo(text); break;
        case kEncodingUrlForm: urlEncodeForm(bytes, text); break;
        default: return;
    }
    out.setUtf8(text.getString());
}

bool ClsCrypt::decodeByEncodingMode(const XString& text, DataBuffer& out) {
    const StringBuffer& utf8 = readable(text).getUtf8Buffer();
    if (utf8.getSize() == 0) return true;
    DataBuffer decoded;
    switch (m_encodingMode) {
        case kEncodingBase64:
            if (!ContentCoding().decodeBase64(utf8.getString(), utf8.getSize(), decoded)) return false;
            break;
        case kEncodingQuotedPrintable:
            if (!ContentCoding().decodeQuotedPrintable(utf8.getString(), utf8.getSize(), decoded)) return false;
            break;
        case kEncodingHex:
            if (!utf8.decodeHexInto(decoded)) return false;
            break;
        case kEncodingUrlForm: urlDecodeForm(utf8, decoded); break;
        default: return true;
    }
    return out.appendBuffer(decoded);
}
