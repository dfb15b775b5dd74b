/*
 * Turns a command line into one simulation run and its printed, CSV and image results. run_cli
 * hands the command words sweep, solve, report and lesson to their own functions and otherwise
 * parses options, loads the drawing plugin if needed, prepares the state, builds a request and
 * runs it. The run calls back into CliPresenter, which formats the result and keeps it as a string
 * that run_cli prints after success. A ledger is replayed from a copy of the random stream, so
 * that copy must be taken before the run draws from it.
 */
#include "cli/cliRunner.h"

#include "cli/cliCommon.h"
#include "cli/cliLesson.h"
#include "cli/cliSweep.h"

#ifdef PELMORA_CLI_CHARTS
#include "cli/cliCharts.h"
#endif

#include "sim/config/applicationState.h"
#include "sim/config/scenarioFile.h"
#include "sim/results/pathLedger.h"
#include "sim/results/pathOutcomes.h"
#include "sim/results/resultsCsv.h"
#include "sim/results/resultsPresenter.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/sweep.h"
#include "utils/consoleSink.h"
#include "utils/io_utils.h"
#include "utils/randomStream.h"
#include "utils/textFormat.h"
#include "utils/version.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace {

using cliCommon::dollars;
using cliCommon::InputError;
using cliCommon::parse_seed;
using nlohmann::ordered_json;

// Larger runs leave "paths_detail" out of the JSON entirely; a run of exactly 10000 paths still
// has it.
constexpr std::size_t kMaxPathsInDetail = 10000;

// Printed together with kHelp for --help. Argument errors point to the help command instead of
// repeating this text.
constexpr const char* kUsage =
    "usage: pelmora-cli [--scenario FILE] [--state FILE]\n"
    "                   [--run portfolio|cashflow|summary|operating_balance|windows]\n"
    "                   [--csv-dir DIR] [--seed N] [--json] [--ledger N]\n"
    "                   [--png FILE [--size WIDTHxHEIGHT]]\n"
    "       pelmora-cli sweep --x PARAM:FROM:TO:STEP [--y PARAM:FROM:TO:STEP] [...]\n"
    "       pelmora-cli solve --for TARGET --target PCT [...]\n"
    "       pelmora-cli report --pdf FILE [--scenario FILE] [--state FILE]\n"
    "       pelmora-cli lesson --list | NAME [--json]\n"
    "       pelmora-cli --help | --version\n";

// What --help prints after the usage.
constexpr const char* kHelp =
    "\n"
    "Runs one Pelmora household-finance simulation without a display and prints a short\n"
    "summary of its results (or, with --json, one JSON object).\n"
    "\n"
    "  --scenario FILE    a household saved by the desktop program or an example file;\n"
    "                     without it the default couple is used\n"
    "  --state FILE       a JSON object with any of \"mode\", \"market\",\n"
    "                     \"simulation_settings\" and \"simulation_controls\"\n"
    "  --run TYPE         portfolio (the default), cashflow, summary, operating_balance or\n"
    "                     windows (every historical window, reported one by one)\n"
    "  --csv-dir DIR      also write the run's CSV file into DIR\n"
    "  --seed N           make a sampled run repeatable\n"
    "  --json             print the results as one JSON object\n"
    "  --ledger N         also tell one path year by year: with --run windows, the window\n"
    "                     starting in year N; with a multi-path --run portfolio, path N\n"
    "                     (from 1); written to ledger.csv with --csv-dir\n"
    "  --png FILE         also draw the run's chart into a PNG image\n"
    "  --size WxH         the size of that image in pixels\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "The sweep command runs the household over a grid of one or two changed parameters\n"
    "(a success map); the solve command finds the spending, withdrawal rate, retirement\n"
    "age or starting savings that reaches a target success rate. Run either without\n"
    "arguments, or with --help, to see its options. The report command writes the plan,\n"
    "its results and charts as a PDF file (pelmora-cli report --help). The lesson command\n"
    "prints a lesson with its numbers computed now (pelmora-cli lesson --help).\n"
    "\n"
    "Each option may be given once. Exit status: 0 on success, 1 when the simulation fails,\n"
    "2 for bad arguments or input files. See pelmora-cli(1) for the details.\n";

// The command named in the hint under an argument error of a plain run.
constexpr const char* kHelpCommand = "pelmora-cli --help";

constexpr const char* kReportUsage =
    "usage: pelmora-cli report --pdf FILE [--scenario FILE] [--state FILE]\n";

constexpr const char* kReportHelp =
    "\n"
    "Runs the household over the historical windows, over sampled paths (seed 1) and on\n"
    "the mean returns, and writes a report of a few pages as a PDF file: the plan as\n"
    "entered, the headline results, the charts, the expected run year by year, the ledger\n"
    "of the worst historical window, and the method and data behind them. A run that\n"
    "fails is named in the report with its reason. The file is replaced only once the\n"
    "report is complete.\n"
    "\n"
    "  --pdf FILE         the report file; missing folders are made\n"
    "  --scenario FILE    the household, as for a run; without it the default couple\n"
    "  --state FILE       settings, as for a run\n"
    "  -h, --help         print this help and exit\n"
    "\n"
    "Exit status: 0 when the report is written, 1 when it cannot be written, 2 for bad\n"
    "arguments or input files.\n";

