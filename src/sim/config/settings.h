#pragma once

#include "sim/results/annotationLines.h"

#include <optional>
#include <string>

// The simulation settings and controls of the application state, declared from the rows of
// sim/config/settings.def: each member carries its editor default. Percentages are stored as
// percent numbers (0.5 means 0.5 %); the run request turns them into fractions.

// The current calendar year in local time.
int current_calendar_year();

// Folder "Pelmora" on the user's Desktop, where result CSV files go by default.
std::string default_csv_output_dir();

// A row of settings.def without a least value.
#define PELMORA_NO_FLOOR std::nullopt

// Expands `...` for the rows of one group only: PELMORA_IN_GROUP(group, settings, ...) keeps the
// rows of SimulationSettings, PELMORA_IN_GROUP(group, controls, ...) those of SimulationControls.
#define PELMORA_IN_GROUP(group, wanted, ...) PELMORA_IN_GROUP_##group##_##wanted(__VA_ARGS__)
#define PELMORA_IN_GROUP_settings_settings(...) __VA_ARGS__
#define PELMORA_IN_GROUP_controls_controls(...) __VA_ARGS__
#define PELMORA_IN_GROUP_settings_controls(...)
#define PELMORA_IN_GROUP_controls_settings(...)

struct SimulationSettings {
#define PELMORA_STORED_SETTING(group, type, name, editor_default, least, unit)                     \
    PELMORA_IN_GROUP(group, settings, type name = editor_default;)
#include "sim/config/settings.def"

    bool operator==(const SimulationSettings&) const = default;
};

struct SimulationControls {
#define PELMORA_STORED_SETTING(group, type, name, editor_default, least, unit)                     \
    PELMORA_IN_GROUP(group, controls, type name = editor_default;)
#include "sim/config/settings.def"

    bool operator==(const SimulationControls&) const = default;
};
