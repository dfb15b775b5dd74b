#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The market data files that ship in the data folder ("dataFiles" in the resource folder) and
// the two JSON operations of the scenario file.
namespace io_utils {

struct FileNotFoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The full path of `filename` in the data folder; an absolute name is returned unchanged.
std::string get_data_file_path(const std::string& filename);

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

// Read afresh at every call, so a corrected file is picked up by the next run. A missing file
// raises FileNotFoundError; every fault of its content std::invalid_argument naming the file and,
// for a data row, its row number among the non-blank lines (the header is row 1). Cells must be
// finite numbers: "nan" or "inf" in a history table is rejected rather than carried into a run.
AssetReturnTable
load_historical_asset_returns_csv(const std::string& filename = "us_asset_returns_1876_2025.csv");
InflationTable
load_historical_inflation_csv(const std::string& filename = "us_inflation_1876_2025_real.csv");

// The named set of market assumptions (nine members in percent) from "financialMarketHistory.json",
// or the built-in set of that name when the file is missing, unreadable or lacks the name; nullopt
// when neither knows the name. A missing or unreadable file is reported on the standard output.
std::optional<nlohmann::ordered_json>
load_market_data(const std::string& default_dataset = "25_year_data");

// The parsed content of a JSON file, or nullopt after an "[ERROR] ..." line on the standard
// output. Never throws.
std::optional<nlohmann::ordered_json> load_financial_data_from_json(const std::string& file_path);

// Writes `data` with a 4-space indent, members in order and non-ASCII characters escaped. The
// text goes to a temporary file in the same folder that then replaces the target, so a failed
// save leaves the previous file intact. Failures throw std::runtime_error naming the path.
void save_financial_data_to_file(const std::string& file_path, const nlohmann::ordered_json& data);

} // namespace io_utils
