#pragma once

#include "sim/config/simulationObject.h"

// Options of a plain single-path run of the default household's economy: 30 years from 2026,
// 2.8 % inflation, the "25_year_data" market assumptions as fractions, taxes on.
inline SimulationOptions test_options() {
    return SimulationOptions{
        .start_year = 2026,
        .years_to_simulate = 30,
        .inflation_rate = 0.028,
        .num_sims = 1000,
        .fund_expense = 0.005,
        .use_fund_expenses = true,
        .plot_mode = "raw",
        .subplot_mode = "fill",
        .include_rmd = true,
        .calculate_income_taxes = true,
        .tax_filing_status = "Married filing jointly",
        .calculate_state_taxes = false,
        .state_of_residence = "",
        .second_person_enabled = true,
        .eq_mean = 0.0798,
        .bd_mean = 0.0393,
        .cs_mean = 0.02,
        .eq_std = 0.22,
        .bd_std = 0.06,
        .cs_std = 0.002,
        .re_mean = 0.02,
        .re_std = 0.002,
    };
}
