// BucketCacheTest.cpp: the bucket-file cache: its ".caf" layout as an independent Python reader
// (struct, hashlib, zlib.crc32, bz2) sees it, key matching by stored text, damaged files, the
// restart of a full file, and the DNS marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/DataBuffer.h"
#include "http/CacheFile.h"
#include "http/HttpCache.h"
#include "testsupport/PythonReference.h"
#include "testsupport/ScratchDir.h"

namespace {

// Prints one line per directory slot: key, negative, flags, header, body (hex), CRC checks.
const char kCafReader[] =
    "import sys, struct, bz2, zlib\n"
    "data = open(sys.argv[1], \"rb\").read()\n"
    "cap, count = struct.unpack_from(\"<II\", data, 0)\n"
    "print(\"dir\", cap, count)\n"
    "def unpack(b):\n"
    "    magic, n = struct.unpack_from(\"<4sI\", b, 0)\n"
    "    assert magic == bytes([0xE1, 0xA7, 0x94, 0xB3])\n"
    "    out = bz2.decompress(b[8:])\n"
    "    assert len(out) == n\n"
    "    return out\n"
    "for i in range(count):\n"
    "    off, crc = struct.unpack_from(\"<II\", data, 8 + 8 * i)\n"
    "    aux, bcrc, neg, flags, f2, f3 = struct.unpack_from(\"<IIBBBB\", data, off)\n"
    "    created = data[off + 12:off + 16]; valid = data[off + 16:off + 20]\n"
    "    u, h, b = struct.unpack_from(\"<III\", data, off + 20)\n"
    "    key = data[off + 32:off + 32 + u]\n"
    "    assert key[-1:] == bytes(1)\n"
    "    key = key[:-1]\n"
    "    assert crc == zlib.crc32(key)\n"
    "    header = unpack(data[off + 32 + u:off + 32 + u + h])\n"
    "    assert header[-1:] == bytes(1)\n"
    "    body = data[off + 32 + u + h:off + 32 + u + h + b]\n"
    "    if flags & 2 and b: body = unpack(body)\n"
    "    assert bcrc == zlib.crc32(body) and aux == zlib.crc32(b\"Nothing\")\n"
    "    assert (valid == created) != bool(neg) and (valid == bytes(4)) == bool(neg)\n"
    "    print(key.decode(), neg, flags, header[:-1].decode(), body.hex(), created[1] in range(1, 13))\n";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file is replaced rather than appended to, so a damaged copy shorter than the file on disk
// leaves none of the old bytes past its end.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Clears first because append adds to whatever the buffer already holds, and a reused buffer would
// otherwise carry the previous body.
void fill(DataBuffer& out, const std::string& text) {
    out.clear();
    out.append(text.data(), static_cast<uint32_t>(text.size()));
}

// Copies the entry's body out through a DataBuffer so tests can compare it as a std::string, zero
// bytes and binary values included.
std::string bodyOf(const CacheEntry& entry) {
    DataBuffer body;
    entry.getBody(body);
    return std::string(reinterpret_cast<const char*>(body.getData()), body.getSize());
}

// The body stored under `key`, or "(none)" / "(negative)".
std::string lookup(const std::string& path, const std::string& key) {
    // A new CacheFile for every call, so each lookup goes through an object with no earlier calls
    // behind it. The negative flag is checked before the entry pointer, so a negative entry
    // reports "(negative)" whatever getEntry returns.
    CacheFile file;
    bool negative = false;
    CacheDirRecord record;
    std::unique_ptr<CacheEntry> entry(file.getEntry(path.c_str(), key.c_str(), negative, record));
    if (negative) return "(negative)";
    return entry ? bodyOf(*entry) : "(none)";
}

// Each header carries the key in an X-Key field, so every stored header differs and the reader's
// output shows which header belongs to which key. The reader's check that the aux field equals
// crc32 of "Nothing" ties that field to the last argument.
bool append(const std::string& path, const std::string& key, const std::string& body, bool negative = false) {
    CacheFile file;
    DataBuffer data;
    fill(data, body);
    return file.appendEntry(path.c_str(), key.c_str(), ("HTTP/1.1 200 OK\r\nX-Key: " + key).c_str(), data,
                            negative, 0, 2, 0, "Nothing");
}

class BucketCacheTest : public ::testing::Test {
protected:
    // Every CacheFile test works on the single file "bucket.caf" in the scratch directory; the
    // HttpCache tests choose their own paths.
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok());
        m_path = m_dir.file("bucket.caf");
    }
    ScratchDir m_dir;
    std::string m_path;
};

