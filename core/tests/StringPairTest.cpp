// StringPairTest.cpp: absent and present parts of StringPair and their buffers on demand.
#include "core/StringPair.h"

#include <gtest/gtest.h>

#include <string>

#include "core/StringBuffer.h"

TEST(StringPairTest, PartsReadAsTextOrEmpty) {
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"sid", "abc"}, {"", "abc"}, {"sid", ""}, {nullptr, nullptr}, {"", ""},
    };
    for (const Case& c : cases) {
        const std::string name = c.name ? c.name : "";
        const std::string value = c.value ? c.value : "";
        SCOPED_TRACE("name \"" + name + "\", value \"" + value + "\"");
        StringPair pair(c.name, c.value);
        EXPECT_EQ(pair.getName(), name);
        EXPECT_EQ(pair.getValue(), value);

        // An absent part comes back as a fresh empty buffer with its own step; a present one
        // as the buffer holding the text.
        StringBuffer* nameBuffer = pair.getNameBuffer();
        StringBuffer* valueBuffer = pair.getValueBuffer();
        ASSERT_NE(nameBuffer, nullptr);
        ASSERT_NE(valueBuffer, nullptr);
        EXPECT_EQ(nameBuffer->getString(), name);
        EXPECT_EQ(valueBuffer->getString(), value);
        if (name.empty()) {
            EXPECT_EQ(nameBuffer->getCapacity(), 50);
            EXPECT_EQ(nameBuffer->getGrowthStep(), 50);
        }
        if (value.empty()) {
            EXPECT_EQ(valueBuffer->getCapacity(), 100);
            EXPECT_EQ(valueBuffer->getGrowthStep(), 100);
        }
        EXPECT_EQ(pair.getNameBuffer(), nameBuffer);
        EXPECT_EQ(pair.getValueBuffer(), valueBuffer);
    }
}

TEST(StringPairTest, WritesThroughTheBuffersShowInTheGetters) {
    StringPair pair("", nullptr);
    pair.getNameBuffer()->append("lang");
    pair.getValueBuffer()->append("en");
    EXPECT_STREQ(pair.getName(), "lang");
    EXPECT_STREQ(pair.getValue(), "en");
}
