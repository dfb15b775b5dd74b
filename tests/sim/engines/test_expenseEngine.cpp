/*
 * Checks how the expense engine turns a list of dated expenses in start-year dollars into the
 * amount paid in a simulated year. Initialisation stores cumulative inflation factors in the
 * PathContext, and calculate_expenses sums the entries in force, applies the scenario multiplier
 * and then the year's factor. Yearly totals can also be prepared once in the RunContext; the last
 * two tests require these to give identical results and to be used only for a matching horizon.
 */
#include "sim/engines/expenseEngine.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using expenseEngine::calculate_expenses;
using expenseEngine::initialize_expense_engine_for_simulation;
using expenseEngine::prepare_expense_base_totals;

// Sets up historical inflation by hand. The path holds an index into window_starts, and that entry
// is the position in rates where the window begins: with starts {0, 1}, window 1 takes its first
// year from rates[1]. Call it before initialising the engine, which builds the factors from these
// fields.
void enter_window(RunContext& run, PathContext& path, std::vector<double> rates,
                  std::vector<int> window_starts, int window) {
    run._hist_inflation = std::move(rates);
    run._hist_window_start_indices = std::move(window_starts);
    path._active_historical_sim_index = window;
}

// A long list of every kind of entry: open-ended, dated, ending before it starts, not yet
// filled in, spread over and beyond a 30-year horizon from 2026.
DynamicExpenses long_expense_list() {
    DynamicExpenses expenses;
    for (int i = 0; i < 10000; ++i) {
        // Start years run from 2016 to 2065, so some entries begin before the simulation and some
        // after its last year, 2056.
        const int start = 2016 + i % 50;
        // Uneven cents make the floating-point sum sensitive to the order of addition, which the
        // bitwise comparison needs in order to mean something.
        const double cost = 100.0 + 0.37 * (i % 997);
        switch (i % 5) {
        case 0:
            expenses.add_expense(start, cost);
            break;
        case 1:
            // The end year is inclusive, so i % 7 gives spans of one to seven years.
            expenses.add_expense(start, cost, start + i % 7);
            break;
        case 2:
            expenses.add_expense(start, cost, start - 1);
            break;
        case 3:
            expenses.expenses.push_back(ExpenseEntry{std::nullopt, std::nullopt, std::nullopt, ""});
            break;
        default:
            // A negative amount mixes signs in the sum, and dividing by 3 adds values that binary
            // cannot hold exactly. For i = 4 this is about -33.83 a year from 2020 to 2032.
            expenses.add_expense(start, -cost / 3.0, start + 12, "refund");
            break;
        }
    }
    return expenses;
}

TEST(ExpenseEngine, InflatesStartYearDollarsToTheYearOfPayment) {
    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    DynamicExpenses expenses;
    expenses.add_expense(2026, 75000);
    initialize_expense_engine_for_simulation(sim, run, path);
    EXPECT_EQ(calculate_expenses(expenses, 1, sim, run, path), 75000 * 1.028);
    // The brackets matter for exact equality: the engine multiplies the base by a finished
    // cumulative factor, and multiplying by 1.028 twice in turn could differ in the last bit.
    EXPECT_EQ(calculate_expenses(expenses, 2, sim, run, path), 75000 * (1.028 * 1.028));
}

TEST(ExpenseEngine, CountsOnlyTheEntriesInForceInTheCalendarYear) {
    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    initialize_expense_engine_for_simulation(sim, run, path);
    DynamicExpenses expenses;
    // Simulated year 1 is 2027, so an entry that ends in 2026 must not show up in any case below.
    expenses.add_expense(2026, 3000, 2026, "start year only");
    expenses.add_expense(2028, 5000, 2030);
    // 5,000 in 2028 to 2030 (years 2 to 4), grown by 1.028 a year; nothing before or after.
    const std::pair<int, double> cases[] = {
        {1, 0.0}, {2, 5283.92}, {3, 5431.86976}, {4, 5583.96211328}, {5, 0.0}, {30, 0.0},
    };
    // Growth counts from 2026, not from the entry's own start: the first payment is 5,000 x
    // 1.028^2 = 5,283.92 in 2028.
    for (const auto& [year, expected] : cases) {
        EXPECT_NEAR(calculate_expenses(expenses, year, sim, run, path), expected, 1e-8) << year;
    }
}

TEST(ExpenseEngine, TheScenarioMultiplierAppliesBeforeInflation) {
    SimulationOptions o = test_options();
    o.scenario_expense_multiplier = 1.1;
    Simulation sim(o);
    RunContext run;
    PathContext path;
    DynamicExpenses expenses;
    expenses.add_expense(2026, 75000);
    EXPECT_EQ(calculate_expenses(expenses, 1, sim, run, path), 75000 * 1.1 * 1.028);
    // The factors are multiplied in another order here, so the comparison allows a few units in
    // the last place.
    EXPECT_DOUBLE_EQ(calculate_expenses(expenses, 3, sim, run, path),
                     82500 * 1.028 * 1.028 * 1.028);
}

