// StringBufferTest.cpp: growth, editing, searching, hex and splitting of StringBuffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"

namespace {

// Uses getSize, not the first NUL, so bytes after an embedded NUL are kept.
std::string text(const StringBuffer& b) { return std::string(b.getString(), static_cast<size_t>(b.getSize())); }

// Collects the tokens of a split as plain strings and frees the StringBuffers.
std::vector<std::string> tokens(ExtPtrArray& array) {
    std::vector<std::string> out;
    // The cast holds because split fills the array with StringBuffer objects only.
    for (int i = 0; i < array.getCount(); ++i) out.push_back(text(*static_cast<StringBuffer*>(array.elementAt(i))));
    // The tokens are freed once their text has been copied out.
    array.deleteAllObjects();
    return out;
}

}  // namespace

// The table shows the rule: capacity grows by the current step, then the step becomes half the new
// capacity, rounded down. 200 + 200 = 400 keeps step 200, 400 + 200 = 600 gives 300, 600 + 300 =
// 900 gives 450 and 900 + 450 = 1350 gives 675.
TEST(StringBufferGrowth, AppendCharFollowsTheStepRule) {
    StringBuffer b;
    struct Stage { int length, capacity, step; };
    // Capacity changes when the char that would leave no room for the terminator arrives.
    const Stage stages[] = {{199, 200, 200}, {200, 400, 200}, {399, 400, 200}, {400, 600, 300},
                            {600, 900, 450}, {900, 1350, 675}};
    for (const Stage& s : stages) {
        while (b.getSize() < s.length) ASSERT_TRUE(b.appendChar('x'));
        EXPECT_EQ(b.getCapacity(), s.capacity) << "length " << s.length;
        EXPECT_EQ(b.getGrowthStep(), s.step) << "length " << s.length;
    }
    // The length ends at 900 even though the capacity has reached 1350.
    EXPECT_EQ(text(b), std::string(900, 'x'));
}

// The four blocks give four formulas: appendBytes adds the length and the step with no terminator
// byte, append and reserve add the step and one more byte, prepend adds the step, the old and new
// lengths and one byte but keeps the step, and shrinkToFit leaves length plus one.
TEST(StringBufferGrowth, EachOperationGrowsByItsOwnRule) {
    {
        StringBuffer b;
        b.appendCharRepeated('a', 195);
        b.appendBytes("0123456789", 10);
        EXPECT_EQ(b.getCapacity(), 405);  // 195 + 10 + 200, no room added for the terminator
        // 405 halved and rounded down is 202, the same rule as when appending single chars.
        EXPECT_EQ(b.getGrowthStep(), 202);
    }
    {
        StringBuffer b;
        b.append(std::string(250, 'a').c_str());
        EXPECT_EQ(b.getCapacity(), 451);  // 0 + 200 + 250 + 1
        // 451 halved and rounded down is 225.
        EXPECT_EQ(b.getGrowthStep(), 225);
    }
    {
        StringBuffer b("abc");
        EXPECT_EQ(b.getCapacity(), 4);
        b.prepend("xyz");
        EXPECT_EQ(b.getCapacity(), 207);  // 3 + 200 + 3 + 1, step unchanged
        EXPECT_EQ(b.getGrowthStep(), 200);
        EXPECT_EQ(text(b), "xyzabc");
    }
    {
        StringBuffer b;
        b.reserve(500);
        EXPECT_EQ(b.getCapacity(), 701);
        EXPECT_EQ(b.getGrowthStep(), 200);
        b.append("hello");
        b.shrinkToFit();
        EXPECT_EQ(b.getCapacity(), 6);
    }
}

// A null string gets capacity 4 and size 0, a step of 0 becomes a capacity of 200, a step of 50
// sets both values to 50, bytes with a length keep their NUL, and the copy has step 200.
TEST(StringBufferGrowth, ConstructorsSetCapacityAndStep) {
    StringBuffer fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.getCapacity(), 4);
    EXPECT_EQ(fromNull.getSize(), 0);
    StringBuffer fromStep(0);
    EXPECT_EQ(fromStep.getCapacity(), 200);
    StringBuffer fromStep50(50);
    EXPECT_EQ(fromStep50.getCapacity(), 50);
    EXPECT_EQ(fromStep50.getGrowthStep(), 50);
    StringBuffer fromBytes("a\0b", 3, 0);
    EXPECT_EQ(fromBytes.getCapacity(), 4);
    EXPECT_EQ(text(fromBytes), std::string("a\0b", 3));
    StringBuffer copy(fromBytes);
    EXPECT_EQ(text(copy), std::string("a\0b", 3));
    EXPECT_EQ(copy.getGrowthStep(), 200);
}

