#include "sim/loop/householdYearStep.h"
#include "sim/loop/runPreparation.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

namespace mc = monteCarloEngine;

// One working person, 40, with 100,000 of pre-tax equities, wages of 50,000 and no other income,
// stepped for one year without inflation, taxes, fund expenses or rebalancing: the year's net
// cash enters the buckets, then every bucket earns the year's return.
struct OneYear {
    SimulationOptions options() const {
        SimulationOptions o = test_options();
        o.years_to_simulate = 1;
        o.inflation_rate = 0.0;
        o.use_fund_expenses = false;
        o.calculate_income_taxes = false;
        o.second_person_enabled = false;
        o.tax_filing_status = "Single";
        return o;
    }

    Person person{40, 65, 50000.0, 0.0, 67, 0.0, 65, 0.0, 65};
    Portfolio portfolio{100000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    DynamicExpenses expenses;
};

mc::MarketPath flat_path(double r) {
    return mc::MarketPath{{0.0, r}, {0.0, r}, {0.0, r}, {0.0, r}};
}

TEST(HouseholdYearStep, TheYearsNetCashEntersBeforeTheYearsReturns) {
    struct Case {
        const char* name;
        double yearly_expense;
        double market_return;
        double end_assets;
        double net_profit;
    };
    const std::vector<Case> cases = {
        {"a surplus and a gain", 0.0, 0.05, (100000.0 + 50000.0) * 1.05, 50000.0},
        {"expenses and no return", 20000.0, 0.0, 100000.0 + 30000.0, 30000.0},
        {"a deficit and a loss", 80000.0, -0.10, (100000.0 - 30000.0) * 0.9, -30000.0},
    };
    for (const Case& c : cases) {
        OneYear hh;
        if (c.yearly_expense > 0.0) {
            hh.expenses.add_expense(2026, c.yearly_expense);
        }
        const Simulation sim(hh.options());
        // What the year loop prepares once per run.
        const RunContext run = prepare_run_context(sim, hh.portfolio, nullptr, hh.expenses);
        const RunPlan plan{hh.portfolio, nullptr, hh.expenses, 1,   2,
                           false,        false,   false,       0.0, {1.0, 1.0}};
        ResultCollector collector(1, 1);
        HouseholdYearStep step(plan, sim, run, hh.person, nullptr);
        step.simulate(0, flat_path(c.market_return), collector);
        const CoreResults r = collector.take();
        EXPECT_EQ(r.total_assets(0, 0), 100000.0) << c.name;
        EXPECT_DOUBLE_EQ(r.total_assets(0, 1), c.end_assets) << c.name;
        EXPECT_DOUBLE_EQ(r.net_profit[1], c.net_profit) << c.name;
        EXPECT_EQ(r.audit.eq_return[1], c.market_return) << c.name;
        EXPECT_EQ(r.year[1], 2027.0) << c.name;
    }
}

// A later path records its total assets only; path 0's detail stays as path 0 left it.
TEST(HouseholdYearStep, OnlyPathZeroKeepsTheYearsDetail) {
    OneYear hh;
    const Simulation sim(hh.options());
    const RunContext run = prepare_run_context(sim, hh.portfolio, nullptr, hh.expenses);
    const RunPlan plan{hh.portfolio, nullptr, hh.expenses, 1,   2,
                       false,        false,   false,       0.0, {1.0, 1.0}};
    ResultCollector collector(2, 1);
    HouseholdYearStep step(plan, sim, run, hh.person, nullptr);
    step.simulate(0, flat_path(0.0), collector);
    step.simulate(1, flat_path(0.10), collector);
    const CoreResults r = collector.take();
    EXPECT_DOUBLE_EQ(r.total_assets(1, 1), 150000.0 * 1.10);
    EXPECT_DOUBLE_EQ(r.total_assets(0, 1), 150000.0);
    EXPECT_EQ(r.audit.eq_return[1], 0.0);
}

} // namespace
