// MultipartRequestTest.cpp: multipart/form-data requests, checked by parsing them back with
// Python's email.parser: every part's name, file name, content type and bytes must come back
// as given, for random binary values, for names holding quotes and line breaks, and for values
// that hold the boundary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/DataBuffer.h"
#include "core/StringBuffer.h"
#include "http/HttpRequest.h"
#include "http/HttpRequestData.h"
#include "http/MimeMessage2.h"

namespace {

// One form field for buildMultipart: its name, its file name (empty means no filename parameter),
// and its value bytes.
struct Part {
    std::string name, fileName, value;
};

// Lower-case hex, two digits per byte with the high nibble first, matching Python's bytes.hex() so
// the parser's lines can be compared as text. For example the byte 0x1f gives "1f". Reading
// through unsigned char keeps bytes of 0x80 and up from shifting as negative values.
std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Clears the buffer before appending and returns it, so it can be filled inline as an argument.
DataBuffer& fill(DataBuffer& data, const std::string& bytes) {
    data.clear();
    data.append(bytes.data(), uint32_t(bytes.size()));
    return data;
}

// Adds every part through addFileParam, even those with an empty file name, and returns the built
// request as a string. EXPECT_TRUE is used instead of ASSERT_TRUE because gtest's ASSERT macros
// need a function returning void. An empty authorization is expected to leave out the
// Authorization line, as NoAuthorizationLineWhenEmpty checks.
std::string buildMultipart(const std::vector<Part>& parts, const char* host = "h.example",
                           const char* authorization = "") {
    HttpRequest request;
    request.setPost();
    request.setMultipart();
    request.setPath("/upload");
    for (const Part& part : parts) {
        DataBuffer data;
        request.addFileParam(part.name.c_str(), part.fileName.c_str(), fill(data, part.value));
    }
    DataBuffer out;
    EXPECT_TRUE(request.buildMultipartRequest(host, StringBuffer(authorization), nullptr, out));
    return std::string(reinterpret_cast<const char*>(out.getData()), out.getSize());
}

// Python's reading of the request after its request line: the boundary, then one line per part
// with hex name, hex file name ("-" for none), content type and hex payload, and the number of
// defects found.
const char kParser[] = R"PY(
import sys, email, email.policy
data = open(sys.argv[1], "rb").read()
data = data[data.index(b"\r\n") + 2:]
msg = email.message_from_bytes(data, policy=email.policy.HTTP)
defects = len(msg.defects)
print(msg.get_content_type(), msg.get_boundary())
for part in msg.get_payload():
    defects += len(part.defects)
    name = part.get_param("name", header="content-disposition")
    file = part.get_param("filename", header="content-disposition")
    enc = lambda s: s.encode("utf-8", "surrogateescape").hex()
    print(enc(name), enc(file) if file is not None else "-", part.get_content_type(), part.get_payload(decode=True).hex())
print("defects", defects)
)PY";

