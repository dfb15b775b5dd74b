/*
 * Turns a run's lifetime measures into the chart's two yearly lines and the text shown under them.
 */
#include "sim/results/lifetimesChart.h"

#include <fmt/format.h>

namespace lifetimesChart {

Lines lines(const LifetimeMeasures& measures, int start_year) {
    Lines result;
    result.someone_alive_pct = measures.someone_alive_pct;
    result.money_left_pct = measures.money_left_pct;
    result.years.reserve(measures.someone_alive_pct.size());
    for (std::size_t t = 0; t < measures.someone_alive_pct.size(); ++t) {
        // With a start year of 2025, entry 2 falls on 2027.
        result.years.push_back(static_cast<double>(start_year) + static_cast<double>(t));
    }
    return result;
}

std::string measures_text(const LifetimeMeasures& measures) {
    std::string text =
        fmt::format("Money lasted as long as anyone lived on {:.1f} % of paths | "
                    "someone alive at the end of the horizon on {:.1f} %",
                    measures.success_while_alive_pct, measures.someone_alive_at_horizon_pct);
    // A whole median prints without decimals and a half keeps its own, as in 91 and 88.5. An
    // absent median drops its separator too.
    if (measures.median_age_at_last_death) {
        text +=
            fmt::format(" | median age at the last death {:g}", *measures.median_age_at_last_death);
    }
    return text;
}

} // namespace lifetimesChart
