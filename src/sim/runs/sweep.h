#pragma once

#include "sim/config/applicationState.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The success map and its solvers: the household run as a portfolio run over every historical
// window, or over sampled paths with common random numbers (every cell restarts the same seeded
// stream, so every cell sees the same market paths and differences between cells are the
// plan's), once for each value of one or two changed parameters.
namespace sweep {

// A parameter a map can vary. Each names the change it makes to the household's plan:
// - withdrawal_pct: automatic retirement withdrawals at this percentage of the portfolio at the
//   first withdrawal year, raised with inflation ("Percentage + Inflation"; a plan that uses
//   "Percentage" keeps it);
// - spending: automatic retirement withdrawals of this many of today's dollars a year, raised
//   with inflation ("Fixed Dollar Amount + Inflation");
// - stock_pct: custom rebalancing to p % stocks, the cash share kept (the custom cash share
//   under custom rebalancing, otherwise the household's current cash share of its liquid
//   holdings, at most 100 - p), bonds the rest;
// - retirement_age: the first person's retirement age; the second person's moves by as many
//   years;
// - years: the horizon in years;
// - fund_expense_pct: fund expenses on, at this percentage a year;
// - ss_age_husband, ss_age_wife: the person's Social Security claiming age in whole years from 62
//   to 70 (the start age of a yearly amount, the claiming age of a benefit at full retirement
//   age);
// - conversion_amount: Roth conversions of this many of today's dollars a year ("Fixed amount
//   each year"), between the plan's conversion ages;
// - conversion_bracket: Roth conversions that fill the federal bracket of this rate, 12, 22 or
//   24 % ("Fill the bracket"), between the plan's conversion ages.
enum class Param {
    withdrawal_pct,
    spending,
    stock_pct,
    retirement_age,
    years,
    fund_expense_pct,
    ss_age_husband,
    ss_age_wife,
    conversion_amount,
    conversion_bracket
};

// "withdrawal_pct", "spending", ... as written on the command line and in JSON.
std::string_view param_name(Param param);
// The axis label with its unit, e.g. "Withdrawal rate (%)".
std::string_view param_label(Param param);
// Fails with std::invalid_argument naming the accepted parameters.
Param param_from_name(std::string_view name);

// The largest number of cells a map may have.
inline constexpr std::size_t kMaxCells = 10000;

struct Axis {
    Param param = Param::withdrawal_pct;
    std::vector<double> values; // from, from + step, ..., to: both ends included
};

// The values from `from` to `to` by `step`, both ends included (the last step is shorter when
// the range is not a whole number of steps). Fails with std::invalid_argument when a number is
// not finite, the step is not positive, `to` is below `from`, there would be more than
// kMaxCells values, or a value lies outside the parameter's sense (negative amounts and rates,
// stocks above 100 %, ages above 120, horizons outside 1 to 200 years, a conversion bracket
// other than 12, 22 or 24).
Axis make_axis(Param param, double from, double to, double step);
// "PARAM:FROM:TO:STEP", as make_axis checks it; the message names the text.
Axis parse_axis(std::string_view text);

// Where a map's market paths come from.
struct Market {
    bool historical = true; // every rolling historical window; otherwise sampled paths
    int paths = 1000;       // sampled paths per cell
    std::uint64_t seed = 1; // the seed every cell restarts the sampled stream from
};

// The results of one cell, in the plot mode of the household's settings (real or nominal).
struct Cell {
    double x = 0.0;
    std::optional<double> y;
    double success_rate = 0.0; // percent of paths whose total assets never reach 0
    double median_final_total_assets = 0.0;
    double p10_final_total_assets = 0.0;
    double median_lowest_total_assets = 0.0;
    // The average over the withdrawal-mode years of the median real yearly withdrawal (0 when no
    // year is one).
    double median_real_spending = 0.0;
};

// A long computation's link to its caller: `progress` is told the cells (or solver steps) done
// so far and the total, from the worker threads one call at a time; setting `cancel` stops the
// computation after the cells under way.
struct Control {
    std::function<void(std::size_t done, std::size_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// The state of one cell: `base` with the parameter set to `value`.
ApplicationState with_param(const ApplicationState& base, Param param, double value);

// The parameter's value in the household's own plan, where the plan uses it: the withdrawal
// rate or amount only while automatic withdrawals of that kind are on, the stock share of the
// custom mix under custom rebalancing and otherwise of the liquid holdings, fund expenses 0 when
// they are off.
std::optional<double> current_value(const ApplicationState& state, Param param);

// `state` set up for a cell's run: a portfolio run with "monte_carlo" bands over the market's
// paths, without overlay lines or CSV files.
ApplicationState run_state(const ApplicationState& state, const Market& market);

// The portfolio run of `state` on `market`, summarised. It equals the plain portfolio run of the
// same state with "monte_carlo" bands and the market's mode and paths.
Cell run_cell(const ApplicationState& state, const Market& market);

struct Map {
    Axis x;
    std::optional<Axis> y;
    // Row by row: cell (i, j) of x value i and y value j at j * x.values.size() + i. A cell left
    // out by a cancelled computation is empty.
    std::vector<std::optional<Cell>> cells;
    bool complete = false;
};

// Runs every cell on every core. A cell's error stops the map and is raised after the cells under
// way have finished.
Map run_map(const ApplicationState& base, const Axis& x, const std::optional<Axis>& y,
            const Market& market, const Control& control = {});

// What a solver looks for.
enum class Target {
    spending,
    withdrawal_pct,
    retirement_age,
    savings,
    ss_ages,
    conversion_bracket
};
std::string_view target_name(Target target);
Target target_from_name(std::string_view name);

struct Solution {
    Target target = Target::spending;
    double target_rate = 0.0; // the success rate asked for, percent
    // The highest spending or withdrawal rate, the earliest retirement age or the lowest total of
    // starting holdings (every holding scaled alike) whose success rate reaches the target;
    // absent when no value in the searched range does.
    std::optional<double> value;
    double success_rate = 0.0; // at `value`, or at the range's best end when there is none
    // False when a value searched had a lower success rate than a value on its worse side, so
    // the answer may not be the only crossing of the target.
    bool monotone = true;
    bool cancelled = false;
    // The value found is the end of the searched range: values beyond it were not tried.
    bool at_range_end = false;
    // For a retirement age in a household of two persons: the second person's, moved by as many
    // years as the first person's.
    std::optional<double> second_retirement_age = std::nullopt;
    // For Social Security claiming ages (`value` the first person's): the second person's.
    std::optional<double> second_ss_age = std::nullopt;
};

// Social Security claiming ages (ss_ages): every whole age from 62 to 70 of each person (of the
// first alone without a second person), the ages whose success rate is highest and, among
// those, whose median real spending is highest, then whose median final total assets are; the
// target rate plays no part. The bracket that Roth conversions fill (conversion_bracket): 12, 22
// or 24 %, chosen the same way (the lowest bracket wins a full tie). Otherwise bisection to the
// dollar (spending, savings), 0.01 percentage points (withdrawal rate) or one year (retirement age)
// over: spending 0 to 100 % of the liquid holdings or $1,000,000 a year, whichever is more;
// withdrawal rates 0 to 100 %; retirement ages from the first person's age to 100; holdings scaled
// by 0 to 100 times. Fails with std::invalid_argument when the target rate is outside 0 to 100.
Solution solve(const ApplicationState& base, Target target, double target_rate,
               const Market& market, const Control& control = {});

// The answer as a sentence, e.g. "At 95 % historical success this household can withdraw
// $52,300 a year in today's dollars.", with a warning when success was not monotone.
std::string describe(const Solution& solution, const Market& market);

// The map as CSV text: a header naming the parameters and measures, then one line per finished
// cell in the order of Map::cells. Given the market the map was drawn on, each line starts with
// it: "historical" windows, or "sampled" paths with their number and seed.
std::string map_csv(const Map& map, const std::optional<Market>& market = std::nullopt);

} // namespace sweep
