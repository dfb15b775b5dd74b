/*
 * Runs the command line in-process through `cli`, which takes the arguments and hands back a
 * status, standard output and standard error, and compares these with fixed expectations. Inputs
 * are small JSON or CSV texts that the `CliFiles` fixture writes to a scratch folder, or the
 * shipped example households; the JSON output is parsed and checked by key. The tests rely on
 * status 0 for a run that succeeded, 1 for a simulation that failed and 2 for refused arguments or
 * input files. Many figures hang together: a history of 1876 to 2025, a horizon of 30 years and a
 * first simulated year of 2027. `PELMORA_CLI_CHARTS` decides at compile time whether the chart
 * tests are built or the single test that `--png` is refused.
 */
#include "cli/cliRunner.h"
#ifdef PELMORA_CLI_CHARTS
#include "cli/cliCharts.h"
#endif
#include "support/applicationStateFixtures.h"
#include "support/cliRun.h"
#include "support/pngSize.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder for input and output files, removed afterwards.
class CliFiles : public testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's files.
    // Within one process the tests share this path, one after the other, so each must start from
    // an empty folder.
    fs::path folder = fs::temp_directory_path() / ("pelmora-cli-" + std::to_string(getpid()));
    void SetUp() override {
        // A folder left by a process that died with the same id would still hold old output, and
        // checks such as `fs::exists` on a CSV file could then pass without the run having written
        // anything. Removing a folder that isn't there is no error.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // GoogleTest calls this after a failed ASSERT in the test body too, so an early exit from a
    // test still clears the folder.
    void TearDown() override { fs::remove_all(folder); }

    // Returns the full path, ready to be used as an argument. A second call with the same name
    // replaces the file, which the loops below use to feed one `state.json` after another to the
    // command.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement. A
        // named stream still open when the command reads the file could leave part of the text in
        // its buffer.
        std::ofstream(path) << text;
        return path.string();
    }
};

// The source folder is compiled in as a string, so the shipped examples are found whatever the
// working directory of the test is.
fs::path example(const char* name) {
    return fs::path(PELMORA_SOURCE_DIR) / "exampleFiles" / name;
}

TEST(Cli, BadArgumentsAreRejectedWithStatusTwoAndAHint) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Options are matched by meaning, not spelling: `-h` followed by `--help` counts as the same
    // option given twice. `1966x` checks that a number with trailing characters is refused rather
    // than read as 1966. In the last two cases `--ledger 3` is well formed but the run has a
    // single path, and the advice depends on the run type: cashflow is sent to `--run windows`,
    // the default run to the `subplot_mode` setting.
    const Case cases[] = {
        {{"--run", "forecast"},
         "error: --run must be portfolio, cashflow, summary, operating_balance or windows, got "
         "'forecast'"},
        {{"--seed", "-4"}, "error: --seed needs a whole number"},
        {{"--seed"}, "error: --seed needs a value"},
        {{"--colour"}, "error: unknown argument '--colour'"},
        // No option is given twice, whatever the second value.
        {{"--seed", "1", "--seed", "2"}, "error: --seed is given more than once\n"},
        {{"--state", "a.json", "--state", "b.json"}, "error: --state is given more than once\n"},
        {{"--run", "summary", "--json", "--run", "summary"},
         "error: --run is given more than once\n"},
        {{"--json", "--json"}, "error: --json is given more than once\n"},
        {{"-h", "--help"}, "error: --help is given more than once\n"},
        {{"--csv-dir", ""}, "error: --csv-dir needs a path, got an empty one\n"},
        {{"--ledger", "0"}, "error: --ledger must be a start year or a path number from 1"},
        {{"--ledger", "1966x"}, "error: --ledger must be a start year or a path number from 1"},
        {{"--run", "cashflow", "--ledger", "3"},
         "error: --ledger follows one path of a multi-path run: use it with --run windows"},
        {{"--ledger", "3"},
         "error: --ledger PATH_NUMBER follows one path of a multi-path run; set "
         "simulation_controls.subplot_mode to \"monte_carlo\""},
    };
    for (const Case& c : cases) {
        // The last argument is the help command that the hint should name. Cases for the sweep
        // command further down pass its own help instead.
        expect_usage_error(cli(c.args), c.message, "pelmora-cli --help");
    }
}

TEST(Cli, HelpAndVersionAnswerWithoutRunning) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out_prefix; // the whole of standard output when `whole` is set
        bool whole;
    };
    const std::string version_line = std::string("pelmora-cli ") + PELMORA_PROJECT_VERSION + "\n";
    // Parsing goes on after `--version`, so a bad argument behind it still wins: the last case
    // expects status 2 and, with an empty text compared as a whole, nothing on standard output.
    // Help is compared by its beginning only, so that its option list can grow without touching
    // this table.
    const Case cases[] = {
        {"help", {"--help"}, 0, "usage: pelmora-cli [--scenario FILE]", false},
        {"short help", {"-h"}, 0, "usage: pelmora-cli [--scenario FILE]", false},
        {"help after a run type", {"--run", "summary", "--help"}, 0, "usage: pelmora-cli", false},
        {"version", {"--version"}, 0, version_line, true},
        {"version with json", {"--json", "--version"}, 0, version_line, true},
        {"version with a bad argument", {"--version", "--colour"}, 2, "", true},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.name;
        if (c.whole) {
            EXPECT_EQ(run.out, c.out_prefix) << c.name;
        } else {
            // `rfind` with position 0 can match only at the very start, so this is a "starts with"
            // test that doesn't search the rest of the text. The same idiom is used on error
            // messages throughout.
            EXPECT_EQ(run.out.rfind(c.out_prefix, 0), 0u) << c.name << ": " << run.out;
            EXPECT_NE(run.out.find("  --version "), std::string::npos) << c.name;
            // A run's text summary begins with `Run:`, so its absence shows that help after `--run
            // summary` did not go on to simulate.
            EXPECT_EQ(run.out.find("Run:"), std::string::npos) << c.name << " ran a simulation";
        }
        if (c.status == 0) {
            EXPECT_EQ(run.err, "") << c.name;
        } else {
            // Reached only by the case with status 2, which is why the expected message can be
            // fixed here instead of being a field of the table.
            EXPECT_EQ(run.err.rfind("error: unknown argument '--colour'", 0), 0u) << run.err;
        }
    }
}

