// MIME header blocks with cookies: parsed into fields, rendered in a charset the input picks, and
// parsed again; the Set-Cookie fields read into cookies as a response and a cookie jar use them.
// A rendered header holds only folds as line breaks and reads back to the same field names; in
// a charset that holds every character (UTF-8, Latin-1) the values come back too. A Cookie line
// never carries a control byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "charset/Charset.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "fuzz/FuzzSupport.h"
#include "http/ClsHttpResponse.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "http/MimeField.h"
#include "http/MimeHeader.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

// 0 = the header's own charset. Shift_JIS, Big5, GB2312, EUC-KR and UTF-16 take the multi-byte
// path, where an empty value once read through a missing buffer.
constexpr int kCodePages[] = {0, 65001, 28591, 1252, 28592, 932, 950, 936, 949, 1200, 20127, 874, 1256};

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields fieldsOf(const MimeHeader& header) {
    Fields fields;
    for (int i = 0; i < header.getFieldCount(); ++i) {
        const MimeField* field = header.getFieldAt(i);
        const StringBuffer& value = field->getValueBuffer();
        fields.emplace_back(field->getName(), std::string(value.getString(), value.getSize()));
    }
    return fields;
}

bool is7bit(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Values come back exactly when nothing in them reads as an encoded word on the way back, the
// charset represents every character as itself, and text that goes out in encoded words has none
// of the structure (parameters, addresses, quotes) that the encoder lays out in its own way.
bool valuesSurvive(const Fields& fields, int codePage) {
    if (codePage != 65001 && codePage != 28591) return false;
    for (const auto& field : fields) {
        const std::string& value = field.second;
        if (value.find("=?") != std::string::npos || !fuzz::validUtf8(value)) return false;
        // Blanks at either end are not part of a field's value once it is read again (an
        // encoded word that decodes to nothing can leave one behind).
        if (!value.empty() && (std::strchr(" \t", value.front()) || std::strchr(" \t", value.back()))) return false;
        if (!is7bit(value) && value.find_first_of(";<>\"(),") != std::string::npos) return false;
    }
    return true;
}

// Line breaks are CR LF only, and each line is a field ("Name: ...") or a fold (a blank first):
// no value can start a line of its own.
void checkLines(const StringBuffer& rendered) {
    const std::string text(rendered.getString(), rendered.getSize());
    if (text.find('\0') != std::string::npos) std::abort();
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find("\r\n", begin);
        const std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();
        const bool fold = !line.empty() && (line[0] == '\t' || line[0] == ' ');
        if (!fold && begin < text.size() && line.find(':') == std::string::npos) std::abort();
        if (end == std::string::npos) return;
        begin = end + 2;
    }
}

void checkRenderParsesBack(const MimeHeader& header, int codePage) {
    Charset charset;
    charset.setByCodePage(codePage);
    StringBuffer rendered;
    const bool complete = header.render(rendered, nullptr, charset);
    StringBuffer unfolded;
    header.renderUnfolded(unfolded, nullptr);
    checkLines(rendered);
    checkLines(unfolded);
    if (!complete) return;
    const Fields original = fieldsOf(header);
    MimeHeader back;
    // Folding adds lines, so a block near the line bound may not fit again.
    if (!back.parse(rendered.getString())) return;
    const Fields again = fieldsOf(back);
    if (again.size() != original.size()) std::abort();
    for (size_t i = 0; i < original.size(); ++i) {
        if (again[i].first != original[i].first) std::abort();
    }
    const int used = codePage != 0 ? charset.getCodePage() : header.getCodePage();
    if (valuesSurvive(original, used) && again != original) std::abort();
}

void checkCookieLine(const CookieJar& jar, const char* host, const char* path, bool tls) {
    StringBuffer line;
    jar.getCookieHeader(host, path, tls, line);
    for (int i = 0; i < line.getSize(); ++i) {
        const auto c = static_cast<unsigned char>(line.getString()[i]);
        if (c < 0x20 || c == 0x7F) std::abort();
    }
}

void useCookies(const std::string& block) {
    ClsHttpResponse response;
    response.setDomain("www.example.com");
    const std::string head = "HTTP/1.1 200 OK\r\n" + block;
    response.getResult().header.parse(head.c_str());
    const int count = response.getCookieCount();
    ExtPtrArray cookies;
    response.getResult().header.getCookies(cookies, "www.example.com");
    if (cookies.getCount() != count) std::abort();
    CookieJar jar;
    XString value;
    for (int i = 0; i < cookies.getCount(); ++i) {
        auto* cookie = static_cast<Cookie*>(cookies.elementAt(i));
        StringBuffer name;
        if (cookie->getPairName(0, name)) response.getCookieValue(name.getString(), value);
        cookie->matches("www.example.com", "/a/b");
        jar.addCookie(cookie);
    }
    cookies.removeAll();
    for (const char* host : {"www.example.com", "example.com", "a.www.example.com", "127.0.0.1"}) {
        checkCookieLine(jar, host, "/", false);
        checkCookieLine(jar, host, "/docs/x", true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    FuzzedDataProvider input(data, size);
    const int codePage = input.PickValueInArray(kCodePages);
    const std::string block = input.ConsumeRemainingBytesAsString();

    MimeHeader header;
    header.parse(block.c_str());
    checkRenderParsesBack(header, codePage);
    useCookies(block);
    return 0;
}
