/*
 * Builds the read-only configuration of one run from its options and refuses values that no run
 * could use. The constructor copies the options, fills in absent yields and annotation lines, then
 * checks the text choices, the overlay offset and a few numbers in a fixed order, so that with
 * several bad values the earliest check decides the message. The helpers above it do the checking
 * and throw std::invalid_argument. The two predicates at the end read a finished configuration,
 * the second building on the first.
 */
#include "sim/simulationObject.h"

#include "sim/runLimits.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Compares exactly, case included: "none" is refused where "None" is accepted. The message gives
// the field and the value but not the choices, unlike require_listed.
void require_one_of(const std::string& value, std::initializer_list<const char*> accepted,
                    const char* field) {
    for (const char* candidate : accepted) {
        if (value == candidate) {
            return;
        }
    }
    throw std::invalid_argument(std::string("Unsupported ") + field + ": " + value);
}

// The accepted values are listed in ascending character order.
void require_listed(const std::string& value, std::vector<std::string> accepted,
                    const char* field) {
    if (std::find(accepted.begin(), accepted.end(), value) != accepted.end()) {
        return;
    }
    // The list was taken by value, so sorting changes only this copy and callers may list the
    // choices in any order: fill, line, all_lines is reported as all_lines, fill, line.
    std::sort(accepted.begin(), accepted.end());
    throw std::invalid_argument(std::string("Unsupported ") + field + ": " + value +
                                ". Valid values are: " + textFormat::quoted_list(accepted));
}

// The whole-number part of the offset, raised to 0 when negative. Offsets beyond any horizon
// are capped; the overlay clamps its start year into the horizon in any case.
int whole_non_negative_offset(double offset) {
    // NaN has to be caught before the clamp, which would pass it through to an integer conversion
    // that is undefined for it.
    if (std::isnan(offset)) {
        throw std::invalid_argument("cannot convert float NaN to integer");
    }
    // Without this check the clamp would turn an infinite offset into an ordinary one, the cap or
    // 0.
    if (std::isinf(offset)) {
        throw std::invalid_argument("cannot convert float infinity to integer");
    }
    // The cap fits a 32-bit int, whose largest value is 2,147,483,647, so the cast below cannot
    // overflow.
    constexpr double cap = 1.0e9;
    // Truncation goes toward zero before the clamp: 2.9 gives 2, -0.5 gives 0, and -3.2 becomes -3
    // and is then raised to 0.
    const double whole = std::trunc(offset);
    return static_cast<int>(std::clamp(whole, 0.0, cap));
}

} // namespace

