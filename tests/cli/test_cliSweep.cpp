/*
 * Runs the sweep and solve commands through cli() and checks the status, out and err it hands
 * back: usage errors, help, JSON, text, the CSV file and, in builds with charts, the PNG. Where a
 * correct figure can't be written down beforehand, a test compares two runs instead: what solve
 * answers is looked up among the cells of a sweep with the same path options, and the row without
 * conversions is held against a summary run. The status is asserted before out is parsed, because
 * parsing text that is not JSON would throw and hide the error text. Tests that write files put
 * the process id in the name and delete them at the end.
 */
#include "cli/cliRunner.h"
#include "support/cliRun.h"
#include "support/pngSize.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(CliSweep, BadRangesAndArgumentsEndWithStatusTwoNamingTheArgumentAndAHint) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The rejected cell count is the product of both axes: 0 to 50 in steps of 0.01 is 5001
    // values, times 200 years gives 1000200. The bracket case fails on its step, since 12:24:1
    // would pass through 13, 14 and so on, which are no brackets.
    const std::vector<Case> cases = {
        {{"sweep", "--x", "withdrawal_pct:2:6:0"}, "error: --x 'withdrawal_pct:2:6:0': the step"},
        {{"sweep", "--x", "spending:1:2:-1"}, "error: --x 'spending:1:2:-1': the step"},
        {{"sweep", "--x", "wealth:1:2:1"}, "error: --x unknown parameter 'wealth'"},
        {{"sweep", "--x", "conversion_bracket:12:24:1"},
         "error: --x 'conversion_bracket:12:24:1': conversion_bracket takes the brackets 12, 22 "
         "and 24"},
        {{"sweep", "--x", "withdrawal_pct:0:50:0.01", "--y", "years:1:200:1"},
         "error: --x and --y give 1000200 cells; at most 10000 are allowed"},
        {{"sweep", "--x", "years:10:20:1", "--y", "years:1:2:1"},
         "error: --x and --y must vary different parameters"},
        {{"sweep", "--json"}, "error: sweep needs --x"},
        {{"sweep", "--x", "years:10:20:1", "--for", "spending"},
         "error: unknown argument '--for' for sweep"},
        {{"sweep", "--x", "years:10:20:1", "--historical", "--paths", "10"},
         "error: give either --historical or --paths N"},
        {{"solve", "--for", "happiness", "--target", "95"}, "error: --for: unknown value"},
        {{"solve", "--for", "spending", "--target", "101"}, "error: --target needs a success"},
        {{"solve", "--for", "spending"}, "error: solve needs --target PCT"},
        {{"solve", "--for", "spending", "--target", "90", "--paths", "0"},
         "error: --paths needs a whole number from 1 to 100000"},
        {{"solve", "--target", "90"}, "error: solve needs --for"},
        // No option is given twice, whatever the second value.
        {{"sweep", "--x", "years:10:20:1", "--x", "years:10:30:1"},
         "error: --x is given more than once\n"},
        {{"sweep", "--x", "years:10:20:1", "--paths", "10", "--paths", "20"},
         "error: --paths is given more than once\n"},
        {{"sweep", "--x", "years:10:20:1", "--json", "--json"},
         "error: --json is given more than once\n"},
        {{"solve", "--for", "spending", "--for", "savings", "--target", "90"},
         "error: --for is given more than once\n"},
        {{"solve", "--for", "spending", "--target", "90", "--seed", "1", "--seed", "1"},
         "error: --seed is given more than once\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The first argument is the command, so a refused solve has to point to the help of solve
        // and a refused sweep to that of sweep.
        const std::string help = "pelmora-cli " + c.args.front() + " --help";
        expect_usage_error(cli(c.args), c.message, help.c_str());
    }
}

