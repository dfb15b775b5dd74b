#include "sim/engines/withdrawalEngine.h"

#include "utils/io_utils.h"
#include "utils/rmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace withdrawalEngine {

namespace {

bool has_second_person(const Simulation& sim_config, const Person* wife) {
    return sim_config.second_person_enabled && wife != nullptr;
}

// The base a fixed rule keeps from the path's first withdrawal year: the rate of the liquid
// holdings, or the dollars.
double withdrawal_base(const Simulation& sim_config, const WithdrawalRule& rule,
                       double liquid_total) {
    if (rule.uses_rate) {
        return liquid_total * sim_config.retirement_withdraw_pct / 100.0;
    }
    return rule.uses_dollars ? sim_config.retirement_withdraw_dollars : 0.0;
}

// Takes up to `amount` from three buckets in proportion to their balances. A group that is
// taken in full is set to exactly zero, so that rounding never leaves a bucket below zero.
double take_from_group(double& eq, double& bd, double& cs, double amount) {
    const double group_total = eq + bd + cs;
    if (amount <= 0.0 || group_total <= 0.0) {
        return 0.0;
    }
    if (amount >= group_total) {
        eq = 0.0;
        bd = 0.0;
        cs = 0.0;
        return group_total;
    }
    eq -= amount * eq / group_total;
    bd -= amount * bd / group_total;
    cs -= amount * cs / group_total;
    return amount;
}

double take_post_tax(PortfolioState& port, double amount) {
    return take_from_group(port.eq_post, port.bd_post, port.cs_post, amount);
}

double take_pre_tax(PortfolioState& port, double amount) {
    return take_from_group(port.eq_pre, port.bd_pre, port.cs_pre, amount);
}

// One pass over both persons' groups of one kind, the larger group first and the first person
// first on a tie. Returns false once nothing remains to be taken.
template <class Total, class Take>
bool draw_from_couple(PortfolioState& h_port, PortfolioState& w_port, double& remaining,
                      double& total, double& kind_total, Total group_total, Take take) {
    const bool wife_first = group_total(w_port) > group_total(h_port);
    PortfolioState* order[] = {wife_first ? &w_port : &h_port, wife_first ? &h_port : &w_port};
    for (PortfolioState* port : order) {
        const double taken = take(*port, remaining);
        remaining -= taken;
        total += taken;
        kind_total += taken;
        if (remaining <= 0.0) {
            return false;
        }
    }
    return true;
}

// Takes what the target asks beyond the RMDs already taken: after-tax money first, then pre-tax
// money.
WithdrawalResult draw_withdrawal(PortfolioState& h_port, PortfolioState& w_port, bool couple,
                                 double target, double rmd_total) {
    double remaining = std::max(target, rmd_total) - rmd_total;
    WithdrawalResult result{.total = rmd_total};
    if (remaining <= 0.0) {
        return result;
    }

    if (!couple) {
        const double post_tax = take_post_tax(h_port, remaining);
        remaining -= post_tax;
        const double pre_tax = take_pre_tax(h_port, remaining);
        result.post_tax = post_tax;
        result.pre_tax = pre_tax;
        result.total += post_tax;
        result.total += pre_tax;
        return result;
    }

    const auto post_total = [](const PortfolioState& p) { return p.total_value_post(); };
    const auto pre_total = [](const PortfolioState& p) { return p.total_value_pre(); };
    if (draw_from_couple(h_port, w_port, remaining, result.total, result.post_tax, post_total,
                         take_post_tax)) {
        draw_from_couple(h_port, w_port, remaining, result.total, result.pre_tax, pre_total,
                         take_pre_tax);
    }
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
        target = rule.amount(inputs);
    } else if (!path._ret_withdraw_base_dollars) {
        path._ret_withdraw_base_dollars = withdrawal_base(sim_config, rule, inputs.liquid);
        path._ret_withdraw_base_price_level =
            withdrawal_inflation_factor(sim_config, run, path, year);
    }

    double rmd_total =
        withdraw_rmds(h_port, calculate_rmds(h_port, husband, husband.age + year, sim_config));
    if (couple) {
        rmd_total +=
            withdraw_rmds(w_port, calculate_rmds(w_port, *wife, wife->age + year, sim_config));
    }

    if (!adaptive) {
        inputs.rmd_total = rmd_total;
        target = rule.amount(inputs);
    }
    WithdrawalResult result = draw_withdrawal(h_port, w_port, couple, target, rmd_total);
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
