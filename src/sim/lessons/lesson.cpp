/*
 * Turns a lesson written as JSON into a checked Lesson, then computes the numbers it quotes by
 * running simulations. Parsing goes first and refuses unknown members, measures and figure names,
 * so most mistakes surface before a simulation is paid for. For each step the plan is built in
 * layers into an application state, and every figure looks up its measure in one table and
 * computes a value, which may be none. Figures are computed in the order they are given, because a
 * derived figure reads the values before it. Runs are shared between the figures of a step that
 * have the same overrides. The values then fill the {name} places of the texts and decide whether
 * the lesson's claims hold.
 */
#include "sim/lessons/lesson.h"

#include "sim/config/scenarioFile.h"
#include "sim/results/pathLedger.h"
#include "sim/results/pathOutcomes.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/simulation.h"
#include "sim/runs/sweep.h"
#include "utils/io_utils.h"
#include "utils/resources.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <numeric>
#include <regex>
#include <set>

namespace lesson {

namespace {

using nlohmann::json;

// "lessons/first-plan.json, step 3: <what>"; the step is left out for faults of the lesson.
[[noreturn]] void fail(const std::string& file, std::optional<std::size_t> step,
                       const std::string& what) {
    // Steps are counted from 0 in the code and from 1 in messages, so index 2 reads "step 3".
    throw LessonError(step ? fmt::format("{}, step {}: {}", file, *step + 1, what)
                           : fmt::format("{}: {}", file, what));
}

// The place a fault is reported at, with readers that either return a value of the right type or
// throw. It keeps a reference to the file name, so that string must outlive it.
struct Where {
    const std::string& file;
    std::optional<std::size_t> step;

    [[noreturn]] void fail(const std::string& what) const { lesson::fail(file, step, what); }

    // Refuses a member the object may not have.
    void only(const json& object, const char* what, std::initializer_list<const char*> keys) const {
        // Without this test a list would get through: its items have index texts such as "0" as
        // keys, and an empty list has none to refuse.
        if (!object.is_object()) {
            fail(fmt::format("{} must be a JSON object", what));
        }
        for (const auto& item : object.items()) {
            const std::string& key = item.key();
            // The key is a std::string, so == compares the characters and not the addresses of the
            // literals.
            if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return key == k; }) ==
                keys.end()) {
                fail(fmt::format("{} has an unknown member '{}'", what, key));
            }
        }
    }

    // Callers use the result without a further check: a missing member and one of another type
    // both end in the same failure. An empty text is accepted.
    std::string text(const json& object, const char* key, const char* what) const {
        if (!object.contains(key) || !object.at(key).is_string()) {
            fail(fmt::format("{} needs a text '{}'", what, key));
        }
        return object.at(key).get<std::string>();
    }

    int whole(const json& object, const char* key, const char* what) const {
        // A number written with a decimal point, such as 3.0, is stored as floating point and
        // refused here too.
        if (!object.contains(key) || !object.at(key).is_number_integer()) {
            fail(fmt::format("{} needs a whole number '{}'", what, key));
        }
        return object.at(key).get<int>();
    }
};

// --- views -----------------------------------------------------------------------------------

constexpr std::pair<View, const char*> kViews[] = {
    {View::portfolio_chart, "portfolio_chart"},
    {View::cashflow_chart, "cashflow_chart"},
    {View::historical_windows, "historical_windows"},
    {View::success_map, "success_map"},
    {View::explorer, "explorer"},
    {View::real_spending, "real_spending"},
};

// Reads the view first, since the view decides which other members the action may have. Each case
// then refuses members of other views, so a "slider" on a success_map action is an error and not
// ignored.
Action parse_action(const json& object, const Where& where) {
    if (!object.is_object() || !object.contains("view") || !object.at("view").is_string()) {
        where.fail("the action needs a text 'view'");
    }
    const std::string view = object.at("view").get<std::string>();
    // The table is searched by its text here and by its enumerator in view_name, so a new view
    // needs one entry in it, and also a case in the switch below.
    const auto* found = std::find_if(std::begin(kViews), std::end(kViews),
                                     [&](const auto& v) { return view == v.second; });
    if (found == std::end(kViews)) {
        where.fail(fmt::format("unknown view '{}'", view));
    }
    Action action;
    action.view = found->first;
    switch (action.view) {
    case View::portfolio_chart: {
        where.only(object, "the portfolio_chart action", {"view", "style"});
        action.style = where.text(object, "style", "the portfolio_chart action");
        // The accepted styles are looked up by the setting's name, so this parser keeps no list of
        // its own that could drift from it.
        const auto styles = accepted_choices("monte_carlo_plot_style");
        if (std::find(styles.begin(), styles.end(), action.style) == styles.end()) {
            where.fail(fmt::format("unknown portfolio chart style '{}'", action.style));
        }
        break;
    }
    case View::historical_windows:
        where.only(object, "the historical_windows action", {"view", "window", "tab"});
        action.window = where.whole(object, "window", "the historical_windows action");
        action.tab = where.text(object, "tab", "the historical_windows action");
        // The two tab names are spelled out here only; the action carries the text itself on to
        // whoever opens the view.
        if (action.tab != "windows" && action.tab != "year_by_year") {
            where.fail(fmt::format("unknown historical windows tab '{}'", action.tab));
        }
        break;
    case View::success_map:
        where.only(object, "the success_map action", {"view", "x", "y"});
        action.x_axis = where.text(object, "x", "the success_map action");
        // With "y" left out, y_axis stays as the Action was made, and only the x axis is parsed
        // below.
        if (object.contains("y")) {
            action.y_axis = where.text(object, "y", "the success_map action");
        }
        // The parsed axes are thrown away: the calls are made only for the exception a bad text
        // raises. The action keeps the texts, and the catch adds the file and step to the message.
        try {
            sweep::parse_axis(action.x_axis);
            if (action.y_axis) {
                sweep::parse_axis(*action.y_axis);
            }
        } catch (const std::exception& e) {
            where.fail(fmt::format("success map axis: {}", e.what()));
        }
        break;
    case View::explorer:
        where.only(object, "the explorer action", {"view", "slider"});
        action.slider = where.text(object, "slider", "the explorer action");
        if (std::find(kSliders.begin(), kSliders.end(), action.slider) == kSliders.end()) {
            where.fail(fmt::format("unknown explorer slider '{}'", action.slider));
        }
        break;
    // These two views have no settings, so any member besides "view" is refused.
    case View::cashflow_chart:
    case View::real_spending:
        where.only(object, "the action", {"view"});
        break;
    }
    return action;
}

