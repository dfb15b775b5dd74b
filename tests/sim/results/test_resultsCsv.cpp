/*
 * Checks the four CSV writers by calling them on small made-up series and comparing the bytes they
 * leave on disk. Each test works in a temporary folder of its own: the fixture makes the parent,
 * and the writer has to make the output folder inside it. The helpers build series whose values
 * tell columns apart, read files back in binary and split them into lines. The later tests turn to
 * failures, where a writer must throw, name the cause and leave an earlier file as it was.
 */
#include "sim/results/resultsCsv.h"
#include "support/simulationFixtures.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Written out in full rather than taken from the code under test, so a column renamed or moved
// there fails here. The order is the file's own and differs from that of SummaryResults::series,
// where taxes come before wages.
const std::string summary_header =
    "year,total_assets,pre_tax_assets,post_tax_assets,real_estate,gross_income,net_income,wages,"
    "rmd,social_security,pensions,annuities,fund_expenses,taxes,expenses,net_cash_flow";
const std::string income_header =
    "year,net_income,net_profit,taxes,work,pension,annuity,ss,rmd,withdrawal,bond_interest,"
    "cash_interest,qualified_dividends";
const std::string portfolio_header =
    "year,total_assets,cash,bonds,real_estate,pre_tax_assets,post_tax_assets";
const std::string operating_balance_header = "year,net_profit,operating_balance,portfolio_value";

std::string read_text(const fs::path& path) {
    // Binary mode keeps CR LF as written; a text-mode read could turn it into LF on some platforms
    // and hide a wrong line end. A missing file makes file_size throw, which fails the test.
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(fs::file_size(path)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// The lines of a file whose lines all end with CR LF.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "a\r\nb\r\n" the ends are found at 1 and 4, and start moves to 3 and then 6, the length
    // of the text. An empty text gives no lines and passes the check below. A lone LF doesn't
    // split and stays inside its line.
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

// Directory iteration has no fixed order, so the result can be compared directly only where one
// name is expected, as in the tests here. A partial file left behind would show up as a second
// name.
std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::vector<int> offsets(int years_to_simulate) {
    std::vector<int> years;
    for (int y = 0; y <= years_to_simulate; ++y) {
        years.push_back(y);
    }
    return years;
}

// Series k of the results holds k + base + y / 2 in year y, so that every column is told apart;
// the years are calendar years from 2026.
SummaryResults summary_of(int years_to_simulate, double base = 0.0) {
    SummaryResults results;
    for (std::size_t k = 0; k < SummaryResults::series.size(); ++k) {
        std::vector<double>& series = results.*(SummaryResults::series[k].member);
        for (int y = 0; y <= years_to_simulate; ++y) {
            series.push_back(static_cast<double>(k) + base + 0.5 * y);
        }
    }
    for (int y = 0; y <= years_to_simulate; ++y) {
        // The loop above has already given year its elements; assigning by index before that would
        // write outside an empty vector.
        results.year[static_cast<std::size_t>(y)] = 2026.0 + y;
    }
    return results;
}

// Each test gets its own folder under the system's temporary folder, removed afterwards.
class CsvFolder : public ::testing::Test {
protected:
    // The random number keeps runs of the same test that overlap in time out of each other's
    // folder. Only root is created here: folder stays a mere path, so a test sees whether the
    // writer creates it.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("pelmora_csv_" + std::string(info->name()) + "_" +
                                            std::to_string(std::random_device{}()));
        fs::create_directories(root);
        folder = root / "Pelmora";
    }
    void TearDown() override { fs::remove_all(root); }

    static Simulation config_for(std::optional<std::string> csv_output_dir) {
        SimulationOptions options = test_options();
        options.output_csv = "Output";
        options.csv_output_dir = std::move(csv_output_dir);
        return Simulation(options);
    }
    // Reads folder at the moment of the call, so a test that wants another place sets folder first
    // and then calls this.
    Simulation config() const { return config_for(folder.string()); }

    fs::path root;
    fs::path folder;
};

using CsvFiles = CsvFolder;
using SummaryCsv = CsvFolder;
using CashFlowCsv = CsvFolder;
using PortfolioCsv = CsvFolder;
using OperatingBalanceCsv = CsvFolder;
using CsvFailures = CsvFolder;

