// A scenario file's bytes, read as "Load Financial Data" reads them: parsed as JSON, then applied
// to a state at its defaults. Properties:
// - text that is not JSON, or nests too deeply, is refused by the parser's own errors;
// - a refused scenario (std::invalid_argument) leaves the household exactly as it was;
// - an accepted one holds only what the editors store, its PLAN_SETTINGS included (the market
//   assumptions, settings and controls pass check_editor_limits), and saves and loads back to the
//   same household;
// - the loaded household runs, every year of it reconciles with the buckets and every result is
//   finite; or the run is refused with a clear error that names no NaN or infinity.

#include "fuzzRun.h"
#include "fuzzSupport.h"
#include "sim/config/applicationState.h"
#include "sim/config/scenarioFile.h"
#include "utils/io_utils.h"

#include <cstddef>
#include <cstdint>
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

    bool stored_by_editors = true;
    try {
        check_editor_limits(state.market);
        check_editor_limits(state.simulation_settings);
        check_editor_limits(state.simulation_controls);
    } catch (const std::invalid_argument&) {
        stored_by_editors = false;
    }
    FUZZ_REQUIRE(stored_by_editors);

    ApplicationState reloaded = default_state();
    apply_scenario_json(reloaded, build_scenario_json(state));
    FUZZ_REQUIRE(household_of(reloaded) == household_of(state));

    fuzzRun::run_household(state);
    return 0;
}
