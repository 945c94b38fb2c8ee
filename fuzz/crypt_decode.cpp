// The crypt component's decode side on outside text and bytes, with the encoding mode (the four
// known ones and two unknown) and the charset chosen by the input:
//  - a compressed-string text (as UTF-8, ANSI or UTF-16 units), a compressed buffer, an encoded
//    text, and a text through the narrow facade under a chosen ANSI page: each decodes the same
//    way twice, and a refused text leaves an empty result;
//  - arbitrary bytes made into a compressed-string text of these settings: it must decode, so
//    the charset converters see bytes the input chose;
//  - round trips: bytes through the encoding mode and through the compressed buffer come back
//    equal, and a text the page can hold (any text in the Unicode forms, ASCII in the pages
//    that extend it) comes back equal through compressString and decompressString.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compression/ClsCrypt.h"
#include "compression/RkCrypt2.h"
#include "core/DataBuffer.h"
#include "core/RkString.h"
#include "core/XString.h"
#include "fuzz/FuzzSupport.h"
#include "platform/CodePages.h"

namespace {

// The Unicode forms: every scalar value must survive them.
constexpr int kUnicodePages[] = {65001, 1200, 1201, 65005, 65006, 65000};

// Single-byte, multi-byte, stateful, Unicode and EBCDIC pages, so that decoded bytes reach
// every kind of converter.
constexpr int kCodePages[] = {1252,  65001, 1200,  1201,  65005, 65006, 65000, 932,   936,   949,  950,
                              1361,  20932, 51932, 50220, 50225, 52936, 54936, 51949, 57002, 37,   1251,
                              20127, 28591, 10001, 20000, 874,   1255,  1256,  866,   20866, 1026, 437};

// Pages in which every ASCII character is itself (or, for the Unicode forms, its own code
// unit), so ASCII text must survive them unchanged.
constexpr int kAsciiPages[] = {1252, 65001, 1200, 1201, 65005, 65006, 20127, 28591, 1251, 1250, 866, 20866};

// Pages a process may run with as its ANSI page: narrow text, ASCII-compatible.
constexpr int kAnsiPages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950, 65001};

constexpr int32_t kModes[] = {ClsCrypt::kEncodingBase64, ClsCrypt::kEncodingQuotedPrintable,
                              ClsCrypt::kEncodingHex,    ClsCrypt::kEncodingUrlForm,
                              0,                         7};

// Inputs longer than this are cut: bzip2 and the converters cost time per byte, not per path.
constexpr size_t kMaxText = 4096;

bool isKnownMode(int32_t mode) { return mode >= ClsCrypt::kEncodingBase64 && mode <= ClsCrypt::kEncodingUrlForm; }

// An unknown mode writes no text at all, so the text round trips take base64 instead.
int32_t textMode(int32_t mode) { return isKnownMode(mode) ? mode : ClsCrypt::kEncodingBase64; }

void useSettings(ClsCrypt& crypt, int32_t mode, int codePage) {
    crypt.setEncodingMode(mode);
    Charset charset;
    charset.setByCodePage(codePage);
    crypt.setCharset(charset);
}

// Keeps the process ANSI page at another value for one input.
class AnsiPageScope {
public:
    explicit AnsiPageScope(int codePage) : m_saved(platform::ansiCodePage()) { platform::setAnsiCodePage(codePage); }
    ~AnsiPageScope() { platform::setAnsiCodePage(m_saved); }
    AnsiPageScope(const AnsiPageScope&) = delete;
    AnsiPageScope& operator=(const AnsiPageScope&) = delete;

private:
    int m_saved;
};

// The decoded text in UTF-8 and the result; a refusal must leave the text empty.
std::string decodeString(ClsCrypt& crypt, XString& encoded, bool& ok) {
    XString out;
    out.setUtf8("before");
    ok = crypt.decompressString(encoded, out);
    std::string text = out.getUtf8();
    if (!ok && !text.empty()) std::abort();
    return text;
}

