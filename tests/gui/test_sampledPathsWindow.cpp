/*
 * Exercises the ledger table, the window that lists sampled paths, and the chart toolbar entry
 * that opens it. The first tests hand-build paths and ledgers, so the texts they expect can be
 * worked out from the fixtures. The window receives its paths up front but asks a callback for a
 * ledger once a path is chosen, and the tests supply or record that callback. The last test runs a
 * real sampling simulation through the main window and compares a replayed ledger with the table's
 * figure for the same path.
 */
#include "charts/chartStyle.h"
#include "charts/chartWindow.h"
#include "gui/gui_init.h"
#include "gui/windows/ledgerView.h"
#include "gui/windows/sampledPathsWindow.h"
#include "guiTestSupport.h"
#include "support/applicationStateFixtures.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Four made-up paths of a run starting in 2026: two that lasted and two that ran short.
std::vector<PathOutcome> four_paths() {
    // Offsets count years from the start in 2026, so a shortfall at 12 falls in 2038 and the low
    // point at 5 in 2031. The lowest total is capped by the final one: 60,000 for the paths that
    // lasted, 0 for the two that failed.
    std::vector<PathOutcome> paths(4);
    const int shortfall[] = {0, 12, 0, 20};
    const double finals[] = {400000, 0, 90000, 0};
    for (std::size_t s = 0; s < 4; ++s) {
        paths[s].final_total_assets = finals[s];
        paths[s].lowest_total_assets = std::min(finals[s], 60000.0);
        paths[s].lowest_total_assets_offset = 5;
        if (shortfall[s] > 0) {
            paths[s].failed = true;
            paths[s].first_shortfall_offset = shortfall[s];
        }
    }
    return paths;
}

// Total assets grow with the zero-based path index, path 2 ending at 3,000, and the ledger carries
// that index so a test can tell whose ledger it got.
PathLedger one_year_ledger(std::size_t path) {
    PathLedger ledger;
    ledger.path = path;
    LedgerRow row;
    row.calendar_year = 2027;
    row.total_assets_end = 1000.0 * static_cast<double>(path + 1);
    ledger.rows.push_back(row);
    return ledger;
}

// The year of a death and the survivor's first year alone are named in their rows.
TEST(LedgerView, MarksTheYearOfADeathAndTheFirstYearAlone) {
    PathLedger ledger = one_year_ledger(0);
    LedgerRow next = ledger.rows[0];
    next.calendar_year = 2028;
    ledger.rows.push_back(next);
    next.calendar_year = 2029;
    ledger.rows.push_back(next);
    // The first entry is the husband's death year and the empty second one means no death there.
    // Three rows cover the death, the first year alone and an ordinary year that must stay
    // unmarked.
    ledger.death_year = {2027, std::nullopt};
    ledger.first_single_year = 2028;
    LedgerView view;
    view.show_ledger(ledger, QStringLiteral("Path 1"), QStringLiteral("ledger.csv"));
    EXPECT_EQ(view.table()->item(0, 0)->text(), QStringLiteral("2027 (death)"));
    // Read from column 3 because the explanation belongs to the row and not just to its year cell.
    EXPECT_EQ(view.table()->item(0, 3)->toolTip(), QStringLiteral("The husband dies this year."));
    EXPECT_EQ(view.table()->item(1, 0)->text(), QStringLiteral("2028 (alone)"));
    EXPECT_EQ(view.table()->item(2, 0)->text(), QStringLiteral("2029"));
    EXPECT_TRUE(view.table()->item(2, 0)->toolTip().isEmpty());
}

TEST(SampledPathsWindow, ClosesOnEscape) {
    SampledPathsWindow window(four_paths(), 2026, QStringLiteral("Real"), one_year_ledger);
    ASSERT_TRUE(show_active(window));
    press_escape(window);
    EXPECT_FALSE(window.isVisible());
}