// Writes the request to a fresh temporary file under TMPDIR, or /tmp when that is unset or empty,
// runs kParser on it with python3, reads all of its output and expects exit status 0. It then
// removes the file and returns the output split into lines, with the newlines dropped. The script
// skips the request line by cutting at the first CRLF before handing the rest to the email parser.
std::vector<std::string> pythonParse(const std::string& request) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/multipart-XXXXXX";
    // mkstemp replaces the trailing XXXXXX in the path's own buffer, so path names the created
    // file afterwards.
    int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, request.data(), request.size()), ssize_t(request.size()));
    close(fd);
    std::string script = kParser;
    // The script goes inside single quotes on the shell line, so it must never contain a single
    // quote; kParser uses only double quotes.
    std::string command = "/usr/bin/python3 -c '" + script + "' " + path;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char block[4096];
    size_t got;
    while (pipe && (got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << "python3 email.parser failed";
    unlink(path.c_str());
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// What the form-data escaping makes of a name: CR, LF and '"' as %0D, %0A, %22.
std::string escaped(const std::string& text) {
    std::string out;
    // The form-data escaping is applied again here so expected lines can be compared with what
    // Python reads; for example a"b becomes a%22b, and a CR LF pair becomes %0D%0A.
    for (char c : text) {
        if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else if (c == '"') out += "%22";
        else out += c;
    }
    return out;
}

// The expected type comes from the text after the last dot, so "a.tar.gz" looks up "gz" and gets
// application/x-gzip. An empty name, or one with no dot such as "README", gives
// application/octet-stream without a lookup.
std::string expectedType(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    if (fileName.empty() || dot == std::string::npos) return "application/octet-stream";
    MimeMessage2 message;
    return message.contentTypeForExtension(fileName.c_str() + dot + 1);
}

// Builds the request from parts, has Python parse it, and checks every line. The first line must
// hold the content type and the expected boundary, then there must be one line per part in order,
// and the last line must report zero defects.
void expectParsedBack(const std::vector<Part>& parts, const std::string& boundary) {
    std::string request = buildMultipart(parts);
    std::vector<std::string> lines = pythonParse(request);
    // One line for the content type and boundary plus one for the defect count. ASSERT stops the
    // test here so the indexing below stays in range.
    ASSERT_EQ(lines.size(), parts.size() + 2);
    EXPECT_EQ(lines[0], "multipart/form-data " + boundary);
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        // A part without a file name has no filename parameter, for which the script prints "-".
        std::string fileHex = part.fileName.empty() ? "-" : hex(escaped(part.fileName));
        EXPECT_EQ(lines[i + 1], hex(escaped(part.name)) + " " + fileHex + " " + expectedType(part.fileName) + " " +
                                    hex(part.value))
            << "part " << i;
    }
    EXPECT_EQ(lines.back(), "defects 0");
}

// The length is uniform over 0 to most inclusive, so empty values are drawn too; every byte is
// uniform over 0 to 255.
std::string randomBytes(std::mt19937& random, int most) {
    std::string bytes(std::uniform_int_distribution<int>(0, most)(random), '\0');
    for (char& c : bytes) c = char(std::uniform_int_distribution<int>(0, 255)(random));
    return bytes;
}

}  // namespace

// Checks the exact bytes of a complete request. The head holds the request line, a Host with port,
// Authorization, the fixed boundary and a Content-Length equal to the body's size. The body holds
// one part whose upper-case "JPG" extension still maps to image/jpeg, then the closing boundary
// with its trailing "--".
TEST(MultipartRequest, HeadAndContentLength) {
    std::string request = buildMultipart({{"photo", "photo.JPG", "JPEGDATA"}}, "h.example:8080", "Basic dTpw");
    // The head ends at the first blank line; adding 4 keeps the CRLFCRLF in the head and out of
    // the body.
    size_t headEnd = request.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    std::string head = request.substr(0, headEnd + 4);
    std::string body = request.substr(headEnd + 4);
    EXPECT_EQ(head,
              "POST /upload HTTP/1.1\r\nHost: h.example:8080\r\nAuthorization: Basic dTpw\r\n"
              "Content-Type: multipart/form-data; boundary=TOLVANE-SOFTWARE-INC-----2005\r\n"
              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(body,
              "--TOLVANE-SOFTWARE-INC-----2005\r\n"
              "Content-Disposition: form-data; name=\"photo\"; filename=\"photo.JPG\"\r\n"
              "Content-Type: image/jpeg\r\n\r\nJPEGDATA\r\n"
              "--TOLVANE-SOFTWARE-INC-----2005--\r\n");
}

// With an empty file name the disposition carries only the name, and the part's type falls back to
// application/octet-stream.
TEST(MultipartRequest, NoAuthorizationLineWhenEmpty) {
    std::string request = buildMultipart({{"a", "", "1"}});
    EXPECT_EQ(request.find("Authorization"), std::string::npos);
    EXPECT_NE(request.find("name=\"a\"\r\nContent-Type: application/octet-stream\r\n"), std::string::npos);
}

// A host or authorization holding a line break, or a null host, must make the build fail. The
// stale bytes put in first show that a failing build leaves out empty.
TEST(MultipartRequest, HostOrAuthorizationWithLineBreaksFail) {
    HttpRequest request;
    request.addParam("a", "1");
    DataBuffer out;
    out.append("stale", 5);
    EXPECT_FALSE(request.buildMultipartRequest("h\r\nX: 1", StringBuffer(""), nullptr, out));
    EXPECT_EQ(out.getSize(), 0u);
    EXPECT_FALSE(request.buildMultipartRequest("h", StringBuffer("Basic x\ny"), nullptr, out));
    EXPECT_FALSE(request.buildMultipartRequest(nullptr, StringBuffer(""), nullptr, out));
}

TEST(MultipartRequest, PythonReadsPartsBack) {
    expectParsedBack({{"title", "", "Hello world"},
                      {"file", "report.pdf", "%PDF-1.4\r\nbinary"},
                      {"archive", "a.tar.gz", std::string("\x1f\x8b\0\0", 4)},
                      {"noext", "README", "text"},
                      {"upper", "IMAGE.PNG", "png"}},
                     HttpRequestData::kBoundary);
}

// Quotes and CR LF in names and file names must come back escaped, so a name cannot end its header
// and start another. Raw UTF-8 bytes pass through unchanged; the script's surrogateescape encoding
// returns them as the same bytes.
TEST(MultipartRequest, NamesAndFileNamesAreEscaped) {
    expectParsedBack({{"a\"b", "", "1"},
                      {"line\r\nContent-Type: text/evil", "", "2"},
                      {"f", "x\".html\r\n", "3"},
                      {"caf\xC3\xA9", "na\xC3\xAFve.txt", "4"}},
                     HttpRequestData::kBoundary);
}

// The fixed seed makes the 20 rounds repeat exactly; each round holds 1 to 5 parts of up to 300
// random bytes. Parts at odd indexes get a ".bin" file name and the others none.
TEST(MultipartRequest, RandomBinaryValues) {
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        std::vector<Part> parts;
        int count = std::uniform_int_distribution<int>(1, 5)(random);
        for (int i = 0; i < count; ++i) {
            parts.push_back({"p" + std::to_string(i), i % 2 ? "f" + std::to_string(i) + ".bin" : "",
                             randomBytes(random, 300)});
        }
        expectParsedBack(parts, HttpRequestData::kBoundary);
    }
}

