// ContentCoding.h: the transfer codings of the library: base64, quoted-printable and the encoded
// words of header values.
//
// The crypt component and the cipher helpers keep their text forms in base64 or quoted-printable,
// the HTTP code sends credentials in base64, and the code-page tables are stored as base64 text
// that is read with the lenient decoder. The encoded words of mail and HTTP headers (RFC 2047),
// which build on these codings, belong to this class as well and sit in their own section below.
//
// An object holds only the line length of the quoted-printable encoder; create one on the stack
// around each use. Nothing here logs and nothing throws: failures are the boolean or null results
// documented with each operation. Byte counts are 64-bit so that any caller's size fits without
// truncation; a negative count does nothing and reports failure.
#pragma once
#include <cstdint>

class StringBuffer;
class DataBuffer;

class ContentCoding {
public:
    static constexpr int32_t kDefaultLineLength = 72;

    ContentCoding();
    virtual ~ContentCoding();

    // Characters on an output line of the quoted-printable encoder before it writes a soft break;
    // also read by estimateEncodedSize.
    int32_t lineLength;

    // ---- Base64 (RFC 4648 alphabet, '=' padding, never any line breaks in the output) ----

    // Appends the padded base64 text of the bytes. Nothing is appended for null bytes or count 0
    // (true). False, with `out` as it was, when the text would not fit the buffer.
    bool encodeBase64(const void* bytes, int64_t count, StringBuffer& out);

    // The same text in a new malloc'd, NUL-terminated block that the caller frees with free();
    // `length` (optional) receives the text length. Null bytes or count 0 give an empty text.
    // Null for a negative count or when no memory is left.
    char* encodeBase64Block(const void* bytes, int64_t count, int64_t* length = nullptr);

    // Strict decoding. '=' or NUL ends the text (padding is not checked), TAB, LF, CR and space
    // are skipped, bits left over at the end are dropped. On success the content of `out` is
    // replaced by the decoded bytes; null or empty text succeeds with `out` emptied. A character
    // outside the alphabet fails the call and leaves `out` untouched.
    bool decodeBase64(const char* text, int64_t count, DataBuffer& out);

    // Like decodeBase64, but a character outside the alphabet counts as '+'. Returns a new
    // malloc'd block (free it with free()) and stores its length in `byteCount` (optional);
    // null with length 0 for null or empty text, or when no memory is left.
    unsigned char* decodeBase64Lenient(const char* text, int64_t count, uint32_t* byteCount);

    // Capacity hint for the encoded text of `count` bytes: a = (5 * count + 10) / 3, then
    // 2a / lineLength + a + 3. Never less than the base64 text needs.
    int64_t estimateEncodedSize(int64_t count) const;

    // ---- Quoted-printable ----

    // Appends the quoted-printable text of the bytes: CR LF pairs stay line breaks, everything
    // that is not printable ASCII is written as =XY, a leading '.' or "From " is escaped, as is
    // an 'F' right after an escaped 0xFF (the decoder would read "=FFFFFFXY" as one byte), and
    // a soft break "=\r\n" is written once a line reaches lineLength characters. False, with
    // `out` as it was, when the text would not fit the buffer.
    bool encodeQuotedPrintable(const void* bytes, int64_t count, StringBuffer& out);

    // Decodes the text up to its first NUL; every line that ended in LF ends in CR LF in the
    // output. Replaces the content of `out` and returns true; false (with `out` untouched) for
    // null or empty text, or when no memory is left.
    bool decodeQuotedPrintable(const char* text, int64_t count, DataBuffer& out);

    // ---- Encoded words (RFC 2047) ----
    //
    // "=?charset?Q?text?=" and "=?charset?B?text?=" carry header values in any charset. The
    // charset name is written as the caller gives it; the encoders do not check it.

    // Appends the text (in the named charset) as Q encoded-words. Up to 34 bytes make one word;
    // a longer text is cut into pieces of 17 UTF-16 units (16 where the 17th would split a
    // surrogate pair), each converted back to the charset (UTF-8 when the name is unknown) and
    // written as its own word, the words separated by CR LF TAB. Nothing for null text or count 0.
    // False, with `out` as it was, when the output cannot grow.
    bool encodeHeaderQ(const void* bytes, int64_t count, const char* charsetName, StringBuffer& out);
    // The same with B words: one word up to 23 bytes, else pieces of 12 UTF-16 units.
    bool encodeHeaderB(const void* bytes, int64_t count, const char* charsetName, StringBuffer& out);

    // Replaces the text by the same text with every encoded word decoded to UTF-8. Words in a
    // known charset are converted; words in an unknown one (or in "utf-8", or "8bit", which is
    // read as UTF-8) keep their decoded bytes. Blanks (space, TAB, CR, LF) between two words
    // are dropped. A "=?" that does not start a complete word stops decoding: it and the rest of
    // the text are kept as they are. False, with the text as it was, when no memory is left.
    bool decodeEncodedWords(StringBuffer& text);

    // The steps of the above, usable on their own.

    // Appends the Q form of the bytes: space becomes '_', printable ASCII other than '=', '?'
    // and '_' stays, every other byte becomes '=' and two upper-case hex digits.
    bool encodeQText(const void* bytes, int64_t count, StringBuffer& out);
    // Appends the bytes of a Q text: '_' is a space, "=XY" (upper-case hex only) a byte, a '='
    // without two such digits stays '='; printable ASCII and 0xA0-0xFF stay, and every other
    // byte (controls, space, '?', 0x7F-0x9F) is dropped.
    bool decodeQText(const char* text, int64_t count, DataBuffer& out);
    // Append one word of the whole text; nothing (true) for empty text or a null charset name.
    bool encodeWordQ(const void* bytes, int64_t count, const char* charsetName, StringBuffer& out);
    bool encodeWordB(const void* bytes, int64_t count, const char* charsetName, StringBuffer& out);

private:
    // The strict decoder's work: fills `decoded` (an empty buffer that does not hold the text)
    // or fails on a character outside the alphabet, leaving it empty.
    bool decodeBase64Strict(const char* text, int64_t count, DataBuffer& decoded);
    // Decodes `count` bytes (no NUL among them) into `decoded`, as for decodeBase64Strict.
    bool decodeQuotedPrintableBlock(const char* text, uint64_t count, DataBuffer& decoded);
};
