/*
 * Turns account balances into per-person simulation portfolios and moves money through them:
 * growth and fund costs, rebalancing, contributions, household deficits and surpluses, and the
 * hand-over of one person's holdings to another. The run context carries the shared state:
 * compute_household_allocation_targets stores the household mix, prepare_allocation_strategy turns
 * the configured name (and, for one name, that mix) into a strategy, and create_sim_portfolio and
 * rebalance read it, so they must come later. Rebalancing works inside one tax group of one person
 * at a time, so it shifts nothing between tax groups or spouses. Shortfalls are drawn group by
 * group from the whole household, and what cannot be covered is reported instead of leaving a
 * debt.
 */
#include "sim/engines/portfolioEngine.h"

#include "dataClasses/person.h"
#include "utils/consoleSink.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace portfolioEngine {

namespace {

// Fractions of a tax group's total, not amounts. Real estate is outside this split.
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
void _allocate_group(const GroupBuckets<double>& group, const Shares& shares) {
    // The total is read before the first write, because each assignment below changes what total()
    // would return. With buckets 60, 30 and 10 and shares 0.5, 0.3 and 0.2, the total of 100
    // becomes 50, 30 and 20. The buckets are references, so writing through the const view changes
    // the portfolio itself.
    const double total = group.total();
    if (total > 0.0) {
        group.eq = total * shares.eq;
        group.bd = total * shares.bd;
        group.cs = total * shares.cs;
    }
}

// Stores the group's present mix as its shares: 60, 30 and 10 give 0.6, 0.3 and 0.1. The group is
// only read; the shares are written through their view into the portfolio.
void _record_group_shares(const GroupBuckets<const double>& group,
                          const GroupBuckets<double>& ratios) {
    const double total = group.total();
    if (total > 0.0) {
        ratios.eq = group.eq / total;
        ratios.bd = group.bd / total;
        ratios.cs = group.cs / total;
    } else {
        // Three zeros mark the group as not recorded yet; _record_shares_once_held looks for
        // exactly this state.
        ratios.eq = 0.0;
        ratios.bd = 0.0;
        ratios.cs = 0.0;
    }
}

// A group that started the path empty takes the shares it has the first time it holds more
// than dust; from then on they stay fixed.
void _record_shares_once_held(const GroupBuckets<const double>& group,
                              const GroupBuckets<double>& ratios) {
    const double total = group.total();
    // Recorded shares add up to about 1 and unrecorded ones to 0, so the sum tells the two apart.
    // The floor on the total keeps a rounding residue from fixing the mix for the rest of the
    // path.
    if (ratios.eq + ratios.bd + ratios.cs <= 1e-12 && total > 1e-9) {
        ratios.eq = group.eq / total;
        ratios.bd = group.bd / total;
        ratios.cs = group.cs / total;
    }
}

void _clamp_post_tax(PortfolioState& port) {
    port.eq_post = std::max(port.eq_post, 0.0);
    port.bd_post = std::max(port.bd_post, 0.0);
    port.cs_post = std::max(port.cs_post, 0.0);
}

// Draws up to `deficit` from one tax group of the household: each person gives in proportion to
// his or her total in the group, which is the same fraction of every bucket of the household. A
// person holding nothing in the group keeps everything. Returns what was drawn.
template <std::size_t N>
double _draw_group(std::span<PortfolioState* const, N> persons, TaxGroup g, double deficit) {
    // The totals are collected in a first pass, since the scaling in the second pass needs the
    // household sum before any bucket changes.
    std::array<double, kMaxPersons> totals{};
    double household_total = 0.0;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        totals[i] = persons[i]->group(g).total();
        household_total += totals[i];
    }
    const double use = std::min(deficit, household_total);
    if (!(use > 0.0)) {
        return 0.0;
    }
    // All of it: exactly nothing stays, not the rounding of a share.
    const bool all = use >= household_total;
    for (std::size_t i = 0; i < persons.size(); ++i) {
        // Skipping an empty holder also avoids dividing zero by zero. For totals of 300 and 100
        // and a deficit of 100, both factors are 0.75, leaving 225 and 75: one person gave 75, the
        // other 25.
        if (totals[i] > 0.0) {
            persons[i]->group(g).scale(all ? 0.0
                                           : 1.0 - use * (totals[i] / household_total) / totals[i]);
        }
    }
    return use;
}

