// The raw deflate decoder on arbitrary bytes, fed whole into a plain collecting sink and cut into
// up to four pieces at points the input chooses into the file sink and buffer the gzip reader uses.
// A third run offers a sink whose room the input chooses: it may stop early, never take a hole. The cut must not change the outcome: same status, same output, same input
// used. zlib's raw inflate is the reference: every stream zlib decodes to its end (within the
// output cap) must decode here to the same bytes and end at the same input byte, and a stream
// complete here is one zlib either completes too or refuses. Our decoder accepts a few things
// zlib refuses (incomplete or over-subscribed distance codes in literal-only blocks, 287 and 288
// literal/length or 31 and 32 distance code lengths), so zlib's refusal proves nothing.
#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compression/DataSink.h"
#include "compression/FileDataSink.h"
#include "compression/InflateState2.h"
#include "compression/OutputDataBuffer.h"
#include "core/DataBuffer.h"
#include "fuzz/FuzzSupport.h"

namespace {

using Status = InflateState2::Status;
using Bytes = std::vector<uint8_t>;

// A multiple of the decoder's 32 KiB delivery step, so that however the input is cut, the sink
// holds exactly this much when the cap stops a long stream.
constexpr uint64_t kOutputCap = 1 << 20;
constexpr int kMaxSplits = 3;
// The decoder never offers more than 32 KiB at once; rooms above that never refuse.
constexpr uint32_t kMaxSinkRoom = 40000;

// Takes every write of at most `roomReported` bytes; the decoder offers it nothing larger.
class CollectingSink : public DataSink {
public:
    explicit CollectingSink(uint32_t room = kUnlimitedRoom) : roomReported(room) {}
    bool write(const void* data, uint32_t n) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        noteBytesWritten(n);
        return true;
    }
    bool room(uint32_t* out) override {
        if (out != nullptr) *out = roomReported;
        return true;
    }

    uint32_t roomReported;
    Bytes bytes;
};

struct Outcome {
    Status status;
    Bytes bytes;
    uint64_t inputUsed;
};

void feedPieces(InflateState2& inflater, const Bytes& stream, const std::vector<size_t>& cuts) {
    inflater.setOutputLimit(kOutputCap);
    size_t start = 0;
    for (size_t cut : cuts) {
        inflater.inflate(stream.data() + start, static_cast<uint32_t>(cut - start));
        start = cut;
    }
    inflater.inflate(stream.data() + start, static_cast<uint32_t>(stream.size() - start));
}

Outcome inflateWhole(const Bytes& stream, uint32_t room) {
    CollectingSink sink(room);
    InflateState2 inflater;
    inflater.setSink(&sink);
    feedPieces(inflater, stream, {});
    return {inflater.getStatus(), std::move(sink.bytes), inflater.getInputUsed()};
}

// The pieces go the way the gzip reader sends its output: a file sink over a growing buffer.
Outcome inflatePieces(const Bytes& stream, const std::vector<size_t>& cuts) {
    DataBuffer buffer;
    OutputDataBuffer output(&buffer);
    FileDataSink sink;
    sink.setOutput(&output);
    InflateState2 inflater;
    inflater.setSink(&sink);
    feedPieces(inflater, stream, cuts);
    return {inflater.getStatus(), Bytes(buffer.getData(), buffer.getData() + buffer.getSize()),
            inflater.getInputUsed()};
}

// Where the cap stops decoding, the last piece that passed it may have been cut short by a
// corrupt element that the whole run reached first; the output up to the cap is the same.
bool sameOutcome(const Outcome& whole, const Outcome& pieces) {
    if (whole.bytes != pieces.bytes) return false;
    if (whole.status == Status::TooLong || pieces.status == Status::TooLong) {
        return pieces.status == Status::TooLong &&
               (whole.status == Status::TooLong || whole.status == Status::Corrupt);
    }
    if (whole.status != pieces.status) return false;
    return whole.status != Status::Complete || whole.inputUsed == pieces.inputUsed;
}

// A sink with too little room for a piece gets nothing of it: it holds a prefix of the output,
// and the run differs from one with unlimited room only by stopping there (or, for a corrupt
// stream, by losing the bytes decoded before the fault).
bool refusalKeepsAPrefix(const Outcome& whole, const Outcome& limited) {
    if (limited.bytes.size() > whole.bytes.size() ||
        !std::equal(limited.bytes.begin(), limited.bytes.end(), whole.bytes.begin()))
        return false;
    if (limited.status == whole.status && limited.bytes.size() == whole.bytes.size()) return true;
    return limited.status == Status::SinkRefused ||
           (limited.status == Status::Corrupt && whole.status == Status::Corrupt);
}

void checkAgainstZlib(const Bytes& stream, const Outcome& ours) {
    Bytes reference;
    uint64_t referenceUsed = 0;
    fuzz::ZlibResult result = fuzz::zlibInflate(stream.data(), stream.size(), -15, kOutputCap, reference, &referenceUsed);
    if (result == fuzz::ZlibResult::Complete) {
        if (ours.status != Status::Complete || ours.bytes != reference || ours.inputUsed != referenceUsed)
            std::abort();
    }
    if (ours.status == Status::Complete && result != fuzz::ZlibResult::Complete && result != fuzz::ZlibResult::Refused)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const int splitCount = provider.ConsumeIntegralInRange<int>(1, kMaxSplits);
    uint16_t splitChoices[kMaxSplits];
    for (int i = 0; i < splitCount; ++i) splitChoices[i] = provider.ConsumeIntegral<uint16_t>();
    const uint32_t sinkRoom = provider.ConsumeIntegralInRange<uint32_t>(0, kMaxSinkRoom);
    const Bytes stream = provider.ConsumeRemainingBytes<uint8_t>();

    std::vector<size_t> cuts;
    for (int i = 0; i < splitCount; ++i) cuts.push_back(splitChoices[i] % (stream.size() + 1));
    std::sort(cuts.begin(), cuts.end());

    const Outcome whole = inflateWhole(stream, UINT32_MAX);
    const Outcome pieces = inflatePieces(stream, cuts);
    if (!sameOutcome(whole, pieces)) std::abort();
    if (!refusalKeepsAPrefix(whole, inflateWhole(stream, sinkRoom))) std::abort();
    checkAgainstZlib(stream, whole);
    return 0;
}
