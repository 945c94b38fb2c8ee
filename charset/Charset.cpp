// Charset.cpp: the setters of Charset, over the lookups of CharsetNames.
#include "charset/Charset.h"

#include <cstring>

#include "charset/CharsetNames.h"
#include "core/TextHelpers.h"
#include "platform/CodePages.h"

namespace {

// Stops at the first NUL of either text, so the two match only when they also end together: "ANSI"
// matches "ansi", while "ansi2" does not.
bool equalsIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (toUpperAscii(*a) != toUpperAscii(*b)) return false;
    return *a == *b;
}

}  // namespace

Charset::Charset() : m_codePage(0) {}

Charset::~Charset() = default;

void Charset::copyFrom(const Charset& other) {
    if (&other == this) return;
    assign(other.m_codePage, other.m_name.getString());
}

void Charset::clear() { assign(0, nullptr); }

void Charset::setByCodePage(int codePage) {
    const char* canonical = canonicalCharsetName(codePage);
    // Pages without a row, and rows such as 709 or 50000 whose canonical name is null, clear
    // rather than keep a page that has no name.
    if (canonical == nullptr) {
        clear();
        return;
    }
    assign(codePage, canonical);
}

void Charset::setByName(const char* name) {
    if (name == nullptr) return;
    // Compared exactly, so "Default" misses here and goes on to the table, and "X-User-Defined"
    // resolves there to 50000 with an empty name.
    if (std::strcmp(name, "default") == 0 || std::strcmp(name, "x-user-defined") == 0) {
        clear();
    } else if (equalsIgnoringAsciiCase(name, "ansi")) {
        setByCodePage(platform::ansiCodePage());
    } else if (equalsIgnoringAsciiCase(name, "oem")) {
        setByCodePage(platform::oemCodePage());
    } else {
        int codePage = charsetNameToCodePage(name);
        assign(codePage, codePage == 0 ? nullptr : canonicalCharsetName(codePage));
    }
}

void Charset::assign(int codePage, const char* canonicalName) {
    // The name is set before the page so that a name that cannot be stored leaves no page
    // without its name.
    if (!m_name.setString(canonicalName != nullptr ? canonicalName : "")) {
        m_name.clear();
        // A name that cannot be stored also drops the page, so the pair reads as no charset.
        codePage = 0;
    }
    m_codePage = codePage;
    m_name.shrinkToFit();
}

int codePageOfPageLabel(const char* label) {
    const int labelled = charsetLabelToCodePage(label);
    // Labels are tried before names: "iso-8859-9" gives 1254 here, though setByName alone would
    // give 28599.
    if (labelled != 0) return labelled;
    Charset charset;
    charset.setByName(label);
    return charset.getCodePage() > 0 ? charset.getCodePage() : 0;
}
