#include "sim/engines/portfolioEngine.h"

#include "utils/consoleSink.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>

namespace portfolioEngine {

namespace {

struct Shares {
    double eq;
    double bd;
    double cs;
};

// The strategy of a run, which prepare_allocation_strategy must have set.
const AllocationStrategy& _strategy_of(const RunContext& run) {
    if (!run.allocation_strategy) {
        throw std::runtime_error("allocation strategy is not set: "
                                 "prepare_allocation_strategy must run first");
    }
    return *run.allocation_strategy;
}

Shares _shares_of(const AllocationStrategy& strategy) {
    return {strategy.eq, strategy.bd, strategy.cs};
}

// An empty or negative group is left alone rather than divided by.
void _allocate_group(double& eq, double& bd, double& cs, const Shares& shares) {
    const double total = eq + bd + cs;
    if (total > 0.0) {
        eq = total * shares.eq;
        bd = total * shares.bd;
        cs = total * shares.cs;
    }
}

void _record_group_shares(double eq, double bd, double cs, double& eq_ratio, double& bd_ratio,
                          double& cs_ratio) {
    const double total = eq + bd + cs;
    if (total > 0.0) {
        eq_ratio = eq / total;
        bd_ratio = bd / total;
        cs_ratio = cs / total;
    } else {
        eq_ratio = 0.0;
        bd_ratio = 0.0;
        cs_ratio = 0.0;
    }
}

// A group that started the path empty takes the shares it has the first time it holds more
// than dust; from then on they stay fixed.
void _record_shares_once_held(double eq, double bd, double cs, double& eq_ratio, double& bd_ratio,
                              double& cs_ratio) {
    const double total = eq + bd + cs;
    if (eq_ratio + bd_ratio + cs_ratio <= 1e-12 && total > 1e-9) {
        eq_ratio = eq / total;
        bd_ratio = bd / total;
        cs_ratio = cs / total;
    }
}

void _clamp_post_tax(PortfolioState& port) {
    port.eq_post = std::max(port.eq_post, 0.0);
    port.bd_post = std::max(port.bd_post, 0.0);
    port.cs_post = std::max(port.cs_post, 0.0);
}

void _scale_post_tax(PortfolioState& port, double keep) {
    port.eq_post *= keep;
    port.bd_post *= keep;
    port.cs_post *= keep;
}

void _scale_pre_tax(PortfolioState& port, double keep) {
    port.eq_pre *= keep;
    port.bd_pre *= keep;
    port.cs_pre *= keep;
}

// A draw from one tax group of a couple: each person gives in proportion to his or her total in
// the group, which is the same fraction of every bucket of the household. A person holding
// nothing in the group keeps everything.
struct CoupleDraw {
    double use;
    double h_keep;
    double w_keep;
};

CoupleDraw _couple_draw(double h_total, double w_total, double deficit) {
    const double household_total = h_total + w_total;
    CoupleDraw draw{std::min(deficit, household_total), 1.0, 1.0};
    if (draw.use > 0.0 && draw.use >= household_total) {
        // All of it: exactly nothing stays, not the rounding of a share.
        draw.h_keep = h_total > 0.0 ? 0.0 : 1.0;
        draw.w_keep = w_total > 0.0 ? 0.0 : 1.0;
    } else if (draw.use > 0.0) {
        if (h_total > 0.0) {
            const double h_share = draw.use * (h_total / household_total);
            draw.h_keep = 1.0 - h_share / h_total;
        }
        if (w_total > 0.0) {
            const double w_share = draw.use * (w_total / household_total);
            draw.w_keep = 1.0 - w_share / w_total;
        }
    }
    return draw;
}

// A sum a hair below zero is rounding residue, not income owed.
double _drop_negative_dust(double value) {
    return (value > -1e-12 && value < 0.0) ? 0.0 : value;
}

} // namespace

void compute_household_allocation_targets(const Portfolio& husband_portfolio,
                                          const Portfolio* wife_portfolio,
                                          const Simulation& sim_config, RunContext& run) {
    double equities = husband_portfolio.equity_pre + husband_portfolio.equity_post;
    double bonds = husband_portfolio.bond_pre + husband_portfolio.bond_post;
    double cash = husband_portfolio.cash_pre + husband_portfolio.cash_post;
    if (sim_config.second_person_enabled && wife_portfolio != nullptr) {
        equities += wife_portfolio->equity_pre + wife_portfolio->equity_post;
        bonds += wife_portfolio->bond_pre + wife_portfolio->bond_post;
        cash += wife_portfolio->cash_pre + wife_portfolio->cash_post;
    }
    const double total = equities + bonds + cash;
    if (total > 0.0) {
        run.household_eq_target = equities / total;
        run.household_bd_target = bonds / total;
        run.household_cs_target = cash / total;
    } else {
        run.household_eq_target = 1.0 / 3.0;
        run.household_bd_target = 1.0 / 3.0;
        run.household_cs_target = 1.0 / 3.0;
    }
}

void prepare_allocation_strategy(const Simulation& sim_config, RunContext& run) {
    const std::string& name = sim_config.sim_rebalance;
    AllocationStrategy strategy{Allocation::fixed_shares};
    if (name == "maintain-current-allocation") {
        if (!run.household_eq_target || !run.household_bd_target || !run.household_cs_target) {
            throw std::runtime_error("household allocation targets are not set: "
                                     "compute_household_allocation_targets must run first");
        }
        strategy.eq = *run.household_eq_target;
        strategy.bd = *run.household_bd_target;
        strategy.cs = *run.household_cs_target;
    } else if (name == "dont-rebalance") {
        strategy.allocation = Allocation::start_shares;
    } else if (name == "30-30-40") {
        strategy = {Allocation::fixed_shares, 0.3, 0.3, 0.4};
    } else if (name == "50-30-20") {
        strategy = {Allocation::fixed_shares, 0.5, 0.3, 0.2};
    } else if (name == "70-20-10") {
        strategy = {Allocation::fixed_shares, 0.7, 0.2, 0.1};
    } else if (name == "custom") {
        // Applied as given: shares that do not add up to 1 change the group's total.
        strategy = {Allocation::fixed_shares, sim_config.custom_stock, sim_config.custom_bonds,
                    sim_config.custom_cash};
    } else {
        strategy.allocation = Allocation::none;
    }
    run.allocation_strategy = strategy;
}

PortfolioState create_sim_portfolio(const Portfolio& portfolio, const Simulation& sim_config,
                                    const RunContext& run) {
    PortfolioState port(portfolio.equity_pre, portfolio.bond_pre, portfolio.cash_pre,
                        portfolio.equity_post, portfolio.bond_post, portfolio.cash_post,
                        sim_config.include_realestate ? portfolio.real_estate : 0.0);
    const AllocationStrategy& strategy = _strategy_of(run);
    switch (strategy.allocation) {
    case Allocation::fixed_shares:
        _allocate_group(port.eq_pre, port.bd_pre, port.cs_pre, _shares_of(strategy));
        _allocate_group(port.eq_post, port.bd_post, port.cs_post, _shares_of(strategy));
        break;
    case Allocation::start_shares:
        _record_group_shares(port.eq_pre, port.bd_pre, port.cs_pre, port.eq_ratio_pre,
                             port.bd_ratio_pre, port.cs_ratio_pre);
        _record_group_shares(port.eq_post, port.bd_post, port.cs_post, port.eq_ratio_post,
                             port.bd_ratio_post, port.cs_ratio_post);
        break;
    case Allocation::none:
        break;
    }
    return port;
}

PortfolioState create_empty_sim_portfolio(const Simulation& /*sim_config*/) {
    return PortfolioState(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}

double apply_returns_and_fund_expenses(PortfolioState& sim_portfolio, double eq_return,
                                       double bd_return, double cs_return, double re_return,
                                       double fund_expense) {
    PortfolioState& p = sim_portfolio;
    p.eq_pre *= 1.0 + eq_return;
    p.eq_post *= 1.0 + eq_return;
    p.bd_pre *= 1.0 + bd_return;
    p.bd_post *= 1.0 + bd_return;
    p.cs_pre *= 1.0 + cs_return;
    p.cs_post *= 1.0 + cs_return;
    p.re_post *= 1.0 + re_return;

    const double total_before_expenses = p.total_value();
    const double keep = 1.0 - fund_expense;
    _scale_pre_tax(p, keep);
    _scale_post_tax(p, keep);
    const double fund_expenses = total_before_expenses * fund_expense;

    // A year's return cannot turn taxable holdings into a debt; pre-tax buckets and real estate
    // below 0 after a return below -100 % are kept as they are.
    _clamp_post_tax(p);
    return fund_expenses;
}

void rebalance(PortfolioState& sim_portfolio, const RunContext& run) {
    PortfolioState& p = sim_portfolio;
    const AllocationStrategy& strategy = _strategy_of(run);
    switch (strategy.allocation) {
    case Allocation::fixed_shares:
        _allocate_group(p.eq_pre, p.bd_pre, p.cs_pre, _shares_of(strategy));
        _allocate_group(p.eq_post, p.bd_post, p.cs_post, _shares_of(strategy));
        return;
    case Allocation::start_shares:
        _record_shares_once_held(p.eq_post, p.bd_post, p.cs_post, p.eq_ratio_post, p.bd_ratio_post,
                                 p.cs_ratio_post);
        _record_shares_once_held(p.eq_pre, p.bd_pre, p.cs_pre, p.eq_ratio_pre, p.bd_ratio_pre,
                                 p.cs_ratio_pre);
        _allocate_group(p.eq_pre, p.bd_pre, p.cs_pre,
                        {p.eq_ratio_pre, p.bd_ratio_pre, p.cs_ratio_pre});
        _allocate_group(p.eq_post, p.bd_post, p.cs_post,
                        {p.eq_ratio_post, p.bd_ratio_post, p.cs_ratio_post});
        return;
    case Allocation::none:
        consoleSink::out() << "Bad, bad, bad in rebalance\n";
        return;
    }
}

InvestmentIncome estimate_household_post_tax_income_components(const PortfolioState& h_port,
                                                               const PortfolioState& w_port,
                                                               const Simulation& sim_config,
                                                               const RunContext& run) {
    const double dividend_yield = run._post_tax_equity_dividend_yield.value_or(0.0);
    const double bond_yield = run._post_tax_bond_interest_yield.value_or(0.0);
    const double cash_yield = run._post_tax_cash_interest_yield.value_or(0.0);

    const double h_dividends = h_port.eq_post * dividend_yield;
    const double h_bond_interest = h_port.bd_post * bond_yield;
    const double h_cash_interest = h_port.cs_post * cash_yield;

    double w_dividends = 0.0;
    double w_bond_interest = 0.0;
    double w_cash_interest = 0.0;
    if (sim_config.second_person_enabled) {
        w_dividends = w_port.eq_post * dividend_yield;
        w_bond_interest = w_port.bd_post * bond_yield;
        w_cash_interest = w_port.cs_post * cash_yield;
    }

    InvestmentIncome income;
    income.bond_interest = _drop_negative_dust(h_bond_interest + w_bond_interest);
    income.cash_interest = _drop_negative_dust(h_cash_interest + w_cash_interest);
    income.qualified_dividends = _drop_negative_dust(h_dividends + w_dividends);
    income.household_total =
        income.bond_interest + income.cash_interest + income.qualified_dividends;
    income.husband_total = h_dividends + h_bond_interest + h_cash_interest;
    income.wife_total = w_dividends + w_bond_interest + w_cash_interest;
    return income;
}

void apply_pre_tax_contribution(PortfolioState& sim_portfolio, double amount) {
    if (amount <= 0.0) {
        return;
    }
    PortfolioState& p = sim_portfolio;
    const double total = p.total_value_pre();
    if (total > 0.0) {
        p.eq_pre += amount * (p.eq_pre / total);
        p.bd_pre += amount * (p.bd_pre / total);
        p.cs_pre += amount * (p.cs_pre / total);
    } else {
        const double third = amount / 3.0;
        p.eq_pre += third;
        p.bd_pre += third;
        p.cs_pre += third;
    }
}

CashFlowResult apply_net_income_single(PortfolioState& port, double net_cash) {
    CashFlowResult result;
    if (net_cash >= 0.0) {
        port.eq_post += net_cash;
        return result;
    }
    double deficit = -net_cash;

    const double post_total = port.total_value_post();
    const double post_use = std::min(deficit, post_total);
    if (post_use > 0.0) {
        _scale_post_tax(port, 1.0 - post_use / post_total);
        deficit -= post_use;
        result.post_tax_used = post_use;
    }
    if (deficit > 0.0) {
        const double pre_total = port.total_value_pre();
        const double pre_use = std::min(deficit, pre_total);
        if (pre_use > 0.0) {
            _scale_pre_tax(port, 1.0 - pre_use / pre_total);
            deficit -= pre_use;
            result.pre_tax_used = pre_use;
        }
    }
    if (deficit > 0.0) {
        result.uncovered = deficit;
    }
    _clamp_post_tax(port);
    return result;
}

CashFlowResult apply_net_income_couple(PortfolioState& h_port, PortfolioState& w_port,
                                       double net_cash) {
    CashFlowResult result;
    if (net_cash >= 0.0) {
        // Split evenly, whoever earned it.
        const double half = net_cash / 2.0;
        h_port.eq_post += half;
        w_port.eq_post += half;
        return result;
    }
    double deficit = -net_cash;

    const CoupleDraw post =
        _couple_draw(h_port.total_value_post(), w_port.total_value_post(), deficit);
    if (post.use > 0.0) {
        _scale_post_tax(h_port, post.h_keep);
        _scale_post_tax(w_port, post.w_keep);
        deficit -= post.use;
        result.post_tax_used = post.use;
    }
    if (deficit > 0.0) {
        const CoupleDraw pre =
            _couple_draw(h_port.total_value_pre(), w_port.total_value_pre(), deficit);
        if (pre.use > 0.0) {
            _scale_pre_tax(h_port, pre.h_keep);
            _scale_pre_tax(w_port, pre.w_keep);
            deficit -= pre.use;
            result.pre_tax_used = pre.use;
        }
    }
    if (deficit > 0.0) {
        result.uncovered = deficit;
    }
    _clamp_post_tax(h_port);
    _clamp_post_tax(w_port);
    return result;
}

} // namespace portfolioEngine