// --- runs ------------------------------------------------------------------------------------

// The historical windows of a plan, with what a window's ledger is replayed from.
struct WindowsRun {
    // Kept after the run because mean_stock_return replays one window from it to get that window's
    // yearly rows.
    RunRequest request;
    PipelineResult result;
    std::vector<DatedOutcome> dated;
};

// The simulations already made for one step, one map for each kind of run, since the same
// overrides can be needed as windows, as sampled paths and as the expected path. step_figures
// makes a new one on each call, so nothing carries over to the next step, whose plan may differ
// under the same key.
struct Runs {
    // Keyed by the figure's plan overrides, as JSON text.
    std::map<std::string, std::shared_ptr<WindowsRun>> windows;
    std::map<std::string, std::shared_ptr<PipelineResult>> sampled;
    std::map<std::string, std::shared_ptr<PipelineResult>> expected;
};

// Runs the plan over the historical windows and pairs each path's outcome with its dates. The
// first entry of the run's year series is handed over as the start year.
std::shared_ptr<WindowsRun> windows_run(const ApplicationState& plan) {
    const ApplicationState state = sweep::run_state(plan, sweep::Market{.historical = true});
    auto run = std::make_shared<WindowsRun>(
        WindowsRun{build_run_request(state, "portfolio_sim"), PipelineResult{}, {}});
    // The paths are run on the request already stored in the result, so a later replay starts from
    // the very request that produced these outcomes.
    run->result = run_request_paths(run->request);
    run->dated = dated_outcomes(path_outcomes(*run->result.portfolio_plot_data.raw_total_assets),
                                run->result.core, static_cast<int>(run->result.core.year[0]));
    return run;
}

std::shared_ptr<PipelineResult> sampled_run(const ApplicationState& plan) {
    // The sweep's state is used here as for the windows, but with sampled paths, as many as the
    // plan's own num_sims asks for.
    const ApplicationState state = sweep::run_state(
        plan, sweep::Market{.historical = false, .paths = plan.simulation_settings.num_sims});
    RunRequest request = build_run_request(state, "portfolio_sim");
    // Every call builds a new stream from the same argument, so the draws do not depend on which
    // figures were computed before. The request only points to this local stream, which is why the
    // run finishes here and only its result is returned.
    randomStream::NormalStream stream(1);
    request.random_stream = &stream;
    return std::make_shared<PipelineResult>(run_request_paths(request));
}

// The single path of the mean returns, as the cash-flow chart shows it.
std::shared_ptr<PipelineResult> expected_run(const ApplicationState& plan) {
    // Works on a copy, as the plan is shared by the other figures with the same overrides. The two
    // controls below are overwritten so that the plan's own choices for them do not reach this
    // run.
    ApplicationState state = plan;
    state.simulation_controls.subplot_mode = "fill";
    state.simulation_controls.output_csv = "None";
    return std::make_shared<PipelineResult>(
        run_request_paths(build_run_request(state, "cashflow_sim")));
}

// --- measures --------------------------------------------------------------------------------

// What a measure is computed from.
struct Inputs {
    // Everything here is a reference into step_figures, so an Inputs is valid only while that
    // figure is being computed.
    const Figure& figure;
    const ApplicationState& plan;
    Runs& runs;
    const Figures& earlier; // the step's figures computed before this one
    const Where& where;

    // The plan in use was built from these same overrides, so within one step equal keys mean
    // equal plans and a stored run can be reused. Objects keep their members sorted, so the order
    // in which a lesson writes the overrides makes no difference.
    std::string key() const { return figure.with.dump(); }

    const WindowsRun& windows() const {
        // The lookup creates an empty slot for a new key, and the test below fills it. The
        // reference lets the assignment go straight into the map, so the second figure with this
        // key costs no run.
        auto& run = runs.windows[key()];
        if (!run) {
            run = windows_run(plan);
        }
        return *run;
    }
    const PipelineResult& sampled() const {
        auto& run = runs.sampled[key()];
        if (!run) {
            run = sampled_run(plan);
        }
        return *run;
    }
    const PipelineResult& expected() const {
        auto& run = runs.expected[key()];
        if (!run) {
            run = expected_run(plan);
        }
        return *run;
    }

    // Measures that call this list "window" as required, and parse_figure has checked that it is a
    // whole number, so neither the lookup nor the conversion fails for a parsed lesson.
    int window() const { return figure.args.at("window").get<int>(); }

    // The dated outcome of the window starting in the figure's "window" year.
    const DatedOutcome& window_outcome() const {
        const int start = window();
        // The start year of an outcome is optional; an empty one is unequal to every number and is
        // passed over.
        for (const DatedOutcome& d : windows().dated) {
            if (d.window_start_year == start) {
                return d;
            }
        }
        where.fail(
            fmt::format("figure '{}': no historical window starts in {}", figure.name, start));
    }

    // The simulation year "after" years into the plan (1 when not given).
    std::size_t year_offset(const PipelineResult& result) const {
        // Zero is allowed and means the starting entry. A plan of 30 years accepts 0 to 30, so the
        // series indexed with the result must hold years + 1 entries.
        const int after = figure.args.value("after", 1);
        if (after < 0 || after > result.years) {
            where.fail(fmt::format("figure '{}': the plan has no year {} after its start",
                                   figure.name, after));
        }
        return static_cast<std::size_t>(after);
    }

    // Operands are looked up by name among the values already computed. parse_figure accepts only
    // names given earlier in the step, so the lookup finds them, though the value itself may be
    // none.
    Value operand(std::size_t i) const { return earlier.at(figure.args.at("of").at(i)); }
};

// Takes a copy because sorting would disturb the caller's order. Needs at least one value. For 1,
// 2, 3, 10 the size is 4, so entries 1 and 2 are averaged to 2.5; for three values entry 1 is
// taken.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The first simulation year whose series entry is above zero.
std::optional<std::size_t> first_positive(const std::vector<double>& series) {
    // Entry 0 is the start and not a simulated year, so the search begins at 1. The result is an
    // index into the series, which callers turn into a calendar year or an amount.
    for (std::size_t y = 1; y < series.size(); ++y) {
        if (series[y] > 0.0) {
            return y;
        }
    }
    return std::nullopt;
}

