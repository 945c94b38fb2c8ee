// MarkwrightProgramTest.cpp: the built program, when its component cannot be created, says why
// on stderr and ends with a failure, before showing anything.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/ScratchDir.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string standardError;
};

// Runs the program with stdout thrown away, collecting stderr.
ProgramRun runProgram() {
    ProgramRun run;
    std::string command = std::string("'") + MARKWRIGHT_PROGRAM + "' 2>&1 >/dev/null </dev/null";
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) return run;
    char chunk[512];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, output)) > 0) run.standardError.append(chunk, got);
    int status = ::pclose(output);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

TEST(MarkwrightProgramTest, UnregisteredComponentEndsTheProgramWithTheReason) {
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    std::ofstream(scratch.file("registry")).flush();  // an empty per-user registry
    ::setenv("QUILLMARK_REGISTRY", scratch.file("registry").c_str(), 1);
    ::setenv("QUILLMARK_DATA_DIR", scratch.file("fenwold").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", scratch.file("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", scratch.file("data").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    ProgramRun run = runProgram();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.standardError.find("QuillmarkX.QuillmarkSubmit"), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("HRESULT 0x80040154 (class not registered)"), std::string::npos)
        << run.standardError;
}
