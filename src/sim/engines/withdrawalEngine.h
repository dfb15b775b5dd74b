#pragma once

#include "dataClasses/person.h"
#include "dataClasses/portfolioState.h"
#include "sim/config/simulationObject.h"
#include "sim/engines/withdrawalRules.h"
#include "sim/loop/runContext.h"

// The kind of each simulated year (expense mode or withdrawal mode), required minimum
// distributions, and the retirement withdrawal: after-tax money first, then pre-tax money.
namespace withdrawalEngine {

// What left the buckets in a withdrawal-mode year. `total` includes the RMDs; `pre_tax` is what
// the withdrawal took from pre-tax buckets beyond them and `post_tax` what it took from after-tax
// buckets.
struct WithdrawalResult {
    double total = 0.0;
    double pre_tax = 0.0;
    double post_tax = 0.0;
    // Untaxed: what it took from the Roth buckets.
    double roth = 0.0;

    double& drawn(TaxGroup group) {
        switch (group) {
        case TaxGroup::pre_tax:
            return pre_tax;
        case TaxGroup::roth:
            return roth;
        case TaxGroup::after_tax:
            break;
        }
        return post_tax;
    }
};

// Reads retirement_withdraw_mode into the run context: the rule whose text it is
// (withdrawalRules.h); any other text withdraws only the RMDs. A CAPE-based withdrawal in a run
// that holds the historical tables also reads historical_cape_file: each historical year takes
// its CAPE, a year the file lacks takes cape_constant.
void prepare_withdrawal_mode(const Simulation& sim_config, RunContext& run);

// True for an expense-mode year: always when always_use_expense_mode is set, otherwise until
// every person has reached the retirement age. `wife` may be null for a single person; a null
// second person counts as no second person.
bool use_expenses_this_year(const Simulation& sim_config, const Person& husband, const Person* wife,
                            int year);

// The RMD due on a person's pre-tax buckets as they stand, at the person's age of the year; 0
// when RMDs are not taken or the pre-tax buckets hold nothing. The state is not changed.
double calculate_rmds(const PortfolioState& sim_portfolio, const Person& person, int age,
                      const Simulation& sim_config);

// Takes an RMD out of the pre-tax buckets in proportion to their balances and returns the amount
// taken, which is never more than the pre-tax total and 0 for an amount of 0 or less.
double withdraw_rmds(PortfolioState& sim_portfolio, double rmd);

// Carries out the RMDs and the retirement withdrawal of simulation year `year` on both states.
// The rule of the run's mode sets the amount (withdrawalRules.cpp says how each does): a rule
// that adapts from the liquid buckets before the year's RMDs and the path's _strategy; a fixed
// rule from the base it keeps from the path's first withdrawal year (the rate of the liquid
// buckets before that year's RMDs, or retirement_withdraw_dollars: _ret_withdraw_base_dollars,
// with the price level of that year in _ret_withdraw_base_price_level). RMDs still take at least
// what is due. For a single person `w_port` is an empty state and is not touched. The household
// draws `spending_share` of the rule's amount (a survivor's share of the couple's spending); the
// rule carries on from its whole amount.
WithdrawalResult calculate_retirement_withdrawal(PortfolioState& h_port, PortfolioState& w_port,
                                                 const Person& husband, const Person* wife,
                                                 int year, const Simulation& sim_config,
                                                 const RunContext& run, PathContext& path,
                                                 double spending_share = 1.0);

} // namespace withdrawalEngine
