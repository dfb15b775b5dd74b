/*
 * Shows one path's ledger as a table beside two charts and saves it as CSV. show_ledger stores the
 * ledger first, then fills the rows, marks deaths in them and draws the charts from the stored
 * copy; show_message drops the ledger and empties the same widgets. The optional ledger_ is the
 * state they share: the export button is enabled while it holds a value, and export_ledger writes
 * from it, not from the rounded text in the table.
 */
#include "gui/windows/ledgerView.h"

#include "charts/chartStyle.h"
#include "charts/plotWindows.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace {

// A ledger value as its column shows it.
QString cell_text(LedgerColumn::Kind kind, double value) {
    // Fractions are stored as shares of one and shown in percent, so 0.221 becomes "22.1 %"; a
    // factor keeps three decimals, so 1.2184 becomes "1.218". Money leaves the switch and is
    // formatted by the last return.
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

} // namespace

// Starts without a ledger, so the export button is disabled and the table has columns but no rows.
// The headings come from kLedgerColumns in the order in which show_ledger fills the cells, which
// keeps each value under its title.
LedgerView::LedgerView(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout();
    title_ = new QLabel(this);
    title_->setWordWrap(true);
    export_ = new QPushButton(QStringLiteral("Export Ledger…"), this);
    export_->setEnabled(false);
    connect(export_, &QPushButton::clicked, this, &LedgerView::export_ledger);
    header->addWidget(title_, 1);
    header->addWidget(export_);
    layout->addLayout(header);

    auto* split = new QSplitter(Qt::Horizontal, this);
    table_ = new QTableWidget(split);
    table_->setColumnCount(static_cast<int>(kLedgerColumns.size()));
    QStringList titles;
    for (const LedgerColumn& column : kLedgerColumns) {
        titles << QString::fromUtf8(column.title);
    }
    table_->setHorizontalHeaderLabels(titles);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    split->addWidget(table_);

    auto* charts = new QWidget(split);
    auto* charts_layout = new QVBoxLayout(charts);
    charts_layout->setContentsMargins(0, 0, 0, 0);
    assets_ = new QCustomPlot(charts);
    cash_flow_ = new QCustomPlot(charts);
    for (QCustomPlot* plot : {assets_, cash_flow_}) {
        plot->setMinimumSize(300, 100);
        charts_layout->addWidget(plot, 1);
    }
    split->addWidget(charts);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
}

QString LedgerView::title() const {
    return title_->text();
}

// Clearing ledger_ and disabling the button belong together, so that no export is offered for a
// path that is no longer on screen.
void LedgerView::show_message(const QString& text) {
    ledger_.reset();
    table_->setRowCount(0);
    export_->setEnabled(false);
    title_->setText(text);
    plotWindows::draw_ledger(assets_, cash_flow_, PathLedger{});
}

// Needs ledger_ to be set and the row's items to exist, since it reads the years from the one and
// edits the other.
void LedgerView::mark_life_events(int row, int calendar_year) {
    QStringList events;
    QString mark;
    constexpr const char* names[] = {"husband", "wife"};
    for (std::size_t p = 0; p < ledger_->death_year.size(); ++p) {
        if (ledger_->death_year[p] == calendar_year) {
            events << QStringLiteral("The %1 dies this year.").arg(QLatin1String(names[p]));
            // Assigned, not appended, so two deaths in one year leave a single mark, as in "2041
            // (death)", while the tooltip names both.
            mark = QStringLiteral(" (death)");
        }
    }
    if (ledger_->first_single_year == calendar_year) {
        events << QStringLiteral("The survivor's first year alone: single filing, the survivor's "
                                 "benefit and the holdings inherited.");
        mark += QStringLiteral(" (alone)");
    }
    if (events.isEmpty()) {
        return;
    }
    QTableWidgetItem* year = table_->item(row, 0);
    year->setText(year->text() + mark);
    for (int c = 0; c < table_->columnCount(); ++c) {
        table_->item(row, c)->setToolTip(events.join(QLatin1Char(' ')));
    }
}

void LedgerView::show_ledger(PathLedger ledger, const QString& title, const QString& file_name) {
    // Stored before the rows are filled because mark_life_events reads ledger_.
    ledger_ = std::move(ledger);
    file_name_ = file_name;
    title_->setText(title);
    table_->setRowCount(static_cast<int>(ledger_->rows.size()));
    for (std::size_t r = 0; r < ledger_->rows.size(); ++r) {
        for (std::size_t c = 0; c < kLedgerColumns.size(); ++c) {
            const LedgerColumn& column = kLedgerColumns[c];
            const std::optional<double> value = column.value(ledger_->rows[r]);
            auto* item =
                new QTableWidgetItem(value ? cell_text(column.kind, *value) : QStringLiteral("—"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns the item from here on and deletes the one it replaces, so showing
            // another ledger frees the old cells.
            table_->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
        mark_life_events(static_cast<int>(r), ledger_->rows[r].calendar_year);
    }
    export_->setEnabled(true);
    plotWindows::draw_ledger(assets_, cash_flow_, *ledger_);
}

void LedgerView::export_ledger() {
    // The method is public and can be called while the button is disabled, so it checks for a
    // ledger itself.
    if (!ledger_) {
        return;
    }
    fileDialogs::FileDialogRequest request = fileDialogs::FileDialogRequest::save(
        QStringLiteral("Export Ledger"),
        fileDialogs::standard_folder(QStandardPaths::DocumentsLocation), file_name_,
        QStringLiteral("csv"));
    request.file_types = QStringLiteral("CSV files (*.csv)");
    const QString path = file_chooser_(this, request);
    // An empty path means that no file was chosen, and nothing is written.
    if (path.isEmpty()) {
        return;
    }
    const std::string text = ledger_csv(*ledger_);
    QFile file(path);
    // A failed write returns -1 and a partial one a smaller count; both differ from the size and
    // are reported in the title line. The ledger stays loaded, so the export can be tried again.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        title_->setText(QStringLiteral("The ledger could not be written to %1.").arg(path));
    }
}
