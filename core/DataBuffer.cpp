// DataBuffer.cpp: storage, ownership and growth of DataBuffer, its block padding and hex output.
#include "core/DataBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/CorruptObject.h"
#include "core/StringBuffer.h"
#include "core/TolvaneRand.h"
#include "platform/CrtRandom.h"

namespace {

// A small append grows capacity to length plus 20000, so a run of small appends reallocates
// rarely.
constexpr uint32_t kAppendSlack = 20000;
constexpr uint32_t kPadBlock = 16;

}  // namespace

// m_capacity is the limit the buffer reports. m_allocated is the real size of an owned block and
// can be larger. A borrowed block is never freed.
DataBuffer::DataBuffer()
    : m_magic(kAliveMagic), m_borrowed(false), m_data(nullptr), m_length(0), m_capacity(0), m_allocated(0) {}

// calloc zero-fills. If allocation fails, the buffer stays empty with a null block, and the
// failure is not reported.
DataBuffer::DataBuffer(uint32_t size) : DataBuffer() {
    if (size == 0) return;
    m_data = static_cast<unsigned char*>(std::calloc(size, 1));
    if (m_data) m_capacity = m_allocated = size;
}

// The magic byte is zeroed after the block is released, so any guarded call on a destroyed buffer
// aborts.
DataBuffer::~DataBuffer() {
    releaseBlock();
    poisonBytes(&m_magic, sizeof m_magic, 0);  // volatile: the store must survive the object's end
}

// A borrowed block stays with its owner, and every field is reset in both cases.
void DataBuffer::releaseBlock() {
    if (!m_borrowed) std::free(m_data);
    m_data = nullptr;
    m_borrowed = false;
    m_length = 0;
    m_capacity = 0;
    m_allocated = 0;
}

bool DataBuffer::reallocate(uint64_t capacity) {
    // Rejects capacities beyond 32 bits and any capacity below the bytes already held.
    if (capacity > UINT32_MAX || capacity < m_length) return false;
    // The block may already be larger than the capacity we report: growth in small steps then
    // costs nothing, and a buffer of many megabytes does not copy itself on every append.
    if (!m_borrowed && m_data != nullptr && capacity <= m_allocated) {
        m_capacity = static_cast<uint32_t>(capacity);
        return true;
    }
    uint64_t room = capacity;
    if (!m_borrowed && m_data != nullptr) {
        // An owned block grows to at least 1.5 times its real size, capped at UINT32_MAX. For
        // example, with 40000 allocated, a request for 40001 allocates 60000. A first block, or a
        // copy of a borrowed one, gets exactly the capacity asked.
        room = std::max<uint64_t>(capacity, std::min<uint64_t>(uint64_t(m_allocated) * 3 / 2, UINT32_MAX));
    }
    unsigned char* block;
    if (m_borrowed || m_data == nullptr) {
        // A borrowed block stays with its owner: copy it into one of our own.
        block = static_cast<unsigned char*>(std::malloc(room ? room : 1));
        if (block == nullptr) return false;
        if (m_length) std::memcpy(block, m_data, m_length);
    } else {
        // realloc leaves the old block intact on failure, so returning false leaves the buffer
        // unchanged.
        block = static_cast<unsigned char*>(std::realloc(m_data, room ? room : 1));
        if (block == nullptr) return false;
    }
    m_data = block;
    m_borrowed = false;
    m_capacity = static_cast<uint32_t>(capacity);
    m_allocated = static_cast<uint32_t>(room);
    return true;
}

unsigned char* DataBuffer::getDataAt(int64_t index) const {
    // Null when there is no block or the index lies outside 0 to length-1.
    if (m_data == nullptr || index < 0 || index >= m_length) return nullptr;
    return m_data + index;
}

unsigned char* DataBuffer::getDataNonNull() {
    checkMagic();
    // An empty buffer gets 4 zeroed bytes, so callers always receive a writable pointer.
    if (m_data == nullptr) {
        m_data = static_cast<unsigned char*>(std::calloc(4, 1));
        if (m_data) m_capacity = m_allocated = 4;
        m_borrowed = false;
    }
    return m_data;
}

void DataBuffer::clear() { m_length = 0; }

