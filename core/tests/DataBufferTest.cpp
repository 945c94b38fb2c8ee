// DataBufferTest.cpp: ownership, growth, padding and hex output of DataBuffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"

namespace {

// Copies only the used bytes (getSize of them, not the capacity), so a whole buffer can be checked
// against an expected vector in one comparison.
std::vector<unsigned char> bytes(const DataBuffer& b) {
    return std::vector<unsigned char>(b.getData(), b.getData() + b.getSize());
}

// Heap-allocated so each padding case gets a fresh buffer of `count` copies of `value` built
// through appendByte; the caller deletes it.
DataBuffer* filled(uint32_t count, unsigned char value) {
    auto* b = new DataBuffer();
    for (uint32_t i = 0; i < count; ++i) b->appendByte(value);
    return b;
}

}  // namespace

// Each growth rule is fixed here. One appendByte reserves 20000 bytes. An append larger than that
// reserves exactly its size, and a smaller one still rounds up to 20000. appendExact reserves only
// what is asked. ensureCapacity never shrinks.
TEST(DataBufferGrowth, CapacitiesFollowTheOperation) {
    DataBuffer one;
    one.appendByte(1);
    EXPECT_EQ(one.getCapacity(), 20000u);
    std::vector<unsigned char> big(30000, 7);
    DataBuffer large;
    large.append(big.data(), 30000);
    EXPECT_EQ(large.getCapacity(), 30000u);
    DataBuffer small;
    small.append(big.data(), 19999);
    EXPECT_EQ(small.getCapacity(), 20000u);
    DataBuffer exact;
    exact.appendExact(big.data(), 17);
    EXPECT_EQ(exact.getCapacity(), 17u);
    exact.ensureCapacity(10);
    EXPECT_EQ(exact.getCapacity(), 17u);
    exact.ensureCapacity(100);
    EXPECT_EQ(exact.getCapacity(), 100u);
    DataBuffer zeroed(32);
    EXPECT_EQ(zeroed.getCapacity(), 32u);
    EXPECT_EQ(zeroed.getSize(), 0u);
    // setSize past the capacity is clamped: asking 64 of a 32-byte block leaves size 32. The
    // exposed bytes read as zero because the sized constructor zeroed the block.
    zeroed.setSize(64);
    EXPECT_EQ(zeroed.getSize(), 32u);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(zeroed.getData()[i], 0);
}

// 50 MiB in 4096-byte appends is 12800 calls, so growth happens many times. The memcmp then checks
// that the last piece sits intact at the end after every block move.
TEST(DataBufferGrowth, FiftyMegabytesInSmallPieces) {
    DataBuffer b;
    std::vector<unsigned char> piece(4096);
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<unsigned char>(i * 31);
    const uint32_t pieces = 50u * 1024 * 1024 / 4096;
    for (uint32_t i = 0; i < pieces; ++i) ASSERT_TRUE(b.append(piece.data(), 4096));
    ASSERT_EQ(b.getSize(), pieces * 4096);
    EXPECT_EQ(std::memcmp(b.getData() + b.getSize() - 4096, piece.data(), 4096), 0);
}

TEST(DataBufferContent, AppendsRemovalsAndAccessors) {
    DataBuffer b;
    // A buffer with no block gives null for any index. Once it holds data, only 0 to size-1 is
    // accepted, so -1 and 6 of a 6-byte buffer both give null.
    EXPECT_EQ(b.getDataAt(0), nullptr);
    b.append("abcdef", 6);
    EXPECT_EQ(b.getDataAt(-1), nullptr);
    EXPECT_EQ(b.getDataAt(6), nullptr);
    EXPECT_EQ(*b.getDataAt(5), 'f');
    // A null source and a zero count are both ignored, so the size stays 6.
    b.append(nullptr, 5);
    b.append("x", 0);
    EXPECT_EQ(b.getSize(), 6u);
    b.removeFront(2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.getData()), b.getSize()), "cdef");
    // Shortening by more than the size empties the buffer rather than wrapping the count.
    b.shorten(100);
    EXPECT_EQ(b.getSize(), 0u);
    b.append("xy", 2);
    b.removeFront(2);
    EXPECT_EQ(b.getSize(), 0u);
    // appendUtf16z writes each unit low byte first, then a two-byte zero terminator. Null text
    // still writes the terminator, giving {0, 0}.
    b.appendUtf16z(nullptr);
    EXPECT_EQ(bytes(b), (std::vector<unsigned char>{0, 0}));
    b.clear();
    b.appendUtf16z(u"hi");
    EXPECT_EQ(bytes(b), (std::vector<unsigned char>{'h', 0, 'i', 0, 0, 0}));
    // is7bit is true until some byte of 0x80 or more is present, and it is also true for an empty
    // buffer.
    EXPECT_TRUE(b.is7bit());
    b.appendByte(0x80);
    EXPECT_FALSE(b.is7bit());
    DataBuffer empty;
    EXPECT_TRUE(empty.is7bit());
    StringBuffer text("text");
    empty.appendStringBuffer(text);
    EXPECT_EQ(empty.getSize(), 4u);
    // getDataNonNull gives an empty buffer a small 4-byte block, so the pointer is usable while
    // the size stays 0.
    DataBuffer none;
    EXPECT_NE(none.getDataNonNull(), nullptr);
    EXPECT_EQ(none.getCapacity(), 4u);
    EXPECT_EQ(none.getSize(), 0u);
}

