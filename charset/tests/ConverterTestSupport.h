// ConverterTestSupport.h: test helpers shared by the ISO-2022 converter tests: lower-case hex
// to and from byte vectors, shell commands and Python scripts run through popen as outside
// references, and glibc's iconv(3) conversion of a whole input.
#pragma once
#include <iconv.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace converter_test {

using Bytes = std::vector<unsigned char>;

inline std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

inline Bytes unhex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// Standard output of a shell command; nothing when it cannot start or exits with an error.
inline std::optional<Bytes> run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    Bytes output;
    unsigned char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, pipe)) > 0) output.insert(output.end(), block, block + got);
    if (pclose(pipe) != 0) return std::nullopt;
    return output;
}

// Runs a Python script and splits what it prints into lines of space-separated hex fields;
// a field of "-" stands for no bytes.
inline std::vector<std::vector<Bytes>> pythonRecords(const std::string& script) {
    std::vector<std::vector<Bytes>> records;
    const auto output = run("/usr/bin/python3 - <<'PYTHON_END'\n" + script + "\nPYTHON_END\n");
    if (!output) return records;
    std::istringstream lines(std::string(output->begin(), output->end()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<Bytes> record;
        std::string field;
        while (fields >> field) record.push_back(field == "-" ? Bytes{} : unhex(field));
        records.push_back(record);
    }
    return records;
}

// glibc's conversion of the whole input; nothing when it refuses any of it.
inline std::optional<Bytes> glibcConvert(const Bytes& input, const char* from, const char* to) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    Bytes output(input.size() * 4 + 16);
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(input.data()));
    size_t inLeft = input.size();
    char* outAt = reinterpret_cast<char*>(output.data());
    size_t outLeft = output.size();
    const bool done = ::iconv(converter, &in, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1) &&
                      ::iconv(converter, nullptr, nullptr, &outAt, &outLeft) != static_cast<size_t>(-1);
    iconv_close(converter);
    if (!done) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace converter_test
