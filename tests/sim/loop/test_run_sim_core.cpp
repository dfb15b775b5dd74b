/*
 * Runs the whole year loop on a test household and checks its results, from single hand-checked
 * years to identities over many drawn households. The tests go through run() or run_pipeline,
 * which draw from one process-wide random stream, so a test that compares sampled paths seeds that
 * stream first. The first group covers how the loop behaves, the second which inputs it refuses or
 * fails on, and the third draws households at random, simulates each and lets check_run reconcile
 * every year of path 0. Column 0 of a series is the starting state and column y the end of year y.
 */
#include "sim/loop/run_sim_core.h"
#include "sim/runs/simulation.h"
#include "support/household.h"
#include "support/simulationFixtures.h"
#include "utils/io_utils.h"
#include "utils/randomStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The second person's portfolio and data are passed together or are both null, following the
// option, so a test turns the household into a single person by changing the option alone. The
// stream is shared by the whole process: two calls in a row continue it rather than repeat it.
CoreResults run(TestHousehold& hh, Simulation& sim, int paths = 1) {
    return simulate_yearly_portfolios(hh.husband_portfolio,
                                      sim.second_person_enabled ? &hh.wife_portfolio : nullptr,
                                      hh.husband, sim.second_person_enabled ? &hh.wife : nullptr,
                                      hh.expenses, sim, paths, randomStream::process_stream());
}

// With all four means at 0 and no fund fee, a single expected path changes only by its cash flows,
// which lets a test compare balances with flows directly.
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
    ASSERT_EQ(core.total_assets.cols(), 31u);
    // The horizon is 30 years, so there are 31 columns and the last one is 2026 + 30 = 2056.
    EXPECT_EQ(core.year[0], 2026.0);
    EXPECT_EQ(core.year[30], 2056.0);
    // 50,000 + 25,000 + 25,000 + 2,000 of the husband and 2,000 of the wife; real estate is out.
    EXPECT_EQ(core.total_assets(0, 0), 104000.0);
    EXPECT_EQ(core.pre_tax_assets[0], 100000.0);
    EXPECT_EQ(core.post_tax_assets[0], 4000.0);
    // Flows such as income, tax and expenses have not happened yet in column 0, so those series
    // must start at 0. The four excluded keys are balances, which begin with the household's
    // holdings.
    for (const auto& entry : CoreResults::path0_series) {
        if (entry.key != std::string("pre_tax_assets") &&
            entry.key != std::string("post_tax_assets") && entry.key != std::string("cash") &&
            entry.key != std::string("bonds")) {
            EXPECT_EQ((core.*entry.member)[0], 0.0) << entry.key;
        }
    }
    EXPECT_FALSE(core.sequence_risk_active[0]);
    EXPECT_EQ(core.historical_window_start_year[0], -1);
}

TEST(YearLoop, WithoutReturnsAYearsChangeOfAssetsIsItsCashFlow) {
    // With zero returns and no fund expenses, what the buckets gain in an expense-mode year is
    // the net profit plus the 401(k) deposits, less the RMDs paid out as income and less the
    // interest and dividends, which the holdings' total return (here zero) already holds. An
    // emergency pre-tax draw pays its own tax, so its years add up too.
    TestHousehold hh;
    SimulationOptions o = zero_return_options();
    o.years_to_simulate = 25;
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    int years_checked = 0;
    for (std::size_t y = 1; y <= 25; ++y) {
        // Once nothing is left, an expense can go unpaid: the net profit still shows it in full
        // but the buckets could not fall by it, so the identity does not apply to such a year.
        if (core.total_assets(0, y) <= 0.0) {
            continue; // a deficit left uncovered
        }
        ++years_checked;
        const double change = core.total_assets(0, y) - core.total_assets(0, y - 1);
        const double reinvested =
            core.bond_interest[y] + core.cash_interest[y] + core.qualified_dividends[y];
        // Index 4 is the RMD. With a net profit of 8,000, deposits of 5,000, no RMD and 300 of
        // interest, the holdings must grow by 12,700.
        const double flows =
            core.net_profit[y] + core.ira_401k[y] - core.breakdown_by_class[4][y] - reinvested;
        EXPECT_NEAR(change, flows, 1e-6) << "year " << y;
    }
    // The loop skips years that end with nothing, so without this minimum a household that ran out
    // at once would pass with no year compared.
    EXPECT_GE(years_checked, 10);
}

TEST(YearLoop, RealTermsDivideEveryMoneySeriesByCumulativeInflation) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.post_tax_bond_interest_yield = 0.03;
    Simulation nominal(o);
    o.plot_mode = "real";
    Simulation real(o);
    // Bonds after tax so that bond interest is not zero.
    hh.husband_portfolio.bond_post = 20000.0;
    const CoreResults raw = run(hh, nominal);
    // A second household with the same change, so the two runs start from equal inputs and differ
    // in the plot mode.
    TestHousehold hh2;
    hh2.husband_portfolio.bond_post = 20000.0;
    const CoreResults deflated = run(hh2, real);
    // Ten years at 2.8 % raise prices by a factor of about 1.318, the divisor expected for column
    // 10.
    const double factor = std::pow(1.028, 10);
    EXPECT_DOUBLE_EQ(deflated.total_assets(0, 10), raw.total_assets(0, 10) / factor);
    // Makes sure the next comparison has substance: 0 divided by any factor is still 0 and would
    // match even if this class were not deflated.
    EXPECT_GT(raw.breakdown_by_class[6][10], 0.0);
    EXPECT_DOUBLE_EQ(deflated.breakdown_by_class[6][10], raw.breakdown_by_class[6][10] / factor);
    EXPECT_DOUBLE_EQ(deflated.net_income_wife[10], raw.net_income_wife[10] / factor);
    // Calendar years and tax rates are not amounts of money, so real terms must leave them exactly
    // as they were.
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
    // The 104,000 of the couple less the wife's 2,000: her holdings must not count once the second
    // person is off.
    EXPECT_EQ(core.total_assets(0, 0), 102000.0);
}

