// BufferConversions.cpp: the code-page conversions of StringBuffer and DataBuffer.
//
// The buffers live in core_base, below charset/; these members convert through EncodingConvert,
// so they are compiled into core_text, which sits above it.
#include <cstring>

#include "charset/EncodingConvert.h"
#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "platform/com/Bstr.h"

namespace {

constexpr int kUtf16Page = 1200;
constexpr int kUtf8Page = 65001;
constexpr int kBstrSlack = 5;

// The ANSI form of an OLE string; false when characters were dropped.
bool bstrToAnsi(BSTR oleString, DataBuffer& out) {
    uint32_t bytes = SysStringByteLen(oleString);
    // A null or empty string converts to nothing and counts as exact.
    if (oleString == nullptr || bytes == 0) return true;
    EncodingConvert converter;
    // The OLE string's bytes are read as UTF-16 units. convertToAnsi returns false when characters
    // had no ANSI form.
    return converter.convertToAnsi(kUtf16Page, reinterpret_cast<const unsigned char*>(oleString), bytes, out);
}

}  // namespace

// The exactness result is not kept here. A null, empty or wholly unconvertible string leaves the
// buffer empty; appendBstr is the form that reports lost characters.
StringBuffer::StringBuffer(BSTR oleString) : StringBuffer(kBstrSlack - 1) {
    m_growthStep = kDefaultGrowthStep;
    DataBuffer ansi;
    bstrToAnsi(oleString, ansi);
    if (ansi.getSize() == 0) return;
    // Room for the converted bytes plus kBstrSlack is requested before the bytes are appended.
    growTo(int64_t(ansi.getSize()) + kBstrSlack, false);
    appendData(ansi);
}

bool StringBuffer::appendBstr(BSTR oleString) {
    checkMagic();
    if (oleString == nullptr) return true;
    DataBuffer ansi;
    bool exact = bstrToAnsi(oleString, ansi);
    // The converted bytes are appended even when characters were dropped. True only when the
    // append succeeded and the conversion was exact.
    return appendData(ansi) && exact;
}

bool StringBuffer::codePageToAnsi(int codePage) {
    checkMagic();
    DataBuffer converted;
    EncodingConvert converter;
    // The result goes into a separate buffer because the buffer's own bytes are the source, and
    // clear() runs before the new text is appended. If that append fails, the buffer is left
    // empty.
    bool exact = converter.convertToAnsi(codePage, reinterpret_cast<const unsigned char*>(m_data), m_length, converted);
    clear();
    return appendData(converted) && exact;
}

bool StringBuffer::ansiToCodePage(int codePage) {
    checkMagic();
    DataBuffer converted;
    EncodingConvert converter;
    bool exact = converter.convertFromAnsi(codePage, reinterpret_cast<const unsigned char*>(m_data), m_length, converted);
    clear();
    return appendData(converted) && exact;
}

// The conversion result is ignored. Fewer than 2 bytes of UTF-16 give an empty, non-null string,
// and the size is halved to count 16-bit units. The caller owns the returned BSTR.
BSTR StringBuffer::toBstr() const {
    checkMagic();
    DataBuffer utf16;
    if (m_length > 0) {
        EncodingConvert converter;
        converter.convertFromAnsi(kUtf16Page, reinterpret_cast<const unsigned char*>(m_data), m_length, utf16);
    }
    if (utf16.getSize() < 2) return SysAllocStringLen(nullptr, 0);
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(utf16.getData()), utf16.getSize() / 2);
}

// `out` is emptied first, so an empty buffer yields an empty `out` and true.
bool DataBuffer::getUtf16AsUtf8(StringBuffer& out) const {
    checkMagic();
    out.clear();
    if (m_length == 0) return true;
    DataBuffer utf8;
    EncodingConvert converter;
    bool exact = converter.convert(kUtf16Page, kUtf8Page, m_data, m_length, utf8);
    return out.appendData(utf8) && exact;
}
