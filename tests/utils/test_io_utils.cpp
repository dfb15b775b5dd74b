/*
 * Checks the loaders of history tables, market datasets and JSON files, and the saving of JSON.
 * Most cases write a small file into a temporary data folder, load it by its bare name and compare
 * the parsed values or the error text. The resource folder is state shared by the whole process,
 * which TemporaryResourceFolder swaps and puts back, so that object must be alive while a bare
 * name is resolved; a load made without one reads the shipped tables. Loaders that report on the
 * console run through helpers that capture standard output.
 */
#include "utils/io_utils.h"
#include "utils/resources.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// A fresh folder for one test, removed afterwards; its "dataFiles" folder serves as the data
// folder while the test runs.
class TemporaryResourceFolder {
public:
    // The current folder is remembered in the initializer list, before the body replaces it.
    TemporaryResourceFolder()
        : previous_(resources::resource_folder()) {
        std::string pattern = (fs::temp_directory_path() / "pelmora-io-XXXXXX").string();
        // mkdtemp fills in the six X characters in place and creates the folder under a name not
        // yet taken, so test processes running side by side do not meet.
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(data_folder());
        resources::set_resource_folder(root_);
    }
    ~TemporaryResourceFolder() {
        // The old folder is put back before the deletion, so later tests find the shipped data
        // again even if the temporary folder cannot be removed.
        resources::set_resource_folder(previous_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A copy would restore the resource folder and delete the files a second time.
    TemporaryResourceFolder(const TemporaryResourceFolder&) = delete;
    TemporaryResourceFolder& operator=(const TemporaryResourceFolder&) = delete;

    fs::path data_folder() const { return root_ / "dataFiles"; }

    // Writes a file into the data folder and returns its full path.
    std::string write(const std::string& name, const std::string& content) const {
        const fs::path path = data_folder() / name;
        // The unnamed stream is destroyed at the end of this statement, so the text is on file
        // before the path is returned. Binary mode keeps line ends and odd bytes as written, and
        // an existing file of that name is replaced, which the loops below rely on.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

private:
    fs::path previous_;
    fs::path root_;
};

// Returns the bytes unchanged, so a comparison also sees line ends and a missing final newline. A
// file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fills the resolved path into an expected message, since the folder's name is known only at run
// time. The search starts again from the front after each replacement, so a path that itself
// contained the marker would keep the loop going forever.
std::string replace_path(std::string text, const std::string& path) {
    const std::string marker = "{path}";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
        text.replace(at, marker.size(), path);
    }
    return text;
}

TEST(DataFilePath, JoinsRelativeNamesToTheDataFolderAndKeepsAbsoluteNames) {
    const TemporaryResourceFolder folder;
    EXPECT_EQ(io_utils::get_data_file_path("table.csv"),
              (folder.data_folder() / "table.csv").string());
    // Loaders can therefore be given a full path too, as the pipe test further down does.
    EXPECT_EQ(io_utils::get_data_file_path("/somewhere/else.csv"), "/somewhere/else.csv");
}

// No temporary folder is set up here, so the loaders find the tables shipped with the application.
TEST(HistoryTables, ShippedTablesCover1876To2025) {
    const io_utils::AssetReturnTable returns = io_utils::load_historical_asset_returns_csv();
    EXPECT_EQ(returns.num_years, 150);
    // Both end years count: 2025 - 1876 + 1 = 150. The check is fatal because front() and back()
    // on an empty vector would be undefined.
    ASSERT_EQ(returns.years.size(), 150U);
    EXPECT_EQ(returns.years.front(), 1876);
    EXPECT_EQ(returns.years.back(), 2025);
    EXPECT_EQ(returns.re.size(), 150U);
    // The table holds percent and the loader returns fractions, so this is a loss of 11.7691
    // percent in 1876.
    EXPECT_DOUBLE_EQ(returns.eq.front(), -0.117691);
    EXPECT_TRUE(returns.file_path.ends_with("dataFiles/us_asset_returns_1876_2025.csv"))
        << returns.file_path;

    const io_utils::InflationTable inflation = io_utils::load_historical_inflation_csv();
    EXPECT_EQ(inflation.num_years, 150);
    // Both tables must list the same years in the same order, so that one index means one year in
    // either of them.
    EXPECT_EQ(inflation.years, returns.years);
    EXPECT_TRUE(inflation.file_path.ends_with("dataFiles/us_inflation_1876_2025_real.csv"));
}

TEST(HistoryTables, TheCapeTableHoldsPlainRatiosOfAtLeastOne) {
    // This load has to come before the temporary folder below is created, or the shipped table
    // would not be found. The years 1881 to 2025 make 145 rows.
    const io_utils::CapeTable shipped = io_utils::load_historical_cape_csv("us_cape_1881_2025.csv");
    ASSERT_EQ(shipped.years.size(), 145U);
    EXPECT_EQ(shipped.years.front(), 1881);
    EXPECT_EQ(shipped.years.back(), 2025);
    EXPECT_DOUBLE_EQ(shipped.cape.front(), 18.47); // a ratio, not a percentage

    const TemporaryResourceFolder folder;
    struct Case {
        const char* name;
        const char* text;
        const char* message; // nullptr: accepted
    };
    // The rejected ratios lie on both sides of zero and just under the bound, with 0.99 as the
    // nearest miss. The negative case also swaps the columns and uses the other spelling of the
    // headers.
    const Case cases[] = {
        {"sorted by year", "year,cape\n2001,10.5\n2000,20\n", nullptr},
        {"a ratio of 0", "year,cape\n2000,20\n2001,0\n",
         "The CAPE of 2001 in {path} is below 1: 0"},
        {"a negative ratio", "CAPE,Year\n-3,2000\n", "The CAPE of 2000 in {path} is below 1: -3"},
        // Found by fuzzing: a positive ratio so small that cape_b / CAPE is infinite.
        {"a ratio near 0", "year,cape\n2000,1e-320\n", "The CAPE of 2000 in {path} is below 1: "},
        {"a ratio below 1", "year,cape\n2000,0.99\n",
         "The CAPE of 2000 in {path} is below 1: 0.99"},
        {"no CAPE column", "year,pe\n2000,20\n", "Missing required columns in {path}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("cape.csv", c.text);
        // The accepted rows are written as 2001, then 2000. They must come back in year order with
        // each ratio still beside its own year: 20 for 2000 and 10.5 for 2001.
        if (c.message == nullptr) {
            const io_utils::CapeTable table = io_utils::load_historical_cape_csv("cape.csv");
            EXPECT_EQ(table.years, (std::vector<int>{2000, 2001}));
            EXPECT_EQ(table.cape, (std::vector<double>{20.0, 10.5}));
            continue;
        }
        try {
            (void)io_utils::load_historical_cape_csv("cape.csv");
            // Reached only when the loader did not throw. The failure is non-fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            // rfind from position 0 matches only at the start of the text. The expected message
            // may thus stop early, as it does for 1e-320, where the printed form of the number is
            // left open.
            EXPECT_EQ(std::string(e.what()).rfind(replace_path(c.message, path), 0), 0U)
                << e.what();
        }
    }
}

TEST(HistoryTables, AcceptedHeaderVariantsLoadTheSameTable) {
    const TemporaryResourceFolder folder;
    // Signs and exponents are part of the test: "1.5e1" is 15 percent and becomes 0.15, "+2"
    // becomes 0.02.
    const std::string rows = "1876,10.5,-43.8,1.5e1,+2\n1877,0,1,2,3\n";
    const std::string headers[] = {
        "year,equity,bonds,cash,real_estate",
        "Year,Equity_Return_Pct,Bond_Return_Pct,Cash_Return_Pct,Real_Estate_Return_Pct",
        // Any column order; extra columns ignored; the preferred name wins over its alternative.
        "real_estate,Year,note,cash,bonds,equity,Equity_Return_Pct",
    };
    // The same figures in the order of the third header. The 99 stands under Equity_Return_Pct and
    // must lose to the 10.5 under equity, while "x" and "y" would fail to parse if the note column
    // were read as numbers.
    const std::string reordered_rows = "+2,1876,x,1.5e1,-43.8,10.5,99\n3,1877,y,2,1,0,99\n";
    for (std::size_t i = 0; i < std::size(headers); ++i) {
        const std::string content = headers[i] + "\n" + (i == 2 ? reordered_rows : rows);
        // Each turn overwrites the same file, so the loader must also notice that the content has
        // changed since the last turn.
        folder.write("returns.csv", content);
        const io_utils::AssetReturnTable table =
            io_utils::load_historical_asset_returns_csv("returns.csv");
        SCOPED_TRACE(headers[i]);
        EXPECT_EQ(table.years, (std::vector<int>{1876, 1877}));
        EXPECT_EQ(table.num_years, 2);
        EXPECT_DOUBLE_EQ(table.eq[0], 0.105);
        EXPECT_DOUBLE_EQ(table.bd[0], -0.438);
        EXPECT_DOUBLE_EQ(table.cs[0], 0.15);
        EXPECT_DOUBLE_EQ(table.re[0], 0.02);
        EXPECT_DOUBLE_EQ(table.re[1], 0.03);
        EXPECT_EQ(table.file_path, (folder.data_folder() / "returns.csv").string());
    }
}

// Repeated runs skip parsing an unchanged table, but a file corrected between two runs (even to
// the same size, within the file system's timestamp tick) and another file of the same text are
// read as they are.
TEST(HistoryTables, AFileCorrectedBetweenRunsIsReadAsItNowIs) {
    const TemporaryResourceFolder folder;
    folder.write("inflation.csv", "year,inflation\n1876,1.0\n");
    EXPECT_DOUBLE_EQ(io_utils::load_historical_inflation_csv("inflation.csv").inflation[0], 0.01);
    // The second load of an unchanged file must give the same figure as the first, whether or not
    // it was parsed again.
    EXPECT_DOUBLE_EQ(io_utils::load_historical_inflation_csv("inflation.csv").inflation[0], 0.01);
    // "1.0" and "2.0" are equally long, so the size of the file gives no hint of the change.
    folder.write("inflation.csv", "year,inflation\n1876,2.0\n");
    EXPECT_DOUBLE_EQ(io_utils::load_historical_inflation_csv("inflation.csv").inflation[0], 0.02);
    // The text equals that of inflation.csv at this point. A result remembered by its text alone
    // would come back with the other file's path.
    folder.write("copy.csv", "year,inflation\n1876,2.0\n");
    EXPECT_EQ(io_utils::load_historical_inflation_csv("copy.csv").file_path,
              (folder.data_folder() / "copy.csv").string());
}

// The row holds 1.0 and then 2.0 under the same name; 0.02 shows that the second was used.
TEST(HistoryTables, LaterDuplicateHeaderColumnWins) {
    const TemporaryResourceFolder folder;
    folder.write("inflation.csv", "year,inflation,inflation\n1876,1.0,2.0\n");
    EXPECT_DOUBLE_EQ(io_utils::load_historical_inflation_csv("inflation.csv").inflation[0], 0.02);
}

TEST(HistoryTables, IgnoresByteOrderMarkBlankLinesAndSurroundingWhiteSpace) {
    const TemporaryResourceFolder folder;
    // The byte-order mark stands alone on the first line. It has to be dropped before that line is
    // judged blank, or the mark would be taken for the header. Header names and cells carry
    // spaces, a tab and carriage returns around them, and one line between the rows consists of
    // spaces only.
    folder.write(
        "inflation.csv",
        "\xEF\xBB\xBF\r\n  Year , Inflation_Rate_Pct \r\n\r\n 1876 ,\t3 \r\n   \n1877,-1\n\n");
    const io_utils::InflationTable table = io_utils::load_historical_inflation_csv("inflation.csv");
    EXPECT_EQ(table.years, (std::vector<int>{1876, 1877}));
    EXPECT_DOUBLE_EQ(table.inflation[0], 0.03);
    EXPECT_DOUBLE_EQ(table.inflation[1], -0.01);
}

// Whole rows must move, not just the years: the figures 5 and 8 of 1876 come first although they
// stand second in the file.
TEST(HistoryTables, SortsRowsByYear) {
    const TemporaryResourceFolder folder;
    folder.write("returns.csv", "year,equity,bonds,cash,real_estate\n"
                                "1877,1,2,3,4\n"
                                "1876,5,6,7,8\n");
    const io_utils::AssetReturnTable table =
        io_utils::load_historical_asset_returns_csv("returns.csv");
    EXPECT_EQ(table.years, (std::vector<int>{1876, 1877}));
    EXPECT_DOUBLE_EQ(table.eq[0], 0.05);
    EXPECT_DOUBLE_EQ(table.re[0], 0.08);
    EXPECT_DOUBLE_EQ(table.eq[1], 0.01);
}

// Only this exception type is caught, so an error of an unrelated type fails the test. The message
// gives the resolved path although the loader was called with the bare name.
TEST(HistoryTables, MissingFileRaisesFileNotFound) {
    const TemporaryResourceFolder folder;
    const std::string path = (folder.data_folder() / "absent.csv").string();
    try {
        io_utils::load_historical_inflation_csv("absent.csv");
        FAIL() << "no error";
    } catch (const io_utils::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "CSV file not found: " + path);
    }
}

// Chooses which of the two loaders a rejected table is given to.
enum class Table { returns, inflation };

struct RejectedTable {
    const char* name;
    Table table;
    const char* content;
    const char* message; // {path} stands for the resolved path
};

// The complete message is compared in each case, so a changed word, quote or bracket in the
// loaders' errors needs the same change here.
TEST(HistoryTables, RejectsFaultyContentNamingFileAndRow) {
    // Rows are counted from 1 with the header included and blank lines left out: in "row numbers
    // skip blank lines" the header is row 1, 1876 is row 2 and the short line is row 3, although
    // it is the sixth line of the file. Years and rates fail with different texts, because a year
    // must be a whole number in the integer range and a rate a finite one. A price change must
    // also stay above -100 percent.
    const RejectedTable cases[] = {
        {"empty file", Table::returns, "", "CSV file is empty: {path}"},
        {"only blank lines", Table::inflation, "\xEF\xBB\xBF \n\t\n\r\n",
         "CSV file is empty: {path}"},
        {"no accepted header names", Table::returns,
         "Year,Equity,Bonds,Cash,RealEstate\n1876,1,2,3,4\n",
         "Missing required columns in {path}: [\"equity (accepted: ['equity', "
         "'Equity_Return_Pct'])\", \"bonds (accepted: ['bonds', 'Bond_Return_Pct'])\", \"cash "
         "(accepted: ['cash', 'Cash_Return_Pct'])\", \"real_estate (accepted: ['real_estate', "
         "'Real_Estate_Return_Pct'])\"]. Found columns: ['Year', 'Equity', 'Bonds', 'Cash', "
         "'RealEstate']"},
        {"header names are case-sensitive", Table::inflation, "YEAR,inflation\n1876,1\n",
         "Missing required columns in {path}: [\"year (accepted: ['year', 'Year'])\"]. Found "
         "columns: ['YEAR', 'inflation']"},
        {"short row", Table::returns, "year,equity,bonds,cash,real_estate\n1876,1,2,3\n",
         "Row 2 in {path} does not have enough columns."},
        {"row numbers skip blank lines", Table::inflation, "\n year,inflation\n\n1876,1\n\n1877\n",
         "Row 3 in {path} does not have enough columns."},
        {"year with a decimal point", Table::returns,
         "year,equity,bonds,cash,real_estate\n1876.0,1,2,3,4\n",
         "Invalid numeric value in row 2 of {path}: invalid literal for int() with base 10: "
         "'1876.0'"},
        {"text for a rate", Table::inflation, "year,inflation\n1876,1\n\n1877,abc\n",
         "Invalid numeric value in row 3 of {path}: could not convert string to float: 'abc'"},
        {"empty cell", Table::returns, "year,equity,bonds,cash,real_estate\n1876,,2,3,4\n",
         "Invalid numeric value in row 2 of {path}: could not convert string to float: ''"},
        {"trailing text", Table::inflation, "year,inflation\n1876,1.5%\n",
         "Invalid numeric value in row 2 of {path}: could not convert string to float: '1.5%'"},
        {"not a number", Table::inflation, "year,inflation\n1876,nan\n",
         "Invalid numeric value in row 2 of {path}: not a finite number: 'nan'"},
        {"infinite", Table::returns, "year,equity,bonds,cash,real_estate\n1876,1,-inf,3,4\n",
         "Invalid numeric value in row 2 of {path}: not a finite number: '-inf'"},
        {"beyond the range of a double", Table::inflation, "year,inflation\n1876,1e400\n",
         "Invalid numeric value in row 2 of {path}: number out of range: '1e400'"},
        {"header only", Table::returns, "year,equity,bonds,cash,real_estate\n",
         "No historical asset return rows found in {path}"},
        {"header only, inflation", Table::inflation, "year,inflation\n\n",
         "No historical inflation rows found in {path}"},
        {"duplicate year", Table::returns,
         "year,equity,bonds,cash,real_estate\n1877,1,2,3,4\n1876,1,2,3,4\n1877,1,2,3,4\n",
         "Duplicate years found in historical asset returns file: {path}"},
        {"duplicate year, inflation", Table::inflation, "year,inflation\n1876,1\n1876,2\n",
         "Duplicate years found in historical inflation file: {path}"},
        {"short row with CRLF line ends", Table::returns,
         "year,equity,bonds,cash,real_estate\r\n1876,1,2,3,4\r\n1877,1,2,3\r\n",
         "Row 3 in {path} does not have enough columns."},
        {"bytes that are not UTF-8 in a cell", Table::inflation, "year,inflation\n1876,1\xFF\n",
         "Invalid numeric value in row 2 of {path}: could not convert string to float: '1\xFF'"},
        {"bytes that are not UTF-8 in the header", Table::inflation, "year,infl\xE9\n1876,1\n",
         "Missing required columns in {path}: [\"inflation (accepted: ['inflation', "
         "'Inflation_Rate_Pct'])\"]. Found columns: ['year', 'infl\xE9']"},
        {"year beyond the integer range", Table::inflation, "year,inflation\n99999999999,1\n",
         "Invalid numeric value in row 2 of {path}: invalid literal for int() with base 10: "
         "'99999999999'"},
        {"negative year written twice signed", Table::inflation, "year,inflation\n+-5,1\n",
         "Invalid numeric value in row 2 of {path}: invalid literal for int() with base 10: "
         "'+-5'"},
        {"prices falling by 100 %", Table::inflation, "year,inflation\n1876,1\n1877,-100\n",
         "Invalid numeric value in row 3 of {path}: a price change of -100 % or less: '-100'"},
        {"prices falling by more than 100 %", Table::inflation, "year,inflation\n1876,-1e3\n",
         "Invalid numeric value in row 2 of {path}: a price change of -100 % or less: '-1e3'"},
    };
    const TemporaryResourceFolder folder;
    for (const RejectedTable& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is written again for each case, so no case sees the content of the one
        // before.
        const std::string path = folder.write("table.csv", c.content);
        try {
            if (c.table == Table::returns) {
                io_utils::load_historical_asset_returns_csv("table.csv");
            } else {
                io_utils::load_historical_inflation_csv("table.csv");
            }
            // Non-fatal, so one table that is wrongly accepted does not hide the results of the
            // others.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), replace_path(c.message, path));
        }
    }
}

TEST(HistoryTables, LossesOfAllAndMoreLoadAsTheTableSaysAndStrangeColumnsAreIgnored) {
    // A return of -100 % or below is the table's to say (a total loss, a leveraged one); only
    // prices may not fall that far. A column the loader does not read may hold anything.
    const TemporaryResourceFolder folder;
    // The last column has a name and a cell that are not UTF-8; they must neither stop the load
    // nor be parsed. The rates are only divided by 100, without a bound: -150 becomes -1.5 and
    // 1e300 becomes 1e298.
    folder.write("returns.csv", "year,equity,bonds,cash,real_estate,not\xFFread\n"
                                "1876,-100,-150,1e300,-99.99,\xFE\xFF\n");
    const io_utils::AssetReturnTable table =
        io_utils::load_historical_asset_returns_csv("returns.csv");
    EXPECT_DOUBLE_EQ(table.eq[0], -1.0);
    EXPECT_DOUBLE_EQ(table.bd[0], -1.5);
    EXPECT_DOUBLE_EQ(table.cs[0], 1e298);
    EXPECT_DOUBLE_EQ(table.re[0], -0.9999);
    // Just above the limit for prices: -99.5 percent is accepted, while -100 is refused in the
    // table of rejected cases.
    folder.write("inflation.csv", "year,inflation\n1876,-99.5\n");
    EXPECT_DOUBLE_EQ(io_utils::load_historical_inflation_csv("inflation.csv").inflation[0], -0.995);
}

TEST(HistoryTables, ParsersOnTextAreTheFileReadersRules) {
    const TemporaryResourceFolder folder;
    // One text carries the columns of both tables, so the same string can go to either parser,
    // each ignoring what belongs to the other. The mark, the CRLF line ends, the blank line and
    // the reversed years make the parsers show that they clean up and sort as the file loaders do.
    const std::string text = "\xEF\xBB\xBFyear,equity,bonds,cash,real_estate,inflation\r\n"
                             "1877,1,2,3,4,5\r\n\r\n1876,-1,-2,-3,-4,-5\r\n";
    const std::string path = folder.write("table.csv", text);
    const io_utils::AssetReturnTable from_file =
        io_utils::load_historical_asset_returns_csv("table.csv");
    const io_utils::AssetReturnTable from_text =
        io_utils::parse_historical_asset_returns_csv(text, path);
    EXPECT_EQ(from_text.file_path, path);
    EXPECT_EQ(from_text.years, from_file.years);
    // Exact comparison of the vectors is right here, since both ways must do the same arithmetic
    // on the same text.
    EXPECT_EQ(from_text.eq, from_file.eq);
    EXPECT_EQ(from_text.re, from_file.re);
    EXPECT_EQ(io_utils::parse_historical_inflation_csv(text, path).inflation,
              io_utils::load_historical_inflation_csv("table.csv").inflation);
    try {
        // This test writes no file called named.csv: the second argument is just a label for the
        // error message.
        io_utils::parse_historical_inflation_csv("year\n1876\n", "named.csv");
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Missing required columns in named.csv: [\"inflation (accepted: ['inflation', "
                  "'Inflation_Rate_Pct'])\"]. Found columns: ['year']");
    }
}

TEST(HistoryTables, YearsTakeASignAndRatesTakeExponents) {
    const TemporaryResourceFolder folder;
    folder.write("inflation.csv", "year,inflation\n+1876,2.5E-1\n-5,.5\n");
    const io_utils::InflationTable table = io_utils::load_historical_inflation_csv("inflation.csv");
    // Sorting puts the year -5 first, so index 0 holds ".5" percent, which is 0.005, and index 1
    // holds "2.5E-1" percent, which is 0.0025.
    EXPECT_EQ(table.years, (std::vector<int>{-5, 1876}));
    EXPECT_DOUBLE_EQ(table.inflation[0], 0.005);
    EXPECT_DOUBLE_EQ(table.inflation[1], 0.0025);
}

// A folder, a device that could be read forever, a pipe nobody writes to and a file beyond the
// size bound are refused at once, without reading them.
TEST(DataFiles, ReadersRefuseWhatIsNotAnOrdinaryFileOfBoundedSize) {
    const TemporaryResourceFolder folder;
    const std::string pipe = (folder.data_folder() / "pipe.json").string();
    // Opening a pipe for reading normally waits until somebody opens it for writing, so a reader
    // that did not look at the file type first would hang the test. The check is fatal because the
    // cases below need the pipe to exist.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string large = folder.write("large.json", "");
    // Sets the length without writing the content, so a file one byte over the bound costs little
    // time; the added part reads as zero bytes.
    fs::resize_file(large, io_utils::MAX_DATA_FILE_BYTES + 1);
    const std::string at_bound = folder.write("at_bound.json", "");
    fs::resize_file(at_bound, io_utils::MAX_DATA_FILE_BYTES);

    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {folder.data_folder().string(), "Is a directory: '" + folder.data_folder().string() + "'"},
        {"/dev/zero", "Not a regular file: '/dev/zero'"},
        {pipe, "Not a regular file: '" + pipe + "'"},
        {large, "File larger than 67108864 bytes: '" + large + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // read_data_file does not interpret the content, so the .json names play no part in
            // these refusals.
            io_utils::read_data_file(c.path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The bound is inclusive: a file of exactly that size is read in full, one byte more is
    // refused.
    EXPECT_EQ(io_utils::read_data_file(at_bound).size(), io_utils::MAX_DATA_FILE_BYTES);

    folder.write("returns.csv", "");
    // The table loader must keep to the same bound and give the same message, with the full path
    // although it is called with a bare name.
    fs::resize_file(folder.data_folder() / "returns.csv", io_utils::MAX_DATA_FILE_BYTES + 1);
    try {
        io_utils::load_historical_asset_returns_csv("returns.csv");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "File larger than 67108864 bytes: '" +
                                             (folder.data_folder() / "returns.csv").string() + "'");
    }
    // For the same pipe the table loader raises its own file-not-found error, where read_data_file
    // above says that it is not a regular file.
    EXPECT_THROW(io_utils::load_historical_inflation_csv(pipe), io_utils::FileNotFoundError);
}

// A depth of 3 gives "[[[]]]": the innermost array is empty and the text is twice as long as the
// depth.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonText, NestingIsBoundedWhileParsing) {
    // The greatest allowed depth must still parse. dump() without arguments adds no white space,
    // so the text comes back at its original length of two characters a level.
    EXPECT_EQ(io_utils::parse_json_text(nested_arrays(io_utils::MAX_JSON_DEPTH)).dump().size(),
              2U * io_utils::MAX_JSON_DEPTH);
    // In the last text the depth is exceeded within the square brackets. The run of braces after
    // them is not valid JSON, but the depth error has to come first and must not give way to a
    // syntax error.
    const std::string too_deep[] = {
        nested_arrays(io_utils::MAX_JSON_DEPTH + 1),
        "{\"EXPENSES\": " + nested_arrays(10000) + "}",
        // Unclosed: the parser stops at the bound, long before the end of the text.
        std::string(1000000, '['),
        std::string(300, '[') + std::string(300, '{'),
    };
    for (const std::string& text : too_deep) {
        // Cut short, because one of the texts has a million characters and would fill the failure
        // report.
        SCOPED_TRACE(text.substr(0, 20));
        try {
            io_utils::parse_json_text(text);
            ADD_FAILURE() << "no error";
        } catch (const io_utils::JsonTooDeepError& e) {
            EXPECT_STREQ(e.what(), "arrays and objects nested deeper than 256 levels");
        }
    }
}

TEST(JsonText, TextThatIsNotJsonRaisesTheParsersErrors) {
    // A byte-order mark and CRLF line ends are JSON's own business and read fine.
    EXPECT_EQ(io_utils::parse_json_text("\xEF\xBB\xBF{\r\n\"a\": 1\r\n}\r\n")["a"], 1);
    // An empty text is an error, not a null value.
    EXPECT_THROW(io_utils::parse_json_text(""), nlohmann::ordered_json::parse_error);
    EXPECT_THROW(io_utils::parse_json_text("{\"a\": \"\xFF\"}"),
                 nlohmann::ordered_json::parse_error);
    EXPECT_THROW(io_utils::parse_json_text("{\"a\": NaN}"), nlohmann::ordered_json::parse_error);
    // The number is written correctly but does not fit a double, so the parser raises out_of_range
    // and not parse_error. Code that catches only parse_error would let this one through.
    EXPECT_THROW(io_utils::parse_json_text("[1e400]"), nlohmann::ordered_json::out_of_range);
}

// The nine members in percent, in the order the file and the built-in sets give them.
void expect_dataset(const std::optional<ordered_json>& dataset, const std::vector<double>& values) {
    // A fatal check leaves only this helper, not the test that called it. It has to come first,
    // because the lines below dereference the optional.
    ASSERT_TRUE(dataset.has_value());
    const char* members[] = {"eq_mean", "bd_mean", "cs_mean", "re_mean",  "eq_std",
                             "bd_std",  "cs_std",  "re_std",  "inflation"};
    // Keeps the index below within the nine names; values must hold nine numbers as well.
    ASSERT_EQ(dataset->size(), 9U);
    std::size_t i = 0;
    // ordered_json iterates in the order of insertion, so comparing key by key also checks the
    // order of the members.
    for (const auto& [key, value] : dataset->items()) {
        EXPECT_EQ(key, members[i]);
        EXPECT_DOUBLE_EQ(value.get<double>(), values[i]) << key;
        ++i;
    }
}

std::optional<ordered_json> load_market_data_capturing(const std::string& name,
                                                       std::string& console) {
    // GoogleTest allows one capture of standard output at a time, so each one must be ended before
    // the next call starts another.
    testing::internal::CaptureStdout();
    std::optional<ordered_json> dataset = io_utils::load_market_data(name);
    // Replaces the earlier content of console, so a test can use one string for several calls and
    // still see only the latest output.
    console = testing::internal::GetCapturedStdout();
    return dataset;
}

// The built-in set of this name holds the same nine figures, so the values alone do not show where
// they came from. The empty console does: falling back for want of a file prints a line.
TEST(MarketData, ShippedFileHoldsTheDefaultDataset) {
    std::string console;
    expect_dataset(load_market_data_capturing("25_year_data", console),
                   {7.98, 3.93, 2.0, 2.0, 22.0, 6.0, 0.2, 0.2, 2.8});
    EXPECT_EQ(console, "");
}

TEST(MarketData, UsesBuiltInSetsWithoutAFile) {
    // The data folder is created empty, so the loader finds no market file and has to use its
    // built-in sets.
    const TemporaryResourceFolder folder;
    struct Case {
        const char* name;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"25_year_data", {7.98, 3.93, 2.0, 2.0, 22.0, 6.0, 0.2, 0.2, 2.8}},
        {"50_year_data", {12.2, 6.7, 3.5, 3.5, 18.0, 7.0, 0.3, 0.3, 3.5}},
        {"100_year_data", {10.52, 5.5, 3.5, 3.5, 19.0, 7.0, 0.4, 0.4, 3.9}},
        {"depression", {-12.1, 4.7, 2, 2, 26.95, 5.92, 1, 1, -1.6}},
        {"irrational_exuberance", {16.1, 7.7, 7.46, 7.46, 13.3, 9.7, 0.5, 0.5, 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string console;
        expect_dataset(load_market_data_capturing(c.name, console), c.values);
        EXPECT_EQ(console, "Did not find market history file.\n\n");
    }
}

// With neither a file nor a built-in set of that name the result is empty rather than an
// exception, and the line about the file is still printed.
TEST(MarketData, UnknownNameWithoutAFileIsAbsent) {
    const TemporaryResourceFolder folder;
    std::string console;
    EXPECT_FALSE(load_market_data_capturing("roaring_twenties", console).has_value());
    EXPECT_EQ(console, "Did not find market history file.\n\n");
}

TEST(MarketData, FileMembersComeFirstAndMissingNamesFallBackSilently) {
    const TemporaryResourceFolder folder;
    // The 9.0 and 1.5 differ from the built-in 7.98 and 2.8, which shows that the file takes
    // precedence.
    folder.write("financialMarketHistory.json",
                 R"({"25_year_data": {"eq_mean": 9.0, "bd_mean": 1, "cs_mean": 1, "re_mean": 1,
                     "eq_std": 1, "bd_std": 1, "cs_std": 1, "re_std": 1, "inflation": 1.5}})");
    std::string console;
    expect_dataset(load_market_data_capturing("25_year_data", console),
                   {9.0, 1, 1, 1, 1, 1, 1, 1, 1.5});
    EXPECT_EQ(console, "");
    // The file was read but has no such member, so the built-in set is used. Nothing is printed,
    // because the console line is about the file and not about the name.
    expect_dataset(load_market_data_capturing("depression", console),
                   {-12.1, 4.7, 2, 2, 26.95, 5.92, 1, 1, -1.6});
    EXPECT_EQ(console, "");
    EXPECT_FALSE(load_market_data_capturing("roaring_twenties", console).has_value());
    EXPECT_EQ(console, "");
}

TEST(MarketData, UnreadableFileFallsBackWithAConsoleLine) {
    const TemporaryResourceFolder folder;
    // Five ways to fail: an object broken off, valid JSON that is an array and not an object, an
    // empty file, a string that is not UTF-8, and nesting beyond the bound. They must all end in
    // the same console line and the built-in figures, without an exception reaching the caller.
    const std::string contents[] = {"{\"25_year_data\": {", "[1, 2, 3]", "",
                                    "{\"depression\": \"\xFF\"}",
                                    "{\"depression\": " + nested_arrays(10000) + "}"};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.substr(0, 30));
        folder.write("financialMarketHistory.json", content);
        std::string console;
        expect_dataset(load_market_data_capturing("depression", console),
                       {-12.1, 4.7, 2, 2, 26.95, 5.92, 1, 1, -1.6});
        EXPECT_EQ(console, "Error parsing market history file.\n\n");
    }
}

