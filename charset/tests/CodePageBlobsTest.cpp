// CodePageBlobsTest.cpp: the built-in mapping blobs as stored, before any table is built from them.
//
// Checks what needs no loader: which pages have a blob, the storage markers and base64 text, the
// compressed-buffer header of every 'c' blob, and the table sizes that follow from each page's
// documented counts (the header's length field gives them without decompressing). The mappings
// themselves are compared with the golden files by the table tests and by
// `tools/gen_codepages.py --check`.
#include "charset/CodePageBlobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const std::vector<int> kSingleBytePages = {
    37, 437, 500, 708, 720, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 864, 865, 866,
    869, 870, 874, 875, 1026, 1047, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149,
    1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 10000, 10004, 10005, 10006, 10007, 10010,
    10017, 10021, 10029, 10079, 10081, 10082, 20105, 20106, 20107, 20108, 20127, 20261, 20269,
    20273, 20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420, 20423, 20424, 20838, 20866,
    20871, 20880, 20905, 20924, 21025, 21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597,
    28598, 28599, 28603, 28605, 38598};
const std::vector<int> kMultiBytePages = {932, 936, 949, 950, 1361, 10001, 51932, 51936, 51949};

// Mapped bytes and ASCII compatibility of each single-byte page, from the pages' definitions.
// 20261 and 20269 are built from sources that leave 1 and 5 bytes unmapped (documented: 255).
struct SinglePageCounts {
    int page;
    bool asciiCompatible;
    int mappedBytes;
};
const SinglePageCounts kSingleCounts[] = {
    {37, false, 255},    {437, true, 255},    {500, false, 255},   {708, true, 255},
    {720, true, 255},    {737, true, 255},    {775, true, 255},    {850, true, 255},
    {852, true, 255},    {855, true, 255},    {857, true, 255},    {858, true, 255},
    {860, true, 255},    {861, true, 255},    {862, true, 255},    {863, true, 255},
    {864, true, 255},    {865, true, 255},    {866, true, 255},    {869, true, 255},
    {870, false, 255},   {874, true, 255},    {875, false, 249},   {1026, false, 255},
    {1047, false, 255},  {1140, false, 255},  {1141, false, 255},  {1142, false, 255},
    {1143, false, 255},  {1144, false, 255},  {1145, false, 255},  {1146, false, 255},
    {1147, false, 255},  {1148, false, 255},  {1149, false, 255},  {1250, true, 250},
    {1251, true, 254},   {1252, true, 250},   {1253, true, 238},   {1254, true, 248},
    {1255, true, 232},   {1256, true, 255},   {1257, true, 243},   {1258, true, 246},
    {10000, true, 255},  {10004, true, 255},  {10005, true, 254},  {10006, true, 255},
    {10007, true, 255},  {10010, true, 255},  {10017, true, 255},  {10021, false, 225},
    {10029, true, 255},  {10079, true, 255},  {10081, true, 255},  {10082, true, 255},
    {20105, false, 127}, {20106, false, 127}, {20107, false, 127}, {20108, false, 127},
    {20127, true, 127},  {20261, true, 254},  {20269, true, 250},  {20273, false, 255},
    {20277, false, 255}, {20278, false, 255}, {20280, false, 255}, {20284, false, 255},
    {20285, false, 255}, {20290, false, 227}, {20297, false, 255}, {20420, false, 247},
    {20423, false, 248}, {20424, false, 217}, {20838, false, 250}, {20866, true, 255},
    {20871, false, 255}, {20880, false, 255}, {20905, false, 248}, {20924, false, 254},
    {21025, false, 255}, {21866, true, 255},  {28591, true, 255},  {28592, true, 255},
    {28593, true, 248},  {28594, true, 255},  {28595, true, 255},  {28596, true, 210},
    {28597, true, 251},  {28598, true, 219},  {28599, true, 255},  {28603, true, 255},
    {28605, true, 255},  {38598, true, 255},
};

