// StandInService.h: the local stand-in of the bookmarking service (scripts/bookmark_standin.py)
// on a free loopback port, started and stopped by a test, with its record of raw requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "charset/ContentCoding.h"
#include "core/DataBuffer.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/PythonReference.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/TestPki.h"

// scripts/bookmark_standin.py on a free loopback port, with its raw request record.
class StandIn {
public:
    // The stand-in's script in the source tree.
    static std::string script() {
        const char* source = std::getenv("QUILLMARK_TEST_SOURCE_DIR");
        std::string root = source != nullptr && *source != '\0'
                               ? std::string(source)
                               : std::filesystem::path(__FILE__).parent_path().parent_path().string();
        return root + "/scripts/bookmark_standin.py";
    }

    // Starts it with the accounts and test hooks in `options`; over TLS with the PKI's "server"
    // certificate when `pki` is given. True once it listens.
    bool start(const std::vector<std::string>& options, const TestPki* pki = nullptr) {
        std::vector<std::string> argv = {
            "/usr/bin/python3",  StandIn::script(), "--port", "0", "--quiet", "--record",
            m_dir.file("record")};
        if (pki != nullptr) {
            argv.insert(argv.end(), {"--tls-cert", pki->pem("server"), "--tls-key", pki->key("server")});
        }
        argv.insert(argv.end(), options.begin(), options.end());
        if (!m_process.start(argv, m_dir.file("output"))) return false;
        std::string port = m_process.waitForMatch("listening on https?://127\\.0\\.0\\.1:(\\d+)");
        m_port = port.empty() ? 0 : std::stoi(port);
        return m_port != 0;
    }

    int port() const { return m_port; }
    std::string output() const { return m_process.output(); }

    // The exact bytes of every request it received, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> raw;
        std::ifstream in(m_dir.file("record"), std::ios::binary);
        std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::regex entry("\"raw\": \"([A-Za-z0-9+/=]*)\"");
        for (auto it = std::sregex_iterator(record.begin(), record.end(), entry); it != std::sregex_iterator(); ++it) {
            std::string text = (*it)[1].str();
            DataBuffer bytes;
            ContentCoding coding;
            EXPECT_TRUE(coding.decodeBase64(text.c_str(), static_cast<int64_t>(text.size()), bytes));
            raw.emplace_back(reinterpret_cast<const char*>(bytes.getData()), bytes.getSize());
        }
        return raw;
    }

    // The stand-in's own reading of the bookmarks it stored for the account, through its JSON
    // listing: one "url|description|extended|tags" line each, in the order stored.
    std::string bookmarks(const std::string& account) const {
        const std::string listing = "http://127.0.0.1:" + std::to_string(m_port) + "/api/" + account;
        return pythonref::runOverBytes(
            "import sys, json, urllib.request\n"
            "opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))\n"
            "for b in json.load(opener.open(open(sys.argv[1]).read())):\n"
            "    line = \"|\".join([b[\"url\"], b[\"description\"], b[\"extended\"], b[\"tags\"]])\n"
            "    sys.stdout.buffer.write(line.encode(\"utf-8\") + b\"\\n\")\n",
            listing);
    }

private:
    ScratchDir m_dir;
    PeerProcess m_process;
    int m_port = 0;
};

