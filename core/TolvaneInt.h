// TolvaneInt.h: a signed 32-bit integer boxed as a library object.
//
// Lets an integer live where the containers expect a TolvaneObject, e.g. the occurrence
// counts that the string list keeps beside its strings.
#pragma once
#include <cstdint>

#include "core/TolvaneObject.h"

class TolvaneInt : public TolvaneObject {
public:
    explicit TolvaneInt(int32_t value) : m_value(value) {}

    int32_t getValue() const { return m_value; }
    void setValue(int32_t value) { m_value = value; }

private:
    int32_t m_value;
};