// Without arguments, or with --help, either command prints its usage and options and runs
// nothing.
TEST(CliSweep, WithoutArgumentsOrWithHelpTheCommandsTellTheirOptions) {
    // The last call is a complete, valid sweep; it shows that --help wins even when there is a map
    // to run.
    const std::vector<std::vector<std::string>> calls = {
        {"sweep"},
        {"solve"},
        {"sweep", "--help"},
        {"solve", "-h"},
        {"sweep", "--x", "years:10:20:1", "--help"},
    };
    for (const std::vector<std::string>& args : calls) {
        SCOPED_TRACE(args.back());
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // A search backwards from position 0 can match only at the very start, so this is a
        // "starts with" test. Both commands share one text, so the calls of solve are expected to
        // open with the usage of sweep too.
        EXPECT_EQ(run.out.rfind("usage: pelmora-cli sweep --x PARAM:FROM:TO:STEP", 0), 0U)
            << run.out;
        // The line break and indent before an option and the two spaces after it tie the match to
        // the option's own row in the list; a mention in the usage line or inside a sentence would
        // not count.
        for (const char* option : {"--x PARAM:FROM:TO:STEP  ", "--for WHAT  ", "--target PCT  ",
                                   "--paths N  ", "--csv-dir DIR  ", "-h, --help  "}) {
            EXPECT_NE(run.out.find("\n  " + std::string(option)), std::string::npos) << option;
        }
        EXPECT_EQ(run.out.find("success %"), std::string::npos) << "a map was run";
    }
}

