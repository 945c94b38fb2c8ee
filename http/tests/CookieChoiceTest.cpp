// CookieChoiceTest.cpp: random cookie files, of today's format and of the earlier one without
// "hostOnly", take random saves (secure or not, host-only or not, from the domain or a subdomain,
// one or two names, some of them deletions). After each save, every request to the domain and to
// a subdomain, at three path depths, over http and https, must send each name with the value of
// its most specific matching cookie (longest path, then longest domain, then host-only before
// domain, as RFC 6265 section 5.4 orders them), list the chosen cookies longest path first, and
// send every name the save did not carry as it did before. The file must hold each pair the save
// did not replace once and each saved pair once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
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
constexpr int kMaxElements = 6;
constexpr int kMaxSaves = 6;
const char* const kDomains[] = {"example.test", "sub.example.test"};
const char* const kPaths[] = {"/", "/a", "/a/b"};
const char* const kNames[] = {"sid", "lang", "theme"};
constexpr size_t kNameCount = std::size(kNames);

struct Request {
    std::string host;
    std::string path;
    bool tls;

    std::string describe() const { return (tls ? "https://" : "http://") + host + path; }
};

std::vector<Request> requests() {
    std::vector<Request> all;
    for (const char* host : kDomains) {
        for (const char* path : {"/", "/a", "/a/b/c"}) {
            for (bool tls : {false, true}) all.push_back({host, path, tls});
        }
    }
    return all;
}

// One pair of the file with what the element that holds it says of it.
struct StoredCookie {
    std::string domain;
    std::string path;
    std::string hostOnly;  // "yes" or "no"; empty for an element of the earlier format
    bool secure = false;
    std::string name;
    std::string value;

    std::string key() const { return domain + "," + path; }
    std::tuple<std::string, std::string, bool, std::string, std::string> record() const {
        return {key(), hostOnly, secure, name, value};
    }
    // RFC 6265 sections 5.1.3 and 5.1.4, written out for the hosts and paths of requests(); an
    // element of the earlier format loads as a domain cookie.
    bool reaches(const Request& request) const {
        const bool hostMatches = request.host == domain ||
                                 (hostOnly != "yes" && request.host.ends_with("." + domain));
        const bool pathMatches = request.path == path || path == "/" || request.path.starts_with(path + "/");
        return hostMatches && pathMatches && (request.tls || !secure);
    }
    // The rule the Cookie line follows among cookies of one name.
    bool moreSpecificThan(const StoredCookie& other) const {
        if (path.size() != other.path.size()) return path.size() > other.path.size();
        if (domain.size() != other.domain.size()) return domain.size() > other.domain.size();
        return hostOnly == "yes" && other.hostOnly != "yes";
    }
};

using Model = std::vector<StoredCookie>;

struct Save {
    std::string domain;
    std::string path;
    bool hostOnly = false;
    bool secure = false;
    bool expired = false;
    std::vector<std::pair<std::string, std::string>> pairs;

    bool names(const std::string& name) const {
        return std::any_of(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == name; });
    }
    // The cookies whose pairs of the saved names the save replaces: those of its key and
    // host-only flag, of its key in an element without the flag, and for a deletion all of its key.
    bool replaces(const StoredCookie& cookie) const {
        return cookie.key() == domain + "," + path && names(cookie.name) &&
               (expired || cookie.hostOnly.empty() || cookie.hostOnly == (hostOnly ? "yes" : "no"));
    }
    std::string describe() const {
        std::string text = domain + "," + path + (hostOnly ? " host-only" : " domain") + (secure ? " secure" : "") +
                           (expired ? " expired" : "");
        for (const auto& [name, value] : pairs) text += " " + name + "=" + value;
        return text;
    }
};

