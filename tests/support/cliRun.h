#pragma once

#include "cli/cliRunner.h"

#include <sstream>
#include <string>
#include <vector>

// One call of the command-line runner: its exit status and what it wrote to each stream.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

inline CliRun cli(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_cli(args, out, err);
    return {status, out.str(), err.str()};
}
