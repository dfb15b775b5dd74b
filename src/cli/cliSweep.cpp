/*
 * Turns the arguments of the two commands into one options record, prepares the household's state,
 * runs the requested study and formats its result as text or JSON. Both entry points go through
 * parse, so checking the arguments alone and running them accept the same input. The study is
 * either a comparison of Roth conversions, a map over one or two parameters, or a search for one
 * value. Its result is first gathered in a string and reaches `out` only after the files have been
 * written too, so a failure leaves no partial result there.
 */
#include "cli/cliSweep.h"

#include "cli/cliCommon.h"

#ifdef PELMORA_CLI_CHARTS
#include "cli/cliCharts.h"
#endif
#include "sim/results/resultsCsv.h"
#include "sim/runs/conversionComparison.h"
#include "sim/runs/sweep.h"
#include "utils/consoleSink.h"

#include <charconv>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

namespace cliSweep {
namespace {

using cliCommon::InputError;
using nlohmann::ordered_json;

// What either command prints without arguments or with --help.
constexpr const char* kHelp =
    "usage: pelmora-cli sweep --x PARAM:FROM:TO:STEP [--y PARAM:FROM:TO:STEP]\n"
    "                         [--historical | --paths N] [--seed N] [--scenario FILE]\n"
    "                         [--state FILE] [--json] [--csv-dir DIR] [--target PCT]\n"
    "                         [--png FILE [--size WIDTHxHEIGHT]]\n"
    "       pelmora-cli sweep --compare-conversions [--historical | --paths N] [--seed N]\n"
    "                         [--scenario FILE] [--state FILE] [--json]\n"
    "       pelmora-cli solve --for spending|withdrawal_pct|retirement_age|savings|ss_ages|\n"
    "                               conversion_bracket\n"
    "                         --target PCT [--historical | --paths N] [--seed N]\n"
    "                         [--scenario FILE] [--state FILE] [--json]\n"
    "       pelmora-cli sweep|solve --help\n"
    "\n"
    "sweep runs the household once for every value of one parameter, or every pair of\n"
    "values of two, and reports each cell's success rate (a success map). solve finds the\n"
    "highest spending or withdrawal rate, the earliest retirement age or the lowest\n"
    "starting savings whose success rate reaches the target, or the Social Security\n"
    "claiming ages (62 to 70) or the bracket Roth conversions fill (12, 22 or 24 %)\n"
    "with the highest success rate, among equals the highest median real spending (no\n"
    "--target needed).\n"
    "sweep --compare-conversions runs the household four times, with Roth conversions off\n"
    "and filling the 12, 22 and 24 % brackets between the plan's conversion ages, and\n"
    "reports for each the taxes over the run and the after-tax estate at its end (the\n"
    "summary run's expected path, pre-tax money at the heirs' rate), the success rate and\n"
    "the median real spending (over the market's paths).\n"
    "\n"
    "  --x PARAM:FROM:TO:STEP  the parameter across the map and its range, both ends\n"
    "                          included\n"
    "  --y PARAM:FROM:TO:STEP  a second parameter, up the map\n"
    "  --compare-conversions   compare Roth conversions instead of drawing a map\n"
    "  --for WHAT              what solve finds: spending, withdrawal_pct,\n"
    "                          retirement_age, savings, ss_ages or\n"
    "                          conversion_bracket\n"
    "  --target PCT            the success rate in percent that solve must reach, or\n"
    "                          whose contour the sweep's image draws (default 95)\n"
    "  --historical            run every historical window (the default)\n"
    "  --paths N               run N sampled paths per cell instead (1 to 100000)\n"
    "  --seed N                the seed of the sampled paths (default 1)\n"
    "  --scenario FILE         the household, as for a run\n"
    "  --state FILE            the state file, as for a run\n"
    "  --json                  print the results as one JSON object\n"
    "  --csv-dir DIR           also write success_map.csv into DIR (sweep)\n"
    "  --png FILE              also draw the map into a PNG image (sweep)\n"
    "  --size WxH              the size of that image in pixels\n"
    "  -h, --help              print this help and exit\n"
    "\n"
    "PARAM is withdrawal_pct, spending, stock_pct, retirement_age, years,\n"
    "fund_expense_pct, ss_age_husband, ss_age_wife, conversion_amount (Roth\n"
    "conversions of a fixed amount, dollars a year in today's money) or\n"
    "conversion_bracket (Roth conversions filling the 12, 22 or 24 % bracket; all\n"
    "three: conversion_bracket:12:24:10). Each option may be given once.\n";

// The optionals tell an option that was not given from one given with any value, which parse needs
// to find missing and conflicting arguments. The fields of the other command's own options stay
// empty, because parse refuses those options.
struct Options {
    std::string command;
    std::optional<sweep::Axis> x;
    std::optional<sweep::Axis> y;
    bool compare_conversions = false;
    std::optional<sweep::Target> target;
    // In percent. It stays empty without --target because what follows differs: a sweep's image
    // falls back to 95, while solve demands a value for the targets that have to reach one.
    std::optional<double> target_rate;
    sweep::Market market;
    // Set by --historical as well as by --paths. The market's own fields cannot show whether they
    // hold a default or a choice, so a second choice is caught with this flag.
    bool market_given = false;
    std::optional<std::string> scenario;
    std::optional<std::string> state;
    std::optional<std::string> csv_dir;
    std::optional<std::string> png;
    // Zero until --size is read; parse takes a positive width as the sign that the option was
    // given.
    int png_width = 0;
    int png_height = 0;
    bool json = false;
    bool help = false;
};

// from_chars skips no blanks, takes no plus sign and reports a number too large for an int as an
// error. It stops at the first character that does not fit, so the end must also be compared:
// "500x" yields 500 but leaves the x, and is refused.
int parse_paths(const std::string& text) {
    int paths = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), paths);
    if (error != std::errc{} || end != text.data() + text.size() || paths < 1 || paths > 100000) {
        throw InputError("--paths needs a whole number from 1 to 100000, got '" + text + "'");
    }
    return paths;
}

