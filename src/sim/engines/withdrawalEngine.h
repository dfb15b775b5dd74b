#pragma once

#include "dataClasses/person.h"
#include "dataClasses/portfolioState.h"
#include "sim/runContext.h"
#include "sim/simulationObject.h"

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

    double& drawn(TaxGroup group) {
        switch (group) {
        case TaxGroup::pre_tax:
            return pre_tax;
        case TaxGroup::after_tax:
            break;
        }
        return post_tax;
    }
};

// Reads retirement_withdraw_mode into the run context: "Percentage", "Percentage + Inflation",
// "Fixed Dollar Amount", "Fixed Dollar Amount + Inflation", and the adaptive rules
// "Guardrails (Guyton-Klinger)", "Variable Percentage (VPW)", "Floor and Ceiling", "CAPE-Based"
// and "95% Rule"; any other text withdraws only the RMDs. A CAPE-based withdrawal in a run that
// holds the historical tables also reads historical_cape_file: each historical year takes its
// CAPE, a year the file lacks takes cape_constant.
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
// "Percentage" takes retirement_withdraw_pct of the liquid buckets before the year's RMDs, every
// year. "Percentage + Inflation" takes that rate of the liquid buckets in the path's first
// withdrawal year and raises it by the inflation since then; "Fixed Dollar Amount" takes
// retirement_withdraw_dollars every year, "Fixed Dollar Amount + Inflation" those start-year
// dollars raised by the inflation since year 0 (the path's _ret_withdraw_base_dollars and
// _ret_withdraw_base_price_level). The adaptive rules set each year's
// amount from the liquid buckets before the year's RMDs (V), the rate r =
// retirement_withdraw_pct and the path's _strategy, in nominal money; "real" divides by the
// path's cumulative inflation factor since year 0:
//   Guardrails: the first year r x V. Then last year's amount, raised by the year's inflation
//     unless the holdings lost value last year and last year's amount is above r x V; then cut
//     by the adjustment when the amount exceeds r x V by more than the upper guardrail and more
//     than 15 years of the horizon remain (this one included), or raised by the adjustment when
//     it falls short of r x V by more than the lower guardrail.
//   VPW: the start-of-year payment that empties V over the years up to vpw_plan_to_age of the
//     first person (at least one) at the allocation's expected real return.
//   Floor and Ceiling: r x V, in real terms at least floor_pct and at most ceiling_pct of the
//     first year's real amount.
//   CAPE-Based: (cape_a_pct + cape_b / CAPE of the year) x V.
//   95% Rule: the first year r x V, then the larger of r x V and rule95_pct of last year's amount.
// RMDs still take at least what is due. For a single person `w_port` is an empty state and is
// not touched.
WithdrawalResult calculate_retirement_withdrawal(PortfolioState& h_port, PortfolioState& w_port,
                                                 const Person& husband, const Person* wife,
                                                 int year, const Simulation& sim_config,
                                                 const RunContext& run, PathContext& path);

} // namespace withdrawalEngine
