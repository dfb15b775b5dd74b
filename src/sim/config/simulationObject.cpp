/*
 * Turns the options of a run into a checked Simulation. The constructor first copies or derives
 * the members, then checks the downturn texts, converts the downturn offset and checks the
 * remaining choices, so the first failing step decides which std::invalid_argument the caller
 * sees. The two predicates at the end classify a finished object by exact text comparison.
 */
#include "sim/config/simulationObject.h"

#include "sim/config/runLimits.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// The match is exact, case included, so "early downturn" is rejected.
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
    // Only the message needs the order, so the by-value copy is sorted after the lookup has
    // failed.
    std::sort(accepted.begin(), accepted.end());
    throw std::invalid_argument(std::string("Unsupported ") + field + ": " + value +
                                ". Valid values are: " + textFormat::quoted_list(accepted));
}

// The whole-number part of the offset, raised to 0 when negative. Offsets beyond any horizon
// are capped; the overlay clamps its start year into the horizon in any case.
int whole_non_negative_offset(double offset) {
    if (std::isnan(offset)) {
        throw std::invalid_argument("cannot convert float NaN to integer");
    }
    if (std::isinf(offset)) {
        throw std::invalid_argument("cannot convert float infinity to integer");
    }
    constexpr double cap = 1.0e9;
    // Cutting and clamping turn 3.9 into 3, -2.5 into 0 and 5e9 into 1000000000. The cap fits an
    // int; casting a double beyond the int range would be undefined behaviour.
    const double whole = std::trunc(offset);
    return static_cast<int>(std::clamp(whole, 0.0, cap));
}

// The value of an option, whether it must be given or has a default.
template <class T>
const T& given(const Required<T>& option) {
    return option.value;
}
// For a Required<T> the compiler prefers the more specialised overload above, so the constructor's
// macros can write given(o.name) for both kinds of option.
template <class T>
const T& given(const T& option) {
    return option;
}

// Rows and columns follow return_asset_order (eq, bd, cs, re), so the 0.55 in row 0, column 3
// pairs eq with re. A correlation matrix is symmetric with ones on its diagonal: change an entry
// together with its mirror.
Eigen::Matrix4d correlation_matrix() {
    Eigen::Matrix4d matrix;
    // clang-format off
    matrix <<
         1.0, -0.2, 0.0,  0.55,
        -0.2,  1.0, 0.2,  0.1,
         0.0,  0.2, 1.0,  0.05,
         0.55, 0.1, 0.05, 1.0;
    // clang-format on
    return matrix;
}

void require_sequence_choices(const Simulation& sim) {
    require_one_of(sim.sequence_risk_timing,
                   {"None", "Early downturn", "Mid-retirement downturn", "Late downturn", "Custom"},
                   "sequence_risk_timing");
    require_one_of(sim.sequence_risk_length, {"Short", "Medium", "Long"}, "sequence_risk_length");
    require_one_of(sim.sequence_risk_depth, {"Mild", "Moderate", "Severe"}, "sequence_risk_depth");
}

void require_run_choices(const Simulation& sim) {
    require_listed(sim.monte_carlo_plot_style, {"fill", "line", "all_lines"},
                   "monte_carlo_plot_style");
    require_listed(sim.monte_carlo_mode, {"pathBasedAnnualSampling", "rollingHistoricalWindows"},
                   "monte_carlo_mode");
    require_listed(sim.historical_window_mode, {"rolling_overlapping_all"},
                   "historical_window_mode");
    // A real return of -100 % or less leaves no annuity to pay, a CAPE of 0 or less no rate.
    if (!(sim.vpw_stock_real_return_pct > 100.0 * LOWEST_RATE) ||
        !(sim.vpw_bond_real_return_pct > 100.0 * LOWEST_RATE)) {
        throw std::invalid_argument("The VPW real returns must be above -100 %");
    }
    // NaN compares false with everything, so the negated test, here as in the VPW check, rejects
    // it too; cape_constant <= 0.0 would let it pass.
    if (!(sim.cape_constant > 0.0)) {
        throw std::invalid_argument("cape_constant must be above 0");
    }
    require_one_of(sim.roth_conversion_mode, {"Off", "Fixed amount each year", "Fill the bracket"},
                   "roth_conversion_mode");
    // Checked whatever roth_conversion_mode says, so even an "Off" run needs one of the three
    // percentages.
    if (sim.roth_conversion_bracket_pct != 12 && sim.roth_conversion_bracket_pct != 22 &&
        sim.roth_conversion_bracket_pct != 24) {
        throw std::invalid_argument("roth_conversion_bracket_pct must be 12, 22 or 24, got " +
                                    std::to_string(sim.roth_conversion_bracket_pct));
    }
    require_one_of(sim.lifespans,
                   {"Through the horizon", "Ages entered", "Drawn from the life table"},
                   "lifespans");
}

} // namespace

// An absent bond yield falls back to bd_mean but not below 0 (a bd_mean of -0.01 gives 0.0), an
// absent cash yield to cs_mean with no floor.
Simulation::Simulation(const SimulationOptions& o)
    :
// clang-format off
#define PELMORA_RUN_VALUE(type, name) name(given(o.name)),
#define PELMORA_REQUIRED_SETTING(group, type, name, editor_default, least, unit) name(given(o.name)),
#include "sim/config/settings.def"
    // clang-format on
    post_tax_equity_dividend_yield(o.post_tax_equity_dividend_yield.value_or(0.015))
    , post_tax_bond_interest_yield(
          o.post_tax_bond_interest_yield.value_or(std::max(0.0, o.bd_mean.value - 0.0)))
    , post_tax_cash_interest_yield(o.post_tax_cash_interest_yield.value_or(o.cs_mean.value))
    , sequence_risk_start_year_offset(0)
    , user_annotation_strings(o.user_annotation_strings.value_or(AnnotationLines{}))
    , scenario_explorer_annotations(o.scenario_explorer_annotations.value_or(AnnotationLines{}))
    , return_correlation_matrix(correlation_matrix()) {
    require_sequence_choices(*this);
    // The initialiser list only put 0 here; converting in the body lets a bad downturn text be
    // reported before a bad offset.
    sequence_risk_start_year_offset = whole_non_negative_offset(o.sequence_risk_start_year_offset);
    require_run_choices(*this);
}

bool is_multi_path_run(const Simulation& sim_config) {
    return sim_config.subplot_mode == "monte_carlo" && sim_config.sim_type == "portfolio_sim";
}

bool is_historical_window_run(const Simulation& sim_config) {
    return is_multi_path_run(sim_config) &&
           sim_config.monte_carlo_mode == "rollingHistoricalWindows";
}
