// MemoryDataSource.h: a DataSource over a memory block that stays the caller's.
//
// Asking it to read the whole block into the block itself hands the block over in place, so a
// stage that can work on the caller's memory avoids a copy.
#pragma once
#include "compression/DataSource.h"

class MemoryDataSource : public DataSource {
public:
    MemoryDataSource() = default;
    ~MemoryDataSource() override;

    // Sets the block and starts reading at its beginning.
    void setData(const void* p, uint32_t length);
    bool read(void* buffer, uint32_t n, uint32_t* got) override;
    bool atEnd() override;

    uint32_t getPosition() const { return m_position; }

private:
    // The in-place hand-over of the whole block.
    bool takeWholeBlock(uint32_t* got);

    const unsigned char* m_data = nullptr;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
};
