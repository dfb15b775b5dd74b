#include "sim/results/spendingMeasures.h"
#include "sim/runs/simulation.h"
#include "support/household.h"
#include "support/simulationFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using spendingMeasures::measure_path;
using spendingMeasures::SpendingRecorder;
using spendingMeasures::SpendingResults;

TEST(SpendingMeasures, OnePathsFirstYearWorstCutAndFloor) {
    struct Case {
        const char* name;
        std::vector<double> real;
        double floor_pct;
        double worst_cut_pct;
        bool below_floor;
    };
    const std::vector<Case> cases = {
        {"level spending", {40000.0, 40000.0, 40000.0}, 75.0, 0.0, false},
        // Cuts of 20 % and 25 %; 27,000 is below the floor of 30,000.
        {"two cuts, the later one deeper", {40000.0, 32000.0, 36000.0, 27000.0}, 75.0, 25.0, true},
        // Exactly at the floor is not below it.
        {"a cut to the floor", {40000.0, 30000.0}, 75.0, 25.0, false},
        // The fall to nothing is a cut of 100 %; the rise from nothing is no cut.
        {"spending runs out and comes back", {50000.0, 0.0, 10000.0}, 75.0, 100.0, true},
        {"nothing to spend in the first year", {0.0, 0.0, 1000.0}, 75.0, 0.0, false},
        {"a floor above the first year", {40000.0, 41000.0}, 110.0, 0.0, true},
        {"a floor of 0", {40000.0, 1.0}, 0.0, 100.0 * 39999.0 / 40000.0, false},
    };
    for (const Case& c : cases) {
        const auto m = measure_path(c.real, c.floor_pct);
        EXPECT_EQ(m.first_year, c.real.front()) << c.name;
        EXPECT_DOUBLE_EQ(m.worst_cut_pct, c.worst_cut_pct) << c.name;
        EXPECT_EQ(m.below_floor, c.below_floor) << c.name;
    }
    EXPECT_THROW(measure_path({}, 75.0), std::invalid_argument);
}

// Four paths over three years, withdrawing from year 2. Real spending (years 2 and 3):
//   path 0: 40,000  40,000   price levels 1, 1.25, 1.5625, 1.953125
//   path 1: 40,000  28,000   price levels 1, 1, 2, 2          (a cut of 30 %, below 30,000)
//   path 2: 20,000  18,000   price levels 1, 1.25, 1.5625, 1.953125 (a cut of 10 %)
//   path 3: 60,000  66,000   price levels 1, 1, 2, 2
// Percentile q of four values at position h = 3q / 100 of the sorted values:
//   year 2: 20,000 40,000 40,000 60,000: 10th 20,000 + 0.3 × 20,000 = 26,000; median 40,000;
//           90th 40,000 + 0.7 × 20,000 = 54,000
//   year 3: 18,000 28,000 40,000 66,000: 10th 18,000 + 0.3 × 10,000 = 21,000;
//           median 28,000 + 0.5 × 12,000 = 34,000; 90th 40,000 + 0.7 × 26,000 = 58,200
// Worst cuts 0, 30, 10, 0: the largest 30, the median 0 + 0.5 × 10 = 5. One path of four fell
// below its floor: 25 %.
TEST(SpendingMeasures, ARunsPercentilesAndMeasuresFromItsPaths) {
    const std::vector<double> level_a = {1.0, 1.25, 1.5625, 1.953125};
    const std::vector<double> level_b = {1.0, 1.0, 2.0, 2.0};
    struct Path {
        std::vector<double> nominal; // entries 0 and 1 are expense-mode years and not read
        const std::vector<double>& level;
    };
    const std::vector<Path> paths = {
        {{-1.0, -1.0, 40000.0 * 1.5625, 40000.0 * 1.953125}, level_a},
        {{-1.0, -1.0, 80000.0, 56000.0}, level_b},
        {{-1.0, -1.0, 20000.0 * 1.5625, 18000.0 * 1.953125}, level_a},
        {{-1.0, -1.0, 120000.0, 132000.0}, level_b},
    };
    SpendingRecorder recorder(paths.size(), 3, 2, 75.0);
    // Paths may be recorded in any order.
    for (const std::size_t s : {3u, 1u, 0u, 2u}) {
        recorder.record(s, paths[s].nominal, paths[s].level);
    }
    const SpendingResults r = recorder.finish();
    ASSERT_EQ(r.first_year, 2);
    struct Expected {
        const char* key;
        std::vector<double> from_year_2;
    };
    const std::vector<Expected> expected = {
        {"pct10", {26000.0, 21000.0}},
        {"median", {40000.0, 34000.0}},
        {"pct90", {54000.0, 58200.0}},
    };
    for (const Expected& e : expected) {
        const std::vector<double>& series = r.percentiles.at(e.key);
        ASSERT_EQ(series.size(), 4u) << e.key;
        EXPECT_TRUE(std::isnan(series[0]) && std::isnan(series[1])) << e.key;
        EXPECT_DOUBLE_EQ(series[2], e.from_year_2[0]) << e.key;
        EXPECT_DOUBLE_EQ(series[3], e.from_year_2[1]) << e.key;
    }
    EXPECT_DOUBLE_EQ(r.first_year_median, 40000.0);
    EXPECT_NEAR(r.worst_cut_pct, 30.0, 1e-5);
    EXPECT_NEAR(r.median_worst_cut_pct, 5.0, 1e-5);
    EXPECT_DOUBLE_EQ(r.below_floor_pct, 25.0);
    EXPECT_EQ(r.floor_pct, 75.0);
}

