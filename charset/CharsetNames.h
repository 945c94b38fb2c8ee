// CharsetNames.h: charset names ("utf-8", "iso-8859-1", "shift_jis") to Windows code pages and back.
//
// Text on the wire and in files names its encoding by a charset name, while the conversion hub
// works on code page numbers. One fixed table answers both ways: every name that resolves, with
// its page, and every page with its canonical name (some pages have none). The table is built at
// compile time, so lookups need no initialisation and are safe from any thread; the HTTP and HTML
// code call them once per document or header.
//
// A name is normalised before it is looked up: blanks (space, TAB, LF, CR, 0xA0) go at both ends,
// the text is lower-cased and '_' becomes '-'; what is left must equal a table name exactly, and
// fewer than three characters never resolve.
//
// The same table also holds, per page, the labels by which the WHATWG Encoding Standard names the
// page's encoding, as browsers resolve a web page's label: those are compared after
// ASCII blanks (space, TAB, LF, FF, CR) go at both ends and ASCII letters are lower-cased, and
// nothing else.
#pragma once
#include <span>

class StringBuffer;

// One name of the table, in normalised form, and the page it resolves to.
struct CharsetNameEntry {
    const char* name;
    int codePage;
};

// One page of the table; `canonicalName` is null for a page without one.
struct CharsetPageEntry {
    int codePage;
    const char* canonicalName;
};

// The code page of the normalised name; 0 for null, for a name shorter than three characters
// after normalisation and for a name not in the table.
int charsetNameToCodePage(const char* name);

// True when charsetNameToCodePage gives a page.
bool isKnownCharset(const char* name);

// The code page of the encoding that the label names in the Encoding Standard, as browsers
// resolve a web page's label (cp1251 and x-cp1251 are windows-1251, iso-8859-9 is windows-1254,
// gb18030 is 54936); 0 for null and for a label the Standard does not give or whose encoding has
// no table here.
int charsetLabelToCodePage(const char* label);

// Clears `out`, then appends the canonical name of the page. False, with `out` left empty, for a
// page without a canonical name (or one the table does not hold).
bool codePageToCharsetName(int codePage, StringBuffer& out);

// The canonical name of the page as constant text, or null; for callers that only compare it.
const char* canonicalCharsetName(int codePage);

// The whole table: every resolving name sorted by name, every label sorted by label, and every
// page sorted by number.
std::span<const CharsetNameEntry> charsetNameTable();
std::span<const CharsetNameEntry> charsetLabelTable();
std::span<const CharsetPageEntry> charsetPageTable();
