/*
 * Turns the application state into a run request: copies of the persons and holdings, a copy of
 * the expense list and a configuration whose rates and shares are fractions. A normal request
 * reads everything from the state. An explorer request starts from the same options, lays the
 * explorer's values over them and only then constructs the Simulation. "Basic" mode is applied
 * while the copies are made, so the explorer's overload, which is handed finished copies, does not
 * apply it again.
 */
#include "sim/runs/runRequest.h"

#include "sim/results/annotations.h"

#include <stdexcept>

// The constructor takes part of the fields and the assignments below carry the rest. A new field
// of Person that a run should see has to be added here as well, or the copy keeps the value the
// constructor gave it.
Person runRequest::_person_for_sim(const Person& person, std::string_view mode) {
    Person copy(person.age, person.retire_age, person.income, person.ss, person.ss_age,
                person.pension, person.pension_age, person.annuity, person.annuity_age,
                person.annual_401k_contribution, person.annual_employer_match,
                person.pension_inflation_adjustment_pct);
    copy.ss_pia = person.ss_pia;
    copy.ss_claim_months = person.ss_claim_months;
    copy.roth_401k_pct = person.roth_401k_pct;
    copy.death_age = person.death_age;
    copy.sex = person.sex;
    copy.pension_survivor_pct = person.pension_survivor_pct;
    copy.annuity_survivor_pct = person.annuity_survivor_pct;
    // The full copy is made first and then cut down, so these lines have the last word. Any mode
    // text other than "Basic" leaves the copy complete.
    if (mode == "Basic") {
        // The basic editors enter the yearly benefit only.
        copy.ss_pia.reset();
        copy.ss_claim_months.reset();
        copy.pension = 0.0;
        copy.annuity = 0.0;
        copy.annual_401k_contribution = 0.0;
        copy.annual_employer_match = 0.0;
        copy.pension_inflation_adjustment_pct = 0.0;
        copy.roth_401k_pct = 0.0;
        copy.death_age.reset();
        copy.pension_survivor_pct = 0.0;
        copy.annuity_survivor_pct = 0.0;
        // Entered start ages are overridden too: with a retirement age of 65 and an ss_age of 70,
        // all three ages become 65.
        copy.ss_age = copy.retire_age;
        copy.pension_age = copy.retire_age;
        copy.annuity_age = copy.retire_age;
    }
    return copy;
}

