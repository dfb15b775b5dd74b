/*
 * Shows the outcomes of many dated windows as a chart, a sortable table and a year-by-year ledger.
 * The table's selection is the hub: a click on the chart selects a row, and the selection handler
 * connected in fill_table() then marks the window in the chart, updates the readout and asks
 * ledger_source_ for the ledger. Windows are identified throughout by their index in windows_,
 * which stays fixed while the table's rows move with sorting. over_plan() supplies all of this
 * from a plan by running it in historical mode; the constructor accepts outcomes worked out
 * elsewhere.
 */
#include "gui/windows/historicalWindowsWindow.h"

#include "charts/chartStyle.h"
#include "charts/plotWindows.h"
#include "gui/widgets/gui_utils.h"
#include "gui/windows/ledgerView.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/sweep.h"
#include "utils/randomStream.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <qcustomplot.h>

namespace {

// A table cell shown as text and sorted by a number.
class NumberItem : public QTableWidgetItem {
public:
    // The key lives under Qt::UserRole, apart from the displayed text, so that operator< can
    // compare numbers.
    NumberItem(const QString& text, double key)
        : QTableWidgetItem(text) {
        setData(Qt::UserRole, key);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // The table calls this when it sorts. Compared as text, "1000" would come before "900";
    // compared by key, 900 comes first. A cell without a key reads as 0.
    bool operator<(const QTableWidgetItem& other) const override {
        return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
    }
};

const QStringList kColumns = {QStringLiteral("Start year"),
                              QStringLiteral("End year"),
                              QStringLiteral("Outcome"),
                              QStringLiteral("First shortfall year"),
                              QStringLiteral("Lowest total assets"),
                              QStringLiteral("Lowest in"),
                              QStringLiteral("Final total assets"),
                              QStringLiteral("Total taxes")};

// True only when the file opened and took every byte. An existing file is overwritten, and since
// text mode is not asked for, line ends are written just as they stand in the text.
bool write_text_file(const QString& path, const std::string& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
}

} // namespace

HistoricalWindowsWindow::HistoricalWindowsWindow(std::vector<DatedOutcome> windows, int years,
                                                 const QString& value_type,
                                                 LedgerSource ledger_source, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , windows_(std::move(windows))
    , ledger_source_(std::move(ledger_source)) {
    setWindowTitle(QStringLiteral("Historical Windows"));
    auto* layout = new QVBoxLayout(this);

    std::vector<PathOutcome> outcomes;
    std::size_t lasted = 0;
    for (const DatedOutcome& w : windows_) {
        // Copied in the order of windows_, so that an index returned by worst_paths() is valid for
        // both lists.
        outcomes.push_back(w.outcome);
        lasted += w.outcome.failed ? 0 : 1;
    }
    QStringList worst;
    for (const std::size_t k : worst_paths(outcomes, 5)) {
        // The start year is read without a test, here and in the table, so each window passed in
        // must carry one.
        worst << QString::number(*windows_[k].window_start_year);
    }
    summary_ = new QLabel(
        QStringLiteral("%1 of %2 start years lasted the whole horizon of %3 years. Worst start "
                       "years: %4.")
            .arg(lasted)
            .arg(windows_.size())
            .arg(years)
            .arg(worst.join(QStringLiteral(", "))),
        this);
    QFont bold = summary_->font();
    bold.setBold(true);
    summary_->setFont(bold);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* chart_box = new QWidget(splitter);
    auto* chart_layout = new QVBoxLayout(chart_box);
    chart_layout->setContentsMargins(0, 0, 0, 0);
    plot_ = new QCustomPlot(chart_box);
    plot_->setMinimumHeight(320);
    // Without tracking, Qt reports mouse moves only while a button is held, and the readout would
    // not follow the pointer.
    plot_->setMouseTracking(true);
    plotWindows::draw(plot_, windows_, years, value_type);
    connect(plot_, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* event) { show_window_under(event->position()); });
    connect(plot_, &QCustomPlot::mousePress, this,
            [this](QMouseEvent* event) { select_at(event->position()); });
    readout_ = new QLabel(QStringLiteral("Point at a bar to read its window; click it to select "
                                         "its row."),
                          chart_box);
    chart_layout->addWidget(plot_, 1);
    chart_layout->addWidget(readout_);
    splitter->addWidget(chart_box);

    tabs_ = new QTabWidget(splitter);
    table_ = new QTableWidget(tabs_);
    tabs_->addTab(table_, QStringLiteral("Windows"));
    ledger_view_ = new LedgerView(tabs_);
    ledger_view_->show_message(
        QStringLiteral("Select a window (a bar or a row) to see its years one by one."));
    tabs_->addTab(ledger_view_, QStringLiteral("Year by Year"));
    // Called once the chart, the readout and the ledger view exist, because the selection handler
    // it connects uses all three.
    fill_table();
    splitter->addWidget(tabs_);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout();
    auto* csv = new QPushButton(QStringLiteral("Export CSV…"), this);
    auto* close_button = new QPushButton(QStringLiteral("Close"), this);
    connect(csv, &QPushButton::clicked, this, &HistoricalWindowsWindow::export_csv);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch(1);
    buttons->addWidget(csv);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    gui_utils::fit_to_screen(this, QSize(1400, 940));
    gui_utils::close_on_escape(this);
}

void HistoricalWindowsWindow::set_file_chooser(fileDialogs::FileChooser chooser) {
    // The ledger view gets its chooser first: after the move on the next line, the parameter may
    // be empty.
    ledger_view_->set_file_chooser(chooser);
    file_chooser_ = std::move(chooser);
}

QString HistoricalWindowsWindow::ledger_title() const {
    return ledger_view_->title();
}

// The index refers to windows_, not to a table row. A missing source or an exception from it ends
// in a message in the ledger view, which replaces what was shown for the window selected before.
void HistoricalWindowsWindow::show_ledger(std::size_t window) {
    if (!ledger_source_) {
        ledger_view_->show_message(QStringLiteral("No year-by-year ledger is available here."));
        return;
    }
    PathLedger ledger;
    try {
        // The ledger is worked out on demand, on the GUI thread, each time the selection moves to
        // another window.
        ledger = ledger_source_(window);
    } catch (const std::exception& e) {
        ledger_view_->show_message(QStringLiteral("The ledger could not be worked out: %1")
                                       .arg(QString::fromUtf8(e.what())));
        return;
    }
    // The suggested file name carries the start year: a window starting in 1966 gives
    // "ledger_1966.csv".
    const QString name = QStringLiteral("ledger_%1.csv").arg(*windows_[window].window_start_year);
    ledger_view_->show_ledger(std::move(ledger),
                              QStringLiteral("%1 — every amount in the dollars of its year; divide "
                                             "by the price index for start-year dollars.")
                                  .arg(plotWindows::window_text(windows_[window])),
                              name);
}

void HistoricalWindowsWindow::fill_table() {
    table_->setColumnCount(static_cast<int>(kColumns.size()));
    table_->setHorizontalHeaderLabels(kColumns);
    table_->setRowCount(static_cast<int>(windows_.size()));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setVisible(false);
    for (std::size_t k = 0; k < windows_.size(); ++k) {
        const DatedOutcome& w = windows_[k];
        const int row = static_cast<int>(k);
        auto* start = new NumberItem(QString::number(*w.window_start_year), *w.window_start_year);
        // Sorting moves rows around, so the first cell keeps the window's index under a second
        // role; the selection handler and select_window() both read it from there.
        start->setData(Qt::UserRole + 1, static_cast<qulonglong>(k));
        table_->setItem(row, 0, start);
        table_->setItem(row, 1,
                        new NumberItem(QString::number(*w.window_end_year), *w.window_end_year));
        // Ran short earlier sorts first; lasted windows after every shortfall.
        const double outcome_key = w.outcome.failed ? *w.outcome.first_shortfall_offset
                                                    : 1e9 + w.outcome.final_total_assets;
        // With the key above, a window that ran short at offset 12 has key 12, and one that lasted
        // with 2,000,000 left has 1,002,000,000. Ascending order thus runs from the earliest
        // shortfall to the latest, then through the lasting windows from the smallest final assets
        // to the largest.
        table_->setItem(
            row, 2,
            new NumberItem(
                w.outcome.failed
                    ? QStringLiteral("Ran short in year %1").arg(*w.outcome.first_shortfall_offset)
                    : QStringLiteral("Lasted"),
                outcome_key));
        // A window without a shortfall shows a dash and gets the key 1 << 30, which is
        // 1,073,741,824, so it sorts after any calendar year.
        table_->setItem(row, 3,
                        new NumberItem(w.first_shortfall_year
                                           ? QString::number(*w.first_shortfall_year)
                                           : QStringLiteral("—"),
                                       w.first_shortfall_year.value_or(1 << 30)));
        table_->setItem(row, 4,
                        new NumberItem(chartStyle::signed_dollars(w.outcome.lowest_total_assets),
                                       w.outcome.lowest_total_assets));
        table_->setItem(row, 5,
                        new NumberItem(QString::number(w.lowest_total_assets_year),
                                       w.lowest_total_assets_year));
        table_->setItem(row, 6,
                        new NumberItem(chartStyle::signed_dollars(w.outcome.final_total_assets),
                                       w.outcome.final_total_assets));
        // Unknown taxes show a dash but sort as 0, together with windows that paid none.
        table_->setItem(row, 7,
                        new NumberItem(w.total_taxes ? chartStyle::signed_dollars(*w.total_taxes)
                                                     : QStringLiteral("—"),
                                       w.total_taxes.value_or(0.0)));
    }
    // Sorting is turned on only after the last cell is set. Were it on during the loop, setting a
    // cell in the sorted column could move its row at once, and the remaining cells of that window
    // would land in another row.
    table_->setSortingEnabled(true);
    table_->sortByColumn(0, Qt::AscendingOrder);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem*> items = table_->selectedItems();
        // An emptied selection leaves the chart mark, the readout and the ledger as they were.
        if (items.isEmpty()) {
            return;
        }
        const auto k = static_cast<std::size_t>(
            table_->item(items.front()->row(), 0)->data(Qt::UserRole + 1).toULongLong());
        // Selecting the current window again does nothing, which spares a second computation of
        // its ledger. The index is stored before the views are updated.
        if (selected_ != k) {
            selected_ = k;
            plotWindows::select(plot_, windows_, k);
            readout_->setText(plotWindows::window_text(windows_[k]));
            show_ledger(k);
        }
    });
}