// The README shows the usage of each command as its help prints it, as a code block.
TEST(Cli, ReadmeShowsTheUsageAsTheHelpPrintsIt) {
    std::ostringstream text;
    text << std::ifstream(fs::path(PELMORA_SOURCE_DIR) / "README.md").rdbuf();
    const std::string readme = text.str();
    // A README that can't be opened leaves the text empty. Stopping here reports that cause once,
    // rather than as three usage blocks that were not found.
    ASSERT_FALSE(readme.empty());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"sweep", "--help"},
          std::vector<std::string>{"report", "--help"}}) {
        const CliRun run = cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The usage is the part of the help before its first blank line. Should a help text have
        // no blank line, `find` gives `npos` and `substr` takes the whole text.
        std::istringstream usage(run.out.substr(0, run.out.find("\n\n")));
        // The leading newline makes the block start on a line of its own, and the one added in the
        // search below demands a blank line right after it. A README with an extra usage line at
        // the end therefore fails, as does one with a different indent than four spaces.
        std::string block = "\n";
        for (std::string line; std::getline(usage, line);) {
            block += "    " + line + "\n";
        }
        EXPECT_NE(readme.find(block + "\n"), std::string::npos) << block;
    }
}

TEST_F(CliFiles, StateFilesAreCheckedAsAWhole) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The refused value is echoed in the form of its key: -5 for `floor_pct` comes back as -5.0,
    // while -5 for `num_sims` stays -5. Limits are probed at the edge where that matters, such as
    // 201 years against a maximum of 200, or exactly -100 where the value must be above -100. The
    // last case needs the `json` delimiter because `(VPW)"` contains the two characters that would
    // end a plain raw string.
    const Case cases[] = {
        {R"({"simulation_controls": {"subplot_mode": "fill", "bogus": 1}})",
         "Unknown simulation_controls key: bogus"},
        {R"({"market": {"eq_mean": "high"}})", "eq_mean"},
        {R"({"mode": "Expert"})", "mode must be \"Basic\" or \"Advanced\""},
        {R"({"weather": {}})", "unknown state key: weather"},
        {R"([1, 2])", "the state file must hold a JSON object"},
        {R"({"simulation_settings": )", "as JSON"},
        // What the editors refuse is refused here too, rather than run as something else.
        {R"({"simulation_controls": {"retirement_withdraw_mode": "Percentage+Inflation"}})",
         "simulation_controls key retirement_withdraw_mode: \"Percentage+Inflation\" is not "
         "accepted; expected one of \"Off\", \"Percentage\", \"Percentage + Inflation\""},
        {R"({"simulation_controls": {"subplot_mode": "bogus"}})",
         "simulation_controls key subplot_mode: \"bogus\" is not accepted"},
        {R"({"simulation_controls": {"retirement_withdraw_mode": "Floor and Ceiling",
                                     "floor_pct": -5}})",
         "simulation_controls key floor_pct: -5.0 is not accepted; expected a number of 0 or "
         "more"},
        {R"({"simulation_settings": {"num_sims": -5}})",
         "simulation_settings key num_sims: -5 is not accepted; expected a whole number of 1 or "
         "more"},
        {R"({"market": {"eq_std": -5}})",
         "market key eq_std: -5.0 is not accepted; expected a number of 0 or more"},
        // What a run would refuse is refused when the file is read, naming the key.
        {R"({"market": {"inflation": -150}})",
         "market key inflation: -150.0 is not accepted; expected a number above -100"},
        {R"({"simulation_settings": {"years_to_simulate": 201}})",
         "simulation_settings key years_to_simulate: 201 is not accepted; expected a whole number "
         "of at most 200"},
        {R"({"simulation_settings": {"fund_expense": 150}})",
         "simulation_settings key fund_expense: 150.0 is not accepted; expected a number of at "
         "most 100 while use_fund_expenses is on"},
        {R"json({"simulation_controls": {"retirement_withdraw_mode": "Variable Percentage (VPW)",
                                     "vpw_bond_real_return_pct": -100}})json",
         "simulation_controls key vpw_bond_real_return_pct: -100.0 is not accepted; expected a "
         "number above -100"},
    };
    for (const Case& c : cases) {
        const std::string path = write("state.json", c.text);
        const CliRun run = cli({"--state", path});
        EXPECT_EQ(run.status, 2) << c.text;
        EXPECT_EQ(run.out, "") << c.text;
        // Searched for anywhere in the text, as the cases give only the part of the message that
        // tells them apart, down to a bare key name or `as JSON`.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A file's fault is no fault of the arguments: no hint at the help follows.
        EXPECT_EQ(run.err.find("Try '"), std::string::npos) << run.err;
    }
}

