// StringBuffer.h: the library's growable, NUL-terminated 8-bit string.
//
// Text is ANSI or UTF-8 by the caller's convention (the buffer knows no encoding) and may hold
// raw bytes. The block always exists and always ends in a NUL after the text. It grows by a step
// that rises with the block (half of each new capacity, at most 500000) so that building large
// texts needs few reallocations; tests pin the exact capacities, so the growth rules below are
// part of the contract.
//
// Every operation but the constructors, the destructor, the plain accessors and the ones marked
// "no guard" checks the magic byte first and stops the process when the object is corrupt.
// Operations that can fail for want of memory, or because a size would not fit the 32-bit
// fields, return false and leave the content as it was.
#pragma once
#include <cstdint>

#include "core/CorruptObject.h"
#include "core/TolvaneObject.h"
#include "platform/com/Bstr.h"

class DataBuffer;
class ExtPtrArray;

class StringBuffer : public TolvaneObject {
public:
    static constexpr int kDefaultGrowthStep = 200;
    static constexpr int kMaxGrowthStep = 500000;

    StringBuffer();                                    // empty, capacity 200, step 200
    explicit StringBuffer(const char* text);           // capacity strlen + 1 (4 for null)
    StringBuffer(const StringBuffer& other);           // capacity other length + 1
    StringBuffer(const void* bytes, int count, int growthStep);  // capacity count + 1
    explicit StringBuffer(int growthStep);             // empty; capacity = step (0 means 200)
    explicit StringBuffer(BSTR oleString);             // the ANSI conversion (core_text)
    StringBuffer& operator=(const StringBuffer& other);  // same as setBuffer
    ~StringBuffer() override;

    // Plain accessors (no guard).
    int getSize() const { return m_length; }
    const char* getString() const { return m_data; }
    char* charPtrAt(int index) { return m_data + index; }
    int getCapacity() const { return m_capacity; }
    int getGrowthStep() const { return m_growthStep; }

    // Building text.
    const char* clear();
    bool appendChar(char c);
    bool appendCharRepeated(char c, int count);
    bool append(const char* text);
    bool appendBytes(const void* bytes, int count);
    bool appendData(const DataBuffer& data);
    bool appendInt(int value);
    bool prepend(const char* text);
    bool reserve(int count);
    void shrinkToFit();
    // Hands the block (malloc'd; free it with free()) to the caller and continues with a new
    // empty block of step bytes. `length`, when given, receives the text length. Null when no
    // new block could be had (the buffer is then unchanged).
    char* detachData(int* length = nullptr);
    // Takes the bytes of `bytes` as the new content without copying them: its block becomes
    // this buffer's (grown by the terminator when it has no room for one) and `bytes` is left
    // empty. A borrowed block is copied instead. False, with `bytes` unchanged, when memory runs
    // short or the bytes would not fit the 32-bit length.
    bool takeBytes(DataBuffer& bytes);

    // Editing in place.
    void trim();
    // Removes the bytes for which `inSet` holds from both ends (trim() uses the blanks and 0xA0,
    // which UTF-8 text cannot lose: it may end a character).
    void trimWhere(bool (*inSet)(unsigned char));
    void trimPunctuation();
    void removeCharFrom(char c, int start);
    int truncateAtChar(char c);
    void replaceChar(char from, char to);
    void replaceAnyOfFive(const char* set, char to);
    void replaceAnyOfTwenty(const char* set, char to);
    bool replaceFirst(const char* find, const char* replacement);
    int replaceAll(const char* find, const char* replacement);

    // Queries.
    bool containsChar(char c) const;
    bool beginsWith(const char* text) const;
    bool endsWith(const char* text) const;  // no guard
    int toInt() const;

    // Hex.
    bool decodeHexInto(DataBuffer& out) const;
    bool appendHexDump(const void* bytes, int count);

    // Splitting: new StringBuffers go into `out`, which the caller then owns the contents of.
    void split(ExtPtrArray& out, char delimiter, bool honourQuotes, bool honourEscapes) const;
    void splitOnString(const StringBuffer& delimiter, ExtPtrArray& out, int maxCount) const;
    void splitNameValue(StringBuffer& name, StringBuffer& value) const;  // no guard

    // Content replacement and simple edits.
    bool appendBuffer(const StringBuffer& other);
    bool setString(const char* text);
    bool setBuffer(const StringBuffer& other);
    char lastChar() const;
    char charAt(int index) const;  // no guard
    const char* removeChar(char c);
    void shorten(int count);
    void removeRange(int index, int count);
    int countChar(char c) const;  // no guard
    bool is7bit() const;

    // Transforms.
    bool xmlEscape();
    bool toCrlf();
    bool crlfToLf();
    void toLowerCase();
    void toUpperCase();
    void collapseWhitespace();
    bool pluralize();
    void singularize();

    // Comparisons and searches.
    bool equals(const char* text) const;
    bool equalsBuffer(const StringBuffer& other) const;
    bool equalsIgnoreCase(const char* text) const;
    bool contains(const char* text) const;
    bool containsIgnoreCase(const char* text) const;

    // Code-page conversions. They convert through charset/ and so are defined in core_text
    // (BufferConversions.cpp); code that calls them links core_text.
    bool appendBstr(BSTR oleString);
    bool codePageToAnsi(int codePage);  // content read in `codePage`, replaced by its ANSI form
    bool ansiToCodePage(int codePage);  // content read as ANSI, replaced by its `codePage` form
    BSTR toBstr() const;                // a new BSTR the caller frees; never null unless out of memory

    // Operating-system error text: appended, then the whole buffer trimmed.
    bool appendSystemMessage(int code);
    bool appendLastError();

private:
    void checkMagic() const {
        if (m_magic != kAliveMagic) [[unlikely]]
            abortOnCorruptObject("StringBuffer");
    }
    // Makes room for `needed` more bytes of text plus the terminator. `grownCapacity` is the
    // capacity to take when the block is too small; the step rule runs afterwards when
    // `applyStepRule` is set.
    bool growTo(int64_t grownCapacity, bool applyStepRule);
    // Appends `count` bytes; when they do not fit the block grows to length + count + step +
    // `extra` (append leaves room for the terminator in the step, appendBytes does not).
    bool appendBytesGrowingBy(const char* source, int count, int extra);
    bool replaceBlock(int capacity);  // a fresh empty block of `capacity` bytes
    bool insertAt(int index, const char* bytes, int count);

    static constexpr uint8_t kAliveMagic = 0xAA;

    uint8_t m_magic;
    char* m_data;
    int32_t m_capacity;
    int32_t m_length;
    int32_t m_growthStep;
};

// `value` formatted as "%d" into a static text that stays valid until this thread's next call.
const char* intToStaticText(int value);
