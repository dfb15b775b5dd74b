/*
 * Holds the steps the commands have in common: walking arguments, parsing values, checking output
 * paths before any work is done, and building the household a run starts from. Problems with the
 * user's input are thrown as InputError, which the commands turn into exit status 2, often through
 * usage_error. The starting state is built in layers, defaults first, then the scenario, then the
 * state file, so a later layer overrides an earlier one. Each file's result is checked against the
 * run limits before the next layer is applied.
 */
#include "cli/cliCommon.h"

#include "sim/config/scenarioFile.h"
#include "utils/io_utils.h"
#include "utils/textFormat.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <system_error>
#include <unistd.h>

namespace cliCommon {
namespace {

// Reading and parsing have separate handlers because the reader's message is passed on as it is,
// while a parser's message gets the path put in front. Both come out as InputError.
nlohmann::ordered_json read_json_file(const std::string& path) {
    std::string text;
    try {
        text = io_utils::read_data_file(path);
    } catch (const std::exception& e) {
        throw InputError(e.what());
    }
    try {
        return io_utils::parse_json_text(text);
    } catch (const std::exception& e) {
        throw InputError("cannot read " + path + " as JSON: " + e.what());
    }
}

// The limits of a run on the state's groups (check_run_limits), for the file they came from.
void check_run_limits_of(const ApplicationState& state, const std::string& path) {
    // The checks throw on the first value out of range, so one message names one problem. The path
    // is added here because the checks see values and not the file they came from.
    try {
        check_run_limits(state.market);
        check_run_limits(state.simulation_settings);
        check_run_limits(state.simulation_controls);
    } catch (const std::exception& e) {
        throw InputError(path + ": " + e.what());
    }
}

// A state file: any of "mode", "market", "simulation_settings" and "simulation_controls", with
// keys, values and units as the application state holds them, and only the values the editors
// would store (a text among its menu's choices, no negative count or rate) and a run would
// accept. The whole file is checked against a copy, so a rejected file changes nothing.
void apply_state_file(ApplicationState& state, const std::string& path) {
    const nlohmann::ordered_json file = read_json_file(path);
    if (!file.is_object()) {
        throw InputError(path + ": the state file must hold a JSON object");
    }
    // Keys are applied to this copy in the order of the file. If the third key is refused, the
    // first two have changed the copy and not the caller's state.
    ApplicationState updated = state;
    try {
        for (const auto& [key, value] : file.items()) {
            if (key == "mode") {
                if (!value.is_string() || (value != "Basic" && value != "Advanced")) {
                    throw std::invalid_argument("mode must be \"Basic\" or \"Advanced\"");
                }
                updated.mode = value.get<std::string>();
            } else if (key == "market") {
                apply_json(updated.market, value);
                check_editor_limits(updated.market);
            } else if (key == "simulation_settings") {
                apply_json(updated.simulation_settings, value);
                check_editor_limits(updated.simulation_settings);
            } else if (key == "simulation_controls") {
                apply_json(updated.simulation_controls, value);
                check_editor_limits(updated.simulation_controls);
            } else {
                // An unknown key is refused rather than skipped, so a misspelt "markets" stops the
                // command instead of leaving the defaults in place unnoticed.
                throw std::invalid_argument("unknown state key: " + key);
            }
        }
    } catch (const std::exception& e) {
        throw InputError(path + ": " + e.what());
    }
    check_run_limits_of(updated, path);
    // Reached only when every key and the run limits have passed; moving this up would let a
    // refused file change the state.
    state = std::move(updated);
}

} // namespace

int usage_error(std::ostream& err, const std::string& message, const std::string& help) {
    // Returns the exit status so that a command can write the message and leave in one statement.
    err << "error: " << message << "\nTry '" << help << "' for more information.\n";
    return 2;
}

// The position starts one before the first argument because next() advances before it reads. With
// first = 0 the unsigned subtraction wraps to the largest size_t, and the first ++ brings it back
// to 0. The argument list is held by reference and must outlive this object.
Arguments::Arguments(const std::vector<std::string>& args, std::size_t first)
    : args_(args)
    , at_(first - 1) {}

bool Arguments::next() {
    if (++at_ >= args_.size()) {
        return false;
    }
    const std::string& arg = args_[at_];
    // insert reports false for a name already in the set. Storing "-h" as "--help" makes "-h
    // --help" a repeat too. Words that value() has skipped do not come through here, so an
    // option's value may equal an option given earlier.
    if (arg.starts_with("-") && !given_.insert(arg == "-h" ? "--help" : arg).second) {
        throw InputError(arg + " is given more than once");
    }
    return true;
}

const std::string& Arguments::current() const {
    return args_[at_];
}

const std::string& Arguments::value() {
    if (at_ + 1 >= args_.size()) {
        throw InputError(args_[at_] + " needs a value");
    }
    // The next argument is taken whatever it looks like: in "--png --json" the image path is
    // "--json", and the JSON option is not set.
    return args_[++at_];
}

std::uint64_t parse_seed(const std::string& text) {
    std::uint64_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    // from_chars stops at the first character it cannot use, so the end must be compared as well:
    // "12x" parses as 12 but stops before the x. An empty text, "-1" and 18446744073709551616 give
    // an error code.
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw InputError("--seed needs a whole number from 0 to 18446744073709551615, got '" +
                         text + "'");
    }
    return seed;
}