// Works like the capturing helper for market data: console is overwritten by each call, and the
// capture ends before the result is returned.
std::optional<ordered_json> load_json_capturing(const std::string& path, std::string& console) {
    testing::internal::CaptureStdout();
    std::optional<ordered_json> data = io_utils::load_financial_data_from_json(path);
    console = testing::internal::GetCapturedStdout();
    return data;
}

TEST(JsonFiles, LoadsAnyJsonValueKeepingMemberOrder) {
    const TemporaryResourceFolder folder;
    // The names are deliberately out of alphabetical order. The plain json type would sort them as
    // a, m, z, while ordered_json must keep z, a, m.
    const std::string path =
        folder.write("scenario.json", R"({"z": 1, "a": [true, null], "m": "x"})");
    std::string console;
    const std::optional<ordered_json> data = load_json_capturing(path, console);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->dump(), R"({"z":1,"a":[true,null],"m":"x"})");
    EXPECT_EQ(console, "");
}

TEST(JsonFiles, ReportsFailuresOnTheConsoleAndReturnsNothing) {
    const TemporaryResourceFolder folder;
    const std::string missing = (folder.data_folder() / "missing.json").string();
    const std::string broken = folder.write("broken.json", "{\"a\": ");
    const std::string directory = folder.data_folder().string();
    // Well-formed text, refused only for its depth, so the message is the depth error's own and
    // not a parser position.
    const std::string deep = folder.write("deep.json", nested_arrays(10000));
    const std::string not_utf8 = folder.write("latin1.json", "{\"comment\": \"Jos\xE9\"}");
    struct Case {
        std::string path;
        std::string console_start;
    };
    // Only the start of the output is compared. Where the parser or the system words the rest, the
    // expectation stops early; entries that end in a line break are compared in full.
    const Case cases[] = {
        {missing, "[ERROR] File not found: " + missing + "\n"},
        {broken, "[ERROR] JSON decode error in " + broken + ": [json.exception.parse_error"},
        {directory, "[ERROR] Unexpected error loading " + directory + ": "},
        {deep, "[ERROR] JSON decode error in " + deep +
                   ": arrays and objects nested deeper than 256 levels\n"},
        {not_utf8, "[ERROR] JSON decode error in " + not_utf8 + ": [json.exception.parse_error"},
        {"/dev/zero",
         "[ERROR] Unexpected error loading /dev/zero: Not a regular file: '/dev/zero'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string console;
        EXPECT_FALSE(load_json_capturing(c.path, console).has_value());
        EXPECT_TRUE(console.starts_with(c.console_start)) << console;
        EXPECT_TRUE(console.ends_with("\n"));
        // Together with the check for a final line break this means exactly one line for each
        // failure, even when the parser's own text is part of it.
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    }
}

TEST(JsonFiles, SavesIndentedInOrderWithNonAsciiEscaped) {
    const TemporaryResourceFolder folder;
    const fs::path path = folder.data_folder() / "saved.json";
    ordered_json data;
    data["name"] = "Jos\xC3\xA9";
    // The first element is not a string, so the braces make an array and not an object. The
    // 65000.0 must keep its decimal point in the file, while the 2 stays an integer.
    data["amounts"] = {65000.0, 2};
    data["empty"] = ordered_json::object();
    io_utils::save_financial_data_to_file(path.string(), data);
    // Four spaces for each level, an empty object kept on one line, and no line break after the
    // last brace.
    EXPECT_EQ(read_file(path), "{\n"
                               "    \"name\": \"Jos\\u00e9\",\n"
                               "    \"amounts\": [\n"
                               "        65000.0,\n"
                               "        2\n"
                               "    ],\n"
                               "    \"empty\": {}\n"
                               "}");
    std::string console;
    // Reading the file back must give an equal value, so the escaping and the number formats lose
    // nothing.
    EXPECT_EQ(load_json_capturing(path.string(), console), data);
    // Only the saved file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.data_folder()), fs::directory_iterator{}),
              1);
}

