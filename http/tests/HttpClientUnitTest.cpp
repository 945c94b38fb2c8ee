// HttpClientUnitTest.cpp: the parts of the HTTP client that need no server: resolving redirect
// targets, refused URLs, the GET request texts, credentials per origin, the pool's choice of
// connection, page text decoding, the cookies of a response and whether it ends its connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charset/CharsetNames.h"
#include "core/DataBuffer.h"
#include "core/XString.h"
#include "http/ClsHttpRequest.h"
#include "http/ClsHttpResponse.h"
#include "http/HttpClient.h"
#include "http/HttpConnPool.h"
#include "http/HttpControl.h"
#include "http/HttpMan.h"
#include "http/HttpResult.h"
#include "platform/CodePages.h"
#include "testsupport/PythonReference.h"
#include "testsupport/RecordingLog.h"

namespace {

bool logged(const RecordingLog& log, const std::string& entry) {
    for (const std::string& e : log.entries()) {
        if (e == entry) return true;
    }
    return false;
}

// A body served with the given Content-Type.
struct ServedPage {
    HttpResult result;
    DataBuffer body;

    ServedPage(const std::string& contentType, const std::string& bytes) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n\r\n";
        EXPECT_TRUE(result.header.parse(head.c_str()));
        body.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
};

// The text decodePageText hands on for a body served with the given Content-Type.
std::string pageText(const std::string& contentType, const std::string& bytes) {
    const ServedPage page(contentType, bytes);
    StringBuffer text;
    HttpConnPool::decodePageText(page.body, page.result, text);
    return std::string(text.getString(), text.getSize());
}

// The code page decodePageText reads such a body through.
int pageCodePage(const std::string& contentType, const std::string& bytes) {
    const ServedPage page(contentType, bytes);
    return HttpConnPool::pageTextCodePage(page.body, page.result);
}

// One label of the Encoding Standard as Python's webencodings gives it, with a title written in
// its encoding by Python's codecs and the text that title must read as.
struct LabelledTitle {
    std::string label;
    bool hasTable = false;  // false: the encoding has no table here, and the label reads as before
    std::string bytes;
    std::string expected;
};

// Every label webencodings knows, except those of UTF-16, whose pages are no ASCII text a label
// could be found in. Each title holds the characters of `pool` that its encoding writes, less
// those the tables here are known to lack: EUC-JP's JIS X 0212 (codes after 0x8F) and Big5's
// ETEN rows 0xC6-0xC8 (kana and Cyrillic). A page read through the 936 table loses the
// characters GB18030 writes in four bytes, and a page whose encoding has no table here
// (iso-8859-10, -14, -16, x-user-defined, hz-gb-2312) reads as it did before labels were
// resolved: as windows-1252 when it is not UTF-8.
std::vector<LabelledTitle> labelledTitles(const std::string& pool) {
    static const std::string program =
        "import sys, webencodings\n"
        "pool = open(sys.argv[1], \"rb\").read().decode(\"utf-8\")\n"
        "untabled = {\"iso-8859-10\", \"iso-8859-14\", \"iso-8859-16\", \"x-user-defined\", \"hz-gb-2312\"}\n"
        "def written(codec, c):\n"
        "    try:\n"
        "        return codec.encode(c)[0]\n"
        "    except UnicodeError:\n"
        "        return None\n"
        "def held(name, code):\n"
        "    if code is None:\n"
        "        return False\n"
        "    if name == \"euc-jp\":\n"
        "        return code[0] != 0x8F\n"
        "    if name == \"big5\":\n"
        "        return not 0xC6 <= code[0] <= 0xC8\n"
        "    return True\n"
        "for label in sorted(webencodings.LABELS):\n"
        "    encoding = webencodings.lookup(label)\n"
        "    if encoding.name.startswith(\"utf-16\"):\n"
        "        continue\n"
        "    codec = encoding.codec_info\n"
        "    title = \"\".join(c for c in pool if held(encoding.name, written(codec, c)))\n"
        "    data = codec.encode(title)[0]\n"
        "    if encoding.name in untabled:\n"
        "        shown = data.decode(\"cp1252\", \"ignore\")\n"
        "    else:\n"
        "        shown = \"\".join(c for c in title if len(written(codec, c)) < 4 or encoding.name != \"gb18030\")\n"
        "    kind = b\"none\" if encoding.name in untabled else b\"table\"\n"
        "    fields = [label.encode(\"ascii\"), kind, data, shown.encode(\"utf-8\")]\n"
        "    sys.stdout.buffer.write(b\"\\t\".join(fields) + b\"\\n\")\n";
    std::vector<LabelledTitle> titles;
    for (const std::vector<std::string>& fields : pythonref::tabSeparatedRecords(pythonref::runOverBytes(program, pool))) {
        if (fields.size() != 4) {
            ADD_FAILURE() << "a line of the reference has " << fields.size() << " fields";
            continue;
        }
        titles.push_back({fields[0], fields[1] == "table", fields[2], fields[3]});
    }
    return titles;
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    return text;
}

std::string resolved(const char* base, const char* location) {
    StringBuffer out;
    HttpClient::resolveLocation(base, location, out);
    return out.getString();
}

}  // namespace

