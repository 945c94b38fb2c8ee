// ParseEngineTest.cpp: the scanner's skips, seeks and captures, table-driven, plus the cases
// that need more than one step (text replaced or grown under the cursor, NUL inside the bytes,
// long texts with unclosed quotes).
#include "core/ParseEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

using Step = std::function<bool(ParseEngine&, StringBuffer&)>;

// One table row: the text, where the cursor starts, the step to run, the result it should return,
// the text it should append and where the cursor should end.
struct ScanCase {
    const char* name;
    const char* text;
    int32_t startPosition;
    Step step;
    bool result;
    const char* captured;  // what the step appended after the "pre:" already in the output
    int32_t endPosition;
};

// Each case starts with "pre:" in the output, so a capture that cleared it would show.
void runScanCases(const ScanCase* begin, const ScanCase* end) {
    // Each row gets a fresh engine and output, so no position or text carries from one row to the
    // next.
    for (const ScanCase* c = begin; c != end; ++c) {
        ParseEngine engine(c->text);
        engine.setPosition(c->startPosition);
        StringBuffer out("pre:");
        bool result = c->step(engine, out);
        EXPECT_EQ(result, c->result) << c->name;
        // The whole output is compared, so a capture must append to "pre:" and leave it in place.
        EXPECT_STREQ(out.getString(), (std::string("pre:") + c->captured).c_str()) << c->name;
        EXPECT_EQ(engine.getPosition(), c->endPosition) << c->name;
    }
}

// skipChars takes exactly four chars, so this helper covers all four whitespace chars; skip steps
// return nothing useful, so the helper reports true.
bool skipWhite(ParseEngine& e, StringBuffer&) {
    e.skipChars(' ', '\t', '\r', '\n');
    return true;
}

TEST(ParseEngineTest, SkipsAndSeeks) {
    // A miss differs by call: skipToChar goes to the end, skipToCharBefore stops on the barrier
    // and returns false, and the seek and skip-past calls leave the cursor where it was.
    // seekNoCase stops at the start of a match, and skipPastNoCase stops just after it: 1 + 7 = 8.
    // An empty needle fails for seekNoCase but succeeds in place for skipPast.
    const ScanCase cases[] = {
        {"skipChars to the tag", "  <a x='1>2'>", 0, skipWhite, true, "", 2},
        {"skipChars over all four", " \t\r\nx", 0, skipWhite, true, "", 4},
        {"skipChars to the end", " \t ", 0, skipWhite, true, "", 3},
        {"skipToChar found", "abxc", 0,
         [](ParseEngine& e, StringBuffer&) { e.skipToChar('x'); return true; }, true, "", 2},
        {"skipToChar stays on a match", "xa", 0,
         [](ParseEngine& e, StringBuffer&) { e.skipToChar('x'); return true; }, true, "", 0},
        {"skipToChar absent", "abc", 0,
         [](ParseEngine& e, StringBuffer&) { e.skipToChar('x'); return true; }, true, "", 3},
        {"skipToCharBefore wanted first", "ab=c;d", 0,
         [](ParseEngine& e, StringBuffer&) { return e.skipToCharBefore('=', ';'); }, true, "", 2},
        {"skipToCharBefore barrier first", "ab;c=d", 0,
         [](ParseEngine& e, StringBuffer&) { return e.skipToCharBefore('=', ';'); }, false, "", 2},
        {"skipToCharBefore end", "abc", 0,
         [](ParseEngine& e, StringBuffer&) { return e.skipToCharBefore('=', ';'); }, true, "", 3},
        {"seekNoCase", "x</title>", 0,
         [](ParseEngine& e, StringBuffer&) { return e.seekNoCase("</TITLE"); }, true, "", 1},
        {"seekNoCase absent", "x</titl", 0,
         [](ParseEngine& e, StringBuffer&) { return e.seekNoCase("</TITLE"); }, false, "", 0},
        {"seekNoCase from the position", "ab ab", 1,
         [](ParseEngine& e, StringBuffer&) { return e.seekNoCase("AB"); }, true, "", 3},
        {"seekNoCase empty", "abc", 1,
         [](ParseEngine& e, StringBuffer&) { return e.seekNoCase(""); }, false, "", 1},
        {"skipPastNoCase", "x</title>", 0,
         [](ParseEngine& e, StringBuffer&) { return e.skipPastNoCase("</TITLE"); }, true, "", 8},
        {"skipPastNoCase absent", "x</titl", 0,
         [](ParseEngine& e, StringBuffer&) { return e.skipPastNoCase("</TITLE"); }, false, "", 0},
        {"skipPast", "aBb-b", 0,
         [](ParseEngine& e, StringBuffer&) { return e.skipPast("b"); }, true, "", 3},
        {"skipPast case-sensitive miss", "aBc", 0,
         [](ParseEngine& e, StringBuffer&) { return e.skipPast("b"); }, false, "", 0},
        {"skipPast empty is found at once", "abc", 1,
         [](ParseEngine& e, StringBuffer&) { return e.skipPast(""); }, true, "", 1},
        {"skipPast null", "abc", 1,
         [](ParseEngine& e, StringBuffer&) { return e.skipPast(nullptr); }, false, "", 1},
    };
    runScanCases(std::begin(cases), std::end(cases));
}

