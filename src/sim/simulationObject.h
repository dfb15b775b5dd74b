#pragma once

#include "sim/annotationLines.h"

#include <Eigen/Core>
#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A constructor argument that must be given: it has no default, so leaving it out of a
// designated initialiser does not compile.
template <class T>
struct Required {
    template <class U>
    requires std::convertible_to<U, T>
    Required(U&& v) // NOLINT(google-explicit-constructor): stands for the value itself
        : value(std::forward<U>(v)) {}
    T value;
};

// The arguments of a Simulation, given with designated initialisers in this order. The first
// twenty are required. Rates, returns, deviations, the fund expense ratio, the custom shares and
// the yields are fractions per year; retirement_withdraw_pct is in percent.
struct SimulationOptions {
    Required<int> start_year;
    Required<int> years_to_simulate;
    Required<double> inflation_rate;
    Required<int> num_sims;
    Required<double> fund_expense;
    Required<bool> use_fund_expenses;
    Required<std::string> plot_mode;
    Required<std::string> subplot_mode;
    Required<bool> include_rmd;
    Required<bool> calculate_income_taxes;
    Required<std::string> tax_filing_status;
    Required<bool> calculate_state_taxes;
    Required<std::string> state_of_residence;
    Required<bool> second_person_enabled;
    Required<double> eq_mean;
    Required<double> bd_mean;
    Required<double> cs_mean;
    Required<double> eq_std;
    Required<double> bd_std;
    Required<double> cs_std;

    // Horizon and run
    std::string sim_type{}; // empty: no run type

    // Economy and market
    double re_mean = 0.0;
    double re_std = 0.0;
    std::optional<double> post_tax_equity_dividend_yield{};
    std::optional<double> post_tax_bond_interest_yield{};
    std::optional<double> post_tax_cash_interest_yield{};
    std::string monte_carlo_mode = "pathBasedAnnualSampling";
    bool use_correlated_returns = true;
    std::string historical_asset_returns_file = "us_asset_returns_1876_2025.csv";
    std::string historical_inflation_file = "us_inflation_1876_2025_real.csv";
    std::string historical_window_mode = "rolling_overlapping_all";

    // Household, taxes and portfolio management
    bool include_realestate = false;
    std::string sim_rebalance = "none";
    double custom_stock = 0.0;
    double custom_bonds = 0.0;
    double custom_cash = 0.0;
    bool rebalance_every_year = false;

    // Retirement
    bool always_use_expense_mode = true;
    std::string retirement_withdraw_mode = "None";
    double retirement_withdraw_pct = 4.0;
    double retirement_withdraw_dollars = 0.0;
    double scenario_expense_multiplier = 1.0;
    // The adaptive withdrawal rules, in percent unless said otherwise (withdrawalEngine.h)
    double guardrail_upper_pct = 20.0;
    double guardrail_lower_pct = 20.0;
    double guardrail_adjustment_pct = 10.0;
    int vpw_plan_to_age = 100;
    double vpw_stock_real_return_pct = 6.92;
    double vpw_bond_real_return_pct = 2.05;
    double floor_pct = 85.0;
    double ceiling_pct = 120.0;
    double cape_a_pct = 1.5;
    double cape_b = 0.5; // a fraction: the rate gains cape_b / CAPE
    double cape_constant = 16.58;
    double rule95_pct = 95.0;
    std::string historical_cape_file = "us_cape_1881_2025.csv";

    // Sequence-of-returns overlay
    bool sequence_risk_enabled = false;
    std::string sequence_risk_timing = "None";
    double sequence_risk_start_year_offset = 0.0; // stored as its integer part, at least 0
    std::string sequence_risk_length = "Medium";
    std::string sequence_risk_depth = "Moderate";
    bool disable_sequence_risk_for_historical = true;

