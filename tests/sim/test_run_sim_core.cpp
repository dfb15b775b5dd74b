/*
 * Feeds small households through the yearly simulation and checks the CoreResults by accounting
 * identities and hand-worked figures. Column 0 is the starting state and column y the state after
 * y simulated years; total_assets is indexed by path and column, the yearly series by column
 * alone. Tests adjust the household and options, build the Simulation from them and call run().
 * Sampled paths draw from one shared random stream, which must be seeded again before a run that
 * is to be repeated.
 */
#include "sim/run_sim_core.h"
#include "support/household.h"
#include "support/simulationFixtures.h"
#include "utils/randomStream.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The wife and her portfolio are passed together or both as null, following the Simulation's own
// flag, so a test switches to a single person through the options alone. The path count is a
// request: a historical run replaces it with its number of windows.
CoreResults run(TestHousehold& hh, Simulation& sim, int paths = 1) {
    return simulate_yearly_portfolios(
        hh.husband_portfolio, sim.second_person_enabled ? &hh.wife_portfolio : nullptr, hh.husband,
        sim.second_person_enabled ? &hh.wife : nullptr, hh.expenses, sim, paths);
}

// Removes market growth and fund costs so that balances move through cash flows only. Inflation is
// left on: 401(k) deposits under these options still grow by 1.028 in the first year.
SimulationOptions zero_return_options() {
    SimulationOptions o = test_options();
    o.eq_mean = 0.0;
    o.bd_mean = 0.0;
    o.cs_mean = 0.0;
    o.re_mean = 0.0;
    o.fund_expense = 0.0;
    return o;
}

TEST(YearLoop, SinglePathHasTheStartingStateInColumnZero) {
    TestHousehold hh;
    Simulation sim(test_options());
    const CoreResults core = run(hh, sim);
    ASSERT_EQ(core.total_assets.rows(), 1u);
    // One starting column plus 30 years, hence 2026 in column 0 and 2056 in column 30.
    ASSERT_EQ(core.total_assets.cols(), 31u);
    EXPECT_EQ(core.year[0], 2026.0);
    EXPECT_EQ(core.year[30], 2056.0);
    // 50,000 + 25,000 + 25,000 + 2,000 of the husband and 2,000 of the wife; real estate is out.
    EXPECT_EQ(core.total_assets(0, 0), 104000.0);
    // The 104,000 splits into 50,000 + 25,000 + 25,000 before tax and 2,000 + 2,000 after tax.
    EXPECT_EQ(core.pre_tax_assets[0], 100000.0);
    EXPECT_EQ(core.post_tax_assets[0], 4000.0);
    // Walks the table of keys and member pointers, so a series added to it is checked here too.
    // The four exempted keys are balances, which may hold money at the start; the others must be
    // zero before the first year.
    for (const auto& entry : CoreResults::path0_series) {
        if (entry.key != std::string("pre_tax_assets") &&
            entry.key != std::string("post_tax_assets") && entry.key != std::string("cash") &&
            entry.key != std::string("bonds")) {
            EXPECT_EQ((core.*entry.member)[0], 0.0) << entry.key;
        }
    }
    EXPECT_FALSE(core.sequence_risk_active[0]);
    // -1 marks a path that has no historical window.
    EXPECT_EQ(core.historical_window_start_year[0], -1);
}

TEST(YearLoop, WithoutReturnsAYearsChangeOfAssetsIsItsCashFlow) {
    // With zero returns and no fund expenses, what the buckets gain in an expense-mode year is
    // the net profit plus the 401(k) deposits, less the RMDs paid out as income.
    TestHousehold hh;
    SimulationOptions o = zero_return_options();
    o.years_to_simulate = 25;
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    int years_checked = 0;
    for (std::size_t y = 1; y <= 25; ++y) {
        if (core.emergency_pre_tax_used[y] > 0.0 || core.total_assets(0, y) <= 0.0) {
            continue; // an emergency draw's extra tax, or a deficit left uncovered, is not shown
        }
        ++years_checked;
        const double change = core.total_assets(0, y) - core.total_assets(0, y - 1);
        // Class 4 holds the RMDs. They leave the pre-tax bucket but are already inside net profit,
        // so they are subtracted once: with net profit 10, deposits 5 and RMDs 4, pre-tax changes
        // by 5 - 4 = 1 and after-tax by 10, together 11 = 10 + 5 - 4.
        const double flows = core.net_profit[y] + core.ira_401k[y] - core.breakdown_by_class[4][y];
        EXPECT_NEAR(change, flows, 1e-6) << "year " << y;
    }
    // Without a minimum, the test would pass even if the skip above dropped all 25 years.
    EXPECT_GE(years_checked, 10);
}

