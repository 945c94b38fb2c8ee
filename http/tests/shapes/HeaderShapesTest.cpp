// HeaderShapesTest.cpp: the header and cookie parsers fed hostile shapes at a size where work
// that grows faster than the input would take minutes. Each case checks what the parser read;
// the time-out that catches slow work is the ctest TIMEOUT of this program's cases.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/HeaderShapes.h"
#include "testsupport/ScratchDir.h"

namespace {

using namespace headershapes;

constexpr size_t kDirectSize = 2u << 20;  // fed to the parsers that have no bound of their own
constexpr size_t kFileSize = 1u << 20;    // a cookie file
constexpr size_t kSetCookieFieldsSize = 16u << 10;

TEST(HeaderShapes, VeryLongField) {
    EXPECT_EQ(longField(kHeadLimit), kHeadLimit);
    EXPECT_EQ(longFieldLine(kDirectSize), kDirectSize);
}

TEST(HeaderShapes, ManyFields) {
    size_t expected = 0;
    const size_t got = manyFields(kHeadLimit, expected);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(expected, 1000u);
}

TEST(HeaderShapes, ManyCookiesInOneHeader) {
    size_t expected = 0;
    const size_t got = manyCookiesInOneHeader(kHeadLimit, expected);
    EXPECT_EQ(got, expected);
    EXPECT_GT(expected, 20000u);
    const size_t direct = manyCookiesInOneField(kDirectSize, expected);
    EXPECT_EQ(direct, expected);
    const size_t quoted = quotedPairsInOneField(kDirectSize, expected);
    EXPECT_EQ(quoted, expected);
    EXPECT_GT(expected, 50000u);
}

TEST(HeaderShapes, ManySetCookieFieldsSavedToOneFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    size_t expected = 0;
    // Each cookie rewrites the file, so the count stays modest: a few hundred show the cost.
    const size_t got = manySetCookieFields(kSetCookieFieldsSize, dir.file("jar"), expected);
    EXPECT_EQ(got, expected);
    EXPECT_GT(expected, 200u);
}

TEST(HeaderShapes, LongRunsOfOneByte) {
    for (char byte : runBytes()) {
        size_t fields = runOfOneByte(kHeadLimit, byte);
        // The run of CR bytes turns into blanks; every other run keeps the three fields apart.
        EXPECT_EQ(fields, 3u) << "byte " << static_cast<int>(static_cast<unsigned char>(byte));
    }
}

TEST(HeaderShapes, ManyFoldedLines) {
    EXPECT_GT(foldedLines(kHeadLimit, false), 900u);
    EXPECT_GT(foldedLines(kHeadLimit, true), 900u);
    EXPECT_GT(foldedValue(kDirectSize), 125000u);
}

TEST(HeaderShapes, ManyCookiesInOneFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    size_t expected = 0;
    const size_t got = manyCookiesInOneFile(kFileSize, dir.file("jar"), expected);
    EXPECT_EQ(got, expected);
    EXPECT_GT(expected, 12000u);
}

TEST(HeaderShapes, ManyPairsInOneCookieElement) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    size_t expected = 0;
    const size_t got = manyPairsInOneElement(kFileSize, dir.file("jar"), expected);
    EXPECT_EQ(got, expected);
    EXPECT_GT(expected, 50000u);
}

}  // namespace
