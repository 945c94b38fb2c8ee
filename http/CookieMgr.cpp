// CookieMgr.cpp: reading and writing cookie files through the XML component.
#include "http/CookieMgr.h"

#include <cstring>
#include <memory>

#include "core/FileFunctions.h"
#include "core/StringBuffer.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "markup/ClsXml.h"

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
    ClsXml xml;
    if (!fileExists(file.getString(), nullptr) || !xml.LoadXmlFile(file.getString(), false)) {
        xml.LoadXml("<cookies/>");
    }
    StringBuffer key(cookie.getDomain());
    key.appendChar(',');
    key.appendBuffer(cookie.getPath());
    std::unique_ptr<ClsXml> element(findCookieElement(xml, key.getString()));
    if (!element) {
        element.reset(xml.newChild("cookie", ""));
        if (!element || !element->addAttribute("key", key.getString())) return false;
    }
    element->setAttributeInt("v", cookie.getVersion());
    if (cookie.getExpires().getSize() > 0) element->setAttribute("expire", cookie.getExpires().getString());
    if (cookie.getMaxAge() != 0) element->setAttributeInt("maxAge", cookie.getMaxAge());
    if (cookie.getSecure()) element->setAttribute("secure", "yes");
    if (cookie.getDiscard()) element->setAttribute("discard", "yes");
    setPairs(*element, cookie);
    return ensureFileDirectories(file.getString(), nullptr) && xml.SaveXml(file.getString());
}
