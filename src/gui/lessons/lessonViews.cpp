/*
 * Turns a step's action into windows on screen. show() first closes what the previous step opened,
 * keeps a copy of the new plan, then builds a run or a window for the requested view and places it
 * in the given area. Charts from simulation runs come back through the presenter's callback, which
 * tracks and places them; the other windows are tracked as they are made, except those of the
 * explorer, which its controller owns. close_all() ends both kinds.
 */
#include "gui/lessons/lessonViews.h"

#include "charts/chartWindow.h"
#include "charts/plotSpending.h"
#include "gui/explorer/gui_scenarioController.h"
#include "gui/explorer/gui_scenarioSliders.h"
#include "gui/successMap/successMapWindow.h"
#include "gui/windows/historicalWindowsWindow.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/sweep.h"
#include "utils/randomStream.h"

#include <QCheckBox>
#include <QTabWidget>
#include <algorithm>
#include <optional>

namespace {

// The lesson's runs write no files.
ApplicationState quiet(ApplicationState state) {
    // The state is taken by value, so this changes a copy and the plan itself keeps its output
    // setting.
    state.simulation_controls.output_csv = "None";
    return state;
}

// The sampled paths the lesson's figures read: the plan's number of paths from seed 1.
RunRequest sampled_request(const ApplicationState& plan, const std::string& style) {
    // The seed is not set here: show() attaches the random stream to the finished request.
    ApplicationState state = sweep::run_state(
        plan, sweep::Market{.historical = false, .paths = plan.simulation_settings.num_sims});
    state.simulation_controls.monte_carlo_plot_style = style;
    return build_run_request(quiet(std::move(state)), "portfolio_sim");
}

// Shared setup for replaying the plan over the historical windows, with no random stream attached.
RunRequest windows_request(const ApplicationState& plan) {
    return build_run_request(quiet(sweep::run_state(plan, sweep::Market{.historical = true})),
                             "portfolio_sim");
}

// The single path of the mean returns, as the figures of the cash-flow chart read it.
RunRequest cashflow_request(const ApplicationState& plan) {
    ApplicationState state = quiet(plan);
    state.simulation_controls.subplot_mode = "fill";
    return build_run_request(state, "cashflow_sim");
}

// Maps the slider names used in lessons to the widgets of the frame. An unknown or empty name
// gives null, and open_explorer() then highlights nothing.
gui_utils::ContinuousSlider* slider_named(const ScenarioSlidersFrame& frame,
                                          const std::string& name) {
    if (name == "retirement_age") {
        return frame.husband_slider();
    }
    if (name == "inflation") {
        return frame.inflation_slider();
    }
    if (name == "fund_expense") {
        return frame.fund_expense_slider();
    }
    if (name == "market") {
        return frame.market_slider();
    }
    if (name == "withdrawal") {
        return frame.dynamic_slider();
    }
    if (name == "stocks") {
        return frame.stocks_slider();
    }
    if (name == "bonds") {
        return frame.bonds_slider();
    }
    return nullptr;
}

// The success map's controls take an axis as from, to and step.
struct AxisRange {
    sweep::Param param;
    double from;
    double to;
    double step;
};

// Takes the step from the first two values, so the axis is treated as evenly spaced: 20, 40, 60
// becomes from 20 to 60 by 20. A single value such as 50 becomes from 50 to 50, with a step of 1
// because there is no difference to take.
AxisRange axis_range(const std::string& text) {
    const sweep::Axis axis = sweep::parse_axis(text);
    const double step = axis.values.size() > 1 ? axis.values[1] - axis.values[0] : 1.0;
    return {axis.param, axis.values.front(), axis.values.back(), step};
}

} // namespace

// The callback runs during run_simulation() and reads area_ at that moment, so area_ has to be set
// before a run starts.
LessonViews::LessonViews(QWidget* owner)
    : owner_(owner)
    , presenter_(owner, [this](ChartWindow* window) {
        track(window);
        window->setGeometry(inside(area_));
    }) {}

LessonViews::~LessonViews() {
    close_all();
}

// Lowers the top edge by the height of a title bar, because setGeometry() leaves the frame out.
QRect LessonViews::inside(const QRect& area) {
    return area.adjusted(0, TITLE_BAR, 0, 0);
}

// Held as a QPointer, which turns null when the window is destroyed, so a window the user closes
// leaves no dangling pointer.
void LessonViews::track(QWidget* window) {
    windows_.emplace_back(window);
}

// Lists only what is visible now: entries whose window is gone or hidden are left out, and the
// explorer's windows are asked from its controller because they are not in windows_.
std::vector<QWidget*> LessonViews::windows() const {
    std::vector<QWidget*> open;
    const auto add = [&open](QWidget* window) {
        if (window != nullptr && window->isVisible()) {
            open.push_back(window);
        }
    };
    for (const QPointer<QWidget>& window : windows_) {
        add(window);
    }
    if (explorer_) {
        add(explorer_->income_fig());
        add(explorer_->portfolio_fig());
        add(explorer_->window());
    }
    return open;
}

void LessonViews::close_all() {
    // The explorer closes its own three windows.
    explorer_.reset();
    for (const QPointer<QWidget>& window : windows_) {
        if (window != nullptr) {
            // close() alone would leave a window without WA_DeleteOnClose in memory. deleteLater()
            // waits for the event loop, so a window is not destroyed under a handler that is still
            // running.
            window->close();
            window->deleteLater();
        }
    }
    windows_.clear();
}

