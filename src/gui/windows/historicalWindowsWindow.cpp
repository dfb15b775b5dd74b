#include "gui/windows/historicalWindowsWindow.h"

#include "charts/chartStyle.h"
#include "charts/plotWindows.h"
#include "gui/widgets/gui_utils.h"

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
    NumberItem(const QString& text, double key)
        : QTableWidgetItem(text) {
        setData(Qt::UserRole, key);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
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

// A ledger value as its column shows it.
QString ledger_cell_text(LedgerColumn::Kind kind, double value) {
    switch (kind) {
    case LedgerColumn::Kind::year:
        return QString::number(static_cast<int>(value));
    case LedgerColumn::Kind::fraction:
        return QStringLiteral("%1 %").arg(100.0 * value, 0, 'f', 1);
    case LedgerColumn::Kind::factor:
        return QString::number(value, 'f', 3);
    case LedgerColumn::Kind::money:
        break;
    }
    return chartStyle::signed_dollars(value);
}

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
        outcomes.push_back(w.outcome);
        lasted += w.outcome.failed ? 0 : 1;
    }
    QStringList worst;
    for (const std::size_t k : worst_paths(outcomes, 5)) {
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
    tabs_->addTab(make_ledger_tab(), QStringLiteral("Year by Year"));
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
}

QWidget* HistoricalWindowsWindow::make_ledger_tab() {
    auto* tab = new QWidget(tabs_);
    auto* layout = new QVBoxLayout(tab);
    auto* header = new QHBoxLayout();
    ledger_title_ = new QLabel(QStringLiteral("Select a window (a bar or a row) to see its years "
                                              "one by one."),
                               tab);
    ledger_title_->setWordWrap(true);
    export_ledger_ = new QPushButton(QStringLiteral("Export Ledger…"), tab);
    export_ledger_->setEnabled(false);
    connect(export_ledger_, &QPushButton::clicked, this, &HistoricalWindowsWindow::export_ledger);
    header->addWidget(ledger_title_, 1);
    header->addWidget(export_ledger_);
    layout->addLayout(header);

    auto* split = new QSplitter(Qt::Horizontal, tab);
    ledger_table_ = new QTableWidget(split);
    ledger_table_->setColumnCount(static_cast<int>(kLedgerColumns.size()));
    QStringList titles;
    for (const LedgerColumn& column : kLedgerColumns) {
        titles << QString::fromUtf8(column.title);
    }
    ledger_table_->setHorizontalHeaderLabels(titles);
    ledger_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ledger_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    ledger_table_->verticalHeader()->setVisible(false);
    ledger_table_->verticalHeader()->setDefaultSectionSize(ledger_table_->fontMetrics().height() +
                                                           6);
    ledger_table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    ledger_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    split->addWidget(ledger_table_);

    auto* charts = new QWidget(split);
    auto* charts_layout = new QVBoxLayout(charts);
    charts_layout->setContentsMargins(0, 0, 0, 0);
    ledger_assets_ = new QCustomPlot(charts);
    ledger_cash_flow_ = new QCustomPlot(charts);
    for (QCustomPlot* plot : {ledger_assets_, ledger_cash_flow_}) {
        plot->setMinimumSize(300, 100);
        charts_layout->addWidget(plot, 1);
    }
    split->addWidget(charts);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    return tab;
}

QString HistoricalWindowsWindow::ledger_title() const {
    return ledger_title_->text();
}

