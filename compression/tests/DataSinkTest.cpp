// DataSinkTest.cpp: the sinks and the ring between pipeline stages.
//
// The ring is run against a plain deque through long random sequences of writes and consumes,
// so every wrap-around case is met; the layout of one wrap case is checked by position.
// FileDataSink is run over an Output that writes short, as a full disk would.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "compression/DataSink.h"
#include "compression/FileDataSink.h"
#include "compression/MemoryDataSink.h"
#include "compression/NullDataSink.h"
#include "compression/Output.h"
#include "compression/OutputDataBuffer.h"
#include "compression/StreamingBuffer.h"
#include "core/DataBuffer.h"
#include "core/ProgressMeter.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Joins the two regions peek reports, in order, skipping a region whose pointer is null, to give
// the held bytes as one vector.
Bytes held(const StreamingBuffer& ring) {
    const unsigned char *first, *second;
    uint32_t firstLength, secondLength;
    ring.peek(&first, &firstLength, &second, &secondLength);
    Bytes out;
    if (first) out.insert(out.end(), first, first + firstLength);
    if (second) out.insert(out.end(), second, second + secondLength);
    return out;
}

// An Output that takes at most `limit` bytes in all, like a disk that fills up.
class ShortOutput : public Output {
public:
    explicit ShortOutput(uint32_t limit) : m_limit(limit) {}
    // Takes size times count bytes but never more than is left of the limit, keeps them, and
    // returns the number taken, so once the limit is spent every call returns 0.
    uint32_t write(const void* data, uint32_t size, uint32_t count) override {
        ++calls;
        uint32_t n = std::min(size * count, m_limit);
        m_limit -= n;
        taken.insert(taken.end(), static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + n);
        return n;
    }
    Bytes taken;
    int calls = 0;

private:
    uint32_t m_limit;
};

// Capacity 8: six bytes fill positions 0 to 5, and consuming four moves the read position to 4.
// The five new bytes then go to 6, 7, 0, 1 and 2, leaving the write position at 3 and seven bytes
// held across the wrap.
TEST(StreamingBuffer, WrapAroundLayout) {
    StreamingBuffer ring;
    ring.init(8);
    const unsigned char six[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    const unsigned char five[5] = {'1', '2', '3', '4', '5'};
    ASSERT_EQ(ring.write(six, 6), 6u);
    ring.consume(4);
    ASSERT_EQ(ring.write(five, 5), 5u);

    const unsigned char *first, *second;
    uint32_t firstLength, secondLength;
    ring.peek(&first, &firstLength, &second, &secondLength);
    ASSERT_EQ(firstLength, 4u);
    ASSERT_EQ(secondLength, 3u);
    EXPECT_EQ(second + 4, first);  // the first region starts at position 4, the second at 0
    EXPECT_EQ(Bytes(first, first + 4), Bytes({'e', 'f', '1', '2'}));
    EXPECT_EQ(Bytes(second, second + 3), Bytes({'3', '4', '5'}));
    EXPECT_EQ(ring.getWritePosition(), 3);
    EXPECT_EQ(ring.getReadPosition(), 4);

    const unsigned char two[2] = {'x', 'y'};
    // One slot is left free, so a two-byte write takes one byte and the next write takes none.
    EXPECT_EQ(ring.write(two, 2), 1u);
    EXPECT_EQ(ring.getFree(), 0);
    EXPECT_EQ(ring.write(two, 2), 0u);
    EXPECT_EQ(held(ring), Bytes({'e', 'f', '1', '2', '3', '4', '5', 'x'}));
}

TEST(StreamingBuffer, EmptyRingHasNoRegions) {
    StreamingBuffer ring;
    // The outputs start non-null and non-zero so the checks prove peek itself sets them on an
    // empty ring.
    const unsigned char *first = reinterpret_cast<const unsigned char*>(1), *second = first;
    uint32_t firstLength = 1, secondLength = 1;
    ring.peek(&first, &firstLength, &second, &secondLength);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(firstLength + secondLength, 0u);
    const unsigned char byte = 1;
    EXPECT_EQ(ring.write(&byte, 1), 0u);  // no capacity before init
}

TEST(StreamingBuffer, InitOfNothingGivesNoRoom) {
    StreamingBuffer ring;
    // Zero and negative sizes both leave a ring with no capacity.
    for (int n : {0, -5}) {
        ring.init(n);
        EXPECT_EQ(ring.getCapacity(), 0);
        EXPECT_EQ(ring.getFree(), 0);
    }
}

TEST(StreamingBuffer, ConsumeBeyondHeldEmptiesOnly) {
    StreamingBuffer ring;
    ring.init(4);
    const unsigned char bytes[3] = {1, 2, 3};
    ring.write(bytes, 3);
    // Consuming more than is held empties the ring, and a further consume on the empty ring
    // changes nothing.
    ring.consume(100);
    EXPECT_EQ(ring.getHeld(), 0);
    EXPECT_EQ(ring.getFree(), 4);
    ring.consume(1);
    EXPECT_EQ(ring.getFree(), 4);
}

TEST(StreamingBuffer, FullRingWraps) {
    StreamingBuffer ring;
    ring.init(4);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    // Filling the ring exactly wraps the write position back to 0, and draining it does the same
    // for the read position.
    ASSERT_EQ(ring.write(bytes, 4), 4u);
    EXPECT_EQ(ring.getWritePosition(), 0);
    ring.consume(4);
    EXPECT_EQ(ring.getReadPosition(), 0);
}

// Once drained, the ring starts over at the front, so a reader that empties it each step always
// sees one region.
TEST(StreamingBuffer, EmptiedRingRefillsFromTheFront) {
    StreamingBuffer ring;
    ring.init(8);
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Six bytes go in and out first, which would start the next write at 6 and split it in two if
    // the ring did not restart at the front.
    ring.write(bytes, 6);
    ring.consume(6);
    ASSERT_EQ(ring.write(bytes, 8), 8u);
    const unsigned char *first, *second;
    uint32_t firstLength, secondLength;
    ring.peek(&first, &firstLength, &second, &secondLength);
    EXPECT_EQ(firstLength, 8u);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Bytes(first, first + 8), Bytes(bytes, bytes + 8));
}

