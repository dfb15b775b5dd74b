/*
 * Lets the user sweep one or two plan parameters into a map of cells, or solve for a single best
 * value, and shows the outcome in a plot and two labels. Both jobs take the same path: read the
 * controls, store a completion handler in on_finished_, and pass the work to start(), which runs
 * it on worker_ with a copy of the plan. The worker reports by queued calls, so widgets are
 * touched on the window's thread; finish() joins the thread and then runs the handler. One job
 * runs at a time, and replacing the plan with a different one drops the map and any running job's
 * result.
 */
#include "gui/successMap/successMapWindow.h"

#include "charts/plotSuccessMap.h"
#include "gui/widgets/gui_utils.h"
#include "sim/config/scenarioFile.h"
#include "sim/engines/withdrawalRules.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace {

// The order here is the order in the parameter boxes, and the first entry is what "Across" starts
// with. The boxes store the enum value as item data, so reordering does not change what a choice
// means.
constexpr sweep::Param kParams[] = {
    sweep::Param::withdrawal_pct,    sweep::Param::spending,    sweep::Param::stock_pct,
    sweep::Param::retirement_age,    sweep::Param::years,       sweep::Param::fund_expense_pct,
    sweep::Param::ss_age_husband,    sweep::Param::ss_age_wife, sweep::Param::conversion_amount,
    sweep::Param::conversion_bracket};

