#pragma once

#include "support/applicationStateFixtures.h"

// A retiree of 64 with a pension of 10,000 a year, 500,000 of pre-tax money and 100,000 of
// after-tax cash, married filing jointly, federal tax only, no returns, inflation, fees or
// expenses; one year (65 in 2027). Worked from the 2026 tables (deduction 32,200; 10 % to
// 24,800, 12 % to 100,800, 22 % to 211,400):
// - off: the pension is under the deduction, no tax; the estate is 110,000 after tax and the
//   pre-tax 500,000 at the heirs' 30 %: 460,000;
// - fill 12 %: 123,000 converted for 11,600 of tax, paid from the cash:
//   98,400 + 123,000 + 377,000 x 0.7 = 485,300;
// - fill 22 %: 233,600 converted for 35,932: 74,068 + 233,600 + 266,400 x 0.7 = 494,148.
// The conversions run between the plan's ages although its own conversions are off.
inline ApplicationState converting_household() {
    ApplicationState state = test_application_state();
    state.mode = "Advanced";
    state.husband = Person(64, 60, 0.0, 0.0, 70, 10000.0, 60, 0.0, 60);
    state.husband_portfolio = Portfolio{250000.0, 0.0, 150000.0, 0.0, 100000.0, 100000.0, 0.0};
    set_second_person_enabled(state.simulation_controls, false);
    state.market = MarketAssumptions{};
    state.expensesDict = DynamicExpenses{};
    SimulationSettings& settings = state.simulation_settings;
    settings.start_year = 2026;
    settings.years_to_simulate = 1;
    settings.use_fund_expenses = false;
    settings.rebalance = "dont-rebalance";
    SimulationControls& controls = state.simulation_controls;
    controls.use_correlated_returns = false;
    controls.include_rmd = false;
    controls.calculate_income_taxes = true;
    controls.calculate_state_taxes = false;
    controls.tax_filing_status = "Married filing jointly";
    controls.always_use_expense_mode = true;
    controls.roth_conversion_mode = "Off";
    controls.roth_conversion_from_age = 60;
    controls.roth_conversion_to_age = 72;
    controls.heirs_tax_rate_pct = 30.0;
    return state;
}
