// UserAgent.h: the User-Agent text that the HTTP component sends, with its parts.
//
// The component keeps one and writes getUserAgent() into each request's User-Agent field. The
// full text is what goes on the wire; the product and version are kept beside it for callers
// that ask for them.
#pragma once

#include "core/StringBuffer.h"

class UserAgent {
public:
    UserAgent();  // reset()
    UserAgent(const UserAgent&) = delete;
    UserAgent& operator=(const UserAgent&) = delete;
    virtual ~UserAgent();

    // Product "Mozilla", version "4.0", no further parts, and the full text
    // "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)".
    void reset();

    const char* getUserAgent() const { return m_userAgent.getString(); }
    const char* getProduct() const { return m_product.getString(); }
    const char* getVersion() const { return m_version.getString(); }
    const char* getComment() const { return m_comment.getString(); }
    const char* getExtension() const { return m_extension.getString(); }

    // Replaces the full text; the parts stay as they were.
    void setUserAgent(const char* text);

private:
    StringBuffer m_userAgent;
    StringBuffer m_product;
    StringBuffer m_version;
    StringBuffer m_comment;
    StringBuffer m_extension;
};