TEST(YearLoop, RealTermsDivideEveryMoneySeriesByCumulativeInflation) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.post_tax_bond_interest_yield = 0.03;
    Simulation nominal(o);
    // Changed only after the nominal Simulation was built, so the two differ in plot mode alone.
    o.plot_mode = "real";
    Simulation real(o);
    // Bonds after tax so that bond interest is not zero.
    hh.husband_portfolio.bond_post = 20000.0;
    const CoreResults raw = run(hh, nominal);
    TestHousehold hh2;
    hh2.husband_portfolio.bond_post = 20000.0;
    const CoreResults deflated = run(hh2, real);
    // Ten years at 2.8% compound to about 1.318, so 131,800 nominal appears as roughly 100,000 in
    // real terms.
    const double factor = std::pow(1.028, 10);
    EXPECT_DOUBLE_EQ(deflated.total_assets(0, 10), raw.total_assets(0, 10) / factor);
    // Class 6 is bond interest. Were it zero, the comparison on the next line would hold whatever
    // the divisor.
    EXPECT_GT(raw.breakdown_by_class[6][10], 0.0);
    EXPECT_DOUBLE_EQ(deflated.breakdown_by_class[6][10], raw.breakdown_by_class[6][10] / factor);
    EXPECT_DOUBLE_EQ(deflated.net_income_wife[10], raw.net_income_wife[10] / factor);
    // Calendar years and tax brackets are not money and must come through undivided.
    EXPECT_EQ(deflated.year, raw.year);
    EXPECT_EQ(deflated.tax_bracket, raw.tax_bracket);
}

TEST(YearLoop, SinglePersonNetIncomeIsTheHouseholdsAndTheWifesIsZero) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.second_person_enabled = false;
    o.tax_filing_status = "Single";
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    EXPECT_EQ(core.net_income_husband, core.net_income);
    EXPECT_EQ(core.net_income_wife, std::vector<double>(31, 0.0));
    // The couple's 104,000 less the wife's 2,000.
    EXPECT_EQ(core.total_assets(0, 0), 102000.0);
}

TEST(YearLoop, EmergencyPreTaxDrawRaisesTheTaxWhichStaysUnpaidOnceAfterTaxIsGone) {
    TestHousehold hh;
    // 2027 is column 1. The cost dwarfs the 4,000 held after tax at the start, which forces a draw
    // on pre-tax money.
    hh.expenses.add_expense(2027, 200000.0, 2027, "roof and car");
    SimulationOptions o = zero_return_options();
    o.years_to_simulate = 3;
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    EXPECT_GT(core.emergency_pre_tax_used[1], 0.0);
    EXPECT_EQ(core.post_tax_assets[1], 0.0);
    EXPECT_GT(core.final_tax_delta[1], 0.0);
    // With the after-tax bucket empty nothing can be deducted, so the whole extra tax is reported
    // as uncovered.
    EXPECT_NEAR(core.final_tax_delta_uncovered[1], core.final_tax_delta[1], 1e-9);
    EXPECT_EQ(core.final_tax_delta_deducted[1], 0.0);
    EXPECT_NEAR(core.taxes[1],
                core.federal_ordinary_tax[1] + core.federal_qualified_dividend_tax[1] +
                    core.state_income_tax[1],
                1e-9);
    // Gross income counts wages before the employee's 401(k) share, the employer's share and the
    // emergency draw on top of the income classes.
    double classes = 0.0;
    // Class 5, the withdrawals, is left out because the emergency draw is added as a separate term
    // in the expected value.
    for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
        classes += k == 5 ? 0.0 : core.breakdown_by_class[k][1];
    }
    EXPECT_DOUBLE_EQ(core.gross_income[1],
                     classes + core.ira_401k[1] + core.emergency_pre_tax_used[1]);
    EXPECT_DOUBLE_EQ(core.ira_401k[1], (3000.0 + 2000.0) * 1.028);
}

TEST(YearLoop, StateTaxAloneIsRecordedButDoesNotReduceNetIncome) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.calculate_income_taxes = false;
    o.calculate_state_taxes = true;
    o.state_of_residence = "NM";
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    EXPECT_GT(core.taxes[1], 0.0);
    EXPECT_EQ(core.taxes[1], core.state_income_tax[1]);
    EXPECT_EQ(core.federal_ordinary_tax[1], 0.0);
    EXPECT_EQ(core.tax_bracket[1], 0.0);
    // Only the 401(k) deposits come off. With gross 100,000, deposits 5,000 and state tax 3,000,
    // net income is 95,000, not 92,000.
    EXPECT_EQ(core.net_income[1], core.gross_income[1] - core.ira_401k[1]);
}

TEST(YearLoop, WithdrawalModeYearsPayNoExpensesAndCountRmdsAsWithdrawals) {
    TestHousehold hh;
    // Aged 72 in column 0, both spouses are 73 in column 1, so RMDs are due in each year checked.
    // Retirement at 65 is already past, which makes year 1 the first withdrawal year.
    hh.husband.age = 72;
    hh.wife.age = 72;
    hh.husband.retire_age = 65;
    hh.wife.retire_age = 65;
    SimulationOptions o = test_options();
    o.always_use_expense_mode = false;
    o.retirement_withdraw_mode = "Off";
    o.years_to_simulate = 5;
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    for (std::size_t y = 1; y <= 5; ++y) {
        EXPECT_EQ(core.expense_amt[y], 0.0);
        EXPECT_EQ(core.net_profit[y], core.net_income[y]);
        EXPECT_EQ(core.ira_401k[y], 0.0);
        EXPECT_GT(core.breakdown_by_class[4][y], 0.0); // RMDs from age 73
        // With the withdrawal mode "Off" nothing is taken beyond the RMDs, so the withdrawals
        // class equals the RMD class.
        EXPECT_EQ(core.breakdown_by_class[5][y], core.breakdown_by_class[4][y]);
    }
    ASSERT_EQ(_find_first_withdrawal_year(sim, hh.husband, &hh.wife, 5), 1);
}

