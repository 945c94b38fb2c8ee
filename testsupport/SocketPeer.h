// SocketPeer.h: one run of the scripted TCP peer testsupport/peers/socket_peer.py on 127.0.0.1.
//
// Each "next" among the actions starts the script of a further connection; the peer's port is
// known once it listens, and what it received (raw bytes, or whole HTTP requests) once it ended.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/LoopbackPort.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/ScratchDir.h"

inline std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

class SocketPeer {
public:
    explicit SocketPeer(std::vector<std::string> actions, bool backlogFull = false) {
        std::vector<std::string> argv = {"/usr/bin/python3", "-S", PeerProcess::peersDir() + "/socket_peer.py",
                                         "--record", m_dir.file("record")};
        if (backlogFull) argv.push_back("--backlog-full");
        argv.insert(argv.end(), actions.begin(), actions.end());
        if (m_process.start(argv, m_dir.file("output"))) {
            std::string port = m_process.waitForMatch("PORT (\\d+)");
            m_port = port.empty() ? 0 : std::stoi(port);
        }
    }

    int port() const { return m_port; }

    std::string recorded() {
        m_process.waitForExit(5000);
        std::ifstream in(m_dir.file("record"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    ScratchDir m_dir;
    PeerProcess m_process;
    int m_port = 0;
};

// A loopback port with nobody listening on it.
inline int closedPort() { return freeLoopbackPort(); }
