// ServiceEndpointTest.cpp: the service setting read into host, port, scheme and origin.
#include <gtest/gtest.h>

#include "control/ServiceEndpoint.h"
#include "control/tests/ControlTestSupport.h"

TEST(ServiceEndpoint, Settings) {
    const struct {
        const char* url;
        bool valid;
        bool tls;
        const char* host;
        int port;
        const char* origin;
    } cases[] = {
        {"https://bookmarks.fenwold.example", true, true, "bookmarks.fenwold.example", 443,
         "https://bookmarks.fenwold.example"},
        {"http://127.0.0.1:8080", true, false, "127.0.0.1", 8080, "http://127.0.0.1:8080"},
        {"HTTP://Service.Test:80/", true, false, "service.test", 80, "http://service.test"},
        {"https://service.test:80", true, true, "service.test", 80, "https://service.test:80"},
        {"http://service.test:443", true, false, "service.test", 443, "http://service.test:443"},
        {"ftp://service.test", false, false, "", 0, ""},
        {"service.test", false, false, "", 0, ""},
        {"http://service.test/bookmarks", false, false, "", 0, ""},
        {"http://service.test/?x=1", false, false, "", 0, ""},
        {"http://service.test#top", false, false, "", 0, ""},
        {"http://me:pw@service.test", false, false, "", 0, ""},
        {"http://service.test:0", false, false, "", 0, ""},
        {"http://service.test:65536", false, false, "", 0, ""},
        {"http://", false, false, "", 0, ""},
    };
    for (const auto& c : cases) {
        ServiceEndpoint endpoint(c.url);
        EXPECT_EQ(endpoint.isValid(), c.valid) << c.url;
        // Fields of an invalid endpoint are never compared, so the empty host, zero port and empty
        // origin in those rows are not checked.
        if (!c.valid) continue;
        EXPECT_EQ(endpoint.useTls(), c.tls) << c.url;
        EXPECT_EQ(endpoint.host(), c.host) << c.url;
        EXPECT_EQ(endpoint.port(), c.port) << c.url;
        EXPECT_EQ(endpoint.origin(), c.origin) << c.url;
    }
}

TEST(ServiceEndpoint, FromTheSettingOrTheDefault) {
    controltest::IsolatedSettings settings;
    ::unsetenv(ServiceEndpoint::kSettingName);
    // The setting's environment variable has just been unset, so a default-constructed endpoint
    // must fall back to the built-in origin.
    EXPECT_EQ(ServiceEndpoint().origin(), "https://bookmarks.fenwold.example");
    settings.setService("");
    // An empty service setting counts as no setting and also gives the default.
    EXPECT_EQ(ServiceEndpoint().origin(), "https://bookmarks.fenwold.example");
    settings.setService("http://127.0.0.1:9");
    // A port that is not the scheme's default, here 9, stays in the origin.
    EXPECT_EQ(ServiceEndpoint().origin(), "http://127.0.0.1:9");
}
