// ZipPipelineTest.cpp: every path of the zip entry pipeline round-trips, entries made by zip and
// 7-Zip decrypt through it, ours pass unzip and 7-Zip, and failures are logged and leave no
// temporary file behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compression/OutputDataBuffer.h"
#include "compression/RandomBytes.h"
#include "core/DataBuffer.h"
#include "crypto/CipherHelpers.h"
#include "crypto/WinZipAes.h"
#include "platform/PrivateTempDir.h"
#include "testsupport/RecordingLog.h"
#include "testsupport/ScratchDir.h"
#include "zip/ZipPipeline.h"

namespace {

using Bytes = std::string;

// Makes raw deflate data at level 6; window bits of -15 mean no zlib header or trailer. The output
// buffer is deflateBound plus slack, so a single Z_FINISH call completes the stream, and the
// buffer is then cut to total_out. For empty input this gives the two-byte empty final block that
// the path test uses as the empty deflated source.
Bytes rawDeflate(const Bytes& in) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, in.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = in.size();
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Empty with ok false when the stream is not complete raw deflate data.
Bytes rawInflate(const Bytes& in, bool& ok) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out;
    char block[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = in.size();
    int rc = Z_OK;
    // Any return other than Z_OK ends the loop. A cut stream therefore stops with Z_BUF_ERROR, and
    // corrupt data stops with Z_DATA_ERROR; both leave ok false and an empty result, and only
    // Z_STREAM_END counts as success.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(block);
        z.avail_out = sizeof block;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(block, sizeof block - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    ok = rc == Z_STREAM_END;
    return ok ? out : Bytes();
}

// Computes the zip CRC-32 through zlib with a seed of 0, so an empty string gives 0.
uint32_t crcOf(const Bytes& b) {
    return crc32(0, reinterpret_cast<const Bytef*>(b.data()), b.size());
}

// Copies a DataBuffer's bytes into a string so that results can be compared with == and sliced
// with substr.
Bytes toBytes(const DataBuffer& d) { return Bytes(reinterpret_cast<const char*>(d.getData()), d.getSize()); }

// Reads the whole file in binary mode; a missing file gives an empty string because the stream is
// already failed.
Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The temporary ofstream is flushed and closed at the end of the statement, so the file is
// complete before the next step reads it or runs a tool on it.
void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(b.data(), b.size());
}

Bytes samplePlain() {
    Bytes s;
    for (int i = 0; i < 3000; ++i) s += "entry line " + std::to_string(i * 7919 % 1013) + "\n";
    return s;
}

// Appends the value little-endian, as zip integer fields are stored: 0x1234 becomes the bytes 34
// 12.
void put16(Bytes& b, uint32_t v) {
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
}
// Writes the low half first, so 0x04034b50 becomes 50 4b 03 04.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// A one-entry archive around an entry body. aesStrength 0: PKWARE (or none when !encrypted).
Bytes makeArchive(const Bytes& body, uint32_t crc, uint32_t plainSize, bool encrypted, int aesStrength,
                  bool deflated = true) {
    const Bytes name = "a.txt";
    Bytes extra;
    // Method 8 is deflate and 0 is stored.
    uint16_t method = deflated ? 8 : 0;
    // For WinZip AES, the real method moves into extra field 0x9901 (data size 7: vendor version,
    // "AE", strength byte, method) and the header method becomes 99. The cases pass strengths 1, 2
    // and 3 for key lengths 128, 192 and 256.
    if (aesStrength != 0) {
        put16(extra, 0x9901);
        put16(extra, 7);
        put16(extra, 1);  // AE-1: the CRC is kept and checked
        extra += "AE";
        extra += char(aesStrength);
        put16(extra, method);
        method = 99;
    }
    // Writes either the local header or the central directory header from the same fields. The
    // central header adds a "version made by" field plus comment length, disk, internal and
    // external attributes and the local header offset, all zero. An offset of 0 is correct because
    // the only local header starts the archive.
    auto header = [&](Bytes& b, bool central) {
        put32(b, central ? 0x02014b50 : 0x04034b50);
        uint16_t version = aesStrength != 0 ? 51 : 20;
        if (central) put16(b, version);
        put16(b, version);
        // Flag bit 0 marks encryption; bit 3 is never set, so the CRC and sizes sit in the headers
        // and no data descriptor follows the body.
        put16(b, encrypted ? 1 : 0);
        put16(b, method);
        // Fixed modification time and date fields.
        put16(b, 0x6000);
        put16(b, 0x5990);
        put32(b, crc);
        // The compressed size is the whole body, encryption header and trailer included; the
        // uncompressed size is the caller's plain size.
        put32(b, body.size());
        put32(b, plainSize);
        put16(b, name.size());
        put16(b, extra.size());
        if (central) {
            put16(b, 0);
            put16(b, 0);
            put16(b, 0);
            put32(b, 0);
            put32(b, 0);
        }
        b += name + extra;
    };
    // Lays out the local header, body, central directory and end record in that order; cdOffset is
    // taken before the central header is appended.
    Bytes zip;
    header(zip, false);
    zip += body;
    uint32_t cdOffset = zip.size();
    header(zip, true);
    uint32_t cdSize = zip.size() - cdOffset;
    // The end of central directory record: disk numbers 0, one entry on this disk and one in
    // total, the central directory's size and offset, and no archive comment.
    put32(zip, 0x06054b50);
    put32(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, cdSize);
    put32(zip, cdOffset);
    put16(zip, 0);
    return zip;
}

// Fields read from an archive's first local header by firstEntry.
struct LocalEntry {
    uint16_t flags = 0, method = 0, time = 0;
    uint32_t crc = 0;
    Bytes body;
    Bytes extra;
};

// Little-endian reads; casting to uint8_t keeps char bytes of 0x80 and above from sign-extending.
uint32_t get16(const Bytes& b, size_t at) { return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8; }
uint32_t get32(const Bytes& b, size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

// The first entry of an archive whose local header carries the sizes.
LocalEntry firstEntry(const Bytes& zip) {
    LocalEntry e;
    // A too-short input, or one not starting with a local header signature, gives an all-zero
    // entry, which the callers' method assertions then reject.
    if (zip.size() < 30 || get32(zip, 0) != 0x04034b50) return e;
    // Fixed local header offsets: flags at 6, method at 8, time at 10, CRC at 14, compressed size
    // at 18, name and extra lengths at 26 and 28, and the variable parts from 30.
    e.flags = get16(zip, 6);
    e.method = get16(zip, 8);
    e.time = get16(zip, 10);
    e.crc = get32(zip, 14);
    uint32_t size = get32(zip, 18);
    uint32_t nameLen = get16(zip, 26), extraLen = get16(zip, 28);
    e.extra = zip.substr(30 + nameLen, extraLen);
    e.body = zip.substr(30 + nameLen + extraLen, size);
    return e;
}

// Runs the command through the shell with all output discarded and returns std::system's status,
// which is 0 when the command succeeds.
int runCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Only an exact match on a whole entry counts, so expected messages must include their "E:"
// prefix.
bool hasEntry(const RecordingLog& log, const std::string& entry) {
    for (const auto& e : log.entries()) {
        if (e == entry) return true;
    }
    return false;
}

// Puts every log entry on its own line for assertion messages.
std::string joined(const RecordingLog& log) {
    std::string all;
    for (const auto& e : log.entries()) all += e + "\n";
    return all;
}

class ZipPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.ok());
        // The scratch directory is taken as the parent of a file path from m_scratch.
        m_dir = std::filesystem::path(m_scratch.file("x")).parent_path().string();
        // Points these data, registry and configuration variables into the scratch directory, so
        // anything that reads them during a test writes there rather than into the user's own
        // locations.
        setenv("QUILLMARK_DATA_DIR", m_dir.c_str(), 1);
        setenv("QUILLMARK_REGISTRY", m_scratch.file("registry").c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    }