TEST_F(CsvFiles, EveryWriterCreatesItsFileWithCrLfLinesAndReturnsItsPath) {
    const std::vector<int> years = offsets(2);
    const std::vector<double> values = {1.0, 2.0, 3.0};
    IncomeClassSeries breakdown;
    breakdown.series.fill(values);
    PortfolioPlotData plot_data;
    plot_data.years = years;
    plot_data.percentiles.series.fill(values);
    const Simulation sim = config();

    struct Case {
        const char* name;
        std::function<std::string()> write;
        const char* file;
        std::size_t columns;
    };
    // The column counts include the year: the cash flow file has 1 + 3 series + 9 income classes =
    // 13.
    const std::vector<Case> cases = {
        {"summary", [&] { return resultsCsv::write_summary_results_csv(summary_of(2), sim); },
         "summary.csv", 16},
        {"cash flow",
         [&] {
             return resultsCsv::write_income_results_csv(years, values, values, values, breakdown,
                                                         sim);
         },
         "income_simulation.csv", 13},
        {"portfolio",
         [&] { return resultsCsv::write_portfolio_results_csv(years, plot_data, sim); },
         "portfolio_simulation.csv", 7},
        {"operating balance",
         [&] {
             return resultsCsv::write_operating_balance_results_csv(years, values, values, values,
                                                                    sim);
         },
         "operating_balance_simulation.csv", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the files of the earlier cases would still be listed, and only the first
        // writer would have to create the folder.
        fs::remove_all(folder);
        const std::string path = c.write();
        EXPECT_EQ(path, (folder / c.file).string());
        EXPECT_EQ(entries_of(folder), std::vector<std::string>{c.file});

        const std::string text = read_text(path);
        const std::vector<std::string> lines = lines_of(text);
        ASSERT_EQ(lines.size(), 4u);
        // Splitting at CR LF doesn't notice a lone CR or LF inside a line. Four of each over four
        // lines, a header and three rows, leave no room for one.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 4u);
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')), 4u);
        for (const std::string& line : lines) {
            EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')),
                      c.columns - 1)
                << line;
        }
    }
}