void HistoricalWindowsWindow::show_ledger(std::size_t window) {
    ledger_.reset();
    ledger_table_->setRowCount(0);
    export_ledger_->setEnabled(false);
    if (!ledger_source_) {
        ledger_title_->setText(QStringLiteral("No year-by-year ledger is available here."));
        plotWindows::draw_ledger(ledger_assets_, ledger_cash_flow_, PathLedger{});
        return;
    }
    try {
        ledger_ = ledger_source_(window);
    } catch (const std::exception& e) {
        ledger_title_->setText(QStringLiteral("The ledger could not be worked out: %1")
                                   .arg(QString::fromUtf8(e.what())));
        plotWindows::draw_ledger(ledger_assets_, ledger_cash_flow_, PathLedger{});
        return;
    }
    ledger_title_->setText(QStringLiteral("%1 — every amount in the dollars of its year; "
                                          "divide by the price index for start-year dollars.")
                               .arg(plotWindows::window_text(windows_[window])));
    ledger_table_->setRowCount(static_cast<int>(ledger_->rows.size()));
    for (std::size_t r = 0; r < ledger_->rows.size(); ++r) {
        for (std::size_t c = 0; c < kLedgerColumns.size(); ++c) {
            const LedgerColumn& column = kLedgerColumns[c];
            const std::optional<double> value = column.value(ledger_->rows[r]);
            auto* item = new QTableWidgetItem(value ? ledger_cell_text(column.kind, *value)
                                                    : QStringLiteral("—"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ledger_table_->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    export_ledger_->setEnabled(true);
    plotWindows::draw_ledger(ledger_assets_, ledger_cash_flow_, *ledger_);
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
        start->setData(Qt::UserRole + 1, static_cast<qulonglong>(k));
        table_->setItem(row, 0, start);
        table_->setItem(row, 1,
                        new NumberItem(QString::number(*w.window_end_year), *w.window_end_year));
        // Ran short earlier sorts first; lasted windows after every shortfall.
        const double outcome_key = w.outcome.failed ? *w.outcome.first_shortfall_offset
                                                    : 1e9 + w.outcome.final_total_assets;
        table_->setItem(
            row, 2,
            new NumberItem(
                w.outcome.failed
                    ? QStringLiteral("Ran short in year %1").arg(*w.outcome.first_shortfall_offset)
                    : QStringLiteral("Lasted"),
                outcome_key));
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
        table_->setItem(row, 7,
                        new NumberItem(w.total_taxes ? chartStyle::signed_dollars(*w.total_taxes)
                                                     : QStringLiteral("—"),
                                       w.total_taxes.value_or(0.0)));
    }
    table_->setSortingEnabled(true);
    table_->sortByColumn(0, Qt::AscendingOrder);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem*> items = table_->selectedItems();
        if (items.isEmpty()) {
            return;
        }
        const auto k = static_cast<std::size_t>(
            table_->item(items.front()->row(), 0)->data(Qt::UserRole + 1).toULongLong());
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

void HistoricalWindowsWindow::select_window(std::size_t window) {
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (table_->item(row, 0)->data(Qt::UserRole + 1).toULongLong() == window) {
            table_->selectRow(row);
            table_->scrollToItem(table_->item(row, 0));
            return;
        }
    }
}

void HistoricalWindowsWindow::show_window_under(const QPointF& pixel) {
    if (const auto k = plotWindows::window_at(windows_, plot_->xAxis->pixelToCoord(pixel.x()))) {
        readout_->setText(plotWindows::window_text(windows_[*k]));
    }
}

void HistoricalWindowsWindow::select_at(const QPointF& pixel) {
    if (const auto k = plotWindows::window_at(windows_, plot_->xAxis->pixelToCoord(pixel.x()))) {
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
    if (path.isEmpty()) {
        return;
    }
    if (!write_text_file(path, outcomes_csv(windows_))) {
        readout_->setText(QStringLiteral("The CSV file could not be written to %1.").arg(path));
    }
}

void HistoricalWindowsWindow::export_ledger() {
    if (!ledger_) {
        return;
    }
    const QString name = ledger_->window_start_year
                             ? QStringLiteral("ledger_%1.csv").arg(*ledger_->window_start_year)
                             : QStringLiteral("ledger.csv");
    fileDialogs::FileDialogRequest request = fileDialogs::FileDialogRequest::save(
        QStringLiteral("Export Ledger"),
        fileDialogs::standard_folder(QStandardPaths::DocumentsLocation), name,
        QStringLiteral("csv"));
    request.file_types = QStringLiteral("CSV files (*.csv)");
    const QString path = file_chooser_(this, request);
    if (path.isEmpty()) {
        return;
    }
    if (!write_text_file(path, ledger_csv(*ledger_))) {
        ledger_title_->setText(QStringLiteral("The ledger could not be written to %1.").arg(path));
    }
}
