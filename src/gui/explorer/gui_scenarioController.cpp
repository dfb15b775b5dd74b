/*
 * Runs an interactive session that compares a household's original plan with one changed by
 * sliders, in two chart windows and a control window. A resync takes new snapshots and a new seed,
 * rebuilds the controls and computes the original; run_and_redraw() then computes the scenario and
 * draws both panels. Slider changes reach it through a restarting timer, while a mode change only
 * redraws the cached results. session_active_ gates this work, and closing one of the three
 * windows ends the session. Commands started by signals go through guarded(), which turns
 * exceptions into a note.
 */
#include "gui/explorer/gui_scenarioController.h"

#include "charts/chartArrangement.h"
#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "charts/chartWindow.h"
#include "charts/plotPortfolioProjection.h"
#include "charts/plotYearlyIncome.h"
#include "gui/explorer/gui_scenarioSliders.h"
#include "gui/widgets/gui_utils.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "utils/randomStream.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <utility>

namespace {

constexpr double FIGURE_WIDTH_INCHES = 8.0;
constexpr double FIGURE_HEIGHT_INCHES = 5.0;
constexpr double ROLE_LABEL_POINTS = 10.0;

const char* const BASELINE = "baseline";
const char* const SCENARIO = "scenario";
const char* const CASHFLOW = "cashflow";
const char* const PORTFOLIO = "portfolio";

// Empties a window's contents that may still be sending the signal being handled (the Resync
// button): they go once the event loop is done with them, and tell the controller nothing more.
void retire_widget(QWidget* widget, QObject* listener) {
    if (widget == nullptr) {
        return;
    }
    QObject::disconnect(widget, nullptr, listener, nullptr);
    // Disconnecting a widget does not cover its children, so each descendant is cut off
    // separately; findChildren() searches the whole tree.
    for (QObject* child : widget->findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, listener, nullptr);
    }
    widget->hide();
    // Without a parent the widget is no longer found or deleted through its old window, so the
    // deferred deletion alone frees it.
    widget->setParent(nullptr);
    widget->deleteLater();
}

void draw_panel_role_label(QCustomPlot* ax, const QString& role) {
    auto* label = new chartCanvas::RoundedTextItem(ax);
    label->setObjectName(QStringLiteral("panel_role_label"));
    label->setLayer(QString::fromLatin1(chartCanvas::LAYER_LABELS));
    label->setClipToAxisRect(false);
    label->setText(role);
    label->setFont(chartStyle::chart_font(ROLE_LABEL_POINTS, true));
    label->setColor(Qt::black);
    // The padding is a fifth of the font size, 2 points for the 10-point label, rounded because
    // QMargins holds whole pixels.
    const int pad =
        static_cast<int>(std::lround(chartStyle::points_to_pixels(0.2 * ROLE_LABEL_POINTS)));
    label->setPadding(QMargins(pad, pad, pad, pad));
    label->setBrush(chartStyle::named_color("white", 0.75));
    label->setPen(Qt::NoPen);
    label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
    chartCanvas::place_at_fraction(label->position, 0.5, 0.985);
    // The floating boxes (legend, dashboard) keep clear of it.
    chartArrangement::add_fixed(ax, [ax, label = QPointer<QCPItemText>(label)] {
        const QCPItemText* item = label.data();
        if (item == nullptr) {
            return std::vector<chartPlacement::Rect>{};
        }
        const QRectF area(ax->axisRect()->rect());
        const QRectF box =
            QRectF(item->topLeft->pixelPosition(), item->bottomRight->pixelPosition()).normalized();
        const auto x = [&area](double pixel) { return (pixel - area.left()) / area.width(); };
        // Pixels grow downwards but the fractions grow upwards, so y is measured from the bottom
        // edge. In an area 400 pixels high that ends at pixel 420, pixel 40 becomes 380 / 400 =
        // 0.95.
        const auto y = [&area](double pixel) { return (area.bottom() - pixel) / area.height(); };
        return std::vector<chartPlacement::Rect>{
            {x(box.left()), y(box.bottom()), x(box.right()), y(box.top())}};
    });
}

} // namespace

