// DateParserTest.cpp: header dates against Python's email.utils.parsedate_tz (with datetime
// deciding which dates and zones exist), cookie dates against the same on the forms RFC 6265
// shares with it, the written form against `date -R` under fixed TZ strings, and OLE dates
// against Python's datetime. Where the parser's own rules differ from Python's (year window,
// military zones, refused forms) the cases are listed by hand.
#include "core/DateParser.h"

#include <gtest/gtest.h>

#include "platform/tests/ZoneGuard.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/StringBuffer.h"

namespace {

// Runs the command through the shell and collects its standard output. If popen fails it returns
// an empty string and leaves the failure to the caller; a nonzero exit status fails the test and
// names the command.
std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

// Splits at LF and drops each LF. A final newline makes no empty last entry.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string hexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Runs a Python script (no single quotes in it) with each argument hex-encoded behind an "h", so
// that an empty argument survives the shell; one output line per argument.
std::vector<std::string> pythonLines(const std::string& script, const std::vector<std::string>& arguments) {
    // The script sits inside single quotes, so it must contain none. The Python side strips the
    // leading "h" with a[1:] before bytes.fromhex.
    std::string command = "/usr/bin/python3 -c '" + script + "'";
    for (const std::string& argument : arguments) command += " h" + hexOf(argument);
    std::vector<std::string> lines = linesOf(runCommand(command));
    EXPECT_EQ(lines.size(), arguments.size()) << script;
    // A count mismatch has already failed the test. The resize then pads with empty strings, or
    // cuts extra lines, so callers can index every argument safely, and an empty reference line
    // shows up as a mismatch.
    lines.resize(arguments.size());
    return lines;
}

// parsedate_tz, then datetime in the zone it found, moved to UTC; "none" when either refuses.
const char* const kParsedateScript =
    "import sys, email.utils as u, datetime as d\n"
    "for a in sys.argv[1:]:\n"
    "    t = u.parsedate_tz(bytes.fromhex(a[1:]).decode(\"latin-1\"))\n"
    "    try:\n"
    "        z = d.timezone(d.timedelta(seconds=t[9] or 0))\n"
    "        x = d.datetime(*t[:6], tzinfo=z).astimezone(d.timezone.utc)\n"
    "        print(\"%04d-%02d-%02d %02d:%02d:%02d %d\" % (x.year, x.month, x.day, x.hour, x.minute, x.second,"
    " x.isoweekday() % 7))\n"
    "    except Exception:\n"
    "        print(\"none\")\n";

// Same layout as the Python scripts print, so the strings compare directly.
std::string describe(const SYSTEMTIME& st) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %d", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wDayOfWeek);
    return text;
}

// "YYYY-MM-DD hh:mm:ss", as `date -d` reads it.
std::string whenText(const SYSTEMTIME& st) {
    // The first 19 characters leave out the weekday.
    return describe(st).substr(0, 19);
}

// Parses with `parse`; "none" for a refusal, which must leave the record untouched.
template <typename Parse>
std::string parsed(const std::string& text, Parse parse) {
    SYSTEMTIME st;
    // The record is filled with a repeated byte before parsing. A refusal must leave it equal to a
    // freshly filled copy, which shows that no field was written.
    std::memset(&st, 0x5A, sizeof st);
    if (parse(text.c_str(), st)) {
        EXPECT_EQ(st.wMilliseconds, 0) << text;
        return describe(st);
    }
    SYSTEMTIME untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_EQ(std::memcmp(&st, &untouched, sizeof st), 0) << "refusal wrote the record: " << text;
    return "none";
}

std::string rfc822(const std::string& text) {
    // A fresh DateParser for each call, so no state can carry from one case to the next.
    return parsed(text, [](const char* t, SYSTEMTIME& st) { return DateParser().parseRfc822Date(t, st); });
}

std::string cookieDate(const std::string& text) {
    return parsed(text, [](const char* t, SYSTEMTIME& st) { return DateParser().parseCookieDate(t, st); });
}

