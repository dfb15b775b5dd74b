#include "cli/cliRunner.h"

#ifdef PELMORA_CLI_CHARTS
#include "cli/cliCharts.h"
#endif

#include "sim/applicationState.h"
#include "sim/resultsPresenter.h"
#include "sim/runModes.h"
#include "sim/runRequest.h"
#include "sim/scenarioFile.h"
#include "utils/io_utils.h"
#include "utils/randomStream.h"
#include "utils/textFormat.h"
#include "utils/version.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace {

using nlohmann::ordered_json;

// Bad arguments or input files: exit status 2.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr std::size_t kMaxPathsInDetail = 10000;

constexpr const char* kUsage =
    "usage: pelmora-cli [--scenario FILE] [--state FILE]\n"
    "                   [--run portfolio|cashflow|summary|operating_balance]\n"
    "                   [--csv-dir DIR] [--seed N] [--json]\n"
    "                   [--png FILE [--size WIDTHxHEIGHT]]\n"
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
    "  --run TYPE         portfolio (the default), cashflow, summary or operating_balance\n"
    "  --csv-dir DIR      also write the run's CSV file into DIR\n"
    "  --seed N           make a sampled run repeatable\n"
    "  --json             print the results as one JSON object\n"
    "  --png FILE         also draw the run's chart into a PNG image\n"
    "  --size WxH         the size of that image in pixels\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the simulation fails, 2 for bad arguments or input\n"
    "files. See pelmora-cli(1) for the details.\n";

struct RunType {
    const char* name;
    const char* sim_type;
};
constexpr RunType kRunTypes[] = {{"portfolio", "portfolio_sim"},
                                 {"cashflow", "cashflow_sim"},
                                 {"summary", "summary_sim"},
                                 {"operating_balance", "operating_balance_sim"}};

struct CliOptions {
    std::optional<std::string> scenario;
    std::optional<std::string> state;
    std::string run = "portfolio";
    std::string sim_type = "portfolio_sim";
    std::optional<std::string> csv_dir;
    std::optional<std::uint64_t> seed;
    bool json = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> png;
    int png_width = 0; // 0: the chart's own figure size
    int png_height = 0;
};

std::uint64_t parse_seed(const std::string& text) {
    std::uint64_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw InputError("--seed needs a whole number from 0 to 18446744073709551615, got '" +
                         text + "'");
    }
    return seed;
}

// "WIDTHxHEIGHT" in pixels, each from 1 to 20000.
void parse_size(const std::string& text, CliOptions& options) {
    const auto whole = [&](const char* first, const char* last, int& value) {
        const auto [end, error] = std::from_chars(first, last, value);
        return error == std::errc{} && end == last && value >= 1 && value <= 20000;
    };
    const std::size_t x = text.find('x');
    if (x == std::string::npos || !whole(text.data(), text.data() + x, options.png_width) ||
        !whole(text.data() + x + 1, text.data() + text.size(), options.png_height)) {
        throw InputError("--size must be WIDTHxHEIGHT in pixels (each 1 to 20000), got '" + text +
                         "'");
    }
}

CliOptions parse_arguments(const std::vector<std::string>& args) {
    CliOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw InputError(arg + " needs a value");
            }
            return args[++i];
        };
        if (arg == "--scenario") {
            options.scenario = value();
        } else if (arg == "--state") {
            options.state = value();
        } else if (arg == "--run") {
            options.run = value();
            const auto* found =
                std::find_if(std::begin(kRunTypes), std::end(kRunTypes),
                             [&](const RunType& t) { return options.run == t.name; });
            if (found == std::end(kRunTypes)) {
                throw InputError("--run must be portfolio, cashflow, summary or "
                                 "operating_balance, got '" +
                                 options.run + "'");
            }
            options.sim_type = found->sim_type;
        } else if (arg == "--csv-dir") {
            options.csv_dir = value();
        } else if (arg == "--seed") {
            options.seed = parse_seed(value());
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--png") {
            options.png = value();
        } else if (arg == "--size") {
            parse_size(value(), options);
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            throw InputError("unknown argument '" + arg + "'");
        }
    }
    if (options.png_width > 0 && !options.png) {
        throw InputError("--size sets the size of the --png image; give --png FILE as well");
    }
    if (options.png) {
#ifndef PELMORA_CLI_CHARTS
        throw InputError("--png needs the chart library, which this build of pelmora-cli does "
                         "not include");
#endif
        if (options.sim_type == "summary_sim") {
            throw InputError("--png draws the run's chart, and the summary run has none; use "
                             "--run portfolio, cashflow or operating_balance");
        }
    }
    return options;
}

