// CookieMgr.cpp: reading and writing cookie files through the XML component.
#include "http/CookieMgr.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "core/FileFunctions.h"
#include "core/StringBuffer.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "markup/ClsXml.h"
#include "platform/SystemTime.h"

namespace {

// One "cookie" element as a Cookie, or null when its key names no domain.
Cookie* cookieFromElement(const ClsXml& element) {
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
    if (version == 1) {
        int maxAge = element.getAttrInt("maxAge");
        if (maxAge != 0) cookie->setMaxAge(maxAge);
        if (element.hasAttrWithValue("discard", "yes")) cookie->setDiscard(true);
    }
    std::unique_ptr<ClsXml> pair(element.firstChild());
    for (bool more = pair != nullptr; more; more = pair->moveToNextSibling()) {
        if (CookieJar::isStorableName(pair->getTag())) cookie->setPair(pair->getTag(), pair->getContent());
    }
    return cookie.release();
}

// The root's "cookie" child whose key is `key`, or null.
ClsXml* findCookieElement(ClsXml& root, const char* key) {
    std::unique_ptr<ClsXml> child(root.firstChild());
    for (bool more = child != nullptr; more; more = child->moveToNextSibling()) {
        StringBuffer value;
        if (std::strcmp(child->getTag(), "cookie") == 0 && child->getAttrValue("key", value) && value.equals(key)) {
            return child.release();
        }
    }
    return nullptr;
}

void setPairs(ClsXml& element, const Cookie& cookie) {
    StringBuffer name;
    StringBuffer value;
    for (int i = 0; cookie.getPairName(i, name) && cookie.getPairValue(i, value); ++i) {
        if (!CookieJar::isStorableName(name.getString()) || !CookieJar::isSendableValue(value.getString())) continue;
        std::unique_ptr<ClsXml> pair(element.findChild(name.getString()));
        if (pair) {
            pair->setContent(value.getString());
        } else {
            element.appendChild(name.getString(), value.getString());
        }
    }
}

bool hasStorablePair(const Cookie& cookie) {
    StringBuffer name;
    StringBuffer value;
    for (int i = 0; cookie.getPairName(i, name) && cookie.getPairValue(i, value); ++i) {
        if (CookieJar::isStorableName(name.getString()) && CookieJar::isSendableValue(value.getString())) return true;
    }
    return false;
}

void expiryText(int64_t unixTime, StringBuffer& out) {
    time_t seconds = static_cast<time_t>(unixTime);
    struct tm fields {};
    gmtime_r(&seconds, &fields);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &fields);
    out.setString(text);
}

bool isPairOf(const Cookie& cookie, const char* name) {
    StringBuffer pairName;
    for (int i = 0; cookie.getPairName(i, pairName); ++i) {
        if (pairName.equals(name)) return true;
    }
    return false;
}

// Copies one "cookie" element, leaving out the pairs that `dropped` (when not null) names.
void copyElement(const ClsXml& from, ClsXml& toRoot, const Cookie* dropped) {
    std::unique_ptr<ClsXml> copy(toRoot.newChild(from.getTag(), ""));
    if (!copy) return;
    for (const char* name : {"key", "v", "expire", "maxAge", "secure", "discard"}) {
        StringBuffer value;
        if (from.getAttrValue(name, value)) copy->addAttribute(name, value.getString());
    }
    std::unique_ptr<ClsXml> pair(from.firstChild());
    for (bool more = pair != nullptr; more; more = pair->moveToNextSibling()) {
        if (dropped == nullptr || !isPairOf(*dropped, pair->getTag())) {
            copy->appendChild(pair->getTag(), pair->getContent());
        }
    }
}

// Rewrites the file without the cookie's pairs in the element of `key`.
bool removePairs(const char* file, const char* key, const Cookie& cookie) {
    ClsXml old;
    if (!old.LoadXmlFile(file, false)) return false;
    ClsXml fresh;
    fresh.LoadXml("<cookies/>");
    std::unique_ptr<ClsXml> element(old.firstChild());
    for (bool more = element != nullptr; more; more = element->moveToNextSibling()) {
        StringBuffer value;
        bool match = element->getAttrValue("key", value) && value.equals(key);
        copyElement(*element, fresh, match ? &cookie : nullptr);
    }
    return fresh.SaveXml(file);
}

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
    StringBuffer key(cookie.getDomain());
    key.appendChar(',');
    key.appendBuffer(cookie.getPath());
    bool exists = fileExists(file.getString(), nullptr);
    // A cookie that arrives expired is the server deleting it.
    if (cookie.isExpired(platform::unixTimeNow())) {
        return !exists || removePairs(file.getString(), key.getString(), cookie);
    }
    ClsXml xml;
    if (!exists || !xml.LoadXmlFile(file.getString(), false)) {
        xml.LoadXml("<cookies/>");
    }
    std::unique_ptr<ClsXml> element(findCookieElement(xml, key.getString()));
    if (!element) {
        element.reset(xml.newChild("cookie", ""));
        if (!element || !element->addAttribute("key", key.getString())) return false;
    }
    element->setAttributeInt("v", cookie.getVersion());
    if (cookie.getExpires().getSize() > 0) element->setAttribute("expire", cookie.getExpires().getString());
    if (cookie.getMaxAge() != 0) element->setAttributeInt("maxAge", cookie.getMaxAge());
    // The file keeps no time of receipt, so a lifetime is kept as the date it ends.
    if (cookie.getMaxAge() > 0) {
        StringBuffer ends;
        expiryText(cookie.getReceivedTime() + cookie.getMaxAge(), ends);
        element->setAttribute("expire", ends.getString());
    }
    if (cookie.getSecure()) element->setAttribute("secure", "yes");
    if (cookie.getDiscard()) element->setAttribute("discard", "yes");
    setPairs(*element, cookie);
    return ensureFileDirectories(file.getString(), nullptr) && xml.SaveXml(file.getString());
}
