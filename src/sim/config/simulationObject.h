#pragma once

#include "sim/config/settings.h"
#include "sim/results/annotationLines.h"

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
// the yields are fractions per year; retirement_withdraw_pct is in percent. The settings the run
// copies unchanged from the application state follow at the end, from sim/config/settings.def.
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

    std::string sim_type{}; // empty: no run type
    double re_mean = 0.0;
    double re_std = 0.0;
    std::optional<double> post_tax_equity_dividend_yield{};
    std::optional<double> post_tax_bond_interest_yield{};
    std::optional<double> post_tax_cash_interest_yield{};
    std::string sim_rebalance = "none";
    double custom_stock = 0.0;
    double custom_bonds = 0.0;
    double custom_cash = 0.0;
    double retirement_withdraw_pct = 4.0;
    double scenario_expense_multiplier = 1.0;
    std::string historical_cape_file = "us_cape_1881_2025.csv";
    double sequence_risk_start_year_offset = 0.0; // stored as its integer part, at least 0
    bool use_snapshot_annotations = false;
    std::optional<AnnotationLines> user_annotation_strings{};
    std::optional<AnnotationLines> scenario_explorer_annotations{};
    std::optional<std::string> csv_output_dir{};

#define PELMORA_SETTING(group, type, name, editor_default, run_default, least, unit)               \
    type name = run_default;
#include "sim/config/settings.def"
};

// The configuration of one run: its settings and the values derived from them. A run only reads
// it; what a run works out for itself lives in its RunContext and PathContexts (runContext.h), so
// any number of runs can share one configuration.
class Simulation {
public:
    // Validates in a fixed order and fails with std::invalid_argument naming the first value
    // that is not accepted.
    explicit Simulation(const SimulationOptions& options);

    // The values copied unchanged from the options, in the order of sim/config/settings.def.
#define PELMORA_RUN_VALUE(type, name) type name;
#define PELMORA_REQUIRED_SETTING(group, type, name, editor_default, least, unit) type name;
#include "sim/config/settings.def"

    // The values worked out from the options.
    double post_tax_equity_dividend_yield;
    double post_tax_bond_interest_yield;
    double post_tax_cash_interest_yield;
    int sequence_risk_start_year_offset;
    AnnotationLines user_annotation_strings;
    AnnotationLines scenario_explorer_annotations;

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
