/*
 * Sends requests through run_simulation and checks what reaches the presenter, the console and the
 * disk. A request is put together from a test household and options, and the RecordingPresenter
 * keeps the calls and values it is given. sim_type picks the one result that is shown, and of the
 * four types only a summary run also returns its result. In a portfolio run the limit message
 * comes before the result.
 */
#include "sim/runs/runModes.h"
#include "support/household.h"
#include "support/recordingPresenter.h"
#include "support/simulationFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

RunRequest request_of(const TestHousehold& hh, const SimulationOptions& options) {
    return RunRequest{.household = {.husband = hh.husband,
                                    .wife = hh.wife,
                                    .husband_portfolio = hh.husband_portfolio,
                                    .wife_portfolio = hh.wife_portfolio},
                      .expenses = hh.expenses,
                      .sim_config = Simulation(options)};
}

// For tests that do not look at the request afterwards. The returned value is empty unless a
// summary was run.
std::optional<SummaryResults> request(const TestHousehold& hh, const SimulationOptions& options,
                                      ResultsPresenter& presenter) {
    return run_simulation(request_of(hh, options), presenter);
}

TEST(RunModes, EachRunTypeShowsItsResult) {
    struct Case {
        const char* type;
        const char* shown;
    };
    for (const Case c :
         {Case{"portfolio_sim", "portfolio"}, Case{"cashflow_sim", "cashflow"},
          Case{"operating_balance_sim", "operating_balance"}, Case{"summary_sim", "summary"}}) {
        TestHousehold hh;
        RecordingPresenter presenter;
        SimulationOptions o = test_options();
        o.sim_type = c.type;
        o.show_simulated_shortfall_rate = false;
        const auto summary = request(hh, o, presenter);
        // The whole list is compared, so an extra call, such as a limit message, fails just as a
        // wrong one does.
        EXPECT_EQ(presenter.calls, std::vector<std::string>{c.shown}) << c.type;
        EXPECT_EQ(summary.has_value(), std::string(c.type) == "summary_sim") << c.type;
    }
}

// An unknown type is not treated as an error: nothing is thrown, nothing is shown and the result
// is empty.
TEST(RunModes, UnknownRunTypeRunsNothing) {
    TestHousehold hh;
    RecordingPresenter presenter;
    SimulationOptions o = test_options();
    o.sim_type = "forecast_sim";
    EXPECT_FALSE(request(hh, o, presenter).has_value());
    EXPECT_TRUE(presenter.calls.empty());
}

// The limit of 100,000 is inclusive and is held against the number asked for, not the number run:
// a fill request for 200,000 runs one path and still shows the message.
TEST(RunModes, PortfolioRequestsAreCappedAtOneHundredThousandPaths) {
    struct Case {
        const char* name;
        const char* style;
        int asked;
        std::size_t simulated; // paths the run simulates
        bool limited;          // the "Simulation Limit" box is shown
    };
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
        o.show_simulated_shortfall_rate = false;
        o.years_to_simulate = 1;
        // Kept in a variable so that its num_sims can be read after the run: the cap must not be
        // written back to the caller's request.
        const RunRequest asked_request = request_of(hh, o);
        run_simulation(asked_request, presenter);
        EXPECT_EQ(presenter.recorded_paths, c.simulated);
        EXPECT_EQ(asked_request.sim_config.num_sims, c.asked) << "the request is left as it was";
        if (c.limited) {
            EXPECT_EQ(presenter.information,
                      std::vector<std::string>{
                          "Simulation Limit: Number of simulations limited to 100000."});
            EXPECT_EQ(presenter.calls.front(), "information");
        } else {
            EXPECT_TRUE(presenter.information.empty());
        }
    }
}

// Entry i is the sum of entries 0 to i: 0, then 0 + 10 = 10, 10 - 5 = 5 and 5 + 20 = 25, so a loss
// lowers the balance.
TEST(RunModes, OperatingBalanceSumsNetProfit) {
    EXPECT_EQ(operating_balance({0.0, 10.0, -5.0, 20.0}),
              (std::vector<double>{0.0, 10.0, 5.0, 25.0}));

    TestHousehold hh;
    RecordingPresenter presenter;
    SimulationOptions o = test_options();
    o.sim_type = "operating_balance_sim";
    o.show_simulated_shortfall_rate = false;
    request(hh, o, presenter);
    // The 31 entries are the start and 30 years. The start has no profit yet, so the balance
    // begins at 0 while the portfolio already has its holdings.
    ASSERT_EQ(presenter.operating_balance.size(), 31u);
    EXPECT_EQ(presenter.operating_balance[0], 0.0);
    EXPECT_EQ(presenter.portfolio_value[0], 104000.0);
}

TEST(RunModes, NoFilesAndNoConsoleLinesWithoutCsvOutput) {
    TestHousehold hh;
    RecordingPresenter presenter;
    SimulationOptions o = test_options();
    o.show_simulated_shortfall_rate = false;
    o.csv_output_dir = (std::filesystem::temp_directory_path() / "pelmora-no-csv").string();
    // A folder left behind by an earlier run would make the last check fail.
    std::filesystem::remove_all(*o.csv_output_dir);
    for (const char* type :
         {"portfolio_sim", "cashflow_sim", "operating_balance_sim", "summary_sim"}) {
        o.sim_type = type;
        // googletest allows one stdout capture at a time, so each pass must fetch its output
        // before the next pass starts another.
        testing::internal::CaptureStdout();
        request(hh, o, presenter);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << type;
    }
    EXPECT_FALSE(std::filesystem::exists(*o.csv_output_dir));
}

TEST(RunModes, CsvOutputWritesTheRunsFileAfterShowingItAndSaysWhere) {
    const auto folder = std::filesystem::temp_directory_path() / "pelmora-run-csv";
    // With the folder gone, the first case also shows that the run creates it.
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
        o.show_simulated_shortfall_rate = false;
        o.output_csv = "Output";
        o.csv_output_dir = folder.string();
        testing::internal::CaptureStdout();
        request(hh, o, presenter);
        const std::string path = (folder / c.file).string();
        // The run must print this one line and nothing else, ending with the full path of the
        // file.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line + path + "\n") << c.type;
        EXPECT_TRUE(std::filesystem::exists(path)) << c.type;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
