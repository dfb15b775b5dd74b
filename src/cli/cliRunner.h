#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The headless runner: builds the application state from defaults, an optional scenario file and
// an optional state file, runs one request through the same configuration builder and run modes
// as the desktop program, and reports the results as text or JSON.
//
//   pelmora-cli [--scenario FILE] [--state FILE]
//               [--run portfolio|cashflow|summary|operating_balance]
//               [--csv-dir DIR] [--seed N] [--json]
//
// Returns the exit status: 0 on success, 2 for bad arguments or input files, 1 when the
// simulation fails. Errors are written to `err` as "error: <message>"; nothing is written to
// `out` unless the run succeeds. The program's own console lines (for example a missing market
// data file) go to `err` while JSON is written, so that `out` holds one JSON object.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
