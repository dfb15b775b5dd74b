#pragma once

#include "sim/config/applicationState.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// What the command-line runner's commands share: the household they start from, argument
// parsing and the console.
namespace cliCommon {

// Bad arguments or input files: exit status 2.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes "error: <message>" and a line pointing at the command's help (`help`, such as
// "pelmora-cli --help") to `err`; returns exit status 2.
int usage_error(std::ostream& err, const std::string& message, const std::string& help);

// Walks a command's arguments, from the one after the command's name: each option may be given
// once ("-h" counts as "--help"), so that no value silently replaces another, and an option that
// takes a value takes the argument after it.
//
//     for (cliCommon::Arguments arguments(args, 1); arguments.next();) {
//         const std::string& arg = arguments.current();
//         if (arg == "--pdf") { pdf = arguments.value(); } ...
//     }
class Arguments {
public:
    Arguments(const std::vector<std::string>& args, std::size_t first);

    // Moves to the next argument; false after the last. Fails with InputError naming an option
    // (an argument starting with '-') that was given before.
    bool next();
    const std::string& current() const;
    // The argument after the current option, which it then skips; fails with InputError
    // "<option> needs a value" when there is none.
    const std::string& value();

private:
    const std::vector<std::string>& args_;
    std::size_t at_;
    std::set<std::string> given_;
};

// A --seed value: a whole number from 0 to 2^64 - 1.
std::uint64_t parse_seed(const std::string& text);

// A --size value "WIDTHxHEIGHT" in pixels, each from 1 to 20000, into `width` and `height`.
void parse_size(const std::string& text, int& width, int& height);

// Refuses, with InputError naming the option, the path and the reason, an output the command
// could not write: a CSV folder (`folder` true) or an image file whose path is empty or leads
// through something that is not a folder, an existing target of the other kind, or a nearest
// existing folder without write permission. Nothing is made here: the missing folders are made
// when the output is written (make_parent_folders for a file).
void check_output_path(const std::string& option, const std::string& path, bool folder);

// Makes the missing folders above the file `path`; fails with std::runtime_error naming the
// folder and the reason.
void make_parent_folders(const std::string& path);

// The state a command starts from: the default household in "Advanced" mode, then the scenario
// file, then the state file. A state file holds any of "mode", "market", "simulation_settings"
// and "simulation_controls", with keys, values and units as the application state holds them,
// and only the values the editors would store and a run would accept (check_editor_limits,
// check_run_limits); it is checked whole, so a rejected file changes nothing. The scenario's
// settings are held to the run's limits as well. Unreadable or refused files fail with
// InputError giving the reason (a missing file, a folder, the JSON parser's message) or naming
// the file and the key it refuses; nothing is written to the console.
ApplicationState prepared_state(const std::optional<std::string>& scenario,
                                const std::optional<std::string>& state_file);

// "$1,234" or "-$1,234".
std::string dollars(double value);

} // namespace cliCommon
