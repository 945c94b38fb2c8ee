// CodePageFamilies.cpp: the EBCDIC list, the 7-bit ISO-2022 pages, the pages the converter reads,
// and the ASCII check of a table.
#include "charset/CodePageFamilies.h"

#include <algorithm>
#include <iterator>

#include "charset/EncodingConvert.h"
#include "charset/LeadByteIndex.h"
#include "charset/UnicodeLookup.h"

namespace {

constexpr int kUtf8 = 65001;

// UTF-7, UTF-8, UTF-16 and UTF-32, which the converter reads with codecs rather than tables.
bool isUnicodeCodePage(int codePage) {
    return codePage == 1200 || codePage == 1201 || codePage == 65000 || codePage == kUtf8 || codePage == 65005 ||
           codePage == 65006;
}

// Every EBCDIC page of the charset table, in ascending order. Those from 20833 on without a
// table here (20833, 50930-50939) are the Korean, Japanese and Chinese double-byte EBCDIC pages.
constexpr int kEbcdicPages[] = {37,    500,   870,   875,   1026,  1047,  1140,  1141,  1142,  1143,
                                1144,  1145,  1146,  1147,  1148,  1149,  20273, 20277, 20278, 20280,
                                20284, 20285, 20290, 20297, 20420, 20423, 20424, 20833, 20838, 20871,
                                20880, 20905, 20924, 21025, 50930, 50931, 50933, 50935, 50937, 50939};

bool singleBytesKeepAscii(const UnicodeLookup& lookup) {
    for (int byte = 1; byte < 0x80; ++byte) {
        if (lookup.units[byte] != byte) return false;
    }
    return true;  // byte 0 always reads as U+0000
}

bool indexKeepsAscii(const LeadByteIndex& index) {
    for (int byte = 0; byte < 0x80; ++byte) {
        const auto value = static_cast<unsigned char>(byte);
        if (index.startsPairs(value) || index.single(value) != byte) return false;
    }
    return true;
}

}  // namespace

bool isEbcdicCodePage(int codePage) {
    return std::binary_search(std::begin(kEbcdicPages), std::end(kEbcdicPages), codePage);
}

bool isSevenBitIso2022(int codePage) { return (codePage >= 50220 && codePage <= 50222) || codePage == 50225; }

bool isReadableCodePage(int codePage) {
    return EncodingConvert::isTablePage(codePage) || isUnicodeCodePage(codePage) || isSevenBitIso2022(codePage);
}

bool readsAsciiAsItself(int codePage) {
    if (codePage == kUtf8) return true;
    if (!EncodingConvert::isTablePage(codePage)) return false;
    const DecodeTable table = EncodingConvert::getDecodeTable(codePage);
    if (table.singleByte != nullptr) return singleBytesKeepAscii(*table.singleByte);
    // A multi-byte table without its flat index holds codes the index cannot express; such a
    // page is not taken on trust.
    return table.index != nullptr && indexKeepsAscii(*table.index);
}
