#include "sim/engines/withdrawalRules.h"

#include "dataClasses/person.h"
#include "dataClasses/portfolioState.h"
#include "sim/config/simulationObject.h"
#include "sim/loop/runContext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

// The fixed rules, before RMDs. A rule that takes nothing of its own withdraws the RMDs alone.
//   "Percentage": the rate of the holdings, every year afresh.
//   "Percentage + Inflation": the rate of the holdings in the first withdrawal year, raised by
//     the inflation since that year.
//   "Fixed Dollar Amount": the same nominal dollars every year.
//   "Fixed Dollar Amount + Inflation": start-year dollars, raised by the inflation since year 0.
double rmds_only(const WithdrawalInputs& in) {
    return in.rmd_total;
}

double fixed_dollars(const WithdrawalInputs& in) {
    return in.path._ret_withdraw_base_dollars.value_or(0.0);
}

double percentage(const WithdrawalInputs& in) {
    return in.liquid * in.sim_config.retirement_withdraw_pct / 100.0;
}

double percentage_inflation(const WithdrawalInputs& in) {
    return in.path._ret_withdraw_base_dollars.value_or(0.0) *
           (withdrawal_inflation_factor(in.sim_config, in.run, in.path, in.year) /
            in.path._ret_withdraw_base_price_level);
}

double fixed_dollars_inflation(const WithdrawalInputs& in) {
    return in.path._ret_withdraw_base_dollars.value_or(0.0) *
           withdrawal_inflation_factor(in.sim_config, in.run, in.path, in.year);
}

// The expected real return of the household's holdings: the stock and bond real returns weighted
// by the allocation's shares, cash at 0 %. A fixed allocation gives its shares (scaled to add up
// to 1); otherwise the holdings' shares as they stand.
double expected_real_return(const Simulation& sim_config, const RunContext& run,
                            const PortfolioState& h_port, const PortfolioState& w_port) {
    double eq = h_port.eq_pre + h_port.eq_post + w_port.eq_pre + w_port.eq_post;
    double bd = h_port.total_value_bonds() + w_port.total_value_bonds();
    double cs = h_port.total_value_cash() + w_port.total_value_cash();
    if (run.allocation_strategy &&
        run.allocation_strategy->allocation == Allocation::fixed_shares) {
        eq = run.allocation_strategy->eq;
        bd = run.allocation_strategy->bd;
        cs = run.allocation_strategy->cs;
    }
    const double total = eq + bd + cs;
    if (total <= 0.0) {
        return 0.0;
    }
    return (eq * sim_config.vpw_stock_real_return_pct + bd * sim_config.vpw_bond_real_return_pct) /
           (total * 100.0);
}

// The level payment, made at the start of each of `years` years, that a return of `rate` a year
// on what is left brings to exactly `value` today: value / (1 + v + ... + v^(years-1)) with
// v = 1 / (1 + rate). One year left pays out everything.
double annuity_payment(double value, double rate, int years) {
    if (std::abs(rate) < 1e-12) {
        return value / years;
    }
    const double v = 1.0 / (1.0 + rate);
    return value * (1.0 - v) / (1.0 - std::pow(v, years));
}

// The CAPE of the calendar year a historical window is in; cape_constant on any other path.
double cape_of_year(const Simulation& sim_config, const RunContext& run, const PathContext& path,
                    int year) {
    if (!run._hist_cape || !is_window_inflation_active(run, path)) {
        return sim_config.cape_constant;
    }
    const int start = (*run._hist_window_start_indices)[*path._active_historical_sim_index];
    return (*run._hist_cape)[static_cast<std::size_t>(start + year - 1)];
}

// The rules that adapt, in nominal money from V, the liquid holdings before the year's RMDs, the
// rate r = retirement_withdraw_pct and the path's strategy state; "real" divides by the path's
// cumulative inflation factor since year 0. The first withdrawal year of every rule but VPW and
// CAPE-based takes r x V.

// Last year's amount, raised by the year's inflation unless the holdings lost value last year and
// last year's amount is above r x V; then cut by the adjustment when the amount exceeds r x V by
// more than the upper guardrail and more than 15 years of the horizon remain (this one
// included), or raised by the adjustment when it falls short of r x V by more than the lower
// guardrail.
double guardrails(const WithdrawalInputs& in) {
    const Simulation& sim_config = in.sim_config;
    const PathContext::StrategyState& state = in.path._strategy;
    const double rate = sim_config.retirement_withdraw_pct / 100.0;
    const double liquid = in.liquid;
    if (!state.last_withdrawal) {
        return rate * liquid;
    }
    double amount = *state.last_withdrawal;
    // Last year's return is the growth of the liquid holdings from just after last year's
    // withdrawal to now: the market returns net of fund expenses, with nothing drawn or
    // deposited in between.
    const bool lost_last_year = liquid < state.liquid_after_withdrawal;
    const bool above_initial_rate = liquid <= 0.0 || amount / liquid > rate;
    if (!(lost_last_year && above_initial_rate)) {
        amount *= 1.0 + inflation_rate_of_year(sim_config, in.run, in.path, in.year);
    }
    if (liquid > 0.0) {
        const double current_rate = amount / liquid;
        const int years_left = sim_config.years_to_simulate - in.year + 1;
        if (current_rate > rate * (1.0 + sim_config.guardrail_upper_pct / 100.0) &&
            years_left > 15) {
            amount *= 1.0 - sim_config.guardrail_adjustment_pct / 100.0;
        } else if (current_rate < rate * (1.0 - sim_config.guardrail_lower_pct / 100.0)) {
            amount *= 1.0 + sim_config.guardrail_adjustment_pct / 100.0;
        }
    }
    return amount;
}

