// SystemTimeTest.cpp: the wall clock and the local zone against the date command, under fixed TZ
// strings (and one with daylight saving) set for this process.
#include "platform/SystemTime.h"

#include <gtest/gtest.h>

#include "platform/tests/ZoneGuard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char block[256];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// The fields of Unix time `t` as `date` prints them, in the zone `tz` ("" for UTC).
std::string dateFields(int64_t t, const std::string& tz) {
    std::string zone = tz.empty() ? "TZ=UTC0" : "TZ='" + tz + "'";
    return runCommand(zone + " /usr/bin/date -d @" + std::to_string(t) + " '+%Y %m %d %H %M %S %w'");
}

std::string fieldsOf(const SYSTEMTIME& st) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d %02d %02d %02d %02d %02d %d", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wDayOfWeek);
    return text;
}

// Reads the clock with `read` until the second does not change around the reading, so the
// record belongs to a known Unix second.
template <typename Read>
int64_t readWithinOneSecond(Read read, SYSTEMTIME& out) {
    for (;;) {
        int64_t before = platform::unixTimeNow();
        read(out);
        if (platform::unixTimeNow() == before) return before;
    }
}

const char* const kZones[] = {"UTC0", "CET-1", "EST5", "IST-5:30", "XXX0:30", "NPT-5:45",
                              "CET-1CEST,M3.5.0,M10.5.0/3", "America/New_York", "Australia/Lord_Howe"};

TEST(SystemTimeTest, UnixTimeBracketsTheDateCommand) {
    int64_t before = platform::unixTimeNow();
    int64_t reported = std::stoll(runCommand("/usr/bin/date +%s"));
    int64_t after = platform::unixTimeNow();
    EXPECT_LE(before, reported);
    EXPECT_LE(reported, after);
}

TEST(SystemTimeTest, SystemTimeHasTheUtcFieldsOfTheCurrentSecond) {
    SYSTEMTIME st{};
    int64_t t = readWithinOneSecond(platform::systemTime, st);
    EXPECT_EQ(fieldsOf(st), dateFields(t, ""));
    EXPECT_LT(st.wMilliseconds, 1000);
}

TEST(SystemTimeTest, LocalTimeAndOffsetFollowTz) {
    for (const char* tz : kZones) {
        ZoneGuard guard(tz);
        SYSTEMTIME st{};
        int64_t t = readWithinOneSecond(platform::localTime, st);
        EXPECT_EQ(fieldsOf(st), dateFields(t, tz)) << tz;

        std::string z = runCommand(std::string("TZ='") + tz + "' /usr/bin/date +%z");
        ASSERT_EQ(z.size(), 5u) << tz;
        int minutes = std::stoi(z.substr(1, 2)) * 60 + std::stoi(z.substr(3, 2));
        EXPECT_EQ(platform::localZoneOffsetMinutes(), z[0] == '-' ? -minutes : minutes) << tz;
    }
}

}  // namespace