// A deficit larger than all the holdings: the pre-tax draw takes what is left, and the tax it adds
// stays unpaid, since nothing is left to pay it with.
TEST(YearLoop, EmergencyPreTaxDrawRaisesTheTaxWhichStaysUnpaidOnceTheHoldingsAreGone) {
    TestHousehold hh;
    // The start and end year are both 2027, so the expense falls in the first simulated year
    // alone. At 200,000 it exceeds the 104,000 the couple starts with.
    hh.expenses.add_expense(2027, 200000.0, 2027, "roof and car");
    SimulationOptions o = zero_return_options();
    o.years_to_simulate = 3;
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    EXPECT_GT(core.emergency_pre_tax_used[1], 0.0);
    EXPECT_EQ(core.post_tax_assets[1], 0.0);
    EXPECT_EQ(core.pre_tax_assets[1], 0.0);
    EXPECT_GT(core.final_tax_delta[1], 0.0);
    // The delta is the tax caused by the draw itself. It is either deducted from the holdings or
    // left uncovered, and with both groups at 0 the whole of it is uncovered.
    EXPECT_NEAR(core.final_tax_delta_uncovered[1], core.final_tax_delta[1], 1e-9);
    EXPECT_EQ(core.final_tax_delta_deducted[1], 0.0);
    EXPECT_NEAR(core.taxes[1],
                core.federal_ordinary_tax[1] + core.federal_qualified_dividend_tax[1] +
                    core.state_income_tax[1],
                1e-9);
    // Gross income counts wages before the employee's 401(k) share, the employer's share and the
    // emergency draw on top of the income classes.
    double classes = 0.0;
    // Index 5 holds withdrawals and stays out of the sum. In a withdrawal-mode year it shows the
    // RMDs again that index 4 already holds, so adding both would count the same money twice.
    for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
        classes += k == 5 ? 0.0 : core.breakdown_by_class[k][1];
    }
    EXPECT_DOUBLE_EQ(core.gross_income[1],
                     classes + core.ira_401k[1] + core.emergency_pre_tax_used[1]);
    // Deposits grow with inflation from the first simulated year on: 5,000 x 1.028 = 5,140.
    EXPECT_DOUBLE_EQ(core.ira_401k[1], (3000.0 + 2000.0) * 1.028);
}

TEST(YearLoop, StateTaxAloneIsPaidWhenTheFederalTaxIsOff) {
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
    // The bracket is the federal marginal rate, so it stays 0 when state tax is the only tax.
    EXPECT_EQ(core.tax_bracket[1], 0.0);
    // Gross income has the 401(k) shares and the emergency draw added on top of the income, so
    // both come off again, along with the tax, to reach the net income.
    EXPECT_NEAR(core.net_income[1],
                core.gross_income[1] - core.ira_401k[1] - core.emergency_pre_tax_used[1] -
                    core.taxes[1],
                1e-6);
}

TEST(YearLoop, WithdrawalModeYearsPayNoExpensesAndCountRmdsAsWithdrawals) {
    TestHousehold hh;
    // Both are 72 in the start year and so 73 in the first simulated one, the age at which RMDs
    // begin. A retirement age of 65 puts every year of the run after retirement.
    hh.husband.age = 72;
    hh.wife.age = 72;
    hh.husband.retire_age = 65;
    hh.wife.retire_age = 65;
    SimulationOptions o = test_options();
    o.always_use_expense_mode = false;
    // No withdrawal rule applies, which leaves the RMD as the sole withdrawal and makes the two
    // classes comparable.
    o.retirement_withdraw_mode = "Off";
    o.years_to_simulate = 5;
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    for (std::size_t y = 1; y <= 5; ++y) {
        EXPECT_EQ(core.expense_amt[y], 0.0);
        // Net profit is net income less expenses, so with no expense charged the two are the same
        // number.
        EXPECT_EQ(core.net_profit[y], core.net_income[y]);
        EXPECT_EQ(core.ira_401k[y], 0.0);
        EXPECT_GT(core.breakdown_by_class[4][y], 0.0); // RMDs from age 73
        EXPECT_EQ(core.breakdown_by_class[5][y], core.breakdown_by_class[4][y]);
    }
    // Both persons are retired before the run starts, so the first withdrawal year is year 1,
    // counted from the start of the simulation.
    ASSERT_EQ(runSimCore::_find_first_withdrawal_year(sim, hh.husband, &hh.wife, 5), 1);
}

TEST(YearLoop, WithoutRealEstateTotalsArePreTaxPlusAfterTax) {
    TestHousehold hh;
    Simulation sim(test_options());
    const CoreResults core = run(hh, sim);
    for (std::size_t y = 0; y <= 30; ++y) {
        EXPECT_EQ(core.real_estate[y], 0.0);
        // This household has no Roth holdings, so the two groups make up the whole total. With
        // Roth money a third term would be needed.
        EXPECT_DOUBLE_EQ(core.total_assets(0, y), core.pre_tax_assets[y] + core.post_tax_assets[y]);
    }
    SimulationOptions o = test_options();
    o.include_realestate = true;
    Simulation with_house(o);
    TestHousehold hh2;
    const CoreResults housed = run(hh2, with_house);
    // The 104,000 of financial holdings plus the 100,000 house, which is counted once the option
    // is on.
    EXPECT_EQ(housed.total_assets(0, 0), 204000.0);
    EXPECT_EQ(housed.real_estate[0], 100000.0);
}

TEST(YearLoop, HistoricalRunSimulatesOnePathPerWindowWithItsCalendarYears) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sim_type = "portfolio_sim";
    o.subplot_mode = "monte_carlo";
    o.monte_carlo_mode = "rollingHistoricalWindows";
    o.sequence_risk_enabled = true;
    o.sequence_risk_timing = "Early downturn";
    o.plot_mode = "real";
    Simulation sim(o);
    // The 7 requested paths are ignored: the table's 150 years hold 150 - 30 + 1 = 121 windows of
    // 30 years, and each becomes one path. The first covers 1876 to 1905, the last 1996 to 2025.
    const CoreResults core = run(hh, sim, 7);
    ASSERT_EQ(core.paths(), 121u);
    EXPECT_EQ(core.historical_window_start_year[0], 1876);
    EXPECT_EQ(core.historical_window_end_year[0], 1905);
    EXPECT_EQ(core.historical_window_start_year[120], 1996);
    EXPECT_EQ(core.historical_window_end_year[120], 2025);
    // The downturn option is on, yet no path may record one, because a historical window keeps its
    // own returns. Column 0 stays at 104,000 even in real terms, since the divisor of the start is
    // 1.
    for (std::size_t s = 0; s < core.paths(); ++s) {
        EXPECT_FALSE(core.sequence_risk_active[s]);
        EXPECT_EQ(core.sequence_risk_start_year[s], -1);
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
        // These are years of the simulation, not calendar years. The downturn begins halfway
        // through the 30 years and covers 19 - 15 + 1 = 5 of them.
        EXPECT_EQ(core.sequence_risk_start_year[s], 15);
        EXPECT_EQ(core.sequence_risk_end_year[s], 19);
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
    // Seeding again is what makes the second run equal to the first; without it the run would go
    // on where the stream stopped and draw other returns.
    randomStream::seed_random_stream(42);
    const CoreResults again = run(hh, sim, 20);
    EXPECT_EQ(first.total_assets, again.total_assets);
    // Equal runs alone would also result if sampling had no effect, so two paths of one run must
    // differ as well.
    EXPECT_NE(first.total_assets(0, 30), first.total_assets(1, 30));
}

