// Html.cpp: the tag lister and the href reader.
//
// The lister resumes behind each tag it takes, so a page is walked once. Quote runs do not
// reopen straight after a closing quote: a stray quote doubled by a careless page
// (href=""x"") then cannot swallow the rest of the page into one tag.
#include "markup/Html.h"

#include "core/ExtPtrArray.h"
#include "core/ParseEngine.h"
#include "core/TextHelpers.h"
#include "markup/HtmlHelp.h"

namespace {

bool startsWithAmpEntity(const char* p) {
    const char* entity = "&amp;";
    for (int i = 0; i < 5; ++i) {
        if (toUpperAscii(p[i]) != toUpperAscii(entity[i])) return false;
    }
    return true;
}

// Pages write "&" in a link's query as "&amp;"; the link means the plain char.
void decodeAmpersands(StringBuffer& value) {
    const char* text = value.getString();
    if (!findNoCase(text, "&amp;")) return;
    StringBuffer decoded;
    for (const char* p = text; *p != '\0'; ++p) {
        decoded.appendChar(*p);
        if (*p == '&' && startsWithAmpEntity(p)) p += 4;
    }
    value.setBuffer(decoded);
}

}  // namespace

void Html::setHtml(const StringBuffer& page) {
    m_html.setBuffer(page);
}

void Html::getTags(const char* name, bool clean, ExtPtrArray& out) const {
    if (!name) return;
    StringBuffer search("<");
    search.append(name);
    search.toLowerCase();
    search.appendChar(' ');
    ParseEngine engine(m_html.getString());
    while (engine.seekNoCase(search.getString())) {
        StringBuffer raw;
        engine.captureUntilCharOutsideQuotesNoReopen('>', raw);
        if (engine.currentChar() == '>') engine.setPosition(engine.getPosition() + 1);
        auto* item = new StringBuffer();
        if (clean) {
            HtmlHelp::cleanTag(raw.getString(), *item);
        } else {
            item->setBuffer(raw);
        }
        if (item->getSize() == 0 || out.append(item) == 0) delete item;
    }
}

void Html::getHrefs(ExtPtrArray& out) const {
    ExtPtrArray tags;
    getTags("a", true, tags);
    for (int i = 0; i < tags.getCount(); ++i) {
        auto* tag = static_cast<StringBuffer*>(tags.elementAt(i));
        auto* href = new StringBuffer();
        HtmlHelp::getAttributeValue(tag->getString(), "href", *href);
        decodeAmpersands(*href);
        if (href->getSize() == 0 || out.append(href) == 0) delete href;
    }
    tags.deleteAllObjects();
}