// Four entries go one after another into the same file: a text body, a 3000-byte binary body, a
// negative entry and an empty body. Both the Python reader and CacheFile then read them back.
TEST_F(BucketCacheTest, PythonReaderAgreesWithWhatWeWrite) {
    std::string binary;
    // 7 is odd, so i * 7 runs through all 256 byte values, zero included; the body is not valid
    // text and tests binary handling.
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i * 7);
    ASSERT_TRUE(append(m_path, "http://a.test/page", "hello page"));
    ASSERT_TRUE(append(m_path, "http://a.test/IMG.GIF", binary));
    ASSERT_TRUE(append(m_path, "http://a.test/gone", "", true));
    ASSERT_TRUE(append(m_path, "http://a.test/empty", ""));

    // Lower-case hex, two digits per byte, matching Python's bytes.hex() in the reader's output.
    std::string binaryHex;
    for (unsigned char c : binary) {
        static const char digits[] = "0123456789abcdef";
        binaryHex += digits[c >> 4];
        binaryHex += digits[c & 15];
    }
    // "dir 10 4" is a directory of capacity 10 holding 4 slots. The binary body's line shows flags
    // 0 while the text bodies show 2. The reader decompresses a body only when flag 2 is set and
    // the length is nonzero, so the binary body is stored as is. The negative entry and the empty
    // body both print an empty hex column.
    std::string expected = "dir 10 4\n"
                           "http://a.test/page 0 2 HTTP/1.1 200 OK\r\nX-Key: http://a.test/page "
                           "68656c6c6f2070616765 True\n"
                           "http://a.test/IMG.GIF 0 0 HTTP/1.1 200 OK\r\nX-Key: http://a.test/IMG.GIF " +
                           binaryHex +
                           " True\n"
                           "http://a.test/gone 1 2 HTTP/1.1 200 OK\r\nX-Key: http://a.test/gone  True\n"
                           "http://a.test/empty 0 2 HTTP/1.1 200 OK\r\nX-Key: http://a.test/empty  True\n";
    EXPECT_EQ(pythonref::runOverBytes(kCafReader, readFile(m_path)), expected);

    // The same entries through CacheFile keep the three outcomes apart: an unknown key gives
    // "(none)", the negative key "(negative)", and the empty body an empty string.
    EXPECT_EQ(lookup(m_path, "http://a.test/page"), "hello page");
    EXPECT_EQ(lookup(m_path, "http://a.test/IMG.GIF"), binary);
    EXPECT_EQ(lookup(m_path, "http://a.test/gone"), "(negative)");
    EXPECT_EQ(lookup(m_path, "http://a.test/empty"), "");
    EXPECT_EQ(lookup(m_path, "http://a.test/other"), "(none)");
}

// Without a root getCachePath fails, and an empty root is refused. With two roots, the Python
// program rebuilds each path from the key's MD5 digest. An even first byte picks the "even" root
// and an odd one the "odd" root. Bytes 1 and 2 name two directory levels, and the little-endian
// word at bytes 3 to 6, modulo 1000, names the file. Example: a digest starting 0x07 0x10 0x2a
// goes under "odd/16/42/".
TEST_F(BucketCacheTest, PathFollowsTheDigestAndEmptyRootsAreRefused) {
    HttpCache cache;
    StringBuffer path;
    EXPECT_FALSE(cache.getCachePath(StringBuffer("http://a.test/"), path));
    EXPECT_FALSE(cache.addRoot(""));
    EXPECT_FALSE(cache.hasRoot());
    ASSERT_TRUE(cache.addRoot(m_dir.file("even").c_str()));
    ASSERT_TRUE(cache.addRoot(m_dir.file("odd/").c_str()));
    const char program[] =
        "import sys, hashlib, struct\n"
        "root = open(sys.argv[1]).read()\n"
        "for key in [\"http://a.test/\", \"http://b.test/x?y=1\", \"dns://c.test\"]:\n"
        "    d = hashlib.md5(key.encode()).digest()\n"
        "    base = root + (\"/even/\" if d[0] % 2 == 0 else \"/odd/\")\n"
        "    n = struct.unpack_from(\"<I\", d, 3)[0] % 1000\n"
        "    print(\"%s%d/%d/%d.caf\" % (base, d[1], d[2], n))\n";
    // The scratch directory without its trailing separator. The program appends "/even/" or
    // "/odd/" itself and receives this root as its input file's content.
    std::string root = m_dir.file("");
    root.pop_back();
    std::string expected;
    for (const char* key : {"http://a.test/", "http://b.test/x?y=1", "dns://c.test"}) {
        ASSERT_TRUE(cache.getCachePath(StringBuffer(key), path));
        expected += std::string(path.getString()) + "\n";
    }
    EXPECT_EQ(pythonref::runOverBytes(program, root), expected);
    // The "odd/" root was given with a trailing slash, so the absence of a doubled slash shows
    // that such a slash is not repeated in the path.
    EXPECT_EQ(expected.find("//"), std::string::npos);
    EXPECT_EQ(expected.find('\\'), std::string::npos);
}

