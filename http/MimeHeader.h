// MimeHeader.h: an ordered list of "Name: value" fields (MimeField), owned by the header.
//
// The fields of a request, of an HTTP response (inside HttpResponseHeader) and of a MIME part are
// each one of these. Names may repeat (Set-Cookie); lookups ignore ASCII case and find the first
// field of a name.
//
// Parsing reads header text from the network, so it is bounded: it looks at no more than
// kMaxHeaderBytes of text and keeps at most kMaxLines lines, and its time is linear in what it
// reads. Line ends may be CR LF or bare LF; the first empty line ends the header, so a body that
// follows never turns into fields.
//
// Writing out:
// - render(): MIME form, values encoded for a charset and folded (MimeField::render).
// - renderUnfolded(): HTTP form, each field on one line exactly as stored. A request header is
//   built with setFieldVerbatim() and renderUnfolded(); both refuse CR, LF and NUL.
// Neither leaves a CR LF after the last field.
#pragma once

#include <cstddef>

#include "core/ExtPtrArray.h"

class Charset;
class Cookie;
class MimeField;
class StringBuffer;

class MimeHeader {
public:
    static constexpr int kMaxLines = 1000;
    static constexpr int kMaxHeaderBytes = 256 * 1024;

    MimeHeader();
    MimeHeader(const MimeHeader&) = delete;
    MimeHeader& operator=(const MimeHeader&) = delete;
    virtual ~MimeHeader();

    // Deletes every field; the code page goes back to 0.
    void clear();

    // Replaces the content with the fields of the header text (null: just cleared). The text
    // may carry a body after the empty line that ends the header; it is not read. Continuation
    // lines (starting with space or TAB) are joined to their field without the line break and
    // the first blank; "From " lines are skipped; only the last Content-Type field is kept.
    // The header's charset is detected from encoded words or from its 8-bit bytes, and 8-bit
    // text is converted to UTF-8. False when the text is null or the header ran past
    // kMaxHeaderBytes or kMaxLines (the fields that fit are kept).
    bool parse(const char* text);
    // The same over `length` bytes (the text ends at a NUL before that).
    bool parse(const char* text, size_t length);

    // The charset detected by parse (0 = none); render uses it when given no charset.
    int getCodePage() const { return m_codePage; }

    int getFieldCount() const { return m_fields.getCount(); }
    // Null outside 0 .. count-1.
    const MimeField* getFieldAt(int index) const;

    // clear(), then a copy of each field of `other`, in order; the code page is copied too.
    // False when memory ran out (the fields copied so far stay).
    bool copyFrom(const MimeHeader& other);

    // Appends the field, which the header then owns (it is deleted right away when it cannot be
    // stored, and false returned). Null is ignored (true).
    bool addField(MimeField* field);

    bool hasField(const char* name) const;
    // Appends the value of the first field of that name to `out`; false when there is none.
    bool getField(const char* name, StringBuffer& out) const;
    // `out` is emptied, then receives the value of parameter `paramName` in the first field
    // `fieldName` ("charset" of "text/html; charset=\"UTF-8\"" is UTF-8, quotes removed).
    // False when the field or the parameter is missing.
    bool getFieldParam(const char* fieldName, const char* paramName, StringBuffer& out) const;

    // Deletes every field of that name; then, when the value is not null and not empty after
    // trimming, appends MimeField::set(name, value) at the end. False when memory ran out.
    bool setField(const char* name, const char* value);
    // The same with the field's name and value (copied as they are, not decoded again).
    bool setFieldFrom(const MimeField& field);
    // For request fields: as setField, but through MimeField::setVerbatim. False, with the
    // header unchanged, when the name is not an HTTP token or the value holds CR, LF or NUL.
    bool setFieldVerbatim(const char* name, const char* value);
    void removeField(const char* name);

    // Appends the fields in MIME form, one per line joined by CR LF, none after the last.
    // Fields whose name begins with `skipPrefix` (ASCII case ignored; null or empty skips none)
    // are left out. The charset is `charset` when it has a code page, else the header's own.
    // A field that cannot go on the wire (MimeField::isRenderable) is left out and the result
    // is false; what is appended is always safe to send.
    bool render(StringBuffer& out, const char* skipPrefix, const Charset& charset) const;
    // Appends the fields in HTTP form, each "Name: value" on one line, never folded or encoded,
    // joined by CR LF with none after the last. False, with nothing appended, when any field
    // that is not skipped has a name that is not an HTTP token or a value with CR, LF or NUL.
    bool renderUnfolded(StringBuffer& out, const char* skipPrefix) const;

    // Appends a new Cookie (the caller deletes them) for each Set-Cookie field (version 0) and
    // Set-Cookie2 field (version 1). A cookie that named no Domain gets `defaultDomain`, the
    // host the response came from, and is marked host-only (RFC 6265); without a default it is
    // dropped.
    void getCookies(ExtPtrArray& out, const char* defaultDomain) const;

    struct Lines;  // a header block split into lines (MimeHeader.cpp)

private:
    MimeField* fieldAt(int index) const;
    int findField(const char* name) const;
    void detectCodePage(const Lines& lines);
    void collectFields(const Lines& lines);
    void finishField(const StringBuffer& text);
    // Deletes every field of the new field's name, then appends it (or deletes it too when its
    // value is blank), as setField does.
    bool replaceField(MimeField* field);
    static bool isSkipped(const MimeField& field, const char* skipPrefix);
    static bool takeCookieDomain(Cookie& cookie, const char* defaultDomain);

    int m_codePage;
    ExtPtrArray m_fields;  // MimeField, owned
};
