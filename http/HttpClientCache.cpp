// HttpClientCache.cpp: the cache policy between the GET engine and the two disk caches: when a
// lookup answers a GET, how long a response stays fresh, and which responses are stored.
//
// Cache-Control is read as a list of directives, so "public, max-age=60" gives its max-age and
// "no-store, must-revalidate" is not stored; a response to a request that carried credentials
// or cookies is never stored, since the next reader may be someone else. Both caches are keyed,
// and the component cache logs, by the URL without user name and password (urlCacheKey), so no
// credentials reach a cache file or its log, and a URL is found again with or without them.
// Expiry times are worked out in UTC and kept as local OLE dates, the form the component cache's
// files hold.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "charset/Charset.h"
#include "core/DataBuffer.h"
#include "core/DateParser.h"
#include "core/LogBase.h"
#include "core/LogNull.h"
#include "http/HeaderText.h"
#include "http/HttpClient.h"
#include "http/HttpControl.h"
#include "http/HttpResult.h"
#include "http/UrlHelpers.h"
#include "platform/SystemTime.h"

namespace {

constexpr double kUnixEpochOle = 25569.0;  // 1970-01-01 as an OLE Automation date
// Floor, in seconds (ten minutes), for the default freshness that computeExpiry falls back to when
// the response gives no usable Expires, max-age or Last-Modified.
constexpr int kMinFreshSeconds = 600;
// RFC 9111 section 1.2.2: a delta-seconds value too large to work with counts as 2^31.
constexpr long long kMaxDeltaSeconds = 2147483648LL;

// Shifts the Unix time by the local zone offset, then turns seconds into days from the OLE epoch:
// unixTime 86400 with an offset of +60 minutes gives 25569 + 90000/86400 = 25570.0417.
double unixToLocalOle(int64_t unixTime) {
    return kUnixEpochOle + (static_cast<double>(unixTime) + platform::localZoneOffsetMinutes() * 60.0) / 86400.0;
}

// `out` is cleared first, so a missing field leaves it empty; the result is true only when the
// trimmed value is not empty, so a field of blanks counts as absent.
bool fieldText(const HttpResponseHeader& header, const char* name, StringBuffer& out) {
    out.clear();
    header.getField(name, out);
    headertext::trimBlanks(out);
    return out.getSize() > 0;
}

// True only when the text parses as an RFC 822 date and that date converts to Unix seconds; either
// failure makes the caller fall through to its next rule.
bool parseUnixDate(const StringBuffer& text, int64_t& out) {
    SYSTEMTIME time{};
    DateParser dates;
    return dates.parseRfc822Date(text.getString(), time) && dates.systemTimeToUnixTime(time, out);
}

// Lookup, the existence check and both store paths all take their key from here, so an entry
// stored under one form of a URL is found by the others.
StringBuffer cacheKeyOf(const char* url) {
    StringBuffer key;
    urlCacheKey(url, key);
    return key;
}

// The header's charset name is used when it is given; when none is named, or the name leaves code
// page 0, the text is rendered as UTF-8 (65001).
void renderCharsetFor(const HttpResponseHeader& header, Charset& charset) {
    StringBuffer name;
    header.getCharset(name);
    headertext::trimBlanks(name);
    if (name.getSize() > 0) charset.setByName(name.getString());
    if (charset.getCodePage() == 0) charset.setByCodePage(65001);
}

}  // namespace

// Splits the field at commas, trims each item and matches `name` case-insensitively as a whole
// token at the item's start, followed by its end, '=' or a blank. So "s-maxage=0" never matches
// "max-age", and "public, max-age=\"60\"" gives `value` "60". Only the first matching item counts;
// a directive without '=' gives an empty `value`.
bool HttpClient::cacheDirective(const HttpResponseHeader& header, const char* name, StringBuffer* value) {
    StringBuffer field;
    if (!fieldText(header, "Cache-Control", field)) return false;
    size_t nameLength = std::strlen(name);
    const char* p = field.getString();
    while (*p != '\0') {
        const char* end = std::strchr(p, ',');
        if (end == nullptr) end = p + std::strlen(p);
        StringBuffer item(p, static_cast<int>(end - p), 0);
        headertext::trimBlanks(item);
        const char* text = item.getString();
        if (strncasecmp(text, name, nameLength) == 0 && (text[nameLength] == '\0' || text[nameLength] == '=' ||
                                                          text[nameLength] == ' ' || text[nameLength] == '\t')) {
            if (value != nullptr) {
                const char* eq = std::strchr(text + nameLength, '=');
                value->setString(eq != nullptr ? eq + 1 : "");
                headertext::trimBlanks(*value);
                // The size check keeps a lone '"', which both begins and ends with a quote, from
                // being stripped twice.
                if (value->beginsWith("\"") && value->endsWith("\"") && value->getSize() >= 2) {
                    value->shorten(1);
                    value->removeRange(0, 1);
                }
            }
            return true;
        }
        // Steps past the comma, or stays on the terminator so the loop ends after the last item.
        p = *end != '\0' ? end + 1 : end;
    }
    return false;
}

