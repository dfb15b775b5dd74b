/*
 * Tests the historical windows window through its public calls, simulated input and the widgets it
 * exposes. Most checks feed it four hand-made outcomes, so the summary, bars, table order and
 * readout can be worked out by hand. Selecting a window, by a bar click or by index, also asks a
 * ledger callback for that window's yearly rows, which fill the ledger view's table and charts.
 * The last test instead opens the window from the main GUI and checks that its table and ledger
 * agree with each other.
 */
#include "charts/chartStyle.h"
#include "charts/plotWindows.h"
#include "gui/gui_init.h"
#include "gui/windows/historicalWindowsWindow.h"
#include "gui/windows/ledgerView.h"
#include "guiTestSupport.h"
#include "support/applicationStateFixtures.h"

#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace {

// Four made-up windows of a 10-year horizon: two that lasted and two that ran short.
std::vector<DatedOutcome> four_windows() {
    // Windows 0 to 3 start in 1960 to 1963. A shortfall of 0 means the window lasted; otherwise it
    // is the year within the horizon in which it ran short. The finals and taxes are chosen so
    // that sorting by either gives a different order from the start years.
    std::vector<DatedOutcome> windows(4);
    const int shortfall[] = {0, 7, 0, 3};
    const double finals[] = {250000, -10, 90000, 0};
    const double taxes[] = {12000, 3000, 8000, 500};
    for (std::size_t k = 0; k < 4; ++k) {
        DatedOutcome& w = windows[k];
        w.window_start_year = 1960 + static_cast<int>(k);
        w.window_end_year = 1969 + static_cast<int>(k);
        w.outcome.final_total_assets = finals[k];
        // Caps the low point at 50,000 and never lets it exceed the final assets: window 2 ends at
        // 90,000 and gets 50,000, while window 1 gets -10.
        w.outcome.lowest_total_assets = std::min(finals[k], 50000.0);
        w.lowest_total_assets_year = 2030;
        w.total_taxes = taxes[k];
        w.total_withdrawals = 0.0;
        if (shortfall[k] > 0) {
            w.outcome.failed = true;
            w.outcome.first_shortfall_offset = shortfall[k];
            w.first_shortfall_year = 2026 + shortfall[k];
        }
    }
    return windows;
}

TEST(HistoricalWindowsWindow, ClosesOnEscape) {
    HistoricalWindowsWindow window(four_windows(), 10, QStringLiteral("Real"), {});
    // Without this check the test could pass for nothing, since a window that was never shown is
    // also not visible after Escape.
    ASSERT_TRUE(show_active(window));
    press_escape(window);
    EXPECT_FALSE(window.isVisible());
}

TEST(HistoricalWindowsWindow, SummarisesChartsAndSortsTheWindows) {
    HistoricalWindowsWindow window(four_windows(), 10, QStringLiteral("Real"), {});
    window.show();
    // Windows that ran short come first, earliest shortfall first: 1963 (year 3), then 1961 (year
    // 7). The lasting ones follow by final assets, 1962 with 90,000 before 1960 with 250,000.
    EXPECT_EQ(window.summary(), QStringLiteral("2 of 4 start years lasted the whole horizon of 10 "
                                               "years. Worst start years: 1963, 1961, 1962, "
                                               "1960."));
    // Bars: lasted windows up by their final assets, short ones down by the years short.
    QCustomPlot* plot = window.plot();
    std::vector<QCPBars*> bars;
    for (int k = 0; k < plot->plottableCount(); ++k) {
        // The cast keeps only bar plottables, in plotting order: lasting windows first, short ones
        // second. Each series keeps its data sorted by key, so in the first one position 1 is
        // 1962, not window 1.
        if (auto* b = qobject_cast<QCPBars*>(plot->plottable(k))) {
            bars.push_back(b);
        }
    }
    ASSERT_EQ(bars.size(), 2U);
    EXPECT_EQ(bars[0]->data()->size(), 2);
    EXPECT_DOUBLE_EQ(bars[0]->data()->at(1)->value, 90000.0);
    EXPECT_DOUBLE_EQ(bars[1]->data()->at(0)->key, 1961.0);
    EXPECT_DOUBLE_EQ(bars[1]->data()->at(0)->value, -3.0); // short in year 7 of 10
    // The 1963 window fell short in year 3 of 10, so its bar reaches 3 - 10 = -7.
    EXPECT_DOUBLE_EQ(bars[1]->data()->at(1)->value, -7.0);

    // Sorting by final total assets puts the 1961 window (-$10) first.
    QTableWidget* table = window.table();
    // The order must be numeric: -10, 0, 90,000, 250,000. Compared as text, "$250,000" would come
    // before "$90,000" and 1960 would not be last.
    table->sortByColumn(6, Qt::AscendingOrder);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("1961"));
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("-$10"));
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("1960"));
    table->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("Ran short in year 3"));
    table->sortByColumn(7, Qt::DescendingOrder);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("1960"));
    EXPECT_EQ(table->item(0, 7)->text(), QStringLiteral("$12,000"));
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("1963"));

    // Clicking a bar selects its row and shows its story.
    plot->replot();
    const QPoint bar(static_cast<int>(plot->xAxis->coordToPixel(1962.0)),
                     static_cast<int>(plot->yAxis->coordToPixel(10000.0)));
    QTest::mouseClick(plot, Qt::LeftButton, {}, bar);
    // The table is still sorted by falling taxes, which puts 1962 in row 1. The selection is
    // nevertheless 2, the window's index in the input vector, so sorting must not change what an
    // index means.
    EXPECT_EQ(window.selected(), 2U);
    EXPECT_EQ(table->selectedItems().front()->text(), QStringLiteral("1962"));
    EXPECT_EQ(window.readout(),
              QStringLiteral("1962–1971: lasted; lowest $50,000 in 2030; at the end $90,000; "
                             "taxes $8,000"));
    // Without a ledger source the year-by-year tab says so.
    EXPECT_FALSE(window.ledger_view()->ledger().has_value());
    EXPECT_EQ(window.ledger_title(), QStringLiteral("No year-by-year ledger is available here."));
}