TEST(StringBufferGrowth, StepStopsRisingAtTheCap) {
    StringBuffer b;
    std::string piece(100000, 'q');
    // 40 pieces of 100000 bytes make 4000000, enough for repeated growth to push the step up to
    // its cap.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(b.appendBytes(piece.data(), static_cast<int>(piece.size())));
    EXPECT_EQ(b.getSize(), 4000000);
    EXPECT_EQ(b.getGrowthStep(), StringBuffer::kMaxGrowthStep);
    // Even at the cap there is still room for the terminator.
    EXPECT_GT(b.getCapacity(), b.getSize());
}

// Each call below gets a pointer into its own buffer's block while the block is replaced or
// rewritten, so the source bytes must be taken before the old block goes.
TEST(StringBufferSelfReference, OwnBytesSurviveTheBlockMoving) {
    StringBuffer b("abcdef");  // capacity 7: every append below moves the block
    ASSERT_TRUE(b.append(b.getString()));
    EXPECT_EQ(text(b), "abcdefabcdef");
    StringBuffer c("xyz");
    ASSERT_TRUE(c.appendBytes(c.getString() + 1, 2));
    EXPECT_EQ(text(c), "xyzyz");
    StringBuffer d("pq");
    ASSERT_TRUE(d.prepend(d.getString()));
    EXPECT_EQ(text(d), "pqpq");
    StringBuffer e("hello");
    ASSERT_TRUE(e.appendBuffer(e));
    EXPECT_EQ(text(e), "hellohello");
    StringBuffer f("one two");
    // The source is the tail "two" of the same block, at offset 4.
    ASSERT_TRUE(f.setString(f.getString() + 4));
    EXPECT_EQ(text(f), "two");
    // Setting a buffer from itself leaves the text as it was.
    ASSERT_TRUE(f.setBuffer(f));
    EXPECT_EQ(text(f), "two");
    StringBuffer g("aXa");
    EXPECT_EQ(g.replaceAll(g.getString() + 1, g.getString()), 1);  // both arguments in the block
    // The inserted "aXa" holds "Xa" again but is not scanned a second time, so the count is 1.
    EXPECT_EQ(text(g), "aaXa");  // "Xa" replaced by "aXa"
}

// trim removes spaces, tabs, CR, LF and the byte 0xA0 from both ends; trimPunctuation removes only
// punctuation, leaves blank input as it was, and can empty a text made only of punctuation.
TEST(StringBufferEditing, TrimAndTrimPunctuation) {
    struct Case { std::string in, trimmed, punctTrimmed; };
    const Case cases[] = {
        {"  \t\r\n ", "", "  \t\r\n "},
        {"\xA0x\xA0", "x", "\xA0x\xA0"},
        {" a b ", "a b", " a b "},
        {"", "", ""},
        {"\"'*-/@word@/-*'\"", "\"'*-/@word@/-*'\"", "word"},
        {"--", "--", ""},
    };
    for (const Case& c : cases) {
        StringBuffer a(c.in.c_str());
        a.trim();
        EXPECT_EQ(text(a), c.trimmed);
        StringBuffer p(c.in.c_str());
        p.trimPunctuation();
        EXPECT_EQ(text(p), c.punctTrimmed);
    }
}

TEST(StringBufferEditing, CharEdits) {
    StringBuffer b("a,b,c,b");
    // Removes 'b' only from index 3 on, so the 'b' at 2 stays and the one at 6 goes.
    b.removeCharFrom('b', 3);
    EXPECT_EQ(text(b), "a,b,c,");
    // A start past the end and a negative start both leave the text unchanged.
    b.removeCharFrom('a', 99);
    b.removeCharFrom('a', -1);
    EXPECT_EQ(text(b), "a,b,c,");
    // truncateAtChar returns the resulting length: 6 when the char is absent, and 4 when it cuts
    // at the 'c' at index 4.
    EXPECT_EQ(b.truncateAtChar('#'), 6);
    EXPECT_EQ(b.truncateAtChar('c'), 4);
    EXPECT_EQ(text(b), "a,b,");
    b.replaceChar(',', ';');
    EXPECT_EQ(text(b), "a;b;");
    StringBuffer five("a.b-c_d e!f");
    five.replaceAnyOfFive(".-_ !", '+');
    EXPECT_EQ(text(five), "a+b+c+d+e+f");
    StringBuffer shortSet("abc");
    shortSet.replaceAnyOfTwenty("b", 'x');  // a short set is read only up to its end
    EXPECT_EQ(text(shortSet), "axc");
}

