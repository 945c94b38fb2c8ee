// UrlResolverTest.cpp: relative-reference resolution against RFC 3986's own examples and, for
// random references, against Python's urllib.parse.urljoin (which follows RFC 3986 for the
// references generated here); then the escaping of spaces and controls, the length limit and
// the component split that the link filter uses.
#include "platform/UrlResolver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/UrlComponents.h"

using platform::UrlComponents;
using platform::UrlResolver;

namespace {

const char kRfcBase[] = "http://a/b/c/d;p?q";

// Any false return is already a test failure here. On failure resolve leaves out untouched
// (BaseMustHaveAScheme shows this), so the sentinel "<unchanged>" is what the caller then compares
// and prints.
std::string resolved(const std::string& base, const std::string& reference) {
    std::string out = "<unchanged>";
    EXPECT_TRUE(UrlResolver::resolve(base, reference, out)) << base << " + " << reference;
    return out;
}

// Python's urljoin of each (base, reference) pair, one result a line.
std::vector<std::string> pythonUrljoin(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // mkdtemp rewrites the six X's in place, so the name must be a writable array. The pairs
    // travel through a file instead of the command line, so references need no shell quoting.
    char directory[] = "/tmp/urlresolver-XXXXXX";
    EXPECT_NE(mkdtemp(directory), nullptr);
    std::string input = std::string(directory) + "/pairs";
    {
        std::ofstream file(input, std::ios::binary);
        // Tab and newline separate fields and records. No generated base or reference contains
        // either, so the Python split on "\t" always yields exactly two parts.
        for (auto& [base, reference] : pairs) file << base << '\t' << reference << '\n';
    }
    // The script reads the file, drops the empty piece after the final newline with [:-1], and
    // prints one urljoin result per line. The i-th output line therefore answers the i-th pair.
    std::string command =
        "/usr/bin/python3 -c 'import sys, urllib.parse as p\n"
        "for line in open(sys.argv[1], encoding=\"ascii\").read().split(\"\\n\")[:-1]:\n"
        "    b, r = line.split(\"\\t\")\n"
        "    print(p.urljoin(b, r))' " +
        input;
    std::string output;
    // The null checks let the function carry on past a failed popen, so the temporary file and
    // directory are still removed.
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char block[4096];
    size_t got;
    while (pipe && (got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    // pclose returns the child's exit status, so a Python exception fails the test here.
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << "python3 urljoin failed";
    unlink(input.c_str());
    rmdir(directory);
    std::vector<std::string> lines;
    std::istringstream stream(output);
    // Callers compare this count with the number of pairs before indexing, so lost or extra lines
    // stop a test instead of shifting every comparison.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// RFC 3986 sections 5.4.1 and 5.4.2, base "http://a/b/c/d;p?q".
const std::pair<const char*, const char*> kRfcExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
};

// Draws a uniform index over every choice. The list must not be empty, or size() - 1 wraps to the
// largest size_t.
std::string pick(std::mt19937& random, const std::vector<std::string>& choices) {
    return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
}

// True for draws 0 to percent - 1 out of 0 to 99, e.g. coin(random, 30) is true for 30 of the 100
// values.
bool coin(std::mt19937& random, int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
}

// Segments joined by "/", none empty (urljoin drops empty segments where RFC 3986 keeps them).
std::string randomSegments(std::mt19937& random, const std::vector<std::string>& segments, int most) {
    // The count starts at 1, so the path is never empty. With most = 5 and a 30% trailing slash,
    // results range from "b" or "b/" to five segments.
    int count = std::uniform_int_distribution<int>(1, most)(random);
    std::string path;
    for (int i = 0; i < count; ++i) {
        if (i > 0) path += '/';
        path += pick(random, segments);
    }
    if (coin(random, 30)) path += '/';
    return path;
}

std::string randomBase(std::mt19937& random) {
    std::string base = pick(random, {"http://a", "https://www.example.com:8443", "http://user@h.example", "ftp://f"});
    // About 15% of bases get no path, which exercises the root-slash rule. A base query such as
    // "x/../y" must come through as written.
    if (coin(random, 85)) base += "/" + randomSegments(random, {"b", "c", "d.html", "x;p", "e-f", "%41"}, 5);
    if (coin(random, 40)) base += "?" + pick(random, {"q", "a=1&b=2", "x/../y"});
    return base;
}

std::string randomReference(std::mt19937& random) {
    // ".." and "." each appear twice, so half of all drawn segments are dot segments.
    const std::vector<std::string> segments = {"g", "..", ".", "h.i", "m=n", "%7Ex", "..", "."};
    std::string reference;
    // Each draw picks one of five kinds: 0 gives a network-path reference, 1 an absolute path, 2
    // and 3 a relative path (so twice as likely), and 4 an empty path. An empty path leaves only
    // the optional query and fragment, or an empty reference.
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0:
            // urljoin keeps a network-path reference as it is, so it gets no dot segments here.
            reference = "//" + pick(random, {"g", "other.example:81", "u:p@g"}) + "/" +
                        randomSegments(random, {"g", "h.i", "%7Ex"}, 4);
            break;
        case 1: reference = "/" + randomSegments(random, segments, 6); break;
        case 2:
        case 3: reference = randomSegments(random, segments, 6); break;
        default: break;
    }
    // The query and fragment carry "/../" to check that dot-segment removal touches only the path.
    if (coin(random, 30)) reference += "?" + pick(random, {"y", "a=/../b", "k=v&w=z"});
    if (coin(random, 20)) reference += "#" + pick(random, {"s", "frag/../x"});
    return reference;
}

}  // namespace

// Each example goes through resolved, so a false return from resolve also fails here.
TEST(UrlResolver, Rfc3986Examples) {
    for (auto& [reference, expected] : kRfcExamples) {
        EXPECT_EQ(resolved(kRfcBase, reference), expected) << reference;
    }
}

TEST(UrlResolver, Rfc3986ExamplesAgreeWithPython) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // The expected table is checked against urljoin too, so a wrong entry shows up in two tests.
    for (auto& example : kRfcExamples) pairs.emplace_back(kRfcBase, example.first);
    std::vector<std::string> python = pythonUrljoin(pairs);
    ASSERT_EQ(python.size(), pairs.size());
    // pairs[i].second is the reference, printed to locate the failing example.
    for (size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(python[i], kRfcExamples[i].second) << pairs[i].second;
}

TEST(UrlResolver, ReferenceWithTheBaseSchemeIsAbsolute) {
    // The strict reading of section 5.2.2 (urljoin takes the lenient one here).
    EXPECT_EQ(resolved(kRfcBase, "http:g"), "http:g");
}

TEST(UrlResolver, RandomReferencesMatchPython) {
    // A fixed seed makes the 3000 pairs identical on every run, so any mismatch reproduces.
    std::mt19937 random(20240607);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 3000; ++i) pairs.emplace_back(randomBase(random), randomReference(random));
    std::vector<std::string> python = pythonUrljoin(pairs);
    ASSERT_EQ(python.size(), pairs.size());
    int mismatches = 0;
    // The loop stops after 20 mismatches to keep output short when resolution breaks broadly. Each
    // mismatch still prints its base and reference.
    for (size_t i = 0; i < pairs.size() && mismatches < 20; ++i) {
        std::string ours = resolved(pairs[i].first, pairs[i].second);
        if (ours != python[i]) ++mismatches;
        EXPECT_EQ(ours, python[i]) << pairs[i].first << " + " << pairs[i].second;
    }
}

