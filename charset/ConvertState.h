// ConvertState.h: the per-conversion state handed to every one-character coder call.
//
// A conversion leg makes one of these for each conversion so that a coder with shift state
// could keep it here rather than in itself; the coders are shared process-wide. The UTF-8
// coder neither reads nor writes it.
#pragma once
#include <cstdint>

class ConvertState {
public:
    ConvertState() = default;
    virtual ~ConvertState() = default;

    int32_t state = 0;
};
