// MappingTables.cpp: the code-page tables, built from the built-in blobs on first use.
//
// Each of the 103 table pages has an encode table (UTF-16 unit to code) and a decode table (code
// to unit), built the first time a conversion needs that direction and kept until the process
// ends. A std::once_flag per page and direction makes the first use thread-safe; afterwards the
// tables are only read. The bucket counts keep the double-byte buckets at about one to three
// records.
//
// A blob is a storage marker and base64 text: 'x' for the raw table bytes, anything else for a
// compressed buffer (TolvaneBzip2) of them. The table bytes are a flag byte ('a': ASCII-compatible),
// a form byte ('d': overlay, else delta) and the body. The delta form lists pairs as running sums
// so that the long runs of consecutive codes and units compress well; the overlay form patches the
// Shift_JIS encode table into the Mac Japanese one.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <iterator>
#include <string>

#include "charset/CodePageBlobs.h"
#include "charset/ContentCoding.h"
#include "charset/EncodingConvert.h"
#include "charset/HashConvert.h"
#include "charset/LeadByteIndex.h"
#include "charset/UnicodeLookup.h"
#include "compression/TolvaneBzip2.h"
#include "core/DataBuffer.h"

namespace {

constexpr uint32_t kSingleByteEncodeBuckets = 269;
constexpr uint32_t kSingleByteLoadBuckets = 283;
constexpr int kMacJapanese = 10001;
constexpr int kEucJp = 51932;
constexpr int kShiftJis = 932;

// One table page and its bucket counts (0 for the single-byte pages, which share theirs).
struct PageInfo {
    int codePage;
    uint32_t encodeBuckets;
    uint32_t decodeBuckets;
};

// Sorted by page for the binary search in findPage.
constexpr PageInfo kPages[] = {
    {37, 0, 0},       {437, 0, 0},      {500, 0, 0},      {708, 0, 0},       {720, 0, 0},
    {737, 0, 0},      {775, 0, 0},      {850, 0, 0},      {852, 0, 0},       {855, 0, 0},
    {857, 0, 0},      {858, 0, 0},      {860, 0, 0},      {861, 0, 0},       {862, 0, 0},
    {863, 0, 0},      {864, 0, 0},      {865, 0, 0},      {866, 0, 0},       {869, 0, 0},
    {870, 0, 0},      {874, 0, 0},      {875, 0, 0},      {932, 7669, 4919}, {936, 7649, 7649},
    {949, 7669, 7669}, {950, 7649, 7649}, {1026, 0, 0},   {1047, 0, 0},      {1140, 0, 0},
    {1141, 0, 0},     {1142, 0, 0},     {1143, 0, 0},     {1144, 0, 0},      {1145, 0, 0},
    {1146, 0, 0},     {1147, 0, 0},     {1148, 0, 0},     {1149, 0, 0},      {1250, 0, 0},
    {1251, 0, 0},     {1252, 0, 0},     {1253, 0, 0},     {1254, 0, 0},      {1255, 0, 0},
    {1256, 0, 0},     {1257, 0, 0},     {1258, 0, 0},     {1361, 7669, 7669}, {10000, 0, 0},
    {10001, 4919, 4919}, {10004, 0, 0}, {10005, 0, 0},    {10006, 0, 0},     {10007, 0, 0},
    {10010, 0, 0},    {10017, 0, 0},    {10021, 0, 0},    {10029, 0, 0},     {10079, 0, 0},
    {10081, 0, 0},    {10082, 0, 0},    {20105, 0, 0},    {20106, 0, 0},     {20107, 0, 0},
    {20108, 0, 0},    {20127, 0, 0},    {20261, 0, 0},    {20269, 0, 0},     {20273, 0, 0},
    {20277, 0, 0},    {20278, 0, 0},    {20280, 0, 0},    {20284, 0, 0},     {20285, 0, 0},
    {20290, 0, 0},    {20297, 0, 0},    {20420, 0, 0},    {20423, 0, 0},     {20424, 0, 0},
    {20838, 0, 0},    {20866, 0, 0},    {20871, 0, 0},    {20880, 0, 0},     {20905, 0, 0},
    {20924, 0, 0},    {21025, 0, 0},    {21866, 0, 0},    {28591, 0, 0},     {28592, 0, 0},
    {28593, 0, 0},    {28594, 0, 0},    {28595, 0, 0},    {28596, 0, 0},     {28597, 0, 0},
    {28598, 0, 0},    {28599, 0, 0},    {28603, 0, 0},    {28605, 0, 0},     {38598, 0, 0},
    {51932, 4919, 4919}, {51936, 7649, 7649}, {51949, 7669, 7669},
};

// The tables of one page once built. The pointers are written inside call_once and read only
// after it, which orders the build before every read.
struct PageTables {
    std::once_flag encodeOnce;
    std::once_flag decodeOnce;
    HashConvert* encode = nullptr;
    UnicodeLookup* singleByte = nullptr;
    HashConvert* multiByte = nullptr;
    LeadByteIndex* index = nullptr;
    // For isTableBuilt, which looks without going through the once_flags.
    std::atomic<bool> encodeBuilt{false};
    std::atomic<bool> decodeBuilt{false};
};

bool isMultiByte(const PageInfo& info) { return info.encodeBuckets != 0; }

// Built tables live until the process ends, so nothing here is ever destroyed.
PageTables g_tables[std::size(kPages)];

const PageInfo* findPage(int codePage) {
    const PageInfo* end = std::end(kPages);
    const PageInfo* found = std::lower_bound(std::begin(kPages), end, codePage,
                                             [](const PageInfo& page, int number) { return page.codePage < number; });
    return found != end && found->codePage == codePage ? found : nullptr;
}

PageTables& tablesOf(const PageInfo& info) { return g_tables[&info - kPages]; }

// The page's blob text, its pieces joined; empty when the page has no blob of its own.
std::string blobTextOf(const MappingBlob* blob) {
    std::string text;
    if (blob == nullptr) return text;
    for (int i = 0; i < blob->pieceCount; ++i) text += blob->pieces[i];
    return text;
}

void loadPageBlob(int codePage, HashConvert& table, EncodingConvert::Direction direction) {
    const std::string text = blobTextOf(findMappingBlob(codePage));
    if (!text.empty()) EncodingConvert::loadMappingBlob(text.c_str(), table, direction);
}

// Reads a little-endian 16-bit value.
uint16_t read16(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Inserts one pair in the table's direction: unit to code for encode, code to unit for decode.
void insertPair(HashConvert& table, EncodingConvert::Direction direction, const unsigned char* code, int codeLength,
                uint16_t unit) {
    const unsigned char unitBytes[2] = {static_cast<unsigned char>(unit), static_cast<unsigned char>(unit >> 8)};
    if (direction == EncodingConvert::Direction::Encode)
        table.insert(unitBytes, 2, code, codeLength);
    else
        table.insert(code, codeLength, unitBytes, 2);
}

// Overlay entries replace whatever the unit encoded to before.
void replaceUnit(HashConvert& table, uint16_t unit, const unsigned char* code, int codeLength) {
    const unsigned char unitBytes[2] = {static_cast<unsigned char>(unit), static_cast<unsigned char>(unit >> 8)};
    table.removeKey(unitBytes, 2);
    table.insert(unitBytes, 2, code, codeLength);
}

void buildEncodeTable(const PageInfo& info, PageTables& page) {
    auto* table = new (std::nothrow) HashConvert;
    if (table == nullptr) return;
    table->init(isMultiByte(info) ? info.encodeBuckets : kSingleByteEncodeBuckets);
    if (info.codePage == kMacJapanese) {
        loadPageBlob(kShiftJis, *table, EncodingConvert::Direction::Encode);
        const std::string overlay = blobTextOf(&macJapaneseOverlayBlob());
        EncodingConvert::loadMappingBlob(overlay.c_str(), *table, EncodingConvert::Direction::Encode);
    } else {
        loadPageBlob(info.codePage, *table, EncodingConvert::Direction::Encode);
    }
    page.encode = table;
    page.encodeBuilt = true;
}

void buildSingleByteDecodeTable(const PageInfo& info, PageTables& page) {
    auto* lookup = new (std::nothrow) UnicodeLookup;
    if (lookup == nullptr) return;
    HashConvert loaded;
    loaded.init(kSingleByteLoadBuckets);
    loadPageBlob(info.codePage, loaded, EncodingConvert::Direction::Decode);
    buildUnicodeLookup(loaded, *lookup);
    page.singleByte = lookup;
    page.decodeBuilt = true;
}

void buildMultiByteDecodeTable(const PageInfo& info, PageTables& page) {
    auto* table = new (std::nothrow) HashConvert;
    if (table == nullptr) return;
    table->init(info.decodeBuckets);
    if (info.codePage == kMacJapanese) {
        // The Mac Japanese decode table is the inverse of its patched encode table.
        const HashConvert* encode = EncodingConvert::getEncodeTable(kMacJapanese);
        if (encode) {
            encode->invertInto(*table);
            table->setAsciiCompatible(encode->isAsciiCompatible());
        }
    } else {
        loadPageBlob(info.codePage, *table, EncodingConvert::Direction::Decode);
    }
    // EUC-JP's three-byte JIS X 0212 codes have no table here; each is dropped as one character.
    if (info.codePage == kEucJp) table->setLongCodeLead({0x8F, 2, 0xA1, 0xFE});
    page.index = LeadByteIndex::build(*table).release();
    page.multiByte = table;
    page.decodeBuilt = true;
}

}  // namespace

bool EncodingConvert::isTablePage(int codePage) { return findPage(codePage) != nullptr; }

const HashConvert* EncodingConvert::getEncodeTable(int codePage) {
    const PageInfo* info = findPage(codePage);
    if (info == nullptr) return nullptr;
    PageTables& page = tablesOf(*info);
    std::call_once(page.encodeOnce, buildEncodeTable, std::cref(*info), std::ref(page));
    return page.encode;
}

DecodeTable EncodingConvert::getDecodeTable(int codePage) {
    DecodeTable result;
    const PageInfo* info = findPage(codePage);
    if (info == nullptr) return result;
    PageTables& page = tablesOf(*info);
    if (isMultiByte(*info)) {
        std::call_once(page.decodeOnce, buildMultiByteDecodeTable, std::cref(*info), std::ref(page));
        result.multiByte = page.multiByte;
        result.index = page.index;
    } else {
        std::call_once(page.decodeOnce, buildSingleByteDecodeTable, std::cref(*info), std::ref(page));
        result.singleByte = page.singleByte;
    }
    return result;
}

bool EncodingConvert::isTableBuilt(int codePage, Direction direction) {
    const PageInfo* info = findPage(codePage);
    if (info == nullptr) return false;
    const PageTables& page = tablesOf(*info);
    return direction == Direction::Encode ? page.encodeBuilt.load() : page.decodeBuilt.load();
}

void EncodingConvert::loadMappingBlob(const char* blobText, HashConvert& table, Direction direction) {
    if (blobText == nullptr || blobText[0] == '\0') return;
    const char marker = blobText[0];
    const char* base64 = blobText + 1;
    ContentCoding coding;
    uint32_t decodedSize = 0;
    unsigned char* decoded =
        coding.decodeBase64Lenient(base64, static_cast<int64_t>(std::strlen(base64)), &decodedSize);
    if (decoded == nullptr || decodedSize == 0) {
        std::free(decoded);
        return;
    }
    DataBuffer tableBytes;
    if (marker == 'x') {
        tableBytes.adoptData(decoded, decodedSize);
    } else {
        DataBuffer compressed;
        compressed.adoptData(decoded, decodedSize);
        TolvaneBzip2 bzip2;
        if (!bzip2.decompress(compressed, tableBytes)) return;
    }
    const uint32_t size = tableBytes.getSize();
    if (size == 0) return;
    const unsigned char* bytes = tableBytes.getData();
    table.setAsciiCompatible(bytes[0] == 'a');
    if (size < 2) return;
    if (bytes[1] == 'd') {
        // An overlay patches an encode table; as a decode table it has nothing to add.
        if (direction == Direction::Encode) readOverlayTable(bytes + 2, size - 2, table);
        return;
    }
    readDeltaTable(bytes + 2, size - 2, table, direction);
}

void EncodingConvert::readDeltaTable(const unsigned char* body, uint32_t size, HashConvert& table,
                                     Direction direction) {
    if (body == nullptr) return;
    const unsigned char* at = body;
    const unsigned char* end = body + size;

    unsigned char code = 0;
    uint16_t unit = 0;
    while (at < end && at[0] != 0) {
        if (end - at < 3) return;
        code = static_cast<unsigned char>(code + at[0]);
        unit = static_cast<uint16_t>(unit + read16(at + 1));
        insertPair(table, direction, &code, 1, unit);
        at += 3;
    }
    if (at >= end) return;
    ++at;  // the 0 that ends the single-byte list

    uint16_t pairCode = 0;
    unit = 0;
    while (end - at >= 2 && read16(at) != 0) {
        if (end - at < 4) return;
        pairCode = static_cast<uint16_t>(pairCode + read16(at));
        unit = static_cast<uint16_t>(unit + read16(at + 2));
        const unsigned char codeBytes[2] = {static_cast<unsigned char>(pairCode >> 8),
                                            static_cast<unsigned char>(pairCode)};
        insertPair(table, direction, codeBytes, 2, unit);
        at += 4;
    }
}

void EncodingConvert::readOverlayTable(const unsigned char* body, uint32_t size, HashConvert& table) {
    if (body == nullptr) return;
    const unsigned char* at = body;
    const unsigned char* end = body + size;

    for (; end - at >= 2 && read16(at) != 0; at += 2) {
        const unsigned char unitBytes[2] = {at[0], at[1]};
        table.removeKey(unitBytes, 2);
    }
    if (end - at < 2) return;
    at += 2;

    for (; at < end && at[0] != 0; at += 3) {
        if (end - at < 3) return;
        replaceUnit(table, read16(at + 1), at, 1);
    }
    if (at >= end) return;
    ++at;

    for (; end - at >= 2 && (at[0] != 0 || at[1] != 0); at += 4) {
        if (end - at < 4) return;
        replaceUnit(table, read16(at + 2), at, 2);
    }
}

void buildUnicodeLookup(const HashConvert& table, UnicodeLookup& lookup) {
    unsigned char value[255];
    for (int byte = 1; byte < 256; ++byte) {
        if (table.isAsciiCompatible() && byte < 0x80) {
            lookup.units[byte] = static_cast<uint16_t>(byte);
            continue;
        }
        const unsigned char key = static_cast<unsigned char>(byte);
        const int length = table.lookup(&key, 1, value);
        lookup.units[byte] = length == 2 ? static_cast<uint16_t>(value[0] | value[1] << 8) : 0;
    }
}
