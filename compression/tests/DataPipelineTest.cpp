// DataPipelineTest.cpp: the pipeline's run rules and the pass-through stages: reads in input
// buffer pieces, chained stages through the ring, the end of a run (no stages, an empty source,
// a sink that never takes anything), abort through the meter, failed writes, stage names, and
// decryption on the way through.
#include "compression/DataPipeline.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "compression/CrcProcessor.h"
#include "compression/DeflateProcessor.h"
#include "compression/FileDataSink.h"
#include "compression/InflateState2.h"
#include "compression/PwdProtect.h"
#include "compression/ZipDecodeProcessor.h"
#include "compression/tests/PipelineTestSupport.h"
#include "core/ProgressMeter.h"

namespace {

using namespace pipeline_test;

// Reference CRC-32 from zlib, started from 0, to compare with the stages' own CRC.
uint32_t zlibCrc(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size()))); }

// Pulls the counter out of a generated name; -1 stays when the name does not match the format.
int numberIn(const StringBuffer& name, const char* format) {
    int n = -1;
    std::sscanf(name.getString(), format, &n);
    return n;
}

TEST(DataPipeline, ReadsInInputBufferPiecesAndPassesTheBlockUnchanged) {
    Bytes data = patterned(150000);
    RecordingSource source;
    source.setData(data.data(), static_cast<uint32_t>(data.size()));
    CollectingSink sink;
    CrcProcessor stage;
    ASSERT_TRUE(stage.allocInputBuffer(60000));
    stage.setSource(&source);
    stage.setSink(&sink);
    DataPipeline pipeline;
    pipeline.addProcessor(&stage);
    ASSERT_TRUE(pipeline.run(nullptr));
    // With a 60000-byte input buffer the 150000 bytes arrive as 60000, 60000 and the 30000 left.
    // The stage passes every byte unchanged while its CRC and both counters cover the whole block.
    EXPECT_EQ(source.reads, (std::vector<uint32_t>{60000, 60000, 30000}));
    EXPECT_EQ(sink.bytes, data);
    EXPECT_EQ(stage.getCrc(), zlibCrc(data));
    EXPECT_EQ(stage.totalWritten(), 150000u);
    EXPECT_EQ(stage.getBytesOut(), 150000u);
    EXPECT_TRUE(sink.isEnded());
}

// The upstream stage fills the downstream ring only as far as it has room; both see every byte.
TEST(DataPipeline, ChainedStagesPassEverythingThroughTheRing) {
    Bytes data = patterned(120000);
    MemoryDataSource source;
    source.setData(data.data(), static_cast<uint32_t>(data.size()));
    CrcProcessor first, second;
    // A sink room of 7000 keeps the second stage from emptying its ring in one pass, so bytes back
    // up through the chain. Only the first stage gets an input buffer because the second reads
    // from its ring.
    CollectingSink sink(7000);
    ASSERT_TRUE(first.allocInputBuffer(60000));
    first.setSource(&source);
    first.setSink(&second);
    second.setSink(&sink);
    DataPipeline pipeline;
    pipeline.addProcessor(&first);
    pipeline.addProcessor(&second);
    ASSERT_TRUE(pipeline.run(nullptr));
    EXPECT_EQ(sink.bytes, data);
    EXPECT_EQ(first.getCrc(), zlibCrc(data));
    EXPECT_EQ(second.getCrc(), zlibCrc(data));
    EXPECT_TRUE(sink.isEnded());
}

