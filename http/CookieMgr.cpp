// CookieMgr.cpp: reading and writing cookie files through the XML component.
#include "http/CookieMgr.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/FileFunctions.h"
#include "core/StringBuffer.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "markup/ClsXml.h"
#include "platform/FileLock.h"
#include "platform/SystemTime.h"

namespace {

// How long a save waits for another save of the same cookie directory; saves take milliseconds.
constexpr int kLockWaitMs = 5000;

constexpr const char* kAttributes[] = {"key", "v", "expire", "maxAge", "secure", "discard", "hostOnly"};

// A "cookie" element's attributes as a Cookie without pairs, or null when its key names no
// domain. An element without "hostOnly" may hold cookies of either kind; they load as domain
// cookies.
std::unique_ptr<Cookie> cookieOfAttributes(const ClsXml& element) {
    StringBuffer key;
    element.getAttrValue("key", key);
    const char* text = key.getString();
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr || comma == text) return nullptr;
    auto cookie = std::make_unique<Cookie>();
    cookie->setDomain(StringBuffer(text, static_cast<int>(comma - text), 0).getString());
    cookie->setPath(comma + 1);
    StringBuffer expires;
    element.getAttrValue("expire", expires);
    if (expires.getSize() > 0) cookie->setExpires(expires.getString());
    int version = element.getAttrInt("v");
    if (version != 0) cookie->setVersion(version);
    if (element.hasAttrWithValue("secure", "yes")) cookie->setSecure(true);
    if (element.hasAttrWithValue("hostOnly", "yes")) cookie->setHostOnly(true);
    if (version == 1) {
        int maxAge = element.getAttrInt("maxAge");
        if (maxAge != 0) cookie->setMaxAge(maxAge);
        // A lifetime is kept as the date it ends, so Max-Age counts from the receipt that date
        // implies, not from the moment of loading.
        int64_t ends;
        if (maxAge > 0 && cookie->expiresAt(ends)) cookie->setReceivedTime(ends - maxAge);
        if (element.hasAttrWithValue("discard", "yes")) cookie->setDiscard(true);
    }
    return cookie;
}

Cookie* cookieFromElement(const ClsXml& element) {
    std::unique_ptr<Cookie> cookie = cookieOfAttributes(element);
    if (!cookie) return nullptr;
    std::unique_ptr<ClsXml> pair(element.firstChild());
    for (bool more = pair != nullptr; more; more = pair->moveToNextSibling()) {
        if (CookieJar::isStorableName(pair->getTag())) cookie->setPair(pair->getTag(), pair->getContent());
    }
    return cookie.release();
}

// When a cookie's lifetime ends, as lifetimeEnd() gives it; nullopt for a session cookie.
std::optional<int64_t> lifetimeOf(const Cookie& cookie) {
    int64_t ends;
    return cookie.lifetimeEnd(ends) ? std::optional<int64_t>(ends) : std::nullopt;
}

// Whether the element's lifetime ended before `now`; an element without a key never ends.
bool hasLapsed(const ClsXml& element, int64_t now) {
    std::unique_ptr<Cookie> cookie = cookieOfAttributes(element);
    return cookie && cookie->isExpired(now);
}

// The pairs of a cookie that a file may keep, by name, in the cookie's order.
struct StorablePairs {
    std::vector<std::pair<std::string, std::string>> inOrder;
    std::unordered_map<std::string, size_t> index;

    explicit StorablePairs(const Cookie& cookie) {
        StringBuffer name;
        StringBuffer value;
        for (int i = 0; cookie.getPairName(i, name) && cookie.getPairValue(i, value); ++i) {
            const bool storable =
                CookieJar::isStorableName(name.getString()) && CookieJar::isSendableValue(value.getString());
            if (storable && index.emplace(name.getString(), inOrder.size()).second) {
                inOrder.emplace_back(name.getString(), value.getString());
            }
        }
    }
    const std::string* valueOf(const char* name) const {
        auto found = index.find(name);
        return found != index.end() ? &inOrder[found->second].second : nullptr;
    }
};

// Which element of a file a cookie belongs to: its domain and path, whether it is secure and
// host-only, and when its lifetime ends. A cookie is one name with its domain, path and host-only
// flag (RFC 6265bis section 5.7 step 23), so a name lives in one element of a key and host-only
// flag at a time, and a host-only and a domain cookie of one name are two cookies. Cookies of one
// key and flags whose lifetimes differ stand in different elements, so saving one cookie never
// shortens or lengthens the life of another.
//
// An element without "hostOnly" does not say which kind its cookies are, so each of its names may
// be a host-only or a domain cookie, and a cookie of either kind saved under its key takes the
// names it carries. Such an element is never the one a save writes to: it only gives up pairs,
// and the names go into an element that says the cookie's kind. Otherwise a refreshed session
// cookie would sit beside its stale value for good.
struct ElementIdentity {
    std::string key;
    bool secure = false;
    bool hostOnly = false;
    std::optional<int64_t> lifetime;