void expectAgreesWithPython(const std::vector<std::string>& inputs, std::string (*parse)(const std::string&)) {
    // One Python run for all inputs, rather than one process per date.
    std::vector<std::string> reference = pythonLines(kParsedateScript, inputs);
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(parse(inputs[i]), reference[i]) << inputs[i];
}

struct HandCase {
    const char* text;
    const char* expected;  // "YYYY-MM-DD hh:mm:ss dow" or "none"
};

// ---- RFC 822 header dates ----

TEST(DateParserRfc822, AgreesWithPythonOnTheAcceptedForms) {
    // Shifted times are moved to UTC by subtracting the offset; for example, "Fri, 31 Dec 1999
    // 23:30:00 -0100" becomes 2000-01-01 00:30:00 with weekday 6.
    expectAgreesWithPython(
        {
            // The forms themselves.
            "Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 23:30:00 -0500", "06 Nov 94 08:49 +0130",
            "Thu, 01 Jan 1970 00:00:00 PST", "Sunday, 06 Nov 1994 08:49:37 GMT", "Sun 06 Nov 1994 08:49:37 GMT",
            "  \tSun, 06 Nov 1994 08:49:37 GMT", "Sun, 6 Nov 1994 8:49:37 GMT", "SUN, 06 NOV 1994 08:49:37 UT",
            "Sun, 06 Nov 1994 08:49:37", "06 Nov 1994 10:00 gmt trailing words", "Sun,\t06\tNov\t1994\t08:49:37\tGMT",
            // A weekday that disagrees with the date: the date decides.
            "Mon, 06 Nov 1994 08:49:37 GMT",
            // Zones.
            "Sun, 06 Nov 1994 08:49:37 Z", "Sun, 06 Nov 1994 08:49:37 EST", "Sun, 06 Nov 1994 08:49:37 EDT",
            "Sun, 06 Nov 1994 08:49:37 CST", "Sun, 06 Nov 1994 08:49:37 CDT", "Sun, 06 Nov 1994 08:49:37 MST",
            "Sun, 06 Nov 1994 08:49:37 MDT", "Sun, 06 Nov 1994 08:49:37 PDT", "Sun, 06 Nov 1994 08:49:37 -0000",
            "Sun, 06 Nov 1994 08:49:37 +2359", "Sun, 06 Nov 1994 08:49:37 -2359", "1 Jan 2030 10:00:00 +0530",
            "1 Jan 2030 10:00:00 -0930",
            // Shifts across day, month, year and leap-day boundaries.
            "Fri, 31 Dec 1999 23:30:00 -0100", "Sat, 01 Jan 2000 00:10:00 +0100", "Sun, 28 Feb 2016 23:00 -0200",
            "Wed, 01 Mar 2000 01:00 +0200", "Mon, 01 Mar 2100 01:00 +0200", "Mon, 01 Jan 1000 00:00:00 +0100",
            // Years both sides window alike.
            "1 jan 0 10:00 GMT", "1 jan 49 10:00 GMT", "1 jan 70 10:00", "1 jan 99 10:00", "1 jan 10000 10:00",
            // Dates, times and zones that do not exist.
            "Sat, 29 Feb 2020 12:00:00 GMT", "Mon, 29 Feb 2021 12:00:00 GMT", "Thu, 29 Feb 1900 12:00:00 GMT",
            "Tue, 29 Feb 2000 12:00:00 GMT", "Wed, 31 Apr 2021 10:00:00 GMT", "Sun, 99 Nov 1994 08:49:37 GMT",
            "Sun, 00 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
            "Sun, 06 Nov 1994 08:60:00 GMT", "Sun, 06 Nov 1994 08:49:60 GMT", "Sun, 06 Nov 1994 08:49:37 +9999",
            "Sun, 06 Nov 1994 08:49:37 +2400", "Sun, 06 Nov 1994 08:49:37 -2400", "Fri, 31 Dec 9999 23:00:00 -0500",
            // Not dates at all.
            "", "garbage", "06 Nov 1994", "06 Nov 1994 08",
        },
        rfc822);
}

