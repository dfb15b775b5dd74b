#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "sim/simulationObject.h"

// The household's nominal expense of a simulated year: the dated list's start-year-dollar total,
// scaled by the scenario multiplier and inflated along the path.
namespace expenseEngine {

// Builds the path's expense inflation factors. Runs before the first path and at the start of
// every path, after the active historical window has been set.
void initialize_expense_engine_for_simulation(Simulation& sim_config);

// Sums the expense list once for every calendar year of the horizon, so that the yearly call
// need not walk a long list. Run it once per run, before the first path, and again whenever the
// list, start_year or years_to_simulate changes: the totals do not track the list they came from.
void prepare_expense_base_totals(const DynamicExpenses& expenses, Simulation& sim_config);

// The expense of simulation year `year` (1 ... N) in dollars of that year. Uses the prepared
// totals when they cover the horizon and sums the list otherwise; both give the same bits.
double calculate_expenses(const DynamicExpenses& expenses, int year, Simulation& sim_config);

} // namespace expenseEngine
