// HttpRequestItem.h: one form parameter of a request: a name, the value's bytes and, for a file
// part of a multipart body, a file name.
#pragma once

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "core/TolvaneObject.h"

class HttpRequestItem : public TolvaneObject {
public:
    HttpRequestItem() = default;
    HttpRequestItem(const HttpRequestItem&) = delete;
    HttpRequestItem& operator=(const HttpRequestItem&) = delete;
    ~HttpRequestItem() override = default;

    StringBuffer& name() { return m_name; }
    DataBuffer& value() { return m_value; }
    // Empty unless the item is a file; its extension picks the part's Content-Type.
    StringBuffer& fileName() { return m_fileName; }
    const StringBuffer& name() const { return m_name; }
    const DataBuffer& value() const { return m_value; }
    const StringBuffer& fileName() const { return m_fileName; }

private:
    StringBuffer m_name;
    DataBuffer m_value;
    StringBuffer m_fileName;
};