// Each capture appends the chars it passes; the stop char is left under the cursor, except where
// the rows show it taken in.
TEST(ParseEngineTest, Captures) {
    // The AnyOfN calls read only the first N chars of their set: with ";,x" the 'x' is ignored and
    // the capture runs to the ',' at 4. A set shorter than N is read only to its end. An empty or
    // null set stops at once. captureBalanced starts at the given depth, counts '<' up and '>'
    // down, and takes the '>' that reaches zero. When the text runs out first it returns false but
    // keeps the text and the position it reached.
    const ScanCase cases[] = {
        {"captureUntilChar", "name=value", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilChar('=', o); }, true, "name", 4},
        {"captureUntilChar to the end", "name", 1,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilChar('=', o); }, true, "ame", 4},
        {"captureUntilInSet", "key; x", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilInSet(" ;", o); }, true, "key", 3},
        {"captureUntilInSet empty set", "key; x", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilInSet("", o); }, true, "", 0},
        {"captureUntilInSet null set", "key; x", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilInSet(nullptr, o); }, true, "", 0},
        {"captureUntilAnyOf2 looks at two chars only", "abxc,d", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilAnyOf2(";,x", o); }, true, "abxc", 4},
        {"captureUntilAnyOf5", "abcdef", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilAnyOf5("zyxwef", o); }, true, "abcd", 4},
        {"captureUntilAnyOf5 sixth char ignored", "abcdef", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilAnyOf5("zyxwvb", o); }, true, "abcdef", 6},
        {"captureUntilAnyOf7", "word)rest", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilAnyOf7(" \t\r\n;,)", o); }, true, "word", 4},
        {"captureUntilAnyOf7 short set", "ab;c", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureUntilAnyOf7(";", o); }, true, "ab", 2},
        {"captureBalanced", "a<b>c>d", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureBalanced('<', '>', 1, o); }, true, "a<b>c>", 6},
        {"captureBalanced unbalanced", "a<b>c", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureBalanced('<', '>', 1, o); }, false, "a<b>c", 5},
        {"captureBalanced depth 0", "abc", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureBalanced('<', '>', 0, o); }, true, "", 0},
        {"captureBalanced deep", "<<>>>x", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureBalanced('<', '>', 1, o); }, true, "<<>>>", 5},
        {"captureBalanced huge depth", "<x", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureBalanced('<', '>', INT_MAX, o); }, false, "<x", 2},
        {"captureThroughNoCase", "abc end xyz", 0,
         [](ParseEngine& e, StringBuffer& o) { return e.captureThroughNoCase("END", o); }, true, "abc end", 7},
        {"captureThroughNoCase absent", "abc", 1,
         [](ParseEngine& e, StringBuffer& o) { return e.captureThroughNoCase("END", o); }, false, "", 1},
    };
    runScanCases(std::begin(cases), std::end(cases));
}