template <typename T, size_t N>
const T& pick(std::mt19937& random, const T (&items)[N]) {
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

bool chance(std::mt19937& random, int inN) { return std::uniform_int_distribution<int>(1, inN)(random) == 1; }

// One or two names, each with a value of its own starting with `prefix`.
std::vector<std::pair<std::string, std::string>> randomPairs(std::mt19937& random, const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const size_t first = std::uniform_int_distribution<size_t>(0, kNameCount - 1)(random);
    pairs.emplace_back(kNames[first], prefix + kNames[first]);
    if (chance(random, 3)) {
        const size_t second = (first + std::uniform_int_distribution<size_t>(1, kNameCount - 1)(random)) % kNameCount;
        pairs.emplace_back(kNames[second], prefix + kNames[second]);
    }
    return pairs;
}

// The elements of a file as saves leave them: one element per key and flags, and at most one
// cookie of a name per domain and path.
Model randomFile(std::mt19937& random) {
    const char* const hostOnlyValues[] = {"", "yes", "no"};
    Model model;
    const int count = std::uniform_int_distribution<int>(0, kMaxElements)(random);
    for (int i = 0; i < count; ++i) {
        const std::string domain = pick(random, kDomains);
        const std::string path = pick(random, kPaths);
        const std::string hostOnly = pick(random, hostOnlyValues);
        const bool secure = chance(random, 2);
        const auto sameElement = [&](const StoredCookie& c) {
            return c.domain == domain && c.path == path && c.hostOnly == hostOnly && c.secure == secure;
        };
        if (std::any_of(model.begin(), model.end(), sameElement)) continue;
        for (const auto& [name, value] : randomPairs(random, "f" + std::to_string(i))) {
            const auto taken = [&](const StoredCookie& c) {
                return c.domain == domain && c.path == path && c.name == name;
            };
            if (std::none_of(model.begin(), model.end(), taken)) {
                model.push_back({domain, path, hostOnly, secure, name, value});
            }
        }
    }
    return model;
}

// Half of the saves, when the file has cookies, go to the domain and path of one of them.
Save randomSave(std::mt19937& random, int step, const Model& model) {
    Save save{pick(random, kDomains), pick(random, kPaths), chance(random, 2), chance(random, 2), chance(random, 6),
              randomPairs(random, "s" + std::to_string(step))};
    if (!model.empty() && chance(random, 2)) {
        const StoredCookie& cookie = model[std::uniform_int_distribution<size_t>(0, model.size() - 1)(random)];
        save.domain = cookie.domain;
        save.path = cookie.path;
    }
    return save;
}

Model applied(const Model& before, const Save& save) {
    Model after;
    std::copy_if(before.begin(), before.end(), std::back_inserter(after),
                 [&](const StoredCookie& cookie) { return !save.replaces(cookie); });
    if (save.expired) return after;
    for (const auto& [name, value] : save.pairs) {
        after.push_back({save.domain, save.path, save.hostOnly ? "yes" : "no", save.secure, name, value});
    }
    return after;
}

void writeFile(const std::string& path, const Model& model) {
    std::map<std::tuple<std::string, std::string, bool>, std::vector<const StoredCookie*>> elements;
    for (const StoredCookie& cookie : model) {
        elements[{cookie.key(), cookie.hostOnly, cookie.secure}].push_back(&cookie);
    }
    std::ofstream file(path);
    file << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<cookies>\n";
    for (const auto& [identity, cookies] : elements) {
        const auto& [key, hostOnly, secure] = identity;
        file << "<cookie key=\"" << key << "\" v=\"0\"" << (secure ? " secure=\"yes\"" : "");
        if (!hostOnly.empty()) file << " hostOnly=\"" << hostOnly << "\"";
        file << ">";
        for (const StoredCookie* cookie : cookies) {
            file << "<" << cookie->name << ">" << cookie->value << "</" << cookie->name << ">";
        }
        file << "</cookie>\n";
    }
    file << "</cookies>\n";
}

Model readFile(const std::string& path) {
    Model model;
    ClsXml xml;
    if (!std::filesystem::exists(path) || !xml.LoadXmlFile(path.c_str(), false)) return model;
    std::unique_ptr<ClsXml> node(xml.firstChild());
    for (bool more = node != nullptr; more; more = node->moveToNextSibling()) {
        StoredCookie element;
        StringBuffer value;
        node->getAttrValue("key", value);
        const std::string key = value.getString();
        element.domain = key.substr(0, key.find(','));
        element.path = key.substr(key.find(',') + 1);
        element.secure = node->hasAttrWithValue("secure", "yes");
        if (node->getAttrValue("hostOnly", value)) element.hostOnly = value.getString();
        std::unique_ptr<ClsXml> pair(node->firstChild());
        for (bool morePairs = pair != nullptr; morePairs; morePairs = pair->moveToNextSibling()) {
            element.name = pair->getTag();
            element.value = pair->getContent();
            model.push_back(element);
        }
    }
    return model;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The Cookie line of a request as name and value pairs, in the order sent.
using Line = std::vector<std::pair<std::string, std::string>>;

std::vector<Line> sentLines(const std::string& jarDir, const std::vector<Request>& all) {
    CookieMgr manager;
    std::unique_ptr<CookieJar> jar(manager.loadJar(jarDir.c_str(), "example.test", "/"));
    std::vector<Line> lines;
    for (const Request& request : all) {
        StringBuffer text;
        if (jar) jar->getCookieHeader(request.host.c_str(), request.path.c_str(), request.tls, text);
        Line line;
        const std::string sent = text.getString();
        for (size_t start = 0; start < sent.size();) {
            size_t end = sent.find("; ", start);
            if (end == std::string::npos) end = sent.size();
            const std::string item = sent.substr(start, end - start);
            line.emplace_back(item.substr(0, item.find('=')), item.substr(item.find('=') + 1));
            start = end + 2;
        }
        lines.push_back(line);
    }
    return lines;
}

// The cookie the rule chooses for a name, null when none of the name reaches the request.
const StoredCookie* mostSpecific(const Model& model, const Request& request, const std::string& name) {
    const StoredCookie* chosen = nullptr;
    for (const StoredCookie& cookie : model) {
        if (cookie.name != name || !cookie.reaches(request)) continue;
        if (chosen == nullptr || cookie.moreSpecificThan(*chosen)) chosen = &cookie;
    }
    return chosen;
}

std::string describe(const Line& line) {
    std::string text;
    for (const auto& [name, value] : line) text += (text.empty() ? "" : "; ") + name + "=" + value;
    return "'" + text + "'";
}

// The line sends each name once, with its most specific cookie's value, longest path first.
std::string checkLine(const Model& model, const Request& request, const Line& line) {
    size_t lastPath = std::string::npos;
    for (const auto& [name, value] : line) {
        const StoredCookie* chosen = mostSpecific(model, request, name);
        if (chosen == nullptr || chosen->value != value) {
            return request.describe() + " sent " + describe(line) + ", but " + name + " should be " +
                   (chosen ? "'" + chosen->value + "'" : "absent");
        }
        if (chosen->path.size() > lastPath) return request.describe() + " sent " + describe(line) + " out of order";
        lastPath = chosen->path.size();
    }
    for (const char* name : kNames) {
        const bool sent = std::any_of(line.begin(), line.end(), [&](const auto& pair) { return pair.first == name; });
        if (!sent && mostSpecific(model, request, name) != nullptr) {
            return request.describe() + " sent " + describe(line) + " without " + name;
        }
    }
    return "";
}

std::string valueIn(const Line& line, const std::string& name) {
    for (const auto& [sentName, value] : line) {
        if (sentName == name) return value;
    }
    return "(none)";
}

std::vector<std::tuple<std::string, std::string, bool, std::string, std::string>> records(const Model& model) {
    std::vector<std::tuple<std::string, std::string, bool, std::string, std::string>> all;
    for (const StoredCookie& cookie : model) all.push_back(cookie.record());
    std::sort(all.begin(), all.end());
    return all;
}

// Saves into the file that `model` describes, which then becomes what the file holds, and tells
// what went wrong, if anything.
std::string saveAndCheck(const std::string& jarDir, const std::string& file, const Save& save, Model& model) {
    const std::vector<Request> all = requests();
    const std::vector<Line> before = sentLines(jarDir, all);
    Cookie cookie;
    cookie.setDomain(save.domain.c_str());
    cookie.setPath(save.path.c_str());
    cookie.setHostOnly(save.hostOnly);
    cookie.setSecure(save.secure);
    if (save.expired) cookie.setMaxAge(-1);
    for (const auto& [name, value] : save.pairs) cookie.setPair(name.c_str(), value.c_str());
    CookieMgr manager;
    if (!manager.saveCookie(jarDir.c_str(), cookie)) return "the save failed";

    model = applied(model, save);
    const std::vector<Line> after = sentLines(jarDir, all);
    for (size_t i = 0; i < all.size(); ++i) {
        std::string problem = checkLine(model, all[i], after[i]);
        if (!problem.empty()) return problem;
        for (const char* name : kNames) {
            if (save.names(name) || valueIn(before[i], name) == valueIn(after[i], name)) continue;
            return all[i].describe() + " sent " + name + "=" + valueIn(before[i], name) + " before and " +
                   valueIn(after[i], name) + " after a save that did not carry it";
        }
    }
    return records(readFile(file)) == records(model) ? "" : "the file does not hold the pairs kept and saved";
}

TEST(CookieChoice, EveryNameIsSentFromItsMostSpecificCookieWhateverTheSaves) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string jarDir = dir.file("jar");
    const std::string file = jarDir + "/example_test.xml";
    std::mt19937 random(kSeed);
    for (int scenario = 0; scenario < kScenarios; ++scenario) {
        std::filesystem::remove_all(jarDir);
        Model model = randomFile(random);
        if (!model.empty()) {
            std::filesystem::create_directories(jarDir);
            writeFile(file, model);
        }
        const std::string initial = fileText(file);
        const std::vector<Line> start = sentLines(jarDir, requests());
        for (size_t i = 0; i < start.size(); ++i) {
            const std::string problem = checkLine(model, requests()[i], start[i]);
            ASSERT_TRUE(problem.empty()) << "seed " << kSeed << ", scenario " << scenario << ": " << problem
                                         << "\nfile:\n" << initial;
        }
        const int saves = std::uniform_int_distribution<int>(1, kMaxSaves)(random);
        for (int step = 0; step < saves; ++step) {
            const Save save = randomSave(random, step, model);
            const std::string was = fileText(file);
            const std::string problem = saveAndCheck(jarDir, file, save, model);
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