// The first panel goes to the left chart window and the second to the right one. A mode that is
// neither comparison falls through to the scenario's cashflow beside its portfolio.
std::array<ScenarioPanel, 2> ScenarioController::_resolve_panels_for_mode(std::string_view mode) {
    if (mode == "cashflow_compare") {
        return {{{CASHFLOW, BASELINE}, {CASHFLOW, SCENARIO}}};
    }
    if (mode == "portfolio_compare") {
        return {{{PORTFOLIO, BASELINE}, {PORTFOLIO, SCENARIO}}};
    }
    return {{{CASHFLOW, SCENARIO}, {PORTFOLIO, SCENARIO}}};
}

QString panel_role_label(const ScenarioPanel& panel, std::string_view mode) {
    if (panel.result_source == BASELINE) {
        return QStringLiteral("Original");
    }
    return mode == "cashflow_compare" || mode == "portfolio_compare" ? QStringLiteral("Changed")
                                                                     : QStringLiteral("Scenario");
}

// The role comes first, so "cashflow_compare" gives "Original Cashflow" on the left and "Changed
// Cashflow" on the right.
QString panel_window_title(const ScenarioPanel& panel, std::string_view mode) {
    const QString family =
        panel.plot_family == CASHFLOW ? QStringLiteral("Cashflow") : QStringLiteral("Portfolio");
    return panel_role_label(panel, mode) + QLatin1Char(' ') + family;
}

ScenarioController::ScenarioController(QWidget* main_window, const ApplicationState& state)
    : main_window_(main_window)
    , state_(state) {
    // Starting a running timer begins its delay again, so a burst of slider moves ends in one
    // recomputation.
    update_timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the delay counts from the last change in full.
    update_timer_.setTimerType(Qt::PreciseTimer);
    update_timer_.setInterval(_debounce_ms);
    connect(&update_timer_, &QTimer::timeout, this,
            [this] { guarded([this] { run_and_redraw(); }); });
}

ScenarioController::~ScenarioController() {
    // The main window is going: close what the session opened without touching the window.
    update_timer_.stop();
    // With the flag down, _stop_session() and run_and_redraw() return at once if something still
    // reaches them during the deletions.
    session_active_ = false;
    // The chart windows are created without a parent, so the controller deletes them itself. A
    // pointer whose window is already gone reads null, and deleting null does nothing.
    delete income_fig_.data();
    delete portfolio_fig_.data();
    delete window_.data();
}

// There is one session at a time: asking again brings the control window forward and keeps its
// sliders, seed and results.
void ScenarioController::start_or_focus() {
    if (session_active_ && window_) {
        window_->raise();
        window_->activateWindow();
        window_->setFocus();
        return;
    }
    _start_session();
}

void ScenarioController::_start_session() {
    if (session_active_) {
        return;
    }
    // Must be set before resync() below, which does nothing unless the session is active and the
    // control window exists.
    session_active_ = true;
    emit session_started();

    window_ = new QWidget(main_window_, Qt::Window);
    window_->setObjectName(QStringLiteral("scenario_dashboard"));
    window_->setWindowTitle(QStringLiteral("Scenario Dashboard"));
    window_->installEventFilter(this);
    auto* cell = new QGridLayout(window_);
    cell->setContentsMargins(0, 0, 0, 0);
    cell->setRowStretch(0, 1);
    cell->setColumnStretch(0, 1);

    // Comes after window_ is created, because _position_windows() places all three windows, and
    // before resync(), because run_and_redraw() computes nothing while a plot is missing.
    _create_persistent_plots();
    window_->show();
    resync();
}

void ScenarioController::_create_persistent_plots() {
    const QSize figure = chartStyle::figure_size(FIGURE_WIDTH_INCHES, FIGURE_HEIGHT_INCHES);
    const auto make_window = [this, figure](const char* name) {
        auto plot = std::make_unique<QCustomPlot>();
        chartCanvas::set_canvas_size(plot.get(), figure);
        auto* fig = new ChartWindow(std::move(plot), figure, QStringLiteral("Scenario Explorer"));
        fig->setObjectName(QString::fromLatin1(name));
        fig->installEventFilter(this);
        return fig;
    };
    ChartWindow* left = make_window("scenario_left_chart");
    ChartWindow* right = make_window("scenario_right_chart");
    // The income and portfolio members stand for the left and right window, whatever the mode
    // draws in them: in "portfolio_compare" the left one shows the original portfolio. The plot
    // pointers only refer to plots that were handed to the windows.
    income_fig_ = left;
    income_ax_ = left->plot();
    portfolio_fig_ = right;
    portfolio_ax_ = right->plot();
    _position_windows();
    left->show();
    right->show();
}