// replaceAll scans left to right without overlap: "aaa" holds one "aa", leaving "ba". A text with
// no match keeps its capacity, an empty or null pattern counts 0, and a null replacement deletes
// the matches.
TEST(StringBufferEditing, ReplaceFirstAndAll) {
    StringBuffer b("aaa");
    EXPECT_EQ(b.replaceAll("aa", "b"), 1);
    EXPECT_EQ(text(b), "ba");
    StringBuffer c("abc");
    int capacity = c.getCapacity();
    EXPECT_EQ(c.replaceAll("x", "y"), 0);
    EXPECT_EQ(c.getCapacity(), capacity);
    EXPECT_EQ(c.replaceAll("", "y"), 0);
    EXPECT_EQ(c.replaceAll(nullptr, "y"), 0);
    StringBuffer d("a-b-c");
    EXPECT_EQ(d.replaceAll("-", nullptr), 2);
    EXPECT_EQ(text(d), "abc");
    StringBuffer e("one two two");
    EXPECT_FALSE(e.replaceFirst("", "x"));
    EXPECT_FALSE(e.replaceFirst(nullptr, "x"));
    EXPECT_FALSE(e.replaceFirst("three", "x"));
    EXPECT_TRUE(e.replaceFirst("two", "2"));
    EXPECT_EQ(text(e), "one 2 two");
    EXPECT_TRUE(e.replaceFirst("one", nullptr));
    EXPECT_EQ(text(e), "one 2 two");
    StringBuffer big;
    for (int i = 0; i < 20000; ++i) big.append("ab");
    // Each of the 20000 "ab" pairs becomes "axyz": 20000 * 4 = 80000 bytes.
    EXPECT_EQ(big.replaceAll("b", "xyz"), 20000);
    EXPECT_EQ(big.getSize(), 80000);
}

// An empty prefix or suffix matches, a null one does not, and one longer than the text fails.
TEST(StringBufferQueries, TestsAndNumbers) {
    StringBuffer b("Hello");
    EXPECT_TRUE(b.containsChar('e'));
    EXPECT_FALSE(b.containsChar('z'));
    EXPECT_TRUE(b.beginsWith("He"));
    EXPECT_TRUE(b.beginsWith(""));
    EXPECT_FALSE(b.beginsWith(nullptr));
    EXPECT_FALSE(b.beginsWith("Hello!"));
    EXPECT_TRUE(b.endsWith("llo"));
    EXPECT_TRUE(b.endsWith(""));
    EXPECT_FALSE(b.endsWith(nullptr));
    EXPECT_FALSE(b.endsWith("xHello"));
    struct Case { const char* in; int value; };
    // toInt skips leading whitespace, reads an optional sign, stops at the first non-digit,
    // returns 0 when no digit comes, and clamps to the int range instead of wrapping.
    const Case numbers[] = {{"  -12abc", -12}, {"abc", 0}, {"", 0}, {"+7", 7}, {"\t42", 42},
                            {"2147483647", 2147483647}, {"99999999999999", 2147483647},
                            {"-2147483648", -2147483647 - 1}, {"-99999999999999", -2147483647 - 1}};
    for (const Case& c : numbers) EXPECT_EQ(StringBuffer(c.in).toInt(), c.value) << c.in;
    StringBuffer n;
    // The smallest int is printed in full, with its sign.
    n.appendInt(-2147483647 - 1);
    EXPECT_EQ(text(n), "-2147483648");
}

