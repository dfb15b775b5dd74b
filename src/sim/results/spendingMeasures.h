#pragma once

#include "sim/engines/statsCollector.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// What the retirement withdrawals let the household spend, path by path and over the paths of a
// run.
//
// A path's spending of a year is what the retirement withdrawal took from the portfolio in a
// withdrawal-mode year, the RMDs included, in today's dollars: divided by the path's price level
// of that year, the factor the year loop divides real-terms amounts by ((1 + inflation)^t on
// sampled and average-return paths, the window's own inflation in a historical window). Spending
// is in today's dollars whether the run reports real or nominal amounts, so that a rule which
// keeps up with inflation shows as level spending. Expense-mode years (before retirement) have no
// spending: their percentiles are NaN (null in JSON), and the bands start at the first
// withdrawal-mode year. Whether a year is an expense-mode one depends on the persons' ages only,
// so every path of a run starts withdrawing in the same year.
namespace spendingMeasures {

// The measures of one path's real spending over its withdrawal-mode years.
struct PathSpending {
    // The real spending of the first withdrawal-mode year.
    double first_year = 0.0;
    // The largest fall of real spending from one year to the next, in percent of the earlier
    // year; 0 when it never fell. A year without spending has no percent to fall by, so the year
    // after it counts no cut.
    double worst_cut_pct = 0.0;
    // Whether real spending was below floor_pct percent of the first year's in some year.
    bool below_floor = false;
};

// The measures of real spending `real` (the withdrawal-mode years in order, the first one first).
// Fails with std::invalid_argument when `real` is empty.
PathSpending measure_path(std::span<const double> real, double floor_pct);

// The spending results of a run.
struct SpendingResults {
    // The first withdrawal-mode simulation year (1 ... N); none when every year is an expense-mode
    // year, and then the run has no spending and the measures below are 0.
    std::optional<int> first_year;
    // Percentiles over the paths of real spending, N + 1 entries each (entry 0 is the start),
    // with the rule of the total-assets percentiles; NaN before first_year.
    statsCollector::PercentileRecord percentiles;
    // The floor, in percent of each path's first-year real spending.
    double floor_pct = 0.0;
    // The median over the paths of the first withdrawal-mode year's real spending.
    double first_year_median = 0.0;
    // The largest single-year real cut of any path, and the median over the paths of each path's
    // largest cut (what a typical path lived through), in percent.
    double worst_cut_pct = 0.0;
    double median_worst_cut_pct = 0.0;
    // The share of paths whose real spending was ever below the floor, in percent.
    double below_floor_pct = 0.0;
};

// Keeps the real spending of every path of a run and reduces it to the run's results. The
// spending of the withdrawal-mode years is kept as floats (about seven
// significant digits: within a cent of amounts up to $100,000), 4 bytes per path and year, and
// each path's measures are worked out as its spending is recorded. Each path writes only its own
// entries, so different paths may be recorded from different threads.
class SpendingRecorder {
public:
    // `paths` paths over `years` simulation years whose first withdrawal-mode year is
    // `first_year` (none: nothing is kept); `floor_pct` as in SpendingResults.
    SpendingRecorder(std::size_t paths, int years, std::optional<int> first_year, double floor_pct);

    // Records path s from its withdrawals in each year's own dollars and its price levels (N + 1
    // entries each, entry y for simulation year y; entries before the first withdrawal-mode year
    // are not read).
    void record(std::size_t s, std::span<const double> nominal,
                std::span<const double> price_level);

    // The run's results; the kept values are released. Paths never recorded (a run cut short)
    // count as having no spending in any year and no cut.
    SpendingResults finish();

private:
    std::size_t paths_;
    int years_;
    std::optional<int> first_year_;
    double floor_pct_;
    // In tiles of kTile paths, tile after tile: a tile holds its paths' spending year after
    // year from first_year, kTile values a year. A path's years then lie in one short stretch of
    // memory (one cache line each), which the year loop writes quickly, and a year's values of a
    // tile in one piece, which the percentiles gather quickly. Left uninitialised (a large run
    // would otherwise write it twice); a path's entries are written when it is recorded.
    static constexpr std::size_t kTile = 16;
    std::size_t at(std::size_t s, std::size_t k) const {
        return (s / kTile) * (spending_years_ * kTile) + k * kTile + s % kTile;
    }
    std::unique_ptr<float[]> real_;
    std::size_t spending_years_ = 0;
    std::vector<float> worst_cut_pct_;
    // Per path: 0 not recorded, 1 recorded, 2 recorded and below the floor.
    std::vector<char> state_;
};

} // namespace spendingMeasures
