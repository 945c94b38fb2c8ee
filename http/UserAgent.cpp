// UserAgent.cpp: the default User-Agent text.
//
// The default names an old desktop browser because the services this library talks to were
// written for one and some still choose their pages by it.
#include "http/UserAgent.h"

UserAgent::UserAgent() {
    reset();
}

UserAgent::~UserAgent() = default;

void UserAgent::reset() {
    m_product.setString("Mozilla");
    m_version.setString("4.0");
    m_comment.clear();
    m_extension.clear();
    m_userAgent.setString("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
}

void UserAgent::setUserAgent(const char* text) {
    m_userAgent.setString(text);
}