TEST_F(CsvFiles, CreatesTheFolderWithItsMissingParents) {
    folder = root / "home" / "Desktop" / "Pelmora";
    const std::string path = resultsCsv::write_summary_results_csv(summary_of(1), config());
    EXPECT_EQ(path, (folder / "summary.csv").string());
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(CsvFiles, WritesShortDecimalsWithoutArithmeticNoiseAndPlainYearOffsets) {
    struct Case {
        double value;
        const char* text;
    };
    // A whole amount gets ".0", but a number in exponent form doesn't: 1e16 reads 1e+16. Small
    // numbers switch to exponents between 0.0001 and 1e-05. The precision has to lie in a narrow
    // band: 9876543210.99 needs 12 significant digits, while 0.1 + 0.2 is 0.30000000000000004 and
    // must lose its 17th.
    const std::vector<Case> cases = {
        {0.0, "0.0"},
        {75000.0, "75000.0"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {-1250.5, "-1250.5"},
        {1e16, "1e+16"},
        {123456789.125, "123456789.125"},
        // Sums whose last bits are noise read as the amounts they stand for.
        {0.1 + 0.2, "0.3"},
        {104000.00000000003, "104000.0"},
        {-(0.7 + 0.1) * 100000.0, "-80000.0"},
        {1234.56 * 3.0, "3703.68"},
        // Cents of a large balance and the digits of a small rate are kept.
        {9876543210.99, "9876543210.99"},
        {0.0712345678, "0.0712345678"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    std::vector<int> years;
    std::vector<double> values;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        years.push_back(static_cast<int>(i));
        values.push_back(cases[i].value);
    }
    const std::string path =
        resultsCsv::write_operating_balance_results_csv(years, values, values, values, config());
    const std::vector<std::string> lines = lines_of(read_text(path));
    ASSERT_EQ(lines.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string cell = cases[i].text;
        EXPECT_EQ(lines[i + 1], std::to_string(i) + "," + cell + "," + cell + "," + cell);
    }
}

TEST_F(SummaryCsv, ThirtyYearsGiveAHeaderAndThirtyOneCalendarYearRows) {
    const std::string path =
        resultsCsv::write_summary_results_csv(summary_of(30), config(), "summary_simulation");
    EXPECT_EQ(path, (folder / "summary_simulation.csv").string());
    const std::vector<std::string> lines = lines_of(read_text(path));
    // Years 0 to 30 make 31 rows, and the header makes 32 lines; the last row is 2026 + 30 = 2056.
    // The years are a series of doubles here, hence the ".0".
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], summary_header);
    EXPECT_EQ(lines[1].rfind("2026.0,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[31].rfind("2056.0,", 0), 0u) << lines[31];
}

TEST_F(SummaryCsv, ColumnsTakeTheirNamedSeriesInTheFileOrder) {
    // Series k holds k in year 0 and k + 0.5 in year 1: total_assets is 1, wages 11, taxes 7.
    const std::string path = resultsCsv::write_summary_results_csv(summary_of(1), config());
    // The cells run from 1 to 6 and then jump to 11, because the writer has to pick series by name
    // and not by position. 8, 13 and 17 turn up nowhere: those series have no column in this file.
    EXPECT_EQ(read_text(path),
              summary_header +
                  "\r\n"
                  "2026.0,1.0,2.0,3.0,4.0,5.0,6.0,11.0,12.0,14.0,15.0,16.0,18.0,7.0,9.0,10.0\r\n"
                  "2027.0,1.5,2.5,3.5,4.5,5.5,6.5,11.5,12.5,14.5,15.5,16.5,18.5,7.5,9.5,10.5\r\n");
}

TEST_F(SummaryCsv, ASecondRunReplacesTheFirstFile) {
    resultsCsv::write_summary_results_csv(summary_of(30), config(), "summary_simulation");
    // Being shorter, the second run would leave old rows at the end if the file were written over
    // in place: 6 rows and a header make 7 lines, not 32. The base of 1000 turns total_assets from
    // 1 into 1001, which tells the new rows from the old.
    const std::string path = resultsCsv::write_summary_results_csv(summary_of(5, 1000.0), config(),
                                                                   "summary_simulation");
    EXPECT_EQ(entries_of(folder), std::vector<std::string>{"summary_simulation.csv"});
    const std::vector<std::string> lines = lines_of(read_text(path));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].rfind("2026.0,1001.0,", 0), 0u) << lines[1];
}

TEST_F(SummaryCsv, ResultsWithoutYearsNumberTheirRowsAndLeaveMissingSeriesBlank) {
    struct Case {
        const char* name;
        SummaryResults results;
        std::vector<std::string> rows;
    };
    SummaryResults assets_and_taxes;
    assets_and_taxes.total_assets = {10.0, 20.0, 30.0};
    assets_and_taxes.taxes = {1.0, 2.0, 3.0};
    SummaryResults only_taxes;
    only_taxes.taxes = {4.0, 5.0};
    // With no year series the rows are numbered from 0, as integers, and the first series that has
    // values sets their count: three for total_assets, two for taxes alone. An empty series counts
    // as missing and gives blank cells; with nothing at all only the header is written.
    const std::vector<Case> cases = {
        {"first series total_assets",
         assets_and_taxes,
         {"0,10.0,,,,,,,,,,,,1.0,,", "1,20.0,,,,,,,,,,,,2.0,,", "2,30.0,,,,,,,,,,,,3.0,,"}},
        {"first series taxes", only_taxes, {"0,,,,,,,,,,,,,4.0,,", "1,,,,,,,,,,,,,5.0,,"}},
        {"nothing", SummaryResults{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = resultsCsv::write_summary_results_csv(c.results, config());
        std::vector<std::string> expected = {summary_header};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(lines_of(read_text(path)), expected);
    }
}

TEST_F(CashFlowCsv, FirstColumnHoldsOffsetsWhereTheSummaryHoldsCalendarYears) {
    const int n = 30;
    const std::vector<int> years = offsets(n);
    const SummaryResults summary = summary_of(n);
    IncomeClassSeries breakdown;
    breakdown.series.fill(summary.wages);
    const std::string income_path = resultsCsv::write_income_results_csv(
        years, summary.net_income, summary.net_cash_flow, summary.taxes, breakdown, config(),
        "income_simulation");
    const std::string summary_path =
        resultsCsv::write_summary_results_csv(summary, config(), "summary_simulation");

    const std::vector<std::string> income = lines_of(read_text(income_path));
    const std::vector<std::string> summary_lines = lines_of(read_text(summary_path));
    ASSERT_EQ(income.size(), 32u);
    ASSERT_EQ(summary_lines.size(), 32u);
    // Rows of the two files match by position, not by their first cell: the first data row starts
    // with 0 in one and 2026.0 in the other.
    for (int y = 0; y <= n; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) + 1;
        EXPECT_EQ(income[row].substr(0, income[row].find(',')), std::to_string(y));
        EXPECT_EQ(summary_lines[row].substr(0, summary_lines[row].find(',')),
                  std::to_string(2026 + y) + ".0");
    }
}

TEST_F(CashFlowCsv, WritesTheSeriesThenTheNineIncomeClassesInOrder) {
    IncomeClassSeries breakdown;
    for (std::size_t i = 0; i < IncomeByClass::size; ++i) {
        // Class i holds 10 x (i + 1) in year 0, so work reads 10 and qualified_dividends, the
        // ninth, reads 90; two classes swapped would show.
        breakdown[i] = {10.0 * static_cast<double>(i + 1), 0.0};
    }
    const std::string path = resultsCsv::write_income_results_csv(
        offsets(1), {50000.0, 51000.5}, {-2500.0, 0.0}, {7500.25, 1e-05}, breakdown, config());
    EXPECT_EQ(read_text(path), income_header +
                                   "\r\n"
                                   "0,50000.0,-2500.0,7500.25,10.0,20.0,30.0,40.0,50.0,60.0,70.0,"
                                   "80.0,90.0\r\n"
                                   "1,51000.5,0.0,1e-05,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0\r\n");
}

TEST_F(PortfolioCsv, LeavesTheSeriesARunDidNotComputeBlank) {
    using Series = std::optional<std::vector<double>>;
    struct Case {
        const char* style;
        Series cash, bonds, realestate, pre_tax, post_tax;
        std::string row0, row1;
    };
    const Series cash = std::vector<double>{10.0, 11.0};
    const Series bonds = std::vector<double>{20.0, 21.0};
    const Series realestate = std::vector<double>{30.0, 31.0};
    // Zeros are a computed series and print 0.0, while an optional without a value prints a blank
    // cell. The two must stay distinct, or a reader couldn't tell "none held" from "not computed".
    const Series no_realestate = std::vector<double>{0.0, 0.0};
    const Series pre_tax = std::vector<double>{40.0, 41.0};
    const Series post_tax = std::vector<double>{50.0, 51.0};
    const std::vector<Case> cases = {
        {"fill", {}, {}, {}, {}, {}, "0,5000.0,,,,,", "1,5001.0,,,,,"},
        {"sub_categories",
         cash,
         bonds,
         realestate,
         {},
         {},
         "0,5000.0,10.0,20.0,30.0,,",
         "1,5001.0,11.0,21.0,31.0,,"},
        {"sub_categories without real estate",
         cash,
         bonds,
         no_realestate,
         {},
         {},
         "0,5000.0,10.0,20.0,0.0,,",
         "1,5001.0,11.0,21.0,0.0,,"},
        {"pre_post_tax",
         {},
         {},
         realestate,
         pre_tax,
         post_tax,
         "0,5000.0,,,30.0,40.0,50.0",
         "1,5001.0,,,31.0,41.0,51.0"},
        {"pre_post_tax without real estate",
         {},
         {},
         {},
         pre_tax,
         post_tax,
         "0,5000.0,,,,40.0,50.0",
         "1,5001.0,,,,41.0,51.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        PortfolioPlotData data;
        data.years = offsets(1);
        // Percentile k holds 1000 k in year 0, so the median (k = 5) reads 5000.
        for (std::size_t k = 0; k < data.percentiles.series.size(); ++k) {
            data.percentiles.series[k] = {1000.0 * static_cast<double>(k),
                                          1000.0 * static_cast<double>(k) + 1.0};
        }
        data.cash = c.cash;
        data.bonds = c.bonds;
        data.realestate = c.realestate;
        data.pre_tax_assets = c.pre_tax;
        data.post_tax_assets = c.post_tax;
        const std::string path =
            resultsCsv::write_portfolio_results_csv(data.years, data, config());
        EXPECT_EQ(lines_of(read_text(path)),
                  (std::vector<std::string>{portfolio_header, c.row0, c.row1}));
    }
}

TEST_F(OperatingBalanceCsv, WritesNetProfitBalanceAndPortfolioValue) {
    // The balance is the running sum of the profits, 10 - 5 = 5 and 5 + 20 = 25, but the writer
    // takes it as given and doesn't add it up.
    const std::string path = resultsCsv::write_operating_balance_results_csv(
        offsets(3), {0.0, 10.0, -5.0, 20.0}, {0.0, 10.0, 5.0, 25.0},
        {500000.0, 510000.0, 490000.5, 520000.0}, config(), "operating_balance_simulation");
    EXPECT_EQ(path, (folder / "operating_balance_simulation.csv").string());
    EXPECT_EQ(read_text(path), operating_balance_header + "\r\n"
                                                          "0,0.0,0.0,500000.0\r\n"
                                                          "1,10.0,10.0,510000.0\r\n"
                                                          "2,-5.0,5.0,490000.5\r\n"
                                                          "3,20.0,25.0,520000.0\r\n");
}

TEST_F(CsvFailures, AFolderThatCannotBeCreatedFailsAndWritesNothing) {
    const fs::path regular_file = root / "notes.txt";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a writer runs.
    std::ofstream(regular_file) << "not a folder";
    const std::string under_file = (regular_file / "Pelmora").string();

    struct Case {
        const char* name;
        std::optional<std::string> csv_output_dir;
        std::string message;
    };
    // An absent folder and an empty one give the same error. The last two rows fail for one
    // reason: a path that is, or passes through, a regular file can't become a folder. The words
    // after the last colon are the system's own text for that error.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, "No folder is set for the CSV files."},
        {"empty", "", "No folder is set for the CSV files."},
        {"under a regular file", under_file,
         "Cannot create the CSV folder " + under_file + ": Not a directory"},
        {"a regular file", regular_file.string(),
         "Cannot create the CSV folder " + regular_file.string() + ": Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            resultsCsv::write_summary_results_csv(summary_of(2), config_for(c.csv_output_dir));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // std::filesystem errors are runtime_errors too, so catching the type isn't enough;
            // the exact text shows that the writer's own message came out.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(read_text(regular_file), "not a folder");
    }
}

TEST_F(CsvFailures, SeriesOfTheWrongLengthFailBeforeThePreviousFileIsTouched) {
    IncomeClassSeries full_breakdown;
    full_breakdown.series.fill({1.0, 2.0, 3.0});
    // Leaves a valid income_simulation.csv behind. Every case below aims at that same name, the
    // cash flow one by its default, so one saved text serves to check all four.
    const std::string path = resultsCsv::write_income_results_csv(
        offsets(2), {1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, full_breakdown, config());
    const std::string previous = read_text(path);

    SummaryResults short_taxes = summary_of(2);
    short_taxes.taxes.pop_back();
    PortfolioPlotData plot_data;
    plot_data.percentiles.series.fill({1.0, 2.0, 3.0});
    plot_data.bonds = std::vector<double>{1.0};

    struct Case {
        const char* name;
        std::function<void()> write;
        const char* message;
    };
    const Simulation sim = config();
    const std::vector<Case> cases = {
        {"summary",
         [&] { resultsCsv::write_summary_results_csv(short_taxes, sim, "income_simulation"); },
         "The CSV column \"taxes\" has 2 values for 3 rows."},
        {"cash flow",
         [&] {
             IncomeClassSeries breakdown = full_breakdown;
             // Index 8 is the last income class. Here an empty series is an error, unlike in the
             // summary, where it means a blank column.
             breakdown[8] = {};
             resultsCsv::write_income_results_csv(offsets(2), {1.0, 2.0, 3.0}, {1.0, 2.0, 3.0},
                                                  {1.0, 2.0, 3.0}, breakdown, sim);
         },
         "The CSV column \"qualified_dividends\" has 0 values for 3 rows."},
        {"portfolio",
         [&] {
             resultsCsv::write_portfolio_results_csv(offsets(2), plot_data, sim,
                                                     "income_simulation");
         },
         "The CSV column \"bonds\" has 1 values for 3 rows."},
        {"operating balance",
         [&] {
             resultsCsv::write_operating_balance_results_csv(offsets(2), {1.0, 2.0, 3.0},
                                                             {1.0, 2.0, 3.0, 4.0}, {1.0, 2.0, 3.0},
                                                             sim, "income_simulation");
         },
         "The CSV column \"operating_balance\" has 4 values for 3 rows."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.write();
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            // Bad input is an invalid_argument, which isn't a runtime_error; the folder and write
            // failures throw the latter, so a caller can tell them apart.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(read_text(path), previous);
        EXPECT_EQ(entries_of(folder), std::vector<std::string>{"income_simulation.csv"});
    }
}

TEST_F(CsvFailures, AWriteThatFailsMidwayKeepsThePreviousFile) {
    // /dev/full is a Linux device that can be opened but fails writes with no space left; where it
    // doesn't exist the test is skipped.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "needs a device that refuses every write";
    }
    const std::string path = resultsCsv::write_summary_results_csv(summary_of(3), config());
    const std::string previous = read_text(path);
    // The new rows go to the partial file first; sending it to a full device fails every write.
    fs::create_symlink("/dev/full", folder / "summary.csv.tmp");

    try {
        // The link's name has to match the writer's partial file; under another name this call
        // would succeed and reach ADD_FAILURE. Buffered output may report the error only when it
        // is flushed or closed, so the writer has to check the stream after that and before it
        // replaces summary.csv.
        resultsCsv::write_summary_results_csv(summary_of(30, 7.0), config());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write the CSV file " + path);
    }
    EXPECT_EQ(read_text(path), previous);
    // The partial name is gone too: a failed write removes it, here the link itself and not the
    // device.
    EXPECT_EQ(entries_of(folder), std::vector<std::string>{"summary.csv"});
}

} // namespace
