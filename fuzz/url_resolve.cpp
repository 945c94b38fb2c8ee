// The URL resolver with a base and a reference taken from the input.
//
// Checked: dot-segment removal gives what the step-by-step buffer algorithm of RFC 3986 section
// 5.2.4 gives; a base without a scheme is refused and a refusal leaves the output as it was; a
// result is bounded by the limit and by the text it was made from, and has a scheme; resolving
// the result against the same base gives it again (for a base whose path has no dot segments:
// an empty reference takes the base's path as it is), and an empty reference against the
// result gives the result without its fragment.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/UrlComponents.h"
#include "platform/UrlResolver.h"

namespace {

using platform::UrlComponents;
using platform::UrlResolver;

constexpr size_t kMaxText = 1200;
constexpr size_t kMaxPathForReference = 512;  // the reference algorithm is quadratic

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void dropLastSegment(std::string& output) {
    const size_t slash = output.rfind('/');
    output.resize(slash == std::string::npos ? 0 : slash);
}

// Section 5.2.4 as written: an input buffer consumed from the front, one rule per round.
std::string removeDotSegmentsByTheBook(std::string input) {
    std::string output;
    while (!input.empty()) {
        if (startsWith(input, "../")) {
            input.erase(0, 3);
        } else if (startsWith(input, "./")) {
            input.erase(0, 2);
        } else if (startsWith(input, "/./")) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (startsWith(input, "/../")) {
            input.replace(0, 4, "/");
            dropLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            dropLastSegment(output);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            size_t end = input.find('/', input[0] == '/' ? 1 : 0);
            if (end == std::string::npos) end = input.size();
            output += input.substr(0, end);
            input.erase(0, end);
        }
    }
    return output;
}

void checkDotSegments(const std::string& path) {
    if (path.size() > kMaxPathForReference) return;
    if (UrlResolver::removeDotSegments(path) != removeDotSegmentsByTheBook(path)) std::abort();
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

void checkResolution(const std::string& base, const std::string& reference) {
    UrlComponents baseParts;
    baseParts.split(base);
    const std::string untouched = "untouched";
    std::string result = untouched;
    const bool resolved = UrlResolver::resolve(base, reference, result);
    if (!resolved) {
        if (result != untouched) std::abort();
        return;
    }
    if (!baseParts.hasScheme) std::abort();
    if (result.size() > UrlResolver::kMaxResultLength) std::abort();
    if (result.size() > 3 * (base.size() + reference.size() + 1)) std::abort();

    UrlComponents target;
    target.split(result);
    if (!target.hasScheme) std::abort();

    std::string again;
    const bool baseIsNormal = UrlResolver::removeDotSegments(baseParts.path) == baseParts.path;
    if (baseIsNormal && (!UrlResolver::resolve(base, result, again) || again != result)) std::abort();
    std::string emptyReference;
    if (!UrlResolver::resolve(result, "", emptyReference) || emptyReference != withoutFragment(result)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string base = input.ConsumeRandomLengthString(kMaxText);
    const std::string reference = input.ConsumeRandomLengthString(kMaxText);

    checkDotSegments(reference);
    UrlComponents referenceParts;
    referenceParts.split(reference);
    checkDotSegments(referenceParts.path);
    checkResolution(base, reference);
    return 0;
}
