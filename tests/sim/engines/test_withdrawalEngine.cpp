/*
 * Checks how much a retired person or couple takes out of the portfolio in a year and which
 * buckets it comes from. The tests set up portfolios, run withdrawal functions that change them in
 * place, and compare the returned amounts and what is left. A withdrawal needs a RunContext
 * prepared with the mode, and a PathContext that carries the base amount from year to year. The
 * expected order is required minimum distributions first, then after-tax money, then pre-tax
 * money, with re_post left alone.
 */
#include "sim/engines/withdrawalEngine.h"
#include "support/simulationFixtures.h"
#include "utils/rmd.h"

#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using withdrawalEngine::calculate_retirement_withdrawal;
using withdrawalEngine::calculate_rmds;
using withdrawalEngine::use_expenses_this_year;
using withdrawalEngine::withdraw_rmds;
using withdrawalEngine::WithdrawalResult;

// Current age and retirement age are equal, so the person has already retired. The age in a year
// is this age plus the year: 119 becomes 120 in year 1.
Person retiree(int age) {
    return Person(age, age, 0, 0, 70, 0, 70, 0, 70);
}

// The constructor takes the three pre-tax buckets, the three after-tax ones and re_post, the same
// order in which expect_buckets lists them.
PortfolioState pre_tax_only(double eq, double bd, double cs) {
    return PortfolioState(eq, bd, cs, 0, 0, 0, 0);
}

PortfolioState post_tax_only(double eq, double bd, double cs) {
    return PortfolioState(0, 0, 0, eq, bd, cs, 0);
}

PortfolioState empty_state() {
    return PortfolioState(0, 0, 0, 0, 0, 0, 0);
}

// pct is in percent, so 4.0 means 4 %. The couple flag, not the presence of a second person or
// portfolio in a call, decides whether the couple rules apply.
Simulation config(bool couple, const char* mode, double pct = 4.0, double dollars = 0.0) {
    SimulationOptions o = test_options();
    o.second_person_enabled = couple;
    o.always_use_expense_mode = false;
    o.retirement_withdraw_mode = mode;
    o.retirement_withdraw_pct = pct;
    o.retirement_withdraw_dollars = dollars;
    return Simulation(o);
}

// The run context a withdrawal reads: the mode, taken from the configuration.
RunContext withdrawal_run(const Simulation& sim) {
    RunContext run;
    withdrawalEngine::prepare_withdrawal_mode(sim, run);
    return run;
}

// total includes the RMDs, while pre_tax and post_tax count just what was drawn on top of them.
// The difference is the RMD part, such as 90,000 - 30,000 - 10,000 = 50,000 in the couple case
// below.
void expect_result(const WithdrawalResult& r, double total, double pre_tax, double post_tax) {
    EXPECT_DOUBLE_EQ(r.total, total);
    EXPECT_DOUBLE_EQ(r.pre_tax, pre_tax);
    EXPECT_DOUBLE_EQ(r.post_tax, post_tax);
}

void expect_buckets(const PortfolioState& s, std::vector<double> expected) {
    const std::vector<double> actual = {s.eq_pre,  s.bd_pre,  s.cs_pre, s.eq_post,
                                        s.bd_post, s.cs_post, s.re_post};
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "bucket " << i;
    }
}

// ----- Required minimum distributions -----------------------------------------------------

TEST(Rmd, FollowsTheUniformLifetimeTableFromAge73) {
    // Divides evenly by the factor at 73: 530,000 / 26.5 = 20,000. From 120 on the factor stays at
    // 2.0, so 130 gives the same 265,000.
    const double balance = 530000.0;
    const std::pair<int, double> cases[] = {
        {0, 0.0},
        {72, 0.0},
        {73, balance / 26.5},
        {90, balance / 12.2},
        {119, balance / 2.3},
        {120, balance / 2.0},
        {130, balance / 2.0},
    };
    for (const auto& [age, expected] : cases) {
        EXPECT_EQ(rmd::calculate_rmd(balance, age), expected) << age;
    }
}

