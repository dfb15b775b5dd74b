#pragma once

#include "sim/results/pathLedger.h"
#include "sim/results/pathOutcomes.h"

#include <QWidget>
#include <functional>
#include <vector>

class LedgerView;
class QLabel;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;

// "Paths…" of a sampled portfolio chart: every path of the run in a sortable table (path
// number, percentile rank of its final total assets, outcome, first shortfall year, lowest and
// final total assets), and the year-by-year ledger of the path selected or named by its number,
// worked out again on demand.
class SampledPathsWindow : public QWidget {
    Q_OBJECT
public:
    // Works out the ledger of path k (0-based); it may throw.
    using LedgerSource = std::function<PathLedger(std::size_t path)>;

    // `outcomes` in path order; the run started in calendar year `start_year`.
    SampledPathsWindow(std::vector<PathOutcome> outcomes, int start_year, const QString& value_type,
                       LedgerSource ledger_source, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    QSortFilterProxyModel* sorted() const { return sorted_; }
    LedgerView* ledger_view() const { return ledger_view_; }
    QString summary() const;
    // Selects path k (0-based) in the table and shows its ledger.
    void select_path(std::size_t path);

private:
    void show_ledger(std::size_t path);

    std::vector<PathOutcome> outcomes_;
    int start_year_;
    LedgerSource ledger_source_;
    QLabel* summary_ = nullptr;
    QSpinBox* path_number_ = nullptr;
    QTableView* table_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    LedgerView* ledger_view_ = nullptr;
};
