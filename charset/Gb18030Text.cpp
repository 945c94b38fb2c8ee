// Gb18030Text.cpp: the runs between four-byte codes, each read through the 936 table.
#include "charset/Gb18030Text.h"

#include <cstddef>

#include "charset/EncodingConvert.h"
#include "charset/LeadByteIndex.h"
#include "core/DataBuffer.h"

namespace {

constexpr int kGbk = 936;
constexpr int kUtf8 = 65001;

bool isLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool isDigit(unsigned char byte) { return byte >= 0x30 && byte <= 0x39; }

// A four-byte code at `at`, or the start of one that the end of the text cuts off.
bool startsFourByteCode(const unsigned char* at, const unsigned char* end) {
    const ptrdiff_t left = end - at;
    if (left < 2 || !isLead(at[0]) || !isDigit(at[1])) return false;
    if (left == 2) return true;
    return isLead(at[2]) && (left == 3 || isDigit(at[3]));
}

// Whether the shape of a four-byte code (a byte 0x81-0xFE, a digit, a byte 0x81-0xFE, a digit)
// or of one cut off by the end stands anywhere in the text. No GBK code has a digit for its second
// byte, so GBK text holds the shape at no offset and is read whole, without finding codes.
bool holdsFourByteShape(const unsigned char* bytes, const unsigned char* end) {
    for (const unsigned char* at = bytes; at < end; ++at) {
        if (isDigit(*at) && at > bytes && startsFourByteCode(at - 1, end)) return true;
    }
    return false;
}

}  // namespace

bool gb18030ToUtf8(const unsigned char* bytes, uint32_t count, DataBuffer& out) {
    EncodingConvert converter;
    const LeadByteIndex* index = EncodingConvert::getDecodeTable(kGbk).index;
    const unsigned char* end = bytes + count;
    if (index == nullptr || bytes == nullptr || !holdsFourByteShape(bytes, end))
        return converter.convert(kGbk, kUtf8, bytes, count, out);
    bool complete = true;
    const unsigned char* run = bytes;
    const unsigned char* at = bytes;
    while (at < end) {
        if (startsFourByteCode(at, end)) {
            converter.convert(kGbk, kUtf8, run, at - run, out);
            complete = false;
            at += end - at < 4 ? end - at : 4;
            run = at;
            continue;
        }
        // The same step as the table's decoder takes: a two-byte code, else the byte alone.
        at += *at >= 0x81 && end - at >= 2 && index->pair(at[0], at[1]) != 0 ? 2 : 1;
    }
    return converter.convert(kGbk, kUtf8, run, end - run, out) && complete;
}
