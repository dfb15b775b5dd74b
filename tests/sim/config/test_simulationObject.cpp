/*
 * Checks what a Simulation makes of its options at construction: derived yields and correlations,
 * the stored downturn offset, and the errors for unsupported values. The tests start from
 * test_options(), change a few fields and construct from the result; bad input must surface as
 * std::invalid_argument. The last test instead edits a finished Simulation, because the two run
 * predicates read its current fields.
 */
#include "sim/config/simulationObject.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

// Turns the outcome of a construction into text that a table can compare. Other exception types
// are not caught here and would fail the calling test.
std::string construction_error(const SimulationOptions& options) {
    try {
        Simulation sim(options);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no error";
}

TEST(Simulation, DerivesPostTaxYieldsThatWereNotGiven) {
    SimulationOptions o = test_options();
    o.bd_mean = 0.05;
    o.cs_mean = 0.03;
    const Simulation positive(o);
    EXPECT_EQ(positive.post_tax_equity_dividend_yield, 0.015);
    EXPECT_EQ(positive.post_tax_bond_interest_yield, 0.05);
    EXPECT_EQ(positive.post_tax_cash_interest_yield, 0.03);

    // Negative means separate the two rules: the bond yield is floored at 0, while the cash yield
    // keeps its sign.
    o.bd_mean = -0.02;
    o.cs_mean = -0.01;
    const Simulation negative(o);
    EXPECT_EQ(negative.post_tax_bond_interest_yield, 0.0);
    EXPECT_EQ(negative.post_tax_cash_interest_yield, -0.01);

    // bd_mean is still -0.02, which would derive 0, so 0.07 shows that an explicit yield wins over
    // the derived one.
    o.post_tax_bond_interest_yield = 0.07;
    EXPECT_EQ(Simulation(o).post_tax_bond_interest_yield, 0.07);
}

TEST(Simulation, StoresTheWholeNonNegativePartOfTheDownturnOffset) {
    SimulationOptions o = test_options();
    for (const auto& [given, stored] :
         {std::pair{-3.0, 0}, std::pair{2.7, 2}, std::pair{-0.5, 0}, std::pair{12.0, 12}}) {
        // The fraction is dropped, not rounded (2.7 becomes 2), and negative offsets become 0.
        o.sequence_risk_start_year_offset = given;
        EXPECT_EQ(Simulation(o).sequence_risk_start_year_offset, stored) << given;
    }
    o.sequence_risk_start_year_offset = std::nan("");
    // The braces matter: as a statement, Simulation(o) would declare a new variable named o
    // instead of constructing from these options.
    EXPECT_THROW(Simulation{o}, std::invalid_argument);
}

TEST(Simulation, RejectsUnsupportedValuesWithTheFirstFailingCheck) {
    struct Case {
        const char* name;
        void (*change)(SimulationOptions&);
        const char* message;
    };
    const Case cases[] = {
        {"timing", [](SimulationOptions& o) { o.sequence_risk_timing = "Soon"; },
         "Unsupported sequence_risk_timing: Soon"},
        {"length", [](SimulationOptions& o) { o.sequence_risk_length = "long"; },
         "Unsupported sequence_risk_length: long"},
        {"depth", [](SimulationOptions& o) { o.sequence_risk_depth = "Extreme"; },
         "Unsupported sequence_risk_depth: Extreme"},
        {"plot style", [](SimulationOptions& o) { o.monte_carlo_plot_style = "Fill"; },
         "Unsupported monte_carlo_plot_style: Fill. Valid values are: "
         "['all_lines', 'fill', 'line']"},
        {"market mode",
         [](SimulationOptions& o) { o.monte_carlo_mode = "independentAnnualSampling"; },
         "Unsupported monte_carlo_mode: independentAnnualSampling. Valid values are: "
         "['pathBasedAnnualSampling', 'rollingHistoricalWindows']"},
        {"window mode", [](SimulationOptions& o) { o.historical_window_mode = "sparse"; },
         "Unsupported historical_window_mode: sparse. Valid values are: "
         "['rolling_overlapping_all']"},
        {"timing wins over plot style",
         [](SimulationOptions& o) {
             // "Fill" is rejected on its own in a case above and is assigned first here, so the
             // message depends on the constructor's order of checks, not on the order of
             // assignment.
             o.monte_carlo_plot_style = "Fill";
             o.sequence_risk_timing = "whenever";
         },
         "Unsupported sequence_risk_timing: whenever"},
        {"length wins over depth",
         [](SimulationOptions& o) {
             o.sequence_risk_depth = "extreme";
             o.sequence_risk_length = "endless";
         },
         "Unsupported sequence_risk_length: endless"},
        {"VPW real return of -100 %",
         [](SimulationOptions& o) { o.vpw_bond_real_return_pct = -100.0; },
         "The VPW real returns must be above -100 %"},
        {"constant CAPE of 0", [](SimulationOptions& o) { o.cape_constant = 0.0; },
         "cape_constant must be above 0"},
    };
    for (const Case& c : cases) {
        // Fresh options for each case keep one bad value from leaking into the next.
        SimulationOptions o = test_options();
        c.change(o);
        EXPECT_EQ(construction_error(o), c.message) << c.name;
    }
    // The control case: unchanged options construct without error, so the failures above come from
    // the changes.
    EXPECT_EQ(construction_error(test_options()), "no error");
}

TEST(Simulation, DerivesTheDefaultCorrelations) {
    const Simulation sim(test_options());
    EXPECT_TRUE(sim.user_annotation_strings.empty());
    EXPECT_EQ(sim.return_correlation_matrix(0, 3), 0.55);
    EXPECT_EQ(sim.return_correlation_matrix(1, 0), -0.2);
    EXPECT_EQ(sim.return_correlation_matrix(2, 3), 0.05);
    // Comparing with the transpose covers the mirrored entries too, so (3, 0) must equal the 0.55
    // at (0, 3).
    EXPECT_EQ(sim.return_correlation_matrix, sim.return_correlation_matrix.transpose());
}

TEST(Simulation, MultiPathAndHistoricalWindowRunsDependOnStyleRunTypeAndMode) {
    Simulation sim(test_options());
    sim.subplot_mode = "monte_carlo";
    sim.sim_type = "summary_sim";
    EXPECT_FALSE(is_multi_path_run(sim));
    sim.sim_type = "portfolio_sim";
    EXPECT_TRUE(is_multi_path_run(sim));
    EXPECT_FALSE(is_historical_window_run(sim));
    sim.monte_carlo_mode = "rollingHistoricalWindows";
    EXPECT_TRUE(is_historical_window_run(sim));
    // The run type and the market mode still ask for historical windows; changing the plot style
    // alone is enough to turn them off.
    sim.subplot_mode = "fill";
    EXPECT_FALSE(is_historical_window_run(sim));
}

} // namespace