// The level is a position in the list of percentile series and not a percentage: the measures
// below pass 1, 5 and 9 for the 10th percentile, the median and the 90th.
double final_percentile(const PipelineResult& result, std::size_t level) {
    return result.portfolio_plot_data.percentiles.series[level].back();
}

// The solver over the historical windows for the target at the figure's success "rate".
Value solved(const Inputs& in, sweep::Target target) {
    // The solver makes its own runs on the plan, so nothing is read from or added to the step's
    // stored runs. Its value is passed on as it is.
    const sweep::Solution solution =
        sweep::solve(in.plan, target, in.figure.args.at("rate"), sweep::Market{.historical = true});
    return solution.value;
}

// The mean of a window's stock returns (percent) over its first "years" years, all when absent;
// after inflation with `real`.
Value mean_stock_return(const Inputs& in, bool real) {
    const WindowsRun& run = in.windows();
    // A start year's position in this list is also the number of its path, which is what the
    // ledger replay below is asked for.
    const auto& starts = run.result.core.historical_window_start_year;
    const auto found = std::find(starts.begin(), starts.end(), in.window());
    if (found == starts.end()) {
        in.window_outcome(); // fails naming the window
    }
    randomStream::NormalStream stream(1);
    const PathLedger ledger =
        path_ledger(run.request, static_cast<std::size_t>(found - starts.begin()), stream);
    // A "years" longer than the window is cut to its length: 50 asked of a 30-row ledger gives 30.
    // Left out, it defaults to the whole ledger.
    const std::size_t years = std::min<std::size_t>(
        in.figure.args.value("years", ledger.rows.size()), ledger.rows.size());
    // Asking for zero years gives no value; going on would divide by zero.
    if (years == 0) {
        return std::nullopt;
    }
    double sum = 0.0;
    for (std::size_t y = 0; y < years; ++y) {
        const LedgerRow& row = ledger.rows[y];
        // Inflation is divided out and not subtracted: a return of 0.10 with inflation of 0.04
        // gives 1.10 / 1.04 - 1, about 0.058, where subtraction would give 0.06.
        sum += real ? (1.0 + row.equity_return) / (1.0 + row.inflation) - 1.0 : row.equity_return;
    }
    // This is the plain average of the yearly returns and not a compounded rate: +50 % followed by
    // -50 % gives 0, although the money has shrunk by a quarter. The factor 100 turns fractions
    // into percent.
    return 100.0 * sum / static_cast<double>(years);
}

// One row of the measure table. The two argument lists drive the checks in parse_figure, so
// compute may read a required argument without testing for it but must give an optional one a
// default. A plain function pointer holds only lambdas without captures, so all a measure needs
// comes through Inputs.
struct Measure {
    const char* name;
    RunKind run;
    Format format;
    std::vector<const char*> args; // required
    std::vector<const char*> optional_args;
    Value (*compute)(const Inputs&);
};

