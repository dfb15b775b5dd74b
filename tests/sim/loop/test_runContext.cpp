/*
 * Checks that a new run or path context holds no cached values, and that cumulative inflation
 * comes from the fixed rate until the path has a historical window, then from the table rows of
 * that window.
 */
#include "sim/loop/runContext.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(RunContext, StartsWithEveryCacheAbsent) {
    const RunContext run;
    EXPECT_FALSE(run._mc_cholesky.has_value());
    EXPECT_FALSE(run._hist_years.has_value());
    EXPECT_EQ(run._hist_num_windows, 0);
    EXPECT_FALSE(run.household_eq_target.has_value());
    EXPECT_FALSE(run.allocation_strategy.has_value());
    const PathContext path;
    EXPECT_FALSE(path._active_historical_sim_index.has_value());
    EXPECT_FALSE(path._tax_year_cache.has_value());
    EXPECT_FALSE(path._ret_withdraw_base_dollars.has_value());
}

// The factor list has one entry more than there are years; entry 0 is the start and stays 1.
TEST(PathContext, CumulativeInflationFactorsFollowTheRateOrTheWindow) {
    SimulationOptions o = test_options();
    o.years_to_simulate = 3;
    const Simulation sim(o);
    RunContext run;
    PathContext path;
    std::vector<double> factors;
    build_cumulative_inflation_factors(sim, run, path, factors);
    ASSERT_EQ(factors.size(), 4u);
    EXPECT_EQ(factors[0], 1.0);
    EXPECT_EQ(factors[1], 1.028);
    EXPECT_EQ(factors[2], 1.028 * 1.028);
    EXPECT_EQ(factors[3], 1.028 * 1.028 * 1.028);

    // The historical tables alone do not switch to window inflation: the path needs its window.
    run._hist_inflation = std::vector<double>{0.5, 0.1, -0.02, 0.03};
    // Window 1 starts at table row 1, so the 0.5 of row 0 must not appear: 1.1, then 1.1 x 0.98 =
    // 1.078, then 1.078 x 1.03 = 1.11034. Year 2 reads row 1 + 2 - 1 = 2, which is -0.02.
    run._hist_window_start_indices = std::vector<int>{0, 1};
    EXPECT_FALSE(is_window_inflation_active(run, path));
    path._active_historical_sim_index = 1;
    EXPECT_TRUE(is_window_inflation_active(run, path));
    build_cumulative_inflation_factors(sim, run, path, factors);
    EXPECT_DOUBLE_EQ(factors[1], 1.1);
    EXPECT_DOUBLE_EQ(factors[2], 1.078);
    EXPECT_DOUBLE_EQ(factors[3], 1.11034);
    EXPECT_EQ(inflation_rate_of_year(sim, run, path, 2), -0.02);
}

} // namespace
