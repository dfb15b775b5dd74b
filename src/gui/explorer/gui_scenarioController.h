#pragma once

#include "charts/chartWindow.h"
#include "gui/explorer/gui_scenarioSliders.h"
#include "gui/explorer/gui_scenarioSnapshots.h"
#include "sim/config/simulationObject.h"
#include "sim/runs/simulation.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QWidget;
struct ApplicationState;

// The panel modes of the explorer, in the order of the mode box.
struct ScenarioModeOption {
    const char* label;
    const char* value;
};
inline constexpr std::array<ScenarioModeOption, 3> SCENARIO_MODE_OPTIONS = {{
    {"Scenario View", "scenario_view"},
    {"Compare Cashflow", "cashflow_compare"},
    {"Compare Portfolio", "portfolio_compare"},
}};

// What one chart window shows: "cashflow" or "portfolio" results of the "baseline" (the
// household as entered) or the "scenario" (the sliders' values).
struct ScenarioPanel {
    std::string plot_family;
    std::string result_source;

    bool operator==(const ScenarioPanel&) const = default;
};

// "Original" for the baseline; for the scenario "Scenario" in "scenario_view" and "Changed" in
// the compare modes.
QString panel_role_label(const ScenarioPanel& panel, std::string_view mode);

// "{role} {family}", the family "Cashflow" or "Portfolio": "Original Portfolio".
QString panel_window_title(const ScenarioPanel& panel, std::string_view mode);

// Where the explorer's three windows go on a screen's available area: the two chart windows side
// by side at the top, the control window centred below them. Each rectangle is a window's inside;
// `title_bar` pixels above each are left for the desktop's title bar. The windows keep their
// preferred sizes where the area allows and shrink to fit it otherwise, so that all three are
// wholly visible.
struct ExplorerLayout {
    QRect left_chart;
    QRect right_chart;
    QRect controls;
};
ExplorerLayout explorer_window_layout(const QRect& available, int title_bar);

// One computed result: the pipeline's result, the configuration it ran with and the persons it
// ran with (the wife only when the second person took part).
struct ScenarioResultBundle {
    PipelineResult p;
    Simulation sim_config;
    Person husband;
    std::optional<Person> wife;
};

// The scenario explorer: a live what-if view over copies of the household. A session opens a
// control window with the slider panel and two chart windows side by side above it; a baseline
// is computed once per start or Resync, and the scenario again 150 ms after the last change of a
// slider or check box. Nothing in a session writes to the application state.
//
// Comparisons use common random numbers: each start or Resync draws one seed, and every
// computation until the next Resync restarts the process-wide random stream from it, so the
// baseline and every scenario see the same sampled market paths and differ only by the plan.
//
// Everything runs on the event-loop thread. A change that arrives while a recomputation runs
// (a chart render may let the event loop run) is folded into exactly one further recomputation.
class ScenarioController : public QObject {
    Q_OBJECT
public:
    // Sessions read the household from `state`, which outlives the controller; their control
    // window belongs to `main_window`.
    ScenarioController(QWidget* main_window, const ApplicationState& state);
    ~ScenarioController() override;
    ScenarioController(const ScenarioController&) = delete;
    ScenarioController& operator=(const ScenarioController&) = delete;

    // The Results menu entry: raises the control window of the running session, or starts one.
    void start_or_focus();
    // Takes the household again: new snapshots, a new slider panel at its starting values, a
    // new baseline and scenario.
    void resync();
    // Ends the session, once: closes the three windows and announces the end.
    void _stop_session();
    // A mode box entry was chosen: redraws both windows from the cached results. Labels that
    // are not modes are ignored.
    void _on_mode_changed(const QString& label);
    // A watched value changed: (re)starts the 150 ms delay of the next recomputation.
    void schedule_update();
    // Recomputes the scenario and redraws both windows.
    void run_and_redraw();
    // The main window switched the second person on or off: a running session takes the
    // household again, since its snapshots hold the other set of persons.
    void _on_second_person_changed();