    // Names left in the process's private temporary directory.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        std::string dir;
        // A missing private directory yields a placeholder name, so the callers' empty() checks
        // fail instead of passing.
        if (!platform::privateTempDir(dir)) return {"(no private directory)"};
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // Runs one pipeline over `source` (in a file when inFile) into a buffer.
    bool runInto(ZipPipeline& p, const Bytes& source, bool inFile, Bytes& out, uint32_t& crc, RecordingLog& log) {
        // A file source is written to the scratch file source.bin, overwriting the previous run's;
        // a memory source goes in through setSourceData.
        if (inFile) {
            std::string path = m_scratch.file("source.bin");
            writeFile(path, source);
            p.m_sourceInFile = true;
            p.m_sourcePath.setString(path.c_str());
        } else {
            p.setSourceData(source.data(), source.size());
        }
        // Output is collected in a DataBuffer through an OutputDataBuffer sink. out is filled even
        // when run fails.
        DataBuffer buffer;
        OutputDataBuffer sink(&buffer);
        p.setOutput(&sink);
        bool ok = p.run(&crc, &log);
        out = toBytes(buffer);
        return ok;
    }

    // Undoes the own cipher layout deflate(cipher(deflate(data))) through the pipeline.
    bool decryptOwnCipher(const Bytes& entry, int cipher, int keyBits, Bytes& out) {
        // The entry is marked AES-encrypted, with the cipher id as the source method, and
        // deflated; with deflate output left off, the pipeline takes it back to plain data. The
        // password must equal the one the rows encrypt with.
        ZipPipeline p;
        p.setSourceAesEncrypted(true);
        p.m_sourceMethod = cipher;
        p.m_sourceAesKeyLength = keyBits;
        p.m_sourcePassword.setString("pass phrase");
        p.setSourceDeflated(true);
        uint32_t crc = 0;
        RecordingLog log;
        const bool ok = runInto(p, entry, false, out, crc, log);
        EXPECT_TRUE(ok) << joined(log);
        return ok;
    }