// A deflate stage fed from the ring of a chain compresses what passes through it.
TEST(DataPipeline, DeflateStageBehindACrcStage) {
    Bytes data = patterned(180000);
    MemoryDataSource source;
    source.setData(data.data(), static_cast<uint32_t>(data.size()));
    CrcProcessor crc;
    DeflateProcessor deflate(6);
    CollectingSink sink(3000);
    ASSERT_TRUE(crc.allocInputBuffer(60000));
    crc.setSource(&source);
    crc.setSink(&deflate);
    deflate.setSink(&sink);
    DataPipeline pipeline;
    pipeline.addProcessor(&crc);
    pipeline.addProcessor(&deflate);
    ASSERT_TRUE(pipeline.run(nullptr));
    // getCrc and totalWritten cover the uncompressed bytes coming in and getBytesOut the
    // compressed bytes given to the sink. Inflating the sink's bytes must restore the input.
    EXPECT_EQ(deflate.getCrc(), zlibCrc(data));
    EXPECT_EQ(deflate.totalWritten(), data.size());
    EXPECT_EQ(deflate.getBytesOut(), sink.bytes.size());
    CollectingSink restored;
    InflateState2 inflater;
    inflater.setSink(&restored);
    EXPECT_EQ(inflater.inflate(sink.bytes.data(), static_cast<uint32_t>(sink.bytes.size())), InflateState2::Status::Complete);
    EXPECT_EQ(restored.bytes, data);
}

TEST(DataPipeline, EndsWithoutStagesAndOnAnEmptySource) {
    DataPipeline empty;
    // A pipeline with no stages has nothing to do and succeeds. So does a stage with an empty
    // source, which leaves a zero CRC and never calls the sink.
    EXPECT_TRUE(empty.run(nullptr));

    MemoryDataSource source;
    unsigned char none = 0;
    source.setData(&none, 0);
    CollectingSink sink;
    CrcProcessor stage;
    ASSERT_TRUE(stage.allocInputBuffer(60000));
    stage.setSource(&source);
    stage.setSink(&sink);
    DataPipeline pipeline;
    pipeline.addProcessor(&stage);
    EXPECT_TRUE(pipeline.run(nullptr));
    EXPECT_EQ(stage.getCrc(), 0u);
    EXPECT_EQ(sink.writes, 0);
}

// A sink that never has room would keep every pass the same: the run fails instead of spinning.
TEST(DataPipeline, APassThatMovesNothingFailsTheRun) {
    Bytes data = patterned(1000);
    // Kind 0 tries a CRC stage and kind 1 a deflate stage against a sink with no room; each must
    // fail the run, and the type name labels which one did not.
    for (int kind = 0; kind < 2; ++kind) {
        MemoryDataSource source;
        source.setData(data.data(), static_cast<uint32_t>(data.size()));
        CollectingSink sink(0);
        CrcProcessor crc;
        DeflateProcessor deflate(6);
        DataProcessor& stage = kind == 0 ? static_cast<DataProcessor&>(crc) : deflate;
        ASSERT_TRUE(stage.allocInputBuffer(60000));
        stage.setSource(&source);
        stage.setSink(&sink);
        DataPipeline pipeline;
        pipeline.addProcessor(&stage);
        EXPECT_FALSE(pipeline.run(nullptr)) << stage.typeName();
    }
}

// Asks to abort on every callback, so the first progress report ends the run.
class AbortingCallback : public ProgressCallback {
public:
    void onPercentDone(int, bool* abort) override { *abort = true; }
    void onHeartbeat(bool* abort) override { *abort = true; }
};

// Counts finish calls so the abort test can show finish is skipped.
class FinishCountingStage : public CrcProcessor {
public:
    void finish() override {
        ++finishes;
        CrcProcessor::finish();
    }
    int finishes = 0;
};

TEST(DataPipeline, AbortDuringTheFirstStepEndsWithoutFinish) {
    Bytes data = patterned(150000);
    AbortingCallback callback;
    ProgressMeter meter(&callback, static_cast<uint32_t>(data.size()));
    MemoryDataSource source;
    source.setData(data.data(), static_cast<uint32_t>(data.size()));
    source.setProgressMeter(&meter);
    CollectingSink sink;
    FinishCountingStage stage;
    ASSERT_TRUE(stage.allocInputBuffer(60000));
    stage.setSource(&source);
    stage.setSink(&sink);
    DataPipeline pipeline;
    pipeline.addProcessor(&stage);
    // The meter hears the source's reads, so the abort comes right after the first 60000-byte
    // read. No further read happens, the position stays at 60000 and finish never runs.
    EXPECT_FALSE(pipeline.run(&meter));
    EXPECT_EQ(stage.finishes, 0);
    EXPECT_EQ(source.getPosition(), 60000u);
}

