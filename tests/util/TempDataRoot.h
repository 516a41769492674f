// A fresh temporary data root for one test: <tmp>/KORV exists, the test's services are installed
// (a scripted prompter, the system clock until the test sets it, recorded notices). Removed at the end.
#pragma once

#include "tests/util/TestServices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korv::test {

struct RunResult;

// How a test runs the store driver beside its data root.
struct KorvstoreRun {
    std::optional<std::string> computer; // --computer, when given (an empty name too)
    std::string now;                     // --now (ISO local date-time), when not empty
    std::vector<std::string> env;        // extra environment entries "NAME=VALUE"

    // As computer `computer`, at `now` when given.
    static KorvstoreRun As(std::string computer, std::string now = {}) {
        KorvstoreRun r;
        r.computer = std::move(computer);
        r.now = std::move(now);
        return r;
    }
};

class TempDataRoot : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `bytes` to a data-folder file (name relative to KORV/).
    void WriteDataFile(const std::string& name, const std::string& bytes);
    std::string ReadDataFile(const std::string& name);

    // Runs korvstore on this data root: --data-root, then --computer and --now as `how` gives them,
    // then `args`.
    RunResult Korvstore(std::vector<std::string> args, const KorvstoreRun& how = {}) const;

    std::string root_;
    TestServices services_;
    platform::ScriptedPrompter& prompter_ = services_.prompter;
    TestClock& clock_ = services_.clock;
    RecordingNoticeSink& notices_ = services_.notices;
};

// Makes and removes a temporary directory.
std::string MakeTempDir(const char* tag = "korv");
void RemoveTree(const std::string& path);

// Path of a built tool (korvstore, kvdecode, ...), from KORV_TOOLS_DIR.
std::string ToolPath(const std::string& name);

// A program found on PATH (pdftotext, unrtf, ...); empty when missing.
std::string FindOnPath(const std::string& name);

// The bytes of the file at `path` (a full path); empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    bool timedOut = false; // killed at the end of its time limit
};
// Runs a program with arguments (no shell) and optional extra environment "NAME=VALUE" entries;
// `input` is written to its standard input.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}, const std::string& input = {});

// How RunProgramLimited runs a program beyond its arguments.
struct RunLimits {
    std::vector<std::string> env; // extra environment entries "NAME=VALUE"; "NAME" takes NAME out
    std::string input;            // written to its standard input
    int timeoutMs = 0;            // above 0: killed (exit code -1, timedOut) when still running then
    int uid = -1, gid = -1;       // 0 or more: the user and group it runs as (the caller must be root)
};
RunResult RunProgramLimited(const std::string& program, const std::vector<std::string>& args, const RunLimits& limits);

} // namespace korv::test
