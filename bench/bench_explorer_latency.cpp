// How long the scenario explorer takes from a slider change to both chart windows redrawn, the
// 150 ms delay left out: the delay is cut short, and the clock runs from the recomputation's start
// until both plots have painted their new drawing. Runs offscreen; prints the median, the 90th
// percentile and the slowest of 50 changes for each setting, and how much of the median the
// simulation itself takes.
//
//   pelmora_explorer_latency [changes]

#include "gui/explorer/gui_scenarioController.h"
#include "gui/explorer/gui_scenarioSliders.h"
#include "gui/gui_init.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace {

struct Setting {
    const char* name;
    const char* subplot_mode;
    const char* monte_carlo_mode;
    int num_sims;
    const char* mode_label;
};

struct Timings {
    std::size_t paths = 0; // of the scenario run
    std::vector<double> total_ms;
    std::vector<double> compute_ms;
};

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

Timings measure(const Setting& setting, int changes) {
    PortfolioSimulatorGUI window;
    ApplicationState& state = window.state();
    state.legal_accepted = true;
    state.mode = "Advanced";
    state.simulation_controls.subplot_mode = setting.subplot_mode;
    state.simulation_controls.monte_carlo_mode = setting.monte_carlo_mode;
    state.simulation_settings.num_sims = setting.num_sims;
    window._apply_mode_to_top_buttons();
    window.show();

    ScenarioController& explorer = window.scenario_controller();
    explorer.start_or_focus();
    explorer.window()
        ->findChild<QComboBox*>(QStringLiteral("mode_combo"))
        ->setCurrentText(QString::fromLatin1(setting.mode_label));
    QCoreApplication::processEvents();

    int replots = 0;
    for (QCustomPlot* plot : {explorer.income_ax(), explorer.portfolio_ax()}) {
        QObject::connect(plot, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    }
    QElapsedTimer clock;
    double computed_at = 0.0;
    explorer.set_after_scenario_computed(
        [&] { computed_at = static_cast<double>(clock.nsecsElapsed()) / 1e6; });

    Timings timings;
    ScenarioSlidersFrame* sliders = explorer.sliders_frame();
    for (int i = 0; i < changes; ++i) {
        sliders->inflation_slider()->set_double_value(2.0 + 0.05 * (i % 40));
        sliders->stocks_slider()->set_double_value(30.0 + (i % 7) * 5.0);
        replots = 0;
        clock.start();
        explorer.fire_pending_update();
        while (replots < 2 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents();
        }
        timings.total_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        timings.compute_ms.push_back(computed_at);
    }
    timings.paths = explorer.scenario_results()->p.core.paths();
    explorer._stop_session();
    return timings;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    const std::vector<Setting> settings = {
        {"fill, one path + shortfall run", "fill", "pathBasedAnnualSampling", 1000,
         "Scenario View"},
        {"fill, one path + shortfall run", "fill", "pathBasedAnnualSampling", 1000,
         "Compare Portfolio"},
        {"monte_carlo, 1,000 sampled paths", "monte_carlo", "pathBasedAnnualSampling", 1000,
         "Scenario View"},
        {"monte_carlo, 1,000 sampled paths", "monte_carlo", "pathBasedAnnualSampling", 1000,
         "Compare Portfolio"},
        {"monte_carlo, historical windows", "monte_carlo", "rollingHistoricalWindows", 1000,
         "Scenario View"},
    };
    fmt::print("Slider change to both panels redrawn, {} changes each (ms)\n", changes);
    fmt::print("{:<34} {:<18} {:>6} {:>8} {:>8} {:>8} {:>16}\n", "setting", "mode", "paths",
               "median", "p90", "max", "median compute");
    for (const Setting& setting : settings) {
        const Timings timings = measure(setting, changes);
        fmt::print("{:<34} {:<18} {:>6} {:>8.1f} {:>8.1f} {:>8.1f} {:>16.1f}\n", setting.name,
                   setting.mode_label, timings.paths, percentile(timings.total_ms, 0.5),
                   percentile(timings.total_ms, 0.9), percentile(timings.total_ms, 1.0),
                   percentile(timings.compute_ms, 0.5));
    }
    return 0;
}