// Rules in order: a parsable Expires, then a nonzero max-age, then (expiryRule 1) a share of the
// time since Last-Modified, then the default minutes floored at kMinFreshSeconds. Example:
// Last-Modified ten days ago at 10 percent gives a lifetime of one day; a default of 5 minutes
// (300 s) becomes 600 s.
double HttpClient::computeExpiry(HttpControl& control, HttpResult& result) {
    const CacheControl& settings = control.cacheControl;
    const HttpResponseHeader& header = result.header;
    int64_t now = platform::unixTimeNow();
    StringBuffer text;
    int64_t when = 0;
    // An Expires in the past is still returned as is, giving an entry that is already expired; an
    // unparsable Expires falls through to max-age.
    if (fieldText(header, "Expires", text) && parseUnixDate(text, when)) return unixToLocalOle(when);
    if (cacheDirective(header, "max-age", &text) && text.getSize() > 0) {
        // strtoll gives 0 for text that is not a number, so "max-age=abc" falls through like
        // "max-age=0"; a negative value yields a time in the past. The clamp keeps now + seconds
        // from overflowing.
        long long seconds = std::strtoll(text.getString(), nullptr, 10);
        seconds = std::clamp(seconds, -kMaxDeltaSeconds, kMaxDeltaSeconds);
        if (seconds != 0) return unixToLocalOle(now + seconds);
    }
    // A Last-Modified at or after now gives no lifetime and falls through to the default.
    if (settings.expiryRule == 1 && fieldText(header, "Last-Modified", text) && parseUnixDate(text, when) &&
        when < now) {
        return unixToLocalOle(now + static_cast<int64_t>((now - when) * (settings.lastModifiedPercent / 100.0)));
    }
    // Widened before multiplying so a large minute setting cannot overflow int.
    int64_t fresh = static_cast<int64_t>(settings.defaultFreshMinutes) * 60;
    return unixToLocalOle(now + (fresh < kMinFreshSeconds ? kMinFreshSeconds : fresh));
}

bool HttpClient::responseMayBeStored(HttpControl& control, HttpResult& result, LogBase& log) {
    if (control.cacheControl.ignoreNoCache) return true;
    const HttpResponseHeader& header = result.header;
    StringBuffer value;
    bool refused = cacheDirective(header, "no-store", nullptr) || cacheDirective(header, "no-cache", nullptr) ||
                   cacheDirective(header, "private", nullptr);
    for (const char* zeroAge : {"max-age", "s-maxage"}) {
        if (cacheDirective(header, zeroAge, &value) && value.equals("0")) refused = true;
    }
    if (refused) {
        log.logInfo("Not updating cache because of cache-control directive");
        return false;
    }
    if (fieldText(header, "Pragma", value) && value.containsIgnoreCase("no-cache")) {
        log.logInfo("Not updating cache because of no-cache pragma");
        return false;
    }
    if (fieldText(header, "Expires", value) && value.equals("0")) {
        log.logInfo("Not updating cache because of Expires=0 header");
        return false;
    }
    return true;
}

// The same flag as in lookup and store picks the cache; the bucket cache counts an entry as
// present when its directory record can be read.
bool HttpClient::cacheHas(const char* url, HttpControl& control) {
    const StringBuffer key = cacheKeyOf(url);
    if (control.useBucketCache) {
        CacheDirRecord record;
        return control.bucketCache.readDirRecord(key.getString(), record);
    }
    return control.componentCache.isCached(key);
}

// The outputs are reset before dispatch so every early return reads as a miss; the bucket path
// never sets `expired` or the validators.
void HttpClient::cacheLookup(const char* url, int depth, HttpControl& control, DataBuffer& body, HttpResult& result,
                             bool& expired, StringBuffer& etag, StringBuffer& lastModified, LogBase& log) {
    expired = false;
    result.cacheState = 0;
    etag.clear();
    lastModified.clear();
    if (control.useBucketCache) {
        cacheLookupCaf(url, depth, control, body, result, log);
    } else {
        cacheLookupCls(url, control, body, result, expired, etag, lastModified, log);
    }
}

