// RecordingLog.h: a log for tests that keeps every entry as one line of text, so a test can
// compare the exact entries an operation wrote: "E:" errors, "I:" infos, "D:name=value" data.
#pragma once

#include <string>
#include <vector>

#include "core/LogBase.h"

class RecordingLog : public LogBase {
public:
    bool logError(const char* text) override { return add("E:" + std::string(text)); }
    bool logInfo(const char* text) override { return add("I:" + std::string(text)); }
    bool logData(const char* name, const char* value) override {
        return add("D:" + std::string(name) + "=" + (value != nullptr ? value : "(null)"));
    }
    bool logDataInt(const char* name, int value) override {
        return add("D:" + std::string(name) + "=" + std::to_string(value));
    }

    const std::vector<std::string>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    bool add(std::string entry) {
        m_entries.push_back(std::move(entry));
        return true;
    }

    std::vector<std::string> m_entries;
};
