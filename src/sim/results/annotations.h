#pragma once

#include "dataClasses/person.h"
#include "sim/config/applicationState.h"
#include "sim/results/annotationLines.h"

#include <optional>
#include <string>

// The lower-right annotation lines of the charts: for a normal run the kind of percentile bands
// shown, for the scenario explorer the value of every slider, red where it differs from the
// household's own.

// "Monte Carlo" or "Historical Windows" when the portfolio chart draws percentile bands
// (subplot_mode "monte_carlo"), else absent.
namespace annotations {
std::optional<std::string> _multi_path_mode_label(const SimulationControls& simulation_controls);
} // namespace annotations

// One line "Percentile Bands (<label>)" when there is a label, else no line.
AnnotationLines build_normal_run_annotations(const SimulationControls& simulation_controls);

// The explorer's slider values and what they are compared with. Percentages are in percent.
struct ScenarioExplorerAnnotationInputs {
    const ApplicationState& main_gui;
    int tmp_ret_age_h;
    std::optional<int> tmp_ret_age_w; // absent when no second person is explored
    double inflation;
    double fund_expense;
    double historical_data_multiplier;
    double stocks;
    double bonds;
    double cash;
    double baseline_stocks;
    double baseline_bonds;
    double baseline_cash;
    const Person* wife_snapshot = nullptr; // absent when no second person is explored
    std::optional<double> scenario_expense_multiplier{};
    std::optional<double> scenario_withdraw_pct{};
    // The fifth slider controls the withdrawal percentage instead of the expense multiplier:
    // the line "Withdrawal %: ..." takes the place of "Expense Multiplier: ...".
    bool show_withdraw_pct_line = false;
};

// The explorer's dashboard lines, in order: the title, the retirement ages, inflation and fund
// expenses, the market multiplier, the allocation, the expense multiplier (or withdrawal
// percentage) and, when percentile bands are drawn, a blank line and their label. Values are
// compared exactly with the household's, except the expense multiplier and withdrawal percentage,
// which count as changed beyond 1e-09.
AnnotationLines build_scenario_explorer_annotations(const ScenarioExplorerAnnotationInputs& inputs);
