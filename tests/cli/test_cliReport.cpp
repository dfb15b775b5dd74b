/*
 * Writes PDF reports with the report command and checks the text in them against figures taken
 * from separate JSON runs of the same plan. A report is read back through the external program
 * pdftotext, its blanks and ligatures are evened out, and the expected phrases are searched in the
 * result. Plans and reports live in a scratch folder that belongs to the fixture. Without
 * PELMORA_CLI_CHARTS these tests are not built, and a single one checks that the command refuses
 * to run.
 */
#include "cli/cliCommon.h"
#include "cli/cliRunner.h"
#include "support/cliRun.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

#ifdef PELMORA_CLI_CHARTS

// A scratch folder for plans and reports, removed afterwards.
class CliReport : public testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Tests within one process share the name, which is why SetUp empties the folder first.
    fs::path folder = fs::temp_directory_path() / ("pelmora-report-" + std::to_string(getpid()));
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // GoogleTest calls this after a fatal assertion in the test body too, so a failed test leaves
    // no folder behind.
    void TearDown() override { fs::remove_all(folder); }

    // Replaces a file of the same name. The stream is a temporary that closes at the end of its
    // statement, so the text is completely on disk before a command gets the path.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = folder / name;
        std::ofstream(path) << text;
        return path.string();
    }
};

// The text of a PDF as pdftotext extracts it, pages separated by form feeds.
std::string pdf_text(const std::string& path) {
    // The quotes let the path hold blanks, but it must not hold a single quote itself. The final
    // dash sends the text to standard output.
    const std::string command = "pdftotext '" + path + "' -";
    // pclose as the deleter closes the pipe on every way out. popen starts a shell, so a pdftotext
    // that the shell cannot find still yields a pipe, only an empty one; the callers notice that
    // by the pages or phrases they miss.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string text;
    std::array<char, 4096> buffer{};
    // Exactly the n bytes read are appended, as the buffer has no terminating zero. A read of zero
    // bytes, at the end or on an error, ends the loop.
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
        text.append(buffer.data(), n);
    }
    return text;
}

// pdftotext ends each page with a form feed, the last one too, so the number of form feeds is the
// number of pages. This holds for the text as pdf_text returns it.
std::size_t pages_of(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\f'));
}

// The text with its line breaks and runs of blanks as single spaces and the fi and fl ligatures
// of the fonts as their letters, to find phrases that a line break may split.
std::string words_of(const std::string& text) {
    std::string words;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // compare() takes no more characters than are left, so it may run up to the last byte. The
        // two ligatures differ in their third byte alone, which decides the letters; skipping two
        // more bytes, with the loop's own step, passes all three.
        if (text.compare(i, 3, "\xEF\xAC\x81") == 0 || text.compare(i, 3, "\xEF\xAC\x82") == 0) {
            words += text[i + 2] == '\x81' ? "fi" : "fl";
            i += 2;
        } else if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
            // A blank is added only after a non-blank, so runs shrink to one space and leading
            // blanks vanish.
            if (!words.empty() && words.back() != ' ') {
                words += ' ';
            }
        } else {
            words += text[i];
        }
    }
    return words;
}

// One decimal and a blank before the sign, as the report prints it: 87.5 gives "87.5 %" and 100
// gives "100.0 %".
std::string percent(double value) {
    return fmt::format("{:.1f} %", value);
}

