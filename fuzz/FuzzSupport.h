// FuzzSupport.h: what several fuzz targets need beside the code they feed: a strict UTF-8 check,
// views of the library's buffers, one scratch directory per process, and zlib's inflate as the outside
// reference for the deflate readers. Header only, since every .cpp in this folder is a target.
#pragma once
#include <stdlib.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "platform/PrivateTempDir.h"

namespace fuzz {

inline std::string_view viewOf(const StringBuffer& text) { return {text.getString(), size_t(text.getSize())}; }
inline std::string_view viewOf(const DataBuffer& bytes) {
    return {reinterpret_cast<const char*>(bytes.getData()), size_t(bytes.getSize())};
}
inline bool sameBytes(const DataBuffer& a, const DataBuffer& b) { return viewOf(a) == viewOf(b); }

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF. Written here rather
// than taken from the library, which is what the targets check.
inline bool validUtf8(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        const unsigned char lead = *at++;
        if (lead < 0x80) continue;
        int more;
        uint32_t codePoint;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (end - at < more) return false;
        for (int i = 0; i < more; ++i) {
            if ((at[i] & 0xC0) != 0x80) return false;
            codePoint = codePoint << 6 | (at[i] & 0x3F);
        }
        at += more;
        const uint32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    }
    return true;
}

// One directory for the whole run, under the process's private temporary directory, removed at
// exit. `prefix` names it, so a left-over directory tells which target made it.
class WorkDirectory {
public:
    explicit WorkDirectory(const char* prefix) {
        std::string base;
        if (!platform::privateTempDir(base)) std::abort();
        std::string pattern = base + "/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        m_path = pattern;
    }
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;
    ~WorkDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::string& path() const { return m_path; }

    // Removes what the last input left, keeping the directory.
    void empty() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored)) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }

private:
    std::string m_path;
};

// How zlib's inflate ended: the stream complete, refused as corrupt, cut short (it wants more
// input), or stopped because its output passed the cap.
enum class ZlibResult { Complete, Refused, NeedsMore, TooLong };

// zlib's inflate of one stream: raw deflate for windowBits -15, a gzip member for 31. `out`
// receives what zlib wrote (a little past `outputCap` when it stops there); `inputUsed`, when
// given, what it read.
inline ZlibResult zlibInflate(const uint8_t* data, size_t size, int windowBits, size_t outputCap,
                              std::vector<uint8_t>& out, uint64_t* inputUsed = nullptr) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) std::abort();
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    uint8_t chunk[32768];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= outputCap) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    if (inputUsed != nullptr) *inputUsed = z.total_in;
    inflateEnd(&z);
    if (out.size() > outputCap) return ZlibResult::TooLong;
    if (rc == Z_STREAM_END) return ZlibResult::Complete;
    return rc == Z_OK || rc == Z_BUF_ERROR ? ZlibResult::NeedsMore : ZlibResult::Refused;
}

}  // namespace fuzz