TEST(DateParserRfc822, OwnRulesWherePythonDiffers) {
    // Worked cases: "+5" is read as 5 hours, so 12:00 becomes 07:00 UTC. "a" moves 12:00 to 13:00,
    // and "m" to midnight of the next day. Year 999 becomes 1900 + 999 = 2899.
    const HandCase cases[] = {
        // Forms outside the grammar.
        {"Sunday, 06-Nov-94 08:49:37 GMT", "none"},
        {"Sun Nov  6 08:49:37 1994", "none"},
        {"Sun,06 Nov 1994 08:49:37 GMT", "none"},  // the glued comma takes the day with the weekday
        {"Sun", "none"},
        {"Sun, ", "none"},
        {"   \t ", "none"},
        {"06 Nov -5 10:00", "none"},
        // Month names of the second table.
        {"1 Dez 2005 10:00 Z", "2005-12-01 10:00:00 4"},
        {"1 ian 2005 10:00", "2005-01-01 10:00:00 6"},
        {"1 fev 2005 10:00", "2005-02-01 10:00:00 2"},
        {"1 mai 2005 10:00", "2005-05-01 10:00:00 0"},
        {"1 set 2005 10:00", "2005-09-01 10:00:00 4"},
        {"1 okt 2005 10:00", "2005-10-01 10:00:00 6"},
        {"1 Foo 2005 10:00", "none"},
        // Year window: below 50 is 20xx, below 1000 is 1900 + year.
        {"1 Jan 49 10:00", "2049-01-01 10:00:00 5"},
        {"1 Jan 50 10:00", "1950-01-01 10:00:00 0"},
        {"1 Jan 999 10:00", "2899-01-01 10:00:00 4"},
        {"1 Jan 1899 10:00", "1899-01-01 10:00:00 0"},
        // Military letters with RFC 822's signs; unknown names are UTC.
        {"Sun, 06 Nov 1994 12:00 a", "1994-11-06 13:00:00 0"},
        {"Sun, 06 Nov 1994 12:00 m", "1994-11-07 00:00:00 1"},
        {"Sun, 06 Nov 1994 12:00 n", "1994-11-06 11:00:00 0"},
        {"Sun, 06 Nov 1994 12:00 y", "1994-11-06 00:00:00 0"},
        {"Sun, 06 Nov 1994 12:00 abc", "1994-11-06 12:00:00 0"},
        {"Sun, 06 Nov 1994 12:00 -x", "none"},
        // Numeric zones: hours alone, hh:mm, and digits that name no zone.
        {"Sun, 06 Nov 1994 12:00 +5", "1994-11-06 07:00:00 0"},
        {"Sun, 06 Nov 1994 12:00 +05:30", "1994-11-06 06:30:00 0"},
        {"Sun, 06 Nov 1994 12:00 -05:30", "1994-11-06 17:30:00 0"},
        {"Sun, 06 Nov 1994 12:00 +0160", "none"},
        {"Sun, 06 Nov 1994 12:00 +530", "none"},  // read as 53 hours
        {"Sun, 06 Nov 1994 12:00 +99999999999999999999", "none"},
        {"Sun, 06 Nov 1994 12:00 --5", "none"},
        // Seconds that do not follow the second colon count as 0.
        {"06 Nov 1994 10:00:xx", "1994-11-06 10:00:00 0"},
        {"06 Nov 99999999999999999999 10:00", "none"},
    };
    for (const HandCase& c : cases) EXPECT_EQ(rfc822(c.text), c.expected) << c.text;
}

// Worked cut: 180 spaces plus the first 19 date characters "06 Nov 1994 08:49:3" make 199, so the
// seconds read as 3. With 185 spaces only "06 Nov 1994 08" fits, which is refused. With 170 spaces
// all 24 characters fit.
TEST(DateParserRfc822, ReadsOnlyTheFirst199Chars) {
    std::string date = "06 Nov 1994 08:49:37 GMT";
    std::string longTail = date + std::string(500, ' ') + "ignored";
    EXPECT_EQ(rfc822(longTail), "1994-11-06 08:49:37 0");
    // The cut falls inside the time: "08:49:3", or before its colon.
    EXPECT_EQ(rfc822(std::string(180, ' ') + date), "1994-11-06 08:49:03 0");
    EXPECT_EQ(rfc822(std::string(185, ' ') + date), "none");
    EXPECT_EQ(rfc822(std::string(170, ' ') + date), "1994-11-06 08:49:37 0");
}

