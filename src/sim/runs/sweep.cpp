/*
 * Runs a plan many times with one or two values changed, either to fill a map of outcomes or to
 * search for the value that reaches a target success rate. For each value a changed copy of the
 * application state is made, fitted out for a many-path run and reduced to one cell of figures.
 * Each cell starts its own random stream from the same seed, so cells differ by their plan and not
 * by their draws, and the thread that runs a cell has no influence on its figures. The solver uses
 * the same cells: it lays a coarse grid over the range and then bisects between a passing and a
 * failing neighbour. The last functions turn a solution into sentences and a map into CSV text.
 */
#include "sim/runs/sweep.h"

#include "sim/engines/statsCollector.h"
#include "sim/engines/withdrawalRules.h"
#include "sim/loop/run_sim_core.h"
#include "sim/results/pathOutcomes.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/simulation.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <fmt/format.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace sweep {
namespace {

// One row of the parameter table. The limits are inclusive and in the units a user types, so
// percentages are in percent.
struct ParamInfo {
    Param param;
    std::string_view name;
    std::string_view label;
    double lowest;
    double highest;
    bool whole; // values are whole numbers
};

// Social Security claiming ages, in whole years.
constexpr int kEarliestClaimAge = 62;
// Both ends are included, so a full search over one person's claiming age tries nine ages.
constexpr int kLatestClaimAge = 70;

// The federal brackets a Roth conversion can fill, in percent.
constexpr std::array<double, 3> kConversionBrackets = {12.0, 22.0, 24.0};
// with_param writes these two texts into the Roth conversion mode and current_value compares
// against them, so their spelling is part of the stored settings.
constexpr std::string_view kFixedConversion = "Fixed amount each year";
constexpr std::string_view kFillConversion = "Fill the bracket";

// Names, labels and limits are all read from here. For conversion_bracket the limits are only a
// first check; make_axis also demands that each value is one of the three brackets.
constexpr std::array<ParamInfo, 10> kParams = {{
    {Param::withdrawal_pct, "withdrawal_pct", "Withdrawal rate (%)", 0.0, 100.0, false},
    {Param::spending, "spending", "Spending ($ a year, today's dollars)", 0.0, 1e12, false},
    {Param::stock_pct, "stock_pct", "Stocks (%)", 0.0, 100.0, false},
    {Param::retirement_age, "retirement_age", "Retirement age (years)", 0.0, 120.0, true},
    {Param::years, "years", "Horizon (years)", 1.0, static_cast<double>(MAX_YEARS_TO_SIMULATE),
     true},
    {Param::fund_expense_pct, "fund_expense_pct", "Fund expense (%)", 0.0, 100.0, false},
    {Param::ss_age_husband, "ss_age_husband", "First person's Social Security claiming age",
     kEarliestClaimAge, kLatestClaimAge, true},
    {Param::ss_age_wife, "ss_age_wife", "Second person's Social Security claiming age",
     kEarliestClaimAge, kLatestClaimAge, true},
    {Param::conversion_amount, "conversion_amount", "Roth conversion ($ a year, today's dollars)",
     0.0, 1e12, false},
    {Param::conversion_bracket, "conversion_bracket", "Roth conversions fill the bracket (%)",
     kConversionBrackets.front(), kConversionBrackets.back(), true},
}};

// The search result is dereferenced directly, so every Param needs a row in kParams.
const ParamInfo& info(Param param) {
    return *std::find_if(kParams.begin(), kParams.end(),
                         [param](const ParamInfo& p) { return p.param == param; });
}

// Read in both directions, by target_name and target_from_name. A new target also needs a case in
// the switches below.
constexpr std::array<std::pair<Target, std::string_view>, 6> kTargets = {{
    {Target::spending, "spending"},
    {Target::withdrawal_pct, "withdrawal_pct"},
    {Target::retirement_age, "retirement_age"},
    {Target::savings, "savings"},
    {Target::ss_ages, "ss_ages"},
    {Target::conversion_bracket, "conversion_bracket"},
}};

// Gives a short decimal that reads back as the same double, so 0.1 is written as 0.1 and not with
// its binary tail.
std::string format_number(double value) {
    return fmt::format("{}", value);
}

// The liquid holdings of the persons a run includes.
struct Holdings {
    // Cash is part of this sum, and `cash` repeats it on its own so that a cash share can be
    // worked out.
    double liquid = 0.0;
    double cash = 0.0;
    double all = 0.0; // real estate included
};

// The second person's holdings count only while that person is enabled, matching what a run would
// include.
Holdings holdings_of(const ApplicationState& state) {
    Holdings h;
    const auto add = [&h](const Portfolio& p) {
        const double cash = p.cash_pre + p.cash_post + p.cash_roth;
        const double liquid = p.equity_pre + p.equity_post + p.equity_roth + p.bond_pre +
                              p.bond_post + p.bond_roth + cash;
        h.cash += cash;
        h.liquid += liquid;
        h.all += liquid + p.real_estate;
    };
    add(state.husband_portfolio);
    if (state.simulation_controls.enable_second_person) {
        add(state.wife_portfolio);
    }
    return h;
}

// A claiming age of `age` whole years: the start age of a yearly amount and, for a benefit at full
// retirement age, the claiming age in months.
void claim_at(Person& person, int age) {
    // The start age is set in both forms, since a person with a PIA has a claiming age in months:
    // 67 becomes 804. Without a PIA the months are left alone.
    person.ss_age = age;
    if (person.ss_pia) {
        person.ss_claim_months = age * 12;
    }
}

// Reads back what claim_at writes. With a PIA, 750 months give 62.5 years, and when no months are
// entered the whole-year start age is used instead.
std::optional<double> claiming_age(const Person& person) {
    if (person.ss_pia) {
        return static_cast<double>(person.ss_claim_months.value_or(person.ss_age * 12)) / 12.0;
    }
    return person.ss_age;
}

// Sets the three controls as a group: with expense mode still on, current_value would not regard
// the plan as withdrawing at all.
void use_withdrawals(SimulationControls& controls, std::string mode) {
    controls.always_use_expense_mode = false;
    controls.use_mode = "retirement";
    controls.retirement_withdraw_mode = std::move(mode);
}

// One factor for all holdings keeps the mix of assets and the split between pre-tax, after-tax and
// Roth as they were. A holding added to Portfolio has to be added here too, or it would not grow
// with the rest.
ApplicationState with_holdings_scaled(const ApplicationState& base, double factor) {
    ApplicationState state = base;
    for (Portfolio* p : {&state.husband_portfolio, &state.wife_portfolio}) {
        p->equity_pre *= factor;
        p->equity_post *= factor;
        p->bond_pre *= factor;
        p->bond_post *= factor;
        p->cash_pre *= factor;
        p->cash_post *= factor;
        p->equity_roth *= factor;
        p->bond_roth *= factor;
        p->cash_roth *= factor;
        p->real_estate *= factor;
    }
    return state;
}

// Runs the cells of `states` on every core, each year loop on its own thread. Cells left out by
// a cancellation stay empty.
std::vector<std::optional<Cell>> run_cells(const std::vector<ApplicationState>& states,
                                           const Market& market, const Control& control) {
    // One slot for each state, filled by index, so the results stand in the order of the states
    // whatever order the threads finish in.
    std::vector<std::optional<Cell>> cells(states.size());
    std::atomic<std::size_t> next{0};
    // Set after the first exception so that the other workers stop taking new cells.
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::size_t done = 0;
    std::exception_ptr error;
    const auto cancelled = [&] {
        return failed.load() || (control.cancel != nullptr && control.cancel->load());
    };
    const auto work = [&] {
        // The parallel work is spread over cells, so each worker keeps the paths of its own cell
        // on its own thread instead of starting more.
        const runSimCore::PathsOnThisThread keep_paths_here;
        // The atomic increment gives each index to exactly one worker. Cancellation is looked at
        // between cells, so a cell already started is still finished and stored.
        for (std::size_t i = next++; i < states.size() && !cancelled(); i = next++) {
            try {
                Cell cell = run_cell(states[i], market);
                // The lock covers the slot, the count and the callback. Progress calls therefore
                // arrive one at a time with a rising count, but they come from worker threads, and
                // a slow callback holds up the other workers.
                std::lock_guard lock(mutex);
                cells[i] = cell;
                ++done;
                if (control.progress) {
                    control.progress(done, states.size());
                }
            } catch (...) {
                // An exception thrown by the progress callback lands here as well; the lock from
                // the try block has been released by then. Only the first error is kept.
                std::lock_guard lock(mutex);
                if (!error) {
                    error = std::current_exception();
                }
                failed = true;
            }
        }
    };
    // The library may report 0 when it cannot tell the number of cores, hence the lower bound of
    // 1.
    const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
    // At most eight threads, and no more than there are cells: three cells on a 16-core machine
    // use three threads.
    const auto threads =
        static_cast<std::size_t>(std::min<std::size_t>({hardware, 8, states.size()}));
    std::vector<std::thread> workers;
    // Counting starts at 1 because the calling thread does its share through the direct call to
    // work below.
    for (std::size_t t = 1; t < threads; ++t) {
        workers.emplace_back(work);
    }
    work();
    for (auto& worker : workers) {
        worker.join();
    }
    // Rethrown only after every worker has been joined, since destroying a thread that is still
    // joinable ends the program. An error takes precedence over a cancellation.
    if (error) {
        std::rethrow_exception(error);
    }
    return cells;
}

// What the solver searches: whole units of the target (dollars, hundredths of a percent, years)
// from `low` to `high`, and whether success rises or falls along them.
struct Search {
    // The search runs on whole numbers so that it can end at exact neighbours; multiplying by
    // `unit` gives the real value. With a unit of 0.01, 400 stands for a withdrawal rate of 4
    // percent.
    long long low = 0;
    long long high = 0;
    double unit = 1.0;
    bool success_rises = false; // true: the lowest passing value is wanted
};

Search search_of(const ApplicationState& base, Target target) {
    const Holdings h = holdings_of(base);
    switch (target) {
    case Target::spending:
        // The ceiling is the liquid holdings or 1,000,000 dollars, whichever is larger, so a
        // household with little money still gets a wide range.
        return {0, std::llround(std::max(h.liquid, 1000000.0)), 1.0, false};
    case Target::withdrawal_pct:
        return {0, 10000, 0.01, false};
    case Target::retirement_age:
        // The lower end is capped at 100 so that the range does not turn upside down for a person
        // older than that.
        return {std::min<long long>(base.husband.age, 100), 100, 1.0, true};
    case Target::savings:
        // Up to 100 times the present holdings, real estate included, counted in dollars. Without
        // any holdings the range is the single value 0.
        return {0, std::llround(100.0 * h.all), 1.0, true};
    case Target::ss_ages:
    // solve handles these two by trying every choice before it gets here, so reaching this point
    // is a programming error and not bad input.
    case Target::conversion_bracket:
        break;
    }
    throw std::logic_error("no bisection for this solver target");
}

ApplicationState state_at(const ApplicationState& base, Target target, double value) {
    switch (target) {
    case Target::spending:
        return with_param(base, Param::spending, value);
    case Target::withdrawal_pct:
        return with_param(base, Param::withdrawal_pct, value);
    case Target::retirement_age:
        return with_param(base, Param::retirement_age, value);
    case Target::savings: {
        // A savings target is reached by scaling: holdings of 500,000 and a value of 750,000 give
        // a factor of 1.5. With no holdings there is nothing to scale, and the test avoids a
        // division by zero.
        const double all = holdings_of(base).all;
        return with_holdings_scaled(base, all > 0.0 ? value / all : 0.0);
    }
    case Target::ss_ages:
    case Target::conversion_bracket:
        break;
    }
    throw std::logic_error("no bisection for this solver target");
}

// Worded to fit the sentence "No ... in the searched range" that describe builds.
std::string_view noun(Target target) {
    switch (target) {
    case Target::spending:
        return "spending";
    case Target::withdrawal_pct:
        return "withdrawal rate";
    case Target::retirement_age:
        return "retirement age";
    case Target::savings:
        return "amount of savings";
    case Target::ss_ages:
        return "claiming ages";
    case Target::conversion_bracket:
        return "conversion bracket";
    }
    throw std::logic_error("unknown solver target");
}

} // namespace

