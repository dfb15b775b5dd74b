#pragma once

#include "dataClasses/portfolio.h"
#include "dataClasses/portfolioState.h"
#include "sim/config/simulationObject.h"
#include "sim/loop/runContext.h"

#include <cstddef>
#include <span>

// The persons' buckets: setting them up for a path, a year's returns and fund expenses,
// rebalancing, and the year's cash moving in and out of them. Every allocation rule works inside
// one tax group of one person; money never crosses between the groups, the persons or real
// estate. The per-year operations allocate nothing, as the year loop calls them for every
// person-year of every path.
namespace portfolioEngine {

// Interest and dividends paid by the after-tax holdings in a year; they come on top of the
// buckets' own return and leave the buckets unchanged.
struct InvestmentIncome {
    double bond_interest = 0.0;
    double cash_interest = 0.0;
    double qualified_dividends = 0.0;
    double household_total = 0.0;
    double husband_total = 0.0;
    double wife_total = 0.0;

    // The person's own part: index 0 is the husband's, 1 the wife's.
    double person_total(std::size_t person) const {
        return person == 0 ? husband_total : wife_total;
    }
};

// Where a year's deficit was covered from. The pre-tax part is gross: the caller taxes it.
struct CashFlowResult {
    double post_tax_used = 0.0;
    double pre_tax_used = 0.0;
    double uncovered = 0.0;
    double roth_used = 0.0;

    double& used(TaxGroup group) {
        switch (group) {
        case TaxGroup::pre_tax:
            return pre_tax_used;
        case TaxGroup::roth:
            return roth_used;
        case TaxGroup::after_tax:
            break;
        }
        return post_tax_used;
    }
};

// Stores the household's equity, bond and cash shares of the starting holdings (real estate
// excluded) as the "maintain-current-allocation" targets; one third each when nothing is held.
// The wife's holdings count only when the second person is enabled and `wife_portfolio` is given.
void compute_household_allocation_targets(const Portfolio& husband_portfolio,
                                          const Portfolio* wife_portfolio,
                                          const Simulation& sim_config, RunContext& run);

// Reads the strategy sim_rebalance into the run context once per run. Fails with
// std::runtime_error when the strategy is "maintain-current-allocation" and the household
// targets have not been computed.
void prepare_allocation_strategy(const Simulation& sim_config, RunContext& run);

// One person's buckets at the start of a path, already allocated by the strategy whether or not
// yearly rebalancing is on. Fails with std::runtime_error when the strategy has not been prepared.
PortfolioState create_sim_portfolio(const Portfolio& portfolio, const Simulation& sim_config,
                                    const RunContext& run);

// Seven empty buckets standing in for a second person who is not enabled.
PortfolioState create_empty_sim_portfolio(const Simulation& sim_config);

// Grows the pre-tax, after-tax and real-estate buckets by the year's returns, then charges
// `fund_expense` on the six pre-tax and after-tax buckets. Returns the fund expenses charged.
// Post-tax buckets that end negative are set to 0; pre-tax buckets and real estate are left as
// they are. The Roth buckets are left to apply_roth_returns_and_fund_expenses, which a run holding
// no Roth money never needs.
double apply_returns_and_fund_expenses(PortfolioState& sim_portfolio, double eq_return,
                                       double bd_return, double cs_return, double re_return,
                                       double fund_expense);

// The same for the three Roth buckets, which, like pre-tax ones, are left as they are below 0.
double apply_roth_returns_and_fund_expenses(PortfolioState& sim_portfolio, double eq_return,
                                            double bd_return, double cs_return,
                                            double fund_expense);

// Reallocates each tax group holding more than 0 to the strategy's shares: every group takes the
// same target shares on its own, so the household as a whole holds them too, and money never
// crosses between the groups. An unknown strategy
// writes "Bad, bad, bad in rebalance" to the console sink and changes nothing. Fails like
// create_sim_portfolio when the strategy has not been prepared.
void rebalance(PortfolioState& sim_portfolio, const RunContext& run);

// The year's interest and dividends on the after-tax holdings as the previous year left them,
// at the yields prepared on the run context (absent yields count as 0).
InvestmentIncome estimate_household_post_tax_income_components(const PortfolioState& h_port,
                                                               const PortfolioState& w_port,
                                                               const Simulation& sim_config,
                                                               const RunContext& run);

// A 401(k) deposit, spread over the pre-tax buckets in their current mix (thirds when empty).
void apply_pre_tax_contribution(PortfolioState& sim_portfolio, double amount);

// The Roth share of a 401(k) deposit, or a conversion, spread over the Roth buckets likewise.
void apply_roth_contribution(PortfolioState& sim_portfolio, double amount);

// Moves every bucket of `from` into the same bucket of `to` and leaves `from` empty: a survivor
// inheriting the holdings, the pre-tax ones by spousal rollover (their RMDs then follow the
// survivor's age), the after-tax, Roth and real estate ones as they are.
void pass_holdings(PortfolioState& from, PortfolioState& to);

// A surplus goes into the persons' after-tax equities in equal shares; a deficit is drawn from
// the groups in `order` (kDrawOrder, kDrawOrderRothFirst, or some of the groups alone), each
// group from all persons in proportion to their holdings in it. Real estate is never sold. Takes
// one or two persons.
CashFlowResult apply_net_income(std::span<PortfolioState* const> persons, double net_cash,
                                std::span<const TaxGroup> order = kDrawOrder);

// A surplus goes into after-tax equities; a deficit is drawn from the after-tax buckets, then
// from the pre-tax buckets, each group in proportion to its holdings. Real estate is never sold.
CashFlowResult apply_net_income_single(PortfolioState& port, double net_cash);

// As apply_net_income_single for a couple: a surplus is split in halves, a deficit is drawn from
// both persons in proportion to their holdings in the group being drawn.
CashFlowResult apply_net_income_couple(PortfolioState& h_port, PortfolioState& w_port,
                                       double net_cash);

} // namespace portfolioEngine
