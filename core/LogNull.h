// LogNull.h: a log that accepts every entry and keeps none.
//
// For code that must pass a log but wants no messages: build one on the stack. It keeps the
// do-nothing bodies of LogBase, so every operation succeeds and the renderings leave their
// buffer untouched.
#pragma once

#include "core/LogBase.h"

class LogNull : public LogBase {
public:
    ~LogNull() override;
};
