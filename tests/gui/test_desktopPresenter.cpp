/*
 * Runs simulations from the main window and examines the chart windows that appear on the desktop.
 * Those windows are found among the application's top-level widgets, so each test closes what it
 * opened before the next count is made.
 */
#include "charts/chartWindow.h"
#include "gui/gui_init.h"
#include "guiTestSupport.h"
#include "support/applicationStateFixtures.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Hidden charts are left out, so a window that is closed but not yet deleted does not count as
// open.
QList<ChartWindow*> chart_windows() {
    QList<ChartWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* chart = qobject_cast<ChartWindow*>(widget);
            chart != nullptr && chart->isVisible()) {
            windows << chart;
        }
    }
    return windows;
}

QStringList toolbar_texts(const ChartWindow* chart) {
    QStringList texts;
    for (const QAction* action :
         chart->findChild<QToolBar*>(QStringLiteral("chartToolbar"))->actions()) {
        texts << action->text();
    }
    return texts;
}

void close_chart_windows() {
    for (ChartWindow* window : chart_windows()) {
        window->close();
    }
    // Deletes windows that are waiting for deferred deletion now, before the next main window is
    // built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The portfolio chart the main window opens has "Real Spending", which opens the run's spending
// chart, whether or not the run's paths were sampled (then "Paths…" is there too).
TEST(DesktopPresenter, ThePortfolioChartOfTheMainWindowOpensRealSpending) {
    struct Case {
        const char* subplot_mode;
        bool has_paths;
    };
    // The two modes differ in whether the run samples paths: "fill" must not offer "Paths…",
    // "monte_carlo" must.
    for (const Case& c : {Case{"fill", false}, Case{"monte_carlo", true}}) {
        SCOPED_TRACE(c.subplot_mode);
        ScopedHome home;
        PortfolioSimulatorGUI main_window(test_application_state(), nullptr);
        main_window.state().mode = "Advanced";
        main_window.state().simulation_controls.subplot_mode = c.subplot_mode;
        main_window.state().simulation_controls.monte_carlo_mode = "pathBasedAnnualSampling";
        main_window.state().simulation_settings.num_sims = 50;
        main_window.run_simulation_from_gui("portfolio_sim");
        QList<ChartWindow*> charts = chart_windows();
        ASSERT_EQ(charts.size(), 1);
        EXPECT_EQ(toolbar_texts(charts.front()).contains(QStringLiteral("Paths…")), c.has_paths);
        auto* spending = charts.front()->findChild<QAction*>(QStringLiteral("realSpendingAction"));
        ASSERT_NE(spending, nullptr);
        spending->trigger();
        charts = chart_windows();
        ASSERT_EQ(charts.size(), 2);
        // The order of the top-level widgets is not fixed, so the new chart may be at either end
        // of the two.
        EXPECT_TRUE(charts.front()->windowTitle() == QStringLiteral("Real Spending") ||
                    charts.back()->windowTitle() == QStringLiteral("Real Spending"));
        close_chart_windows();
    }
}

// A chart window closes on Escape, as a dialog does.
TEST(DesktopPresenter, AChartWindowClosesOnEscape) {
    ScopedHome home;
    PortfolioSimulatorGUI main_window(test_application_state(), nullptr);
    main_window.run_simulation_from_gui("portfolio_sim");
    const QList<ChartWindow*> charts = chart_windows();
    ASSERT_EQ(charts.size(), 1);
    // A QPointer becomes null when its object is deleted, so the check below shows that Escape
    // destroyed the window and did not merely hide it.
    QPointer<ChartWindow> chart = charts.front();
    ASSERT_TRUE(show_active(*chart));
    press_escape(*chart);
    process_pending_events();
    EXPECT_TRUE(chart.isNull());
    close_chart_windows();
}

} // namespace
