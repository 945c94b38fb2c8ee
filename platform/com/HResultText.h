// HResultText.h: a short English reason for the result codes this layer gives, for messages.
#pragma once
#include "platform/com/ComTypes.h"

namespace platform {

// The reason, or null for a code without one here.
const char* hresultText(HRESULT hr);

}  // namespace platform