// Every figure a lesson can name, with the run it reads. A table of data, read only once main has
// started (lessons are never read while static objects are made).
const std::vector<Measure> kMeasures = {
    // Over every historical window.
    {"success_rate",
     RunKind::windows,
     Format::percent,
     {},
     {},
     [](const Inputs& in) -> Value {
         return success_rate(
             path_outcomes(*in.windows().result.portfolio_plot_data.raw_total_assets));
     }},
    {"windows_count",
     RunKind::windows,
     Format::count,
     {},
     {},
     [](const Inputs& in) -> Value { return static_cast<double>(in.windows().dated.size()); }},
    {"windows_short",
     RunKind::windows,
     Format::count,
     {},
     {},
     [](const Inputs& in) -> Value {
         // Counts the failed windows, so it is 0 and not none when no window ran short.
         const auto& dated = in.windows().dated;
         return static_cast<double>(std::count_if(
             dated.begin(), dated.end(), [](const DatedOutcome& d) { return d.outcome.failed; }));
     }},
    {"median_final_assets",
     RunKind::windows,
     Format::dollars,
     {},
     {},
     [](const Inputs& in) -> Value {
         std::vector<double> finals;
         for (const DatedOutcome& d : in.windows().dated) {
             finals.push_back(d.outcome.final_total_assets);
         }
         return median_of(finals);
     }},
    {"worst_window",
     RunKind::windows,
     Format::year,
     {},
     {},
     [](const Inputs& in) -> Value {
         // The ranking works on plain outcomes, so they are copied out in the same order; the
         // position it returns can then be used in the dated list to find the start year.
         std::vector<PathOutcome> outcomes;
         for (const DatedOutcome& d : in.windows().dated) {
             outcomes.push_back(d.outcome);
         }
         return *in.windows().dated[worst_paths(outcomes, 1).front()].window_start_year;
     }},
    {"first_short_window",
     RunKind::windows,
     Format::year,
     {},
     {},
     [](const Inputs& in) -> Value {
         // Takes the first failed window in the order of the dated list, which need not be the
         // worst one. None means no window ran short.
         for (const DatedOutcome& d : in.windows().dated) {
             if (d.outcome.failed) {
                 return *d.window_start_year;
             }
         }
         return std::nullopt;
     }},
    {"final_assets",
     RunKind::windows,
     Format::dollars,
     {"window"},
     {},
     [](const Inputs& in) -> Value { return in.window_outcome().outcome.final_total_assets; }},
    {"lowest_assets",
     RunKind::windows,
     Format::dollars,
     {"window"},
     {},
     [](const Inputs& in) -> Value { return in.window_outcome().outcome.lowest_total_assets; }},
    {"years_until_short",
     RunKind::windows,
     Format::years,
     {"window"},
     {},
     [](const Inputs& in) -> Value {
         // A window that did not run short has no offset, and the none passed on is shown as
         // "never" by format_value.
         const auto offset = in.window_outcome().outcome.first_shortfall_offset;
         return offset ? Value(*offset) : std::nullopt;
     }},
    {"history_year_short",
     RunKind::windows,
     Format::year,
     {"window"},
     {},
     [](const Inputs& in) -> Value {
         const auto year = in.window_outcome().first_shortfall_history_year;
         return year ? Value(*year) : std::nullopt;
     }},
    // The mean of the window's yearly stock returns over its first "years" years (all when
    // absent), before and after inflation.
    {"mean_stock_return",
     RunKind::windows,
     Format::percent,
     {"window"},
     {"years"},
     [](const Inputs& in) { return mean_stock_return(in, false); }},
    {"mean_real_stock_return",
     RunKind::windows,
     Format::percent,
     {"window"},
     {"years"},
     [](const Inputs& in) { return mean_stock_return(in, true); }},
    {"first_year_spending",
     RunKind::windows,
     Format::dollars,
     {},
     {},
     [](const Inputs& in) -> Value {
         // The median is given only when the run reports a first year of spending; otherwise the
         // figure is none and not a misleading amount.
         const auto& spending = in.windows().result.core.spending;
         return spending.first_year ? Value(spending.first_year_median) : std::nullopt;
     }},
    {"worst_cut",
     RunKind::windows,
     Format::percent,
     {},
     {},
     [](const Inputs& in) -> Value { return in.windows().result.core.spending.worst_cut_pct; }},
    {"median_worst_cut",
     RunKind::windows,
     Format::percent,
     {},
     {},
     [](const Inputs& in) -> Value {
         return in.windows().result.core.spending.median_worst_cut_pct;
     }},
    {"below_floor",
     RunKind::windows,
     Format::percent,
     {},
     {},
     [](const Inputs& in) -> Value { return in.windows().result.core.spending.below_floor_pct; }},
    // Over sampled paths.
    {"sampled_success_rate",
     RunKind::sampled,
     Format::percent,
     {},
     {},
     [](const Inputs& in) -> Value {
         return success_rate(path_outcomes(*in.sampled().portfolio_plot_data.raw_total_assets));
     }},
    {"sampled_median_final",
     RunKind::sampled,
     Format::dollars,
     {},
     {},
     [](const Inputs& in) -> Value { return final_percentile(in.sampled(), 5); }},
    {"sampled_p10_final",
     RunKind::sampled,
     Format::dollars,
     {},
     {},
     [](const Inputs& in) -> Value { return final_percentile(in.sampled(), 1); }},
    {"sampled_p90_final",
     RunKind::sampled,
     Format::dollars,
     {},
     {},
     [](const Inputs& in) -> Value { return final_percentile(in.sampled(), 9); }},
    // The expected run, year by year; "after" counts years from the start (1 when absent).
    {"expected_final_assets",
     RunKind::expected,
     Format::dollars,
     {},
     {},
     [](const Inputs& in) -> Value {
         // The last entry of the median series is the end of the plan, whatever its length.
         return in.expected().portfolio_plot_data.percentiles.median().back();
     }},
    {"assets_in_year",
     RunKind::expected,
     Format::dollars,
     {},
     {"after"},
     [](const Inputs& in) -> Value {
         const PipelineResult& r = in.expected();
         return r.portfolio_plot_data.percentiles.median()[in.year_offset(r)];
     }},
    {"income_in_year",
     RunKind::expected,
     Format::dollars,
     {},
     {"after"},
     [](const Inputs& in) -> Value {
         const PipelineResult& r = in.expected();
         return r.core.gross_income[in.year_offset(r)];
     }},
    {"expenses_in_year",
     RunKind::expected,
     Format::dollars,
     {},
     {"after"},
     [](const Inputs& in) -> Value {
         const PipelineResult& r = in.expected();
         return r.core.expense_amt[in.year_offset(r)];
     }},
    {"taxes_in_year",
     RunKind::expected,
     Format::dollars,
     {},
     {"after"},
     [](const Inputs& in) -> Value {
         const PipelineResult& r = in.expected();
         return r.core.taxes[in.year_offset(r)];
     }},
    {"bracket_in_year",
     RunKind::expected,
     Format::percent,
     {},
     {"after"},
     [](const Inputs& in) -> Value {
         const PipelineResult& r = in.expected();
         // Brackets are stored as fractions and shown in percent, so 0.22 becomes 22.
         return 100.0 * r.core.tax_bracket[in.year_offset(r)];
     }},
    {"total_taxes",
     RunKind::expected,
     Format::dollars,
     {},
     {},
     [](const Inputs& in) -> Value {
         const auto& taxes = in.expected().core.taxes;
         // Entry 0 is the start and is left out of the sum. The initial value must be 0.0, since
         // accumulate adds in the type of that value and a plain 0 would drop the cents.
         return std::accumulate(taxes.begin() + 1, taxes.end(), 0.0);
     }},
    {"first_withdrawal_year",
     RunKind::expected,
     Format::year,
     {},
     {},
     [](const Inputs& in) -> Value {
         const PipelineResult& r = in.expected();
         // The index found in one series is used in the year series, which is lined up with it
         // entry by entry.
         const auto first = first_positive(r.core.breakdown_by_class[5]);
         return first ? Value(r.core.year[*first]) : std::nullopt;
     }},
    {"first_rmd_year",
     RunKind::expected,
     Format::year,
     {},
     {},
     [](const Inputs& in) -> Value {
         const PipelineResult& r = in.expected();
         const auto first = first_positive(r.core.breakdown_by_class[4]);
         return first ? Value(r.core.year[*first]) : std::nullopt;
     }},
    {"first_rmd",
     RunKind::expected,
     Format::dollars,
     {},
     {},
     [](const Inputs& in) -> Value {
         const PipelineResult& r = in.expected();
         // This is the same search as in first_rmd_year, so the amount belongs to the year that
         // measure names. Change both together.
         const auto first = first_positive(r.core.breakdown_by_class[4]);
         return first ? Value(r.core.breakdown_by_class[4][*first]) : std::nullopt;
     }},
    {"highest_bracket",
     RunKind::expected,
     Format::percent,
     {},
     {},
     [](const Inputs& in) -> Value {
         const auto& brackets = in.expected().core.tax_bracket;
         // The fractions are compared from entry 1 on, as in the other yearly measures, and the
         // series must hold at least one simulated year because the iterator is read at once.
         return 100.0 * *std::max_element(brackets.begin() + 1, brackets.end());
     }},
    // One cell of the success map: the plan with each sweep parameter of "at" set.
    {"map_success_rate",
     RunKind::map_cell,
     Format::percent,
     {"at"},
     {},
     [](const Inputs& in) -> Value {
         // Starts from a copy, as the plan serves other figures too. Each parameter is set on the
         // state the previous one returned, so several of them add up. The cell is run anew for
         // every such figure and is not stored.
         ApplicationState state = in.plan;
         for (const auto& [param, value] : in.figure.args.at("at").items()) {
             state = sweep::with_param(state, sweep::param_from_name(param), value.get<double>());
         }
         return sweep::run_cell(state, sweep::Market{.historical = true}).success_rate;
     }},
    // The solver over the historical windows at the success "rate" in percent.
    {"solved_withdrawal_pct",
     RunKind::solve,
     Format::percent,
     {"rate"},
     {},
     [](const Inputs& in) { return solved(in, sweep::Target::withdrawal_pct); }},
    {"solved_spending",
     RunKind::solve,
     Format::dollars,
     {"rate"},
     {},
     [](const Inputs& in) { return solved(in, sweep::Target::spending); }},
    // Figures of the step computed before: "of" names two of them.
    {"difference",
     RunKind::derived,
     Format::dollars,
     {"of"},
     {},
     [](const Inputs& in) -> Value {
         // A none on either side makes the result none. Names are taken in the order of "of", so
         // the second is subtracted from the first.
         const Value a = in.operand(0);
         const Value b = in.operand(1);
         return a && b ? Value(*a - *b) : std::nullopt;
     }},
    {"ratio",
     RunKind::derived,
     Format::ratio,
     {"of"},
     {},
     [](const Inputs& in) -> Value {
         const Value a = in.operand(0);
         const Value b = in.operand(1);
         // A zero divisor gives none, so a text shows "none" and not an infinite number. With 300
         // and 200 the ratio is 1.5.
         return a && b && *b != 0.0 ? Value(*a / *b) : std::nullopt;
     }},
    {"percent_less",
     RunKind::derived,
     Format::percent,
     {"of"},
     {},
     [](const Inputs& in) -> Value {
         const Value a = in.operand(0);
         const Value b = in.operand(1);
         // Tells how far the first figure lies below the second: 750 against 1000 gives 25. A
         // first figure above the second comes out negative, so 1200 against 1000 gives -20.
         return a && b && *b != 0.0 ? Value(100.0 * (1.0 - *a / *b)) : std::nullopt;
     }},
};

