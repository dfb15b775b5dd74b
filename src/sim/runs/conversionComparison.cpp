/*
 * Runs one plan several times, changing nothing but its conversion settings, so that differences
 * between the rows come from those settings. compare walks the list of choices, and for each one
 * run_row builds a changed copy through with_conversions and runs it twice: once as a summary for
 * the money figures, once over the market's paths for the success figures. The caller's state is
 * never written.
 */
#include "sim/runs/conversionComparison.h"

#include "sim/results/estate.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"

#include <fmt/format.h>
#include <numeric>

namespace conversionComparison {

std::string row_label(const Row& row) {
    return row.bracket_pct ? fmt::format("Fill {} %", *row.bracket_pct) : std::string("Off");
}

ApplicationState with_conversions(const ApplicationState& state, std::optional<int> bracket_pct) {
    ApplicationState changed = state;
    SimulationControls& controls = changed.simulation_controls;
    if (bracket_pct) {
        controls.roth_conversion_mode = "Fill the bracket";
        controls.roth_conversion_bracket_pct = *bracket_pct;
    } else {
        // The bracket percentage keeps the plan's own value here; just the mode changes.
        controls.roth_conversion_mode = "Off";
    }
    return changed;
}

namespace {

Row run_row(const ApplicationState& state, std::optional<int> bracket_pct,
            const sweep::Market& market) {
    const ApplicationState plan = with_conversions(state, bracket_pct);
    Row row;
    row.bracket_pct = bracket_pct;

    RunRequest request = build_run_request(plan, "summary_sim");
    const RequestRun run = run_request(request, request.sim_config, 1);
    const SummaryResults& summary = run.result.summary_results;
    row.lifetime_taxes = estate::lifetime_taxes(summary.taxes);
    // The 0.0 makes the sum a double; an integer 0 would cut off the fraction at each step.
    row.lifetime_conversions =
        std::accumulate(summary.roth_conversions.begin(), summary.roth_conversions.end(), 0.0);
    row.estate = estate::final_estate(summary, plan.simulation_controls.heirs_tax_rate_pct).value;

    const sweep::Cell cell = sweep::run_cell(plan, market);
    row.success_rate = cell.success_rate;
    row.median_real_spending = cell.median_real_spending;
    return row;
}

} // namespace

Comparison compare(const ApplicationState& state, const sweep::Market& market,
                   const sweep::Control& control) {
    Comparison comparison;
    comparison.from_age = state.simulation_controls.roth_conversion_from_age;
    comparison.to_age = state.simulation_controls.roth_conversion_to_age;
    std::vector<std::optional<int>> brackets = {std::nullopt};
    brackets.insert(brackets.end(), kBrackets.begin(), kBrackets.end());
    for (const std::optional<int>& bracket : brackets) {
        // Checked before every row, the first included, so a flag that is already set returns the
        // ages with no rows. A flag set during the last row goes unseen, and the comparison still
        // ends complete.
        if (control.cancel != nullptr && control.cancel->load()) {
            return comparison;
        }
        comparison.rows.push_back(run_row(state, bracket, market));
        if (control.progress) {
            control.progress(comparison.rows.size(), brackets.size());
        }
    }
    comparison.complete = true;
    return comparison;
}

} // namespace conversionComparison