// A made-up two-year ledger of window k: a couple whose second year has 3.5 % inflation.
PathLedger made_up_ledger(std::size_t k) {
    PathLedger ledger;
    ledger.path = k;
    ledger.window_start_year = 1960 + static_cast<int>(k);
    ledger.window_end_year = 1969 + static_cast<int>(k);
    for (int y = 0; y < 2; ++y) {
        LedgerRow r;
        r.calendar_year = 2027 + y;
        r.age = 64 + y;
        r.spouse_age = y == 0 ? std::nullopt : std::optional<int>(60);
        r.equity_return = -0.1;
        r.inflation = y == 0 ? 0.0 : 0.035;
        r.price_index = y == 0 ? 1.0 : 1.035;
        r.income.ss = 20000.0;
        r.expenses = 50000.0;
        r.taxes = 1234.0;
        r.withdrawals = 31234.0;
        // Each year starts where the last one ended: 100,000 falls to 68,766 and then to 37,532.
        // The withdrawal of 31,234 is expenses plus taxes less income, 50,000 + 1,234 - 20,000.
        r.liquid_start = 100000.0 - 31234.0 * y;
        r.liquid_end = r.liquid_start - 31234.0;
        r.total_assets_start = r.liquid_start;
        r.total_assets_end = r.liquid_end;
        ledger.rows.push_back(r);
    }
    return ledger;
}