QString HistoricalWindowsWindow::summary() const {
    return summary_->text();
}

QString HistoricalWindowsWindow::readout() const {
    return readout_->text();
}

// Looks for the row holding this index, since the row number depends on the current sorting.
// Selecting it fires the selection handler, which updates the other views; an index found in no
// row changes nothing.
void HistoricalWindowsWindow::select_window(std::size_t window) {
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (table_->item(row, 0)->data(Qt::UserRole + 1).toULongLong() == window) {
            table_->selectRow(row);
            table_->scrollToItem(table_->item(row, 0));
            return;
        }
    }
}

bool HistoricalWindowsWindow::select_start_year(int year) {
    for (std::size_t k = 0; k < windows_.size(); ++k) {
        // A window without a start year compares unequal to any number. If several share the year,
        // the first in windows_ is taken.
        if (windows_[k].window_start_year == year) {
            select_window(k);
            return true;
        }
    }
    return false;
}

HistoricalWindowsWindow* HistoricalWindowsWindow::over_plan(const ApplicationState& state,
                                                            QWidget* parent) {
    // The market is switched to historical in the state made for this run; the caller's state is
    // const and stays as it was.
    const RunRequest request = build_run_request(
        sweep::run_state(state, sweep::Market{.historical = true}), "portfolio_sim");
    // Runs to the end on the calling thread, before any window exists, and an exception thrown
    // here goes to the caller.
    const PipelineResult result = run_request_paths(request);
    // The ledger source captures the request by value because it is called long after this
    // function has returned. Its argument k is the index in windows_ and is used as the path
    // number, so the outcomes have to stay in path order. The window is returned unshown.
    return new HistoricalWindowsWindow(
        dated_outcomes(path_outcomes(*result.portfolio_plot_data.raw_total_assets), result.core,
                       request.sim_config.start_year),
        request.sim_config.years_to_simulate,
        request.sim_config.plot_mode == "real" ? QStringLiteral("Real") : QStringLiteral("Nominal"),
        [request](std::size_t k) {
            // Historical windows draw nothing from a stream.
            randomStream::NormalStream unused(0);
            return path_ledger(request, k, unused);
        },
        parent);
}

