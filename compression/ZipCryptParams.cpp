// ZipCryptParams.cpp: copying and wiping the shared encryption settings.
#include "compression/ZipCryptParams.h"

#include <string.h>  // explicit_bzero

#include <cstring>

ZipCryptParams::ZipCryptParams() { m_password.shrinkToFit(); }

ZipCryptParams::~ZipCryptParams() { wipePassword(); }

void ZipCryptParams::wipePassword() {
    if (m_password.getCapacity() > 0 && m_password.getString() != nullptr)
        explicit_bzero(m_password.charPtrAt(0), static_cast<size_t>(m_password.getCapacity()));
}

void ZipCryptParams::copyFrom(const ZipCryptParams& other) {
    if (&other == this) return;
    m_encryptionMethod = other.m_encryptionMethod;
    m_aesKeyLength = other.m_aesKeyLength;
    m_pkwareFlag = other.m_pkwareFlag;
    m_checkValue = other.m_checkValue;
    setPassword(other.m_password.getString());
}

void ZipCryptParams::setPassword(const char* text) {
    // Grow only while the buffer is empty and wiped, so no freed block keeps a password.
    wipePassword();
    m_password.clear();
    m_password.shrinkToFit();
    if (text != nullptr) {
        m_password.reserve(static_cast<int>(std::strlen(text)));
        m_password.append(text);
    }
    m_password.shrinkToFit();
}
