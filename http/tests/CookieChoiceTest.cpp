// CookieSaveOrderTest.cpp: random cookie files, of today's format and of the earlier one without
// "hostOnly", take random saves; after each save the Cookie lines and the file must show what a
// save promises: the saved value is sent wherever the value it replaces was sent, nothing else
// changes in the Cookie lines of requests the cookie does not reach, every pair the save does not
// name is kept exactly once, and the other elements keep their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/StringBuffer.h"
#include "http/Cookie.h"
#include "http/CookieJar.h"
#include "http/CookieMgr.h"
#include "markup/ClsXml.h"
#include "testsupport/ScratchDir.h"

namespace {

constexpr unsigned kSeed = 20240611;
constexpr int kScenarios = 200;
constexpr int kMaxElements = 5;
constexpr int kMaxSaves = 6;
const char* const kDomains[] = {"example.test", "sub.example.test"};
const char* const kPaths[] = {"/", "/a", "/a/b"};
const char* const kNames[] = {"sid", "lang"};

struct Request {
    const char* host;
    const char* path;
    bool tls;
};
const Request kRequests[] = {
    {"example.test", "/", false},         {"example.test", "/", true},
    {"example.test", "/a", false},        {"example.test", "/a", true},
    {"example.test", "/a/b/c", false},    {"example.test", "/a/b/c", true},
    {"sub.example.test", "/", false},     {"sub.example.test", "/", true},
    {"sub.example.test", "/a", false},    {"sub.example.test", "/a", true},
    {"sub.example.test", "/a/b/c", false}, {"sub.example.test", "/a/b/c", true},
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One "cookie" element of a file, as the test writes and reads it.
struct Element {
    std::string key;
    bool secure = false;
    std::string hostOnly;  // "yes" or "no"; empty for an element of the earlier format
    Pairs pairs;

    std::string identity() const { return key + (secure ? " secure" : "") + " hostOnly=" + hostOnly; }
};

struct Save {
    std::string domain;
    std::string path;
    bool hostOnly = false;
    bool secure = false;
    Pairs pairs;

    std::string key() const { return domain + "," + path; }
    std::string identity() const { return Element{key(), secure, hostOnly ? "yes" : "no", {}}.identity(); }
    // The elements whose pairs of the saved names the save replaces.
    bool touches(const Element& element) const {
        return element.key == key() && (element.hostOnly.empty() || element.hostOnly == (hostOnly ? "yes" : "no"));
    }
    bool names(const std::string& name) const {
        return std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == name; });
    }
    // Written out from the cookie rules (RFC 6265 sections 5.1.3 and 5.1.4) for the hosts and
    // paths of kRequests.
    bool reaches(const Request& request) const {
        const std::string host = request.host;
        const std::string path = request.path;
        const bool hostMatches =
            host == domain || (!hostOnly && host.size() > domain.size() && host.ends_with("." + domain));
        const bool pathMatches = path == this->path || this->path == "/" || path.starts_with(this->path + "/");
        return hostMatches && pathMatches && (request.tls || !secure);
    }
    std::string describe() const {
        std::string text = key() + (hostOnly ? " host-only" : " domain") + (secure ? " secure" : "");
        for (const auto& [name, value] : pairs) text += " " + name + "=" + value;
        return text;
    }
};

