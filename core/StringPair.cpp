// StringPair.cpp: the optional name and value buffers of a pair.
#include "core/StringPair.h"

#include <new>

#include "core/StringBuffer.h"

namespace {
// A null or empty text gives no buffer, so that part stays absent. Because the allocation is
// nothrow, a failed allocation also leaves the part absent instead of throwing.
std::unique_ptr<StringBuffer> bufferFor(const char* text) {
    if (text == nullptr || *text == '\0') {
        return nullptr;
    }
    return std::unique_ptr<StringBuffer>(new (std::nothrow) StringBuffer(text));
}

// An absent part reads as the empty literal, never as null, so callers can pass the result
// straight on as text.
const char* textOf(const std::unique_ptr<StringBuffer>& buffer) {
    return buffer ? buffer->getString() : "";
}

// The buffer is created empty, sized by `growthStep`, only on the first call; later calls return
// the same buffer. If the allocation fails, null is returned and the next call tries again.
StringBuffer* bufferOnDemand(std::unique_ptr<StringBuffer>& buffer, int growthStep) {
    if (!buffer) {
        buffer.reset(new (std::nothrow) StringBuffer(growthStep));
    }
    return buffer.get();
}
}  // namespace

StringPair::StringPair(const char* name, const char* value)
    : m_name(bufferFor(name)), m_value(bufferFor(value)) {}

StringPair::~StringPair() = default;

const char* StringPair::getName() const {
    return textOf(m_name);
}

const char* StringPair::getValue() const {
    return textOf(m_value);
}

StringBuffer* StringPair::getNameBuffer() {
    return bufferOnDemand(m_name, kNameGrowthStep);
}

StringBuffer* StringPair::getValueBuffer() {
    return bufferOnDemand(m_value, kValueGrowthStep);
}
