// PeerProcess.h: a peer program for a test (openssl s_server, nginx, a Python server), started and stopped by the test.
//
// The child's stdin is a pipe the test writes to; its stdout and stderr go to a file, which the
// test polls for the lines it waits for (a file never fills up and blocks the child, however much
// it prints). The child is stopped when the object goes, first politely, then for good.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class PeerProcess {
public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() { stop(); }

    // The directory of the Python peers of these tests.
    static std::string peersDir() {
        const char* source = std::getenv("QUILLMARK_TEST_SOURCE_DIR");
        if (source != nullptr && *source != '\0') return std::string(source) + "/testsupport/peers";
        return (std::filesystem::path(__FILE__).parent_path() / "peers").string();
    }

    bool start(const std::vector<std::string>& argv, const std::string& outputPath) {
        ::signal(SIGPIPE, SIG_IGN);  // a peer that died must not take the test with it
        m_outputPath = outputPath;
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        int spawned = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        if (spawned != 0) {
            ::close(input[1]);
            m_pid = -1;
            return false;
        }
        m_input = input[1];
        return true;
    }

    std::string output() const {
        std::ifstream in(m_outputPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Waits until the output matches `pattern`; the first group of the match, or "" on time-out.
    std::string waitForMatch(const std::string& pattern, int timeoutMs = 5000) const {
        std::regex expression(pattern);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::smatch match;
            std::string text = output();
            if (std::regex_search(text, match, expression)) return match.size() > 1 ? match[1].str() : match[0].str();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

    bool waitForText(const std::string& text, int timeoutMs = 5000) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool write(const std::string& text) {
        return m_input >= 0 && ::write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // True when the child ended by itself within the time; its exit code goes to `status`.
    bool waitForExit(int timeoutMs, int* exitCode = nullptr) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Runs a program to its end: its exit code, -100 when it could not start, -101 when it did
    // not end within the time. What it printed goes to `output` when asked for.
    static int run(const std::vector<std::string>& argv, const std::string& outputPath, std::string* output = nullptr,
                   int timeoutMs = 60000) {
        PeerProcess process;
        if (!process.start(argv, outputPath)) return -100;
        int code = -1;
        if (!process.waitForExit(timeoutMs, &code)) return -101;
        if (output != nullptr) *output = process.output();
        return code;
    }

    void stop() {
        if (m_input >= 0) ::close(m_input);
        m_input = -1;
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        if (!waitForExit(2000)) {
            ::kill(m_pid, SIGKILL);
            waitForExit(2000);
        }
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    std::string m_outputPath;
};