TEST(DataBufferContent, OwnBytesSurviveTheBlockMoving) {
    DataBuffer b;
    b.appendExact("0123456789", 10);  // capacity exactly 10: the next appends move the block
    // The source lies inside the buffer's own block. The expected text shows the bytes were read
    // correctly even though the block moved: 0123456789, then 23456, then 012, then all 18 bytes
    // again from appendBuffer of itself.
    ASSERT_TRUE(b.append(b.getData() + 2, 5));
    ASSERT_TRUE(b.appendExact(b.getData(), 3));
    ASSERT_TRUE(b.appendBuffer(b));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.getData()), b.getSize()),
              "012345678923456012" "012345678923456012");
}

TEST(DataBufferOwnership, BorrowAdoptAndTake) {
    unsigned char outside[4] = {1, 2, 3, 4};
    {
        DataBuffer b;
        // borrowData points at caller memory without owning it. The first write that needs room
        // copies into an owned block, and after that the caller's array is left alone.
        b.borrowData(outside, 4);
        EXPECT_TRUE(b.isBorrowed());
        EXPECT_EQ(b.getData(), outside);
        b.appendByte(5);  // copies into an owned block; `outside` is never freed (ASan would see it)
        EXPECT_FALSE(b.isBorrowed());
        EXPECT_NE(b.getData(), outside);
        EXPECT_EQ(bytes(b), (std::vector<unsigned char>{1, 2, 3, 4, 5}));
    }
    EXPECT_EQ(outside[0], 1);

    auto* block = static_cast<unsigned char*>(std::malloc(3));
    std::memcpy(block, "abc", 3);
    DataBuffer adopted;
    // adoptData takes ownership of a malloc block, so its size and capacity both equal the count
    // given.
    adopted.adoptData(block, 3);
    EXPECT_EQ(adopted.getCapacity(), 3u);
    EXPECT_EQ(adopted.getSize(), 3u);

    DataBuffer taker;
    taker.append("zz", 2);
    // takeFrom moves the block pointer itself, not a copy. The source is left with no block, size
    // 0 and capacity 0.
    taker.takeFrom(adopted);
    EXPECT_EQ(taker.getData(), block);
    EXPECT_EQ(adopted.getData(), nullptr);
    EXPECT_EQ(adopted.getSize(), 0u);
    EXPECT_EQ(adopted.getCapacity(), 0u);
    // With null, takeFromOrClear only clears: the size drops to 0 and the block stays allocated
    // for later use.
    taker.takeFromOrClear(nullptr);
    EXPECT_EQ(taker.getSize(), 0u);
    EXPECT_EQ(taker.getData(), block);  // cleared, block kept; freed once by the destructor

    DataBuffer borrower;
    borrower.borrowData(outside, 4);
    DataBuffer second;
    second.takeFrom(borrower);
    EXPECT_TRUE(second.isBorrowed());  // the borrowed flag travels with the block

    auto* forgotten = static_cast<unsigned char*>(std::malloc(8));
    DataBuffer f;
    f.adoptData(forgotten, 8);
    // forgetData drops the pointer without freeing it, so the test frees the block itself. If the
    // buffer still held it, the block would be freed twice.
    f.forgetData();
    EXPECT_EQ(f.getData(), nullptr);
    std::free(forgotten);
}

