#pragma once

#include "sim/loop/coreResults.h"
#include "sim/loop/yearlyMatrix.h"

#include <optional>
#include <string>
#include <vector>

// How each path of a multi-path run ended: whether it ran short, when, how low it went and where
// it finished, in the run's plot mode (real or nominal), like the charts. A path runs short in
// the first year whose total assets are 0 or less, the start included: the test of the shortfall
// rate.
struct PathOutcome {
    bool failed = false;
    std::optional<int> first_shortfall_offset; // simulation year 0 ... N
    double final_total_assets = 0.0;
    double lowest_total_assets = 0.0;
    int lowest_total_assets_offset = 0; // the first year of the lowest value
};

// One outcome per row of the P × (N + 1) total-assets matrix.
std::vector<PathOutcome> path_outcomes(const YearlyMatrix& total_assets);

// Percent of paths that never ran short.
double success_rate(const std::vector<PathOutcome>& outcomes);

// The indexes of the `count` worst paths, worst first: the one that ran short earliest, among
// equals (and among paths that lasted) the one with the lower final total assets.
std::vector<std::size_t> worst_paths(const std::vector<PathOutcome>& outcomes, std::size_t count);

// Each path's percentile rank of final total assets, 0 to 100: the percent of paths that ended
// lower, plus half the percent that ended level with it (itself included). The median path ranks
// about 50; no path ranks 0 or 100.
std::vector<double> final_assets_percentile_ranks(const std::vector<PathOutcome>& outcomes);

// The outcomes with their calendar years: the simulated year (start_year + offset) and, for a
// historical window, the window's first and last years and the history year whose returns the
// shortfall year had. Row s is path s.
struct DatedOutcome {
    PathOutcome outcome;
    std::optional<int> first_shortfall_year;
    int lowest_total_assets_year = 0;
    std::optional<int> window_start_year;
    std::optional<int> window_end_year;
    std::optional<int> first_shortfall_history_year;
    // Where the run kept them (a historical-window run): the path's taxes and withdrawals summed
    // over its years, in the run's plot mode.
    std::optional<double> total_taxes;
    std::optional<double> total_withdrawals;
};
std::vector<DatedOutcome> dated_outcomes(const std::vector<PathOutcome>& outcomes,
                                         const CoreResults& core, int start_year);

// The dated outcomes as CSV text: a header, then one line per path in path order, with empty
// fields where a year does not apply.
std::string outcomes_csv(const std::vector<DatedOutcome>& outcomes);
