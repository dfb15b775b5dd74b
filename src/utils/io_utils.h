#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The market data files that ship in the data folder ("dataFiles" in the resource folder) and
// the two JSON operations of the scenario file.
namespace io_utils {

struct FileNotFoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The full path of `filename` in the data folder; an absolute name is returned unchanged.
std::string get_data_file_path(const std::string& filename);

// The largest file any reader takes in. The program's own files are a few kilobytes; the bound
// keeps a mistaken choice (a disk image, a device such as /dev/zero) from exhausting memory.
inline constexpr std::size_t MAX_DATA_FILE_BYTES = 64 * 1024 * 1024;

// The whole content of a regular file of at most MAX_DATA_FILE_BYTES. Anything else (a folder, a
// device or pipe that could be read forever, a larger file, an unreadable file) fails with
// std::runtime_error naming the path.
std::string read_data_file(const std::string& path);

// One row per calendar year, sorted by year; returns are fractions (the file holds percent).
struct AssetReturnTable {
    std::string file_path;
    std::vector<int> years;
    std::vector<double> eq, bd, cs, re;
    int num_years = 0;
};

struct InflationTable {
    std::string file_path;
    std::vector<int> years;
    std::vector<double> inflation;
    int num_years = 0;
};

// The cyclically adjusted price/earnings ratio of each calendar year, as a plain ratio.
struct CapeTable {
    std::string file_path;
    std::vector<int> years;
    std::vector<double> cape;
};

// Read afresh at every call, so a corrected file is picked up by the next run; the text is parsed
// again only when it differs from the last text parsed. A missing file raises FileNotFoundError;
// every fault of its content std::invalid_argument naming the file and, for a data row, its row
// number among the non-blank lines (the header is row 1). Cells must be finite numbers: "nan" or
// "inf" in a history table is rejected rather than carried into a run, and so is an inflation
// rate of -100 % or less, under which no price is left to deflate by.
AssetReturnTable
load_historical_asset_returns_csv(const std::string& filename = "us_asset_returns_1876_2025.csv");
InflationTable
load_historical_inflation_csv(const std::string& filename = "us_inflation_1876_2025_real.csv");
// Columns "year,cape"; the same rules, and every ratio must be 1 or more (the least constant CAPE
// an editor stores).
CapeTable load_historical_cape_csv(const std::string& filename);

// The table readers' parsers, on text already read: `file_path` is the path the messages and the
// record name. The file readers read the file and call these, so both take the same rules.
AssetReturnTable parse_historical_asset_returns_csv(std::string_view text,
                                                    const std::string& file_path);
InflationTable parse_historical_inflation_csv(std::string_view text, const std::string& file_path);
CapeTable parse_historical_cape_csv(std::string_view text, const std::string& file_path);

// The named set of market assumptions (nine members in percent) from "financialMarketHistory.json",
// or the built-in set of that name when the file is missing, unreadable or lacks the name; nullopt
// when neither knows the name. A missing or unreadable file is reported on the standard output.
std::optional<nlohmann::ordered_json>
load_market_data(const std::string& default_dataset = "25_year_data");

// load_market_data on the text of a market-dataset file that exists: its member of that name,
// else the built-in set; text that is not a JSON object is reported as unreadable.
std::optional<nlohmann::ordered_json> select_market_dataset(std::string_view text,
                                                            const std::string& default_dataset);

// The deepest nesting of arrays and objects a JSON text may have. The program's files nest five
// levels at most; copying, converting and printing JSON values recurse once per level, so deeper
// documents are refused while parsing, before they could exhaust the stack.
inline constexpr int MAX_JSON_DEPTH = 256;

struct JsonTooDeepError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses JSON text as every reader of the program does, members kept in order. Text that is not
// JSON throws nlohmann's parse error (or its out-of-range error for a number beyond a double);
// nesting deeper than MAX_JSON_DEPTH throws JsonTooDeepError.
nlohmann::ordered_json parse_json_text(std::string_view text);

// The parsed content of a JSON file, or nullopt after an "[ERROR] ..." line on the standard
// output: a decode error for text that is not JSON or nests too deeply, an unexpected error for a
// file that read_data_file refuses. Never throws.
std::optional<nlohmann::ordered_json> load_financial_data_from_json(const std::string& file_path);

// Writes `data` with a 4-space indent, members in order and non-ASCII characters escaped. The
// text goes to a temporary file in the same folder that then replaces the target, so a failed
// save leaves the previous file intact. Failures throw std::runtime_error naming the path.
void save_financial_data_to_file(const std::string& file_path, const nlohmann::ordered_json& data);

} // namespace io_utils