// Puts the charts side by side and the controls centred below them. The rectangles are meant for
// setGeometry(), which leaves out the window frame, so the height of a title bar is kept free
// above each row. On a narrow screen the charts shrink: a width of 1000 allows each at most (1000
// - 4) / 2 = 498 pixels.
ExplorerLayout explorer_window_layout(const QRect& available, int title_bar) {
    using C = ScenarioController;
    constexpr int gap = 4;
    const int chart_width = std::min(C::CHART_WIDTH, (available.width() - gap) / 2);
    const int control_width = std::min(C::CONTROL_WIDTH, available.width());
    // The controls keep their height; the charts give up theirs first.
    const int control_height =
        std::min(C::CONTROL_HEIGHT, std::max(0, available.height() - 2 * title_bar - gap) / 2);
    // The charts may use what the controls left over. If the controls are capped at 300 in the
    // example above, 636 - 300 = 336 pixels remain.
    const int chart_height =
        std::min(C::CHART_HEIGHT, available.height() - 2 * title_bar - gap - control_height);
    const int top = available.top() + title_bar;
    const int charts_width = 2 * chart_width + gap;
    const int left = available.left() + (available.width() - charts_width) / 2;
    ExplorerLayout layout;
    layout.left_chart = QRect(left, top, chart_width, chart_height);
    layout.right_chart = QRect(left + chart_width + gap, top, chart_width, chart_height);
    // The second row starts below the charts, the gap and its own title bar. With two heights of
    // 318 it starts at 30 + 318 + 4 + 30 = 382 and ends at 700, the full height of the example.
    layout.controls = QRect(available.left() + (available.width() - control_width) / 2,
                            top + chart_height + gap + title_bar, control_width, control_height);
    return layout;
}

void ScenarioController::_position_windows() {
    // Without a primary screen a nominal area stands in. It is two chart widths wide, so the gap
    // of 4 makes each chart 2 pixels narrower than CHART_WIDTH.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr
                                ? screen->availableGeometry()
                                : QRect(0, 0, 2 * CHART_WIDTH,
                                        CHART_TOP + CHART_HEIGHT + CONTROL_HEIGHT + 2 * TITLE_BAR);
    const ExplorerLayout layout = explorer_window_layout(available, TITLE_BAR);
    if (income_fig_) {
        income_fig_->setGeometry(layout.left_chart);
    }
    if (portfolio_fig_) {
        portfolio_fig_->setGeometry(layout.right_chart);
    }
    if (window_) {
        window_->setGeometry(layout.controls);
    }
}

void ScenarioController::resync() {
    // The empty note also clears the text left by an earlier resync.
    resync_with_note({});
}

void ScenarioController::resync_with_note(const QString& note) {
    if (!session_active_ || !window_) {
        return;
    }
    // A waiting run is dropped because this method ends with a full run of its own.
    _cancel_pending_update();
    _needs_redraw = false;
    note_text_ = note;
    const ApplicationState& state = state_;
    snapshots_ = scenario_snapshots::_build_snapshots_from_truth(state);
    // One seed serves the original and the scenario runs until the next resync, so the panels
    // differ through the sliders and not through other random draws.
    session_seed_ = randomStream::fresh_seed();
    _build_controls_ui();
    // The original is computed from the values as the sliders hold them, so it and the first
    // scenario run start from the same inputs.
    apply_slider_values();
    // Dropped before the computation: if that throws, a later redraw finds no original and leaves
    // its panel empty instead of showing the one from before the resync.
    baseline_results_.reset();
    _compute_baseline_results();
    run_and_redraw();
}

