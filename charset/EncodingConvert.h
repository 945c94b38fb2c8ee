// EncodingConvert.h: the one entry point for changing the encoding of text between code pages.
//
// Every conversion goes through UTF-16LE (code page 1200): a decode leg turns the source into
// UTF-16LE and an encode leg turns that into the target. Around the pivot the hub handles
// byte-order marks, UTF-16BE, UTF-7, UTF-32, ISO-2022-JP/KR (through Japanese and Korean) and the
// reordering of Mac Arabic text. The legs are table-driven for the 103 table pages (single-byte
// pages and the Chinese, Japanese and Korean double-byte pages) and run the one-character UTF-8
// coder for UTF-8, turning characters above U+FFFF into surrogate pairs and back.
//
// The object holds no settings and no state between calls; create one on the stack. Characters
// the target cannot represent and bytes the source cannot decode are dropped, and the call then
// reports false; the UTF-8 decoder alone skips invalid bytes and still reports true. Nothing is
// logged and nothing throws. Output is appended, never cleared; what was written before a failure
// stays.
//
// The mapping tables are built from the built-in blobs (CodePageBlobs.h) on first use, once per
// page and direction, and kept for the life of the process; after that they are only read, so
// any number of threads may convert at once.
#pragma once
#include <cstdint>

class DataBuffer;
class EncodingBase;
class HashConvert;
class UnicodeLookup;
class LeadByteIndex;

// The decode side of a table page: single-byte pages have a flat array, multi-byte pages a hash
// table of record together with a flat index derived from it for the hot loop.
struct DecodeTable {
    const UnicodeLookup* singleByte = nullptr;
    const HashConvert* multiByte = nullptr;
    const LeadByteIndex* index = nullptr;  // null when the table holds codes the index cannot express
};

class EncodingConvert {
public:
    enum class Direction { Encode, Decode };

    EncodingConvert() = default;
    virtual ~EncodingConvert();

    // ---- The hub ----

    // Converts `count` bytes from code page `source` to code page `target`, appending to `out`.
    bool convert(int source, int target, const unsigned char* bytes, int64_t count, DataBuffer& out);
    // The same with both pages given by charset name; an unknown name gives false, nothing written.
    bool convertByNames(const char* source, const char* target, const unsigned char* bytes, int64_t count,
                        DataBuffer& out);
    bool convertFromCharsetName(const char* source, int target, const unsigned char* bytes, int64_t count,
                                DataBuffer& out);
    bool convertToCharsetName(int source, const char* target, const unsigned char* bytes, int64_t count,
                              DataBuffer& out);
    // From or to the process's ANSI code page.
    bool convertFromAnsi(int target, const unsigned char* bytes, int64_t count, DataBuffer& out);
    bool convertToAnsi(int source, const unsigned char* bytes, int64_t count, DataBuffer& out);

    // The step behind convert once the ISO-2022 and UTF-7/32/16BE targets are dealt with:
    // byte-order marks, then one or two legs through UTF-16LE.
    bool convertViaUtf16(int source, int target, const unsigned char* bytes, int64_t count, DataBuffer& out);

    // ---- The legs ----

    // Table page to UTF-16LE and back. True for no input; false for a page that is not a table
    // page or when a character was dropped.
    bool decodeToUtf16(int codePage, const unsigned char* bytes, int64_t count, DataBuffer& out);
    bool encodeFromUtf16(int codePage, const unsigned char* utf16, int64_t count, DataBuffer& out);

    // False when a byte had no mapping.
    bool decodeSingleByte(const UnicodeLookup& lookup, const unsigned char* bytes, int64_t count, DataBuffer& out);
    // False when a byte had no mapping or there is no table. Tries the longer codes first: 2, 3
    // and 4 bytes, then the byte alone.
    bool decodeMultiByte(const HashConvert* table, const unsigned char* bytes, int64_t count, DataBuffer& out);
    // False when a unit had no mapping, there is no table, or the count is 1; an odd last byte
    // is ignored.
    bool encodeWithTable(const HashConvert* table, const unsigned char* utf16, int64_t count, DataBuffer& out);

    // A one-character coder over a whole buffer. With the UTF-8 coder, a four-byte sequence
    // becomes a surrogate pair, a surrogate pair becomes one four-byte sequence and a lone
    // surrogate becomes U+FFFD (EF BF BD). Decoding skips bytes that start no character and is
    // true; encoding is false for an odd count (the last byte is ignored).
    bool decodeWithCoder(const EncodingBase& coder, const unsigned char* bytes, int64_t count, DataBuffer& out);
    bool encodeWithCoder(const EncodingBase& coder, const unsigned char* utf16, int64_t count, DataBuffer& out);
    bool transcodeWithCoders(const EncodingBase& decoder, const EncodingBase& encoder, const unsigned char* bytes,
                             int64_t count, DataBuffer& out);

    // ---- The mapping tables ----

    // The page's tables, built on first use; empty for a page that is not a table page.
    static const HashConvert* getEncodeTable(int codePage);
    static DecodeTable getDecodeTable(int codePage);
    // True when the page's table in that direction has been built (for tests and diagnostics).
    static bool isTableBuilt(int codePage, Direction direction);
    // True for the 103 pages that have tables.
    static bool isTablePage(int codePage);

    // Decodes a blob text (storage marker, then base64) and loads its body into `table`; a blob
    // that does not decode leaves the table as it was.
    static void loadMappingBlob(const char* blobText, HashConvert& table, Direction direction);
    // The two body forms of the table bytes (the part after the two header bytes).
    static void readDeltaTable(const unsigned char* body, uint32_t size, HashConvert& table, Direction direction);
    static void readOverlayTable(const unsigned char* body, uint32_t size, HashConvert& table);

private:
    bool convertByTarget(int source, int target, const unsigned char* bytes, uint32_t count, DataBuffer& out);
    // The legs that the hub picks: the UTF-8 coder for 65001, else the page's tables.
    bool decodeLeg(int source, const unsigned char* bytes, uint32_t count, DataBuffer& out);
    bool encodeLeg(int target, const unsigned char* utf16, uint32_t count, DataBuffer& out);
    // Two legs through a UTF-16LE pivot (a source of 65001 or a table page, any target but 1200).
    bool convertThroughPivot(int source, int target, const unsigned char* bytes, uint32_t count, DataBuffer& out);
    // The same a chunk at a time, with `table` empty for UTF-8 text.
    bool convertInChunks(const DecodeTable& table, int target, const unsigned char* bytes, uint32_t count,
                         DataBuffer& out);
    bool decodeTableLeg(int codePage, const unsigned char* bytes, uint32_t count, DataBuffer& out);
    bool encodeTableLeg(int codePage, const unsigned char* utf16, uint32_t count, DataBuffer& out);
    bool decodeWithIndex(const DecodeTable& table, const unsigned char* bytes, uint32_t count, DataBuffer& out);
    bool encodeUnits(const HashConvert* table, bool arabicDigits, const unsigned char* utf16, uint32_t count,
                     DataBuffer& out);
};

// Fills entries 1-255 of `lookup` from a single-byte page's decode-direction table.
void buildUnicodeLookup(const HashConvert& table, UnicodeLookup& lookup);