ordered_json read_json_file(const std::string& path) {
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

// A state file: any of "mode", "market", "simulation_settings" and "simulation_controls", with
// keys, values and units as the application state holds them, and only the values the editors
// would store (a text among its menu's choices, no negative count or rate). The whole file is
// checked against a copy, so a rejected file changes nothing.
void apply_state_file(ApplicationState& state, const std::string& path) {
    const ordered_json file = read_json_file(path);
    if (!file.is_object()) {
        throw InputError(path + ": the state file must hold a JSON object");
    }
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
                throw std::invalid_argument("unknown state key: " + key);
            }
        }
    } catch (const std::exception& e) {
        throw InputError(path + ": " + e.what());
    }
    state = std::move(updated);
}

std::string dollars(double value) {
    if (!std::isfinite(value)) {
        return fmt::format("{}", value);
    }
    const std::string grouped = textFormat::grouped_whole_number(value);
    return grouped.starts_with('-') ? "-$" + grouped.substr(1) : "$" + grouped;
}

ordered_json series_json(const std::vector<double>& values) {
    return ordered_json(values);
}

ordered_json core_path0_json(const PipelineResult& result) {
    const CoreResults& core = result.core;
    const YearlyMatrix& totals = *result.portfolio_plot_data.raw_total_assets;
    const auto row0 = totals.row(0);
    ordered_json json;
    json["year"] = core.year;
    json["total_assets"] = std::vector<double>(row0.begin(), row0.end());
    for (const auto& entry : CoreResults::path0_series) {
        json[entry.key] = series_json(core.*entry.member);
    }
    ordered_json by_class;
    for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
        by_class[IncomeByClass::keys[k]] = series_json(core.breakdown_by_class[k]);
    }
    json["breakdown_by_class"] = std::move(by_class);
    return json;
}

