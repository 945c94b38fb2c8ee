// AttributeSetTest.cpp: the packed attribute list (removal, replacement, the value comparison and
// the wildcard match, the written form) and the breadth-first Queue.
#include "markup/AttributeSet.h"

#include <gtest/gtest.h>

#include <string>

#include "core/StringBuffer.h"
#include "markup/Queue.h"

namespace {

std::string pairs(const AttributeSet& set) {
    std::string out;
    StringBuffer name;
    StringBuffer value;
    for (int i = 0; set.getPair(i, name, value); ++i) {
        out += (i ? " " : "") + std::string(name.getString()) + "=" + value.getString();
    }
    return out;
}

// Resets the process-wide flag whatever a test does.
class ReplaceFlagGuard {
public:
    ~ReplaceFlagGuard() { AttributeSet::setReplaceExisting(false); }
};

}  // namespace

TEST(AttributeSet, RemoveAllKeepsOthersAndOrder) {
    AttributeSet set;
    set.add("a", "1");
    set.add("b", "a");  // a value that spells the removed name
    set.removeAll("a");
    EXPECT_EQ(pairs(set), "b=a");

    AttributeSet twice;
    twice.add("a", "1");
    twice.add("x", "");
    twice.add("a", "2");
    twice.add("ab", "3");
    twice.add("a", "4");
    twice.removeAll("a");
    EXPECT_EQ(pairs(twice), "x= ab=3");
    EXPECT_EQ(twice.count(), 2);
}

TEST(AttributeSet, AddIgnoresEmptyNamesAndReadsNullAsEmpty) {
    AttributeSet set;
    set.add(nullptr, "v");
    set.add("", "v");
    set.add("n", nullptr);
    EXPECT_EQ(pairs(set), "n=");
    StringBuffer out("stale");
    EXPECT_TRUE(set.getValue("n", out));
    EXPECT_STREQ(out.getString(), "");
    EXPECT_FALSE(set.getValue("", out));
    EXPECT_FALSE(set.getValue(nullptr, out));
    EXPECT_FALSE(set.has("N"));  // case significant
}

TEST(AttributeSet, DuplicatesStayUnlessReplacing) {
    ReplaceFlagGuard guard;
    AttributeSet kept;
    kept.add("k", "first");
    kept.add("z", "0");
    kept.add("k", "second");
    StringBuffer value;
    ASSERT_TRUE(kept.getValue("k", value));
    EXPECT_STREQ(value.getString(), "first");
    EXPECT_EQ(kept.count(), 3);

    AttributeSet::setReplaceExisting(true);
    AttributeSet replaced;
    replaced.add("k", "first");
    replaced.add("z", "0");
    replaced.add("k", "second");
    EXPECT_EQ(pairs(replaced), "z=0 k=second");
}

TEST(AttributeSet, EqualsComparesWholeValues) {
    AttributeSet set;
    set.add("e", "");
    set.add("n", "abc");
    set.add("p", "ab");
    set.add("p", "abc");  // never reached: the prefix above stops the scan
    set.add("long", "abcdef");
    set.add("long", "abc");
    const struct {
        const char* name;
        const char* value;
        bool expected;
    } cases[] = {
        {"n", "abc", true},     {"n", "ab", false},    {"n", "abcd", false}, {"n", "abd", false},
        {"e", "", true},        {"e", nullptr, true},  {"e", "x", false},    {"p", "abc", false},
        {"p", "ab", true},      {"long", "abc", true},  // the longer value is passed over by its length
        {"missing", "", false}, {"", "", false},       {nullptr, "abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set.equals(c.name, c.value), c.expected) << (c.name ? c.name : "(null)") << " " << (c.value ? c.value : "(null)");
    }
}

TEST(AttributeSet, MatchesWildcardsOnShortAndLongValues) {
    const std::string longValue = "start-" + std::string(600, 'x') + "-end";
    AttributeSet set;
    set.add("href", "http://example.com/page");
    set.add("empty", "");
    set.add("big", longValue.c_str());
    const struct {
        const char* name;
        const char* pattern;
        bool expected;
    } cases[] = {
        {"href", "http://*", true},  {"href", "*PAGE", false},  {"href", "*/page", true},
        {"href", "", false},         {"empty", "", true},       {"empty", "**", true},
        {"empty", "a*", false},      {"empty", nullptr, true},  {"big", "start-*-end", true},
        {"big", "start-*x-end", true}, {"big", "*y*", false},   {"none", "*", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set.matches(c.name, c.pattern), c.expected) << c.name << " " << (c.pattern ? c.pattern : "(null)");
    }
}

TEST(AttributeSet, SerializeEscapesValues) {
    AttributeSet set;
    set.add("q", "say \"hi\" & 'bye' <b>");
    set.add("num", "&#65;&copy;&");
    set.add("e", "");
    StringBuffer out("<x");
    set.serialize(out);
    EXPECT_STREQ(out.getString(),
                 "<x q=\"say &quot;hi&quot; &amp; &apos;bye&apos; &lt;b&gt;\" num=\"&#65;&amp;copy;&amp;\" e=\"\"");
}

TEST(Queue, FirstInFirstOut) {
    Queue queue;
    EXPECT_EQ(queue.pop(), nullptr);
    int items[3] = {1, 2, 3};
    for (int& item : items) queue.push(&item);
    EXPECT_EQ(queue.pop(), &items[0]);
    queue.dropHead();
    EXPECT_TRUE(queue.hasItems());
    EXPECT_EQ(queue.pop(), &items[2]);
    EXPECT_FALSE(queue.hasItems());
    EXPECT_EQ(queue.pop(), nullptr);
    queue.push(&items[1]);  // the tail was reset with the head
    EXPECT_EQ(queue.pop(), &items[1]);
    queue.push(&items[0]);  // left for the destructor, which frees the cell only
}
