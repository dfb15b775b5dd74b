/*
 * Runs run_pipeline on a small test household and checks the series, rates and settings that come
 * back. Most tests adjust the SimulationOptions, build a Simulation from them and pass it with the
 * household through one helper, which supplies the process-wide random stream. The Simulation goes
 * in by reference and is read again afterwards, so the tests also cover which of its settings a
 * run leaves behind, including a run that throws. A few tests flip a switch on the same Simulation
 * and run it a second time.
 */
#include "sim/runs/simulation.h"
#include "support/household.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>

namespace {

// Passes the second person and portfolio as pointers and puts force last. The tests that give
// force as 1 expect a single path; without it the options decide how many paths there are.
PipelineResult pipeline(TestHousehold& hh, Simulation& sim,
                        std::optional<int> force = std::nullopt) {
    return run_pipeline(hh.husband_portfolio, &hh.wife_portfolio, hh.husband, &hh.wife, hh.expenses,
                        sim, randomStream::process_stream(), force);
}

// Rows are paths and columns are years. Three of the 10 paths reach zero or less at some point, so
// the rate is 100 x 3 / 10 = 30. Paths 1 and 2 are back at 100 in the last year and still count: a
// later recovery does not undo a shortfall.
TEST(ShortfallRate, CountsPathsThatTouchZeroInAnyYearIncludingTheStart) {
    YearlyMatrix m(10, 3, 100.0);
    m(0, 2) = 0.0;
    m(1, 1) = -5.0;
    m(2, 0) = 0.0; // starts with nothing
    EXPECT_EQ(simulated_shortfall_rate(m), 30.0);
    EXPECT_EQ(simulated_shortfall_rate(YearlyMatrix(4, 3, 1.0)), 0.0);
}

TEST(Pipeline, CashFlowRequestHasNoShortfallRate) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sim_type = "cashflow_sim";
    Simulation sim(o);
    const PipelineResult r = pipeline(hh, sim, 1);
    EXPECT_FALSE(r.portfolio_plot_data.simulated_shortfall_rate.has_value());
    EXPECT_FALSE(r.summary_results.simulated_shortfall_rate.has_value());
    // The year list ends at 30, the number of years simulated. With year 0 as the starting state,
    // a yearly series therefore has 31 entries.
    EXPECT_EQ(r.years, 30);
    EXPECT_EQ(r.years_list.back(), 30);
}

TEST(Pipeline, MultiPathRequestTakesTheRateFromItsOwnPaths) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sim_type = "portfolio_sim";
    o.subplot_mode = "monte_carlo";
    o.num_sims = 500;
    Simulation sim(o);
    const PipelineResult r = pipeline(hh, sim);
    ASSERT_EQ(r.core.paths(), 500u);
    // The left side is an optional, and an empty one never equals a number, so this also fails if
    // the rate is absent. Recomputing it from raw_total_assets ties the rate to the same 500 paths
    // that are plotted.
    EXPECT_EQ(r.portfolio_plot_data.simulated_shortfall_rate,
              simulated_shortfall_rate(*r.portfolio_plot_data.raw_total_assets));
    EXPECT_EQ(r.portfolio_plot_data.raw_total_assets->rows(), 500u);
    // Index 30 is the last year of the run. Equality is allowed, since both percentiles may fall
    // on the same value.
    EXPECT_LE(r.portfolio_plot_data.percentiles.at("pct10")[30],
              r.portfolio_plot_data.percentiles.at("pct90")[30]);
}