TEST(YearLoop, WithoutRealEstateTotalsArePreTaxPlusAfterTax) {
    TestHousehold hh;
    Simulation sim(test_options());
    const CoreResults core = run(hh, sim);
    for (std::size_t y = 0; y <= 30; ++y) {
        EXPECT_EQ(core.real_estate[y], 0.0);
        EXPECT_DOUBLE_EQ(core.total_assets(0, y), core.pre_tax_assets[y] + core.post_tax_assets[y]);
    }
    SimulationOptions o = test_options();
    o.include_realestate = true;
    Simulation with_house(o);
    TestHousehold hh2;
    const CoreResults housed = run(hh2, with_house);
    // The 104,000 of the other tests plus the 100,000 house, which counts only when
    // include_realestate is set.
    EXPECT_EQ(housed.total_assets(0, 0), 204000.0);
    EXPECT_EQ(housed.real_estate[0], 100000.0);
}

TEST(YearLoop, HistoricalRunSimulatesOnePathPerWindowWithItsCalendarYears) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sim_type = "portfolio_sim";
    o.subplot_mode = "monte_carlo";
    o.monte_carlo_mode = "rollingHistoricalWindows";
    // Requested on purpose: a historical run must ignore the overlay, leaving each path inactive
    // with a start year of -1.
    o.sequence_risk_enabled = true;
    o.sequence_risk_timing = "Early downturn";
    o.plot_mode = "real";
    Simulation sim(o);
    const CoreResults core = run(hh, sim, 7);
    // The 7 paths asked for give way to one per window: start years 1876 to 1996 make 121, and
    // each spans 30 years, as 1876 to 1905 does.
    ASSERT_EQ(core.paths(), 121u);
    EXPECT_EQ(core.historical_window_start_year[0], 1876);
    EXPECT_EQ(core.historical_window_end_year[0], 1905);
    EXPECT_EQ(core.historical_window_start_year[120], 1996);
    EXPECT_EQ(core.historical_window_end_year[120], 2025);
    for (std::size_t s = 0; s < core.paths(); ++s) {
        EXPECT_FALSE(core.sequence_risk_active[s]);
        EXPECT_EQ(core.sequence_risk_start_year[s], -1);
        // Even in real terms column 0 is undivided, since no inflation has accumulated yet.
        EXPECT_EQ(core.total_assets(s, 0), 104000.0);
    }
}

TEST(YearLoop, OverlayIsRecordedPerPathOutsideHistoricalRuns) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sequence_risk_enabled = true;
    o.sequence_risk_timing = "Mid-retirement downturn";
    o.sequence_risk_length = "Long";
    Simulation sim(o);
    const CoreResults core = run(hh, sim, 3);
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_TRUE(core.sequence_risk_active[s]);
        EXPECT_EQ(core.sequence_risk_start_year[s], 15);
        EXPECT_EQ(core.sequence_risk_end_year[s], 19);
        // Nothing is sampled here, so the three paths must end alike while each still carries its
        // own overlay record.
        EXPECT_EQ(core.total_assets(s, 30), core.total_assets(0, 30)); // expected returns
    }
}

TEST(YearLoop, SampledPathsDifferAndRepeatForASeed) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sim_type = "portfolio_sim";
    o.subplot_mode = "monte_carlo";
    Simulation sim(o);
    randomStream::seed_random_stream(42);
    const CoreResults first = run(hh, sim, 20);
    // Without seeding again, the second run would carry on from where the first left the stream
    // and draw other returns.
    randomStream::seed_random_stream(42);
    const CoreResults again = run(hh, sim, 20);
    EXPECT_EQ(first.total_assets, again.total_assets);
    // Guards the equality above, which would also hold if no sampling took place.
    EXPECT_NE(first.total_assets(0, 30), first.total_assets(1, 30));
}

TEST(YearLoop, QualifiedDividendsAboveTotalIncomeFail) {
    TestHousehold hh;
    // Pushes total income far below the 1,500 of dividends from the after-tax equity, which
    // triggers the error.
    hh.husband.income = -500000.0; // only a hand-edited file can hold this
    hh.husband_portfolio.equity_post = 100000.0;
    SimulationOptions o = test_options();
    o.years_to_simulate = 2;
    Simulation sim(o);
    testing::internal::CaptureStdout();
    try {
        run(hh, sim);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Qualified dividends exceed total income");
    }
    const std::string console = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the income figure after it open.
    EXPECT_EQ(console.rfind("qualified_dividends: 1500.0 income-total: ", 0), 0u) << console;
}

} // namespace