TEST(Rmd, TheDueAmountDependsOnThePreTaxBucketsOnly) {
    Simulation sim = config(false, "Off");
    // Just the 100,000 in the first three buckets counts; the 750,000 in the others must not enter
    // the amount.
    const PortfolioState state(60000, 30000, 10000, 500000, 0, 0, 250000);
    EXPECT_EQ(calculate_rmds(state, retiree(90), 90, sim), 100000 / 12.2);
    // The age passed as an argument decides, not the one stored in the person: the same
    // retiree(90) owes nothing at 72.
    EXPECT_EQ(calculate_rmds(state, retiree(90), 72, sim), 0.0);
    EXPECT_EQ(calculate_rmds(post_tax_only(1e6, 0, 0), retiree(90), 90, sim), 0.0);
    // The buckets sum to -4,000, and the due amount is held at 0 instead of turning negative.
    EXPECT_EQ(calculate_rmds(pre_tax_only(-5000, 1000, 0), retiree(90), 90, sim), 0.0);
    expect_buckets(state, {60000, 30000, 10000, 500000, 0, 0, 250000});

    sim.include_rmd = false;
    EXPECT_EQ(calculate_rmds(state, retiree(90), 90, sim), 0.0);
}

TEST(Rmd, IsTakenFromThePreTaxBucketsInProportion) {
    PortfolioState state(50000, 30000, 20000, 7000, 8000, 9000, 1000);
    // 10,000 of 100,000 is 10 %, so each pre-tax bucket loses a tenth and keeps its share of the
    // mix.
    EXPECT_EQ(withdraw_rmds(state, 10000), 10000);
    expect_buckets(state, {45000, 27000, 18000, 7000, 8000, 9000, 1000});
}

TEST(Rmd, NeverTakesMoreThanThePreTaxBucketsHoldNorANegativeAmount) {
    struct Case {
        const char* name;
        PortfolioState state;
        double rmd;
        double taken;
        std::vector<double> after;
    };
    const std::vector<Case> cases = {
        {"empty pre-tax buckets", post_tax_only(100, 0, 0), 500, 0, {0, 0, 0, 100, 0, 0, 0}},
        {"more than the balance", pre_tax_only(600, 300, 100), 1500, 1000, {0, 0, 0, 0, 0, 0, 0}},
        {"negative amount", pre_tax_only(600, 300, 100), -50, 0, {600, 300, 100, 0, 0, 0, 0}},
    };
    // Copied on purpose: withdraw_rmds changes the portfolio, and the cases are const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withdraw_rmds(c.state, c.rmd), c.taken);
        expect_buckets(c.state, c.after);
    }
}

// ----- Mode of a year ---------------------------------------------------------------------

TEST(YearMode, WithdrawalModeBeginsOnceEveryPersonHasRetired) {
    Person husband(60, 65, 65000, 19000, 65, 0, 65, 0, 65); // retires in year 5
    Person wife(57, 65, 50000, 17000, 65, 0, 65, 0, 65);    // retires in year 8
    struct Case {
        const char* name;
        bool couple;
        bool always_expenses;
        int first_withdrawal_year; // 0: none within 15 years
    };
    const Case cases[] = {
        {"couple", true, false, 8},
        {"single person", false, false, 5},
        {"always expense mode", true, true, 0},
    };
    for (const Case& c : cases) {
        Simulation sim = config(c.couple, "Off");
        sim.always_use_expense_mode = c.always_expenses;
        for (int year = 1; year <= 15; ++year) {
            // Withdrawals begin in the retirement year itself, so expense years lie strictly
            // before it; for the couple the later of 5 and 8 counts.
            const bool expenses = c.first_withdrawal_year == 0 || year < c.first_withdrawal_year;
            EXPECT_EQ(use_expenses_this_year(sim, husband, &wife, year), expenses)
                << c.name << ", year " << year;
        }
    }
    Simulation single = config(false, "Off");
    // A single household may pass null for the second person.
    EXPECT_FALSE(use_expenses_this_year(single, husband, nullptr, 5));
}

// ----- Retirement withdrawal --------------------------------------------------------------

