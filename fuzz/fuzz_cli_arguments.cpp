// Argument vectors of the command line, one argument per line of the input (an empty line is an
// empty argument), parsed as pelmora-cli parses them before anything runs: "sweep" and "solve" by
// their command, anything else but "report" and "lesson" as the arguments of a run (--ledger,
// --run, --seed, --size, ...). Nothing runs and nothing is written; output paths are only looked
// up. Every argument vector is accepted or refused with the command line's InputError; any other
// exception, crash, hang or sanitizer report is a finding.

#include "cli/cliCommon.h"
#include "cli/cliRunner.h"
#include "cli/cliSweep.h"
#include "fuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::silence_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A last line ends with its newline; a line after it would be an empty argument.
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    std::vector<std::string> args;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        args.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    try {
        if (args.front() == "sweep" || args.front() == "solve") {
            cliSweep::check_arguments(args);
        } else if (args.front() != "report" && args.front() != "lesson") {
            check_run_arguments(args);
        }
    } catch (const cliCommon::InputError&) {
    }
    return 0;
}