TEST(Pipeline, SinglePathRequestRunsASeparateShortfallRunAndRestoresItsSettings) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sim_type = "summary_sim";
    Simulation sim(o);
    const PipelineResult r = pipeline(hh, sim, 1);
    EXPECT_EQ(r.core.paths(), 1u);
    // Must hold before the optional is dereferenced below.
    ASSERT_TRUE(r.summary_results.simulated_shortfall_rate.has_value());
    EXPECT_GT(*r.summary_results.simulated_shortfall_rate, 0.0); // the default couple runs short
    // The run works on the caller's object, so a mode switched for the shortfall run and left that
    // way would show here and steer the next run.
    EXPECT_EQ(sim.subplot_mode, "fill");
    EXPECT_EQ(sim.sim_type, "summary_sim");

    // Set on the Simulation already used, so the second call also shows that the object can be run
    // again after a shortfall run.
    sim.show_simulated_shortfall_rate = false;
    EXPECT_FALSE(pipeline(hh, sim, 1).summary_results.simulated_shortfall_rate.has_value());
}

TEST(Pipeline, FailingShortfallRunLeavesTheSettingsRestored) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.sim_type = "summary_sim";
    o.cs_std = 0.0; // singular covariance: correlated sampling cannot factor it
    Simulation sim(o);
    EXPECT_THROW(pipeline(hh, sim, 1), std::invalid_argument);
    // The exception leaves the pipeline halfway, so the settings must be put back on that way out
    // as well as on a normal return.
    EXPECT_EQ(sim.subplot_mode, "fill");
    EXPECT_EQ(sim.sim_type, "summary_sim");
    // With the shortfall run switched off the same zero spread does no harm, which places the
    // exception in that run and not in the main single path.
    sim.show_simulated_shortfall_rate = false;
    EXPECT_NO_THROW(pipeline(hh, sim, 1));
}

// Cash and bonds appear together under "sub_categories", and the three tax groups together under
// "pre_post_tax". Real estate is the uneven one: left out of the run, it is a series of zeros
// under "sub_categories" but absent under "pre_post_tax".
TEST(Pipeline, OptionalSeriesFollowThePlotStyle) {
    struct Case {
        const char* style;
        bool realestate;
        bool has_cash, has_pre_post;
        const char* realestate_series; // "none", "zeros" or "values"
    };
    const Case cases[] = {
        {"fill", false, false, false, "none"},
        {"sub_categories", false, true, false, "zeros"},
        {"sub_categories", true, true, false, "values"},
        {"pre_post_tax", false, false, true, "none"},
        {"pre_post_tax", true, false, true, "values"},
    };
    for (const Case& c : cases) {
        TestHousehold hh;
        SimulationOptions o = test_options();
        o.subplot_mode = c.style;
        o.include_realestate = c.realestate;
        o.show_simulated_shortfall_rate = false;
        Simulation sim(o);
        const PortfolioPlotData plot = pipeline(hh, sim).portfolio_plot_data;
        const std::string label = std::string(c.style) + (c.realestate ? " with" : " without");
        EXPECT_EQ(plot.cash.has_value(), c.has_cash) << label;
        EXPECT_EQ(plot.bonds.has_value(), c.has_cash) << label;
        EXPECT_EQ(plot.pre_tax_assets.has_value(), c.has_pre_post) << label;
        EXPECT_EQ(plot.post_tax_assets.has_value(), c.has_pre_post) << label;
        EXPECT_EQ(plot.roth_assets.has_value(), c.has_pre_post) << label;
        // Held as std::string so that the comparisons below look at the text and not at the
        // addresses of the literals.
        const std::string re = c.realestate_series;
        EXPECT_EQ(plot.realestate.has_value(), re != "none") << label;
        if (re == "zeros") {
            // 31 values: the starting state and 30 simulated years.
            EXPECT_EQ(*plot.realestate, std::vector<double>(31, 0.0)) << label;
        } else if (re == "values") {
            EXPECT_EQ((*plot.realestate)[0], 100000.0) << label;
        }
    }
}

