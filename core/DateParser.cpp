// DateParser.cpp: parsing and writing RFC 822 dates, RFC 6265 cookie dates and OLE dates.
//
// All calendar work goes through one proleptic Gregorian day count (days since 1970-01-01), so a
// zone shift across midnight, month or year end is plain integer arithmetic on that count.
#include "core/DateParser.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/StringBuffer.h"

namespace {

// ---- Calendar ----

constexpr int kSecondsPerDay = 86400;
constexpr int kMinutesPerDay = 1440;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int64_t year, int month) {
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kLengths[month - 1];
}

// Days from 1970-01-01 to the given date; the year starts in March so that the leap day is the
// last day of its year and needs no special case.
int64_t daysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = floorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int64_t year;
    int month;
    int day;
};

CivilDate civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

// 0 = Sunday; 1970-01-01 was a Thursday.
int weekdayFromDays(int64_t days) {
    return static_cast<int>(days + 4 - floorDiv(days + 4, 7) * 7);
}

const int64_t kOleEpochDays = daysFromCivil(1899, 12, 30);

bool validDate(int64_t year, int64_t month, int64_t day) {
    return year >= 0 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, static_cast<int>(month));
}

bool validTime(int64_t hour, int64_t minute, int64_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

void fillSystemTime(int64_t days, int secondOfDay, SYSTEMTIME& out) {
    CivilDate date = civilFromDays(days);
    out.wYear = static_cast<uint16_t>(date.year);
    out.wMonth = static_cast<uint16_t>(date.month);
    out.wDay = static_cast<uint16_t>(date.day);
    out.wDayOfWeek = static_cast<uint16_t>(weekdayFromDays(days));
    out.wHour = static_cast<uint16_t>(secondOfDay / 3600);
    out.wMinute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    out.wSecond = static_cast<uint16_t>(secondOfDay % 60);
    out.wMilliseconds = 0;
}

// ---- Names ----

const char* const kWeekdayNames[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
const char* const kMonthNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kOtherMonthNames[12] = {"ian", "fev", "mar", "apr", "mai", "jun",
                                          "jul", "aug", "set", "okt", "nov", "dez"};
const char* const kWeekdayWritten[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthWritten[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Index of the table entry that `text` begins with, or -1.
int prefixIndex(std::string_view text, const char* const* table, int count) {
    for (int i = 0; i < count; ++i) {
        if (text.substr(0, 3) == table[i]) return i;
    }
    return -1;
}

// RFC 822 zone names with their offsets in minutes east of UTC. The military letters keep the
// signs RFC 822 printed, which senders of those letters followed; unknown names count as UTC.
int namedZoneOffset(std::string_view name) {
    static const struct {
        const char* name;
        int minutes;
    } kZones[] = {{"ut", 0},     {"gmt", 0},    {"z", 0},      {"est", -300}, {"edt", -240},
                  {"cst", -360}, {"cdt", -300}, {"mst", -420}, {"mdt", -360}, {"pst", -480},
                  {"pdt", -420}, {"a", -60},    {"m", -720},   {"n", 60},     {"y", 720}};
    for (const auto& zone : kZones) {
        if (name == zone.name) return zone.minutes;
    }
    return 0;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// ---- A cursor with the scanf conversions the RFC 822 grammar is read with ----

class TextCursor {
public:
    explicit TextCursor(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_p == m_end; }
    std::string_view rest() const { return {m_p, static_cast<size_t>(m_end - m_p)}; }
    bool take(char c) {
        if (atEnd() || *m_p != c) return false;
        ++m_p;
        return true;
    }
    void skipBlanks() {
        while (!atEnd() && isBlank(*m_p)) ++m_p;
    }
    // The rest of the current word, then the blanks after it.
    void skipWord() {
        while (!atEnd() && !isBlank(*m_p)) ++m_p;
        skipBlanks();
    }

    // "%d", or "%Nd" for a width: leading white space, a sign, at least one digit. Values far
    // beyond any date field saturate instead of overflowing; the range checks then refuse them.
    bool readInt(int64_t& value, int width = 0) {
        skipWhiteSpace();
        const char* p = m_p;
        int left = width > 0 ? width : 1 << 30;
        bool negative = false;
        if (p != m_end && (*p == '+' || *p == '-')) {
            negative = *p == '-';
            ++p;
            --left;
        }
        int64_t magnitude = 0;
        const char* digits = p;
        for (; left > 0 && p != m_end && isDigit(*p); ++p, --left) {
            magnitude = magnitude < kSaturated ? magnitude * 10 + (*p - '0') : kSaturated;
        }
        if (p == digits) return false;
        m_p = p;
        value = negative ? -magnitude : magnitude;
        return true;
    }

    // "%s": leading white space, then every char up to the next white space.
    bool readWord(std::string_view& word) {
        skipWhiteSpace();
        const char* start = m_p;
        while (!atEnd() && !isWhiteSpace(*m_p)) ++m_p;
        word = std::string_view(start, static_cast<size_t>(m_p - start));
        return !word.empty();
    }

private:
    static constexpr int64_t kSaturated = int64_t(1) << 40;

    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isWhiteSpace(char c) { return isBlank(c) || (c >= '\n' && c <= '\r'); }
    void skipWhiteSpace() {
        while (!atEnd() && isWhiteSpace(*m_p)) ++m_p;
    }

    const char* m_p;
    const char* m_end;
};

// The weekday word, the blanks and one comma after it. False when the text ends on the way.
bool skipWeekday(TextCursor& cursor) {
    cursor.skipWord();
    if (cursor.atEnd()) return false;
    cursor.take(',');
    if (cursor.atEnd()) return false;
    cursor.skipBlanks();
    return !cursor.atEnd();
}

// hh:mm:ss or hh:mm, the way "%d:%d:%d" and then "%d:%d" would read it.
bool readClockTime(TextCursor cursor, int64_t& hour, int64_t& minute, int64_t& second) {
    if (!cursor.readInt(hour) || !cursor.take(':') || !cursor.readInt(minute)) return false;
    second = 0;
    if (cursor.take(':')) cursor.readInt(second);
    return true;
}

// The digits of a numeric zone as "%02d%02d", else "%02d:%02d", else "%d" (hours alone).
bool readOffsetDigits(std::string_view digits, int64_t& hours, int64_t& minutes) {
    minutes = 0;
    TextCursor packed(digits);
    if (packed.readInt(hours, 2) && packed.readInt(minutes, 2)) return true;
    TextCursor colon(digits);
    if (colon.readInt(hours, 2) && colon.take(':') && colon.readInt(minutes, 2)) return true;
    minutes = 0;
    TextCursor plain(digits);
    return plain.readInt(hours);
}

// "+hhmm", "-hhmm", "hh:mm", "hh" or a zone name; minutes east of UTC. Offsets of a day or more,
// and minutes of 60 or more, name no zone.
bool readZone(TextCursor& cursor, int& offsetMinutes) {
    cursor.take('+');
    std::string_view word;
    if (!cursor.readWord(word)) {
        offsetMinutes = 0;
        return true;
    }
    if (word[0] != '-' && !isDigit(word[0])) {
        offsetMinutes = namedZoneOffset(word);
        return true;
    }
    bool negative = word[0] == '-';
    int64_t hours = 0, minutes = 0;
    if (!readOffsetDigits(negative ? word.substr(1) : word, hours, minutes)) return false;
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return false;
    offsetMinutes = static_cast<int>(hours * 60 + minutes) * (negative ? -1 : 1);
    return true;
}

int64_t windowedYear(int64_t year) {
    if (year < 50) return year + 2000;
    if (year < 1000) return year + 1900;
    return year;
}

// ---- RFC 6265 cookie dates ----

bool isCookieDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// 1*maxDigits DIGIT at the start of `token`, followed by the token's end or a non-digit.
// Returns the number of digits read, 0 when the token does not start that way.
size_t leadingNumber(std::string_view token, size_t minDigits, size_t maxDigits, int64_t& value) {
    size_t n = 0;
    value = 0;
    while (n < token.size() && isDigit(token[n])) {
        if (++n > maxDigits) return 0;
        value = value * 10 + (token[n - 1] - '0');
    }
    return n >= minDigits ? n : 0;
}

// One time-field (1*2DIGIT) at the start of `token`, which it then leaves.
bool takeTimeField(std::string_view& token, int64_t& value) {
    size_t n = 0;
    while (n < token.size() && isDigit(token[n])) ++n;
    if (n == 0 || n > 2) return false;
    leadingNumber(token.substr(0, n), 1, 2, value);
    token.remove_prefix(n);
    return true;
}

// hms-time: time-field ":" time-field ":" time-field, then the token's end or a non-digit.
bool matchCookieTime(std::string_view token, int64_t& hour, int64_t& minute, int64_t& second) {
    auto colon = [&token] {
        if (token.empty() || token[0] != ':') return false;
        token.remove_prefix(1);
        return true;
    };
    return takeTimeField(token, hour) && colon() && takeTimeField(token, minute) && colon() &&
           takeTimeField(token, second);
}

struct CookieDateParts {
    bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
    int64_t hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;

    void take(std::string_view token) {
        int64_t value;
        if (!haveTime && matchCookieTime(token, hour, minute, second)) {
            haveTime = true;
        } else if (!haveDay && leadingNumber(token, 1, 2, value)) {
            haveDay = true;
            day = value;
        } else if (!haveMonth && monthOf(token) > 0) {
            haveMonth = true;
            month = monthOf(token);
        } else if (!haveYear && leadingNumber(token, 2, 4, value)) {
            haveYear = true;
            year = value;
        }
    }

    static int monthOf(std::string_view token) {
        if (token.size() < 3) return 0;
        char lowered[3] = {lowerAscii(token[0]), lowerAscii(token[1]), lowerAscii(token[2])};
        return prefixIndex(std::string_view(lowered, 3), kMonthNames, 12) + 1;
    }
};

}  // namespace

bool DateParser::parseRfc822Date(const char* text, SYSTEMTIME& out) const {
    if (text == nullptr) return false;
    char lowered[199];
    size_t length = strnlen(text, sizeof lowered);
    for (size_t i = 0; i < length; ++i) lowered[i] = lowerAscii(text[i]);

    TextCursor cursor(std::string_view(lowered, length));
    cursor.skipBlanks();
    if (cursor.atEnd()) return false;
    if (prefixIndex(cursor.rest(), kWeekdayNames, 7) >= 0 && !skipWeekday(cursor)) {
        return false;
    }

    int64_t day, year;
    std::string_view monthWord;
    TextCursor fields = cursor;
    if (!fields.readInt(day) || !fields.readWord(monthWord) || !fields.readInt(year)) return false;
    for (int i = 0; i < 3; ++i) cursor.skipWord();

    int month = prefixIndex(monthWord, kMonthNames, 12);
    if (month < 0) month = prefixIndex(monthWord, kOtherMonthNames, 12);
    if (month < 0 || year < 0) return false;
    year = windowedYear(year);

    int64_t hour, minute, second;
    if (!readClockTime(cursor, hour, minute, second)) return false;
    cursor.skipWord();

    int offset;
    if (!readZone(cursor, offset)) return false;
    if (!validDate(year, month + 1, day) || !validTime(hour, minute, second)) return false;

    int64_t minutes = daysFromCivil(year, month + 1, static_cast<int>(day)) * kMinutesPerDay + hour * 60 + minute - offset;
    int64_t days = floorDiv(minutes, kMinutesPerDay);
    if (civilFromDays(days).year > 9999) return false;
    fillSystemTime(days, static_cast<int>((minutes - days * kMinutesPerDay) * 60 + second), out);
    return true;
}

bool DateParser::parseCookieDate(const char* text, SYSTEMTIME& out) const {
    if (text == nullptr) return false;
    CookieDateParts parts;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t start = 0;
        while (start < rest.size() && isCookieDelimiter(static_cast<unsigned char>(rest[start]))) ++start;
        size_t end = start;
        while (end < rest.size() && !isCookieDelimiter(static_cast<unsigned char>(rest[end]))) ++end;
        if (end > start) parts.take(rest.substr(start, end - start));
        rest.remove_prefix(end);
    }
    if (!parts.haveTime || !parts.haveDay || !parts.haveMonth || !parts.haveYear) return false;
    int64_t year = parts.year;
    if (year >= 70 && year <= 99) year += 1900;
    if (year <= 69) year += 2000;
    if (year < 1601 || !validDate(year, parts.month, parts.day) || !validTime(parts.hour, parts.minute, parts.second)) {
        return false;
    }
    fillSystemTime(daysFromCivil(year, static_cast<int>(parts.month), static_cast<int>(parts.day)),
                   static_cast<int>(parts.hour * 3600 + parts.minute * 60 + parts.second), out);
    return true;
}

void DateParser::formatRfc822Date(SYSTEMTIME& time, StringBuffer& out) const {
    // The desktop platform's bias is UTC minus local time, so a zone at or east of UTC has a
    // bias of 0 or less and is written with '+'.
    int bias = -platform::localZoneOffsetMinutes();
    int magnitude = bias < 0 ? -bias : bias;
    if (time.wDayOfWeek > 6) time.wDayOfWeek = 0;
    if (time.wMonth == 0 || time.wMonth > 12) time.wMonth = 1;

    char text[80];
    std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d %c%02d%02d", kWeekdayWritten[time.wDayOfWeek],
                  time.wDay, kMonthWritten[time.wMonth - 1], time.wYear, time.wHour, time.wMinute, time.wSecond,
                  bias <= 0 ? '+' : '-', magnitude / 60, magnitude % 60);
    out.clear();
    out.append(text);
}

bool DateParser::oleDateFromFields(int year, int month, int day, int hour, int minute, int second, double& out) const {
    if (!validDate(year, month, day) || !validTime(hour, minute, second)) return false;
    double serial = static_cast<double>(daysFromCivil(year, month, day) - kOleEpochDays);
    double timeOfDay = (hour * 3600 + minute * 60 + second) / double(kSecondsPerDay);
    // Before the epoch the fraction still counts forward from midnight, away from zero.
    out = serial < 0 ? serial - timeOfDay : serial + timeOfDay;
    return true;
}

double DateParser::systemTimeToOleDate(const SYSTEMTIME& time) const {
    double out = 0.0;
    if (!oleDateFromFields(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, out)) {
        return 0.0;
    }
    return out;
}

bool DateParser::oleDateToFields(double oleDate, DateFields& out) const {
    // Every moment of the days from 100-01-01 (-657434) to 9999-12-31 (2958465), whose times of
    // day lie up to one unit further out; written so that NaN fails too.
    if (!(oleDate > -657435.0 && oleDate < 2958466.0)) return false;
    // The whole part names the day and the fraction of the magnitude the time within it. Laid
    // out on one line of seconds, a time that rounds up to 24:00 carries into the next day
    // whichever side of the epoch it lies.
    double whole = std::trunc(oleDate);
    int64_t seconds = static_cast<int64_t>(whole) * kSecondsPerDay +
                      static_cast<int64_t>(std::floor(std::fabs(oleDate - whole) * kSecondsPerDay + 0.5));
    int64_t dayNumber = floorDiv(seconds, kSecondsPerDay);
    int64_t secondOfDay = seconds - dayNumber * kSecondsPerDay;

    CivilDate date = civilFromDays(dayNumber + kOleEpochDays);
    if (date.year > 9999) return false;  // 9999-12-31 23:59:59.5 and later round into year 10000
    out.year = static_cast<int>(date.year);
    out.month = date.month;
    out.day = date.day;
    out.hour = static_cast<int>(secondOfDay / 3600);
    out.minute = static_cast<int>(secondOfDay / 60 % 60);
    out.second = static_cast<int>(secondOfDay % 60);
    out.dayOfWeek = weekdayFromDays(dayNumber + kOleEpochDays) + 1;
    return true;
}

bool DateParser::oleDateToSystemTime(double oleDate, SYSTEMTIME& out) const {
    DateFields fields;
    if (!oleDateToFields(oleDate, fields)) {
        platform::systemTime(out);
        return false;
    }
    out.wYear = static_cast<uint16_t>(fields.year);
    out.wMonth = static_cast<uint16_t>(fields.month);
    out.wDay = static_cast<uint16_t>(fields.day);
    out.wDayOfWeek = static_cast<uint16_t>(fields.dayOfWeek - 1);
    out.wHour = static_cast<uint16_t>(fields.hour);
    out.wMinute = static_cast<uint16_t>(fields.minute);
    out.wSecond = static_cast<uint16_t>(fields.second);
    out.wMilliseconds = 0;
    return true;
}

bool DateParser::systemTimeToUnixTime(const SYSTEMTIME& time, int64_t& out) const {
    if (!validDate(time.wYear, time.wMonth, time.wDay) || !validTime(time.wHour, time.wMinute, time.wSecond)) {
        return false;
    }
    out = daysFromCivil(time.wYear, time.wMonth, time.wDay) * kSecondsPerDay + time.wHour * 3600 +
          time.wMinute * 60 + time.wSecond;
    return true;
}