TEST_F(CliFiles, JsonHoldsEverySeriesAndOnePathPerHistoricalWindow) {
    const std::string state =
        write("state.json", R"({"simulation_controls": {"subplot_mode": "monte_carlo"}})");
    const CliRun run = cli({"--state", state, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["run"], "portfolio");
    // The history holds 150 years and the horizon is 30, which gives 150 - 30 + 1 = 121 windows:
    // the first is 1876 to 1905, the last 1996 to 2025. The year list has 31 entries because it
    // includes the starting point before the 30 simulated years.
    EXPECT_EQ(json["paths"], 121);
    EXPECT_EQ(json["years_list"].size(), 31u);
    EXPECT_EQ(json["percentiles"].size(), 11u);
    EXPECT_EQ(json["summary_results"].size(), 30u);
    EXPECT_EQ(json["core_path0"]["breakdown_by_class"].size(), 9u);
    // An exact number of keys makes the test fail when a series is added to or dropped from the
    // output, so this figure has to change together with the JSON format.
    EXPECT_EQ(json["core_path0"].size(), 37u);
    // Must stop the test on failure: indexing a constant JSON array past its end, as entry 120
    // would be, is undefined behaviour in nlohmann::json and not a reported error.
    ASSERT_EQ(json["paths_detail"].size(), 121u);
    EXPECT_EQ(json["paths_detail"][0]["historical_window_start_year"], 1876);
    EXPECT_EQ(json["paths_detail"][120]["historical_window_end_year"], 2025);
}

TEST_F(CliFiles, PathsDetailTellsWhichWindowsRanShort) {
    // One person with 100,000 of cash after tax and nothing else, one year per window of a
    // four-year history in which cash earns 0, 0, -100 % and +50 %. Cash pays no interest on
    // top (a cash mean of 0) and there are no fees, so the windows end at 100,000, 100,000, 0
    // and 150,000: only the third runs short, and one of four is a rate of 25 %.
    const std::string history = write("returns.csv", "year,equity,bonds,cash,real_estate\n"
                                                     "2000,0,0,0,0\n2001,0,0,0,0\n"
                                                     "2002,0,0,-100,0\n2003,0,0,50,0\n");
    // Inflation of 0 throughout keeps real and nominal amounts equal, so the expected end values
    // hold without any conversion.
    const std::string inflation =
        write("inflation.csv", "year,inflation\n2000,0\n2001,0\n2002,0\n2003,0\n");
    nlohmann::json household = nlohmann::json::parse(std::ifstream(example("default_couple.json")));
    // Starts from a complete household and clears its top-level numbers, so that no income,
    // holding or fee disturbs the sum. Ages and retirement settings are kept, as 0 would mean
    // something else there. The explicit values have to follow the loop, which would otherwise
    // reset them to 0 as well.
    for (auto& [key, value] : household.items()) {
        if (value.is_number() && key.find("AGE") == std::string::npos &&
            key.find("RETIRE") == std::string::npos) {
            value = 0.0;
        }
    }
    household["DEFAULT_CASH_POST_H"] = 100000.0;
    household["DEFAULT_ENABLE_SECOND_PERSON"] = 0;
    household["DEFAULT_YEARS"] = 1;
    // The number of paths does not come from here: four years of history and a horizon of one year
    // give 4 - 1 + 1 = 4 windows, and the run must report 4 paths despite the 1000 asked for.
    household["DEFAULT_SIMULATIONS"] = 1000;
    household["EXPENSES"] = nlohmann::json::array();
    const std::string scenario = write("household.json", household.dump());
    const std::string state = write("state.json",
                                    nlohmann::json{
                                        {"market", {{"cs_mean", 0.0}}},
                                        {"simulation_controls",
                                         {{"subplot_mode", "monte_carlo"},
                                          {"historical_asset_returns_file", history},
                                          {"historical_inflation_file", inflation}}},
                                    }
                                        .dump());

    const CliRun run = cli({"--scenario", scenario, "--state", state, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    // The loop below indexes four entries of a constant array, so a different count has to end the
    // test before it.
    ASSERT_EQ(json["paths"], 4);
    const bool failed[] = {false, false, true, false};
    const double final_assets[] = {100000.0, 100000.0, 0.0, 150000.0};
    for (std::size_t s = 0; s < 4; ++s) {
        const nlohmann::json& path = json["paths_detail"][s];
        EXPECT_EQ(path["historical_window_start_year"], 2000 + static_cast<int>(s));
        EXPECT_EQ(path["failed"], failed[s]) << "window " << s;
        EXPECT_DOUBLE_EQ(path["final_total_assets"].get<double>(), final_assets[s]) << s;
    }
    EXPECT_DOUBLE_EQ(json["simulated_shortfall_rate"].get<double>(), 25.0);
    // The third window empties its cash in its first year, 2027 of the simulation.
    EXPECT_EQ(json["paths_detail"][2]["first_shortfall_year"], 2027);
    EXPECT_EQ(json["paths_detail"][2]["lowest_total_assets_year"], 2027);
    // A path that never runs short carries the key with a null value, so a reader can tell "no
    // shortfall" from a year.
    EXPECT_TRUE(json["paths_detail"][3]["first_shortfall_year"].is_null());

    // The windows run reports the same windows, one by one.
    const CliRun windows =
        cli({"--scenario", scenario, "--state", state, "--run", "windows", "--json"});
    ASSERT_EQ(windows.status, 0) << windows.err;
    const nlohmann::json by_window = nlohmann::json::parse(windows.out);
    EXPECT_EQ(by_window["run"], "windows");
    // The complement of the shortfall rate above: one failed window of four leaves 100 - 25 = 75.
    EXPECT_DOUBLE_EQ(by_window["success_rate"].get<double>(), 75.0);
    ASSERT_EQ(by_window["windows"].size(), 4U);
    for (std::size_t s = 0; s < 4; ++s) {
        const nlohmann::json& window = by_window["windows"][s];
        EXPECT_EQ(window["start_year"], 2000 + static_cast<int>(s));
        EXPECT_EQ(window["end_year"], 2000 + static_cast<int>(s));
        EXPECT_EQ(window["failed"], failed[s]);
        // Compared as JSON values and so without tolerance: both run types must arrive at the
        // identical number for the same window, not just at a close one.
        EXPECT_EQ(window["final_total_assets"], json["paths_detail"][s]["final_total_assets"]);
    }
    // The windows run also gives the shortfall as a year of the history. The third window starts
    // in 2002 and fails in its first year, so the history year is 2002 where the simulated
    // calendar says 2027.
    EXPECT_EQ(by_window["windows"][2]["first_shortfall_history_year"], 2002);
}

TEST_F(CliFiles, WindowsRunAgreesWithThePortfolioRunAndNamesTheWorstStartYears) {
    const std::string state =
        write("state.json", R"({"simulation_controls": {"subplot_mode": "monte_carlo"}})");
    const CliRun portfolio = cli({"--state", state, "--json"});
    // Needs no state file: the windows run goes through the historical windows by itself, while
    // the portfolio run above does so only with `subplot_mode` set to `monte_carlo`. Both use the
    // default household, which is what makes them comparable.
    const CliRun windows = cli({"--run", "windows", "--json", "--csv-dir", folder.string()});
    ASSERT_EQ(portfolio.status, 0) << portfolio.err;
    ASSERT_EQ(windows.status, 0) << windows.err;
    const nlohmann::json paths = nlohmann::json::parse(portfolio.out);
    const nlohmann::json json = nlohmann::json::parse(windows.out);
    ASSERT_EQ(json["windows"].size(), 121U);
    int failed = 0;
    for (std::size_t s = 0; s < 121; ++s) {
        const nlohmann::json& window = json["windows"][s];
        failed += window["failed"].get<bool>() ? 1 : 0;
        EXPECT_EQ(window["start_year"], 1876 + static_cast<int>(s));
        // The end year is included in the window, so 30 years from 1876 end in 1905, which is 29
        // later.
        EXPECT_EQ(window["end_year"], 1905 + static_cast<int>(s));
        EXPECT_EQ(window["final_total_assets"], paths["paths_detail"][s]["final_total_assets"]);
        EXPECT_LE(window["lowest_total_assets"].get<double>(),
                  window["final_total_assets"].get<double>());
    }
    // Turns the rate back into a count: one failed window would be a rate of 100 / 121, about
    // 0.826 %, and times 121 / 100 that is 1 again. The small tolerance only absorbs
    // floating-point rounding.
    EXPECT_NEAR(failed, paths["simulated_shortfall_rate"].get<double>() * 121 / 100, 1e-9);
    EXPECT_DOUBLE_EQ(json["success_rate"].get<double>(),
                     100.0 - paths["simulated_shortfall_rate"].get<double>());
    EXPECT_TRUE(fs::exists(folder / "historical_windows.csv"));

    const CliRun text = cli({"--run", "windows"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text form has to agree with the failures counted from the JSON of the earlier run, so
    // the expected sentence is built from that count instead of a fixed number.
    EXPECT_NE(text.out.find(std::to_string(121 - failed) +
                            " of 121 start years lasted the whole horizon"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Worst start years:\n  1966: ran short"), std::string::npos)
        << text.out;
}

// Every ledger row adds up to a cent, and its last year ends where the path ended in the run: in
// the run's plot mode (real here, the default), the nominal end divided by the price index.
void expect_ledger_of(const nlohmann::json& ledger, const nlohmann::json& path, int years) {
    // A failed ASSERT leaves only this function, and the calling test carries on with its next
    // statement. It protects the access to the first row just below.
    ASSERT_EQ(ledger.size(), static_cast<std::size_t>(years));
    EXPECT_EQ(ledger[0]["calendar_year"], 2027);
    double real_taxes = 0.0;
    for (const nlohmann::json& row : ledger) {
        const auto at = [&row](const char* key) { return row[key].get<double>(); };
        // Opening balance plus deposits and returns, less withdrawals and fund expenses, must give
        // the closing balance. The tolerance of 0.005 is half a cent, which means equal once
        // rounded to cents.
        EXPECT_NEAR(at("liquid_end"),
                    at("liquid_start") + at("deposits") - at("withdrawals") +
                        at("investment_returns") - at("fund_expenses"),
                    0.005)
            << row["calendar_year"];
        // Each year's tax is divided by that year's own price index before it is added. Dividing
        // the nominal sum by the last index instead would understate the early years when prices
        // rise, and would not match the path's real total.
        real_taxes += at("taxes") / at("price_index");
    }
    const nlohmann::json& last = ledger.back();
    EXPECT_NEAR(last["total_assets_end"].get<double>() / last["price_index"].get<double>(),
                path["final_total_assets"].get<double>(), 1e-6);
    // The total is compared only where the path reports one, so the helper serves the entries of
    // both the windows run and `paths_detail`.
    if (path.contains("total_taxes")) {
        EXPECT_NEAR(real_taxes, path["total_taxes"].get<double>(), 1e-6);
    }
}

TEST_F(CliFiles, LedgerTellsOnePathYearByYear) {
    const CliRun windows =
        cli({"--run", "windows", "--ledger", "1966", "--json", "--csv-dir", folder.string()});
    ASSERT_EQ(windows.status, 0) << windows.err;
    const nlohmann::json json = nlohmann::json::parse(windows.out);
    // Windows are listed by start year from 1876 on, so 1966 is at index 90. The ledger path
    // reported below counts from 1, which makes the same window number 91: a start year given to
    // `--ledger` is translated into a path number.
    const nlohmann::json& window = json["windows"][1966 - 1876];
    EXPECT_EQ(window["start_year"], 1966);
    EXPECT_GT(window["total_taxes"].get<double>(), 0.0);
    EXPECT_EQ(json["ledger_path"], 1966 - 1876 + 1);
    expect_ledger_of(json["ledger"], window, 30);
    // 1966 is the window the default plan runs short in first; its ledger shows the year.
    ASSERT_TRUE(window["first_shortfall_year"].is_number());
    // Row 0 of the ledger is 2027, so the distance from 2027 is the row of the shortfall year. It
    // must be above 0 because the row before it is read as well, to show that assets were still
    // positive one year earlier.
    const int short_row = window["first_shortfall_year"].get<int>() - 2027;
    ASSERT_GT(short_row, 0);
    EXPECT_EQ(json["ledger"][short_row]["calendar_year"], window["first_shortfall_year"]);
    EXPECT_LE(json["ledger"][short_row]["total_assets_end"].get<double>(), 0.0);
    EXPECT_GT(json["ledger"][short_row - 1]["total_assets_end"].get<double>(), 0.0);
    std::ifstream csv(folder / "ledger.csv");
    std::string header;
    std::getline(csv, header);
    // Only the first columns are fixed, so columns further to the right can change without
    // breaking this test. With the header already read, the count that follows covers data rows
    // alone, one for each of the 30 years.
    EXPECT_EQ(header.rfind("calendar_year,age,spouse_age,equity_return,", 0), 0U) << header;
    int lines = 0;
    for (std::string line; std::getline(csv, line);) {
        ++lines;
    }
    EXPECT_EQ(lines, 30);

    const std::string sampled = write("state.json", R"({"simulation_controls":
        {"subplot_mode": "monte_carlo", "monte_carlo_mode": "pathBasedAnnualSampling"},
        "simulation_settings": {"num_sims": 300}})");
    // With a seed, and without one: the path is replayed from the stream as the run found it.
    struct Sampled {
        int path;
        bool seeded;
    };
    // Paths 1, 2 and 300 cover the first path, one that has another drawn before it, and the last.
    // In the unseeded case the draws differ from one invocation to the next, yet the ledger must
    // still match `paths_detail`, since both come from the same invocation.
    for (const Sampled c :
         {Sampled{1, true}, Sampled{2, true}, Sampled{300, true}, Sampled{2, false}}) {
        SCOPED_TRACE(std::to_string(c.path) + (c.seeded ? ", seeded" : ""));
        std::vector<std::string> args = {"--state", sampled, "--ledger", std::to_string(c.path),
                                         "--json"};
        if (c.seeded) {
            args.insert(args.end(), {"--seed", "9"});
        }
        const CliRun run = cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json paths = nlohmann::json::parse(run.out);
        EXPECT_EQ(paths["ledger_path"], c.path);
        // `--ledger` counts paths from 1 and the JSON array from 0. The ledger's last year is held
        // against the end value that the run itself reported for that path.
        expect_ledger_of(paths["ledger"], paths["paths_detail"][c.path - 1], 30);
    }
    const CliRun text = cli({"--run", "windows", "--ledger", "1982"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Ledger of the window 1982 to 2011 (nominal dollars):\n"
                            "  Year  Age  Equities Inflation       Expenses    Withdrawals"),
              std::string::npos)
        << text.out;

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The same option is read in two ways here: as a start year in the windows run and as a path
    // number in a sampled one. The last possible start is 1996, as 30 years from there end in
    // 2025, the last year of the history. 301 is one more than the 300 sampled paths.
    const std::vector<Case> cases = {
        {{"--run", "windows", "--ledger", "1850"},
         "error: --ledger 1850 is not the start year of a historical window; the windows start "
         "in 1876 to 1996"},
        {{"--state", sampled, "--ledger", "301"},
         "error: --ledger 301 is not a path of this run, which has paths 1 to 300"},
    };
    for (const Case& c : cases) {
        expect_usage_error(cli(c.args), c.message, "pelmora-cli --help");
    }
}

TEST_F(CliFiles, SeedRepeatsASampledRun) {
    const std::string state = write("state.json", R"({"simulation_controls":
        {"subplot_mode": "monte_carlo", "monte_carlo_mode": "pathBasedAnnualSampling"},
        "simulation_settings": {"num_sims": 700}})");
    const CliRun first = cli({"--state", state, "--seed", "11", "--json"});
    const CliRun again = cli({"--state", state, "--seed", "11", "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The complete output is compared as text, so two runs with the same seed must agree in each
    // printed digit, and nothing that changes from run to run, such as a time, may enter the JSON.
    EXPECT_EQ(first.out, again.out);
    const nlohmann::json json = nlohmann::json::parse(first.out);
    EXPECT_EQ(json["paths"], 700);
    // A sampled path is not one stretch of history, so the key is left out altogether rather than
    // set to null.
    EXPECT_FALSE(json["paths_detail"][0].contains("historical_window_start_year"));
}

// The spending keys of a run that withdraws and of one that never does. The retired couple
// withdraws 30,000 a year raised with inflation from the first simulated year on, so on every
// sampled path real spending is 30,000 in each year and never falls; before the first year there
// is no spending (null). The default household pays its expenses every year and spends nothing
// from the portfolio.
TEST_F(CliFiles, SpendingPercentilesAndMeasuresFollowTheWithdrawals) {
    struct Case {
        const char* name;
        std::vector<std::string> scenario_args;
        const char* controls;
        // Expected values are held as JSON so that null, meaning "there was no withdrawal", can
        // stand in the same table as numbers.
        nlohmann::json first_withdrawal_year;
        nlohmann::json first_year_median;
        nlohmann::json worst_cut_pct;
        nlohmann::json below_floor_pct;
        double floor_pct;
    };
    const std::vector<Case> cases = {
        {"a retired couple withdrawing a fixed real amount",
         {"--scenario", example("retired_couple_pensions_rmds.json").string()},
         R"("always_use_expense_mode": false, "include_rmd": false,
            "retirement_withdraw_mode": "Fixed Dollar Amount + Inflation",
            "retirement_withdraw_dollars": 30000, "spending_floor_pct": 90)",
         2027,
         30000.0,
         0.0,
         0.0,
         90.0},
        {"a household that only pays its expenses",
         {},
         R"("always_use_expense_mode": true)",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         75.0},
    };
    for (const Case& c : cases) {
        // The case's settings are spliced into the open `simulation_controls` object, which is why
        // the fixed part ends in a comma and the closing text has two braces: one for that object
        // and one for the file. The settings must therefore be a list of pairs without braces of
        // their own.
        const std::string state = write("state.json", std::string(R"({"simulation_settings":
            {"start_year": 2026, "years_to_simulate": 4, "num_sims": 50},
            "simulation_controls": {"subplot_mode": "monte_carlo",
            "monte_carlo_mode": "pathBasedAnnualSampling", )") +
                                                          c.controls + "}}");
        std::vector<std::string> args = c.scenario_args;
        args.insert(args.end(), {"--state", state, "--seed", "3", "--json"});
        const CliRun run = cli(args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const nlohmann::json json = nlohmann::json::parse(run.out);
        const nlohmann::json& percentiles = json["spending_percentiles"];
        ASSERT_EQ(percentiles.size(), 11u) << c.name;
        for (const auto& [key, series] : percentiles.items()) {
            // Four simulated years plus the starting point give five entries. Entry 0 belongs to
            // 2026, before anything is spent, and entry 1 is 2027, the year expected as the first
            // withdrawal.
            ASSERT_EQ(series.size(), 5u) << c.name << ", " << key;
            EXPECT_TRUE(series[0].is_null()) << c.name << ", " << key;
            for (std::size_t y = 1; y < 5; ++y) {
                if (c.first_year_median.is_null()) {
                    EXPECT_TRUE(series[y].is_null()) << c.name << ", " << key << ", year " << y;
                } else {
                    EXPECT_NEAR(series[y].get<double>(), 30000.0, 1e-2)
                        << c.name << ", " << key << ", year " << y;
                }
            }
        }
        const nlohmann::json& spending = json["spending"];
        EXPECT_EQ(spending["first_withdrawal_year"], c.first_withdrawal_year) << c.name;
        // The second household sets no `spending_floor_pct` and still expects 75, so this also
        // pins the default. The floor is reported even when there is no spending to measure
        // against it.
        EXPECT_EQ(spending["floor_pct"], c.floor_pct) << c.name;
        // One expectation serves both the worst cut and the median of the worst cuts: when real
        // spending is the same on each path, the two can't differ. Null is tested on its own
        // because reading it as a number would throw.
        for (const auto& [key, expected] : std::vector<std::pair<const char*, nlohmann::json>>{
                 {"first_year_median", c.first_year_median},
                 {"worst_cut_pct", c.worst_cut_pct},
                 {"median_worst_cut_pct", c.worst_cut_pct},
                 {"below_floor_pct", c.below_floor_pct}}) {
            if (expected.is_null()) {
                EXPECT_TRUE(spending[key].is_null()) << c.name << ", " << key;
            } else {
                EXPECT_NEAR(spending[key].get<double>(), expected.get<double>(), 1e-2)
                    << c.name << ", " << key;
            }
        }
    }
}

TEST_F(CliFiles, CsvFolderGetsTheRunsFileAndStdoutStaysJson) {
    // This folder does not exist yet, so the run has to create it before writing.
    const fs::path csv = folder / "csv";
    const CliRun run = cli({"--run", "summary", "--csv-dir", csv.string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(csv / "summary_simulation.csv"));
    EXPECT_TRUE(nlohmann::json::accept(run.out));
    // The notice about the written file goes to standard error, where it can't spoil the JSON. A
    // non-empty error stream is thus compatible with status 0.
    EXPECT_NE(run.err.find("Simulation results written to: "), std::string::npos);
}

// An output that cannot be written is a bad argument, found before anything runs, and the file
// in the way stays as it was.
TEST_F(CliFiles, UnusableOutputPathsAreBadArguments) {
    const std::string file = write("notes.txt", "not a folder\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
        const char* help;
    };
    // The message names what is in the way, not just the path asked for: for `file/a/b/` that is
    // the file two levels up, the nearest part of the path that exists. When the path itself is a
    // file, the message is the shorter one.
    const std::vector<Case> cases = {
        {{"--run", "summary", "--csv-dir", file + "/csv"},
         "error: --csv-dir '" + file + "/csv': '" + file + "' is not a folder\n",
         "pelmora-cli --help"},
        {{"--run", "windows", "--csv-dir", file + "/a/b/"},
         "error: --csv-dir '" + file + "/a/b/': '" + file + "' is not a folder\n",
         "pelmora-cli --help"},
        {{"--run", "summary", "--csv-dir", file},
         "error: --csv-dir '" + file + "': not a folder\n",
         "pelmora-cli --help"},
        {{"sweep", "--x", "years:20:21:1", "--csv-dir", file + "/csv"},
         "error: --csv-dir '" + file + "/csv': '" + file + "' is not a folder\n",
         "pelmora-cli sweep --help"},
    };
    for (const Case& c : cases) {
        expect_usage_error(cli(c.args), c.message, c.help);
    }
    // Opening the file for writing would have emptied it, even without any output following, so
    // its text is read back and compared.
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str(), "not a folder\n");
}

TEST_F(CliFiles, SimulationErrorsEndWithStatusOneAndNoOutput) {
    // 151 years is below the limit of 200 that the state file is checked against, so the file is
    // accepted and the error arises only when the run meets a history of 150 rows. That is what
    // makes the status 1 and not 2.
    const std::string state = write("state.json", R"({"simulation_controls":
        {"subplot_mode": "monte_carlo"}, "simulation_settings": {"years_to_simulate": 151}})");
    const CliRun run = cli({"--state", state});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: Historical data file has only 150 rows, but years_to_simulate is "
                       "151. Need at least as many historical years as the simulation horizon.\n");
}

TEST_F(CliFiles, HostileInputFilesEndWithAClearErrorAndNoOutput) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err_start;
    };
    // Brackets are balanced, so the text is valid JSON and only its depth of nesting can be the
    // reason for refusing it.
    const std::string deep_state =
        write("deep.json", R"({"simulation_controls": {"user_annotation_strings": )" +
                               std::string(10000, '[') + std::string(10000, ']') + "}}");
    const std::string huge_horizon =
        write("horizon.json", R"({"simulation_settings": {"years_to_simulate": 1000000000}})");
    const std::string falling_prices = write("prices.json", R"({"market": {"inflation": -100}})");
    // A double reaches to about 1.8e308, so this holding is still a finite number when it is read,
    // and growth of about 6 % would take it out of range. The fault shows up during the
    // simulation, which is why this case alone ends with status 1.
    const std::string big_household =
        write("rich.json", R"({"DEFAULT_EQUITY_PRE_H": 1.7e308, "DEFAULT_YEARS": 5})");
    const std::string unborn = write("unborn.json", R"({"DEFAULT_HUSBAND_AGE": -5})");
    // Settings embedded in a scenario under `PLAN_SETTINGS` go through the same limits as a state
    // file, and the error has the same wording behind the name of the scenario file.
    const std::string deflating_plan =
        write("plan.json", R"({"PLAN_SETTINGS": {"market": {"inflation": -150}}})");
    const std::string not_json = write("notes.json", "household: two persons\n");
    const Case cases[] = {
        // Why a scenario cannot be read is said on standard error, not on the console.
        {"a scenario file that does not exist",
         {"--scenario", "/no/such/file.json"},
         2,
         "error: Cannot open '/no/such/file.json': No such file or directory\n"},
        {"a scenario file that is a folder",
         {"--scenario", folder.string()},
         2,
         "error: Is a directory: '" + folder.string() + "'\n"},
        {"a scenario file that is not JSON",
         {"--scenario", not_json, "--json"},
         2,
         "error: cannot read " + not_json + " as JSON: [json.exception.parse_error.101] "},
        {"a scenario whose plan a run would refuse",
         {"--scenario", deflating_plan},
         2,
         "error: " + deflating_plan +
             ": market key inflation: -150.0 is not accepted; expected a number above -100\n"},
        {"a state file nested 10,000 levels deep",
         {"--state", deep_state},
         2,
         "error: cannot read " + deep_state +
             " as JSON: arrays and objects nested deeper than 256 levels\n"},
        {"a state file that is a device",
         {"--state", "/dev/zero"},
         2,
         "error: Not a regular file: '/dev/zero'\n"},
        {"a scenario file that is a device",
         {"--scenario", "/dev/zero"},
         2,
         "error: Not a regular file: '/dev/zero'\n"},
        {"a negative age",
         {"--scenario", unborn},
         2,
         "error: " + unborn + ": DEFAULT_HUSBAND_AGE: expected an age from 0 to 120, got -5\n"},
        {"a billion years",
         {"--state", huge_horizon},
         2,
         "error: " + huge_horizon +
             ": simulation_settings key years_to_simulate: 1000000000 is not accepted; expected "
             "a whole number of at most 200\n"},
        {"prices falling by 100 %",
         {"--state", falling_prices},
         2,
         "error: " + falling_prices +
             ": market key inflation: -100.0 is not accepted; expected a number above -100\n"},
        {"holdings too large to compute with",
         {"--scenario", big_household, "--run", "cashflow"},
         1,
         "error: The simulation left the range of finite numbers in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // Compared by the beginning only, because some messages continue with text that isn't
        // fixed here, such as the JSON library's own description of a parse error.
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0U) << run.err;
        EXPECT_EQ(run.err.find("Try '"), std::string::npos) << run.err;
    }
}

TEST_F(CliFiles, TextSummaryNamesTheRunAndItsFigures) {
    const CliRun run = cli({"--run", "cashflow"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A cashflow run has a single path, so the summary says that the shortfall rate was not
    // computed instead of giving 0 or 100 %. The expected text stops at the opening bracket, which
    // leaves the unit and the amounts free.
    EXPECT_EQ(run.out.rfind("Run: cashflow (cashflow_sim)\nPaths: 1\n"
                            "Simulated shortfall rate: not computed\n"
                            "Total assets at the start (",
                            0),
              0u)
        << run.out;
}

// Every shipped household runs in every run type, in both plot modes and in both ways of
// making many paths.
TEST_F(CliFiles, ExampleFilesRunInEveryRunType) {
    const char* files[] = {"default_couple.json", "single_early_retiree.json", "young_saver.json",
                           "retired_couple_pensions_rmds.json"};
    const char* runs[] = {"portfolio", "cashflow", "summary", "operating_balance"};
    const char* states[] = {
        R"({"simulation_controls": {"plot_mode": "real"}})",
        R"({"simulation_controls": {"plot_mode": "raw", "subplot_mode": "sub_categories"}})",
        R"({"simulation_controls": {"subplot_mode": "monte_carlo"}})",
        R"({"simulation_controls": {"subplot_mode": "monte_carlo", "plot_mode": "raw",
            "monte_carlo_mode": "pathBasedAnnualSampling"}, "simulation_settings":
            {"num_sims": 300}})",
    };
    // Four households, four states and four run types make 64 runs. The seed is passed to each of
    // them, including those that sample nothing, so it also has to be accepted where it has no
    // effect. The first failure ends the test and prints the combination.
    for (const char* file : files) {
        for (const char* state_text : states) {
            const std::string state = write("state.json", state_text);
            for (const char* run_type : runs) {
                const CliRun run = cli({"--scenario", example(file).string(), "--state", state,
                                        "--run", run_type, "--json", "--seed", "5"});
                ASSERT_EQ(run.status, 0) << file << " " << run_type << " " << state_text << "\n"
                                         << run.err;
                const nlohmann::json json = nlohmann::json::parse(run.out);
                EXPECT_EQ(json["run"], run_type);
            }
        }
    }
}

#ifdef PELMORA_CLI_CHARTS

TEST_F(CliFiles, PngWritesTheRunsChartAtItsFigureOrTheGivenSize) {
    struct Case {
        std::vector<std::string> args;
        std::pair<std::uint32_t, std::uint32_t> size;
    };
    const std::string image = (folder / "chart.png").string();
    // Without `--size` the size depends on the chart: 1100 by 700 for the portfolio and 1200 by
    // 600 for the cashflow. The last case shows that a given size replaces the chart's own.
    const Case cases[] = {
        {{"--run", "portfolio", "--png", image}, {1100, 700}},
        {{"--run", "cashflow", "--png", image}, {1200, 600}},
        {{"--run", "operating_balance", "--png", image, "--size", "640x480"}, {640, 480}},
    };
    for (const Case& c : cases) {
        // The cases share one file name. Without this, an image left by the case before could be
        // measured in place of one that was never written.
        fs::remove(image);
        const CliRun run = cli(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(png_size(image), c.size) << c.args[1];
        EXPECT_NE(run.out.find("Chart image: " + image + "\n"), std::string::npos);
    }
    // The line naming the image belongs to the text output. With `--json` it must stay out of
    // standard output, or the result would no longer parse.
    const CliRun json = cli({"--png", image, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(nlohmann::json::accept(json.out));
}

TEST(Cli, PngArgumentsAreCheckedBeforeAnythingRuns) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Plain relative names are enough, since the command is expected to stop before it draws an
    // image. The size cases cover a missing height and a width of 0, one below the smallest
    // allowed, and the last one a size without an image to apply it to.
    const Case cases[] = {
        {{"--run", "summary", "--png", "summary.png"},
         "error: --png draws the run's chart, and the summary run has none; use --run "
         "portfolio, cashflow or operating_balance\n"},
        {{"--png", "chart.png", "--size", "800"},
         "error: --size must be WIDTHxHEIGHT in pixels (each 1 to 20000), got '800'\n"},
        {{"--png", "chart.png", "--size", "0x600"},
         "error: --size must be WIDTHxHEIGHT in pixels (each 1 to 20000), got '0x600'\n"},
        {{"--size", "800x600"},
         "error: --size sets the size of the --png image; give --png FILE as well\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The image's missing folders are made, as the CSV folder's are; a path under a file or an image
// that would replace a folder is a bad argument.
TEST_F(CliFiles, PngMakesMissingFoldersAndRefusesAnUnusableTarget) {
    const std::string cashflow = (folder / "no" / "such" / "chart.png").string();
    const std::string windows = (folder / "windows" / "chart.png").string();
    const std::string map = (folder / "maps" / "map.png").string();
    // Each list ends with the image path, which lets the loop find its target through
    // `args.back()`; an option added after it would break that check. The parents are missing one
    // level deep or two, and the sweep command has to create them as well as the ordinary runs.
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"--run", "cashflow", "--png", cashflow},
             std::vector<std::string>{"--run", "windows", "--png", windows},
             std::vector<std::string>{"sweep", "--x", "years:20:21:1", "--png", map},
         }) {
        const CliRun run = cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_regular_file(args.back())) << args.back();
    }
    EXPECT_EQ(png_size(cashflow), (std::pair<std::uint32_t, std::uint32_t>{1200, 600}));

    const std::string file = write("notes.txt", "not a folder\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
        const char* help;
    };
    // A file in the middle of the path and a folder at its end are told apart by the message. The
    // sweep case expects the same text but a hint at the sweep command's own help.
    const std::vector<Case> cases = {
        {{"--png", file + "/chart.png"},
         "error: --png '" + file + "/chart.png': '" + file + "' is not a folder\n",
         "pelmora-cli --help"},
        {{"--png", folder.string()},
         "error: --png '" + folder.string() + "': a folder, not a file\n",
         "pelmora-cli --help"},
        {{"sweep", "--x", "years:20:21:1", "--png", file + "/map.png"},
         "error: --png '" + file + "/map.png': '" + file + "' is not a folder\n",
         "pelmora-cli sweep --help"},
    };
    for (const Case& c : cases) {
        expect_usage_error(cli(c.args), c.message, c.help);
    }
}

// A plugin file that is missing or not a shared object is named with what stops it; nothing
// else is tried in its place.
TEST_F(CliFiles, AnUnusableChartPluginIsNamedWithTheReason) {
    const std::string text = write("pelmora_cli_charts.so", "not a shared object\n");
    // A folder that bears the plugin's name counts as not installed, the same as a path that
    // doesn't exist. The text file above does exist and gets as far as being loaded, so it has a
    // message of its own.
    fs::create_directories(folder / "folder" / "pelmora_cli_charts.so");
    struct Case {
        fs::path path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {folder / "missing" / "pelmora_cli_charts.so",
         "--png needs the chart plugin " + (folder / "missing" / "pelmora_cli_charts.so").string() +
             ", which is not installed"},
        {folder / "folder" / "pelmora_cli_charts.so",
         "--png needs the chart plugin " + (folder / "folder" / "pelmora_cli_charts.so").string() +
             ", which is not installed"},
        {text, "--png needs the chart plugin " + text + ", which cannot be loaded: "},
    };
    for (const Case& c : cases) {
        try {
            // Calls the loader directly, as the plugin path is a parameter here. The second
            // argument is the option that the message begins with.
            cliCharts::load(c.path, "--png");
            // Reached only when no exception was thrown. Without it, a loader that accepted an
            // unusable file would let the test pass without a single check.
            ADD_FAILURE() << c.path << " was loaded";
        } catch (const std::runtime_error& e) {
            // The message for the text file is expected to go on after the colon with the reason
            // for the failed load, which isn't fixed here, so only the beginning is compared.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

#else

// A build without charts still knows the option and explains why it can't serve it, instead of
// calling it an unknown argument. Status 2 puts this with the other refused arguments.
TEST(Cli, PngIsRejectedWithoutTheChartLibrary) {
    const CliRun run = cli({"--png", "chart.png"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("error: --png needs the chart library, which this build of "
                            "pelmora-cli does not include\n",
                            0),
              0u)
        << run.err;
}

#endif

} // namespace
