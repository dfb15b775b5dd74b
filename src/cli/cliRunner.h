#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The headless runner: builds the application state from defaults, an optional scenario file and
// an optional state file, runs one request through the same configuration builder and run modes
// as the desktop program, and reports the results as text or JSON.
//
//   pelmora-cli [--scenario FILE] [--state FILE]
//               [--run portfolio|cashflow|summary|operating_balance|windows]
//               [--csv-dir DIR] [--seed N] [--json] [--ledger N]
//               [--png FILE [--size WIDTHxHEIGHT]]
//   pelmora-cli sweep ... | solve ...   (cliSweep::run_command)
//   pelmora-cli --help | --version
//
// Each option may be given once. --csv-dir and --png are checked before anything runs (a path
// under a regular file, a --png naming a folder or a folder without write permission is a bad
// argument); their missing folders are made when the files are written.
//
// --ledger N adds the year-by-year ledger of one path: with --run windows the window starting in
// year N, with a multi-path portfolio run path N (from 1), replayed from the run's stream as the
// run found it. A year that starts no window or a path the run does not have is a bad argument.
//
// --png also draws the run's chart (portfolio, cash-flow or operating-balance) into a PNG image,
// without a display, at its figure size or the --size given in pixels; the summary run has no
// chart and rejects it. A build without the chart library rejects --png.
//
// --help prints the usage and what each option does, --version the program's version; both
// exit with status 0 without running anything once the arguments parse.
//
// Returns the exit status: 0 on success, 2 for bad arguments or input files, 1 when the
// simulation fails. Errors are written to `err` as "error: <message>", a bad argument followed by
// the line "Try 'pelmora-cli --help' for more information."; nothing is written to `out` unless
// the run succeeds. The program's own console lines (for example a missing market data file) go
// to `err` while JSON is written, so that `out` holds one JSON object.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Reads the arguments of a run (not of the sweep, solve, report or lesson commands) as run_cli
// does before it runs anything; output paths are checked but nothing is made or written. Bad
// arguments fail with cliCommon::InputError.
void check_run_arguments(const std::vector<std::string>& args);
