// The zip entry pipeline's decrypting and inflating paths on entries the input chooses: stored,
// deflated, traditional zip encryption, WinZip AES and the library's own cipher layout
// deflate(cipher(deflate(data))), each from memory or (where the pipeline takes one) a file.
//
// The encrypted paths come twice. In the raw form the input is the encrypted entry itself, so
// the checks of header, verifier and padding meet arbitrary bytes. In the made form the input is
// the plain (or deflate) data, encrypted here, so that what follows decryption is the input's
// choice too; a made entry must come back exactly.
//
// References: zlib's raw inflate, zlib's CRC-32 and a small traditional zip cipher written here.
// Whatever zlib decodes completely the pipeline must return byte for byte; a stream that zlib
// finds cut short must fail (the pipeline accepts nothing that is incomplete). After every run
// the library's private temporary directory must be empty again.
//
// WinZip AES derives its key with 1000 rounds of PBKDF2-HMAC-SHA1 for every entry, twice for a
// made entry, so inputs on those paths run at a few hundred per second.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compression/OutputDataBuffer.h"
#include "core/DataBuffer.h"
#include "core/LogNull.h"
#include "core/StringBuffer.h"
#include "crypto/CipherHelpers.h"
#include "crypto/WinZipAes.h"
#include "fuzz/FuzzSupport.h"
#include "platform/PrivateTempDir.h"
#include "zip/ZipPipeline.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deflate expands at most 1032 times, so this keeps every output near 2 MiB or less.
constexpr size_t kMaxEntry = 2048;
constexpr size_t kMaxPassword = 32;
constexpr uint32_t kPkwareHeaderSize = 12;
// Key sizes as an archive may state them: in bits, as WinZip AES strengths, and out of range.
constexpr int kKeyBits[] = {128, 192, 256, 1, 2, 3, 0, 40, 448, 1000};
// AES, Twofish, Blowfish, and ids that fall back to Blowfish.
constexpr int kCiphers[] = {1, 2, 3, 0, 9};

enum class Path { Stored, Deflated, PkwareRaw, PkwareMade, WinZipAesRaw, WinZipAesMade, CipherRaw, CipherMade };
constexpr int kPaths = 8;

// ---- references ----