TEST(Pipeline, ThePrePostTaxStyleCarriesTheRothHoldingsBesideTheOtherGroups) {
    TestHousehold hh;
    // The holdings are split between both persons and two asset kinds, so the expected 35,000 =
    // 30,000 + 5,000 needs the sum over both portfolios.
    hh.husband_portfolio.equity_roth = 30000.0;
    hh.wife_portfolio.cash_roth = 5000.0;
    SimulationOptions o = test_options();
    o.subplot_mode = "pre_post_tax";
    o.show_simulated_shortfall_rate = false;
    Simulation sim(o);
    const PortfolioPlotData plot = pipeline(hh, sim).portfolio_plot_data;
    ASSERT_TRUE(plot.roth_assets.has_value());
    EXPECT_EQ((*plot.roth_assets)[0], 35000.0) << "the starting Roth holdings";
    // The three groups make up the median total of a one-path run.
    for (std::size_t y = 0; y < plot.roth_assets->size(); ++y) {
        // The tolerance grows with the total and keeps a small fixed part, so it still works for a
        // total of zero. For a total of 1,000,000 it is about 1.
        EXPECT_NEAR((*plot.pre_tax_assets)[y] + (*plot.post_tax_assets)[y] + (*plot.roth_assets)[y],
                    plot.percentiles.median()[y], 1e-6 * plot.percentiles.median()[y] + 1e-6)
            << y;
    }
}

TEST(Pipeline, OverlayLinesLeaveOutTaxesOrFundExpenses) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.overlay_tax_impacts = true;
    o.overlay_fund_expense_impacts = true;
    o.show_simulated_shortfall_rate = false;
    Simulation sim(o);
    const PortfolioPlotData plot = pipeline(hh, sim).portfolio_plot_data;
    ASSERT_TRUE(plot.median_without_taxes && plot.median_without_fund_expenses &&
                plot.median_without_taxes_or_fund_expenses);
    // Year 0 is the starting state, whatever the overlay leaves out.
    const double start = plot.percentiles.median()[0];
    EXPECT_EQ((*plot.median_without_taxes)[0], start);
    EXPECT_EQ((*plot.median_without_fund_expenses)[0], start);
    EXPECT_EQ((*plot.median_without_taxes_or_fund_expenses)[0], start);
    const double with_both = plot.percentiles.median()[10];
    // By year 10 costs have had time to build up, so leaving one out must give strictly more than
    // the median with both. Leaving out both must beat leaving out taxes alone.
    EXPECT_GT((*plot.median_without_taxes)[10], with_both);
    EXPECT_GT((*plot.median_without_fund_expenses)[10], with_both);
    EXPECT_GT((*plot.median_without_taxes_or_fund_expenses)[10], (*plot.median_without_taxes)[10]);
    // Both switches must still be on after the overlays were computed, or later runs of this
    // Simulation would leave out the costs too.
    EXPECT_TRUE(sim.calculate_income_taxes);
    EXPECT_TRUE(sim.use_fund_expenses);
}

TEST(Pipeline, SummaryResultsArePathZeroRenamed) {
    TestHousehold hh;
    SimulationOptions o = test_options();
    o.show_simulated_shortfall_rate = false;
    Simulation sim(o);
    const PipelineResult r = pipeline(hh, sim);
    const SummaryResults& s = r.summary_results;
    EXPECT_EQ(s.year, r.core.year);
    EXPECT_EQ(s.expenses, r.core.expense_amt);
    EXPECT_EQ(s.net_cash_flow, r.core.net_profit);
    // The summary names stand for fixed positions in breakdown_by_class: 0, 3 and 8 here.
    // Reordering the classes without changing the summary would put one income under the name of
    // another.
    EXPECT_EQ(s.wages, r.core.breakdown_by_class[0]);
    EXPECT_EQ(s.social_security, r.core.breakdown_by_class[3]);
    EXPECT_EQ(s.qualified_dividends, r.core.breakdown_by_class[8]);
    // The matrix is indexed by path, then year, so this is path 0 in year 5. With a single path
    // the median is that path itself.
    EXPECT_EQ(s.total_assets[5], (*r.portfolio_plot_data.raw_total_assets)(0, 5));
    EXPECT_EQ(r.portfolio_plot_data.percentiles.median()[5],
              (*r.portfolio_plot_data.raw_total_assets)(0, 5));
}

} // namespace
