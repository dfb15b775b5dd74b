#include "sim/engines/withdrawalEngine.h"

#include "utils/io_utils.h"
#include "utils/rmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace withdrawalEngine {

namespace {

bool has_second_person(const Simulation& sim_config, const Person* wife) {
    return sim_config.second_person_enabled && wife != nullptr;
}

// The price level of simulation year `year`, counted from year 0 (1 in year 0). Outside window
// inflation the factor is a power, which is not bit-identical to the cumulative factors.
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

double withdrawal_base(const Simulation& sim_config, WithdrawalMode mode, double liquid_total) {
    switch (mode) {
    case WithdrawalMode::percentage:
    case WithdrawalMode::percentage_inflation:
        return liquid_total * sim_config.retirement_withdraw_pct / 100.0;
    case WithdrawalMode::fixed_dollars:
    case WithdrawalMode::fixed_dollars_inflation:
        return sim_config.retirement_withdraw_dollars;
    case WithdrawalMode::none:
    case WithdrawalMode::guardrails:
    case WithdrawalMode::variable_percentage:
    case WithdrawalMode::floor_ceiling:
    case WithdrawalMode::cape_based:
    case WithdrawalMode::rule95:
        break;
    }
    return 0.0;
}

// The amount a fixed rule asks for in year `year`, in that year's money, before RMDs. `liquid`
// is the liquid holdings before the year's RMDs.
//   "Percentage": the rate of the holdings, every year afresh.
//   "Percentage + Inflation": the rate of the holdings in the first withdrawal year, raised by
//     the inflation since that year.
//   "Fixed Dollar Amount": the same nominal dollars every year.
//   "Fixed Dollar Amount + Inflation": start-year dollars, raised by the inflation since year 0.
double withdrawal_target(const Simulation& sim_config, const RunContext& run,
                         const PathContext& path, double liquid, double rmd_total, int year) {
    const double base = path._ret_withdraw_base_dollars.value_or(0.0);
    switch (run.withdraw_mode) {
    case WithdrawalMode::percentage:
        return liquid * sim_config.retirement_withdraw_pct / 100.0;
    case WithdrawalMode::fixed_dollars:
        return base;
    case WithdrawalMode::percentage_inflation:
        return base * (withdrawal_inflation_factor(sim_config, run, path, year) /
                       path._ret_withdraw_base_price_level);
    case WithdrawalMode::fixed_dollars_inflation:
        return base * withdrawal_inflation_factor(sim_config, run, path, year);
    case WithdrawalMode::none:
    case WithdrawalMode::guardrails:
    case WithdrawalMode::variable_percentage:
    case WithdrawalMode::floor_ceiling:
    case WithdrawalMode::cape_based:
    case WithdrawalMode::rule95:
        break;
    }
    return rmd_total;
}

bool is_adaptive(WithdrawalMode mode) {
    switch (mode) {
    case WithdrawalMode::guardrails:
    case WithdrawalMode::variable_percentage:
    case WithdrawalMode::floor_ceiling:
    case WithdrawalMode::cape_based:
    case WithdrawalMode::rule95:
        return true;
    case WithdrawalMode::none:
    case WithdrawalMode::percentage:
    case WithdrawalMode::percentage_inflation:
    case WithdrawalMode::fixed_dollars:
    case WithdrawalMode::fixed_dollars_inflation:
        break;
    }
    return false;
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

// The amount an adaptive rule sets for withdrawal year `year`, before RMDs, in that year's money.
// `liquid` is the liquid holdings before the year's RMDs. The rate is retirement_withdraw_pct;
// the first withdrawal year of every rule but VPW and CAPE-based takes rate x liquid.
double adaptive_withdrawal(const Simulation& sim_config, const RunContext& run,
                           const PathContext& path, const PortfolioState& h_port,
                           const PortfolioState& w_port, const Person& husband, double liquid,
                           int year) {
    const PathContext::StrategyState& state = path._strategy;
    const double rate = sim_config.retirement_withdraw_pct / 100.0;
    const bool first = !state.last_withdrawal.has_value();
    switch (run.withdraw_mode) {
    case WithdrawalMode::guardrails: {
        if (first) {
            return rate * liquid;
        }
        double amount = *state.last_withdrawal;
        // Last year's return is the growth of the liquid holdings from just after last year's
        // withdrawal to now: the market returns net of fund expenses, with nothing drawn or
        // deposited in between.
        const bool lost_last_year = liquid < state.liquid_after_withdrawal;
        const bool above_initial_rate = liquid <= 0.0 || amount / liquid > rate;
        if (!(lost_last_year && above_initial_rate)) {
            amount *= 1.0 + inflation_rate_of_year(sim_config, run, path, year);
        }
        if (liquid > 0.0) {
            const double current_rate = amount / liquid;
            const int years_left = sim_config.years_to_simulate - year + 1;
            if (current_rate > rate * (1.0 + sim_config.guardrail_upper_pct / 100.0) &&
                years_left > 15) {
                amount *= 1.0 - sim_config.guardrail_adjustment_pct / 100.0;
            } else if (current_rate < rate * (1.0 - sim_config.guardrail_lower_pct / 100.0)) {
                amount *= 1.0 + sim_config.guardrail_adjustment_pct / 100.0;
            }
        }
        return amount;
    }
    case WithdrawalMode::variable_percentage: {
        const int years = std::max(1, sim_config.vpw_plan_to_age - (husband.age + year) + 1);
        return annuity_payment(liquid, expected_real_return(sim_config, run, h_port, w_port),
                               years);
    }
    case WithdrawalMode::floor_ceiling: {
        const double amount = rate * liquid;
        if (first) {
            return amount;
        }
        // In the first year's money: the ceiling wins should it lie below the floor.
        const double first_real =
            state.first_real_withdrawal * withdrawal_inflation_factor(sim_config, run, path, year);
        return std::min(std::max(amount, first_real * sim_config.floor_pct / 100.0),
                        first_real * sim_config.ceiling_pct / 100.0);
    }
    case WithdrawalMode::cape_based:
        return (sim_config.cape_a_pct / 100.0 +
                sim_config.cape_b / cape_of_year(sim_config, run, path, year)) *
               liquid;
    case WithdrawalMode::rule95: {
        const double amount = rate * liquid;
        return first ? amount
                     : std::max(amount, *state.last_withdrawal * sim_config.rule95_pct / 100.0);
    }
    case WithdrawalMode::none:
    case WithdrawalMode::percentage:
    case WithdrawalMode::percentage_inflation:
    case WithdrawalMode::fixed_dollars:
    case WithdrawalMode::fixed_dollars_inflation:
        break;
    }
    return 0.0;
}

// Takes up to `amount` from a group's three buckets in proportion to their balances. A group that
// is taken in full is set to exactly zero, so that rounding never leaves a bucket below zero.
double take_from_group(const GroupBuckets<double>& group, double amount) {
    const double group_total = group.total();
    if (amount <= 0.0 || group_total <= 0.0) {
        return 0.0;
    }
    if (amount >= group_total) {
        group.eq = 0.0;
        group.bd = 0.0;
        group.cs = 0.0;
        return group_total;
    }
    group.eq -= amount * group.eq / group_total;
    group.bd -= amount * group.bd / group_total;
    group.cs -= amount * group.cs / group_total;
    return amount;
}

// Takes what the target asks beyond the RMDs already taken, from the groups in kDrawOrder. Each
// group is drawn person by person, the person holding more in it first and the first person on
// a tie.
WithdrawalResult draw_withdrawal(std::span<PortfolioState* const> persons, double target,
                                 double rmd_total) {
    double remaining = std::max(target, rmd_total) - rmd_total;
    WithdrawalResult result{.total = rmd_total};
    if (remaining <= 0.0) {
        return result;
    }
    for (const TaxGroup g : kDrawOrder) {
        std::array<PortfolioState*, kMaxPersons> order{};
        for (std::size_t i = 0; i < persons.size(); ++i) {
            std::size_t j = i;
            for (; j > 0 && persons[i]->group(g).total() > order[j - 1]->group(g).total(); --j) {
                order[j] = order[j - 1];
            }
            order[j] = persons[i];
        }
        for (std::size_t i = 0; i < persons.size(); ++i) {
            const double taken = take_from_group(order[i]->group(g), remaining);
            remaining -= taken;
            result.total += taken;
            result.drawn(g) += taken;
            if (remaining <= 0.0) {
                return result;
            }
        }
    }
    return result;
}

// The setting's text of each mode; any other text withdraws only the RMDs.
constexpr std::array<std::pair<std::string_view, WithdrawalMode>, 9> MODE_NAMES = {{
    {"Percentage", WithdrawalMode::percentage},
    {"Percentage + Inflation", WithdrawalMode::percentage_inflation},
    {"Fixed Dollar Amount", WithdrawalMode::fixed_dollars},
    {"Fixed Dollar Amount + Inflation", WithdrawalMode::fixed_dollars_inflation},
    {"Guardrails (Guyton-Klinger)", WithdrawalMode::guardrails},
    {"Variable Percentage (VPW)", WithdrawalMode::variable_percentage},
    {"Floor and Ceiling", WithdrawalMode::floor_ceiling},
    {"CAPE-Based", WithdrawalMode::cape_based},
    {"95% Rule", WithdrawalMode::rule95},
}};

} // namespace

void prepare_withdrawal_mode(const Simulation& sim_config, RunContext& run) {
    const auto named = std::find_if(MODE_NAMES.begin(), MODE_NAMES.end(), [&](const auto& entry) {
        return entry.first == sim_config.retirement_withdraw_mode;
    });
    run.withdraw_mode = named == MODE_NAMES.end() ? WithdrawalMode::none : named->second;
    if (run.withdraw_mode == WithdrawalMode::cape_based && run._hist_years) {
        const io_utils::CapeTable table =
            io_utils::load_historical_cape_csv(sim_config.historical_cape_file);
        std::vector<double> cape;
        cape.reserve(run._hist_years->size());
        for (const int calendar_year : *run._hist_years) {
            const auto found =
                std::lower_bound(table.years.begin(), table.years.end(), calendar_year);
            const bool listed = found != table.years.end() && *found == calendar_year;
            cape.push_back(listed
                               ? table.cape[static_cast<std::size_t>(found - table.years.begin())]
                               : sim_config.cape_constant);
        }
        run._hist_cape = std::move(cape);
    }
}

bool use_expenses_this_year(const Simulation& sim_config, const Person& husband, const Person* wife,
                            int year) {
    if (sim_config.always_use_expense_mode) {
        return true;
    }
    bool everyone_retired = husband.age + year >= husband.retire_age;
    if (has_second_person(sim_config, wife)) {
        everyone_retired = everyone_retired && wife->age + year >= wife->retire_age;
    }
    return !everyone_retired;
}

double calculate_rmds(const PortfolioState& sim_portfolio, const Person& /*person*/, int age,
                      const Simulation& sim_config) {
    if (!sim_config.include_rmd) {
        return 0.0;
    }
    const double pre_tax_total = sim_portfolio.eq_pre + sim_portfolio.bd_pre + sim_portfolio.cs_pre;
    if (pre_tax_total <= 0.0) {
        return 0.0;
    }
    return rmd::calculate_rmd(pre_tax_total, age);
}

double withdraw_rmds(PortfolioState& sim_portfolio, double rmd) {
    const double pre_tax_total = sim_portfolio.eq_pre + sim_portfolio.bd_pre + sim_portfolio.cs_pre;
    if (pre_tax_total <= 0.0 || rmd <= 0.0) {
        return 0.0;
    }
    // The table's divisors keep a due RMD below the balance; a larger amount empties the
    // buckets instead of driving them below zero.
    if (rmd >= pre_tax_total) {
        sim_portfolio.eq_pre = 0.0;
        sim_portfolio.bd_pre = 0.0;
        sim_portfolio.cs_pre = 0.0;
        return pre_tax_total;
    }
    sim_portfolio.eq_pre -= rmd * (sim_portfolio.eq_pre / pre_tax_total);
    sim_portfolio.bd_pre -= rmd * (sim_portfolio.bd_pre / pre_tax_total);
    sim_portfolio.cs_pre -= rmd * (sim_portfolio.cs_pre / pre_tax_total);
    return rmd;
}

WithdrawalResult calculate_retirement_withdrawal(PortfolioState& h_port, PortfolioState& w_port,
                                                 const Person& husband, const Person* wife,
                                                 int year, const Simulation& sim_config,
                                                 const RunContext& run, PathContext& path) {
    const bool couple = has_second_person(sim_config, wife);
    const auto liquid_total = [&] {
        return h_port.total_value() + (couple ? w_port.total_value() : 0.0);
    };
    // An adaptive rule reads the holdings before the RMDs leave them, as the base of the fixed
    // modes does.
    const bool adaptive = is_adaptive(run.withdraw_mode);
    const double liquid = liquid_total();
    double target = 0.0;
    if (adaptive) {
        target = adaptive_withdrawal(sim_config, run, path, h_port, w_port, husband, liquid, year);
    } else if (!path._ret_withdraw_base_dollars) {
        path._ret_withdraw_base_dollars = withdrawal_base(sim_config, run.withdraw_mode, liquid);
        path._ret_withdraw_base_price_level =
            withdrawal_inflation_factor(sim_config, run, path, year);
    }

    PortfolioState* const ports[] = {&h_port, &w_port};
    const Person* const people[] = {&husband, wife};
    const std::span<PortfolioState* const> persons(ports, couple ? 2 : 1);
    double rmd_total = 0.0;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        rmd_total += withdraw_rmds(*persons[i], calculate_rmds(*persons[i], *people[i],
                                                               people[i]->age + year, sim_config));
    }

    if (!adaptive) {
        target = withdrawal_target(sim_config, run, path, liquid, rmd_total, year);
    }
    WithdrawalResult result = draw_withdrawal(persons, target, rmd_total);
    if (adaptive) {
        PathContext::StrategyState& state = path._strategy;
        if (!state.last_withdrawal) {
            state.first_real_withdrawal =
                target / withdrawal_inflation_factor(sim_config, run, path, year);
        }
        state.last_withdrawal = target;
        state.liquid_after_withdrawal = liquid_total();
    }
    return result;
}

} // namespace withdrawalEngine
