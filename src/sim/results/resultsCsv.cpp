/*
 * Turns a run's series into comma-separated text and puts it on disk. Each write_*_results_csv
 * function pairs column names with pointers to the caller's vectors, make_table checks the lengths
 * and builds the whole text in memory, and write_file passes it to write_csv_file, which creates
 * the folder, writes a temporary file and renames it. A null pointer stands for a series that was
 * not computed. Because the text is complete before the disk is touched, a length mismatch is
 * reported first, even when no folder is set.
 */
#include "sim/results/resultsCsv.h"

#include "utils/textFormat.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace resultsCsv {
namespace {

namespace fs = std::filesystem;

// The output stream is opened in binary mode so that this pair reaches the disk unchanged; text
// mode on Windows would turn it into CR CR LF.
constexpr std::string_view line_end = "\r\n";

// A column after the first: its values, one per row, or none when the run did not compute the
// series (its cells are left blank).
struct Column {
    // Neither the name nor the values are owned, so both must outlive the call to make_table.
    std::string_view name;
    const std::vector<double>* values;
};

// Mismatched lengths are caught before anything is written, so a bad call never costs the
// previous file.
void require_rows(const Column& column, std::size_t rows) {
    // A null column passes with any row count, while an empty vector passes only when there are no
    // rows.
    if (column.values != nullptr && column.values->size() != rows) {
        throw std::invalid_argument(fmt::format("The CSV column \"{}\" has {} values for {} rows.",
                                                column.name, column.values->size(), rows));
    }
}

// The whole file as text: the header, then per row the first cell and the columns' values.
template <class FirstCell>
std::string make_table(std::string_view first_name, std::size_t rows, FirstCell first_cell,
                       std::span<const Column> columns) {
    for (const Column& column : columns) {
        require_rows(column, rows);
    }
    // Every row, the header included, is its first cell followed by a comma before each further
    // cell, so no trailing comma needs removing.
    std::string text(first_name);
    for (const Column& column : columns) {
        text += ',';
        text += column.name;
    }
    text += line_end;
    for (std::size_t row = 0; row < rows; ++row) {
        text += first_cell(row);
        for (const Column& column : columns) {
            text += ',';
            // The comma is already written, so a null column still keeps its place and later
            // columns do not shift left.
            if (column.values != nullptr) {
                text +=
                    textFormat::shortest_decimal(textFormat::csv_rounded((*column.values)[row]));
            }
        }
        text += line_end;
    }
    return text;
}

// The number of years sets the row count that every non-null column must match.
std::string year_offsets_table(const std::vector<int>& years, std::span<const Column> columns) {
    return make_table(
        "year", years.size(), [&years](std::size_t row) { return std::to_string(years[row]); },
        columns);
}

fs::path created_folder(const fs::path& folder) {
    std::error_code error;
    // An existing folder is not an error here, so repeated runs can use the same one.
    fs::create_directories(folder, error);
    // Looks at what really stands at the path, so that an ordinary file there is reported as a
    // folder failure rather than later as a failed write.
    if (!error && !fs::is_directory(folder, error)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        throw std::runtime_error(
            fmt::format("Cannot create the CSV folder {}: {}", folder.string(), error.message()));
    }
    return folder;
}

std::string write_file(const Simulation& sim_config, const std::string& prefix,
                       const std::string& text) {
    // An empty folder name counts as not set, the same as an absent one.
    if (!sim_config.csv_output_dir || sim_config.csv_output_dir->empty()) {
        throw std::runtime_error("No folder is set for the CSV files.");
    }
    return write_csv_file(*sim_config.csv_output_dir, prefix, text);
}

// The summary file's columns after "year", by summary key.
constexpr std::array<std::string_view, 15> summary_columns = {
    "total_assets",    "pre_tax_assets", "post_tax_assets", "real_estate",
    "gross_income",    "net_income",     "wages",           "rmd",
    "social_security", "pensions",       "annuities",       "fund_expenses",
    "taxes",           "expenses",       "net_cash_flow"};

// A key that is not a summary series stops the build.
constexpr std::vector<double> SummaryResults::*summary_member(std::string_view key) {
    for (const SummaryResults::SeriesEntry& entry : SummaryResults::series) {
        if (key == entry.key) {
            return entry.member;
        }
    }
    // Reaching a throw cannot be part of a constant expression, and summary_members is constexpr,
    // so a misspelt key fails at compile time instead of throwing during a run.
    throw std::logic_error("not a summary series");
}

// Runs parallel to summary_columns: entry i is the member that holds the series named by entry i
// there, so reordering the names reorders both.
constexpr auto summary_members = [] {
    std::array<std::vector<double> SummaryResults::*, summary_columns.size()> members{};
    for (std::size_t i = 0; i < summary_columns.size(); ++i) {
        members[i] = summary_member(summary_columns[i]);
    }
    return members;
}();

} // namespace

