// Roth accounts in the year step: untaxed draws in either drawing order, and the Roth share of
// the 401(k) deposits. Each case is one year without inflation, returns or fund expenses, worked
// by hand from the 2026 federal tables (single: standard deduction 16,100; 10 % to 12,400, 12 %
// to 50,400).

#include "sim/loop/householdYearStep.h"
#include "sim/loop/runPreparation.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

namespace mc = monteCarloEngine;

SimulationOptions one_flat_year() {
    SimulationOptions o = test_options();
    o.years_to_simulate = 1;
    o.inflation_rate = 0.0;
    o.use_fund_expenses = false;
    o.include_rmd = false;
    o.second_person_enabled = false;
    o.tax_filing_status = "Single";
    o.rebalance_every_year = false;
    o.sim_rebalance = "dont-rebalance";
    return o;
}

mc::MarketPath flat_path() {
    return mc::MarketPath{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
}

CoreResults run_one_year(const SimulationOptions& options, const Person& person,
                         const Portfolio& portfolio, const DynamicExpenses& expenses) {
    const Simulation sim(options);
    const RunContext run = prepare_run_context(sim, portfolio, nullptr, expenses);
    const RunPlan plan{portfolio, nullptr, expenses, 1, 2, false, false, false, 0.0, {1.0, 1.0}};
    ResultCollector collector(1, 1);
    HouseholdYearStep step(plan, sim, run, person, nullptr);
    step.simulate(0, flat_path(), collector);
    return collector.take();
}

// A retiree of 70 spends 40,000 a year, either by a fixed withdrawal or, in an expense-mode
// year, as a deficit; the groups he holds and the drawing order decide which pays and whether
// it is taxed.
TEST(RothAccounts, RothMoneyIsDrawnByTheOrderAndNeverTaxed) {
    struct Case {
        const char* name;
        double pre_tax;
        double after_tax;
        double roth;
        bool roth_first;
        bool expense_mode;
        // Expected at the end of the year.
        double pre_tax_end;
        double after_tax_end;
        double roth_end;
        double tax;
    };
    // 40,000 from pre-tax money: 40,000 - 16,100 = 23,900 taxable, 1,240 + 12 % of 11,500 =
    // 2,620 of tax. A withdrawal pays that tax out of the 40,000; a deficit draws it on top,
    // grossed up while the pre-tax money lasts, from the Roth money when it does not.
    const std::vector<Case> cases = {
        {"withdrawal, only Roth money", 0.0, 0.0, 300000.0, false, false, 0.0, 0.0, 260000.0, 0.0},
        {"withdrawal, after-tax money first", 0.0, 10000.0, 300000.0, false, false, 0.0, 0.0,
         270000.0, 0.0},
        {"withdrawal, pre-tax before Roth", 100000.0, 0.0, 100000.0, false, false, 60000.0, 0.0,
         100000.0, 2620.0},
        {"withdrawal, Roth before pre-tax", 100000.0, 0.0, 100000.0, true, false, 100000.0, 0.0,
         60000.0, 0.0},
        {"withdrawal, Roth first until it runs out", 100000.0, 0.0, 30000.0, true, false, 90000.0,
         0.0, 0.0, 0.0},
        {"deficit, only Roth money", 0.0, 0.0, 300000.0, false, true, 0.0, 0.0, 260000.0, 0.0},
        {"deficit, Roth before pre-tax", 100000.0, 0.0, 100000.0, true, true, 100000.0, 0.0,
         60000.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationOptions o = one_flat_year();
        o.draw_roth_before_pre_tax = c.roth_first;
        o.always_use_expense_mode = c.expense_mode;
        o.retirement_withdraw_mode = "Fixed Dollar Amount";
        o.retirement_withdraw_dollars = 40000.0;
        DynamicExpenses expenses;
        if (c.expense_mode) {
            expenses.add_expense(2026, 40000.0);
        }
        const Person retiree{70, 65, 0.0, 0.0, 70, 0.0, 65, 0.0, 65};
        Portfolio holdings{c.pre_tax, c.after_tax, 0.0, 0.0, 0.0, 0.0, 0.0};
        holdings.equity_roth = c.roth * 0.6;
        holdings.bond_roth = c.roth * 0.3;
        holdings.cash_roth = c.roth * 0.1;
        const CoreResults r = run_one_year(o, retiree, holdings, expenses);
        EXPECT_DOUBLE_EQ(r.roth_assets[0], c.roth);
        EXPECT_NEAR(r.pre_tax_assets[1], c.pre_tax_end, 1e-6);
        EXPECT_NEAR(r.post_tax_assets[1], c.after_tax_end, 1e-6);
        EXPECT_NEAR(r.roth_assets[1], c.roth_end, 1e-6);
        EXPECT_NEAR(r.taxes[1], c.tax, 1e-6);
        EXPECT_EQ(r.emergency_pre_tax_used[1], 0.0);
        EXPECT_NEAR(r.total_assets(0, 1), c.pre_tax_end + c.after_tax_end + c.roth_end, 1e-6);
    }
}

// A deficit drawn from pre-tax money pays the tax it causes; when the pre-tax money runs out
// the rest, tax included, comes from the Roth money, which adds no tax.
TEST(RothAccounts, AGrossedUpDeficitFallsBackOnRothMoney) {
    SimulationOptions o = one_flat_year();
    o.always_use_expense_mode = true;
    DynamicExpenses expenses;
    expenses.add_expense(2026, 40000.0);
    const Person retiree{70, 65, 0.0, 0.0, 70, 0.0, 65, 0.0, 65};
    Portfolio holdings{30000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    holdings.cash_roth = 100000.0;
    const CoreResults r = run_one_year(o, retiree, holdings, expenses);
    // All 30,000 of pre-tax money is income: 13,900 taxable, tax 1,240 + 12 % of 1,500 = 1,420.
    EXPECT_NEAR(r.emergency_pre_tax_used[1], 30000.0, 1e-6);
    EXPECT_NEAR(r.taxes[1], 1420.0, 1e-6);
    EXPECT_NEAR(r.pre_tax_assets[1], 0.0, 1e-6);
    EXPECT_NEAR(r.roth_assets[1], 100000.0 - 10000.0 - 1420.0, 1e-6);
    EXPECT_EQ(r.final_tax_delta_uncovered[1], 0.0);
}

// A worker of 40 earns 50,000 and puts 10,000 into the 401(k), matched by 2,000. The Roth share
// of the 10,000 goes to the Roth buckets and stays taxable wages; the rest and the match go to
// the pre-tax buckets.
TEST(RothAccounts, TheRothShareOfTheDepositIsTaxedAndGoesToRoth) {
    struct Case {
        double roth_pct;
        double roth_end;
        double pre_tax_end;
        double tax;
    };
    // Taxable: 50,000 - pre-tax deposit - 16,100. 0 %: 23,900 → 2,620; 40 %: 27,900 → 3,100;
    // 100 %: 33,900 → 3,820.
    const std::vector<Case> cases = {
        {0.0, 0.0, 12000.0, 2620.0},
        {40.0, 4000.0, 8000.0, 3100.0},
        {100.0, 10000.0, 2000.0, 3820.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roth_pct);
        SimulationOptions o = one_flat_year();
        o.always_use_expense_mode = true;
        Person worker{40, 65, 50000.0, 0.0, 67, 0.0, 65, 0.0, 65, 10000.0, 2000.0};
        worker.roth_401k_pct = c.roth_pct;
        const Portfolio nothing{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const CoreResults r = run_one_year(o, worker, nothing, DynamicExpenses{});
        EXPECT_NEAR(r.roth_assets[1], c.roth_end, 1e-6);
        EXPECT_NEAR(r.pre_tax_assets[1], c.pre_tax_end, 1e-6);
        EXPECT_NEAR(r.taxes[1], c.tax, 1e-6);
        EXPECT_NEAR(r.ira_401k[1], 12000.0, 1e-6);
        // The wages less the whole deposit and the tax are saved after tax.
        EXPECT_NEAR(r.post_tax_assets[1], 50000.0 - 10000.0 - c.tax, 1e-6);
    }
}

} // namespace