template <typename T, size_t N>
const T& pick(std::mt19937& random, const T (&items)[N]) {
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

bool coin(std::mt19937& random) { return std::uniform_int_distribution<int>(0, 1)(random) == 1; }

// One or both names, each with a value of its own starting with `prefix`.
Pairs randomPairs(std::mt19937& random, const std::string& prefix) {
    Pairs pairs;
    const size_t first = std::uniform_int_distribution<size_t>(0, 1)(random);
    pairs.emplace_back(kNames[first], prefix + kNames[first]);
    const size_t second = 1 - first;
    const bool both = std::uniform_int_distribution<int>(0, 3)(random) == 0;
    if (both) pairs.emplace_back(kNames[second], prefix + kNames[second]);
    return pairs;
}

// Up to kMaxElements elements, no two of one identity.
std::vector<Element> randomFile(std::mt19937& random) {
    const char* const hostOnlyValues[] = {"", "yes", "no"};
    std::vector<Element> elements;
    const int count = std::uniform_int_distribution<int>(0, kMaxElements)(random);
    for (int i = 0; i < count; ++i) {
        Element element{std::string(pick(random, kDomains)) + "," + pick(random, kPaths), coin(random),
                        pick(random, hostOnlyValues), randomPairs(random, "f" + std::to_string(i))};
        const auto same = [&](const Element& other) { return other.identity() == element.identity(); };
        if (std::none_of(elements.begin(), elements.end(), same)) elements.push_back(element);
    }
    return elements;
}

// Half of the saves, when the file has elements, refresh the key of one of them.
Save randomSave(std::mt19937& random, int step, const std::vector<Element>& current) {
    Save save{pick(random, kDomains), pick(random, kPaths), coin(random), coin(random),
              randomPairs(random, "s" + std::to_string(step))};
    if (!current.empty() && coin(random)) {
        const std::string& key =
            current[std::uniform_int_distribution<size_t>(0, current.size() - 1)(random)].key;
        save.domain = key.substr(0, key.find(','));
        save.path = key.substr(key.find(',') + 1);
    }
    return save;
}

void writeFile(const std::string& path, const std::vector<Element>& elements) {
    std::ofstream file(path);
    file << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies>\n";
    for (const Element& element : elements) {
        file << "<cookie key=\"" << element.key << "\" v=\"0\"" << (element.secure ? " secure=\"yes\"" : "");
        if (!element.hostOnly.empty()) file << " hostOnly=\"" << element.hostOnly << "\"";
        file << ">";
        for (const auto& [name, value] : element.pairs) file << "<" << name << ">" << value << "</" << name << ">";
        file << "</cookie>\n";
    }
    file << "</cookies>\n";
}

std::vector<Element> readFile(const std::string& path) {
    std::vector<Element> elements;
    ClsXml xml;
    if (!std::filesystem::exists(path) || !xml.LoadXmlFile(path.c_str(), false)) return elements;
    std::unique_ptr<ClsXml> node(xml.firstChild());
    for (bool more = node != nullptr; more; more = node->moveToNextSibling()) {
        Element element;
        StringBuffer value;
        if (node->getAttrValue("key", value)) element.key = value.getString();
        element.secure = node->hasAttrWithValue("secure", "yes");
        if (node->getAttrValue("hostOnly", value)) element.hostOnly = value.getString();
        std::unique_ptr<ClsXml> pair(node->firstChild());
        for (bool morePairs = pair != nullptr; morePairs; morePairs = pair->moveToNextSibling()) {
            element.pairs.emplace_back(pair->getTag(), pair->getContent());
        }
        elements.push_back(element);
    }
    return elements;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// For each name of the save, its value in the Cookie line of each request of kRequests; empty
// when the line has none.
std::vector<std::vector<std::string>> sentValues(const std::string& jarDir, const Save& save) {
    CookieMgr manager;
    std::unique_ptr<CookieJar> jar(manager.loadJar(jarDir.c_str(), "example.test", "/"));
    std::vector<std::vector<std::string>> values(save.pairs.size());
    for (const Request& request : kRequests) {
        StringBuffer line;
        if (jar) jar->getCookieHeader(request.host, request.path, request.tls, line);
        const std::string text = std::string("; ") + line.getString() + ";";
        for (size_t i = 0; i < save.pairs.size(); ++i) {
            const std::string& name = save.pairs[i].first;
            const size_t start = text.find("; " + name + "=");
            const size_t from = start == std::string::npos ? text.size() : start + name.size() + 3;
            values[i].push_back(text.substr(from, text.find(';', from) - from));
        }
    }
    return values;
}

const Element* holderOf(const std::vector<Element>& elements, const std::string& value) {
    for (const Element& element : elements) {
        for (const auto& pair : element.pairs) {
            if (pair.second == value) return &element;
        }
    }
    return nullptr;
}

// A value the save replaces must give way to the saved one wherever the cookie goes, and be gone
// where it does not; any other value stays where the cookie does not go, and where it goes either
// stays or gives way to the saved one.
std::string checkSentValues(const Save& save, const std::vector<Element>& before, const std::string& name,
                            const std::vector<std::string>& sentBefore, const std::vector<std::string>& sentAfter) {
    const std::string saved = std::find_if(save.pairs.begin(), save.pairs.end(), [&](const auto& pair) {
                                  return pair.first == name;
                              })->second;
    for (size_t i = 0; i < std::size(kRequests); ++i) {
        const Request& request = kRequests[i];
        const std::string& was = sentBefore[i];
        const std::string& now = sentAfter[i];
        const Element* holder = holderOf(before, was);
        const bool replaced = holder != nullptr && save.touches(*holder);
        const bool ok = save.reaches(request) ? now == saved || (!replaced && now == was && !was.empty())
                                              : (replaced ? now != was : now == was);
        if (!ok) {
            return std::string(request.host) + request.path + (request.tls ? " over TLS" : "") + " sent " + name +
                   "='" + was + "' before and '" + now + "' after";
        }
    }
    return "";
}

using PairRecord = std::tuple<std::string, std::string, std::string>;  // element identity, name, value

std::vector<PairRecord> pairRecords(const std::vector<Element>& elements) {
    std::vector<PairRecord> records;
    for (const Element& element : elements) {
        for (const auto& [name, value] : element.pairs) records.emplace_back(element.identity(), name, value);
    }
    std::sort(records.begin(), records.end());
    return records;
}

// The file holds each pair the save does not replace once, in an element of the same identity, and
// the saved pairs once, in the element of the cookie's identity.
std::string checkPairsKept(const Save& save, const std::vector<Element>& before, const std::vector<Element>& after) {
    std::vector<Element> expected;
    for (const Element& element : before) {
        Element kept = element;
        if (save.touches(element)) std::erase_if(kept.pairs, [&](const auto& pair) { return save.names(pair.first); });
        expected.push_back(kept);
    }
    expected.push_back(Element{save.key(), save.secure, save.hostOnly ? "yes" : "no", save.pairs});
    return pairRecords(expected) == pairRecords(after) ? "" : "the pairs of the file are not those kept and saved";
}

// One element of the cookie's identity, and the other elements in their old order, less those the
// save left without pairs.
std::string checkOrderKept(const Save& save, const std::vector<Element>& before, const std::vector<Element>& after) {
    std::vector<std::string> expected;
    for (const Element& element : before) {
        const auto named = [&](const auto& pair) { return save.names(pair.first); };
        const bool emptied = save.touches(element) && std::all_of(element.pairs.begin(), element.pairs.end(), named);
        if (element.identity() != save.identity() && !emptied) expected.push_back(element.identity());
    }
    std::vector<std::string> others;
    for (const Element& element : after) {
        if (element.identity() != save.identity()) others.push_back(element.identity());
    }
    if (after.size() != others.size() + 1) return "not exactly one element of the cookie's identity";
    return others == expected ? "" : "the other elements are not kept in their order";
}

// Saves the cookie into the file holding `elements`, which then become what the file holds, and
// tells what went wrong, if anything.
std::string saveAndCheck(const std::string& jarDir, const std::string& file, const Save& save,
                         std::vector<Element>& elements) {
    const std::vector<Element> before = std::move(elements);
    const std::vector<std::vector<std::string>> sentBefore = sentValues(jarDir, save);
    Cookie cookie;
    cookie.setDomain(save.domain.c_str());
    cookie.setPath(save.path.c_str());
    cookie.setHostOnly(save.hostOnly);
    cookie.setSecure(save.secure);
    for (const auto& [name, value] : save.pairs) cookie.setPair(name.c_str(), value.c_str());
    CookieMgr manager;
    if (!manager.saveCookie(jarDir.c_str(), cookie)) return "the save failed";

    elements = readFile(file);
    const std::vector<std::vector<std::string>> sentAfter = sentValues(jarDir, save);
    for (size_t i = 0; i < save.pairs.size(); ++i) {
        std::string problem = checkSentValues(save, before, save.pairs[i].first, sentBefore[i], sentAfter[i]);
        if (!problem.empty()) return problem;
    }
    std::string problem = checkPairsKept(save, before, elements);
    return problem.empty() ? checkOrderKept(save, before, elements) : problem;
}

TEST(CookieSaveOrder, SavedValuesTakeThePlaceOfTheValuesTheyReplace) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string jarDir = dir.file("jar");
    const std::string file = jarDir + "/example_test.xml";
    std::mt19937 random(kSeed);
    for (int scenario = 0; scenario < kScenarios; ++scenario) {
        std::filesystem::remove_all(jarDir);
        std::vector<Element> elements = randomFile(random);
        if (!elements.empty()) {
            std::filesystem::create_directories(jarDir);
            writeFile(file, elements);
        }
        const int saves = std::uniform_int_distribution<int>(1, kMaxSaves)(random);
        for (int step = 0; step < saves; ++step) {
            const Save save = randomSave(random, step, elements);
            const std::string was = fileText(file);
            const std::string problem = saveAndCheck(jarDir, file, save, elements);
            if (!problem.empty()) {
                ADD_FAILURE() << "seed " << kSeed << ", scenario " << scenario << ", save " << step << " ("
                              << save.describe() << "): " << problem << "\nfile before:\n"
                              << was << "file after:\n"
                              << fileText(file);
                return;
            }
        }
    }
}

}  // namespace
