// A --state file's bytes, read as the command line reads them: written to a file and handed to
// prepared_state over the default household. Properties:
// - a file that is not JSON, not an object, or holds an unknown key, a wrong type or a value no
//   editor stores or no run accepts is refused with the command line's InputError, nothing else;
// - an accepted file leaves a state within the run's limits (sim/config/runLimits.h): a horizon
//   from 1 to MAX_YEARS_TO_SIMULATE whose last year fits an int, inflation and the real returns of
//   the variable-percentage withdrawals above LOWEST_RATE, a fund expense of at most
//   MAX_FUND_EXPENSE while fund expenses are on, finite numbers throughout;
// - the accepted state runs, every year of it reconciles with the buckets and every result is
//   finite; or the run is refused with a clear error that names no NaN or infinity.

#include "cli/cliCommon.h"
#include "fuzzRun.h"
#include "fuzzSupport.h"
#include "sim/config/applicationState.h"
#include "sim/config/runLimits.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The file the inputs are written to, one per fuzzing process, removed when it ends.
struct StateFile {
    std::string path;
    ~StateFile() {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
};
StateFile state_file;

void require_finite_numbers(const nlohmann::ordered_json& group) {
    for (const auto& [key, value] : group.items()) {
        if (value.is_number()) {
            FUZZ_REQUIRE(std::isfinite(value.get<double>()));
        }
    }
}

void check_run_limits_hold(const ApplicationState& state) {
    const SimulationSettings& settings = state.simulation_settings;
    const SimulationControls& controls = state.simulation_controls;
    FUZZ_REQUIRE(settings.years_to_simulate >= 1 &&
                 settings.years_to_simulate <= MAX_YEARS_TO_SIMULATE);
    FUZZ_REQUIRE(settings.start_year >= 1 &&
                 settings.start_year <= INT_MAX - settings.years_to_simulate);
    FUZZ_REQUIRE(settings.num_sims >= 1);
    FUZZ_REQUIRE(state.market.inflation / 100.0 > LOWEST_RATE);
    FUZZ_REQUIRE(controls.vpw_stock_real_return_pct / 100.0 > LOWEST_RATE);
    FUZZ_REQUIRE(controls.vpw_bond_real_return_pct / 100.0 > LOWEST_RATE);
    FUZZ_REQUIRE(!settings.use_fund_expenses || settings.fund_expense / 100.0 <= MAX_FUND_EXPENSE);
    FUZZ_REQUIRE(state.mode == "Basic" || state.mode == "Advanced");
    require_finite_numbers(to_json(state.market));
    require_finite_numbers(to_json(settings));
    require_finite_numbers(to_json(controls));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSupport::silence_console();
    state_file.path = (std::filesystem::temp_directory_path() /
                       ("pelmora_fuzz_state_" + std::to_string(::getpid()) + ".json"))
                          .string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(state_file.path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_REQUIRE(file.good());
    }
    std::optional<ApplicationState> state;
    try {
        state = cliCommon::prepared_state(std::nullopt, state_file.path);
    } catch (const cliCommon::InputError&) {
        return 0;
    }
    check_run_limits_hold(*state);
    fuzzRun::run_household(*state);
    return 0;
}
