// MimeField.h: one "Name: value" field of a header.
//
// Request fields, the fields of an HTTP response and the header of a MIME part are all lists of
// these (MimeHeader). The value is kept as UTF-8 text with RFC 2047 encoded words already decoded
// and folding removed; writing it back out in a target charset, as encoded words with long lines
// folded by CR LF TAB, is the job of the encoding members below (HeaderValueEncoding.cpp).
//
// Two ways out:
// - render(): the MIME form, encoded in a charset and folded. Used for MIME parts and for
//   headers kept on disk.
// - renderUnfolded(): the HTTP form, "Name: value" exactly as stored, never folded or encoded.
//   HTTP requests are built with this, together with setVerbatim().
// Neither ever writes a CR, LF or NUL that belongs to a name or value: a field holding one is
// refused (false, nothing written). The only CR LF that render() writes is the CR LF TAB of
// folding.
#pragma once

#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

class Charset;
class Cookie;

class MimeField : public TolvaneObject {
public:
    // How encodeStructured and its steps write non-ASCII runs: RFC 2047 Q or B words.
    enum class WordMode { Q, B };

    MimeField();
    MimeField(const MimeField&) = delete;
    MimeField& operator=(const MimeField&) = delete;
    ~MimeField() override;

    // ---- Setting and reading ----

    // Stores the name and the value (null reads as empty), then decodes encoded words in the
    // value and removes folding (CR LF followed by one space or TAB). Names "User-Agent",
    // "Accept" and "Accept-Charset" (any case) mark the field known: its value is never folded.
    void set(const char* name, const char* value);

    // For HTTP requests: stores the value exactly as given, with nothing decoded or unfolded.
    // False, with the field unchanged, when the name is not an HTTP token (RFC 9110) or the
    // value holds CR, LF or NUL; a request built from such a caller value must fail.
    bool setVerbatim(const char* name, const char* value);

    // Reads one unfolded "Name: value" line. False (name and value empty) without a ':'. The name
    // is trimmed and its spaces, '<', '>', '"' and '\'' become '-'; the value is trimmed,
    // decoded and unfolded as by set(). Only "User-Agent" marks the field known here.
    bool parseLine(const char* line);

    const char* getName() const { return m_name.getString(); }
    const StringBuffer& getNameBuffer() const { return m_name; }
    // The UTF-8 value. Decoded encoded words may have put NUL bytes in it, so the buffer's size,
    // not the C text, is its length.
    const StringBuffer& getValueBuffer() const { return m_value; }
    const char* getValue() const { return m_value.getString(); }
    bool appendValueTo(StringBuffer& out) const;
    bool isKnownField() const { return m_knownField; }

    // A new field with the same name and value (the known-field flag is not copied); null when
    // memory ran out.
    MimeField* clone() const;
    // Copies name and value as they are (no second decoding); the known-field flag is cleared.
    bool copyFrom(const MimeField& other);

    // ---- Writing out ----

    // True when the field can go on the wire: the name is printable ASCII without ':' and
    // neither name nor value holds CR, LF or NUL.
    bool isRenderable() const;
    // Appends "Name: " and the value encoded in the charset (encodeValue), then trims the
    // whole of `out`; render into a fresh buffer. False, nothing appended, when !isRenderable().
    bool render(StringBuffer& out, const Charset& charset) const;
    // Appends "Name: value" as stored. False, nothing appended, when the name is not an HTTP
    // token or the value holds CR, LF or NUL.
    bool renderUnfolded(StringBuffer& out) const;

    // ---- Set-Cookie ----

