// A scenario file's bytes, read as "Load Financial Data" reads them: parsed as JSON, then applied
// to a state at its defaults. Properties:
// - text that is not JSON, or nests too deeply, is refused by the parser's own errors;
// - a refused scenario (std::invalid_argument) leaves the household exactly as it was;
// - an accepted one saves and loads back to the same household;
// - the loaded household runs, every year of it reconciles with the buckets and every result is
//   finite; or the run is refused with a clear error that names no NaN or infinity.

#include "fuzzSupport.h"
#include "sim/config/applicationState.h"
#include "sim/config/scenarioFile.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/simulation.h"
#include "utils/io_utils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

ApplicationState default_state() {
    ApplicationState state =
        default_application_state(*io_utils::select_market_dataset("{}", "25_year_data"));
    state.mode = "Advanced";
    return state;
}

// Everything a load may change, the second person's stored values included.
std::string household_of(const ApplicationState& state) {
    ApplicationState both = state;
    both.simulation_controls.enable_second_person = true;
    return build_scenario_json(both).dump() +
           (state.simulation_controls.enable_second_person ? "+wife" : "-wife") +
           to_json(state.simulation_settings).dump() + to_json(state.simulation_controls).dump() +
           to_json(state.market).dump();
}

void require_finite(const std::vector<double>& series) {
    for (const double value : series) {
        FUZZ_REQUIRE(std::isfinite(value));
    }
}

bool near(double a, double b) {
    return std::fabs(a - b) <= 0.01 + 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Every year of the run reconciles: what the engines said they moved is what the buckets show,
// and the market changed them by the returns less the fund expenses.
void check_audit(const YearAudit& audit) {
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

void run_household(ApplicationState state) {
    // A cash-flow run is one path with the expected returns and no extra shortfall run.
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
        check_audit(result.core.audit);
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::silence_console();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::ordered_json file;
    try {
        file = io_utils::parse_json_text(text);
    } catch (const nlohmann::ordered_json::exception&) {
        return 0;
    } catch (const io_utils::JsonTooDeepError&) {
        return 0;
    }

    ApplicationState state = default_state();
    const std::string before = household_of(state);
    try {
        apply_scenario_json(state, file);
    } catch (const std::invalid_argument&) {
        FUZZ_REQUIRE(household_of(state) == before);
        return 0;
    }

    ApplicationState reloaded = default_state();
    apply_scenario_json(reloaded, build_scenario_json(state));
    FUZZ_REQUIRE(household_of(reloaded) == household_of(state));

    run_household(state);
    return 0;
}