std::string write_summary_results_csv(const SummaryResults& results, const Simulation& sim_config,
                                      const std::string& prefix) {
    std::array<Column, summary_columns.size()> columns{};
    for (std::size_t i = 0; i < summary_columns.size(); ++i) {
        const std::vector<double>& values = results.*summary_members[i];
        // An empty series becomes a blank column, but one that is merely too short keeps its
        // pointer and make_table rejects it.
        columns[i] = {summary_columns[i], values.empty() ? nullptr : &values};
    }

    std::string text;
    if (!results.year.empty()) {
        text = make_table(
            "year", results.year.size(),
            [&results](std::size_t row) { return textFormat::shortest_decimal(results.year[row]); },
            columns);
    } else {
        // The first non-empty series, in the order of SummaryResults::series, sets the row count.
        // If it has 31 values the rows are numbered 0 to 30, and another non-empty series of 30
        // values is rejected. With every series empty the file holds just the header.
        std::size_t rows = 0;
        for (const SummaryResults::SeriesEntry& entry : SummaryResults::series) {
            if (!(results.*entry.member).empty()) {
                rows = (results.*entry.member).size();
                break;
            }
        }
        text = make_table(
            "year", rows, [](std::size_t row) { return std::to_string(row); }, columns);
    }
    return write_file(sim_config, prefix, text);
}

std::string write_income_results_csv(const std::vector<int>& years,
                                     const std::vector<double>& net_income,
                                     const std::vector<double>& net_profit,
                                     const std::vector<double>& yearly_taxes,
                                     const IncomeClassSeries& breakdown,
                                     const Simulation& sim_config, const std::string& prefix) {
    // The three named columns take slots 0 to 2; the remaining slots start out null and the loop
    // below fills them, class i going to slot 3 + i.
    std::array<Column, 3 + IncomeByClass::size> columns{{
        {"net_income", &net_income},
        {"net_profit", &net_profit},
        {"taxes", &yearly_taxes},
    }};
    for (std::size_t i = 0; i < IncomeByClass::size; ++i) {
        columns[3 + i] = {IncomeByClass::keys[i], &breakdown[i]};
    }
    return write_file(sim_config, prefix, year_offsets_table(years, columns));
}

std::string write_portfolio_results_csv(const std::vector<int>& years,
                                        const PortfolioPlotData& simulation_data,
                                        const Simulation& sim_config, const std::string& prefix) {
    // Points into the optional held by simulation_data, without a copy. An optional that holds an
    // empty vector is not treated as absent: its length must still match the years.
    const auto computed = [](const std::optional<std::vector<double>>& series) {
        return series ? &*series : nullptr;
    };
    const std::array<Column, 6> columns{{
        {"total_assets", &simulation_data.percentiles.median()},
        {"cash", computed(simulation_data.cash)},
        {"bonds", computed(simulation_data.bonds)},
        {"real_estate", computed(simulation_data.realestate)},
        {"pre_tax_assets", computed(simulation_data.pre_tax_assets)},
        {"post_tax_assets", computed(simulation_data.post_tax_assets)},
    }};
    return write_file(sim_config, prefix, year_offsets_table(years, columns));
}

std::string write_operating_balance_results_csv(const std::vector<int>& years,
                                                const std::vector<double>& net_profit,
                                                const std::vector<double>& operating_balance,
                                                const std::vector<double>& portfolio_value,
                                                const Simulation& sim_config,
                                                const std::string& prefix) {
    // No pointer here is null, so all three series must have one value per year.
    const std::array<Column, 3> columns{{
        {"net_profit", &net_profit},
        {"operating_balance", &operating_balance},
        {"portfolio_value", &portfolio_value},
    }};
    return write_file(sim_config, prefix, year_offsets_table(years, columns));
}

// Writes beside the target and renames over it, so that the target is either the previous
// file or the complete new one.
std::string write_csv_file(const std::string& folder_name, const std::string& prefix,
                           const std::string& text) {
    const fs::path folder = created_folder(fs::path(folder_name));
    const fs::path target = folder / (prefix + ".csv");
    // Kept in the same folder so that the rename stays within one file system and need not copy
    // any data.
    const fs::path partial = folder / (prefix + ".csv.tmp");
    const auto fail = [&target]() {
        return std::runtime_error(fmt::format("Cannot write the CSV file {}", target.string()));
    };

    // Truncation discards whatever an interrupted earlier write left under the temporary name.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        throw fail();
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the last buffered bytes, so a full disk may show up only here; the state is
    // therefore tested after the close. The rename also needs the file closed on Windows.
    out.close();
    std::error_code error;
    if (out.fail()) {
        // The error-code overload keeps a failed removal from throwing in place of the write
        // failure.
        fs::remove(partial, error);
        throw fail();
    }
    // Replaces an existing target in one step; until then the previous file is still in place.
    fs::rename(partial, target, error);
    if (error) {
        fs::remove(partial, error);
        throw fail();
    }
    return target.string();
}

} // namespace resultsCsv