TEST(HttpClientLocation, ResolvesByRfc3986) {
    struct Case {
        const char* base;
        const char* location;
        const char* expected;
    } cases[] = {
        {"http://a.test", "/x/y", "http://a.test/x/y"},
        {"http://a.test/dir/page.html", "/root", "http://a.test/root"},
        {"http://a.test/dir/sub/page.html", "next.html", "http://a.test/dir/sub/next.html"},
        {"http://a.test/dir/page.html", "../up.html", "http://a.test/up.html"},
        {"http://a.test/dir/page.html?q=1", "?q=2", "http://a.test/dir/page.html?q=2"},
        {"http://a.test/dir/", "//b.test/z", "http://b.test/z"},
        {"http://a.test/", "https://b.test/", "https://b.test/"},
        {"http://a.test/", "HTTP://B.test/x", "HTTP://B.test/x"},
        {"http://a.test/a/b", "with space", "http://a.test/a/with%20space"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.base, c.location), c.expected) << c.base << " + " << c.location;
    EXPECT_EQ(resolved("no scheme", "/x"), "");
}

TEST(HttpClientGet, RefusesMediaUrlsBlankPagesAndLongUrlsBeforeConnecting) {
    struct Case {
        std::string url;
        bool ok;
        const char* entry;
    } cases[] = {
        {"http://127.0.0.1:1/VIDEO.MP4", false, "E:Does not support URLs with this file extension"},
        {"http://127.0.0.1:1/song.wma", false, "E:Does not support URLs with this file extension"},
        {"http://127.0.0.1:1/x?about:blank", true, "I:Skipping about:blank"},
        {"http://127.0.0.1:1/" + std::string(801 - 19, 'a'), false, "E:URL is longer than the maximum allowed length."},
        {"ftp://127.0.0.1/file", false, "E:Failed to parse URL"},
        {"http://user:secret@127.0.0.1:1/x.mp3", false, "D:url=http://127.0.0.1:1/x.mp3"},
    };
    for (const Case& c : cases) {
        HttpClient client;
        HttpControl control;
        HttpResult result;
        DataBuffer body;
        RecordingLog log;
        EXPECT_EQ(client.getUrl(c.url.c_str(), 0, true, control, body, result, log), c.ok) << c.url;
        EXPECT_TRUE(logged(log, c.entry)) << c.url;
        EXPECT_FALSE(client.isConnected());
        for (const std::string& entry : log.entries()) EXPECT_EQ(entry.find("secret"), std::string::npos) << entry;
    }
    // A media ending followed by a query is not refused (it fails later: nobody listens on port 1).
    EXPECT_FALSE(HttpClient::isRefusedMediaUrl("http://a.test/x.mp4?part=1"));
    EXPECT_TRUE(HttpClient::isRefusedMediaUrl("http://a.test/x.wmd"));
}

