// The transfer codings of ContentCoding: base64, quoted-printable, Q text and the encoded words
// of header values, each fed arbitrary text to decode and arbitrary bytes to encode.
//
// Checked: every encoding decodes back to the bytes it was given; the strict and the lenient
// base64 decoders agree wherever the strict one accepts the text; decoded lengths stay within
// what the text can carry; header text without "=?" is left as it is; and header words written
// for a charset decode to the UTF-8 form of the text they were written from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "charset/CharsetNames.h"
#include "charset/ContentCoding.h"
#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

constexpr size_t kMaxText = 4096;
constexpr int kUtf16LE = 1200;
constexpr int kUtf8 = 65001;

using Bytes = std::vector<unsigned char>;

bool same(const unsigned char* a, size_t aSize, const Bytes& b) {
    return aSize == b.size() && (aSize == 0 || std::memcmp(a, b.data(), aSize) == 0);
}

bool same(const DataBuffer& a, const Bytes& b) { return same(a.getData(), a.getSize(), b); }

bool same(const StringBuffer& a, const Bytes& b) {
    return same(reinterpret_cast<const unsigned char*>(a.getString()), static_cast<size_t>(a.getSize()), b);
}

// Arbitrary text decoded: never longer than the text carries, and the lenient decoder gives
// the same bytes wherever the strict one accepts the text.
void decodeBase64Text(const std::string& text) {
    ContentCoding coding;
    DataBuffer strict;
    const int64_t count = static_cast<int64_t>(text.size());
    if (!coding.decodeBase64(text.data(), count, strict)) return;
    if (strict.getSize() > 3 * text.size() / 4) std::abort();
    uint32_t length = 0;
    unsigned char* lenient = coding.decodeBase64Lenient(text.data(), count, &length);
    const Bytes strictBytes(strict.getData(), strict.getData() + strict.getSize());
    const bool agree = same(lenient, length, strictBytes);
    std::free(lenient);
    if (!agree) std::abort();
}

void base64RoundTrip(const Bytes& bytes) {
    ContentCoding coding;
    StringBuffer text;
    if (!coding.encodeBase64(bytes.data(), static_cast<int64_t>(bytes.size()), text)) std::abort();
    int64_t blockLength = 0;
    char* block = coding.encodeBase64Block(bytes.data(), static_cast<int64_t>(bytes.size()), &blockLength);
    const bool blockMatches = block != nullptr && blockLength == text.getSize() &&
                              std::memcmp(block, text.getString(), static_cast<size_t>(blockLength)) == 0;
    std::free(block);
    if (!blockMatches) std::abort();

    DataBuffer decoded;
    if (!coding.decodeBase64(text.getString(), text.getSize(), decoded) || !same(decoded, bytes)) std::abort();
    uint32_t length = 0;
    unsigned char* lenient = coding.decodeBase64Lenient(text.getString(), text.getSize(), &length);
    const bool lenientMatches = same(lenient, length, bytes);
    std::free(lenient);
    if (!lenientMatches) std::abort();
}

void decodeQuotedPrintableText(const std::string& text) {
    ContentCoding coding;
    DataBuffer decoded;
    if (!coding.decodeQuotedPrintable(text.data(), static_cast<int64_t>(text.size()), decoded)) return;
    // Decoding never lengthens a line; only each LF can become CR LF.
    size_t lineFeeds = 0;
    for (char c : text) lineFeeds += c == '\n';
    if (decoded.getSize() > text.size() + lineFeeds) std::abort();
}

void quotedPrintableRoundTrip(const Bytes& bytes, int lineLength) {
    if (bytes.empty()) return;
    ContentCoding coding;
    coding.lineLength = lineLength;
    StringBuffer text;
    if (!coding.encodeQuotedPrintable(bytes.data(), static_cast<int64_t>(bytes.size()), text)) std::abort();
    DataBuffer decoded;
    if (!coding.decodeQuotedPrintable(text.getString(), text.getSize(), decoded) || !same(decoded, bytes))
        std::abort();
}

