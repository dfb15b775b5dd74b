/*
 * Checks how the stored application state becomes a request that can be run. The household is
 * copied and, in Basic mode, masked, while build_simulation_from_gui turns controls and settings
 * into a Simulation, dividing rates and allocations by 100. build_run_request joins the two with
 * the expense list. An explorer run goes the same way, but takes its household copies from the
 * caller and lets its snapshots replace the rates, means and allocation. Several tests also check
 * that the stored state is left as it was.
 */
#include "sim/results/annotations.h"
#include "sim/runs/runRequest.h"
#include "support/applicationStateFixtures.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A first person whose hidden values all differ from what Basic mode makes of them.
Person person_with_hidden_values() {
    Person person(55, 65, 65000.0, 19000.0, 67, 15000.0, 65, 6000.0, 70, 3000.0, 2000.0, 50.0);
    person.roth_401k_pct = 40.0;
    // Set here so that both PersonForSim tests can see that a copy comes without it.
    person._ss_start_age = 67;
    return person;
}

// The first four constructor values survive. Of the rest, the ages 67 and 70 become 65 and the
// amounts become 0.
TEST(PersonForSim, BasicModeKeepsOnlyAgeIncomeRetirementAgeAndSocialSecurity) {
    const Person stored = person_with_hidden_values();
    const Person copy = runRequest::_person_for_sim(stored, "Basic");
    expect_same_person(copy, Person(55, 65, 65000.0, 19000.0, 65, 0.0, 65, 0.0, 65, 0.0, 0.0, 0.0));
    // Compared with a freshly built person, because masking must work on the copy and leave the
    // stored values for a later switch back to Advanced.
    expect_same_person(stored, person_with_hidden_values());
    EXPECT_FALSE(copy._ss_start_age.has_value());
}

// Even in Advanced mode _ss_start_age is cleared in the copy. expect_same_person passes all the
// same, so that field needs its own check.
TEST(PersonForSim, AdvancedModeCopiesEveryField) {
    const Person stored = person_with_hidden_values();
    const Person copy = runRequest::_person_for_sim(stored, "Advanced");
    expect_same_person(copy, stored);
    EXPECT_FALSE(copy._ss_start_age.has_value());
}

// The ten values are all different, so a value that landed in the wrong field would show. Only the
// sixth, 6.0, survives Basic mode; the three values left out of the expected portfolio take their
// defaults.
TEST(PortfolioForSim, BasicModeHoldsOnlyAfterTaxCash) {
    const Portfolio stored{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0};
    expect_same_portfolio(runRequest::_portfolio_for_sim(stored, "Basic"),
                          Portfolio{0.0, 0.0, 0.0, 0.0, 0.0, 6.0, 0.0});
    expect_same_portfolio(runRequest::_portfolio_for_sim(stored, "Advanced"), stored);
}

// The test state is used in the mode it comes with, and both people are masked alike: 2,000 of
// cash stays and everything else goes to 0.
TEST(MakeRunCopies, BasicDefaultHouseholdHolds2000OfCashPerPerson) {
    const ApplicationState state = test_application_state();
    const RunCopies copies = make_run_copies(state);
    // The optionals are dereferenced below, so the test has to stop here if one is empty.
    ASSERT_TRUE(copies.wife.has_value());
    ASSERT_TRUE(copies.wife_portfolio.has_value());
    const Portfolio cash_only{0.0, 0.0, 0.0, 0.0, 0.0, 2000.0, 0.0};
    expect_same_portfolio(copies.husband_portfolio, cash_only);
    expect_same_portfolio(*copies.wife_portfolio, cash_only);
    EXPECT_EQ(copies.husband.pension, 0.0);
    // The copy's pension is 0 while the stored one is still 15,000, so the masking did not write
    // through to the state.
    EXPECT_EQ(state.husband.pension, 15000.0);
    EXPECT_EQ(state.husband_portfolio.equity_pre, 50000.0);
}