// The household's plan as a save writes it; none when a save would refuse it.
std::optional<std::string> plan_of(const ApplicationState& state) {
    try {
        return build_scenario_json(state).dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString start_message() {
    return QStringLiteral("Choose the parameters and press \"Draw Map\". Point at a cell to read "
                          "it; click it to open its portfolio chart.");
}

// A computation that ends sooner than this shows no progress bar.
constexpr int kProgressDelayMs = 300;

// The two ends and the step, in the units of the number boxes. From 2 to 6 in steps of 0.25 is 17
// values with both ends counted.
struct Range {
    double from;
    double to;
    double step;
};

// The range a parameter starts with when it is chosen.
Range default_range(sweep::Param param) {
    switch (param) {
    case sweep::Param::withdrawal_pct:
        return {2.0, 6.0, 0.25};
    case sweep::Param::spending:
        return {20000.0, 80000.0, 5000.0};
    case sweep::Param::stock_pct:
        return {0.0, 100.0, 10.0};
    case sweep::Param::retirement_age:
        return {55.0, 75.0, 1.0};
    case sweep::Param::years:
        return {20.0, 40.0, 5.0};
    case sweep::Param::fund_expense_pct:
        return {0.0, 2.0, 0.25};
    case sweep::Param::ss_age_husband:
    case sweep::Param::ss_age_wife:
        return {62.0, 70.0, 1.0};
    case sweep::Param::conversion_amount:
        return {0.0, 100000.0, 10000.0};
    case sweep::Param::conversion_bracket:
        // 12, 22 and 24 %.
        return {12.0, 24.0, 10.0};
    }
    // Reached by a value that has no case above. The switch has no default label, so a compiler
    // can warn when a new parameter is left out.
    return {0.0, 1.0, 1.0};
}

// Passes a bare pointer without a length, so the label text has to end with a null character.
QString label_of(sweep::Param param) {
    return QString::fromUtf8(sweep::param_label(param).data());
}

// The box limits what an axis can hold: values are clamped to 0 through 1e9 and rounded to two
// decimals, so a step of 0.333 becomes 0.33.
QDoubleSpinBox* number_box(QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(0.0, 1e9);
    box->setDecimals(2);
    box->setGroupSeparatorShown(true);
    box->setMinimumWidth(110);
    return box;
}

} // namespace

// Qt::Window makes this a window of its own even when it has a parent. The plan is taken by value,
// so later edits elsewhere arrive through set_state().
SuccessMapWindow::SuccessMapWindow(ApplicationState state, OpenChart open_chart, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , state_(std::move(state))
    , open_chart_(std::move(open_chart)) {
    setWindowTitle(QStringLiteral("Success Map"));
    build();
    gui_utils::fit_to_screen(this, QSize(1100, 820));
    gui_utils::close_on_escape(this);
}

// The worker uses cancel_ and posts calls to this object, so it has to end before the members go
// away; destroying a std::thread that is still joinable would also terminate the program. The flag
// is set before the join to keep the wait short. Calls still queued for the window are dropped by
// Qt when it is destroyed.
SuccessMapWindow::~SuccessMapWindow() {
    cancel_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

void SuccessMapWindow::set_state(ApplicationState state) {
    const std::optional<std::string> before = plan_of(state_);
    // Two plans that a save refuses both give nullopt and would compare equal, hence the
    // has_value() test: such plans count as different and the map is cleared. With equal plans the
    // map stays, since its cells still describe the new state.
    const bool same_plan = before.has_value() && before == plan_of(state);
    state_ = std::move(state);
    if (!same_plan) {
        clear_results();
    }
}

// Dropping on_finished_ keeps a job begun with the old plan from drawing its result over the
// cleared window. The thread is not joined here: finish() still arrives later, joins it and
// enables the buttons again, so the call at the end leaves them disabled while the job winds down.
void SuccessMapWindow::clear_results() {
    if (busy()) {
        cancel_ = true;
        on_finished_ = nullptr;
    }
    map_.reset();
    plotSuccessMap::clear(plot_);
    plot_->replot();
    answer_->clear();
    set_message(start_message());
    enable_buttons();
}

// Has to follow each change of busy() or map_, because nothing else updates the buttons. Saving
// and exporting need a map and also wait for a running job to end.
void SuccessMapWindow::enable_buttons() {
    draw_button_->setEnabled(!busy());
    solve_button_->setEnabled(!busy());
    save_button_->setEnabled(!busy() && map_.has_value());
    csv_button_->setEnabled(!busy() && map_.has_value());
}

SuccessMapWindow::AxisControls SuccessMapWindow::add_axis_row(QGridLayout* grid, int row,
                                                              const QString& title, bool optional) {
    AxisControls axis{new QComboBox(this), number_box(this), number_box(this), number_box(this)};
    if (optional) {
        // The value -1 stands for no parameter; param_of() turns any negative value into nullopt.
        // The row without this entry therefore always yields a parameter.
        axis.param->addItem(QStringLiteral("(none)"), -1);
    }
    for (const sweep::Param param : kParams) {
        axis.param->addItem(label_of(param), static_cast<int>(param));
    }
    grid->addWidget(new QLabel(title, this), row, 0);
    grid->addWidget(axis.param, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("from"), this), row, 2);
    grid->addWidget(axis.from, row, 3);
    grid->addWidget(new QLabel(QStringLiteral("to"), this), row, 4);
    grid->addWidget(axis.to, row, 5);
    grid->addWidget(new QLabel(QStringLiteral("step"), this), row, 6);
    grid->addWidget(axis.step, row, 7);
    // Connected after the items are added, because adding the first item to an empty box already
    // selects it and would raise the signal. The handler keeps its own copy of the widget
    // pointers, since x_ and y_ are assigned only after this method returns.
    connect(axis.param, &QComboBox::currentIndexChanged, this,
            [this, axis] { apply_defaults(axis); });
    return axis;
}

// Overwrites whatever range was typed for the previous parameter. With "(none)" the three boxes
// are disabled but keep their numbers.
void SuccessMapWindow::apply_defaults(const AxisControls& axis) {
    const std::optional<sweep::Param> param = param_of(axis);
    for (QDoubleSpinBox* box : {axis.from, axis.to, axis.step}) {
        box->setEnabled(param.has_value());
    }
    if (!param) {
        return;
    }
    const Range range = default_range(*param);
    axis.from->setValue(range.from);
    axis.to->setValue(range.to);
    axis.step->setValue(range.step);
}

std::optional<sweep::Param> SuccessMapWindow::param_of(const AxisControls& axis) const {
    const int value = axis.param->currentData().toInt();
    if (value < 0) {
        return std::nullopt;
    }
    return static_cast<sweep::Param>(value);
}

void SuccessMapWindow::build() {
    auto* layout = new QVBoxLayout(this);

    auto* grid = new QGridLayout();
    x_ = add_axis_row(grid, 0, QStringLiteral("Across:"), false);
    y_ = add_axis_row(grid, 1, QStringLiteral("Down:"), true);
    grid->setColumnStretch(8, 1);
    layout->addLayout(grid);

    auto* market_row = new QHBoxLayout();
    historical_ = new QRadioButton(QStringLiteral("Historical windows"), this);
    sampled_ = new QRadioButton(QStringLiteral("Sampled paths:"), this);
    historical_->setChecked(true);
    paths_ = new QSpinBox(this);
    paths_->setRange(1, 100000);
    paths_->setValue(1000);
    paths_->setGroupSeparatorShown(true);
    // Set by hand to match the initial choice: the sampled button starts unchecked, so its toggled
    // signal has not fired and the connection below acts only on later switches.
    paths_->setEnabled(false);
    connect(sampled_, &QRadioButton::toggled, paths_, &QSpinBox::setEnabled);
    target_ = new QDoubleSpinBox(this);
    target_->setRange(0.0, 100.0);
    target_->setDecimals(1);
    target_->setValue(95.0);
    target_->setSuffix(QStringLiteral(" %"));
    draw_button_ = new QPushButton(QStringLiteral("Draw Map"), this);
    connect(draw_button_, &QPushButton::clicked, this, &SuccessMapWindow::compute_map);
    market_row->addWidget(historical_);
    market_row->addWidget(sampled_);
    market_row->addWidget(paths_);
    market_row->addSpacing(24);
    market_row->addWidget(new QLabel(QStringLiteral("Target success:"), this));
    market_row->addWidget(target_);
    market_row->addStretch(1);
    market_row->addWidget(draw_button_);
    layout->addLayout(market_row);

    auto* progress_row = new QHBoxLayout();
    progress_ = new QProgressBar(this);
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel_button_, &QPushButton::clicked, this, &SuccessMapWindow::cancel);
    progress_row->addWidget(progress_, 1);
    progress_row->addWidget(cancel_button_);
    progress_->hide();
    cancel_button_->hide();
    layout->addLayout(progress_row);

    plot_ = new QCustomPlot(this);
    plot_->setMinimumSize(600, 400);
    // Without mouse tracking, move events would come only while a button is held, and pointing at
    // a cell would show nothing.
    plot_->setMouseTracking(true);
    connect(plot_, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { show_cell_under(event->position()); });
    connect(plot_, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* event) { open_cell_at(event->position()); });
    layout->addWidget(plot_, 1);

    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setText(start_message());
    layout->addWidget(message_);

    auto* solve_row = new QHBoxLayout();
    solve_for_ = new QComboBox(this);
    solve_for_->setObjectName(QStringLiteral("solve_for"));
    solve_for_->addItem(QStringLiteral("Highest spending"),
                        static_cast<int>(sweep::Target::spending));
    solve_for_->addItem(QStringLiteral("Highest withdrawal rate"),
                        static_cast<int>(sweep::Target::withdrawal_pct));
    solve_for_->addItem(QStringLiteral("Earliest retirement age"),
                        static_cast<int>(sweep::Target::retirement_age));
    solve_for_->addItem(QStringLiteral("Lowest starting savings"),
                        static_cast<int>(sweep::Target::savings));
    solve_for_->addItem(QStringLiteral("Best Social Security claiming ages"),
                        static_cast<int>(sweep::Target::ss_ages));
    solve_for_->addItem(QStringLiteral("Best Roth conversion bracket"),
                        static_cast<int>(sweep::Target::conversion_bracket));
    solve_button_ = new QPushButton(QStringLiteral("Solve"), this);
    connect(solve_button_, &QPushButton::clicked, this, &SuccessMapWindow::solve);
    answer_ = new QLabel(this);
    answer_->setWordWrap(true);
    QFont bold = answer_->font();
    bold.setBold(true);
    answer_->setFont(bold);
    solve_row->addWidget(new QLabel(QStringLiteral("Solve for:"), this));
    solve_row->addWidget(solve_for_);
    solve_row->addWidget(solve_button_);
    solve_row->addWidget(answer_, 1);
    layout->addLayout(solve_row);

    auto* buttons = new QHBoxLayout();
    save_button_ = new QPushButton(QStringLiteral("Save Image…"), this);
    csv_button_ = new QPushButton(QStringLiteral("Export CSV…"), this);
    auto* close_button = new QPushButton(QStringLiteral("Close"), this);
    connect(save_button_, &QPushButton::clicked, this, &SuccessMapWindow::save_image);
    connect(csv_button_, &QPushButton::clicked, this, &SuccessMapWindow::export_csv);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch(1);
    buttons->addWidget(save_button_);
    buttons->addWidget(csv_button_);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    // Index 0 is already selected, so this raises no signal and the defaults have to be applied
    // explicitly. For the "Down" row the index does change, from "(none)" to 3 (one extra entry,
    // then third in kParams), and the connected handler fills in 0 to 100 in steps of 10.
    x_.param->setCurrentIndex(0);
    apply_defaults(x_);
    y_.param->setCurrentIndex(y_.param->findData(static_cast<int>(sweep::Param::stock_pct)));
    enable_buttons();
}

