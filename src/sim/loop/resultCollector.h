#pragma once

#include "dataClasses/portfolioState.h"
#include "sim/engines/monteCarloEngine.h"
#include "sim/engines/portfolioEngine.h"
#include "sim/engines/taxEngine.h"
#include "sim/loop/coreResults.h"
#include "sim/loop/pathSource.h"
#include "sim/results/incomeClasses.h"
#include "sim/results/spendingMeasures.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Collects what the year loop records into the core results: every path's yearly total assets
// and facts, and path 0's yearly detail. Paths write only their own row, so the households of
// different paths may be recorded from different threads; the facts of the paths are recorded by
// one thread at a time.

// The household's measures of the starting state (column 0) and of each year end. The second
// person's buckets are all zero for a single person, so adding them is exact.
struct AssetTotals {
    double total_assets;
    double pre_tax_assets;
    double post_tax_assets;
    double roth_assets;
    double cash;
    double bonds;
    double real_estate;
};

// The total assets alone: the nine liquid buckets of both persons, and real estate when the
// household counts it. Every path's every year needs it; the groups only path 0's.
inline double total_assets(const PortfolioState& h, const PortfolioState& w,
                           bool include_realestate) {
    double total = h.total_value() + w.total_value();
    if (include_realestate) {
        total += h.re_post + w.re_post;
    }
    return total;
}

AssetTotals asset_totals(const PortfolioState& h, const PortfolioState& w, bool include_realestate);

// What the engines moved into and out of the liquid buckets in one year, and the liquid buckets of
// each class after those moves, before the year's returns.
struct YearMoves {
    double liquid_start;
    double deposits;
    double draws;
    double equities_before_returns;
    double bonds_before_returns;
    double cash_before_returns;
};

// Path 0's figures of one simulated year.
struct YearFigures {
    IncomeRecord income;
    portfolioEngine::InvestmentIncome investment;
    taxEngine::TaxSplit tax;
    double ira_401k;
    double expense;
    double emergency_pre_tax_used;
    double fund_expenses;
    double final_tax_delta;
    double final_tax_delta_deducted;
    double final_tax_delta_uncovered;
    // What the household spent in a withdrawal-mode year: its income and withdrawal less the
    // year's tax (the interest and dividends stay reinvested); 0 in expense-mode years.
    double withdrawal_spending;
    double roth_conversion;
    double roth_conversion_tax;
    double roth_conversion_tax_withheld;
    double medicare_surcharge;
    double net_income;
    double net_income_husband;
    double net_income_wife;
};

// What a collector keeps beyond the total assets and path 0's detail.
struct CollectorOptions {
    // Every path's total taxes and withdrawals.
    bool path_totals = false;
    // Spending is kept from the first withdrawal-mode year on (none: no spending is kept), with
    // the spending floor in percent of a path's first-year spending.
    std::optional<int> first_withdrawal_year;
    double spending_floor_pct = 0.0;
};

class ResultCollector {
public:
    // Results of `paths` paths over years_to_simulate years: the total-assets matrix is left for
    // the paths to fill (each writes its whole row), every other entry is 0 and every year -1.
    ResultCollector(std::size_t paths, int years_to_simulate, const CollectorOptions& options = {});

    std::size_t paths() const { return results_.paths(); }

    void record_path_facts(std::size_t s, const PathFacts& facts);

    void record_total_assets(std::size_t s, std::size_t column, double total_assets) {
        results_.total_assets(s, column) = total_assets;
    }

    bool records_path_totals() const { return !results_.path_total_taxes.empty(); }

    // Path s's taxes and withdrawals summed over its simulated years, in the run's plot mode.
    void record_path_totals(std::size_t s, double taxes, double withdrawals) {
        results_.path_total_taxes[s] = taxes;
        results_.path_total_withdrawals[s] = withdrawals;
    }

    // Path 0's starting state in calendar year `start_year`.
    void record_start(int start_year, const AssetTotals& start, double liquid);

    // Path 0's moves of simulation year `year`, with the returns the market path gives it.
    void record_moves(int year, const YearMoves& moves, const monteCarloEngine::MarketPath& market);

    // Path 0's state at the end of simulation year `year` (calendar year `calendar_year`).
    void record_year_end(int year, int calendar_year, const AssetTotals& end, double liquid_end,
                         const YearFigures& figures);

    // Divides path s's total assets, and for path 0 every money series, by the path's discount
    // factors (N + 1 of them, entry 0 for the start).
    void deflate_path(std::size_t s, const std::vector<double>& discount);

    // Path s's retirement withdrawals in each year's own dollars and its price levels (N + 1
    // entries each); see spendingMeasures.
    void record_spending(std::size_t s, std::span<const double> nominal,
                         std::span<const double> price_level) {
        spending_.record(s, nominal, price_level);
    }

    // The results, with the spending reduced to its percentiles and measures.
    CoreResults take() {
        results_.spending = spending_.finish();
        return std::move(results_);
    }

private:
    CoreResults results_;
    spendingMeasures::SpendingRecorder spending_;
};