TEST(DateParserRfc822, NullTextAndHighBytesAreRefused) {
    SYSTEMTIME st{};
    EXPECT_FALSE(DateParser().parseRfc822Date(nullptr, st));
    // A high byte before the date is refused. A zone word made only of a high byte counts as an
    // unknown name, and so as UTC.
    EXPECT_EQ(rfc822("\xff\xfe 06 \x80 1994 08:49"), "none");
    EXPECT_EQ(rfc822("Sun, 06 Nov 1994 08:49:37 \xff"), "1994-11-06 08:49:37 0");
}

// ---- Cookie dates ----

TEST(DateParserCookie, AgreesWithPythonOnTheGmtForms) {
    // Only GMT forms are compared, since the cookie parser ignores the zone while parsedate_tz
    // would apply it.
    expectAgreesWithPython(
        {
            "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
            "Sun, 06-Nov-1994 08:49:37 GMT", "Thu, 01-Jan-1970 00:00:01 GMT", "Thu, 31-Dec-37 23:55:55 GMT",
            "Wed, 09 Jun 2021 10:18:14 GMT", "Thu, 01 Jan 70 00:00:00 GMT", "Sun, 6 Nov 1994 8:49:37 GMT",
            "Fri, 31 Dec 9999 23:59:59 GMT", "Tue, 01 Jan 1601 00:00:00 GMT", "Sat, 29 Feb 2020 12:00:00 GMT",
            "Mon, 29 Feb 2021 12:00:00 GMT", "Sun, 99 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
            "Sun, 06 Nov 1994 08:60:37 GMT", "Sun, 06 Nov 1994 08:49:60 GMT", "", "garbage",
        },
        cookieDate);
}

TEST(DateParserCookie, Rfc6265Rules) {
    // Worked years: 69 gives 2069 and 70 gives 1970. Years 1600 and 12345 fall outside the range
    // and are refused, whatever the other fields say.
    const HandCase cases[] = {
        // The zone plays no part: every cookie date is UTC.
        {"Sun, 06 Nov 1994 08:49:37 +0500", "1994-11-06 08:49:37 0"},
        {"Sun, 06 Nov 1994 08:49:37 PST", "1994-11-06 08:49:37 0"},
        // Two-digit years: 70-99 are 19xx, 0-69 are 20xx; nothing before 1601.
        {"1 Jan 69 00:00:00", "2069-01-01 00:00:00 2"},
        {"1 Jan 70 00:00:00", "1970-01-01 00:00:00 4"},
        {"1 Jan 1600 00:00:00", "none"},
        {"1 Jan 1601 00:00:00", "1601-01-01 00:00:00 1"},
        {"06 Nov 12345 08:49:37", "none"},
        // Tokens may come in any order and carry trailing non-digits.
        {"08:49:37 1994 Nov 06", "1994-11-06 08:49:37 0"},
        {"Nov 06 08:49:37 1994", "1994-11-06 08:49:37 0"},
        {"Sun,06-nov-1994 08:49:37gmt", "1994-11-06 08:49:37 0"},
        {"Sun, 06 November 1994 08:49:37", "1994-11-06 08:49:37 0"},
        {"6 Nov 1994 8:9:7", "1994-11-06 08:09:07 0"},
        // Missing or impossible parts.
        {"Sun, 06 Nov 1994", "none"},
        {"Sun, 06 Nov 08:49:37 GMT", "none"},
        {"Sun, 32 Nov 1994 08:49:37", "none"},
        {"Sun, 06 Nov 1994 123:49:37", "none"},
        {"   ", "none"},
        // The other table's month names are header-only.
        {"1 Dez 2005 10:00:00", "none"},
    };
    for (const HandCase& c : cases) EXPECT_EQ(cookieDate(c.text), c.expected) << c.text;
    SYSTEMTIME st{};
    // A null text must be refused without touching the record.
    EXPECT_FALSE(DateParser().parseCookieDate(nullptr, st));
}