std::string_view param_name(Param param) {
    return info(param).name;
}

std::string_view param_label(Param param) {
    return info(param).label;
}

Param param_from_name(std::string_view name) {
    for (const ParamInfo& p : kParams) {
        if (p.name == name) {
            return p.param;
        }
    }
    // The names in this message are written out by hand, so a new row in kParams needs its name
    // added here.
    throw std::invalid_argument(fmt::format(
        "unknown parameter '{}'; expected withdrawal_pct, spending, stock_pct, retirement_age, "
        "years, fund_expense_pct, ss_age_husband, ss_age_wife, conversion_amount or "
        "conversion_bracket",
        name));
}

// Checks the range and lists its values, with both ends included. The checks run from general to
// particular, so the later ones can count on finite numbers, a positive step and a start that is
// not above the end.
Axis make_axis(Param param, double from, double to, double step) {
    const ParamInfo& p = info(param);
    // Comes first because comparisons with NaN are false and would let it slip through the range
    // checks below.
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(step)) {
        throw std::invalid_argument("the range must be made of finite numbers");
    }
    if (!(step > 0.0)) {
        throw std::invalid_argument("the step must be above 0, got " + format_number(step));
    }
    if (to < from) {
        throw std::invalid_argument("the range must not end (" + format_number(to) +
                                    ") below its start (" + format_number(from) + ")");
    }
    if (from < p.lowest || to > p.highest) {
        throw std::invalid_argument(fmt::format("{} must lie from {} to {}", p.name,
                                                format_number(p.lowest), format_number(p.highest)));
    }
    // The brackets are checked value by value below.
    if (p.whole && param != Param::conversion_bracket &&
        (from != std::floor(from) || step != std::floor(step))) {
        throw std::invalid_argument(fmt::format("{} takes whole numbers of years", p.name));
    }
    // Steps are counted rather than added, so that 0.1 steps land on their decimals; a last
    // value within a millionth of a step of `to` is `to` itself.
    const double steps = (to - from) / step;
    // Tested before the list is built, so a tiny step over a wide range is refused instead of
    // filling memory.
    if (steps > static_cast<double>(kMaxCells)) {
        throw std::invalid_argument(fmt::format("the range has more than {} values", kMaxCells));
    }
    Axis axis{param, {}};
    // The small allowance makes up for rounding in the division. From 3 to 4 in steps of 0.1 there
    // are 10 steps and 11 values, even if the quotient comes out a hair below 10.
    const auto whole_steps = static_cast<std::size_t>(std::floor(steps + 1e-6));
    for (std::size_t k = 0; k <= whole_steps; ++k) {
        axis.values.push_back(k == whole_steps && std::abs(steps - static_cast<double>(k)) < 1e-6
                                  ? to
                                  : from + static_cast<double>(k) * step);
    }
    // The end of the range is added when the steps do not land on it: 3 to 4 in steps of 0.3 gives
    // 3, 3.3, 3.6, 3.9 and then 4.
    if (axis.values.back() < to) {
        axis.values.push_back(to);
    }
    // The first test counted steps. The starting value and an added end value can still push the
    // list over the limit.
    if (axis.values.size() > kMaxCells) {
        throw std::invalid_argument(fmt::format("the range has more than {} values", kMaxCells));
    }
    // The range 12:24:10 passes because the steps give 12 and 22 and the end is then added as 24.
    // Comparing doubles for equality works here since all of these are whole numbers.
    if (param == Param::conversion_bracket &&
        !std::all_of(axis.values.begin(), axis.values.end(), [](double v) {
            return std::find(kConversionBrackets.begin(), kConversionBrackets.end(), v) !=
                   kConversionBrackets.end();
        })) {
        throw std::invalid_argument(
            fmt::format("{} takes the brackets 12, 22 and 24 (for all three: 12:24:10)", p.name));
    }
    return axis;
}

