#pragma once

#include "gui/fileDialogs.h"
#include "sim/config/applicationState.h"
#include "sim/results/pathLedger.h"
#include "sim/results/pathOutcomes.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class LedgerView;
class QCustomPlot;
class QLabel;
class QTabWidget;
class QTableWidget;

// "Results ▾" → "Historical Windows": how the household fared in every historical start year.
// A bar chart over the start years (lasted windows by their final total assets, windows that ran
// short in red by the years they fell short), a sortable table of the windows, and the summary
// "N of M start years lasted the whole horizon" with the five worst start years. Clicking a bar
// selects its row; "Export CSV…" writes the table. The "Year by Year" tab tells the selected
// window's ledger, one row a year, with small charts of its total assets and cash flow;
// "Export Ledger…" writes it.
class HistoricalWindowsWindow : public QWidget {
    Q_OBJECT
public:
    // Works out the ledger of window k (0-based, in start-year order); it may throw.
    using LedgerSource = std::function<PathLedger(std::size_t window)>;

    HistoricalWindowsWindow(std::vector<DatedOutcome> windows, int years, const QString& value_type,
                            LedgerSource ledger_source, QWidget* parent = nullptr);

    // The window over a plan: runs it over every historical window; not yet shown.
    static HistoricalWindowsWindow* over_plan(const ApplicationState& state,
                                              QWidget* parent = nullptr);

    QCustomPlot* plot() const { return plot_; }
    QTableWidget* table() const { return table_; }
    QString summary() const;
    QString readout() const;
    // The window shown as selected in the chart and the table, if any.
    std::optional<std::size_t> selected() const { return selected_; }
    void select_window(std::size_t window);
    // Selects the window that starts in `year`; false when no window does.
    bool select_start_year(int year);
    // The dialog of "Export CSV…" and "Export Ledger…".
    void set_file_chooser(fileDialogs::FileChooser chooser);
    void export_csv();

    QTabWidget* tabs() const { return tabs_; }
    LedgerView* ledger_view() const { return ledger_view_; }
    QString ledger_title() const;

private:
    void fill_table();
    void show_ledger(std::size_t window);
    void show_window_under(const QPointF& pixel);
    void select_at(const QPointF& pixel);

    std::vector<DatedOutcome> windows_;
    fileDialogs::FileChooser file_chooser_ = fileDialogs::choose_file;
    QLabel* summary_ = nullptr;
    QCustomPlot* plot_ = nullptr;
    QLabel* readout_ = nullptr;
    QTableWidget* table_ = nullptr;
    std::optional<std::size_t> selected_;
    LedgerSource ledger_source_;
    QTabWidget* tabs_ = nullptr;
    LedgerView* ledger_view_ = nullptr;
};
