#pragma once

#include "cli/cliRunner.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// One call of the command-line runner: its exit status and what it wrote to each stream.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// The program's own console lines go to the process's standard output, which in pelmora-cli is
// `out`: for the length of the call they land there too, so that a test sees what a user would.
inline CliRun cli(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    struct ConsoleInto {
        explicit ConsoleInto(std::ostream& stream)
            : saved(std::cout.rdbuf(stream.rdbuf())) {}
        ~ConsoleInto() { std::cout.rdbuf(saved); }
        ConsoleInto(const ConsoleInto&) = delete;
        ConsoleInto& operator=(const ConsoleInto&) = delete;
        std::streambuf* saved;
    };
    int status = 0;
    {
        const ConsoleInto console(out);
        status = run_cli(args, out, err);
    }
    return {status, out.str(), err.str()};
}

// An argument error: status 2, nothing on standard output, and on standard error one line that
// starts with `message`, then one line pointing at the help command `help`.
inline void expect_usage_error(const CliRun& run, const std::string& message, const char* help) {
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.out, "") << message;
    EXPECT_EQ(run.err.rfind(message, 0), 0U) << run.err;
    const std::string hint = std::string("Try '") + help + "' for more information.\n";
    ASSERT_GE(run.err.size(), hint.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - hint.size()), hint) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}