nlohmann::json json_of(const std::vector<std::string>& args) {
    const CliRun run = cli(args);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. If the output is not JSON, the parse throws and the test fails there.
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

// The plan's arguments: its scenario file, when it has one, and a state file.
std::vector<std::string> plan_args(const std::optional<std::string>& scenario,
                                   const std::string& state) {
    // Without a scenario the option is left out altogether, which makes the command use its
    // default couple.
    std::vector<std::string> args = {"--state", state};
    if (scenario) {
        args.insert(args.end(), {"--scenario", *scenario});
    }
    return args;
}

// Takes the first list by value, so the caller's arguments stay unchanged and can be extended
// again for another run.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The figures a report shows are those the JSON of the same runs gives: the sampled paths of
// --seed 1 and the historical windows. The default couple is also drawn on automatic
// withdrawals, so that its real spending is measured.
TEST_F(CliReport, ReportOfEachHouseholdShowsTheFiguresOfItsRuns) {
    struct Case {
        std::optional<std::string> scenario;
        std::string controls;
    };
    std::vector<Case> cases = {{std::nullopt, "{}"},
                               {std::nullopt, R"({"always_use_expense_mode": false})"}};
    for (const auto& entry :
         fs::directory_iterator(fs::path(PELMORA_SOURCE_DIR) / "exampleFiles")) {
        cases.push_back({entry.path().string(), "{}"});
    }
    // Two cases are fixed, so this asks for at least four example files and keeps the test from
    // passing on a folder that has lost them.
    ASSERT_GE(cases.size(), 6u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario.value_or("default couple") + " " + c.controls);
        const std::string plan =
            write("plan.json", R"({"simulation_controls": )" + c.controls + "}");
        const std::string report = (folder / "report.pdf").string();
        const CliRun run = cli(with({"report", "--pdf", report}, plan_args(c.scenario, plan)));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Report written to: " + report + "\n");
        const std::string raw = pdf_text(report);
        EXPECT_GE(pages_of(raw), 5u);
        EXPECT_LE(pages_of(raw), 12u);
        const std::string text = words_of(raw);

        // The report includes sampled paths whatever the plan's own mode is, while the JSON run
        // gives them only when its controls ask for it. So the case's controls are kept and just
        // the mode is changed.
        nlohmann::json controls = nlohmann::json::parse(c.controls);
        controls["subplot_mode"] = "monte_carlo";
        controls["monte_carlo_mode"] = "pathBasedAnnualSampling";
        // Goes to a second file because plan.json is needed unchanged for the runs over the
        // historical windows below.
        const std::string sampled_plan =
            write("sampled.json", nlohmann::json{{"simulation_controls", controls}}.dump());
        const nlohmann::json sampled =
            json_of(with(plan_args(c.scenario, sampled_plan), {"--seed", "1", "--json"}));
        const nlohmann::json& paths = sampled["paths_detail"];
        // Counts the paths that did not fail. If 90 of 100 lasted, the report must say "90.0 %".
        const auto lasted = std::count_if(paths.begin(), paths.end(),
                                          [](const nlohmann::json& p) { return !p["failed"]; });
        // Each entry is a label followed by its value with one space between, the form in which
        // words_of leaves a label and the figure printed beside or below it.
        std::vector<std::string> figures = {
            "Success over sampled paths (seed 1) " +
                percent(100.0 * static_cast<double>(lasted) / static_cast<double>(paths.size())),
            "Median final total assets " +
                cliCommon::dollars(sampled["percentiles"]["median"].back()),
            "10th-percentile final total assets " +
                cliCommon::dollars(sampled["percentiles"]["pct10"].back())};
        const nlohmann::json& spending = sampled["spending"];
        // A null median means that no withdrawal falls in the simulated years. The report then has
        // a sentence in place of the figures, and the other spending values are not read.
        if (spending["first_year_median"].is_null()) {
            figures.push_back("no retirement withdrawals in the simulated years");
        } else {
            figures.push_back(fmt::format("first withdrawal year ({}) {}",
                                          spending["first_withdrawal_year"].get<int>(),
                                          cliCommon::dollars(spending["first_year_median"])));
            figures.push_back("Worst single-year cut of real spending " +
                              percent(spending["worst_cut_pct"]));
            figures.push_back("Median of each path's worst cut " +
                              percent(spending["median_worst_cut_pct"]));
        }

        const nlohmann::json windows =
            json_of(with(plan_args(c.scenario, plan), {"--run", "windows", "--json"}));
        const nlohmann::json& list = windows["windows"];
        const auto windows_lasted = std::count_if(
            list.begin(), list.end(), [](const nlohmann::json& w) { return !w["failed"]; });
        // The percentage comes from the JSON, but the number of windows that lasted is counted
        // here from the list, so the two have to agree in the report's line.
        figures.push_back(fmt::format("Success over the historical windows {} ({} of {} start "
                                      "years lasted)",
                                      percent(windows["success_rate"]), windows_lasted,
                                      list.size()));
        // The text run names the worst start years, worst first.
        const CliRun worst = cli(with(plan_args(c.scenario, plan), {"--run", "windows"}));
        // The heading, its line break and the two blanks of indentation are 21 characters; the
        // four after them are the first year listed. A change to that heading has to be followed
        // here.
        const std::string worst_first =
            worst.out.substr(worst.out.find("Worst start years:\n  ") + 21, 4);
        figures.push_back("Ledger of the worst historical window, " + worst_first + " to");
        // The year directly behind the column titles is the table's first row, so this also checks
        // that the worst window heads the table.
        figures.push_back("The five worst start years Start year Outcome Lowest total assets "
                          "Final total assets " +
                          worst_first);

        // EXPECT lets the loop go on, so one run names all the phrases that are missing.
        for (const std::string& figure : figures) {
            EXPECT_NE(text.find(figure), std::string::npos) << figure;
        }
        for (const char* part : {"The plan as entered", "Portfolio bands over sampled paths",
                                 "Cash flow of the expected run", "Historical windows",
                                 "The expected run year by year", "Method and assumptions",
                                 "1928-2025 Damodaran", "not advice", "Pelmora "}) {
            EXPECT_NE(text.find(part), std::string::npos) << part;
        }
        // Each page's footer numbers it among all of them.
        const std::size_t count = pages_of(text);
        std::size_t page_start = 0;
        for (std::size_t page = 1; page <= count; ++page) {
            const std::size_t page_end = text.find('\f', page_start);
            const std::string footer = fmt::format("Page {} of {}", page, count);
            EXPECT_NE(text.substr(page_start, page_end - page_start).find(footer),
                      std::string::npos)
                << footer;
            page_start = page_end + 1;
        }
        // A scenario is named by its file name without the folder.
        EXPECT_NE(text.find(c.scenario ? fs::path(*c.scenario).filename().string()
                                       : std::string("the default couple")),
                  std::string::npos);
        // Nothing but the report is left in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    }
}

TEST_F(CliReport, DefaultHouseholdIsReportedQuickly) {
    // A steady clock is not moved by changes of the system time. The span covers the command
    // alone, without reading the PDF back, but it is real time, so a heavily loaded machine counts
    // against the two seconds.
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = cli({"report", "--pdf", (folder / "report.pdf").string()});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LT(took.count(), 2.0);
}

// A plan whose run fails is reported with the reason in place of that run's results; the runs
// that could be made are reported as usual. A horizon longer than the history has no window.
TEST_F(CliReport, FailedRunsAreNamedWithTheirReason) {
    // 151 years is one more than the 150 rows of history, the smallest horizon for which no window
    // fits.
    const std::string plan =
        write("plan.json", R"({"simulation_settings": {"years_to_simulate": 151}})");
    const std::string report = (folder / "report.pdf").string();
    const CliRun run = cli({"report", "--state", plan, "--pdf", report});
    // The command still succeeds: a run that could not be made is part of the report's content,
    // not an error of the command.
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = words_of(pdf_text(report));
    EXPECT_NE(text.find("Success over the historical windows run failed"), std::string::npos);
    EXPECT_NE(text.find("The run over the historical windows could not be made, so its figures "
                        "and charts are left out: Historical data file has only 150 rows, but "
                        "years_to_simulate is 151."),
              std::string::npos);
    // The table and the ledger are built from the windows, so they must be absent, while the bands
    // over sampled paths do not need the windows and must remain.
    EXPECT_EQ(text.find("The five worst start years"), std::string::npos);
    EXPECT_EQ(text.find("Ledger of the worst historical window"), std::string::npos);
    EXPECT_NE(text.find("Portfolio bands over sampled paths"), std::string::npos);
}

// A target that cannot be written is a bad argument, found before anything runs; an existing
// report stays as it was.
TEST_F(CliReport, UnusableTargetsAreBadArguments) {
    // One file serves two purposes: as a parent that is not a folder, and as an existing target in
    // the cases with faulty options.
    const std::string file = write("notes.txt", "not a folder\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"report", "--pdf", file + "/report.pdf"},
         "error: --pdf '" + file + "/report.pdf': '" + file + "' is not a folder\n"},
        {{"report", "--pdf", folder.string()},
         "error: --pdf '" + folder.string() + "': a folder, not a file\n"},
        {{"report"}, "error: report needs --pdf FILE, the file to write\n"},
        {{"report", "--pdf", file, "--pdf", file}, "error: --pdf is given more than once\n"},
        {{"report", "--png", file}, "error: unknown argument '--png'\n"},
    };
    for (const Case& c : cases) {
        expect_usage_error(cli(c.args), c.message, "pelmora-cli report --help");
    }
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    // The unchanged text shows that none of the rejected commands opened the file for writing, not
    // even those that named it as their target.
    EXPECT_EQ(text.str(), "not a folder\n");
}

TEST_F(CliReport, MissingFoldersAreMade) {
    // Two levels are missing below the scratch folder, so making the direct parent alone would not
    // be enough.
    const fs::path report = folder / "no" / "such" / "report.pdf";
    const CliRun run = cli({"report", "--pdf", report.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GE(pages_of(pdf_text(report.string())), 5u);
}

#else

TEST(CliReport, ReportIsRejectedWithoutTheChartLibrary) {
    const CliRun run = cli({"report", "--pdf", "report.pdf"});
    // The status is that of a bad argument, and the message is compared by its beginning only,
    // leaving the rest of its wording free.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("error: report needs the chart library", 0), 0u) << run.err;
}

#endif

} // namespace
