// Cookie.h: one cookie as received in a Set-Cookie or Set-Cookie2 field.
//
// The header-field parsers fill a Cookie from the field's text; the response keeps the cookies it
// received, and the cookie jar decides with matches() which of them go back to which request.
// Matching follows RFC 6265: domain-match and path-match, host-only cookies for fields that
// named no Domain, and no match for a cookie whose Max-Age or Expires has passed. The time of
// receipt lives only in memory; the cookie files keep the host-only flag.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

class Cookie : public TolvaneObject {
public:
    Cookie();  // received now
    Cookie(const Cookie&) = delete;
    Cookie& operator=(const Cookie&) = delete;
    ~Cookie() override;

    // Pairs deleted, texts emptied, flags, version and max-age 0; the time of receipt is kept.
    void clear();

    // The domain attribute, or the host the cookie came from when it had none (host-only).
    void setDomain(const char* domain);
    void setPath(const char* path);
    // The Expires attribute exactly as received.
    void setExpires(const char* expires);
    void setVersion(int version);
    // Seconds from receipt; 0 = none, and a negative value means expired at once.
    void setMaxAge(int maxAge);
    void setSecure(bool secure);
    void setDiscard(bool discard);
    // Set by the parsers when the field named no Domain: only the exact host then matches.
    void setHostOnly(bool hostOnly);
    // Seconds since 1970 (UTC) at which the cookie arrived; Max-Age counts from here.
    void setReceivedTime(int64_t unixTime);

    const StringBuffer& getDomain() const { return m_domain; }
    const StringBuffer& getPath() const { return m_path; }
    const StringBuffer& getExpires() const { return m_expires; }
    int getVersion() const { return m_version; }
    int getMaxAge() const { return m_maxAge; }
    bool getSecure() const { return m_secure; }
    bool getDiscard() const { return m_discard; }
    bool getHostOnly() const { return m_hostOnly; }
    int64_t getReceivedTime() const { return m_receivedTime; }

    // Replaces the value of the pair of that name (ASCII case ignored), else appends a pair.
    // False only when memory ran out.
    bool setPair(const char* name, const char* value);
    int getPairCount() const { return m_pairs.getCount(); }
    // `out` is emptied, then receives the text; false when there is no pair `index`.
    bool getPairName(int index, StringBuffer& out) const;
    bool getPairValue(int index, StringBuffer& out) const;

    // The Expires date in seconds since 1970 (UTC); false when there is none or DateParser does
    // not read it as a cookie date.
    bool expiresAt(int64_t& unixTime) const;
    // When the cookie's lifetime ends, in seconds since 1970 (UTC): Max-Age (from receipt) decides
    // when given, else a readable Expires date; an unreadable Expires is ignored, as RFC 6265
    // ignores such an attribute. False for a cookie that lasts as long as the session.
    bool lifetimeEnd(int64_t& unixTime) const;
    // Whether the lifetime ended before `nowUnixTime`.
    bool isExpired(int64_t nowUnixTime) const;

    // Whether the cookie goes with a request to `host` for `path` (null: any path) now.
    bool matches(const char* host, const char* path) const;
    bool matches(const char* host, const char* path, int64_t nowUnixTime) const;
    // The domain part of matches() alone, whatever the cookie's expiry.
    bool domainMatches(const char* host) const;

private:
    bool pathMatches(const char* path) const;

    ExtPtrArray m_pairs;  // StringPair, owned
    // Index of each pair by its name in ASCII upper case, so that a cookie with very many pairs
    // is built in time linear in them.
    std::unordered_map<std::string, int> m_pairIndex;
    int m_version;
    bool m_secure;
    StringBuffer m_domain;
    StringBuffer m_path;
    StringBuffer m_expires;
    bool m_discard;
    int m_maxAge;
    bool m_hostOnly;
    int64_t m_receivedTime;
};
