#include "sim/engines/statsCollector.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace statsCollector {
namespace {

// A strict weak order that puts NaN after every number, so that selection stays well defined.
bool ordered_before(double a, double b) {
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// Fills `out[k]` with percentile k of `values` for every level, using partial selection from the
// lowest position upward: each selection only reorders the part above the previous one.
void column_percentiles(std::vector<double>& values,
                        std::array<double, PercentileRecord::size>& out) {
    const std::size_t count = values.size();
    auto lower_end = values.begin(); // everything before it is already at or below later picks
    for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
        const double h = static_cast<double>(count - 1) * PercentileRecord::levels[k] / 100.0;
        const auto i = static_cast<std::size_t>(h);
        const double g = h - static_cast<double>(i);
        const auto nth = values.begin() + static_cast<std::ptrdiff_t>(i);
        if (nth >= lower_end) {
            std::nth_element(lower_end, nth, values.end(), ordered_before);
            lower_end = nth;
        }
        const double vi = *nth;
        if (g == 0.0 || i + 1 >= count) {
            out[k] = vi;
            continue;
        }
        const double next = *std::min_element(nth + 1, values.end(), ordered_before);
        out[k] = vi + g * (next - vi);
    }
}

} // namespace

const std::vector<double>& PercentileRecord::at(std::string_view key) const {
    for (std::size_t k = 0; k < size; ++k) {
        if (key == keys[k]) {
            return series[k];
        }
    }
    throw std::out_of_range("Unknown percentile key: " + std::string(key));
}

PercentileRecord compute_portfolio_statistics(const YearlyMatrix& total_results,
                                              std::span<const int> /*years*/,
                                              double /*inflation_rate*/) {
    const std::size_t paths = total_results.rows();
    const std::size_t columns = total_results.cols();
    if (paths == 0) {
        throw std::invalid_argument("Percentiles need at least one path of results");
    }
    PercentileRecord record;
    for (auto& series : record.series) {
        series.resize(columns);
    }
    std::vector<double> column(paths);
    std::array<double, PercentileRecord::size> picks{};
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t p = 0; p < paths; ++p) {
            column[p] = total_results(p, c);
        }
        column_percentiles(column, picks);
        for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
            record.series[k][c] = picks[k];
        }
    }
    return record;
}

std::optional<std::vector<double>> optional_stats(const YearlyMatrix* results,
                                                  std::span<const int> years, double inflation_rate,
                                                  bool enabled) {
    if (!enabled || results == nullptr) {
        return std::nullopt;
    }
    return compute_portfolio_statistics(*results, years, inflation_rate).median();
}

} // namespace statsCollector
