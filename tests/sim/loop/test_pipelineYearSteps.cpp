#include "sim/runs/simulation.h"
#include "support/household.h"
#include "support/simulationFixtures.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// The year steps a request reports cover every run of the year loop it makes, worked out here
// from the run sizes: N = 5 years, a separate shortfall run of 1000 sampled paths or of one path
// per historical window (150 table years 1876-2025, so 150 - 5 + 1 = 146 windows of 5 years),
// and one run per overlay line (a single path, or one per window in a historical request).
TEST(PipelineYearSteps, CountEveryPathOfEveryRunTheRequestMakes) {
    struct Case {
        const char* name;
        const char* sim_type;
        const char* subplot_mode;
        const char* market_mode;
        int num_sims;
        bool shortfall;
        bool tax_overlay;
        bool fee_overlay;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        // 1 path x 5 + 1000 paths x 5
        {"summary with the sampled shortfall run", "summary_sim", "fill", "pathBasedAnnualSampling",
         1000, true, false, false, 5 + 5000},
        // 1 x 5 + 146 windows x 5
        {"summary with the historical shortfall run", "summary_sim", "fill",
         "rollingHistoricalWindows", 1000, true, false, false, 5 + 730},
        // 5 + 5000 + three overlay lines (no taxes, no fees, neither) of 1 x 5 each
        {"summary with both overlays", "summary_sim", "fill", "pathBasedAnnualSampling", 1000, true,
         true, true, 5 + 5000 + 15},
        // 1 x 5 + the no-taxes line 1 x 5
        {"summary without shortfall, tax overlay only", "summary_sim", "fill",
         "pathBasedAnnualSampling", 1000, false, true, false, 5 + 5},
        // 200 x 5; the shortfall rate comes from those paths
        {"200 sampled paths", "portfolio_sim", "monte_carlo", "pathBasedAnnualSampling", 200, true,
         false, false, 1000},
        // 146 windows x 5; the fee overlay is a historical run too, one path per window: 146 x 5
        {"historical windows with the fee overlay", "portfolio_sim", "monte_carlo",
         "rollingHistoricalWindows", 200, true, false, true, 730 + 730},
        // a cash-flow request has no shortfall run
        {"cash flow", "cashflow_sim", "fill", "pathBasedAnnualSampling", 1000, true, false, false,
         5},
    };
    for (const Case& c : cases) {
        TestHousehold hh;
        SimulationOptions o = test_options();
        o.years_to_simulate = 5;
        o.sim_type = c.sim_type;
        o.subplot_mode = c.subplot_mode;
        o.monte_carlo_mode = c.market_mode;
        o.num_sims = c.num_sims;
        o.show_simulated_shortfall_rate = c.shortfall;
        o.overlay_tax_impacts = c.tax_overlay;
        o.overlay_fund_expense_impacts = c.fee_overlay;
        Simulation sim(o);
        const PipelineResult r =
            run_pipeline(hh.husband_portfolio, &hh.wife_portfolio, hh.husband, &hh.wife,
                         hh.expenses, sim, randomStream::process_stream());
        EXPECT_EQ(r.year_steps, c.expected) << c.name;
    }
}

} // namespace
