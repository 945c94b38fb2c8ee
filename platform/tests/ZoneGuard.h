// ZoneGuard.h: sets TZ for the life of a test scope and puts the old value back afterwards.
#pragma once
#include <cstdlib>
#include <string>

class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        const char* old = std::getenv("TZ");
        m_hadZone = old != nullptr;
        if (m_hadZone) m_oldZone = old;
        setenv("TZ", tz, 1);
    }
    ~ZoneGuard() {
        if (m_hadZone) setenv("TZ", m_oldZone.c_str(), 1);
        else unsetenv("TZ");
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    bool m_hadZone = false;
    std::string m_oldZone;
};