// ---- Writing ----

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Strips the newline and any trailing blanks that date prints.
    return text;
}

// Builds the record through an OLE value, so the weekday is filled in by the parser itself. Both
// conversions are expected to succeed.
SYSTEMTIME recordOf(int year, int month, int day, int hour, int minute, int second) {
    double ole = 0;
    EXPECT_TRUE(DateParser().oleDateFromFields(year, month, day, hour, minute, second, ole));
    SYSTEMTIME st{};
    EXPECT_TRUE(DateParser().oleDateToSystemTime(ole, st));
    return st;
}

TEST(DateParserFormat, MatchesDateMinusRUnderFixedZones) {
    // POSIX TZ strings give the offset west of UTC, so "CET-1" is UTC+1, "EST5" is UTC-5 and
    // "XXX-14" is UTC+14. The half-hour and 45-minute zones test the minutes of the offset.
    const char* const zones[] = {"UTC0", "CET-1", "EST5", "IST-5:30", "XXX0:30", "NPT-5:45", "XXX-14"};
    const SYSTEMTIME times[] = {recordOf(1994, 11, 6, 8, 49, 37), recordOf(2000, 2, 29, 0, 0, 0),
                                recordOf(1970, 1, 1, 23, 59, 59), recordOf(2038, 1, 19, 3, 14, 8)};
    for (const char* tz : zones) {
        ZoneGuard guard(tz);
        for (SYSTEMTIME st : times) {
            std::string when = whenText(st);
            std::string expected =
                trimmed(runCommand(std::string("TZ='") + tz + "' /usr/bin/date -R -d '" + when + "'"));
            StringBuffer out;
            // The buffer holds "old text" beforehand, yet the output must equal date's text alone,
            // so formatting replaces the contents rather than appending.
            out.append("old text");
            DateParser().formatRfc822Date(st, out);
            EXPECT_EQ(std::string(out.getString()), expected) << tz << " " << when;
        }
    }
}

TEST(DateParserFormat, UsesTheOffsetInForceNowUnderDaylightSaving) {
    for (const char* tz : {"CET-1CEST,M3.5.0,M10.5.0/3", "America/New_York", "Australia/Lord_Howe"}) {
        ZoneGuard guard(tz);
        SYSTEMTIME st = recordOf(1994, 11, 6, 8, 49, 37);
        StringBuffer out;
        DateParser().formatRfc822Date(st, out);
        // date +%z with no -d gives the offset in force at the time the test runs, not in November
        // 1994. Equality therefore shows that the formatter uses the current offset.
        std::string offset = trimmed(runCommand(std::string("TZ='") + tz + "' /usr/bin/date +%z"));
        EXPECT_EQ(std::string(out.getString()), "Sun, 06 Nov 1994 08:49:37 " + offset) << tz;
    }
}

// A weekday of 0 to 6 is written as given even when it is wrong for the date: 6 Jan 1994 came out
// Thursday, yet 6 and 3 are kept. 7 and 9 are replaced by the date's own weekday, Sunday. Months 0
// and 13 are written and stored back as January.
TEST(DateParserFormat, CorrectsDayOfWeekAndMonthInTheRecord) {
    ZoneGuard guard("UTC0");
    const struct {
        uint16_t dayOfWeek, month;
        const char* expected;
        uint16_t dayOfWeekAfter, monthAfter;
    } cases[] = {
        {9, 11, "Sun, 06 Nov 1994 08:49:37 +0000", 0, 11}, {7, 11, "Sun, 06 Nov 1994 08:49:37 +0000", 0, 11},
        {6, 0, "Sat, 06 Jan 1994 08:49:37 +0000", 6, 1},    {3, 13, "Wed, 06 Jan 1994 08:49:37 +0000", 3, 1},
        {5, 12, "Fri, 06 Dec 1994 08:49:37 +0000", 5, 12},
    };
    for (const auto& c : cases) {
        // The initializer follows SYSTEMTIME's field order: year, month, day of week, day, hour,
        // minute, second, milliseconds.
        SYSTEMTIME st{1994, c.month, c.dayOfWeek, 6, 8, 49, 37, 0};
        StringBuffer out;
        DateParser().formatRfc822Date(st, out);
        EXPECT_STREQ(out.getString(), c.expected);
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeekAfter);
        EXPECT_EQ(st.wMonth, c.monthAfter);
    }
}

