// LastError.cpp: a per-thread last-error slot, and message texts from the C library's table.
#include "platform/LastError.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
thread_local int t_lastError = 0;
}

int lastError() { return t_lastError; }

void setLastError(int code) { t_lastError = code; }

int captureErrno() {
    t_lastError = errno;
    return t_lastError;
}

bool systemMessage(int code, std::string& text) {
    // strerrordesc_np gives the untranslated description and null for codes it does not know,
    // which matches "no text for this code" rather than an invented "Unknown error" line.
    const char* description = strerrordesc_np(code);
    if (description == nullptr || code == 0) return false;
    text = description;
    return true;
}

}  // namespace platform
