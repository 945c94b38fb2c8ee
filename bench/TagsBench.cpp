// TagsBench.cpp: suggested tags for generated 1 MB and 10 MB pages (KeywordExtractor::tagsFromHtml:
// HTML to XML, the XML loaded back, the text collected, cleaned and counted) against libxml2's HTML
// parser alone (htmlReadMemory, then xmlFreeDoc) on the same page in the same run.
//
// The pages come in four scripts: Latin words with a few accented letters (labelled utf-8),
// Russian words labelled windows-1251, the same labelled utf-8 (counted in ISO-8859-5), and Greek
// words labelled utf-8 (counted in ISO-8859-7). Every letter of the last three is beyond ASCII, so
// they show what such characters cost: the counter "x_latin" is the time on the page over the time
// on the Latin page of the same size, timed turn by turn in the same run. BM_CountingStage times
// the counting stage alone (KeywordExtractor::tagsFromText on plain text of each script), where
// the work per character is most of the work; there "x_latin" is the whole result.
//
// The counter "ratio" is our time over libxml2's; the goal is 1 or less, though we also count the
// words. The page is a mix of what real pages hold: sections with headings and paragraphs, inline
// formatting, links with query strings, lists, tables, comments, scripts with '<' in them,
// character references and some accented letters.
//
// Memory: the program counts the heap itself (malloc and friends forward to the C library and
// keep a running total while a measurement is on), so "peak_x_page" is the most heap that one
// tagsFromHtml held at any moment beyond what it started with, over the page size; the goal is at
// most 4. "ref_peak_x_page" is the same for libxml2's parse and free.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "control/KeywordExtractor.h"
#include "control/StopWordSource.h"
#include "core/StringBuffer.h"
#include "markup/WordList.h"

// ---- heap accounting -----------------------------------------------------------------------

namespace heap {

std::atomic<bool> counting{false};
std::atomic<int64_t> current{0};
std::atomic<int64_t> highest{0};

void added(void* block) {
    if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
    const int64_t now = current.fetch_add(int64_t(malloc_usable_size(block))) + int64_t(malloc_usable_size(block));
    int64_t seen = highest.load();
    while (now > seen && !highest.compare_exchange_weak(seen, now)) {
    }
}

void removed(void* block) {
    if (block != nullptr && counting.load(std::memory_order_relaxed))
        current.fetch_sub(int64_t(malloc_usable_size(block)));
}

// The most heap held during `run` beyond what was held when it started.
template <typename Run>
int64_t peakOf(Run&& run) {
    malloc_trim(0);
    current = 0;
    highest = 0;
    counting = true;
    run();
    counting = false;
    return highest.load();
}

}  // namespace heap

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    heap::added(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    heap::added(block);
    return block;
}

void* realloc(void* block, size_t size) {
    // A block made before the measurement and resized during it comes off a total it never went
    // into; the runs measured here resize and free only what they made.
    heap::removed(block);
    void* moved = __libc_realloc(block, size);
    heap::added(moved != nullptr ? moved : (size != 0 ? block : nullptr));
    return moved;
}

void* aligned_alloc(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    heap::added(block);
    return block;
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    heap::added(block);
    *out = block;
    return 0;
}

void free(void* block) {
    heap::removed(block);
    __libc_free(block);
}
}

// ---- the pages -----------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// The letters a page's words are made of, and its label.
struct Script {
    const char* name;
    const char* label;
    uint32_t firstLetter;
    int letterCount;
    // Letters that stand in every seventeenth word, as accented letters do on real pages.
    std::vector<uint32_t> rarer;
    // A word written with character references, of letters the counting page holds.
    const char* referenced;
};

const Script kScripts[] = {
    {"latin", "utf-8", 'a', 26, {0xE9, 0xFC, 0xF6, 0xE0, 0xE7, 0xF1}, "&eacute;t&eacute;"},
    {"cyrillic", "windows-1251", 0x430, 32, {0x451}, "&#1105;&#1078;"},
    {"cyrillic", "utf-8", 0x430, 32, {0x451}, "&#1105;&#1078;"},
    {"greek", "utf-8", 0x3B1, 25, {0x3AC, 0x3AD, 0x3AE, 0x3AF, 0x3CC, 0x3CD, 0x3CE}, "&#940;&#955;"},
};

