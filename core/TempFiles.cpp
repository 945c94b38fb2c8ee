// TempFiles.cpp: temporary names in the private temporary directory (see TempFiles.h).
//
// Each name draws its four characters from the library's R250 generator, which is then reseeded
// from the tick count, as every maker of temporary names in the library does. The name is checked
// against existing files and drawn again while taken.
#include "core/TempFiles.h"

#include <string>

#include "core/FileFunctions.h"
#include "core/StringBuffer.h"
#include "core/TolvaneRand.h"
#include "core/XString.h"
#include "platform/PrivateTempDir.h"
#include "platform/Tick.h"

namespace {

constexpr int kRandomChars = 4;

void buildCandidate(const std::string& directory, const std::string& name, const std::string& extension,
                    StringBuffer& candidate) {
    candidate.clear();
    candidate.append(directory.c_str());
    candidate.append(name.c_str());
    candidate.appendChar('_');
    appendRandomChars(candidate);
    candidate.append(extension.c_str());
}

}  // namespace

void appendRandomChars(StringBuffer& out) {
    for (int i = 0; i < kRandomChars; ++i) {
        uint32_t value = TolvaneRand::randomInRange(0, 35);
        out.appendChar(value < 26 ? char('A' + value) : char('0' + (value - 26)));
    }
}

bool getTempDirectory(XString& out) {
    std::string path;
    if (!platform::privateTempDir(path)) return false;
    path += '/';
    out.setUtf8(path.c_str());
    return true;
}

bool makeUniqueFilename(XString& base, XString& directory, XString& result) {
    const std::string stem = base.getNumChars() != 0 ? base.getUtf8() : "x";
    const size_t dot = stem.find_last_of('.');
    const std::string name = stem.substr(0, dot);
    const std::string extension = dot == std::string::npos ? ".tmp" : stem.substr(dot);

    std::string folder = directory.getUtf8();
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';

    StringBuffer candidate;
    buildCandidate(folder, name, extension, candidate);
    TolvaneRand::reseed(platform::tickCount());
    while (fileExists(candidate.getString(), nullptr)) buildCandidate(folder, name, extension, candidate);
    result.setUtf8(candidate.getString());
    return true;
}

bool makeTempFilenameInDir(const char* utf8Base, const char* utf8Directory, StringBuffer& out) {
    XString base;
    XString directory;
    XString result;
    base.setUtf8(utf8Base);
    directory.setUtf8(utf8Directory);
    makeUniqueFilename(base, directory, result);
    return out.append(result.getUtf8());
}

bool makeTempFilename(const char* utf8Base, StringBuffer& out) {
    XString directory;
    if (!getTempDirectory(directory)) return false;
    return makeTempFilenameInDir(utf8Base, directory.getUtf8(), out);
}