// Replaces the contents of the control window but keeps the scroll area. It needs the new
// snapshots, from which the sliders are built, and it restores the current mode in the new combo
// box.
void ScenarioController::_build_controls_ui() {
    QWidget* window = window_.data();
    // The controls scroll in a window shorter than they are (a small screen), instead of
    // pushing the window's bottom off the screen.
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("scenario_controls_scroll"));
    if (scroll == nullptr) {
        scroll = new QScrollArea(window);
        scroll->setObjectName(QStringLiteral("scenario_controls_scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        static_cast<QGridLayout*>(window->layout())->addWidget(scroll, 0, 0);
    }
    // QScrollArea deletes its old widget at once when it is given a new one. Taking the widget out
    // first leaves the deletion to retire_widget(), which defers it.
    if (main_frame_ != nullptr && scroll->widget() == main_frame_) {
        scroll->takeWidget();
    }
    retire_widget(main_frame_, this);
    sliders_frame_ = nullptr;
    note_label_ = nullptr;

    auto* main_frame = new QWidget();
    main_frame_ = main_frame;
    main_frame->setObjectName(QStringLiteral("scenario_main_frame"));
    scroll->setWidget(main_frame);
    auto* grid = new QGridLayout(main_frame);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);
    grid->setRowStretch(0, 1);

    const ApplicationState& state = state_;
    // The wife's sliders need both the switch in the state and her copy in the snapshots.
    const bool show_wife =
        state.simulation_controls.enable_second_person && snapshots_->persons.wife.has_value();
    auto* frame = new ScenarioSlidersFrame(state, *snapshots_, show_wife, state.husband,
                                           show_wife ? &state.wife : nullptr, main_frame);
    sliders_frame_ = frame;
    grid->addWidget(frame, 0, 0);

    auto* side = new QWidget(main_frame);
    side->setObjectName(QStringLiteral("scenario_side_stack"));
    auto* stack = new QVBoxLayout(side);
    stack->setContentsMargins(0, 0, 0, 8);
    stack->setSpacing(0);
    auto* mode_label = new QLabel(QStringLiteral("Mode"), side);
    stack->addWidget(mode_label);
    stack->addSpacing(4);
    auto* mode_box = new QComboBox(side);
    mode_box->setObjectName(QStringLiteral("mode_combo"));
    mode_box->setMinimumContentsLength(20);
    mode_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    int current = 0;
    for (std::size_t i = 0; i < SCENARIO_MODE_OPTIONS.size(); ++i) {
        mode_box->addItem(QString::fromLatin1(SCENARIO_MODE_OPTIONS[i].label));
        if (mode_ == SCENARIO_MODE_OPTIONS[i].value) {
            current = static_cast<int>(i);
        }
    }
    // Done before the signal is connected, so filling the box and restoring the mode do not redraw
    // the panels in the middle of the rebuild.
    mode_box->setCurrentIndex(current);
    connect(mode_box, &QComboBox::currentTextChanged, this,
            [this](const QString& label) { guarded([this, label] { _on_mode_changed(label); }); });
    stack->addWidget(mode_box);
    stack->addSpacing(10);

    auto* annotate = new QCheckBox(QStringLiteral("Annotate Plots"), side);
    annotate->setObjectName(QStringLiteral("annotate_plots_box"));
    // Read from the frame before connecting, so building the box writes nothing back to it.
    annotate->setChecked(frame->enable_annotations());
    connect(annotate, &QCheckBox::toggled, frame, &ScenarioSlidersFrame::set_enable_annotations);
    stack->addWidget(annotate, 0, Qt::AlignRight);
    stack->addSpacing(10);
    auto* adjust =
        new QCheckBox(QStringLiteral("Adjust returns\nfor local\ninflation change"), side);
    adjust->setObjectName(QStringLiteral("adjust_returns_box"));
    adjust->setChecked(frame->adjust_hist_for_infl_delta());
    connect(adjust, &QCheckBox::toggled, frame,
            &ScenarioSlidersFrame::set_adjust_hist_for_infl_delta);
    stack->addWidget(adjust, 0, Qt::AlignRight);
    stack->addSpacing(10);

    auto* resync_button = new QPushButton(QStringLiteral("Resync"), side);
    resync_button->setObjectName(QStringLiteral("resync_button"));
    connect(resync_button, &QPushButton::clicked, this, [this] { guarded([this] { resync(); }); });
    stack->addWidget(resync_button);
    auto* stop_button = new QPushButton(QStringLiteral("Stop"), side);
    stop_button->setObjectName(QStringLiteral("stop_button"));
    connect(stop_button, &QPushButton::clicked, this,
            [this] { guarded([this] { _stop_session(); }); });
    stack->addWidget(stop_button);
    grid->addWidget(side, 0, 1, Qt::AlignTop | Qt::AlignRight);

    auto* note = new QLabel(main_frame);
    note_label_ = note;
    note->setObjectName(QStringLiteral("explorer_note"));
    note->setWordWrap(true);
    grid->addWidget(note, 1, 0, 1, 2);
    // Puts the standing note, which resync_with_note() stored before this rebuild, into the new
    // label.
    show_note({}, false);

    _wire_live_update_traces();
    main_frame->show();
}

