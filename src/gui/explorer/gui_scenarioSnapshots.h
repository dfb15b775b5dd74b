#pragma once

#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "sim/config/applicationState.h"
#include "sim/runs/runRequest.h"

#include <optional>

// The scenario explorer's copies of the household and the step that writes the slider values
// into them. The explorer works on these copies only: the application state is read, never
// written.

// Deep copies of the persons: the wife only while the second person is enabled.
struct PersonSnapshots {
    Person husband;
    std::optional<Person> wife;
};

// Deep copies of the holdings, with the same keys as the persons.
struct PortfolioSnapshots {
    Portfolio husband;
    std::optional<Portfolio> wife;
};

// Everything one explorer session works on, rebuilt at every start and Resync.
struct ScenarioSnapshotSet {
    PersonSnapshots persons;
    PortfolioSnapshots portfolios;
    ScenarioSnapshots retirement;
};

// The values the slider panel holds, read in one go by the apply step.
struct ScenarioSliderValues {
    int tmp_ret_age_h = 0;
    std::optional<int> tmp_ret_age_w; // absent when the wife's slider is not shown
    double inflation_value = 0.0;
    double fund_expense_value = 0.0;
    double market_adjustment_percent = 100.0;
    // The expense multiplier in percent, or the withdrawal percentage in its form of the control.
    double dynamic_value = 100.0;
    double stocks_percent = 0.0;
    double bonds_percent = 0.0;
    double cash_percent = 0.0;
    bool enable_annotations = true;
    bool adjust_hist_for_infl_delta = true;
    bool withdraw_pct_form = false;
};

// The starting mix of equities, bonds and cash over both persons' holdings (real estate left
// out), each share in percent rounded to a whole number, ties to even, on its own: the three may
// add up to 99 or 101. Holdings without equities, bonds and cash give 0 / 0 / 100.
struct PortfolioPercents {
    double stocks;
    double bonds;
    double cash;
};
// The explorer's operations on its snapshots.
namespace scenario_snapshots {

PortfolioPercents _compute_initial_portfolio_percents(const PortfolioSnapshots& portfolios);

// Copies of the household as it is now (without the Basic-mode masking of a normal run) and a
// snapshot record with the application's inflation and fund expense and a market multiplier of
// 100 %.
ScenarioSnapshotSet _build_snapshots_from_truth(const ApplicationState& main_gui);

// Writes the panel's values into the snapshots before a run: inflation and its change against
// the application's, fund expense, market multiplier, the three shares, the retirement and Social
// Security ages (the wife's only while the second person is enabled and her slider and snapshot
// exist), the annotation switch and the dashboard lines, whose baseline shares are the starting
// mix of the unchanged holdings.
void _apply_slider_values_to_snapshots(const ScenarioSliderValues& values,
                                       const ApplicationState& main_gui,
                                       ScenarioSnapshotSet& snapshots);

} // namespace scenario_snapshots
