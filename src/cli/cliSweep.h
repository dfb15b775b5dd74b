#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The success map and solver commands of the command-line runner:
//
//   pelmora-cli sweep --x PARAM:FROM:TO:STEP [--y PARAM:FROM:TO:STEP]
//                     [--historical | --paths N] [--seed N] [--scenario FILE] [--state FILE]
//                     [--json] [--csv-dir DIR]
//   pelmora-cli solve --for spending|withdrawal_pct|retirement_age|savings --target PCT
//                     [--historical | --paths N] [--seed N] [--scenario FILE] [--state FILE]
//                     [--json]
//
// `args` starts with the command's name. Returns the exit status as run_cli does: 0 on success,
// 2 for bad arguments or input files (the message names the argument), 1 when a run fails.
namespace cliSweep {
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
}