void ScenarioController::_wire_live_update_traces() {
    // Each rebuild makes a new frame, so the connection is made again; retire_widget() has cut the
    // old frame's.
    connect(sliders_frame_.data(), &ScenarioSlidersFrame::value_written, this,
            [this] { guarded([this] { schedule_update(); }); });
}

// Without an error the text argument is ignored and the standing note is shown, or the label is
// hidden if that note is empty. The error flag is stored even when there is no label.
void ScenarioController::show_note(const QString& text, bool error) {
    note_is_error_ = error;
    QLabel* label = note_label_.data();
    if (label == nullptr) {
        return;
    }
    // An error note gives way to the standing note once a redraw succeeds.
    label->setText(error ? text : note_text_);
    label->setStyleSheet(error ? QStringLiteral("color: #a00000;") : QString());
    label->setVisible(!label->text().isEmpty());
}

// Brings snapshots_ up to the current slider values; the next computation takes its inputs from
// there. Without a frame or snapshots it does nothing.
void ScenarioController::apply_slider_values() {
    const ScenarioSlidersFrame* frame = sliders_frame_.data();
    if (frame == nullptr || !snapshots_) {
        return;
    }
    scenario_snapshots::_apply_slider_values_to_snapshots(frame->values(), state_, *snapshots_);
}

void ScenarioController::schedule_update() {
    if (!session_active_ || !window_) {
        return;
    }
    // A change during a redraw is remembered instead of starting the timer; the end of
    // run_and_redraw() then schedules one more run for it.
    if (_is_redrawing) {
        _needs_redraw = true;
        return;
    }
    update_timer_.start(_debounce_ms);
}

// Runs a waiting update now instead of after the delay. With nothing waiting it does nothing, so
// it never adds a computation.
void ScenarioController::fire_pending_update() {
    if (!update_timer_.isActive()) {
        return;
    }
    update_timer_.stop();
    guarded([this] { run_and_redraw(); });
}

void ScenarioController::_cancel_pending_update() {
    update_timer_.stop();
}

// The presence of the wife's copy records how the switch stood at the last resync. Switch on and
// no copy, or switch off and a copy, means it has changed since.
bool ScenarioController::second_person_switched() const {
    return snapshots_ &&
           state_.simulation_controls.enable_second_person != snapshots_->persons.wife.has_value();
}

void ScenarioController::run_and_redraw() {
    if (!session_active_) {
        return;
    }
    if (_is_redrawing) {
        _needs_redraw = true;
        return;
    }
    // Checked before _is_redrawing is set, because the resync calls this method again and would be
    // turned away by that flag.
    if (second_person_switched()) {
        resync_for_second_person();
        return;
    }
    _is_redrawing = true;
    // The destructor runs on a return and on an exception alike, so a failed run does not block
    // later ones. The flag is cleared before schedule_update(), which would otherwise only set
    // _needs_redraw again.
    struct FinalStep {
        ScenarioController& controller;
        ~FinalStep() {
            controller._is_redrawing = false;
            if (controller._needs_redraw) {
                controller._needs_redraw = false;
                controller.schedule_update();
            }
        }
    } final_step{*this};

    if (!income_ax_ || !portfolio_ax_) {
        return;
    }
    apply_slider_values();
    _compute_scenario_results();
    // Runs after the new results are stored and before the panels are drawn from them.
    if (after_scenario_computed_) {
        after_scenario_computed_();
    }
    _render_panels();
    // Reached only when computing and drawing did not throw, so an error from an earlier run no
    // longer applies.
    if (note_is_error_) {
        show_note({}, false);
    }
}

// Resyncs as soon as the switch changes; run_and_redraw() makes the same check in case a run comes
// first.
void ScenarioController::_on_second_person_changed() {
    if (session_active_ && second_person_switched()) {
        guarded([this] { resync_for_second_person(); });
    }
}

void ScenarioController::resync_for_second_person() {
    // The snapshots hold the other set of persons: take the household again rather than run a
    // couple without the wife's copy, or keep a wife the household no longer has.
    resync_with_note(state_.simulation_controls.enable_second_person
                         ? QStringLiteral("The second person was switched on in the main window: "
                                          "the sliders and the original were taken again from "
                                          "the household.")
                         : QStringLiteral("The second person was switched off in the main "
                                          "window: the sliders and the original were taken again "
                                          "from the household."));
}

