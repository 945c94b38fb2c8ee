// The conversion hub between two code pages picked from the input, over the rest of the input.
//
// Checked on every input: the same conversion twice gives the same answer; the output stays
// within a small multiple of the input; text converted to UTF-8 is valid UTF-8; the ISO-2022
// forms are seven-bit. Where the library reports that nothing was dropped, text that came out of
// a page goes back into it and out again unchanged: the page's own text, decoded, encoded and
// decoded again, and text encoded into a page, decoded and encoded again. Only the decode images
// of a page are compared, since encoding takes best-fit forms (U+00A0 becomes a space) that a
// round trip from arbitrary text would not survive. The input is also read as GB18030 through the
// 936 table: valid UTF-8 again, and the same as the 936 reading where it holds no digit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "charset/CharsetNames.h"
#include "charset/EncodingConvert.h"
#include "charset/Gb18030Text.h"
#include "core/DataBuffer.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr int kUtf16LE = 1200;
constexpr int kUtf8 = 65001;
constexpr size_t kMaxText = 4096;

// Every page the charset table knows, the pages without tables included: the hub must refuse
// those cleanly.
const std::vector<int>& knownPages() {
    static const std::vector<int> pages = [] {
        std::vector<int> list;
        for (const CharsetPageEntry& entry : charsetPageTable()) list.push_back(entry.codePage);
        return list;
    }();
    return pages;
}

bool isSevenBit(const DataBuffer& text) {
    for (uint32_t i = 0; i < text.getSize(); ++i) {
        if (text.getData()[i] >= 0x80) return false;
    }
    return true;
}

bool isIso2022(int page) { return (page >= 50220 && page <= 50222) || page == 50225; }

// Pages whose text does not survive a decode-encode-decode by design: Mac Arabic is reordered
// on the way in only, and the ISO-2022 forms widen katakana and drop what their sets lack.
bool roundTripsExactly(int page) { return page != 10004 && !isIso2022(page); }

// A leading U+FEFF or U+FFFE is taken for a byte-order mark by the hub and dropped or obeyed.
bool startsLikeByteOrderMark(const DataBuffer& utf8) {
    const unsigned char* p = utf8.getData();
    return utf8.getSize() >= 3 && p[0] == 0xEF &&
           ((p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && p[2] == 0xBE));
}

// Decoded text of `page`, encoded into it again and decoded again, is unchanged.
void checkDecodedTextRoundTrips(int page, const DataBuffer& utf8) {
    if (utf8.getSize() == 0 || startsLikeByteOrderMark(utf8)) return;
    EncodingConvert hub;
    DataBuffer encoded;
    if (!hub.convert(kUtf8, page, utf8.getData(), utf8.getSize(), encoded)) return;
    DataBuffer again;
    if (!hub.convert(page, kUtf8, encoded.getData(), encoded.getSize(), again) || !fuzz::sameBytes(again, utf8)) std::abort();
}

// Text encoded into `page` decodes to characters that encode to the same bytes again.
void checkEncodedTextRoundTrips(int page, const DataBuffer& utf8) {
    if (utf8.getSize() == 0 || startsLikeByteOrderMark(utf8)) return;
    EncodingConvert hub;
    DataBuffer encoded;
    if (!hub.convert(kUtf8, page, utf8.getData(), utf8.getSize(), encoded) || encoded.getSize() == 0) return;
    DataBuffer decoded;
    if (!hub.convert(page, kUtf8, encoded.getData(), encoded.getSize(), decoded)) std::abort();
    if (startsLikeByteOrderMark(decoded)) return;
    DataBuffer reencoded;
    if (!hub.convert(kUtf8, page, decoded.getData(), decoded.getSize(), reencoded) || !fuzz::sameBytes(reencoded, encoded))
        std::abort();
}

// Valid UTF-8 from arbitrary bytes read as UTF-8, as the hub cleans it.
void cleanUtf8(const std::vector<unsigned char>& bytes, DataBuffer& utf8) {
    EncodingConvert hub;
    DataBuffer utf16;
    hub.convert(kUtf8, kUtf16LE, bytes.data(), static_cast<int64_t>(bytes.size()), utf16);
    hub.convert(kUtf16LE, kUtf8, utf16.getData(), utf16.getSize(), utf8);
}

// Four-byte codes hold digits: text without one reads as the 936 table reads it.
void checkGb18030Reading(const std::vector<unsigned char>& text) {
    DataBuffer read;
    gb18030ToUtf8(text.data(), static_cast<uint32_t>(text.size()), read);
    if (read.getSize() > 3 * text.size() || !fuzz::validUtf8(fuzz::viewOf(read))) std::abort();
    for (unsigned char byte : text) {
        if (byte >= '0' && byte <= '9') return;
    }
    DataBuffer gbk;
    EncodingConvert().convert(936, kUtf8, text.data(), static_cast<int64_t>(text.size()), gbk);
    if (!fuzz::sameBytes(read, gbk)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::vector<int>& pages = knownPages();
    const int source = pages[input.ConsumeIntegralInRange<size_t>(0, pages.size() - 1)];
    const int target = pages[input.ConsumeIntegralInRange<size_t>(0, pages.size() - 1)];
    const std::vector<unsigned char> text = input.ConsumeBytes<unsigned char>(kMaxText);
    const int64_t count = static_cast<int64_t>(text.size());

    EncodingConvert hub;
    DataBuffer first;
    DataBuffer second;
    const bool firstOk = hub.convert(source, target, text.data(), count, first);
    const bool secondOk = hub.convert(source, target, text.data(), count, second);
    if (firstOk != secondOk || !fuzz::sameBytes(first, second)) std::abort();
    if (first.getSize() > 8 * text.size() + 16) std::abort();
    if (target == kUtf8 && source != kUtf8 && !fuzz::validUtf8(fuzz::viewOf(first))) std::abort();
    if (isIso2022(target) && source != target && !isSevenBit(first)) std::abort();

    // The source page's own text.
    if (source != kUtf8 && roundTripsExactly(source)) {
        DataBuffer utf8;
        if (hub.convert(source, kUtf8, text.data(), count, utf8)) checkDecodedTextRoundTrips(source, utf8);
    }
    // Arbitrary text put into the target page.
    if (target != kUtf8 && roundTripsExactly(target)) {
        DataBuffer utf8;
        cleanUtf8(text, utf8);
        checkEncodedTextRoundTrips(target, utf8);
    }
    checkGb18030Reading(text);
    return 0;
}