TEST(StreamingBuffer, MatchesADequeOverRandomTraffic) {
    for (int capacity : {1, 2, 7, 64, 1000}) {
        // Seeding by capacity makes each run repeatable.
        std::mt19937 rng(capacity);
        StreamingBuffer ring;
        ring.init(capacity);
        std::deque<unsigned char> model;
        unsigned char next = 0;
        for (int step = 0; step < 20000; ++step) {
            if (rng() % 2) {
                // Chunks up to twice the capacity make many writes overflow, and the ring must
                // take exactly as many bytes as the model has free.
                Bytes chunk(rng() % (2 * capacity + 1));
                for (auto& byte : chunk) byte = next++;
                uint32_t taken = ring.write(chunk.data(), static_cast<uint32_t>(chunk.size()));
                ASSERT_EQ(taken, std::min<size_t>(chunk.size(), capacity - model.size()));
                model.insert(model.end(), chunk.begin(), chunk.begin() + taken);
                // Winds the counter back by the bytes the ring refused, so the next chunk
                // continues the sequence and the model stays a run of consecutive byte values.
                next = static_cast<unsigned char>(next - (chunk.size() - taken));
            } else {
                // Consume sizes reach one past capacity, so some calls ask for more than is held.
                uint32_t n = rng() % (capacity + 2);
                ring.consume(n);
                model.erase(model.begin(), model.begin() + std::min<size_t>(n, model.size()));
            }
            // Held and free must add up to the capacity after every step.
            ASSERT_EQ(ring.getHeld() + ring.getFree(), capacity);
            ASSERT_EQ(held(ring), Bytes(model.begin(), model.end())) << "capacity " << capacity << " step " << step;
        }
    }
}

TEST(DataSinkBase, TakesNothing) {
    DataSink sink;
    uint32_t room = 1234;
    // The base sink refuses writes and reports no room, leaving the room value untouched; its
    // ended flag changes only through markEnded.
    EXPECT_FALSE(sink.write("abc", 3));
    EXPECT_FALSE(sink.room(&room));
    EXPECT_EQ(room, 1234u);
    EXPECT_EQ(sink.totalWritten(), 0u);
    EXPECT_EQ(sink.pendingCount(), 0u);
    EXPECT_FALSE(sink.isEnded());
    sink.markEnded();
    EXPECT_TRUE(sink.isEnded());
}

TEST(NullDataSink, CountsWithoutLooking) {
    ProgressMeter meter(nullptr, 100);
    NullDataSink sink;
    sink.setProgressMeter(&meter);
    // Null data is accepted because the bytes are never read; only the count goes to the total and
    // the meter, and room always reads 999999999.
    EXPECT_TRUE(sink.write(nullptr, 5));
    EXPECT_TRUE(sink.write("xyz", 3));
    EXPECT_EQ(sink.totalWritten(), 8u);
    EXPECT_EQ(meter.getCurrent(), 8u);
    EXPECT_EQ(sink.pendingCount(), 0u);
    uint32_t room = 0;
    EXPECT_TRUE(sink.room(&room));
    EXPECT_EQ(room, 999999999u);
}

