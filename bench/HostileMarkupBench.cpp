// HostileMarkupBench.cpp: how the time of each markup reader grows with the size of each hostile
// page shape (testsupport/HostileMarkup.h).
//
// Every benchmark reads one shape at 4N bytes and at N bytes, turn by turn; the counter "ratio" is
// the fastest time at 4N over the fastest time at N, "small_ms" the fastest time at N. Work that grows with the page gives about 4, work that grows
// with its square about 16; above 6 the counter "fault" is 1. N is 1 MiB, or the number of bytes
// in the environment variable HOSTILE_BENCH_BYTES (the long-text costs of growing buffers show
// from about 16 MiB on).
//
// Readers: "xml" parses the page with the XML parser and writes the tree back; "xml_file" reads it
// as a file is read (converted from the charset its declaration names, then parsed); "html_to_xml"
// converts it with ClsHtmlToXml; "helpers" runs the HTML helpers (title, meta, charset, attribute
// reader, tag cleaner, tag lister, link collection, entity decoding); "tags" is the tag extraction
// that a fetched page goes through.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "control/KeywordExtractor.h"
#include "control/StopWordSource.h"
#include "core/ClsStringArray.h"
#include "core/DataBuffer.h"
#include "core/ExtPtrArray.h"
#include "core/ParseEngine.h"
#include "core/StringBuffer.h"
#include "core/XString.h"
#include "markup/ClsHtmlToXml.h"
#include "markup/ClsHtmlUtil.h"
#include "markup/Html.h"
#include "markup/HtmlHelp.h"
#include "markup/HtmlParse.h"
#include "markup/TreeNode.h"
#include "markup/WordList.h"
#include "testsupport/HostileMarkup.h"

namespace {

constexpr double kFaultRatio = 6.0;
constexpr int kIterations = 5;

size_t baseBytes() {
    const char* setting = std::getenv("HOSTILE_BENCH_BYTES");
    const long long bytes = setting != nullptr ? std::atoll(setting) : 0;
    return bytes > 0 ? size_t(bytes) : size_t(1) << 20;
}

void readXml(const StringBuffer& page) {
    TreeNode* root = nullptr;
    TreeNode::parseText(page, nullptr, nullptr, root, true);
    if (root == nullptr) return;
    StringBuffer written;
    root->serialize(written, 0);
    benchmark::DoNotOptimize(written.getSize());
    root->deleteTree();
}

void readXmlFile(const StringBuffer& page) {
    DataBuffer bytes;
    bytes.append(page.getString(), uint32_t(page.getSize()));
    TreeNode::detectEncoding(bytes, nullptr);
    ParseEngine scanner(bytes);
    TreeNode* root = nullptr;
    TreeNode::parse(scanner, nullptr, nullptr, root, true);
    if (root != nullptr) root->deleteTree();
    benchmark::DoNotOptimize(bytes.getSize());
}

void readHtmlToXml(const StringBuffer& page) {
    ClsHtmlToXml converter;
    converter.setHtml(page.getString());
    XString xml;
    converter.ToXml(xml);
    benchmark::DoNotOptimize(xml.getUtf8());
}

void readWithHelpers(const StringBuffer& page) {
    StringBuffer out;
    HtmlHelp::getTitle(page.getString(), out);
    HtmlHelp::getMetaContent(page.getString(), "description", out);
    HtmlHelp::getMetaCharsetText(page.getString(), out);
    HtmlHelp::getAttributeValue(page.getString(), "a1", out);
    HtmlHelp::cleanTag(page.getString(), out);
    Html html;
    html.setHtml(page);
    ExtPtrArray tags;
    html.getTags("a", true, tags);
    tags.deleteAllObjects();
    ClsStringArray links;
    links.setUnique(true);
    ClsHtmlUtil::getUrls("http://example.com/dir/page.html", page, links, "example.com");
    StringBuffer text(page);
    bool flag = false;
    HtmlParse::decodeText(text, 65001, flag);
    benchmark::DoNotOptimize(text.getSize());
}

void extractTags(const StringBuffer& page) {
    static WordList* const stopWords = [] {
        auto* list = new WordList();
        StopWordSource().addTo(*list);
        return list;
    }();
    StringBuffer tags;
    KeywordExtractor().tagsFromHtml(page, *stopWords, 10, tags, "utf-8");
    benchmark::DoNotOptimize(tags.getSize());
}

// Each iteration reads the large page, then the small one, each from a heap handed back to the
// system first: the memory a read takes then costs it its page faults whichever read came before,
// and a read that merely reused what the other left warm does not pass for faster work. The ratio
// compares the fastest read of each, since a read that met a busy machine says nothing about how
// the work grows.
void timeGrowth(benchmark::State& state, const hostile::Shape& shape, void (*read)(const StringBuffer&)) {
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
    const size_t bytes = baseBytes();
    const StringBuffer small(shape.make(bytes).c_str());
    const StringBuffer large(shape.make(4 * bytes).c_str());
    double fastestLarge = 0;
    double fastestSmall = 0;
    for (auto _ : state) {
        malloc_trim(0);
        auto start = Clock::now();
        read(large);
        const double largeTime = seconds(start);
        malloc_trim(0);
        start = Clock::now();
        read(small);
        const double smallTime = seconds(start);
        fastestLarge = fastestLarge == 0 ? largeTime : std::min(fastestLarge, largeTime);
        fastestSmall = fastestSmall == 0 ? smallTime : std::min(fastestSmall, smallTime);
        state.SetIterationTime(largeTime);
    }
    const double ratio = fastestSmall > 0 ? fastestLarge / fastestSmall : 0;
    state.counters["ratio"] = ratio;
    state.counters["small_ms"] = fastestSmall * 1000;
    state.counters["fault"] = ratio > kFaultRatio ? 1 : 0;
}

const bool registered = [] {
    const struct {
        const char* name;
        void (*read)(const StringBuffer&);
    } readers[] = {{"xml", readXml}, {"xml_file", readXmlFile}, {"html_to_xml", readHtmlToXml}, {"helpers", readWithHelpers}, {"tags", extractTags}};
    for (const hostile::Shape& shape : hostile::shapes()) {
        for (const auto& reader : readers) {
            const std::string name = std::string("Hostile/") + shape.name + "/" + reader.name;
            benchmark::RegisterBenchmark(name.c_str(), timeGrowth, shape, reader.read)
                ->UseManualTime()
                ->Iterations(kIterations)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
