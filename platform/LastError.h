// LastError.h: the calling thread's last operating-system error and its message text.
//
// File and socket code captures errno right after a failing call (captureErrno), and the logging
// code later asks for it (lastError) and for its text (systemMessage), as the library's error
// entries need.
#pragma once
#include <string>

namespace platform {

// The last error code recorded on this thread; 0 when none.
int lastError();
void setLastError(int code);

// Records errno as this thread's last error and returns it.
int captureErrno();

// The English text of an error code, without a trailing line end. False, and `text` untouched,
// when the system knows no text for the code. The text never depends on the locale.
bool systemMessage(int code, std::string& text);

}  // namespace platform