TEST(HttpClientGet, RequestTextsKeepTheirFieldOrder) {
    HttpControl control;
    StringBuffer text;
    HttpClient::buildGetRequest("/p?q=1", "a.test:8080", control, nullptr, nullptr, "", text);
    EXPECT_STREQ(text.getString(),
                 "GET /p?q=1 HTTP/1.1\r\nAccept: */*\r\nAccept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\n"
                 "Accept-Language: en-us,en;q=0.5\r\nUser-Agent: Tolvane/1.0.0 "
                 "(+https://www.fenwold.example/crawler)\r\nHost: a.test:8080\r\nConnection: Keep-Alive\r\n\r\n");

    control.extraHeaders.setFieldVerbatim("X-Extra", "1");
    control.sendHost = false;
    control.referer.setString("http://from.test/");
    HttpClient::buildGetRequest("/", "a.test", control, "\"tag\"", "ignored", "Basic eDp5", text);
    EXPECT_STREQ(text.getString(),
                 "GET / HTTP/1.1\r\nIf-None-Match: \"tag\"\r\nX-Extra: 1\r\nAccept: */*\r\n"
                 "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7\r\nAccept-Language: en-us,en;q=0.5\r\n"
                 "Referer: http://from.test/\r\nUser-Agent: Tolvane/1.0.0 (+https://www.fenwold.example/crawler)\r\n"
                 "Authorization: Basic eDp5\r\nConnection: Keep-Alive\r\n\r\n");

    HttpClient::buildGetRequestFirefox("/", "a.test", control, "", text);
    EXPECT_EQ(std::string(text.getString()).find("GET / HTTP/1.1\r\nHost: a.test\r\nUser-Agent: Mozilla/5.0"), 0u);
    EXPECT_NE(std::string(text.getString()).find("Accept-Encoding: gzip\r\n"), std::string::npos);
    HttpClient::buildGetRequestIe("/", "a.test", control, "", text);
    EXPECT_NE(std::string(text.getString()).find("Connection: Keep-Alive\r\nHost: a.test\r\n\r\n"), std::string::npos);
}

// The last line of defence: no request text is written with a line break in its target or its
// Host value, whichever header set is chosen.
TEST(HttpClientGet, RequestTextsRefuseLineBreaksInTargetAndHost) {
    struct Case {
        const char* target;
        const char* host;
        bool written;
    } const cases[] = {
        {"/p?q=1", "a.test:8080", true},
        {"/p\r\nX-Injected: 1", "a.test", false},
        {"/p\nX-Injected: 1", "a.test", false},
        {"/p\rX-Injected: 1", "a.test", false},
        {"/p", "a.test\r\nX-Injected: 1", false},
        {"/p", "a.test\nX-Injected: 1", false},
        {"/p", "a.test\r", false},
    };
    using Builder = bool (*)(const char*, const char*, HttpControl&, StringBuffer&);
    const std::pair<const char*, Builder> builders[] = {
        {"configurable",
         [](const char* t, const char* h, HttpControl& c, StringBuffer& o) {
             return HttpClient::buildGetRequest(t, h, c, nullptr, nullptr, "", o);
         }},
        {"first fixed set",
         [](const char* t, const char* h, HttpControl& c, StringBuffer& o) {
             return HttpClient::buildGetRequestIe(t, h, c, "", o);
         }},
        {"second fixed set",
         [](const char* t, const char* h, HttpControl& c, StringBuffer& o) {
             return HttpClient::buildGetRequestFirefox(t, h, c, "", o);
         }},
    };
    for (const auto& [setName, build] : builders) {
        for (const Case& c : cases) {
            HttpControl control;
            StringBuffer text("stale");
            EXPECT_EQ(build(c.target, c.host, control, text), c.written) << setName << ": " << c.target << c.host;
            if (!c.written) {
                EXPECT_EQ(text.getSize(), 0) << setName << ": " << c.target << c.host;
            }
            EXPECT_EQ(std::string(text.getString()).find("X-Injected"), std::string::npos) << setName;
        }
    }
    // An extra field that cannot stand on one line is not dropped silently with the others.
    HttpControl control;
    control.extraHeaders.setFieldVerbatim("X-Good", "1");
    control.extraHeaders.setField("X-Bad", "a\r\nX-Injected: 1");
    StringBuffer text("stale");
    EXPECT_FALSE(HttpClient::buildGetRequest("/", "a.test", control, nullptr, nullptr, "", text));
    EXPECT_EQ(text.getSize(), 0);
}

