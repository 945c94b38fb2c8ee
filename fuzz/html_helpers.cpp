// The helpers that read a page's text without building a tree: title, meta values and charset,
// attribute values, the tag cleaner, tag lists, hrefs and absolute links, character references
// and the HTML parser's tag cutter, tag classifier and entity decoder. The input gives a base URL,
// a domain, a choice of attribute name and the page.
//
// Checked where exact: what a helper takes out of the page is no longer than the page (the
// cleaner at most four times as long: each of its rounds adds a blank, '=' and two quotes to at
// least one byte it reads); cutting only at ASCII bytes, the helpers keep UTF-8 text valid, and
// so does the reference decoder, whose output is never longer than its input; every link
// getUrls gives is http or https and, with a domain, inside it; a relative link is made
// absolute within 1999 characters or left as it was; and the second run of a helper
// on the same text gives the same answer.
#include <fuzzer/FuzzedDataProvider.h>
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "core/ClsStringArray.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "markup/CharacterReferences.h"
#include "markup/ClsHtmlUtil.h"
#include "markup/Html.h"
#include "markup/HtmlHelp.h"
#include "markup/HtmlParse.h"

namespace {

constexpr size_t kMaxPage = 32 * 1024;
constexpr size_t kMaxUrl = 256;
constexpr int kUtf8 = 65001;

const char* const kAttributeNames[] = {"href", "content", "name", "charset", "HTTP-EQUIV", "src", "a", "x"};
const char* const kTagNames[] = {"a", "meta", "img", "link", "A", "script"};
const char* const kMetaNames[] = {"description", "keywords", "content-type", "refresh", "robots"};
const int kCodePages[] = {kUtf8, 1252, 28591, 1251, 932};

void require(bool condition) {
    if (!condition) std::abort();
}

// A piece the page yields: bounded by the page and, for a UTF-8 page, UTF-8 itself.
void checkPiece(std::string_view piece, size_t pageLength, bool pageIsUtf8) {
    require(piece.size() <= pageLength);
    require(!pageIsUtf8 || fuzz::validUtf8(piece));
}

// The same helper twice on the same text gives the same answer.
template <typename Helper>
void checkHelper(Helper helper, size_t pageLength, bool pageIsUtf8) {
    StringBuffer first;
    StringBuffer second;
    helper(first);
    helper(second);
    require(fuzz::viewOf(first) == fuzz::viewOf(second));
    checkPiece(fuzz::viewOf(first), pageLength, pageIsUtf8);
}

void checkPageReaders(const StringBuffer& page, const char* metaName, bool utf8) {
    const size_t length = size_t(page.getSize());
    const char* text = page.getString();
    checkHelper([&](StringBuffer& out) { HtmlHelp::getTitle(text, out); }, length, utf8);
    checkHelper([&](StringBuffer& out) { HtmlHelp::getMetaDescription(page, out); }, length, utf8);
    checkHelper([&](StringBuffer& out) { HtmlHelp::getMetaKeywords(page, out); }, length, utf8);
    checkHelper([&](StringBuffer& out) { HtmlHelp::getMetaContent(text, metaName, out); }, length, utf8);
    checkHelper([&](StringBuffer& out) { HtmlHelp::getMetaCharset(page, out); }, length, utf8);
}

void checkTagHelpers(const StringBuffer& page, const char* attribute, bool utf8) {
    const size_t length = size_t(page.getSize());
    checkHelper([&](StringBuffer& out) { HtmlHelp::getAttributeValue(page.getString(), attribute, out); }, length,
                utf8);
    StringBuffer cleaned;
    HtmlHelp::cleanTag(page.getString(), cleaned);
    require(size_t(cleaned.getSize()) <= 4 * length + 8);
    require(!utf8 || fuzz::validUtf8(fuzz::viewOf(cleaned)));
}

void checkTagLists(const StringBuffer& page, const char* tagName, bool utf8) {
    const size_t length = size_t(page.getSize());
    Html html;
    html.setHtml(page);
    ExtPtrArray lists[3];
    html.getTags(tagName, false, lists[0]);
    html.getTags(tagName, true, lists[1]);
    html.getHrefs(lists[2]);
    for (ExtPtrArray& list : lists) {
        for (int i = 0; i < list.getCount(); ++i) {
            const auto* item = static_cast<const StringBuffer*>(list.elementAt(i));
            require(item->getSize() > 0);
            if (&list == &lists[1]) {
                require(size_t(item->getSize()) <= 4 * length + 8);
                require(!utf8 || fuzz::validUtf8(fuzz::viewOf(*item)));
            } else {
                checkPiece(fuzz::viewOf(*item), length, utf8);
            }
        }
        list.deleteAllObjects();
    }
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// A link that is not http or https is resolved, to at most 1999 characters, or left as it was.
void checkAbsoluteLinks(const std::string& baseUrl, const StringBuffer& page) {
    Html html;
    html.setHtml(page);
    ExtPtrArray hrefs;
    html.getHrefs(hrefs);
    for (int i = 0; i < hrefs.getCount() && i < 16; ++i) {
        const auto* href = static_cast<const StringBuffer*>(hrefs.elementAt(i));
        StringBuffer link(*href);
        const bool resolved = ClsHtmlUtil::makeAbsoluteUrl(link, baseUrl.c_str());
        const bool wasHttp = startsWithNoCase(fuzz::viewOf(*href), "http:") || startsWithNoCase(fuzz::viewOf(*href), "https:");
        if (!resolved || wasHttp) require(fuzz::viewOf(link) == fuzz::viewOf(*href));
        if (resolved && !wasHttp) require(link.getSize() <= 1999);
    }
    hrefs.deleteAllObjects();
}

void checkLinks(const std::string& baseUrl, const StringBuffer& page, const std::string& domain, bool utf8) {
    checkAbsoluteLinks(baseUrl, page);
    const bool inputsUtf8 = utf8 && fuzz::validUtf8(baseUrl);
    const char* const domains[] = {nullptr, domain.c_str()};
    for (const char* wanted : domains) {
        ClsStringArray links;
        ClsHtmlUtil::getUrls(baseUrl.c_str(), page, links, wanted);
        for (int i = 0; i < links.getCount(); ++i) {
            const std::string_view link = links.getString(i);
            require(startsWithNoCase(link, "http:") || startsWithNoCase(link, "https:"));
            require(wanted == nullptr || ClsHtmlUtil::hostInDomain(link.data(), wanted));
            require(!inputsUtf8 || fuzz::validUtf8(link));
        }
    }
}

void checkReferences(const StringBuffer& page, bool utf8) {
    StringBuffer decoded(page);
    CharacterReferences::decodeInPlace(decoded);
    require(decoded.getSize() <= page.getSize());
    require(!utf8 || fuzz::validUtf8(fuzz::viewOf(decoded)));
}

void checkParserPieces(const StringBuffer& page, int codePage, bool utf8) {
    const char* text = page.getString();
    int tags = 0;
    for (const char* at = std::strchr(text, '<'); at != nullptr && tags < 64; at = std::strchr(at + 1, '<'), ++tags) {
        for (const bool raw : {false, true}) {
            StringBuffer tag;
            const char* after = HtmlParse::scanTag(at, tag, raw);
            if (after == nullptr) {
                require(tag.getSize() == 0);
                continue;
            }
            require(tag.getSize() == after - at && after[-1] == '>');
            int kind = -1;
            StringBuffer name;
            const int code = HtmlParse::tagCode(tag, kind, name);
            require(code == HtmlParse::kNotATag || (kind >= HtmlParse::kStartTag && kind <= HtmlParse::kEmptyTag));
        }
    }
    StringBuffer decoded(page);
    bool flag = false;
    HtmlParse::decodeText(decoded, codePage, flag);
    require(codePage != kUtf8 || !utf8 || fuzz::validUtf8(fuzz::viewOf(decoded)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const uint8_t choice = input.ConsumeIntegral<uint8_t>();
    const std::string baseUrl = input.ConsumeRandomLengthString(kMaxUrl);
    const std::string domain = input.ConsumeRandomLengthString(64);
    const std::string pageText = input.ConsumeRandomLengthString(kMaxPage);
    // The helpers read C strings: the page is what comes before its first NUL.
    const StringBuffer page(pageText.c_str());
    const bool utf8 = fuzz::validUtf8(fuzz::viewOf(page));

    checkPageReaders(page, kMetaNames[choice % std::size(kMetaNames)], utf8);
    checkTagHelpers(page, kAttributeNames[choice % std::size(kAttributeNames)], utf8);
    checkTagLists(page, kTagNames[choice % std::size(kTagNames)], utf8);
    checkLinks(baseUrl, page, domain, utf8);
    checkReferences(page, utf8);
    checkParserPieces(page, kCodePages[choice % std::size(kCodePages)], utf8);
    return 0;
}