double parse_rate(const std::string& text) {
    double rate = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // The lower bound is written as a negation so that "nan", which from_chars accepts, is refused
    // as well: every ordered comparison with NaN is false, so `rate < 0.0` would let it through.
    // Infinity fails at the upper bound.
    if (error != std::errc{} || end != text.data() + text.size() || !(rate >= 0.0) ||
        rate > 100.0) {
        throw InputError("--target needs a success rate from 0 to 100 (percent), got '" + text +
                         "'");
    }
    return rate;
}

// `args` must not be empty, as its first entry names the command; a name other than "sweep" is
// handled as solve. The loop only collects values, and rules that involve several options are
// checked after it, so the order of the options does not matter for them.
Options parse(const std::vector<std::string>& args) {
    Options options;
    options.command = args.front();
    const bool sweeping = options.command == "sweep";
    // Without arguments, the command tells its options.
    options.help = args.size() == 1;
    for (cliCommon::Arguments arguments(args, 1); arguments.next();) {
        const std::string& arg = arguments.current();
        // Rethrows a malformed range as InputError with the option's name in front, as --x and --y
        // share this code and the message from parse_axis has to be tied to one of them.
        const auto axis = [&]() {
            const std::string& text = arguments.value();
            try {
                return sweep::parse_axis(text);
            } catch (const std::invalid_argument& e) {
                throw InputError(arg + " " + e.what());
            }
        };
        if (sweeping && arg == "--x") {
            options.x = axis();
        } else if (sweeping && arg == "--y") {
            options.y = axis();
        } else if (sweeping && arg == "--compare-conversions") {
            options.compare_conversions = true;
        } else if (sweeping && arg == "--csv-dir") {
            options.csv_dir = arguments.value();
        } else if (sweeping && arg == "--png") {
            options.png = arguments.value();
        } else if (sweeping && arg == "--size") {
            cliCommon::parse_size(arguments.value(), options.png_width, options.png_height);
        } else if (!sweeping && arg == "--for") {
            // The same conversion as for an axis: the name lookup reports failure with a standard
            // exception, and callers expect InputError for a bad argument.
            try {
                options.target = sweep::target_from_name(arguments.value());
            } catch (const std::invalid_argument& e) {
                throw InputError(std::string("--for: ") + e.what());
            }
        } else if (arg == "--target") {
            options.target_rate = parse_rate(arguments.value());
        } else if (arg == "--historical" || arg == "--paths") {
            // The two choices of market exclude each other and share one flag, so "--historical
            // --paths 500" fails at its second option, and so does the reverse order.
            if (options.market_given) {
                throw InputError("give either --historical or --paths N, once");
            }
            options.market_given = true;
            // Assigned for both options: --paths has to switch the historical market off, or its
            // number of paths would go unused.
            options.market.historical = arg == "--historical";
            if (arg == "--paths") {
                options.market.paths = parse_paths(arguments.value());
            }
        } else if (arg == "--seed") {
            options.market.seed = cliCommon::parse_seed(arguments.value());
        } else if (arg == "--scenario") {
            options.scenario = arguments.value();
        } else if (arg == "--state") {
            options.state = arguments.value();
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            throw InputError("unknown argument '" + arg + "' for " + options.command);
        }
    }
    // Help wins over missing or conflicting options, so "sweep --help" works without --x. An
    // unknown argument or a malformed value has already failed in the loop, even next to --help.
    if (options.help) {
        return options;
    }
    // Returns early because a comparison has no axes and would otherwise fail the demand for --x
    // below. The flag is set only for sweep, so solve never takes this branch.
    if (options.compare_conversions) {
        if (options.x || options.y || options.csv_dir || options.png || options.target_rate) {
            throw InputError("--compare-conversions takes no --x, --y, --target, --csv-dir or "
                             "--png");
        }
        return options;
    }
    if (sweeping && !options.x) {
        throw InputError("sweep needs --x PARAM:FROM:TO:STEP or --compare-conversions");
    }
    // The sizes of the axes multiply: 20 values across and 30 up give 600 cells, each with its own
    // run of the household. The limit is therefore put on the product, before anything is
    // simulated. Reading x is valid here because the check above has thrown without it.
    if (sweeping && options.y) {
        if (options.y->param == options.x->param) {
            throw InputError("--x and --y must vary different parameters");
        }
        const std::size_t cells = options.x->values.size() * options.y->values.size();
        if (cells > sweep::kMaxCells) {
            throw InputError(fmt::format("--x and --y give {} cells; at most {} are allowed", cells,
                                         sweep::kMaxCells));
        }
    }
    if (options.png_width > 0 && !options.png) {
        throw InputError("--size sets the size of the --png image; give --png FILE as well");
    }
#ifndef PELMORA_CLI_CHARTS
    // Refused while parsing, so that a build without charts fails at once instead of after a map
    // whose image it cannot draw.
    if (options.png) {
        throw InputError("--png needs the chart library, which this build of pelmora-cli does "
                         "not include");
    }
#endif
    if (!sweeping && !options.target) {
        throw InputError(
            "solve needs --for "
            "spending|withdrawal_pct|retirement_age|savings|ss_ages|conversion_bracket");
    }
    // Social Security ages and the conversion bracket are picked by the best success rate rather
    // than by reaching a given one, so these two targets may come without --target.
    if (!sweeping && !options.target_rate && options.target != sweep::Target::ss_ages &&
        options.target != sweep::Target::conversion_bracket) {
        throw InputError("solve needs --target PCT");
    }
    // Output paths come last, once the options agree with each other. The final argument is true
    // for the folder of --csv-dir and false for the file of --png.
    if (options.csv_dir) {
        cliCommon::check_output_path("--csv-dir", *options.csv_dir, true);
    }
    if (options.png) {
        cliCommon::check_output_path("--png", *options.png, false);
    }
    return options;
}

