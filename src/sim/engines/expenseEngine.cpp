/*
 * Works out the spending of a simulated year as base total times scenario multiplier times
 * cumulative inflation. Base totals are kept in the RunContext, inflation factors in the
 * PathContext. When calculate_expenses finds no factors it builds them, and without fitting totals
 * it asks the expenses directly.
 */
#include "sim/engines/expenseEngine.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace expenseEngine {

namespace {

// A horizon of 30 gives 31 entries, for years 0 to 30; a negative one counts as 0.
std::size_t horizon_entries(const Simulation& sim_config) {
    return static_cast<std::size_t>(std::max(sim_config.years_to_simulate, 0)) + 1;
}

} // namespace

void initialize_expense_engine_for_simulation(const Simulation& sim_config, const RunContext& run,
                                              PathContext& path) {
    if (!path._expense_inflation_factors) {
        path._expense_inflation_factors.emplace();
    }
    build_cumulative_inflation_factors(sim_config, run, path, *path._expense_inflation_factors);
}

void prepare_expense_base_totals(const DynamicExpenses& expenses, const Simulation& sim_config,
                                 RunContext& run) {
    if (!run._expense_base_totals) {
        run._expense_base_totals.emplace();
    }
    std::vector<double>& totals = *run._expense_base_totals;
    totals.resize(horizon_entries(sim_config));
    for (std::size_t y = 0; y < totals.size(); ++y) {
        totals[y] =
            expenses.get_total_expense_for_year(sim_config.start_year + static_cast<int>(y));
    }
}

double calculate_expenses(const DynamicExpenses& expenses, int year, const Simulation& sim_config,
                          const RunContext& run, PathContext& path) {
    // Existing factors are reused as they are, so a path taken up again with other inflation needs
    // the initialize call first.
    if (!path._expense_inflation_factors) {
        initialize_expense_engine_for_simulation(sim_config, run, path);
    }
    const std::optional<std::vector<double>>& totals = run._expense_base_totals;
    // The size test notices only a different horizon; after a change of expenses or start_year the
    // totals must be prepared again.
    const double base = totals && totals->size() == horizon_entries(sim_config)
                            ? (*totals)[year]
                            : expenses.get_total_expense_for_year(sim_config.start_year + year);
    // For example, 50,000 x 1.1 x 1.2 = 66,000.
    return base * sim_config.scenario_expense_multiplier * (*path._expense_inflation_factors)[year];
}

} // namespace expenseEngine
