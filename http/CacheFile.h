// CacheFile.h: one bucket file (".caf") of the bucket-file cache: lookups and writes.
//
// A lookup reads the directory and the entry through a MemoryData window, never the whole file.
// A key matches only an entry whose stored key text equals it; the CRC in the slot only picks
// the candidates. A write builds the new file in memory and replaces the old one in one step, so
// a crash mid-write never leaves a torn file. A damaged file reads as absent and is restarted by
// the next write.
#pragma once
#include <cstdint>

#include "http/CacheEntry.h"

class DataBuffer;
class MemoryData;

class CacheFile {
public:
    CacheFile() = default;
    virtual ~CacheFile() = default;

    bool lookup(const char* path, const char* key, uint32_t& offset, CacheDirRecord& record);
    bool findInImage(MemoryData& image, uint64_t fileSize, const char* key, uint32_t& offset,
                     CacheDirRecord& record);
    // The positive entry stored under the key (the caller deletes it), or null. A negative entry
    // gives null with `negative` set.
    CacheEntry* getEntry(const char* path, const char* key, bool& negative, CacheDirRecord& record);
    bool appendEntry(const char* path, const char* key, const char* header, const DataBuffer& body, bool negative,
                     unsigned char flag2, unsigned char flags, unsigned char flag3, const char* aux);
    // The file afterwards holds this entry alone.
    bool replaceEntry(const char* path, const char* key, const char* header, const DataBuffer& body, bool negative,
                      unsigned char flag2, unsigned char flags, unsigned char flag3, const char* aux);
    bool writeFile(const char* path, CacheEntry& entry, bool restart);

private:
    static bool openImage(const char* path, MemoryData& image, uint64_t& fileSize);
};