// Splits PARAM:FROM:TO:STEP by hand and leaves the judgement of the range to make_axis. Each
// failure is a std::invalid_argument.
Axis parse_axis(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw std::invalid_argument(fmt::format("'{}' must be PARAM:FROM:TO:STEP", text));
    }
    const Param param = param_from_name(text.substr(0, colon));
    std::array<double, 3> numbers{};
    std::string_view rest = text.substr(colon + 1);
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        // The first two numbers end at a colon and the third takes all that is left. A surplus
        // field therefore ends up inside the third number and is refused there.
        const auto end = k + 1 < numbers.size() ? rest.find(':') : rest.size();
        if (end == std::string_view::npos) {
            throw std::invalid_argument(fmt::format("'{}' must be PARAM:FROM:TO:STEP", text));
        }
        const std::string_view field = rest.substr(0, end);
        const auto [ptr, ec] =
            std::from_chars(field.data(), field.data() + field.size(), numbers[k]);
        // The number has to fill its whole field, so an empty field or "4%" fails. Words such as
        // "inf" or "nan" can be read as numbers by from_chars and are turned away by make_axis.
        if (ec != std::errc{} || ptr != field.data() + field.size()) {
            throw std::invalid_argument(fmt::format("'{}': '{}' is not a number", text, field));
        }
        rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    }
    // Caught and thrown again only to put the typed text in front of the message, so that a user
    // who gave several ranges can see which one is wrong.
    try {
        return make_axis(param, numbers[0], numbers[1], numbers[2]);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(fmt::format("'{}': {}", text, e.what()));
    }
}

