/*
 * Keeps the scenario explorer's work apart from the application state. A snapshot set is first
 * copied from that state, then overwritten with the slider values before a run. The apply step
 * also needs the starting mix of the holdings, which it computes from the copied portfolios and
 * hands to the annotation builder as the baseline for the chosen shares. Later calls of the apply
 * step reuse the same set, so a field it does not write keeps its earlier value.
 */
#include "gui/explorer/gui_scenarioSnapshots.h"

#include "sim/results/annotations.h"

#include <cmath>

namespace scenario_snapshots {

PortfolioPercents _compute_initial_portfolio_percents(const PortfolioSnapshots& portfolios) {
    double equity = portfolios.husband.equity_pre + portfolios.husband.equity_post;
    double bonds = portfolios.husband.bond_pre + portfolios.husband.bond_post;
    double cash = portfolios.husband.cash_pre + portfolios.husband.cash_post;
    if (portfolios.wife) {
        equity += portfolios.wife->equity_pre + portfolios.wife->equity_post;
        bonds += portfolios.wife->bond_pre + portfolios.wife->bond_post;
        cash += portfolios.wife->cash_pre + portfolios.wife->cash_post;
    }
    // The pre and post accounts of both persons count alike here, so the mix is by balance,
    // without regard to tax treatment.
    const double total = equity + bonds + cash;
    double stocks_pct = 0.0;
    double bonds_pct = 0.0;
    // These starting values are the answer for a zero or negative total, which also keeps the
    // division below from running on zero.
    double cash_pct = 100.0;
    if (total > 0.0) {
        stocks_pct = equity / total * 100.0;
        bonds_pct = bonds / total * 100.0;
        cash_pct = 100.0 - stocks_pct - bonds_pct;
    }
    // Cash is the remainder before rounding, but the rounding is done per share. Holdings of 125 /
    // 375 / 500 give 12.5 / 37.5 / 50 and come back as 12 / 38 / 50; three equal holdings come
    // back as 33 / 33 / 33.
    return {std::nearbyint(stocks_pct), std::nearbyint(bonds_pct), std::nearbyint(cash_pct)};
}

ScenarioSnapshotSet _build_snapshots_from_truth(const ApplicationState& main_gui) {
    ScenarioSnapshotSet snapshots{.persons = {main_gui.husband, std::nullopt},
                                  .portfolios = {main_gui.husband_portfolio, std::nullopt},
                                  .retirement = {}};
    if (main_gui.simulation_controls.enable_second_person) {
        snapshots.persons.wife = main_gui.wife;
        snapshots.portfolios.wife = main_gui.wife_portfolio;
    }
    snapshots.retirement.inflation = main_gui.market.inflation;
    snapshots.retirement.fund_expense = main_gui.simulation_settings.fund_expense;
    snapshots.retirement.historical_data_multiplier = 100.0;
    return snapshots;
}

void _apply_slider_values_to_snapshots(const ScenarioSliderValues& values,
                                       const ApplicationState& main_gui,
                                       ScenarioSnapshotSet& snapshots) {
    ScenarioSnapshots& record = snapshots.retirement;
    record.inflation = values.inflation_value;
    record.adjust_hist_for_infl_delta = values.adjust_hist_for_infl_delta;
    // The sign matters: a slider at 2.0 against an application value of 3.0 gives -1.0. The
    // application's value is read anew at this point, not taken from the snapshot, whose inflation
    // was just overwritten.
    record.delta_inflation = values.inflation_value - main_gui.market.inflation;
    record.fund_expense = values.fund_expense_value;
    record.historical_data_multiplier = values.market_adjustment_percent;
    record.custom_stock_percent = values.stocks_percent;
    record.custom_bonds_percent = values.bonds_percent;
    record.custom_cash_percent = values.cash_percent;

    Person& husband = snapshots.persons.husband;
    husband.retire_age = values.tmp_ret_age_h;
    // One slider drives both ages, so a copied Social Security age that differed from the
    // retirement age is lost here.
    husband.ss_age = values.tmp_ret_age_h;

    std::optional<int> wife_age;
    // Stays null, like the empty wife_age, unless the three conditions below hold. When set, it
    // points into the optional inside snapshots, so it must not be used after that optional is
    // reset or reassigned.
    const Person* wife_snapshot = nullptr;
    if (main_gui.simulation_controls.enable_second_person && snapshots.persons.wife &&
        values.tmp_ret_age_w) {
        Person& wife = *snapshots.persons.wife;
        wife.retire_age = *values.tmp_ret_age_w;
        wife.ss_age = *values.tmp_ret_age_w;
        wife_age = values.tmp_ret_age_w;
        wife_snapshot = &wife;
    }
    record.use_snapshot_annotations = values.enable_annotations;

    const PortfolioPercents baseline = _compute_initial_portfolio_percents(snapshots.portfolios);
    // The expense multiplier and the withdrawal percentage come from the record as it stands on
    // entry. This function neither sets them nor reads dynamic_value, so they must be up to date
    // before the call.
    record.annotation_strings = build_scenario_explorer_annotations({
        .main_gui = main_gui,
        .tmp_ret_age_h = values.tmp_ret_age_h,
        .tmp_ret_age_w = wife_age,
        .inflation = values.inflation_value,
        .fund_expense = values.fund_expense_value,
        .historical_data_multiplier = values.market_adjustment_percent,
        .stocks = values.stocks_percent,
        .bonds = values.bonds_percent,
        .cash = values.cash_percent,
        .baseline_stocks = baseline.stocks,
        .baseline_bonds = baseline.bonds,
        .baseline_cash = baseline.cash,
        .wife_snapshot = wife_snapshot,
        .scenario_expense_multiplier = record.scenario_expense_multiplier,
        .scenario_withdraw_pct = record.scenario_withdraw_pct,
        .show_withdraw_pct_line = values.withdraw_pct_form,
    });
}

} // namespace scenario_snapshots