// ordered_json keeps its keys in the order of insertion, so the order written here is the order in
// the output.
ordered_json axis_json(const sweep::Axis& axis) {
    return ordered_json{{"param", sweep::param_name(axis.param)}, {"values", axis.values}};
}

// A part that does not apply is written as null instead of being left out: y for a map with one
// axis, paths for the historical market. Readers of the JSON thus find the same keys in each map.
ordered_json map_json(const sweep::Map& map, const sweep::Market& market) {
    ordered_json json;
    json["x"] = axis_json(map.x);
    json["y"] = map.y ? axis_json(*map.y) : ordered_json(nullptr);
    json["market"] = market.historical ? ordered_json("historical") : ordered_json("sampled");
    json["paths"] = market.historical ? ordered_json(nullptr) : ordered_json(market.paths);
    ordered_json cells = ordered_json::array();
    // The cells are optionals but are read without a test, here and in map_text, so both need a
    // map in which each cell has been filled.
    for (const std::optional<sweep::Cell>& cell : map.cells) {
        cells.push_back({{"x", cell->x},
                         {"y", cell->y ? ordered_json(*cell->y) : ordered_json(nullptr)},
                         {"success_rate", cell->success_rate},
                         {"median_final_total_assets", cell->median_final_total_assets},
                         {"p10_final_total_assets", cell->p10_final_total_assets},
                         {"median_lowest_total_assets", cell->median_lowest_total_assets}});
    }
    json["cells"] = std::move(cells);
    return json;
}