// Single- and double-byte records of each multi-byte blob. The single-byte records include the
// encode-only ones below 0x80 (0x20 for U+00A0 everywhere, 0x5C for U+00A5 in 932). 51932 is
// built from a source with 6 and 7,389 (documented: 7 and 8,803).
const std::map<int, std::pair<int, int>> kMultiCounts = {
    {932, {70, 9206}},   {936, {3, 23940}},    {949, {3, 17236}}, {950, {3, 19710}},
    {1361, {16, 17252}}, {51932, {6, 7389}},   {51949, {3, 8414}},
};

std::string blobText(const MappingBlob& blob) {
    std::string text;
    for (int i = 0; i < blob.pieceCount; ++i) text += blob.pieces[i];
    return text;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict standard base64 with padding; false on anything else, so a damaged text fails here.
bool decodeBase64(const std::string& text, Bytes& out) {
    out.clear();
    if (text.empty() || text.size() % 4 != 0) return false;
    size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        int v = base64Value(text[i]);
        if (v < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<unsigned char>(bits >> 16));
            out.push_back(static_cast<unsigned char>(bits >> 8));
            out.push_back(static_cast<unsigned char>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 3) {
        out.push_back(static_cast<unsigned char>(bits >> 10));
        out.push_back(static_cast<unsigned char>(bits >> 2));
    } else if (count == 2) {
        out.push_back(static_cast<unsigned char>(bits >> 4));
    } else if (count != 0) {
        return false;
    }
    return static_cast<size_t>(count == 0 ? 0 : 4 - count) == padding;
}

// The length field of a compressed buffer, after checking its magic and the bzip2 stream header
// (block size 3). -1 when the buffer is not one.
int64_t compressedLength(const Bytes& buffer) {
    static const unsigned char kHeader[] = {0xE1, 0xA7, 0x94, 0xB3};
    if (buffer.size() < 12 || std::memcmp(buffer.data(), kHeader, 4) != 0) return -1;
    if (std::memcmp(buffer.data() + 8, "BZh3", 4) != 0) return -1;
    return int64_t(buffer[4]) | int64_t(buffer[5]) << 8 | int64_t(buffer[6]) << 16 |
           int64_t(buffer[7]) << 24;
}

// Table bytes of a delta-form body: 'a'/'x', 'u', 3 bytes per single-byte record and the 0 that
// ends them, 4 per double-byte record and the 16-bit 0 that ends them.
int64_t deltaTableLength(int singleRecords, int doubleRecords) {
    return 2 + 3 * int64_t(singleRecords) + 1 + 4 * int64_t(doubleRecords) + 2;
}

}  // namespace

TEST(CodePageBlobsTest, TablePagesAreTheSingleAndMultiBytePagesInOrder) {
    int count = -1;
    const int* pages = tablePages(&count);
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(count, 94 + 9);
    ASSERT_EQ(kSingleBytePages.size(), 94u);

    std::vector<int> expected = kSingleBytePages;
    expected.insert(expected.end(), kMultiBytePages.begin(), kMultiBytePages.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<int>(pages, pages + count), expected);
    EXPECT_EQ(tablePages(nullptr), pages);
}

TEST(CodePageBlobsTest, EveryTablePageButMacJapaneseHasABlob) {
    int count = 0;
    const int* pages = tablePages(&count);
    for (int i = 0; i < count; ++i) {
        const MappingBlob* blob = findMappingBlob(pages[i]);
        if (pages[i] == 10001) {
            EXPECT_EQ(blob, nullptr);
            continue;
        }
        ASSERT_NE(blob, nullptr) << pages[i];
        EXPECT_EQ(blob->codePage, pages[i] == 51936 ? 936 : pages[i]);
        ASSERT_GE(blob->pieceCount, 1) << pages[i];
        for (int j = 0; j < blob->pieceCount; ++j) {
            ASSERT_NE(blob->pieces[j], nullptr) << pages[i];
            EXPECT_GT(std::strlen(blob->pieces[j]), 0u) << pages[i] << " piece " << j;
        }
    }
}