TEST(JsonFiles, ReplacingKeepsTheFilesPermissions) {
    const TemporaryResourceFolder folder;
    const std::string path = folder.write("saved.json", "old");
    // Narrower than the permissions a new file usually gets, so a save that put a fresh file in
    // place without carrying them over would show.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    io_utils::save_financial_data_to_file(path, ordered_json{{"a", 1}});
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(path), "{\n    \"a\": 1\n}");
}

// The previous content is valid JSON with its own marker, so a file that was emptied, cut short or
// half replaced would be noticed.
TEST(JsonFiles, AFailedSaveLeavesThePreviousFileIntact) {
    const TemporaryResourceFolder folder;
    const std::string path = folder.write("saved.json", "{\"kept\": true}");
    // A string that is not UTF-8 cannot be serialised.
    const ordered_json unwritable = {{"name", "\xFF\xFE"}};
    try {
        io_utils::save_financial_data_to_file(path, unwritable);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // Only the start is fixed: the path must be named, while the reason after it is the JSON
        // library's wording.
        EXPECT_TRUE(std::string(e.what()).starts_with("Could not save " + path + ": ")) << e.what();
    }
    EXPECT_EQ(read_file(path), "{\"kept\": true}");
    // Counts the entries of the folder: the one left is the old file, so a failed save leaves no
    // partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.data_folder()), fs::directory_iterator{}),
              1);
}

// Saving does not create missing parent folders. The message ends with the system's own reason, so
// it tells the user both where and why.
TEST(JsonFiles, SavingIntoAMissingFolderFailsNamingThePath) {
    const TemporaryResourceFolder folder;
    const std::string path = (folder.data_folder() / "no-such-folder" / "saved.json").string();
    try {
        io_utils::save_financial_data_to_file(path, ordered_json{{"a", 1}});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not save " + path + ": No such file or directory");
    }
}

} // namespace
