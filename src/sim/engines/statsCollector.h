#pragma once

#include "sim/loop/yearlyMatrix.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Per-year percentiles of a matrix of path results (one row per path, one column per year).
namespace statsCollector {

// Eleven percentile series in their fixed order; "median" is the 50th percentile.
struct PercentileRecord {
    static constexpr std::size_t size = 11;
    static constexpr std::array<const char*, size> keys = {"pct1",  "pct10",  "pct20", "pct30",
                                                           "pct40", "median", "pct60", "pct70",
                                                           "pct80", "pct90",  "pct99"};
    static constexpr std::array<int, size> levels = {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99};
    static constexpr std::size_t median_index = 5;

    std::array<std::vector<double>, size> series;

    const std::vector<double>& median() const { return series[median_index]; }
    // Fails with std::out_of_range naming the key when it is not one of the eleven.
    const std::vector<double>& at(std::string_view key) const;
};

// Linear interpolation between order statistics, column by column: position
// h = (P - 1) × q / 100, value v[i] + g × (v[i + 1] - v[i]). NaN values order after every
// number. `years` and `inflation_rate` are accepted for the callers' sake and not used.
PercentileRecord compute_portfolio_statistics(const YearlyMatrix& total_results,
                                              std::span<const int> years = {},
                                              double inflation_rate = 0.0);

// The same percentiles of `columns` columns of `paths` values kept as floats, which halves the
// memory of a large run's values. `gather(c, out)` copies column c into `out` (`paths` values),
// whose order the percentiles then change. Fails with std::invalid_argument when `paths` is 0.
PercentileRecord
percentiles_of_float_columns(std::size_t paths, std::size_t columns,
                             const std::function<void(std::size_t, std::span<float>)>& gather);

// The per-year median, or nothing when disabled or when there are no results.
std::optional<std::vector<double>> optional_stats(const YearlyMatrix* results,
                                                  std::span<const int> years = {},
                                                  double inflation_rate = 0.0, bool enabled = true);

} // namespace statsCollector