TEST(RetirementWithdrawal, TheAmountFollowsTheMode) {
    struct Case {
        const char* name;
        const char* mode;
        double dollars;
        std::vector<std::pair<int, double>> years; // (year, amount), in call order
    };
    const std::vector<Case> cases = {
        // 4 % of 1,000,000, then of the 960,000 and the 921,600 left.
        {"percentage of each year's buckets",
         "Percentage",
         0,
         {{1, 40000.0}, {2, 38400.0}, {3, 36864.0}}},
        // 4 % of the buckets in year 10, then raised by the inflation since year 10.
        {"percentage inflated from the first withdrawal year",
         "Percentage + Inflation",
         0,
         {{10, 40000.0}, {11, 40000 * (std::pow(1.028, 11) / std::pow(1.028, 10))}}},
        {"fixed amount", "Fixed Dollar Amount", 50000, {{1, 50000.0}, {2, 50000.0}}},
        {"fixed amount inflated",
         "Fixed Dollar Amount + Inflation",
         50000,
         {{1, 50000 * 1.028}, {2, 50000 * std::pow(1.028, 2)}}},
        {"off", "Off", 50000, {{1, 0.0}, {2, 0.0}}},
        {"unknown mode acts like off", "percentage", 50000, {{1, 0.0}}},
        {"no mode acts like off", "None", 50000, {{1, 0.0}}},
    };
    for (const Case& c : cases) {
        Simulation sim = config(false, c.mode, 4.0, c.dollars);
        RunContext run = withdrawal_run(sim);
        // Shared by the years of a case, because it keeps the base fixed at the first withdrawal.
        // In the inflated percentage case year 11 gives about 41,120 from the stored 40,000, not 4
        // % of the 960,000 left.
        PathContext path;
        PortfolioState h(0, 0, 0, 600000, 300000, 100000, 400000);
        PortfolioState w = empty_state();
        double taken = 0.0;
        for (const auto& [year, amount] : c.years) {
            // Someone aged 60 is at most 71 in year 11, so no RMD mixes into these amounts.
            const WithdrawalResult r =
                calculate_retirement_withdrawal(h, w, retiree(60), nullptr, year, sim, run, path);
            // Compared exactly. A quotient of two powers of 1.028 can differ from 1.028 in the
            // last digit, so the expected value spells the quotient out.
            EXPECT_EQ(r.total, amount) << c.name << ", year " << year;
            EXPECT_EQ(r.post_tax, amount) << c.name << ", year " << year;
            EXPECT_EQ(r.pre_tax, 0.0) << c.name << ", year " << year;
            taken += amount;
        }
        EXPECT_DOUBLE_EQ(h.total_value_post(), 1e6 - taken) << c.name;
        EXPECT_EQ(h.re_post, 400000) << c.name;
    }
}

TEST(RetirementWithdrawal, ThePercentageBaseComesFromTheLiquidBucketsOfEveryPerson) {
    struct Case {
        const char* name;
        bool couple;
        double base;
    };
    // 4 % of 600,000 + 400,000 for the couple and of 600,000 for the single person. Counting the
    // 500,000 in each re_post would give 80,000 and 44,000.
    const Case cases[] = {{"couple", true, 40000.0}, {"single person", false, 24000.0}};
    for (const Case& c : cases) {
        Simulation sim = config(c.couple, "Percentage");
        RunContext run = withdrawal_run(sim);
        PathContext path;
        PortfolioState h(100000, 100000, 100000, 100000, 100000, 100000, 500000);
        PortfolioState w(0, 0, 0, 200000, 200000, 0, 500000);
        const Person wife = retiree(60);
        calculate_retirement_withdrawal(h, w, retiree(60), &wife, 1, sim, run, path);
        EXPECT_EQ(path._ret_withdraw_base_dollars, c.base) << c.name;
        if (!c.couple) {
            expect_buckets(w, {0, 0, 0, 200000, 200000, 0, 500000});
        }
    }

    // A base once fixed stays.
    Simulation sim = config(false, "Fixed Dollar Amount", 4.0, 50000.0);
    RunContext run = withdrawal_run(sim);
    PathContext path;
    path._ret_withdraw_base_dollars = 12345.0;
    PortfolioState h = post_tax_only(1e6, 0, 0);
    PortfolioState w = empty_state();
    EXPECT_EQ(calculate_retirement_withdrawal(h, w, retiree(60), nullptr, 1, sim, run, path).total,
              12345.0);
}

