/*
 * Checks what prepare_run_context derives from the options and the starting holdings before any
 * year is simulated. Each case sets a rebalancing text, a withdrawal text and a bond yield, and
 * compares the prepared yields, targets, strategy and mode with values worked out by hand.
 */
#include "sim/engines/withdrawalRules.h"
#include "sim/loop/runPreparation.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The yields are clamped at 0; the allocation targets are worked out only for the strategy that
// keeps the starting mix; the withdrawal mode is read from its text.
TEST(RunContext, PreparationReadsTheSettingsOnce) {
    struct Case {
        const char* name;
        const char* rebalance;
        const char* withdraw_mode;
        double bond_yield;
        bool targets;
        Allocation allocation;
        WithdrawalMode mode;
        // For the kept mix this is 25,000 of bonds / 100,000 of holdings = 0.25; for a text such
        // as 70-20-10 it is the middle number as a fraction.
        double bond_share;
    };
    const std::vector<Case> cases = {
        {"keep the starting mix", "maintain-current-allocation", "Percentage", 0.03, true,
         Allocation::fixed_shares, WithdrawalMode::percentage, 0.25},
        {"fixed shares", "70-20-10", "Fixed Dollar Amount + Inflation", -0.01, false,
         Allocation::fixed_shares, WithdrawalMode::fixed_dollars_inflation, 0.2},
        {"shares of the start", "dont-rebalance", "Percentage + Inflation", 0.0, false,
         Allocation::start_shares, WithdrawalMode::percentage_inflation, 0.0},
        {"no strategy, RMDs only", "none", "None", 0.02, false, Allocation::none,
         WithdrawalMode::none, 0.0},
        {"fixed dollars", "30-30-40", "Fixed Dollar Amount", 0.02, false, Allocation::fixed_shares,
         WithdrawalMode::fixed_dollars, 0.3},
    };
    // 50,000 equities, 25,000 bonds and 25,000 cash; real estate does not count.
    const Portfolio husband{30000.0, 20000.0, 0.0, 25000.0, 0.0, 25000.0, 90000.0};
    const DynamicExpenses expenses;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationOptions o = test_options();
        o.sim_rebalance = c.rebalance;
        o.retirement_withdraw_mode = c.withdraw_mode;
        o.post_tax_bond_interest_yield = c.bond_yield;
        // A negative yield in each case, so the clamp to 0 is tested whatever the strategy; the
        // cash yield is left as the fixture sets it.
        o.post_tax_equity_dividend_yield = -0.5;
        const Simulation sim(o);
        const RunContext run = prepare_run_context(sim, husband, nullptr, expenses);
        EXPECT_EQ(run._post_tax_bond_interest_yield, c.bond_yield < 0.0 ? 0.0 : c.bond_yield);
        EXPECT_EQ(run._post_tax_equity_dividend_yield, 0.0);
        EXPECT_EQ(run._post_tax_cash_interest_yield, 0.02);
        // Absent targets differ from targets of 0: the fixed-share strategies carry their shares
        // in allocation_strategy and leave the household targets unset.
        EXPECT_EQ(run.household_bd_target.has_value(), c.targets);
        ASSERT_TRUE(run.allocation_strategy.has_value());
        EXPECT_EQ(run.allocation_strategy->allocation, c.allocation);
        EXPECT_EQ(run.allocation_strategy->bd, c.bond_share);
        EXPECT_EQ(run.withdraw_mode, c.mode);
        EXPECT_EQ(run._tax_filing_key, "Other");
        ASSERT_TRUE(run._expense_base_totals.has_value());
        // One total per column: the start year and the 30 years after it.
        EXPECT_EQ(run._expense_base_totals->size(), 31u);
    }
}

} // namespace