std::unique_ptr<ScenarioResultBundle> ScenarioController::_compute_results_from_inputs(
    PersonSnapshots persons, PortfolioSnapshots portfolios, ScenarioSnapshots retirement) const {
    // The inputs are copies, so a cached result never changes with later slider moves.
    const ApplicationState& state = state_;
    RunRequest request = build_run_request(state, "portfolio_sim", retirement,
                                           RunCopies{.husband = std::move(persons.husband),
                                                     .wife = std::move(persons.wife),
                                                     .husband_portfolio = portfolios.husband,
                                                     .wife_portfolio = portfolios.wife});
    // Every computation of the session draws the same market paths.
    randomStream::NormalStream stream(session_seed_);
    // The request only points to this local stream, which lives until the run is over. A new
    // stream is made from the seed for each call, since a shared one would continue where the
    // previous run stopped.
    request.random_stream = &stream;
    RequestRun run = run_request(request);
    // The persons kept with the result are those the run returned, so the charts are drawn with
    // the household that belongs to the numbers.
    return std::make_unique<ScenarioResultBundle>(
        ScenarioResultBundle{std::move(run.result), std::move(request.sim_config),
                             std::move(run.household.husband), std::move(run.household.wife)});
}

// Makes the same call as the scenario. It becomes the original through its timing: it runs once
// per resync, and its result stays while the snapshots follow the sliders.
void ScenarioController::_compute_baseline_results() {
    baseline_results_ = _compute_results_from_inputs(snapshots_->persons, snapshots_->portfolios,
                                                     snapshots_->retirement);
}

// The assignment happens only after a successful run, so a computation that throws leaves the
// previous scenario in place for later redraws.
void ScenarioController::_compute_scenario_results() {
    scenario_results_ = _compute_results_from_inputs(snapshots_->persons, snapshots_->portfolios,
                                                     snapshots_->retirement);
}

void ScenarioController::_render_panels() {
    const std::array<ScenarioPanel, 2> panels = _resolve_panels_for_mode(mode_);
    _draw_panel(panels[0], income_fig_, income_ax_);
    _draw_panel(panels[1], portfolio_fig_, portfolio_ax_);
    // Only two charts of the same family can share axes; cashflow and portfolio keep their own
    // ranges.
    if (panels[0].plot_family == panels[1].plot_family) {
        _sync_compare_axes();
    }
}

Simulation ScenarioController::_display_sim_config(const ScenarioResultBundle& bundle) const {
    // Works on a copy, so the display options do not change the configuration cached with the
    // results.
    Simulation display = bundle.sim_config;
    const ScenarioSlidersFrame* frame = sliders_frame_.data();
    display.use_snapshot_annotations = frame != nullptr && frame->enable_annotations();
    // The dashboard follows "Annotate Plots" in every panel: the portfolio chart would draw its
    // lower-right lines whatever the box says.
    if (!display.use_snapshot_annotations) {
        display.scenario_explorer_annotations.clear();
    }
    return display;
}

