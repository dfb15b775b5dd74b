/*
 * Checks how the yearly total assets of simulated paths become one outcome per path, and what is
 * then read from those outcomes: a success rate, the worst paths in order, percentile ranks, dated
 * outcomes and their CSV text. The first two tests feed hand-made numbers straight in; the third
 * runs the whole pipeline on a made-up five-year history and passes its raw totals through the
 * same steps. A row's index in the matrix identifies its path throughout, so the outcomes must
 * stay in row order.
 */
#include "sim/results/pathOutcomes.h"
#include "sim/runs/simulation.h"
#include "support/historyFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(PathOutcomes, EachPathReportsItsShortfallLowAndEnd) {
    struct Case {
        const char* name;
        std::vector<double> totals;
        std::optional<int> shortfall;
        double lowest;
        int lowest_offset;
    };
    // A total of exactly 0 already counts as short: the second path holds 50 at offset 1 and 0 at
    // offset 2, so its first shortfall is 2 although its low of -20 comes at 3. The third path
    // stays failed although it grows to 30 afterwards.
    const std::vector<Case> cases = {
        {"never short, lowest at the start", {100, 120, 90, 150}, std::nullopt, 90, 2},
        {"short in year 2, lower still later", {100, 50, 0, -20}, 2, -20, 3},
        {"short at the start", {0, 10, 20, 30}, 0, 0, 0},
        {"the first of equal lows", {100, 40, 40, 80}, std::nullopt, 40, 1},
    };
    // One row per path and one column per year; the copy below relies on every case having exactly
    // four totals.
    YearlyMatrix totals(cases.size(), 4);
    for (std::size_t s = 0; s < cases.size(); ++s) {
        std::copy(cases[s].totals.begin(), cases[s].totals.end(), totals.row(s).begin());
    }
    const std::vector<PathOutcome> outcomes = path_outcomes(totals);
    for (std::size_t s = 0; s < cases.size(); ++s) {
        SCOPED_TRACE(cases[s].name);
        EXPECT_EQ(outcomes[s].failed, cases[s].shortfall.has_value());
        EXPECT_EQ(outcomes[s].first_shortfall_offset, cases[s].shortfall);
        EXPECT_EQ(outcomes[s].lowest_total_assets, cases[s].lowest);
        EXPECT_EQ(outcomes[s].lowest_total_assets_offset, cases[s].lowest_offset);
        EXPECT_EQ(outcomes[s].final_total_assets, cases[s].totals.back());
    }
    // Two of the four paths run short, and the rate is a percentage: 2 / 4 gives 50.
    EXPECT_DOUBLE_EQ(success_rate(outcomes), 50.0);
    // Short at the start, then short in year 2; of the two that lasted, the lower end first.
    EXPECT_EQ(worst_paths(outcomes, 3), (std::vector<std::size_t>{2, 1, 3}));
    // Asking for more paths than there are returns them all, here 4 for the 9 asked for.
    EXPECT_EQ(worst_paths(outcomes, 9).size(), 4U);
}

