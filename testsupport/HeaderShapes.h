// HeaderShapes.h: hostile shapes of header and cookie text, built at a chosen size and fed to
// the parsers that read them from the network or from a cookie file. The shape tests run each at
// a size where work growing faster than the input would take minutes; the benchmark runs each at
// N and 4N and prints the time ratio.
//
// A shape builds its input for about `size` bytes and returns a count from parsing it, which the
// tests compare with what the input holds. Shapes read through a response head stay within the
// header parser's bound (MimeHeader::kMaxHeaderBytes, 1000 lines); the field, cookie and
// cookie-file shapes have no such bound and are fed larger inputs.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "http/ClsHttpResponse.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "http/CookieMgr.h"
#include "http/HttpResponseHeader.h"
#include "http/MimeField.h"
#include "http/MimeHeader.h"

namespace headershapes {

// Room left under the header bound for the status line and the end of the head.
constexpr size_t kHeadRoom = 512;
constexpr size_t kHeadLimit = MimeHeader::kMaxHeaderBytes - kHeadRoom;

inline std::string head(const std::string& fields) { return "HTTP/1.1 200 OK\r\n" + fields + "\r\n"; }

// "c0=0; c1=1; ..." of about `size` bytes; `count` receives the number of pairs.
inline std::string cookiePairs(size_t size, size_t& count) {
    std::string text;
    text.reserve(size + 32);
    for (count = 0; text.size() < size; ++count) {
        const std::string number = std::to_string(count);
        if (count > 0) text.append("; ");
        text.append("c").append(number).append("=").append(number);
    }
    return text;
}

// The value of one field after parsing a head made of it.
inline size_t longField(size_t size) {
    HttpResponseHeader header;
    header.parse(head("X-Long: " + std::string(size, 'a') + "\r\n").c_str());
    StringBuffer value;
    header.getField("X-Long", value);
    return static_cast<size_t>(value.getSize());
}

// A field line given directly to the field parser, without the head's bound.
inline size_t longFieldLine(size_t size) {
    MimeField field;
    std::string line = "X-Long: " + std::string(size, 'a');
    field.parseLine(line.c_str());
    return static_cast<size_t>(field.getValueBuffer().getSize());
}

// Fields of about 250 bytes each, as many as fit `size`.
inline size_t manyFields(size_t size, size_t& expected) {
    std::string fields;
    const std::string filler(230, 'v');
    for (expected = 0; fields.size() + 256 <= size && expected < 1000; ++expected) {
        fields += "X-Field-" + std::to_string(expected) + ": " + filler + "\r\n";
    }
    HttpResponseHeader header;
    header.parse(head(fields).c_str());
    return static_cast<size_t>(header.getFields().getFieldCount());
}

// One Set-Cookie field holding many pairs, read through the response's cookies; returns the
// pairs of the cookie when its first pair's value was found.
inline size_t manyCookiesInOneHeader(size_t size, size_t& expected) {
    ClsHttpResponse response;
    response.setDomain("example.test");
    response.getResult().header.parse(head("Set-Cookie: " + cookiePairs(size, expected) + "\r\n").c_str());
    XString value;
    if (response.getCookieCount() != 1 || !response.getCookieValue("c0", value)) return 0;
    ExtPtrArray cookies;
    response.getResult().header.getCookies(cookies, "example.test");
    size_t pairs = cookies.getCount() == 1 ? static_cast<Cookie*>(cookies.elementAt(0))->getPairCount() : 0;
    cookies.deleteAllObjects();
    return pairs;
}

// The same value given directly to the Set-Cookie reader, without the head's bound.
inline size_t manyCookiesInOneField(size_t size, size_t& expected) {
    MimeField field;
    field.set("Set-Cookie", cookiePairs(size, expected).c_str());
    Cookie cookie;
    field.parseSetCookie(cookie);
    return static_cast<size_t>(cookie.getPairCount());
}

// "c0=\"0; c1=\"1; ..." of about `size` bytes given to the Set-Cookie reader: each odd pair's
// quote closes the quote of the pair before it, so only the even pairs are set; `expected`
// receives their number.
inline size_t quotedPairsInOneField(size_t size, size_t& expected) {
    std::string text;
    text.reserve(size + 32);
    size_t count = 0;
    for (; text.size() < size; ++count) {
        const std::string number = std::to_string(count);
        if (count > 0) text.append("; ");
        text.append("c").append(number).append("=\"").append(number);
    }
    expected = (count + 1) / 2;
    MimeField field;
    field.set("Set-Cookie", text.c_str());
    Cookie cookie;
    field.parseSetCookie(cookie);
    return static_cast<size_t>(cookie.getPairCount());
}

// Set-Cookie fields up to the line bound, read through the response and saved into a cookie
// file as the client saves a response's cookies; returns how many the saved file gives back.
inline size_t manySetCookieFields(size_t size, const std::string& directory, size_t& expected) {
    std::string fields;
    for (expected = 0; fields.size() + 64 <= size && expected < 900; ++expected) {
        fields += "Set-Cookie: n" + std::to_string(expected) + "=v; Path=/p" + std::to_string(expected % 7) + "\r\n";
    }
    ClsHttpResponse response;
    response.setDomain("example.test");
    response.getResult().header.parse(head(fields).c_str());
    ExtPtrArray cookies;
    response.getResult().header.getCookies(cookies, "example.test");
    CookieMgr manager;
    for (int i = 0; i < cookies.getCount(); ++i) {
        manager.saveCookie(directory.c_str(), *static_cast<Cookie*>(cookies.elementAt(i)));
    }
    cookies.deleteAllObjects();
    std::unique_ptr<CookieJar> jar(manager.loadJar(directory.c_str(), "example.test", "/"));
    size_t pairs = 0;
    for (int i = 0; jar && i < jar->getCount(); ++i) pairs += jar->getCookieAt(i)->getPairCount();
    return pairs;
}

// A run of one byte as a cookie's value and as a field of its own; returns the fields read.
inline size_t runOfOneByte(size_t size, char byte) {
    const std::string run(size / 2, byte);
    ClsHttpResponse response;
    response.setDomain("example.test");
    response.getResult().header.parse(head("Set-Cookie: a=" + run + "\r\nX-Run: " + run + "\r\nX-After: 1\r\n").c_str());
    response.getCookieCount();
    MimeField field;
    field.set("Set-Cookie", ("a=" + run + run).c_str());
    Cookie cookie;
    field.parseSetCookie(cookie);
    return static_cast<size_t>(response.getResult().header.getFields().getFieldCount());
}

// The bytes whose runs are fed: blanks, separators, quoting, line-end pieces and 8-bit text.
inline const std::vector<char>& runBytes() {
    static const std::vector<char> bytes = {' ', '\t', ';', '"', '\\', '=', ':', '\r', '?', ',', '\xE9', '\xC3'};
    return bytes;
}

// One field continued over as many folded lines as the bound allows, plain or as encoded words.
inline size_t foldedLines(size_t size, bool encodedWords) {
    const std::string piece = encodedWords ? " =?utf-8?q?folded_=C3=A9_text?=" : " folded text";
    std::string line = piece;
    while (line.size() < 240) line += piece;
    std::string fields = "X-Folded: start\r\n";
    size_t lines = 0;
    while (fields.size() + line.size() + 2 <= size && lines < 990) {
        fields += line + "\r\n";
        ++lines;
    }
    HttpResponseHeader header;
    header.parse(head(fields + "X-After: 1\r\n").c_str());
    StringBuffer value;
    header.getField("X-Folded", value);
    return value.getSize() > 0 && header.getFields().hasField("X-After") ? lines : 0;
}

// A value with many folds given directly to the field, without the head's bound.
inline size_t foldedValue(size_t size) {
    std::string value;
    value.reserve(size + 16);
    size_t folds = 0;
    for (; value.size() < size; ++folds) value += "folded text\r\n\t";
    MimeField field;
    field.set("X-Folded", value.c_str());
    return field.getValueBuffer().containsChar('\n') ? 0 : folds;
}

inline void writeFile(const std::string& directory, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(directory);
    std::ofstream(directory + "/" + name, std::ios::binary) << text;
}

// A cookie file of many elements, loaded and asked for a Cookie line; returns the cookies loaded.
inline size_t manyCookiesInOneFile(size_t size, const std::string& directory, size_t& expected) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies>\n";
    for (expected = 0; xml.size() < size; ++expected) {
        const std::string n = std::to_string(expected);
        xml += "<cookie key=\"example.test,/p" + n + "\" v=\"0\"><n" + n + ">v</n" + n + "></cookie>\n";
    }
    xml += "</cookies>\n";
    writeFile(directory, "example_test.xml", xml);
    CookieMgr manager;
    std::unique_ptr<CookieJar> jar(manager.loadJar(directory.c_str(), "example.test", "/"));
    if (!jar) return 0;
    StringBuffer line;
    jar->getCookieHeader("example.test", "/p1", false, line);
    return static_cast<size_t>(jar->getCount());
}