// Disabling the second person leaves her out of the copies only. Her stored income stays, so
// enabling her again brings back the same values.
TEST(MakeRunCopies, NoSecondPersonWhileDisabledAndHerValuesStay) {
    ApplicationState state = test_application_state();
    // Advanced mode does no masking, so the husband's copy can be compared directly with the
    // stored portfolio.
    state.mode = "Advanced";
    state.simulation_controls.enable_second_person = false;
    const RunCopies copies = make_run_copies(state);
    EXPECT_FALSE(copies.wife.has_value());
    EXPECT_FALSE(copies.wife_portfolio.has_value());
    expect_same_portfolio(copies.husband_portfolio, state.husband_portfolio);
    EXPECT_EQ(state.wife.income, 50000.0);

    // The Simulation reads the same control as the copies. The two must agree, or the run would
    // expect a person it has no data for.
    const Simulation sim = build_simulation_from_gui(state, "cashflow_sim");
    EXPECT_FALSE(sim.second_person_enabled);
}

// Rates, means, deviations and allocations are stored in percent and divided by 100 on the way
// into the Simulation: 60.0 becomes 0.6 and 7.98 becomes 0.0798.
TEST(BuildSimulationFromGui, PercentagesBecomeFractions) {
    ApplicationState state = test_application_state();
    state.simulation_settings.rebalance = "custom";
    state.simulation_settings.custom_stock = 60.0;
    state.simulation_settings.custom_bonds = 30.0;
    state.simulation_settings.custom_cash = 10.0;
    const Simulation sim = build_simulation_from_gui(state, "portfolio_sim");

    EXPECT_DOUBLE_EQ(sim.inflation_rate, 0.028);
    EXPECT_DOUBLE_EQ(sim.fund_expense, 0.005);
    EXPECT_DOUBLE_EQ(sim.custom_stock, 0.6);
    EXPECT_DOUBLE_EQ(sim.custom_bonds, 0.3);
    EXPECT_DOUBLE_EQ(sim.custom_cash, 0.1);
    // The withdrawal rate is the exception here: it stays in percent, so 4.0 means 4 %, and code
    // that uses it has to divide.
    EXPECT_EQ(sim.retirement_withdraw_pct, 4.0);
    EXPECT_DOUBLE_EQ(sim.eq_mean, 0.0798);
    EXPECT_DOUBLE_EQ(sim.bd_mean, 0.0393);
    EXPECT_DOUBLE_EQ(sim.cs_mean, 0.02);
    EXPECT_DOUBLE_EQ(sim.re_mean, 0.02);
    EXPECT_DOUBLE_EQ(sim.eq_std, 0.22);
    EXPECT_DOUBLE_EQ(sim.bd_std, 0.06);
    EXPECT_DOUBLE_EQ(sim.cs_std, 0.002);
    EXPECT_DOUBLE_EQ(sim.re_std, 0.002);
    // The yields are derived from the converted means.
    EXPECT_DOUBLE_EQ(sim.post_tax_bond_interest_yield, 0.0393);
    EXPECT_DOUBLE_EQ(sim.post_tax_cash_interest_yield, 0.02);
    EXPECT_EQ(sim.sim_rebalance, "custom");
    EXPECT_EQ(sim.sim_type, "portfolio_sim");
    EXPECT_EQ(sim.start_year, current_calendar_year());
    EXPECT_EQ(sim.years_to_simulate, 30);
    EXPECT_EQ(sim.num_sims, 1000);
    EXPECT_EQ(sim.scenario_expense_multiplier, 1.0);
}