TEST(StringBufferHex, DecodeAndDump) {
    DataBuffer out;
    StringBuffer("0aFf").decodeHexInto(out);
    ASSERT_EQ(out.getSize(), 2u);
    EXPECT_EQ(out.getData()[0], 0x0A);
    EXPECT_EQ(out.getData()[1], 0xFF);
    // More than one 500-byte batch.
    std::string hex;
    // 1200 hex pairs decode to 1200 bytes of 0xA5.
    for (int i = 0; i < 1200; ++i) hex += "A5";
    DataBuffer many;
    StringBuffer(hex.c_str()).decodeHexInto(many);
    ASSERT_EQ(many.getSize(), 1200u);
    for (uint32_t i = 0; i < many.getSize(); ++i) ASSERT_EQ(many.getData()[i], 0xA5);

    StringBuffer dump;
    const unsigned char three[] = {0x00, 0xAB, 0x10};
    // Bytes are printed as uppercase hex, two per group, with a space after each full group and a
    // newline after 16 bytes; no space follows a last, unpaired byte.
    dump.appendHexDump(three, 3);
    EXPECT_EQ(text(dump), "00AB 10");
    StringBuffer line;
    unsigned char sixteen[17];
    for (int i = 0; i < 17; ++i) sixteen[i] = static_cast<unsigned char>(i);
    line.appendHexDump(sixteen, 17);
    EXPECT_EQ(text(line), "0001 0203 0405 0607 0809 0A0B 0C0D 0E0F \n10");
    line.clear();
    // A null data pointer appends nothing, whatever the count.
    line.appendHexDump(nullptr, 4);
    EXPECT_EQ(line.getSize(), 0);
}

// Empty input gives no tokens, and neighbouring or trailing delimiters give empty ones. With
// quotes on, a quoted delimiter stays in its token along with the quote chars; with escapes on,
// the backslash is kept too. In the last row the escaped quote opens nothing, the ';' splits, and
// the quote after 'c' opens a run that never closes, so ";d" stays in the same token.
TEST(StringBufferSplit, DelimiterQuotesAndEscapes) {
    struct Case { const char* in; char delimiter; bool quotes, escapes; std::vector<std::string> expected; };
    const Case cases[] = {
        {"", ',', false, false, {}},
        {"abc", ',', false, false, {"abc"}},
        {"a,,b,", ',', false, false, {"a", "", "b", ""}},
        {"x;\"a;b\";c", ';', true, true, {"x", "\"a;b\"", "c"}},
        {"x;a\\;b;c", ';', true, true, {"x", "a\\;b", "c"}},
        {"x;\"a;b\";c", ';', false, false, {"x", "\"a", "b\"", "c"}},
        {"a\\\"b;c\";d", ';', true, true, {"a\\\"b", "c\";d"}},  // escaped quote opens nothing
    };
    for (const Case& c : cases) {
        ExtPtrArray array;
        StringBuffer(c.in).split(array, c.delimiter, c.quotes, c.escapes);
        EXPECT_EQ(tokens(array), c.expected) << c.in;
    }
}

// Empty tokens from leading, doubled or trailing separators are dropped; the maximum limits the
// token count, and a maximum of 0 still yields one token.
TEST(StringBufferSplit, OnStringSkipsEmptyTokensAndStopsAtTheMaximum) {
    StringBuffer crlf("\r\n");
    struct Case { const char* in; int max; std::vector<std::string> expected; };
    const Case cases[] = {
        {"\r\nA\r\n\r\nB", 10, {"A", "B"}},
        {"\r\nA\r\n\r\nB", 1, {"A"}},
        {"\r\nA\r\n\r\nB", 0, {"A"}},
        {"A\r\nB\r\n", 10, {"A", "B"}},
        {"", 10, {}},
    };
    for (const Case& c : cases) {
        ExtPtrArray array;
        StringBuffer(c.in).splitOnString(crlf, array, c.max);
        EXPECT_EQ(tokens(array), c.expected);
    }
}

// The text is split at its first '='; name and value are both trimmed, and surrounding double
// quotes come off the value. Without '=' the trimmed text is the name and the value is empty. Both
// outputs replace their "old" content.
TEST(StringBufferSplit, NameValue) {
    struct Case { const char* in; const char* name; const char* value; };
    const Case cases[] = {
        {"  charset =  \"utf-8\"  ", "charset", "utf-8"},
        {"  just a name ", "just a name", ""},
        {"name=", "name", ""},
        {"name=   ", "name", ""},
        {"a=b=c", "a", "b=c"},
        {"=v", "", "v"},
    };
    for (const Case& c : cases) {
        StringBuffer name("old"), value("old");
        StringBuffer(c.in).splitNameValue(name, value);
        EXPECT_EQ(text(name), c.name) << c.in;
        EXPECT_EQ(text(value), c.value) << c.in;
    }
}