constexpr const char* kReportHelpCommand = "pelmora-cli report --help";

// Pairs the word accepted after --run with the simulation type the core is asked for. Two words
// may share a type, so code that must tell windows from portfolio compares the run name and not
// sim_type.
struct RunType {
    const char* name;
    const char* sim_type;
};
// "windows" is the portfolio run over every historical window, reported window by window.
constexpr RunType kRunTypes[] = {{"portfolio", "portfolio_sim"},
                                 {"cashflow", "cashflow_sim"},
                                 {"summary", "summary_sim"},
                                 {"operating_balance", "operating_balance_sim"},
                                 {"windows", "portfolio_sim"}};

// run and sim_type are set together by --run, and their defaults describe the same portfolio run.
// An empty optional means that the option was not given.
struct CliOptions {
    std::optional<std::string> scenario;
    std::optional<std::string> state;
    std::string run = "portfolio";
    std::string sim_type = "portfolio_sim";
    std::optional<std::string> csv_dir;
    std::optional<std::uint64_t> seed;
    std::optional<int> ledger; // a window's start year or a path number from 1
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> png;
    int png_width = 0; // 0: the chart's own figure size
    int png_height = 0;
};

// A --ledger value: a whole number from 1.
int parse_ledger(const std::string& text) {
    int value = 0;
    // "-3" parses as an int and is refused by the lower limit, "12a" stops early, and a number too
    // large for int gives an error code. Later code relies on the value being at least 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) {
        throw InputError("--ledger must be a start year or a path number from 1, got '" + text +
                         "'");
    }
    return value;
}

// Each value is checked as it is read, and rules between options wait until the loop is done, so
// "--size 800x600 --png a.png" works in either order. The rules hold beside --help as well.
CliOptions parse_arguments(const std::vector<std::string>& args) {
    CliOptions options;
    // Starts at 0 because a plain run has no command word in front of its options.
    for (cliCommon::Arguments arguments(args, 0); arguments.next();) {
        const std::string& arg = arguments.current();
        if (arg == "--scenario") {
            options.scenario = arguments.value();
        } else if (arg == "--state") {
            options.state = arguments.value();
        } else if (arg == "--run") {
            options.run = arguments.value();
            // Searches for the typed word in kRunTypes, so a type added there is accepted here at
            // once; the wording of the error below lists the types by hand.
            const auto* found =
                std::find_if(std::begin(kRunTypes), std::end(kRunTypes),
                             [&](const RunType& t) { return options.run == t.name; });
            if (found == std::end(kRunTypes)) {
                throw InputError("--run must be portfolio, cashflow, summary, "
                                 "operating_balance or windows, got '" +
                                 options.run + "'");
            }
            options.sim_type = found->sim_type;
        } else if (arg == "--csv-dir") {
            options.csv_dir = arguments.value();
        } else if (arg == "--seed") {
            options.seed = parse_seed(arguments.value());
        } else if (arg == "--ledger") {
            options.ledger = parse_ledger(arguments.value());
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--png") {
            options.png = arguments.value();
        } else if (arg == "--size") {
            cliCommon::parse_size(arguments.value(), options.png_width, options.png_height);
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            throw InputError("unknown argument '" + arg + "'");
        }
    }
    // parse_size accepts nothing below 1, so a width above 0 proves that --size was given.
    if (options.png_width > 0 && !options.png) {
        throw InputError("--size sets the size of the --png image; give --png FILE as well");
    }
    // A first check on the run's name alone. Whether a portfolio run really has several paths
    // depends on the state, so run_cli checks that once the request is built.
    if (options.ledger && options.run != "windows" && options.run != "portfolio") {
        throw InputError("--ledger follows one path of a multi-path run: use it with --run "
                         "windows (a start year) or --run portfolio (a path number)");
    }
    if (options.png) {
#ifndef PELMORA_CLI_CHARTS
        // Without the chart library the option is refused as a bad argument, before any file is
        // read.
        throw InputError("--png needs the chart library, which this build of pelmora-cli does "
                         "not include");
#endif
        if (options.sim_type == "summary_sim") {
            throw InputError("--png draws the run's chart, and the summary run has none; use "
                             "--run portfolio, cashflow or operating_balance");
        }
        // An output path that cannot be written is refused here, before the simulation starts, and
        // nothing is created yet.
        cliCommon::check_output_path("--png", *options.png, false);
    }
    if (options.csv_dir) {
        cliCommon::check_output_path("--csv-dir", *options.csv_dir, true);
    }
    return options;
}

