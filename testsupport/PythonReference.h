// PythonReference.h: runs a short Python program over bytes that a test wrote, so that Python's
// email package (email.header, email.parser) can judge the header text our code produced, or its
// codecs encode the text of a page.
//
// The bytes go through a private temporary file; the program's standard output comes back whole.
// Nothing here is checked by the helper itself: a failure to run shows up as an empty output and
// a failed expectation in the calling test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pythonref {

inline std::string runOverBytes(const std::string& program, const std::string& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillmark-header-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) {
        ADD_FAILURE() << "no temporary file";
        return "";
    }
    bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    std::string output;
    if (written) {
        // The program is given as one single-quoted argument; the tests' programs hold no quote.
        std::string command = "/usr/bin/python3 -c '" + program + "' '" + path + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe != nullptr) {
            char block[4096];
            size_t got;
            while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
            EXPECT_EQ(pclose(pipe), 0) << program;
        }
    }
    unlink(path.c_str());
    return output;
}

// The value of a rendered "Name: value" line as Python's email.header decodes it, in UTF-8.
// Unfolding removes each CR LF with the one blank after it, the inverse of how we fold.
inline std::string decodeRenderedValue(const std::string& rendered) {
    static const std::string program =
        "import sys, re, email.header\n"
        "raw = open(sys.argv[1], \"rb\").read().decode(\"ascii\")\n"
        "value = re.sub(\"\\r\\n[ \\t]\", \"\", raw.partition(\":\")[2]).strip()\n"
        "parts = email.header.decode_header(value)\n"
        "text = \"\".join(p if isinstance(p, str) else p.decode(c or \"ascii\") for p, c in parts)\n"
        "sys.stdout.buffer.write(text.encode(\"utf-8\"))\n";
    return runOverBytes(program, rendered);
}

// UTF-8 text in one of Python's codecs, as its bytes on the wire.
inline std::string encodedByPython(const std::string& utf8, const std::string& codec) {
    return runOverBytes(
        "import sys\n"
        "text = open(sys.argv[1], \"rb\").read().decode(\"utf-8\")\n"
        "sys.stdout.buffer.write(text.encode(\"" +
            codec + "\"))\n",
        utf8);
}

// The records of a program's output: one a line, its fields separated by TABs.
inline std::vector<std::vector<std::string>> tabSeparatedRecords(const std::string& output) {
    std::vector<std::vector<std::string>> records;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::vector<std::string> fields;
        for (size_t field = at; field <= end;) {
            size_t stop = output.find('\t', field);
            if (stop == std::string::npos || stop > end) stop = end;
            fields.push_back(output.substr(field, stop - field));
            field = stop + 1;
        }
        records.push_back(fields);
        at = end + 1;
    }
    return records;
}

}  // namespace pythonref
