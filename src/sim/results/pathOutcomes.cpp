/*
 * Reduces each path's yearly total assets to a few facts: whether and when the money ran out, the
 * lowest point and the final amount. The success rate, the list of worst paths and the percentile
 * ranks are all worked out from those facts, without going back to the yearly matrix. Offsets
 * count simulation years from the starting state until they are dated with the run's start year
 * and, for historical windows, with the year in history. The dated outcomes are what the CSV text
 * is written from.
 */
#include "sim/results/pathOutcomes.h"

#include "utils/textFormat.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <numeric>

std::vector<PathOutcome> path_outcomes(const YearlyMatrix& total_assets) {
    std::vector<PathOutcome> outcomes(total_assets.rows());
    for (std::size_t s = 0; s < total_assets.rows(); ++s) {
        const auto row = total_assets.row(s);
        PathOutcome& o = outcomes[s];
        o.final_total_assets = row.back();
        o.lowest_total_assets = row.front();
        for (std::size_t t = 0; t < row.size(); ++t) {
            const double value = row[t];
            // The first shortfall is kept and a later recovery does not undo it. Totals of 100,
            // 40, 0, 0 and 20 give a failed path with its shortfall at offset 2, although it ends
            // with 20.
            if (value <= 0.0 && !o.failed) {
                o.failed = true;
                o.first_shortfall_offset = static_cast<int>(t);
            }
            // The strict comparison keeps the earliest year when the lowest amount occurs more
            // than once.
            if (value < o.lowest_total_assets) {
                o.lowest_total_assets = value;
                o.lowest_total_assets_offset = static_cast<int>(t);
            }
        }
    }
    return outcomes;
}

// The outcomes must not be empty, since their number is the divisor.
double success_rate(const std::vector<PathOutcome>& outcomes) {
    std::size_t lasted = 0;
    for (const PathOutcome& o : outcomes) {
        lasted += o.failed ? 0 : 1;
    }
    return 100.0 * static_cast<double>(lasted) / static_cast<double>(outcomes.size());
}

std::vector<std::size_t> worst_paths(const std::vector<PathOutcome>& outcomes, std::size_t count) {
    std::vector<std::size_t> order(outcomes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto worse = [&outcomes](std::size_t a, std::size_t b) {
        // A path that never ran short gets the largest possible year, so it sorts after all those
        // that did. Among paths with the same shortfall year, or with none, the smaller final
        // amount comes first.
        constexpr int kNever = std::numeric_limits<int>::max();
        const int a_year = outcomes[a].first_shortfall_offset.value_or(kNever);
        const int b_year = outcomes[b].first_shortfall_offset.value_or(kNever);
        if (a_year != b_year) {
            return a_year < b_year;
        }
        return outcomes[a].final_total_assets < outcomes[b].final_total_assets;
    };
    // Asking for more paths than there are returns them all. The cap also keeps the middle
    // iterator of partial_sort within the vector.
    const std::size_t shown = std::min(count, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                      order.end(), worse);
    order.resize(shown);
    return order;
}

std::vector<double> final_assets_percentile_ranks(const std::vector<PathOutcome>& outcomes) {
    std::vector<std::size_t> order(outcomes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&outcomes](std::size_t a, std::size_t b) {
        return outcomes[a].final_total_assets < outcomes[b].final_total_assets;
    });
    std::vector<double> ranks(outcomes.size());
    const auto n = static_cast<double>(outcomes.size());
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first + 1;
        // Paths with equal final assets form one group and share the rank of the group's midpoint,
        // so their order after sorting does not matter. Final assets of 10, 20, 20 and 40 give
        // ranks of 12.5, 50, 50 and 87.5: the pair starts at position 1 and spans 2, so 100 * (1 +
        // 1) / 4 = 50.
        while (end < order.size() && outcomes[order[end]].final_total_assets ==
                                         outcomes[order[first]].final_total_assets) {
            ++end;
        }
        const double rank =
            100.0 * (static_cast<double>(first) + 0.5 * static_cast<double>(end - first)) / n;
        for (std::size_t k = first; k < end; ++k) {
            ranks[order[k]] = rank;
        }
        first = end;
    }
    return ranks;
}

std::vector<DatedOutcome> dated_outcomes(const std::vector<PathOutcome>& outcomes,
                                         const CoreResults& core, int start_year) {
    std::vector<DatedOutcome> dated(outcomes.size());
    for (std::size_t s = 0; s < outcomes.size(); ++s) {
        const PathOutcome& o = outcomes[s];
        DatedOutcome& d = dated[s];
        d.outcome = o;
        d.lowest_total_assets_year = start_year + o.lowest_total_assets_offset;
        if (o.first_shortfall_offset) {
            d.first_shortfall_year = start_year + *o.first_shortfall_offset;
        }
        // Paths beyond the recorded totals keep both amounts absent. This one check covers both
        // series, so the withdrawals must be at least as long as the taxes.
        if (s < core.path_total_taxes.size()) {
            d.total_taxes = core.path_total_taxes[s];
            d.total_withdrawals = core.path_total_withdrawals[s];
        }
        if (s < core.historical_window_start_year.size() &&
            core.historical_window_start_year[s] >= 0) {
            d.window_start_year = core.historical_window_start_year[s];
            d.window_end_year = core.historical_window_end_year[s];
            // Simulation year t takes the returns of the window's t-th year.
            if (o.first_shortfall_offset && *o.first_shortfall_offset > 0) {
                // A shortfall at offset 3 in a window that starts in 1966 belongs to 1968. Offset
                // 0 is the state before any returns, so it has no year in history.
                d.first_shortfall_history_year =
                    *d.window_start_year + *o.first_shortfall_offset - 1;
            }
        }
    }
    return dated;
}

std::string outcomes_csv(const std::vector<DatedOutcome>& outcomes) {
    const auto year = [](const std::optional<int>& y) {
        return y ? std::to_string(*y) : std::string();
    };
    const auto amount = [](const std::optional<double>& a) {
        return a ? fmt::format("{}", textFormat::csv_rounded(*a)) : std::string();
    };
    std::string text = "path,window_start_year,window_end_year,failed,first_shortfall_year,"
                       "first_shortfall_history_year,lowest_total_assets,"
                       "lowest_total_assets_year,final_total_assets,total_taxes,"
                       "total_withdrawals\n";
    for (std::size_t s = 0; s < outcomes.size(); ++s) {
        const DatedOutcome& d = outcomes[s];
        // Paths are numbered from 1 here, while the indices elsewhere start at 0. The arguments
        // must stay in the order of the header above, and an absent value leaves its cell empty.
        text += fmt::format("{},{},{},{},{},{},{},{},{},{},{}\n", s + 1, year(d.window_start_year),
                            year(d.window_end_year), d.outcome.failed ? "true" : "false",
                            year(d.first_shortfall_year), year(d.first_shortfall_history_year),
                            textFormat::csv_rounded(d.outcome.lowest_total_assets),
                            d.lowest_total_assets_year,
                            textFormat::csv_rounded(d.outcome.final_total_assets),
                            amount(d.total_taxes), amount(d.total_withdrawals));
    }
    return text;
}
