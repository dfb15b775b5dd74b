// How long the scenario explorer takes from a slider change to both chart windows redrawn, the
// 150 ms delay left out: the delay is cut short, and the clock runs from the recomputation's start
// until both plots have painted the drawing made after the new scenario was computed. Runs
// offscreen; prints the median, the 90th percentile and the slowest of 50 changes for each
// setting, and how much of the median the simulation itself takes. A change whose recomputation
// fails, or whose two paints do not arrive within 10 s, ends the run with a message and exit
// status 1.
//
//   pelmora_explorer_latency [changes]

#include "gui/explorer/gui_scenarioController.h"
#include "gui/explorer/gui_scenarioSliders.h"
#include "gui/gui_init.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <stdexcept>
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

constexpr int REDRAW_TIMEOUT_MS = 10000;

// What one change has reached so far, reset before each change. A plot counts as drawn when its
// replot starts after the new scenario was computed, and as painted when its widget has handled a
// paint event after that replot.
struct ChangeMarkers {
    bool computed = false;
    double computed_ms = 0.0;
    std::array<bool, 2> drawn{};
    std::array<bool, 2> painted{};
    double painted_ms = 0.0; // when the second of the two paints ended

    bool done() const { return painted[0] && painted[1]; }
};

// Watches the paint events of the two plots and ends the wait once both have painted their new
// drawing. The paint is handed on to the plot inside the filter, so the time taken is that of the
// finished paint.
class PaintWatcher : public QObject {
public:
    PaintWatcher(std::array<QCustomPlot*, 2> plots, ChangeMarkers& markers,
                 const QElapsedTimer& clock)
        : plots_(plots)
        , markers_(markers)
        , clock_(clock) {
        for (std::size_t i = 0; i < plots_.size(); ++i) {
            plots_[i]->installEventFilter(this);
            QObject::connect(plots_[i], &QCustomPlot::beforeReplot, this, [this, i] {
                if (markers_.computed) {
                    markers_.drawn[i] = true;
                }
            });
        }
    }

    // Runs the event loop until both plots have painted or the timeout has passed.
    bool wait_for_paints(int timeout_ms) {
        if (markers_.done()) {
            return true;
        }
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop_, &QEventLoop::quit);
        timeout.start(timeout_ms);
        loop_.exec();
        return markers_.done();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        for (std::size_t i = 0; i < plots_.size(); ++i) {
            if (watched != plots_[i] || !markers_.drawn[i] || markers_.painted[i]) {
                continue;
            }
            static_cast<QObject*>(plots_[i])->event(event);
            markers_.painted[i] = true;
            if (markers_.done()) {
                markers_.painted_ms = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
                loop_.quit();
            }
            return true;
        }
        return false;
    }

private:
    std::array<QCustomPlot*, 2> plots_;
    ChangeMarkers& markers_;
    const QElapsedTimer& clock_;
    QEventLoop loop_;
};

std::string missing_paints(const ChangeMarkers& markers) {
    static constexpr std::array<const char*, 2> names = {"income", "portfolio"};
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!markers.painted[i]) {
            text += fmt::format("{}{} plot ({})", text.empty() ? "" : ", ", names[i],
                                markers.drawn[i] ? "drawn, never painted" : "never redrawn");
        }
    }
    return text;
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

    QElapsedTimer clock;
    ChangeMarkers markers;
    PaintWatcher watcher({explorer.income_ax(), explorer.portfolio_ax()}, markers, clock);
    explorer.set_after_scenario_computed([&] {
        markers.computed = true;
        markers.computed_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });

    Timings timings;
    ScenarioSlidersFrame* sliders = explorer.sliders_frame();
    for (int i = 0; i < changes; ++i) {
        const auto fail = [&](const std::string& what) {
            return std::runtime_error(fmt::format("{} / {}, change {} of {}: {}", setting.name,
                                                  setting.mode_label, i + 1, changes, what));
        };
        sliders->inflation_slider()->set_double_value(2.0 + 0.05 * (i % 40));
        sliders->stocks_slider()->set_double_value(30.0 + (i % 7) * 5.0);
        if (!explorer.has_pending_update()) {
            throw fail("the slider change scheduled no update");
        }
        markers = ChangeMarkers{};
        clock.start();
        explorer.fire_pending_update();
        if (!markers.computed) {
            throw fail("the scenario was not recomputed");
        }
        if (!watcher.wait_for_paints(REDRAW_TIMEOUT_MS)) {
            throw fail(fmt::format("no redraw within {} ms: {}", REDRAW_TIMEOUT_MS,
                                   missing_paints(markers)));
        }
        timings.total_ms.push_back(markers.painted_ms);
        timings.compute_ms.push_back(markers.computed_ms);
    }
    timings.paths = explorer.scenario_results()->p.core.paths();
    explorer.set_after_scenario_computed({});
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
        Timings timings;
        try {
            timings = measure(setting, changes);
        } catch (const std::exception& error) {
            std::fflush(stdout);
            fmt::print(stderr, "pelmora_explorer_latency: {}\n", error.what());
            return 1;
        }
        fmt::print("{:<34} {:<18} {:>6} {:>8.1f} {:>8.1f} {:>8.1f} {:>16.1f}\n", setting.name,
                   setting.mode_label, timings.paths, percentile(timings.total_ms, 0.5),
                   percentile(timings.total_ms, 0.9), percentile(timings.total_ms, 1.0),
                   percentile(timings.compute_ms, 0.5));
    }
    return 0;
}
