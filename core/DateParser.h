// DateParser.h: dates of HTTP headers and cookies, RFC 822 date texts, and OLE Automation dates.
//
// Header dates (Date, Expires, Last-Modified) arrive as RFC 822 texts and leave the parser as
// SYSTEMTIME records in UTC; request headers and log entries get the same form back through
// formatRfc822Date. The HTTP caches store and compare expiry times as OLE Automation dates: a
// double counting days since 30 December 1899, with the time of day as the fraction (for days
// before that, the fraction still counts forward from midnight, so -1.25 is 29 December 06:00).
//
// Every parsed field is checked against the calendar and the clock, and zone shifts are done on
// whole dates, so no out-of-range text ever wraps into a different, valid-looking date. The class
// holds no data; callers make one on the stack around each use.
#pragma once
#include <cstdint>

#include "platform/SystemTime.h"

class StringBuffer;

class DateParser {
public:
    // The calendar fields of an OLE date. Day of week 1 is Sunday, as OLE numbers them.
    struct DateFields {
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int dayOfWeek = 0;
    };

    DateParser() = default;
    virtual ~DateParser() = default;

    // "[Weekday[,]] day month year hh:mm[:ss] [zone]" (zone: a name, +hhmm, -hhmm, hh:mm or hh),
    // moved to UTC. Two-digit years below 50 are 20xx, other years below 1000 are 1900 + year.
    // Month names may be English or the other table's (ian, fev, mai, set, okt, dez). False, with
    // `out` untouched, when the text is not such a date or names a day, time or zone that does
    // not exist.
    bool parseRfc822Date(const char* text, SYSTEMTIME& out) const;

    // A cookie's Expires value by the cookie-date algorithm of RFC 6265 section 5.1.1, which
    // takes the RFC 1123, RFC 850, asctime and Netscape forms alike and reads every date as UTC.
    // False, with `out` untouched, when the algorithm refuses the text.
    bool parseCookieDate(const char* text, SYSTEMTIME& out) const;

    // "Sun, 06 Nov 1994 08:49:37 +0100": the fields as they are, followed by the machine's
    // current zone offset. A day of week above 6 becomes 0 and a month outside 1-12 becomes 1,
    // in `time` as well as in the text.
    void formatRfc822Date(SYSTEMTIME& time, StringBuffer& out) const;

    // False for fields outside the calendar: year above 9999, month outside 1-12, a day the
    // month lacks, hour above 23, minute or second above 59, or any negative field.
    bool oleDateFromFields(int year, int month, int day, int hour, int minute, int second, double& out) const;
    // Milliseconds and day of week are ignored. A record that oleDateFromFields refuses gives
    // 0.0, a moment long past, so an expiry time read from a broken header counts as expired.
    double systemTimeToOleDate(const SYSTEMTIME& time) const;

    // Rounded to the nearest second. False outside years 100 to 9999 (and for NaN).
    bool oleDateToFields(double oleDate, DateFields& out) const;
    // True and the date's fields (milliseconds 0, day of week 0 = Sunday); false, with the
    // current UTC time in `out`, when oleDateToFields refuses the date.
    bool oleDateToSystemTime(double oleDate, SYSTEMTIME& out) const;

    // Seconds since 1970-01-01 00:00:00 UTC of a UTC record (milliseconds and day of week
    // ignored); false for the records oleDateFromFields refuses.
    bool systemTimeToUnixTime(const SYSTEMTIME& time, int64_t& out) const;
};