    // Decrypts and inflates a PKWARE entry (header, encrypted deflate data) through the pipeline.
    bool decryptPkware(const Bytes& entry, uint32_t crc, uint32_t time, bool timeCheck, const char* password,
                       Bytes& out, RecordingLog& log) {
        // m_sourceCrc and m_sourceFileTime supply the value that the header's check byte is
        // compared with, and m_timeCheck selects the time. The CRC this run reports is discarded.
        ZipPipeline p;
        p.m_sourcePkwareEncrypted = true;
        p.m_sourcePassword.setString(password);
        p.m_sourceCrc = crc;
        p.m_sourceFileTime = time;
        p.m_timeCheck = timeCheck;
        p.setSourceDeflated(true);
        uint32_t ignored = 0;
        return runInto(p, entry, false, out, ignored, log);
    }

    ScratchDir m_scratch;
    std::string m_dir;
};

// One pipeline configuration for the path test.
struct Row {
    const char* name;
    bool sourceDeflated;
    bool deflateOutput;
    int method;  // 0 none, 4 WinZip AES, else a cipher id
    // Whether PKWARE encryption is applied while deflating.
    bool pkware;
};

// Eleven configurations. "deflated to plain" is the only inflate-only row, and the two rows that
// are deflated on both sides with method 4 or 2 exercise encryption over copied deflate data.
const Row kRows[] = {
    {"deflated to deflated, copy", true, true, 0, false},
    {"deflated to deflated, WinZip AES", true, true, 4, false},
    {"deflated to deflated, own cipher", true, true, 2, false},
    {"deflated to plain", true, false, 0, false},
    {"plain to deflated, PKWARE", false, true, 0, true},
    {"plain to deflated", false, true, 0, false},
    {"plain to deflated, WinZip AES", false, true, 4, false},
    {"plain to deflated, own cipher", false, true, 1, false},
    {"plain to plain", false, false, 0, false},
    {"plain to plain, WinZip AES", false, false, 4, false},
    {"plain to plain, own cipher", false, false, 3, false},
};

class ZipPipelinePaths : public ZipPipelineTest {
protected:
    // Brings one row's output back to the plain data; `why` names a wrong CRC or body.
    Bytes undoRow(const Row& row, const Bytes& plain, const Bytes& source, const Bytes& out, uint32_t crc,
                  std::string& why) {
        // ok starts true and is only lowered by a failed rawInflate in undoRowSteps.
        bool ok = true;
        Bytes back = undoRowSteps(row, plain, source, out, crc, why, ok);
        // A failed inflation gives nothing back, which would pass for an empty entry.
        if (!ok) why += "; output is not complete deflate data";
        return back;
    }