TEST(UrlResolver, BaseWithoutPathGetsRootSlash) {
    // A base with an authority and an empty path gets "/" before a relative path, but a query-only
    // reference keeps the empty path. A base without an authority ("mailto:") merges with no
    // slash.
    EXPECT_EQ(resolved("http://a", "g"), "http://a/g");
    EXPECT_EQ(resolved("http://a", "?q"), "http://a?q");
    EXPECT_EQ(resolved("mailto:x@y", "z"), "mailto:z");
}

TEST(UrlResolver, SpacesAndControlBytesAreEscaped) {
    // Spaces, tabs, CR, LF and DEL become %XX with uppercase hex in the path, query and fragment
    // alike. An existing "%20" is not escaped again.
    const std::pair<std::string, std::string> cases[] = {
        {"my page.html", "http://a/b/c/my%20page.html"},
        {"a\tb", "http://a/b/c/a%09b"},
        {"x\r\ny", "http://a/b/c/x%0D%0Ay"},
        {"del\x7f", "http://a/b/c/del%7F"},
        {"q?a b#c d", "http://a/b/c/q?a%20b#c%20d"},
        // 8-bit bytes (UTF-8 text of a page) and existing escapes pass unchanged.
        {"caf\xc3\xa9", "http://a/b/c/caf\xc3\xa9"},
        {"%20x", "http://a/b/c/%20x"},
    };
    for (auto& [reference, expected] : cases) EXPECT_EQ(resolved(kRfcBase, reference), expected) << reference;
}

