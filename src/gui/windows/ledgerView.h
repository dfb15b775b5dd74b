#pragma once

#include "gui/fileDialogs.h"
#include "sim/results/pathLedger.h"

#include <QWidget>
#include <optional>

class QCustomPlot;
class QLabel;
class QPushButton;
class QTableWidget;

// The year-by-year ledger of one path: a title line, the ledger table (one row a year, every
// column of the ledger, scrolling sideways where the columns do not fit), small charts of the
// path's total assets and cash flow beside it, and "Export Ledger…" to write it as CSV.
class LedgerView : public QWidget {
    Q_OBJECT
public:
    explicit LedgerView(QWidget* parent = nullptr);

    // Shows `ledger` under the line `title`; its CSV file is proposed as `file_name`.
    void show_ledger(PathLedger ledger, const QString& title, const QString& file_name);
    // Shows no ledger, only `text`.
    void show_message(const QString& text);

    QTableWidget* table() const { return table_; }
    QString title() const;
    QCustomPlot* assets_plot() const { return assets_; }
    QCustomPlot* cash_flow_plot() const { return cash_flow_; }
    const std::optional<PathLedger>& ledger() const { return ledger_; }

    void set_file_chooser(fileDialogs::FileChooser chooser) { file_chooser_ = std::move(chooser); }
    void export_ledger();

private:
    // Names a death and the survivor's first year alone in that year's row.
    void mark_life_events(int row, int calendar_year);
    std::optional<PathLedger> ledger_;
    QString file_name_;
    fileDialogs::FileChooser file_chooser_ = fileDialogs::choose_file;
    QLabel* title_ = nullptr;
    QPushButton* export_ = nullptr;
    QTableWidget* table_ = nullptr;
    QCustomPlot* assets_ = nullptr;
    QCustomPlot* cash_flow_ = nullptr;
};