TEST(ParseEngineTest, QuotedRunCaptures) {
    // Builds a step for the given stop char, capturing it by value so that each row keeps its own
    // char.
    auto quoted = [](char c) {
        return [c](ParseEngine& e, StringBuffer& o) { return e.captureUntilCharOutsideQuotes(c, o); };
    };
    auto noReopen = [](char c) {
        return [c](ParseEngine& e, StringBuffer& o) {
            return e.captureUntilCharOutsideQuotesNoReopen(c, o);
        };
    };
    // Quotes hide the stop char only inside a run that closes; an unclosed quote makes the capture
    // fall back to the plain rule and stop at the first stop char. With reopening, "''" closes a
    // run and opens another, so the '>' at 5 is hidden. The NoReopen form opens no new run on a
    // quote that directly follows a close, or follows any run of quote chars after one, so it
    // stops at 5 and 6. One other char in between lets the quote open again.
    const ScanCase cases[] = {
        {"quoted '>' does not stop", "  <a x='1>2'>", 3, quoted('>'), true, "a x='1>2'", 12},
        {"unclosed quote falls back", "a 'b>c", 0, quoted('>'), true, "a 'b", 4},
        {"other quote kind stays inside", "\"it's>\">x", 0, quoted('>'), true, "\"it's>\"", 7},
        {"no stop at all", "abc", 0, quoted('>'), true, "abc", 3},
        {"reopening quotes", "'a''b>'>c", 0, quoted('>'), true, "'a''b>'", 7},
        {"no reopen after a close", "'a''b>'>c", 0, noReopen('>'), true, "'a''b", 5},
        {"no reopen over a run of quotes", "'a'\"'b>'>", 0, noReopen('>'), true, "'a'\"'b", 6},
        {"reopen after another char", "'a'x'b>'>", 0, noReopen('>'), true, "'a'x'b>'", 8},
        {"no reopen, unclosed falls back", "'a'x'b>c", 0, noReopen('>'), true, "'a'x'b", 6},
    };
    runScanCases(std::begin(cases), std::end(cases));
}

// A position below zero, at the length or past it reads as the end: skips and plain captures
// succeed with nothing taken, captureBalanced and the seeks fail, nothing is appended and the
// cursor keeps the exact value it was given.
TEST(ParseEngineTest, PositionOutsideTheTextIsTheEnd) {
    // 3 is exactly the length of "abc", and 4 is one past it.
    for (int32_t position : {-1, INT_MIN, 3, 4, INT_MAX}) {
        ParseEngine engine("abc");
        engine.setPosition(position);
        StringBuffer out;
        EXPECT_TRUE(engine.atEnd()) << position;
        EXPECT_EQ(engine.currentChar(), '\0');
        engine.skipChars('a', 'b', 'c', 'd');
        engine.skipToChar('c');
        EXPECT_TRUE(engine.skipToCharBefore('c', 'x'));
        EXPECT_TRUE(engine.captureUntilChar('c', out));
        EXPECT_TRUE(engine.captureUntilCharOutsideQuotes('c', out));
        EXPECT_FALSE(engine.captureBalanced('a', 'c', 1, out));
        EXPECT_FALSE(engine.seekNoCase("a"));
        EXPECT_FALSE(engine.skipPast("a"));
        EXPECT_FALSE(engine.captureThroughNoCase("a", out));
        EXPECT_EQ(out.getSize(), 0);
        // The position is not clamped into range, even after all the calls above.
        EXPECT_EQ(engine.getPosition(), position);
    }
}

