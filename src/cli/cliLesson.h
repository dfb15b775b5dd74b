#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The lessons on the command line:
//
//   pelmora-cli lesson --list          one lesson a line: its name, a tab, its title
//   pelmora-cli lesson NAME [--json]   the lesson with its figures computed now, and whether
//                                      each of its claims holds
//   pelmora-cli lesson --help
//
// `args` starts with "lesson". --json prints {"name", "title", "steps": [{"text", "figures":
// {NAME: VALUE}}], "claims": [{"text", "holds"}]}, a figure without a value as null. Returns 0
// on success, 2 for bad arguments, an unknown lesson or a lesson file that cannot be used, 1 when
// a run fails.
namespace cliLesson {
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
}
