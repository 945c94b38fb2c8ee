// CipherTestSupport.h: hex conversion and the openssl command as the outside reference for the
// cipher tests. Each run works in a scratch directory of its own.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/DataBuffer.h"
#include "testsupport/ScratchDir.h"

namespace ciphertest {

inline std::string hexOf(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string hexOf(const DataBuffer& b) { return hexOf(b.getData(), b.getSize()); }
inline std::string hexOf(const std::string& s) { return hexOf(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }

inline std::string bytesOf(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline const unsigned char* u8(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// `openssl enc <arguments>` over the bytes; the output bytes, or "" (with a test failure) when it
// did not run.
inline std::string opensslEnc(const std::string& arguments, const std::string& input) {
    ScratchDir dir;
    const std::string in = dir.file("in"), out = dir.file("out");
    std::ofstream(in, std::ios::binary) << input;
    const std::string command = "openssl enc " + arguments + " -in '" + in + "' -out '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    std::ifstream result(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(result), {});
}

}  // namespace ciphertest