// The first half sets the controls and the second reads them back from the Simulation. A new
// control needs a line in both halves, since one that is not copied over would otherwise go
// unnoticed.
TEST(BuildSimulationFromGui, EveryControlReachesItsField) {
    ApplicationState state = test_application_state();
    // A reference, not a copy: the assignments below have to reach the state that is passed to the
    // builder.
    SimulationControls& c = state.simulation_controls;
    c.enable_second_person = false;
    c.include_realestate = true;
    c.plot_mode = "raw";
    c.subplot_mode = "pre_post_tax";
    c.monte_carlo_plot_style = "all_lines";
    c.use_correlated_returns = false;
    c.monte_carlo_mode = "pathBasedAnnualSampling";
    c.historical_asset_returns_file = "returns.csv";
    c.historical_inflation_file = "inflation.csv";
    c.disable_sequence_risk_for_historical = false;
    c.show_simulated_shortfall_rate = false;
    c.include_rmd = false;
    c.calculate_income_taxes = false;
    c.tax_filing_status = "Single";
    c.calculate_state_taxes = false;
    c.state_of_residence = "CA";
    c.constant_y_plots = true;
    c.rebalance_every_year = false;
    c.output_csv = "Output";
    c.csv_output_dir = "/tmp/out";
    c.overlay_tax_impacts = true;
    c.overlay_fund_expense_impacts = true;
    c.overlay_household_expenses = true;
    c.overlay_profit_loss = false;
    c.overlay_retirement_age = true;
    c.retirement_withdraw_mode = "Fixed Dollar Amount";
    c.retirement_withdraw_pct = 3.5;
    c.retirement_withdraw_dollars = 40000.0;
    c.guardrail_upper_pct = 21.0;
    c.guardrail_lower_pct = 22.0;
    c.guardrail_adjustment_pct = 11.0;
    c.vpw_plan_to_age = 97;
    c.vpw_stock_real_return_pct = 5.5;
    c.vpw_bond_real_return_pct = 1.75;
    c.floor_pct = 80.0;
    c.ceiling_pct = 130.0;
    c.cape_a_pct = 1.25;
    c.cape_b = 0.45;
    c.cape_constant = 22.0;
    c.rule95_pct = 93.0;
    c.sequence_risk_enabled = true;
    c.sequence_risk_timing = "Custom";
    c.sequence_risk_length = "Long";
    c.sequence_risk_depth = "Severe";
    c.sequence_risk_start_year_offset = 4;
    c.always_use_expense_mode = false;
    c.annotate_plots = true;
    c.user_annotation_strings = {{{"note", std::nullopt}}};
    state.simulation_settings.use_fund_expenses = false;
    state.simulation_settings.rebalance = "70-20-10";
    // Built without a run type, which leaves sim_type empty.
    const Simulation sim = build_simulation_from_gui(state);

    EXPECT_EQ(sim.sim_type, "");
    EXPECT_FALSE(sim.second_person_enabled);
    EXPECT_TRUE(sim.include_realestate);
    EXPECT_EQ(sim.plot_mode, "raw");
    EXPECT_EQ(sim.subplot_mode, "pre_post_tax");
    EXPECT_EQ(sim.monte_carlo_plot_style, "all_lines");
    EXPECT_FALSE(sim.use_correlated_returns);
    EXPECT_EQ(sim.monte_carlo_mode, "pathBasedAnnualSampling");
    EXPECT_EQ(sim.historical_asset_returns_file, "returns.csv");
    EXPECT_EQ(sim.historical_inflation_file, "inflation.csv");
    // Nothing above sets this one; the run gets this window mode without being asked.
    EXPECT_EQ(sim.historical_window_mode, "rolling_overlapping_all");
    EXPECT_FALSE(sim.disable_sequence_risk_for_historical);
    EXPECT_FALSE(sim.show_simulated_shortfall_rate);
    EXPECT_FALSE(sim.include_rmd);
    EXPECT_FALSE(sim.calculate_income_taxes);
    EXPECT_EQ(sim.tax_filing_status, "Single");
    EXPECT_FALSE(sim.calculate_state_taxes);
    EXPECT_EQ(sim.state_of_residence, "CA");
    EXPECT_TRUE(sim.constant_y_plots);
    EXPECT_FALSE(sim.rebalance_every_year);
    EXPECT_EQ(sim.output_csv, "Output");
    EXPECT_EQ(sim.csv_output_dir, "/tmp/out");
    EXPECT_TRUE(sim.overlay_tax_impacts);
    EXPECT_TRUE(sim.overlay_fund_expense_impacts);
    EXPECT_TRUE(sim.overlay_household_expenses);
    EXPECT_FALSE(sim.overlay_profit_loss);
    EXPECT_TRUE(sim.overlay_retirement_age);
    EXPECT_EQ(sim.retirement_withdraw_mode, "Fixed Dollar Amount");
    EXPECT_EQ(sim.retirement_withdraw_pct, 3.5);
    EXPECT_EQ(sim.retirement_withdraw_dollars, 40000.0);
    EXPECT_EQ(sim.guardrail_upper_pct, 21.0);
    EXPECT_EQ(sim.guardrail_lower_pct, 22.0);
    EXPECT_EQ(sim.guardrail_adjustment_pct, 11.0);
    EXPECT_EQ(sim.vpw_plan_to_age, 97);
    EXPECT_EQ(sim.vpw_stock_real_return_pct, 5.5);
    EXPECT_EQ(sim.vpw_bond_real_return_pct, 1.75);
    EXPECT_EQ(sim.floor_pct, 80.0);
    EXPECT_EQ(sim.ceiling_pct, 130.0);
    EXPECT_EQ(sim.cape_a_pct, 1.25);
    EXPECT_EQ(sim.cape_b, 0.45);
    EXPECT_EQ(sim.cape_constant, 22.0);
    EXPECT_EQ(sim.rule95_pct, 93.0);
    EXPECT_TRUE(sim.sequence_risk_enabled);
    EXPECT_EQ(sim.sequence_risk_timing, "Custom");
    EXPECT_EQ(sim.sequence_risk_length, "Long");
    EXPECT_EQ(sim.sequence_risk_depth, "Severe");
    EXPECT_EQ(sim.sequence_risk_start_year_offset, 4);
    EXPECT_FALSE(sim.always_use_expense_mode);
    EXPECT_TRUE(sim.annotate_plots);
    // True although no snapshots are involved, so this flag does not tell an explorer run from a
    // normal one.
    EXPECT_TRUE(sim.use_snapshot_annotations);
    EXPECT_EQ(sim.user_annotation_strings, c.user_annotation_strings);
    // The layout here is pre_post_tax. With monte_carlo the same builder adds a line, as the next
    // test shows.
    EXPECT_TRUE(sim.scenario_explorer_annotations.empty());
    EXPECT_FALSE(sim.use_fund_expenses);
    EXPECT_EQ(sim.sim_rebalance, "70-20-10");
}

