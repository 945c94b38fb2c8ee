// GuidTest.cpp: the braced text form of GUIDs, against Python's uuid module (whose bytes_le
// layout is the GUID's memory layout), and the texts that are not GUIDs.
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/IClassFactory.h"
#include "platform/com/IDispatch.h"
#include "testsupport/PythonReference.h"

namespace {

// The expected texts are the braced, upper-case registry form, and GUID_NULL checks that all-zero
// fields keep every leading zero in each group.
TEST(Guid, WellKnownInterfacesHaveTheirRegistryText) {
    EXPECT_EQ(platform::formatGuid(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(platform::formatGuid(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
    EXPECT_EQ(platform::formatGuid(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(platform::formatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, TextRoundTripMatchesPythonUuid) {
    // A fixed seed makes the 64 random GUIDs the same on every run, so a failing one can be
    // reproduced.
    std::mt19937 random(20240611);
    std::vector<GUID> guids;
    std::string bytes;
    for (int i = 0; i < 64; ++i) {
        GUID guid{};
        // Filling every byte directly, rather than each field, lets the comparison with bytes_le
        // check how each field's memory bytes map to its place in the text.
        for (size_t at = 0; at < sizeof guid; ++at) reinterpret_cast<uint8_t*>(&guid)[at] = static_cast<uint8_t>(random());
        guids.push_back(guid);
        // The raw bytes are concatenated 16 per GUID in the order of guids, so the reference
        // output has one line per GUID in the same order.
        bytes.append(reinterpret_cast<const char*>(&guid), sizeof guid);
    }
    // The script reads the byte file given as its argument, cuts it into 16-byte slices, reads
    // each slice with bytes_le and prints it upper-cased in braces.
    std::string python = pythonref::runOverBytes(
        "import sys, uuid\n"
        "data = open(sys.argv[1], \"rb\").read()\n"
        "for i in range(0, len(data), 16):\n"
        "    print(\"{\" + str(uuid.UUID(bytes_le=data[i:i + 16])).upper() + \"}\")\n",
        bytes);
    std::istringstream lines(python);
    for (const GUID& guid : guids) {
        std::string expected;
        // A missing line means the script printed fewer GUIDs than were sent, which ends the test
        // at once.
        ASSERT_TRUE(std::getline(lines, expected));
        std::string text = platform::formatGuid(guid);
        EXPECT_EQ(text, expected);
        GUID back{};
        ASSERT_TRUE(platform::parseGuid(text, back)) << text;
        EXPECT_TRUE(back == guid) << text;
        // Lower-casing the formatted text checks that parsing accepts either case of hex digit.
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        GUID fromLower{};
        ASSERT_TRUE(platform::parseGuid(lower, fromLower));
        EXPECT_TRUE(fromLower == guid) << lower;
    }
}

TEST(Guid, RefusesTextsThatAreNotTheBracedForm) {
    const char* const kBad[] = {
        "",
        "00020400-0000-0000-C000-000000000046",
        "{00020400-0000-0000-C000-000000000046",
        "{00020400-0000-0000-C000-000000000046}x",
        "{00020400-0000-0000-C000-00000000004}",
        "{00020400-0000-0000-C000-0000000000466}",
        "{0002040G-0000-0000-C000-000000000046}",
        "{00020400+0000-0000-C000-000000000046}",
        "{00020400-0000-0000-C0000-00000000046}",
        "{ 0020400-0000-0000-C000-000000000046}",
        "{00020400-0000-0000-C000-00000000004 }",
        "(00020400-0000-0000-C000-000000000046)",
    };
    for (const char* text : kBad) {
        // Starting from a known value shows that a refused text leaves the output GUID untouched.
        GUID guid = IID_IDispatch;
        EXPECT_FALSE(platform::parseGuid(text, guid)) << text;
        EXPECT_TRUE(guid == IID_IDispatch) << "changed by " << text;
    }
}

TEST(Guid, EqualityLooksAtEveryByte) {
    for (size_t at = 0; at < sizeof(GUID); ++at) {
        GUID changed = IID_IDispatch;
        // Flipping the lowest bit of one byte at a time shows that equality compares every one of
        // the sizeof(GUID) bytes.
        reinterpret_cast<uint8_t*>(&changed)[at] ^= 0x01;
        EXPECT_FALSE(changed == IID_IDispatch) << "byte " << at;
    }
}

}  // namespace