// ---- OLE dates ----

struct Fields {
    int year, month, day, hour, minute, second;
};

std::string fieldsArgument(const Fields& f) {
    char text[64];
    // The fields are joined with commas; pythonLines hex-encodes them, and the script splits them
    // back apart.
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", f.year, f.month, f.day, f.hour, f.minute, f.second);
    return text;
}

// The OLE value of fields: whole days from 1899-12-30 by datetime, the time of day as a
// fraction that points away from zero.
const char* const kOleFromFieldsScript =
    "import sys, datetime as d\n"
    "for a in sys.argv[1:]:\n"
    "    y, mo, da, h, mi, s = map(int, bytes.fromhex(a[1:]).decode().split(\",\"))\n"
    "    try:\n"
    "        n = (d.date(y, mo, da) - d.date(1899, 12, 30)).days\n"
    "        d.time(h, mi, s)\n"
    "    except ValueError:\n"
    "        print(\"none\")\n"
    "        continue\n"
    "    t = (h * 3600 + mi * 60 + s) / 86400\n"
    "    print((n - t if n < 0 else n + t).hex())\n";

TEST(DateParserOle, FromFieldsAgreesWithPython) {
    std::vector<Fields> cases = {
        {1899, 12, 30, 0, 0, 0}, {1900, 1, 1, 12, 0, 0},   {2000, 2, 29, 13, 14, 15}, {1900, 2, 29, 0, 0, 0},
        {1900, 2, 28, 0, 0, 0},  {1900, 3, 1, 0, 0, 0},    {1899, 12, 29, 6, 0, 0},   {1600, 2, 29, 23, 59, 59},
        {1700, 2, 29, 0, 0, 0},  {100, 1, 1, 0, 0, 0},     {9999, 12, 31, 23, 59, 59}, {1970, 1, 1, 0, 0, 0},
        {2021, 4, 31, 0, 0, 0},  {2021, 4, 30, 24, 0, 0},  {2021, 4, 30, 23, 60, 0},  {2021, 4, 30, 23, 0, 60},
        {2021, 13, 1, 0, 0, 0},  {2021, 0, 1, 0, 0, 0},    {2021, 1, 0, 0, 0, 0},     {2021, 1, 32, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0},  {2021, 6, 15, -1, 0, 0},  {1, 1, 1, 0, 0, 0},
    };
    std::mt19937 rng(1110);
    for (int i = 0; i < 200; ++i) {
        // The random days run up to 31 in every month, so nonexistent dates such as April 31 are
        // included; their reference line is "none".
        cases.push_back({int(rng() % 9900) + 100, int(rng() % 12) + 1, int(rng() % 31) + 1, int(rng() % 24),
                         int(rng() % 60), int(rng() % 60)});
    }
    std::vector<std::string> arguments;
    for (const Fields& f : cases) arguments.push_back(fieldsArgument(f));
    std::vector<std::string> reference = pythonLines(kOleFromFieldsScript, arguments);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Fields& f = cases[i];
        double ole = -12345.0;
        bool ok = DateParser().oleDateFromFields(f.year, f.month, f.day, f.hour, f.minute, f.second, ole);
        if (reference[i] == "none") {
            EXPECT_FALSE(ok) << arguments[i];
        } else {
            ASSERT_TRUE(ok) << arguments[i];
            // The comparison is exact, not approximate: both sides must produce the same double.
            EXPECT_EQ(ole, std::strtod(reference[i].c_str(), nullptr)) << arguments[i];
        }
    }
}

