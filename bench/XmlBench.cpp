// XmlBench.cpp: parsing and writing 20 MB of generated XML with TreeNode against libxml2
// (xmlReadMemory and xmlDocDumpMemory) on the same text in the same run.
//
// The document is a catalogue of records with attributes, nested elements, text with references
// and the odd CDATA section. Each turn times our parse, write and teardown, then libxml2's, and
// the counter "ratio" is our total time over libxml2's.
//
// Both sides share one C heap, and each frees millions of blocks: whichever side comes next would
// pay for tidying the other's (the C library consolidates freed small blocks on the next large
// request, or hands the memory back to the system and faults it in again). So between the two
// sides, outside the timing, the heap is settled:
//   - "Fresh": the free memory goes back to the system (malloc_trim), so each side starts as a
//     new process would and faults in all it uses; on a virtual machine that can cost more than
//     the parse itself.
//   - "Warm": the C library is told to keep its memory (mallopt) and freed blocks are only
//     consolidated, so each side reuses what is there; this is the cost of the work alone. It
//     runs last because the setting lasts for the rest of the process.
// The fresh benchmark also reports the heap that the tree (or libxml2's document) holds, and the
// peak of a parse and write, as multiples of the document size, from the allocator's counters.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "core/StringBuffer.h"
#include "markup/TreeNode.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kDocumentBytes = 20u << 20;

const std::string& document() {
    static const std::string text = [] {
        static const char* const words[] = {"alpha", "beta", "gamma", "delta", "river", "stone", "quill",
                                            "mark",  "north", "light", "paper", "ink",   "bridge", "cloud"};
        std::mt19937 rng(42);
        auto word = [&] { return std::string(words[rng() % std::size(words)]); };
        auto sentence = [&](int count) {
            std::string out = word();
            for (int i = 1; i < count; ++i) out += (rng() % 9 == 0 ? " &amp; " : " ") + word();
            return out;
        };
        std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<catalog>\n";
        out.reserve(kDocumentBytes + 4096);
        for (int id = 0; out.size() < kDocumentBytes; ++id) {
            out += "  <book id=\"bk" + std::to_string(id) + "\" lang=\"en\" available=\"" + (rng() % 2 ? "yes" : "no") + "\">\n";
            out += "    <author>" + sentence(2) + "</author>\n";
            out += "    <title>" + sentence(4) + "</title>\n";
            out += "    <price currency=\"EUR\">" + std::to_string(rng() % 100) + ".99</price>\n";
            out += "    <description>" + sentence(20) + " &lt;b&gt;" + word() + "&lt;/b&gt;</description>\n";
            out += "    <tags>";
            for (int t = int(rng() % 4); t >= 0; --t) out += "<tag>" + word() + "</tag>";
            out += "</tags>\n";
            if (rng() % 10 == 0) out += "    <note><![CDATA[" + sentence(6) + " <raw>]]></note>\n";
            out += "  </book>\n";
        }
        out += "</catalog>\n";
        return out;
    }();
    return text;
}

const StringBuffer& ourDocument() {
    static const StringBuffer text(document().data(), int(document().size()), 0);
    return text;
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double perDocumentByte(size_t bytes) { return double(bytes) / double(document().size()); }

TreeNode* parseOurs() {
    TreeNode* root = nullptr;
    TreeNode::parseText(ourDocument(), nullptr, nullptr, root, true);
    return root;
}

xmlDocPtr parseLibxml2() {
    return xmlReadMemory(document().data(), int(document().size()), nullptr, nullptr, XML_PARSE_NONET);
}

// One parse, write and teardown; the length of the text written.
size_t roundTripOurs() {
    TreeNode* root = parseOurs();
    if (root == nullptr) return 0;
    StringBuffer out;
    root->serialize(out, 0);
    root->deleteTree();
    return size_t(out.getSize());
}

size_t roundTripLibxml2() {
    xmlDocPtr doc = parseLibxml2();
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &dumped, &size);
    xmlFree(dumped);
    xmlFreeDoc(doc);
    return size_t(size);
}

void returnFreeMemory() { malloc_trim(0); }

// A request this large makes the C library consolidate the freed small blocks it holds.
void consolidateFreeBlocks() {
    void* volatile block = std::malloc(1 << 16);  // volatile: the pair must not be optimised away
    std::free(block);
}

// Times `ours` and `reference` turn by turn with `settle` run, untimed, before each of them.
template <typename Ours, typename Reference>
void timeSettledPair(benchmark::State& state, void (*settle)(), Ours&& ours, Reference&& reference) {
    auto seconds = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    double ourTotal = 0;
    double referenceTotal = 0;
    for (auto _ : state) {
        settle();
        auto start = Clock::now();
        benchmark::DoNotOptimize(ours());
        const double ourTime = seconds(start);
        settle();
        start = Clock::now();
        benchmark::DoNotOptimize(reference());
        referenceTotal += seconds(start);
        ourTotal += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.counters["ratio"] = referenceTotal > 0 ? ourTotal / referenceTotal : 0;
    state.counters["reference_ms"] = referenceTotal * 1000 / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

// Heap held by the tree, and the peak over parse and write (the tree and the output together).
void reportMemory(benchmark::State& state) {
    returnFreeMemory();
    size_t base = heapInUse();
    TreeNode* root = parseOurs();
    const size_t tree = heapInUse() - base;
    StringBuffer out;
    root->serialize(out, 0);
    const size_t peak = heapInUse() - base;
    root->deleteTree();
    out.clear();
    state.counters["tree_x_doc"] = perDocumentByte(tree);
    state.counters["peak_x_doc"] = perDocumentByte(peak);

    returnFreeMemory();
    base = heapInUse();
    xmlDocPtr doc = parseLibxml2();
    const size_t theirTree = heapInUse() - base;
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &dumped, &size);
    const size_t theirPeak = heapInUse() - base;
    xmlFree(dumped);
    xmlFreeDoc(doc);
    state.counters["ref_tree_x_doc"] = perDocumentByte(theirTree);
    state.counters["ref_peak_x_doc"] = perDocumentByte(theirPeak);
}

void BM_XmlParseWriteVsLibxml2Fresh(benchmark::State& state) {
    if (roundTripOurs() == 0 || roundTripLibxml2() == 0) state.SkipWithError("no output");
    timeSettledPair(state, returnFreeMemory, roundTripOurs, roundTripLibxml2);
    reportMemory(state);
}

void BM_XmlParseVsLibxml2Fresh(benchmark::State& state) {
    timeSettledPair(
        state, returnFreeMemory, [] { parseOurs()->deleteTree(); return 0; },
        [] { xmlFreeDoc(parseLibxml2()); return 0; });
}

void BM_XmlParseWriteVsLibxml2Warm(benchmark::State& state) {
    static const bool kept = mallopt(M_TRIM_THRESHOLD, 1 << 30) != 0 && mallopt(M_MMAP_THRESHOLD, 1 << 30) != 0;
    if (!kept) state.SkipWithError("mallopt refused");
    timeSettledPair(state, consolidateFreeBlocks, roundTripOurs, roundTripLibxml2);
}

}  // namespace

BENCHMARK(BM_XmlParseWriteVsLibxml2Fresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParseVsLibxml2Fresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParseWriteVsLibxml2Warm)->UseManualTime()->Unit(benchmark::kMillisecond);