TEST(RetirementWithdrawal, InflatedModesFollowTheWindowUnderWindowInflation) {
    Simulation sim = config(false, "Fixed Dollar Amount + Inflation", 4.0, 1000);
    RunContext run = withdrawal_run(sim);
    PathContext path;
    // Changed after the run was prepared: run already holds the mode, and the inflation source is
    // read from sim during the withdrawal.
    sim.subplot_mode = "monte_carlo";
    sim.sim_type = "portfolio_sim";
    sim.monte_carlo_mode = "rollingHistoricalWindows";
    run._hist_inflation = std::vector<double>{0.5, 0.1, -0.02};
    run._hist_window_start_indices = std::vector<int>{0, 1};
    path._active_historical_sim_index = 1;
    PortfolioState h = post_tax_only(1e6, 0, 0);
    PortfolioState w = empty_state();
    // The base of 1,000 is in year 0 dollars and grows by the factor since the start: 1.1, then
    // 1.1 x 0.98 = 1.078, so a year of falling prices lowers the amount.
    EXPECT_DOUBLE_EQ(
        calculate_retirement_withdrawal(h, w, retiree(60), nullptr, 1, sim, run, path).total,
        1100.0);
    EXPECT_DOUBLE_EQ(
        calculate_retirement_withdrawal(h, w, retiree(60), nullptr, 2, sim, run, path).total,
        1078.0);
}

TEST(RetirementWithdrawal, RmdsAreTakenFirstAndCountTowardsTheAmount) {
    // A pre-tax balance of 1,325,000 at 73 owes exactly 50000.
    struct Case {
        const char* name;
        const char* mode;
        double dollars;
        bool include_rmd;
        double total;
        double post_after;
    };
    // The 50,000 comes out first in any mode that has RMDs on. A target of 40,000 is then already
    // met and nothing is added; 70,000 needs 20,000 more, which leaves 80,000 of the after-tax
    // money.
    const Case cases[] = {
        {"off takes the RMDs", "Off", 0, true, 50000, 100000},
        {"off without RMDs takes nothing", "Off", 0, false, 0, 100000},
        {"a smaller target takes the RMDs", "Fixed Dollar Amount", 40000, true, 50000, 100000},
        {"a larger target tops the RMDs up", "Fixed Dollar Amount", 70000, true, 70000, 80000},
    };
    for (const Case& c : cases) {
        Simulation sim = config(false, c.mode, 4.0, c.dollars);
        RunContext run = withdrawal_run(sim);
        PathContext path;
        sim.include_rmd = c.include_rmd;
        PortfolioState h(662500, 397500, 265000, 50000, 30000, 20000, 0);
        PortfolioState w = empty_state();
        // retiree(70) is 73 in year 3, the first age at which an RMD is due.
        const WithdrawalResult r =
            calculate_retirement_withdrawal(h, w, retiree(70), nullptr, 3, sim, run, path);
        SCOPED_TRACE(c.name);
        expect_result(r, c.total, 0.0, c.total - (c.include_rmd ? 50000 : 0));
        EXPECT_DOUBLE_EQ(h.total_value_pre(), 1325000 - (c.include_rmd ? 50000 : 0));
        EXPECT_DOUBLE_EQ(h.total_value_post(), c.post_after);
    }
}

TEST(RetirementWithdrawal, ACoupleDrawsTheLargerAfterTaxBucketsFirst) {
    struct Case {
        const char* name;
        PortfolioState h;
        PortfolioState w;
        double amount;
        std::vector<double> h_after;
        std::vector<double> w_after;
    };
    // First case: 100,000 against 50,000, so the first person is emptied and the missing 20,000
    // are 40 % of the second's money, leaving 15,000, 9,000 and 6,000. The pre-tax 10s stay, since
    // after-tax money suffices. In the last case 30 % of the second person's 100,000 goes and the
    // first person's 50,000 stays whole.
    const std::vector<Case> cases = {
        {"first person larger, emptied, then the second",
         PortfolioState(10, 10, 10, 50000, 30000, 20000, 0),
         post_tax_only(25000, 15000, 10000),
         120000,
         {10, 10, 10, 0, 0, 0, 0},
         {0, 0, 0, 15000, 9000, 6000, 0}},
        {"equal totals: the first person first",
         post_tax_only(20000, 20000, 10000),
         post_tax_only(10000, 10000, 30000),
         30000,
         {0, 0, 0, 8000, 8000, 4000, 0},
         {0, 0, 0, 10000, 10000, 30000, 0}},
        {"second person larger",
         post_tax_only(20000, 20000, 10000),
         post_tax_only(40000, 40000, 20000),
         30000,
         {0, 0, 0, 20000, 20000, 10000, 0},
         {0, 0, 0, 28000, 28000, 14000, 0}},
    };
    for (Case c : cases) {
        Simulation sim = config(true, "Fixed Dollar Amount", 4.0, c.amount);
        RunContext run = withdrawal_run(sim);
        PathContext path;
        const Person wife = retiree(60);
        const WithdrawalResult r =
            calculate_retirement_withdrawal(c.h, c.w, retiree(60), &wife, 1, sim, run, path);
        SCOPED_TRACE(c.name);
        expect_result(r, c.amount, 0.0, c.amount);
        expect_buckets(c.h, c.h_after);
        expect_buckets(c.w, c.w_after);
    }
}