    // Results, charts and output
    std::string monte_carlo_plot_style = "fill";
    bool show_simulated_shortfall_rate = true;
    double spending_floor_pct = 75.0; // percent of the first withdrawal year's real spending
    bool annotate_plots = false;
    bool constant_y_plots = false;
    bool overlay_tax_impacts = false;
    bool overlay_fund_expense_impacts = false;
    bool overlay_household_expenses = false;
    bool overlay_profit_loss = true;
    bool overlay_retirement_age = false;
    bool use_snapshot_annotations = false;
    std::optional<AnnotationLines> user_annotation_strings{};
    std::optional<AnnotationLines> scenario_explorer_annotations{};
    std::string output_csv = "None";
    std::optional<std::string> csv_output_dir{};
};

// The configuration of one run: its settings and the values derived from them. A run only reads
// it; what a run works out for itself lives in its RunContext and PathContexts (runContext.h), so
// any number of runs can share one configuration.
class Simulation {
public:
    // Validates in a fixed order and fails with std::invalid_argument naming the first value
    // that is not accepted.
    explicit Simulation(const SimulationOptions& options);

    // Horizon and run
    std::string sim_type;
    int start_year;
    int years_to_simulate;
    int num_sims;

    // Economy and market
    double inflation_rate;
    double eq_mean, bd_mean, cs_mean, re_mean;
    double eq_std, bd_std, cs_std, re_std;
    double fund_expense;
    bool use_fund_expenses;
    double post_tax_equity_dividend_yield;
    double post_tax_bond_interest_yield;
    double post_tax_cash_interest_yield;
    std::string monte_carlo_mode;
    bool use_correlated_returns;
    std::string historical_asset_returns_file;
    std::string historical_inflation_file;
    std::string historical_window_mode;

    // Household, taxes and portfolio management
    bool second_person_enabled;
    bool include_realestate;
    bool include_rmd;
    bool calculate_income_taxes;
    std::string tax_filing_status;
    bool calculate_state_taxes;
    std::string state_of_residence;
    std::string sim_rebalance;
    double custom_stock, custom_bonds, custom_cash;
    bool rebalance_every_year;

    // Retirement
    bool always_use_expense_mode;
    std::string retirement_withdraw_mode;
    double retirement_withdraw_pct;
    double retirement_withdraw_dollars;
    double scenario_expense_multiplier;
    double guardrail_upper_pct;
    double guardrail_lower_pct;
    double guardrail_adjustment_pct;
    int vpw_plan_to_age;
    double vpw_stock_real_return_pct;
    double vpw_bond_real_return_pct;
    double floor_pct;
    double ceiling_pct;
    double cape_a_pct;
    double cape_b;
    double cape_constant;
    double rule95_pct;
    std::string historical_cape_file;

    // Sequence-of-returns overlay
    bool sequence_risk_enabled;
    std::string sequence_risk_timing;
    int sequence_risk_start_year_offset;
    std::string sequence_risk_length;
    std::string sequence_risk_depth;
    bool disable_sequence_risk_for_historical;

    // Results, charts and output
    std::string plot_mode;
    std::string subplot_mode;
    std::string monte_carlo_plot_style;
    bool show_simulated_shortfall_rate;
    double spending_floor_pct;
    bool annotate_plots;
    bool constant_y_plots;
    bool overlay_tax_impacts;
    bool overlay_fund_expense_impacts;
    bool overlay_household_expenses;
    bool overlay_profit_loss;
    bool overlay_retirement_age;
    bool use_snapshot_annotations;
    AnnotationLines user_annotation_strings;
    AnnotationLines scenario_explorer_annotations;
    std::string output_csv;
    std::optional<std::string> csv_output_dir;

    // Derived by the constructor
    static constexpr std::array<const char*, 4> return_asset_order = {"eq", "bd", "cs", "re"};
    Eigen::Matrix4d return_correlation_matrix;
};

// Conditions that several engines share.

// A multi-path run samples returns or walks historical windows: subplot_mode "monte_carlo" on a
// "portfolio_sim" run. Every other run uses the expected returns.
bool is_multi_path_run(const Simulation& sim_config);

// A multi-path run whose paths are the rolling windows of the historical table.
bool is_historical_window_run(const Simulation& sim_config);