TEST(PathOutcomes, PercentileRanksOfFinalAssetsShareTies) {
    struct Case {
        const char* name;
        std::vector<double> finals;
        std::vector<double> ranks;
    };
    // A path's rank is the share of paths ending below it plus half the share ending level with
    // it, itself included. Of the four apart, 30 has two below: (2 + 0.5) / 4 = 62.5 %. The two
    // zeros have none below and two level: (0 + 1) / 4 = 25 %.
    const std::vector<Case> cases = {
        {"four apart", {30, 10, 40, 20}, {62.5, 12.5, 87.5, 37.5}},
        {"two short at zero", {0, 50, 0, 80}, {25, 62.5, 25, 87.5}},
        {"one path", {7}, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PathOutcome> outcomes(c.finals.size());
        for (std::size_t s = 0; s < c.finals.size(); ++s) {
            outcomes[s].final_total_assets = c.finals[s];
        }
        EXPECT_EQ(final_assets_percentile_ranks(outcomes), c.ranks);
    }
}

// A retiree with 100,000 of after-tax cash spends 60,000 a year for two years, with no taxes,
// inflation or fees. Cash earns nothing except in 2002, when it doubles. Every two-year window
// leaves 40,000 after year 1 and runs short in year 2, except the window starting in 2002:
// 40,000 doubled to 80,000, then 20,000 left.
TEST(PathOutcomes, HistoricalWindowsOfAMadeUpHistoryFailWhereWorkedOutByHand) {
    const HistoryFiles history(
        "2000,0,0,0,0,0\n2001,0,0,0,0,0\n2002,0,0,100,0,0\n2003,0,0,0,0,0\n2004,0,0,0,0,0\n");
    Person husband(70, 60, 0.0, 0.0, 70, 0.0, 70, 0.0, 70);
    const Portfolio holdings{0.0, 0.0, 0.0, 0.0, 0.0, 100000.0, 0.0};
    DynamicExpenses expenses;
    expenses.add_expense(2026, 60000.0, std::nullopt, "living");
    SimulationOptions o{.start_year = 2026,
                        .years_to_simulate = 2,
                        .inflation_rate = 0.0,
                        .num_sims = 1000,
                        .fund_expense = 0.0,
                        .use_fund_expenses = false,
                        .plot_mode = "raw",
                        .subplot_mode = "monte_carlo",
                        .include_rmd = false,
                        .calculate_income_taxes = false,
                        .tax_filing_status = "Single",
                        .calculate_state_taxes = false,
                        .state_of_residence = "",
                        .second_person_enabled = false,
                        .eq_mean = 0.0,
                        .bd_mean = 0.0,
                        .cs_mean = 0.0,
                        .eq_std = 0.0,
                        .bd_std = 0.0,
                        .cs_std = 0.0};
    o.sim_type = "portfolio_sim";
    o.monte_carlo_mode = "rollingHistoricalWindows";
    o.historical_asset_returns_file = history.returns();
    o.historical_inflation_file = history.inflation();
    o.post_tax_cash_interest_yield = 0.0;
    const PipelineResult r = run_pipeline(holdings, nullptr, husband, nullptr, expenses,
                                          Simulation(o), randomStream::process_stream());

    const std::vector<PathOutcome> outcomes =
        path_outcomes(*r.portfolio_plot_data.raw_total_assets);
    // Offset 0 is 2026, so the start year passed here must be the one in the options: offset 2
    // becomes 2028.
    const std::vector<DatedOutcome> windows = dated_outcomes(outcomes, r.core, 2026);
    // Five years of history hold 5 - 2 + 1 = 4 windows of two years; num_sims plays no part in the
    // count.
    ASSERT_EQ(windows.size(), 4U);
    for (std::size_t k = 0; k < windows.size(); ++k) {
        const DatedOutcome& w = windows[k];
        const int start = 2000 + static_cast<int>(k);
        SCOPED_TRACE(start);
        EXPECT_EQ(w.window_start_year, start);
        EXPECT_EQ(w.window_end_year, start + 1);
        // Without taxes; 60,000 drawn in year 1, then what is there in year 2.
        EXPECT_EQ(w.total_taxes, 0.0);
        EXPECT_EQ(w.total_withdrawals, start == 2002 ? 120000.0 : 100000.0);
        if (start == 2002) {
            EXPECT_FALSE(w.outcome.failed);
            EXPECT_DOUBLE_EQ(w.outcome.final_total_assets, 20000.0);
            EXPECT_DOUBLE_EQ(w.outcome.lowest_total_assets, 20000.0);
            EXPECT_EQ(w.lowest_total_assets_year, 2028);
        } else {
            EXPECT_TRUE(w.outcome.failed);
            EXPECT_EQ(w.first_shortfall_year, 2028);
            // The second simulated year, 2028, replays the second year of the window: 2001 for the
            // window of 2000.
            EXPECT_EQ(w.first_shortfall_history_year, start + 1);
            EXPECT_LE(w.outcome.final_total_assets, 0.0);
        }
    }
    // The windows agree with the run's own shortfall rate and final values.
    EXPECT_DOUBLE_EQ(100.0 - success_rate(outcomes), 75.0);
    EXPECT_DOUBLE_EQ(*r.portfolio_plot_data.simulated_shortfall_rate, 75.0);
    for (std::size_t s = 0; s < windows.size(); ++s) {
        EXPECT_EQ(windows[s].outcome.final_total_assets,
                  r.portfolio_plot_data.raw_total_assets->row(s).back());
    }
    const std::string csv = outcomes_csv(windows);
    // Searching at position 0 only makes this a prefix test, which checks the header and the first
    // window. Paths are numbered from 1 in the text, while the vector counts from 0.
    EXPECT_EQ(csv.rfind("path,window_start_year,window_end_year,failed,first_shortfall_year,"
                        "first_shortfall_history_year,lowest_total_assets,"
                        "lowest_total_assets_year,final_total_assets,total_taxes,"
                        "total_withdrawals\n"
                        "1,2000,2001,true,2028,2001,0,2028,0,0,100000\n",
                        0),
              0U)
        << csv;
}

} // namespace
