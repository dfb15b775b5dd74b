#pragma once

#include "sim/annotationLines.h"
#include "sim/engines/taxTypes.h"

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

// The configuration of one run: settings, derived values and the run-time caches the engines
// fill. A configuration serves one run at a time.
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

    // Run-time caches, each absent until the engine that owns it fills it.
    // Market paths (sampling and historical windows)
    std::optional<Eigen::Vector4d> _mc_means;
    std::optional<Eigen::Vector4d> _mc_std_devs;
    std::optional<Eigen::Matrix4d> _mc_cov_matrix;
    std::optional<Eigen::Matrix4d> _mc_cholesky;
    std::optional<std::vector<int>> _hist_years;
    std::optional<std::vector<double>> _hist_eq;
    std::optional<std::vector<double>> _hist_bd;
    std::optional<std::vector<double>> _hist_cs;
    std::optional<std::vector<double>> _hist_re;
    std::optional<std::vector<double>> _hist_inflation;
    std::optional<std::vector<int>> _hist_window_start_indices;
    int _hist_num_windows = 0;
    // Year loop
    std::optional<int> _active_historical_sim_index;
    std::optional<double> _post_tax_equity_dividend_yield;
    std::optional<double> _post_tax_bond_interest_yield;
    std::optional<double> _post_tax_cash_interest_yield;
    // Income, expense and withdrawal engines
    std::optional<std::vector<double>> _income_inflation_factors;
    std::optional<std::vector<double>> _husband_pension_factors;
    std::optional<std::vector<double>> _wife_pension_factors;
    std::optional<std::vector<double>> _expense_inflation_factors;
    // The expense list's start-year-dollar total of each year 0 ... N, built once per run.
    std::optional<std::vector<double>> _expense_base_totals;
    std::optional<double> _ret_withdraw_base_dollars;
    // Tax engine
    std::optional<std::string> _tax_filing_key;
    std::optional<double> _federal_standard_deduction_base;
    std::optional<BracketList> _federal_ordinary_brackets_base;
    std::optional<BracketList> _federal_qd_brackets_base;
    std::optional<bool> _state_tax_enabled;
    std::optional<std::string> _state_tax_type;
    std::optional<double> _state_tax_rate;
    std::optional<BracketList> _state_tax_brackets_base;
    std::optional<std::vector<double>> _inflation_factors;
    std::optional<std::vector<std::optional<TaxYearCache>>> _tax_year_cache;
    // Portfolio engine
    std::optional<double> household_eq_target;
    std::optional<double> household_bd_target;
    std::optional<double> household_cs_target;
};

// Conditions and factor lists that several engines share.

// A multi-path run samples returns or walks historical windows: subplot_mode "monte_carlo" on a
// "portfolio_sim" run. Every other run uses the expected returns.
bool is_multi_path_run(const Simulation& sim_config);

// A multi-path run whose paths are the rolling windows of the historical table.
bool is_historical_window_run(const Simulation& sim_config);

// Window inflation is in force while a historical-window run simulates a path.
bool is_window_inflation_active(const Simulation& sim_config);

// The yearly inflation rates of the path being simulated: the window's under window inflation,
// otherwise inflation_rate for every year. Take it once per path; rate() is then a plain read.
class PathInflation {
public:
    explicit PathInflation(const Simulation& sim_config);
    double rate(int year) const { return window_rates_ ? window_rates_[year - 1] : constant_rate_; }

private:
    const double* window_rates_ = nullptr; // the window's first year at index 0
    double constant_rate_ = 0.0;
};

// The inflation rate of simulation year `year` (1 ... N), as PathInflation gives it.
double inflation_rate_of_year(const Simulation& sim_config, int year);

// Fills `factors` with the N + 1 cumulative inflation factors: 1.0, then each year's factor the
// previous one times (1 + that year's rate), by repeated multiplication in year order. Reuses the
// vector's storage when it already has the right size.
void build_cumulative_inflation_factors(const Simulation& sim_config, std::vector<double>& factors);
