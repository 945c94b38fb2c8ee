// SystemTime.h: the wall clock, in UTC and in the machine's local zone.
//
// Dates travel through the library as SYSTEMTIME records laid out as on the desktop platform, so
// that the date parser, the caches and the log share one shape. The local zone is whatever TZ and
// the system's zone files say at the moment of the call; a changed TZ is picked up on the next call.
#pragma once
#include <cstdint>

// Calendar fields of one moment; every field is unsigned 16-bit. Day of week 0 is Sunday.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;  // 1-12
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

namespace platform {

// Seconds since 1970-01-01 00:00:00 UTC.
int64_t unixTimeNow();

// The current moment in UTC and in local time.
void systemTime(SYSTEMTIME& out);
void localTime(SYSTEMTIME& out);

// Minutes east of UTC of the local zone right now, daylight saving included (UTC+1 gives 60,
// UTC-5 gives -300).
int localZoneOffsetMinutes();

}  // namespace platform
