// ServiceEndpoint.h: where the bookmarking service is, from the setting QUILLMARK_SERVICE_URL.
//
// The setting names a scheme (http or https), a host and an optional port, nothing more; it
// defaults to https://bookmarks.fenwold.example. Requests go to that host and port, over TLS when
// the scheme is https, and the Referer values the client sends begin with origin(): the scheme,
// "://" and the host text (with ":port" when the port is not the scheme's default), the same
// host text the HTTP layer puts in Host. A setting that is not such a URL leaves the endpoint
// invalid, and the client then sends nothing rather than guess another address.
#pragma once

#include <string>

class ServiceEndpoint {
public:
    static constexpr const char* kSettingName = "QUILLMARK_SERVICE_URL";
    static constexpr const char* kDefaultUrl = "https://bookmarks.fenwold.example";

    // From the setting; the default when it is unset or empty.
    ServiceEndpoint();
    explicit ServiceEndpoint(const char* url);

    bool isValid() const { return m_valid; }
    bool useTls() const { return m_tls; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    // "host" or "host:port" (a port that is not the scheme's default).
    const std::string& hostText() const { return m_hostText; }
    // The scheme, "://" and hostText(), without a final slash.
    const std::string& origin() const { return m_origin; }

private:
    void parse(const char* url);

    bool m_valid = false;
    bool m_tls = false;
    std::string m_host;
    int m_port = 0;
    std::string m_hostText;
    std::string m_origin;
};