// Replaces the whole view even when the action is the same as before, so each step starts from
// windows in their initial state.
void LessonViews::show(const ApplicationState& plan, const lesson::Action& action,
                       const QRect& area) {
    close_all();
    // Copied into a member because the explorer and other windows go on working after this call
    // returns.
    plan_ = std::make_unique<ApplicationState>(plan);
    area_ = area;
    using lesson::View;
    switch (action.view) {
    case View::portfolio_chart: {
        RunRequest request = sampled_request(*plan_, action.style);
        // A new stream from seed 1 each time gives the same paths whenever the step is opened. The
        // request only points to it, so it must live until run_simulation() returns.
        randomStream::NormalStream stream(1);
        request.random_stream = &stream;
        run_simulation(request, presenter_);
        break;
    }
    case View::cashflow_chart:
        run_simulation(cashflow_request(*plan_), presenter_);
        break;
    case View::real_spending: {
        const RunRequest request = windows_request(*plan_);
        // Runs the paths without the presenter, since only the spending results are wanted. The
        // window is therefore tracked and placed here.
        const PipelineResult result = run_request_paths(request);
        ChartWindow* window =
            plotSpending::open_window(result.core.spending, request.sim_config.start_year);
        track(window);
        window->setGeometry(inside(area));
        break;
    }
    case View::historical_windows: {
        auto* window = HistoricalWindowsWindow::over_plan(*plan_);
        window->setAttribute(Qt::WA_DeleteOnClose);
        historical_ = window;
        track(window);
        if (action.window) {
            window->select_start_year(*action.window);
        }
        // Tab 1 is Year by Year; any other name, or none, opens tab 0.
        window->tabs()->setCurrentIndex(action.tab == "year_by_year" ? 1 : 0);
        window->setGeometry(inside(area));
        window->show();
        break;
    }
    case View::success_map: {
        // The callback runs later, when a cell of the map is opened. Its chart goes through the
        // same presenter, so it is tracked and closes with the step.
        auto* window = new SuccessMapWindow(
            *plan_, [this](const ApplicationState& cell, std::optional<std::uint64_t> seed) {
                RunRequest request = build_run_request(quiet(cell), "portfolio_sim");
                // Declared outside the if so that the stream outlives the pointer in the request.
                // Without a seed the request keeps its own source of randomness.
                std::optional<randomStream::NormalStream> stream;
                if (seed) {
                    request.random_stream = &stream.emplace(*seed);
                }
                run_simulation(request, presenter_);
            });
        window->setAttribute(Qt::WA_DeleteOnClose);
        success_map_ = window;
        track(window);
        const AxisRange x = axis_range(action.x_axis);
        // With one axis the shorter set_axes() is used; a second axis adds its own range.
        if (action.y_axis) {
            const AxisRange y = axis_range(*action.y_axis);
            window->set_axes(x.param, x.from, x.to, x.step, y.param, y.from, y.to, y.step);
        } else {
            window->set_axes(x.param, x.from, x.to, x.step);
        }
        // As the step's figures read the map: over the historical windows.
        window->set_market(sweep::Market{.historical = true});
        window->setGeometry(inside(area));
        window->show();
        // Comes last, once axes and market are set, so the map is computed for the step's
        // settings.
        window->compute_map();
        break;
    }
    case View::explorer:
        open_explorer(action, area);
        break;
    }
}

// The windows must exist before they can be placed, so the controller is started first. Each one
// is checked for null, and a missing window does not stop the others from being placed.
void LessonViews::open_explorer(const lesson::Action& action, const QRect& area) {
    explorer_ = std::make_unique<ScenarioController>(owner_, *plan_);
    explorer_->start_or_focus();
    const ExplorerLayout layout = explorer_window_layout(area, TITLE_BAR);
    if (ChartWindow* left = explorer_->income_fig(); left != nullptr) {
        left->setGeometry(layout.left_chart);
    }
    if (ChartWindow* right = explorer_->portfolio_fig(); right != nullptr) {
        right->setGeometry(layout.right_chart);
    }
    if (QWidget* controls = explorer_->window(); controls != nullptr) {
        controls->setGeometry(layout.controls);
    }
    // Beside the panel the charts are narrow, and the slider values they would print over the
    // plots are on the sliders already.
    if (QWidget* controls = explorer_->window(); controls != nullptr) {
        if (auto* annotate = controls->findChild<QCheckBox*>(QStringLiteral("annotate_plots_box"));
            annotate != nullptr && annotate->isChecked()) {
            // Done only when the box is ticked, and followed at once by the pending update so the
            // charts do not wait for it.
            annotate->setChecked(false);
            explorer_->fire_pending_update();
        }
    }
    if (ScenarioSlidersFrame* sliders = explorer_->sliders_frame(); sliders != nullptr) {
        // The highlight is only a style, a tooltip and the keyboard focus; the slider's value is
        // left for the learner to change.
        if (auto* slider = slider_named(*sliders, action.slider); slider != nullptr) {
            slider->setObjectName(QStringLiteral("highlighted_slider"));
            slider->setStyleSheet(
                QStringLiteral("QSlider { background: #ffe9a8; border: 2px solid #d98c00; "
                               "border-radius: 4px; }"));
            slider->setToolTip(QStringLiteral("The lesson asks you to move this slider."));
            slider->setFocus();
        }
    }
}