// The header and the rows repeat the same column widths (14, 14, 10, 16, 16), so a change to one
// needs the same change in the other. With one axis the second column stays, but blank. Success
// rates are rounded to one decimal, 87.46 showing as 87.5, while map_json passes the number on
// unrounded. The median lowest assets appear in the JSON but not in this table.
std::string map_text(const sweep::Map& map) {
    std::string text =
        fmt::format("{:>14} {:>14} {:>10} {:>16} {:>16}\n", sweep::param_name(map.x.param),
                    map.y ? sweep::param_name(map.y->param) : "", "success %", "median final",
                    "10th pct final");
    for (const std::optional<sweep::Cell>& cell : map.cells) {
        text += fmt::format("{:>14} {:>14} {:>10.1f} {:>16} {:>16}\n", cell->x,
                            cell->y ? fmt::format("{}", *cell->y) : "", cell->success_rate,
                            cliCommon::dollars(cell->median_final_total_assets),
                            cliCommon::dollars(cell->p10_final_total_assets));
    }
    return text;
}

// Describes the market in the same form as map_json, with null paths for the historical one, so
// that both kinds of output can be read alike.
ordered_json comparison_json(const conversionComparison::Comparison& comparison,
                             const sweep::Market& market) {
    ordered_json json;
    json["compare"] = "roth_conversions";
    json["market"] = market.historical ? ordered_json("historical") : ordered_json("sampled");
    json["paths"] = market.historical ? ordered_json(nullptr) : ordered_json(market.paths);
    json["from_age"] = comparison.from_age;
    json["to_age"] = comparison.to_age;
    ordered_json rows = ordered_json::array();
    // bracket_pct is null in a row that fills no bracket; the label is present in each row, so it
    // can serve as the row's name.
    for (const conversionComparison::Row& row : comparison.rows) {
        rows.push_back({{"conversions", conversionComparison::row_label(row)},
                        {"bracket_pct",
                         row.bracket_pct ? ordered_json(*row.bracket_pct) : ordered_json(nullptr)},
                        {"lifetime_conversions", row.lifetime_conversions},
                        {"lifetime_taxes", row.lifetime_taxes},
                        {"final_after_tax_estate", row.estate},
                        {"success_rate", row.success_rate},
                        {"median_real_spending", row.median_real_spending}});
    }
    json["rows"] = std::move(rows);
    return json;
}

// Labels are aligned left and figures right, with an empty heading above the labels. As in
// map_text, the widths of header and rows have to be changed together.
std::string comparison_text(const conversionComparison::Comparison& comparison) {
    std::string text =
        fmt::format("Roth conversions from age {} to {}\n", comparison.from_age, comparison.to_age);
    text += fmt::format("{:<10} {:>14} {:>14} {:>16} {:>10} {:>16}\n", "", "converted",
                        "lifetime taxes", "after-tax estate", "success %", "median spending");
    for (const conversionComparison::Row& row : comparison.rows) {
        text += fmt::format("{:<10} {:>14} {:>14} {:>16} {:>10.1f} {:>16}\n",
                            conversionComparison::row_label(row),
                            cliCommon::dollars(row.lifetime_conversions),
                            cliCommon::dollars(row.lifetime_taxes), cliCommon::dollars(row.estate),
                            row.success_rate, cliCommon::dollars(row.median_real_spending));
    }
    return text;
}

} // namespace

// The parsed options are dropped; what counts is whether parse throws.
void check_arguments(const std::vector<std::string>& args) {
    parse(args);
}

// The exit status follows from the stage that fails: 2 while parsing or preparing the state, 1
// while loading the charts or running the study. This is why the stages have separate try blocks.
// `args` must hold at least the command's name, which the usage line reads too.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    try {
        options = parse(args);
    } catch (const std::exception& e) {
        return cliCommon::usage_error(err, e.what(), "pelmora-cli " + args.front() + " --help");
    }
    if (options.help) {
        out << kHelp;
        return 0;
    }
