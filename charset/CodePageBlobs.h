// CodePageBlobs.h: the built-in mapping blobs from which the code-page tables are built.
//
// Every table page carries its mappings as a blob text: a storage marker ('c' for base64 of a
// compressed buffer, 'x' for base64 of the raw table bytes), stored as one or more pieces that the
// loader appends in order before decoding. The texts live in CodePageBlobData.cpp, which
// tools/gen_codepages.py writes from the code pages' published definitions; the table builder reads
// them here on a page's first use. Everything is constant data, safe to read from any thread.
#pragma once

struct MappingBlob {
    int codePage;
    const char* const* pieces;
    int pieceCount;
};

// The blob of a table page (936 and 51936 give the same blob; 10001 has none of its own: it is the
// 932 blob followed by the overlay), or null for a page without a built-in table.
const MappingBlob* findMappingBlob(int codePage);

// The overlay that turns the Shift_JIS encode table into the Mac Japanese (10001) one.
const MappingBlob& macJapaneseOverlayBlob();

// Every page that has a built-in table, in ascending order (the 94 single-byte pages, 932, 936,
// 949, 950, 1361, 10001, 51932, 51936, 51949), for tests. `count` (when not null) receives their
// number.
const int* tablePages(int* count);
