#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "sim/config/applicationState.h"
#include "sim/config/simulationObject.h"
#include "sim/results/annotationLines.h"
#include "sim/runs/runCopies.h"
#include "utils/randomStream.h"

#include <optional>
#include <string>
#include <string_view>

// The run request: the copies of the household a run works with, its expense list and the
// configuration built from the application state, with every percentage turned into a fraction.
// The main window, the scenario explorer and the command line build their requests with
// build_run_request and hand them to run_simulation or run_request (sim/runModes).

// The scenario explorer's slider values and overrides (percentages in percent).
struct ScenarioSnapshots {
    double inflation = 0.0;
    // Absent when the explorer found no fund expense setting; the run then uses the setting.
    std::optional<double> fund_expense = 0.0;
    double custom_stock_percent = 0.0;
    double custom_bonds_percent = 0.0;
    double custom_cash_percent = 0.0;
    double historical_data_multiplier = 1.0; // percent; 100 leaves the mean returns unchanged
    bool use_snapshot_annotations = false;
    AnnotationLines annotation_strings;
    std::optional<double> scenario_withdraw_pct;       // replaces the control when present
    std::optional<double> scenario_expense_multiplier; // 1.0 when absent
    bool adjust_hist_for_infl_delta = false;
    double delta_inflation = 0.0; // percentage points
};

// A new person for a run. In "Basic" mode the run knows only age, income, retirement age and
// Social Security, which starts at the retirement age: pension, annuity, 401(k) contributions,
// the employer match and the pension inflation adjustment are 0, the pension and annuity ages
// equal the retirement age, the yearly benefit is paid whether or not a PIA is entered, and no
// age at death or survivor's share is entered (a drawn lifespan still follows the sex). The
// stored person is never changed.
namespace runRequest {
Person _person_for_sim(const Person& person, std::string_view mode);

// New holdings for a run. In "Basic" mode only the after-tax cash is kept; everything else,
// real estate included, is 0.
Portfolio _portfolio_for_sim(const Portfolio& portfolio, std::string_view mode);
} // namespace runRequest

RunCopies make_run_copies(const ApplicationState& state);

// The configuration of a run of type `sim_type` (none when absent). A normal run takes every
// value from the state; an explorer run (`use_snapshots`, which needs `retirement_snapshots`)
// takes inflation, fund expense, a custom allocation, the market multiplier and inflation shift
// of the mean returns, the annotations and the expense multiplier and withdrawal percentage from
// the snapshots. The fund-expense overlay is always off for percentile-band charts.
// Fails with std::invalid_argument when snapshots are asked for but not given, and with the
// configuration's own validation errors.
Simulation build_simulation_from_gui(const ApplicationState& state,
                                     std::optional<std::string> sim_type = std::nullopt,
                                     bool use_snapshots = false,
                                     const ScenarioSnapshots* retirement_snapshots = nullptr);

// Everything one run works with. The request is not changed by running it: the run modes and the
// pipeline work on their own copies of the persons and on configurations derived from this one.
struct RunRequest {
    RunCopies household;
    DynamicExpenses expenses;
    Simulation sim_config;
    // The stream sampled paths are drawn from; the process-wide stream when null. The command
    // line, the explorer and tests hand a seeded stream of their own.
    randomStream::NormalStream* random_stream = nullptr;

    // The stream the request's sampled paths are drawn from.
    randomStream::NormalStream& stream() const {
        return random_stream != nullptr ? *random_stream : randomStream::process_stream();
    }
};

// A request of type `sim_type` from the application state: the copies of make_run_copies, a copy
// of the expense list and the configuration of build_simulation_from_gui.
RunRequest build_run_request(const ApplicationState& state, const std::string& sim_type);

// An explorer request: the household is the explorer's own copies (the second person's dropped
// while the second person is disabled) and the configuration takes the snapshots' values.
RunRequest build_run_request(const ApplicationState& state, const std::string& sim_type,
                             const ScenarioSnapshots& snapshots, RunCopies household);