std::string dollars(double value) {
    // Infinity and NaN have no digits to group, so they are printed as they are, without a dollar
    // sign.
    if (!std::isfinite(value)) {
        return fmt::format("{}", value);
    }
    const std::string grouped = textFormat::grouped_whole_number(value);
    // The sign goes in front of the dollar sign: "-1,234" becomes "-$1,234".
    return grouped.starts_with('-') ? "-$" + grouped.substr(1) : "$" + grouped;
}

void parse_size(const std::string& text, int& width, int& height) {
    // Accepts a range only if all of it is one number from 1 to 20000; an empty range, as in
    // "x600", fails in from_chars.
    const auto whole = [&](const char* first, const char* last, int& value) {
        const auto [end, error] = std::from_chars(first, last, value);
        return error == std::errc{} && end == last && value >= 1 && value <= 20000;
    };
    // The split is at the first x, so "800x600x2" leaves "600x2" for the height, which is refused
    // because parsing stops at the second x. A failing height can leave width already set, so the
    // results count only when nothing is thrown.
    const std::size_t x = text.find('x');
    if (x == std::string::npos || !whole(text.data(), text.data() + x, width) ||
        !whole(text.data() + x + 1, text.data() + text.size(), height)) {
        throw InputError("--size must be WIDTHxHEIGHT in pixels (each 1 to 20000), got '" + text +
                         "'");
    }
}

void check_output_path(const std::string& option, const std::string& path, bool folder) {
    namespace fs = std::filesystem;
    const auto refuse = [&](const std::string& reason) {
        throw InputError(fmt::format("{} {}: {}", option, textFormat::quoted(path), reason));
    };
    if (path.empty()) {
        throw InputError(option + " needs a path, got an empty one");
    }
    // Normalising works on the text alone: "out/../a.png" becomes "a.png", even if no folder "out"
    // exists.
    const fs::path target = fs::path(path).lexically_normal();
    // The nearest path at or above the target that exists; the working folder for a relative
    // path none of whose folders exists.
    std::error_code error;
    fs::path existing = target;
    // With only "a" present, "a/b/c.png" is shortened to "a/b" and then to "a". A relative path
    // with no existing part ends up empty, which stops the loop.
    while (!existing.empty() && !fs::exists(fs::status(existing, error))) {
        existing = existing.parent_path();
    }
    if (existing.empty()) {
        existing = ".";
    }
    const bool is_folder = fs::is_directory(fs::status(existing, error));
    // Equality means the target itself exists, so its kind must fit. Otherwise the nearest
    // existing entry has to be a folder in which the rest can be made.
    if (existing == target) {
        if (folder && !is_folder) {
            refuse("not a folder");
        }
        if (!folder && is_folder) {
            refuse("a folder, not a file");
        }
    } else if (!is_folder) {
        refuse(fmt::format("{} is not a folder", textFormat::quoted(existing.string())));
    }
    // An image is replaced in place; a folder takes new entries.
    const bool image = existing == target && !folder;
    // Adding an entry to a folder takes both write and search permission, while overwriting a file
    // takes write permission on the file. errno is read straight afterwards, before another call
    // can change it.
    if (::access(existing.c_str(), image ? W_OK : W_OK | X_OK) != 0) {
        const std::string reason = std::generic_category().message(errno);
        refuse(existing == target ? reason
                                  : fmt::format("cannot write into {}: {}",
                                                textFormat::quoted(existing.string()), reason));
    }
}

void make_parent_folders(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    // A bare file name such as "a.png" has no parent folder, so there is nothing to make. Folders
    // that already exist are no error.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    if (error) {
        throw std::runtime_error(fmt::format("Cannot create the folder {}: {}",
                                             textFormat::quoted(folder.string()), error.message()));
    }
}

ApplicationState prepared_state(const std::optional<std::string>& scenario,
                                const std::optional<std::string>& state_file) {
    const std::optional<nlohmann::ordered_json> market = io_utils::load_market_data();
    if (!market) {
        throw InputError("the market dataset \"25_year_data\" is not available");
    }
    ApplicationState state = default_application_state(*market);
    state.mode = "Advanced";
    if (scenario) {
        // Read here rather than by the program's loader, which tells the reason on the console.
        const nlohmann::ordered_json file = read_json_file(*scenario);
        try {
            apply_scenario_json(state, file);
        } catch (const std::exception& e) {
            throw InputError(*scenario + ": " + e.what());
        }
        // Checked before the state file is applied, so that a value out of range is reported under
        // the scenario's name and not the state file's.
        check_run_limits_of(state, *scenario);
    }
    if (state_file) {
        apply_state_file(state, *state_file);
    }
    return state;
}

} // namespace cliCommon