// The pointer leads into the constant table and stays valid for the rest of the program. An
// unknown name gives a null pointer, which both callers test.
const Measure* find_measure(const std::string& name) {
    for (const Measure& m : kMeasures) {
        if (name == m.name) {
            return &m;
        }
    }
    return nullptr;
}

// The {name} places of a text.
std::vector<std::string> places(const std::string& text) {
    // Compiled once, on the first call. Only letters, digits and underscores count as a name, so
    // braces around anything else, such as "{a b}", are ordinary text and are not checked.
    static const std::regex place(R"(\{([A-Za-z0-9_]+)\})");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), place);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1].str());
    }
    return names;
}

// `known` holds the formats of the step's figures given before this one.
Figure parse_figure(const std::string& name, const json& object,
                    const std::map<std::string, Format>& known, const Where& where) {
    const std::string what = fmt::format("figure '{}'", name);
    if (!object.is_object() || !object.contains("measure") || !object.at("measure").is_string()) {
        where.fail(what + " needs a text 'measure'");
    }
    Figure figure;
    figure.name = name;
    figure.measure = object.at("measure").get<std::string>();
    const Measure* measure = find_measure(figure.measure);
    if (measure == nullptr) {
        where.fail(fmt::format("{}: unknown measure '{}'", what, figure.measure));
    }
    // The run kind and format come from the table and cannot be set in the lesson, apart from the
    // format of a difference, which is adjusted below.
    figure.run = measure->run;
    figure.format = measure->format;
    figure.args = json::object();
    for (const auto& [key, value] : object.items()) {
        if (key == "measure") {
            continue;
        }
        if (key == "with") {
            if (!value.is_object()) {
                where.fail(what + ": 'with' must be a JSON object");
            }
            // Only the shape is checked here. The overrides themselves are applied and checked in
            // step_state, when the figure is computed.
            figure.with = value;
            continue;
        }
        // Not every compiler we build with lets a lambda capture a structured binding.
        const std::string& member = key;
        const auto is = [&](const char* k) { return member == k; };
        // An argument the measure does not know is refused and not ignored, so a misspelt "yeers"
        // cannot silently fall back to the default.
        if (std::none_of(measure->args.begin(), measure->args.end(), is) &&
            std::none_of(measure->optional_args.begin(), measure->optional_args.end(), is)) {
            where.fail(
                fmt::format("{}: the measure '{}' takes no '{}'", what, figure.measure, key));
        }
        figure.args[key] = value;
    }
    for (const char* arg : measure->args) {
        if (!figure.args.contains(arg)) {
            where.fail(fmt::format("{}: the measure '{}' needs '{}'", what, figure.measure, arg));
        }
    }
    if (figure.run == RunKind::derived) {
        // The required arguments have been checked just above, so "of" is present.
        const json& of = figure.args.at("of");
        if (!of.is_array() || of.size() != 2 || !of[0].is_string() || !of[1].is_string()) {
            where.fail(what + ": 'of' must name two figures");
        }
        for (const auto& operand : of) {
            // A figure joins the known ones only after it has been parsed, so it cannot name
            // itself or a later one. That rules out circles and lets step_figures compute in one
            // pass.
            if (!known.contains(operand.get<std::string>())) {
                where.fail(fmt::format("{}: unknown figure '{}' (a figure is used after the "
                                       "figures it is computed from)",
                                       what, operand.get<std::string>()));
            }
        }
        // A difference reads like the figures it is taken between.
        if (figure.measure == "difference") {
            // The table's dollars are only a placeholder for a difference. Taken between two
            // success rates, it is shown in percent.
            figure.format = known.at(of[0].get<std::string>());
        }
    }
    // The measures convert these arguments without looking at their type, so a wrong one is caught
    // here, where the message can name the figure.
    if (figure.args.contains("window") && !figure.args.at("window").is_number_integer()) {
        where.fail(what + ": 'window' must be a start year");
    }
    if (figure.args.contains("rate") && !figure.args.at("rate").is_number()) {
        where.fail(what + ": 'rate' must be a success rate in percent");
    }
    if (figure.args.contains("at")) {
        const json& at = figure.args.at("at");
        if (!at.is_object() || at.empty()) {
            where.fail(what + ": 'at' must give sweep parameters and their values");
        }
        // Names are tried out now, so a misspelt parameter fails when the lesson is read and not
        // after other figures have been simulated.
        for (const auto& [param, value] : at.items()) {
            try {
                sweep::param_from_name(param);
            } catch (const std::exception&) {
                where.fail(fmt::format("{}: unknown sweep parameter '{}'", what, param));
            }
            if (!value.is_number()) {
                where.fail(fmt::format("{}: '{}' must be a number", what, param));
            }
        }
    }
    return figure;
}

