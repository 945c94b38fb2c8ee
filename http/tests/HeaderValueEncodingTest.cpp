// HeaderValueEncodingTest.cpp: how a field's UTF-8 value is written in a charset: exact output
// for folding and the structure of encoded values, and values in many charsets decoded again by
// Python's email.header (and by our own parser), which must give the text back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "charset/Charset.h"
#include "core/StringBuffer.h"
#include "http/MimeField.h"
#include "http/MimeHeader.h"
#include "testsupport/PythonReference.h"

namespace {

std::string text(const StringBuffer& buffer) { return std::string(buffer.getString(), buffer.getSize()); }

std::string renderField(const char* name, const char* value, int codePage) {
    MimeField field;
    field.set(name, value);
    Charset charset;
    charset.setByCodePage(codePage);
    StringBuffer out;
    EXPECT_TRUE(field.render(out, charset)) << name;
    return text(out);
}

// The value that our own parser reads back from a rendered line.
std::string parseBack(const std::string& rendered) {
    MimeHeader header;
    EXPECT_TRUE(header.parse(rendered.c_str()));
    EXPECT_EQ(header.getFieldCount(), 1) << rendered;
    return header.getFieldCount() == 1 ? text(header.getFieldAt(0)->getValueBuffer()) : "";
}

struct ExactCase {
    const char* name;
    const char* value;
    int codePage;
    const char* rendered;
    const char* readBack = nullptr;  // what our parser reads from it, when not the value itself
};

// Cases whose whole output is fixed: 7-bit folding and the layout of encoded values.
const ExactCase kExactCases[] = {
    // Folded after ';' once the line passes 20 characters ("Accept-Language: en-us,en;" is 26).
    {"Accept-Language", "en-us,en;q=0.5", 0, "Accept-Language: en-us,en;\r\n\tq=0.5"},
    // The request builder's multipart type folds before " boundary=".
    {"Content-Type", "multipart/form-data; boundary=----7d8a3b", 0,
     "Content-Type: multipart/form-data;\r\n\t boundary=----7d8a3b"},
    // Known fields are never folded.
    {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)", 0,
     "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"},
    {"Accept", "text/html;q=0.9, text/plain;q=0.8", 0, "Accept: text/html;q=0.9, text/plain;q=0.8"},
    // A short line keeps its ';'; a ';' inside quotes never folds.
    {"X-A", "a;b", 0, "X-A: a;b"},
    {"Content-Disposition", "form-data; name=\"a;b;c;d;e;f\"", 0,
     "Content-Disposition: form-data;\r\n\t name=\"a;b;c;d;e;f\""},
    // Long address lists fold after commas as well; short ones do not.
    {"To", "alice@example.com, bob@example.com, carol@example.com, dave@example.com", 0,
     "To: alice@example.com,\r\n\t bob@example.com, carol@example.com,\r\n\t dave@example.com"},
    {"To", "a@example.com, b@example.com", 0, "To: a@example.com, b@example.com"},
    // A 7-bit value in a single-byte charset is never encoded and its parameters stay as written.
    {"Content-Type", "text/plain; charset=us-ascii; format=flowed", 28591,
     "Content-Type: text/plain;\r\n\t charset=us-ascii; format=flowed"},
    // One Q word labelled with the charset.
    {"Subject", "h\xC3\xA9llo", 28591, "Subject: =?iso-8859-1?Q?h=E9llo?="},
    // The display name as words, the address unchanged after a space; list separators plain.
    {"To", "J\xC3\xB6rg M\xC3\xBCller <jm@example.com>", 28591,
     "To: =?iso-8859-1?Q?J=F6rg_M=FCller?= <jm@example.com>"},
    {"To", "J\xC3\xB6rg <j@example.com>, Zo\xC3\xAB <z@example.com>", 28591,
     "To: =?iso-8859-1?Q?J=F6rg?= <j@example.com>, =?iso-8859-1?Q?Zo=EB?= <z@example.com>"},
    // A quoted display name has its quotes taken off before encoding.
    {"From", "\"J\xC3\xB6rg\" <j@example.com>", 28591, "From: =?iso-8859-1?Q?J=F6rg?= <j@example.com>",
     "J\xC3\xB6rg <j@example.com>"},
    // Structured values: the one-character main part stays before the ';', and parameter values
    // come out in one pair of quotes whether or not they had them.
    {"Content-Type", "x; name=\xC3\xA9.txt", 28591, "Content-Type: x; name=\"=?iso-8859-1?Q?=E9.txt?=\"",
     "x; name=\"\xC3\xA9.txt\""},
    {"Content-Type", "x; name=\"\xC3\xA9.txt\"", 28591, "Content-Type: x; name=\"=?iso-8859-1?Q?=E9.txt?=\""},
    {"Content-Disposition", "attachment; filename=\xC3\xA9t\xC3\xA9.pdf; size=10", 28591,
     "Content-Disposition: attachment;\r\n\t filename=\"=?iso-8859-1?Q?=E9t=E9.pdf?=\"; size=\"10\"",
     "attachment; filename=\"\xC3\xA9t\xC3\xA9.pdf\"; size=\"10\""},
    // Fields that carry data, not text, are converted but never put in words.
    {"Content-Location", "caf\xC3\xA9.html", 28591, "Content-Location: caf\xE9.html"},
    // Text the charset cannot hold goes out as UTF-8 words, never as mislabelled bytes.
    {"Subject", "5 \xE2\x82\xAC", 28591, "Subject: =?utf-8?Q?5_=E2=82=AC?="},
    // Without a charset, 8-bit text still goes out as UTF-8 words.
    {"Subject", "h\xC3\xA9llo", 0, "Subject: =?utf-8?Q?h=C3=A9llo?="},
};