TEST(BuildSimulationFromGui, NormalRunCarriesThePercentileBandLine) {
    ApplicationState state = test_application_state();
    state.simulation_controls.subplot_mode = "monte_carlo";
    const Simulation sim = build_simulation_from_gui(state, "portfolio_sim");
    EXPECT_EQ(sim.scenario_explorer_annotations,
              build_normal_run_annotations(state.simulation_controls));
    // The text is read through [0][0], so an empty list has to stop the test first.
    ASSERT_EQ(sim.scenario_explorer_annotations.size(), 1U);
    EXPECT_EQ(sim.scenario_explorer_annotations[0][0].text,
              "Percentile Bands (Historical Windows)");
}

// The overlay is switched off in the Simulation, not in the stored control. The control therefore
// still holds true when the layout goes back to fill, and the overlay returns without the user
// setting it again.
TEST(BuildSimulationFromGui, FundExpenseOverlayIsOffForPercentileBandsOnly) {
    ApplicationState state = test_application_state();
    state.simulation_controls.overlay_fund_expense_impacts = true;

    state.simulation_controls.subplot_mode = "monte_carlo";
    EXPECT_FALSE(build_simulation_from_gui(state, "portfolio_sim").overlay_fund_expense_impacts);
    EXPECT_TRUE(state.simulation_controls.overlay_fund_expense_impacts);

    state.simulation_controls.subplot_mode = "fill";
    EXPECT_TRUE(build_simulation_from_gui(state, "portfolio_sim").overlay_fund_expense_impacts);
}