// Reads one step. A step with a "plan" replaces the previous plan as a whole, with no merging; a
// step without one takes over the previous plan, which may itself have been taken over; the first
// step starts from an empty plan.
Step parse_step(const json& object, const json* previous_plan, const Where& where) {
    where.only(object, "the step", {"text", "plan", "action", "figures", "question"});
    Step step;
    step.text = where.text(object, "text", "the step");
    if (object.contains("plan")) {
        step.plan = object.at("plan");
        where.only(step.plan, "the plan", {"base", "household", "settings"});
    } else if (previous_plan != nullptr) {
        step.plan = *previous_plan;
    } else {
        step.plan = json::object();
    }
    if (!object.contains("action")) {
        where.fail("the step needs an 'action'");
    }
    step.action = parse_action(object.at("action"), where);
    std::map<std::string, Format> known;
    if (object.contains("figures")) {
        const json& figures = object.at("figures");
        if (!figures.is_array()) {
            where.fail("'figures' must be a list of {\"name\": ..., \"measure\": ...} objects");
        }
        for (const json& entry : figures) {
            if (!entry.is_object() || !entry.contains("name") || !entry.at("name").is_string()) {
                where.fail("each figure needs a text 'name'");
            }
            // The name is removed from a copy, because parse_figure treats any member it does not
            // know as an argument of the measure and would refuse it.
            json spec = entry;
            const std::string name = spec.at("name").get<std::string>();
            spec.erase("name");
            if (known.contains(name)) {
                where.fail(fmt::format("figure '{}' is given twice", name));
            }
            step.figures.push_back(parse_figure(name, spec, known, where));
            // The format is taken from the parsed figure and not from the table, so a difference
            // of differences takes over the adjusted format as well.
            known[name] = step.figures.back().format;
        }
    }
    if (object.contains("question")) {
        const json& q = object.at("question");
        where.only(q, "the question", {"text", "choices", "answer"});
        Question question;
        question.text = where.text(q, "text", "the question");
        if (!q.contains("choices") || !q.at("choices").is_array() || q.at("choices").size() < 2) {
            where.fail("the question needs at least two 'choices'");
        }
        for (const json& choice : q.at("choices")) {
            if (!choice.is_string()) {
                where.fail("each choice must be a text");
            }
            question.choices.push_back(choice.get<std::string>());
        }
        const int answer = where.whole(q, "answer", "the question");
        // The lesson counts answers from 1. The lower bound is tested first, so the conversion to
        // an unsigned type never sees a negative number.
        if (answer < 1 || static_cast<std::size_t>(answer) > question.choices.size()) {
            where.fail(fmt::format("the question's answer {} is not one of its choices", answer));
        }
        // Stored as an index into the choices: answer 2 becomes 1.
        question.answer = static_cast<std::size_t>(answer - 1);
        step.question = std::move(question);
    }
    // Every text that can hold {name} places is gathered, and the names must be figures of this
    // same step. A figure of an earlier step is refused, as filled_text has only one step to look
    // in.
    std::vector<std::string> texts = {step.text};
    if (step.question) {
        texts.push_back(step.question->text);
        texts.insert(texts.end(), step.question->choices.begin(), step.question->choices.end());
    }
    for (const std::string& text : texts) {
        for (const std::string& name : places(text)) {
            if (!known.contains(name)) {
                where.fail(fmt::format("the text names unknown figure '{}'", name));
            }
        }
    }
    return step;
}

// claim_holds tests for these texts one by one and treats whatever is left as "at_least", so a
// comparison added here needs its own branch there.
constexpr const char* kClaimOps[] = {"less",     "greater", "at_most",
                                     "at_least", "is_none", "is_some"};

// The known names are those of all steps, so a claim can compare a figure of one step with a
// figure of another.
Claim parse_claim(const json& object, const std::set<std::string>& known, const Where& where) {
    where.only(object, "a claim", {"text", "figure", "is", "than", "times"});
    Claim claim;
    claim.text = where.text(object, "text", "a claim");
    claim.left = where.text(object, "figure", "a claim");
    claim.op = where.text(object, "is", "a claim");
    const std::string what = fmt::format("claim '{}'", claim.text);
    if (!known.contains(claim.left)) {
        where.fail(fmt::format("{}: unknown figure '{}'", what, claim.left));
    }
    if (std::find(std::begin(kClaimOps), std::end(kClaimOps), claim.op) == std::end(kClaimOps)) {
        where.fail(fmt::format("{}: unknown comparison '{}'", what, claim.op));
    }
    const bool unary = claim.op == "is_none" || claim.op == "is_some";
    // Fails in both wrong cases: "is_none" with a "than" (true against false) and "less" without
    // one (false against true).
    if (unary != !object.contains("than")) {
        where.fail(unary ? what + ": '" + claim.op + "' compares with nothing"
                         : what + ": '" + claim.op + "' needs 'than'");
    }
    if (!unary) {
        const json& than = object.at("than");
        // A text names a figure and a number is a fixed bound, so exactly one of right_figure and
        // right_value is set for a comparison.
        if (than.is_string()) {
            claim.right_figure = than.get<std::string>();
            if (!known.contains(*claim.right_figure)) {
                where.fail(fmt::format("{}: unknown figure '{}'", what, *claim.right_figure));
            }
        } else if (than.is_number()) {
            claim.right_value = than.get<double>();
        } else {
            where.fail(what + ": 'than' must be a figure or a number");
        }
        if (object.contains("times")) {
            if (!object.at("times").is_number()) {
                where.fail(what + ": 'times' must be a number");
            }
            claim.times = object.at("times").get<double>();
        }
    }
    return claim;
}

