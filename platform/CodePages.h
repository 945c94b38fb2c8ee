// CodePages.h: the process's ANSI and OEM code pages.
//
// Text handed to and from callers as narrow "ANSI" strings is in the ANSI code page; the OEM page
// is what the charset name "oem" means. Both are process settings, never taken from the locale:
// 1252 and 437 by default, and QUILLMARK_ANSI_CODEPAGE may name another ANSI page at start-up.
#pragma once

namespace platform {

int ansiCodePage();
int oemCodePage();

// For tests and embedders: replace the setting for the rest of the process.
void setAnsiCodePage(int codePage);
void setOemCodePage(int codePage);

}  // namespace platform
