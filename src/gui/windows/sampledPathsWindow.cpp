/*
 * Lists the sampled paths of a run in a sortable table and shows the ledger of the path picked.
 * The table model reads the window's outcomes_ directly, and a proxy sorts it by numeric keys
 * instead of the displayed text. A click in the table and the number box with its button both end
 * in a change of the current row, which calls show_ledger; that asks ledger_source_ for the path's
 * years and passes them to the LedgerView. Path indexes are 0-based in the code and 1-based on
 * screen.
 */
#include "gui/windows/sampledPathsWindow.h"

#include "charts/chartStyle.h"
#include "gui/widgets/gui_utils.h"
#include "gui/windows/ledgerView.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The paths of a run as table rows, shown as text and sorted by number (Qt::UserRole).
class PathsModel : public QAbstractTableModel {
public:
    // Keeps a reference to the outcomes but works out the ranks once, here. The vector must
    // therefore stay in place and unchanged while the model is in use, or ranks and rows would no
    // longer match.
    PathsModel(const std::vector<PathOutcome>& outcomes, int start_year, const QString& value_type,
               QObject* parent)
        : QAbstractTableModel(parent)
        , outcomes_(outcomes)
        , ranks_(final_assets_percentile_ranks(outcomes))
        , start_year_(start_year)
        , headers_({QStringLiteral("Path"), QStringLiteral("Percentile rank"),
                    QStringLiteral("Outcome"), QStringLiteral("First shortfall year"),
                    QStringLiteral("Lowest total assets (%1)").arg(value_type),
                    QStringLiteral("Lowest in"),
                    QStringLiteral("Final total assets (%1)").arg(value_type)}) {}

    int rowCount(const QModelIndex& parent) const override {
        // A valid parent asks for the children of a cell; a flat table has none, so the answer is
        // 0. columnCount follows the same rule.
        return parent.isValid() ? 0 : static_cast<int>(outcomes_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(headers_.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return headers_.value(section);
        }
        return {};
    }
    // The index must belong to this model, because its row picks the outcome before the role is
    // looked at.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto s = static_cast<std::size_t>(index.row());
        const PathOutcome& o = outcomes_[s];
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        if (role == Qt::UserRole) {
            // The proxy asks for this role when it sorts. Comparing the displayed text would put
            // path 10 before path 9.
            return sort_key(s, index.column());
        }
        if (role != Qt::DisplayRole) {
            return {};
        }
        switch (index.column()) {
        case 0:
            return QString::number(s + 1);
        case 1:
            return QString::number(ranks_[s], 'f', 1);
        case 2:
            // A failed path must have first_shortfall_offset set, as it is read here without a
            // check; sort_key and show_ledger rely on the same rule.
            return o.failed ? QStringLiteral("Ran short in year %1").arg(*o.first_shortfall_offset)
                            : QStringLiteral("Lasted");
        case 3:
            // Offsets count years from the start year: with a start in 2026, offset 7 is shown as
            // 2033.
            return o.first_shortfall_offset
                       ? QString::number(start_year_ + *o.first_shortfall_offset)
                       : QStringLiteral("—");
        case 4:
            return chartStyle::signed_dollars(o.lowest_total_assets);
        case 5:
            return QString::number(start_year_ + o.lowest_total_assets_offset);
        default:
            return chartStyle::signed_dollars(o.final_total_assets);
        }
    }

private:
    double sort_key(std::size_t s, int column) const {
        const PathOutcome& o = outcomes_[s];
        switch (column) {
        case 0:
            return static_cast<double>(s);
        case 1:
            return ranks_[s];
        case 2:
            // Ran short earlier sorts first; paths that lasted after every shortfall.
            return o.failed ? *o.first_shortfall_offset : 1e9 + o.final_total_assets;
        // Offsets are small numbers, so adding 1e9 moves the lasted paths behind them: a shortfall
        // at offset 7 has key 7, while a path that ends with 500,000 has key 1,000,500,000. Lasted
        // paths are thus ordered among themselves by final assets.
        case 3:
            // A path without a shortfall gets 1 << 30, about 1.07 billion, and so comes after the
            // real offsets in ascending order.
            return o.first_shortfall_offset.value_or(1 << 30);
        case 4:
            return o.lowest_total_assets;
        case 5:
            // The start year is the same for the whole run, so the bare offset sorts exactly as
            // the calendar year shown.
            return o.lowest_total_assets_offset;
        default:
            return o.final_total_assets;
        }
    }

    const std::vector<PathOutcome>& outcomes_;
    std::vector<double> ranks_;
    int start_year_;
    QStringList headers_;
};

} // namespace