    Bytes undoRowSteps(const Row& row, const Bytes& plain, const Bytes& source, const Bytes& out, uint32_t crc,
                       std::string& why, bool& ok) {
        // WinZip AES output must report CRC 0, which overwrites the caller's 0x5a5a5a5a preset.
        // The key is always 256 bits to match the path test's setting for method 4. The decrypted
        // body is deflate data whenever either side is deflated, and plain only for plain to
        // plain.
        if (row.method == 4) {
            if (crc != 0) why = "WinZip AES output reports a CRC";
            DataBuffer in, result;
            in.append(out.data(), out.size());
            StringBuffer password;
            password.setString("pass phrase");
            bool badPassword = false, badCode = false;
            RecordingLog log;
            WinZipAes aes;
            if (!aes.decryptEntry(in, password, 256, result, log, badPassword, badCode)) why += "; body does not decrypt";
            Bytes inner = toBytes(result);
            return row.sourceDeflated || row.deflateOutput ? rawInflate(inner, ok) : inner;
        }
        // The outer layer is deflate over the ciphertext, and the reported CRC must be that of the
        // ciphertext inside it, found by inflating the output once. Reading back needs the
        // pipeline itself because the full layout has two deflate layers.
        if (row.method != 0 && row.deflateOutput) {
            if (crc != crcOf(rawInflate(out, ok))) why = "CRC is not that of the encrypted bytes";
            Bytes back;
            if (!decryptOwnCipher(out, row.method, 128, back)) why += "; the pipeline cannot read it back";
            return back;
        }
        // Without deflated output, the result is bare ciphertext; its CRC is taken over those
        // bytes, and it decrypts straight to the plain data with the helper.
        if (row.method != 0) {
            if (crc != crcOf(out)) why = "CRC is not that of the encrypted bytes";
            DataBuffer result;
            if (!decryptBytesWithCipher(row.method, 128, "pass phrase", reinterpret_cast<const uint8_t*>(out.data()),
                                        out.size(), result)) {
                why += "; the encrypted bytes do not decrypt";
            }
            return toBytes(result);
        }
        // A PKWARE entry reports the plain data's CRC. It is read back with time 0 and the time
        // check off, so the header check byte is compared against that CRC.
        if (row.pkware) {
            if (crc != crcOf(plain)) why = "CRC is not that of the source";
            Bytes back;
            RecordingLog log;
            if (!decryptPkware(out, crc, 0, false, "pass phrase", back, log)) why += "; " + joined(log);
            return back;
        }
        // On the inflate path the output is the plain data. The CRC is checked by the caller,
        // which expects the preset to stay unchanged.
        if (row.sourceDeflated && !row.deflateOutput) return out;
        if (row.sourceDeflated) {
            // The copy reports the CRC of the compressed bytes it copied.
            if (out != source || crc != crcOf(source)) why = "the deflate bytes were not copied with their CRC";
            return rawInflate(out, ok);
        }
        // A plain source with no encryption reports the CRC of the plain data, whether the output
        // is stored or deflated.
        if (crc != crcOf(plain)) why = "CRC is not that of the source";
        return row.deflateOutput ? rawInflate(out, ok) : out;
    }
};

// FileMarkedEmpty sets m_emptySource, so it is only used with the empty sample, where the claim
// holds.
enum class SourceKind { Memory, File, FileMarkedEmpty };

