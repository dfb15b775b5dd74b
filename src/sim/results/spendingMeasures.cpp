/*
 * Reduces yearly withdrawals to spending measures in today's dollars. PathMeasurer holds the rules
 * for one path and serves both measure_path and SpendingRecorder, so the two agree. The recorder
 * sizes its storage in the constructor, takes each path through record, and finish then computes
 * the percentiles and shares over all paths. Call finish once, after all recording has ended,
 * since it releases the stored spending.
 */
#include "sim/results/spendingMeasures.h"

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

    // Years must arrive in order, because the first sets the floor and each later one is compared
    // with the one before.
    void add(double real) {
        if (first_) {
            first_ = false;
            measures_.first_year = real;
            // First-year spending of 40,000 with a floor of 80 percent gives 32,000, fixed for the
            // rest of the path.
            floor_ = real * floor_pct_ / 100.0;
        } else if (previous_ > 0.0 && real < previous_) {
            // A fall from 50,000 to 45,000 is a cut of 10 percent. The test above keeps the
            // divisor positive.
            const double cut = 100.0 * (previous_ - real) / previous_;
            measures_.worst_cut_pct = std::max(measures_.worst_cut_pct, cut);
        }
        // The first year is tested too, so a floor above 100 percent marks any path with positive
        // spending at once.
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
    // Both ends count: 30 years with withdrawals from year 5 give 26 spending years.
    spending_years_ = static_cast<std::size_t>(years_ - *first_year_ + 1);
    // Rounds up to whole tiles: 33 paths take 3 tiles, with room for 48.
    const std::size_t tiles = (paths_ + kTile - 1) / kTile;
    real_ = std::make_unique_for_overwrite<float[]>(tiles * kTile * spending_years_);
    // Both vectors start at zero, which means no cut and not recorded.
    worst_cut_pct_.resize(paths_);
    state_.resize(paths_);
}

void SpendingRecorder::record(std::size_t s, std::span<const double> nominal,
                              std::span<const double> price_level) {
    if (!first_year_) {
        return;
    }
    const auto first = static_cast<std::size_t>(*first_year_);
    PathMeasurer measurer(floor_pct_);
    for (std::size_t k = 0; k < spending_years_; ++k) {
        const double real = nominal[first + k] / price_level[first + k];
        // Only the stored copy is narrowed to float; the measures below use the full double.
        real_[at(s, k)] = static_cast<float>(real);
        measurer.add(real);
    }
    worst_cut_pct_[s] = static_cast<float>(measurer.measures().worst_cut_pct);
    state_[s] = measurer.measures().below_floor ? 2 : 1;
}

SpendingResults SpendingRecorder::finish() {
    SpendingResults results;
    results.first_year = first_year_;
    results.floor_pct = floor_pct_;
    const auto columns = static_cast<std::size_t>(years_) + 1;
    if (!first_year_ || paths_ == 0) {
        for (auto& series : results.percentiles.series) {
            series.assign(columns, std::numeric_limits<double>::quiet_NaN());
        }
        return results;
    }
    const auto first = static_cast<std::size_t>(*first_year_);
    for (std::size_t s = 0; s < paths_; ++s) {
        // The slots of an unrecorded path were never initialised, so they must be filled before
        // the percentiles read them.
        if (state_[s] == 0) {
            for (std::size_t k = 0; k < spending_years_; ++k) {
                real_[at(s, k)] = std::numeric_limits<float>::quiet_NaN();
            }
        }
    }
    const statsCollector::PercentileRecord kept = statsCollector::percentiles_of_float_columns(
        paths_, spending_years_, [this](std::size_t k, std::span<float> out) {
            // Path s0 opens a tile, so its values for year k lie side by side with those of the
            // tile's other paths. The last tile may be partly used: with 33 paths it yields one
            // value.
            for (std::size_t s0 = 0; s0 < paths_; s0 += kTile) {
                const float* tile = real_.get() + at(s0, k);
                std::copy(tile, tile + std::min(kTile, paths_ - s0), out.begin() + s0);
            }
        });
    real_.reset();
    for (std::size_t k = 0; k < statsCollector::PercentileRecord::size; ++k) {
        std::vector<double>& series = results.percentiles.series[k];
        // Leading NaN entries line the series up with simulation years: 5 of them plus 26 spending
        // years make the 31 entries of a 30-year run.
        series.assign(first, std::numeric_limits<double>::quiet_NaN());
        series.insert(series.end(), kept.series[k].begin(), kept.series[k].end());
    }
    results.first_year_median = results.percentiles.median()[first];
    // Dereferencing the maximum needs at least one path; the early return above covers zero paths.
    results.worst_cut_pct =
        static_cast<double>(*std::max_element(worst_cut_pct_.begin(), worst_cut_pct_.end()));
    // Treats the cuts as a single column, so this median follows the same rule as the yearly ones.
    results.median_worst_cut_pct =
        statsCollector::percentiles_of_float_columns(
            paths_, 1,
            [this](std::size_t, std::span<float> out) {
                std::copy(worst_cut_pct_.begin(), worst_cut_pct_.end(), out.begin());
            })
            .median()[0];
    const auto below = static_cast<double>(std::count(state_.begin(), state_.end(), 2));
    // Divides by all paths, unrecorded ones included: 30 of 200 below the floor give 15 percent.
    results.below_floor_pct = 100.0 * below / static_cast<double>(paths_);
    return results;
}

} // namespace spendingMeasures