#ifdef PELMORA_CLI_CHARTS
    // Two kinds of emptiness are kept apart: an empty optional ends the command with status 1,
    // while a null plugin inside it just means that no image is drawn. Loading comes before the
    // simulation, so a failure here does not cost a whole run.
    const std::optional<const cliCharts::Plugin*> loaded =
        cliCharts::load_when(options.png.has_value(), "--png", err);
    if (!loaded) {
        return 1;
    }
    const cliCharts::Plugin* const charts = *loaded;
#endif
    // Declared outside the try block because the study needs it later, and filled inside so that
    // bad input files end with status 2. An optional allows it to exist before it has a value.
    std::optional<ApplicationState> state;
    try {
        // The redirection is bound to this block, so the study below sets up its own.
        const consoleSink::Use console(options.json ? err : out);
        state = cliCommon::prepared_state(options.scenario, options.state);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 2;
    }
    std::string output;
    try {
        const consoleSink::Use console(options.json ? err : out);
        if (options.compare_conversions) {
            const conversionComparison::Comparison comparison =
                conversionComparison::compare(*state, options.market);
            // dump(2) indents by two spaces and ends without a newline, so one is added; the text
            // form already ends each row with its own.
            output = options.json ? comparison_json(comparison, options.market).dump(2) + "\n"
                                  : comparison_text(comparison);
        } else if (options.command == "sweep") {
            const sweep::Map map = sweep::run_map(*state, *options.x, options.y, options.market);
            // The CSV file is written before the image is drawn. If drawing then fails, the
            // command returns 1 but the CSV file stays on disk.
            if (options.csv_dir) {
                resultsCsv::write_csv_file(*options.csv_dir, "success_map", sweep::map_csv(map));
            }
#ifdef PELMORA_CLI_CHARTS
            if (charts != nullptr) {
                // parse has only checked the path. Folders are made after the map has been
                // computed, so a map that fails to run leaves none behind for the image.
                cliCommon::make_parent_folders(*options.png);
                std::optional<cliCharts::PlanMark> plan;
                // The plan is marked only if it has a current value on each axis drawn: with one
                // axis px is enough and py stays empty, with two both are needed. Otherwise the
                // chart gets no mark.
                const std::optional<double> px = sweep::current_value(*state, map.x.param);
                const std::optional<double> py =
                    map.y ? sweep::current_value(*state, map.y->param) : std::nullopt;
                if (px && (!map.y || py)) {
                    plan = cliCharts::PlanMark{*px, py};
                }
                // The target sets the contour, 95 percent when none was given. A width and height
                // of 0 pass on that there was no --size.
                charts->write_success_map_png(
                    map, options.target_rate.value_or(95.0), plan,
                    options.market.historical
                        ? "Historical"
                        : fmt::format("Sampled ({} paths)", options.market.paths),
                    *options.png, options.png_width, options.png_height);
            }
#endif
            output = options.json ? map_json(map, options.market).dump(2) + "\n" : map_text(map);
        } else {
            // The rate falls back to 0.0 only for the two targets that parse lets through without
            // --target.
            const sweep::Solution solution = sweep::solve(
                *state, *options.target, options.target_rate.value_or(0.0), options.market);
            if (options.json) {
                // The shape of the value depends on the target: null when the solver returns none,
                // an object for ss_ages, for example husband 67 and wife 70, and a plain number
                // otherwise. The wife's entry is null when there is no second age.
                ordered_json value =
                    solution.value ? ordered_json(*solution.value) : ordered_json(nullptr);
                if (solution.target == sweep::Target::ss_ages && solution.value) {
                    value = {{"husband", *solution.value},
                             {"wife", solution.second_ss_age ? ordered_json(*solution.second_ss_age)
                                                             : ordered_json(nullptr)}};
                }
                // The target is written only if the user gave one and is null otherwise, so the
                // 0.0 passed to the solver does not show up as a requested rate.
                output =
                    ordered_json{{"for", sweep::target_name(solution.target)},
                                 {"target", options.target_rate ? ordered_json(solution.target_rate)
                                                                : ordered_json(nullptr)},
                                 {"value", value},
                                 {"success_rate", solution.success_rate},
                                 {"monotone", solution.monotone}}
                        .dump(2) +
                    "\n";
            } else {
                output = sweep::describe(solution, options.market) + "\n";
            }
        }
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 1;
    }
    out << output;
    return 0;
}

} // namespace cliSweep
