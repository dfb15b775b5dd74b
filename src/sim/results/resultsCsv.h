#pragma once

#include "sim/config/simulationObject.h"
#include "sim/loop/coreResults.h"
#include "sim/results/portfolioPlotData.h"
#include "sim/runs/simulation.h"

#include <string>
#include <vector>

// The results files for spreadsheets, one per run type, written when "Write CSV Output" is ticked.
//
// Every file is "{prefix}.csv" in the folder `csv_output_dir` of the configuration; the folder and
// its missing parents are created. A new run of the same type replaces the previous file. Each
// file has a header row of column names and then one row per year; lines end with CR LF and no
// field is quoted. Doubles are written in the shortest decimal form that reads back to the same
// value, whole values with ".0" (75000.0), very small or very large magnitudes with an exponent
// (1e-05); year offsets are plain integers (0, 1, 2).
//
// A blank cell means "no value": it stands where the run did not compute a series, so that a
// spreadsheet never shows a made-up 0 for it.
//
// Replacing a file is all or nothing: the rows go first to "{prefix}.csv.tmp" in the same folder,
// which is renamed over "{prefix}.csv" only once it is complete. A failed write therefore leaves
// the previous file as it was and removes the partial one.
//
// Failures, all raised before the previous file is touched:
// - std::invalid_argument when a series has a different number of values than there are rows
//   ("The CSV column \"taxes\" has 3 values for 31 rows.");
// - std::runtime_error when no folder is set ("No folder is set for the CSV files."), when the
//   folder cannot be created ("Cannot create the CSV folder {folder}: {reason}") and when the file
//   cannot be written ("Cannot write the CSV file {path}").
namespace resultsCsv {

// Writes `text` as "{prefix}.csv" into `folder` (created with its missing parents), all or
// nothing as above, with the same failures. Returns the path written. The success map and the
// historical windows, whose tables are not yearly series, write their files with it.
std::string write_csv_file(const std::string& folder, const std::string& prefix,
                           const std::string& text);

// Summary file, 16 columns: "year" (the calendar year as a double, 2026.0), "total_assets",
// "pre_tax_assets", "post_tax_assets", "real_estate", "gross_income", "net_income", "wages", "rmd",
// "social_security", "pensions", "annuities", "fund_expenses", "taxes", "expenses",
// "net_cash_flow". One row per entry of the "year" series. Results without a "year" series (an
// empty one) number their rows 0, 1, 2, ... as integers, as many as the first series the results
// hold; any other empty series gives a column of blank cells. Returns the path written.
std::string write_summary_results_csv(const SummaryResults& results, const Simulation& sim_config,
                                      const std::string& prefix = "summary");

// Cash-flow file, 13 columns: "year" (the offset 0 ... N), "net_income", "net_profit", "taxes" and
// the nine income classes "work", "pension", "annuity", "ss", "rmd", "withdrawal",
// "bond_interest", "cash_interest", "qualified_dividends". Every series must have one value per
// year. Returns the path written.
std::string write_income_results_csv(const std::vector<int>& years,
                                     const std::vector<double>& net_income,
                                     const std::vector<double>& net_profit,
                                     const std::vector<double>& yearly_taxes,
                                     const IncomeClassSeries& breakdown,
                                     const Simulation& sim_config,
                                     const std::string& prefix = "income_simulation");

// Portfolio file, 7 columns: "year" (the offset), "total_assets" (the "median" percentile series,
// which is the path itself in single-path styles), "cash", "bonds", "real_estate",
// "pre_tax_assets", "post_tax_assets" (the per-year medians over the paths).
// The run computes the last five only in some chart styles, and their columns are blank
// otherwise: "cash" and "bonds" in "sub_categories"; "pre_tax_assets" and "post_tax_assets" in
// "pre_post_tax"; "real_estate" in both of these when real estate is included, and as zeros in
// "sub_categories" when it is not. In "fill", "monte_carlo" and the other styles only "year" and
// "total_assets" hold values. Returns the path written.
std::string write_portfolio_results_csv(const std::vector<int>& years,
                                        const PortfolioPlotData& simulation_data,
                                        const Simulation& sim_config,
                                        const std::string& prefix = "portfolio_simulation");

// Operating-balance file, 4 columns: "year" (the offset), "net_profit", "operating_balance" (the
// net profit summed from year 1 on) and "portfolio_value" (total assets). Every series must have
// one value per year. Returns the path written.
std::string write_operating_balance_results_csv(
    const std::vector<int>& years, const std::vector<double>& net_profit,
    const std::vector<double>& operating_balance, const std::vector<double>& portfolio_value,
    const Simulation& sim_config, const std::string& prefix = "operating_balance_simulation");

} // namespace resultsCsv