// One cookie element with many pairs: loaded, asked for a Cookie line, and saved over again.
inline size_t manyPairsInOneElement(size_t size, const std::string& directory, size_t& expected) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies><cookie key=\"example.test,/\" v=\"0\">";
    for (expected = 0; xml.size() < size; ++expected) {
        const std::string n = std::to_string(expected);
        xml += "<n" + n + ">v</n" + n + ">";
    }
    xml += "</cookie></cookies>\n";
    writeFile(directory, "example_test.xml", xml);
    CookieMgr manager;
    std::unique_ptr<CookieJar> jar(manager.loadJar(directory.c_str(), "example.test", "/"));
    if (!jar || jar->getCount() != 1) return 0;
    StringBuffer line;
    jar->getCookieHeader("example.test", "/", false, line);
    const Cookie& loaded = *jar->getCookieAt(0);
    Cookie update;
    update.setDomain("example.test");
    update.setPath("/");
    StringBuffer name;
    StringBuffer value;
    for (int i = 0; loaded.getPairName(i, name) && loaded.getPairValue(i, value); ++i) {
        update.setPair(name.getString(), "w");
    }
    manager.saveCookie(directory.c_str(), update);
    return static_cast<size_t>(loaded.getPairCount());
}

}  // namespace headershapes