void SuccessMapWindow::set_axes(sweep::Param x, double from, double to, double step,
                                std::optional<sweep::Param> y, double y_from, double y_to,
                                double y_step) {
    // Choosing a parameter loads its default range through the signal, so the numbers have to be
    // set after it; in the other order the defaults would replace them. The same holds for the
    // second axis, where a missing parameter selects "(none)" through -1.
    x_.param->setCurrentIndex(x_.param->findData(static_cast<int>(x)));
    x_.from->setValue(from);
    x_.to->setValue(to);
    x_.step->setValue(step);
    y_.param->setCurrentIndex(y_.param->findData(y ? static_cast<int>(*y) : -1));
    if (y) {
        y_.from->setValue(y_from);
        y_.to->setValue(y_to);
        y_.step->setValue(y_step);
    }
}

// Checking one radio button unchecks the other, as both share a parent, and the path count box
// follows the sampled button. The seed of the argument is not taken over; market() supplies its
// own.
void SuccessMapWindow::set_market(const sweep::Market& market) {
    (market.historical ? historical_ : sampled_)->setChecked(true);
    paths_->setValue(market.paths);
}

// The seed is a constant, so repeated sampled runs are asked for with the same seed, and
// open_cell_at() passes that seed on with the chart of a cell.
sweep::Market SuccessMapWindow::market() const {
    return sweep::Market{
        .historical = historical_->isChecked(), .paths = paths_->value(), .seed = 1};
}

