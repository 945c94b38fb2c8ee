// MemoryStreamTest.cpp: the in-memory IStream that persistence writes to and reads from.
#include "platform/com/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/com/IPersistStreamInit.h"

namespace {

using platform::MemoryStream;

TEST(MemoryStream, WriteSeekReadAndShortReads) {
    MemoryStream* stream = MemoryStream::create();
    ASSERT_NE(stream, nullptr);
    // done starts at 99 so the check below shows that Write really stored the count.
    ULONG done = 99;
    ASSERT_EQ(stream->Write("\x10\x00\x00\x00\x20\x00\x00\x00", 8, &done), S_OK);
    EXPECT_EQ(done, 8u);
    // position starts at 1 so the zero read back shows that Seek filled it in.
    ULARGE_INTEGER position = 1;
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position, 0u);
    uint32_t cx = 0, cy = 0;
    // Each 4-byte read continues from where the previous one stopped, so cx gets bytes 0 to 3 and
    // cy bytes 4 to 7.
    ASSERT_EQ(stream->Read(&cx, 4, &done), S_OK);
    ASSERT_EQ(stream->Read(&cy, 4, &done), S_OK);
    EXPECT_EQ(cx, 0x10u);
    EXPECT_EQ(cy, 0x20u);
    // At the end a read says it came up short rather than pretending to have filled the buffer.
    uint8_t more[4] = {};
    EXPECT_EQ(stream->Read(more, 4, &done), S_FALSE);
    // done is 0, so a caller can tell that nothing at all was copied.
    EXPECT_EQ(done, 0u);
    // Two bytes before the end of 8 is position 6; a 4-byte read there gets only 2 bytes, so it
    // also answers S_FALSE, and a null count pointer is accepted.
    ASSERT_EQ(stream->Seek(-2, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(stream->Read(more, 4, nullptr), S_FALSE);
    // Release returning 0 shows that create handed back the only reference.
    EXPECT_EQ(stream->Release(), 0u);
}

TEST(MemoryStream, GapsFillWithZerosAndBoundsHold) {
    MemoryStream* stream = MemoryStream::create({1, 2, 3});
    ASSERT_NE(stream, nullptr);
    // Seeking past the end of the 3-byte stream is allowed; the write at 5 grows it to 6 bytes,
    // and positions 3 and 4 become zeros.
    ASSERT_EQ(stream->Seek(5, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Write("\x09", 1, nullptr), S_OK);
    EXPECT_EQ(stream->bytes(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 9}));

    ULARGE_INTEGER position = 0;
    // From position 6, -7 would give -1; INT64_MAX from 6 overflows, INT64_MIN from the end goes
    // below zero, and origin 3 is not one of the seek origins, so all four are refused.
    EXPECT_EQ(stream->Seek(-7, STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(INT64_MAX, STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(INT64_MIN, STREAM_SEEK_END, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(0, 3, &position), STG_E_INVALIDFUNCTION);
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 6u) << "a refused seek leaves the position";

    // A write that would pass 2 GiB is refused whole, before any memory is taken.
    ASSERT_EQ(stream->Seek(MemoryStream::kMaxSize - 1, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG done = 7;
    // Position kMaxSize - 1 plus 2 bytes ends one byte past kMaxSize, so nothing is written, done
    // is set to 0 and the data stays 6 bytes long.
    EXPECT_EQ(stream->Write("ab", 2, &done), STG_E_MEDIUMFULL);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(stream->bytes().size(), 6u);
    // SetSize obeys the same limit; shrinking to 2 drops the tail bytes.
    EXPECT_EQ(stream->SetSize(MemoryStream::kMaxSize + 1), STG_E_MEDIUMFULL);
    ASSERT_EQ(stream->SetSize(2), S_OK);
    EXPECT_EQ(stream->bytes(), (std::vector<uint8_t>{1, 2}));
    // A null buffer is refused with STG_E_INVALIDPOINTER even for a one-byte read.
    EXPECT_EQ(stream->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
    stream->Release();
}

TEST(MemoryStream, AnswersForItsInterfacesOnly) {
    MemoryStream* stream = MemoryStream::create();
    ASSERT_NE(stream, nullptr);
    void* object = nullptr;
    // Each of the three supported IIDs gives the same IStream pointer and adds a reference, which
    // the Release in the loop gives back so the final Release reaches 0.
    for (const IID& iid : {IID_IUnknown, IID_ISequentialStream, IID_IStream}) {
        ASSERT_EQ(stream->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<IStream*>(stream));
        static_cast<IUnknown*>(object)->Release();
    }
    // An unsupported interface answers E_NOINTERFACE and sets the out pointer to null.
    EXPECT_EQ(stream->QueryInterface(IID_IPersistStreamInit, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(stream->Release(), 0u);
}

}  // namespace
