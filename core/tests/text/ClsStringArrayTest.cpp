// ClsStringArrayTest.cpp: the string list's adding rules and counts, its text files byte for
// byte, save/load round trips, and the string-consumer interface.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ClsStringArray.h"
#include "core/StringBuffer.h"
#include "core/StringConsumer.h"
#include "core/TolvaneInt.h"
#include "testsupport/ScratchDir.h"

namespace {

using Items = std::vector<std::string>;

// Copies each item via getString in index order. getString returns a C string, so an item with an
// embedded NUL would be cut at it here.
Items itemsOf(const ClsStringArray& list) {
    Items items;
    for (int i = 0; i < list.getCount(); ++i) items.push_back(list.getString(i));
    return items;
}

int countOf(const ClsStringArray& list, const char* text) {
    TolvaneInt* count = list.findCount(StringBuffer(text));
    // findCount gives null for a text never added; 0 stands for that, matching the Count field's
    // convention.
    return count ? count->getValue() : 0;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode writes the bytes unchanged, CR and LF included, whatever the platform.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path) {
    // Binary mode reads line ends exactly as they are on disk, so the save cases can compare byte
    // for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(ClsStringArrayAdd, ItemsAndCounts) {
    struct Count {
        const char* text;
        int count;  // 0: not in the list
    };
    struct Case {
        const char* title;
        bool unique;
        Items added;
        Items items;
        std::vector<Count> counts;
    };
    // Per the cases, an LF in added text is stored as CRLF and a CR not followed by LF is deleted,
    // so "x\n" and "x\r\n" become one text. Without uniqueness each duplicate stays and raises the
    // count; with it, the repeat is dropped and the count stays 1.
    const Case cases[] = {
        {"duplicate kept", false, {"x", "x"}, {"x", "x"}, {{"x", 2}}},
        {"duplicate dropped when unique", true, {"x", "x"}, {"x"}, {{"x", 1}}},
        {"case matters", true, {"A", "a"}, {"A", "a"}, {{"A", 1}, {"a", 1}, {"b", 0}}},
        {"LF becomes CRLF", false, {"a\nb"}, {"a\r\nb"}, {{"a\r\nb", 1}, {"a\nb", 0}}},
        {"lone CR is removed", false, {"a\rb", "c\r\r\nd"}, {"ab", "c\r\nd"}, {{"ab", 1}}},
        {"line-end forms count as one text", false, {"x\n", "x\r\n"}, {"x\r\n", "x\r\n"}, {{"x\r\n", 2}}},
        {"line-end forms are one text when unique", true, {"x\n", "x\r\n"}, {"x\r\n"}, {{"x\r\n", 1}}},
        {"blanks are kept", false, {" c ", "c"}, {" c ", "c"}, {{" c ", 1}, {"c", 1}}},
        {"empty text is an item", false, {"", ""}, {"", ""}, {{"", 2}}},
        {"order of addition", true, {"b", "a", "b", "c", "a"}, {"b", "a", "c"}, {{"b", 1}, {"c", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ClsStringArray list;
        EXPECT_TRUE(list.setUnique(c.unique));
        // append must return true even when unique mode drops a duplicate.
        for (const std::string& text : c.added) EXPECT_TRUE(list.append(text.c_str()));
        EXPECT_EQ(itemsOf(list), c.items);
        for (const Count& count : c.counts) EXPECT_EQ(countOf(list, count.text), count.count) << count.text;
    }
}

// The list takes ownership of each buffer. The second buffer, dropped as a duplicate, is deleted
// by the list, so the test must neither delete nor touch it. A null buffer is refused with false.
TEST(ClsStringArrayAdd, BuffersAreTakenOver) {
    ClsStringArray list;
    list.setUnique(true);
    EXPECT_TRUE(list.appendBuffer(new StringBuffer("one")));
    EXPECT_TRUE(list.appendBuffer(new StringBuffer("one")));  // deleted by the list
    EXPECT_FALSE(list.appendBuffer(nullptr));
    EXPECT_EQ(itemsOf(list), Items{"one"});
}

TEST(ClsStringArrayAdd, NullTextAddsAnEmptyItem) {
    ClsStringArray list;
    EXPECT_TRUE(list.append(nullptr));
    EXPECT_EQ(itemsOf(list), Items{""});
}

TEST(ClsStringArrayAdd, ConsumeStringThroughTheInterface) {
    ClsStringArray list;
    // Calling through a StringConsumer reference checks that ClsStringArray overrides
    // consumeString and applies the same CRLF conversion. A plain StringConsumer just accepts the
    // text and returns true.
    StringConsumer& consumer = list;
    EXPECT_TRUE(consumer.consumeString("a\nb"));
    EXPECT_TRUE(consumer.consumeString("a\nb"));
    EXPECT_EQ(itemsOf(list), (Items{"a\r\nb", "a\r\nb"}));
    EXPECT_EQ(countOf(list, "a\r\nb"), 2);

    StringConsumer ignoring;
    EXPECT_TRUE(ignoring.consumeString("anything"));
}

// A list of many distinct texts (the links of a large site) spreads its counts over more buckets
// as it grows, so that looking a new text up stays cheap; counts and duplicates survive each
// rebuild, and a cleared list starts small again.
TEST(ClsStringArrayAdd, ManyDistinctTextsSpreadTheirCounts) {
    for (bool unique : {false, true}) {
        SCOPED_TRACE(unique ? "unique" : "duplicates kept");
        ClsStringArray list;
        list.setUnique(unique);
        const int distinct = 20000;
        for (int i = 0; i < distinct; ++i) {
            ASSERT_TRUE(list.append(("/p" + std::to_string(i)).c_str()));
            // Every third i also adds /p<i/2>, which was already added at the smaller index i/2.
            // That makes a duplicate: the count rises, and unique mode drops the item.
            if (i % 3 == 0) {
                ASSERT_TRUE(list.append(("/p" + std::to_string(i / 2)).c_str()));
            }
        }
        EXPECT_GE(list.getCountBucketCount(), uint32_t(distinct / ClsStringArray::kMaxBucketLoad));
        // Multiples of 3 in 0..19999 number 6667, which is (20000 + 2) / 3. That is the count of
        // extra appends kept when duplicates are allowed.
        EXPECT_EQ(list.getCount(), unique ? distinct : distinct + (distinct + 2) / 3);
        for (int i : {0, 1, 2, 3, 6999, 9999, 10000, 19999}) {
            // /p<i> was added once itself and once more as the half of 2i and 2i + 1 when those
            // were multiples of three.
            int expected = 1;
            if (!unique) {
                // Worked cases: for i = 3, 2i = 6 is a multiple of three and 7 is not, so expected
                // is 2. For i = 10000, 2i = 20000 is past the last index, so expected stays 1.
                for (int twice : {2 * i, 2 * i + 1}) expected += twice < distinct && twice % 3 == 0 ? 1 : 0;
            }
            EXPECT_EQ(countOf(list, ("/p" + std::to_string(i)).c_str()), expected) << i;
        }
        // 20000 was never added, since the loop stops at 19999.
        EXPECT_EQ(countOf(list, "/p20000"), 0);
        list.clear();
        // clear must shrink the count table back to its starting bucket count.
        EXPECT_EQ(list.getCountBucketCount(), ClsStringArray::kCountBuckets);
    }
}

TEST(ClsStringArrayAccess, IndexOutsideTheList) {
    ClsStringArray list;
    list.append("first");
    list.append("second");
    const struct {
        int index;
        const char* text;  // null: outside
    } cases[] = {{-1, nullptr}, {0, "first"}, {1, "second"}, {2, nullptr}, {INT32_MIN, nullptr}, {INT32_MAX, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // out starts with text, so a refused index must also leave it empty, not just return
        // false.
        StringBuffer out("old content");
        if (c.text) {
            EXPECT_STREQ(list.getString(c.index), c.text);
            EXPECT_TRUE(list.getStringCopy(c.index, out));
            EXPECT_STREQ(out.getString(), c.text);
        } else {
            EXPECT_EQ(list.getString(c.index), nullptr);
            EXPECT_FALSE(list.getStringCopy(c.index, out));
            EXPECT_STREQ(out.getString(), "");
        }
    }
}

TEST(ClsStringArrayAccess, ClearStartsAfresh) {
    ClsStringArray list;
    list.append("x");
    list.append("x");
    // clear drops the counts as well as the items, so adding "x" again counts from 1, not 3.
    EXPECT_TRUE(list.clear());
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.findCount(StringBuffer("x")), nullptr);
    list.append("x");
    EXPECT_EQ(countOf(list, "x"), 1);
}

// ---- Files ----

class ClsStringArrayFile : public ::testing::Test {
protected:
    // ASSERT in SetUp skips the test body if the scratch directory could not be made.
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }
    // A file name inside the scratch directory; per the load and save tests, an empty name gives
    // the directory itself.
    std::string path(const char* name) const { return m_dir.file(name); }

private:
    ScratchDir m_dir;
};

TEST_F(ClsStringArrayFile, LoadSplitsLines) {
    struct Case {
        const char* title;
        std::string bytes;
        bool unique;
        Items items;
    };
    // Loading splits at LF. A CR before LF, a lone CR and a leading byte-order mark are removed,
    // empty lines are skipped, and other bytes are kept. For example, "a\r\nb\n\n c \r\n" gives
    // "a", "b" and " c ".
    const Case cases[] = {
        {"mixed line ends and empty lines", "a\r\nb\n\n c \r\n", false, {"a", "b", " c "}},
        {"empty file", "", false, {}},
        {"only line ends", "\r\n\n\r\n", false, {}},
        {"no line end at the end", "last", false, {"last"}},
        {"byte-order mark is dropped", "\xEF\xBB\xBF" "a\r\nb", false, {"a", "b"}},
        {"lone CR is removed", "a\rb\n", false, {"ab"}},
        {"old Mac line ends are not lines", "a\rb\rc", false, {"abc"}},
        {"bytes are kept", "\xE9t\xE9\n\x81\n", false, {"\xE9t\xE9", "\x81"}},
        {"duplicates counted", "x\ny\nx\n", false, {"x", "y", "x"}},
        {"duplicates dropped when unique", "x\ny\nx\n", true, {"x", "y"}},
        {"tabs and blanks stay", "\t\n \n", false, {"\t", " "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case rewrites the same file, and ofstream truncates it first.
        writeFile(path("in.txt"), c.bytes);
        ClsStringArray list;
        list.setUnique(c.unique);
        EXPECT_TRUE(list.loadFromFile(path("in.txt").c_str()));
        EXPECT_EQ(itemsOf(list), c.items);
    }
}

TEST_F(ClsStringArrayFile, LoadAddsToTheList) {
    writeFile(path("in.txt"), "b\r\na\r\n");
    ClsStringArray list;
    list.setUnique(true);
    list.append("a");
    // Loading appends to what is already there, and uniqueness spans both sources: the file's "a"
    // is dropped as a repeat of the one appended before.
    ASSERT_TRUE(list.loadFromFile(path("in.txt").c_str()));
    EXPECT_EQ(itemsOf(list), (Items{"a", "b"}));
}

TEST_F(ClsStringArrayFile, UnreadableFileLeavesTheListAlone) {
    ClsStringArray list;
    list.append("kept");
    // Missing file, directory and null path must each return false and leave the existing item in
    // place.
    EXPECT_FALSE(list.loadFromFile(path("missing.txt").c_str()));
    EXPECT_FALSE(list.loadFromFile(path("").c_str()));  // the directory itself
    EXPECT_FALSE(list.loadFromFile(nullptr));
    EXPECT_EQ(itemsOf(list), Items{"kept"});
}

TEST_F(ClsStringArrayFile, SaveWritesCrlfLines) {
    struct Case {
        const char* title;
        Items items;
        std::string bytes;
    };
    // Each item, the last included, ends with CRLF, and an empty list writes an empty file.
    const Case cases[] = {
        {"two items", {"a", "b"}, "a\r\nb\r\n"},
        {"empty list", {}, ""},
        {"empty item", {"", "x"}, "\r\nx\r\n"},
        // Items hold CRLF; a text-mode file turns their LF into CR LF as well.
        {"multi-line item", {"x\ny"}, "x\r\r\ny\r\n"},
        {"bytes are written as they are", {"\xE9t\xE9", " c "}, "\xE9t\xE9\r\n c \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Pre-filling with 5000 bytes checks that saving truncates; any leftover 'o' would show in
        // the comparison.
        writeFile(path("out.txt"), std::string(5000, 'o'));  // an older, longer file
        ClsStringArray list;
        for (const std::string& item : c.items) list.append(item.c_str());
        EXPECT_TRUE(list.saveToFile(path("out.txt").c_str()));
        EXPECT_EQ(readFile(path("out.txt")), c.bytes);
    }
}

TEST_F(ClsStringArrayFile, SaveStopsAnItemAtNul) {
    ClsStringArray list;
    // The buffer is built from three bytes with a NUL in the middle, and only the part before it
    // is written.
    list.appendBuffer(new StringBuffer("a\0b", 3, 0));
    ASSERT_TRUE(list.saveToFile(path("out.txt").c_str()));
    EXPECT_EQ(readFile(path("out.txt")), "a\r\n");
}

TEST_F(ClsStringArrayFile, SaveReportsFailure) {
    ClsStringArray list;
    list.append("a");
    // A path in a missing directory, the directory itself and a null path must each make
    // saveToFile return false.
    EXPECT_FALSE(list.saveToFile(path("no/such/dir/out.txt").c_str()));
    EXPECT_FALSE(list.saveToFile(path("").c_str()));
    EXPECT_FALSE(list.saveToFile(nullptr));
}

TEST_F(ClsStringArrayFile, SaveThenLoadGivesTheItemsBack) {
    const Items lists[] = {
        {"a", "b"},
        {"http://example.com/?q=1&r=2", "  padded  ", "\xC3\xA9t\xC3\xA9", "\x81\x8D\x8F"},
        {"dup", "dup", "other", "dup"},
        {},
    };
    // Items without line breaks come back unchanged, and duplicates loaded from the file get the
    // same counts that append gave them.
    for (const Items& items : lists) {
        ClsStringArray saved;
        for (const std::string& item : items) saved.append(item.c_str());
        ASSERT_TRUE(saved.saveToFile(path("trip.txt").c_str()));
        ClsStringArray loaded;
        ASSERT_TRUE(loaded.loadFromFile(path("trip.txt").c_str()));
        EXPECT_EQ(itemsOf(loaded), items);
        for (const std::string& item : items) EXPECT_EQ(countOf(loaded, item.c_str()), countOf(saved, item.c_str()));
    }
}

}  // namespace
