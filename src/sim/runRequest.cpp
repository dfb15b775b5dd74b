/*
 * Turns the application state into a request that a run can own: copies of the persons and
 * portfolios, the expenses, and a simulation configuration. Persons and portfolios are cut down
 * first when the mode is "Basic". A normal run takes everything from the state; an explorer run
 * goes through the same configuration builder with snapshots, which replace the inflation, the
 * scaling of returns, the custom allocation and some withdrawal settings, and it brings its own
 * household. The state is read through const references and stays unchanged.
 */
#include "sim/runRequest.h"

#include "sim/annotations.h"

#include <stdexcept>

// Only the listed constructor arguments are carried over, so anything else a person holds starts
// as the constructor leaves it and not with values from an earlier run.
Person runRequest::_person_for_sim(const Person& person, std::string_view mode) {
    Person copy(person.age, person.retire_age, person.income, person.ss, person.ss_age,
                person.pension, person.pension_age, person.annuity, person.annuity_age,
                person.annual_401k_contribution, person.annual_employer_match,
                person.pension_inflation_adjustment_pct);
    // Basic mode drops pension, annuity and 401k amounts but keeps the salary and Social Security.
    // All start ages move to retirement: with retire_age 65 and ss_age 70, Social Security is set
    // to start at 65. The pension and annuity ages have no amount left to act on.
    if (mode == "Basic") {
        copy.pension = 0.0;
        copy.annuity = 0.0;
        copy.annual_401k_contribution = 0.0;
        copy.annual_employer_match = 0.0;
        copy.pension_inflation_adjustment_pct = 0.0;
        copy.ss_age = copy.retire_age;
        copy.pension_age = copy.retire_age;
        copy.annuity_age = copy.retire_age;
    }
    return copy;
}

// Basic mode keeps only the after-tax cash: a portfolio of 200000 in equity_pre and 50000 in
// cash_post runs as 50000 in all. In other modes the portfolio is copied whole.
Portfolio runRequest::_portfolio_for_sim(const Portfolio& portfolio, std::string_view mode) {
    if (mode == "Basic") {
        return Portfolio{.equity_pre = 0.0,
                         .equity_post = 0.0,
                         .bond_pre = 0.0,
                         .bond_post = 0.0,
                         .cash_pre = 0.0,
                         .cash_post = portfolio.cash_post,
                         .real_estate = 0.0};
    }
    return portfolio;
}

RunCopies make_run_copies(const ApplicationState& state) {
    using runRequest::_person_for_sim;
    using runRequest::_portfolio_for_sim;
    RunCopies copies{.husband = _person_for_sim(state.husband, state.mode),
                     .wife = std::nullopt,
                     .husband_portfolio = _portfolio_for_sim(state.husband_portfolio, state.mode),
                     .wife_portfolio = std::nullopt};
    // The person and the portfolio are filled together, so wife and wife_portfolio are either both
    // set or both empty.
    if (state.simulation_controls.enable_second_person) {
        copies.wife = _person_for_sim(state.wife, state.mode);
        copies.wife_portfolio = _portfolio_for_sim(state.wife_portfolio, state.mode);
    }
    return copies;
}