// Returns a changed copy and leaves `base` alone. Besides the value itself, a case sets the modes
// that make the value count, so sweeping a parameter can change how the plan withdraws, rebalances
// or converts.
ApplicationState with_param(const ApplicationState& base, Param param, double value) {
    ApplicationState state = base;
    SimulationControls& controls = state.simulation_controls;
    SimulationSettings& settings = state.simulation_settings;
    switch (param) {
    case Param::withdrawal_pct: {
        // A rule with a rate keeps its rule; any other mode becomes "Percentage + Inflation".
        const std::string_view mode =
            withdrawal_mode_uses_rate(controls.retirement_withdraw_mode)
                ? controls.retirement_withdraw_mode
                : withdrawal_rule(WithdrawalMode::percentage_inflation).text;
        use_withdrawals(controls, std::string(mode));
        controls.retirement_withdraw_pct = value;
        break;
    }
    case Param::spending:
        // Whatever withdrawal rule the plan had is replaced, since an amount in dollars has a
        // meaning only under this one.
        use_withdrawals(controls,
                        std::string(withdrawal_rule(WithdrawalMode::fixed_dollars_inflation).text));
        controls.retirement_withdraw_dollars = value;
        break;
    case Param::stock_pct: {
        double cash = settings.custom_cash;
        // A plan without a custom allocation has no entered cash share, so the share actually held
        // is used: 100,000 in cash out of 1,000,000 liquid gives 10 percent.
        if (settings.rebalance != "custom") {
            const Holdings h = holdings_of(base);
            cash = h.liquid > 0.0 ? 100.0 * h.cash / h.liquid : 0.0;
        }
        // Cash keeps its share while there is room and bonds take the remainder, so the three sum
        // to 100. With 10 percent cash, 70 percent stocks leave 20 for bonds; 95 percent stocks
        // cut cash to 5 and bonds to 0.
        cash = std::min(cash, 100.0 - value);
        settings.rebalance = "custom";
        settings.custom_stock = value;
        settings.custom_cash = cash;
        settings.custom_bonds = 100.0 - value - cash;
        break;
    }
    case Param::retirement_age: {
        const int age = static_cast<int>(std::lround(value));
        // Taken before the first person's age is overwritten. Both persons move by the same number
        // of years: going from 65 to 67 takes a second person from 62 to 64.
        const int shift = age - state.husband.retire_age;
        state.husband.retire_age = age;
        state.wife.retire_age += shift;
        break;
    }
    case Param::years:
        settings.years_to_simulate = static_cast<int>(std::lround(value));
        break;
    case Param::fund_expense_pct:
        // Switched on together with the value, because current_value counts a plan with this
        // switch off as having an expense of 0.
        settings.use_fund_expenses = true;
        settings.fund_expense = value;
        break;
    case Param::ss_age_husband:
        claim_at(state.husband, static_cast<int>(std::lround(value)));
        break;
    case Param::ss_age_wife:
        claim_at(state.wife, static_cast<int>(std::lround(value)));
        break;
    case Param::conversion_amount:
        controls.roth_conversion_mode = std::string(kFixedConversion);
        controls.roth_conversion_amount = value;
        break;
    case Param::conversion_bracket:
        controls.roth_conversion_mode = std::string(kFillConversion);
        controls.roth_conversion_bracket_pct = static_cast<int>(std::lround(value));
        break;
    }
    return state;
}

