#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "sim/config/simulationObject.h"
#include "sim/loop/runContext.h"

// The household's nominal expense of a simulated year: the dated list's start-year-dollar total,
// scaled by the scenario multiplier and inflated along the path.
namespace expenseEngine {

// Builds the path's expense inflation factors. Runs at the start of every path, after the active
// historical window has been set.
void initialize_expense_engine_for_simulation(const Simulation& sim_config, const RunContext& run,
                                              PathContext& path);

// Sums the expense list once for every calendar year of the horizon, so that the yearly call
// need not walk a long list. Run it once per run, before the first path, and again whenever the
// list, start_year or years_to_simulate changes: the totals do not track the list they came from.
void prepare_expense_base_totals(const DynamicExpenses& expenses, const Simulation& sim_config,
                                 RunContext& run);

// The expense of simulation year `year` (1 ... N) in dollars of that year. Uses the prepared
// totals when they cover the horizon and sums the list otherwise; both give the same bits.
// Builds the path's factors first when they are missing.
double calculate_expenses(const DynamicExpenses& expenses, int year, const Simulation& sim_config,
                          const RunContext& run, PathContext& path);

} // namespace expenseEngine
