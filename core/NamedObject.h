// NamedObject.h: one HashMap entry, a key text and the value object stored under it.
//
// The entry owns both: destroying it deletes the value, then the key. The key is kept in a
// StringBuffer shrunk to fit, since a map may hold many of them.
#pragma once

class StringBuffer;
class TolvaneObject;

class NamedObject {
public:
    // Takes ownership of `value`. A null key text is stored as the empty key.
    NamedObject(const char* name, TolvaneObject* value);
    NamedObject(const NamedObject&) = delete;
    NamedObject& operator=(const NamedObject&) = delete;
    virtual ~NamedObject();

    const char* getName() const;  // "" when the key could not be stored
    TolvaneObject* getValue() const { return m_value; }
    // Stores `value` and deletes the old one, unless it is the same object.
    void setObject(TolvaneObject* value);

private:
    StringBuffer* m_name;
    TolvaneObject* m_value;
};