TEST(CliSweep, JsonHoldsTheAxesAndOneCellPerPair) {
    // Three withdrawal rates by two stock shares make the six cells expected below.
    const CliRun run = cli({"sweep", "--x", "withdrawal_pct:3:5:1", "--y", "stock_pct:40:60:20",
                            "--historical", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["x"]["param"], "withdrawal_pct");
    EXPECT_EQ(json["x"]["values"], nlohmann::json({3.0, 4.0, 5.0}));
    EXPECT_EQ(json["y"]["param"], "stock_pct");
    EXPECT_EQ(json["y"]["values"], nlohmann::json({40.0, 60.0}));
    ASSERT_EQ(json["cells"].size(), 6U);
    // This pins the order of the cells, with x running fastest: index 4 is second row, second
    // column (1 * 3 + 1), so x is 4 and y is 60. With y running fastest it would be x 5 and y 40.
    EXPECT_EQ(json["cells"][4]["x"], 4.0);
    EXPECT_EQ(json["cells"][4]["y"], 60.0);
    for (const auto& cell : json["cells"]) {
        for (const char* key : {"success_rate", "median_final_total_assets",
                                "p10_final_total_assets", "median_lowest_total_assets"}) {
            EXPECT_TRUE(cell[key].is_number()) << key;
        }
        EXPECT_GE(cell["median_final_total_assets"], cell["p10_final_total_assets"]);
    }
    // More withdrawals never last longer on the same windows.
    EXPECT_GE(json["cells"][0]["success_rate"], json["cells"][2]["success_rate"]);
}

TEST(CliSweep, OneParameterSampledMapIsRepeatableAndWritesItsCsv) {
    const fs::path dir = fs::temp_directory_path() / ("pelmora-sweep-" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left, so that the CSV read below
    // can come only from this test.
    fs::remove_all(dir);
    const std::vector<std::string> args = {
        "sweep",  "--x", "years:20:30:5", "--paths",   "200",
        "--seed", "5",   "--json",        "--csv-dir", dir.string()};
    const CliRun first = cli(args);
    ASSERT_EQ(first.status, 0) << first.err;
    // The paths are sampled, so identical output needs the fixed seed. This second run also writes
    // to the same folder again, which matters for the line count below.
    EXPECT_EQ(cli(args).out, first.out);
    const auto json = nlohmann::json::parse(first.out);
    // Without --y the map keeps its shape and gives null for the missing axis, both at the top and
    // in each cell looked at; the CSV header simply has no column for it.
    EXPECT_TRUE(json["y"].is_null());
    EXPECT_TRUE(json["cells"][0]["y"].is_null());
    std::ifstream csv(dir / "success_map.csv");
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(header, "years,success_rate,median_final_total_assets,p10_final_total_assets,"
                      "median_lowest_total_assets");
    int lines = 0;
    for (std::string line; std::getline(csv, line);) {
        ++lines;
    }
    // Years 20, 25 and 30 give one row each after the header. Two runs have written the file by
    // now, so a file that was appended to would show seven lines here instead of three.
    EXPECT_EQ(lines, 3);
    fs::remove_all(dir);
}

TEST(CliSweep, SolveAnswersInASentenceOrInJson) {
    const CliRun text = cli({"solve", "--for", "withdrawal_pct", "--target", "90"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.rfind("At 90 % historical success this household can withdraw ", 0), 0U)
        << text.out;

    const CliRun run = cli({"solve", "--for", "withdrawal_pct", "--target", "90", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["for"], "withdrawal_pct");
    EXPECT_EQ(json["target"], 90.0);
    // The answer may land above the target rather than on it, so the rate reached is only bounded
    // from below.
    EXPECT_GE(json["success_rate"].get<double>(), 90.0);
    EXPECT_TRUE(json["monotone"].is_boolean());

    // One hundredth of a percent more falls below the target.
    const double rate = json["value"].get<double>();
    // The sweep has just two cells, the answer and one step more: an answer of 4.13 would give the
    // axis 4.130000:4.140000:0.01. It passes no path options, as the solve above passed none, so
    // that both judge the rate on the same market.
    const CliRun above =
        cli({"sweep", "--x",
             "withdrawal_pct:" + std::to_string(rate) + ":" + std::to_string(rate + 0.01) + ":0.01",
             "--json"});
    ASSERT_EQ(above.status, 0) << above.err;
    const auto cells = nlohmann::json::parse(above.out)["cells"];
    EXPECT_GE(cells[0]["success_rate"].get<double>(), 90.0);
    EXPECT_LT(cells[1]["success_rate"].get<double>(), 90.0);
}

// The claiming ages answered are a cell of the 9 x 9 claiming map with its highest success.
TEST(CliSweep, SolveForClaimingAgesNamesBothPersonsAndNeedsNoTarget) {
    const CliRun run = cli({"solve", "--for", "ss_ages", "--paths", "40", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["for"], "ss_ages");
    EXPECT_TRUE(json["target"].is_null());
    const double husband = json["value"]["husband"].get<double>();
    const double wife = json["value"]["wife"].get<double>();

    // Ages 62 to 70 are nine values per person, hence 81 cells. The number of paths must match
    // that of the solve above, or the success rates could not be compared for equality.
    const CliRun map = cli({"sweep", "--x", "ss_age_husband:62:70:1", "--y", "ss_age_wife:62:70:1",
                            "--paths", "40", "--json"});
    ASSERT_EQ(map.status, 0) << map.err;
    const auto cells = nlohmann::json::parse(map.out)["cells"];
    ASSERT_EQ(cells.size(), 81U);
    double best = 0.0;
    for (const auto& cell : cells) {
        best = std::max(best, cell["success_rate"].get<double>());
        if (cell["x"] == husband && cell["y"] == wife) {
            EXPECT_EQ(cell["success_rate"], json["success_rate"]);
        }
    }
    // Only the rate is compared with the best, not the ages, so when several cells share the
    // highest success any one of them is an acceptable answer.
    EXPECT_EQ(json["success_rate"].get<double>(), best);
}

// The four rows in order. The row without conversions is the plan's own summary run, so its
// lifetime taxes are the summary's; each bracket's row converts (the default plan's first person
// reaches the conversion ages during the run).
TEST(CliSweep, CompareConversionsReportsOffAndTheThreeBrackets) {
    const CliRun run = cli({"sweep", "--compare-conversions", "--paths", "20", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["compare"], "roth_conversions");
    EXPECT_EQ(json["market"], "sampled");
    EXPECT_EQ(json["paths"], 20);
    const auto& rows = json["rows"];
    ASSERT_EQ(rows.size(), 4U);
    const char* labels[] = {"Off", "Fill 12 %", "Fill 22 %", "Fill 24 %"};
    // Read by the same index as the labels. The 0 only fills the place of the row "Off", whose
    // bracket is expected to be null and is never compared with it.
    const int brackets[] = {0, 12, 22, 24};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(rows[i]["conversions"], labels[i]);
        const double rate = rows[i]["success_rate"].get<double>();
        EXPECT_GE(rate, 0.0);
        EXPECT_LE(rate, 100.0);
        if (i == 0) {
            EXPECT_TRUE(rows[i]["bracket_pct"].is_null());
            EXPECT_EQ(rows[i]["lifetime_conversions"].get<double>(), 0.0);
        } else {
            EXPECT_EQ(rows[i]["bracket_pct"], brackets[i]);
            EXPECT_GT(rows[i]["lifetime_conversions"].get<double>(), 0.0);
        }
    }

    const CliRun summary = cli({"--run", "summary", "--json"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    const auto summary_json = nlohmann::json::parse(summary.out);
    double taxes = 0.0;
    for (const auto& tax : summary_json["summary_results"]["taxes"]) {
        taxes += tax.get<double>();
    }
    // The tolerance below is a share of this sum. At zero it would shrink to nothing, and two
    // empty totals would agree without showing anything.
    EXPECT_GT(taxes, 0.0);
    // Allows a millionth of the total, for example 0.5 on taxes of 500000, since the two sums may
    // add their parts in a different order.
    EXPECT_NEAR(rows[0]["lifetime_taxes"].get<double>(), taxes, 1e-6 * taxes);

    const CliRun text = cli({"sweep", "--compare-conversions", "--paths", "20"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Fill 22 %"), std::string::npos) << text.out;
    // The comparison brings its own rows, so an axis beside it is refused instead of being
    // ignored.
    expect_usage_error(cli({"sweep", "--compare-conversions", "--x", "years:10:20:1"}),
                       "error: --compare-conversions takes no --x", "pelmora-cli sweep --help");
}

// The brackets' map has a cell for each of 12, 22 and 24 %, named by the parameter; the amounts'
// map a cell for each amount.
TEST(CliSweep, SweepsTheConversionBracketsAndAmounts) {
    struct Case {
        const char* axis;
        const char* param;
        std::vector<double> values;
    };
    // A step of 10 from 12 reaches 22 and would then go to 32, past the end, yet 24 is expected as
    // the last cell: the brackets are not evenly spaced. The amounts do follow plain steps, with
    // both ends included.
    const std::vector<Case> cases = {
        {"conversion_bracket:12:24:10", "conversion_bracket", {12, 22, 24}},
        {"conversion_amount:0:40000:20000", "conversion_amount", {0, 20000, 40000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        const CliRun map = cli({"sweep", "--x", c.axis, "--paths", "20", "--json"});
        ASSERT_EQ(map.status, 0) << map.err;
        const auto json = nlohmann::json::parse(map.out);
        EXPECT_EQ(json["x"]["param"], c.param);
        std::vector<double> xs;
        for (const auto& cell : json["cells"]) {
            xs.push_back(cell["x"].get<double>());
        }
        // Comparing whole vectors checks order and length as well, so a missing, repeated or
        // misplaced cell fails.
        EXPECT_EQ(xs, c.values);
    }
}

// The bracket answered is the cell of the brackets' map with the highest success.
TEST(CliSweep, SolveForTheConversionBracketNeedsNoTarget) {
    const CliRun run = cli({"solve", "--for", "conversion_bracket", "--paths", "20", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["for"], "conversion_bracket");
    EXPECT_TRUE(json["target"].is_null());
    const CliRun map =
        cli({"sweep", "--x", "conversion_bracket:12:24:10", "--paths", "20", "--json"});
    ASSERT_EQ(map.status, 0) << map.err;
    double best = 0.0;
    // The rates are compared only inside the matching cell. Without this flag, an answer that is
    // none of the three brackets would skip that comparison unnoticed.
    bool found = false;
    const auto cells = nlohmann::json::parse(map.out)["cells"];
    ASSERT_EQ(cells.size(), 3U);
    for (const auto& cell : cells) {
        best = std::max(best, cell["success_rate"].get<double>());
        if (cell["x"] == json["value"]) {
            found = true;
            EXPECT_EQ(cell["success_rate"], json["success_rate"]);
        }
    }
    EXPECT_TRUE(found) << json.dump();
    EXPECT_EQ(json["success_rate"].get<double>(), best);
}

#ifdef PELMORA_CLI_CHARTS
TEST(CliSweep, PngDrawsTheMapAtTheGivenSize) {
    // The process id keeps test processes running at the same time from writing to the same image.
    const fs::path image =
        fs::temp_directory_path() / ("pelmora-map-" + std::to_string(getpid()) + ".png");
    const CliRun run = cli({"sweep", "--x", "withdrawal_pct:3:5:1", "--y", "stock_pct:40:60:20",
                            "--target", "90", "--png", image.string(), "--size", "800x600"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The outer parentheses keep the commas of the pair from splitting the macro's arguments.
    // Width and height differ, so swapping them would fail.
    EXPECT_EQ(png_size(image), (std::pair<std::uint32_t, std::uint32_t>{800, 600}));
    fs::remove(image);
}
#endif

} // namespace
