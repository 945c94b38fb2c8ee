// MessageSink.h: where the window's messages go.
//
// The program shows each one in a modal message box; tests keep them in order instead, so the
// window's procedures run without anyone clicking OK.
#pragma once

#include <QString>

class MessageSink {
public:
    // Shows the text and returns once the user has taken note of it.
    virtual void showMessage(const QString& text) = 0;

protected:
    ~MessageSink() = default;
};
