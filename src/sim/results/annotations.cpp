/*
 * Turns run settings and explorer slider values into lines of coloured text spans, returned to the
 * caller as plain data. Both builders ask the same label function whether percentile bands are
 * shown, so their wording for the bands always agrees. The explorer builder formats each value and
 * separately decides its colour, red for changed and black otherwise. Nothing is kept between
 * calls, so the builders can be called in any order.
 */
#include "sim/results/annotations.h"

#include <cmath>
#include <fmt/format.h>

namespace {

AnnotationSpan span(std::string text, bool changed = false) {
    return AnnotationSpan{std::move(text), std::string(changed ? "red" : "black")};
}

AnnotationLine percentile_bands_line(const std::string& label) {
    return {span(fmt::format("Percentile Bands ({})", label))};
}

} // namespace

std::optional<std::string>
annotations::_multi_path_mode_label(const SimulationControls& simulation_controls) {
    if (simulation_controls.subplot_mode != "monte_carlo") {
        return std::nullopt;
    }
    // Every mode other than "rollingHistoricalWindows" falls through to "Monte Carlo", including
    // an unknown string.
    return simulation_controls.monte_carlo_mode == "rollingHistoricalWindows" ? "Historical Windows"
                                                                              : "Monte Carlo";
}

AnnotationLines build_normal_run_annotations(const SimulationControls& simulation_controls) {
    const std::optional<std::string> label =
        annotations::_multi_path_mode_label(simulation_controls);
    if (!label) {
        return {};
    }
    return {percentile_bands_line(*label)};
}

AnnotationLines
build_scenario_explorer_annotations(const ScenarioExplorerAnnotationInputs& inputs) {
    const ApplicationState& state = inputs.main_gui;
    const SimulationControls& controls = state.simulation_controls;
    AnnotationLines lines;
    lines.push_back({span("Scenario Dashboard (Temporary)")});

    const bool husband_changed = inputs.tmp_ret_age_h != state.husband.retire_age;
    // Both the snapshot and the age must be present, or only the husband is shown. The snapshot
    // serves just as a presence flag; the age is compared with the state's own wife record.
    if (inputs.wife_snapshot != nullptr && inputs.tmp_ret_age_w) {
        lines.push_back({span("Retirement Age: "),
                         span(fmt::format("Husband {}", inputs.tmp_ret_age_h), husband_changed),
                         span(fmt::format(", Wife {}", *inputs.tmp_ret_age_w),
                              *inputs.tmp_ret_age_w != state.wife.retire_age)});
    } else {
        lines.push_back({span(fmt::format("Retirement Age: Husband {}", inputs.tmp_ret_age_h),
                              husband_changed)});
    }

    // Colour follows the unrounded values: with a household rate of 3.0, a slider at 3.04 prints
    // "3.0%" but is red.
    lines.push_back({span(fmt::format("Inflation rate: {:.1f}%", inputs.inflation),
                          inputs.inflation != state.market.inflation),
                     span(fmt::format(", Fund Expenses: {:.2f}%", inputs.fund_expense),
                          inputs.fund_expense != state.simulation_settings.fund_expense)});

    // The reference here is a fixed 100 percent, not a household setting.
    lines.push_back({span(
        fmt::format("Hypothetical Market Multiplier: {:.0f}%", inputs.historical_data_multiplier),
        inputs.historical_data_multiplier != 100.0)});

    lines.push_back(
        {span(fmt::format("Stock {:.0f}%", inputs.stocks), inputs.stocks != inputs.baseline_stocks),
         span(fmt::format(", Bond {:.0f}%", inputs.bonds), inputs.bonds != inputs.baseline_bonds),
         span(fmt::format(", Cash {:.0f}%", inputs.cash), inputs.cash != inputs.baseline_cash)});

    constexpr double tolerance = 1e-09;
    if (inputs.show_withdraw_pct_line) {
        // Without a scenario value the household's own percentage is shown, so the difference is
        // zero and the text stays black.
        const double withdraw_pct =
            inputs.scenario_withdraw_pct.value_or(controls.retirement_withdraw_pct);
        lines.push_back(
            {span(fmt::format("Withdrawal %: {:.2f}%", withdraw_pct),
                  std::abs(withdraw_pct - controls.retirement_withdraw_pct) > tolerance)});
    } else {
        // This multiplier is a factor, not a percentage: 1.25 prints as "125%" in red, and an
        // absent one as "100%" in black.
        const double multiplier = inputs.scenario_expense_multiplier.value_or(1.0);
        lines.push_back({span(fmt::format("Expense Multiplier: {:.0f}%", multiplier * 100.0),
                              std::abs(multiplier - 1.0) > tolerance)});
    }

    if (const std::optional<std::string> label = annotations::_multi_path_mode_label(controls)) {
        // The spacer holds one span with empty text, so it still counts as a line of its own.
        lines.push_back({span("")});
        lines.push_back(percentile_bands_line(*label));
    }
    return lines;
}