// 1900-01-01 is 2 days after day 0, and noon adds 0.5, giving 2.5. 1899-12-29 is day -1, and 06:00
// subtracts 0.25, giving -1.25.
TEST(DateParserOle, KnownValues) {
    double ole = -1;
    ASSERT_TRUE(DateParser().oleDateFromFields(1899, 12, 30, 0, 0, 0, ole));
    EXPECT_EQ(ole, 0.0);
    ASSERT_TRUE(DateParser().oleDateFromFields(1900, 1, 1, 12, 0, 0, ole));
    EXPECT_EQ(ole, 2.5);
    ASSERT_TRUE(DateParser().oleDateFromFields(1899, 12, 29, 6, 0, 0, ole));
    EXPECT_EQ(ole, -1.25);
}

// Fields of an OLE value: whole days by datetime from the truncated value, the time of day from
// the fraction of its magnitude, rounded to the nearest second; every moment of the years 100 to
// 9999 has fields.
const char* const kOleToFieldsScript =
    "import sys, math, datetime as d\n"
    "for a in sys.argv[1:]:\n"
    "    x = float.fromhex(bytes.fromhex(a[1:]).decode())\n"
    "    try:\n"
    "        assert -657435 < x < 2958466\n"
    "        w = math.trunc(x)\n"
    "        s = math.floor(abs(x - w) * 86400 + 0.5)\n"
    "        t = d.datetime(1899, 12, 30) + d.timedelta(days=w, seconds=s)\n"
    "        assert t.year >= 100\n"
    "    except (AssertionError, OverflowError):\n"
    "        print(\"none\")\n"
    "        continue\n"
    "    print(\"%04d-%02d-%02d %02d:%02d:%02d %d\" % (t.year, t.month, t.day, t.hour, t.minute, t.second,"
    " t.isoweekday() % 7 + 1))\n";

std::string hexFloat(double value) {
    char text[64];
    // %a prints the exact double in hex, which float.fromhex reads back to the same value.
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

TEST(DateParserOle, ToFieldsAgreesWithPython) {
    std::vector<double> values = {
        0.0, 1.0, 2.5, -1.25, -0.5, 59.0, 60.0, 61.0, 25569.0, 36526.75, -1.999, 1.0 / 3.0, 43000.99999,
        // Times that round up to midnight, on both sides of the epoch.
        0.999999999, -2.999999999,
        // The ends of the range: 100-01-01 and 9999-12-31 with their times of day.
        -657434.0, -657434.75, -657434.99999999, -657435.0, 2958465.0, 2958465.5, 2958465.0 + 86399.0 / 86400.0,
        2958465.99999999, 2958466.0, 1e300, -1e300};
    std::mt19937 rng(1110);
    std::uniform_int_distribution<int> dayPick(-657434, 2958464);
    std::uniform_int_distribution<int> secondPick(0, 86399);
    std::uniform_real_distribution<double> anyPick(-657434.0, 2958465.0);
    for (int i = 0; i < 200; ++i) {
        // Whole seconds as oleDateFromFields lays them out, and arbitrary values between.
        double day = dayPick(rng), timeOfDay = secondPick(rng) / 86400.0;
        // Times of day are laid out away from zero, as oleDateFromFields does, so whole seconds
        // survive. anyPick adds values that fall between seconds.
        values.push_back(day < 0 ? day - timeOfDay : day + timeOfDay);
        values.push_back(anyPick(rng));
    }
    std::vector<std::string> arguments;
    for (double v : values) arguments.push_back(hexFloat(v));
    std::vector<std::string> reference = pythonLines(kOleToFieldsScript, arguments);
    for (size_t i = 0; i < values.size(); ++i) {
        DateParser::DateFields f;
        std::string got = "none";
        // DateFields.dayOfWeek is compared against Python's 1-to-7 numbering, with Sunday as 1.
        if (DateParser().oleDateToFields(values[i], f)) {
            char text[64];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %d", f.year, f.month, f.day, f.hour,
                          f.minute, f.second, f.dayOfWeek);
            got = text;
        }
        EXPECT_EQ(got, reference[i]) << arguments[i];
    }
}

TEST(DateParserOle, RefusesNonNumbers) {
    DateParser::DateFields f;
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        // NaN and both infinities must be refused without producing fields.
        EXPECT_FALSE(DateParser().oleDateToFields(v, f)) << v;
    }
}