// Reads most settings from the state and lets the snapshots, when in use, override some of them.
// Inflation, fund expense, means, deviations and the custom shares change from percent to
// fractions here, while the fields whose names end in _pct are passed on in percent.
Simulation build_simulation_from_gui(const ApplicationState& state,
                                     std::optional<std::string> sim_type, bool use_snapshots,
                                     const ScenarioSnapshots* retirement_snapshots) {
    // Without this check the null pointer would look like a normal run below, and the explorer's
    // settings would be dropped without notice.
    if (use_snapshots && retirement_snapshots == nullptr) {
        throw std::invalid_argument("An explorer run needs the retirement snapshots");
    }
    // From here on a null pointer means a normal run, even if the caller passed snapshots but left
    // use_snapshots off.
    const ScenarioSnapshots* snapshots = use_snapshots ? retirement_snapshots : nullptr;
    const SimulationSettings& settings = state.simulation_settings;
    const SimulationControls& controls = state.simulation_controls;
    const MarketAssumptions& market = state.market;

    const double inflation = snapshots ? snapshots->inflation : market.inflation;
    // The snapshot's fund expense is optional; when it is empty the ordinary setting applies,
    // whereas the snapshot's inflation replaces the market's in every explorer run.
    const double fund_expense =
        snapshots ? snapshots->fund_expense.value_or(settings.fund_expense) : settings.fund_expense;
    const double m = snapshots ? snapshots->historical_data_multiplier / 100.0 : 1.0;
    const double d =
        snapshots && snapshots->adjust_hist_for_infl_delta ? snapshots->delta_inflation : 0.0;
    // Scales the mean first, then shifts it, both in percent. With a multiplier of 90 and an
    // inflation delta of 0.5, a mean of 10 becomes (10 * 0.9 + 0.5) / 100 = 0.095; a normal run
    // has m = 1 and d = 0 and gets 0.10. The standard deviations do not pass through here, so they
    // are only divided by 100.
    const auto mean = [&](double percent) { return (percent * m + d) / 100.0; };

    // The designated initializers must stay in the order in which SimulationOptions declares its
    // members, or this does not compile. An explorer run sets the rebalance mode to "custom", so
    // that it goes with the snapshot's stock, bond and cash shares instead of the user's chosen
    // mode. An absent sim_type becomes an empty string, which matches none of the run types.
    Simulation sim(SimulationOptions{
        .start_year = settings.start_year,
        .years_to_simulate = settings.years_to_simulate,
        .inflation_rate = inflation / 100.0,
        .num_sims = settings.num_sims,
        .fund_expense = fund_expense / 100.0,
        .use_fund_expenses = settings.use_fund_expenses,
        .plot_mode = controls.plot_mode,
        .subplot_mode = controls.subplot_mode,
        .include_rmd = controls.include_rmd,
        .calculate_income_taxes = controls.calculate_income_taxes,
        .tax_filing_status = controls.tax_filing_status,
        .calculate_state_taxes = controls.calculate_state_taxes,
        .state_of_residence = controls.state_of_residence,
        .second_person_enabled = controls.enable_second_person,
        .eq_mean = mean(market.eq_mean),
        .bd_mean = mean(market.bd_mean),
        .cs_mean = mean(market.cs_mean),
        .eq_std = market.eq_std / 100.0,
        .bd_std = market.bd_std / 100.0,
        .cs_std = market.cs_std / 100.0,
        .sim_type = sim_type.value_or(""),
        .re_mean = mean(market.re_mean),
        .re_std = market.re_std / 100.0,
        .monte_carlo_mode = controls.monte_carlo_mode,
        .use_correlated_returns = controls.use_correlated_returns,
        .historical_asset_returns_file = controls.historical_asset_returns_file,
        .historical_inflation_file = controls.historical_inflation_file,
        .historical_window_mode = controls.historical_window_mode,
        .include_realestate = controls.include_realestate,
        .sim_rebalance = snapshots ? std::string("custom") : settings.rebalance,
        .custom_stock =
            (snapshots ? snapshots->custom_stock_percent : settings.custom_stock) / 100.0,
        .custom_bonds =
            (snapshots ? snapshots->custom_bonds_percent : settings.custom_bonds) / 100.0,
        .custom_cash = (snapshots ? snapshots->custom_cash_percent : settings.custom_cash) / 100.0,
        .rebalance_every_year = controls.rebalance_every_year,
        .always_use_expense_mode = controls.always_use_expense_mode,
        .retirement_withdraw_mode = controls.retirement_withdraw_mode,
        .retirement_withdraw_pct =
            snapshots ? snapshots->scenario_withdraw_pct.value_or(controls.retirement_withdraw_pct)
                      : controls.retirement_withdraw_pct,
        .retirement_withdraw_dollars = controls.retirement_withdraw_dollars,
        .scenario_expense_multiplier =
            snapshots ? snapshots->scenario_expense_multiplier.value_or(1.0) : 1.0,
        .guardrail_upper_pct = controls.guardrail_upper_pct,
        .guardrail_lower_pct = controls.guardrail_lower_pct,
        .guardrail_adjustment_pct = controls.guardrail_adjustment_pct,
        .vpw_plan_to_age = controls.vpw_plan_to_age,
        .vpw_stock_real_return_pct = controls.vpw_stock_real_return_pct,
        .vpw_bond_real_return_pct = controls.vpw_bond_real_return_pct,
        .floor_pct = controls.floor_pct,
        .ceiling_pct = controls.ceiling_pct,
        .cape_a_pct = controls.cape_a_pct,
        .cape_b = controls.cape_b,
        .cape_constant = controls.cape_constant,
        .rule95_pct = controls.rule95_pct,
        .sequence_risk_enabled = controls.sequence_risk_enabled,
        .sequence_risk_timing = controls.sequence_risk_timing,
        .sequence_risk_start_year_offset =
            static_cast<double>(controls.sequence_risk_start_year_offset),
        .sequence_risk_length = controls.sequence_risk_length,
        .sequence_risk_depth = controls.sequence_risk_depth,
        .disable_sequence_risk_for_historical = controls.disable_sequence_risk_for_historical,
        .monte_carlo_plot_style = controls.monte_carlo_plot_style,
        .show_simulated_shortfall_rate = controls.show_simulated_shortfall_rate,
        .spending_floor_pct = controls.spending_floor_pct,
        .annotate_plots = controls.annotate_plots,
        .constant_y_plots = controls.constant_y_plots,
        .overlay_tax_impacts = controls.overlay_tax_impacts,
        .overlay_fund_expense_impacts = controls.overlay_fund_expense_impacts,
        .overlay_household_expenses = controls.overlay_household_expenses,
        .overlay_profit_loss = controls.overlay_profit_loss,
        .overlay_retirement_age = controls.overlay_retirement_age,
        .use_snapshot_annotations =
            snapshots ? snapshots->use_snapshot_annotations : controls.annotate_plots,
        .user_annotation_strings = controls.user_annotation_strings,
        .scenario_explorer_annotations =
            snapshots ? snapshots->annotation_strings : build_normal_run_annotations(controls),
        .output_csv = controls.output_csv,
        .csv_output_dir = controls.csv_output_dir,
    });
    // This overrides the user's overlay switch, so it has to follow the construction that copies
    // the switch in.
    if (sim.subplot_mode == "monte_carlo") {
        sim.overlay_fund_expense_impacts = false;
    }
    return sim;
}

// The random stream is not named in the request, so it keeps its default and can be set by the
// caller afterwards.
RunRequest build_run_request(const ApplicationState& state, const std::string& sim_type) {
    return RunRequest{.household = make_run_copies(state),
                      .expenses = state.expensesDict,
                      .sim_config = build_simulation_from_gui(state, sim_type)};
}

// Takes the household by value and moves it into the request, so a caller that is done with its
// copies can move them in. No reduction for the mode is made here; the copies are used as they
// come.
RunRequest build_run_request(const ApplicationState& state, const std::string& sim_type,
                             const ScenarioSnapshots& snapshots, RunCopies household) {
    // The household may have been prepared while a second person was enabled. Dropping both parts
    // keeps it in step with second_person_enabled in the configuration. With the switch on, the
    // household must bring its own second person, since none is added here.
    if (!state.simulation_controls.enable_second_person) {
        household.wife.reset();
        household.wife_portfolio.reset();
    }
    return RunRequest{.household = std::move(household),
                      .expenses = state.expensesDict,
                      .sim_config = build_simulation_from_gui(state, sim_type, true, &snapshots)};
}