void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | codePoint >> 6);
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xE0 | codePoint >> 12);
        out += char(0x80 | (codePoint >> 6 & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

class PageMaker {
public:
    PageMaker(unsigned seed, const Script& script) : m_random(seed), m_script(script) {
        for (int i = 0; i < 4000; ++i) {
            std::vector<uint32_t> letters;
            const int length = 3 + int(m_random() % 8);
            for (int k = 0; k < length; ++k) letters.push_back(script.firstLetter + m_random() % uint32_t(script.letterCount));
            if (i % 17 == 0) {
                const uint32_t rare = script.rarer[m_random() % script.rarer.size()];
                letters.insert(letters.begin() + long(m_random() % letters.size()), rare);
            }
            std::string word;
            for (uint32_t letter : letters) appendUtf8(word, letter);
            m_words.push_back(word);
        }
        for (const char* stop : {"the", "and", "of", "to", "in", "for", "with", "this", "that", "page"})
            m_words.insert(m_words.begin(), stop);
    }

    std::string make(size_t bytes) {
        std::string page =
            "<!DOCTYPE html>\n<html><head><meta charset=\"" + std::string(m_script.label) + "\"><title>" + sentence(6) +
            "</title>\n<meta name=\"description\" content=\"" + sentence(15) + "\">\n<meta name=\"keywords\" "
            "content=\"" + sentence(8) + "\">\n<style>body { margin: 0 } .x > p { color: red }</style>\n"
            "<script>var a = 1; if (a < 2) { a = 3; }</script>\n</head><body>\n";
        page.reserve(bytes + 4096);
        for (int id = 0; page.size() < bytes; ++id) page += block(id);
        page += "</body></html>\n";
        return page;
    }

    // Plain sentences, as the counting stage gets a page's text.
    std::string text(size_t bytes) {
        std::string out;
        out.reserve(bytes + 256);
        while (out.size() < bytes) out += sentence(12) + ". ";
        return out;
    }

private:
    // Frequent words come up far more often than rare ones, as in real text.
    const std::string& word() {
        const double u = double(m_random()) / double(m_random.max());
        return m_words[size_t(u * u * u * double(m_words.size() - 1))];
    }

    std::string sentence(int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            if (i > 0) out += m_random() % 15 == 0 ? ", " : " ";
            out += m_random() % 12 == 0 ? capitalised(word()) : word();
        }
        return out;
    }

    // Only the Latin words are capitalised: it is a byte change there.
    std::string capitalised(std::string text) const {
        if (m_script.firstLetter == 'a' && !text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 32);
        return text;
    }

    std::string block(int id) {
        const std::string n = std::to_string(id);
        switch (m_random() % 6) {
        case 0:
        case 1:
            return "<div class=\"section\" id=\"s" + n + "\"><h2>" + sentence(5) + "</h2>\n<p>" + sentence(25) +
                   " <b>" + sentence(2) + "</b> " + sentence(10) + " <a href=\"/page/" + n +
                   ".html?x=1&amp;y=2\" title=\"" + sentence(3) + "\">" + sentence(3) + "</a> &amp; " + sentence(8) +
                   " " + m_script.referenced + " &#8212; " + sentence(6) + "&nbsp;<i>" + word() + "</i>.\n<p>" + sentence(30) +
                   ".</p></div>\n";
        case 2:
            return "<ul class=\"list\"><li>" + sentence(4) + "<li><a href=\"#" + n + "\">" + sentence(3) +
                   "</a><li>" + sentence(5) + "</ul>\n";
        case 3:
            return "<table border=1 cellpadding=\"2\"><tr><td>" + sentence(3) + "<td>" + sentence(4) + "</tr><tr><td>" +
                   word() + "</td><td><font color=red>" + sentence(2) + "</font></td></tr></table>\n";
        case 4:
            return "<!-- " + sentence(6) + " -->\n<p>" + sentence(20) + "<br>" + sentence(12) + "</p>\n";
        default:
            return "<script type=\"text/javascript\">if (x < " + n + " && y > 2) { track('" + word() +
                   "'); }</script>\n<p>" + sentence(15) + "</p>\n";
        }
    }

    std::mt19937 m_random;
    const Script& m_script;
    std::vector<std::string> m_words;
};

const std::string& page(size_t megabytes, size_t script) {
    static std::string pages[11][std::size(kScripts)];
    std::string& text = pages[megabytes][script];
    if (text.empty()) text = PageMaker(unsigned(7 + megabytes), kScripts[script]).make(megabytes << 20);
    return text;
}

const std::string& plainText(size_t megabytes, size_t script) {
    static std::string texts[11][std::size(kScripts)];
    std::string& text = texts[megabytes][script];
    if (text.empty()) text = PageMaker(unsigned(7 + megabytes), kScripts[script]).text(megabytes << 20);
    return text;
}

WordList& stopWords() {
    static WordList* list = [] {
        auto* made = new WordList();
        StopWordSource().addTo(*made);
        made->addText("previous next starting always", nullptr, 1, false);
        return made;
    }();
    return *list;
}

size_t ourTags(const StringBuffer& text) {
    StringBuffer tags;
    KeywordExtractor().tagsFromHtml(text, stopWords(), 10, tags);
    return size_t(tags.getSize());
}

size_t ourCount(const char* charset, const StringBuffer& text) {
    StringBuffer tags;
    KeywordExtractor().tagsFromText(charset, text, stopWords(), 10, tags);
    return size_t(tags.getSize());
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

size_t libxml2Parse(const std::string& text) {
    htmlDocPtr doc = htmlReadMemory(text.data(), int(text.size()), nullptr, "utf-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    const size_t made = doc != nullptr ? 1 : 0;
    xmlFreeDoc(doc);
    return made;
}

void BM_TagsFromHtmlVsLibxml2Html(benchmark::State& state) {
    const std::string& text = page(size_t(state.range(0)), size_t(state.range(1)));
    const Script& script = kScripts[state.range(1)];
    state.SetLabel(std::string(script.name) + " " + script.label);
    const StringBuffer ours(text.data(), int(text.size()), 0);
    const std::string& latinText = page(size_t(state.range(0)), 0);
    const StringBuffer latin(latinText.data(), int(latinText.size()), 0);
    if (ourTags(ours) == 0 || libxml2Parse(text) == 0) state.SkipWithError("no output");
    double ourTotal = 0;
    double referenceTotal = 0;
    double latinTotal = 0;
    for (auto _ : state) {
        malloc_trim(0);
        auto start = Clock::now();
        benchmark::DoNotOptimize(ourTags(ours));
        const double ourTime = secondsSince(start);
        malloc_trim(0);
        start = Clock::now();
        benchmark::DoNotOptimize(libxml2Parse(text));
        referenceTotal += secondsSince(start);
        if (state.range(1) != 0) {
            malloc_trim(0);
            start = Clock::now();
            benchmark::DoNotOptimize(ourTags(latin));
            latinTotal += secondsSince(start);
        }
        ourTotal += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.counters["ratio"] = referenceTotal > 0 ? ourTotal / referenceTotal : 0;
    state.counters["reference_ms"] = referenceTotal * 1000 / double(state.iterations());
    state.counters["x_latin"] = latinTotal > 0 ? ourTotal / latinTotal : 1;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));

    const double size = double(text.size());
    state.counters["peak_x_page"] = double(heap::peakOf([&] { ourTags(ours); })) / size;
    state.counters["ref_peak_x_page"] = double(heap::peakOf([&] { libxml2Parse(text); })) / size;
}

void BM_CountingStage(benchmark::State& state) {
    const Script& script = kScripts[state.range(1)];
    state.SetLabel(std::string(script.name) + " " + script.label);
    const std::string& text = plainText(size_t(state.range(0)), size_t(state.range(1)));
    const StringBuffer ours(text.data(), int(text.size()), 0);
    const std::string& latinText = plainText(size_t(state.range(0)), 0);
    const StringBuffer latin(latinText.data(), int(latinText.size()), 0);
    if (ourCount(script.label, ours) == 0) state.SkipWithError("no tags");
    double ourTotal = 0;
    double latinTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(ourCount(script.label, ours));
        const double ourTime = secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(ourCount(kScripts[0].label, latin));
        latinTotal += secondsSince(start);
        ourTotal += ourTime;
        state.SetIterationTime(ourTime);
    }
    state.counters["x_latin"] = latinTotal > 0 ? ourTotal / latinTotal : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_TagsFromHtmlVsLibxml2Html)
    ->ArgsProduct({{1, 10}, {0, 1, 2, 3}})
    ->ArgNames({"MB", "script"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingStage)
    ->ArgsProduct({{10}, {0, 1, 2, 3}})
    ->ArgNames({"MB", "script"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