ordered_json series_json(const std::vector<double>& values) {
    return ordered_json(values);
}

// Describes the first path alone. Its total assets come from row 0 of the matrix of all paths,
// which must be present in the result because the pointer is followed unchecked.
ordered_json core_path0_json(const PipelineResult& result) {
    const CoreResults& core = result.core;
    const YearlyMatrix& totals = *result.portfolio_plot_data.raw_total_assets;
    const auto row0 = totals.row(0);
    ordered_json json;
    json["year"] = core.year;
    json["total_assets"] = std::vector<double>(row0.begin(), row0.end());
    // The table pairs each JSON key with a pointer to a member of CoreResults, so a series added
    // to the table appears in the output without a change here.
    for (const auto& entry : CoreResults::path0_series) {
        json[entry.key] = series_json(core.*entry.member);
    }
    ordered_json by_class;
    // Key k names series k, so both lists must keep the same order.
    for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
        by_class[IncomeByClass::keys[k]] = series_json(core.breakdown_by_class[k]);
    }
    json["breakdown_by_class"] = std::move(by_class);
    return json;
}

// Writes an absent year as null so that readers find the key in every object.
ordered_json year_or_null(const std::optional<int>& year) {
    return year ? ordered_json(*year) : ordered_json(nullptr);
}

// The outcome fields a path or window reports.
void add_outcome(ordered_json& json, const DatedOutcome& d) {
    json["failed"] = d.outcome.failed;
    json["first_shortfall_year"] = year_or_null(d.first_shortfall_year);
    json["final_total_assets"] = d.outcome.final_total_assets;
    json["lowest_total_assets"] = d.outcome.lowest_total_assets;
    json["lowest_total_assets_year"] = d.lowest_total_assets_year;
    // total_taxes decides for both totals, so total_withdrawals must be set whenever it is.
    // Without them the two keys are left out and not written as null.
    if (d.total_taxes) {
        json["total_taxes"] = *d.total_taxes;
        json["total_withdrawals"] = *d.total_withdrawals;
    }
}

std::vector<DatedOutcome> dated(const PipelineResult& result) {
    // The outcomes are worked out from the raw matrix, and the first year of the run turns offsets
    // into calendar years. Entry i belongs to path i, which windows_text relies on.
    return dated_outcomes(path_outcomes(*result.portfolio_plot_data.raw_total_assets), result.core,
                          static_cast<int>(result.core.year[0]));
}

