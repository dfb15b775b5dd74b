/*
 * Checks the wording and colour of the annotation lines built for normal runs and for the scenario
 * explorer. Expected lines are lists of spans made with `black` and `red`, so a test pins down
 * both the text and which part of a line changes colour. The scenario tests start from the
 * fixture's `unchanged()` inputs, alter a few fields, and compare whole results or single lines
 * picked by index.
 */
#include "sim/results/annotations.h"
#include "support/applicationStateFixtures.h"

#include <gtest/gtest.h>

namespace {

AnnotationSpan black(const char* text) {
    return {text, "black"};
}
AnnotationSpan red(const char* text) {
    return {text, "red"};
}

// The label depends on `subplot_mode` first: unless it is "monte_carlo" the result is nullopt,
// whatever the other mode says. Within "monte_carlo", only "rollingHistoricalWindows" gives
// "Historical Windows"; an unknown value such as "somethingElse" falls back to "Monte Carlo".
TEST(MultiPathModeLabel, NamesTheSourceOfPercentileBandsOnly) {
    struct Case {
        const char* subplot_mode;
        const char* monte_carlo_mode;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        {"fill", "rollingHistoricalWindows", std::nullopt},
        {"sub_categories", "pathBasedAnnualSampling", std::nullopt},
        {"monte_carlo", "rollingHistoricalWindows", "Historical Windows"},
        {"monte_carlo", "pathBasedAnnualSampling", "Monte Carlo"},
        {"monte_carlo", "somethingElse", "Monte Carlo"},
    };
    for (const Case& c : cases) {
        SimulationControls controls;
        controls.subplot_mode = c.subplot_mode;
        controls.monte_carlo_mode = c.monte_carlo_mode;
        EXPECT_EQ(annotations::_multi_path_mode_label(controls), c.label)
            << c.subplot_mode << " " << c.monte_carlo_mode;
    }
}

TEST(NormalRunAnnotations, OneBlackLineForPercentileBands) {
    SimulationControls controls;
    EXPECT_TRUE(build_normal_run_annotations(controls).empty());

    // Only `subplot_mode` is set, so the expected text also pins the default `monte_carlo_mode` to
    // historical windows.
    controls.subplot_mode = "monte_carlo";
    EXPECT_EQ(build_normal_run_annotations(controls),
              (AnnotationLines{{black("Percentile Bands (Historical Windows)")}}));
}

class ScenarioExplorerAnnotations : public ::testing::Test {
protected:
    // The first drawing of a couple: every slider at the household's own value.
    ScenarioExplorerAnnotationInputs unchanged() const {
        // The literals must match what `test_application_state()` stores, or the all-black test
        // fails. Fields not named here, such as `scenario_expense_multiplier` and
        // `show_withdraw_pct_line`, keep their defaults, which the tests expect to show as 100%
        // and off.
        return {.main_gui = state,
                .tmp_ret_age_h = 65,
                .tmp_ret_age_w = 65,
                .inflation = 2.8,
                .fund_expense = 0.5,
                .historical_data_multiplier = 100.0,
                .stocks = 60.0,
                .bonds = 30.0,
                .cash = 10.0,
                .baseline_stocks = 60.0,
                .baseline_bonds = 30.0,
                .baseline_cash = 10.0,
                .wife_snapshot = &state.wife};
    }