TEST(ExpenseEngine, UnderWindowInflationEachPathUsesItsWindow) {
    SimulationOptions o = test_options();
    o.years_to_simulate = 2;
    Simulation sim(o);
    RunContext run;
    PathContext path;
    // The two windows overlap on the -2 % rate. Window 0 gives 1,000 x 1.1 x 0.98 = 1,078 after
    // two years, and window 1 gives 1,000 x 0.98 x 1.05 = 1,029.
    enter_window(run, path, {0.1, -0.02, 0.05}, {0, 1}, 0);
    DynamicExpenses expenses;
    expenses.add_expense(2026, 1000);

    initialize_expense_engine_for_simulation(sim, run, path);
    EXPECT_DOUBLE_EQ(calculate_expenses(expenses, 1, sim, run, path), 1100.0);
    EXPECT_DOUBLE_EQ(calculate_expenses(expenses, 2, sim, run, path), 1078.0);

    path._active_historical_sim_index = 1;
    // The factors stored in the path belong to window 0, so they are rebuilt after the switch.
    initialize_expense_engine_for_simulation(sim, run, path);
    EXPECT_DOUBLE_EQ(calculate_expenses(expenses, 1, sim, run, path), 980.0);
    EXPECT_DOUBLE_EQ(calculate_expenses(expenses, 2, sim, run, path), 1029.0);
}

TEST(ExpenseEngine, InitialisesItselfOnFirstUse) {
    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    DynamicExpenses expenses;
    expenses.add_expense(2026, 75000);
    EXPECT_EQ(calculate_expenses(expenses, 1, sim, run, path), 75000 * 1.028);
    ASSERT_TRUE(path._expense_inflation_factors.has_value());
    // One factor for each year from 0 to 30; year 0 is the start year.
    EXPECT_EQ(path._expense_inflation_factors->size(), 31u);
}

TEST(ExpenseBaseTotals, GiveTheSameBitsAsSummingTheListEachYear) {
    const DynamicExpenses expenses = long_expense_list();
    struct Case {
        const char* name;
        double multiplier;
        bool window;
    };
    const Case cases[] = {
        {"plain run", 1.0, false},
        {"scenario multiplier", 1.1, false},
        {"window inflation", 0.93, true},
    };
    for (const Case& c : cases) {
        SimulationOptions o = test_options();
        o.scenario_expense_multiplier = c.multiplier;
        // The two sides have separate contexts, so the prepared totals cannot reach the run that
        // walks the list.
        Simulation direct(o);
        RunContext direct_run;
        PathContext direct_path;
        Simulation prepared(o);
        RunContext prepared_run;
        PathContext prepared_path;
        if (c.window) {
            std::vector<double> rates;
            // Window 1 starts at index 5 and 30 years are simulated, so at least 35 rates are
            // needed; 40 leave some spare. They range from -0.4 % to 0.8 %.
            for (int k = 0; k < 40; ++k) {
                rates.push_back(0.001 * (k % 13) - 0.004);
            }
            enter_window(direct_run, direct_path, rates, {0, 5}, 1);
            enter_window(prepared_run, prepared_path, rates, {0, 5}, 1);
        }
        initialize_expense_engine_for_simulation(direct, direct_run, direct_path);
        initialize_expense_engine_for_simulation(prepared, prepared_run, prepared_path);
        prepare_expense_base_totals(expenses, prepared, prepared_run);
        ASSERT_EQ(prepared_run._expense_base_totals->size(), 31u) << c.name;
        for (int year = 1; year <= 30; ++year) {
            const double expected =
                calculate_expenses(expenses, year, direct, direct_run, direct_path);
            // Exact equality is intended: preparing totals is a shortcut and must not change even
            // the last bit of a result.
            EXPECT_EQ(calculate_expenses(expenses, year, prepared, prepared_run, prepared_path),
                      expected)
                << c.name << ", year " << year;
        }
    }
}

TEST(ExpenseBaseTotals, ServeTheRunTheyWerePreparedFor) {
    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    DynamicExpenses expenses;
    expenses.add_expense(2026, 1000);
    prepare_expense_base_totals(expenses, sim, run);
    initialize_expense_engine_for_simulation(sim, run, path);

    // The run reads the prepared totals rather than walking the list again.
    expenses.add_expense(2026, 500);
    // A fresh walk of the list would give 1,500 x 1.028, so 1,000 x 1.028 shows that the stored
    // total was read. Whoever edits the list must prepare the totals again.
    EXPECT_EQ(calculate_expenses(expenses, 1, sim, run, path), 1000 * 1.028);

    // Totals prepared for another horizon are not used.
    sim.years_to_simulate = 20;
    // The stored totals have 31 entries, but a 20-year horizon needs 21. The engine then falls
    // back to the list, which now includes the added 500.
    initialize_expense_engine_for_simulation(sim, run, path);
    EXPECT_EQ(calculate_expenses(expenses, 1, sim, run, path), 1500 * 1.028);

    // Preparing again replaces the old totals with ones for the new horizon, and both entries
    // count: 1,500 x 1.028^20.
    prepare_expense_base_totals(expenses, sim, run);
    EXPECT_EQ(run._expense_base_totals->size(), 21u);
    EXPECT_NEAR(calculate_expenses(expenses, 20, sim, run, path), 2605.874836995144,
                1e-8); // x 1.028^20
}

} // namespace
