// CacheFile.cpp: lookups and whole-file writes of one bucket file.
#include "http/CacheFile.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "compression/MemoryData.h"
#include "core/DataBuffer.h"
#include "core/FileFunctions.h"
#include "core/LogNull.h"
#include "core/ZipCRC.h"
#include "http/CacheBytes.h"
#include "http/CacheFileDir.h"

namespace {

// Bucket files are kept far below the 32-bit offsets of their directory.
constexpr uint64_t kMaxFileSize = 0x7FFFFFFFu;

}  // namespace

// The size comes from stat rather than from the mapping, and anything but a regular file, such as
// a directory or a missing path, reads as absent. LogNull keeps an absent bucket, an ordinary
// miss, out of the log.
bool CacheFile::openImage(const char* path, MemoryData& image, uint64_t& fileSize) {
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    fileSize = static_cast<uint64_t>(info.st_size);
    LogNull quiet;
    return image.openFile(path, quiet);
}

bool CacheFile::findInImage(MemoryData& image, uint64_t fileSize, const char* key, uint32_t& offset,
                            CacheDirRecord& record) {
    CacheFileDir dir;
    // A damaged directory or one with no slots counts as a miss; only the first 88 bytes are read
    // to decide this, not the whole file.
    if (key == nullptr || !dir.loadFromMemory(image, fileSize) || dir.getCount() == 0) return false;
    size_t keyLength = std::strlen(key);
    ZipCRC crc;
    // An empty key gets CRC 0 without hashing, so it can only reach slots whose stored CRC is 0.
    uint32_t wanted = keyLength ? crc.crcOfBuffer(reinterpret_cast<const unsigned char*>(key),
                                                  static_cast<uint32_t>(keyLength))
                                : 0;
    // Slots are scanned in directory order, and the first one whose stored key matches wins.
    for (uint32_t i = 0; i < dir.getCount(); ++i) {
        const CacheFileDir::Slot& slot = dir.slotAt(i);
        if (slot.crc != wanted) continue;
        const unsigned char* fixed = image.getRange(slot.offset, CacheEntry::kFixedSize);
        // The 32-byte fixed part must be inside the image. Its 32-bit field at byte 20 is the key
        // length counting its 0 byte, for example 6 for "a.gif", and a mismatch skips the slot
        // before any key bytes are fetched.
        if (fixed == nullptr) continue;
        // CRC-32 collides easily: the stored key text decides.
        if (cachebytes::get32(fixed + 20) != keyLength + 1) continue;
        CacheDirRecord candidate;
        candidate.readFrom(fixed);
        uint64_t keyAt = static_cast<uint64_t>(slot.offset) + CacheEntry::kFixedSize;
        // The sum is taken in 64 bits, so a slot offset near 4 GiB cannot wrap past the check; the
        // key and its terminator must lie wholly inside the file.
        if (keyAt + keyLength + 1 > fileSize) continue;
        const unsigned char* stored =
            image.getRange(static_cast<uint32_t>(keyAt), static_cast<uint32_t>(keyLength + 1));
        // The comparison includes the terminator, which confirms that the stored text ends exactly
        // where the length field says.
        if (stored == nullptr || std::memcmp(stored, key, keyLength + 1) != 0) continue;
        // The caller's offset and record are written only on a hit; on a miss they keep their old
        // values.
        offset = slot.offset;
        record = candidate;
        return true;
    }
    return false;
}

bool CacheFile::lookup(const char* path, const char* key, uint32_t& offset, CacheDirRecord& record) {
    MemoryData image;
    uint64_t fileSize = 0;
    if (!openImage(path, image, fileSize)) return false;
    return findInImage(image, fileSize, key, offset, record);
}

CacheEntry* CacheFile::getEntry(const char* path, const char* key, bool& negative, CacheDirRecord& record) {
    // Reset first, so that every null return except the negative case reports false.
    negative = false;
    MemoryData image;
    uint64_t fileSize = 0;
    uint32_t offset = 0;
    if (!openImage(path, image, fileSize) || !findInImage(image, fileSize, key, offset, record)) return nullptr;
    // build zeroes the valid date of a negative entry. Byte 2 is the day, which is never 0 in a
    // real date, so a zero there marks a negative entry; the record is filled for the caller in
    // this case too.
    if (record.valid[2] == 0) {
        negative = true;
        return nullptr;
    }
    auto entry = std::make_unique<CacheEntry>();
    // unique_ptr frees the entry on either failure. The key is compared again against the decoded
    // text, and release passes ownership to the caller.
    if (!entry->read(image, offset) || !entry->getKey().equals(key)) return nullptr;
    return entry.release();
}

bool CacheFile::appendEntry(const char* path, const char* key, const char* header, const DataBuffer& body,
                            bool negative, unsigned char flag2, unsigned char flags, unsigned char flag3,
                            const char* aux) {
    CacheEntry entry;
    entry.build(key, header, body, negative, flag2, flags, flag3, aux);
    // The entry is appended when the existing file has room; otherwise the file starts afresh with
    // this entry alone.
    return writeFile(path, entry, false);
}

bool CacheFile::replaceEntry(const char* path, const char* key, const char* header, const DataBuffer& body,
                             bool negative, unsigned char flag2, unsigned char flags, unsigned char flag3,
                             const char* aux) {
    CacheEntry entry;
    entry.build(key, header, body, negative, flag2, flags, flag3, aux);
    return writeFile(path, entry, true);
}

bool CacheFile::writeFile(const char* path, CacheEntry& entry, bool restart) {
    if (path == nullptr || *path == '\0') return false;
    DataBuffer entryBytes;
    if (!entry.write(entryBytes)) return false;

    DataBuffer file;
    CacheFileDir dir;
    LogNull quiet;
    // Appending needs all of these: not a replacement, an existing file that loads, a directory
    // that validates, a free slot out of 10, and a total size within kMaxFileSize counted in 64
    // bits. Any failure falls through to the fresh branch, so a damaged file is restarted without
    // complaint.
    bool appendable = !restart && fileExists(path, &quiet) && loadDataBufferFromFile(file, path, &quiet) &&
                      dir.loadFromBytes(file) && dir.getCount() < dir.getCapacity() &&
                      static_cast<uint64_t>(file.getSize()) + entryBytes.getSize() <= kMaxFileSize;
    if (appendable) {
        uint32_t count = dir.getCount();
        // The new entry starts at the current end of the file. With a count of 3, its offset goes
        // at byte 32, its CRC at byte 36, and the count field at byte 4 becomes 4.
        uint32_t at = file.getSize();
        cachebytes::put32(file.getData() + 4, count + 1);
        cachebytes::put32(file.getData() + 8 + 8 * count, at);
        cachebytes::put32(file.getData() + 12 + 8 * count, entry.getUrlCrc());
        // The directory is patched only in the memory copy, so if this append fails nothing
        // reaches the disk.
        if (!file.appendBuffer(entryBytes)) return false;
    } else {
        // A new file, a full one, a damaged one or a replacement: this entry alone.
        file.clear();
        // Checked in 64 bits: an entry too large even for a fresh file fails the write.
        if (entryBytes.getSize() + static_cast<uint64_t>(CacheFileDir::kFirstEntry) > kMaxFileSize) return false;
        if (!CacheFileDir::writeFresh(file, entry.getUrlCrc()) || !file.appendBuffer(entryBytes)) return false;
        // Parent directories are created only here, because the appendable branch has already
        // found the file.
        if (!ensureFileDirectories(path, &quiet)) return false;
    }
    // Whichever branch built the buffer, the whole file goes out in this one call.
    return writeWholeFileBuffer(path, file, &quiet);
}
