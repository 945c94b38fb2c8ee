// NginxPeer.h: an nginx server on 127.0.0.1 for the HTTP tests, with its files in a private
// directory.
//
// The test gives the server blocks; in them "{PORT}" and "{TLSPORT}" stand for two free ports,
// "{ROOT}" for the document root (files the test writes with writeFile), "{DIR}" for the private
// directory (certificates, password files). nginx runs in the foreground under PeerProcess and
// is stopped with the object.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "testsupport/LoopbackPort.h"
#include "testsupport/PeerProcess.h"
#include "testsupport/ScratchDir.h"

class NginxPeer {
public:
    static constexpr const char* kBinary = "/usr/sbin/nginx";

    NginxPeer() {
        std::filesystem::create_directories(m_dir.file("root"));
        std::filesystem::create_directories(m_dir.file("logs"));
    }

    static bool available() { return ::access(kBinary, X_OK) == 0; }

    std::string dir() const { return m_dir.file(""); }
    std::string root() const { return m_dir.file("root"); }
    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }

    void writeFile(const std::string& relativePath, const std::string& content) const {
        std::filesystem::path path = std::filesystem::path(root()) / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::string tlsUrl(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(m_tlsPort) + path;
    }

    // Starts nginx with the server blocks; true once it accepts connections on {PORT}.
    bool start(std::string servers) {
        m_port = freeLoopbackPort();
        m_tlsPort = freeLoopbackPort();
        replaceAll(servers, "{PORT}", std::to_string(m_port));
        replaceAll(servers, "{TLSPORT}", std::to_string(m_tlsPort));
        replaceAll(servers, "{ROOT}", root());
        replaceAll(servers, "{DIR}", m_dir.file(""));
        std::string prefix = m_dir.file("");
        std::ofstream config(m_dir.file("nginx.conf"));
        // Run as root, nginx would hand its workers to "nobody", who cannot read a private
        // directory; as anyone else the directive is ignored.
        if (::geteuid() == 0) config << "user root;\n";
        config << "worker_processes 1;\n"
               << "pid " << prefix << "nginx.pid;\n"
               << "error_log " << prefix << "logs/error.log warn;\n"
               << "events { worker_connections 64; }\n"
               << "http {\n"
               << "  access_log " << prefix << "logs/access.log;\n"
               << "  client_body_temp_path " << prefix << "client_body;\n"
               << "  proxy_temp_path " << prefix << "proxy;\n"
               << "  fastcgi_temp_path " << prefix << "fastcgi;\n"
               << "  uwsgi_temp_path " << prefix << "uwsgi;\n"
               << "  scgi_temp_path " << prefix << "scgi;\n"
               << "  default_type application/octet-stream;\n"
               << "  types { text/html html; text/plain txt; }\n"
               << servers << "\n}\n";
        config.close();
        if (!m_process.start({kBinary, "-p", prefix, "-c", m_dir.file("nginx.conf"), "-g", "daemon off;"},
                             m_dir.file("nginx.out"))) {
            return false;
        }
        return waitForListener(m_port, 5000);
    }

    // nginx writes a request's access-log line after the response has gone out, so a client that
    // already has its answer can look before the line is there. Reads logs/<name> until
    // `complete` holds or five seconds pass, and gives what it read last.
    std::string logWhen(const std::string& name, const std::function<bool(const std::string&)>& complete) const {
        std::string text;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::ifstream in(m_dir.file("logs/" + name));
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (complete(text)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return text;
    }

private:
    static void replaceAll(std::string& text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }

    ScratchDir m_dir;
    PeerProcess m_process;
    int m_port = 0;
    int m_tlsPort = 0;
};