TEST(HttpClientGet, HostFieldNamesThePortOnlyWhenItIsNotTheSchemesDefault) {
    StringBuffer host;
    HttpClient::hostFieldFor("A.Test", 80, false, host);
    EXPECT_STREQ(host.getString(), "a.test");
    HttpClient::hostFieldFor("a.test", 443, true, host);
    EXPECT_STREQ(host.getString(), "a.test");
    HttpClient::hostFieldFor("a.test", 443, false, host);
    EXPECT_STREQ(host.getString(), "a.test:443");
    HttpClient::hostFieldFor("a.test", 8443, true, host);
    EXPECT_STREQ(host.getString(), "a.test:8443");
}

TEST(HttpControlCredentials, GoOnlyToTheOriginThatSuppliedThem) {
    HttpControl control;
    control.setCredentials("user", "pass", "A.test", 8080, false);
    StringBuffer value;
    HttpClient::authorizationFor(control, "a.TEST", 8080, false, value);
    EXPECT_STREQ(value.getString(), "Basic dXNlcjpwYXNz");
    struct Case {
        const char* host;
        int port;
        bool tls;
    } others[] = {{"b.test", 8080, false}, {"a.test", 80, false}, {"a.test", 8080, true}, {"a.test.evil", 8080, false}};
    for (const Case& c : others) {
        HttpClient::authorizationFor(control, c.host, c.port, c.tls, value);
        EXPECT_STREQ(value.getString(), "") << c.host << ":" << c.port;
    }
    control.password.clear();
    HttpClient::authorizationFor(control, "a.test", 8080, false, value);
    EXPECT_STREQ(value.getString(), "");
}

TEST(HttpConnPoolChoice, KeepsTenConnectionsLeastRecentlyUsedFirst) {
    HttpConnPool pool;
    HttpControl control;
    RecordingLog log;
    // Connections record their target when they are used; here each gets the host it was asked for.
    for (int i = 0; i < 11; ++i) {
        std::string host = "host" + std::to_string(i) + ".test";
        HttpClient* client = pool.getConnection(host.c_str(), 80, control, log);
        ASSERT_NE(client, nullptr);
        client->ensureConnected(control, host.c_str(), 80, false, log);  // fails: no such host
    }
    ASSERT_EQ(pool.getCount(), 10);
    EXPECT_STREQ(pool.connectionAt(0)->getHost().getString(), "host1.test");

    HttpClient* again = pool.getConnection("HOST3.TEST", 80, control, log);
    EXPECT_STREQ(again->getHost().getString(), "host3.test");
    EXPECT_EQ(pool.connectionAt(9), again);
    EXPECT_EQ(pool.getCount(), 10);
    EXPECT_NE(pool.getConnection("host3.test", 81, control, log), again);
}

// A URL that the fetch refuses leaves no credentials behind for the host that a looser reading
// would cut out of it, and takes no pooled connection.
TEST(HttpConnPoolRequest, RefusedUrlsStoreNoCredentialsAndTakeNoConnection) {
    for (const char* url : {"http://reader:secret@127.0.0.1%00/", "http://reader:secret@127.0.0.1 x/",
                            "http://reader:secret@127.0.0.1&x=1/", "ftp://reader:secret@127.0.0.1/"}) {
        SCOPED_TRACE(url);
        HttpConnPool pool;
        HttpControl control;
        DataBuffer body;
        HttpResult result;
        RecordingLog log;
        EXPECT_FALSE(pool.getUrl(url, control, body, result, log));
        EXPECT_FALSE(control.credentialsFor("127.0.0.1", 80, false));
        EXPECT_EQ(control.login.getSize(), 0);
        EXPECT_EQ(pool.getCount(), 0);
    }
}

