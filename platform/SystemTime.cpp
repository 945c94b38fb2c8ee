// SystemTime.cpp: wall-clock time from CLOCK_REALTIME, split into fields by gmtime_r/localtime_r.
#include "platform/SystemTime.h"

#include <time.h>

namespace platform {
namespace {

struct Now {
    time_t seconds;
    long milliseconds;
};

Now readClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec, now.tv_nsec / 1000000};
}

void fill(const tm& fields, long milliseconds, SYSTEMTIME& out) {
    out.wYear = static_cast<uint16_t>(fields.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(fields.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
    out.wDay = static_cast<uint16_t>(fields.tm_mday);
    out.wHour = static_cast<uint16_t>(fields.tm_hour);
    out.wMinute = static_cast<uint16_t>(fields.tm_min);
    out.wSecond = static_cast<uint16_t>(fields.tm_sec);
    out.wMilliseconds = static_cast<uint16_t>(milliseconds);
}

// localtime_r may keep the zone it loaded first; tzset makes it read TZ again, as the desktop
// platform answers with the zone in force at the time of the call.
tm localFields(time_t seconds) {
    tzset();
    tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

}  // namespace

int64_t unixTimeNow() {
    return static_cast<int64_t>(readClock().seconds);
}

void systemTime(SYSTEMTIME& out) {
    Now now = readClock();
    tm fields{};
    gmtime_r(&now.seconds, &fields);
    fill(fields, now.milliseconds, out);
}

void localTime(SYSTEMTIME& out) {
    Now now = readClock();
    fill(localFields(now.seconds), now.milliseconds, out);
}

int localZoneOffsetMinutes() {
    return static_cast<int>(localFields(readClock().seconds).tm_gmtoff / 60);
}

}  // namespace platform