TEST(UrlResolver, BaseMustHaveAScheme) {
    std::string out = "kept";
    // The three bases are one with no scheme, an empty one, and one whose scheme would start with
    // a digit. Each returns false with out still "kept".
    EXPECT_FALSE(UrlResolver::resolve("/relative/base", "g", out));
    EXPECT_FALSE(UrlResolver::resolve("", "g", out));
    EXPECT_FALSE(UrlResolver::resolve("1http://a/", "g", out));
    EXPECT_EQ(out, "kept");
}

TEST(UrlResolver, ResultsLongerThan1999CharactersFail) {
    // With 9 base characters, 9 + 1990 = 1999 succeeds and 9 + 1991 = 2000 fails, so 1999 is the
    // largest result allowed.
    std::string base = "http://a/";  // 9 chars
    std::string out = "kept";
    EXPECT_TRUE(UrlResolver::resolve(base, std::string(1990, 'x'), out));
    EXPECT_EQ(out.size(), 1999u);
    out = "kept";
    EXPECT_FALSE(UrlResolver::resolve(base, std::string(1991, 'x'), out));
    EXPECT_EQ(out, "kept");
    // The limit counts the escaped result: 663 spaces become 1989 chars.
    EXPECT_FALSE(UrlResolver::resolve(base, "x" + std::string(664, ' '), out));
}

TEST(UrlResolver, LongDotRunsResolve) {
    std::string reference;
    for (int i = 0; i < 100000; ++i) reference += "../";
    reference += "g";
    std::string out;
    EXPECT_TRUE(UrlResolver::resolve(kRfcBase, reference, out));
    EXPECT_EQ(out, "http://a/g");
}

TEST(UrlComponents, SplitFollowsAppendixB) {
    UrlComponents parts;
    // The string is split at the first ":" before any "/?#", then at "//", "?" and "#". The
    // authority keeps userinfo, port and letter case as written.
    parts.split("https://u:p@Example.COM:8443/a/b;c?x=1&y#top");
    EXPECT_TRUE(parts.hasScheme && parts.hasAuthority && parts.hasQuery && parts.hasFragment);
    EXPECT_EQ(parts.scheme, "https");
    EXPECT_EQ(parts.authority, "u:p@Example.COM:8443");
    EXPECT_EQ(parts.path, "/a/b;c");
    EXPECT_EQ(parts.query, "x=1&y");
    EXPECT_EQ(parts.fragment, "top");
    // host() drops the userinfo and port and lowercases, while recompose() rebuilds the original
    // text exactly.
    EXPECT_EQ(parts.host(), "example.com");
    EXPECT_EQ(parts.recompose(), "https://u:p@Example.COM:8443/a/b;c?x=1&y#top");
}

TEST(UrlComponents, ColonInAFirstSegmentThatIsNoSchemeStaysInThePath) {
    UrlComponents parts;
    // "a b" cannot be a scheme because of the space, and "/x:y" begins with "/", so in both cases
    // the colon stays in the path.
    parts.split("a b:c/d");
    EXPECT_FALSE(parts.hasScheme);
    EXPECT_EQ(parts.path, "a b:c/d");
    parts.split("/x:y");
    EXPECT_FALSE(parts.hasScheme);
}

TEST(UrlComponents, HostOfTheAuthority) {
    // The host is the text after the last "@" of the authority, with IPv6 brackets kept. It is
    // empty without an authority, and a query is never searched.
    const std::pair<const char*, const char*> cases[] = {
        {"http://h", "h"},
        {"http://user@Host.Example:80/p", "host.example"},
        {"http://a@b@c.example/", "c.example"},
        {"http://[::1]:8080/", "[::1]"},
        {"http:/no-authority", ""},
        {"mailto:someone@example.com", ""},
        {"http://other/?ref=example.com", "other"},
    };
    for (auto& [url, host] : cases) {
        UrlComponents parts;
        parts.split(url);
        EXPECT_EQ(parts.host(), host) << url;
    }
}
