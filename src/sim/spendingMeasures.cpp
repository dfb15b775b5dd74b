/*
 * Measures how steady real withdrawals stay along each path and summarises them over all paths.
 * One year-by-year measurer serves both entry points: measure_path for a series already in real
 * terms, and SpendingRecorder::record, which first divides nominal amounts by the price level. The
 * recorder is sized at construction, takes one record call per path slot, and finish comes last,
 * because it gives up the stored yearly values.
 */
#include "sim/spendingMeasures.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace spendingMeasures {

namespace {

// Works out a path's measures one year at a time.
class PathMeasurer {
public:
    explicit PathMeasurer(double floor_pct)
        : floor_pct_(floor_pct) {}

    // Years must arrive in order, since each is compared with the one before. With a floor of 75
    // %, the years 100, 90, 72, 80 set the floor at 75, give cuts of 10 % and 20 %, keep 20 as the
    // worst, and mark the path as below the floor at 72; the later rise does not clear the mark.
    void add(double real) {
        if (first_) {
            first_ = false;
            measures_.first_year = real;
            floor_ = real * floor_pct_ / 100.0;
        } else if (previous_ > 0.0 && real < previous_) {
            // A cut is measured against the previous year, not the first or the highest. The test
            // for a positive previous year keeps the division away from 0.
            const double cut = 100.0 * (previous_ - real) / previous_;
            measures_.worst_cut_pct = std::max(measures_.worst_cut_pct, cut);
        }
        if (real < floor_) {
            measures_.below_floor = true;
        }
        previous_ = real;
    }

    const PathSpending& measures() const { return measures_; }

private:
    double floor_pct_;
    bool first_ = true;
    double floor_ = 0.0;
    double previous_ = 0.0;
    PathSpending measures_;
};

} // namespace

PathSpending measure_path(std::span<const double> real, double floor_pct) {
    // Without a first year there is nothing to derive the floor from.
    if (real.empty()) {
        throw std::invalid_argument("Spending measures need at least one withdrawal year");
    }
    PathMeasurer measurer(floor_pct);
    for (const double value : real) {
        measurer.add(value);
    }
    return measurer.measures();
}

SpendingRecorder::SpendingRecorder(std::size_t paths, int years, std::optional<int> first_year,
                                   double floor_pct)
    : paths_(paths)
    , years_(years)
    , first_year_(first_year)
    , floor_pct_(floor_pct) {
    if (!first_year_) {
        return;
    }
    // Both ends count: 30 years with the first withdrawal in year 11 give 20 spending years.
    const auto spending_years = static_cast<std::size_t>(years_ - *first_year_ + 1);
    real_.resize(spending_years * paths_);
    worst_cut_pct_.resize(paths_);
    below_floor_.resize(paths_);
}

void SpendingRecorder::record(std::size_t s, std::span<const double> nominal,
                              std::span<const double> price_level) {
    if (!first_year_) {
        return;
    }
    const auto first = static_cast<std::size_t>(*first_year_);
    const std::size_t spending_years = static_cast<std::size_t>(years_) + 1 - first;
    PathMeasurer measurer(floor_pct_);
    for (std::size_t k = 0; k < spending_years; ++k) {
        const double real = nominal[first + k] / price_level[first + k];
        // Values are laid out year by year, so one year's paths lie side by side as finish needs
        // them: with 1000 paths, slot 5 in the third spending year is element 2005. The measurer
        // below gets the unrounded double.
        real_[k * paths_ + s] = static_cast<float>(real);
        measurer.add(real);
    }
    worst_cut_pct_[s] = static_cast<float>(measurer.measures().worst_cut_pct);
    below_floor_[s] = measurer.measures().below_floor ? 1 : 0;
}

SpendingResults SpendingRecorder::finish() {
    SpendingResults results;
    results.first_year = first_year_;
    results.floor_pct = floor_pct_;
    const auto columns = static_cast<std::size_t>(years_) + 1;
    // With no withdrawal year or no paths every column is NaN, and the remaining measures keep
    // their initial values.
    if (!first_year_ || paths_ == 0) {
        for (auto& series : results.percentiles.series) {
            series.assign(columns, std::numeric_limits<double>::quiet_NaN());
        }
        return results;
    }
    const auto first = static_cast<std::size_t>(*first_year_);
    const statsCollector::PercentileRecord kept =
        statsCollector::percentiles_of_float_columns(real_, paths_);
    // Swapping with an empty vector releases the memory, which clear() need not do.
    std::vector<float>().swap(real_);
    for (std::size_t k = 0; k < statsCollector::PercentileRecord::size; ++k) {
        std::vector<double>& series = results.percentiles.series[k];
        // NaN fills the years before the first withdrawal, so a column's index is still its
        // simulation year.
        series.assign(first, std::numeric_limits<double>::quiet_NaN());
        series.insert(series.end(), kept.series[k].begin(), kept.series[k].end());
    }
    results.first_year_median = results.percentiles.median()[first];
    // There is at least one path here, so the maximum exists.
    results.worst_cut_pct = *std::max_element(worst_cut_pct_.begin(), worst_cut_pct_.end());
    results.median_worst_cut_pct =
        statsCollector::percentiles_of_float_columns(worst_cut_pct_, paths_).median()[0];
    // The flags are 0 or 1, so the count is the number of paths that fell below their own floor: 3
    // of 12 give 25 %.
    const auto below = static_cast<double>(std::count(below_floor_.begin(), below_floor_.end(), 1));
    results.below_floor_pct = 100.0 * below / static_cast<double>(paths_);
    return results;
}

} // namespace spendingMeasures
