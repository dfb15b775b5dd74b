#pragma once

#include "cli/cliRunner.h"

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