// Finds a column by key so that the checks don't depend on column order. An unknown key gives -1,
// which callers must rule out before using it as an index.
int ledger_column(const char* key) {
    for (std::size_t c = 0; c < kLedgerColumns.size(); ++c) {
        if (std::string(kLedgerColumns[c].key) == key) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

TEST(HistoricalWindowsWindow, YearByYearTellsTheSelectedWindowAndExportsIt) {
    // Records each index the callback is asked for. It is declared before the window because the
    // callback holds a reference to it.
    std::vector<std::size_t> asked;
    HistoricalWindowsWindow window(four_windows(), 10, QStringLiteral("Real"),
                                   [&asked](std::size_t k) {
                                       asked.push_back(k);
                                       if (k == 3) {
                                           throw std::runtime_error("no history for 1963");
                                       }
                                       return made_up_ledger(k);
                                   });
    window.show();
    window.select_window(1);
    // Exactly one request is expected, so showing the window must not ask for a ledger before a
    // window is selected.
    EXPECT_EQ(asked, std::vector<std::size_t>{1});
    QTableWidget* table = window.ledger_view()->table();
    ASSERT_EQ(table->rowCount(), 2);
    struct Cell {
        int row;
        const char* key;
        const char* text;
    };
    const std::vector<Cell> cells = {
        {0, "calendar_year", "2027"},    {1, "age", "65"},
        {0, "spouse_age", "—"},          {1, "spouse_age", "60"},
        {0, "equity_return", "-10.0 %"}, {1, "inflation", "3.5 %"},
        {1, "price_index", "1.035"},     {0, "income_social_security", "$20,000"},
        {1, "taxes", "$1,234"},          {1, "total_assets_end", "$37,532"},
    };
    for (const Cell& c : cells) {
        // Stops the test on an unknown key, since item() returns null for column -1 and the next
        // line would dereference it.
        ASSERT_GE(ledger_column(c.key), 0) << c.key;
        EXPECT_EQ(table->item(c.row, ledger_column(c.key))->text(), QString::fromUtf8(c.text))
            << c.key;
    }
    EXPECT_TRUE(window.ledger_title().startsWith(QStringLiteral("1961–1970: ran short in year 7")))
        << window.ledger_title().toStdString();

    // The charts: total assets from the start, nominal and in start-year dollars.
    QCustomPlot* assets = window.ledger_view()->assets_plot();
    ASSERT_EQ(assets->graphCount(), 2);
    // Two rows give three points: the opening balance, placed at 2026, one year before the first
    // row, and then the end of each year. The second graph divides by the price index, so its last
    // point is 37,532 / 1.035, about 36,263.
    ASSERT_EQ(assets->graph(1)->data()->size(), 3);
    EXPECT_DOUBLE_EQ(assets->graph(0)->data()->at(0)->key, 2026.0);
    EXPECT_DOUBLE_EQ(assets->graph(1)->data()->at(2)->value, 37532.0 / 1.035);
    EXPECT_EQ(window.ledger_view()->cash_flow_plot()->graphCount(), 4);

    // "Export Ledger…" writes the ledger's CSV where the dialog says.
    ScopedHome home;
    const QString path = QString::fromStdString((home.path() / "ledger.csv").string());
    fileDialogs::FileDialogRequest seen;
    // Stands in for the file dialog: it keeps the request so the proposed name can be checked, and
    // returns a fixed path.
    window.set_file_chooser([&](QWidget*, const fileDialogs::FileDialogRequest& request) {
        seen = request;
        return path;
    });
    window.ledger_view()->export_ledger();
    EXPECT_EQ(seen.proposed_name, QStringLiteral("ledger_1961.csv"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), ledger_csv(made_up_ledger(1)));

    // A ledger that cannot be worked out leaves the tab empty with the reason.
    window.select_window(3);
    // These are the same table and plot objects that held the 1961 ledger, so a failed request
    // must clear them rather than leave old rows on display.
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_FALSE(window.ledger_view()->ledger().has_value());
    EXPECT_EQ(window.ledger_title(),
              QStringLiteral("The ledger could not be worked out: no history for 1963"));
    EXPECT_EQ(assets->graphCount(), 0);
}

TEST(HistoricalWindowsWindow, OpensFromTheResultsMenuOverEveryWindow) {
    ScopedHome home;
    PortfolioSimulatorGUI main_window(test_application_state(), nullptr);
    main_window.state().mode = "Advanced";
    main_window.open_historical_windows();
    HistoricalWindowsWindow* window = nullptr;
    // The opened window is looked up among the application's top-level widgets, and the assertion
    // below guards every later use of the pointer.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<HistoricalWindowsWindow*>(widget)) {
            window = found;
        }
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->table()->rowCount(), 121);
    EXPECT_TRUE(window->summary().contains(QStringLiteral(" of 121 start years lasted")));
    // The year-by-year story of a window ends where the window ended, in the table's real
    // dollars, and the table has its total taxes.
    window->select_window(1982 - 1876);
    ASSERT_TRUE(window->ledger_view()->ledger().has_value());
    const PathLedger& ledger = *window->ledger_view()->ledger();
    EXPECT_EQ(ledger.window_start_year, 1982);
    EXPECT_EQ(window->ledger_view()->table()->rowCount(), 30);
    // The row is taken from the selection because a table row need not equal the window's index.
    const int row = window->table()->selectedItems().front()->row();
    const LedgerRow& last = ledger.rows.back();
    // The ledger's closing assets are nominal, so they are divided by the last price index to
    // match the table. The total taxes below are compared without that division.
    EXPECT_EQ(window->table()->item(row, 6)->text(),
              chartStyle::signed_dollars(last.total_assets_end / last.price_index));
    EXPECT_EQ(window->table()->item(row, 7)->text(),
              chartStyle::signed_dollars(ledger.total_taxes));
    window->close();
}

} // namespace
