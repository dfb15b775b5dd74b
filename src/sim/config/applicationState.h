#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "sim/config/settings.h"
#include "sim/results/annotationLines.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The application state the main window owns and the editors write into: the household, its
// holdings and expenses, the market assumptions, the simulation settings and controls
// (sim/config/settings.h), the mode and the terms-accepted flag. Percentages are stored as percent
// numbers (0.5 means 0.5 %); the run request turns them into fractions.

// Mean returns, standard deviations and inflation of a market dataset, in percent per year.
struct MarketAssumptions {
    double eq_mean = 0.0;
    double bd_mean = 0.0;
    double cs_mean = 0.0;
    double re_mean = 0.0;
    double eq_std = 0.0;
    double bd_std = 0.0;
    double cs_std = 0.0;
    double re_std = 0.0;
    double inflation = 0.0;

    bool operator==(const MarketAssumptions&) const = default;
};

struct ApplicationState {
    Person husband;
    Person wife;
    Portfolio husband_portfolio;
    Portfolio wife_portfolio;
    MarketAssumptions market;
    std::string historical_market = "25_year_data"; // dataset last chosen on the assumptions page
    SimulationSettings simulation_settings{};
    SimulationControls simulation_controls{};
    DynamicExpenses expensesDict{};
    std::string mode = "Basic"; // "Basic" or "Advanced"
    bool legal_accepted = false;
};

// The nine members "eq_mean" ... "re_std" and "inflation" of a market dataset (percent). A member
// that is missing or not a finite number fails with std::out_of_range naming it.
MarketAssumptions market_assumptions_from_dataset(const nlohmann::ordered_json& dataset);

// The state at start-up: the default household (no pension inflation adjustment for either
// person), the given dataset's market assumptions, the default settings and controls and the two
// initial expenses, which start in 2026 whatever the start year.
ApplicationState default_application_state(const nlohmann::ordered_json& market_dataset);

// Puts back the settings of start-up: the dataset "25_year_data" with the given dataset's market
// assumptions, the default simulation settings and controls. The household, its holdings and
// expenses, the mode and the terms flag stay.
void reset_to_default_settings(ApplicationState& state,
                               const nlohmann::ordered_json& market_dataset);

// The key maps of the state. to_json writes every key in the order of the struct (an absent
// use_mode is left out; annotation lines are lists of lines, each a list of {"text", "color"}
// objects with null for an absent member). apply_json takes an object holding any subset of the
// keys and changes nothing unless all of it is acceptable: an unknown key fails with
// std::invalid_argument "Unknown simulation_controls key: <key>", a value of the wrong type with
// a message naming the key and the type expected. Whole numbers are accepted for doubles and
// whole doubles (30.0) for integers; null clears use_mode.
nlohmann::ordered_json to_json(const MarketAssumptions& market);
nlohmann::ordered_json to_json(const SimulationSettings& settings);
nlohmann::ordered_json to_json(const SimulationControls& controls);
void apply_json(MarketAssumptions& market, const nlohmann::json& values);
void apply_json(SimulationSettings& settings, const nlohmann::json& values);
void apply_json(SimulationControls& controls, const nlohmann::json& values);

// Switches the second person on or off and makes the tax filing status follow:
// "Married filing jointly" for a couple, "Single" otherwise, overriding any status chosen on the
// Taxes page. The second person's values are kept either way.
void set_second_person_enabled(SimulationControls& controls, bool enabled);

// The values an editor offers for a text member of `simulation_settings` or
// `simulation_controls`, or for `historical_market`, in the editor's order ("state_of_residence"
// starts with the empty "no state"); empty for a member that is typed freely (file and folder
// names) or not a text.
std::span<const std::string_view> accepted_choices(std::string_view key);

// The least value an editor stores in a number member of `market`, `simulation_settings` or
// `simulation_controls` (the `least` of sim/config/settings.def); absent for a member that takes
// any number.
std::optional<int> least_stored_value(std::string_view key);

// Refuses what no editor stores: a text outside its member's accepted choices, a count or year
// below 1, a negative percentage, amount, downturn offset or standard deviation. The failure is a
// std::invalid_argument naming the group, the member, the value and what is accepted, e.g.
// "simulation_controls key retirement_withdraw_mode: \"Percentage+Inflation\" is not accepted;
// expected one of \"Off\", \"Percentage\", ...".
void check_editor_limits(const MarketAssumptions& market);
void check_editor_limits(const SimulationSettings& settings);
void check_editor_limits(const SimulationControls& controls);

// Refuses what a run would refuse before it starts (sim/config/runLimits.h): a horizon above
// MAX_YEARS_TO_SIMULATE or a start year that leaves its last simulated year beyond the int range,
// an inflation or a real return of the variable-percentage withdrawals of -100 % or below, and a
// fund expense above 100 % while fund expenses are on. The failure is a std::invalid_argument
// worded as check_editor_limits words its own, e.g. "market key inflation: -150.0 is not
// accepted; expected a number above -100".
void check_run_limits(const MarketAssumptions& market);
void check_run_limits(const SimulationSettings& settings);
void check_run_limits(const SimulationControls& controls);
