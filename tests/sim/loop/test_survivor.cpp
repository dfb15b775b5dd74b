// Deaths in the plan: what the survivor of a couple keeps, the survivor's benefit, and how the
// money and the lives of a run's paths compare. The couple is worked by hand without inflation,
// returns or fund expenses, from the 2026 federal tables (married filing jointly: deduction
// 32,200, 10 % to 24,800, 12 % to 100,800; single: deduction 16,100, 10 % to 12,400, 12 % to
// 50,400) and the uniform RMD table (73: 26.5, 74: 25.5, 75: 24.6, 76: 23.7).

#include "sim/engines/lifeTable.h"
#include "sim/engines/survivorEngine.h"
#include "sim/loop/householdYearStep.h"
#include "sim/loop/runPreparation.h"
#include "sim/results/lifetimeMeasures.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

namespace mc = monteCarloEngine;

SimulationOptions flat_couple(int years) {
    SimulationOptions o = test_options();
    o.years_to_simulate = years;
    o.inflation_rate = 0.0;
    o.use_fund_expenses = false;
    o.include_rmd = true;
    o.second_person_enabled = true;
    o.tax_filing_status = "Married filing jointly";
    o.calculate_state_taxes = false;
    o.rebalance_every_year = false;
    o.sim_rebalance = "dont-rebalance";
    o.post_tax_equity_dividend_yield = 0.0;
    o.post_tax_bond_interest_yield = 0.0;
    o.post_tax_cash_interest_yield = 0.0;
    o.lifespans = "Ages entered";
    return o;
}

CoreResults run_couple(const SimulationOptions& options, const Person& husband, const Person& wife,
                       const Portfolio& h_holdings, const Portfolio& w_holdings,
                       const DynamicExpenses& expenses) {
    const Simulation sim(options);
    const int years = options.years_to_simulate.value;
    const auto columns = static_cast<std::size_t>(years) + 1;
    const RunContext run = prepare_run_context(sim, h_holdings, &w_holdings, expenses);
    RunPlan plan{h_holdings, &w_holdings, expenses, years, columns,
                 true,       false,       false,    0.0,   std::vector<double>(columns, 1.0)};
    plan.death_ages = survivorEngine::death_ages(sim, husband, &wife, 1);
    ResultCollector collector(1, years);
    HouseholdYearStep step(plan, sim, run, husband, &wife);
    const std::vector<double> zeros(columns, 0.0);
    step.simulate(0, mc::MarketPath{zeros, zeros, zeros, zeros}, collector);
    CoreResults results = collector.take();
    const Person* const persons[] = {&husband, &wife};
    results.lifetimes = lifetime_measures(results.total_assets, persons, plan.death_ages, 0,
                                          sim.start_year, results.taxes);
    return results;
}

double ss_of(const CoreResults& r, std::size_t y) {
    return r.breakdown_by_class[3][y];
}

double pension_of(const CoreResults& r, std::size_t y) {
    return r.breakdown_by_class[1][y];
}

