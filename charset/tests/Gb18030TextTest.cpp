// Gb18030TextTest.cpp: GB18030 text read through the 936 table, its four-byte codes dropped whole,
// against Python's gb18030 codec.
#include "charset/Gb18030Text.h"

#include <gtest/gtest.h>

#include <string>

#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "testsupport/PythonReference.h"

namespace {

std::string read(const std::string& bytes, bool* complete = nullptr) {
    DataBuffer out;
    const bool ok = gb18030ToUtf8(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<uint32_t>(bytes.size()), out);
    if (complete != nullptr) *complete = ok;
    return std::string(reinterpret_cast<const char*>(out.getData()), out.getSize());
}

// The text with every character that GB18030 writes in four bytes taken out, as Python says.
std::string withoutFourByteCharacters(const std::string& utf8) {
    return pythonref::runOverBytes(
        "import sys\n"
        "text = open(sys.argv[1], \"rb\").read().decode(\"utf-8\")\n"
        "kept = \"\".join(c for c in text if len(c.encode(\"gb18030\")) < 4)\n"
        "sys.stdout.buffer.write(kept.encode(\"utf-8\"))\n",
        utf8);
}

}  // namespace

// Characters of GBK's two-byte codes stay; those of four-byte codes (Extension A, the
// supplementary planes, scripts GBK lacks) go without a trace, wherever they stand.
TEST(Gb18030Text, ReadsGbkCodesAndDropsFourByteCodesWhole) {
    const std::string texts[] = {
        "北京大学图书馆 Library of Peking University",
        "\xE3\x90\x80",                                              // U+3400 alone
        "A\xE3\x90\x80" "B\xF0\x9F\x98\x80" "C 中文",                  // U+3400 and U+1F600 among ASCII
        "\xE0\xB8\x97\xE0\xB8\xB5\xE0\xB9\x88 Thai 北 \xE1\x84\x80 09",  // Thai and a jamo, then digits
        "第 2024 年 ¥ \xE3\x90\x80\xE3\x90\x81\xE3\x90\x82 end",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string bytes = pythonref::encodedByPython(text, "gb18030");
        ASSERT_FALSE(bytes.empty());
        const std::string expected = withoutFourByteCharacters(text);
        bool complete = false;
        EXPECT_EQ(read(bytes, &complete), expected);
        EXPECT_EQ(complete, expected == text) << "a dropped code makes the reading incomplete";
    }
}

// A four-byte code is found where the table's decoder would start a code: a byte that ends a
// two-byte code starts none. One cut off by the end of the text goes too; a lead and a digit in
// the middle of the text that start no whole code read as the table reads them.
TEST(Gb18030Text, FindsCodesWhereTheTableStartsThem) {
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"a trail byte that could lead", "\xB0\x81" "0\x81" "0", "\xE7\x9A\x9D" "0"},
        {"cut off after two bytes", "ab\x81" "0", "ab"},
        {"cut off after three bytes", "ab\x81" "0\x81", "ab"},
        {"a lead and a digit, then ASCII", "\x81" "0x", "0x"},
        {"a lead, a digit, a lead and no digit", "\x81" "0\x81 ", "0 "},
        {"digits alone", "0123", "0123"},
        {"nothing", "", ""},
        {"only a four-byte code", "\x81\x39\xEE\x39", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.bytes), c.expected) << c.name;
}
