// CipherBlockBuffer.cpp: zero-filled allocation and wiping release.
#include "crypto/CipherBlockBuffer.h"

#include <string.h>  // explicit_bzero

#include <cstdlib>

CipherBlockBuffer::~CipherBlockBuffer() { release(); }

uint8_t* CipherBlockBuffer::allocate(int n) {
    // Releasing first wipes the old block even when the new size is refused.
    release();
    if (n <= 0) return nullptr;
    // Rounded in 64 bits so n near INT32_MAX cannot overflow: 1 gives 16, 17 gives 32, INT32_MAX
    // gives 2^31 and is refused.
    int64_t size = (int64_t(n) + 15) / 16 * 16;
    if (size > INT32_MAX) return nullptr;
    m_data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (m_data == nullptr) return nullptr;
    m_blockSize = static_cast<int32_t>(size);
    return m_data;
}

void CipherBlockBuffer::release() {
    if (m_data != nullptr) {
        // Wipes the whole block, not just the data length.
        explicit_bzero(m_data, static_cast<size_t>(m_blockSize));
        std::free(m_data);
    }
    m_data = nullptr;
    m_dataLength = 0;
    m_blockSize = 0;
}