    explicit ElementIdentity(const Cookie& cookie)
        : key(std::string(cookie.getDomain().getString()) + "," + cookie.getPath().getString()),
          secure(cookie.getSecure()), hostOnly(cookie.getHostOnly()), lifetime(lifetimeOf(cookie)) {}
    bool sameKey(const ClsXml& element) const {
        StringBuffer value;
        return element.getAttrValue("key", value) && value.equals(key.c_str());
    }
    static bool lacksHostOnly(const ClsXml& element) {
        StringBuffer value;
        return !element.getAttrValue("hostOnly", value);
    }
    bool sameHostOnly(const ClsXml& element) const {
        return !lacksHostOnly(element) && element.hasAttrWithValue("hostOnly", "yes") == hostOnly;
    }
    bool sameLifetime(const ClsXml& element) const {
        std::unique_ptr<Cookie> cookie = cookieOfAttributes(element);
        return cookie && lifetimeOf(*cookie) == lifetime;
    }
    // The element the cookie's values go into.
    bool isElementOf(const ClsXml& element) const {
        return sameKey(element) && sameHostOnly(element) && element.hasAttrWithValue("secure", "yes") == secure &&
               sameLifetime(element);
    }
};

void copyAttributes(const ClsXml& from, ClsXml& to) {
    for (const char* name : kAttributes) {
        StringBuffer value;
        if (from.getAttrValue(name, value)) to.addAttribute(name, value.getString());
    }
}

void expiryText(int64_t unixTime, StringBuffer& out) {
    time_t seconds = static_cast<time_t>(unixTime);
    struct tm fields {};
    gmtime_r(&seconds, &fields);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &fields);
    out.setString(text);
}

// The cookie's attributes on its element; attributes the cookie does not set keep what the
// element had.
void setAttributes(ClsXml& element, const Cookie& cookie) {
    element.setAttributeInt("v", cookie.getVersion());
    if (cookie.getExpires().getSize() > 0) element.setAttribute("expire", cookie.getExpires().getString());
    if (cookie.getMaxAge() != 0) element.setAttributeInt("maxAge", cookie.getMaxAge());
    // The file keeps no time of receipt, so a lifetime is kept as the date it ends.
    if (cookie.getMaxAge() > 0) {
        StringBuffer ends;
        expiryText(cookie.getReceivedTime() + cookie.getMaxAge(), ends);
        element.setAttribute("expire", ends.getString());
    }
    if (cookie.getSecure()) element.setAttribute("secure", "yes");
    if (cookie.getDiscard()) element.setAttribute("discard", "yes");
}

// How many pairs of the element the cookie does not name.
int otherPairCount(const ClsXml& element, const StorablePairs& cookiePairs) {
    int count = 0;
    std::unique_ptr<ClsXml> pair(element.firstChild());
    for (bool more = pair != nullptr; more; more = pair->moveToNextSibling()) {
        if (cookiePairs.valueOf(pair->getTag()) == nullptr) ++count;
    }
    return count;
}

// Copies the pairs of one element. A pair the cookie names (when `cookiePairs` is given) takes
// the cookie's value when `update` is set, into `updated`, and is left out otherwise.
void copyPairs(const ClsXml& from, ClsXml& to, const StorablePairs* cookiePairs, bool update,
               std::unordered_set<std::string>& updated) {
    std::unique_ptr<ClsXml> pair(from.firstChild());
    for (bool more = pair != nullptr; more; more = pair->moveToNextSibling()) {
        const std::string* value = cookiePairs != nullptr ? cookiePairs->valueOf(pair->getTag()) : nullptr;
        if (value == nullptr) {
            to.appendChild(pair->getTag(), pair->getContent());
        } else if (update && updated.insert(pair->getTag()).second) {
            to.appendChild(pair->getTag(), value->c_str());
        }
    }
}

void appendNewPairs(ClsXml& element, const StorablePairs& pairs, const std::unordered_set<std::string>& present) {
    for (const auto& [name, value] : pairs.inOrder) {
        if (present.count(name) == 0) element.appendChild(name.c_str(), value.c_str());
    }
}

// Whether a save of the cookie takes the pairs it names out of the element: those of its key and
// host-only flag, whatever their secure flag and lifetime, and those of its key without
// "hostOnly"; with `remove`, every element of its key.
bool touches(const ElementIdentity& identity, const ClsXml& element, bool remove) {
    return identity.sameKey(element) &&
           (remove || identity.sameHostOnly(element) || ElementIdentity::lacksHostOnly(element));
}