// A retired couple: he is 74 and dies at 75 (in the first simulated year), she is 72. He claimed
// his PIA of 2,000 at 70 (born 1952, full retirement age 66: 48 months of credits, 2,640 a
// month); she claimed her PIA of 800 at 62 (born 1954: 48 months early, 75 %, 600 a month) and
// has the spouse's excess of 200 a month since he claimed (she was 68). His pension of 20,000
// leaves her 50 %. They draw only their RMDs.
TEST(Survivor, TheSurvivorsFirstYearAloneFollowsEachRule) {
    SimulationOptions o = flat_couple(2);
    o.retirement_withdraw_mode = "Fixed Dollar Amount";
    o.retirement_withdraw_dollars = 1000.0;
    Person husband{74, 65, 0.0, 0.0, 70, 20000.0, 65, 0.0, 65};
    husband.ss_pia = 2000.0;
    husband.ss_claim_months = 70 * 12;
    husband.death_age = 75;
    husband.pension_survivor_pct = 50.0;
    Person wife{72, 65, 0.0, 0.0, 62, 0.0, 65, 0.0, 65};
    wife.ss_pia = 800.0;
    wife.ss_claim_months = 62 * 12;
    const Portfolio his{200000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const Portfolio hers{100000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const CoreResults r = run_couple(o, husband, wife, his, hers, DynamicExpenses{});

    const double rmd_his = 200000.0 / 24.6;
    const double rmd_hers = 100000.0 / 26.5;
    const double inherited = 200000.0 - rmd_his + 100000.0 - rmd_hers;
    const double rmd_inherited = inherited / 25.5; // at her age, 74
    // The year of the death: both benefits, his pension, both RMDs, married filing jointly.
    const double joint_income = 12 * 2640.0 + 12 * 800.0 + 20000.0 + rmd_his + rmd_hers;
    const double joint_tax = 2480.0 + 0.12 * (joint_income - 32200.0 - 24800.0);
    // Her first year alone: his benefit as hers, half his pension, the RMD of both accounts at
    // her age, single.
    const double single_income = 12 * 2640.0 + 10000.0 + rmd_inherited;
    const double single_tax = 1240.0 + 0.12 * (single_income - 16100.0 - 12400.0);
    struct Row {
        const char* rule;
        double actual;
        double expected;
    };
    const std::vector<Row> rows = {
        {"benefits in the year of the death", ss_of(r, 1), 12 * 2640.0 + 12 * 800.0},
        {"the survivor receives the larger benefit, his", ss_of(r, 2), 12 * 2640.0},
        {"pension in the year of the death", pension_of(r, 1), 20000.0},
        {"the survivor's share of the pension", pension_of(r, 2), 10000.0},
        {"RMDs in the year of the death", r.breakdown_by_class[4][1], rmd_his + rmd_hers},
        {"the inherited account's RMD at her age", r.breakdown_by_class[4][2], rmd_inherited},
        {"pre-tax holdings pass to her", r.pre_tax_assets[2], inherited - rmd_inherited},
        {"joint filing in the year of the death", r.taxes[1], joint_tax},
        {"single filing in the first year alone", r.taxes[2], single_tax},
        {"his net income after the death", r.net_income_husband[2], 0.0},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(row.actual, row.expected, 1e-6) << row.rule;
    }
    ASSERT_TRUE(r.lifetimes);
    EXPECT_EQ(r.lifetimes->path0_death_year[0], 2027);
    EXPECT_FALSE(r.lifetimes->path0_death_year[1]);
    EXPECT_EQ(r.lifetimes->path0_first_single_year, 2028);
    EXPECT_NEAR(*r.lifetimes->path0_survivor_tax_change, single_tax - joint_tax, 1e-6);
}

// A working couple: he dies at 60 in the start year, so from the first simulated year his wages
// and 401(k) deposits stop, and the household spends 75 % of its expenses.
TEST(Survivor, AfterADeathWagesDepositsAndSpendingAreTheSurvivors) {
    SimulationOptions o = flat_couple(1);
    o.always_use_expense_mode = true;
    o.spending_after_death_pct = 75.0;
    Person husband{60, 67, 100000.0, 0.0, 67, 0.0, 67, 0.0, 67, 10000.0, 5000.0};
    husband.death_age = 60;
    const Person wife{58, 67, 50000.0, 0.0, 67, 0.0, 67, 0.0, 67, 5000.0, 0.0};
    const Portfolio his{0.0, 100000.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const Portfolio hers{0.0, 100000.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    DynamicExpenses expenses;
    expenses.add_expense(2026, 40000.0);
    const CoreResults r = run_couple(o, husband, wife, his, hers, expenses);
    EXPECT_NEAR(r.breakdown_by_class[0][1], 50000.0 - 5000.0, 1e-6) << "her wages only";
    EXPECT_NEAR(r.ira_401k[1], 5000.0, 1e-6) << "her deposit only";
    EXPECT_NEAR(r.expense_amt[1], 30000.0, 1e-6);
    // Single from the first year: 50,000 - 5,000 - 16,100 = 28,900 taxable.
    EXPECT_NEAR(r.taxes[1], 1240.0 + 0.12 * (28900.0 - 12400.0), 1e-6);
    // Her surplus of 45,000 - 3,220 - 30,000 is saved, all of it in her holdings.
    EXPECT_NEAR(r.post_tax_assets[1], 200000.0 + 45000.0 - 3220.0 - 30000.0, 1e-6);
}

TEST(Survivor, TheSurvivorBenefitIsWhatTheDeceasedReceivedButAtLeastMostOfThePia) {
    struct Case {
        const char* name;
        int claim_age;
        int death_age;
        double monthly;
    };
    // PIA 2,000, born 1962 (full retirement age 67).
    const std::vector<Case> cases = {
        {"claimed at 62: 1,400 received, raised to 82.5 % of the PIA", 62, 80, 1650.0},
        {"claimed at 65: 1,733.33 received, above the floor", 65, 80, 2000.0 * (1 - 0.2 / 1.5)},
        {"claimed at 70: 2,480 with the credits", 70, 80, 2480.0},
        {"died at 64 before claiming at 67: the PIA", 67, 64, 2000.0},
        {"died at 68 before claiming at 70: credits up to the death", 70, 68, 2160.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Person deceased{64, 67, 0.0, 0.0, c.claim_age, 0.0, 67, 0.0, 67};
        deceased.ss_pia = 2000.0;
        deceased.ss_claim_months = c.claim_age * 12;
        EXPECT_NEAR(survivorEngine::survivor_benefit(deceased, c.death_age, 2026), 12 * c.monthly,
                    1e-6);
    }
    const Person yearly{64, 67, 0.0, 24000.0, 67, 0.0, 67, 0.0, 67};
    EXPECT_EQ(survivorEngine::survivor_benefit(yearly, 80, 2026), 24000.0)
        << "with yearly amounts, the deceased's amount";
}

// Three paths over five years whose lives and money are known by hand.
TEST(LifetimeMeasures, MoneyLastingWhileAnyoneLivedCountsOnlyTheYearsOfTheLiving) {
    YearlyMatrix assets(3, 6, 1.0);
    assets(0, 4) = 0.0; // runs out in year 4, after both died in year 3
    assets(0, 5) = 0.0;
    assets(1, 2) = -1.0; // runs out in year 2 while she lives
    const Person husband{70, 65, 0.0, 0.0, 70, 0.0, 65, 0.0, 65};
    const Person wife{68, 65, 0.0, 0.0, 70, 0.0, 65, 0.0, 65};
    const Person* const persons[] = {&husband, &wife};
    const std::vector<survivorEngine::DeathAges> ages = {{72, 71}, {71, 71}, {80, 70}};
    const LifetimeMeasures m = lifetime_measures(assets, persons, ages, 0, 2026, {});
    EXPECT_NEAR(m.success_while_alive_pct, 200.0 / 3.0, 1e-9);
    EXPECT_NEAR(m.someone_alive_at_horizon_pct, 100.0 / 3.0, 1e-9) << "he reaches 75 on path 2";
    EXPECT_EQ(m.median_age_at_last_death, 71.0);
    EXPECT_EQ(m.someone_alive_pct, (std::vector<double>{100, 100, 100, 100, 100.0 / 3, 100.0 / 3}));
    EXPECT_NEAR(m.money_left_pct[2], 200.0 / 3.0, 1e-9);
    EXPECT_EQ(m.path0_death_year[0], 2028);
    EXPECT_EQ(m.path0_death_year[1], 2029);
    EXPECT_EQ(m.path0_first_single_year, 2029);
}

// Drawn lifespans follow the table: from 65, the share alive at 90 and 95 of 40,000 draws lies
// within four standard errors (sqrt(p (1 - p) / n), at most 0.25 percentage points) of the
// table's figures.
TEST(LifetimeMeasures, DrawnLifespansMatchTheLifeTable) {
    constexpr std::size_t kPaths = 40000;
    const double tolerance = 4.0 * 100.0 * std::sqrt(0.25 / kPaths);
    SimulationOptions o = test_options();
    o.lifespans = "Drawn from the life table";
    o.lifespan_seed = 11;
    struct Case {
        int years;
        bool couple;
        double expected_pct;
    };
    const std::vector<Case> cases = {
        {25, false, 21.3},
        {30, false, 6.5},
        {25, true, 46.7},
    };
    const Person husband{65, 65, 0.0, 0.0, 67, 0.0, 65, 0.0, 65};
    const Person wife{65, 65, 0.0, 0.0, 67, 0.0, 65, 0.0, 65};
    for (const Case& c : cases) {
        o.years_to_simulate = c.years;
        o.second_person_enabled = c.couple;
        const Simulation sim(o);
        const auto ages = survivorEngine::death_ages(sim, husband, &wife, kPaths);
        const YearlyMatrix assets(kPaths, static_cast<std::size_t>(c.years) + 1, 1.0);
        const Person* const persons[] = {&husband, &wife};
        const LifetimeMeasures m =
            lifetime_measures(assets, {persons, c.couple ? 2u : 1u}, ages, 0, 2026, {});
        EXPECT_NEAR(m.someone_alive_at_horizon_pct, c.expected_pct, tolerance)
            << c.years << " years, couple " << c.couple;
        EXPECT_EQ(m.success_while_alive_pct, 100.0);
    }
    const Simulation sim(o);
    EXPECT_EQ(survivorEngine::death_ages(sim, husband, &wife, 10)[7],
              survivorEngine::death_ages(sim, husband, &wife, 100)[7])
        << "a path's lifespans do not depend on how many paths are drawn";
}

} // namespace
