/*
 * Decides whether a simulated year draws by expenses or by a withdrawal rule, and carries out the
 * rule's withdrawal on one or two portfolios. The rule's mode, and for a CAPE-based run the yearly
 * CAPE values, must be in the run context before the first withdrawal. Within a year the holdings
 * are read first, then the RMDs leave the pre-tax buckets, and the rest of the target is drawn
 * group by group. The path context carries what later years need: a base and price level for fixed
 * rules, the strategy state for adaptive ones.
 */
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

// Both the setting and the pointer must agree, so code behind this check may dereference `wife`.
bool has_second_person(const Simulation& sim_config, const Person* wife) {
    return sim_config.second_person_enabled && wife != nullptr;
}

// The base a fixed rule keeps from the path's first withdrawal year: the rate of the liquid
// holdings, or the dollars.
double withdrawal_base(const Simulation& sim_config, const WithdrawalRule& rule,
                       double liquid_total) {
    // A 4 % rate on 1,000,000 keeps 40,000. A rule using neither rate nor dollars keeps 0.
    if (rule.uses_rate) {
        return liquid_total * sim_config.retirement_withdraw_pct / 100.0;
    }
    return rule.uses_dollars ? sim_config.retirement_withdraw_dollars : 0.0;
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
    // The total was read before any bucket changed, so all three shares refer to the same balance:
    // taking 10 from 60, 30 and 10 leaves 54, 27 and 9.
    group.eq -= amount * group.eq / group_total;
    group.bd -= amount * group.bd / group_total;
    group.cs -= amount * group.cs / group_total;
    return amount;
}

// Takes what the target asks beyond the RMDs already taken, from `groups` in order. Each
// group is drawn person by person, the person holding more in it first and the first person on
// a tie.
WithdrawalResult draw_withdrawal(std::span<PortfolioState* const> persons, double target,
                                 double rmd_total, const std::array<TaxGroup, 3>& groups) {
    // RMDs count towards the target. With a target of 40,000 and RMDs of 15,000, another 25,000 is
    // drawn; with RMDs of 50,000 nothing more is drawn and the total stays 50,000.
    double remaining = std::max(target, rmd_total) - rmd_total;
    WithdrawalResult result{.total = rmd_total};
    if (remaining <= 0.0) {
        return result;
    }
    for (const TaxGroup g : groups) {
        std::array<PortfolioState*, kMaxPersons> order{};
        for (std::size_t i = 0; i < persons.size(); ++i) {
            std::size_t j = i;
            // An insertion sort by the balance in this group. The strict comparison keeps the
            // first person ahead on a tie.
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
            // A partial take returns exactly the amount asked, so `remaining` lands on zero
            // without a rounding remainder.
            if (remaining <= 0.0) {
                return result;
            }
        }
    }
    // Reached when the groups run dry first; the total is then what was actually taken, below the
    // target.
    return result;
}

} // namespace

void prepare_withdrawal_mode(const Simulation& sim_config, RunContext& run) {
    run.withdraw_mode = withdrawal_mode_of(sim_config.retirement_withdraw_mode);
    if (run.withdraw_mode == WithdrawalMode::cape_based && run._hist_years) {
        const io_utils::CapeTable table =
            io_utils::load_historical_cape_csv(sim_config.historical_cape_file);
        std::vector<double> cape;
        cape.reserve(run._hist_years->size());
        for (const int calendar_year : *run._hist_years) {
            // The search needs the table's years in ascending order. It gives the first year not
            // below the one sought, so a gap yields a later year and the equality test must reject
            // it.
            const auto found =
                std::lower_bound(table.years.begin(), table.years.end(), calendar_year);
            const bool listed = found != table.years.end() && *found == calendar_year;
            cape.push_back(listed
                               ? table.cape[static_cast<std::size_t>(found - table.years.begin())]
                               : sim_config.cape_constant);
        }
        // Entry i belongs to entry i of _hist_years; the CAPE rule indexes it by the window's
        // start plus the year, so no year may be skipped above.
        run._hist_cape = std::move(cape);
    }
}

bool use_expenses_this_year(const Simulation& sim_config, const Person& husband, const Person* wife,
                            int year) {
    if (sim_config.always_use_expense_mode) {
        return true;
    }
    // Someone aged 60 who retires at 65 counts as retired from year 5 on. For a couple, the later
    // of the two retirements ends expense mode.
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
                                                 const RunContext& run, PathContext& path,
                                                 double spending_share) {
    const bool couple = has_second_person(sim_config, wife);
    // Evaluated afresh at each call: once before anything leaves the buckets and, for adaptive
    // rules, again after the draw.
    const auto liquid_total = [&] {
        return h_port.total_value() + (couple ? w_port.total_value() : 0.0);
    };
    // An adaptive rule reads the holdings before the RMDs leave them, as the base of the fixed
    // modes does.
    const WithdrawalRule& rule = withdrawal_rule(run.withdraw_mode);
    const bool adaptive = rule.adapts;
    WithdrawalInputs inputs{.sim_config = sim_config,
                            .run = run,
                            .path = path,
                            .h_port = h_port,
                            .w_port = w_port,
                            .husband = husband,
                            .liquid = liquid_total(),
                            .rmd_total = 0.0,
                            .year = year};
    double target = 0.0;
    if (adaptive) {
        // This must run before the RMDs, because a rule may also read the stock, bond and cash
        // shares from the live portfolios.
        target = rule.amount(inputs);
    } else if (!path._ret_withdraw_base_dollars) {
        // Set once per path and then left alone. The price level lets a rule raise the base by
        // inflation since this year only: 40,000 kept at level 1.10 becomes 44,000 at level 1.21.
        path._ret_withdraw_base_dollars = withdrawal_base(sim_config, rule, inputs.liquid);
        path._ret_withdraw_base_price_level =
            withdrawal_inflation_factor(sim_config, run, path, year);
    }

    PortfolioState* const ports[] = {&h_port, &w_port};
    const Person* const people[] = {&husband, wife};
    // For a single person the span stops at one entry, so the possibly null second person is never
    // dereferenced.
    const std::span<PortfolioState* const> persons(ports, couple ? 2 : 1);
    double rmd_total = 0.0;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        rmd_total += withdraw_rmds(*persons[i], calculate_rmds(*persons[i], *people[i],
                                                               people[i]->age + year, sim_config));
    }

    // Fixed rules wait until here because the rule that withdraws only the RMDs returns this sum
    // as its target.
    if (!adaptive) {
        inputs.rmd_total = rmd_total;
        target = rule.amount(inputs);
    }
    // The share scales the target but not the RMDs: 70 % of 40,000 asks for 28,000, yet RMDs of
    // 30,000 are still withdrawn in full.
    WithdrawalResult result = draw_withdrawal(persons, target * spending_share, rmd_total,
                                              draw_order(sim_config.draw_roth_before_pre_tax));
    if (adaptive) {
        PathContext::StrategyState& state = path._strategy;
        // An empty last_withdrawal marks the path's first adaptive year, so this test has to come
        // before the assignment below. The first amount is stored in year-0 money.
        if (!state.last_withdrawal) {
            state.first_real_withdrawal =
                target / withdrawal_inflation_factor(sim_config, run, path, year);
        }
        state.last_withdrawal = target;
        // Taken after the draw, so that comparing it with next year's opening holdings shows the
        // market's gain or loss and not the withdrawal.
        state.liquid_after_withdrawal = liquid_total();
    }
    return result;
}

} // namespace withdrawalEngine