// Holds a default state and a set of snapshots that differ from it. googletest builds a new
// fixture for each test, so a test may change either one without affecting the others.
class ExplorerRun : public ::testing::Test {
protected:
    ExplorerRun() {
        // The settings hold 2.8 % inflation, so 3.8 agrees with the delta_inflation of 1.0 below.
        snapshots.inflation = 3.8;
        snapshots.fund_expense = 0.25;
        snapshots.custom_stock_percent = 50.0;
        snapshots.custom_bonds_percent = 40.0;
        snapshots.custom_cash_percent = 10.0;
        // A percentage as well: 120 scales the means by 1.2.
        snapshots.historical_data_multiplier = 120.0;
        snapshots.adjust_hist_for_infl_delta = true;
        snapshots.delta_inflation = 1.0;
        snapshots.use_snapshot_annotations = true;
        snapshots.annotation_strings = {{{"Scenario Dashboard (Temporary)", "black"}}};
    }

    ApplicationState state = test_application_state();
    ScenarioSnapshots snapshots;
};

// The order matters. Stocks give 7.98 × 1.2 + 1.0 = 10.576 %, whereas shifting first would give
// (7.98 + 1.0) × 1.2 = 10.776 %. Cash gives 2.0 × 1.2 + 1.0 = 3.4 %. The deviations stay as in a
// normal run.
TEST_F(ExplorerRun, MeansAreScaledThenShiftedAndDeviationsKept) {
    const Simulation sim = build_simulation_from_gui(state, "portfolio_sim", true, &snapshots);
    EXPECT_DOUBLE_EQ(sim.eq_mean, 0.10576);
    EXPECT_DOUBLE_EQ(sim.bd_mean, (3.93 * 1.2 + 1.0) / 100.0);
    EXPECT_DOUBLE_EQ(sim.cs_mean, 0.034);
    EXPECT_DOUBLE_EQ(sim.re_mean, 0.034);
    EXPECT_DOUBLE_EQ(sim.eq_std, 0.22);
    EXPECT_DOUBLE_EQ(sim.bd_std, 0.06);

    // delta_inflation still holds 1.0, but with the flag off it is not added: 7.98 × 1.2 = 9.576
    // %.
    snapshots.adjust_hist_for_infl_delta = false;
    const Simulation unshifted =
        build_simulation_from_gui(state, "portfolio_sim", true, &snapshots);
    EXPECT_DOUBLE_EQ(unshifted.eq_mean, 7.98 * 1.2 / 100.0);
}

TEST_F(ExplorerRun, SliderValuesReplaceTheSettings) {
    const Simulation sim = build_simulation_from_gui(state, "cashflow_sim", true, &snapshots);
    EXPECT_DOUBLE_EQ(sim.inflation_rate, 0.038);
    EXPECT_DOUBLE_EQ(sim.fund_expense, 0.0025);
    // The slider allocation counts only under custom, so the explorer run sets it whatever the
    // stored rebalance choice is.
    EXPECT_EQ(sim.sim_rebalance, "custom");
    EXPECT_DOUBLE_EQ(sim.custom_stock, 0.5);
    EXPECT_DOUBLE_EQ(sim.custom_bonds, 0.4);
    EXPECT_DOUBLE_EQ(sim.custom_cash, 0.1);
    EXPECT_TRUE(sim.use_snapshot_annotations);
    EXPECT_EQ(sim.scenario_explorer_annotations, snapshots.annotation_strings);
    // The fixture gives no withdrawal rate or expense multiplier, so the stored 4 % and a neutral
    // 1.0 apply.
    EXPECT_EQ(sim.retirement_withdraw_pct, 4.0);
    EXPECT_EQ(sim.scenario_expense_multiplier, 1.0);

    snapshots.scenario_withdraw_pct = 5.5;
    snapshots.scenario_expense_multiplier = 0.8;
    // Without a fund expense in the snapshots the run falls back to the 0.5 % of the settings.
    snapshots.fund_expense = std::nullopt;
    const Simulation overridden =
        build_simulation_from_gui(state, "cashflow_sim", true, &snapshots);
    EXPECT_EQ(overridden.retirement_withdraw_pct, 5.5);
    EXPECT_EQ(overridden.scenario_expense_multiplier, 0.8);
    EXPECT_DOUBLE_EQ(overridden.fund_expense, 0.005);
}