ordered_json paths_detail_json(const PipelineResult& result) {
    const CoreResults& core = result.core;
    const YearlyMatrix& totals = *result.portfolio_plot_data.raw_total_assets;
    ordered_json paths = ordered_json::array();
    for (std::size_t s = 0; s < totals.rows(); ++s) {
        const auto row = totals.row(s);
        ordered_json path;
        path["failed"] =
            std::any_of(row.begin(), row.end(), [](double value) { return value <= 0.0; });
        path["final_total_assets"] = row.back();
        if (core.historical_window_start_year[s] >= 0) {
            path["historical_window_start_year"] = core.historical_window_start_year[s];
            path["historical_window_end_year"] = core.historical_window_end_year[s];
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

ordered_json results_json(const PipelineResult& result, const std::string& run) {
    const PortfolioPlotData& plot = result.portfolio_plot_data;
    ordered_json json;
    json["run"] = run;
    json["paths"] = result.core.paths();
    json["years_list"] = result.years_list;
    json["simulated_shortfall_rate"] =
        plot.simulated_shortfall_rate ? ordered_json(*plot.simulated_shortfall_rate) : nullptr;
    ordered_json percentiles;
    for (std::size_t k = 0; k < statsCollector::PercentileRecord::size; ++k) {
        percentiles[statsCollector::PercentileRecord::keys[k]] = plot.percentiles.series[k];
    }
    json["percentiles"] = std::move(percentiles);
    ordered_json summary;
    for (const auto& entry : SummaryResults::series) {
        summary[entry.key] = series_json(result.summary_results.*entry.member);
    }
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
    double taxes = 0.0;
    for (const double tax : result.taxes) {
        taxes += tax;
    }
    const int last_year = static_cast<int>(result.core.year.back());
    std::string text = fmt::format("Run: {} ({})\nPaths: {}\n", run, sim_type, result.core.paths());
    text += plot.simulated_shortfall_rate ? fmt::format("Simulated shortfall rate: {:.1f} %\n",
                                                        *plot.simulated_shortfall_rate)
                                          : std::string("Simulated shortfall rate: not computed\n");
    text += fmt::format("Total assets at the start ({}): {}\n",
                        static_cast<int>(result.core.year[0]), dollars(median.front()));
    text +=
        fmt::format("Median total assets at the end ({}): {}\n", last_year, dollars(median.back()));
    text +=
        fmt::format("Total taxes over {} years (first path): {}\n", result.years, dollars(taxes));
    return text;
}

// Keeps the run's result as text or JSON; charts and dialogs have no place on a command line.
class CliPresenter : public ResultsPresenter {
public:
    CliPresenter(const CliOptions& options, std::ostream& notes)
        : options_(options)
        , notes_(notes) {}

    void present(ResultKind /*kind*/, const PipelineResult& result,
                 const PresentationContext& /*context*/) override {
        output_ = options_.json ? results_json(result, options_.run).dump(2) + "\n"
                                : results_text(result, options_.run, options_.sim_type);
    }
    void show_information(const std::string& title, const std::string& text) override {
        notes_ << title << ": " << text << "\n";
    }

    const std::string& output() const { return output_; }

private:
    const CliOptions& options_;
    std::ostream& notes_;
    std::string output_;
};

// Sends the program's console lines to another stream for as long as it lives.
class ConsoleRedirect {
public:
    ConsoleRedirect(bool active, std::ostream& target)
        : saved_(active ? std::cout.rdbuf(target.rdbuf()) : nullptr) {}
    ~ConsoleRedirect() {
        if (saved_ != nullptr) {
            std::cout.rdbuf(saved_);
        }
    }
    ConsoleRedirect(const ConsoleRedirect&) = delete;
    ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

private:
    std::streambuf* saved_;
};

ApplicationState prepared_state(const CliOptions& options) {
    const std::optional<ordered_json> market = io_utils::load_market_data();
    if (!market) {
        throw InputError("the market dataset \"25_year_data\" is not available");
    }
    ApplicationState state = default_application_state(*market);
    state.mode = "Advanced";
    if (options.scenario) {
        try {
            load_scenario_file(state, *options.scenario);
        } catch (const std::exception& e) {
            throw InputError(*options.scenario + ": " + e.what());
        }
    }
    if (options.state) {
        apply_state_file(state, *options.state);
    }
    if (options.csv_dir) {
        state.simulation_controls.output_csv = "Output";
        state.simulation_controls.csv_output_dir = *options.csv_dir;
    }
    return state;
}

} // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CliOptions options;
    std::optional<ApplicationState> state;
    try {
        options = parse_arguments(args);
        if (options.help) {
            out << kUsage << kHelp;
            return 0;
        }
        if (options.version) {
            out << "pelmora-cli " << pelmora_version::full << "\n";
            return 0;
        }
        const ConsoleRedirect redirect(options.json, err);
        state = prepared_state(options);
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n" << kUsage;
        return 2;
    }

    std::string output;
    try {
        const ConsoleRedirect redirect(options.json, err);
        CliPresenter presenter(options, err);
        ResultsPresenter* shown = &presenter;
#ifdef PELMORA_CLI_CHARTS
        std::optional<CliChartRenderer> charts;
        if (options.png) {
            charts.emplace(presenter, *options.png, options.png_width, options.png_height);
            shown = &charts->presenter();
        }
#endif
        RunRequest request = build_run_request(*state, options.sim_type);
        std::optional<randomStream::NormalStream> seeded;
        if (options.seed) {
            request.random_stream = &seeded.emplace(*options.seed);
        }
        run_simulation(request, *shown);
        output = presenter.output();
        if (options.png && !options.json) {
            output += "Chart image: " + *options.png + "\n";
        }
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return 1;
    }
    out << output;
    return 0;
}
