// MimeHeaderTest.cpp: header blocks parsed into fields (tables of texts and the fields they must
// give), the bounds on hostile blocks, lookups and parameters, the refusal of CR, LF and NUL on
// the way out, Set-Cookie fields read into cookies, and a multipart message whose headers we
// render read back by Python's email.parser.
#include "http/MimeHeader.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "charset/Charset.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "http/Cookie.h"
#include "http/MimeField.h"
#include "testsupport/PythonReference.h"
#include "platform/CodePages.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string text(const StringBuffer& buffer) { return std::string(buffer.getString(), buffer.getSize()); }

Fields fieldsOf(const MimeHeader& header) {
    Fields fields;
    for (int i = 0; i < header.getFieldCount(); ++i) {
        const MimeField* field = header.getFieldAt(i);
        fields.emplace_back(field->getName(), text(field->getValueBuffer()));
    }
    return fields;
}

Fields parsed(const std::string& block) {
    MimeHeader header;
    EXPECT_TRUE(header.parse(block.c_str())) << block;
    return fieldsOf(header);
}

struct ParseCase {
    const char* block;
    Fields fields;
};

const ParseCase kParseCases[] = {
    // The blank line ends the header; the body after it is not read. A TAB continuation joins
    // without the line break and the TAB.
    {"Subject: hello\r\n\tworld\r\nTo: a@example.com\r\n\r\nBody: not a field\r\n",
     {{"Subject", "helloworld"}, {"To", "a@example.com"}}},
    // Before an encoded word all the blanks of the continuation go.
    {"Subject: x\r\n   =?utf-8?Q?caf=C3=A9?=\r\n", {{"Subject", "xcaf\xC3\xA9"}}},
    {"Subject: x\r\n   y\r\n", {{"Subject", "x  y"}}},
    // Only the last Content-Type stays, moved behind the fields before it; also as the last line.
    {"Content-Type: text/plain\r\nA: 1\r\nContent-Type: text/html\r\nB: 2\r\n\r\n",
     {{"A", "1"}, {"Content-Type", "text/html"}, {"B", "2"}}},
    {"Content-Type: a/b\r\nA: 1\r\ncontent-type: c/d", {{"A", "1"}, {"content-type", "c/d"}}},
    {"Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n", {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}},
    // Names lose blanks, angle brackets and quotes; both sides are trimmed.
    {"X Forwarded<For>: 1.2.3.4\r\n", {{"X-Forwarded-For-", "1.2.3.4"}}},
    {"  A \"b\" : \t 1  \r\n", {}},  // a leading blank makes a continuation with nothing before it
    {"A \"b\" : \t 1  \r\n", {{"A--b-", "1"}}},
    // Mailbox separator lines and lines without a colon are dropped.
    {"From alice Mon Jan  1 00:00:00 2024\r\nFrom: a@example.com\r\nno colon\r\nA: 1\r\n",
     {{"From", "a@example.com"}, {"A", "1"}}},
    // Bare LF line ends: the fields before the blank line are the header.
    {"A: 1\nB: 2\n\nC: body\n", {{"A", "1"}, {"B", "2"}}},
    {"A: 1\nB: 2", {{"A", "1"}, {"B", "2"}}},
    {"A: 1\r\nB: 2\nC: 3\r\n\r\nD: 4", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
    {"A: 1\n\r\nB: 2\r\n\r\n", {{"A", "1"}}},
    // The old CR LF CR end mark.
    {"A: 1\r\n\rB: 2\r\n", {{"A", "1"}}},
    // A bare CR inside a line is a space, never part of a value.
    {"A: x\ry\r\nB: 2\r\n", {{"A", "x y"}, {"B", "2"}}},
    // An empty first line: no header at all.
    {"\r\nA: 1\r\n", {}},
    // Encoded words decode to UTF-8; a CR LF TAB they decode to is unfolded like any other.
    {"Subject: =?iso-8859-1?Q?caf=E9?= =?utf-8?B?w6k=?=\r\n", {{"Subject", "caf\xC3\xA9\xC3\xA9"}}},
    {"X: =?utf-8?Q?a=0D=0A=09b?=\r\n", {{"X", "ab"}}},
    // 8-bit header text is converted to UTF-8.
    {"Subject: caf\xC3\xA9\r\n", {{"Subject", "caf\xC3\xA9"}}},
    // A value ending in U+00E0 (C3 A0) keeps its last byte: only ASCII blanks are trimmed.
    {"Subject: voil\xC3\xA0\r\n", {{"Subject", "voil\xC3\xA0"}}},
};

TEST(MimeHeaderTest, ParsesBlocksIntoFields) {
    for (const ParseCase& c : kParseCases) {
        EXPECT_EQ(parsed(c.block), c.fields) << c.block;
    }
}

TEST(MimeHeaderTest, NullTextClearsAndFails) {
    MimeHeader header;
    header.setField("A", "1");
    EXPECT_FALSE(header.parse(nullptr));
    EXPECT_EQ(header.getFieldCount(), 0);
}

TEST(MimeHeaderTest, DetectsTheCharsetOfTheBlock) {
    struct {
        const char* block;
        int codePage;
        const char* value;
    } const cases[] = {
        {"A: plain\r\n", 0, "plain"},
        {"Subject: =?iso-8859-2?Q?x?=\r\n", 28592, "x"},
        {"Subject: =?shift_jis?B?k/qWe4zq?=\r\n", 932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"Subject: =?no-such-set?Q?x?=\r\n", 0, "x"},
        {"Subject: caf\xC3\xA9\r\n", 65001, "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        MimeHeader header;
        header.parse(c.block);
        EXPECT_EQ(header.getCodePage(), c.codePage) << c.block;
        StringBuffer value;
        EXPECT_TRUE(header.getField(header.getFieldAt(0)->getName(), value));
        EXPECT_EQ(text(value), c.value) << c.block;
    }
}

TEST(MimeHeaderTest, ReadsSingleByteHeadersInTheAnsiPage) {
    const int saved = platform::ansiCodePage();
    platform::setAnsiCodePage(1252);
    MimeHeader header;
    header.parse("Subject: caf\xE9 \x80\r\n");
    EXPECT_EQ(header.getCodePage(), 1252);
    EXPECT_EQ(fieldsOf(header), (Fields{{"Subject", "caf\xC3\xA9 \xE2\x82\xAC"}}));
    // 0x81 has no meaning in 1252, so the block is read as Latin-1.
    header.parse("Subject: caf\xE9 \x81\r\n");
    EXPECT_EQ(header.getCodePage(), 28591);
    platform::setAnsiCodePage(saved);
}

// A head whose 8-bit bytes all form UTF-8 is read as UTF-8, whatever script they write (the
// 0xC3 guess alone took only Latin letters for UTF-8). A head with one byte that is not UTF-8
// keeps the guesses of before: here the ANSI page, 1252, reads every byte of it.
TEST(MimeHeaderTest, HeadsThatAreWholeUtf8AreReadAsUtf8) {
    const int saved = platform::ansiCodePage();
    platform::setAnsiCodePage(1252);
    const std::string japanese = "/\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string russian = "q=\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    struct {
        std::string block;
        int codePage;
        std::string value;  // of the first field
    } const cases[] = {
        {"Location: " + japanese + "?" + russian + "\r\n", 65001, japanese + "?" + russian},
        {"Set-Cookie: city=\xE6\x9D\xB1\xE4\xBA\xAC; Path=/\r\n", 65001, "city=\xE6\x9D\xB1\xE4\xBA\xAC; Path=/"},
        // "?Q?" in a URL names no charset.
        {"Location: " + japanese + "?Q?x\r\n", 65001, japanese + "?Q?x"},
        {"Location: /caf\xC3\xA9\r\n", 65001, "/caf\xC3\xA9"},
        // Not UTF-8 as a whole: read in 1252 as before.
        {"Location: /caf\xE9\r\n", 1252, "/caf\xC3\xA9"},
        {"Location: " + japanese + "\r\nX-Note: caf\xE9\r\n", 1252,
         "/\xC3\xA6\xE2\x80\x94\xC2\xA5\xC3\xA6\xC5\x93\xC2\xAC"},
        {"X: \xED\xA0\x80\r\n", 1252, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // an encoded surrogate
        {"X: \xC0\xAF\r\n", 1252, "\xC3\x80\xC2\xAF"},                  // an overlong "/"
    };
    for (const auto& c : cases) {
        MimeHeader header;
        header.parse(c.block.c_str());
        EXPECT_EQ(header.getCodePage(), c.codePage) << c.block;
        ASSERT_GT(header.getFieldCount(), 0) << c.block;
        EXPECT_EQ(text(header.getFieldAt(0)->getValueBuffer()), c.value) << c.block;
    }
    platform::setAnsiCodePage(saved);
}

TEST(MimeHeaderTest, EightBitTextIsNeverReadInACharsetThatChangesAscii) {
    const int saved = platform::ansiCodePage();
    platform::setAnsiCodePage(1252);
    // An encoded word names a charset in which "Set-Cookie:" itself would not read as ASCII; the
    // first found by the fuzzer lost the whole field.
    const char* const blocks[] = {
        "Set-Cookie: \xF7=?ucs-2?B?\r\n",
        "Set-Cookie: \xF7 =?utf-16?B?AGEAYg==?=\r\n",
        "Set-Cookie: \xF7 =?utf-32?B?AAAAYQ==?=\r\n",
        "Set-Cookie: \xF7 =?ibm037?Q?x?=\r\n",
    };
    for (const char* block : blocks) {
        MimeHeader header;
        header.parse(block);
        ASSERT_EQ(header.getFieldCount(), 1) << block;
        EXPECT_STREQ(header.getFieldAt(0)->getName(), "Set-Cookie") << block;
        StringBuffer value;
        ASSERT_TRUE(header.getField("Set-Cookie", value));
        EXPECT_EQ(text(value).rfind("\xC3\xB7", 0), 0u) << block;  // 0xF7 read in 1252
    }
    platform::setAnsiCodePage(saved);
}

std::string manyLines(int count) {
    std::string block;
    for (int i = 0; i < count; ++i) block += "X-" + std::to_string(i) + ": v\r\n";
    return block;
}

TEST(MimeHeaderTest, KeepsAtMostAThousandLines) {
    MimeHeader header;
    EXPECT_TRUE(header.parse(manyLines(MimeHeader::kMaxLines).c_str()));
    EXPECT_EQ(header.getFieldCount(), MimeHeader::kMaxLines);
    EXPECT_FALSE(header.parse(manyLines(MimeHeader::kMaxLines + 500).c_str()));
    EXPECT_EQ(header.getFieldCount(), MimeHeader::kMaxLines);
    EXPECT_TRUE(header.hasField("X-999"));
    EXPECT_FALSE(header.hasField("X-1000"));
}

TEST(MimeHeaderTest, ReadsNoFurtherThanTheByteBound) {
    MimeHeader header;
    // One endless line: nothing of it is taken.
    std::string endless = "A: " + std::string(MimeHeader::kMaxHeaderBytes, 'a');
    EXPECT_FALSE(header.parse(endless.c_str()));
    EXPECT_EQ(header.getFieldCount(), 0);
    // Long continuations: the lines within the bound are kept.
    std::string folded = "A: start\r\n";
    while (folded.size() < size_t(MimeHeader::kMaxHeaderBytes) * 2) folded += "\t" + std::string(900, 'b') + "\r\n";
    EXPECT_FALSE(header.parse(folded.c_str()));
    ASSERT_EQ(header.getFieldCount(), 1);
    EXPECT_LT(header.getFieldAt(0)->getValueBuffer().getSize(), MimeHeader::kMaxHeaderBytes);
    // A small header with a large body behind it is complete.
    std::string message = "A: 1\r\n\r\n" + std::string(4 * MimeHeader::kMaxHeaderBytes, 'x');
    EXPECT_TRUE(header.parse(message.c_str()));
    EXPECT_EQ(fieldsOf(header), (Fields{{"A", "1"}}));
    // The length-bounded form stops at the given length.
    EXPECT_TRUE(header.parse("A: 1\r\nB: 2\r\n", 6));
    EXPECT_EQ(fieldsOf(header), (Fields{{"A", "1"}}));
}

TEST(MimeHeaderTest, FindsParametersOfAField) {
    struct {
        const char* value;
        const char* param;
        bool found;
        const char* result;
    } const cases[] = {
        {"text/html; Charset=\"UTF-8\"", "charset", true, "UTF-8"},
        {"text/html;charset=utf-8", "CHARSET", true, "utf-8"},
        {"multipart/form-data; boundary=\"a;b\"; charset=x", "boundary", true, "a;b"},
        {"multipart/form-data; boundary=\"a;b\"; charset=x", "charset", true, "x"},
        {"attachment; filename=\"a \\\"q\\\" b\"", "filename", true, "a \\\"q\\\" b"},
        {"text/plain; charset=  \"voil\xC3\xA0\"  ", "charset", true, "voil\xC3\xA0"},
        {"text/html", "charset", false, ""},
        {"text/html; xcharset=1", "charset", false, ""},
        {"text/html; charset", "charset", false, ""},
    };
    for (const auto& c : cases) {
        MimeHeader header;
        header.setField("Content-Type", c.value);
        StringBuffer out("stale");
        EXPECT_EQ(header.getFieldParam("content-type", c.param, out), c.found) << c.value;
        EXPECT_EQ(text(out), c.result) << c.value;
    }
    MimeHeader empty;
    StringBuffer out("stale");
    EXPECT_FALSE(empty.getFieldParam("Content-Type", "charset", out));
    EXPECT_EQ(text(out), "");
}

TEST(MimeHeaderTest, SetReplacesEveryFieldOfTheNameAtTheEnd) {
    MimeHeader header;
    header.parse("A: 1\r\nB: 2\r\na: 3\r\nC: 4\r\n");
    EXPECT_TRUE(header.setField("A", "5"));
    EXPECT_EQ(fieldsOf(header), (Fields{{"B", "2"}, {"C", "4"}, {"A", "5"}}));
    // A blank value only removes.
    EXPECT_TRUE(header.setField("b", " \t "));
    EXPECT_TRUE(header.setField("C", nullptr));
    EXPECT_EQ(fieldsOf(header), (Fields{{"A", "5"}}));
    // Values set are decoded and unfolded like parsed ones.
    header.setField("Subject", "=?utf-8?Q?caf=C3=A9?=\r\n\tau lait");
    StringBuffer value;
    EXPECT_TRUE(header.getField("SUBJECT", value));
    EXPECT_EQ(text(value), "caf\xC3\xA9" "au lait");
    header.removeField("subject");
    EXPECT_FALSE(header.hasField("Subject"));
    EXPECT_FALSE(header.getField("Subject", value));
}

TEST(MimeHeaderTest, SetFieldFromCopiesWithoutDecodingAgain) {
    MimeField field;
    field.parseLine("X: =?utf-8?Q?=3D=3Futf-8=3FQ=3Fx=3F=3D?=");
    ASSERT_EQ(text(field.getValueBuffer()), "=?utf-8?Q?x?=");
    MimeHeader header;
    EXPECT_TRUE(header.setFieldFrom(field));
    EXPECT_EQ(fieldsOf(header), (Fields{{"X", "=?utf-8?Q?x?="}}));
}

TEST(MimeHeaderTest, KnownFieldsAndCopies) {
    struct {
        const char* name;
        bool viaSet;
        bool viaLine;
    } const cases[] = {
        {"User-Agent", true, true}, {"ACCEPT", true, false}, {"accept-charset", true, false}, {"Subject", false, false},
    };
    for (const auto& c : cases) {
        MimeField field;
        field.set(c.name, "x");
        EXPECT_EQ(field.isKnownField(), c.viaSet) << c.name;
        EXPECT_TRUE(field.parseLine((std::string(c.name) + ": x").c_str()));
        EXPECT_EQ(field.isKnownField(), c.viaLine) << c.name;
        MimeField* copy = field.clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->isKnownField());
        EXPECT_STREQ(copy->getName(), c.name);
        delete copy;
    }
    MimeField field;
    EXPECT_FALSE(field.parseLine("no colon"));
    EXPECT_FALSE(field.parseLine(nullptr));
    EXPECT_STREQ(field.getName(), "");

    MimeHeader original;
    original.parse("Subject: caf\xC3\xA9\r\nA: 1\r\n");
    MimeHeader copy;
    copy.setField("Old", "x");
    EXPECT_TRUE(copy.copyFrom(original));
    EXPECT_EQ(fieldsOf(copy), fieldsOf(original));
    EXPECT_EQ(copy.getCodePage(), 65001);
}

std::string rendered(const MimeHeader& header, const char* skip, int codePage = 0) {
    Charset charset;
    charset.setByCodePage(codePage);
    StringBuffer out;
    EXPECT_TRUE(header.render(out, skip, charset));
    return text(out);
}

TEST(MimeHeaderTest, RendersFieldsJoinedByCrLf) {
    MimeHeader header;
    header.setField("A", "1");
    header.setField("B", "2");
    EXPECT_EQ(rendered(header, nullptr), "A: 1\r\nB: 2");
    EXPECT_EQ(rendered(header, ""), "A: 1\r\nB: 2");
    EXPECT_EQ(rendered(header, "b"), "A: 1");
    header.setField("Bcc", "x@example.com");
    EXPECT_EQ(rendered(header, "B"), "A: 1");
    // What is already in `out` stays as it was, line end included.
    MimeHeader empty;
    StringBuffer out("GET / HTTP/1.1\r\n");
    EXPECT_TRUE(empty.render(out, nullptr, Charset()));
    EXPECT_EQ(text(out), "GET / HTTP/1.1\r\n");
    EXPECT_TRUE(empty.renderUnfolded(out, nullptr));
    EXPECT_EQ(text(out), "GET / HTTP/1.1\r\n");
}

TEST(MimeHeaderTest, RendersInTheParsedCharsetWhenGivenNone) {
    MimeHeader header;
    header.parse("Subject: =?iso-8859-1?Q?caf=E9?=\r\n");
    EXPECT_EQ(rendered(header, nullptr), "Subject: =?iso-8859-1?Q?caf=E9?=");
    EXPECT_EQ(rendered(header, nullptr, 65001), "Subject: =?utf-8?Q?caf=C3=A9?=");
}

// Every line of a rendered header is a field or a fold, whatever the values held.
TEST(MimeHeaderTest, NeverRendersALineBreakOrNulFromAValue) {
    const char* hostile[] = {
        "X: =?utf-8?Q?a=0D=0AEvil:_1?=\r\n",
        "X: =?utf-8?Q?a=0AEvil:_1?=\r\n",
        "X: =?utf-8?Q?a=0DEvil:_1?=\r\n",
        "X: =?utf-8?Q?a=00b?=\r\n",
        "X: =?utf-8?B?YQ0KRXZpbDogMQ==?=\r\n",
    };
    for (const char* block : hostile) {
        MimeHeader header;
        header.parse((std::string(block) + "A: 1\r\n").c_str());
        ASSERT_EQ(header.getFieldCount(), 2) << block;
        StringBuffer out;
        EXPECT_FALSE(header.render(out, nullptr, Charset())) << block;
        EXPECT_EQ(text(out), "A: 1") << block;
        StringBuffer unfolded("kept");
        EXPECT_FALSE(header.renderUnfolded(unfolded, nullptr)) << block;
        EXPECT_EQ(text(unfolded), "kept") << block;
        // Skipping the bad field renders the rest.
        EXPECT_TRUE(header.renderUnfolded(unfolded, "X"));
        EXPECT_EQ(text(unfolded), "keptA: 1");
    }
}

TEST(MimeHeaderTest, VerbatimFieldsRefuseWhatCannotGoOnTheWire) {
    struct {
        const char* name;
        const char* value;
        bool accepted;
    } const cases[] = {
        {"X-A", "plain value", true},
        {"X-A", "", true},
        {"X-A", "=?utf-8?Q?kept_as_is?=", true},
        {"X-A", "caf\xC3\xA9", true},
        {"X-A", "a\r\nEvil: 1", false},
        {"X-A", "a\nb", false},
        {"X-A", "a\rb", false},
        {"X-A", "a\r\n\tb", false},
        {"X A", "v", false},
        {"X:A", "v", false},
        {"X\r\nA", "v", false},
        {"", "v", false},
        {nullptr, "v", false},
        {"X-\xC3\xA9", "v", false},
    };
    for (const auto& c : cases) {
        MimeHeader header;
        header.setFieldVerbatim("Keep", "me");
        EXPECT_EQ(header.setFieldVerbatim(c.name, c.value), c.accepted) << (c.name ? c.name : "null");
        StringBuffer out;
        EXPECT_TRUE(header.renderUnfolded(out, nullptr));
        const std::string expected = c.accepted && c.value[0] != '\0'
                                         ? std::string("Keep: me\r\n") + c.name + ": " + c.value
                                         : "Keep: me";
        EXPECT_EQ(text(out), expected);
    }
}

TEST(MimeHeaderTest, RequestFieldsAreNeverFolded) {
    MimeHeader header;
    header.setFieldVerbatim("Content-Type", "multipart/form-data; boundary=----7d8a3b1c2d3e4f5a6b7c8d9e");
    header.setFieldVerbatim("Accept-Language", "en-us,en;q=0.5");
    StringBuffer out;
    EXPECT_TRUE(header.renderUnfolded(out, nullptr));
    EXPECT_EQ(text(out),
              "Content-Type: multipart/form-data; boundary=----7d8a3b1c2d3e4f5a6b7c8d9e\r\n"
              "Accept-Language: en-us,en;q=0.5");
}

// A header rendered in MIME form and parsed again gives the same fields.
TEST(MimeHeaderTest, RenderedHeadersParseBackToTheSameFields) {
    MimeHeader header;
    header.setField("Accept-Language", "en-us,en;q=0.5");
    header.setField("Content-Type", "multipart/form-data; boundary=----7d8a3b");
    header.setField("To", "alice@example.com, bob@example.com, carol@example.com, dave@example.com");
    header.setField("Subject", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, mit einem langen Betreff \xC3\xBC" "ber viele Zeilen");
    for (int codePage : {0, 1252, 28591, 65001}) {
        MimeHeader back;
        EXPECT_TRUE(back.parse(rendered(header, nullptr, codePage).c_str()));
        EXPECT_EQ(fieldsOf(back), fieldsOf(header)) << codePage;
    }
}

struct CookieExpectation {
    Fields pairs;
    const char* domain;
    const char* path;
    const char* expires;
    int version;
    int maxAge;
    bool secure;
    bool discard;
    bool hostOnly;
};

struct CookieCase {
    const char* block;
    CookieExpectation cookie;
};

const CookieCase kCookieCases[] = {
    {"Set-Cookie: a=1; Path=/; Domain=.example.com; secure; HttpOnly\r\n",
     {{{"a", "1"}}, ".example.com", "/", "", 0, 0, true, false, false}},
    // Attributes of today's cookies are never pairs, in any case and with or without a value;
    // Secure with a value is Secure. Other words stay pairs.
    {"Set-Cookie: sid=abc; Path=/; HttpOnly; SameSite=Lax; Priority=High; Partitioned\r\n",
     {{{"sid", "abc"}}, "www.example.com", "/", "", 0, 0, false, false, true}},
    {"Set-Cookie: sid=abc; httponly=; SAMESITE; priority=low; PARTITIONED=yes\r\n",
     {{{"sid", "abc"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: sid=abc; Secure=\r\n", {{{"sid", "abc"}}, "www.example.com", "", "", 0, 0, true, false, true}},
    {"Set-Cookie: sid=abc; SECURE=no\r\n", {{{"sid", "abc"}}, "www.example.com", "", "", 0, 0, true, false, true}},
    {"Set-Cookie: sid=abc; HttpOnlyX; SameSites=1; Flavour\r\n",
     {{{"sid", "abc"}, {"HttpOnlyX", ""}, {"SameSites", "1"}, {"Flavour", ""}}, "www.example.com", "", "", 0, 0,
      false, false, true}},
    {"Set-Cookie2: b=2\r\n", {{{"b", "2"}}, "www.example.com", "", "", 1, 0, false, false, true}},
    {"Set-Cookie2: b=2; Version=0; Discard\r\n", {{{"b", "2"}}, "www.example.com", "", "", 0, 0, false, true, true}},
    {"Set-Cookie: b=2; Version=7\r\n", {{{"b", "2"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: c=3; Domain=\r\n", {{{"c", "3"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: d=4; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Port=80; Comment=x; CommentUrl=y\r\n",
     {{{"d", "4"}}, "www.example.com", "", "Wed, 21 Oct 2015 07:28:00 GMT", 0, 0, false, false, true}},
    // A value ends at its first ';' (RFC 6265 section 5.2) and keeps its double quotes: it goes
    // back to the server as it came. The rest of a quoted value, up to the quote that closes it,
    // and the text after a backslash and ';' set nothing; later pairs and attributes still do.
    {"Set-Cookie: e=\"x;y\"; f=2; E=3\r\n",
     {{{"e", "3"}, {"f", "2"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: prefs=\"lang=en;theme=dark\"; Path=/\r\n",
     {{{"prefs", "\"lang=en"}}, "www.example.com", "/", "", 0, 0, false, false, true}},
    {"Set-Cookie: p=\"a;b=2;c\"\r\n", {{{"p", "\"a"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: p=\"a; Path=/in; secure; Max-Age=5\"; Domain=example.com\r\n",
     {{{"p", "\"a"}}, "example.com", "", "", 0, 0, false, false, false}},
    {"Set-Cookie: bs=a\\;b\r\n", {{{"bs", "a\\"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: bs=a\\;b\\;c=1; Path=/p\r\n",
     {{{"bs", "a\\"}}, "www.example.com", "/p", "", 0, 0, false, false, true}},
    {"Set-Cookie: bs=a\\\\; b=2\r\n",
     {{{"bs", "a\\\\"}, {"b", "2"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: e=\"x\\\"; f=1\"; g=2\r\n",
     {{{"e", "\"x\\\""}, {"g", "2"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: k=\"abc; Path=/k\r\n", {{{"k", "\"abc"}}, "www.example.com", "/k", "", 0, 0, false, false, true}},
    {"Set-Cookie: k=\"a\"b\"; m=1; Path=/k\r\n",
     {{{"k", "\"a\"b\""}, {"m", "1"}}, "www.example.com", "/k", "", 0, 0, false, false, true}},
    {"Set-Cookie: k=\"a;b\" \"c; m=1\r\n",
     {{{"k", "\"a"}, {"m", "1"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: a=\"x; b=\"y\"; c=1\r\n",
     {{{"a", "\"x"}, {"c", "1"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: q=\"hello world\"\r\n",
     {{{"q", "\"hello world\""}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: v=abc\"; Path=/x\r\n", {{{"v", "abc\""}}, "www.example.com", "/x", "", 0, 0, false, false, true}},
    // The README's example: the quote after x closes at the one before hello, so Path is hidden.
    {"Set-Cookie: a=x\"y; Path=/; Comment=\"hello\"\r\n",
     {{{"a", "x\"y"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: w = \"a\\\"b\" ; Domain=\"example.com\"\r\n",
     {{{"w", "\"a\\\"b\""}}, "example.com", "", "", 0, 0, false, false, false}},
    {"Set-Cookie: g=1; =nameless; ;;  ; Path = /docs \r\n",
     {{{"g", "1"}}, "www.example.com", "/docs", "", 0, 0, false, false, true}},
    // Max-Age: zero or less is expired at once (-1 in the record, whose 0 means none); values
    // that are not numbers are ignored; large ones saturate.
    {"Set-Cookie: h=1; Max-Age=60\r\n", {{{"h", "1"}}, "www.example.com", "", "", 0, 60, false, false, true}},
    {"Set-Cookie: h=1; Max-Age=0\r\n", {{{"h", "1"}}, "www.example.com", "", "", 0, -1, false, false, true}},
    {"Set-Cookie: h=1; Max-Age=-5\r\n", {{{"h", "1"}}, "www.example.com", "", "", 0, -1, false, false, true}},
    {"Set-Cookie: h=1; Max-Age=abc\r\n", {{{"h", "1"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: h=1; Max-Age=1x\r\n", {{{"h", "1"}}, "www.example.com", "", "", 0, 0, false, false, true}},
    {"Set-Cookie: h=1; Max-Age=99999999999999999999\r\n",
     {{{"h", "1"}}, "www.example.com", "", "", 0, INT_MAX, false, false, true}},
};

void expectCookie(const Cookie& cookie, const CookieExpectation& expected, const char* block) {
    Fields pairs;
    for (int i = 0; i < cookie.getPairCount(); ++i) {
        StringBuffer name;
        StringBuffer value;
        cookie.getPairName(i, name);
        cookie.getPairValue(i, value);
        pairs.emplace_back(text(name), text(value));
    }
    EXPECT_EQ(pairs, expected.pairs) << block;
    EXPECT_EQ(text(cookie.getDomain()), expected.domain) << block;
    EXPECT_EQ(text(cookie.getPath()), expected.path) << block;
    EXPECT_EQ(text(cookie.getExpires()), expected.expires) << block;
    EXPECT_EQ(cookie.getVersion(), expected.version) << block;
    EXPECT_EQ(cookie.getMaxAge(), expected.maxAge) << block;
    EXPECT_EQ(cookie.getSecure(), expected.secure) << block;
    EXPECT_EQ(cookie.getDiscard(), expected.discard) << block;
    EXPECT_EQ(cookie.getHostOnly(), expected.hostOnly) << block;
}

TEST(MimeHeaderTest, ReadsSetCookieFieldsIntoCookies) {
    for (const CookieCase& c : kCookieCases) {
        MimeHeader header;
        header.parse(c.block);
        ExtPtrArray cookies;
        header.getCookies(cookies, "www.example.com");
        ASSERT_EQ(cookies.getCount(), 1) << c.block;
        expectCookie(*static_cast<Cookie*>(cookies.elementAt(0)), c.cookie, c.block);
        cookies.deleteAllObjects();
    }
}

// A host-only cookie goes back to its host alone; a Domain cookie to the subdomains as well.
TEST(MimeHeaderTest, CookiesWithoutDomainAreHostOnly) {
    MimeHeader header;
    header.parse("Set-Cookie: a=1\r\nSet-Cookie: b=2; Domain=example.com\r\nSet-Cookie-Other: c=3\r\n");
    ExtPtrArray cookies;
    header.getCookies(cookies, "www.example.com");
    ASSERT_EQ(cookies.getCount(), 2);
    auto* hostOnly = static_cast<Cookie*>(cookies.elementAt(0));
    auto* domain = static_cast<Cookie*>(cookies.elementAt(1));
    EXPECT_TRUE(hostOnly->matches("www.example.com", "/"));
    EXPECT_FALSE(hostOnly->matches("a.www.example.com", "/"));
    EXPECT_TRUE(domain->matches("a.example.com", "/"));
    cookies.deleteAllObjects();
    // Without a default domain a cookie that named none is dropped.
    header.getCookies(cookies, nullptr);
    EXPECT_EQ(cookies.getCount(), 1);
    cookies.deleteAllObjects();
    header.getCookies(cookies, "");
    EXPECT_EQ(cookies.getCount(), 1);
    cookies.deleteAllObjects();
}

TEST(MimeHeaderTest, ParseSetCookieClearsTheCookieFirst) {
    Cookie cookie;
    cookie.setPair("old", "1");
    cookie.setSecure(true);
    cookie.setVersion(1);
    MimeField field;
    field.set("Set-Cookie", "n=v");
    field.parseSetCookie(cookie);
    expectCookie(cookie, {{{"n", "v"}}, "", "", "", 0, 0, false, false, false}, "n=v");
}

// A multipart/form-data message whose headers we render; Python's email.parser reads it back.
TEST(MimeHeaderTest, PythonParsesAMultipartMessageWithOurHeaders) {
    Charset utf8;
    utf8.setByCodePage(65001);
    const std::string boundary = "----QuillmarkBoundary7d8a3b1c";
    MimeHeader top;
    top.setField("MIME-Version", "1.0");
    top.setField("Content-Type", ("multipart/form-data; boundary=" + boundary).c_str());
    MimeHeader filePart;
    filePart.setField("Content-Disposition", "form-data; name=\"upload\"; filename=\"r\xC3\xA9sum\xC3\xA9 2024.txt\"");
    filePart.setField("Content-Type", "text/plain; charset=utf-8");
    MimeHeader textPart;
    textPart.setField("Content-Disposition", "form-data; name=\"title\"");

    StringBuffer message;
    EXPECT_TRUE(top.render(message, nullptr, utf8));
    message.append("\r\n\r\n--");
    message.append(boundary.c_str());
    message.append("\r\n");
    EXPECT_TRUE(filePart.render(message, nullptr, utf8));
    message.append("\r\n\r\nfile body\r\n--");
    message.append(boundary.c_str());
    message.append("\r\n");
    EXPECT_TRUE(textPart.render(message, nullptr, utf8));
    message.append("\r\n\r\nGr\xC3\xBC\xC3\x9F" "e\r\n--");
    message.append(boundary.c_str());
    message.append("--\r\n");

    const std::string program =
        "import sys, email, email.policy\n"
        "m = email.message_from_bytes(open(sys.argv[1], \"rb\").read(), policy=email.policy.default)\n"
        "out = [m.get_content_type(), m.get_boundary(), str(len(m.get_payload()))]\n"
        "for p in m.iter_parts():\n"
        "    out += [p.get_param(\"name\", header=\"content-disposition\"), str(p.get_filename()),\n"
        "            p.get_content_type(), p.get_payload(decode=True).decode(\"utf-8\")]\n"
        "sys.stdout.buffer.write(\"|\".join(out).encode(\"utf-8\"))\n";
    EXPECT_EQ(pythonref::runOverBytes(program, text(message)),
              "multipart/form-data|" + boundary + "|2|upload|r\xC3\xA9sum\xC3\xA9 2024.txt|text/plain|file body|"
              "title|None|text/plain|Gr\xC3\xBC\xC3\x9F" "e")
        << text(message);
}

}  // namespace
