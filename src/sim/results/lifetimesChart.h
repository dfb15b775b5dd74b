#pragma once

#include "sim/results/lifetimeMeasures.h"

#include <string>
#include <vector>

// What the Lifetimes chart shows of a run's lifetime measures: by calendar year, the share of
// paths on which someone is alive and the share with money left, on one percent axis, and the
// run's success measures in a line under the plot.
namespace lifetimesChart {

struct Lines {
    std::vector<double> years; // calendar years, start_year + simulation year
    std::vector<double> someone_alive_pct;
    std::vector<double> money_left_pct;
};

// The two lines; simulation year t of the measures is calendar year start_year + t.
Lines lines(const LifetimeMeasures& measures, int start_year);

// "Money lasted as long as anyone lived on 92.5 % of paths | someone alive at the end of the
// horizon on 18.0 % | median age at the last death 91", the median left out when it does not
// apply.
std::string measures_text(const LifetimeMeasures& measures);

// Why a run has no lifetimes to show.
inline constexpr const char* kNoLifetimesText =
    "Everyone lives through the horizon in this run. Choose \"Ages entered\" or \"Drawn from the "
    "life table\" as the lifespans (Simulation > Controls) to see lifetimes.";

} // namespace lifetimesChart