void HistoricalWindowsWindow::show_window_under(const QPointF& pixel) {
    // Only the horizontal position counts, so pointing above or below a bar finds its window too.
    // Where no window is found, the readout keeps its last text.
    if (const auto k = plotWindows::window_at(windows_, plot_->xAxis->pixelToCoord(pixel.x()))) {
        readout_->setText(plotWindows::window_text(windows_[*k]));
    }
}

void HistoricalWindowsWindow::select_at(const QPointF& pixel) {
    if (const auto k = plotWindows::window_at(windows_, plot_->xAxis->pixelToCoord(pixel.x()))) {
        // Going through the table keeps a click and a row selection on one path, so the two cannot
        // show different windows.
        select_window(*k);
    }
}

void HistoricalWindowsWindow::export_csv() {
    fileDialogs::FileDialogRequest request = fileDialogs::FileDialogRequest::save(
        QStringLiteral("Export CSV"),
        fileDialogs::standard_folder(QStandardPaths::DocumentsLocation),
        QStringLiteral("historical_windows.csv"), QStringLiteral("csv"));
    request.file_types = QStringLiteral("CSV files (*.csv)");
    const QString path = file_chooser_(this, request);
    // An empty path means that no file was chosen, and nothing is written.
    if (path.isEmpty()) {
        return;
    }
    // The windows are exported in their stored order, whatever the sorting of the table. A failure
    // is reported in the readout under the chart, and success leaves the readout unchanged.
    if (!write_text_file(path, outcomes_csv(windows_))) {
        readout_->setText(QStringLiteral("The CSV file could not be written to %1.").arg(path));
    }
}
