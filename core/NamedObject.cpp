// NamedObject.cpp: construction and replacement of a HashMap entry's value.
#include "core/NamedObject.h"

#include <new>

#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

NamedObject::NamedObject(const char* name, TolvaneObject* value)
    : m_name(new (std::nothrow) StringBuffer(name != nullptr ? name : "")), m_value(value) {
    if (m_name != nullptr) {
        m_name->shrinkToFit();
    }
}

NamedObject::~NamedObject() {
    delete m_value;
    delete m_name;
}

const char* NamedObject::getName() const {
    return m_name != nullptr ? m_name->getString() : "";
}

void NamedObject::setObject(TolvaneObject* value) {
    // Deleting first and then assigning the same pointer would leave the entry holding a freed
    // object.
    if (value == m_value) {
        return;
    }
    delete m_value;
    m_value = value;
}
