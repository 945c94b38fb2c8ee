// ClsStringArray.h: an ordered list of strings with occurrence counts, kept in text files.
//
// Every item is normalised on entry (optionally trimmed, then its line ends made CRLF or LF), and
// the number of times each text was added is kept in a map beside the list; with `unique` set a
// text already present is not added again. The list loads from and saves to text files of one
// item per line, each line ending in CR LF.
#pragma once
#include <cstdint>

#include "core/ExtPtrArray.h"
#include "core/StringConsumer.h"

class HashMap;
class StringBuffer;
class TolvaneInt;

class ClsStringArray : public StringConsumer {
public:
    static constexpr uint32_t kCountBuckets = 499;
    // Texts per bucket, on average, past which the count map is rebuilt with more buckets.
    static constexpr uint32_t kMaxBucketLoad = 8;

    ClsStringArray();
    ClsStringArray(const ClsStringArray&) = delete;
    ClsStringArray& operator=(const ClsStringArray&) = delete;
    ~ClsStringArray() override;

    int getCount() const { return m_items.getCount(); }

    // The list takes `item` in every case (deleting it when it is not kept). True when the text
    // is in the list afterwards, a skipped duplicate included; false for null or when the item
    // could not be stored.
    bool appendBuffer(StringBuffer* item);
    bool append(const char* text);  // a null text adds an empty item
    bool consumeString(const char* text) override;
    bool clear();

    const char* getString(int index) const;  // null outside 0 .. count-1
    // `out` is emptied; the item is normalised again in place and its text appended.
    bool getStringCopy(int index, StringBuffer& out);
    bool setUnique(bool unique);
    // The occurrence count of `text`, owned by the list; null when the text is not in it. The
    // pointer is good until the next text is added.
    TolvaneInt* findCount(const StringBuffer& text) const;
    uint32_t getCountBucketCount() const;

    // Adds every non-empty line of the file; the list is not cleared first. False, with the list
    // unchanged, when the file cannot be read.
    bool loadFromFile(const char* utf8Path);
    // Replaces the file with one line per item, each ending in CR LF. False when the file
    // could not be written completely; the old content then stays.
    bool saveToFile(const char* utf8Path) const;

private:
    void normalizeItem(StringBuffer& item) const;
    bool storeNewText(StringBuffer* item);
    void spreadCounts();
    bool buildFileContent(StringBuffer& out) const;

    bool m_unique = false;
    bool m_trim = false;  // no caller sets it; kept so that loading and adding share one rule
    bool m_crlf = true;
    ExtPtrArray m_items;
    HashMap* m_counts;
    uint32_t m_distinct = 0;  // keys of m_counts
};
