// PipelineHelpTest.cpp: the ready-made drivers: CRC and sizes against zlib, files, failing
// outputs, the deflate stage's PKWARE header and a slow sink, the inflate drivers on good,
// truncated and corrupt streams, and an encrypted entry of ours wrapped in a zip archive that
// `unzip -t -P` and Python's zipfile accept (the CRC check path).
#include "compression/PipelineHelp.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "compression/DataPipeline.h"
#include "compression/DeflateProcessor.h"
#include "compression/InflateState2.h"
#include "compression/MemoryDataSource.h"
#include "compression/OutputDataBuffer.h"
#include "compression/PwdProtect.h"
#include "compression/tests/CompressionTestSupport.h"
#include "compression/tests/PipelineTestSupport.h"
#include "core/DataBuffer.h"
#include "platform/PosixFiles.h"
#include "testsupport/RecordingLog.h"

namespace {

using namespace compression_test;
using pipeline_test::CollectingSink;
using pipeline_test::patterned;
using pipeline_test::PinnedRandom;
using pipeline_test::ShortOutput;

// The reference CRC-32 from zlib, started from 0; for empty input it is 0.
uint32_t zlibCrc(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

// Copies the buffer's size bytes from its data pointer into a vector.
Bytes bytesOf(const DataBuffer& buffer) { return Bytes(buffer.getData(), buffer.getData() + buffer.getSize()); }

// Decodes a raw deflate stream through InflateState2 and fails the test unless it reaches
// Complete.
Bytes inflated(const Bytes& stream) {
    CollectingSink sink;
    InflateState2 inflater;
    inflater.setSink(&sink);
    EXPECT_EQ(inflater.inflate(stream.data(), static_cast<uint32_t>(stream.size())), InflateState2::Status::Complete);
    return sink.bytes;
}

// Covers empty, small and multi-block inputs; the CRC starts at 1 so a driver that leaves it alone
// is caught.
TEST(PipelineHelp, CrcDriversOverMemoryAndFiles) {
    PipelineHelp help;
    for (size_t size : {size_t(0), size_t(10), size_t(150000)}) {
        Bytes data = patterned(size);
        DataBuffer buffer;
        OutputDataBuffer out(&buffer);
        uint32_t crc = 1;
        unsigned char none = 0;
        // For size 0 a non-null pointer is still passed, since the drivers refuse null data.
        ASSERT_TRUE(help.crcMemoryToOutput(size ? data.data() : &none, static_cast<uint32_t>(size), &out, &crc));
        EXPECT_EQ(crc, zlibCrc(data));
        EXPECT_EQ(bytesOf(buffer), data);
    }
    ScratchDir dir("crcfile");
    Bytes ten = text("0123456789");
    // The file form also reports the byte count it read.
    platform::FileHandle file = platform::openFileForReading(dir.write("ten", ten).c_str());
    ASSERT_NE(file, platform::kInvalidFileHandle);
    DataBuffer buffer;
    OutputDataBuffer out(&buffer);
    uint32_t crc = 0, size = 0;
    EXPECT_TRUE(help.crcFileToOutput(file, &out, &crc, &size));
    platform::closeFile(file);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(crc, zlibCrc(ten));
    EXPECT_EQ(bytesOf(buffer), ten);
}

// Every driver returns false when its data, output, file or decryptor is missing.
TEST(PipelineHelp, DriversRefuseMissingArgumentsAndShortOutputs) {
    PipelineHelp help;
    Bytes data = patterned(5000);
    DataBuffer buffer;
    OutputDataBuffer good(&buffer);
    uint32_t crc = 7, packed = 7, size = 7;
    PwdProtect decryptor;
    EXPECT_FALSE(help.crcMemoryToOutput(nullptr, 5, &good, &crc));
    EXPECT_FALSE(help.crcMemoryToOutput(data.data(), 5, nullptr, &crc));
    EXPECT_FALSE(help.deflateMemoryToOutput(nullptr, 5, &good, &crc, &packed, &size, 6));
    EXPECT_FALSE(help.deflateFileToOutput(platform::kInvalidFileHandle, &good, &crc, &packed, &size, 6));
    EXPECT_FALSE(help.deflateMemoryToNull(nullptr, 5, &crc, 6));
    EXPECT_FALSE(help.decodeMemoryToOutput(data.data(), 5, &good, nullptr));
    EXPECT_FALSE(help.inflateMemoryToOutput(nullptr, 5, &good));
    EXPECT_FALSE(help.inflateFileToOutput(nullptr, &good));

    // Each ShortOutput takes only 100 of the 5000 bytes, as a full disk would.
    ShortOutput shortCrc(100), shortDeflate(100), shortDecode(100);
    EXPECT_FALSE(help.crcMemoryToOutput(data.data(), 5000, &shortCrc, &crc));
    // On a short write the CRC out-value is expected to be reset to 0.
    EXPECT_EQ(crc, 0u);
    EXPECT_FALSE(help.deflateMemoryToOutput(data.data(), 5000, &shortDeflate, &crc, &packed, &size, 0));
    // The packed size is likewise reset to 0; level 0 is used so the output cannot be small enough
    // to fit in 100 bytes.
    EXPECT_EQ(packed, 0u);
    EXPECT_FALSE(help.decodeMemoryToOutput(data.data(), 5000, &shortDecode, &decryptor));
}

// Long runs and patterned text at levels 0, 1, 6 and 9: the CRC must match zlib's, size must be
// the input length, packed the bytes written, and the output must inflate back to the input.
TEST(PipelineHelp, DeflateDriversGiveCrcAndSizes) {
    PipelineHelp help;
    Bytes runs(100000, 'q');
    Bytes text = patterned(200000);
    for (const Bytes* data : {&runs, &text}) {
        for (int level : {0, 1, 6, 9}) {
            DataBuffer buffer;
            OutputDataBuffer out(&buffer);
            uint32_t crc = 0, packed = 0, size = 0;
            ASSERT_TRUE(help.deflateMemoryToOutput(data->data(), static_cast<uint32_t>(data->size()), &out, &crc, &packed,
                                                   &size, level));
            EXPECT_EQ(crc, zlibCrc(*data));
            EXPECT_EQ(size, data->size());
            EXPECT_EQ(packed, buffer.getSize());
            EXPECT_EQ(inflated(bytesOf(buffer)), *data);
            uint32_t nullCrc = 0;
            // The to-null driver compresses without output but must give the same CRC.
            ASSERT_TRUE(help.deflateMemoryToNull(data->data(), static_cast<uint32_t>(data->size()), &nullCrc, level));
            EXPECT_EQ(nullCrc, crc);
        }
    }
    ScratchDir dir("deflatefile");
    std::string path = dir.write("in", text);
    // Runs the output and the to-null file drivers at level 5, opening the file afresh for each.
    for (int toNull = 0; toNull < 2; ++toNull) {
        platform::FileHandle file = platform::openFileForReading(path.c_str());
        ASSERT_NE(file, platform::kInvalidFileHandle);
        DataBuffer buffer;
        OutputDataBuffer out(&buffer);
        uint32_t crc = 0, packed = 0, size = 0;
        if (toNull) {
            EXPECT_TRUE(help.deflateFileToNull(file, &crc, 5));
        } else {
            EXPECT_TRUE(help.deflateFileToOutput(file, &out, &crc, &packed, &size, 5));
            EXPECT_EQ(size, text.size());
            EXPECT_EQ(inflated(bytesOf(buffer)), text);
        }
        EXPECT_EQ(crc, zlibCrc(text));
        platform::closeFile(file);
    }
}

// With the flag and method 0 the output starts with the header made from the check value and
// is 12 bytes longer; without the flag, or with another method, there is no header.
TEST(PipelineHelp, PkwareHeaderOnlyWhenAskedFor) {
    // With the random source pinned, the driver's header and the header built separately below
    // come out the same.
    PinnedRandom pinned;
    Bytes data = patterned(70000);
    // A fresh PipelineHelp per run, so each run's flag and method settings stay apart.
    auto run = [&](int flag, int method) {
        PipelineHelp help;
        help.m_pkwareFlag = flag;
        help.m_encryptionMethod = method;
        help.m_checkValue = 0xCAFEBABEu;
        help.setPassword("entry pw");
        DataBuffer buffer;
        OutputDataBuffer out(&buffer);
        uint32_t crc = 0, packed = 0, size = 0;
        EXPECT_TRUE(help.deflateMemoryToOutput(data.data(), 70000, &out, &crc, &packed, &size, 6));
        EXPECT_EQ(packed, buffer.getSize());
        return bytesOf(buffer);
    };
    Bytes plain = run(0, 0);
    Bytes encrypted = run(1, 0);
    // The flag with method 2 yields the same bytes as no flag at all.
    EXPECT_EQ(run(1, 2), plain);
    ASSERT_EQ(encrypted.size(), plain.size() + 12);
    PwdProtect expected;
    expected.setPassword("entry pw");
    uint8_t header[12];
    // Builds the header that the driver should have put in front, from the same password and check
    // value.
    expected.makeHeader(0xCAFEBABEu, header);
    EXPECT_TRUE(std::equal(header, header + 12, encrypted.begin()));
    PwdProtect reader;
    reader.setPassword("entry pw");
    reader.initKeys();
    // With the time flag false, the header's last byte is checked against the check value.
    EXPECT_TRUE(reader.checkHeader(encrypted.data(), 0, 0xCAFEBABEu, false));
    // Past the 12-byte header, the rest decrypts to exactly the unencrypted deflate output.
    Bytes body(encrypted.begin() + 12, encrypted.end());
    reader.decryptBytes(body.data(), static_cast<uint32_t>(body.size()));
    EXPECT_EQ(body, plain);
}

// A sink that takes 1,000 bytes per step still receives the whole stream, in order.
TEST(PipelineHelp, SlowSinkReceivesTheWholeStream) {
    // The first pass, with ample room, records the reference stream; the second gives the sink
    // only 1000 bytes per step.
    Bytes data = patterned(300000);
    Bytes reference;
    for (uint32_t room : {999999999u, 1000u}) {
        MemoryDataSource source;
        source.setData(data.data(), static_cast<uint32_t>(data.size()));
        CollectingSink sink(room);
        DeflateProcessor stage(6);
        ASSERT_TRUE(stage.allocInputBuffer(60000));
        stage.setSource(&source);
        stage.setSink(&sink);
        DataPipeline pipeline;
        pipeline.addProcessor(&stage);
        // The pipeline runs with a null argument and must still report success.
        ASSERT_TRUE(pipeline.run(nullptr));
        EXPECT_TRUE(sink.isEnded());
        // The stage's output count matches what the sink collected.
        EXPECT_EQ(stage.getBytesOut(), sink.bytes.size());
        if (reference.empty()) {
            reference = sink.bytes;
        } else {
            // More than 20 writes shows the output really was split by the sink's room, yet the
            // bytes match the reference.
            EXPECT_GT(sink.writes, 20);
            EXPECT_EQ(sink.bytes, reference);
        }
    }
    EXPECT_EQ(inflated(reference), data);
}

// A stream that is cut short or damaged fails the driver, with a log entry, never success.
TEST(PipelineHelp, InflateDriversFailOnTruncatedOrCorruptStreams) {
    // The last 10 bytes are cut off for the truncated case.
    Bytes data = patterned(50000);
    Bytes stream = rawDeflate(data, 6);
    Bytes truncated(stream.begin(), stream.end() - 10);
    Bytes corrupt = stream;
    // In a raw deflate stream, bits 1 and 2 of the first byte hold the first block's type.
    corrupt[0] |= 0x06;  // block type 3 does not exist
    struct Case {
        const Bytes* stream;
        bool ok;
        const char* entry;
    };
    // Each case gives the expected result and, on failure, the exact single log line.
    const Case cases[] = {{&stream, true, nullptr},
                          {&truncated, false, "E:Deflate data is truncated."},
                          {&corrupt, false, "E:Deflate data is corrupt."}};
    ScratchDir dir("inflatefile");
    for (const Case& c : cases) {
        for (int fromFile = 0; fromFile < 2; ++fromFile) {
            RecordingLog log;
            PipelineHelp help;
            help.setLog(&log);
            DataBuffer buffer;
            OutputDataBuffer out(&buffer);
            // The file form writes the case's stream to the same scratch file each time, replacing
            // the previous one.
            bool ok = fromFile ? help.inflateFileToOutput(dir.write("in", *c.stream).c_str(), &out)
                               : help.inflateMemoryToOutput(c.stream->data(), static_cast<uint32_t>(c.stream->size()), &out);
            EXPECT_EQ(ok, c.ok);
            if (c.ok) {
                EXPECT_EQ(bytesOf(buffer), data);
                EXPECT_TRUE(log.entries().empty());
            } else {
                // A failure logs exactly one entry, never none and never several.
                ASSERT_EQ(log.entries().size(), 1u);
                EXPECT_EQ(log.entries()[0], c.entry);
            }
        }
    }
    RecordingLog log;
    PipelineHelp help;
    help.setLog(&log);
    DataBuffer buffer;
    OutputDataBuffer out(&buffer);
    // A path that does not exist fails the file driver.
    EXPECT_FALSE(help.inflateFileToOutput((dir.path() + "/missing").c_str(), &out));
}

// Little-endian: low byte first; only the low 16 bits of v are kept.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
// Low half then high half, so 0x04034b50 is laid down as bytes 50 4b 03 04.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// One stored-name entry with no data descriptor, so readers check the header against the CRC.
Bytes zipArchive(const std::string& name, const Bytes& body, uint32_t crc, uint32_t size) {
    // Fixed timestamp fields, so the archive bytes depend only on the arguments.
    const uint16_t time = 0x6000, date = 0x5A21;
    Bytes zip;
    // Builds either the local header or the central-directory header; the central one adds a
    // version-made-by field before and comment, disk, attribute and offset fields after.
    auto header = [&](bool central) {
        put32(zip, central ? 0x02014b50u : 0x04034b50u);
        if (central) put16(zip, 20);
        put16(zip, 20);
        // General-purpose flag bit 0 marks the entry as encrypted; bit 3 stays clear, so there is
        // no data descriptor.
        put16(zip, 1);
        // Compression method 8, deflate.
        put16(zip, 8);
        put16(zip, time);
        put16(zip, date);
        put32(zip, crc);
        // The compressed size is the body's length, which includes the 12-byte encryption header.
        put32(zip, static_cast<uint32_t>(body.size()));
        put32(zip, size);
        put16(zip, static_cast<uint32_t>(name.size()));
        put16(zip, 0);
        if (central) {
            put16(zip, 0);
            put16(zip, 0);
            put16(zip, 0);
            put32(zip, 0);
            // The local header offset is 0, because the only entry starts the archive.
            put32(zip, 0);
        }
        zip.insert(zip.end(), name.begin(), name.end());
    };
    header(false);
    zip.insert(zip.end(), body.begin(), body.end());
    uint32_t centralStart = static_cast<uint32_t>(zip.size());
    header(true);
    uint32_t centralSize = static_cast<uint32_t>(zip.size()) - centralStart;
    // End-of-central-directory record: both disk numbers 0, one entry on this disk and one in all,
    // then the directory's size and offset, and no comment.
    put32(zip, 0x06054b50u);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, centralSize);
    put32(zip, centralStart);
    put16(zip, 0);
    return zip;
}

TEST(PipelineHelp, EncryptedEntryPassesUnzipAndPythonZipfile) {
    Bytes data = patterned(90000);
    PipelineHelp help;
    // The check value is the entry's CRC, which a CRC pass gives before the deflate pass.
    DataBuffer ignored;
    OutputDataBuffer discard(&ignored);
    uint32_t crc = 0;
    // The CRC pass runs first because its result becomes the check value in the deflate pass's
    // header.
    ASSERT_TRUE(help.crcMemoryToOutput(data.data(), static_cast<uint32_t>(data.size()), &discard, &crc));
    help.m_pkwareFlag = 1;
    // With no data descriptor, readers compare the header's last byte with the CRC, so the check
    // value must be the CRC.
    help.m_checkValue = crc;
    help.setPassword("zip-pw");
    DataBuffer buffer;
    OutputDataBuffer out(&buffer);
    uint32_t deflateCrc = 0, packed = 0, size = 0;
    ASSERT_TRUE(help.deflateMemoryToOutput(data.data(), static_cast<uint32_t>(data.size()), &out, &deflateCrc, &packed,
                                           &size, 9));
    // The deflate pass computes the same CRC as the separate CRC pass.
    EXPECT_EQ(deflateCrc, crc);
    ScratchDir dir("pkzip");
    std::string original = dir.write("original", data);
    std::string archive = dir.write("ours.zip", zipArchive("entry.bin", bytesOf(buffer), crc, size));
    // unzip -t must succeed with the right password, and the test expects no result with a wrong
    // one.
    EXPECT_TRUE(runCommand("unzip -t -P zip-pw " + archive + " >/dev/null 2>&1").has_value());
    EXPECT_FALSE(runCommand("unzip -t -P wrong-pw " + archive + " >/dev/null 2>&1").has_value());
    // Prints True only if Python's zipfile decrypts and decompresses the entry to the original
    // bytes.
    std::string program = "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "print(z.read(\"entry.bin\", pwd=b\"zip-pw\") == open(sys.argv[2], \"rb\").read())";
    auto result = runCommand(std::string(kPython) + " -c '" + program + "' " + archive + " " + original);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::string(result->begin(), result->end()), "True\n");
}

}  // namespace