TEST(SampledPathsWindow, TablesThePathsAndTellsTheChosenOne) {
    // Records the index of each replay the window asks for. Path 1 throws, to show that a failed
    // replay ends up as text in the window.
    std::vector<std::size_t> asked;
    SampledPathsWindow window(four_paths(), 2026, QStringLiteral("Real"), [&asked](std::size_t k) {
        asked.push_back(k);
        if (k == 1) {
            throw std::runtime_error("replay failed");
        }
        return one_year_ledger(k);
    });
    window.show();
    EXPECT_TRUE(window.summary().startsWith(
        QStringLiteral("2 of 4 paths lasted the whole horizon (50.0 %).")));
    // Ranked by final assets: the two at zero share 25, then 62.5 and 87.5.
    QSortFilterProxyModel* rows = window.sorted();
    // With four paths the ranks are 12.5, 37.5, 62.5 and 87.5; the two paths ending at zero share
    // the mean of the lower two, 25. Descending order therefore starts with path 1 and its
    // 400,000.
    rows->sort(1, Qt::DescendingOrder);
    const auto text = [rows](int row, int column) {
        return rows->data(rows->index(row, column)).toString();
    };
    EXPECT_EQ(text(0, 0), QStringLiteral("1"));
    EXPECT_EQ(text(0, 1), QStringLiteral("87.5"));
    EXPECT_EQ(text(1, 1), QStringLiteral("62.5"));
    EXPECT_EQ(text(3, 1), QStringLiteral("25.0"));
    // Ascending order puts the earliest shortfall first, ahead of the one in year 20 and of the
    // paths that lasted.
    rows->sort(2, Qt::AscendingOrder);
    EXPECT_EQ(text(0, 2), QStringLiteral("Ran short in year 12"));
    EXPECT_EQ(text(0, 3), QStringLiteral("2038"));
    EXPECT_EQ(text(0, 5), QStringLiteral("2031"));

    window.select_path(2);
    // Exactly one request proves that showing and sorting the window replayed nothing. The index
    // is zero-based, while the title below counts from one and says Path 3.
    EXPECT_EQ(asked, std::vector<std::size_t>{2});
    ASSERT_TRUE(window.ledger_view()->ledger().has_value());
    EXPECT_EQ(window.ledger_view()->ledger()->path, 2U);
    EXPECT_EQ(window.ledger_view()->table()->rowCount(), 1);
    EXPECT_TRUE(window.ledger_view()->title().startsWith(
        QStringLiteral("Path 3: lasted; at the end $90,000")));
    window.select_path(1);
    EXPECT_EQ(window.ledger_view()->title(),
              QStringLiteral("The ledger could not be worked out: replay failed"));
    // The row of the ledger shown before must go, or it would stand under the error message.
    EXPECT_EQ(window.ledger_view()->table()->rowCount(), 0);
}

// The chart windows shown now.
QList<ChartWindow*> chart_windows() {
    QList<ChartWindow*> windows;
    // Qt also lists hidden top-level windows, so the visibility check keeps a closed chart that
    // still exists out of the count.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* chart = qobject_cast<ChartWindow*>(widget);
            chart != nullptr && chart->isVisible()) {
            windows << chart;
        }
    }
    return windows;
}

QAction* paths_action(ChartWindow* chart) {
    for (QAction* action : chart->findChild<QToolBar*>(QStringLiteral("chartToolbar"))->actions()) {
        if (action->text() == QStringLiteral("Paths…")) {
            return action;
        }
    }
    return nullptr;
}

// A sampled portfolio chart offers its paths; a chosen path's ledger ends where that path ended
// in the run (the table's final assets, in the real dollars of the run).
TEST(SampledPathsWindow, OpensFromASampledPortfolioChart) {
    ScopedHome home;
    PortfolioSimulatorGUI main_window(test_application_state(), nullptr);
    main_window.state().mode = "Advanced";
    main_window.state().simulation_controls.subplot_mode = "monte_carlo";
    main_window.state().simulation_controls.monte_carlo_mode = "pathBasedAnnualSampling";
    main_window.state().simulation_settings.num_sims = 300;
    main_window.run_simulation_from_gui("portfolio_sim");
    QList<ChartWindow*> charts = chart_windows();
    ASSERT_EQ(charts.size(), 1);
    QAction* action = paths_action(charts.front());
    ASSERT_NE(action, nullptr);
    action->trigger();
    auto* window = charts.front()->findChild<SampledPathsWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->sorted()->rowCount(), 300);
    // The first path and one far into the run, so that a replay which matches just at index 0 does
    // not pass.
    for (const std::size_t path : {std::size_t{0}, std::size_t{277}}) {
        SCOPED_TRACE(path);
        window->select_path(path);
        ASSERT_TRUE(window->ledger_view()->ledger().has_value());
        const LedgerRow& last = window->ledger_view()->ledger()->rows.back();
        // The proxy may order rows differently from the run, so the path's source row is mapped
        // before column 6, the final assets, is read. Dividing by the price index gives real
        // dollars: 150,000 at an index of 1.5 is 100,000.
        const QModelIndex final_assets = window->sorted()->mapFromSource(
            window->sorted()->sourceModel()->index(static_cast<int>(path), 6));
        EXPECT_EQ(window->sorted()->data(final_assets).toString(),
                  chartStyle::signed_dollars(last.total_assets_end / last.price_index));
    }
    // Closed before the next run, which again expects exactly one visible chart.
    charts.front()->close();

    // The single-path chart has nothing to replay.
    main_window.state().simulation_controls.subplot_mode = "fill";
    main_window.run_simulation_from_gui("portfolio_sim");
    charts = chart_windows();
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(paths_action(charts.front()), nullptr);
    for (ChartWindow* chart : charts) {
        chart->close();
    }
}

} // namespace