// The start-of-year payment that empties V over the years up to vpw_plan_to_age of the first
// person (at least one) at the allocation's expected real return.
double variable_percentage(const WithdrawalInputs& in) {
    const int years = std::max(1, in.sim_config.vpw_plan_to_age - (in.husband.age + in.year) + 1);
    return annuity_payment(
        in.liquid, expected_real_return(in.sim_config, in.run, in.h_port, in.w_port), years);
}

// r x V, in real terms at least floor_pct and at most ceiling_pct of the first year's real amount.
double floor_ceiling(const WithdrawalInputs& in) {
    const Simulation& sim_config = in.sim_config;
    const PathContext::StrategyState& state = in.path._strategy;
    const double amount = sim_config.retirement_withdraw_pct / 100.0 * in.liquid;
    if (!state.last_withdrawal) {
        return amount;
    }
    // In the first year's money: the ceiling wins should it lie below the floor.
    const double first_real = state.first_real_withdrawal *
                              withdrawal_inflation_factor(sim_config, in.run, in.path, in.year);
    return std::min(std::max(amount, first_real * sim_config.floor_pct / 100.0),
                    first_real * sim_config.ceiling_pct / 100.0);
}

// (cape_a_pct + cape_b / CAPE of the year) x V.
double cape_based(const WithdrawalInputs& in) {
    const Simulation& sim_config = in.sim_config;
    return (sim_config.cape_a_pct / 100.0 +
            sim_config.cape_b / cape_of_year(sim_config, in.run, in.path, in.year)) *
           in.liquid;
}

// The first year r x V, then the larger of r x V and rule95_pct of last year's amount.
double rule95(const WithdrawalInputs& in) {
    const Simulation& sim_config = in.sim_config;
    const PathContext::StrategyState& state = in.path._strategy;
    const double amount = sim_config.retirement_withdraw_pct / 100.0 * in.liquid;
    return !state.last_withdrawal
               ? amount
               : std::max(amount, *state.last_withdrawal * sim_config.rule95_pct / 100.0);
}

using M = WithdrawalMode;

// clang-format off
// mode, text, uses the rate, uses the dollars, adapts, amount
constexpr std::array RULES = {
    WithdrawalRule{M::none, "Off", false, false, false, rmds_only},
    WithdrawalRule{M::percentage, "Percentage", true, false, false, percentage},
    WithdrawalRule{M::percentage_inflation, "Percentage + Inflation", true, false, false, percentage_inflation},
    WithdrawalRule{M::fixed_dollars, "Fixed Dollar Amount", false, true, false, fixed_dollars},
    WithdrawalRule{M::fixed_dollars_inflation, "Fixed Dollar Amount + Inflation", false, true, false, fixed_dollars_inflation},
    WithdrawalRule{M::guardrails, "Guardrails (Guyton-Klinger)", true, false, true, guardrails},
    WithdrawalRule{M::variable_percentage, "Variable Percentage (VPW)", false, false, true, variable_percentage},
    WithdrawalRule{M::floor_ceiling, "Floor and Ceiling", true, false, true, floor_ceiling},
    WithdrawalRule{M::cape_based, "CAPE-Based", false, false, true, cape_based},
    WithdrawalRule{M::rule95, "95% Rule", true, false, true, rule95},
};

