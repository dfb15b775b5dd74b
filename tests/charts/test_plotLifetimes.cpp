/*
 * Checks the Lifetimes chart in two ways. First it is drawn straight onto a bare plot from
 * hand-made measures, which fixes the lines, axes, legend and caption. Then a whole simulation
 * opens the portfolio window, and its button must open the same chart with the run's own data, or
 * be disabled when there are no lifetimes. The second way depends on windows being closed and
 * their deferred deletion delivered after each case, because windows are found by searching the
 * application.
 */
#include "chartInspection.h"
#include "charts/chartPresenter.h"
#include "charts/chartWindow.h"
#include "charts/plotLifetimes.h"
#include "sim/results/lifetimesChart.h"
#include "sim/runs/runModes.h"
#include "support/household.h"
#include "support/simulationFixtures.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// Finds the caption by its object name, because the title is a text element in the same layout.
// Gives an empty string if there is no caption, which then fails the comparison with the expected
// text.
QString caption_of(const QCustomPlot& plot) {
    for (int i = 0; i < plot.plotLayout()->elementCount(); ++i) {
        // Other kinds of element, such as the axis rect, and empty cells both give null here and
        // are passed over.
        if (auto* text = qobject_cast<QCPTextElement*>(plot.plotLayout()->elementAt(i))) {
            if (text->objectName() == QLatin1String("chartCaption")) {
                return text->text();
            }
        }
    }
    return {};
}

// Four simulated years: the money runs out on a quarter of the paths in the second year, the
// last person dies in the third year on half of them.
LifetimeMeasures four_years(std::optional<double> median_age) {
    LifetimeMeasures m;
    // The two series differ from the second year on, so lines drawn the wrong way round would be
    // noticed.
    m.someone_alive_pct = {100.0, 100.0, 50.0, 25.0};
    m.money_left_pct = {100.0, 75.0, 75.0, 0.0};
    m.success_while_alive_pct = 62.5;
    m.someone_alive_at_horizon_pct = 25.0;
    m.median_age_at_last_death = median_age;
    return m;
}

TEST(PlotLifetimes, DrawsBothLinesByCalendarYearOnOnePercentAxis) {
    struct Case {
        const char* name;
        std::optional<LifetimeMeasures> lifetimes;
        int start_year;
        std::vector<double> years; // empty: nothing drawn
        QString caption;
    };
    const std::vector<Case> cases = {
        {"ages known",
         four_years(90.5),
         2030,
         {2030.0, 2031.0, 2032.0, 2033.0},
         "Money lasted as long as anyone lived on 62.5 % of paths | someone alive at the end of "
         "the horizon on 25.0 % | median age at the last death 90.5"},
        {"an age not entered",
         four_years(std::nullopt),
         2026,
         {2026.0, 2027.0, 2028.0, 2029.0},
         "Money lasted as long as anyone lived on 62.5 % of paths | someone alive at the end of "
         "the horizon on 25.0 %"},
        {"everyone through the horizon",
         std::nullopt,
         2026,
         {},
         QString::fromLatin1(lifetimesChart::kNoLifetimesText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plot for each case, so lines of the case before cannot make up for missing ones.
        auto plot = new_plot();
        plotLifetimes::draw(plot.get(), c.lifetimes, c.start_year);
        const auto alive = graphs_of_series(*plot, "alive");
        const auto money = graphs_of_series(*plot, "money_left");
        // Without lifetimes there must be no line at all, rather than an empty one.
        const std::size_t drawn = c.years.empty() ? 0u : 1u;
        // The checks below read element 0 of both lists, so a wrong count has to stop the test
        // here.
        ASSERT_EQ(alive.size(), drawn);
        ASSERT_EQ(money.size(), drawn);
        if (drawn == 1u) {
            EXPECT_EQ(keys_of(*alive[0]), c.years);
            EXPECT_EQ(keys_of(*money[0]), c.years);
            EXPECT_EQ(values_of(*alive[0]), c.lifetimes->someone_alive_pct);
            EXPECT_EQ(values_of(*money[0]), c.lifetimes->money_left_pct);
            EXPECT_EQ(legend_texts(*plot), QStringList({"Someone alive", "Money left"}));
            // The axis runs exactly from the first to the last year, with no margin: 2030 to 2033
            // in the first case.
            EXPECT_EQ(plot->xAxis->range().lower, c.years.front());
            EXPECT_EQ(plot->xAxis->range().upper, c.years.back());
        }
        // Both lines share the one axis, which holds 0 % and 100 % whatever the data.
        EXPECT_LT(plot->yAxis->range().lower, 0.0);
        EXPECT_GT(plot->yAxis->range().upper, 100.0);
        EXPECT_EQ(chartCanvas::chart_title(*plot),
                  QStringLiteral("Lifetimes: someone alive and money left"));
        // The part about the median age is left out when the age is unknown. With no lifetimes at
        // all, the caption is the text that explains why.
        EXPECT_EQ(caption_of(*plot), c.caption);
    }
}

// The desktop program's presenter, less its dialogs.
class WindowPresenter : public ChartWindowPresenter {
public:
    void show_information(const std::string&, const std::string&) override {}

protected:
    void show_summary_dialog(const SummaryResults&, const PresentationContext&,
                             const std::string&) override {}
};

// Lists visible windows only, so a window that is closed but still waits for its deletion does not
// count.
std::vector<ChartWindow*> chart_windows() {
    std::vector<ChartWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ChartWindow*>(widget); window && window->isVisible()) {
            windows.push_back(window);
        }
    }
    return windows;
}

