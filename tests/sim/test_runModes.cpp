/*
 * Runs whole simulation requests and checks what they leave behind: calls recorded by the
 * presenter, the returned summary, console text and CSV files. A test fills in the options, with
 * the RecordingPresenter as root, before building the Simulation from them, and then passes
 * household and Simulation to request(). The sim_type string selects the kind of run, so most
 * tests loop over the four known strings.
 */
#include "sim/runModes.h"
#include "support/household.h"
#include "support/recordingPresenter.h"
#include "support/simulationFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Hands over both spouses, so these runs are for a couple. The optional holds a value only for
// summary_sim; tests that look at the presenter or the console ignore it.
std::optional<SummaryResults> request(TestHousehold& hh, Simulation& sim) {
    return run_simulation(hh.husband_portfolio, &hh.wife_portfolio, hh.husband, &hh.wife,
                          hh.expenses, sim);
}

TEST(RunModes, EachRunTypeShowsItsResult) {
    struct Case {
        const char* type;
        const char* shown;
    };
    for (const Case c : {Case{"portfolio_sim", "portfolio"}, Case{"cashflow_sim", "cashflow"},
                         Case{"operating_balance_sim", "operating_balance"},
                         Case{"summary_sim", "summary:Simulation Summary"}}) {
        TestHousehold hh;
        RecordingPresenter presenter;
        SimulationOptions o = test_options();
        o.sim_type = c.type;
        o.root = &presenter;
        o.show_simulated_shortfall_rate = false;
        Simulation sim(o);
        const auto summary = request(hh, sim);
        // Comparing the whole vector makes an extra or repeated presenter call fail just as a
        // missing one does.
        EXPECT_EQ(presenter.calls, std::vector<std::string>{c.shown}) << c.type;
        EXPECT_EQ(summary.has_value(), std::string(c.type) == "summary_sim") << c.type;
    }
}

TEST(RunModes, UnknownRunTypeRunsNothing) {
    TestHousehold hh;
    RecordingPresenter presenter;
    SimulationOptions o = test_options();
    // A string that matches none of the four run types must give an empty result and no presenter
    // call, not an exception.
    o.sim_type = "forecast_sim";
    o.root = &presenter;
    Simulation sim(o);
    EXPECT_FALSE(request(hh, sim).has_value());
    EXPECT_TRUE(presenter.calls.empty());
}

TEST(RunModes, PortfolioRequestsAreCappedAtOneHundredThousandPaths) {
    struct Case {
        const char* name;
        const char* style;
        int asked;
        std::size_t simulated; // paths the run simulates
        bool limited;          // the "Simulation Limit" box is shown
    };
    // The asked count and the simulated count are separate: asking for 200000 in "fill" style
    // still lowers num_sims to 100000 and shows the box, though a single path is run.
    const Case cases[] = {
        {"a sampled request beyond the cap runs the cap", "monte_carlo", 150000, 100000, true},
        {"a sampled request at the cap runs it", "monte_carlo", 100000, 100000, false},
        {"a single-path request is capped too, and runs one path", "fill", 200000, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHousehold hh;
        RecordingPresenter presenter;
        SimulationOptions o = test_options();
        o.sim_type = "portfolio_sim";
        o.subplot_mode = c.style;
        o.num_sims = c.asked;
        o.root = &presenter;
        o.show_simulated_shortfall_rate = false;
        // Two of the cases simulate 100,000 paths, and each further year would multiply that work.
        o.years_to_simulate = 1;
        Simulation sim(o);
        request(hh, sim);
        // The run writes the capped count back into the Simulation it was given, so 150000 reads
        // as 100000 afterwards.
        EXPECT_EQ(sim.num_sims, 100000);
        EXPECT_EQ(presenter.recorded_paths, c.simulated);
        if (c.limited) {
            EXPECT_EQ(presenter.information,
                      std::vector<std::string>{
                          "Simulation Limit: Number of simulations limited to 100000."});
            // The limit has to be announced before any result is shown.
            EXPECT_EQ(presenter.calls.front(), "information");
        } else {
            EXPECT_TRUE(presenter.information.empty());
        }
    }
}

TEST(RunModes, OperatingBalanceSumsNetProfit) {
    // A running sum of the same length as its input: 0, then 0 + 10 = 10, 10 - 5 = 5, 5 + 20 = 25.
    EXPECT_EQ(operating_balance({0.0, 10.0, -5.0, 20.0}),
              (std::vector<double>{0.0, 10.0, 5.0, 25.0}));

    TestHousehold hh;
    RecordingPresenter presenter;
    SimulationOptions o = test_options();
    o.sim_type = "operating_balance_sim";
    o.root = &presenter;
    o.show_simulated_shortfall_rate = false;
    Simulation sim(o);
    request(hh, sim);
    // The starting column plus 30 simulated years; the assertion stops the test here because the
    // lines below index into the series.
    ASSERT_EQ(presenter.operating_balance.size(), 31u);
    EXPECT_EQ(presenter.operating_balance[0], 0.0);
    EXPECT_EQ(presenter.portfolio_value[0], 104000.0);
}

TEST(RunModes, NoFilesAndNoConsoleLinesWithoutCsvOutput) {
    TestHousehold hh;
    RecordingPresenter presenter;
    SimulationOptions o = test_options();
    o.root = &presenter;
    o.show_simulated_shortfall_rate = false;
    o.csv_output_dir = (std::filesystem::temp_directory_path() / "pelmora-no-csv").string();
    // A folder left by an earlier run would make the final existence check fail.
    std::filesystem::remove_all(*o.csv_output_dir);
    for (const char* type :
         {"portfolio_sim", "cashflow_sim", "operating_balance_sim", "summary_sim"}) {
        o.sim_type = type;
        Simulation sim(o);
        // Capturing begins after the Simulation is built, so only output of the request itself
        // counts.
        testing::internal::CaptureStdout();
        request(hh, sim);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << type;
    }
    EXPECT_FALSE(std::filesystem::exists(*o.csv_output_dir));
}

TEST(RunModes, CsvOutputWritesTheRunsFileAfterShowingItAndSaysWhere) {
    const auto folder = std::filesystem::temp_directory_path() / "pelmora-run-csv";
    // Starting without the folder means the first case also proves that the run creates it; later
    // cases find it in place.
    std::filesystem::remove_all(folder);
    struct Case {
        const char* type;
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"portfolio_sim", "portfolio_simulation.csv", "Portfolio simulation results written to: "},
        {"cashflow_sim", "income_simulation.csv", "Income simulation results written to: "},
        {"operating_balance_sim", "operating_balance_simulation.csv",
         "Operating balance simulation results written to: "},
        {"summary_sim", "summary_simulation.csv", "Simulation results written to: "},
    };
    for (const Case& c : cases) {
        TestHousehold hh;
        RecordingPresenter presenter;
        SimulationOptions o = test_options();
        o.sim_type = c.type;
        o.root = &presenter;
        o.show_simulated_shortfall_rate = false;
        o.output_csv = "Output";
        o.csv_output_dir = folder.string();
        Simulation sim(o);
        testing::internal::CaptureStdout();
        request(hh, sim);
        const std::string path = (folder / c.file).string();
        // The captured text must be exactly one line, made of the lead-in, the full path and a
        // newline, so any other console output fails the case.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line + path + "\n") << c.type;
        EXPECT_TRUE(std::filesystem::exists(path)) << c.type;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