    // The inputs point into this object, so it has to outlive them. Tests may edit it to change
    // the stored values that scenario values are compared with.
    ApplicationState state = test_application_state();
};

TEST_F(ScenarioExplorerAnnotations, AllBlackAtTheHouseholdsOwnValues) {
    const AnnotationLines expected = {
        {black("Scenario Dashboard (Temporary)")},
        {black("Retirement Age: "), black("Husband 65"), black(", Wife 65")},
        {black("Inflation rate: 2.8%"), black(", Fund Expenses: 0.50%")},
        {black("Hypothetical Market Multiplier: 100%")},
        {black("Stock 60%"), black(", Bond 30%"), black(", Cash 10%")},
        {black("Expense Multiplier: 100%")},
    };
    EXPECT_EQ(build_scenario_explorer_annotations(unchanged()), expected);
}

TEST_F(ScenarioExplorerAnnotations, ChangedValuesTurnRed) {
    ScenarioExplorerAnnotationInputs inputs = unchanged();
    inputs.tmp_ret_age_h = 67;
    // 3.04 is printed with one decimal as 3.0, while the fund expenses on the same line stay
    // black: colour is decided per span, not per line.
    inputs.inflation = 3.04;
    inputs.historical_data_multiplier = 120.0;
    // Shares are compared with the baseline fields, so 76 against 75 turns only the cash span red.
    // The three shares add up to 166 here; the builder prints them as given.
    inputs.cash = 76.0;
    inputs.baseline_cash = 75.0;
    inputs.scenario_expense_multiplier = 1.2;
    const AnnotationLines expected = {
        {black("Scenario Dashboard (Temporary)")},
        {black("Retirement Age: "), red("Husband 67"), black(", Wife 65")},
        {red("Inflation rate: 3.0%"), black(", Fund Expenses: 0.50%")},
        {red("Hypothetical Market Multiplier: 120%")},
        {black("Stock 60%"), black(", Bond 30%"), red(", Cash 76%")},
        {red("Expense Multiplier: 120%")},
    };
    EXPECT_EQ(build_scenario_explorer_annotations(inputs), expected);
}

TEST_F(ScenarioExplorerAnnotations, ComparisonsAreExactButTheExpenseMultiplierHasATolerance) {
    ScenarioExplorerAnnotationInputs inputs = unchanged();
    inputs.fund_expense = 0.5 + 1e-12; // shows as 0.50 but differs
    inputs.historical_data_multiplier = 100.5;
    // Being off by 1e-10 still counts as unchanged, whereas 1e-8 below does not, so the tolerance
    // lies between the two. Both print as 100%, leaving colour as the only difference.
    inputs.scenario_expense_multiplier = 1.0 + 1e-10;
    const AnnotationLines lines = build_scenario_explorer_annotations(inputs);
    EXPECT_EQ(lines[2][1], red(", Fund Expenses: 0.50%"));
    // No decimals: a tie rounds to even.
    EXPECT_EQ(lines[3][0], red("Hypothetical Market Multiplier: 100%"));
    EXPECT_EQ(lines[5][0], black("Expense Multiplier: 100%"));

    inputs.scenario_expense_multiplier = 1.0 + 1e-8;
    EXPECT_EQ(build_scenario_explorer_annotations(inputs)[5][0], red("Expense Multiplier: 100%"));
}

// 12.5 and 13.5 are exact in binary, so both are true ties. Rounding half up would turn 12.5 into
// 13, and truncating would turn 13.5 into 13; only half to even gives 12 and 14. The baselines
// move along to keep the spans black.
TEST_F(ScenarioExplorerAnnotations, SharesRoundHalfToEven) {
    ScenarioExplorerAnnotationInputs inputs = unchanged();
    inputs.stocks = 12.5;
    inputs.bonds = 13.5;
    inputs.cash = 74.0;
    inputs.baseline_stocks = 12.5;
    inputs.baseline_bonds = 13.5;
    inputs.baseline_cash = 74.0;
    EXPECT_EQ(build_scenario_explorer_annotations(inputs)[4],
              (AnnotationLine{black("Stock 12%"), black(", Bond 14%"), black(", Cash 74%")}));
}

// With one person the heading and age form a single span, so a changed age turns the words
// "Retirement Age:" red as well. For a couple the heading is its own span and stays black.
TEST_F(ScenarioExplorerAnnotations, OnePersonNamesTheHusbandOnly) {
    ScenarioExplorerAnnotationInputs inputs = unchanged();
    inputs.tmp_ret_age_w = std::nullopt;
    inputs.wife_snapshot = nullptr;
    EXPECT_EQ(build_scenario_explorer_annotations(inputs)[1],
              (AnnotationLine{black("Retirement Age: Husband 65")}));

    inputs.tmp_ret_age_h = 62;
    EXPECT_EQ(build_scenario_explorer_annotations(inputs)[1],
              (AnnotationLine{red("Retirement Age: Husband 62")}));

    // A wife age without her snapshot is not shown.
    inputs.tmp_ret_age_w = 70;
    EXPECT_EQ(build_scenario_explorer_annotations(inputs)[1].size(), 1U);
}

TEST_F(ScenarioExplorerAnnotations, WifesAgeComparesWithHerStoredRetirementAge) {
    ScenarioExplorerAnnotationInputs inputs = unchanged();
    inputs.tmp_ret_age_w = 63;
    EXPECT_EQ(build_scenario_explorer_annotations(inputs)[1],
              (AnnotationLine{black("Retirement Age: "), black("Husband 65"), red(", Wife 63")}));
}

TEST_F(ScenarioExplorerAnnotations, PercentileBandsFollowAfterABlankLine) {
    // The stored controls select the bands, so they are set before the lines are built.
    state.simulation_controls.subplot_mode = "monte_carlo";
    state.simulation_controls.monte_carlo_mode = "pathBasedAnnualSampling";
    const AnnotationLines lines = build_scenario_explorer_annotations(unchanged());
    // Six regular lines take indexes 0 to 5, then come the blank line and the label. The assertion
    // stops the test before indexing past the end.
    ASSERT_EQ(lines.size(), 8U);
    EXPECT_EQ(lines[6], (AnnotationLine{black("")}));
    EXPECT_EQ(lines[7], (AnnotationLine{black("Percentile Bands (Monte Carlo)")}));
}

TEST_F(ScenarioExplorerAnnotations, WithdrawalFormReplacesTheExpenseMultiplierLine) {
    ScenarioExplorerAnnotationInputs inputs = unchanged();
    inputs.show_withdraw_pct_line = true;
    // A multiplier of 1.5 would give a red line if it were still used; the count stays at six
    // because the withdrawal line takes its place at index 5.
    inputs.scenario_expense_multiplier = 1.5;
    AnnotationLines lines = build_scenario_explorer_annotations(inputs);
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[5], (AnnotationLine{black("Withdrawal %: 4.00%")}));

    inputs.scenario_withdraw_pct = 4.5;
    EXPECT_EQ(build_scenario_explorer_annotations(inputs)[5],
              (AnnotationLine{red("Withdrawal %: 4.50%")}));

    // `inputs` was built before this edit, yet the result changes, so `main_gui` must refer to the
    // fixture's state and not hold a copy. The text stays at 4.50% and turns black because the
    // scenario now equals the stored percentage.
    state.simulation_controls.retirement_withdraw_pct = 4.5;
    EXPECT_EQ(build_scenario_explorer_annotations(inputs)[5],
              (AnnotationLine{black("Withdrawal %: 4.50%")}));
}

} // namespace