// detachData hands over the block and its length; the caller frees it with std::free, and the
// buffer is left empty with its 64-byte capacity and still usable.
TEST(StringBufferDetach, CallerOwnsTheBlockAndTheBufferGoesOn) {
    StringBuffer b(64);
    b.append("detached");
    int length = -1;
    char* block = b.detachData(&length);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 8);
    EXPECT_STREQ(block, "detached");
    std::free(block);
    EXPECT_EQ(b.getSize(), 0);
    EXPECT_EQ(b.getCapacity(), 64);
    EXPECT_STREQ(b.getString(), "");
    b.append("again");
    EXPECT_STREQ(b.getString(), "again");
}

// Text made from a byte buffer keeps the buffer's block: no second copy of a large page.
TEST(StringBufferTakeBytes, KeepsAnOwnedBlockAndCopiesABorrowedOne) {
    // Eight bytes with no terminator; the borrowed case points straight at them.
    char outside[] = {'b', 'o', 'r', 'r', 'o', 'w', 'e', 'd'};
    struct Case {
        const char* name;
        std::string bytes;
        bool borrowed;
    } const cases[] = {
        {"owned, room for the terminator", std::string("owned text"), false},
        {"owned, full to the last byte", std::string(70000, 'f'), false},
        {"holds a NUL", std::string("a\0b", 3), false},
        {"empty", std::string(), false},
        {"borrowed", std::string(outside, sizeof outside), true},
    };
    for (const Case& c : cases) {
        DataBuffer bytes;
        if (c.borrowed) {
            // A borrowed block is not the DataBuffer's to give away, so takeBytes has to copy it.
            bytes.borrowData(outside, sizeof outside);
        } else {
            // Room for the terminator, except in the case that fills the block to its last byte.
            if (c.bytes.size() < 70000) bytes.ensureCapacity(static_cast<uint32_t>(c.bytes.size()) + 16);
            bytes.appendExact(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        }
        const unsigned char* block = bytes.getData();
        StringBuffer out("previous content");
        // takeBytes replaces "previous content" rather than appending to it.
        ASSERT_TRUE(out.takeBytes(bytes)) << c.name;
        EXPECT_EQ(text(out), c.bytes) << c.name;
        EXPECT_EQ(out.getString()[out.getSize()], '\0') << c.name;
        EXPECT_GT(out.getCapacity(), out.getSize()) << c.name;
        // The DataBuffer is left empty after the take, in every case.
        EXPECT_EQ(bytes.getSize(), 0u) << c.name;
        // The block can be kept only when it was owned, held bytes and had room for the
        // terminator; the other cases check the text alone.
        if (!c.borrowed && !c.bytes.empty() && c.bytes.size() < 70000) {
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(out.getString()), block) << c.name;
        }
        if (c.borrowed) {
            EXPECT_NE(reinterpret_cast<const unsigned char*>(out.getString()), block) << c.name;
        }
        out.append("+more");  // the taken block grows like any other
        EXPECT_EQ(text(out), c.bytes + "+more") << c.name;
    }
    // Taking from a borrowed block leaves the outside bytes as they were.
    EXPECT_EQ(std::string(outside, sizeof outside), "borrowed");
}

using StringBufferDeathTest = ::testing::Test;

// The call below is on a destroyed object on purpose. Under the sanitizers their own type check on
// the dead object stops the process first; either way it must not go on.
#ifdef __SANITIZE_ADDRESS__
#define DEAD_STRINGBUFFER_MESSAGE "corrupt or destroyed StringBuffer|invalid vptr"
#else
// The message is a regular expression, and under ASan it accepts either text.
#define DEAD_STRINGBUFFER_MESSAGE "corrupt or destroyed StringBuffer"
#endif
// A separate function, so the call reaches a StringBuffer method through a plain pointer.
static void appendToDeadBuffer(StringBuffer* buffer) { buffer->append("x"); }

TEST_F(StringBufferDeathTest, UsingADestroyedBufferStopsTheProcess) {
    // Raw storage, aligned for the type, lets the object be built and destroyed in place while its
    // memory stays valid, so the later call meets a destroyed object and not freed memory.
    alignas(StringBuffer) unsigned char storage[sizeof(StringBuffer)];
    auto* buffer = new (storage) StringBuffer("gone");
    buffer->~StringBuffer();
    EXPECT_DEATH(appendToDeadBuffer(buffer), DEAD_STRINGBUFFER_MESSAGE);
}