TEST(DataPipeline, AFailedSinkWriteFailsTheStepAndTheRun) {
    Bytes data = patterned(5000);
    MemoryDataSource source;
    source.setData(data.data(), static_cast<uint32_t>(data.size()));
    // This output takes only 100 of the 5000 bytes, so the sink's first write comes up short and
    // fails.
    ShortOutput output(100);
    FileDataSink sink;
    sink.setOutput(&output);
    CrcProcessor stage;
    ASSERT_TRUE(stage.allocInputBuffer(60000));
    stage.setSource(&source);
    stage.setSink(&sink);
    stage.begin();
    EXPECT_EQ(stage.step(), -1);
    // The source goes back to its start because the direct step already read from it, then the
    // pipeline run must fail the same way the step did.
    source.setData(data.data(), static_cast<uint32_t>(data.size()));
    DataPipeline pipeline;
    pipeline.addProcessor(&stage);
    EXPECT_FALSE(pipeline.run(nullptr));
    EXPECT_TRUE(sink.hasError());
}

TEST(DataPipeline, StagesAndPipelinesAreNumberedInOrder) {
    CrcProcessor a;
    ZipDecodeProcessor b;
    DeflateProcessor c(1);
    // Names come from counters that grow with each construction, so the checks are relative to the
    // first number seen; pipelines count separately from stages.
    int first = numberIn(a.getName(), "processor_%d");
    ASSERT_GE(first, 1);
    EXPECT_EQ(std::string(b.getName().getString()), "processor_" + std::to_string(first + 1));
    EXPECT_EQ(std::string(c.getName().getString()), "processor_" + std::to_string(first + 2));
    DataPipeline p, q;
    int pipe = numberIn(p.getName(), "DataPipeline_%d");
    ASSERT_GE(pipe, 1);
    EXPECT_EQ(std::string(q.getName().getString()), "DataPipeline_" + std::to_string(pipe + 1));
    EXPECT_STREQ(a.typeName(), "CrcProcessor");
    // The decode stage reports the pass-through type name, and a bare DataProcessor reports
    // nothing.
    EXPECT_STREQ(b.typeName(), "PassThruProcessor");
    EXPECT_STREQ(c.typeName(), "DeflateProcessor");
    DataProcessor plain;
    EXPECT_STREQ(plain.typeName(), "nothing");
}

// Decrypting on the way through, in pieces and through a ring, equals decrypting the whole
// block at once.
TEST(DataPipeline, DecodeStageDecryptsEachByteOnceInOrder) {
    Bytes data = patterned(100000);
    PwdProtect whole;
    // The expected bytes come from decrypting the whole block with a separate PwdProtect. Each run
    // below needs its own freshly keyed decryptor because decryption advances the keys.
    whole.setPassword("tolvane");
    whole.initKeys();
    Bytes expected = data;
    whole.decryptBytes(expected.data(), static_cast<uint32_t>(expected.size()));
    for (int chained = 0; chained < 2; ++chained) {
        PwdProtect decryptor;
        decryptor.setPassword("tolvane");
        decryptor.initKeys();
        MemoryDataSource source;
        source.setData(data.data(), static_cast<uint32_t>(data.size()));
        // A room of 4099 splits the output into uneven pieces that do not line up with the
        // 60000-byte reads.
        CollectingSink sink(4099);
        CrcProcessor front;
        ZipDecodeProcessor decode;
        decode.setDecryptor(&decryptor);
        DataPipeline pipeline;
        // When chained, the decode stage reads through its ring from a CRC stage; otherwise it
        // reads the source itself and needs its own input buffer.
        if (chained) {
            ASSERT_TRUE(front.allocInputBuffer(60000));
            front.setSource(&source);
            front.setSink(&decode);
            pipeline.addProcessor(&front);
        } else {
            ASSERT_TRUE(decode.allocInputBuffer(60000));
            decode.setSource(&source);
        }
        decode.setSink(&sink);
        pipeline.addProcessor(&decode);
        ASSERT_TRUE(pipeline.run(nullptr));
        EXPECT_EQ(sink.bytes, expected) << (chained ? "from the ring" : "from the source");
        EXPECT_EQ(decode.getBytesOut(), data.size());
    }
}

}  // namespace