void close_chart_windows() {
    for (ChartWindow* window : chart_windows()) {
        window->close();
    }
    // Delivers the deletions that close() has only posted, as no event loop is running to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The portfolio chart's window offers the Lifetimes chart when someone dies within the horizon:
// with the ages entered, the line of someone alive stays at 100 % through the year of the last
// death and is 0 after it; with everyone living through the horizon the button is greyed out.
TEST(PlotLifetimes, ThePortfolioWindowOpensTheLifetimesChartWhenTheRunHasLifetimes) {
    struct Case {
        const char* lifespans;
        bool enabled;
    };
    const std::vector<Case> cases = {{"Ages entered", true}, {"Through the horizon", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifespans);
        TestHousehold household;
        // The husband dies after 10 years and the wife after 20, so the last death falls in year
        // 20. Both ages are also set in the second case, where the choice of living through the
        // horizon must override them.
        household.husband.death_age = household.husband.age + 10;
        household.wife.death_age = household.wife.age + 20;
        SimulationOptions options = test_options();
        options.sim_type = "portfolio_sim";
        options.lifespans = c.lifespans;
        WindowPresenter presenter;
        run_simulation(RunRequest{.household = {.husband = household.husband,
                                                .wife = household.wife,
                                                .husband_portfolio = household.husband_portfolio,
                                                .wife_portfolio = household.wife_portfolio},
                                  .expenses = household.expenses,
                                  .sim_config = Simulation(options)},
                       presenter);
        std::vector<ChartWindow*> windows = chart_windows();
        // The run itself opens just the portfolio window. The Lifetimes chart has to wait for the
        // button.
        ASSERT_EQ(windows.size(), 1u);
        auto* button = windows[0]->findChild<QAction*>("lifetimesAction");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        if (!c.enabled) {
            // The tool tip of the disabled button gives the same reason as the caption of the
            // empty chart.
            EXPECT_EQ(button->toolTip(), QString::fromLatin1(lifetimesChart::kNoLifetimesText));
            close_chart_windows();
            // There is no second window to look for in this case.
            continue;
        }
        button->trigger();
        ChartWindow* lifetimes = nullptr;
        // Both windows are open now, and the order of the top-level widgets is not fixed, so the
        // new one is picked by its title.
        for (ChartWindow* window : chart_windows()) {
            if (window->windowTitle() == "Lifetimes") {
                lifetimes = window;
            }
        }
        ASSERT_NE(lifetimes, nullptr);
        const auto alive = graphs_of_series(*lifetimes->plot(), "alive");
        ASSERT_EQ(alive.size(), 1u);
        std::vector<double> expected;
        // Expects 31 values, for years 0 to 30: 21 times 100 up to and including the year of the
        // wife's death, then 10 times 0. An error of one year in either direction would show.
        for (int year = 0; year <= 30; ++year) {
            expected.push_back(year <= 20 ? 100.0 : 0.0);
        }
        EXPECT_EQ(values_of(*alive[0]), expected);
        // The keys are calendar years, so the first is the start year of the run and not 0.
        EXPECT_EQ(keys_of(*alive[0]).front(), 2026.0);
        EXPECT_EQ(graphs_of_series(*lifetimes->plot(), "money_left").size(), 1u);
        close_chart_windows();
    }
}

} // namespace
