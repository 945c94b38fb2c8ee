// ClsCrypt.h: the crypt component, which turns a text into the compressed-string text and back.
//
// The compressed-string text is the whole compressed buffer of TolvaneBzip2 (header included)
// made from the text's bytes in the component's charset, written as printable text by the
// component's encoding mode. Nothing in the text records the charset or the mode, so a reader
// must use the writer's settings; the defaults (ANSI code page, base64) are what every caller in
// the system uses. The algorithm setting is kept for callers that set it and is not read by the
// compressing operations.
#pragma once
#include <cstdint>

#include "charset/Charset.h"
#include "core/ClsBase.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "core/XString.h"

class ClsCrypt : public ClsBase {
public:
    // Algorithm codes.
    static constexpr int32_t kAlgorithmPki = 1;
    static constexpr int32_t kAlgorithmAes = 2;
    static constexpr int32_t kAlgorithmBlowfish = 3;
    static constexpr int32_t kAlgorithmTwofish = 4;
    static constexpr int32_t kAlgorithmNone = 5;

    // Encoding modes; any other value encodes to nothing and decodes to no bytes.
    static constexpr int32_t kEncodingBase64 = 1;
    static constexpr int32_t kEncodingQuotedPrintable = 2;
    static constexpr int32_t kEncodingHex = 3;
    static constexpr int32_t kEncodingUrlForm = 4;

    ClsCrypt();
    ~ClsCrypt() override;

    // The name is matched with "-" removed, blanks trimmed and letters lower-cased; a name that
    // is not known (an empty one included) selects AES. The canonical name is not changed.
    void setAlgorithm(const char* name);
    int32_t getAlgorithmCode() const { return m_algorithmCode; }
    const char* getAlgorithmName() const { return m_algorithmName.getString(); }

    int32_t getEncodingMode() const { return m_encodingMode; }
    void setEncodingMode(int32_t mode) { m_encodingMode = mode; }
    const Charset& getCharset() const { return m_charset; }
    void setCharset(const Charset& charset) { m_charset.copyFrom(charset); }

    // `out` receives the compressed-string text of `text`. Characters the charset cannot hold
    // are dropped. An empty text gives an empty text; with an unknown encoding mode `out` is left
    // as it was.
    void compressString(const XString& text, XString& out);
    // `out` receives the text. False, with `out` empty, when `encoded` is not a compressed-string
    // text of these settings (its encoding does not decode, or the bytes are not a compressed
    // buffer whose stream decodes) or memory runs out. An empty text decodes to an empty text.
    bool decompressString(const XString& encoded, XString& out);

    // A new buffer (the caller deletes it) holding the compressed buffer of `in`; null only when
    // memory for it cannot be had.
    DataBuffer* compressBytes(const DataBuffer& in);
    // A new buffer (the caller deletes it) holding the uncompressed bytes of `in`; null when `in`
    // is not a compressed buffer, its stream does not decode, or memory cannot be had. An empty
    // `in` gives an empty buffer.
    DataBuffer* decompressBytes(const DataBuffer& in);

    // `out` is set to the printable text of `bytes` (an empty text for no bytes); an unknown mode
    // leaves it as it was.
    void encodeByEncodingMode(const DataBuffer& bytes, XString& out);
    // Appends the bytes of `text` (read as UTF-8). False, with nothing appended, when the text
    // is not valid base64 in mode 1 or memory runs out; the other decoders take any text.
    bool decodeByEncodingMode(const XString& text, DataBuffer& out);

private:
    void setAlgorithmNameFromCode();
    bool isKnownEncodingMode() const;

    int32_t m_algorithmCode;
    StringBuffer m_algorithmName;
    int32_t m_encodingMode;
    Charset m_charset;
};