// Absent yields come from other values: equity dividends fall back to 0.015, bond interest to
// bd_mean but not below 0, cash interest to cs_mean as it stands. With both means at -0.01 the
// bond yield is 0 and the cash yield -0.01. A yield that is given is stored unchanged, even a
// negative one. Values that the body does not check, sim_type and subplot_mode among them, are
// also stored as given.
Simulation::Simulation(const SimulationOptions& o)
    : sim_type(o.sim_type)
    , start_year(o.start_year.value)
    , years_to_simulate(o.years_to_simulate.value)
    , num_sims(o.num_sims.value)
    , inflation_rate(o.inflation_rate.value)
    , eq_mean(o.eq_mean.value)
    , bd_mean(o.bd_mean.value)
    , cs_mean(o.cs_mean.value)
    , re_mean(o.re_mean)
    , eq_std(o.eq_std.value)
    , bd_std(o.bd_std.value)
    , cs_std(o.cs_std.value)
    , re_std(o.re_std)
    , fund_expense(o.fund_expense.value)
    , use_fund_expenses(o.use_fund_expenses.value)
    , post_tax_equity_dividend_yield(o.post_tax_equity_dividend_yield.value_or(0.015))
    , post_tax_bond_interest_yield(
          o.post_tax_bond_interest_yield.value_or(std::max(0.0, o.bd_mean.value - 0.0)))
    , post_tax_cash_interest_yield(o.post_tax_cash_interest_yield.value_or(o.cs_mean.value))
    , monte_carlo_mode(o.monte_carlo_mode)
    , use_correlated_returns(o.use_correlated_returns)
    , historical_asset_returns_file(o.historical_asset_returns_file)
    , historical_inflation_file(o.historical_inflation_file)
    , historical_window_mode(o.historical_window_mode)
    , second_person_enabled(o.second_person_enabled.value)
    , include_realestate(o.include_realestate)
    , include_rmd(o.include_rmd.value)
    , calculate_income_taxes(o.calculate_income_taxes.value)
    , tax_filing_status(o.tax_filing_status.value)
    , calculate_state_taxes(o.calculate_state_taxes.value)
    , state_of_residence(o.state_of_residence.value)
    , sim_rebalance(o.sim_rebalance)
    , custom_stock(o.custom_stock)
    , custom_bonds(o.custom_bonds)
    , custom_cash(o.custom_cash)
    , rebalance_every_year(o.rebalance_every_year)
    , always_use_expense_mode(o.always_use_expense_mode)
    , retirement_withdraw_mode(o.retirement_withdraw_mode)
    , retirement_withdraw_pct(o.retirement_withdraw_pct)
    , retirement_withdraw_dollars(o.retirement_withdraw_dollars)
    , scenario_expense_multiplier(o.scenario_expense_multiplier)
    , guardrail_upper_pct(o.guardrail_upper_pct)
    , guardrail_lower_pct(o.guardrail_lower_pct)
    , guardrail_adjustment_pct(o.guardrail_adjustment_pct)
    , vpw_plan_to_age(o.vpw_plan_to_age)
    , vpw_stock_real_return_pct(o.vpw_stock_real_return_pct)
    , vpw_bond_real_return_pct(o.vpw_bond_real_return_pct)
    , floor_pct(o.floor_pct)
    , ceiling_pct(o.ceiling_pct)
    , cape_a_pct(o.cape_a_pct)
    , cape_b(o.cape_b)
    , cape_constant(o.cape_constant)
    , rule95_pct(o.rule95_pct)
    , historical_cape_file(o.historical_cape_file)
    , sequence_risk_enabled(o.sequence_risk_enabled)
    , sequence_risk_timing(o.sequence_risk_timing)
    , sequence_risk_start_year_offset(0)
    , sequence_risk_length(o.sequence_risk_length)
    , sequence_risk_depth(o.sequence_risk_depth)
    , disable_sequence_risk_for_historical(o.disable_sequence_risk_for_historical)
    , plot_mode(o.plot_mode.value)
    , subplot_mode(o.subplot_mode.value)
    , monte_carlo_plot_style(o.monte_carlo_plot_style)
    , show_simulated_shortfall_rate(o.show_simulated_shortfall_rate)
    , spending_floor_pct(o.spending_floor_pct)
    , annotate_plots(o.annotate_plots)
    , constant_y_plots(o.constant_y_plots)
    , overlay_tax_impacts(o.overlay_tax_impacts)
    , overlay_fund_expense_impacts(o.overlay_fund_expense_impacts)
    , overlay_household_expenses(o.overlay_household_expenses)
    , overlay_profit_loss(o.overlay_profit_loss)
    , overlay_retirement_age(o.overlay_retirement_age)
    , use_snapshot_annotations(o.use_snapshot_annotations)
    , user_annotation_strings(o.user_annotation_strings.value_or(AnnotationLines{}))
    , scenario_explorer_annotations(o.scenario_explorer_annotations.value_or(AnnotationLines{}))
    , output_csv(o.output_csv)
    , csv_output_dir(o.csv_output_dir) {
    // The overlay's texts are checked even when sequence_risk_enabled is false, so a switched-off
    // overlay still needs accepted values.
    require_one_of(sequence_risk_timing,
                   {"None", "Early downturn", "Mid-retirement downturn", "Late downturn", "Custom"},
                   "sequence_risk_timing");
    require_one_of(sequence_risk_length, {"Short", "Medium", "Long"}, "sequence_risk_length");
    require_one_of(sequence_risk_depth, {"Mild", "Moderate", "Severe"}, "sequence_risk_depth");

    // The initialiser list only put 0 here. Converting the offset at this point lets a bad overlay
    // text be reported before a NaN or infinite offset.
    sequence_risk_start_year_offset = whole_non_negative_offset(o.sequence_risk_start_year_offset);

    // clang-format off
    return_correlation_matrix <<
         1.0, -0.2, 0.0,  0.55,
        -0.2,  1.0, 0.2,  0.1,
         0.0,  0.2, 1.0,  0.05,
         0.55, 0.1, 0.05, 1.0;
    // clang-format on

    require_listed(monte_carlo_plot_style, {"fill", "line", "all_lines"}, "monte_carlo_plot_style");
    require_listed(monte_carlo_mode, {"pathBasedAnnualSampling", "rollingHistoricalWindows"},
                   "monte_carlo_mode");
    require_listed(historical_window_mode, {"rolling_overlapping_all"}, "historical_window_mode");
    // A real return of -100 % or less leaves no annuity to pay, a CAPE of 0 or less no rate.
    if (!(vpw_stock_real_return_pct > 100.0 * LOWEST_RATE) ||
        !(vpw_bond_real_return_pct > 100.0 * LOWEST_RATE)) {
        // The conditions are written as a negated "above" so that NaN, for which every ordering
        // comparison is false, is refused too. A return exactly at the limit is also refused.
        throw std::invalid_argument("The VPW real returns must be above -100 %");
    }
    // Negated for the same reason: NaN fails here along with 0 and negative values.
    if (!(cape_constant > 0.0)) {
        throw std::invalid_argument("cape_constant must be above 0");
    }
}

// Both settings must match exactly. An empty sim_type, the default of the options, therefore makes
// this false even when subplot_mode is "monte_carlo".
bool is_multi_path_run(const Simulation& sim_config) {
    return sim_config.subplot_mode == "monte_carlo" && sim_config.sim_type == "portfolio_sim";
}

bool is_historical_window_run(const Simulation& sim_config) {
    // The mode alone does not decide: monte_carlo_mode is stored for every configuration, so a run
    // on expected returns can carry "rollingHistoricalWindows" and must still give false here.
    return is_multi_path_run(sim_config) &&
           sim_config.monte_carlo_mode == "rollingHistoricalWindows";
}
