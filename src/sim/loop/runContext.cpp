/*
 * Works out which inflation rates a path lives under, its historical window's or the constant one,
 * and compounds them into yearly factors.
 */
#include "sim/loop/runContext.h"

#include <algorithm>

bool is_window_inflation_active(const RunContext& run, const PathContext& path) {
    return path._active_historical_sim_index.has_value() && run._hist_inflation.has_value() &&
           run._hist_window_start_indices.has_value();
}

PathInflation::PathInflation(const Simulation& sim_config, const RunContext& run,
                             const PathContext& path)
    : constant_rate_(sim_config.inflation_rate) {
    if (is_window_inflation_active(run, path)) {
        const int window_start =
            (*run._hist_window_start_indices)[*path._active_historical_sim_index];
        // Points into the run's own table without copying, so the run must outlive this object.
        // For a window starting at row 10, rate(3) reads row 12.
        window_rates_ = run._hist_inflation->data() + window_start;
    }
}

double inflation_rate_of_year(const Simulation& sim_config, const RunContext& run,
                              const PathContext& path, int year) {
    return PathInflation(sim_config, run, path).rate(year);
}

void build_cumulative_inflation_factors(const Simulation& sim_config, const RunContext& run,
                                        const PathContext& path, std::vector<double>& factors) {
    const int n = sim_config.years_to_simulate;
    factors.resize(static_cast<std::size_t>(std::max(n, 0)) + 1);
    // Set on every call, because a reused vector keeps its old entries; at 3 % the list then runs
    // 1.0, 1.03, 1.0609.
    factors[0] = 1.0;
    const PathInflation inflation(sim_config, run, path);
    for (int y = 1; y <= n; ++y) {
        factors[y] = factors[y - 1] * (1.0 + inflation.rate(y));
    }
}
