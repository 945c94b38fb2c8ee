// MimeMessage2.h: a MIME message: header, body bytes, sub-parts and the charset of its text.
//
// In this library only its content-type table is in use: the multipart request builder asks a
// temporary instance for the Content-Type of a file part by the file name's extension.
#pragma once

#include "charset/Charset.h"
#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"
#include "http/MimeHeader.h"

class MimeMessage2 : public TolvaneObject {
public:
    MimeMessage2();
    MimeMessage2(const MimeMessage2&) = delete;
    MimeMessage2& operator=(const MimeMessage2&) = delete;
    ~MimeMessage2() override;

    // Empties every text, the header and the body, resets the charset, deletes the sub-parts
    // and clears the flags.
    void clear();

    // The content type filed under the extension (without its "."; ASCII case ignored), or
    // "application/octet-stream" for an extension the table does not hold.
    const char* contentTypeForExtension(const char* extension) const;

    // The number of rows in the table, a duplicate row or two included.
    static int contentTypeTableSize();

private:
    MimeHeader m_header;
    DataBuffer m_body;
    ExtPtrArray m_parts;  // MimeMessage2, owned
    Charset m_charset;
    StringBuffer m_contentType;
    StringBuffer m_boundary;
    StringBuffer m_disposition;
    StringBuffer m_fileName;
    StringBuffer m_name;
    StringBuffer m_transferEncoding;
    bool m_isMultipart;
    bool m_bodyEncoded;  // the body already holds its transfer encoding
};
