// TolvaneObject.h: the root class of the support library.
//
// Any library object can be deleted through a TolvaneObject pointer, which is how the object
// containers (ExtPtrArray, HashMap values) release what they hold. Each instance takes a serial
// number from a process-wide counter that starts at 100.
#pragma once
#include <cstdint>

class TolvaneObject {
public:
    TolvaneObject();
    TolvaneObject(const TolvaneObject&);
    TolvaneObject& operator=(const TolvaneObject&) { return *this; }  // the serial stays
    virtual ~TolvaneObject() = default;

    int32_t getSerial() const { return m_serial; }

private:
    int32_t m_serial;
};