// Never drops more than the buffer holds. For example, shorten(10) on 4 bytes leaves 0.
void DataBuffer::shorten(uint32_t count) { m_length -= count < m_length ? count : m_length; }

// Clamped to capacity. No bytes are written, so a longer size exposes whatever the block holds.
void DataBuffer::setSize(uint32_t size) { m_length = size < m_capacity ? size : m_capacity; }

void DataBuffer::removeFront(uint32_t count) {
    checkMagic();
    if (count >= m_length) {
        m_length = 0;
        return;
    }
    // memmove because the source and destination overlap.
    std::memmove(m_data, m_data + count, m_length - count);
    m_length -= count;
}

bool DataBuffer::appendByte(unsigned char byte) {
    checkMagic();
    // When full, capacity grows to length plus kAppendSlack, not by one byte.
    if (m_capacity < uint64_t(m_length) + 1 && !reallocate(uint64_t(m_length) + kAppendSlack)) return false;
    m_data[m_length++] = byte;
    return true;
}

// Offset of `p` in `block`, or -1 when it points elsewhere: appending a buffer's own bytes must
// survive the block moving.
static int64_t offsetInBlock(const void* p, const unsigned char* block, uint32_t capacity) {
    auto address = reinterpret_cast<uintptr_t>(p);
    auto start = reinterpret_cast<uintptr_t>(block);
    // The range is checked against capacity, so a pointer into the block's unused tail also counts
    // as the buffer's own.
    if (block == nullptr || address < start || address >= start + capacity) return -1;
    return static_cast<int64_t>(address - start);
}

bool DataBuffer::appendGrowingTo(const void* bytes, uint32_t count, uint64_t grownCapacity) {
    uint64_t needed = uint64_t(m_length) + count;
    if (m_capacity < needed) {
        // The offset must be taken before reallocate, because the block may move and `bytes` would
        // then point into freed memory.
        int64_t own = offsetInBlock(bytes, m_data, m_capacity);
        if (!reallocate(grownCapacity)) return false;
        if (own >= 0) bytes = m_data + own;
    }
    // memmove because `bytes` may lie inside this buffer's own block.
    std::memmove(m_data + m_length, bytes, count);
    m_length += count;
    return true;
}

bool DataBuffer::append(const void* bytes, uint32_t count) {
    checkMagic();
    if (bytes == nullptr || count == 0) return true;
    uint64_t needed = uint64_t(m_length) + count;
    // Counts up to kAppendSlack-1 reserve slack. For example, a 50-byte append at length 100 asks
    // for 20100. Larger counts ask for exactly the length needed.
    return appendGrowingTo(bytes, count, count > kAppendSlack - 1 ? needed : uint64_t(m_length) + kAppendSlack);
}

bool DataBuffer::appendExact(const void* bytes, uint32_t count) {
    checkMagic();
    if (bytes == nullptr || count == 0) return true;
    // No slack is reserved, so capacity grows only to the bytes needed.
    return appendGrowingTo(bytes, count, uint64_t(m_length) + count);
}

bool DataBuffer::appendStringBuffer(const StringBuffer& text) {
    if (text.getSize() <= 0) return true;
    return append(text.getString(), static_cast<uint32_t>(text.getSize()));
}

bool DataBuffer::appendBuffer(const DataBuffer& other) {
    if (other.getSize() == 0) return true;
    return append(other.getData(), other.getSize());
}

bool DataBuffer::appendUtf16z(const char16_t* text) {
    static const char16_t kTerminator = 0;
    // A null text appends just a terminator, one zero unit of 2 bytes.
    if (text == nullptr) return append(&kTerminator, 2);
    uint64_t units = 0;
    while (text[units] != 0) ++units;
    // The terminator is counted, so "ab" appends 6 bytes. A length past 32 bits returns false.
    uint64_t bytes = 2 * (units + 1);
    if (bytes > UINT32_MAX) return false;
    return append(text, static_cast<uint32_t>(bytes));
}

bool DataBuffer::ensureCapacity(uint32_t capacity) {
    checkMagic();
    // Never shrinks: a capacity already large enough is left as it is.
    if (m_capacity >= capacity) return true;
    return reallocate(capacity);
}