Portfolio runRequest::_portfolio_for_sim(const Portfolio& portfolio, std::string_view mode) {
    if (mode == "Basic") {
        // The Roth holdings are not named in this initializer, so they take the struct's default
        // values and not those of the stored portfolio.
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

// Kept out of line: GCC 12's link-time inliner stops with an internal compiler error
// (gimplify_modify_expr) when it inlines this into build_run_request. It runs once per run.
[[gnu::noinline]] RunCopies make_run_copies(const ApplicationState& state) {
    using runRequest::_person_for_sim;
    using runRequest::_portfolio_for_sim;
    RunCopies copies{.husband = _person_for_sim(state.husband, state.mode),
                     .wife = std::nullopt,
                     .husband_portfolio = _portfolio_for_sim(state.husband_portfolio, state.mode),
                     .wife_portfolio = std::nullopt};
    // The second person and their holdings are filled in together or left out together. The
    // pipeline receives both as pointers that may be null, so one without the other would be an
    // inconsistent household.
    if (state.simulation_controls.enable_second_person) {
        copies.wife = _person_for_sim(state.wife, state.mode);
        copies.wife_portfolio = _portfolio_for_sim(state.wife_portfolio, state.mode);
    }
    return copies;
}

namespace {

// The run's options from the state alone. The settings of settings.def that the run copies
// unchanged are assigned from its rows; the lines written out here change a unit (percent to
// fraction), a type or a name.
SimulationOptions options_from_state(const ApplicationState& state, std::string sim_type) {
    const SimulationSettings& settings = state.simulation_settings;
    const SimulationControls& controls = state.simulation_controls;
    const MarketAssumptions& market = state.market;
    // Rates, means, deviations and allocation shares are divided by 100 here, so 2.5 percent
    // inflation becomes 0.025. retirement_withdraw_pct is the exception and stays in percent.
    SimulationOptions o{
        .start_year = settings.start_year,
        .years_to_simulate = settings.years_to_simulate,
        .inflation_rate = market.inflation / 100.0,
        .num_sims = settings.num_sims,
        .fund_expense = settings.fund_expense / 100.0,
        .use_fund_expenses = settings.use_fund_expenses,
        .plot_mode = controls.plot_mode,
        .subplot_mode = controls.subplot_mode,
        .include_rmd = controls.include_rmd,
        .calculate_income_taxes = controls.calculate_income_taxes,
        .tax_filing_status = controls.tax_filing_status,
        .calculate_state_taxes = controls.calculate_state_taxes,
        .state_of_residence = controls.state_of_residence,
        .second_person_enabled = controls.enable_second_person,
        .eq_mean = market.eq_mean / 100.0,
        .bd_mean = market.bd_mean / 100.0,
        .cs_mean = market.cs_mean / 100.0,
        .eq_std = market.eq_std / 100.0,
        .bd_std = market.bd_std / 100.0,
        .cs_std = market.cs_std / 100.0,
        .sim_type = std::move(sim_type),
        .re_mean = market.re_mean / 100.0,
        .re_std = market.re_std / 100.0,
        .sim_rebalance = settings.rebalance,
        .custom_stock = settings.custom_stock / 100.0,
        .custom_bonds = settings.custom_bonds / 100.0,
        .custom_cash = settings.custom_cash / 100.0,
        .retirement_withdraw_pct = controls.retirement_withdraw_pct,
        .sequence_risk_start_year_offset =
            static_cast<double>(controls.sequence_risk_start_year_offset),
        .use_snapshot_annotations = controls.annotate_plots,
        .user_annotation_strings = controls.user_annotation_strings,
        .scenario_explorer_annotations = build_normal_run_annotations(controls),
        .csv_output_dir = controls.csv_output_dir,
    };
// Each row expands to one assignment, so the local references above must keep the names the rows
// use as their group. The assignments run after the initializer: a row for a member that is set
// there would overwrite its converted value.
#define PELMORA_SETTING(group, type, name, editor_default, run_default, least, unit)               \
    o.name = group.name;
#include "sim/config/settings.def"
    return o;
}

// The explorer's values in place of the state's: its inflation, fund expense, allocation,
// withdrawal rate, expense multiplier and annotations, and the market means scaled by its
// multiplier and shifted by its change of inflation when it asks so.
void apply_snapshots(SimulationOptions& o, const ScenarioSnapshots& snapshots,
                     const ApplicationState& state) {
    const MarketAssumptions& market = state.market;
    const double m = snapshots.historical_data_multiplier / 100.0;
    const double d = snapshots.adjust_hist_for_infl_delta ? snapshots.delta_inflation : 0.0;
    // Scaling comes before the shift, and both work in percent. A mean of 7 with a multiplier of
    // 90 and an inflation change of 0.5 gives (7 * 0.9 + 0.5) / 100 = 0.068. The standard
    // deviations are not touched and stay those of the state.
    const auto mean = [&](double percent) { return (percent * m + d) / 100.0; };
    o.eq_mean = mean(market.eq_mean);
    o.bd_mean = mean(market.bd_mean);
    o.cs_mean = mean(market.cs_mean);
    o.re_mean = mean(market.re_mean);
    o.inflation_rate = snapshots.inflation / 100.0;
    o.fund_expense =
        snapshots.fund_expense.value_or(state.simulation_settings.fund_expense) / 100.0;
    // The three shares below belong to the "custom" rule, so the state's own rebalancing choice is
    // replaced along with them.
    o.sim_rebalance = "custom";
    o.custom_stock = snapshots.custom_stock_percent / 100.0;
    o.custom_bonds = snapshots.custom_bonds_percent / 100.0;
    o.custom_cash = snapshots.custom_cash_percent / 100.0;
    // The fallback is the value options_from_state has already put in, so this function has to run
    // after it. Both the override and the fallback are in percent.
    o.retirement_withdraw_pct = snapshots.scenario_withdraw_pct.value_or(o.retirement_withdraw_pct);
    o.scenario_expense_multiplier = snapshots.scenario_expense_multiplier.value_or(1.0);
    o.use_snapshot_annotations = snapshots.use_snapshot_annotations;
    o.scenario_explorer_annotations = snapshots.annotation_strings;
}

} // namespace

// The options are completed before the Simulation is constructed from them, so the configuration's
// validation sees the explorer's values and not the state's.
Simulation build_simulation_from_gui(const ApplicationState& state,
                                     std::optional<std::string> sim_type, bool use_snapshots,
                                     const ScenarioSnapshots* retirement_snapshots) {
    if (use_snapshots && retirement_snapshots == nullptr) {
        throw std::invalid_argument("An explorer run needs the retirement snapshots");
    }
    SimulationOptions options = options_from_state(state, sim_type.value_or(""));
    if (use_snapshots) {
        apply_snapshots(options, *retirement_snapshots, state);
    }
    Simulation sim(options);
    // The tax overlay keeps its setting here, so a percentile-band run can still make the line
    // without taxes.
    if (sim.subplot_mode == "monte_carlo") {
        sim.overlay_fund_expense_impacts = false;
    }
    return sim;
}

// The request's random_stream stays null, which means the process-wide stream. A caller that wants
// repeatable paths sets its own stream afterwards, as the sweep's run_cell does.
RunRequest build_run_request(const ApplicationState& state, const std::string& sim_type) {
    return RunRequest{.household = make_run_copies(state),
                      .expenses = state.expensesDict,
                      .sim_config = build_simulation_from_gui(state, sim_type)};
}

// The household is taken by value, so a caller can move its copies in, and dropping the second
// person below changes this request alone.
RunRequest build_run_request(const ApplicationState& state, const std::string& sim_type,
                             const ScenarioSnapshots& snapshots, RunCopies household) {
    // The copies handed in may still hold a second person after that person was disabled. Clearing
    // both members keeps the household in line with second_person_enabled in the configuration,
    // which is read from the same control.
    if (!state.simulation_controls.enable_second_person) {
        household.wife.reset();
        household.wife_portfolio.reset();
    }
    return RunRequest{.household = std::move(household),
                      .expenses = state.expensesDict,
                      .sim_config = build_simulation_from_gui(state, sim_type, true, &snapshots)};
}