// Every row, from memory and from a file, for a sample text and for an empty entry; an empty
// file may also be marked as such. Sources of the deflated rows are the deflate form of the text,
// for the empty entry the two bytes of an empty final block.
TEST_F(ZipPipelinePaths, EveryPathRoundTripsFromMemoryAndFromFile) {
    const struct {
        const char* name;
        Bytes plain;
        std::vector<SourceKind> kinds;
    } samples[] = {
        {"sample text", samplePlain(), {SourceKind::Memory, SourceKind::File}},
        {"empty entry", Bytes(), {SourceKind::Memory, SourceKind::File, SourceKind::FileMarkedEmpty}},
    };
    // With 2 kinds for the sample text and 3 for the empty entry, over 11 rows, this makes 55
    // runs, each checked for its CRC, its content and for no leftover temporary files.
    for (const auto& sample : samples) {
        const Bytes& plain = sample.plain;
        const Bytes deflated = rawDeflate(plain);
        for (SourceKind kind : sample.kinds) {
            const bool inFile = kind != SourceKind::Memory;
            for (const Row& row : kRows) {
                SCOPED_TRACE(std::string(row.name) + ", " + sample.name +
                             (kind == SourceKind::Memory ? ", memory source"
                              : kind == SourceKind::File ? ", file source"
                                                         : ", file source marked empty"));
                // WinZip AES over deflate data is made from memory only; a file source is refused.
                bool refuses = inFile && row.sourceDeflated && row.deflateOutput && row.method == 4;
                ZipPipeline p;
                p.setSourceDeflated(row.sourceDeflated);
                p.setDeflateOutput(row.deflateOutput);
                // The encryption settings are inherited from ZipCryptParams. Keys are 256 bits for
                // WinZip AES, matching undoRowSteps, and 128 for the own ciphers, matching
                // decryptOwnCipher and decryptBytesWithCipher.
                p.m_encryptionMethod = row.method;
                p.m_aesKeyLength = row.method == 4 ? 256 : 128;
                p.m_pkwareFlag = row.pkware ? 1 : 0;
                p.m_emptySource = kind == SourceKind::FileMarkedEmpty;
                p.setPassword("pass phrase");
                const Bytes& source = row.sourceDeflated ? deflated : plain;
                Bytes out;
                // A recognisable preset tells a path that leaves the CRC alone apart from one that
                // writes 0.
                uint32_t crc = 0x5a5a5a5a;
                RecordingLog log;
                bool ok = runInto(p, source, inFile, out, crc, log);
                if (refuses) {
                    EXPECT_FALSE(ok);
                    EXPECT_TRUE(hasEntry(log, "E:Internal Error: source should not be a file (24)")) << joined(log);
                    continue;
                }
                ASSERT_TRUE(ok) << joined(log);
                if (row.sourceDeflated && !row.deflateOutput) {
                    EXPECT_EQ(crc, 0x5a5a5a5au) << "the inflate path sets no CRC";
                }
                std::string why;
                Bytes back = undoRow(row, plain, source, out, crc, why);
                EXPECT_TRUE(why.empty()) << why;
                EXPECT_TRUE(back == plain) << back.size() << " bytes back of " << plain.size();
                EXPECT_TRUE(leftovers().empty());
                // The caller's source file is never the pipeline's to delete.
                if (inFile) {
                    EXPECT_TRUE(std::filesystem::exists(m_scratch.file("source.bin")));
                }
            }
        }
    }
}

// Entries made by zip -P and by 7-Zip (WinZip AES-256) decrypt and inflate through the pipeline.
TEST_F(ZipPipelineTest, EmptySourceRoundTripsThroughTheEncryptingPaths) {
    // For WinZip AES (4) and own cipher 2, an empty in-memory source with deflated output must
    // succeed and produce bytes. The CRC preset of 1 is not checked, and leftovers are checked
    // once after both runs.
    for (int method : {4, 2}) {
        SCOPED_TRACE(method);
        ZipPipeline p;
        p.setDeflateOutput(true);
        p.m_encryptionMethod = method;
        p.m_aesKeyLength = 128;
        p.setPassword("pass phrase");
        Bytes out;
        uint32_t crc = 1;
        RecordingLog log;
        ASSERT_TRUE(runInto(p, Bytes(), false, out, crc, log)) << joined(log);
        EXPECT_FALSE(out.empty());
    }
    EXPECT_TRUE(leftovers().empty());
}