void decodeStringTwice(ClsCrypt& crypt, const std::string& text, bool asAnsi) {
    XString encoded;
    if (asAnsi) {
        encoded.setAnsi(text.c_str());
    } else {
        encoded.setUtf8(text.c_str());
    }
    bool firstOk = false;
    bool secondOk = false;
    std::string first = decodeString(crypt, encoded, firstOk);
    std::string second = decodeString(crypt, encoded, secondOk);
    if (firstOk != secondOk || first != second) std::abort();
}

void decodeBytesTwice(ClsCrypt& crypt, const std::vector<uint8_t>& bytes) {
    DataBuffer in;
    in.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::unique_ptr<DataBuffer> first(crypt.decompressBytes(in));
    std::unique_ptr<DataBuffer> second(crypt.decompressBytes(in));
    if ((first == nullptr) != (second == nullptr)) std::abort();
    if (first != nullptr && !fuzz::sameBytes(*first, *second)) std::abort();
    if (bytes.empty() && (first == nullptr || first->getSize() != 0)) std::abort();
}

// Decoding appends: what was in the buffer stays, and a refusal appends nothing.
void decodeEncodingTwice(ClsCrypt& crypt, const std::string& text) {
    XString encoded;
    encoded.setUtf8(text.c_str());
    static const char kPrefix[] = "kept";
    DataBuffer first;
    first.append(kPrefix, sizeof kPrefix);
    DataBuffer second;
    second.append(kPrefix, sizeof kPrefix);
    bool firstOk = crypt.decodeByEncodingMode(encoded, first);
    bool secondOk = crypt.decodeByEncodingMode(encoded, second);
    if (firstOk != secondOk || !fuzz::sameBytes(first, second)) std::abort();
    if (first.getSize() < sizeof kPrefix || std::memcmp(first.getData(), kPrefix, sizeof kPrefix) != 0) std::abort();
    if (!firstOk && first.getSize() != sizeof kPrefix) std::abort();
}

void decodeThroughFacade(int ansiPage, bool utf8Out, const std::string& text) {
    AnsiPageScope scope(ansiPage);
    RkCrypt2 crypt;
    RkString first;
    first.setUtf8Mode(utf8Out);
    RkString second;
    second.setUtf8Mode(utf8Out);
    bool firstOk = crypt.decompressString(text.c_str(), first);
    bool secondOk = crypt.decompressString(text.c_str(), second);
    if (firstOk != secondOk || std::strcmp(first.getString(), second.getString()) != 0) std::abort();
    if (!firstOk && first.getString()[0] != '\0') std::abort();
}

// Bytes the input chose, made into a text of these settings: it must decode.
void decodeMadeText(ClsCrypt& crypt, int32_t mode, const std::vector<uint8_t>& bytes) {
    DataBuffer plain;
    plain.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::unique_ptr<DataBuffer> packed(crypt.compressBytes(plain));
    if (!packed) return;
    XString encoded;
    crypt.encodeByEncodingMode(*packed, encoded);
    bool ok = false;
    std::string text = decodeString(crypt, encoded, ok);
    if (!ok && isKnownMode(mode)) std::abort();
    bool againOk = false;
    if (decodeString(crypt, encoded, againOk) != text || againOk != ok) std::abort();
}