// The counterpart of with_param: the plan's present value in the same units, or nothing when the
// plan does not use the parameter in its current modes.
std::optional<double> current_value(const ApplicationState& state, Param param) {
    const SimulationControls& controls = state.simulation_controls;
    const SimulationSettings& settings = state.simulation_settings;
    const bool withdrawing = !controls.always_use_expense_mode;
    const std::string& mode = controls.retirement_withdraw_mode;
    switch (param) {
    case Param::withdrawal_pct:
        // A stored rate may be left over from another mode, so it is reported only while the plan
        // withdraws by a rule that uses a rate.
        if (withdrawing && withdrawal_mode_uses_rate(mode)) {
            return controls.retirement_withdraw_pct;
        }
        return std::nullopt;
    case Param::spending:
        if (withdrawing && withdrawal_mode_of(mode) == WithdrawalMode::fixed_dollars_inflation) {
            return controls.retirement_withdraw_dollars;
        }
        return std::nullopt;
    case Param::stock_pct: {
        if (settings.rebalance == "custom") {
            return settings.custom_stock;
        }
        const Holdings h = holdings_of(state);
        // Without liquid holdings there is no stock share to speak of, and the division below
        // would be by zero.
        if (h.liquid <= 0.0) {
            return std::nullopt;
        }
        const auto stocks_of = [](const Portfolio& p) {
            return p.equity_pre + p.equity_post + p.equity_roth;
        };
        double stocks = stocks_of(state.husband_portfolio);
        if (controls.enable_second_person) {
            stocks += stocks_of(state.wife_portfolio);
        }
        // Real estate is left out on both sides: 450,000 in stocks out of 750,000 liquid gives 60
        // percent.
        return 100.0 * stocks / h.liquid;
    }
    case Param::retirement_age:
        return state.husband.retire_age;
    case Param::years:
        return settings.years_to_simulate;
    case Param::fund_expense_pct:
        return settings.use_fund_expenses ? settings.fund_expense : 0.0;
    case Param::ss_age_husband:
        return claiming_age(state.husband);
    case Param::ss_age_wife:
        if (!controls.enable_second_person) {
            return std::nullopt;
        }
        return claiming_age(state.wife);
    case Param::conversion_amount:
        if (controls.roth_conversion_mode == kFixedConversion) {
            return controls.roth_conversion_amount;
        }
        return std::nullopt;
    case Param::conversion_bracket:
        if (controls.roth_conversion_mode == kFillConversion) {
            return controls.roth_conversion_bracket_pct;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Overrides the settings a cell depends on, so that all cells of a map are measured alike whatever
// chart the user last chose. The plan itself is not altered.
ApplicationState run_state(const ApplicationState& state, const Market& market) {
    ApplicationState run = state;
    SimulationControls& controls = run.simulation_controls;
    controls.subplot_mode = "monte_carlo";
    controls.monte_carlo_mode =
        market.historical ? "rollingHistoricalWindows" : "pathBasedAnnualSampling";
    // The overlay lines and the CSV file are the charts' business, not the map's.
    controls.overlay_tax_impacts = false;
    controls.overlay_fund_expense_impacts = false;
    controls.output_csv = "None";
    // A count of 0 or less becomes one path, and a count above the limit becomes the limit.
    run.simulation_settings.num_sims = std::clamp(market.paths, 1, MAX_PORTFOLIO_SIMULATIONS);
    return run;
}

Cell run_cell(const ApplicationState& state, const Market& market) {
    RunRequest request = build_run_request(run_state(state, market), "portfolio_sim");
    // The request stores only a pointer to this stream, so the stream has to live until
    // run_request_paths returns. A new one from the same seed for each cell means neighbouring
    // cells face the same draws, which keeps chance out of their comparison.
    randomStream::NormalStream stream(market.seed);
    request.random_stream = &stream;
    const PipelineResult result = run_request_paths(request);

    const std::vector<PathOutcome> outcomes =
        path_outcomes(*result.portfolio_plot_data.raw_total_assets);
    // The lowest values are laid out as a matrix with one column so that the common percentile
    // code can take their median, found below as the first and only entry.
    YearlyMatrix lowest(outcomes.size(), 1);
    for (std::size_t s = 0; s < outcomes.size(); ++s) {
        lowest(s, 0) = outcomes[s].lowest_total_assets;
    }
    const statsCollector::PercentileRecord& bands = result.portfolio_plot_data.percentiles;
    Cell cell;
    cell.success_rate = success_rate(outcomes);
    // The last entry of a band is the end of the horizon.
    cell.median_final_total_assets = bands.median().back();
    cell.p10_final_total_assets = bands.at("pct10").back();
    cell.median_lowest_total_assets =
        statsCollector::compute_portfolio_statistics(lowest).median().front();
    const spendingMeasures::SpendingResults& spending = result.core.spending;
    // When the run has no first spending year, the cell's median_real_spending keeps its default.
    if (spending.first_year) {
        const std::vector<double>& median = spending.percentiles.median();
        const auto first = static_cast<std::size_t>(*spending.first_year);
        double sum = 0.0;
        // The figure is the mean of the yearly medians from the first spending year on. With a
        // first year of 2 and medians 0, 0, 40, 42, 44 it is 42. A first year past the end of the
        // series gives 0 instead of a division by zero.
        for (std::size_t y = first; y < median.size(); ++y) {
            sum += median[y];
        }
        cell.median_real_spending =
            median.size() > first ? sum / static_cast<double>(median.size() - first) : 0.0;
    }
    return cell;
}

Map run_map(const ApplicationState& base, const Axis& x, const std::optional<Axis>& y,
            const Market& market, const Control& control) {
    const std::size_t rows = y ? y->values.size() : 1;
    // Checked before any state is built, because each cell needs a whole copy of the application
    // state.
    if (x.values.size() * rows > kMaxCells) {
        throw std::invalid_argument(
            fmt::format("the map would have {} cells; at most {} are allowed",
                        x.values.size() * rows, kMaxCells));
    }
    std::vector<ApplicationState> states;
    states.reserve(x.values.size() * rows);
    for (std::size_t j = 0; j < rows; ++j) {
        // The y value goes in first and the x value on top of it. Where both parameters write the
        // same setting, x therefore wins.
        const ApplicationState row_state = y ? with_param(base, y->param, y->values[j]) : base;
        for (const double value : x.values) {
            states.push_back(with_param(row_state, x.param, value));
        }
    }
    Map map{x, y, run_cells(states, market, control), false};
    map.complete = true;
    for (std::size_t k = 0; k < map.cells.size(); ++k) {
        std::optional<Cell>& cell = map.cells[k];
        // An empty cell was left out by a cancellation. It keeps its place, so the positions of
        // the others still tell their x and y.
        if (!cell) {
            map.complete = false;
            continue;
        }
        // x runs fastest. With five x values, cell 7 is x value 7 % 5 = 2 and y value 7 / 5 = 1,
        // both counted from 0. This must match the nesting of the loops above.
        cell->x = x.values[k % x.values.size()];
        if (y) {
            cell->y = y->values[k / x.values.size()];
        }
    }
    return map;
}

std::string_view target_name(Target target) {
    for (const auto& [t, name] : kTargets) {
        if (t == target) {
            return name;
        }
    }
    throw std::logic_error("unknown solver target");
}

Target target_from_name(std::string_view name) {
    for (const auto& [t, n] : kTargets) {
        if (n == name) {
            return t;
        }
    }
    throw std::invalid_argument(fmt::format("unknown value '{}'; expected spending, "
                                            "withdrawal_pct, retirement_age, savings, ss_ages or "
                                            "conversion_bracket",
                                            name));
}

namespace {

// Every value the solver tried, in whole units, with its success rate.
using Tried = std::vector<std::pair<long long, double>>;

// The steps of the coarse grid over the whole range, which brackets the crossing.
constexpr long long kGridSteps = 10;

// Multiplying before dividing makes the last entry land exactly on `high`. In a short range
// several steps round to the same unit and are kept once: 97 to 100 gives 97, 98, 99, 100.
std::vector<long long> coarse_grid(const Search& search) {
    std::vector<long long> grid;
    for (long long k = 0; k <= kGridSteps; ++k) {
        const long long u = search.low + (search.high - search.low) * k / kGridSteps;
        if (grid.empty() || grid.back() != u) {
            grid.push_back(u);
        }
    }
    return grid;
}

// The bisection steps that narrow one step of the coarse grid to one unit.
std::size_t bisection_steps(const Search& search) {
    // An estimate used only for the progress total. A withdrawal range of 10,000 units has grid
    // steps of 1,000, and the logarithm of 1,001 rounds up to 10 bisection steps. The lower bound
    // of 2 keeps the result at one step or more.
    const long long step = (search.high - search.low) / kGridSteps + 1;
    return static_cast<std::size_t>(
        std::ceil(std::log2(static_cast<double>(std::max<long long>(2, step)))));
}

// Whether success moves one way only along the values tried.
bool monotone(Tried tried, bool success_rises) {
    // The bisection adds values out of order, so they are sorted by unit first; the list is taken
    // by value for that reason. Equal neighbouring rates do not count against it.
    std::sort(tried.begin(), tried.end());
    for (std::size_t k = 1; k < tried.size(); ++k) {
        const double before = tried[k - 1].second;
        const double after = tried[k].second;
        if (success_rises ? after < before : after > before) {
            return false;
        }
    }
    return true;
}

// The index of the passing value nearest the crossing: the first passing one when success rises
// along the values, the last when it falls.
std::optional<std::size_t> nearest_pass(const Tried& tried, double target_rate,
                                        bool success_rises) {
    // Expects the values in ascending order. With falling rates 100, 98, 91, 85 and a target of 90
    // the result is index 2; without a passing value it is empty.
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < tried.size(); ++k) {
        if (tried[k].second >= target_rate) {
            best = k;
            if (success_rises) {
                break;
            }
        }
    }
    return best;
}

// Whether cell `a` is the better claiming choice: higher success, then higher median real
// spending, then higher median final total assets.
bool better_claim(const Cell& a, const Cell& b) {
    // Returns false for a full tie, which is what lets best_cell keep the earlier of two equal
    // cells.
    if (a.success_rate != b.success_rate) {
        return a.success_rate > b.success_rate;
    }
    if (a.median_real_spending != b.median_real_spending) {
        return a.median_real_spending > b.median_real_spending;
    }
    return a.median_final_total_assets > b.median_final_total_assets;
}

// The cell better_claim ranks first; the earlier of equals. A complete map has every cell.
const Cell& best_cell(const Map& map) {
    // Every cell is dereferenced without a test, so callers must check map.complete first.
    const Cell* best = &*map.cells.front();
    for (const std::optional<Cell>& cell : map.cells) {
        if (better_claim(*cell, *best)) {
            best = &*cell;
        }
    }
    return *best;
}

// Every claiming age of each person; the earliest ages win a full tie.
Solution solve_ss_ages(const ApplicationState& base, double target_rate, const Market& market,
                       const Control& control) {
    // The target rate is only recorded in the solution. The search looks for the best cell and
    // does not ask whether it reaches the target.
    Solution solution{Target::ss_ages, target_rate, std::nullopt, 0.0, true, false};
    const Axis ages = make_axis(Param::ss_age_husband, kEarliestClaimAge, kLatestClaimAge, 1.0);
    std::optional<Axis> wife_ages;
    if (base.simulation_controls.enable_second_person) {
        wife_ages = make_axis(Param::ss_age_wife, kEarliestClaimAge, kLatestClaimAge, 1.0);
    }
    // The first person's age is the x axis and the second person's the y axis, which gives 81
    // cells for a couple. best.x and best.y are read back below in that order.
    const Map map = run_map(base, ages, wife_ages, market, control);
    if (!map.complete) {
        solution.cancelled = true;
        return solution;
    }
    const Cell& best = best_cell(map);
    solution.value = best.x;
    solution.second_ss_age = best.y;
    solution.success_rate = best.success_rate;
    return solution;
}

// The brackets Roth conversions can fill, each tried; the lowest wins a full tie.
Solution solve_conversion_bracket(const ApplicationState& base, double target_rate,
                                  const Market& market, const Control& control) {
    Solution solution{Target::conversion_bracket, target_rate, std::nullopt, 0.0, true, false};
    // From 12 to 24 in steps of 10 gives 12 and 22, and make_axis adds 24 as the end of the range,
    // so all three brackets are tried.
    const Axis brackets = make_axis(Param::conversion_bracket, kConversionBrackets.front(),
                                    kConversionBrackets.back(), 10.0);
    const Map map = run_map(base, brackets, std::nullopt, market, control);
    if (!map.complete) {
        solution.cancelled = true;
        return solution;
    }
    const Cell& best = best_cell(map);
    solution.value = best.x;
    solution.success_rate = best.success_rate;
    return solution;
}

} // namespace

// Claiming ages and brackets are tried in full. The other targets are solved on whole units: first
// a grid run in parallel, then a bisection on the calling thread. A cancelled search returns no
// value, and a target no grid value reaches also leaves the value empty.
Solution solve(const ApplicationState& base, Target target, double target_rate,
               const Market& market, const Control& control) {
    // Written as a negated condition so that NaN is refused too.
    if (!(target_rate >= 0.0 && target_rate <= 100.0)) {
        throw std::invalid_argument("the target success rate must be from 0 to 100 percent, got " +
                                    format_number(target_rate));
    }
    if (target == Target::ss_ages) {
        return solve_ss_ages(base, target_rate, market, control);
    }
    if (target == Target::conversion_bracket) {
        return solve_conversion_bracket(base, target_rate, market, control);
    }
    const Search search = search_of(base, target);
    Solution solution{target, target_rate, std::nullopt, 0.0, true, false};
    const auto passes = [&](double rate) { return rate >= target_rate; };
    const auto state_of = [&](long long u) {
        return state_at(base, target, static_cast<double>(u) * search.unit);
    };

    // The coarse grid brackets the crossing; bisection then narrows it to one unit. Passing
    // values lie below the crossing when success falls along the range.
    const std::vector<long long> grid = coarse_grid(search);
    std::vector<ApplicationState> states;
    for (const long long u : grid) {
        states.push_back(state_of(u));
    }
    const std::size_t total = grid.size() + bisection_steps(search);
    std::size_t done = grid.size();
    // The grid's own total is replaced by the total of the whole search, so progress does not jump
    // back when the bisection starts. Without a callback from the caller the inner one stays
    // empty.
    Control grid_control{nullptr, control.cancel};
    if (control.progress) {
        grid_control.progress = [&](std::size_t d, std::size_t) { control.progress(d, total); };
    }
    const std::vector<std::optional<Cell>> cells = run_cells(states, market, grid_control);
    Tried tried;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        if (!cells[k]) {
            solution.cancelled = true;
            return solution;
        }
        // The grid is ascending, so the list is in the order nearest_pass needs, and its indices
        // match those of `grid`. The bisection appends to the list only after that call.
        tried.emplace_back(grid[k], cells[k]->success_rate);
    }

    // The passing grid value nearest the crossing and its failing neighbour.
    const std::optional<std::size_t> best = nearest_pass(tried, target_rate, search.success_rises);
    if (!best) {
        // The rate reported without a solution is that of the end where success should be highest:
        // the top of the range when it rises, the bottom when it falls.
        const auto& end = search.success_rises ? tried.back() : tried.front();
        solution.success_rate = end.second;
    } else {
        long long pass = grid[*best];
        double pass_rate = tried[*best].second;
        // A pass at this end has no failing neighbour, so there is no crossing to narrow down.
        const bool at_end = search.success_rises ? *best == 0 : *best + 1 == grid.size();
        if (!at_end) {
            // This neighbour is certain to fail, because nearest_pass returned the first passing
            // value when success rises and the last when it falls.
            long long fail = search.success_rises ? grid[*best - 1] : grid[*best + 1];
            const runSimCore::PathsOnThisThread keep_paths_here;
            // Throughout the loop `pass` is a value that reached the target and `fail` one that
            // did not. It ends when they are direct neighbours, so the answer is exact to one
            // unit.
            while (std::llabs(fail - pass) > 1) {
                if (control.cancel != nullptr && control.cancel->load()) {
                    solution.cancelled = true;
                    return solution;
                }
                // Works in both directions: a pass of 66 and a fail of 62 give 64. With a gap
                // above 1 the middle lies strictly between the two, so each round shrinks the gap.
                const long long mid = pass + (fail - pass) / 2;
                const double rate = run_cell(state_of(mid), market).success_rate;
                tried.emplace_back(mid, rate);
                (passes(rate) ? pass : fail) = mid;
                // Keeps the reported rate in step with `pass`; a failing middle value leaves both
                // as they were.
                if (passes(rate)) {
                    pass_rate = rate;
                }
                if (control.progress) {
                    // Capped one below the total, because the step count is an estimate. The full
                    // total is reported once, at the end of the search.
                    control.progress(std::min(++done, total - 1), total);
                }
            }
        }
        solution.value = static_cast<double>(pass) * search.unit;
        solution.success_rate = pass_rate;
        // A middle value cannot be an end of the range, so this is true only when the grid's pass
        // was already at the end.
        solution.at_range_end = pass == (search.success_rises ? search.low : search.high);
        // Read from the same state the solver ran, so it carries the shift with_param applied to
        // the second person.
        if (target == Target::retirement_age && base.simulation_controls.enable_second_person) {
            solution.second_retirement_age =
                state_at(base, target, *solution.value).wife.retire_age;
        }
    }
    if (control.progress) {
        control.progress(total, total);
    }
    // Looks at all values tried, from the grid and the bisection. A false result tells describe to
    // warn that the target may be crossed elsewhere as well.
    solution.monotone = monotone(std::move(tried), search.success_rises);
    return solution;
}

std::string describe(const Solution& solution, const Market& market) {
    const std::string where =
        market.historical ? "historical" : fmt::format("sampled ({} paths)", market.paths);
    const std::string rate =
        fmt::format("{} % {} success", format_number(solution.target_rate), where);
    const auto money = [](double value) { return "$" + textFormat::grouped_whole_number(value); };
    std::string text;
    // Comes before all else, as a cancelled solution has no value to describe.
    if (solution.cancelled) {
        return "The search was cancelled.";
    }
    // The sentences for claiming ages and brackets name the highest success found, not the target
    // rate, because those searches do not aim at the target.
    if (solution.target == Target::ss_ages && solution.value) {
        const std::string best = fmt::format("{} success, {:.1f} %", where, solution.success_rate);
        return solution.second_ss_age
                   ? fmt::format("Claiming Social Security at {:.0f} for the first person and at "
                                 "{:.0f} for the second gives the highest {}.",
                                 *solution.value, *solution.second_ss_age, best)
                   : fmt::format("Claiming Social Security at {:.0f} gives the highest {}.",
                                 *solution.value, best);
    }
    if (solution.target == Target::conversion_bracket && solution.value) {
        return fmt::format("Roth conversions that fill the {:.0f} % bracket give the highest {} "
                           "success, {:.1f} %.",
                           *solution.value, where, solution.success_rate);
    }
    if (!solution.value) {
        text = fmt::format("No {} in the searched range reaches {}; the best reaches {:.1f} %.",
                           noun(solution.target), rate, solution.success_rate);
    } else {
        const double v = *solution.value;
        switch (solution.target) {
        case Target::spending:
            text = fmt::format("At {} this household can withdraw {} a year in today's dollars.",
                               rate, money(v));
            break;
        case Target::withdrawal_pct:
            text = fmt::format("At {} this household can withdraw {:.2f} % of its portfolio a "
                               "year, raised with inflation.",
                               rate, v);
            break;
        case Target::retirement_age:
            text = solution.second_retirement_age
                       ? fmt::format("At {} the first person can retire at {:.0f} and the second, "
                                     "moved by as many years, at {:.0f}.",
                                     rate, v, *solution.second_retirement_age)
                       : fmt::format("At {} the first person can retire at {:.0f}.", rate, v);
            break;
        case Target::savings:
            text =
                fmt::format("At {} this household needs {} of starting savings.", rate, money(v));
            break;
        // With a value these two targets have returned above. The cases are listed so that the
        // switch names every target.
        case Target::ss_ages:
        case Target::conversion_bracket:
            break;
        }
    }
    // These two remarks are independent and can both follow the main sentence.
    if (solution.at_range_end && solution.value) {
        text += " That is the end of the range searched; values beyond it were not tried.";
    }
    if (!solution.monotone) {
        text += " Success is not monotone over the searched range, so other values may cross the "
                "target too.";
    }
    return text;
}

// The market columns are written only when a market is given and the y column only for a map with
// two parameters. Header and rows make the same choices, so their columns line up.
std::string map_csv(const Map& map, const std::optional<Market>& market) {
    std::string where;
    // Historical rows leave the path count and the seed empty but keep their commas, so that both
    // kinds of market have the same number of columns.
    if (market) {
        where = market->historical ? "historical,,,"
                                   : fmt::format("sampled,{},{},", market->paths, market->seed);
    }
    std::string text = fmt::format("{}{},{}success_rate,median_final_total_assets,"
                                   "p10_final_total_assets,median_lowest_total_assets\n",
                                   market ? "market,paths,seed," : "", param_name(map.x.param),
                                   map.y ? std::string(param_name(map.y->param)) + "," : "");
    for (const std::optional<Cell>& cell : map.cells) {
        // Cells left out by a cancellation get no row, so a partial map gives a shorter file and
        // not one with blank figures.
        if (!cell) {
            continue;
        }
        text += where + format_number(cell->x) + ",";
        // run_map sets a cell's y exactly when the map has a y axis, which is the condition the
        // header tests.
        if (cell->y) {
            text += format_number(*cell->y) + ",";
        }
        text += fmt::format("{},{},{},{}\n", cell->success_rate, cell->median_final_total_assets,
                            cell->p10_final_total_assets, cell->median_lowest_total_assets);
    }
    return text;
}

} // namespace sweep
