#include "charts/plotWindows.h"
#include "gui/gui_init.h"
#include "gui/windows/historicalWindowsWindow.h"
#include "guiTestSupport.h"
#include "support/applicationStateFixtures.h"

#include <QApplication>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace {

// Four made-up windows of a 10-year horizon: two that lasted and two that ran short.
std::vector<DatedOutcome> four_windows() {
    std::vector<DatedOutcome> windows(4);
    const int shortfall[] = {0, 7, 0, 3};
    const double finals[] = {250000, -10, 90000, 0};
    for (std::size_t k = 0; k < 4; ++k) {
        DatedOutcome& w = windows[k];
        w.window_start_year = 1960 + static_cast<int>(k);
        w.window_end_year = 1969 + static_cast<int>(k);
        w.outcome.final_total_assets = finals[k];
        w.outcome.lowest_total_assets = std::min(finals[k], 50000.0);
        w.lowest_total_assets_year = 2030;
        if (shortfall[k] > 0) {
            w.outcome.failed = true;
            w.outcome.first_shortfall_offset = shortfall[k];
            w.first_shortfall_year = 2026 + shortfall[k];
        }
    }
    return windows;
}

TEST(HistoricalWindowsWindow, SummarisesChartsAndSortsTheWindows) {
    HistoricalWindowsWindow window(four_windows(), 10, QStringLiteral("Real"));
    window.show();
    EXPECT_EQ(window.summary(), QStringLiteral("2 of 4 start years lasted the whole horizon of 10 "
                                               "years. Worst start years: 1963, 1961, 1962, "
                                               "1960."));
    // Bars: lasted windows up by their final assets, short ones down by the years short.
    QCustomPlot* plot = window.plot();
    std::vector<QCPBars*> bars;
    for (int k = 0; k < plot->plottableCount(); ++k) {
        if (auto* b = qobject_cast<QCPBars*>(plot->plottable(k))) {
            bars.push_back(b);
        }
    }
    ASSERT_EQ(bars.size(), 2U);
    EXPECT_EQ(bars[0]->data()->size(), 2);
    EXPECT_DOUBLE_EQ(bars[0]->data()->at(1)->value, 90000.0);
    EXPECT_DOUBLE_EQ(bars[1]->data()->at(0)->key, 1961.0);
    EXPECT_DOUBLE_EQ(bars[1]->data()->at(0)->value, -3.0); // short in year 7 of 10
    EXPECT_DOUBLE_EQ(bars[1]->data()->at(1)->value, -7.0);

    // Sorting by final total assets puts the 1961 window (-$10) first.
    QTableWidget* table = window.table();
    table->sortByColumn(6, Qt::AscendingOrder);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("1961"));
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("-$10"));
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("1960"));
    table->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("Ran short in year 3"));

    // Clicking a bar selects its row and shows its story.
    plot->replot();
    const QPoint bar(static_cast<int>(plot->xAxis->coordToPixel(1962.0)),
                     static_cast<int>(plot->yAxis->coordToPixel(10000.0)));
    QTest::mouseClick(plot, Qt::LeftButton, {}, bar);
    EXPECT_EQ(window.selected(), 2U);
    EXPECT_EQ(table->selectedItems().front()->text(), QStringLiteral("1962"));
    EXPECT_EQ(window.readout(),
              QStringLiteral("1962–1971: lasted; lowest $50,000 in 2030; at the end $90,000"));
}

TEST(HistoricalWindowsWindow, OpensFromTheResultsMenuOverEveryWindow) {
    ScopedHome home;
    PortfolioSimulatorGUI main_window(test_application_state(), nullptr);
    main_window.state().mode = "Advanced";
    main_window.open_historical_windows();
    HistoricalWindowsWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<HistoricalWindowsWindow*>(widget)) {
            window = found;
        }
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->table()->rowCount(), 121);
    EXPECT_TRUE(window->summary().contains(QStringLiteral(" of 121 start years lasted")));
    window->close();
}

} // namespace
