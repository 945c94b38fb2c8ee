// ComponentCacheTest.cpp: the component disk cache: file names, the ".dat" layout as a Python
// reader (struct, hashlib) sees it, the last entry's ETag and expiry, damaged files, and the
// messages of a cache without roots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/DataBuffer.h"
#include "core/DateParser.h"
#include "http/ClsCache2.h"
#include "testsupport/PythonReference.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter damaged copy fully replaces the cache file rather than overlaying
// its start.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies exactly getSize() bytes, so an embedded NUL or a missing terminator does not cut the
// comparison short.
std::string text(const DataBuffer& data) {
    return std::string(reinterpret_cast<const char*>(data.getData()), data.getSize());
}

// Hour 12 makes the OLE date end in exactly .5, so Python's round(expiry, 3) prints one decimal
// and matches the "%.1f" expectation below.
SYSTEMTIME dateOf(int year, int month, int day) {
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = 12;
    return t;
}

// Matches whole log entries only, so a message must be given in full, including its "E:" prefix.
bool has(const RecordingLog& log, const std::string& entry) {
    for (const std::string& e : log.entries()) {
        if (e == entry) return true;
    }
    return false;
}

class ComponentCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }

    // Each save gets its own discarded log; only SaveToCache's return value reaches the test.
    bool save(const char* name, const SYSTEMTIME& expiry, const char* etag, const std::string& bytes) {
        DataBuffer data;
        data.append(bytes.data(), static_cast<uint32_t>(bytes.size()));
        RecordingLog log;
        return m_cache.SaveToCache(name, expiry, etag, data, log);
    }

    ScratchDir m_dir;
    ClsCache2 m_cache;
};

// Until AddRoot succeeds, save, fetch and updateExpiration all fail and log the same message, and
// an empty root is refused without adding one.
TEST_F(ComponentCacheTest, WithoutRootsEveryOperationFails) {
    RecordingLog log;
    DataBuffer data;
    const std::string noRoots = "E:No cache roots have been set.  Need to call AddRoot at least once.";
    EXPECT_FALSE(m_cache.SaveToCache("http://a.test/", dateOf(2030, 1, 1), "", data, log));
    EXPECT_TRUE(has(log, noRoots));
    log.clear();
    EXPECT_FALSE(m_cache.fetchFromCache(StringBuffer("http://a.test/"), data, log));
    EXPECT_TRUE(has(log, noRoots));
    log.clear();
    EXPECT_FALSE(m_cache.updateExpiration("http://a.test/", 1.0, log));
    EXPECT_TRUE(has(log, noRoots));
    EXPECT_FALSE(m_cache.isCached(StringBuffer("http://a.test/")));
    EXPECT_FALSE(m_cache.AddRoot(""));
    EXPECT_FALSE(m_cache.hasRoot());
}

TEST_F(ComponentCacheTest, FileNamesAndLayoutAgreeWithPython) {
    std::string root = m_dir.file("cache");
    ASSERT_TRUE(m_cache.AddRoot(root.c_str()));
    // Two levels puts each file under root/<byte 1>/<byte 2> of the name's MD5, in decimal, as the
    // Python path below rebuilds it.
    m_cache.setLevels(2);
    ASSERT_TRUE(save("http://a.test/page", dateOf(2031, 5, 6), "\"abc\"", "payload bytes"));
    // An all-zero SYSTEMTIME is stored as expiry 0.0 and paired with an empty ETag.
    ASSERT_TRUE(save("http://a.test/none", SYSTEMTIME{}, "", "x"));
    // "<IHHBBdH" is a little-endian 20-byte header: header length, version, magic, two bytes, the
    // expiry double and the ETag length. The ETag starts at offset 20 and the body at the header
    // length, so "\"abc\"" gives 20 + 5 = 25.
    const char program[] =
        "import sys, hashlib, struct, os\n"
        "root = open(sys.argv[1]).read()\n"
        "for name in [\"http://a.test/page\", \"http://a.test/none\"]:\n"
        "    d = hashlib.md5(name.encode()).digest()\n"
        "    path = \"%s/%d/%d/%s.dat\" % (root, d[1], d[2], d.hex().upper())\n"
        "    data = open(path, \"rb\").read()\n"
        "    h, version, magic, a, b, expiry, l = struct.unpack_from(\"<IHHBBdH\", data, 0)\n"
        "    print(h, version, hex(magic), a, b, round(expiry, 3), l, data[20:20 + l].decode(), data[h:].decode())\n";
    DateParser dates;
    double ole = dates.systemTimeToOleDate(dateOf(2031, 5, 6));
    char expected[200];
    // The second line has two spaces because the empty ETag decodes to nothing between its length
    // and the body.
    std::snprintf(expected, sizeof expected, "25 1 0x9afe 0 0 %.1f 5 \"abc\" payload bytes\n20 1 0x9afe 0 0 0.0 0  x\n",
                  ole);
    EXPECT_EQ(pythonref::runOverBytes(program, root), expected);

    StringBuffer path;
    ASSERT_TRUE(m_cache.GetFilename(StringBuffer("http://a.test/page"), path));
    // The returned path must begin with the root and a slash and must contain no backslash.
    EXPECT_EQ(std::string(path.getString()).rfind(root + "/", 0), 0u);
    EXPECT_EQ(std::string(path.getString()).find('\\'), std::string::npos);
}

