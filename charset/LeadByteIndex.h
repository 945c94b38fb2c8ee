// LeadByteIndex.h: a flat decode index derived from a multi-byte page's decode HashConvert.
//
// The decode leg of a double-byte page tries the two-byte code at every position before the byte
// alone, so plain ASCII text would cost two or three hash lookups per byte. This index answers
// the same questions with two array reads: one 256-entry row of units per lead byte that starts a
// two-byte code, and one entry per byte for the byte taken alone. The HashConvert stays the table
// of record; the index is built from it once, by asking it every one- and two-byte key.
//
// It is exact only for tables whose codes are one or two bytes long and whose values are single
// units other than U+0000 -- which every table built from the code-page blobs is, since neither
// blob form can express anything else. `build` refuses a table where a probe shows otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "charset/HashConvert.h"

class LeadByteIndex {
public:
    static constexpr int32_t kNoMapping = -1;

    LeadByteIndex() = default;
    LeadByteIndex(const LeadByteIndex&) = delete;
    LeadByteIndex& operator=(const LeadByteIndex&) = delete;
    virtual ~LeadByteIndex() = default;

    // Builds the index of `table`; null when a value is not one unit or a two-byte code maps to
    // U+0000 (the index could not tell it from a missing code).
    static std::unique_ptr<LeadByteIndex> build(const HashConvert& table);

    // The unit of the two-byte code lead/trail, or 0 when there is none. Every lead byte has a
    // row (those that start no code share one of zeros), so the lookup needs no test.
    uint16_t pair(unsigned char lead, unsigned char trail) const { return m_rows[lead][trail]; }
    bool startsPairs(unsigned char lead) const { return m_rows[lead] != kNoPairs; }
    // The unit of the byte taken alone (0 gives U+0000; ASCII with the table's flag), or kNoMapping.
    int32_t single(unsigned char byte) const { return m_single[byte]; }

    // The same answers as UTF-8, for converters whose target is UTF-8: the bytes in the low 24
    // bits (first byte lowest), their count in the top 8; 0 for no mapping. Without surrogates
    // (see hasSurrogates) this is exactly what the UTF-8 encoder writes for the unit.
    uint32_t pairUtf8(unsigned char lead, unsigned char trail) const { return m_utf8Rows[lead][trail]; }
    uint32_t singleUtf8(unsigned char byte) const { return m_utf8Single[byte]; }

    // How many bytes from `at` (before `end`) a byte without a mapping drops: 1, or a whole
    // code at the table's lead of longer codes (see LongCodeLead).
    ptrdiff_t unmappedLength(const unsigned char* at, const unsigned char* end) const {
        return m_longCodeLead.unmappedLength(at, end);
    }

    // True when some code gives a surrogate unit (never in the built-in tables), which a
    // converter must then keep in sequence to pair it up.
    bool hasSurrogates() const { return m_hasSurrogates; }

    // Heap bytes held by the index, for the table-size measurements.
    uint64_t memoryBytes() const;

private:
    static const uint16_t kNoPairs[256];
    static const uint32_t kNoUtf8Pairs[256];

    int32_t m_single[256] = {};
    const uint16_t* m_rows[256] = {};
    std::unique_ptr<uint16_t[]> m_rowStore;
    uint32_t m_utf8Single[256] = {};
    const uint32_t* m_utf8Rows[256] = {};
    std::unique_ptr<uint32_t[]> m_utf8RowStore;
    uint32_t m_rowCount = 0;
    LongCodeLead m_longCodeLead;
    bool m_hasSurrogates = false;
};