    // The left and right panels of a mode; any unknown mode shows those of "scenario_view".
    static std::array<ScenarioPanel, 2> _resolve_panels_for_mode(std::string_view mode);

    bool session_active() const { return session_active_; }
    const std::string& mode() const { return mode_; }
    QWidget* window() const { return window_; }
    ChartWindow* income_fig() const { return income_fig_; }
    ChartWindow* portfolio_fig() const { return portfolio_fig_; }
    QCustomPlot* income_ax() const { return income_ax_; }
    QCustomPlot* portfolio_ax() const { return portfolio_ax_; }
    ScenarioSlidersFrame* sliders_frame() const { return sliders_frame_; }
    const ScenarioSnapshotSet* snapshots() const { return snapshots_ ? &*snapshots_ : nullptr; }
    const ScenarioResultBundle* baseline_results() const { return baseline_results_.get(); }
    const ScenarioResultBundle* scenario_results() const { return scenario_results_.get(); }
    int debounce_ms() const { return _debounce_ms; }
    bool has_pending_update() const { return update_timer_.isActive(); }
    bool is_redrawing() const { return _is_redrawing; }
    std::uint64_t session_seed() const { return session_seed_; }

    // Runs the scheduled update now instead of when its delay ends (nothing when none is
    // scheduled): tests and measurements take the delay out this way.
    void fire_pending_update();
    // Called after each scenario computation, before the panels are drawn.
    void set_after_scenario_computed(std::function<void()> hook) {
        after_scenario_computed_ = std::move(hook);
    }

    static constexpr int CHART_WIDTH = 850;
    static constexpr int CHART_HEIGHT = 600;
    static constexpr int CHART_TOP = 20;
    static constexpr int CONTROL_WIDTH = 1060;
    static constexpr int CONTROL_HEIGHT = 280;
    static constexpr int TITLE_BAR = 30; // room left above each window for its title bar

signals:
    // A session began: the main window greys its Results button until the session ends.
    void session_started();
    void session_ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _start_session();
    void _create_persistent_plots();
    void _position_windows();
    void _build_controls_ui();
    void _wire_live_update_traces();
    void resync_with_note(const QString& note);
    void resync_for_second_person();
    void apply_slider_values();
    std::unique_ptr<ScenarioResultBundle>
    _compute_results_from_inputs(PersonSnapshots persons, PortfolioSnapshots portfolios,
                                 ScenarioSnapshots retirement) const;
    void _compute_baseline_results();
    void _compute_scenario_results();
    void _render_panels();
    void _draw_panel(const ScenarioPanel& panel, ChartWindow* fig, QCustomPlot* ax);
    void _sync_compare_axes();
    Simulation _display_sim_config(const ScenarioResultBundle& bundle) const;
    void _cancel_pending_update();
    bool second_person_switched() const;
    // Runs a command of the explorer's own windows and timer; a failure is reported on the
    // standard error stream and in the control window, and the explorer goes on.
    void guarded(const std::function<void()>& command);
    void show_note(const QString& text, bool error);

    QWidget* main_window_;
    const ApplicationState& state_;
    bool session_active_ = false;
    QPointer<QWidget> window_;
    QPointer<QWidget> main_frame_;
    QPointer<QLabel> note_label_;
    QPointer<ChartWindow> income_fig_;
    QPointer<QCustomPlot> income_ax_;
    QPointer<ChartWindow> portfolio_fig_;
    QPointer<QCustomPlot> portfolio_ax_;
    std::optional<ScenarioSnapshotSet> snapshots_;
    QPointer<ScenarioSlidersFrame> sliders_frame_;
    std::unique_ptr<ScenarioResultBundle> baseline_results_;
    std::unique_ptr<ScenarioResultBundle> scenario_results_;
    std::uint64_t session_seed_ = 0; // drawn again at every start and Resync
    QTimer update_timer_;
    int _debounce_ms = 150;
    bool _is_redrawing = false;
    bool _needs_redraw = false;
    std::string mode_ = "scenario_view";
    QString note_text_; // the standing note of this session's controls
    bool note_is_error_ = false;
    std::function<void()> after_scenario_computed_;
};