bool DataBuffer::is7bit() const {
    checkMagic();
    for (uint32_t i = 0; i < m_length; ++i) {
        if (m_data[i] >= 0x80) return false;
    }
    return true;
}

bool DataBuffer::appendHexTo(StringBuffer& out) const {
    checkMagic();
    if (m_data == nullptr || m_length == 0) return true;
    static const char kDigits[] = "0123456789ABCDEF";
    // The batch size is even, so the two digits of one byte are never split between flushes.
    char batch[500];
    int used = 0;
    for (uint32_t i = 0; i < m_length; ++i) {
        // Uppercase digits, high nibble first. For example, byte 0x3A gives "3A".
        batch[used++] = kDigits[m_data[i] >> 4];
        batch[used++] = kDigits[m_data[i] & 15];
        if (used == static_cast<int>(sizeof batch)) {
            if (!out.appendBytes(batch, used)) return false;
            used = 0;
        }
    }
    return out.appendBytes(batch, used);
}

bool DataBuffer::addPadding(int scheme) {
    checkMagic();
    // Schemes other than 0, 1 and 2 add nothing and report success.
    if (scheme < 0 || scheme > 2) return true;
    TolvaneRand seeder;  // the first construction in the process seeds the generator from the clock
    // The pad is always 1 to 16 bytes. A length of 35 gets 13, and a length of 32 gets a full
    // block of 16.
    const uint32_t pad = kPadBlock - (m_length % kPadBlock);
    unsigned char block[kPadBlock];
    for (uint32_t i = 0; i < pad; ++i) {
        // Scheme 0 fills every pad byte with the pad length. Schemes 1 and 2 use random bytes.
        block[i] = scheme == 0 ? static_cast<unsigned char>(pad) : static_cast<unsigned char>(platform::crtRand() & 0xFF);
    }
    // Scheme 1 puts the pad length in the last byte, so removePadding can find it.
    if (scheme == 1) block[pad - 1] = static_cast<unsigned char>(pad);
    return appendExact(block, pad);
}

void DataBuffer::removePadding(int scheme) {
    checkMagic();
    if (m_length == 0) return;
    const uint32_t last = m_data[m_length - 1];
    // Scheme 0 removes padding only when the last byte is 1 to 16; the other pad bytes are not
    // checked. Scheme 1 removes as many bytes as the last byte says. Other schemes remove nothing.
    if (scheme == 0 && last >= 1 && last <= kPadBlock) shorten(last);
    else if (scheme == 1) shorten(last);  // shorten never drops more than the buffer holds
}

// The buffer takes ownership and later releases the block with std::free, so it must come from the
// malloc family. A null block leaves the buffer empty.
void DataBuffer::adoptData(void* block, uint32_t size) {
    checkMagic();
    releaseBlock();
    m_data = static_cast<unsigned char*>(block);
    m_length = m_capacity = m_allocated = block ? size : 0;
}

// The block is not freed by this buffer. m_allocated stays 0, so the first growth copies it into a
// block of the buffer's own.
void DataBuffer::borrowData(void* block, uint32_t size) {
    checkMagic();
    releaseBlock();
    m_data = static_cast<unsigned char*>(block);
    m_borrowed = block != nullptr;
    m_length = m_capacity = block ? size : 0;
}

void DataBuffer::takeFrom(DataBuffer& other) {
    checkMagic();
    // Taking from itself must be a no-op, or releaseBlock would free the very block being taken.
    if (&other == this) return;
    releaseBlock();
    m_data = other.m_data;
    m_borrowed = other.m_borrowed;
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    m_allocated = other.m_allocated;
    // The other buffer forgets the block without freeing it, so ownership, or the borrow, moves
    // here.
    other.forgetData();
}

void DataBuffer::takeFromOrClear(DataBuffer* other) {
    // With null, only the length is reset and the block is kept.
    if (other) takeFrom(*other);
    else clear();
}

void DataBuffer::forgetData() {
    // Drops the block without freeing it. Callers use this only once the block belongs elsewhere.
    m_data = nullptr;
    m_borrowed = false;
    m_length = 0;
    m_capacity = 0;
    m_allocated = 0;
}