TEST(MemoryDataSink, TakesWhatFits) {
    MemoryDataSink sink;
    sink.initRing(10);
    const unsigned char six[6] = {};
    ASSERT_TRUE(sink.write(six, 6));
    uint32_t room = 0;
    EXPECT_TRUE(sink.room(&room));
    EXPECT_EQ(room, 4u);

    const unsigned char ten[10] = {};
    // Of ten bytes only the four that fit are taken and the write returns false. The total and
    // pending count include those four, and the full ring then reports no room with room set to 0.
    EXPECT_FALSE(sink.write(ten, 10));
    EXPECT_EQ(sink.totalWritten(), 10u);  // 6 and then the 4 that fitted
    EXPECT_EQ(sink.pendingCount(), 10u);
    EXPECT_FALSE(sink.room(&room));
    EXPECT_EQ(room, 0u);
}

TEST(MemoryDataSink, WithoutRingTakesNothing) {
    MemoryDataSink sink;
    uint32_t room = 5;
    EXPECT_FALSE(sink.room(&room));
    EXPECT_EQ(room, 0u);
    EXPECT_FALSE(sink.write("abc", 3));
    // Without initRing there is no room; a zero-length write still succeeds while any real write
    // fails.
    EXPECT_TRUE(sink.write("", 0));
    EXPECT_EQ(sink.totalWritten(), 0u);
}

TEST(MemoryDataSink, MeterHearsOnlyWhatWasTaken) {
    ProgressMeter meter(nullptr, 100);
    MemoryDataSink sink;
    sink.setProgressMeter(&meter);
    sink.initRing(4);
    sink.write("abcdefgh", 8);
    // Only the four bytes that fit reach the meter, not the eight offered.
    EXPECT_EQ(meter.getCurrent(), 4u);
}

TEST(FileDataSink, PassesBytesToTheOutput) {
    DataBuffer buffer;
    OutputDataBuffer output(&buffer);
    ProgressMeter meter(nullptr, 100);
    FileDataSink sink;
    sink.setProgressMeter(&meter);
    sink.setOutput(&output);
    EXPECT_TRUE(sink.write("hello ", 6));
    EXPECT_TRUE(sink.write("world", 5));
    // A null pointer with zero length is a successful write that adds nothing.
    EXPECT_TRUE(sink.write(nullptr, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.getData()), buffer.getSize()), "hello world");
    EXPECT_EQ(sink.totalWritten(), 11u);
    EXPECT_EQ(meter.getCurrent(), 11u);
    EXPECT_FALSE(sink.hasError());
    uint32_t room = 0;
    EXPECT_TRUE(sink.room(&room));
    EXPECT_EQ(room, 999999999u);
}

TEST(FileDataSink, NullDataIsRefused) {
    DataBuffer buffer;
    OutputDataBuffer output(&buffer);
    FileDataSink sink;
    sink.setOutput(&output);
    // Null data with a non-zero length is refused without setting the error flag, so the next
    // write still works.
    EXPECT_FALSE(sink.write(nullptr, 3));
    EXPECT_FALSE(sink.hasError());
    EXPECT_TRUE(sink.write("a", 1));
}

TEST(FileDataSink, WithoutOutputRefuses) {
    FileDataSink sink;
    EXPECT_FALSE(sink.write("abc", 3));
    // Without an output even an empty write is refused, unlike the zero-length write with an
    // output above.
    EXPECT_FALSE(sink.write("", 0));
}

TEST(FileDataSink, ShortWriteFailsForGood) {
    // With a limit of 5, three bytes fit, then only two of the next four are taken. That write
    // fails, the error sticks, and the total keeps just the 3 bytes written in full.
    ShortOutput output(5);
    FileDataSink sink;
    sink.setOutput(&output);
    EXPECT_TRUE(sink.write("abc", 3));
    EXPECT_FALSE(sink.write("defg", 4));
    EXPECT_TRUE(sink.hasError());
    EXPECT_EQ(sink.totalWritten(), 3u);
    EXPECT_FALSE(sink.write("h", 1));
    EXPECT_FALSE(sink.write("", 0));
    EXPECT_EQ(output.calls, 2);  // nothing reaches the output after the failure
    EXPECT_TRUE(sink.hasError());
}

}  // namespace