Bytes zlibDeflate(const Bytes& in, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    Bytes out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t zlibCrc(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

// The traditional zip cipher (APPNOTE 6.1): three keys stirred by CRC-32 steps.
class ZipCipher {
public:
    explicit ZipCipher(const std::string& password) {
        for (char c : password) update(static_cast<uint8_t>(c));
    }
    uint8_t decrypt(uint8_t c) {
        uint8_t p = c ^ keystream();
        update(p);
        return p;
    }
    uint8_t encrypt(uint8_t p) {
        uint8_t c = p ^ keystream();
        update(p);
        return c;
    }

private:
    static uint32_t crcStep(uint32_t crc, uint8_t b) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        return crc;
    }
    uint8_t keystream() const {
        uint32_t t = (m_keys[2] & 0xFFFF) | 2;
        return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    void update(uint8_t p) {
        m_keys[0] = crcStep(m_keys[0], p);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
        m_keys[2] = crcStep(m_keys[2], static_cast<uint8_t>(m_keys[1] >> 24));
    }

    uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// ---- what a run must give ----

struct Expected {
    bool mustSucceed = false;
    bool mustFail = false;
    Bytes output;  // when mustSucceed
    bool hasCrc = false;  // the run ends by storing, so it reports the output's CRC
    bool quietFailure = false;  // every stage before the output works on temporary data
};

Expected exactly(const Bytes& output) {
    Expected e;
    e.mustSucceed = true;
    e.output = output;
    return e;
}

// `emptyIsEntry`: an empty deflated source held in memory is the empty entry.
Expected inflated(const Bytes& stream, bool emptyIsEntry) {
    if (stream.empty() && emptyIsEntry) return exactly({});
    Expected e;
    Bytes out;
    switch (fuzz::zlibInflate(stream.data(), stream.size(), -15, SIZE_MAX, out)) {
        case fuzz::ZlibResult::Complete: return exactly(out);
        case fuzz::ZlibResult::NeedsMore: e.mustFail = true; break;
        case fuzz::ZlibResult::Refused: break;  // the pipeline may accept a few codes zlib refuses
        case fuzz::ZlibResult::TooLong: break;  // not without a cap
    }
    return e;
}

// ---- the entry ----

struct Entry {
    Path path = Path::Stored;
    bool deflated = false;
    bool inFile = false;
    std::string password;
    int cipher = 1;
    int keyBits = 128;
    uint32_t crc = 0;
    uint32_t fileTime = 0;
    bool timeCheck = false;
    Bytes body;  // what the pipeline is given
    Expected expected;
};

// The password with no NUL, since the pipeline keeps it as C text.
std::string takePassword(FuzzedDataProvider& provider) {
    std::string text = provider.ConsumeRandomLengthString(kMaxPassword);
    std::string clean;
    for (char c : text)
        if (c != '\0') clean += c;
    return clean;
}

Bytes decryptPkware(const std::string& password, const Bytes& body, uint8_t& checkByte) {
    ZipCipher cipher(password);
    Bytes plain;
    for (size_t i = 0; i < body.size(); ++i) {
        uint8_t p = cipher.decrypt(body[i]);
        if (i + 1 == kPkwareHeaderSize) checkByte = p;
        if (i >= kPkwareHeaderSize) plain.push_back(p);
    }
    return plain;
}

// Raw: the input is header and data. The check byte comes from the CRC or the time, which the
// input gives, except that `matchCheck` sets them so that the header passes.
void setUpPkwareRaw(Entry& e, bool matchCheck) {
    uint8_t checkByte = 0;
    Bytes plain = decryptPkware(e.password, e.body, checkByte);
    if (matchCheck) {
        e.crc = (e.crc & 0x00FFFFFF) | uint32_t(checkByte) << 24;
        e.fileTime = (e.fileTime & 0xFFFF00FF) | uint32_t(checkByte) << 8;
    }
    const uint8_t wanted = e.timeCheck ? uint8_t(e.fileTime >> 8) : uint8_t(e.crc >> 24);
    if (e.body.size() < kPkwareHeaderSize || checkByte != wanted) {
        e.expected.mustFail = true;
        return;
    }
    e.expected = e.deflated ? inflated(plain, false) : exactly(plain);
}

// Made: the input is the plain data (deflate data when `deflated`) and the header's first ten
// bytes; the header's check byte is the one the settings ask for.
void setUpPkwareMade(Entry& e, const Bytes& headerStart) {
    const Bytes plain = e.body;
    Bytes header(headerStart.begin(), headerStart.end());
    header.resize(kPkwareHeaderSize - 1);
    header.push_back(e.timeCheck ? uint8_t(e.fileTime >> 8) : uint8_t(e.crc >> 24));
    ZipCipher cipher(e.password);
    e.body.clear();
    for (uint8_t b : header) e.body.push_back(cipher.encrypt(b));
    for (uint8_t b : plain) e.body.push_back(cipher.encrypt(b));
    e.expected = e.deflated ? inflated(plain, false) : exactly(plain);
}

bool encryptWinZipAes(Entry& e) {
    DataBuffer sealed;
    OutputDataBuffer out(&sealed);
    StringBuffer password;
    password.setString(e.password.c_str());
    LogNull log;
    if (!WinZipAes().encryptMemory(e.body.data(), static_cast<uint32_t>(e.body.size()), password, e.keyBits, out, log))
        return false;
    const Bytes plain = e.body;
    e.body.assign(sealed.getData(), sealed.getData() + sealed.getSize());
    // Decrypted WinZip AES data stays in memory, where an empty deflated source is the empty entry.
    e.expected = e.deflated ? inflated(plain, true) : exactly(plain);
    return true;
}

// Made: the input is the inner deflate stream, encrypted and deflated again here.
bool encryptOwnCipher(Entry& e, int outerLevel) {
    DataBuffer sealed;
    if (!encryptBytesWithCipher(e.cipher, e.keyBits, e.password.c_str(), e.body.data(),
                                static_cast<uint32_t>(e.body.size()), sealed))
        return false;
    const Bytes inner = e.body;
    e.body = zlibDeflate(Bytes(sealed.getData(), sealed.getData() + sealed.getSize()), outerLevel);
    e.expected = inflated(inner, false);
    return true;
}

bool setUpEntry(FuzzedDataProvider& provider, Entry& e) {
    e.path = static_cast<Path>(provider.ConsumeIntegralInRange<int>(0, kPaths - 1));
    e.deflated = provider.ConsumeBool();
    e.inFile = provider.ConsumeBool();
    e.timeCheck = provider.ConsumeBool();
    const bool matchCheck = provider.ConsumeBool();
    e.cipher = provider.PickValueInArray(kCiphers);
    e.keyBits = provider.PickValueInArray(kKeyBits);
    e.crc = provider.ConsumeIntegral<uint32_t>();
    e.fileTime = provider.ConsumeIntegral<uint16_t>();
    const int outerLevel = provider.ConsumeIntegralInRange<int>(0, 9);
    e.password = takePassword(provider);
    const Bytes headerStart = provider.ConsumeBytes<uint8_t>(kPkwareHeaderSize - 1);
    e.body = provider.ConsumeBytes<uint8_t>(kMaxEntry);

    switch (e.path) {
        case Path::Stored:
            e.deflated = false;
            e.expected = exactly(e.body);
            break;
        case Path::Deflated:
            e.deflated = true;
            e.expected = inflated(e.body, !e.inFile);
            if (e.inFile && e.body.empty()) e.expected = {};  // an empty file is not decided here
            break;
        case Path::PkwareRaw:
            e.inFile = false;  // the pipeline reads the encryption header from memory only
            setUpPkwareRaw(e, matchCheck);
            break;
        case Path::PkwareMade:
            e.inFile = false;
            setUpPkwareMade(e, headerStart);
            break;
        case Path::WinZipAesRaw: e.inFile = false; break;
        case Path::WinZipAesMade:
            e.inFile = false;
            if (!encryptWinZipAes(e)) return false;
            break;
        case Path::CipherRaw: e.deflated = true; break;
        case Path::CipherMade:
            e.deflated = true;
            if (!encryptOwnCipher(e, outerLevel)) return false;
            break;
    }
    // Every path ends by storing except plain inflation, which WinZip AES uses too.
    const bool winZipAes = e.path == Path::WinZipAesRaw || e.path == Path::WinZipAesMade;
    e.expected.hasCrc = !(e.deflated && (e.path == Path::Deflated || winZipAes));
    // Only plain inflation writes to the output as it decodes; a failure anywhere else must
    // leave the output empty, so no unchecked plain text reaches it.
    e.expected.quietFailure = e.path != Path::Stored && e.path != Path::Deflated && !(winZipAes && e.deflated);
    return true;
}

// ---- running ----

// A directory of this process for the entries given as files, removed at exit.
class SourceDirectory {
public:
    SourceDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zip_entry.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) std::abort();
        m_path = name.data();
    }
    ~SourceDirectory() { rmdir(m_path.c_str()); }
    std::string file() const { return m_path + "/entry.bin"; }

private:
    std::string m_path;
};

const SourceDirectory& sourceDirectory() {
    static const SourceDirectory directory;
    return directory;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

void configure(ZipPipeline& p, const Entry& e) {
    p.setSourceDeflated(e.deflated);
    p.m_sourcePassword.setString(e.password.c_str());
    switch (e.path) {
        case Path::Stored:
        case Path::Deflated: break;
        case Path::PkwareRaw:
        case Path::PkwareMade:
            p.m_sourcePkwareEncrypted = true;
            p.m_sourceCrc = e.crc;
            p.m_sourceFileTime = e.fileTime;
            p.m_timeCheck = e.timeCheck;
            break;
        case Path::WinZipAesRaw:
        case Path::WinZipAesMade:
            p.setSourceAesEncrypted(true);
            p.m_sourceMethod = 4;
            p.m_sourceAesKeyLength = e.keyBits;
            break;
        case Path::CipherRaw:
        case Path::CipherMade:
            p.setSourceAesEncrypted(true);
            p.m_sourceMethod = e.cipher;
            p.m_sourceAesKeyLength = e.keyBits;
            break;
    }
}

struct Result {
    bool ok = false;
    Bytes output;
    uint32_t crc = 0;
};

Result runEntry(const Entry& e) {
    ZipPipeline p;
    configure(p, e);
    std::string path;
    if (e.inFile) {
        path = sourceDirectory().file();
        writeFile(path, e.body);
        p.m_sourceInFile = true;
        p.m_sourcePath.setString(path.c_str());
    } else {
        p.setSourceData(e.body.data(), static_cast<uint32_t>(e.body.size()));
    }
    DataBuffer buffer;
    OutputDataBuffer out(&buffer);
    p.setOutput(&out);
    Result r;
    LogNull log;
    r.ok = p.run(&r.crc, &log);
    r.output.assign(buffer.getData(), buffer.getData() + buffer.getSize());
    if (!path.empty()) unlink(path.c_str());
    return r;
}

void checkResult(const Entry& e, const Result& r) {
    const Expected& x = e.expected;
    if (x.mustSucceed && (!r.ok || r.output != x.output)) std::abort();
    if (x.mustFail && r.ok) std::abort();
    if (x.quietFailure && !r.ok && !r.output.empty()) std::abort();
    if (r.ok && x.hasCrc && r.crc != zlibCrc(r.output)) std::abort();
}

// The pipeline deletes its temporary files on every way out.
void checkNothingLeft() {
    std::string dir;
    if (!platform::privateTempDir(dir)) return;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;
    bool empty = true;
    while (const dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") empty = false;
    }
    closedir(listing);
    if (!empty) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    Entry entry;
    if (!setUpEntry(provider, entry)) return 0;
    const Result result = runEntry(entry);
    checkResult(entry, result);
    checkNothingLeft();
    // The own cipher cannot tell a wrong pass phrase; arbitrary bytes must still decode alike.
    if (entry.path == Path::CipherRaw) {
        const Result again = runEntry(entry);
        if (again.ok != result.ok || again.output != result.output) std::abort();
        checkNothingLeft();
    }
    return 0;
}