void qTextRoundTrip(const Bytes& bytes) {
    ContentCoding coding;
    StringBuffer text;
    if (!coding.encodeQText(bytes.data(), static_cast<int64_t>(bytes.size()), text)) std::abort();
    DataBuffer decoded;
    if (!coding.decodeQText(text.getString(), text.getSize(), decoded) || !same(decoded, bytes)) std::abort();
}

// Header text decoded: a text without "=?" stays as it is, and no decoded word is longer than
// three bytes of UTF-8 for each character of the word as written.
void decodeHeaderText(const std::string& text) {
    StringBuffer header;
    header.appendBytes(text.data(), static_cast<int>(text.size()));
    ContentCoding coding;
    if (!coding.decodeEncodedWords(header)) std::abort();
    const size_t decodedSize = static_cast<size_t>(header.getSize());
    if (decodedSize > 3 * text.size()) std::abort();
    if (text.find("=?") == std::string::npos &&
        (decodedSize != text.size() || std::memcmp(header.getString(), text.data(), text.size()) != 0))
        std::abort();
}

// The UTF-8 that the decoder must give for header words written from `bytes` in `charset`, or
// false where that is not defined: UTF-8 words keep their bytes when the text fits one word but
// go through UTF-16 when it is cut, so only clean UTF-8 without a leading byte-order mark has
// one answer.
bool expectedUtf8(const Bytes& bytes, const char* charset, Bytes& expected) {
    EncodingConvert hub;
    const int page = charsetNameToCodePage(charset);
    if (page != kUtf8) {
        DataBuffer utf8;
        hub.convert(page, kUtf8, bytes.data(), static_cast<int64_t>(bytes.size()), utf8);
        expected.assign(utf8.getData(), utf8.getData() + utf8.getSize());
        return true;
    }
    DataBuffer utf16;
    hub.convert(kUtf8, kUtf16LE, bytes.data(), static_cast<int64_t>(bytes.size()), utf16);
    DataBuffer clean;
    hub.convert(kUtf16LE, kUtf8, utf16.getData(), utf16.getSize(), clean);
    const bool marked = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    expected = bytes;
    return !marked && same(clean, bytes);
}

void headerWordsRoundTrip(const Bytes& bytes, const char* charset, bool qWords) {
    Bytes expected;
    if (!expectedUtf8(bytes, charset, expected)) return;
    ContentCoding coding;
    StringBuffer header;
    const int64_t count = static_cast<int64_t>(bytes.size());
    const bool written = qWords ? coding.encodeHeaderQ(bytes.data(), count, charset, header)
                                : coding.encodeHeaderB(bytes.data(), count, charset, header);
    if (!written || !coding.decodeEncodedWords(header) || !same(header, expected)) std::abort();
}

const char* const kHeaderCharsets[] = {"utf-8", "iso-8859-1", "windows-1252", "koi8-r", "shift_jis", "gb2312"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint8_t choice = input.ConsumeIntegral<uint8_t>();
    const int lineLength = input.ConsumeIntegralInRange<int>(0, 120);
    const char* charset = input.PickValueInArray(kHeaderCharsets);
    const Bytes bytes = input.ConsumeBytes<unsigned char>(kMaxText);
    const std::string text(bytes.begin(), bytes.end());

    switch (choice % 4) {
        case 0:
            decodeHeaderText(text);
            headerWordsRoundTrip(bytes, charset, (choice & 4) != 0);
            break;
        case 1:
            decodeBase64Text(text);
            base64RoundTrip(bytes);
            break;
        case 2:
            decodeQuotedPrintableText(text);
            quotedPrintableRoundTrip(bytes, lineLength);
            break;
        default:
            qTextRoundTrip(bytes);
            break;
    }
    return 0;
}