using SC = SimulationControls;
constexpr std::array PARAMETERS = {
    RuleParameter{M::guardrails, "guardrail_upper_pct", "Upper Guardrail %:", &SC::guardrail_upper_pct, nullptr,
     "When the current withdrawal rate exceeds the initial rate by more than this percentage,\n"
     "the withdrawal is cut (not in the last 15 years of the horizon)."},
    RuleParameter{M::guardrails, "guardrail_lower_pct", "Lower Guardrail %:", &SC::guardrail_lower_pct, nullptr,
     "When the current withdrawal rate falls below the initial rate by more than this\n"
     "percentage, the withdrawal is raised."},
    RuleParameter{M::guardrails, "guardrail_adjustment_pct", "Guardrail Adjustment %:", &SC::guardrail_adjustment_pct, nullptr,
     "How much a guardrail cuts or raises the withdrawal."},
    RuleParameter{M::variable_percentage, "vpw_plan_to_age", "Plan To Age:", nullptr, &SC::vpw_plan_to_age,
     "Each year's withdrawal would empty the portfolio by this age of the first person."},
    RuleParameter{M::variable_percentage, "vpw_stock_real_return_pct", "Stock Real Return %:", &SC::vpw_stock_real_return_pct, nullptr,
     "The expected return of stocks above inflation (1876-2025 history: 6.92 %)."},
    RuleParameter{M::variable_percentage, "vpw_bond_real_return_pct", "Bond Real Return %:", &SC::vpw_bond_real_return_pct, nullptr,
     "The expected return of bonds above inflation (1876-2025 history: 2.05 %).\n"
     "Cash counts at 0 %."},
    RuleParameter{M::floor_ceiling, "floor_pct", "Floor % of First Year:", &SC::floor_pct, nullptr,
     "Real spending never falls below this percentage of the first year's."},
    RuleParameter{M::floor_ceiling, "ceiling_pct", "Ceiling % of First Year:", &SC::ceiling_pct, nullptr,
     "Real spending never rises above this percentage of the first year's."},
    RuleParameter{M::cape_based, "cape_a_pct", "Base Rate a %:", &SC::cape_a_pct, nullptr,
     "The withdrawal rate is a + b / CAPE of the year."},
    RuleParameter{M::cape_based, "cape_b", "CAPE Factor b:", &SC::cape_b, nullptr,
     "The withdrawal rate is a + b / CAPE of the year (0.5 adds 2.5 % at a CAPE of 20)."},
    RuleParameter{M::cape_based, "cape_constant", "Constant CAPE:", &SC::cape_constant, nullptr,
     "The CAPE of paths that are not historical windows (median 1881-2025: 16.58).\n"
     "Historical windows use the CAPE of each year."},
    RuleParameter{M::rule95, "rule95_pct", "Least % of Last Year:", &SC::rule95_pct, nullptr,
     "The withdrawal is the larger of the rate times the portfolio and this percentage of\n"
     "last year's withdrawal."},
};
// clang-format on

// Each rule sits at the index of its mode, so a mode reads its rule without a search.
constexpr bool rules_in_mode_order() {
    for (std::size_t i = 0; i < RULES.size(); ++i) {
        if (static_cast<std::size_t>(RULES[i].mode) != i) {
            return false;
        }
    }
    return RULES.back().mode == WithdrawalMode::rule95;
}
static_assert(rules_in_mode_order(), "one rule per withdrawal mode, in the enum's order");

// A parameter belongs to a rule that adapts (the fixed rules read only their rate or dollars)
// and exactly one of its members is set.
constexpr bool parameters_well_formed() {
    return std::all_of(PARAMETERS.begin(), PARAMETERS.end(), [](const RuleParameter& p) {
        return RULES[static_cast<std::size_t>(p.mode)].adapts &&
               ((p.decimal == nullptr) != (p.whole == nullptr));
    });
}
static_assert(parameters_well_formed(), "rule parameters belong to adaptive rules");

constexpr auto TEXTS = [] {
    std::array<std::string_view, RULES.size()> texts{};
    for (std::size_t i = 0; i < RULES.size(); ++i) {
        texts[i] = RULES[i].text;
    }
    return texts;
}();

const WithdrawalRule* named_rule(std::string_view text) {
    const auto* found = std::find_if(RULES.begin(), RULES.end(),
                                     [&](const WithdrawalRule& rule) { return rule.text == text; });
    return found == RULES.end() ? nullptr : found;
}

} // namespace

std::span<const WithdrawalRule> withdrawal_rules() {
    return RULES;
}

const WithdrawalRule& withdrawal_rule(WithdrawalMode mode) {
    return RULES[static_cast<std::size_t>(mode)];
}

WithdrawalMode withdrawal_mode_of(std::string_view text) {
    const WithdrawalRule* rule = named_rule(text);
    return rule == nullptr ? WithdrawalMode::none : rule->mode;
}

std::span<const std::string_view> withdrawal_mode_texts() {
    return TEXTS;
}

std::span<const RuleParameter> rule_parameters() {
    return PARAMETERS;
}

bool withdrawal_mode_uses_rate(std::string_view text) {
    const WithdrawalRule* rule = named_rule(text);
    return rule != nullptr && rule->uses_rate;
}

bool withdrawal_mode_uses_dollars(std::string_view text) {
    const WithdrawalRule* rule = named_rule(text);
    return rule != nullptr && rule->uses_dollars;
}

double withdrawal_inflation_factor(const Simulation& sim_config, const RunContext& run,
                                   const PathContext& path, int year) {
    if (!is_window_inflation_active(run, path)) {
        return std::pow(1.0 + sim_config.inflation_rate, year);
    }
    const PathInflation inflation(sim_config, run, path);
    double factor = 1.0;
    for (int k = 1; k <= year; ++k) {
        factor *= 1.0 + inflation.rate(k);
    }
    return factor;
}
