// ServiceEndpoint.cpp: reading the service setting.
#include "control/ServiceEndpoint.h"

#include <cstdlib>

#include "http/UrlHelpers.h"
#include "http/UrlParts.h"

namespace {

const char* settingOrDefault() {
    const char* value = std::getenv(ServiceEndpoint::kSettingName);
    return value != nullptr && *value != '\0' ? value : ServiceEndpoint::kDefaultUrl;
}

// Only a scheme, a host and a port: credentials, a path, a query or a fragment in the setting
// would be silently dropped otherwise, and the requests would go somewhere the user did not say.
bool onlyOrigin(const UrlParts& parts, const char* url) {
    bool bareRoot = parts.path.getSize() == 0 || parts.path.equals("/");
    bool hasMarks = std::string(url).find_first_of("?#@") != std::string::npos;
    return bareRoot && !hasMarks && parts.user.getSize() == 0 && parts.password.getSize() == 0;
}

}  // namespace

ServiceEndpoint::ServiceEndpoint() { parse(settingOrDefault()); }

ServiceEndpoint::ServiceEndpoint(const char* url) { parse(url); }

void ServiceEndpoint::parse(const char* url) {
    UrlParts parts;
    if (url == nullptr || !parseHttpUrl(url, parts) || !onlyOrigin(parts, url)) return;
    m_tls = parts.scheme.equals("https");
    m_host = parts.host.getString();
    m_port = parts.port;
    m_hostText = m_host;
    if (m_port != (m_tls ? 443 : 80)) m_hostText += ":" + std::to_string(m_port);
    m_origin = std::string(m_tls ? "https" : "http") + "://" + m_hostText;
    m_valid = true;
}