// A sum a hair below zero is rounding residue, not income owed.
double _drop_negative_dust(double value) {
    // For example -5e-13 becomes 0, while -0.01 is passed on unchanged.
    return (value > -1e-12 && value < 0.0) ? 0.0 : value;
}

} // namespace

// Sums each asset class over the pre-tax, post-tax and Roth accounts, so the household has one mix
// whatever accounts hold it. A husband with 60,000 in equities and 30,000 in bonds and a wife with
// 10,000 in cash give targets of 0.6, 0.3 and 0.1. Real estate does not count.
void compute_household_allocation_targets(const Portfolio& husband_portfolio,
                                          const Portfolio* wife_portfolio,
                                          const Simulation& sim_config, RunContext& run) {
    // The Roth holdings are added last, so that a household without them sums as before.
    double equities = husband_portfolio.equity_pre + husband_portfolio.equity_post +
                      husband_portfolio.equity_roth;
    double bonds =
        husband_portfolio.bond_pre + husband_portfolio.bond_post + husband_portfolio.bond_roth;
    double cash =
        husband_portfolio.cash_pre + husband_portfolio.cash_post + husband_portfolio.cash_roth;
    // Both conditions matter: the wife's holdings are left out when the second person is switched
    // off, even if a portfolio is passed.
    if (sim_config.second_person_enabled && wife_portfolio != nullptr) {
        equities +=
            wife_portfolio->equity_pre + wife_portfolio->equity_post + wife_portfolio->equity_roth;
        bonds += wife_portfolio->bond_pre + wife_portfolio->bond_post + wife_portfolio->bond_roth;
        cash += wife_portfolio->cash_pre + wife_portfolio->cash_post + wife_portfolio->cash_roth;
    }
    const double total = equities + bonds + cash;
    if (total > 0.0) {
        run.household_eq_target = equities / total;
        run.household_bd_target = bonds / total;
        run.household_cs_target = cash / total;
    } else {
        // Without holdings there is no mix to keep, so the targets are equal thirds, the same
        // split _deposit_into_group uses for an empty group.
        run.household_eq_target = 1.0 / 3.0;
        run.household_bd_target = 1.0 / 3.0;
        run.household_cs_target = 1.0 / 3.0;
    }
}