// Lays a plan's "household" and "settings" over the state.
void apply_overrides(ApplicationState& state, const json& overrides, const Where& where) {
    // Null stands for no overrides and leaves the state as it is.
    if (overrides.is_null()) {
        return;
    }
    if (overrides.contains("household")) {
        // The scenario reader replaces what a file leaves out, so the overrides go over the
        // state's own scenario object.
        json scenario = json(build_scenario_json(state));
        // A merge patch goes down into nested objects and changes only the members it names; a
        // list is replaced as a whole, and a member given as null is removed.
        scenario.merge_patch(overrides.at("household"));
        try {
            apply_scenario_json(state, scenario);
        } catch (const std::exception& e) {
            where.fail(fmt::format("the plan's household: {}", e.what()));
        }
    }
    if (overrides.contains("settings")) {
        const json& settings = overrides.at("settings");
        Where{where.file, where.step}.only(
            settings, "the plan's settings",
            {"mode", "market", "simulation_settings", "simulation_controls"});
        try {
            // Each part is optional, and a part left out keeps what the layers below have set.
            if (settings.contains("mode")) {
                state.mode = settings.at("mode").get<std::string>();
            }
            if (settings.contains("market")) {
                apply_json(state.market, settings.at("market"));
            }
            if (settings.contains("simulation_settings")) {
                apply_json(state.simulation_settings, settings.at("simulation_settings"));
            }
            if (settings.contains("simulation_controls")) {
                apply_json(state.simulation_controls, settings.at("simulation_controls"));
            }
            // The checks come after all parts are laid over and cover all three, so they judge the
            // state that will be run and not each change on its own.
            check_editor_limits(state.market);
            check_editor_limits(state.simulation_settings);
            check_editor_limits(state.simulation_controls);
            check_run_limits(state.market);
            check_run_limits(state.simulation_settings);
            check_run_limits(state.simulation_controls);
        } catch (const std::exception& e) {
            where.fail(fmt::format("the plan's settings: {}", e.what()));
        }
    }
}

// The default household as the command line and the lessons start from it.
const ApplicationState& default_state() {
    // Built on the first call and then kept, so the dataset is loaded once. If it is missing, the
    // exception leaves the state unbuilt and the next call tries again. Callers get a constant
    // reference and must copy it before changing anything.
    static const ApplicationState state = [] {
        const std::optional<nlohmann::ordered_json> market = io_utils::load_market_data();
        if (!market) {
            throw LessonError("the market dataset \"25_year_data\" is not available");
        }
        ApplicationState s = default_application_state(*market);
        // Set before any plan is applied, so a plan's "mode" setting can still replace it.
        s.mode = "Advanced";
        return s;
    }();
    return state;
}

} // namespace

// The reverse of the lookup in parse_action. The pointer is to a literal, so it needs no freeing
// and does not expire; a value missing from the table gives an empty text.
const char* view_name(View view) {
    for (const auto& [v, name] : kViews) {
        if (v == view) {
            return name;
        }
    }
    return "";
}

// Lists the names in table order, straight from the table that parsing uses.
std::vector<std::string> measure_names() {
    std::vector<std::string> names;
    for (const Measure& m : kMeasures) {
        names.emplace_back(m.name);
    }
    return names;
}

// Checks the structure of the whole lesson without running a simulation. Steps are read before
// claims because the claims are checked against the figure names the steps collect. The first
// fault ends the reading.
Lesson parse_lesson(const json& object, const std::string& name, const std::string& file) {
    const Where where{file, std::nullopt};
    where.only(object, "the lesson", {"title", "steps", "claims"});
    Lesson lesson;
    lesson.name = name;
    lesson.file = file;
    lesson.title = where.text(object, "title", "the lesson");
    if (!object.contains("steps") || !object.at("steps").is_array() || object.at("steps").empty()) {
        where.fail("the lesson needs a list of 'steps'");
    }
    std::set<std::string> known;
    for (const json& entry : object.at("steps")) {
        // The number of steps read so far is the index of the one being read, so its messages
        // carry the right step.
        const Where at{file, lesson.steps.size()};
        // The pointer to the last step's plan stays good during the call: parse_step copies the
        // plan it points to and returns before push_back can move the steps.
        lesson.steps.push_back(
            parse_step(entry, lesson.steps.empty() ? nullptr : &lesson.steps.back().plan, at));
        // Names must be unique over the whole lesson and not only within a step, because
        // run_lesson puts all values into one map for the claims.
        for (const Figure& figure : lesson.steps.back().figures) {
            if (!known.insert(figure.name).second) {
                at.fail(
                    fmt::format("figure '{}' is computed by an earlier step as well", figure.name));
            }
        }
    }
    if (object.contains("claims")) {
        if (!object.at("claims").is_array()) {
            where.fail("'claims' must be a list");
        }
        for (const json& entry : object.at("claims")) {
            lesson.claims.push_back(parse_claim(entry, known, where));
        }
    }
    return lesson;
}

// The lesson's name is the file name without its extension. Messages use the folder and file name
// only, as in "lessons/first-plan.json", and leave out the rest of the path.
Lesson load_lesson(const std::filesystem::path& path) {
    const std::string file =
        path.parent_path().filename().string() + "/" + path.filename().string();
    std::ifstream in(path);
    if (!in) {
        throw LessonError(fmt::format("{}: the lesson file cannot be read", file));
    }
    json object;
    try {
        object = json::parse(in);
    } catch (const std::exception& e) {
        // The parser's own message is kept but put behind the file name, which it does not know.
        throw LessonError(fmt::format("{}: not a JSON document: {}", file, e.what()));
    }
    return parse_lesson(object, path.stem().string(), file);
}

std::filesystem::path lessons_folder() {
    return resources::resource_folder() / "lessons";
}

std::vector<std::filesystem::path> lesson_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no entries and so an empty
    // list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    // The file system promises no order, so sorting keeps the list the same from one call to the
    // next.
    std::sort(files.begin(), files.end());
    return files;
}