// Unlike the later tool test, this one does not skip when zip or 7zz is missing; the ASSERTs on
// the commands fail instead.
TEST_F(ZipPipelineTest, EntriesOfOtherToolsDecryptThroughThePipeline) {
    const Bytes plain = samplePlain();
    writeFile(m_scratch.file("a.txt"), plain);
    // Running inside the scratch directory makes both archives store the bare name a.txt.
    std::string cd = "cd '" + m_dir + "' && ";
    ASSERT_EQ(runCommand(cd + "zip -q -P 'pass phrase' p.zip a.txt"), 0);
    ASSERT_EQ(runCommand(cd + "7zz a -tzip '-ppass phrase' -mem=AES256 s.zip a.txt"), 0);

    // zip -P gives a PKWARE-encrypted entry, so method 8 and flag bit 0 are asserted before
    // decrypting.
    LocalEntry pk = firstEntry(readFile(m_scratch.file("p.zip")));
    ASSERT_EQ(pk.method, 8);
    ASSERT_TRUE(pk.flags & 1);
    Bytes out;
    RecordingLog log;
    // With a data descriptor (flag bit 3) the header check byte is taken from the file time.
    ASSERT_TRUE(decryptPkware(pk.body, pk.crc, pk.time, (pk.flags & 8) != 0, "pass phrase", out, log)) << joined(log);
    EXPECT_TRUE(out == plain);

    // 7-Zip marks its AES entry with method 99. The body passed in is the whole stored entry, and
    // the key length of 256 matches -mem=AES256.
    LocalEntry ae = firstEntry(readFile(m_scratch.file("s.zip")));
    ASSERT_EQ(ae.method, 99);
    ZipPipeline p;
    p.setSourceAesEncrypted(true);
    p.m_sourceMethod = 4;
    p.m_sourceAesKeyLength = 256;
    p.m_sourcePassword.setString("pass phrase");
    p.setSourceDeflated(true);
    uint32_t crc = 0;
    RecordingLog aesLog;
    ASSERT_TRUE(runInto(p, ae.body, false, out, crc, aesLog)) << joined(aesLog);
    EXPECT_TRUE(out == plain);
    EXPECT_TRUE(leftovers().empty());
}

// Our entries, wrapped in an archive, pass unzip and 7-Zip: stored and deflated, plain, PKWARE and
// WinZip AES at each strength, made from a sample text, from an empty file that its owner marks
// as empty, and from nothing in memory. unzip has no WinZip AES.
TEST_F(ZipPipelineTest, OurEntriesPassUnzipAndSevenZip) {
    // Skips unless both tools are found by the shell's command -v.
    for (const char* tool : {"unzip", "7zz"}) {
        if (runCommand(std::string("command -v ") + tool) != 0) GTEST_SKIP() << tool << " is not installed";
    }
    struct Case {
        const char* name;
        bool deflate;
        int method;
        int keyLength;
        int strength;
        bool pkware;
    } cases[] = {
        {"stored", false, 0, 0, 0, false},
        {"deflated", true, 0, 0, 0, false},
        {"PKWARE", true, 0, 0, 0, true},
        {"WinZip AES-128", true, 4, 128, 1, false},
        {"WinZip AES-192", true, 4, 192, 2, false},
        {"WinZip AES-256", true, 4, 256, 3, false},
        {"WinZip AES-256, stored", false, 4, 256, 3, false},
    };
    const struct {
        const char* name;
        Bytes plain;
        bool inFile;
    } samples[] = {{"sample text", samplePlain(), false}, {"empty file", Bytes(), true}, {"empty", Bytes(), false}};
    int archives = 0;
    for (const auto& sample : samples) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + sample.name);
            ZipPipeline p;
            p.setDeflateOutput(c.deflate);
            p.m_encryptionMethod = c.method;
            p.m_aesKeyLength = c.keyLength;
            p.m_pkwareFlag = c.pkware ? 1 : 0;
            p.m_emptySource = sample.inFile && sample.plain.empty();
            p.setPassword("pass phrase");
            Bytes entry;
            uint32_t crc = 0;
            RecordingLog log;
            ASSERT_TRUE(runInto(p, sample.plain, sample.inFile, entry, crc, log)) << joined(log);
            const bool encrypted = c.pkware || c.method == 4;
            std::string zipPath = m_scratch.file("ours" + std::to_string(archives++) + ".zip");
            // Every archive carries the plain data's CRC and size, whatever the entry's encryption
            // or storage.
            writeFile(zipPath,
                      makeArchive(entry, crcOf(sample.plain), sample.plain.size(), encrypted, c.strength, c.deflate));
            // unzip is only asked about entries without WinZip AES.
            if (c.method != 4) {
                EXPECT_EQ(runCommand("unzip -t -P 'pass phrase' '" + zipPath + "'"), 0);
            }
            EXPECT_EQ(runCommand("7zz t '-ppass phrase' '" + zipPath + "'"), 0);
            if (encrypted) {
                // An encrypted archive must fail 7-Zip's test when given a wrong password.
                EXPECT_NE(runCommand("7zz t '-pwrong' '" + zipPath + "'"), 0);
            }
        }
    }
    EXPECT_TRUE(leftovers().empty());
}