TEST(SpendingMeasures, ARunWithoutWithdrawalYearsHasNoSpending) {
    SpendingRecorder recorder(2, 3, std::nullopt, 75.0);
    const std::vector<double> nominal = {0.0, 100.0, 100.0, 100.0};
    const std::vector<double> level = {1.0, 1.0, 1.0, 1.0};
    recorder.record(0, nominal, level);
    const SpendingResults r = recorder.finish();
    EXPECT_FALSE(r.first_year.has_value());
    for (const auto& series : r.percentiles.series) {
        ASSERT_EQ(series.size(), 4u);
        for (const double v : series) {
            EXPECT_TRUE(std::isnan(v));
        }
    }
}

// Through the year loop: one retired person withdrawing a fixed 10,000 a year for three years at
// 25 % inflation, on the average-return path (the holdings of about 100,000 last). Without the
// inflation raise, real spending is 10,000 / 1.25^y: 8,000, 6,400, 5,120, each year a cut of
// 20 %, and year 3 is 64 % of year 1, below the 75 % floor. With it, real spending stays 10,000.
// Spending is in today's dollars whether the run reports real or nominal amounts.
TEST(SpendingMeasures, TheYearLoopRecordsTheWithdrawalsInTodaysDollars) {
    struct Case {
        const char* mode;
        const char* plot_mode;
        std::vector<double> median; // years 1 to 3
        double worst_cut_pct;
        double below_floor_pct;
    };
    const std::vector<Case> cases = {
        {"Fixed Dollar Amount", "raw", {8000.0, 6400.0, 5120.0}, 20.0, 100.0},
        {"Fixed Dollar Amount", "real", {8000.0, 6400.0, 5120.0}, 20.0, 100.0},
        {"Fixed Dollar Amount + Inflation", "raw", {10000.0, 10000.0, 10000.0}, 0.0, 0.0},
        {"Fixed Dollar Amount + Inflation", "real", {10000.0, 10000.0, 10000.0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.mode) + ", " + c.plot_mode;
        TestHousehold hh;
        hh.husband.age = 70;
        hh.husband.retire_age = 65;
        SimulationOptions o = test_options();
        o.years_to_simulate = 3;
        o.inflation_rate = 0.25;
        o.plot_mode = c.plot_mode;
        o.second_person_enabled = false;
        o.include_rmd = false;
        o.always_use_expense_mode = false;
        o.retirement_withdraw_mode = c.mode;
        o.retirement_withdraw_dollars = 10000.0;
        o.show_simulated_shortfall_rate = false;
        const Simulation sim(o);
        const PipelineResult r = run_pipeline(hh.husband_portfolio, nullptr, hh.husband, nullptr,
                                              hh.expenses, sim, randomStream::process_stream());
        const SpendingResults& spending = r.core.spending;
        ASSERT_EQ(spending.first_year, 1) << name;
        const std::vector<double>& median = spending.percentiles.median();
        ASSERT_EQ(median.size(), 4u) << name;
        EXPECT_TRUE(std::isnan(median[0])) << name;
        for (std::size_t y = 1; y <= 3; ++y) {
            EXPECT_NEAR(median[y], c.median[y - 1], 1e-2) << name << ", year " << y;
        }
        EXPECT_NEAR(spending.worst_cut_pct, c.worst_cut_pct, 1e-5) << name;
        EXPECT_EQ(spending.below_floor_pct, c.below_floor_pct) << name;
    }
}

} // namespace