// A run large enough to be split over threads still makes its paths from the stream in path
// order, and each path's household is stepped alone: its first paths are those of a smaller run
// stepped on one thread.
TEST(YearLoop, ARunSplitOverThreadsRepeatsTheFirstPathsOfASmallerRun) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sim_type = "portfolio_sim";
    o.subplot_mode = "monte_carlo";
    o.years_to_simulate = 10;
    Simulation sim(o);
    randomStream::seed_random_stream(9);
    const CoreResults small = run(hh, sim, 300);
    // Both runs start from the same point of the stream. Paths 0 to 299 of the large run must then
    // get the draws of the small run, however the paths are shared out among threads.
    randomStream::seed_random_stream(9);
    const CoreResults large = run(hh, sim, 10000);
    ASSERT_EQ(large.paths(), 10000U);
    for (std::size_t s = 0; s < small.paths(); ++s) {
        for (std::size_t t = 0; t < small.total_assets.cols(); ++t) {
            // A fatal check stops at the first difference; a plain expectation could print
            // thousands of lines for one cause.
            ASSERT_EQ(large.total_assets(s, t), small.total_assets(s, t))
                << "path " << s << ", column " << t;
        }
        ASSERT_EQ(large.sequence_risk_active[s], small.sequence_risk_active[s]) << "path " << s;
        ASSERT_EQ(large.sequence_risk_start_year[s], small.sequence_risk_start_year[s])
            << "path " << s;
    }
    // These series describe path 0, so they must not depend on how many other paths run beside it.
    EXPECT_EQ(large.net_income, small.net_income);
    EXPECT_EQ(large.taxes, small.taxes);
    EXPECT_NE(large.total_assets(9999, 10), large.total_assets(0, 10));
}