bool appendNewElement(ClsXml& fresh, const ElementIdentity& identity, const Cookie& cookie,
                      const StorablePairs& pairs) {
    std::unique_ptr<ClsXml> added(fresh.newChild("cookie", ""));
    if (!added) return false;
    added->addAttribute("key", identity.key.c_str());
    added->addAttribute("hostOnly", identity.hostOnly ? "yes" : "no");
    setAttributes(*added, cookie);
    appendNewPairs(*added, pairs, {});
    return true;
}

// The cookie's element as it stands, with the cookie's attributes and values: its pairs updated
// where they are, new ones added last.
bool appendUpdatedElement(ClsXml& fresh, const ClsXml& element, const Cookie& cookie, const StorablePairs& pairs) {
    std::unique_ptr<ClsXml> copy(fresh.newChild(element.getTag(), ""));
    if (!copy) return false;
    copyAttributes(element, *copy);
    setAttributes(*copy, cookie);
    std::unordered_set<std::string> updated;
    copyPairs(element, *copy, &pairs, true, updated);
    appendNewPairs(*copy, pairs, updated);
    return true;
}

// Copies an old element, without the pairs `named` gives when it is given; an element left with
// no pairs by that is dropped.
bool appendOldElement(ClsXml& fresh, const ClsXml& element, const StorablePairs* named) {
    if (named != nullptr && otherPairCount(element, *named) == 0) return true;
    std::unique_ptr<ClsXml> copy(fresh.newChild(element.getTag(), ""));
    if (!copy) return false;
    copyAttributes(element, *copy);
    std::unordered_set<std::string> unused;
    copyPairs(element, *copy, named, false, unused);
    return true;
}

// Writes the elements of `old` (when given) into `fresh` in their order with the cookie applied;
// false when an element cannot be written. Elements whose lifetime has ended are dropped. The
// cookie's values go into the first element of its identity where it stands, or into a new
// element at the end; the other elements it touches lose the pairs it names. With `remove` no
// element is written for the cookie.
bool applyCookie(const ClsXml* old, ClsXml& fresh, const Cookie& cookie, bool remove, int64_t now) {
    const ElementIdentity identity(cookie);
    const StorablePairs pairs(cookie);
    bool written = remove;
    std::unique_ptr<ClsXml> element(old != nullptr ? old->firstChild() : nullptr);
    for (bool more = element != nullptr; more; more = element->moveToNextSibling()) {
        if (hasLapsed(*element, now)) continue;
        if (!written && identity.isElementOf(*element)) {
            if (!appendUpdatedElement(fresh, *element, cookie, pairs)) return false;
            written = true;
            continue;
        }
        const StorablePairs* named = touches(identity, *element, remove) ? &pairs : nullptr;
        if (!appendOldElement(fresh, *element, named)) return false;
    }
    return written || appendNewElement(fresh, identity, cookie, pairs);
}

bool hasStorablePair(const Cookie& cookie) { return !StorablePairs(cookie).inOrder.empty(); }

}  // namespace

CookieJar* CookieMgr::loadJar(const char* directory, const char* host, const char* path) {
    (void)path;  // every cookie of the file is loaded; the jar chooses among them
    StringBuffer file;
    if (!CookieJar::cookieFilePath(directory, host, file) || !fileExists(file.getString(), nullptr)) return nullptr;
    ClsXml xml;
    if (!xml.LoadXmlFile(file.getString(), false)) return nullptr;
    auto jar = std::make_unique<CookieJar>();
    std::unique_ptr<ClsXml> element(xml.firstChild());
    for (bool more = element != nullptr; more; more = element->moveToNextSibling()) {
        jar->addCookie(cookieFromElement(*element));
    }
    return jar->getCount() > 0 ? jar.release() : nullptr;
}

bool CookieMgr::saveCookie(const char* directory, const Cookie& cookie) {
    if (!hasStorablePair(cookie)) return false;
    StringBuffer file;
    if (!CookieJar::cookieFilePath(directory, cookie.getDomain().getString(), file)) return false;
    const int64_t now = platform::unixTimeNow();
    // A cookie that arrives expired is the server deleting it.
    const bool remove = cookie.isExpired(now);
    if (remove && !fileExists(file.getString(), nullptr)) return true;  // no directory made for it
    if (!ensureFileDirectories(file.getString(), nullptr)) return false;
    // Held from the read to the rename, so that a save running beside this one, in this process or
    // another, reads the file this one wrote and loses none of its cookies.
    platform::FileLock lock;
    if (!lock.acquire(directory, kLockWaitMs)) return false;
    const bool exists = fileExists(file.getString(), nullptr);
    if (remove && !exists) return true;
    ClsXml old;
    const bool loaded = exists && old.LoadXmlFile(file.getString(), false);
    if (remove && !loaded) return false;
    ClsXml fresh;
    fresh.LoadXml("<cookies/>");
    // A file that could not be rewritten whole is left as it was.
    return applyCookie(loaded ? &old : nullptr, fresh, cookie, remove, now) && fresh.SaveXml(file.getString());
}