TEST(HttpConnPoolRequest, NeedsADomain) {
    HttpMan http;
    ClsHttpRequest request;
    EXPECT_EQ(http.sendRequest(nullptr, 80, false, request), nullptr);
    StringBuffer text;
    http.getLog().getText(text);
    EXPECT_NE(std::string(text.getString()).find("No domain"), std::string::npos);
}

TEST(PageText, IsAlwaysUtf8WhateverThePageDeclares) {
    struct Case {
        const char* contentType;
        std::string body;
        std::string expected;
    } cases[] = {
        {"text/html; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"text/html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\xC0",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\xD0\x90"},
        {"text/html", "<meta charset=koi8-r>\xC1", "<meta charset=koi8-r>\xD0\xB0"},
        // Blanks around the '=' of the content's charset, and a quoted value (北京 in GBK).
        {"text/html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset= gbk\">\xB1\xB1\xBE\xA9",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset= gbk\">\xE5\x8C\x97\xE4\xBA\xAC"},
        {"text/html", "<meta http-equiv=\"Content-Type\" content='text/html; charset =\t\"GBK\"'>\xB1\xB1\xBE\xA9",
         "<meta http-equiv=\"Content-Type\" content='text/html; charset =\t\"GBK\"'>\xE5\x8C\x97\xE4\xBA\xAC"},
        {"text/html", "plain ascii", "plain ascii"},
        {"text/html", "already \xC3\xA9", "already \xC3\xA9"},
        // No charset anywhere and not UTF-8: read as windows-1252.
        {"text/html", "Br\xFC" "cke \x80", "Br\xC3\xBC" "cke \xE2\x82\xAC"},
        // Declared UTF-8 that is not: still handed on as valid UTF-8.
        {"text/html; charset=utf-8", "bad \xFF", "bad \xC3\xBF"},
        {"text/plain; charset=us-ascii", "ok", "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(pageText(c.contentType, c.body), c.expected) << c.body;
}

// A meta tag is found by reading the page as ASCII. Every name of the charset table in the meta
// tag of a 7-bit page: only the ISO-2022 charsets written in 7-bit bytes read it otherwise (their
// escape sequences below); under every other name, EBCDIC, UTF-7 and the IA5 variants among
// them, the page reads as written, "+", brackets, braces, backslash and tilde included.
TEST(PageText, OnlySevenBitIso2022NamesInAMetaTagChangeASevenBitPage) {
    const std::string text = "<title>C++ Tips + Tricks [2] {x} \\ ~</title>";
    const std::string japanese = "\x1b$BEl5~\x1b(B";        // ISO-2022-JP for the two kanji below
    const std::string korean = "\x1b$)C\x0e<-?o\x0f";       // ISO-2022-KR for the two syllables below
    int decoded = 0;
    for (const CharsetNameEntry& entry : charsetNameTable()) {
        SCOPED_TRACE(entry.name);
        const std::string meta = std::string("<meta charset=\"") + entry.name + "\">";
        const bool isJapanese = entry.codePage >= 50220 && entry.codePage <= 50222;
        const bool isKorean = entry.codePage == 50225;
        if (isJapanese) {
            EXPECT_EQ(pageText("text/html", meta + text + japanese), meta + text + "\xE6\x9D\xB1\xE4\xBA\xAC");
        } else if (isKorean) {
            EXPECT_EQ(pageText("text/html", meta + text + korean), meta + text + "\xEC\x84\x9C\xEC\x9A\xB8");
        } else {
            EXPECT_EQ(pageText("text/html", meta + text + japanese), meta + text + japanese);
        }
        decoded += isJapanese || isKorean;
    }
    EXPECT_EQ(decoded, 8) << "four ISO-2022-JP names and four ISO-2022-KR names";
}

// What decides before and after the labels: the UTF-8 byte-order mark on valid UTF-8 before any
// label; an EBCDIC meta tag never, on any page; a Content-Type label always.
TEST(PageText, TheByteOrderMarkAndLabelsThatCannotBeTrue) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string utf8 = "<title>Caf\xC3\xA9 Cr\xC3\xA8me</title>";
    const std::string latin = "<title>Caf\xE9 Cr\xE8me</title>";
    const std::string ebcdicMeta = "<meta charset=\"ebcdic-cp-us\">";
    const struct {
        const char* name;
        std::string contentType;
        std::string body;
        std::string expected;
    } cases[] = {
        {"mark under us-ascii", "text/html; charset=us-ascii", mark + utf8, mark + utf8},
        {"mark under iso-8859-1", "text/html; charset=iso-8859-1", mark + utf8, mark + utf8},
        {"mark under a windows-1252 meta tag", "text/html", mark + "<meta charset=windows-1252>" + utf8,
         mark + "<meta charset=windows-1252>" + utf8},
        {"mark under koi8-r", "text/html; charset=koi8-r", mark + utf8, mark + utf8},
        {"mark on bytes that are not UTF-8", "text/html; charset=us-ascii", mark + latin,
         "\xC3\xAF\xC2\xBB\xC2\xBF" + utf8},
        {"UTF-8 under an EBCDIC meta tag", "text/html", ebcdicMeta + utf8, ebcdicMeta + utf8},
        {"windows-1252 under an EBCDIC meta tag", "text/html", ebcdicMeta + latin, ebcdicMeta + utf8},
        {"EBCDIC in the Content-Type is honoured", "text/html; charset=ibm037", "\xC1\xC2\x4C", "AB<"},
        {"an IA5 page in the Content-Type is honoured", "text/html; charset=x-ia5-german", "[x]",
         "\xC3\x84x\xC3\x9C"},
    };
    for (const auto& c : cases) EXPECT_EQ(pageText(c.contentType, c.body), c.expected) << c.name;
}

// Every label of the Encoding Standard, in the Content-Type (in capitals) and in <meta charset>,
// on a page whose title is written in the label's encoding: the page reads through that
// encoding's table, so the title comes out as written (GB18030 without its four-byte codes), and
// iso-8859-8-i's labels read 0xAF, 0xFD and 0xFE as the macron and the direction marks, as
// iso-8859-8 does. The labels and the bytes come from Python's webencodings and codecs.
TEST(PageText, EveryLabelOfTheEncodingStandardReadsAsItsEncoding) {
    const std::string pool =
        "Caf\u00E9 \u00C6r\u00F8 \u0141\u00F3d\u017A \u015Al\u0105sk \u0162ar\u0103 \u0130stanbul \u011F\u0151\u0171 "
        "\u0100\u0112\u012A \u0160\u017D \u0152\u0153 \u2018q\u2019 \u201Cq\u201D \u2013 \u2026 "
        "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u041F\u0440\u0438\u0432\u0435\u0442 \u0490\u0491 "
        "\u05E9\u05DC\u05D5\u05DD \u00AF\u200E\u200F "
        "\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9\u05DA\u05DB\u05DC\u05DD\u05DE\u05DF"
        "\u05E0\u05E1\u05E2\u05E3\u05E4\u05E5\u05E6\u05E7\u05E8\u05E9\u05EA \u0645\u0631\u062D\u0628\u0627 \u0E44\u0E17\u0E22 "
        "\u5317\u4EAC\u5927\u5B66\u56FE\u4E66\u9986 \u6771\u4EAC\u306E\u56F3\u66F8\u9928 "
        "\u570B\u7ACB\u81FA\u7063\u5927\u5B78 \uC11C\uC6B8\uC758 \uB3C4\uC11C\uAD00 \u3400 \U0001F600 end";
    const std::vector<LabelledTitle> titles = labelledTitles(pool);
    int tabled = 0;
    int changed = 0;
    for (const LabelledTitle& t : titles) {
        SCOPED_TRACE(t.label);
        ASSERT_GT(t.expected.size(), 3u);
        const std::string head = "<html><head><title>";
        const std::string tail = "</title></head><body>" + t.bytes + "</body></html>\n";
        const std::string shown = "</title></head><body>" + t.expected + "</body></html>\n";
        EXPECT_EQ(pageText("text/html; charset=" + upperCase(t.label), head + t.bytes + tail),
                  head + t.expected + shown);
        const std::string meta = "<meta charset=\"" + t.label + "\">";
        EXPECT_EQ(pageText("text/html", meta + head + t.bytes + tail), meta + head + t.expected + shown);
        tabled += t.hasTable;
        changed += t.hasTable && t.bytes != t.expected;
    }
    EXPECT_GE(titles.size(), 200u) << "webencodings lists the Standard's labels";
    EXPECT_GE(tabled, 190);
    EXPECT_EQ(changed, tabled - 3) << "every title but UTF-8's is written in other bytes than UTF-8";
}

// A page of 7-bit bytes is handed on as received when the table it is read through reads every
// 7-bit byte as itself: windows-1252 for a charset without a table (HZ, and EUC-TW), 936 for
// GB18030. The same labels on 8-bit bytes say which table that is.
TEST(PageText, SevenBitPagesAreHandedOnWhenTheirTableReadsThemAsThemselves) {
    const std::string sevenBit = "<title>An older page ~{ ~} + [x]</title>";
    const std::string eightBit = "<title>\xB1\xB1\xBE\xA9</title>";
    const struct {
        const char* label;
        int sevenBitPage;
        int eightBitPage;
    } cases[] = {
        {"hz-gb-2312", 65001, 1252}, {"gb18030", 65001, 936}, {"GBK", 65001, 936},
        {"euc-tw", 65001, 1252},     {"x-iscii-de", 65001, 1252}, {"windows-1251", 65001, 1251},
        {"utf-7", 65000, 65000},     {"iso-2022-jp", 50220, 50220}, {"utf-16le", 1200, 1200},
    };
    for (const auto& c : cases) {
        const std::string contentType = std::string("text/html; charset=") + c.label;
        EXPECT_EQ(pageCodePage(contentType, sevenBit), c.sevenBitPage) << c.label;
        EXPECT_EQ(pageCodePage(contentType, eightBit), c.eightBitPage) << c.label;
        if (c.sevenBitPage == 65001) {
            EXPECT_EQ(pageText(contentType, sevenBit), sevenBit) << c.label;
        }
    }
}

TEST(ResponseCookies, DefaultToTheRequestHostAndMatchNamesIgnoringCase) {
    ClsHttpResponse response;
    response.setDomain("service.test");
    ASSERT_TRUE(response.getResult().header.parse(
        "HTTP/1.1 302 Found\r\nSet-Cookie: _USER=abc123; Path=/\r\nSet-Cookie: old=1; Max-Age=0\r\n"
        "Set-Cookie: wide=2; Domain=service.test\r\n\r\n"));
    XString value;
    EXPECT_TRUE(response.getCookieValue("_user", value));
    EXPECT_STREQ(value.getUtf8(), "abc123");
    EXPECT_FALSE(response.getCookieValue("old", value)) << "an expired cookie is no value";
    EXPECT_FALSE(response.getCookieValue("missing", value));
    EXPECT_EQ(response.getCookieCount(), 3);

    ClsHttpResponse none;
    none.setDomain("service.test");
    ASSERT_TRUE(none.getResult().header.parse("HTTP/1.1 200 OK\r\n\r\n"));
    EXPECT_FALSE(none.getCookieValue("_user", value));
}

// Connection is a list of options: a "close" among them ends the connection whatever its case
// and blanks, in any Connection field of the head; an HTTP/1.0 answer ends it unless the list
// holds keep-alive.
TEST(HttpClientConnection, AResponseEndsItsConnectionByTheOptionsItLists) {
    struct Case {
        const char* head;
        bool ends;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", false},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: CLOSE\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: Upgrade, close\r\nUpgrade: h2c\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: upgrade ,\t Close ,\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: Upgrade\r\nConnection: close\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n", false},
        {"HTTP/1.1 200 OK\r\nConnection: closed, x-close, close-later\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\n\r\n", true},
        {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nConnection: Upgrade, keep-alive\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive, close\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        HttpResponseHeader header;
        ASSERT_TRUE(header.parse(c.head)) << c.head;
        EXPECT_EQ(HttpClient::responseEndsConnection(header), c.ends) << c.head;
    }
}
