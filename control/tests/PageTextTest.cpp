// PageTextTest.cpp: titles and descriptions made plain: UTF-8 whitespace, then references.
#include <gtest/gtest.h>

#include <string>

#include "control/PageText.h"
#include "core/StringBuffer.h"

namespace {

std::string cleaned(const std::string& text) {
    StringBuffer buffer;
    buffer.appendBytes(text.data(), static_cast<int>(text.size()));
    PageText::clean(buffer);
    return std::string(buffer.getString(), static_cast<size_t>(buffer.getSize()));
}

}  // namespace

TEST(PageText, CollapsesTrimsAndDecodes) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\n    A title\r\n\t  over   three\n    lines  \n", "A title over three lines"},
        {"\xC2\xA0 Non\xC2\xA0\xC2\xA0"
         "breaking \xC2\xA0",
         "Non breaking"},
        // 0xA0 as the second byte of a character is part of it: à (C3 A0), Ѡ (D1 A0), 蠠 (E8 A0 A0).
        {"voil\xC3\xA0 \xD1\xA0 \xE8\xA0\xA0", "voil\xC3\xA0 \xD1\xA0 \xE8\xA0\xA0"},
        {"\xC3\xA0\xC3\xA0   ", "\xC3\xA0\xC3\xA0"},
        {"  Die alte Br&uuml;cke ",
         "Die alte Br\xC3\xBC"
         "cke"},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        // References are decoded after the whitespace steps, so inside the text they survive as
        // characters; at the ends the trim that follows the decoding takes them.
        {"a&#10;b &nbsp;", "a\nb"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82,\n   \xD0\xBC\xD0\xB8\xD1\x80",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cleaned(c.text), c.expected) << c.text;
}