ordered_json paths_detail_json(const PipelineResult& result) {
    ordered_json paths = ordered_json::array();
    for (const DatedOutcome& d : dated(result)) {
        ordered_json path;
        add_outcome(path, d);
        // Only paths that replay a historical window have these years; for other paths the two
        // keys are absent.
        if (d.window_start_year) {
            path["historical_window_start_year"] = *d.window_start_year;
            path["historical_window_end_year"] = *d.window_end_year;
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// How the money and the lives compared; every member null while everyone lives through the
// horizon, the median age at the last death null while an age is not entered.
ordered_json lifetimes_json(const std::optional<LifetimeMeasures>& lifetimes) {
    ordered_json json;
    if (!lifetimes) {
        // These four keys are always in the object. "someone_alive_pct" and "money_left_pct" are
        // added only when there are measures to report.
        for (const char* key : {"success_while_alive_pct", "someone_alive_at_horizon_pct",
                                "median_age_at_last_death", "survivor_first_year_tax_change"}) {
            json[key] = nullptr;
        }
        return json;
    }
    // Two of the measures can be absent even when the others exist, so each is turned into a value
    // or null by itself.
    const auto or_null = [](const std::optional<double>& value) {
        return value ? ordered_json(*value) : ordered_json(nullptr);
    };
    json["success_while_alive_pct"] = lifetimes->success_while_alive_pct;
    json["someone_alive_at_horizon_pct"] = lifetimes->someone_alive_at_horizon_pct;
    json["median_age_at_last_death"] = or_null(lifetimes->median_age_at_last_death);
    json["survivor_first_year_tax_change"] = or_null(lifetimes->path0_survivor_tax_change);
    json["someone_alive_pct"] = lifetimes->someone_alive_pct;
    json["money_left_pct"] = lifetimes->money_left_pct;
    return json;
}

// The lifespan measures as lines of the text output; nothing while everyone lives through the
// horizon.
std::string lifetimes_text(const std::optional<LifetimeMeasures>& lifetimes) {
    if (!lifetimes) {
        // An empty string lets the callers append the result without a test of their own.
        return {};
    }
    std::string text =
        fmt::format("Money lasted as long as anyone lived: {:.1f} % of paths\n"
                    "Someone alive at the end of the horizon: {:.1f} % of paths\n",
                    lifetimes->success_while_alive_pct, lifetimes->someone_alive_at_horizon_pct);
    if (lifetimes->median_age_at_last_death) {
        text += fmt::format("Median age at the last death: {:.1f}\n",
                            *lifetimes->median_age_at_last_death);
    }
    return text;
}

// Expects the result of a run over historical windows, since the window years are read without a
// check. run_cli sees to that by switching the state to the historical market for --run windows.
ordered_json windows_json(const PipelineResult& result) {
    ordered_json json;
    json["run"] = "windows";
    json["success_rate"] =
        success_rate(path_outcomes(*result.portfolio_plot_data.raw_total_assets));
    ordered_json windows = ordered_json::array();
    for (const DatedOutcome& d : dated(result)) {
        ordered_json window;
        window["start_year"] = *d.window_start_year;
        window["end_year"] = *d.window_end_year;
        add_outcome(window, d);
        // The year in history whose returns the household met when it ran short, as opposed to the
        // calendar year of the plan that add_outcome writes. It is null when the window lasted.
        window["first_shortfall_history_year"] = year_or_null(d.first_shortfall_history_year);
        windows.push_back(std::move(window));
    }
    json["windows"] = std::move(windows);
    json["lifetimes"] = lifetimes_json(result.core.lifetimes);
    return json;
}

// "N of M start years lasted the whole horizon", then the five windows that ended lowest.
std::string windows_text(const PipelineResult& result) {
    const std::vector<DatedOutcome> windows = dated(result);
    std::size_t lasted = 0;
    for (const DatedOutcome& d : windows) {
        // Counts the windows that did not fail: with 90 of 120 lasting, the second line reads "90
        // of 120 start years lasted the whole horizon (75.0 %)".
        lasted += d.outcome.failed ? 0 : 1;
    }
    std::string text =
        fmt::format("Run: windows (every historical window of {} years)\n"
                    "{} of {} start years lasted the whole horizon ({:.1f} %)\n",
                    result.years, lasted, windows.size(),
                    100.0 * static_cast<double>(lasted) / static_cast<double>(windows.size()));
    text += "Worst start years:\n";
    // worst_paths takes plain outcomes and returns indices into them. Copying them in the same
    // order makes each index valid for windows too.
    std::vector<PathOutcome> outcomes;
    for (const DatedOutcome& d : windows) {
        outcomes.push_back(d.outcome);
    }
    for (const std::size_t s : worst_paths(outcomes, 5)) {
        const DatedOutcome& d = windows[s];
        // The presence of a shortfall year picks the wording, and the offset is then read
        // unchecked, so the two must be set together. If the history year is absent, the window's
        // own start year is shown in its place.
        text += d.first_shortfall_year
                    ? fmt::format("  {}: ran short in year {} ({}, on the returns of {})\n",
                                  *d.window_start_year, *d.outcome.first_shortfall_offset,
                                  *d.first_shortfall_year,
                                  d.first_shortfall_history_year.value_or(*d.window_start_year))
                    : fmt::format("  {}: lasted, {} at the end\n", *d.window_start_year,
                                  dollars(d.outcome.final_total_assets));
    }
    return text + lifetimes_text(result.core.lifetimes);
}

// Each percentile series under its key; NaN entries (years without spending) are null.
ordered_json percentiles_json(const statsCollector::PercentileRecord& record) {
    ordered_json percentiles;
    // Series k goes under key k. The NaN entries need no handling here because nlohmann's dump
    // writes them as null.
    for (std::size_t k = 0; k < statsCollector::PercentileRecord::size; ++k) {
        percentiles[statsCollector::PercentileRecord::keys[k]] = record.series[k];
    }
    return percentiles;
}

// The spending measures; null when the run has no withdrawal-mode year.
ordered_json spending_json(const spendingMeasures::SpendingResults& spending, int start_year) {
    // A run without a withdrawal year still carries plain numbers in the other fields. This flag
    // turns them into null, so that a reader does not take them for results.
    const bool any = spending.first_year.has_value();
    const auto measure = [any](double value) { return any ? ordered_json(value) : nullptr; };
    ordered_json json;
    // first_year is an offset from the start: a run starting in 2030 with first_year 5 reports
    // 2035.
    json["first_withdrawal_year"] = any ? ordered_json(start_year + *spending.first_year) : nullptr;
    json["first_year_median"] = measure(spending.first_year_median);
    json["worst_cut_pct"] = measure(spending.worst_cut_pct);
    json["median_worst_cut_pct"] = measure(spending.median_worst_cut_pct);
    // The floor is written in either case, with or without a withdrawal year.
    json["floor_pct"] = spending.floor_pct;
    json["below_floor_pct"] = measure(spending.below_floor_pct);
    return json;
}

// Builds the JSON for the runs other than windows. Keys appear in the order they are assigned
// here, since ordered_json keeps it.
ordered_json results_json(const PipelineResult& result, const std::string& run) {
    const PortfolioPlotData& plot = result.portfolio_plot_data;
    ordered_json json;
    json["run"] = run;
    json["paths"] = result.core.paths();
    json["years_list"] = result.years_list;
    json["simulated_shortfall_rate"] =
        plot.simulated_shortfall_rate ? ordered_json(*plot.simulated_shortfall_rate) : nullptr;
    json["percentiles"] = percentiles_json(plot.percentiles);
    json["spending_percentiles"] = percentiles_json(result.core.spending.percentiles);
    json["spending"] = spending_json(result.core.spending, static_cast<int>(result.core.year[0]));
    json["lifetimes"] = lifetimes_json(result.core.lifetimes);
    ordered_json summary;
    for (const auto& entry : SummaryResults::series) {
        summary[entry.key] = series_json(result.summary_results.*entry.member);
    }
    // Copied from the top level, so both places show the same value, null included.
    summary["simulated_shortfall_rate"] = json["simulated_shortfall_rate"];
    json["summary_results"] = std::move(summary);
    json["core_path0"] = core_path0_json(result);
    if (result.core.paths() <= kMaxPathsInDetail) {
        json["paths_detail"] = paths_detail_json(result);
    }
    return json;
}

std::string results_text(const PipelineResult& result, const std::string& run,
                         const std::string& sim_type) {
    const PortfolioPlotData& plot = result.portfolio_plot_data;
    const std::vector<double>& median = plot.percentiles.median();
    // These are the taxes in the result's yearly list, summed here; the line below labels them as
    // the first path's and not as a median over the paths.
    double taxes = 0.0;
    for (const double tax : result.taxes) {
        taxes += tax;
    }
    const int last_year = static_cast<int>(result.core.year.back());
    std::string text = fmt::format("Run: {} ({})\nPaths: {}\n", run, sim_type, result.core.paths());
    // An absent rate is spelt out as not computed, which keeps it apart from a computed rate of
    // 0.0 %.
    text += plot.simulated_shortfall_rate ? fmt::format("Simulated shortfall rate: {:.1f} %\n",
                                                        *plot.simulated_shortfall_rate)
                                          : std::string("Simulated shortfall rate: not computed\n");
    // The start and end figures are the first and last entries of the median series, so that
    // series must not be empty.
    text += fmt::format("Total assets at the start ({}): {}\n",
                        static_cast<int>(result.core.year[0]), dollars(median.front()));
    text +=
        fmt::format("Median total assets at the end ({}): {}\n", last_year, dollars(median.back()));
    text +=
        fmt::format("Total taxes over {} years (first path): {}\n", result.years, dollars(taxes));
    return text + lifetimes_text(result.core.lifetimes);
}

void write_windows_csv(const std::string& dir, const PipelineResult& result) {
    // The writer returns the path of the file it made, which is what the message shows.
    const std::string path =
        resultsCsv::write_csv_file(dir, "historical_windows", outcomes_csv(dated(result)));
    // The line goes through the console sink, which run_cli points at the error stream for --json,
    // so the JSON on the output stream stays parseable.
    consoleSink::out() << "Historical windows written to: " << path << std::endl;
}

// What a ledger is replayed from: the run's request and its stream as the run found it.
struct LedgerSource {
    // A reference, so the request must live until the presenter has replayed the ledger.
    const RunRequest& request;
    // Held by value: the run draws numbers from its own stream, and this copy stays at the
    // starting point.
    randomStream::NormalStream at_start;
};

// The path --ledger names: the window starting in that year, or the path of that number.
std::size_t ledger_path(const CliOptions& options, const PipelineResult& result) {
    // Returns an index from 0. It needs the finished result, because the start years of the
    // windows and the final number of paths are read from it.
    const int wanted = *options.ledger;
    const std::size_t paths = result.core.paths();
    if (options.run == "windows") {
        const std::vector<int>& starts = result.core.historical_window_start_year;
        const auto found = std::find(starts.begin(), starts.end(), wanted);
        if (found == starts.end()) {
            throw InputError(fmt::format("--ledger {} is not the start year of a historical "
                                         "window; the windows start in {} to {}",
                                         wanted, starts.front(), starts.back()));
        }
        // The position in the list of start years is the path's index: with starts 1950, 1951 and
        // 1952, the value 1952 gives 2.
        return static_cast<std::size_t>(found - starts.begin());
    }
    // parse_ledger guarantees at least 1, so neither the cast to an unsigned type nor the
    // subtraction below can wrap. Path 1 is index 0.
    if (static_cast<std::size_t>(wanted) > paths) {
        throw InputError(fmt::format("--ledger {} is not a path of this run, which has paths 1 "
                                     "to {}",
                                     wanted, paths));
    }
    return static_cast<std::size_t>(wanted) - 1;
}

ordered_json ledger_json(const PathLedger& ledger) {
    ordered_json rows = ordered_json::array();
    for (const LedgerRow& row : ledger.rows) {
        ordered_json json;
        // The column table supplies the key, the kind and the value of each cell, so its columns
        // reach the JSON without being named here.
        for (const LedgerColumn& column : kLedgerColumns) {
            const std::optional<double> value = column.value(row);
            if (!value) {
                json[column.key] = nullptr;
            } else if (column.kind == LedgerColumn::Kind::year) {
                // Column values are read as doubles; the cast makes a year print as 2030 and not
                // as 2030.0.
                json[column.key] = static_cast<int>(*value);
            } else {
                json[column.key] = *value;
            }
        }
        rows.push_back(std::move(json));
    }
    return rows;
}

// The path's deaths and the survivor's first year alone: null members where none falls within
// the horizon.
ordered_json ledger_life_events_json(const PathLedger& ledger) {
    const auto year = [](const std::optional<int>& y) {
        return y ? ordered_json(*y) : ordered_json(nullptr);
    };
    ordered_json json;
    // Entry 0 of death_year is the husband and entry 1 the wife, the same order as the names in
    // life_events.
    json["husband_death_year"] = year(ledger.death_year[0]);
    json["wife_death_year"] = year(ledger.death_year[1]);
    json["first_single_year"] = year(ledger.first_single_year);
    return json;
}

// What happened to the household's lives in a calendar year, for the end of the ledger's line.
std::string life_events(const PathLedger& ledger, int calendar_year) {
    std::string text;
    constexpr const char* names[] = {"husband", "wife"};
    for (std::size_t p = 0; p < ledger.death_year.size(); ++p) {
        // An empty optional never equals a number, so a person who outlives the horizon adds
        // nothing. Two deaths in one year give both phrases.
        if (ledger.death_year[p] == calendar_year) {
            text += fmt::format("  the {} dies", names[p]);
        }
    }
    if (ledger.first_single_year == calendar_year) {
        text += "  first year alone";
    }
    return text;
}

// The ledger's main columns, one line a year.
std::string ledger_text(const PathLedger& ledger) {
    // A window is titled by its years and another path by its number, counted from 1 as the user
    // typed it.
    std::string text = ledger.window_start_year
                           ? fmt::format("Ledger of the window {} to {} (nominal dollars):\n",
                                         *ledger.window_start_year, *ledger.window_end_year)
                           : fmt::format("Ledger of path {} (nominal dollars):\n", ledger.path + 1);
    text +=
        fmt::format("{:>6} {:>4} {:>9} {:>9} {:>14} {:>14} {:>14} {:>16}\n", "Year", "Age",
                    "Equities", "Inflation", "Expenses", "Withdrawals", "Taxes", "Total assets");
    for (const LedgerRow& r : ledger.rows) {
        // Returns are stored as fractions, so 0.073 prints as 7.3%. Width 8 plus the percent sign
        // fills the 9 columns of the heading.
        text += fmt::format("{:>6} {:>4} {:>8.1f}% {:>8.1f}% {:>14} {:>14} {:>14} {:>16}",
                            r.calendar_year, r.age, 100.0 * r.equity_return, 100.0 * r.inflation,
                            dollars(r.expenses), dollars(r.withdrawals), dollars(r.taxes),
                            dollars(r.total_assets_end));
        // Added after the last fixed column, so a life event does not shift the table.
        text += life_events(ledger, r.calendar_year) + "\n";
    }
    return text;
}

// Uses the same writer and console sink as the windows file, so the message also stays out of the
// JSON.
void write_ledger_csv(const std::string& dir, const PathLedger& ledger) {
    const std::string path = resultsCsv::write_csv_file(dir, "ledger", ledger_csv(ledger));
    consoleSink::out() << "Ledger written to: " << path << std::endl;
}

// Keeps the run's result as text or JSON; charts and dialogs have no place on a command line.
class CliPresenter : public ResultsPresenter {
public:
    // A null ledger means that --ledger was not given. The options, the stream for notes and the
    // ledger source are kept by reference or pointer and must outlive the presenter.
    CliPresenter(const CliOptions& options, std::ostream& notes, LedgerSource* ledger)
        : options_(options)
        , notes_(notes)
        , ledger_(ledger) {}

    void present(ResultKind /*kind*/, const PipelineResult& result,
                 const PresentationContext& /*context*/) override {
        // Comes first because a --ledger value that fits no path throws here, before this function
        // makes a folder or writes a file.
        const std::optional<PathLedger> ledger = ledger_of(result);
        // The chart image is drawn once this presenter has the result; its missing folders are
        // made now, as the CSV folder is when its file is written.
        if (options_.png) {
            cliCommon::make_parent_folders(*options_.png);
        }
        // This run writes its own CSV file here, while the other runs get theirs through the
        // settings that run_cli puts into the state.
        if (options_.run == "windows") {
            if (options_.csv_dir) {
                write_windows_csv(*options_.csv_dir, result);
            }
            ordered_json json = windows_json(result);
            // For --json the output stays empty at this point and add_ledger fills it, so
            // add_ledger must be called even when there is no ledger.
            output_ = options_.json ? "" : windows_text(result);
            add_ledger(json, ledger);
            return;
        }
        ordered_json json = results_json(result, options_.run);
        output_ = options_.json ? "" : results_text(result, options_.run, options_.sim_type);
        add_ledger(json, ledger);
    }
    void show_information(const std::string& title, const std::string& text) override {
        // Messages from the run go to the notes stream and not into output_, so they cannot mix
        // with the results.
        notes_ << title << ": " << text << "\n";
    }

    // Empty until present() has been called; run_cli reads it after the run.
    const std::string& output() const { return output_; }

private:
    std::optional<PathLedger> ledger_of(const PipelineResult& result) {
        if (ledger_ == nullptr) {
            return std::nullopt;
        }
        // Replays the one chosen path from the request and the saved stream, rather than having
        // the run keep the details of every path.
        PathLedger ledger =
            path_ledger(ledger_->request, ledger_path(options_, result), ledger_->at_start);
        if (options_.csv_dir) {
            write_ledger_csv(*options_.csv_dir, ledger);
        }
        return ledger;
    }

    // The JSON object, with the ledger under "ledger", or the text with the ledger after it.
    void add_ledger(ordered_json& json, const std::optional<PathLedger>& ledger) {
        if (!options_.json) {
            // The text was put into output_ by present(), so the ledger is appended after a blank
            // line.
            output_ += ledger ? "\n" + ledger_text(*ledger) : "";
            return;
        }
        if (ledger) {
            // Counted from 1 in every run. For a window this is its place in the list and not its
            // start year.
            json["ledger_path"] = ledger->path + 1;
            json["ledger"] = ledger_json(*ledger);
            json["ledger_life_events"] = ledger_life_events_json(*ledger);
        }
        // The dump comes last, so it includes the ledger keys added above.
        output_ = json.dump(2) + "\n";
    }

    const CliOptions& options_;
    std::ostream& notes_;
    LedgerSource* ledger_;
    std::string output_;
};

// The report command: the household's runs, charts and tables as a PDF file.
int run_report(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> pdf;
    std::optional<std::string> scenario;
    std::optional<std::string> state_file;
    bool help = false;
    try {
        // Starts after the word "report"; the checks on help and --pdf follow the loop, so options
        // may come in any order.
        for (cliCommon::Arguments arguments(args, 1); arguments.next();) {
            const std::string& arg = arguments.current();
            if (arg == "--pdf") {
                pdf = arguments.value();
            } else if (arg == "--scenario") {
                scenario = arguments.value();
            } else if (arg == "--state") {
                state_file = arguments.value();
            } else if (arg == "--help" || arg == "-h") {
                help = true;
            } else {
                throw InputError("unknown argument '" + arg + "'");
            }
        }
        // Tested before the check for --pdf, so that "report --help" works without a file.
        if (help) {
            out << kReportUsage << kReportHelp;
            return 0;
        }
        if (!pdf) {
            throw InputError("report needs --pdf FILE, the file to write");
        }
        // Refuses an unusable target while it is still a cheap argument error, before the plugin
        // is loaded or a simulation runs.
        cliCommon::check_output_path("--pdf", *pdf, false);
    } catch (const std::exception& e) {
        return cliCommon::usage_error(err, e.what(), kReportHelpCommand);
    }
#ifdef PELMORA_CLI_CHARTS
    // Loaded before the input files are read. The reason for a failure has already been written,
    // so only the status is left to return.
    const cliCharts::Plugin* charts = cliCharts::load_or_explain("report", err);
    if (charts == nullptr) {
        return 1;
    }
    std::optional<ApplicationState> state;
    try {
        // Console lines go to the error stream, which leaves the output stream to the final
        // message.
        const consoleSink::Use console(err);
        state = cliCommon::prepared_state(scenario, state_file);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 2;
    }
    try {
        const consoleSink::Use console(err);
        // The folders are made only after the input files have been accepted, so a refused
        // scenario leaves no empty folders behind.
        cliCommon::make_parent_folders(*pdf);
        // The plan is named after the file alone: "plans/early.json" appears as "early.json".
        charts->write_plan_report(*state,
                                  scenario ? std::filesystem::path(*scenario).filename().string()
                                           : std::string("the default couple"),
                                  *pdf);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 1;
    }
    out << "Report written to: " << *pdf << "\n";
    return 0;
#else
    // The arguments are still parsed in this build, so --help and argument errors behave as usual
    // before this refusal.
    return cliCommon::usage_error(err,
                                  "report needs the chart library, which this build of "
                                  "pelmora-cli does not include",
                                  kReportHelpCommand);
#endif
}

} // namespace

void check_run_arguments(const std::vector<std::string>& args) {
    // Runs the same checks as a real run, including those on the output paths, and drops the
    // options. A problem reaches the caller as an exception and not as an exit status.
    parse_arguments(args);
}

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // A command word counts only in first place. In "--json sweep" the word reaches
    // parse_arguments, which refuses it as unknown.
    if (!args.empty() && (args[0] == "sweep" || args[0] == "solve")) {
        return cliSweep::run_command(args, out, err);
    }
    if (!args.empty() && args[0] == "report") {
        return run_report(args, out, err);
    }
    if (!args.empty() && args[0] == "lesson") {
        return cliLesson::run_command(args, out, err);
    }
    CliOptions options;
    try {
        options = parse_arguments(args);
    } catch (const std::exception& e) {
        return cliCommon::usage_error(err, e.what(), kHelpCommand);
    }
    // Tested before --version, so help wins when both are given. Neither needs the plugin or the
    // input files.
    if (options.help) {
        out << kUsage << kHelp;
        return 0;
    }
    if (options.version) {
        out << "pelmora-cli " << pelmora_version::full << "\n";
        return 0;
    }
#ifdef PELMORA_CLI_CHARTS
    // Two levels of absence: an empty optional means that loading failed and was reported, and a
    // null pointer inside it means that no image was asked for. Loading comes before the run, so a
    // plugin that cannot be used costs no simulation time.
    const std::optional<const cliCharts::Plugin*> loaded =
        cliCharts::load_when(options.png.has_value(), "--png", err);
    if (!loaded) {
        return 1;
    }
    const cliCharts::Plugin* const charts = *loaded;
#endif
    std::optional<ApplicationState> state;
    try {
        // With --json the output stream must hold one JSON object and nothing else, so console
        // lines go to the error stream. In text mode they go to the output stream with the
        // results.
        const consoleSink::Use console(options.json ? err : out);
        state = cliCommon::prepared_state(options.scenario, options.state);
        if (options.run == "windows") {
            // Switches the household to the historical market after both files are applied, so a
            // state file cannot turn a windows run into another kind. The CSV settings below are
            // left alone here because the presenter writes that file.
            state = sweep::run_state(*state, sweep::Market{.historical = true});
        } else if (options.csv_dir) {
            state->simulation_controls.output_csv = "Output";
            state->simulation_controls.csv_output_dir = *options.csv_dir;
        }
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 2;
    }

    std::string output;
    try {
        const consoleSink::Use console(options.json ? err : out);
        RunRequest request = build_run_request(*state, options.sim_type);
        // Declared out here because the request keeps a pointer to the stream, which therefore has
        // to live until the run is over.
        std::optional<randomStream::NormalStream> seeded;
        if (options.seed) {
            request.random_stream = &seeded.emplace(*options.seed);
        }
        // The ledger replays its path from the stream as the run finds it.
        std::optional<LedgerSource> ledger;
        if (options.ledger) {
            // A portfolio run can still have a single path, depending on the state's settings.
            // Those are known only now, so parse_arguments could not check this.
            if (!is_multi_path_run(request.sim_config)) {
                throw InputError("--ledger PATH_NUMBER follows one path of a multi-path run; set "
                                 "simulation_controls.subplot_mode to \"monte_carlo\"");
            }
            // The number of paths is capped, so the cap counts in the comparison as well: with 500
            // simulations and a higher cap, 501 is refused before the run. Windows are left to
            // ledger_path, since their number and start years come with the result.
            const int paths = std::min(request.sim_config.num_sims, MAX_PORTFOLIO_SIMULATIONS);
            if (!is_historical_window_run(request.sim_config) && *options.ledger > paths) {
                throw InputError(fmt::format("--ledger {} is not a path of this run, which has "
                                             "paths 1 to {}",
                                             *options.ledger, paths));
            }
            // Must come after the seed is put into the request and before run_simulation;
            // otherwise the saved stream would not match the one the run starts from.
            ledger.emplace(LedgerSource{request, request.stream()});
        }
        CliPresenter presenter(options, err, ledger ? &*ledger : nullptr);
        // The run talks to whichever presenter this points at: CliPresenter directly, or the chart
        // renderer, which passes everything on to it.
        ResultsPresenter* shown = &presenter;
#ifdef PELMORA_CLI_CHARTS
        // Declared after presenter and so destroyed before it, which matters because the renderer
        // refers to it.
        std::unique_ptr<cliCharts::ChartRenderer> renderer;
        if (charts != nullptr) {
            renderer = charts->png_renderer(presenter, *options.png, options.png_width,
                                            options.png_height);
            shown = &renderer->presenter();
        }
#endif
        run_simulation(request, *shown);
        // Read from CliPresenter in both cases, because the renderer hands the result on to it.
        output = presenter.output();
        // Left out for --json, where an extra line would break the single object.
        if (options.png && !options.json) {
            output += "Chart image: " + *options.png + "\n";
        }
    } catch (const InputError& e) {
        // Only the --ledger value can be found wrong once the run is known.
        return cliCommon::usage_error(err, e.what(), kHelpCommand);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 1;
    }
    // Reached only when the run and its files have succeeded; a failure returns earlier with its
    // message on the error stream.
    out << output;
    return 0;
}
