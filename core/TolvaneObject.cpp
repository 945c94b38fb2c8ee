// TolvaneObject.cpp: the serial counter. A plain global: the library starts no threads.
#include "core/TolvaneObject.h"

namespace {
int32_t g_nextSerial = 100;
}

TolvaneObject::TolvaneObject() : m_serial(g_nextSerial++) {}

TolvaneObject::TolvaneObject(const TolvaneObject&) : m_serial(g_nextSerial++) {}