    // Clears the cookie and fills it from this field's value: name=value pairs, Domain, Path,
    // Expires, Version, Max-Age, secure (with or without a value) and discard. A pair's value is
    // what stands between its '=' and the next ';', blanks trimmed, double quotes kept as
    // received. A ';' right after a backslash, or inside double quotes that a later part of the
    // value closes, starts nothing: the text from it up to the next ';' outside both is the
    // dropped rest of that value. A quote that nothing closes quotes nothing. Several pairs in
    // one field are all set. Max-Age of 0 or below marks the cookie expired at once; a Max-Age
    // or Version that is not a number is ignored. HttpOnly, SameSite, Priority and Partitioned
    // are attributes the jar does not use and never pairs; any other word is a pair.
    void parseSetCookie(Cookie& cookie) const;
    // The same, but the cookie's version is `version` unless a Version attribute overrides it.
    void parseSetCookie(Cookie& cookie, int version) const;

    // ---- Value encoding (HeaderValueEncoding.cpp) ----
    //
    // The value is UTF-8. 7-bit text is written as it is, folded after ';' (and after ',' in long
    // address lists) once a line passes 20 characters. Other text is converted to the charset and
    // written as Q words (single-byte pages) or B words (multi-byte pages), keeping the
    // "main; name=value" syntax of structured values (parameter values always quoted) and the
    // "<address>" parts of address lists unencoded. Text the charset cannot represent, and a
    // charset without a name, fall back to UTF-8 words, so a word never mislabels its bytes.

    // Appends the value in the charset to `out`, which already holds "Name: ".
    void encodeValue(StringBuffer& out, const Charset& charset, const StringBuffer& value) const;
    // Appends the bytes character by character, inserting CR LF TAB after ';' outside quotes
    // once the current line (counted from the length of `out`) is past 20 characters, and after
    // ',' likewise when the text is longer than 60 and holds '@' and ','. Known fields are
    // never folded.
    void foldValue(StringBuffer& out, const char* bytes, int count) const;

    // True when the code page's text goes in B words (Chinese, Japanese, Korean, Thai, Arabic,
    // UTF-16 and the 50001..64999 range), false for Q words.
    static bool isMultiByteGroup(int codePage);

private:
    void decodeAndUnfold();
    // One ';'-separated piece, up to its first ';': an attribute, a pair or nothing when blank.
    void applySetCookiePiece(Cookie& cookie, StringBuffer& piece) const;
    // False, the cookie untouched, when the name is no attribute: the piece is then a pair.
    bool applySetCookieAttribute(Cookie& cookie, const StringBuffer& name, const StringBuffer& value) const;

    void encodeSingleByte(StringBuffer& out, const Charset& charset, const StringBuffer& value) const;
    void encodeMultiByte(StringBuffer& out, const Charset& charset, const StringBuffer& value) const;
    // A structured value: an optional main part, then "; name=value" parameters.
    void encodeStructured(WordMode mode, const char* bytes, int count, const Charset& charset,
                          StringBuffer& out) const;
    // The parameters after the first ';', laid out on lines of at most about 64 characters.
    void encodeParams(WordMode mode, const char* bytes, int count, const Charset& charset, StringBuffer& out,
                      StringBuffer& line, StringBuffer& piece) const;
    void placePiece(StringBuffer& out, StringBuffer& line, StringBuffer& piece) const;
    void breakLine(StringBuffer& out, const StringBuffer& line, bool trimFirst) const;
    int encodeParamValue(WordMode mode, const char* bytes, int count, int begin, const Charset& charset,
                         StringBuffer& piece) const;
    // One run of text: plain when 7-bit, else words, keeping "<address>" parts plain.
    void encodeRun(WordMode mode, const char* bytes, int count, const Charset& charset, StringBuffer& out) const;
    int encodeAddress(WordMode mode, const char* bytes, int count, const Charset& charset, StringBuffer& out,
                      int start) const;
    bool isSpecialRun(const char* bytes, int count, int codePage) const;
    void encodeWords(WordMode mode, const char* bytes, int count, const Charset& charset,
                     StringBuffer& out) const;

    bool m_knownField;
    StringBuffer m_name;
    StringBuffer m_value;
};
