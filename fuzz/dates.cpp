// The date parser: header dates (RFC 822) and cookie dates (RFC 6265) from arbitrary text, and
// header dates built from fields with a zone offset.
//
// Checked: whatever parses is a real moment with the right day of the week; writing it with
// formatRfc822Date and parsing that again gives the same moment (the cookie parser and the header
// parser alike); the OLE date of the moment converts back to it; and a date written with a zone
// offset parses to the same moment as the UTC date shifted by that offset. The machine's zone is
// set to UTC first, since the formatter writes the fields with the local offset.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/DateParser.h"
#include "core/StringBuffer.h"

namespace {

constexpr size_t kMaxText = 300;

bool sameMoment(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wDayOfWeek == b.wDayOfWeek &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
           a.wMilliseconds == b.wMilliseconds;
}

// A parsed moment lies in the calendar and names its own day of the week.
void checkRealMoment(const SYSTEMTIME& time) {
    const DateParser dates;
    int64_t seconds = 0;
    if (!dates.systemTimeToUnixTime(time, seconds) || time.wMilliseconds != 0) std::abort();
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const int64_t weekday = ((days + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
    if (time.wDayOfWeek != weekday) std::abort();
}

// The moment as an OLE date and back.
void checkOleRoundTrip(const SYSTEMTIME& time) {
    const DateParser dates;
    SYSTEMTIME back{};
    if (!dates.oleDateToSystemTime(dates.systemTimeToOleDate(time), back) || !sameMoment(back, time)) std::abort();
}

void formatted(const SYSTEMTIME& time, std::string& text) {
    SYSTEMTIME copy = time;
    StringBuffer out;
    DateParser().formatRfc822Date(copy, out);
    text = out.getString();
}

void checkHeaderDate(const std::string& text) {
    const DateParser dates;
    SYSTEMTIME time{};
    if (!dates.parseRfc822Date(text.c_str(), time)) return;
    checkRealMoment(time);
    checkOleRoundTrip(time);
    // A zone shift can reach 999 from 1000-01-01; a three-digit year reads back as 1900 plus
    // its value, so such a moment has no text of its own.
    if (time.wYear < 1000) return;
    std::string again;
    formatted(time, again);
    SYSTEMTIME reparsed{};
    if (!dates.parseRfc822Date(again.c_str(), reparsed) || !sameMoment(reparsed, time)) std::abort();
}

void checkCookieDate(const std::string& text) {
    const DateParser dates;
    SYSTEMTIME time{};
    if (!dates.parseCookieDate(text.c_str(), time)) return;
    checkRealMoment(time);
    if (time.wYear < 1601) std::abort();
    checkOleRoundTrip(time);
    std::string again;
    formatted(time, again);
    SYSTEMTIME asCookie{};
    SYSTEMTIME asHeader{};
    if (!dates.parseCookieDate(again.c_str(), asCookie) || !sameMoment(asCookie, time)) std::abort();
    if (!dates.parseRfc822Date(again.c_str(), asHeader) || !sameMoment(asHeader, time)) std::abort();
}

// "d Mon yyyy hh:mm:ss +hhmm" against the same fields at +0000: the offset moves the moment by
// exactly its minutes, whenever both texts parse.
void checkZoneShift(FuzzedDataProvider& input) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int day = input.ConsumeIntegralInRange(0, 32);
    const char* month = input.PickValueInArray(kMonths);
    const int year = input.ConsumeIntegralInRange(1000, 9999);
    const int hour = input.ConsumeIntegralInRange(0, 24);
    const int minute = input.ConsumeIntegralInRange(0, 60);
    const int second = input.ConsumeIntegralInRange(0, 60);
    const bool west = input.ConsumeBool();
    const int offsetHours = input.ConsumeIntegralInRange(0, 24);
    const int offsetMinutes = input.ConsumeIntegralInRange(0, 60);

    char utcText[80];
    char zonedText[80];
    std::snprintf(utcText, sizeof utcText, "%d %s %d %02d:%02d:%02d +0000", day, month, year, hour, minute, second);
    std::snprintf(zonedText, sizeof zonedText, "%d %s %d %02d:%02d:%02d %c%02d%02d", day, month, year, hour, minute,
                  second, west ? '-' : '+', offsetHours, offsetMinutes);
    const DateParser dates;
    SYSTEMTIME utc{};
    SYSTEMTIME zoned{};
    if (!dates.parseRfc822Date(utcText, utc) || !dates.parseRfc822Date(zonedText, zoned)) return;
    if (offsetHours > 23 || offsetMinutes > 59) std::abort();  // no such zone
    int64_t utcSeconds = 0;
    int64_t zonedSeconds = 0;
    if (!dates.systemTimeToUnixTime(utc, utcSeconds) || !dates.systemTimeToUnixTime(zoned, zonedSeconds)) std::abort();
    const int64_t shift = (offsetHours * 60 + offsetMinutes) * 60 * (west ? -1 : 1);
    if (zonedSeconds != utcSeconds - shift) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeIntegral<uint8_t>() % 4 == 0) {
        checkZoneShift(input);
        return 0;
    }
    // Header values are C texts: the parsers stop at the first NUL.
    const std::string text = input.ConsumeBytesAsString(kMaxText);
    checkHeaderDate(text);
    checkCookieDate(text);
    return 0;
}
