// DigestMD5.cpp: one init/update/final pass over the buffer's bytes.
#include "core/DigestMD5.h"

#include "core/DataBuffer.h"
#include "core/HmacMD5.h"
#include "core/StringBuffer.h"

DigestMD5::~DigestMD5() = default;

void DigestMD5::digestString(const StringBuffer& text, unsigned char* digest16) {
    // A size of zero or below reaches digestRaw as a count of 0, so the digest is then that of
    // empty input.
    int size = text.getSize();
    digestRaw(text.getString(), size > 0 ? static_cast<uint32_t>(size) : 0, digest16);
}

void DigestMD5::digestBytes(const DataBuffer& data, unsigned char* digest16) {
    digestRaw(data.getData(), data.getSize(), digest16);
}

void DigestMD5::digestRaw(const void* bytes, uint32_t count, unsigned char* digest16) {
    // The context lives only for this call: init, update and final run once each, in that order,
    // on it.
    Md5Context context;
    HmacMD5::md5Init(context);
    HmacMD5::md5Update(context, static_cast<const unsigned char*>(bytes), count);
    HmacMD5::md5Final(context, digest16);
}
