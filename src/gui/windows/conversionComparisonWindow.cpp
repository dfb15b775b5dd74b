/*
 * Runs a comparison of conversion settings on a worker thread and lists its rows in a table. The
 * constructor builds the widgets and then calls start(), which launches the worker. The worker
 * stores its outcome in shared boxes and queues finish() to the GUI thread, which joins the
 * worker, moves the result into comparison_ and fills the table or shows the error. Widgets are
 * touched on the GUI thread only; cancel_ is the one member the worker shares with it while
 * running.
 */
#include "gui/windows/conversionComparisonWindow.h"

#include "gui/widgets/gui_utils.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <fmt/format.h>

namespace {

// Runs that end sooner than this show no progress bar.
constexpr int kProgressDelayMs = 300;

QString dollars(double value) {
    return QStringLiteral("$") + QString::fromStdString(gui_utils::format_whole_dollars(value));
}

} // namespace

ConversionComparisonWindow::ConversionComparisonWindow(ApplicationState state, sweep::Market market,
                                                       QWidget* parent)
    : QWidget(parent, Qt::Window)
    , state_(std::move(state))
    , market_(market) {
    setObjectName(QStringLiteral("conversion_comparison"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Roth Conversions Compared"));
    build();
    gui_utils::fit_to_screen(this, QSize(900, 360));
    gui_utils::close_on_escape(this);
    start();
}

ConversionComparisonWindow::~ConversionComparisonWindow() {
    // The flag goes up before join() so that a comparison heeding it can stop early; join() blocks
    // until the worker returns. Destroying a std::thread that is still joinable ends the program,
    // and the worker reaches cancel_ through a pointer, so it has to end before the members go.
    cancel_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ConversionComparisonWindow::build() {
    auto* layout = new QVBoxLayout(this);
    const SimulationControls& controls = state_.simulation_controls;
    const bool real = controls.plot_mode == "real";
    // A heirs' rate of 0 or more is printed as a number, 22.5 giving "22.5 %"; a negative one
    // stands for the last year's federal bracket.
    auto* intro = new QLabel(
        QStringLiteral(
            "The plan run with Roth conversions off and filling each bracket every year the "
            "first person is %1 to %2. Lifetime taxes and the estate come from the summary's "
            "run (expected returns), in %3 dollars; the estate counts the pre-tax money left at "
            "the heirs' rate (%4). Success and median real spending are over %5.")
            .arg(controls.roth_conversion_from_age)
            .arg(controls.roth_conversion_to_age)
            .arg(real ? QStringLiteral("today's") : QStringLiteral("nominal"))
            .arg(controls.heirs_tax_rate_pct >= 0.0
                     ? QString::fromStdString(fmt::format("{:g} %", controls.heirs_tax_rate_pct))
                     : QStringLiteral("the last year's federal bracket"))
            .arg(market_.historical ? QStringLiteral("every historical window")
                                    : QStringLiteral("%1 sampled paths").arg(market_.paths)),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    table_ = new QTableWidget(0, 6, this);
    table_->setObjectName(QStringLiteral("conversion_table"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Conversions"), QStringLiteral("Converted"),
         QStringLiteral("Lifetime taxes"), QStringLiteral("After-tax estate"),
         QStringLiteral("Success rate"), QStringLiteral("Median real spending")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(table_, 1);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("conversion_message"));
    message_->setWordWrap(true);
    layout->addWidget(message_);

    auto* progress_row = new QHBoxLayout();
    progress_ = new QProgressBar(this);
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel_button_, &QPushButton::clicked, this, &ConversionComparisonWindow::cancel);
    progress_row->addWidget(progress_, 1);
    progress_row->addWidget(cancel_button_);
    progress_->hide();
    cancel_button_->hide();
    layout->addLayout(progress_row);
}

QString ConversionComparisonWindow::message() const {
    return message_->text();
}

void ConversionComparisonWindow::cancel() {
    // Only the flag changes here; the message and the button follow when finish() runs.
    cancel_ = true;
}

void ConversionComparisonWindow::start() {
    // The worker holds its own references to both boxes and writes them; the GUI thread reads them
    // only after the join in finish().
    result_ = std::make_shared<std::optional<conversionComparison::Comparison>>();
    error_ = std::make_shared<QString>();
    sweep::Control control;
    control.cancel = &cancel_;
    // This callback may run off the GUI thread, where widgets must not be touched, so the report
    // is queued to this object's thread.
    control.progress = [this](std::size_t done, std::size_t total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { show_progress(done, total); }, Qt::QueuedConnection);
    };
    // busy() stays true until finish() joins the worker, so a run finished after 200 ms shows no
    // bar, while one of 2 s shows it from 300 ms on.
    QTimer::singleShot(kProgressDelayMs, this, [this] {
        if (busy()) {
            progress_->show();
            cancel_button_->show();
        }
    });
    message_->setText(QStringLiteral("Running the plan four times…"));
    // State and market are captured by copy; control still points at cancel_, which stays alive
    // because the destructor joins first.
    worker_ = std::thread(
        [this, state = state_, market = market_, control, result = result_, error = error_] {
            // An exception leaving a thread's function would end the program, so its text travels
            // to finish() through the error box instead.
            try {
                *result = conversionComparison::compare(state, market, control);
            } catch (const std::exception& e) {
                *error = QString::fromUtf8(e.what());
            }
            QMetaObject::invokeMethod(
                this, [this] { finish(); }, Qt::QueuedConnection);
        });
}

void ConversionComparisonWindow::show_progress(std::size_t done, std::size_t total) {
    // A total of 0 gives the range 0 to 0, which Qt draws as a busy indicator.
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
}

void ConversionComparisonWindow::finish() {
    if (worker_.joinable()) {
        // Joining makes the worker's writes visible here and turns busy() false before
        // computation_ended is emitted.
        worker_.join();
    }
    progress_->hide();
    cancel_button_->hide();
    if (!error_->isEmpty()) {
        message_->setText(QStringLiteral("The comparison could not be computed: %1").arg(*error_));
    } else if (*result_) {
        comparison_ = std::move(**result_);
        fill_table();
        message_->setText(comparison_->complete
                              ? QStringLiteral("A conversion pays its tax now; it pays off when "
                                               "the estate or the spending rises by more.")
                              : QStringLiteral("Cancelled: only the rows finished are shown."));
    }
    emit computation_ended();
}

void ConversionComparisonWindow::fill_table() {
    table_->setRowCount(static_cast<int>(comparison_->rows.size()));
    for (std::size_t r = 0; r < comparison_->rows.size(); ++r) {
        const conversionComparison::Row& row = comparison_->rows[r];
        // The order must match the six headers set in build(). The success rate is already a
        // percentage: 87.46 becomes "87.5 %".
        const QString cells[] = {
            QString::fromStdString(conversionComparison::row_label(row)),
            dollars(row.lifetime_conversions),
            dollars(row.lifetime_taxes),
            dollars(row.estate),
            QString::fromStdString(fmt::format("{:.1f} %", row.success_rate)),
            dollars(row.median_real_spending),
        };
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            table_->setItem(static_cast<int>(r), c, item);
        }
    }
}
