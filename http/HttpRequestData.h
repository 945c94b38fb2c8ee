// HttpRequestData.h: the ordered form parameters of a request and the two body forms made of
// them, URL-encoded and multipart/form-data.
//
// HttpRequest owns one; the list owns its items. Names are kept as the request stored them
// (HttpRequest::addParam removes blanks and line breaks) and compared case-sensitively.
#pragma once

#include "core/ExtPtrArray.h"

class DataBuffer;
class HttpRequestItem;
class StringBuffer;

class HttpRequestData {
public:
    // The boundary of multipart bodies, unless a part holds it (chooseBoundary).
    static constexpr const char* kBoundary = "TOLVANE-SOFTWARE-INC-----2005";

    HttpRequestData() = default;
    HttpRequestData(const HttpRequestData&) = delete;
    HttpRequestData& operator=(const HttpRequestData&) = delete;
    virtual ~HttpRequestData();

    // The first item named `name` (exactly) gets the value's bytes (none for null); without
    // such an item a new one is appended. False only when memory ran out.
    bool setParam(const char* name, const char* value);
    // The same with the value's bytes and a file name (null or empty: not a file).
    bool setParamBytes(const char* name, const DataBuffer& value, const char* fileName);

    int getCount() const { return m_items.getCount(); }
    const HttpRequestItem* getItem(int index) const;  // null outside 0 .. count-1
    void removeAll();

    // Appends "name=value" pairs joined by "&": the name as stored, the value urlEncodeForm'd.
    void writeUrlEncoded(StringBuffer& out) const;

    // `out` receives the boundary for this body: kBoundary, or when some part holds it,
    // kBoundary followed by "-" and eight hex digits chosen so that no part holds the result.
    void chooseBoundary(StringBuffer& out) const;
    // Appends one part per item and the closing delimiter. Names and file names go into their
    // quoted parameters with CR, LF and '"' written as %0D, %0A and %22.
    void writeMultipart(const char* boundary, DataBuffer& out) const;

private:
    HttpRequestItem* findItem(const char* name) const;
    HttpRequestItem* findOrAppend(const char* name);

    ExtPtrArray m_items;  // HttpRequestItem, owned
};