// Builds the state a figure is computed on, in layers where the later one wins: the default
// household, the example file named as "base", the step's plan, then the figure's own overrides in
// `with`. The step index must be one the lesson has.
ApplicationState step_state(const Lesson& lesson, std::size_t step, const json& with) {
    const Where where{lesson.file, step};
    const json& plan = lesson.steps.at(step).plan;
    ApplicationState state = default_state();
    const std::string base = plan.value("base", std::string("default"));
    if (base != "default") {
        const std::filesystem::path file =
            scenarioFile::_get_examples_directory() / (base + ".json");
        // Tested before loading, so that a misspelt base gets a message saying what a base can be.
        if (!std::filesystem::is_regular_file(file)) {
            where.fail(fmt::format("unknown plan base '{}' (the default household or an example "
                                   "file's stem)",
                                   base));
        }
        try {
            load_scenario_file(state, file.string());
        } catch (const std::exception& e) {
            where.fail(fmt::format("the plan base '{}': {}", base, e.what()));
        }
    }
    // The step's plan must go on before the figure's overrides, or the plan would undo them.
    apply_overrides(state, plan, where);
    if (!with.is_null()) {
        apply_overrides(state, with, where);
    }
    return state;
}

// Computes a step's figures in one pass. The map being filled is the same one a derived figure
// reads its operands from, so the order of the list matters.
Figures step_figures(const Lesson& lesson, std::size_t step) {
    const Where where{lesson.file, step};
    Runs runs;
    Figures figures;
    std::map<std::string, ApplicationState> plans;
    for (const Figure& figure : lesson.steps.at(step).figures) {
        // The same key as Inputs::key, so the stored plans and the stored runs go together.
        // Figures with equal overrides share one state.
        const std::string key = figure.with.dump();
        auto plan = plans.find(key);
        if (plan == plans.end()) {
            plan = plans.emplace(key, step_state(lesson, step, figure.with)).first;
        }
        const Inputs inputs{figure, plan->second, runs, figures, where};
        const Measure* measure = find_measure(figure.measure);
        // A lesson from parse_lesson cannot get here, since parse_figure refuses unknown measures;
        // the test keeps a Lesson put together in another way from using a null pointer.
        if (measure == nullptr) {
            where.fail(
                fmt::format("figure '{}': unknown measure '{}'", figure.name, figure.measure));
        }
        try {
            figures[figure.name] = measure->compute(inputs);
        } catch (const LessonError&) {
            // Passed on unchanged, since the failures raised through Where already name the file
            // and step and wrapping would print them twice.
            throw;
        } catch (const std::exception& e) {
            where.fail(fmt::format("figure '{}': {}", figure.name, e.what()));
        }
    }
    return figures;
}

std::string format_value(const Value& value, Format format) {
    if (!value) {
        // The year formats answer "when" or "how long until", so a missing value reads "never";
        // for amounts and rates it reads "none".
        return format == Format::year || format == Format::years ? "never" : "none";
    }
    const double v = *value;
    switch (format) {
    case Format::percent:
        return fmt::format("{:.1f} %", v);
    case Format::dollars:
        // The sign comes from the value and the digits from its size, so the minus stands before
        // the dollar sign. Halves round away from zero: 1234.5 is shown as 1235 dollars, with the
        // digits grouped.
        return (v < 0 ? "-$" : "$") + textFormat::grouped_whole_number(std::round(std::fabs(v)));
    case Format::year:
        // Formatted without grouping, as a calendar year takes no thousands separator.
        return fmt::format("{}", std::lround(v));
    case Format::years:
        // The rounded number is tested, so 1.2 reads "1 year" and not "1 years".
        return std::lround(v) == 1 ? "1 year" : fmt::format("{} years", std::lround(v));
    case Format::count:
        return textFormat::grouped_whole_number(std::round(v));
    case Format::ratio:
        return fmt::format("{:.1f}", v);
    }
    return "";
}

// Copies the text and replaces each place naming a figure of the step that has an entry in
// `figures`. Other braces stay as written. With a figure "rate" worth 95, "Now {rate} of {x}"
// becomes "Now 95.0 % of {x}".
std::string filled_text(const std::string& text, const Step& step, const Figures& figures) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find('{', at);
        // When there is no opening brace the end is marked as not found too, so the single test
        // below covers both a text without places and a brace left open. What remains is then
        // copied as it is.
        const std::size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) {
            return out + text.substr(at);
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        const auto figure = std::find_if(step.figures.begin(), step.figures.end(),
                                         [&](const Figure& f) { return f.name == name; });
        const auto value = figures.find(name);
        out += text.substr(at, open - at);
        // Both lookups are needed: the step gives the format and the map gives the value. A value
        // of none still counts as present and is written out in words.
        out += figure != step.figures.end() && value != figures.end()
                   ? format_value(value->second, figure->format)
                   : text.substr(open, close - open + 1);
        // Continues behind the closing brace, so each round moves forward and inserted text is not
        // searched again.
        at = close + 1;
    }
}

// Decides one claim from the figures of all steps. parse_claim has checked the names, so the
// lookups succeed for a parsed lesson.
bool claim_holds(const Claim& claim, const Figures& figures) {
    const Value left = figures.at(claim.left);
    if (claim.op == "is_none") {
        return !left.has_value();
    }
    if (claim.op == "is_some") {
        return left.has_value();
    }
    const Value right = claim.right_figure ? figures.at(*claim.right_figure) : claim.right_value;
    // A missing value makes any comparison false, so "less" and "at_least" can both fail for the
    // same pair. A claim about a value being absent has to use "is_none".
    if (!left || !right) {
        return false;
    }
    // The factor applies to the right side only: "less" than a figure worth 200 with a "times" of
    // 0.5 holds for values below 100.
    const double r = *right * claim.times;
    if (claim.op == "less") {
        return *left < r;
    }
    if (claim.op == "greater") {
        return *left > r;
    }
    if (claim.op == "at_most") {
        return *left <= r;
    }
    return *left >= r;
}

// Computes all steps before judging a claim, since a claim may use figures of any step. Results
// are listed in the order of the lesson's steps and claims, and a claim that does not hold is
// recorded as false and does not stop the run.
LessonResults run_lesson(const Lesson& lesson) {
    LessonResults results;
    Figures all;
    for (std::size_t s = 0; s < lesson.steps.size(); ++s) {
        results.steps.push_back(step_figures(lesson, s));
        // insert keeps the value already there when a name comes twice, so the map relies on
        // parse_lesson having refused repeated names.
        all.insert(results.steps.back().begin(), results.steps.back().end());
    }
    for (const Claim& claim : lesson.claims) {
        results.claims.push_back(claim_holds(claim, all));
    }
    return results;
}

} // namespace lesson