TEST(YearLoop, QualifiedDividendsAboveTotalIncomeFail) {
    TestHousehold hh;
    // The negative wage pushes total income below zero, while 100,000 of after-tax equities still
    // pay 1,500 of dividends. Dividends cannot exceed the income they are part of, so the run must
    // stop.
    hh.husband.income = -500000.0; // only a hand-edited file can hold this
    hh.husband_portfolio.equity_post = 100000.0;
    SimulationOptions o = test_options();
    o.years_to_simulate = 2;
    Simulation sim(o);
    // The loop prints the offending amounts before it throws. The capture has to begin before the
    // run and is closed after the catch block, so the text can be read although the run ended in
    // an exception.
    testing::internal::CaptureStdout();
    try {
        run(hh, sim);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Qualified dividends exceed total income");
    }
    const std::string console = testing::internal::GetCapturedStdout();
    // A position of 0 means the text starts with these words. The income figure that follows is
    // left unchecked.
    EXPECT_EQ(console.rfind("qualified_dividends: 1500.0 income-total: ", 0), 0u) << console;
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Configurations no run can have, and households too large to compute with.

struct RefusedRun {
    const char* name;
    int years_to_simulate;
    int start_year;
    double inflation_rate;
    double fund_expense;
    // The full text of the exception, with the refused value in it, so that rewording a message in
    // the loop also means changing it here.
    const char* message;
};

TEST(YearLoopLimits, ConfigurationsNoRunCanHaveAreRefusedBeforeAnythingIsAllocated) {
    // Each row breaks one rule and keeps the other settings valid, so the message shows which
    // check refused it. Start year 2147483627 is only 20 below the largest 32-bit int, so 30 more
    // years would overflow, while the horizon of 30 is itself allowed.
    const RefusedRun cases[] = {
        {"negative horizon", -1, 2026, 0.028, 0.005,
         "years_to_simulate must be from 0 to 200, got -1"},
        {"horizon beyond the bound", 201, 2026, 0.028, 0.005,
         "years_to_simulate must be from 0 to 200, got 201"},
        {"largest int as the horizon", 2147483647, 2026, 0.028, 0.005,
         "years_to_simulate must be from 0 to 200, got 2147483647"},
        {"calendar years beyond an int", 30, 2147483627, 0.028, 0.005,
         "start_year 2147483627 leaves no room for 30 simulated years"},
        {"prices falling by 100 %", 30, 2026, -1.0, 0.005,
         "inflation_rate must be above -1 (-100 %), got -1.0"},
        {"prices falling by more than 100 %", 30, 2026, -2.5, 0.005,
         "inflation_rate must be above -1 (-100 %), got -2.5"},
        {"fees of 1,000 % a year", 30, 2026, 0.028, 10.0,
         "fund_expense must be from 0 to 1 (0 % to 100 %), got 10.0"},
        {"negative fees", 30, 2026, 0.028, -0.01,
         "fund_expense must be from 0 to 1 (0 % to 100 %), got -0.01"},
    };
    for (const RefusedRun& c : cases) {
        SCOPED_TRACE(c.name);
        TestHousehold hh;
        SimulationOptions o = test_options();
        o.years_to_simulate = c.years_to_simulate;
        o.start_year = c.start_year;
        o.inflation_rate = c.inflation_rate;
        o.fund_expense = c.fund_expense;
        Simulation sim(o);
        try {
            run(hh, sim);
            // A non-fatal failure lets the remaining rows run. An exception of another type is not
            // caught here and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(YearLoopLimits, AnUnusedFundExpenseRatioIsNotChecked) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    // The same 10.0 is refused in the table above while fund expenses are in use. With the switch
    // off the ratio is not applied, so the run must finish and charge no fees.
    o.fund_expense = 10.0;
    o.use_fund_expenses = false;
    Simulation sim(o);
    const CoreResults core = run(hh, sim);
    EXPECT_EQ(core.fund_expenses[30], 0.0);
    EXPECT_GT(core.total_assets(0, 30), 0.0);
}

TEST(YearLoopLimits, HorizonsFromOneYearToTheBoundRun) {
    struct Case {
        const char* name;
        int years;
        const char* monte_carlo_mode;
        int paths;
        std::size_t expected_paths;
    };
    // The rows cover both ends of the allowed range. With a horizon as long as the table, 150 -
    // 150 + 1 = 1 window remains, so the 9 requested paths shrink to one.
    const Case cases[] = {
        {"one sampled year", 1, "pathBasedAnnualSampling", 5, 5},
        {"150 sampled years", 150, "pathBasedAnnualSampling", 3, 3},
        {"150 years of a 150-year table: one window", 150, "rollingHistoricalWindows", 9, 1},
        {"the longest horizon", MAX_YEARS_TO_SIMULATE, "pathBasedAnnualSampling", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHousehold hh;
        SimulationOptions o = test_options();
        o.sim_type = "portfolio_sim";
        o.subplot_mode = "monte_carlo";
        o.monte_carlo_mode = c.monte_carlo_mode;
        o.years_to_simulate = c.years;
        o.plot_mode = "real";
        Simulation sim(o);
        randomStream::seed_random_stream(7);
        const CoreResults core = run(hh, sim, c.paths);
        ASSERT_EQ(core.paths(), c.expected_paths);
        ASSERT_EQ(core.total_assets.cols(), static_cast<std::size_t>(c.years) + 1);
        // The last column carries the start year plus the horizon, for example 2026 + 150 = 2176.
        EXPECT_EQ(core.year.back(), 2026.0 + c.years);
        for (std::size_t s = 0; s < core.paths(); ++s) {
            // Growth over up to 200 years is where an overflow, or a division by a broken price
            // level, would show as infinity or NaN in some column.
            for (const double value : core.total_assets.row(s)) {
                ASSERT_TRUE(std::isfinite(value));
            }
        }
    }
}

TEST(YearLoopLimits, AmountsTooLargeToComputeWithFailNamingTheYearAndPath) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each changes the
        // household, the options or both.
        void (*change)(TestHousehold&, SimulationOptions&);
        const char* year_and_path;
    };
    // A double ends near 1.797e308, so 1.7e308 overflows with a return of about 5.8 % and 1.79e308
    // with one of about 0.5 %. An inflation rate of 1e200 still gives a finite price level of
    // 1e200 after one year; the second year needs 1e400, which is why that row names 2028 and the
    // others 2027.
    const Case cases[] = {
        {"holdings that overflow with their first return",
         [](TestHousehold& hh, SimulationOptions&) { hh.husband_portfolio.equity_pre = 1.7e308; },
         "2027 on path 1 of 1"},
        {"real estate that overflows with its return",
         [](TestHousehold& hh, SimulationOptions& o) {
             hh.husband_portfolio.real_estate = 1.79e308;
             // Real estate is left out of the totals by default, so the option must be on for the
             // house to matter.
             o.include_realestate = true;
         },
         "2027 on path 1 of 1"},
        {"inflation that overflows the price level in the second year",
         [](TestHousehold&, SimulationOptions& o) { o.inflation_rate = 1e200; },
         "2028 on path 1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHousehold hh;
        SimulationOptions o = test_options();
        c.change(hh, o);
        Simulation sim(o);
        try {
            run(hh, sim);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The message counts paths from 1, unlike the zero-based indices of the results.
            EXPECT_EQ(std::string(e.what()),
                      std::string("The simulation left the range of finite numbers in ") +
                          c.year_and_path +
                          ": the household's amounts or the market data are too large to "
                          "compute with");
        }
    }
}

TEST(YearLoopLimits, AHundredThousandPathsAndTenThousandExpenses) {
    TestHousehold hh;
    // The fixture's own expenses are removed so that the yearly total comes from the 10,000
    // entries alone: 10,000 x 7.50 = 75,000.
    hh.expenses.expenses.clear();
    for (int i = 0; i < 10000; ++i) {
        // Without an end year an entry recurs, which is why year 5 still shows the full 75,000
        // after inflation.
        hh.expenses.add_expense(2026, 7.5, std::nullopt, "entry " + std::to_string(i));
    }
    SimulationOptions o = test_options();
    o.sim_type = "portfolio_sim";
    o.subplot_mode = "monte_carlo";
    o.years_to_simulate = 5;
    Simulation sim(o);
    randomStream::seed_random_stream(3);
    const CoreResults core = run(hh, sim, 100000);
    ASSERT_EQ(core.paths(), 100000U);
    ASSERT_EQ(core.total_assets.cols(), 6U);
    // 10,000 entries of 7.50 in start-year dollars, inflated by 2.8 % a year.
    EXPECT_NEAR(core.expense_amt[1], 75000.0 * 1.028, 1e-6);
    EXPECT_NEAR(core.expense_amt[5], 75000.0 * std::pow(1.028, 5), 1e-6);
    for (std::size_t s = 0; s < core.paths(); ++s) {
        for (const double value : core.total_assets.row(s)) {
            ASSERT_TRUE(std::isfinite(value)) << "path " << s;
        }
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Properties of real runs over many drawn households: every simulated year of path 0 reconciles
// with the buckets, money is conserved (the holdings change only by outside money, spending,
// taxes, fees and market returns), nothing is NaN, real terms are nominal terms over the path's
// inflation, and a historical run walks the table's windows.

struct DrawnRun {
    TestHousehold hh;
    SimulationOptions options = test_options();
    // The number of paths to request. For a historical run it stays at 1 and says nothing about
    // the result, since the windows decide how many paths there are.
    int paths = 1;
    bool historical = false;
    // Put into the trace of each household, so a failure tells which kind of run broke without
    // drawing it again.
    std::string description;
};

// Draws random but valid households and options from one seeded generator. The draws follow one
// another in a single sequence, so adding, removing or moving one changes every household after
// it, and with them the coverage counts the property test expects.
class HouseholdDraw {
public:
    explicit HouseholdDraw(std::uint64_t seed)
        : gen_(seed) {}

    // Builds the next household: persons and holdings first, then expenses, then options. The kind
    // of run is chosen before the downturn because a historical run does not get one. Options that
    // are not set here keep the fixture's values.
    DrawnRun next() {
        DrawnRun d;
        SimulationOptions& o = d.options;
        const bool couple = chance(0.6);
        d.hh.husband = person();
        // Drawn for a single household as well. The test then passes null pointers instead, so
        // these values have no influence on the run.
        d.hh.wife = person();
        d.hh.husband_portfolio = portfolio();
        d.hh.wife_portfolio = portfolio();
        d.hh.expenses.expenses.clear();
        // Up to four expenses, and possibly none. Their years run from 2020 to 2070, so some begin
        // before the simulation and others may lie beyond its end.
        for (int k = whole(0, 4); k > 0; --k) {
            const int start = whole(2020, 2070);
            const std::optional<int> end =
                chance(0.5) ? std::nullopt : std::optional<int>(start + whole(0, 20));
            d.hh.expenses.add_expense(start, std::round(uniform(1000.0, 120000.0)), end, "");
        }

        o.second_person_enabled = couple;
        o.tax_filing_status = couple ? "Married filing jointly" : "Single";
        o.calculate_income_taxes = chance(0.7);
        o.calculate_state_taxes = chance(0.5);
        o.state_of_residence = pick<std::string>({"NM", "CA", "NY", "TX", "PA", "MN", "CT", ""});
        o.inflation_rate = uniform(-0.01, 0.06);
        o.fund_expense = uniform(0.0, 0.015);
        o.use_fund_expenses = chance(0.7);
        o.plot_mode = chance(0.5) ? "real" : "raw";
        o.include_realestate = chance(0.5);
        o.include_rmd = chance(0.8);
        o.sim_rebalance = pick<std::string>({"maintain-current-allocation", "dont-rebalance",
                                             "30-30-40", "50-30-20", "70-20-10", "custom", "none"});
        const double stock = uniform(0.0, 1.0);
        const double bonds = uniform(0.0, 1.0);
        // The lower bound of 0.01 keeps the sum above 0, so the divisions below are defined. Draws
        // of 0.8, 0.6 and 0.6 add up to 2.0 and become shares of 0.4, 0.3 and 0.3.
        const double cash = uniform(0.01, 1.0);
        o.custom_stock = stock / (stock + bonds + cash);
        o.custom_bonds = bonds / (stock + bonds + cash);
        // Taken as the remainder rather than by division, so rounding cannot make the three shares
        // miss 1.
        o.custom_cash = 1.0 - o.custom_stock - o.custom_bonds;
        o.rebalance_every_year = chance(0.6);
        o.always_use_expense_mode = chance(0.4);
        o.retirement_withdraw_mode = pick<std::string>(
            {"Percentage", "Percentage + Inflation", "Fixed Dollar Amount",
             "Fixed Dollar Amount + Inflation", "None", "Guardrails (Guyton-Klinger)",
             "Variable Percentage (VPW)", "Floor and Ceiling", "CAPE-Based", "95% Rule"});
        o.retirement_withdraw_pct = uniform(2.0, 8.0);
        o.retirement_withdraw_dollars = std::round(uniform(10000.0, 100000.0));
        // Off for expected-return runs; the sampled and historical branches below switch it on.
        o.show_simulated_shortfall_rate = false;
        // Yields of the after-tax holdings: the market's means by default, at times none or
        // more than the bonds return.
        if (chance(0.3)) {
            o.post_tax_equity_dividend_yield = uniform(0.0, 0.05);
            o.post_tax_bond_interest_yield = uniform(0.0, 0.08);
            o.post_tax_cash_interest_yield = chance(0.3) ? 0.0 : uniform(0.0, 0.05);
        }

        // The three kinds of run are equally likely: one path of expected returns, a few sampled
        // paths, or one path per historical window.
        switch (whole(0, 2)) {
        case 0:
            o.sim_type = pick<std::string>({"cashflow_sim", "summary_sim", "portfolio_sim"});
            o.years_to_simulate = whole(1, 60);
            d.description = "expected returns";
            break;
        case 1:
            o.sim_type = "portfolio_sim";
            o.subplot_mode = "monte_carlo";
            o.show_simulated_shortfall_rate = true;
            o.years_to_simulate = whole(1, 60);
            d.paths = whole(2, 6);
            d.description = "sampled";
            break;
        default:
            o.sim_type = "portfolio_sim";
            o.subplot_mode = "monte_carlo";
            o.monte_carlo_mode = "rollingHistoricalWindows";
            o.show_simulated_shortfall_rate = true;
            // At times a horizon near the length of the table: 100 years leave 51 windows and 150
            // leave one. More than 150 would leave none.
            o.years_to_simulate = chance(0.15) ? whole(100, 150) : whole(1, 45);
            d.historical = true;
            d.description = "historical";
            break;
        }
        // Historical runs record no downturn even when the option is on, so it is drawn for the
        // other two kinds.
        if (!d.historical && chance(0.3)) {
            o.sequence_risk_enabled = true;
            o.sequence_risk_timing =
                pick<std::string>({"Early downturn", "Mid-retirement downturn", "Late downturn"});
            o.sequence_risk_depth = pick<std::string>({"Mild", "Moderate", "Severe"});
        }
        // Roth accounts in a third of the households: holdings, a Roth share of the 401(k)
        // deposits, at times drawn before the pre-tax money.
        if (chance(0.35)) {
            for (Portfolio* p : {&d.hh.husband_portfolio, &d.hh.wife_portfolio}) {
                p->equity_roth = amount(0.4, 200000.0);
                p->bond_roth = amount(0.4, 80000.0);
                p->cash_roth = amount(0.5, 40000.0);
            }
            d.hh.husband.roth_401k_pct = chance(0.5) ? uniform(0.0, 100.0) : 0.0;
            d.hh.wife.roth_401k_pct = chance(0.5) ? 100.0 : 0.0;
            o.draw_roth_before_pre_tax = chance(0.5);
            d.description += ", Roth";
        }
        // Conversions in a quarter of them, by either rule, at times with the surcharge cap.
        if (chance(0.25)) {
            o.roth_conversion_mode = chance(0.5) ? "Fixed amount each year" : "Fill the bracket";
            o.roth_conversion_amount = std::round(uniform(5000.0, 150000.0));
            o.roth_conversion_bracket_pct = pick<int>({12, 22, 24});
            o.roth_conversion_irmaa_cap = chance(0.3);
            o.roth_conversion_from_age = whole(40, 75);
            // The last age is at least the first, so the span covers one to sixteen years. A
            // person may still be outside it during the whole run.
            o.roth_conversion_to_age = o.roth_conversion_from_age + whole(0, 15);
            d.description += ", " + o.roth_conversion_mode;
        }
        o.medicare_surcharge = chance(0.3);
        d.description += ", " + std::string(couple ? "couple" : "single") + ", " +
                         std::to_string(o.years_to_simulate.value) + " years, " + o.sim_rebalance +
                         ", " + o.retirement_withdraw_mode + ", " + o.plot_mode.value;
        return d;
    }

private:
    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(gen_);
    }
    int whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(gen_); }
    // Gives exactly 0 with probability p_zero, otherwise whole dollars up to the given maximum.
    // Zeros are made frequent on purpose, since a continuous draw would hardly ever produce an
    // empty bucket or a missing pension.
    double amount(double p_zero, double highest) {
        return chance(p_zero) ? 0.0 : std::round(uniform(0.0, highest));
    }
    template <class T>
    T pick(std::initializer_list<T> items) {
        // The bounds of whole() are inclusive, hence the size less one. The list must hold at
        // least one item.
        return *(items.begin() + whole(0, static_cast<int>(items.size()) - 1));
    }

    Person person() {
        const int age = whole(25, 85);
        const double income = chance(0.2) ? 0.0 : std::round(uniform(20000.0, 250000.0));
        // A deposit needs wages to come from and is held to 20 % of them and to 23,000: wages of
        // 60,000 allow up to 12,000, and from 115,000 on the fixed limit applies.
        const double contribution = income > 0.0 && chance(0.6)
                                        ? std::round(uniform(0.0, std::min(23000.0, 0.2 * income)))
                                        : 0.0;
        // No employer match without a deposit of the person's own.
        const double match = contribution > 0.0 ? amount(0.3, 6000.0) : 0.0;
        // The retirement age lies between 10 years before and 25 years after the present age, so
        // some persons are already retired at the start and others work for much of the run.
        return Person(age, whole(std::max(0, age - 10), std::min(120, age + 25)), income,
                      amount(0.2, 45000.0), whole(62, 72), amount(0.6, 40000.0), whole(55, 70),
                      amount(0.7, 20000.0), whole(60, 75), contribution, match,
                      uniform(0.0, 100.0));
    }

    // Holdings (pre-tax and after-tax equities, bonds and cash, real estate); at times
    // savings before tax alone, as most retirees hold them.
    Portfolio portfolio() {
        const bool pre_tax_only = chance(0.2);
        // When the flag is set the function returns 0 without drawing, so such a portfolio takes
        // fewer numbers from the generator.
        const auto post_tax = [&](double highest) {
            return pre_tax_only ? 0.0 : amount(0.3, highest);
        };
        return {amount(0.3, 400000.0), post_tax(200000.0),   amount(0.3, 150000.0),
                post_tax(150000.0),    amount(0.3, 80000.0), post_tax(80000.0),
                amount(0.5, 600000.0)};
    }

    std::mt19937_64 gen_;
};

// A cent, and for the sums of a long horizon the rounding of doubles of that size.
double cent_tolerance(double value) {
    // At a balance of 1e12 this allows 1.01 instead of one cent.
    return 0.01 + 1e-12 * std::fabs(value);
}

// The cumulative inflation a real-terms run divides by, worked out here from the inputs.
std::vector<double> discount_factors(const DrawnRun& d, const io_utils::InflationTable& table) {
    const int n = d.options.years_to_simulate.value;
    // Without real terms each factor stays 1, so callers can multiply by them in both cases
    // instead of testing the plot mode again.
    std::vector<double> factors(static_cast<std::size_t>(n) + 1, 1.0);
    if (d.options.plot_mode.value != "real") {
        return factors;
    }
    for (int t = 1; t <= n; ++t) {
        // Year t uses table row t - 1, because window 0 starts at the first row. Rates of 2 % and
        // 3 % give 1.02 and then 1.0506. The other runs compound the option's fixed rate.
        factors[t] = d.historical
                         ? factors[t - 1] * (1.0 + table.inflation[t - 1]) // window 0
                         : std::pow(1.0 + d.options.inflation_rate.value, static_cast<double>(t));
    }
    return factors;
}

// Counts how often each kind of year or run occurred, added up over all households. An identity
// proves little if its case never came up, so the test compares these counts with minimums at the
// end.
struct Coverage {
    int years = 0;
    int withdrawal_years = 0;
    int deficit_years = 0;
    int deposit_years = 0;
    int reinvested_years = 0;
    int grossed_up_draws = 0;
    int state_only_tax_years = 0;
    int roth_draw_years = 0;
    int conversion_years = 0;
    int withheld_conversion_years = 0;
    int surcharge_years = 0;
    int real_terms_runs = 0;
    int historical_runs = 0;
};

// Reconciles one finished run. The audit holds nominal amounts, while most money series in core
// are in the terms of the plot, so the latter are multiplied by the discount factor before they
// are compared. Since a fatal check leaves this function alone, the caller has to ask for fatal
// failures itself. Yearly identities are checked for path 0, finiteness for all paths.
void check_run(const DrawnRun& d, const Simulation& sim, const PipelineResult& result,
               const io_utils::AssetReturnTable& returns, const io_utils::InflationTable& table,
               Coverage& coverage) {
    const CoreResults& core = result.core;
    const YearAudit& audit = core.audit;
    // One row per path. In a real-terms run these totals are already divided by inflation, as the
    // multiplication further down shows.
    const YearlyMatrix& totals = *result.portfolio_plot_data.raw_total_assets;
    const int n = d.options.years_to_simulate.value;
    const auto columns = static_cast<std::size_t>(n) + 1;

    // Nothing is NaN or infinite, on any path.
    for (std::size_t s = 0; s < totals.rows(); ++s) {
        for (const double value : totals.row(s)) {
            ASSERT_TRUE(std::isfinite(value)) << "path " << s;
        }
    }
    for (const auto& entry : CoreResults::path0_series) {
        for (const double value : core.*entry.member) {
            ASSERT_TRUE(std::isfinite(value)) << entry.key;
        }
    }
    for (const auto member : YearAudit::series) {
        // Checked before the yearly loop, which indexes these series up to the last column.
        ASSERT_EQ((audit.*member).size(), columns);
        for (const double value : audit.*member) {
            ASSERT_TRUE(std::isfinite(value));
        }
    }
    // The rate is optional, and when present it is a percentage, not a fraction.
    if (const auto rate = result.portfolio_plot_data.simulated_shortfall_rate) {
        EXPECT_GE(*rate, 0.0);
        EXPECT_LE(*rate, 100.0);
    }

    if (d.historical) {
        ++coverage.historical_runs;
        // The same as table years - horizon + 1, since columns is the horizon plus one: for 30
        // years 150 - 31 + 2 = 121.
        ASSERT_EQ(totals.rows(), returns.years.size() - columns + 2);
        for (std::size_t s = 0; s < totals.rows(); ++s) {
            EXPECT_EQ(core.historical_window_start_year[s], returns.years[s]);
            // The last row of a window lies horizon - 1 rows after its first: for path 0 and 30
            // years row 29, the year 1905.
            EXPECT_EQ(core.historical_window_end_year[s], returns.years[s + columns - 2]);
        }
    } else {
        ASSERT_EQ(totals.rows(), static_cast<std::size_t>(d.paths));
    }

    const std::vector<double> discount = discount_factors(d, table);
    coverage.real_terms_runs += d.options.plot_mode.value == "real" ? 1 : 0;
    const bool include_re = d.options.include_realestate;
    for (std::size_t y = 0; y < columns; ++y) {
        SCOPED_TRACE("year " + std::to_string(y));
        // Real terms are nominal terms divided by the path's cumulative inflation.
        const double real_estate = core.real_estate[y] * discount[y];
        // The audit's liquid amount leaves real estate out, so the house is added before comparing
        // with the total.
        EXPECT_NEAR(totals(0, y) * discount[y], audit.liquid_end[y] + real_estate,
                    cent_tolerance(audit.liquid_end[y] + real_estate));
        // Pre-tax, after-tax and Roth money together are all of the liquid holdings, so money
        // moved between the groups cannot change this sum.
        EXPECT_NEAR((core.pre_tax_assets[y] + core.post_tax_assets[y] + core.roth_assets[y]) *
                        discount[y],
                    audit.liquid_end[y], cent_tolerance(audit.liquid_end[y]));
        if (!include_re) {
            EXPECT_EQ(core.real_estate[y], 0.0);
        }
        // Column 0 is the starting state: it has no flows, and the checks below look back to
        // column y - 1.
        if (y == 0) {
            continue;
        }
        ++coverage.years;
        coverage.withdrawal_years += core.breakdown_by_class[5][y] > 0.0 ? 1 : 0;
        // Counts a year in which the buckets gave more than the RMD, so a draw for the RMD alone
        // does not count. The comparison yields 0 or 1.
        coverage.deficit_years += audit.draws[y] > core.breakdown_by_class[4][y] * discount[y];
        coverage.deposit_years += audit.deposits[y] > 0.0 ? 1 : 0;

        // The year's moves: what the engines said they moved is what the buckets show.
        EXPECT_NEAR(audit.liquid_start[y], audit.liquid_end[y - 1],
                    cent_tolerance(audit.liquid_start[y]));
        const double before_returns = audit.equities_before_returns[y] +
                                      audit.bonds_before_returns[y] + audit.cash_before_returns[y];
        // For example, 100,000 at the start with 5,000 deposited and 20,000 drawn must leave
        // 85,000 in the three asset groups before the market moves them.
        EXPECT_NEAR(audit.liquid_start[y] + audit.deposits[y] - audit.draws[y], before_returns,
                    cent_tolerance(audit.liquid_start[y] + audit.deposits[y]));
        // Both are amounts in their own direction. A negative one could hide a draw among the
        // deposits and still satisfy the sums above.
        EXPECT_GE(audit.deposits[y], 0.0);
        EXPECT_GE(audit.draws[y], 0.0);

        // The market: the gain worked out here from the buckets before returns and the returns.
        const double gain = audit.equities_before_returns[y] * audit.eq_return[y] +
                            audit.bonds_before_returns[y] * audit.bd_return[y] +
                            audit.cash_before_returns[y] * audit.cs_return[y];
        // Continuing with 85,000, all in equities that return 10 % and with fees of 500: 100,000 +
        // 5,000 - 20,000 + 8,500 - 500 = 93,000.
        EXPECT_NEAR(audit.liquid_end[y],
                    audit.liquid_start[y] + audit.deposits[y] - audit.draws[y] + gain -
                        audit.fund_expenses[y],
                    cent_tolerance(audit.liquid_end[y] + gain));
        EXPECT_NEAR(core.fund_expenses[y] * discount[y], audit.fund_expenses[y],
                    cent_tolerance(audit.fund_expenses[y]));

        // Money is conserved: the holdings change by the money that comes from outside (wages
        // less the employee's 401(k) share plus both 401(k) shares, pensions, annuities, Social
        // Security), less what the household spends and every tax shown, less fees, plus the
        // market's total return. Interest and dividends are part of that return, never outside
        // money; RMDs and withdrawals only move money the household then spends or pays tax
        // with. Until the holdings run out: then a tax or an expense stays unpaid.
        const auto nominal = [&](const std::vector<double>& series) {
            return series[y] * discount[y];
        };
        // Indices 0 to 3 are the income classes that bring new money in. Index 4, the RMD, index
        // 5, the withdrawals, and the interest and dividend classes after them are left out
        // because they come from the holdings.
        const double outside = nominal(core.breakdown_by_class[0]) +
                               nominal(core.breakdown_by_class[1]) +
                               nominal(core.breakdown_by_class[2]) +
                               nominal(core.breakdown_by_class[3]) + nominal(core.ira_401k);
        // A household never spends less than nothing: a tax its money cannot pay is drawn.
        EXPECT_GE(core.withdrawal_spending[y], 0.0);
        // The withdrawal spending and the surcharge are separate series, so leaving either out
        // would make money seem to vanish in the years that have them.
        const double spent = nominal(core.expense_amt) + nominal(core.withdrawal_spending) +
                             nominal(core.medicare_surcharge);
        // Two signs of an empty household: no more than a cent in the buckets before returns, or a
        // tax on a draw that could not be paid. Such a year lists bills nobody paid, so the
        // balance below would not close.
        const bool ran_out = before_returns <= 0.01 || core.final_tax_delta_uncovered[y] > 0.0;
        if (!ran_out) {
            // With 90,000 from outside, 50,000 spent, 15,000 of tax, 500 of fees and a gain of
            // 4,000, the holdings must rise by 28,500.
            EXPECT_NEAR(audit.liquid_end[y] - audit.liquid_start[y],
                        outside - spent - nominal(core.taxes) - audit.fund_expenses[y] + gain,
                        cent_tolerance(audit.liquid_start[y] + outside + gain));
        }
        coverage.reinvested_years +=
            core.bond_interest[y] + core.cash_interest[y] + core.qualified_dividends[y] > 0.0;
        // A positive deducted amount means a pre-tax draw also paid the tax it caused.
        coverage.grossed_up_draws += core.final_tax_delta_deducted[y] > 0.0;
        coverage.conversion_years += core.roth_conversions[y] > 0.0;
        coverage.withheld_conversion_years += core.roth_conversion_tax_withheld[y] > 0.0;
        coverage.surcharge_years += core.medicare_surcharge[y] > 0.0;
        // The Roth group shrank by more than the year's worst return and the fees: a draw,
        // which the identities above must also account for.
        const double fee = d.options.use_fund_expenses.value ? d.options.fund_expense.value : 0.0;
        const double worst = std::min(
            {1.0 + audit.eq_return[y], 1.0 + audit.bd_return[y], 1.0 + audit.cs_return[y]});
        // A cautious test: 100,000 of Roth money with a worst return of -10 % and a fee of 1 % can
        // fall to 89,100 by itself, so only a balance below 89,099 counts as drawn. Smaller draws
        // hidden by good returns are missed, which can only lower the count.
        coverage.roth_draw_years +=
            nominal(core.roth_assets) <
            core.roth_assets[y - 1] * discount[y - 1] * worst * (1.0 - fee) - 1.0;
        // Tax in a year whose federal calculation is off can only be state tax.
        coverage.state_only_tax_years +=
            !d.options.calculate_income_taxes.value && core.taxes[y] > 0.0;
        EXPECT_GE(audit.fund_expenses[y], 0.0);
        if (include_re) {
            // The house has no deposits, draws or fees, so its value changes by its own return and
            // nothing else.
            EXPECT_NEAR(real_estate,
                        core.real_estate[y - 1] * discount[y - 1] * (1.0 + audit.re_return[y]),
                        cent_tolerance(real_estate));
        }

        // The returns are those of the path: the table's rows for window 0, the means when the
        // path is the expected one and no downturn was laid over it.
        if (d.historical) {
            // Exact equality, because the table value should be used as it stands. Path 0 is the
            // window that starts at the first row, so year y reads row y - 1.
            EXPECT_EQ(audit.eq_return[y], returns.eq[y - 1]);
            EXPECT_EQ(audit.bd_return[y], returns.bd[y - 1]);
            EXPECT_EQ(audit.cs_return[y], returns.cs[y - 1]);
            EXPECT_EQ(audit.re_return[y], returns.re[y - 1]);
        } else if (d.paths == 1 && !core.sequence_risk_active[0]) {
            // A request for one path is the expected-return kind here, since sampled runs ask for
            // at least two. Sampled returns and those under a downturn have no value to compare
            // with.
            EXPECT_EQ(audit.eq_return[y], sim.eq_mean);
            EXPECT_EQ(audit.bd_return[y], sim.bd_mean);
            EXPECT_EQ(audit.cs_return[y], sim.cs_mean);
            EXPECT_EQ(audit.re_return[y], sim.re_mean);
        }
    }
}

TEST(YearLoopProperties, EveryYearOfTwoHundredDrawnHouseholdsReconciles) {
    // The tables are read here as well, so the expected returns and price levels do not come from
    // the results under test.
    const io_utils::AssetReturnTable returns = io_utils::load_historical_asset_returns_csv();
    const io_utils::InflationTable table = io_utils::load_historical_inflation_csv();
    HouseholdDraw draw(20261215);
    // The households come from their own generator and the market returns from the process-wide
    // stream. Seeding both makes a failing household appear again at the same index.
    randomStream::seed_random_stream(20261215);
    Coverage coverage;
    for (int i = 0; i < 200; ++i) {
        DrawnRun d = draw.next();
        SCOPED_TRACE("household " + std::to_string(i) + ": " + d.description);
        Simulation sim(d.options);
        const bool couple = d.options.second_person_enabled.value;
        testing::internal::CaptureStdout(); // "Bad, bad, bad in rebalance" for strategy "none"
        // A single household passes null for the second person, whose data was drawn all the same.
        const PipelineResult result =
            run_pipeline(d.hh.husband_portfolio, couple ? &d.hh.wife_portfolio : nullptr,
                         d.hh.husband, couple ? &d.hh.wife : nullptr, d.hh.expenses, sim,
                         randomStream::process_stream(), d.paths);
        // Ends the capture and drops the text. Google Test allows one standard output capture at a
        // time, so it must be closed before the next household opens another.
        testing::internal::GetCapturedStdout();
        check_run(d, sim, result, returns, table, coverage);
        // A failed fatal check returns from check_run but not from this loop; stopping here keeps
        // one broken household from being followed by many more reports.
        if (HasFatalFailure()) {
            return;
        }
    }
    // The draw reaches every kind of year the identities speak of.
    EXPECT_GT(coverage.years, 4000);
    // The minimums are meant for this seed and this order of draws, so a change to HouseholdDraw
    // can push a count below its limit although the year loop still works.
    EXPECT_GT(coverage.withdrawal_years, 500);
    EXPECT_GT(coverage.deficit_years, 500);
    EXPECT_GT(coverage.deposit_years, 500);
    EXPECT_GT(coverage.real_terms_runs, 50);
    EXPECT_GT(coverage.historical_runs, 40);
    EXPECT_GT(coverage.reinvested_years, 2000);
    EXPECT_GT(coverage.grossed_up_draws, 50);
    EXPECT_GT(coverage.state_only_tax_years, 100);
    EXPECT_GT(coverage.roth_draw_years, 50);
    EXPECT_GT(coverage.conversion_years, 100);
    EXPECT_GT(coverage.withheld_conversion_years, 10);
    EXPECT_GT(coverage.surcharge_years, 50);
}

} // namespace