QString SuccessMapWindow::message() const {
    return message_->text();
}

QString SuccessMapWindow::answer() const {
    return answer_->text();
}

void SuccessMapWindow::set_message(const QString& text, bool error) {
    message_->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
    message_->setText(text);
}

// Callers have to check busy() and set on_finished_ first. Assigning to worker_ while it still
// holds a joinable thread would terminate the program. Because finish() is queued, it cannot run
// before the caller has returned to the event loop, so a "Computing" text set after this call is
// not written over the result.
void SuccessMapWindow::start(std::function<void()> work) {
    cancel_ = false;
    // Ties the delayed progress bar to its own run. If run 1 ends after 100 ms and run 2 starts at
    // 200 ms, the timer of run 1 fires at 300 ms, sees number 2 and does nothing; run 2 shows its
    // bar at 500 ms if it is still busy.
    const std::uint64_t run = ++run_number_;
    progress_->setValue(0);
    QTimer::singleShot(kProgressDelayMs, this, [this, run] {
        if (busy() && run == run_number_) {
            progress_->show();
            cancel_button_->show();
        }
    });
    worker_ = std::thread([this, work = std::move(work)] {
        work();
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
    enable_buttons();
}

// The control points at cancel_ and captures the window, both of which stay valid because the
// destructor joins the worker. The progress function may be called off the window's thread, so it
// posts the numbers and does not touch the bar itself.
sweep::Control SuccessMapWindow::worker_control() {
    sweep::Control control;
    control.cancel = &cancel_;
    control.progress = [this](std::size_t done, std::size_t total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { show_progress(done, total); }, Qt::QueuedConnection);
    };
    return control;
}

void SuccessMapWindow::finish() {
    // The join also makes everything the worker wrote visible here, so the handlers read the
    // shared result and error without a lock.
    if (worker_.joinable()) {
        worker_.join();
    }
    progress_->hide();
    cancel_button_->hide();
    if (on_finished_) {
        // Moved out and reset before the call, so a handler runs once and the results it holds are
        // released when this block ends. It is empty when clear_results() dropped the job; the
        // buttons and the signal below are still needed then.
        const std::function<void()> done = std::move(on_finished_);
        on_finished_ = nullptr;
        done();
    }
    enable_buttons();
    emit computation_ended();
}

void SuccessMapWindow::show_progress(std::size_t done, std::size_t total) {
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
}

// Checks the axes before any work begins, so a refused input leaves the old map in place and only
// changes the message. The handler and the worker share the result and error through shared
// pointers, as both outlive this call.
void SuccessMapWindow::compute_map() {
    if (busy()) {
        return;
    }
    std::optional<sweep::Axis> x;
    std::optional<sweep::Axis> y;
    try {
        // The "Across" row has no "(none)" entry, so there is always a value to dereference.
        x = sweep::make_axis(*param_of(x_), x_.from->value(), x_.to->value(), x_.step->value());
        if (const std::optional<sweep::Param> y_param = param_of(y_)) {
            if (*y_param == x->param) {
                throw std::invalid_argument("choose two different parameters");
            }
            y = sweep::make_axis(*y_param, y_.from->value(), y_.to->value(), y_.step->value());
            // The limit is on the product of both axes: 17 values across and 11 down make 187
            // cells, while 200 by 100 would be 20,000 and refused.
            if (x->values.size() * y->values.size() > sweep::kMaxCells) {
                throw std::invalid_argument("the map would have more than 10,000 cells");
            }
        }
    } catch (const std::invalid_argument& e) {
        set_message(QStringLiteral("Cannot draw this map: %1.").arg(QString::fromUtf8(e.what())),
                    true);
        return;
    }
    const sweep::Market market_now = market();
    const double target = target_->value();
    auto result = std::make_shared<std::optional<sweep::Map>>();
    auto error = std::make_shared<QString>();
    const sweep::Control control = worker_control();
    on_finished_ = [this, result, error, market_now, target] {
        if (!error->isEmpty()) {
            set_message(QStringLiteral("The map could not be computed: %1").arg(*error), true);
            return;
        }
        map_ = std::move(**result);
        // Kept with the map because the controls may be changed afterwards; opening a cell and
        // exporting have to use the market the cells were computed with.
        map_market_ = market_now;
        map_target_ = target;
        std::optional<plotSuccessMap::PlanMark> plan;
        const std::optional<double> px = sweep::current_value(state_, map_->x.param);
        const std::optional<double> py =
            map_->y ? sweep::current_value(state_, map_->y->param) : std::optional<double>();
        // The plan's own position is marked only when it has a value on every axis of the map;
        // with one axis the second value stays empty.
        if (px && (!map_->y || py)) {
            plan = plotSuccessMap::PlanMark{*px, py};
        }
        const QString where = market_now.historical
                                  ? QStringLiteral("Historical")
                                  : QStringLiteral("Sampled (%1 paths)").arg(market_now.paths);
        plotSuccessMap::draw(plot_, *map_, target, plan, where);
        set_message(map_->complete
                        ? QStringLiteral("Point at a cell to read it; click it to open its "
                                         "portfolio chart.")
                        : QStringLiteral("Cancelled: only the cells finished are shown."));
    };
    // The worker gets its own copy, so set_state() can replace state_ during the run without a
    // data race.
    const ApplicationState state = state_;
    // An exception leaving a thread function would end the program, so it is turned into text that
    // the handler shows.
    start([state, x = *x, y, market_now, control, result, error] {
        try {
            *result = sweep::run_map(state, x, y, market_now, control);
        } catch (const std::exception& e) {
            *error = QString::fromUtf8(e.what());
        }
    });
    set_message(QStringLiteral("Computing the map…"));
}

// Follows the same pattern as compute_map(), but writes to the answer label and leaves the drawn
// map alone. The target success is passed on as the percentage shown, such as 95.0.
void SuccessMapWindow::solve() {
    if (busy()) {
        return;
    }
    const auto target = static_cast<sweep::Target>(solve_for_->currentData().toInt());
    const sweep::Market market_now = market();
    const double rate = target_->value();
    auto result = std::make_shared<std::optional<sweep::Solution>>();
    auto error = std::make_shared<QString>();
    const sweep::Control control = worker_control();
    // A rule that withdraws a share of the savings scales with them: more savings, larger
    // withdrawals, the same odds. The answer then says why no amount helps.
    const std::string& mode = state_.simulation_controls.retirement_withdraw_mode;
    const QString scaled_note =
        target == sweep::Target::savings && mode != "Off" && !withdrawal_mode_uses_dollars(mode)
            ? QStringLiteral(" In the withdrawal mode \"%1\" the withdrawals are a share of the "
                             "savings and grow with them, so the amount of starting savings "
                             "hardly changes the success rate; a lower withdrawal rate, a later "
                             "retirement or another stock share does.")
                  .arg(QString::fromStdString(mode))
            : QString();
    // The note is built beforehand and captured as text, so it describes the withdrawal mode the
    // job was started with.
    on_finished_ = [this, result, error, market_now, scaled_note] {
        if (!error->isEmpty()) {
            answer_->setText(QStringLiteral("The solver failed: %1").arg(*error));
            return;
        }
        answer_->setText(QString::fromStdString(sweep::describe(**result, market_now)) +
                         scaled_note);
    };
    const ApplicationState state = state_;
    start([state, target, rate, market_now, control, result, error] {
        try {
            *result = sweep::solve(state, target, rate, market_now, control);
        } catch (const std::exception& e) {
            *error = QString::fromUtf8(e.what());
        }
    });
    answer_->setText(QStringLiteral("Solving…"));
}

// Only raises the flag; the job ends when the worker notices it. The handler stays in place,
// unlike in clear_results(), so a map cut short is still drawn with its finished cells and a
// message saying so.
void SuccessMapWindow::cancel() {
    cancel_ = true;
}

// Turns the widget pixel into axis coordinates, which is what cell_at() works in. Off the cells
// the last message stays.
void SuccessMapWindow::show_cell_under(const QPointF& pixel) {
    if (!map_) {
        return;
    }
    const double x = plot_->xAxis->pixelToCoord(pixel.x());
    const double y = plot_->yAxis->pixelToCoord(pixel.y());
    if (const std::optional<std::size_t> cell = plotSuccessMap::cell_at(*map_, x, y)) {
        set_message(plotSuccessMap::cell_text(*map_, *cell));
    }
}

void SuccessMapWindow::open_cell_at(const QPointF& pixel) {
    if (!map_ || !open_chart_) {
        return;
    }
    const double x = plot_->xAxis->pixelToCoord(pixel.x());
    const double y = plot_->yAxis->pixelToCoord(pixel.y());
    const std::optional<std::size_t> cell = plotSuccessMap::cell_at(*map_, x, y);
    if (!cell) {
        return;
    }
    const sweep::Cell& c = *map_->cells[*cell];
    // Rebuilds the plan of the cell from the current state: the second parameter first, if the map
    // has one, then the first, then the map's market. The cell's y value is read only when there
    // is a second axis.
    ApplicationState state = map_->y ? sweep::with_param(state_, map_->y->param, *c.y) : state_;
    state = sweep::run_state(sweep::with_param(state, map_->x.param, c.x), map_market_);
    // Historical windows involve no seed, so none is passed for them.
    open_chart_(state, map_market_.historical ? std::nullopt
                                              : std::optional<std::uint64_t>(map_market_.seed));
}

void SuccessMapWindow::save_image() {
    fileDialogs::FileDialogRequest request = fileDialogs::FileDialogRequest::save(
        QStringLiteral("Save Image"),
        fileDialogs::standard_folder(QStandardPaths::PicturesLocation),
        QStringLiteral("Success Map.png"), QStringLiteral("png"));
    request.file_types = QStringLiteral("PNG image (*.png)");
    const QString path = file_chooser_(this, request);
    // An empty path means no file was chosen, which is not an error and leaves the message as it
    // is.
    if (path.isEmpty()) {
        return;
    }
    if (!plot_->savePng(path)) {
        set_message(QStringLiteral("The image could not be written to %1.").arg(path), true);
    }
}

void SuccessMapWindow::export_csv() {
    if (!map_) {
        return;
    }
    fileDialogs::FileDialogRequest request = fileDialogs::FileDialogRequest::save(
        QStringLiteral("Export CSV"),
        fileDialogs::standard_folder(QStandardPaths::DocumentsLocation),
        QStringLiteral("success_map.csv"), QStringLiteral("csv"));
    request.file_types = QStringLiteral("CSV files (*.csv)");
    const QString path = file_chooser_(this, request);
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    const std::string text = sweep::map_csv(*map_, map_market_);
    // Opening for writing empties an existing file. Without the text flag the bytes go out
    // unchanged on every platform, so the count written can be compared with the size, and a short
    // write is reported like a failed open.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        set_message(QStringLiteral("The CSV file could not be written to %1.").arg(path), true);
    }
}
