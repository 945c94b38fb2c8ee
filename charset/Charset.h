// Charset.h: the encoding of a text, carried as a code page number and its canonical name.
//
// The crypt component, the HTTP and MIME code, the XML and HTML code and the service client keep
// one of these for each text whose encoding they must remember. Names resolve through the table
// of CharsetNames.h; "ansi" and "oem" stand for the process's ANSI and OEM code pages.
//
// Invariant: code page 0 means no charset and goes with an empty name; a non-zero page has its
// canonical name, or an empty name for the pages the table gives none.
#pragma once
#include <cstdint>

#include "core/StringBuffer.h"

class Charset {
public:
    Charset();  // no charset: page 0, empty name
    Charset(const Charset& other) = default;
    Charset& operator=(const Charset& other) = default;
    virtual ~Charset();

    void copyFrom(const Charset& other);

    const char* getName() const { return m_name.getString(); }  // empty text when none
    int getCodePage() const { return m_codePage; }

    void clear();
    // A page with a canonical name is taken with that name; any other page clears.
    void setByCodePage(int codePage);
    // Null changes nothing. The special names are matched on the text exactly as passed:
    // "default" and "x-user-defined" clear, "ansi" and "oem" (any case) take the process's
    // pages; everything else resolves through the table, and an unknown name clears. A page
    // reached by name is kept even when it has no canonical name.
    void setByName(const char* name);

private:
    // Takes the page with the given name text (null for none). The name's storage is kept
    // no larger than the text, since many of these live for a long time.
    void assign(int codePage, const char* canonicalName);

    StringBuffer m_name;
    int32_t m_codePage;
};

// The code page of a web page's charset label, for its text and its tags alike: a label of the
// Encoding Standard names the encoding it gives there, as browsers resolve it (cp1251 is
// windows-1251, iso-8859-9 windows-1254); any other label is looked up as a charset name, as
// setByName does. 0 for null and for a label neither knows.
int codePageOfPageLabel(const char* label);