TEST(RetirementWithdrawal, ACoupleDrawsPreTaxMoneyByTheBalancesLeftAfterTheRmds) {
    // The first person's RMD at 120 halves a pre-tax total of 100000, which leaves the second
    // person's 90000 as the larger pre-tax total.
    Simulation sim = config(true, "Fixed Dollar Amount", 4.0, 90000);
    RunContext run = withdrawal_run(sim);
    PathContext path;
    PortfolioState h(50000, 30000, 20000, 6000, 3000, 1000, 0);
    PortfolioState w = pre_tax_only(45000, 45000, 0);
    const Person wife = retiree(60);
    const WithdrawalResult r =
        calculate_retirement_withdrawal(h, w, retiree(119), &wife, 1, sim, run, path);
    // After the RMD of 50,000 come the 10,000 of after-tax money, then 30,000 from the second
    // person's 90,000, a third of each bucket. Ranking by the totals before the RMD, 100,000
    // against 90,000, would draw on the first person instead.
    expect_result(r, 90000, 30000, 10000);
    expect_buckets(h, {25000, 15000, 10000, 0, 0, 0, 0});
    expect_buckets(w, {30000, 30000, 0, 0, 0, 0, 0});
}

TEST(RetirementWithdrawal, ASinglePersonDrawsAfterTaxThenPreTaxMoney) {
    Simulation sim = config(false, "Fixed Dollar Amount", 4.0, 30000);
    RunContext run = withdrawal_run(sim);
    PathContext path;
    // The 20,000 of after-tax money is emptied; the other 10,000 are a quarter of the 40,000
    // pre-tax, so 30,000 and 10,000 fall to 22,500 and 7,500.
    PortfolioState h(30000, 10000, 0, 10000, 5000, 5000, 0);
    // Holds money on purpose, to show that a disabled second person's portfolio is not drawn on.
    PortfolioState w = PortfolioState(1000, 1000, 1000, 1000, 1000, 1000, 0);
    const WithdrawalResult r =
        calculate_retirement_withdrawal(h, w, retiree(60), nullptr, 1, sim, run, path);
    expect_result(r, 30000, 10000, 20000);
    expect_buckets(h, {22500, 7500, 0, 0, 0, 0, 0});
    expect_buckets(w, {1000, 1000, 1000, 1000, 1000, 1000, 0});
}

TEST(RetirementWithdrawal, WhatTheBucketsCannotCoverIsNotTaken) {
    struct Case {
        const char* name;
        bool couple;
        int age; // 119 reaches 120 in year 1, where the RMD is half the pre-tax total
        PortfolioState h;
        double total;
        double pre_tax;
        double post_tax;
    };
    // A shortfall is no error: the result reports what was found. Empty buckets matter because a
    // proportional split over a total of 0 would be 0 / 0. In the last case half of the 1,000 goes
    // as RMD, which shows in total alone, and the other 500 as pre-tax money.
    const std::vector<Case> cases = {
        {"all buckets empty", false, 60, empty_state(), 0, 0, 0},
        {"all buckets empty at RMD age, couple", true, 119, empty_state(), 0, 0, 0},
        {"less than the amount", false, 60, PortfolioState(3000, 2000, 0, 10000, 0, 0, 0), 15000,
         5000, 10000},
        {"the RMD and the rest of the pre-tax money", false, 119, pre_tax_only(1000, 0, 0), 1000,
         500, 0},
    };
    for (Case c : cases) {
        Simulation sim = config(c.couple, "Fixed Dollar Amount", 4.0, 50000);
        RunContext run = withdrawal_run(sim);
        PathContext path;
        PortfolioState w = empty_state();
        const Person wife = retiree(c.age);
        const WithdrawalResult r = calculate_retirement_withdrawal(
            c.h, w, retiree(c.age), c.couple ? &wife : nullptr, 1, sim, run, path);
        SCOPED_TRACE(c.name);
        expect_result(r, c.total, c.pre_tax, c.post_tax);
        // The target of 50,000 exceeds each of these portfolios, so they must end at exactly zero,
        // with no rounding residue.
        EXPECT_EQ(c.h.total_value(), 0.0);
    }
}

} // namespace