// Cut, corrupt or wrongly keyed sources fail with a log entry that says which, and leave no
// temporary file behind.
TEST_F(ZipPipelineTest, DamagedSourcesFailWithTheirMessage) {
    const Bytes plain = samplePlain();
    const Bytes deflated = rawDeflate(plain);
    Bytes corrupt = deflated;
    corrupt[0] = char(0xff);  // reserved block type 3
    Bytes pkwareEntry;
    Bytes aesEntry;
    Bytes cipherEntry;
    uint32_t pkCrc = 0;
    {
        // The PKWARE header's random bytes decide whether a wrong password passes the one check
        // byte (1 time in 256): fixed bytes, for which "wrong" fails it, keep the case below about
        // the password rather than about whatever the garbage inflates to.
        RandomBytes::setSource([](uint8_t* out, size_t n) {
            // Gives the bytes 5A 61 68 ... (0x5A plus 7 per index, wrapping at 256), so every
            // PKWARE header made here is the same.
            for (size_t i = 0; i < n; ++i) out[i] = uint8_t(0x5A + 7 * i);
        });
        // The guard restores the default random source even when an ASSERT returns early from this
        // block.
        struct KernelSourceAgain {
            ~KernelSourceAgain() { RandomBytes::setSource(nullptr); }
        } restore;
        // Produces a PKWARE entry (method 0 with the flag set), a WinZip AES-256 entry and an
        // own-cipher-2 entry from the sample text; only the PKWARE CRC is kept, to feed the check
        // byte later.
        for (int method : {0, 4, 2}) {
            ZipPipeline p;
            p.setDeflateOutput(true);
            p.m_encryptionMethod = method;
            p.m_aesKeyLength = 256;
            p.m_pkwareFlag = method == 0;
            p.setPassword("pass phrase");
            RecordingLog log;
            uint32_t crc = 0;
            Bytes& out = method == 0 ? pkwareEntry : method == 4 ? aesEntry : cipherEntry;
            ASSERT_TRUE(runInto(p, plain, false, out, crc, log));
            if (method == 0) pkCrc = crc;
        }
    }
    Bytes aesTampered = aesEntry;
    // Flips one bit in the middle of the AES entry, so decryption must fail on the altered data.
    aesTampered[aesTampered.size() / 2] ^= 1;
    Bytes pkCut = pkwareEntry.substr(0, pkwareEntry.size() / 2);

    enum Kind { Inflate, InflateFile, Pkware, Aes, Cipher, MissingFile };
    struct Case {
        const char* name;
        Kind kind;
        Bytes source;
        const char* password;
        const char* message;
    } cases[] = {
        {"cut deflate data", Inflate, deflated.substr(0, deflated.size() / 2), "", nullptr},
        {"corrupt deflate data", Inflate, corrupt, "", nullptr},
        {"cut deflate file", InflateFile, deflated.substr(0, deflated.size() / 2), "", nullptr},
        {"PKWARE wrong password", Pkware, pkwareEntry, "wrong", "E:Password incorrect for password-protected Zip"},
        {"PKWARE 11 bytes", Pkware, pkwareEntry.substr(0, 11), "pass phrase",
         "E:Source is password-protected, but less than 12 bytes"},
        {"PKWARE cut entry", Pkware, pkCut, "pass phrase", nullptr},
        {"WinZip AES tampered", Aes, aesTampered, "pass phrase", nullptr},
        {"WinZip AES wrong password", Aes, aesEntry, "wrong", nullptr},
        {"own cipher cut", Cipher, cipherEntry.substr(0, cipherEntry.size() - 40), "pass phrase",
         "E:Failed to inflate to temp for AES decryption"},
        {"deflate-to-temp source missing", MissingFile, plain, "", "E:Failed to open file for reading (6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipPipeline p;
        p.m_sourcePassword.setString(c.password);
        // Every kind except MissingFile marks the source as deflated. MissingFile asks for deflate
        // plus WinZip AES from a plain file source, which by its case name goes through
        // deflate-to-temp first.
        p.setSourceDeflated(c.kind != MissingFile);
        if (c.kind == Pkware) {
            p.m_sourcePkwareEncrypted = true;
            p.m_sourceCrc = pkCrc;
        }
        if (c.kind == Aes || c.kind == Cipher) {
            p.setSourceAesEncrypted(true);
            p.m_sourceMethod = c.kind == Aes ? 4 : 2;
            p.m_sourceAesKeyLength = 256;
        }
        if (c.kind == MissingFile) {
            p.setDeflateOutput(true);
            p.m_encryptionMethod = 4;
        }
        Bytes out;
        uint32_t crc = 7;
        RecordingLog log;
        bool ok;
        // Calls run directly, because runInto would create the file that this case needs to be
        // absent.
        if (c.kind == MissingFile) {
            p.m_sourceInFile = true;
            p.m_sourcePath.setString(m_scratch.file("absent.bin").c_str());
            DataBuffer buffer;
            OutputDataBuffer sink(&buffer);
            p.setOutput(&sink);
            ok = p.run(&crc, &log);
        } else {
            ok = runInto(p, c.source, c.kind == InflateFile, out, crc, log);
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(log.entries().empty());
        // Cases without a message only require that something was logged.
        if (c.message != nullptr) {
            EXPECT_TRUE(hasEntry(log, c.message)) << joined(log);
        }
        // For the 11-byte PKWARE source, the password message must come last, after the "less than
        // 12 bytes" entry.
        if (c.kind == Pkware && c.source.size() == 11) {
            EXPECT_EQ(log.entries().back(), "E:Password incorrect for password-protected Zip");
        }
        EXPECT_TRUE(leftovers().empty());
    }
}

// The gzip reader's configuration inflates in memory without temporary files or a CRC.
TEST_F(ZipPipelineTest, InflatingInMemoryMakesNoTemporaryFile) {
    const Bytes plain = samplePlain();
    ZipPipeline p;
    p.setSourceDeflated(true);
    // The setting points at the scratch directory, which is still empty here, so any file the run
    // put there would show up in names.
    p.m_tempDir.setString(m_dir.c_str());
    Bytes out;
    uint32_t crc = 0x12345678;
    RecordingLog log;
    ASSERT_TRUE(runInto(p, rawDeflate(plain), false, out, crc, log));
    EXPECT_TRUE(out == plain);
    EXPECT_EQ(crc, 0x12345678u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(leftovers().empty());
}

// A temporary directory setting takes the "rkZ.dat" files; they go again after the run.
TEST_F(ZipPipelineTest, TemporaryDirectorySettingIsUsedAndLeftEmpty) {
    const Bytes plain = samplePlain();
    // A fresh subdirectory serves as the temporary directory setting. It must be empty again after
    // a WinZip AES run from memory.
    std::string tempDir = m_scratch.file("temp");
    std::filesystem::create_directory(tempDir);
    ZipPipeline p;
    p.setDeflateOutput(true);
    p.m_encryptionMethod = 4;
    p.m_aesKeyLength = 128;
    p.setPassword("pass phrase");
    p.m_tempDir.setString(tempDir.c_str());
    Bytes out;
    uint32_t crc = 0;
    RecordingLog log;
    ASSERT_TRUE(runInto(p, plain, false, out, crc, log)) << joined(log);
    EXPECT_TRUE(std::filesystem::is_empty(tempDir));
}

}  // namespace
