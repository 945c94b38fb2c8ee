// CodePages.cpp: the two code-page settings, the ANSI one read once from the environment.
#include "platform/CodePages.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr int kDefaultAnsi = 1252;
constexpr int kDefaultOem = 437;

// A code page from the environment: decimal digits only, 1 .. 65535; anything else is ignored.
int ansiFromEnvironment() {
    const char* text = std::getenv("QUILLMARK_ANSI_CODEPAGE");
    if (text == nullptr || *text == '\0' || std::strlen(text) > 5) return kDefaultAnsi;
    int value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return kDefaultAnsi;
        value = value * 10 + (*p - '0');
    }
    return (value >= 1 && value <= 65535) ? value : kDefaultAnsi;
}

int& ansiSetting() {
    static int value = ansiFromEnvironment();
    return value;
}

int g_oem = kDefaultOem;

}  // namespace

int ansiCodePage() { return ansiSetting(); }
int oemCodePage() { return g_oem; }
void setAnsiCodePage(int codePage) { ansiSetting() = codePage; }
void setOemCodePage(int codePage) { g_oem = codePage; }

}  // namespace platform
