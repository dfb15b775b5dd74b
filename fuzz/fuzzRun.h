#pragma once

#include "fuzzSupport.h"
#include "sim/config/applicationState.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/simulation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

// Shared by the targets whose inputs end in a household that runs (scenario and state files):
// one cash-flow run of the state and the properties every such run keeps.
namespace fuzzRun {

inline void require_finite(const std::vector<double>& series) {
    for (const double value : series) {
        FUZZ_REQUIRE(std::isfinite(value));
    }
}

inline bool near(double a, double b) {
    return std::fabs(a - b) <= 0.01 + 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Every year of the run reconciles: what the engines said they moved is what the buckets show,
// and the market changed them by the returns less the fund expenses.
inline void check_audit(const YearAudit& audit) {
    for (std::size_t y = 1; y < audit.liquid_end.size(); ++y) {
        const double before = audit.equities_before_returns[y] + audit.bonds_before_returns[y] +
                              audit.cash_before_returns[y];
        FUZZ_REQUIRE(near(audit.liquid_start[y], audit.liquid_end[y - 1]));
        FUZZ_REQUIRE(near(audit.liquid_start[y] + audit.deposits[y] - audit.draws[y], before));
        const double after = audit.equities_before_returns[y] * (1.0 + audit.eq_return[y]) +
                             audit.bonds_before_returns[y] * (1.0 + audit.bd_return[y]) +
                             audit.cash_before_returns[y] * (1.0 + audit.cs_return[y]);
        FUZZ_REQUIRE(near(audit.liquid_end[y], after - audit.fund_expenses[y]));
    }
}

// Custom shares are applied as typed: a mix that does not add up to 100 % adds or removes money
// at every rebalancing (the Portfolio page says so beside the rows), which the year's audit does
// not list. Only other mixes must reconcile year by year.
inline bool moves_are_audited(const SimulationSettings& settings) {
    if (settings.rebalance != "custom") {
        return true;
    }
    const double sum = settings.custom_stock + settings.custom_bonds + settings.custom_cash;
    return std::fabs(sum - 100.0) <= 1e-9;
}

// A cash-flow run is one path with the expected returns and no extra shortfall run. It either
// gives finite results that reconcile year by year (moves_are_audited), or is refused with a clear
// error that names no NaN or infinity.
inline void run_household(const ApplicationState& state) {
    try {
        RunCopies copies = make_run_copies(state);
        Simulation sim = build_simulation_from_gui(state, "cashflow_sim");
        randomStream::NormalStream stream(1);
        const PipelineResult result = run_pipeline(copies, state.expensesDict, sim, stream, 1);
        for (const auto& entry : CoreResults::path0_series) {
            require_finite(result.core.*entry.member);
        }
        for (const auto& series : result.core.breakdown_by_class.series) {
            require_finite(series);
        }
        const auto totals = result.portfolio_plot_data.raw_total_assets->row(0);
        for (const double value : totals) {
            FUZZ_REQUIRE(std::isfinite(value));
        }
        if (moves_are_audited(state.simulation_settings)) {
            check_audit(result.core.audit);
        }
    } catch (const std::exception& e) {
        // A refusal names what it refused; a NaN or infinity named in a message is a value that
        // slipped past the checks and reached an engine.
        const std::string_view message = e.what();
        FUZZ_REQUIRE(dynamic_cast<const std::invalid_argument*>(&e) != nullptr ||
                     dynamic_cast<const std::runtime_error*>(&e) != nullptr);
        for (const char* leak : {"nan", "=inf", " inf", "-inf"}) {
            FUZZ_REQUIRE(message.find(leak) == std::string_view::npos);
        }
    }
}

} // namespace fuzzRun