// Goes through HttpCache rather than CacheFile. negative starts true so the test sees getEntry
// clear it. replaceEntry, with a different header and body, must make the next getEntry return the
// new body.
TEST_F(BucketCacheTest, EntriesGoThroughTheCacheAndSurviveAReplacement) {
    HttpCache cache;
    ASSERT_TRUE(cache.addRoot(m_dir.file("root").c_str()));
    DataBuffer body;
    fill(body, "the body");
    ASSERT_TRUE(cache.appendEntry("http://a.test/", "HTTP/1.1 200 OK", body, false, 0, 2, 0, "Nothing"));
    bool negative = true;
    CacheDirRecord record;
    std::unique_ptr<CacheEntry> entry(cache.getEntry("http://a.test/", negative, record));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(negative);
    EXPECT_STREQ(entry->getHeader().getString(), "HTTP/1.1 200 OK");
    EXPECT_EQ(bodyOf(*entry), "the body");
    DataBuffer second;
    fill(second, "second");
    ASSERT_TRUE(cache.replaceEntry("http://a.test/", "HTTP/1.1 404 Not Found", second, false, 0, 2, 0, "Nothing"));
    entry.reset(cache.getEntry("http://a.test/", negative, record));
    ASSERT_TRUE(entry);
    EXPECT_EQ(bodyOf(*entry), "second");
}

// Ten appends fill the directory of capacity 10. The eleventh starts the file over with one entry,
// so key10 is found and key0 to key9 are gone. The streamed i names the key that failed.
TEST_F(BucketCacheTest, EleventhEntryRestartsTheFile) {
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(append(m_path, "key" + std::to_string(i), "body" + std::to_string(i)));
    std::string file = readFile(m_path);
    EXPECT_EQ(pythonref::runOverBytes(kCafReader, file).substr(0, 9), "dir 10 1\n");
    EXPECT_EQ(lookup(m_path, "key10"), "body10");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lookup(m_path, "key" + std::to_string(i)), "(none)") << i;
}

// Directory slots hold each key's CRC-32, so two keys with one CRC must be told apart by their
// stored text. The Python line proves that this pair really shares a CRC. After "plumless" is
// stored, a lookup of "buckeroo" must still miss, and once both are stored each returns its own
// body.
TEST_F(BucketCacheTest, KeysWithTheSameCrcAreToldApartByTheirText) {
    // "plumless" and "buckeroo" share one CRC-32.
    EXPECT_EQ(pythonref::runOverBytes("import zlib\nprint(zlib.crc32(b\"plumless\") == zlib.crc32(b\"buckeroo\"))\n",
                                      ""),
              "True\n");
    ASSERT_TRUE(append(m_path, "plumless", "first"));
    EXPECT_EQ(lookup(m_path, "buckeroo"), "(none)");
    ASSERT_TRUE(append(m_path, "buckeroo", "second"));
    EXPECT_EQ(lookup(m_path, "plumless"), "first");
    EXPECT_EQ(lookup(m_path, "buckeroo"), "second");
}