void ScenarioController::_draw_panel(const ScenarioPanel& panel, ChartWindow* fig,
                                     QCustomPlot* ax) {
    if (fig == nullptr || ax == nullptr) {
        return;
    }
    // The bundle is only borrowed from the cache, and it is null when no run has produced it.
    const ScenarioResultBundle* bundle =
        panel.result_source == BASELINE ? baseline_results_.get() : scenario_results_.get();
    fig->setWindowTitle(panel_window_title(panel, mode_));
    if (bundle == nullptr) {
        // No result to show (the original failed): an empty panel, not another panel's drawing.
        chartCanvas::clear_chart(ax);
        ax->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    const Simulation display = _display_sim_config(*bundle);
    const PipelineResult& p = bundle->p;
    const Person* wife = bundle->wife ? &*bundle->wife : nullptr;
    try {
        if (panel.plot_family == CASHFLOW) {
            draw_yearly_income(ax, p.years, p.net_profit, p.net_income, p.breakdown_by_class,
                               p.taxes, p.expense_amt, bundle->husband, wife, display);
        } else {
            draw_portfolio_projection(ax, p.years_list, p.portfolio_plot_data, display,
                                      display.annotate_plots, {}, &bundle->husband, wife);
        }
        draw_panel_role_label(ax, panel_role_label(panel, mode_));
    } catch (...) {
        // Removes a half-finished drawing before passing the exception on, so the error note does
        // not stand beside a misleading chart.
        chartCanvas::clear_chart(ax);
        ax->replot(QCustomPlot::rpQueuedReplot);
        throw;
    }
    // Taken after drawing, when the ranges belong to the new contents; _sync_compare_axes()
    // repeats it after changing them.
    fig->remember_view();
    ax->replot(QCustomPlot::rpQueuedReplot);
}

void ScenarioController::_sync_compare_axes() {
    QCustomPlot* left = income_ax_.data();
    QCustomPlot* right = portfolio_ax_.data();
    if (left == nullptr || right == nullptr) {
        return;
    }
    const QCPRange left_x = left->xAxis->range();
    const QCPRange right_x = right->xAxis->range();
    const QCPRange left_y = left->yAxis->range();
    const QCPRange right_y = right->yAxis->range();
    // Each shared range runs from the lower minimum to the higher maximum, so neither chart is cut
    // off. Values of 0 to 120 on the left and -20 to 90 on the right give both -20 to 120.
    const QCPRange x(std::min(left_x.lower, right_x.lower), std::max(left_x.upper, right_x.upper));
    const QCPRange y(std::min(left_y.lower, right_y.lower), std::max(left_y.upper, right_y.upper));
    for (QCustomPlot* ax : {left, right}) {
        ax->xAxis->setRange(x);
        ax->yAxis->setRange(y);
        ax->replot(QCustomPlot::rpQueuedReplot);
    }
    for (ChartWindow* fig : {income_fig_.data(), portfolio_fig_.data()}) {
        if (fig != nullptr) {
            fig->remember_view();
        }
    }
}

void ScenarioController::_on_mode_changed(const QString& label) {
    const auto option = std::find_if(SCENARIO_MODE_OPTIONS.begin(), SCENARIO_MODE_OPTIONS.end(),
                                     [&label](const ScenarioModeOption& candidate) {
                                         return label == QLatin1String(candidate.label);
                                     });
    // A label that matches no option leaves the mode and the panels as they are.
    if (option == SCENARIO_MODE_OPTIONS.end()) {
        return;
    }
    mode_ = option->value;
    if (!session_active_) {
        return;
    }
    // A slider change still waiting for its recomputation keeps its turn: the panels show the
    // cached results now and the scenario follows the sliders when the delay ends.
    _render_panels();
}

void ScenarioController::_stop_session() {
    if (!session_active_) {
        return;
    }
    // Marked first: closing the windows below asks to end the session again.
    session_active_ = false;
    _cancel_pending_update();
    _needs_redraw = false;
    _is_redrawing = false;

    // The pointers move to locals and the members are cleared before a window closes, so code that
    // runs during the closing finds no session windows to work on.
    QPointer<ChartWindow> left = income_fig_;
    QPointer<ChartWindow> right = portfolio_fig_;
    QPointer<QWidget> control = window_;
    income_fig_ = nullptr;
    portfolio_fig_ = nullptr;
    income_ax_ = nullptr;
    portfolio_ax_ = nullptr;
    window_ = nullptr;
    main_frame_ = nullptr;
    sliders_frame_ = nullptr;
    note_label_ = nullptr;
    baseline_results_.reset();
    scenario_results_.reset();

    for (ChartWindow* fig : {left.data(), right.data()}) {
        if (fig != nullptr) {
            // Removed first, so the close() below does not come back through eventFilter().
            fig->removeEventFilter(this);
            fig->close();
        }
    }
    if (control) {
        control->removeEventFilter(this);
        control->hide();
        // Deferred because the Stop button that started this call may sit in this window and still
        // be sending its signal.
        control->deleteLater();
    }
    // Emitted last, when the members are already cleared, so a listener finds the session fully
    // ended.
    emit session_ended();
}

bool ScenarioController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close &&
        (watched == window_ || watched == income_fig_ || watched == portfolio_fig_)) {
        // The event is only observed: the base class's filter returns false, so the window goes on
        // to handle its own close.
        guarded([this] { _stop_session(); });
    }
    return QObject::eventFilter(watched, event);
}

// Runs a command that a signal or event started and keeps its std::exception from passing into
// Qt's event loop, which is not built to carry it. Other exception types are not caught. After the
// session has ended there is no label, and the message goes only to the error stream.
void ScenarioController::guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << std::endl;
        show_note(QStringLiteral("Error: ") + QString::fromUtf8(error.what()), true);
    }
}