void roundTripBytes(ClsCrypt& crypt, int32_t mode, const std::vector<uint8_t>& bytes) {
    DataBuffer plain;
    plain.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::unique_ptr<DataBuffer> packed(crypt.compressBytes(plain));
    if (!packed) return;
    std::unique_ptr<DataBuffer> back(crypt.decompressBytes(*packed));
    if (!back || !fuzz::sameBytes(*back, plain)) std::abort();

    if (!isKnownMode(mode)) return;
    XString encoded;
    crypt.encodeByEncodingMode(plain, encoded);
    DataBuffer decoded;
    if (!crypt.decodeByEncodingMode(encoded, decoded) || !fuzz::sameBytes(decoded, plain)) std::abort();
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Any Unicode scalar value but NUL, from the input's 32-bit words.
std::string unicodeText(FuzzedDataProvider& provider) {
    std::string text;
    while (provider.remaining_bytes() > 0 && text.size() < kMaxText) {
        uint32_t c = provider.ConsumeIntegralInRange<uint32_t>(1, 0x10FFFF - 0x800);
        if (c >= 0xD800) c += 0x800;  // past the surrogates
        appendUtf8(text, c);
    }
    return text;
}

std::string asciiText(FuzzedDataProvider& provider) {
    std::string text;
    while (provider.remaining_bytes() > 0 && text.size() < kMaxText) {
        text += char(provider.ConsumeIntegralInRange<int>(1, 0x7F));
    }
    return text;
}

void roundTripText(ClsCrypt& crypt, const std::string& utf8) {
    XString in;
    in.setUtf8(utf8.c_str());
    XString encoded;
    crypt.compressString(in, encoded);
    bool ok = false;
    if (decodeString(crypt, encoded, ok) != utf8 || !ok) std::abort();
}

// A text given as UTF-16 code units, unpaired surrogates included.
void decodeUtf16Twice(ClsCrypt& crypt, const std::vector<uint8_t>& bytes) {
    std::vector<char16_t> units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    XString encoded;
    encoded.setUtf16Units(units.data(), static_cast<uint32_t>(units.size()));
    bool firstOk = false;
    bool secondOk = false;
    std::string first = decodeString(crypt, encoded, firstOk);
    std::string second = decodeString(crypt, encoded, secondOk);
    if (firstOk != secondOk || first != second) std::abort();
}

enum class Operation {
    String,
    AnsiString,
    Bytes,
    Encoding,
    Facade,
    MadeText,
    RoundTripBytes,
    UnicodeText,
    AsciiText,
    Utf16String,
};
constexpr int kOperations = 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, std::min(size, kMaxText));
    const auto operation = static_cast<Operation>(provider.ConsumeIntegralInRange<int>(0, kOperations - 1));
    const int32_t mode = provider.PickValueInArray(kModes);
    const int codePage = provider.PickValueInArray(kCodePages);
    ClsCrypt crypt;
    useSettings(crypt, mode, codePage);
    switch (operation) {
        case Operation::String: decodeStringTwice(crypt, provider.ConsumeRemainingBytesAsString(), false); break;
        case Operation::AnsiString: decodeStringTwice(crypt, provider.ConsumeRemainingBytesAsString(), true); break;
        case Operation::Bytes: decodeBytesTwice(crypt, provider.ConsumeRemainingBytes<uint8_t>()); break;
        case Operation::Encoding: decodeEncodingTwice(crypt, provider.ConsumeRemainingBytesAsString()); break;
        case Operation::Facade: {
            const int ansiPage = provider.PickValueInArray(kAnsiPages);
            decodeThroughFacade(ansiPage, mode % 2 == 0, provider.ConsumeRemainingBytesAsString());
            break;
        }
        case Operation::MadeText: decodeMadeText(crypt, mode, provider.ConsumeRemainingBytes<uint8_t>()); break;
        case Operation::RoundTripBytes: roundTripBytes(crypt, mode, provider.ConsumeRemainingBytes<uint8_t>()); break;
        case Operation::UnicodeText:
            useSettings(crypt, textMode(mode), provider.PickValueInArray(kUnicodePages));
            roundTripText(crypt, unicodeText(provider));
            break;
        case Operation::AsciiText:
            useSettings(crypt, textMode(mode), provider.PickValueInArray(kAsciiPages));
            roundTripText(crypt, asciiText(provider));
            break;
        case Operation::Utf16String: decodeUtf16Twice(crypt, provider.ConsumeRemainingBytes<uint8_t>()); break;
    }
    return 0;
}