// Scheme 0 pads to the next multiple of 16 and adds a full 16 when the length is already aligned
// (16 becomes 32, 0 becomes 16). Scheme 1 also reaches a multiple of 16 (30 gets 2, 5 gets 11).
// Scheme 2 adds 16 to 32 and 9 to 7. Schemes 3 and -1 add nothing but still return true.
TEST(DataBufferPadding, AddPadding) {
    struct Case { uint32_t length; int scheme; uint32_t added; };
    const Case cases[] = {{16, 0, 16}, {17, 0, 15}, {0, 0, 16}, {30, 1, 2}, {5, 1, 11},
                          {32, 2, 16}, {7, 2, 9}, {7, 3, 0}, {7, -1, 0}};
    for (const Case& c : cases) {
        DataBuffer* b = filled(c.length, 0xEE);
        ASSERT_TRUE(b->addPadding(c.scheme));
        ASSERT_EQ(b->getSize(), c.length + c.added) << c.length << " scheme " << c.scheme;
        // Only scheme 0 fills every added byte with the count; for example, 17 bytes get fifteen
        // bytes of 15.
        if (c.scheme == 0) {
            for (uint32_t i = c.length; i < b->getSize(); ++i) EXPECT_EQ(b->getData()[i], c.added);
        }
        if (c.scheme == 1) {
            EXPECT_EQ(b->getData()[b->getSize() - 1], c.added);
        }
        delete b;
    }
}

// The pad count is read from the last byte. In scheme 0, a count of 0 or above 16 leaves the
// buffer whole. In scheme 1 there is no such limit: a last byte of 0x30 in 20 bytes removes all
// 20. Scheme 2 removes nothing from {1, 2, 3}.
TEST(DataBufferPadding, RemovePaddingNeverRemovesMoreThanItHolds) {
    struct Case { std::vector<unsigned char> content; int scheme; uint32_t left; };
    const Case cases[] = {
        {{1, 2, 3, 0x00}, 0, 4},
        {{1, 2, 3, 0x11}, 0, 4},
        {{9, 9, 9, 9, 9, 0x04}, 0, 2},  // the bytes before the length are not examined
        {{0x02, 0x10}, 0, 0},           // length 16 in a 2-byte buffer: only what is there goes
        {{}, 0, 0},
        {std::vector<unsigned char>(19, 1), 1, 18},
        {[] { std::vector<unsigned char> v(19, 1); v.push_back(0x30); return v; }(), 1, 0},
        {{1, 2, 3}, 2, 3},
    };
    for (const Case& c : cases) {
        DataBuffer b;
        b.append(c.content.data(), static_cast<uint32_t>(c.content.size()));
        b.removePadding(c.scheme);
        EXPECT_EQ(b.getSize(), c.left);
    }
}

// For lengths 0 through 39 under schemes 0 and 1, padding gives a multiple of 16, and removing the
// padding returns exactly the original length.
TEST(DataBufferPadding, PaddingRoundTrips) {
    for (uint32_t length = 0; length < 40; ++length) {
        for (int scheme : {0, 1}) {
            DataBuffer* b = filled(length, 0x41);
            b->addPadding(scheme);
            EXPECT_EQ(b->getSize() % 16, 0u);
            b->removePadding(scheme);
            EXPECT_EQ(b->getSize(), length);
            delete b;
        }
    }
}

// Two bytes give "00AB". The 700-byte case checks each pair against snprintf's %02X, where i &
// 0xFF repeats the byte values after 255.
TEST(DataBufferHex, UpperCaseWithoutSeparators) {
    DataBuffer b;
    const unsigned char two[] = {0x00, 0xAB};
    b.append(two, 2);
    StringBuffer out;
    b.appendHexTo(out);
    EXPECT_STREQ(out.getString(), "00AB");
    DataBuffer big;
    std::string expected;
    for (int i = 0; i < 700; ++i) {  // more than one 500-character batch
        big.appendByte(static_cast<unsigned char>(i));
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", i & 0xFF);
        expected += pair;
    }
    StringBuffer bigOut;
    big.appendHexTo(bigOut);
    EXPECT_EQ(std::string(bigOut.getString()), expected);
}

using DataBufferDeathTest = ::testing::Test;

// The call below is on a destroyed object on purpose. Under the sanitizers their own type check on
// the dead object stops the process first; either way it must not go on.
#ifdef __SANITIZE_ADDRESS__
#define DEAD_DATABUFFER_MESSAGE "corrupt or destroyed DataBuffer|invalid vptr"
#else
#define DEAD_DATABUFFER_MESSAGE "corrupt or destroyed DataBuffer"
#endif
// The dead call is kept in its own function, so EXPECT_DEATH runs one plain statement.
static void appendToDeadBuffer(DataBuffer* buffer) { buffer->appendByte(1); }

TEST_F(DataBufferDeathTest, UsingADestroyedBufferStopsTheProcess) {
    // Placement new into local storage lets the destructor run while the memory stays readable.
    // appendByte can then detect the destroyed object and stop the process with the expected
    // message.
    alignas(DataBuffer) unsigned char storage[sizeof(DataBuffer)];
    auto* buffer = new (storage) DataBuffer();
    buffer->~DataBuffer();
    EXPECT_DEATH(appendToDeadBuffer(buffer), DEAD_DATABUFFER_MESSAGE);
}
