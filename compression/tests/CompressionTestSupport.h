// CompressionTestSupport.h: test helpers shared by the compression tests: byte vectors from
// text, raw deflate streams from zlib, a private scratch directory for the files handed to the
// reference tools, and shell commands (python3, gzip, bzip2) run through popen.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace compression_test {

using Bytes = std::vector<unsigned char>;

inline constexpr const char* kPython = "/usr/bin/python3";

inline Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// zlib's raw deflate stream (no header, 32 KB window) of `data`.
inline Bytes rawDeflate(const Bytes& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A private directory under $TMPDIR (else /tmp) named after `prefix`, removed with the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    // Writes `bytes` to the file `name` in the directory and returns its path.
    std::string write(const std::string& name, const Bytes& bytes) const {
        std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

private:
    std::string m_path;
};

// Runs a shell command and returns its standard output, or nothing when it does not exit with 0.
inline std::optional<Bytes> runCommand(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    Bytes out;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.insert(out.end(), chunk, chunk + got);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

}  // namespace compression_test