// A default engine starts at the end; setText resets the cursor to 0, appendText keeps it, and a
// null text in either call is taken as empty.
TEST(ParseEngineTest, TextReplacedAndGrown) {
    ParseEngine engine;
    EXPECT_TRUE(engine.atEnd());

    ASSERT_TRUE(engine.setText("ab"));
    // Puts the cursor on 'b', at 1, before the text is grown.
    engine.skipToChar('b');
    // Enough text to move the block, so a stale start pointer would be caught (under ASan).
    std::string tail(100000, 'x');
    tail += "!end";
    ASSERT_TRUE(engine.appendText(tail.c_str()));
    EXPECT_EQ(engine.getPosition(), 1);
    EXPECT_TRUE(engine.appendText(nullptr));
    StringBuffer out;
    ASSERT_TRUE(engine.captureUntilChar('!', out));
    // From 'b' at 1 to the '!': the 'b' plus 100000 'x's make 100001 chars.
    EXPECT_EQ(out.getSize(), 100001);
    // The cursor sits on '!', and "end" follows it directly, so skipping past it reaches the end.
    EXPECT_TRUE(engine.skipPast("end"));
    EXPECT_TRUE(engine.atEnd());

    ASSERT_TRUE(engine.setText("new"));
    EXPECT_EQ(engine.getPosition(), 0);
    EXPECT_EQ(engine.currentChar(), 'n');
    ASSERT_TRUE(engine.setText(nullptr));
    EXPECT_TRUE(engine.atEnd());
    // After setText(nullptr) the text is empty, not absent.
    EXPECT_EQ(engine.getText().getSize(), 0);
}

// The engine keeps all five bytes of the DataBuffer, but every scan treats the first NUL as the
// end.
TEST(ParseEngineTest, DataBufferBytesStopAtTheirFirstNul) {
    DataBuffer data;
    ASSERT_TRUE(data.append("ab\0cd", 5));
    ParseEngine engine(data);
    EXPECT_EQ(engine.getText().getSize(), 5);
    StringBuffer out;
    ASSERT_TRUE(engine.captureUntilChar('d', out));
    // The capture stops at the NUL at index 2, so the 'd' is never reached.
    EXPECT_STREQ(out.getString(), "ab");
    EXPECT_TRUE(engine.atEnd());
    // "cd" lies after the NUL, so the search cannot find it.
    EXPECT_FALSE(engine.seekNoCase("cd"));

    // Bytes from an empty DataBuffer give an engine that is already at its end.
    DataBuffer empty;
    ParseEngine fromEmpty(empty);
    EXPECT_TRUE(fromEmpty.atEnd());
}

TEST(ParseEngineTest, LongTextWithUnclosedQuotes) {
    // 200000 chars full of quotes and '>'s, but the first quote opens a run that never closes:
    // the capture must fall back to the plain rule and stop at the first '>'.
    std::string text = "x'";
    while (text.size() < 200000) {
        text += "a\"b>";
    }
    ParseEngine engine(text.c_str());
    StringBuffer out;
    ASSERT_TRUE(engine.captureUntilCharOutsideQuotes('>', out));
    EXPECT_STREQ(out.getString(), "x'a\"b");
    EXPECT_EQ(engine.getPosition(), 5);

    // One run opened at the start and never closed: the only '>' sits at the very end.
    std::string single = "'" + std::string(199998, 'x') + ">";
    engine.setText(single.c_str());
    out.clear();
    ASSERT_TRUE(engine.captureUntilCharOutsideQuotesNoReopen('>', out));
    EXPECT_EQ(out.getSize(), 199999);
    // The stop char is left under the cursor, not taken.
    EXPECT_EQ(engine.currentChar(), '>');

    // Closed runs that hide every '>' until the last one.
    std::string closed;
    // Each six-char unit holds one '>' in a single-quoted run and one in a double-quoted run; each
    // quote that follows a close opens a new run, so every '>' stays hidden.
    while (closed.size() < 200000) {
        closed += "'>'\">\"";
    }
    closed += ">tail";
    engine.setText(closed.c_str());
    out.clear();
    ASSERT_TRUE(engine.captureUntilCharOutsideQuotes('>', out));
    // Only the final ">tail" is left outside the capture, hence the size minus 5.
    EXPECT_EQ(size_t(out.getSize()), closed.size() - 5);
    EXPECT_EQ(engine.currentChar(), '>');
}

}  // namespace