// The third argument decides, not the pointer: with false the snapshots are passed but not used,
// and inflation stays at 2.8 %.
TEST_F(ExplorerRun, SnapshotsAreIgnoredUnlessAskedFor) {
    const Simulation sim = build_simulation_from_gui(state, "portfolio_sim", false, &snapshots);
    EXPECT_DOUBLE_EQ(sim.inflation_rate, 0.028);
    EXPECT_DOUBLE_EQ(sim.eq_mean, 0.0798);
    EXPECT_EQ(sim.sim_rebalance, "maintain-current-allocation");
}

// The opposite case: asking for snapshots with a null pointer throws instead of quietly running on
// the stored settings. The try block is there because the message is checked as well as the type.
TEST_F(ExplorerRun, AskingForSnapshotsWithoutThemFails) {
    try {
        (void)build_simulation_from_gui(state, "portfolio_sim", true, nullptr);
        FAIL() << "explorer run built without snapshots";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "An explorer run needs the retirement snapshots");
    }
}

// One builder for every request: the household masked for the mode, the second person only
// while enabled, the expense list and the configuration of the run type.
TEST_F(ExplorerRun, RequestsCarryTheHouseholdExpensesAndConfiguration) {
    struct Case {
        const char* name;
        bool explorer;
        bool second_person;
    };
    const Case cases[] = {
        {"main window, couple", false, true},
        {"main window, single", false, false},
        {"explorer, couple", true, true},
        {"explorer, single", true, false},
    };
    // In Basic mode the main window cases would get an equity_pre of 0 and no longer match the
    // stored portfolio.
    state.mode = "Advanced";
    // Small amounts that the stored household does not have, so the checks can tell which source
    // the request used. A wife is always included, even for the single case.
    const RunCopies explorer_copies{.husband = Person(40, 60, 1.0, 0.0, 67, 0.0, 65, 0.0, 65),
                                    .wife = Person(41, 61, 2.0, 0.0, 67, 0.0, 65, 0.0, 65),
                                    .husband_portfolio = Portfolio{1, 0, 0, 0, 0, 0, 0},
                                    .wife_portfolio = Portfolio{2, 0, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        state.simulation_controls.enable_second_person = c.second_person;
        // The longer form takes the household as given, and the shorter one makes its copies from
        // the state.
        const RunRequest request =
            c.explorer ? build_run_request(state, "cashflow_sim", snapshots, explorer_copies)
                       : build_run_request(state, "cashflow_sim");
        EXPECT_EQ(request.sim_config.sim_type, "cashflow_sim") << c.name;
        // In the explorer's single case the copies do hold a wife, so she must be dropped because
        // of the control in the state.
        EXPECT_EQ(request.household.wife.has_value(), c.second_person) << c.name;
        EXPECT_EQ(request.household.wife_portfolio.has_value(), c.second_person) << c.name;
        EXPECT_EQ(request.household.husband.income, c.explorer ? 1.0 : state.husband.income)
            << c.name;
        EXPECT_EQ(request.household.husband_portfolio.equity_pre,
                  c.explorer ? 1.0 : state.husband_portfolio.equity_pre)
            << c.name;
        // Expenses come from the state in both forms; the explorer has no list of its own.
        EXPECT_EQ(request.expenses.expenses, state.expensesDict.expenses) << c.name;
        // The explorer's custom allocation comes from the snapshots.
        EXPECT_EQ(request.sim_config.sim_rebalance,
                  c.explorer ? "custom" : state.simulation_settings.rebalance)
            << c.name;
    }
}

} // namespace
