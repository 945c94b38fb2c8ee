// AttributeSetTest.cpp: the packed attribute list (removal, replacement, the value comparison and
// the wildcard match, the written form) and the breadth-first Queue.
#include "markup/AttributeSet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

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

// The rule as a plain list: an add under the replace flag first drops every pair of that name.
class ModelSet {
public:
    void add(const std::string& name, const std::string& value, bool replacing) {
        if (replacing) removeAll(name);
        m_pairs.emplace_back(name, value);
    }
    void removeAll(const std::string& name) { std::erase_if(m_pairs, [&](const auto& pair) { return pair.first == name; }); }
    std::string pictured() const {
        std::string out;
        for (size_t i = 0; i < m_pairs.size(); ++i) out += (i ? " " : "") + m_pairs[i].first + "=" + m_pairs[i].second;
        return out;
    }
    const std::string* first(const std::string& name) const {
        for (const auto& pair : m_pairs) {
            if (pair.first == name) return &pair.second;
        }
        return nullptr;
    }
    int count() const { return int(m_pairs.size()); }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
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

// Sets large enough to find replaced attributes by their index, with adds under and outside the
// replace flag and removals mixed in, read after every step and compared with the plain rule.
TEST(AttributeSet, ReplacingAddsInLargeSetsKeepTheRule) {
    ReplaceFlagGuard guard;
    const struct {
        const char* what;
        int names;         // how many different names the adds draw from
        int steps;
        int replacePercent;  // adds made under the replace flag
        int removePercent;   // steps that remove a name instead
    } cases[] = {
        {"every add replacing, few names", 8, 3000, 100, 0},
        {"every add replacing, many names", 400, 6000, 100, 0},
        {"mixed flag", 300, 6000, 60, 0},
        {"mixed flag and removals", 300, 6000, 70, 3},
        {"rarely replacing", 200, 4000, 10, 1},
    };
    for (const auto& c : cases) {
        std::mt19937 random(1913);
        AttributeSet set;
        ModelSet model;
        StringBuffer value;
        for (int step = 0; step < c.steps; ++step) {
            const std::string name = "n" + std::to_string(random() % unsigned(c.names));
            if (int(random() % 100) < c.removePercent) {
                set.removeAll(name.c_str());
                model.removeAll(name);
            } else {
                const bool replacing = int(random() % 100) < c.replacePercent;
                const std::string text = std::to_string(step);
                AttributeSet::setReplaceExisting(replacing);
                set.add(name.c_str(), text.c_str());
                AttributeSet::setReplaceExisting(false);
                model.add(name, text, replacing);
            }
            ASSERT_EQ(set.count(), model.count()) << c.what << " step " << step;
            const std::string* expected = model.first(name);
            ASSERT_EQ(set.getValue(name.c_str(), value), expected != nullptr) << c.what << " step " << step;
            if (expected != nullptr) {
                ASSERT_EQ(value.getString(), *expected) << c.what << " step " << step;
            }
            if (step % 97 == 0) {
                ASSERT_EQ(pairs(set), model.pictured()) << c.what << " step " << step;
            }
        }
        EXPECT_EQ(pairs(set), model.pictured()) << c.what;
        StringBuffer written;
        set.serialize(written);
        EXPECT_EQ(written.getSize() > 0, model.count() > 0) << c.what;
    }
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
    // "&amp;" before '#' is how a value holding the text "&#65;" stands: its '&' stays, at any depth.
    set.add("text", "&amp;#65; &amp;amp;#65; &amp;x &amp;");
    StringBuffer out("<x");
    set.serialize(out);
    EXPECT_STREQ(out.getString(),
                 "<x q=\"say &quot;hi&quot; &amp; &apos;bye&apos; &lt;b&gt;\" num=\"&#65;&amp;copy;&amp;\" e=\"\""
                 " text=\"&amp;#65; &amp;amp;#65; &amp;amp;x &amp;amp;\"");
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
