#pragma once

#include "sim/engines/statsCollector.h"
#include "sim/loop/yearlyMatrix.h"

#include <memory>
#include <optional>
#include <vector>

// What the portfolio chart draws: percentile bands of total assets, optional median series of
// the asset groups, the overlay lines without taxes or fund expenses, and the shortfall rate.
struct PortfolioPlotData {
    std::vector<int> years; // 0 ... N
    statsCollector::PercentileRecord percentiles;
    std::optional<std::vector<double>> median_without_fund_expenses;
    std::optional<std::vector<double>> median_without_taxes;
    std::optional<std::vector<double>> median_without_taxes_or_fund_expenses;
    std::optional<std::vector<double>> cash;
    std::optional<std::vector<double>> bonds;
    std::optional<std::vector<double>> realestate;
    std::optional<std::vector<double>> pre_tax_assets;
    std::optional<std::vector<double>> post_tax_assets;
    // Tax-free (Roth) holdings, beside the two above.
    std::optional<std::vector<double>> roth_assets;
    // Every path's total assets: the year loop's own matrix, shared rather than copied.
    std::shared_ptr<const YearlyMatrix> raw_total_assets;
    std::optional<double> simulated_shortfall_rate; // percent
};