TEST(DateParserOle, RoundTripsEveryDayOfSomeCenturyBoundaries) {
    DateParser dates;
    for (int year : {100, 1600, 1899, 1900, 2000, 2100, 9999}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                double ole;
                // Nonexistent days such as February 30 are refused by oleDateFromFields and
                // skipped. Every day that exists must come back with the same fields at 17:05:59.
                if (!dates.oleDateFromFields(year, month, day, 17, 5, 59, ole)) continue;
                DateParser::DateFields f;
                ASSERT_TRUE(dates.oleDateToFields(ole, f)) << year << "-" << month << "-" << day;
                EXPECT_EQ(std::vector<int>({f.year, f.month, f.day, f.hour, f.minute, f.second}),
                          std::vector<int>({year, month, day, 17, 5, 59}));
            }
        }
    }
}

TEST(DateParserOle, SystemTimeConversions) {
    DateParser dates;
    // The weekday 3 is wrong for the date, and the 999 milliseconds are not whole seconds. The
    // result still equals the OLE value of the whole seconds, so both are ignored.
    SYSTEMTIME st{1994, 11, 3, 6, 8, 49, 37, 999};
    double ole = dates.systemTimeToOleDate(st);
    double expected;
    ASSERT_TRUE(dates.oleDateFromFields(1994, 11, 6, 8, 49, 37, expected));
    EXPECT_EQ(ole, expected);

    SYSTEMTIME back{};
    ASSERT_TRUE(dates.oleDateToSystemTime(ole, back));
    EXPECT_EQ(describe(back), "1994-11-06 08:49:37 0");
    EXPECT_EQ(back.wMilliseconds, 0);

    // A record outside the calendar gives a moment long past.
    SYSTEMTIME february31{2021, 2, 0, 31, 12, 0, 0, 0};
    // 0.0 is day 0, 1899-12-30 at midnight.
    EXPECT_EQ(dates.systemTimeToOleDate(february31), 0.0);
}

// Compares the fields as vectors, from year down to milliseconds, which follows time order for
// valid records.
bool notAfter(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    auto key = [](const SYSTEMTIME& t) {
        return std::vector<int>({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds});
    };
    return key(a) <= key(b);
}

TEST(DateParserOle, OutOfRangeGivesTheCurrentUtcTime) {
    SYSTEMTIME before{}, out{}, after{};
    platform::systemTime(before);
    // 2958466.0 lies just past the top of the range. The call fails but fills out with the current
    // UTC time, which must fall between the two system time reads around it.
    EXPECT_FALSE(DateParser().oleDateToSystemTime(2958466.0, out));
    platform::systemTime(after);
    EXPECT_TRUE(notAfter(before, out));
    EXPECT_TRUE(notAfter(out, after));
}

TEST(DateParserUnix, AgreesWithDate) {
    // The cases cover the epoch, a second before it (a negative result), 2038-01-19 03:14:08 (one
    // second past the signed 32-bit range), and the years 1601 and 9999.
    const SYSTEMTIME cases[] = {{1970, 1, 4, 1, 0, 0, 0, 0},     {1994, 11, 0, 6, 8, 49, 37, 0},
                                {1969, 12, 3, 31, 23, 59, 59, 0}, {2038, 1, 2, 19, 3, 14, 8, 0},
                                {1601, 1, 1, 1, 0, 0, 0, 0},      {9999, 12, 5, 31, 23, 59, 59, 0}};
    for (const SYSTEMTIME& st : cases) {
        std::string when = whenText(st);
        int64_t expected = std::stoll(runCommand(std::string("TZ=UTC0 /usr/bin/date -d '") + when + "' +%s"));
        int64_t got = 0;
        ASSERT_TRUE(DateParser().systemTimeToUnixTime(st, got)) << when;
        EXPECT_EQ(got, expected) << when;
    }
    int64_t untouched = 0;
    SYSTEMTIME february31{2021, 2, 0, 31, 12, 0, 0, 0};
    // February 31 must be refused; only the return value is checked.
    EXPECT_FALSE(DateParser().systemTimeToUnixTime(february31, untouched));
}

}  // namespace