// Builds a clean two-entry file, then damaged copies of it. Each copy must read as a miss, and an
// append into it must succeed and be found again.
TEST_F(BucketCacheTest, DamagedFilesAreMissesAndAreRewritten) {
    ASSERT_TRUE(append(m_path, "http://a.test/", std::string(500, 'x')));
    ASSERT_TRUE(append(m_path, "http://b.test/", "bee"));
    std::string good = readFile(m_path);
    // Writes value little-endian at byte at, the order the reader's "<I" fields use.
    auto put32 = [](std::string& bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    };
    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::vector<Damage> damages;
    // The offsets take the first entry to start at byte 88: 8 bytes of capacity and count, then
    // ten 8-byte directory slots. 88 + 60 therefore cuts inside that entry.
    damages.push_back({"truncated in the first entry", good.substr(0, 88 + 60)});
    // 40 bytes cut the directory itself, which runs up to byte 88.
    damages.push_back({"truncated in the directory", good.substr(0, 40)});
    std::string flipped = good;
    flipped[88 + 32 + 15 + 20] ^= 0x10;  // inside the first entry's compressed header or body
    damages.push_back({"bit flipped", flipped});
    std::string hugeCount = good;
    // Offset 4 is the directory's count, set far beyond its capacity of 10.
    put32(hugeCount, 4, 0xFFFFFFFFu);
    damages.push_back({"count beyond capacity", hugeCount});
    std::string farSlot = good;
    // Offset 8 is slot 0's entry offset, pointed far past the end of the file.
    put32(farSlot, 8, 0xFFFFFFF0u);
    damages.push_back({"slot past the end", farSlot});
    std::string hugeLength = good;
    // In the reader's layout, 88 + 28 is the first entry's body length field.
    put32(hugeLength, 88 + 28, 0xFFFFFFF0u);
    damages.push_back({"body length past the end", hugeLength});
    std::string bodyCrc = good;
    // In the reader's layout, 88 + 4 is the first entry's body CRC; one flipped bit must make the
    // entry unusable.
    bodyCrc[88 + 4] ^= 1;
    damages.push_back({"body CRC", bodyCrc});

    // Cutting the last two bytes damages only the tail of the last entry, b.test's, which must
    // then miss.
    writeFile(m_path, good.substr(0, good.size() - 2));
    EXPECT_EQ(lookup(m_path, "http://b.test/"), "(none)");
    for (const Damage& damage : damages) {
        writeFile(m_path, damage.bytes);
        EXPECT_EQ(lookup(m_path, "http://a.test/"), "(none)") << damage.name;
        ASSERT_TRUE(append(m_path, "http://c.test/", "sea")) << damage.name;
        EXPECT_EQ(lookup(m_path, "http://c.test/"), "sea") << damage.name;
    }
    // A damaged file is started afresh rather than appended to.
    writeFile(m_path, hugeCount);
    ASSERT_TRUE(append(m_path, "http://c.test/", "sea"));
    // A count of 1 shows the damaged count was not carried into the rewritten file.
    EXPECT_EQ(pythonref::runOverBytes(kCafReader, readFile(m_path)).substr(0, 9), "dir 10 1\n");
}

// Before any root, lookupDns fails and markHost writes nothing, so the lookup still fails
// afterwards. Host names are compared without regard to case: "Host.TEST" and "host.test" mark one
// host.
TEST_F(BucketCacheTest, DnsMarksAreSetClearedAndExpire) {
    HttpCache cache;
    bool marked = true;
    EXPECT_FALSE(cache.lookupDns("Host.test", marked));
    cache.markHost("Host.test");  // without a root nothing is written
    EXPECT_FALSE(cache.lookupDns("host.test", marked));
    ASSERT_TRUE(cache.addRoot(m_dir.file("root").c_str()));

    // Unmarking a host that has no mark leaves no entry behind, so lookupDns still fails.
    cache.unmarkHost("host.test");
    EXPECT_FALSE(cache.lookupDns("host.test", marked));
    cache.markHost("Host.TEST");
    cache.markHost("host.test");
    ASSERT_TRUE(cache.lookupDns("host.test", marked));
    EXPECT_TRUE(marked);
    StringBuffer path;
    ASSERT_TRUE(cache.getCachePath(StringBuffer("dns://host.test"), path));
    EXPECT_EQ(pythonref::runOverBytes("import sys, struct\n"
                                      "d = open(sys.argv[1], \"rb\").read()\n"
                                      "print(struct.unpack_from(\"<I\", d, 4)[0], d[88 + 8])\n",
                                      readFile(path.getString())),
              "1 1\n");

    // A mark made long ago no longer holds.
    std::string file = readFile(path.getString());
    // Rewrites the first byte of the first entry's creation stamp, which starts at 88 + 12.
    file[88 + 12] = 1;  // created in 2001
    writeFile(path.getString(), file);
    // The entry is still found but reads as unmarked once it is that old; a fresh markHost makes
    // it hold again.
    ASSERT_TRUE(cache.lookupDns("host.test", marked));
    EXPECT_FALSE(marked);
    cache.markHost("host.test");
    ASSERT_TRUE(cache.lookupDns("host.test", marked));
    EXPECT_TRUE(marked);

    // After unmarking, the entry still exists, since lookupDns succeeds, but it reads as unmarked.
    cache.unmarkHost("host.test");
    ASSERT_TRUE(cache.lookupDns("host.test", marked));
    EXPECT_FALSE(marked);
}

}  // namespace