// An entry is a 4-byte little-endian offset, the head text from byte 4 up to the offset, then the
// body. An entry of 20 bytes or fewer is a miss.
void HttpClient::cacheLookupCls(const char* url, HttpControl& control, DataBuffer& body, HttpResult& result,
                                bool& expired, StringBuffer& etag, StringBuffer& lastModified, LogBase& log) {
    if (!control.cacheControl.fetchFromCache || !control.componentCache.hasRoot()) return;
    ClsCache2& cache = control.componentCache;
    DataBuffer data;
    LogNull quiet;
    if (!cache.fetchFromCache(cacheKeyOf(url), data, quiet) || data.getSize() <= 20) return;
    const unsigned char* p = data.getData();
    // The top byte is made unsigned before its shift so a byte of 0x80 or more does not overflow a
    // signed int.
    int32_t offset = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    // The offset must lie between 4 and the size less 4; the 64-bit comparison keeps a small entry
    // from wrapping the unsigned subtraction.
    if (offset < 4 || static_cast<int64_t>(offset) > static_cast<int64_t>(data.getSize()) - 4) {
        log.logError("Bad offset in cache file");
        log.logDataInt("offset", offset);
        log.logDataInt("dbSize", static_cast<int>(data.getSize()));
        return;
    }
    StringBuffer headerText(p + 4, offset - 4, 0);
    result.header.parse(headerText.getString());
    if (result.header.getStatusCode() == 0) {  // a damaged entry is a miss
        result.header.clear();
        return;
    }
    // An empty body takes the buffer over; otherwise the cached body is appended after what the
    // caller already holds.
    if (body.getSize() == 0) {
        // The cached body is most of the file: move it rather than copy it.
        body.takeFrom(data);
        body.removeFront(static_cast<uint32_t>(offset));
    } else {
        body.append(p + offset, data.getSize() - static_cast<uint32_t>(offset));
    }
    // Validators holding CR, LF or NUL are dropped so they cannot break the request lines built
    // from them.
    if (cache.isExpired()) {
        log.logInfo("Cache entry expired.");
        expired = true;
        cache.getLastEtag(etag);
        // A validator must be a date the server gave, not our own expiry time.
        fieldText(result.header, "Last-Modified", lastModified);
        if (headertext::hasLineBreakOrNul(etag)) etag.clear();
        if (headertext::hasLineBreakOrNul(lastModified)) lastModified.clear();
        log.logData("ExpiredEtag", etag.getString());
        SYSTEMTIME when{};
        cache.getLastExpiration(when);
        StringBuffer whenText;
        DateParser dates;
        dates.formatRfc822Date(when, whenText);
        log.logData("ExpiredDateTime", whenText.getString());
    }
    // State 1 marks a hit even when the entry is expired; the caller decides on revalidation from
    // `expired`.
    result.cacheState = 1;
    log.logInfo("Cache hit.");
}

// Runs when fetching or updating is enabled. With updating only, an entry still sets cacheState 1
// but fills nothing, so the caller learns that the entry exists. A cached redirect is followed at
// the same depth, and its failure is recorded in the result rather than returned.
void HttpClient::cacheLookupCaf(const char* url, int depth, HttpControl& control, DataBuffer& body,
                                HttpResult& result, LogBase& log) {
    const CacheControl& settings = control.cacheControl;
    if (!(settings.fetchFromCache || settings.updateCache) || !control.bucketCache.hasRoot()) return;
    bool negative = false;
    CacheDirRecord record;
    std::unique_ptr<CacheEntry> entry(control.bucketCache.getEntry(cacheKeyOf(url).getString(), negative, record));
    if (entry) {
        result.cacheState = 1;
        if (!settings.fetchFromCache) return;
        result.header.parse(entry->getHeader().getString());
        if (result.header.getStatusCode() == 0) {  // a damaged entry is a miss
            result.header.clear();
            result.cacheState = 0;
            return;
        }
        entry->getBody(body);
        if (isRedirect(result.header.getStatusCode()) &&
            !followRedirect(url, depth, control, body, result, log)) {
            result.cachedRedirectFailed = true;
        }
        return;
    }
    // A negative mark matters only when no entry came back; it gives cacheState 2, logged only
    // while fetching is on and negative entries are not quiet.
    if (!negative) return;
    result.cacheState = 2;
    if (!settings.quietNegativeEntries && settings.fetchFromCache) {
        log.logError("Found negative cache entry.");
        logUrl(log, "url", url);
    }
}