// Translates the configured name, which must match exactly, into the strategy the other functions
// switch on. A name that matches no branch gives Allocation::none, under which
// create_sim_portfolio leaves the holdings as they are.
void prepare_allocation_strategy(const Simulation& sim_config, RunContext& run) {
    const std::string& name = sim_config.sim_rebalance;
    AllocationStrategy strategy{Allocation::fixed_shares};
    if (name == "maintain-current-allocation") {
        // Only this strategy depends on the household targets; the others can be prepared without
        // them.
        if (!run.household_eq_target || !run.household_bd_target || !run.household_cs_target) {
            throw std::runtime_error("household allocation targets are not set: "
                                     "compute_household_allocation_targets must run first");
        }
        strategy.eq = *run.household_eq_target;
        strategy.bd = *run.household_bd_target;
        strategy.cs = *run.household_cs_target;
    } else if (name == "dont-rebalance") {
        // No shares are set here, because each portfolio records its own mix per tax group when it
        // is created.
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
    // Stored last, so a failure above leaves the run's previous strategy untouched.
    run.allocation_strategy = strategy;
}

// Builds a person's starting portfolio and applies the strategy once, before any year is
// simulated. The constructor takes the pre-tax and post-tax buckets and real estate; the Roth
// buckets are set separately and must be in place before the switch, which covers all tax groups.
PortfolioState create_sim_portfolio(const Portfolio& portfolio, const Simulation& sim_config,
                                    const RunContext& run) {
    PortfolioState port(portfolio.equity_pre, portfolio.bond_pre, portfolio.cash_pre,
                        portfolio.equity_post, portfolio.bond_post, portfolio.cash_post,
                        sim_config.include_realestate ? portfolio.real_estate : 0.0);
    port.eq_roth = portfolio.equity_roth;
    port.bd_roth = portfolio.bond_roth;
    port.cs_roth = portfolio.cash_roth;
    const AllocationStrategy& strategy = _strategy_of(run);
    switch (strategy.allocation) {
    case Allocation::fixed_shares:
        // Each tax group is brought to the shares by itself, so the starting pre-tax, post-tax and
        // Roth totals survive when the shares add up to 1.
        for (const TaxGroup g : kTaxGroups) {
            _allocate_group(port.group(g), _shares_of(strategy));
        }
        break;
    case Allocation::start_shares:
        for (const TaxGroup g : kTaxGroups) {
            // as_const selects the read-only view of the buckets, while shares(g) gives a writable
            // view of the portfolio's recorded mix. The holdings themselves stay unchanged.
            _record_group_shares(std::as_const(port).group(g), port.shares(g));
        }
        break;
    case Allocation::none:
        break;
    }
    return port;
}

PortfolioState create_empty_sim_portfolio(const Simulation& /*sim_config*/) {
    return PortfolioState(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}

// Grows the pre-tax, post-tax and real-estate holdings by one year, then takes the fund cost from
// the grown balances and returns its amount. With 100,000 in equities, a return of 0.05 and an
// expense of 0.001, the balance rises to 105,000, the cost is 105 and 104,895 stays. Roth buckets
// are handled by apply_roth_returns_and_fund_expenses.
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

    // Must be summed after the returns and before the cost is deducted, as the reported expense is
    // based on this amount. Real estate is left out because it bears no fund cost.
    const double total_before_expenses =
        p.eq_pre + p.bd_pre + p.cs_pre + p.eq_post + p.bd_post + p.cs_post;
    const double keep = 1.0 - fund_expense;
    // Bucket by bucket rather than group by group: this runs for every person-year.
    p.eq_pre *= keep;
    p.bd_pre *= keep;
    p.cs_pre *= keep;
    p.eq_post *= keep;
    p.bd_post *= keep;
    p.cs_post *= keep;
    const double fund_expenses = total_before_expenses * fund_expense;

    // A year's return cannot turn taxable holdings into a debt; pre-tax buckets and real estate
    // below 0 after a return below -100 % are kept as they are.
    _clamp_post_tax(p);
    return fund_expenses;
}

// The Roth counterpart, with the same order of growth first and cost second. It touches none of
// the buckets of the other function, so the two may run in either order within a year; the year's
// full fund cost is the sum of both results.
double apply_roth_returns_and_fund_expenses(PortfolioState& sim_portfolio, double eq_return,
                                            double bd_return, double cs_return,
                                            double fund_expense) {
    PortfolioState& p = sim_portfolio;
    p.eq_roth *= 1.0 + eq_return;
    p.bd_roth *= 1.0 + bd_return;
    p.cs_roth *= 1.0 + cs_return;
    const double total_before_expenses = p.total_value_roth();
    const double keep = 1.0 - fund_expense;
    p.eq_roth *= keep;
    p.bd_roth *= keep;
    p.cs_roth *= keep;
    return total_before_expenses * fund_expense;
}

// Restores the strategy's mix inside each tax group. The group totals stay the same as long as the
// shares add up to 1.
void rebalance(PortfolioState& sim_portfolio, const RunContext& run) {
    PortfolioState& p = sim_portfolio;
    const AllocationStrategy& strategy = _strategy_of(run);
    switch (strategy.allocation) {
    case Allocation::fixed_shares:
        for (const TaxGroup g : kTaxGroups) {
            _allocate_group(p.group(g), _shares_of(strategy));
        }
        return;
    case Allocation::start_shares:
        for (const TaxGroup g : kTaxGroups) {
            // This is a view of the portfolio's recorded shares, not a copy, so what the next call
            // records is already seen by the allocation after it.
            const GroupBuckets<double> shares = p.shares(g);
            // Must come before the allocation: a group that started empty still has zero shares,
            // and its first money would be multiplied by them and vanish.
            _record_shares_once_held(std::as_const(p).group(g), shares);
            _allocate_group(p.group(g), {shares.eq, shares.bd, shares.cs});
        }
        return;
    case Allocation::none:
        consoleSink::out() << "Bad, bad, bad in rebalance\n";
        return;
    }
}

// Estimates a year's dividends and interest from the post-tax balances as they stand at the call;
// nothing is changed in the portfolios. Pre-tax, Roth and real-estate holdings contribute nothing.
// Equities of 100,000 at a yield of 0.02 give 2,000 of qualified dividends.
InvestmentIncome estimate_household_post_tax_income_components(const PortfolioState& h_port,
                                                               const PortfolioState& w_port,
                                                               const Simulation& sim_config,
                                                               const RunContext& run) {
    // A yield that is not set on the run counts as 0, so that kind of income is simply absent.
    const double dividend_yield = run._post_tax_equity_dividend_yield.value_or(0.0);
    const double bond_yield = run._post_tax_bond_interest_yield.value_or(0.0);
    const double cash_yield = run._post_tax_cash_interest_yield.value_or(0.0);

    const double h_dividends = h_port.eq_post * dividend_yield;
    const double h_bond_interest = h_port.bd_post * bond_yield;
    const double h_cash_interest = h_port.cs_post * cash_yield;

    double w_dividends = 0.0;
    double w_bond_interest = 0.0;
    double w_cash_interest = 0.0;
    // When the second person is switched off, the wife's balances are ignored and her amounts stay
    // 0.
    if (sim_config.second_person_enabled) {
        w_dividends = w_port.eq_post * dividend_yield;
        w_bond_interest = w_port.bd_post * bond_yield;
        w_cash_interest = w_port.cs_post * cash_yield;
    }

    InvestmentIncome income;
    // The dust is dropped from the household sums, not per person, so the husband's and wife's
    // totals below can differ from household_total by such a residue.
    income.bond_interest = _drop_negative_dust(h_bond_interest + w_bond_interest);
    income.cash_interest = _drop_negative_dust(h_cash_interest + w_cash_interest);
    income.qualified_dividends = _drop_negative_dust(h_dividends + w_dividends);
    income.household_total =
        income.bond_interest + income.cash_interest + income.qualified_dividends;
    income.husband_total = h_dividends + h_bond_interest + h_cash_interest;
    income.wife_total = w_dividends + w_bond_interest + w_cash_interest;
    return income;
}

namespace {

void _deposit_into_group(const GroupBuckets<double>& group, double amount) {
    // A zero or negative amount changes nothing; money is taken out through apply_net_income
    // instead.
    if (amount <= 0.0) {
        return;
    }
    const double total = group.total();
    // The deposit follows the group's current mix and leaves it unchanged: 50 added to 60, 30 and
    // 10 gives 90, 45 and 15.
    if (total > 0.0) {
        group.eq += amount * (group.eq / total);
        group.bd += amount * (group.bd / total);
        group.cs += amount * (group.cs / total);
    } else {
        // An empty group has no mix to follow. Under start_shares these thirds can become its
        // lasting mix, if the next rebalance records them.
        const double third = amount / 3.0;
        group.eq += third;
        group.bd += third;
        group.cs += third;
    }
}

} // namespace

void apply_pre_tax_contribution(PortfolioState& sim_portfolio, double amount) {
    _deposit_into_group(sim_portfolio.group(TaxGroup::pre_tax), amount);
}

// Moves everything one portfolio holds into another, tax group by tax group, so pre-tax money
// stays pre-tax and Roth money stays Roth. The two must be different portfolios: with the same one
// on both sides the buckets would be doubled and then zeroed. The receiver's recorded shares are
// not touched.
void pass_holdings(PortfolioState& from, PortfolioState& to) {
    for (const TaxGroup g : kTaxGroups) {
        const GroupBuckets<double> source = from.group(g);
        const GroupBuckets<double> target = to.group(g);
        target.eq += source.eq;
        target.bd += source.bd;
        target.cs += source.cs;
        // The source is emptied only after the additions, and a second call then has nothing left
        // to move.
        source.scale(0.0);
    }
    // Real estate belongs to no tax group, so the loop does not reach it.
    to.re_post += from.re_post;
    from.re_post = 0.0;
}

void apply_roth_contribution(PortfolioState& sim_portfolio, double amount) {
    _deposit_into_group(sim_portfolio.group(TaxGroup::roth), amount);
}

namespace {

// With the count of persons fixed at compile time, so that the loops over them unroll: this runs
// in every year of every path.
template <std::size_t N>
CashFlowResult net_income_of(std::span<PortfolioState* const, N> persons, double net_cash,
                             std::span<const TaxGroup> order) {
    CashFlowResult result;
    // A balance of exactly 0 takes this branch too and changes nothing.
    if (net_cash >= 0.0) {
        // Split evenly, whoever earned it.
        const double share = net_cash / static_cast<double>(persons.size());
        // The surplus goes into post-tax equities whatever the strategy; a later rebalance with
        // target shares spreads it. A couple's surplus of 5,000 adds 2,500 to each.
        for (PortfolioState* port : persons) {
            port->eq_post += share;
        }
        return result;
    }
    double deficit = -net_cash;
    // The order decides which group is used up first; a later one is touched only for what the
    // earlier ones could not cover. With a deficit of 100, a first group holding 70 and a second
    // holding 200, the draws are 70 and then 30.
    for (const TaxGroup g : order) {
        if (!(deficit > 0.0)) {
            break;
        }
        const double use = _draw_group(persons, g, deficit);
        if (use > 0.0) {
            deficit -= use;
            result.used(g) = use;
        }
    }
    if (deficit > 0.0) {
        // What remains after every listed group has been tried is reported to the caller and not
        // booked against a bucket. Real estate is not sold to cover it.
        result.uncovered = deficit;
    }
    for (PortfolioState* port : persons) {
        _clamp_post_tax(*port);
    }
    return result;
}

} // namespace

// Picks the instantiation for the number of persons at run time; first<N>() turns the dynamic span
// into one of fixed size. The pointers are dereferenced without a check, so they must not be null,
// and each must name a different portfolio.
CashFlowResult apply_net_income(std::span<PortfolioState* const> persons, double net_cash,
                                std::span<const TaxGroup> order) {
    if (persons.size() == 2) {
        return net_income_of(persons.first<2>(), net_cash, order);
    }
    if (persons.size() == 1) {
        return net_income_of(persons.first<1>(), net_cash, order);
    }
    // Reached with an empty span or more than two persons, before any portfolio is changed.
    throw std::invalid_argument("apply_net_income takes one or two persons");
}

CashFlowResult apply_net_income_single(PortfolioState& port, double net_cash) {
    PortfolioState* const persons[] = {&port};
    return apply_net_income(persons, net_cash);
}

// Treats both portfolios as one household: a surplus is halved, and a deficit falls on each spouse
// in proportion to what he or she holds in the group drawn from.
CashFlowResult apply_net_income_couple(PortfolioState& h_port, PortfolioState& w_port,
                                       double net_cash) {
    PortfolioState* const persons[] = {&h_port, &w_port};
    return apply_net_income(persons, net_cash);
}

} // namespace portfolioEngine