TEST_F(ComponentCacheTest, FetchRemembersEtagAndExpiry) {
    ASSERT_TRUE(m_cache.AddRoot(m_dir.file("c").c_str()));
    RecordingLog log;
    DataBuffer data;
    // A miss leaves no expiry behind, so isExpired stays false.
    EXPECT_FALSE(m_cache.fetchFromCache(StringBuffer("http://a.test/"), data, log));
    EXPECT_FALSE(m_cache.isExpired());

    // An expiry in 2001 is already past, so the fetch that follows marks the entry expired while
    // still returning its body.
    ASSERT_TRUE(save("http://a.test/", dateOf(2001, 1, 1), "\"old\"", "old body"));
    ASSERT_TRUE(m_cache.fetchFromCache(StringBuffer("http://a.test/"), data, log));
    EXPECT_EQ(text(data), "old body");
    StringBuffer etag;
    ASSERT_TRUE(m_cache.getLastEtag(etag));
    EXPECT_STREQ(etag.getString(), "\"old\"");
    EXPECT_TRUE(m_cache.isExpired());
    SYSTEMTIME when{};
    ASSERT_TRUE(m_cache.getLastExpiration(when));
    EXPECT_EQ(when.wYear, 2001);

    // Adding 1 to an OLE date moves it one day ahead; only the expiry is rewritten, and the body
    // survives.
    ASSERT_TRUE(m_cache.updateExpiration("http://a.test/", ClsCache2::localNowOle() + 1, log));
    ASSERT_TRUE(m_cache.fetchFromCache(StringBuffer("http://a.test/"), data, log));
    EXPECT_FALSE(m_cache.isExpired());
    EXPECT_EQ(text(data), "old body");

    // Overwriting with a zero expiry makes the entry never expire, and getLastExpiration reports
    // year 0.
    ASSERT_TRUE(save("http://a.test/", SYSTEMTIME{}, "", "forever"));
    ASSERT_TRUE(m_cache.fetchFromCache(StringBuffer("http://a.test/"), data, log));
    EXPECT_FALSE(m_cache.isExpired());
    ASSERT_TRUE(m_cache.getLastExpiration(when));
    EXPECT_EQ(when.wYear, 0);

    log.clear();
    // Updating an entry that was never saved fails while opening its file.
    EXPECT_FALSE(m_cache.updateExpiration("http://a.test/missing", 1.0, log));
    EXPECT_TRUE(has(log, "E:Failed to open file"));
}

TEST_F(ComponentCacheTest, DamagedFilesAreRefused) {
    ASSERT_TRUE(m_cache.AddRoot(m_dir.file("c").c_str()));
    ASSERT_TRUE(save("http://a.test/", dateOf(2030, 1, 1), "\"e\"", "body"));
    StringBuffer path;
    ASSERT_TRUE(m_cache.GetFilename(StringBuffer("http://a.test/"), path));
    std::string good = readFile(path.getString());
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::string badMagic = good;
    // Bytes 6 and 7 hold the magic; zeroing the low byte turns 0x9afe into 0x9a00.
    badMagic[6] = 0;
    std::string longEtag = good;
    // Header length here is 20 + 3 = 23, and offset 18 is the ETag length's low byte, so 20 + 10 =
    // 30 runs past 23.
    longEtag[18] = 10;  // the ETag would reach past the header
    std::string hugeHeader = good;
    // Offset 2 is the third byte of the 32-bit header length, raising it from 23 to 65559.
    hugeHeader[2] = 1;
    const Case cases[] = {
        {"bad magic", badMagic, "E:Not a valid cache file."},
        {"ETag past the header", longEtag, "E:Not a valid cache file."},
        {"header beyond the limit", hugeHeader, "E:Failed to load cache file"},
        {"too short", good.substr(0, 3), "E:Failed to load cache file"},
    };
    for (const Case& c : cases) {
        writeFile(path.getString(), c.bytes);
        RecordingLog log;
        DataBuffer data;
        EXPECT_FALSE(m_cache.fetchFromCache(StringBuffer("http://a.test/"), data, log)) << c.name;
        EXPECT_TRUE(has(log, c.message)) << c.name;
        StringBuffer etag;
        // After any refused load, no ETag from the damaged file is remembered.
        EXPECT_FALSE(m_cache.getLastEtag(etag)) << c.name;
    }
}

}  // namespace