void HttpClient::storeInCache(HttpControl& control, HttpResult& result, DataBuffer& body, const char* url,
                              LogBase& log) {
    if (control.useBucketCache) {
        storeCafEntry(control, result, body, url, log);
    } else {
        storeClsCacheEntry(control, result, body, url, log);
    }
}

// Only a 200 is stored here; a 304 is skipped without a log line. The payload has the layout
// cacheLookupCls reads: a head of 300 bytes gives offset 304, written as bytes 0x30 0x01 0x00
// 0x00.
void HttpClient::storeClsCacheEntry(HttpControl& control, HttpResult& result, DataBuffer& body, const char* url,
                                    LogBase& log) {
    if (!control.cacheControl.updateCache) return;
    int status = result.header.getStatusCode();
    if (status == 304) return;
    if (status != 200) {
        log.logInfo("Not updating cache because status code != 200");
        log.logDataInt("statusCode", status);
        return;
    }
    if (!responseMayBeStored(control, result, log)) return;
    logUrl(log, "UrlToCache", url);
    StringBuffer etag;
    fieldText(result.header, "ETag", etag);
    double expiry = computeExpiry(control, result);
    SYSTEMTIME when{};
    DateParser dates;
    dates.oleDateToSystemTime(expiry, when);
    StringBuffer whenText;
    dates.formatRfc822Date(when, whenText);
    log.logData("NewExpireTime", whenText.getString());
    log.logData("Etag", etag.getString());

    Charset charset;
    renderCharsetFor(result.header, charset);
    StringBuffer headerText;
    result.header.renderWithStatusLine(headerText, charset);
    DataBuffer payload;
    uint64_t offset = 4 + static_cast<uint64_t>(headerText.getSize());
    unsigned char offsetBytes[4];
    for (int i = 0; i < 4; ++i) offsetBytes[i] = static_cast<unsigned char>(offset >> (8 * i));
    // Without a root the store fails before it reads the payload: a large body is not copied for that.
    bool built = offset + body.getSize() <= INT32_MAX && payload.append(offsetBytes, 4) &&
                 payload.appendStringBuffer(headerText) &&
                 (!control.componentCache.hasRoot() || payload.appendBuffer(body));
    const StringBuffer key = cacheKeyOf(url);
    // The computed expiry goes to the cache as a SYSTEMTIME together with the ETag, which a later
    // expired lookup returns through getLastEtag.
    if (built && control.componentCache.SaveToCache(key.getString(), when, etag.getString(), payload, log)) {
        log.logInfo("Cache updated.");
    } else {
        log.logError("Cache not updated.");
    }
}

// Every status from 200 to 499 except 304 is stored, so a 404 is kept too; 1xx and 5xx are not. An
// existing entry is replaced, otherwise one is appended, with the fourth argument false.
void HttpClient::storeCafEntry(HttpControl& control, HttpResult& result, DataBuffer& body, const char* url,
                               LogBase& log) {
    if (!control.cacheControl.updateCache || !control.bucketCache.hasRoot()) return;
    int status = result.header.getStatusCode();
    // A 304 has no body of its own; storing it would answer later GETs with nothing.
    if (status < 200 || status >= 500 || status == 304) return;
    if (!responseMayBeStored(control, result, log)) return;
    Charset utf8;
    utf8.setByCodePage(65001);
    StringBuffer headerText;
    result.header.renderWithStatusLine(headerText, utf8);
    const StringBuffer key = cacheKeyOf(url);
    if (cacheHas(url, control)) {
        control.bucketCache.replaceEntry(key.getString(), headerText.getString(), body, false, 0, 2, 0, "Nothing");
    } else {
        control.bucketCache.appendEntry(key.getString(), headerText.getString(), body, false, 0, 2, 0, "Nothing");
    }
}

// Only the bucket cache takes negative entries. Only the head's fields are rendered, without a
// status line, and the entry is written with the fourth argument true where storeCafEntry passes
// false.
void HttpClient::storeNegativeEntry(const char* url, HttpControl& control, const HttpResponseHeader& header,
                                    DataBuffer& body) {
    if (!control.useBucketCache || !control.bucketCache.hasRoot()) return;
    Charset utf8;
    utf8.setByCodePage(65001);
    StringBuffer headerText;
    header.renderFields(headerText, utf8);
    const StringBuffer key = cacheKeyOf(url);
    if (cacheHas(url, control)) {
        control.bucketCache.replaceEntry(key.getString(), headerText.getString(), body, true, 0, 2, 0, "Nothing");
    } else {
        control.bucketCache.appendEntry(key.getString(), headerText.getString(), body, true, 0, 2, 0, "Nothing");
    }
}
