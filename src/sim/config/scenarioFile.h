#pragma once

#include "sim/config/applicationState.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The scenario file: the household part of the application state as one JSON object whose member
// names are those of the default household constants, followed by one member "PLAN_SETTINGS"
// with everything else a result depends on: the market dataset and assumptions, the simulation
// settings and the controls (taxes, withdrawals, downturn, chart and output options). Readers
// that know only the household members ignore it, and a file without it loads the household
// alone.

inline constexpr std::string_view DEFAULT_SCENARIO_FILE_NAME = "financialDataPLM.json";

// The object a save writes, members in file order: the first person (its SS_PIA and
// SS_CLAIM_MONTHS only when entered) and holdings, the second-person switch (1 or 0), the second
// person and holdings only while enabled, the horizon,
// the number of paths, the fund expense ratio (percent) and the expenses, null where an entry
// holds none, then "PLAN_SETTINGS": {"historical_market", "market", "simulation_settings",
// "simulation_controls"}, each group as to_json writes it, less what has a member of its own
// (years_to_simulate, num_sims, fund_expense, enable_second_person). Ages, years and counts are
// written as integers, amounts as doubles. An amount that
// is not finite fails with std::invalid_argument ("Invalid husband.income: 'nan'") rather than
// being written as null.
nlohmann::ordered_json build_scenario_json(const ApplicationState& state);

// Loads a scenario object into the state. The whole object is checked before anything changes,
// so a rejected file leaves the state exactly as it was; a rejection is a std::invalid_argument
// naming the member ("DEFAULT_WIFE_SOC: expected a number, got ..."). Rules:
// - person and holdings members that are present set their field; absent ones leave it, except
//   DEFAULT_{HUSBAND,WIFE}_SS_PIA and _SS_CLAIM_MONTHS: absent or null, they clear the person's
//   PIA (the yearly SOC from SOC_AGE is paid) and claiming age (SOC_AGE x 12), so that files
//   written before they existed load as they did; a PIA is an amount of 0 or more, a claiming
//   age a whole number of months from 744 to 840; likewise _DEATH_AGE (0, null or absent: none;
//   otherwise from the person's age to 119) and _SEX ("male" or "female"; absent: by position);
// - amounts are numbers or money texts ("65,000"); ages, DEFAULT_YEARS and DEFAULT_SIMULATIONS are
//   numbers or numeric texts; a fractional age such as 55.7 is cut to 55, as a run would;
// - a file holds only what the editors accept: ages from 0 to 120, amounts of 0 or more (the
//   pension's inflation adjustment may be negative), a DEFAULT_FUND_EXPENSE from 0 to 100
//   (percent), DEFAULT_YEARS from 1 to MAX_YEARS_TO_SIMULATE, DEFAULT_SIMULATIONS of 1 or more,
//   expense years from 1900 to 3000 with the end not before the start. Values outside these
//   would make a run compute nonsense (a person of -5, a negative holding, fees above the
//   balance) or overflow;
// - the second person is enabled by a non-zero DEFAULT_ENABLE_SECOND_PERSON (a number or a
//   boolean; 0 when absent) and only then are her members read; when disabled, her stored
//   values stay;
// - the horizon, paths and fund expense fall back to 30, 500 and 0.0 when absent;
// - the expenses are replaced by the "EXPENSES" entries (none when absent) that have both a
//   start year and a cost; years are whole numbers or null, costs numbers, money texts or null,
//   comments strings (empty when absent);
// - when the file switches the second person on or off, the tax filing status follows as it
//   does on the person page ("Married filing jointly" for a couple, "Single" otherwise);
// - "PLAN_SETTINGS", when present, replaces the dataset, market assumptions, settings and
//   controls it names (the filing status included) after the household members; an unknown or
//   misplaced key, a wrong type or a value no editor stores (check_editor_limits) rejects the
//   file with a message starting "PLAN_SETTINGS: ". Without it, settings and controls other than
//   the horizon, paths, fund expense, second person and filing status stay as they were.
void apply_scenario_json(ApplicationState& state, const nlohmann::json& file);

// Reads a scenario file into the state, all or nothing. A file that cannot be read (not a regular
// file, larger than MAX_DATA_FILE_BYTES), is not JSON or nests deeper than MAX_JSON_DEPTH fails
// with std::runtime_error "Could not read a JSON document from {path}" after the reader's console
// line; a rejected member fails as apply_scenario_json says.
void load_scenario_file(ApplicationState& state, const std::string& path);

// Writes the state's scenario object to a file; the previous file stays intact when the write
// fails.
void save_scenario_file(const ApplicationState& state, const std::string& path);

// The folder "Pelmora Data" on the user's Desktop, created with its parents when missing.
std::filesystem::path get_default_pelmora_dir();

// The folder "exampleFiles" in the resource folder.
namespace scenarioFile {
std::filesystem::path _get_examples_directory();
} // namespace scenarioFile