// The outcomes are moved into the member first, and the model is then built on outcomes_; the
// parameter has been emptied by that time and must not be used in the body.
SampledPathsWindow::SampledPathsWindow(std::vector<PathOutcome> outcomes, int start_year,
                                       const QString& value_type, LedgerSource ledger_source,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window)
    , outcomes_(std::move(outcomes))
    , start_year_(start_year)
    , ledger_source_(std::move(ledger_source)) {
    setWindowTitle(QStringLiteral("Sampled Paths"));
    auto* layout = new QVBoxLayout(this);

    std::size_t lasted = 0;
    for (const PathOutcome& o : outcomes_) {
        lasted += o.failed ? 0 : 1;
    }
    summary_ = new QLabel(QStringLiteral("%1 of %2 paths lasted the whole horizon (%3 %). Select "
                                         "a path, or give its number, to see it year by year.")
                              .arg(lasted)
                              .arg(outcomes_.size())
                              .arg(success_rate(outcomes_), 0, 'f', 1),
                          this);
    summary_->setWordWrap(true);
    auto* top = new QHBoxLayout();
    top->addWidget(summary_, 1);
    top->addWidget(new QLabel(QStringLiteral("Path"), this));
    path_number_ = new QSpinBox(this);
    // The box counts from 1 as the Path column does; the button subtracts 1 to get the index
    // select_path expects.
    path_number_->setRange(1, static_cast<int>(outcomes_.size()));
    top->addWidget(path_number_);
    auto* show = new QPushButton(QStringLiteral("Show"), this);
    connect(show, &QPushButton::clicked, this,
            [this] { select_path(static_cast<std::size_t>(path_number_->value() - 1)); });
    top->addWidget(show);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* model = new PathsModel(outcomes_, start_year_, value_type, this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model);
    sorted_->setSortRole(Qt::UserRole);
    table_ = new QTableView(splitter);
    table_->setModel(sorted_);
    table_->setSortingEnabled(true);
    // Gives a known first order, by path number, before the user clicks a heading.
    table_->sortByColumn(0, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The selection model is created by setModel, so this connection has to come after it.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    // Once the table is sorted, a row's position no longer tells its path, so the
                    // index is mapped back to the source model, where row and path index agree.
                    show_ledger(static_cast<std::size_t>(sorted_->mapToSource(current).row()));
                }
            });
    splitter->addWidget(table_);
    ledger_view_ = new LedgerView(splitter);
    ledger_view_->show_message(QStringLiteral("Select a path to see its years one by one."));
    splitter->addWidget(ledger_view_);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);
    gui_utils::fit_to_screen(this, QSize(1400, 900));
    gui_utils::close_on_escape(this);
}

QString SampledPathsWindow::summary() const {
    return summary_->text();
}

// Takes the index in path order and finds where the sort has put it. Setting the current index
// emits currentRowChanged, which loads the ledger; choosing the row that is already current emits
// nothing, and the ledger stays as it is.
void SampledPathsWindow::select_path(std::size_t path) {
    const QModelIndex index =
        sorted_->mapFromSource(sorted_->sourceModel()->index(static_cast<int>(path), 0));
    table_->setCurrentIndex(index);
    table_->scrollTo(index);
}

void SampledPathsWindow::show_ledger(std::size_t path) {
    // Set before the ledger is worked out, so the box names the chosen path even if that fails. No
    // slot listens to the box's value, so this does not select again.
    path_number_->setValue(static_cast<int>(path) + 1);
    PathLedger ledger;
    try {
        ledger = ledger_source_(path);
    } catch (const std::exception& e) {
        // The message takes the place of the previous path's ledger, which would otherwise stay on
        // view beside a different selected row.
        ledger_view_->show_message(QStringLiteral("The ledger could not be worked out: %1")
                                       .arg(QString::fromUtf8(e.what())));
        return;
    }
    const PathOutcome& o = outcomes_[path];
    const QString outcome =
        o.failed ? QStringLiteral("ran short in %1").arg(start_year_ + *o.first_shortfall_offset)
                 : QStringLiteral("lasted");
    ledger_view_->show_ledger(std::move(ledger),
                              QStringLiteral("Path %1: %2; at the end %3 — every amount in the "
                                             "dollars of its year; divide by the price index for "
                                             "start-year dollars.")
                                  .arg(path + 1)
                                  .arg(outcome)
                                  .arg(chartStyle::signed_dollars(o.final_total_assets)),
                              QStringLiteral("ledger_path_%1.csv").arg(path + 1));
}