TEST(CodePageBlobsTest, OnlyTablePagesHaveBlobs) {
    for (int page : {0, -1, 1200, 1201, 65000, 65001, 65005, 50220, 50225, 20932, 10002, 12000,
                     28600, 51950, 937}) {
        EXPECT_EQ(findMappingBlob(page), nullptr) << page;
    }
}

TEST(CodePageBlobsTest, Pages936And51936ShareOneBlob) {
    const MappingBlob* gbk = findMappingBlob(936);
    ASSERT_NE(gbk, nullptr);
    EXPECT_EQ(findMappingBlob(51936), gbk);
}

TEST(CodePageBlobsTest, MarkersAndBase64) {
    int count = 0;
    const int* pages = tablePages(&count);
    std::vector<const MappingBlob*> blobs;
    for (int i = 0; i < count; ++i)
        if (const MappingBlob* blob = findMappingBlob(pages[i])) blobs.push_back(blob);
    blobs.push_back(&macJapaneseOverlayBlob());

    for (const MappingBlob* blob : blobs) {
        std::string text = blobText(*blob);
        ASSERT_FALSE(text.empty()) << blob->codePage;
        // Only US-ASCII is stored raw; every other blob is a compressed buffer.
        EXPECT_EQ(text[0], blob->codePage == 20127 && blob != &macJapaneseOverlayBlob() ? 'x' : 'c')
            << blob->codePage;
        Bytes decoded;
        EXPECT_TRUE(decodeBase64(text.substr(1), decoded)) << blob->codePage;
    }
}

TEST(CodePageBlobsTest, UsAsciiBlobIsTheRawTable) {
    const MappingBlob* blob = findMappingBlob(20127);
    ASSERT_NE(blob, nullptr);
    std::string text = blobText(*blob);
    ASSERT_EQ(text[0], 'x');
    Bytes table;
    ASSERT_TRUE(decodeBase64(text.substr(1), table));
    // ASCII-compatible, delta form, one record (0x20, U+00A0) so that U+00A0 encodes to a space,
    // the end of the single-byte records and an empty double-byte list.
    const Bytes expected = {'a', 'u', 0x20, 0xA0, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(table, expected);
}

TEST(CodePageBlobsTest, SingleBytePageTablesHoldOneRecordPerMappedByte) {
    for (const SinglePageCounts& page : kSingleCounts) {
        if (page.page == 20127) continue;  // stored raw, checked above
        const MappingBlob* blob = findMappingBlob(page.page);
        ASSERT_NE(blob, nullptr) << page.page;
        Bytes buffer;
        ASSERT_TRUE(decodeBase64(blobText(*blob).substr(1), buffer)) << page.page;
        // ASCII-compatible pages map 0x01-0x7F by their flag, without records.
        int records = page.asciiCompatible ? page.mappedBytes - 127 : page.mappedBytes;
        EXPECT_EQ(compressedLength(buffer), deltaTableLength(records, 0)) << page.page;
    }
}

TEST(CodePageBlobsTest, MultiBytePageTablesHoldTheirCodeCounts) {
    for (const auto& [page, counts] : kMultiCounts) {
        const MappingBlob* blob = findMappingBlob(page);
        ASSERT_NE(blob, nullptr) << page;
        Bytes buffer;
        ASSERT_TRUE(decodeBase64(blobText(*blob).substr(1), buffer)) << page;
        EXPECT_EQ(compressedLength(buffer), deltaTableLength(counts.first, counts.second)) << page;
    }
}

TEST(CodePageBlobsTest, MacJapaneseOverlayHoldsItsEntries) {
    const MappingBlob& overlay = macJapaneseOverlayBlob();
    EXPECT_EQ(overlay.codePage, 10001);
    Bytes buffer;
    ASSERT_TRUE(decodeBase64(blobText(overlay).substr(1), buffer));
    // 'a', 'd'; six units removed (U+00A5, U+2211, U+F8F0-U+F8F3) and their 16-bit 0; three
    // single-byte entries and their 0; 81 double-byte entries and their two 0 bytes.
    EXPECT_EQ(compressedLength(buffer), 2 + 2 * 6 + 2 + 3 * 3 + 1 + 4 * 81 + 2);
}