TEST(HeaderValueEncodingTest, ExactRenderings) {
    for (const ExactCase& c : kExactCases) {
        EXPECT_EQ(renderField(c.name, c.value, c.codePage), c.rendered) << c.name << ": " << c.value;
    }
}

// Whatever the layout, our parser must read back exactly the value that was set.
TEST(HeaderValueEncodingTest, ExactRenderingsParseBackToTheirValues) {
    for (const ExactCase& c : kExactCases) {
        const char* expected = c.readBack ? c.readBack : c.value;
        EXPECT_EQ(parseBack(renderField(c.name, c.value, c.codePage)), expected) << c.name << ": " << c.value;
    }
}

struct RoundTripCase {
    const char* name;
    const char* value;  // UTF-8
    int codePage;
    const char* label;  // the charset named by the first word
};

const RoundTripCase kRoundTrips[] = {
    {"Subject", "h\xC3\xA9llo w\xC3\xB6rld, \xC3\xA7" "a va?", 28591, "iso-8859-1"},
    {"Subject", "Ceci est un tr\xC3\xA8s long sujet fran\xC3\xA7" "ais qui d\xC3\xA9passe une ligne enti\xC3\xA8re", 28591,
     "iso-8859-1"},
    {"Subject", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80", 1251, "windows-1251"},
    {"Subject", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80", 20866, "koi8-r"},
    {"Subject", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC", 28597, "iso-8859-7"},
    {"Subject",
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xA7"
     "\xE3\x81\x99\xE3\x80\x82\xE9\x95\xB7\xE3\x81\x84\xE4\xBB\xB6\xE5\x90\x8D",
     932, "shift_jis"},
    {"Subject", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95", 936, "gb2312"},
    {"Subject", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8", 949, "ks_c_5601-1987"},
    {"Subject", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE4\xBB\xB6\xE5\x90\x8D", 50220, "iso-2022-jp"},
    {"Subject", "emoji \xF0\x9F\x98\x80 and caf\xC3\xA9", 65001, "utf-8"},
    {"Subject", "price 5 \xE2\x82\xAC only", 28591, "utf-8"},
    {"To", "J\xC3\xB6rg M\xC3\xBCller <jm@example.com>, Zo\xC3\xAB \xC3\x85gren <za@example.org>", 28591, "iso-8859-1"},
    {"Cc", "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E <taro@example.jp>", 932, "shift_jis"},
    {"X-Comment",
     "\xC3\xA0 \xC3\xA9 \xC3\xAE \xC3\xB5 \xC3\xBC \xC3\xA0 \xC3\xA9 \xC3\xAE \xC3\xB5 \xC3\xBC \xC3\xA0 \xC3\xA9 "
     "\xC3\xAE \xC3\xB5 \xC3\xBC \xC3\xA0 \xC3\xA9 \xC3\xAE \xC3\xB5 \xC3\xBC \xC3\xA0 \xC3\xA9 \xC3\xAE \xC3\xB5 \xC3\xBC",
     28591, "iso-8859-1"},
};

TEST(HeaderValueEncodingTest, PythonDecodesEncodedValuesToTheInput) {
    for (const RoundTripCase& c : kRoundTrips) {
        const std::string rendered = renderField(c.name, c.value, c.codePage);
        EXPECT_EQ(rendered.find(std::string("=?") + c.label + "?"), std::string(c.name).size() + 2) << rendered;
        EXPECT_EQ(pythonref::decodeRenderedValue(rendered), c.value) << rendered;
    }
}

TEST(HeaderValueEncodingTest, OurParserDecodesEncodedValuesToTheInput) {
    for (const RoundTripCase& c : kRoundTrips) {
        EXPECT_EQ(parseBack(renderField(c.name, c.value, c.codePage)), c.value) << c.value;
    }
}

// RFC 2047 section 2: no encoded word longer than 75 characters; RFC 5322: lines within 998, and
// the only line breaks are folds.
TEST(HeaderValueEncodingTest, EncodedWordsStayShortAndLinesBreakOnlyAsFolds) {
    for (const RoundTripCase& c : kRoundTrips) {
        const std::string rendered = renderField(c.name, c.value, c.codePage);
        size_t lineStart = 0;
        for (size_t i = 0; i < rendered.size(); ++i) {
            if (rendered[i] == '\r' || rendered[i] == '\n') {
                ASSERT_EQ(rendered.compare(i, 3, "\r\n\t"), 0) << rendered;
                EXPECT_LE(i - lineStart, 998u) << rendered;
                lineStart = ++i + 1;
            }
        }
        for (size_t word = rendered.find("=?"); word != std::string::npos; word = rendered.find("=?", word + 2)) {
            const size_t end = rendered.find("?=", rendered.find('?', rendered.find('?', word + 2) + 1) + 1);
            ASSERT_NE(end, std::string::npos) << rendered;
            EXPECT_LE(end + 2 - word, 75u) << rendered.substr(word, end + 2 - word);
            word = end;
        }
    }
}

// Multi-byte pages write B words; single-byte pages Q words.
TEST(HeaderValueEncodingTest, WordModeFollowsTheCharsetGroup) {
    const char* japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    EXPECT_EQ(renderField("Subject", japanese, 932).rfind("Subject: =?shift_jis?B?", 0), 0u);
    EXPECT_EQ(renderField("Subject", "h\xC3\xA9", 1252).rfind("Subject: =?windows-1252?Q?", 0), 0u);
    // UTF-16 has no place in a header: UTF-8 B words instead.
    EXPECT_EQ(renderField("Subject", "h\xC3\xA9", 1200).rfind("Subject: =?utf-8?B?", 0), 0u);
    for (int page : {874, 932, 936, 949, 950, 1361, 1200, 1201, 1256, 28596, 50001, 50220, 64999}) {
        EXPECT_TRUE(MimeField::isMultiByteGroup(page)) << page;
    }
    for (int page : {0, 437, 1250, 1252, 20127, 28591, 50000, 65000, 65001}) {
        EXPECT_FALSE(MimeField::isMultiByteGroup(page)) << page;
    }
}

// Bytes that are not UTF-8 (left by a head read in a charset it was not written in) cannot be cut
// into words once they are too long for one: in every charset group such a value goes out as it
// stands, never as a field whose value is gone.
TEST(HeaderValueEncodingTest, ValuesThatCannotBeCutIntoWordsGoOutAsTheyStand) {
    std::string notUtf8;
    for (int i = 0; i < 20; ++i) notUtf8 += "\xFB\xEF\xBE";
    for (const char* name : {"Subject", "Content-Type"}) {
        for (int page : {0, 28591, 1252, 65001, 932, 936, 949, 1256, 1200, 1201}) {
            EXPECT_EQ(renderField(name, notUtf8.c_str(), page), std::string(name) + ": " + notUtf8) << name << " " << page;
        }
    }
}

}  // namespace

TEST(HeaderValueEncodingTest, EmptyValuesRenderInEveryCharsetGroup) {
    // An empty value converts to no bytes at all; comparing them must not touch a missing buffer.
    for (const char* name : {"shift_jis", "big5", "gb2312", "euc-kr", "utf-8", "iso-8859-1", "utf-16"}) {
        MimeHeader header;
        ASSERT_TRUE(header.parse("X-Empty:\r\nSubject: x\r\n\r\n")) << name;
        Charset charset;
        charset.setByName(name);
        StringBuffer out;
        header.render(out, nullptr, charset);
        EXPECT_NE(std::string(out.getString()).find("Subject: x"), std::string::npos) << name << ": " << out.getString();
    }
}
