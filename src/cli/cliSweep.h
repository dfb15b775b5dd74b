#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The success map and solver commands of the command-line runner:
//
//   pelmora-cli sweep --x PARAM:FROM:TO:STEP [--y PARAM:FROM:TO:STEP]
//                     [--historical | --paths N] [--seed N] [--scenario FILE] [--state FILE]
//                     [--json] [--csv-dir DIR] [--target PCT] [--png FILE [--size WxH]]
//   pelmora-cli solve --for spending|withdrawal_pct|retirement_age|savings --target PCT
//                     [--historical | --paths N] [--seed N] [--scenario FILE] [--state FILE]
//                     [--json]
//   pelmora-cli sweep|solve --help
//
// `args` starts with the command's name; without anything after it the command prints its help.
// Returns the exit status as run_cli does: 0 on success or after the help, 2 for bad arguments
// (the message names the argument and a line points at "pelmora-cli <command> --help") or input
// files, 1 when a run fails.
namespace cliSweep {
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Reads the arguments as run_command does before it runs anything (`args` starts with "sweep" or
// "solve"); output paths are checked but nothing is made or written. Bad arguments fail with
// cliCommon::InputError.
void check_arguments(const std::vector<std::string>& args);
} // namespace cliSweep