// Whenever the base boundary turns up in a value, name or file name, the expected boundary is the
// base plus "-" and an eight-digit counter. In the second case the values already hold -00000001
// and -00000002, so -00000003 is expected.
TEST(MultipartRequest, BoundaryChangesWhenAPartHoldsIt) {
    std::string base = HttpRequestData::kBoundary;
    expectParsedBack({{"a", "", "before\r\n--" + base + "\r\nafter"}}, base + "-00000001");
    expectParsedBack({{"a", "", base + "-00000001 and " + base}, {"b", "", base + "-00000002"}},
                     base + "-00000003");
    expectParsedBack({{"name-" + base, "", "x"}}, base + "-00000001");
    expectParsedBack({{"f", base + ".txt", "x"}}, base + "-00000001");
    // A suffix that only looks like ours (too short, lower-case) takes nothing away.
    expectParsedBack({{"a", "", base + "-1 " + base + "-0000000a"}}, base + "-00000001");
}

// Extension lookups ignore letter case ("JPG", "HTML", "Z" and "z"); an unknown, empty or null
// extension gives application/octet-stream, and the table holds 128 entries.
TEST(ContentTypeTable, LookupsByExtension) {
    MimeMessage2 message;
    const std::pair<const char*, const char*> cases[] = {
        {"JPG", "image/jpeg"},         {"jpeg", "image/jpeg"},       {"gz", "application/x-gzip"},
        {"Z", "application/x-compress"}, {"z", "application/x-compress"}, {"hqx", "application/mac-binhex40"},
        {"HTML", "text/html"},         {"body", "text/html"},        {"t", "application/x-troff"},
        {"wmlscriptc", "application/vnd.wap.wmlscriptc"},           {"docx", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (auto& [extension, type] : cases) EXPECT_STREQ(message.contentTypeForExtension(extension), type) << extension;
    EXPECT_STREQ(message.contentTypeForExtension(nullptr), "application/octet-stream");
    EXPECT_EQ(MimeMessage2::contentTypeTableSize(), 128);
}
