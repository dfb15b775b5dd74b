/*
 * Checks the real spending chart in two ways: drawn straight from hand-made results, and opened
 * from a chart window after a whole simulation run. The first test hands fixed results to
 * plotSpending::draw and reads graphs, legend, caption and axis back off the plot. The second runs
 * the simulation with a presenter whose dialogs do nothing, finds the windows through Qt's list of
 * top-level widgets and triggers the button found there. That list belongs to the whole process,
 * so each case closes its windows before the next one counts them.
 */
#include "chartInspection.h"
#include "charts/chartPresenter.h"
#include "charts/chartWindow.h"
#include "charts/plotSpending.h"
#include "sim/runs/runModes.h"
#include "support/household.h"
#include "support/simulationFixtures.h"

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using spendingMeasures::SpendingResults;

// Stands for a year without a withdrawal. NaN is unequal even to itself, so a NaN point left in a
// drawn graph would fail the vector comparisons below.
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Spending from year 2 of 3 years from 2026: the bands start in 2028.
SpendingResults spending_from_year_two() {
    SpendingResults s;
    s.first_year = 2;
    for (auto& series : s.percentiles.series) {
        // Index 0 is 2026, so the two real entries fall in 2028 and 2029. Series that are not set
        // below stay at 0.0, so a band read from one of them gives zeros and fails.
        series = {kNan, kNan, 0.0, 0.0};
    }
    s.percentiles.series[1] = {kNan, kNan, 26000.0, 21000.0}; // pct10
    s.percentiles.series[5] = {kNan, kNan, 40000.0, 34000.0}; // median
    s.percentiles.series[9] = {kNan, kNan, 54000.0, 58200.0}; // pct90
    s.floor_pct = 75.0;
    s.first_year_median = 40000.0;
    s.worst_cut_pct = 30.0;
    s.median_worst_cut_pct = 5.0;
    s.below_floor_pct = 25.0;
    return s;
}

SpendingResults no_spending() {
    SpendingResults s;
    for (auto& series : s.percentiles.series) {
        // Four years as in the other fixture, but with no number in any of them, which is
        // different from spending zero.
        series.assign(4, kNan);
    }
    s.floor_pct = 75.0;
    return s;
}

QString caption_of(const QCustomPlot& plot) {
    for (int i = 0; i < plot.plotLayout()->elementCount(); ++i) {
        // The cast gives null for layout elements of other kinds, such as the axis rect, and for
        // empty grid cells. The object name then tells the caption from other text elements.
        if (auto* text = qobject_cast<QCPTextElement*>(plot.plotLayout()->elementAt(i))) {
            if (text->objectName() == QLatin1String("chartCaption")) {
                return text->text();
            }
        }
    }
    return {};
}

TEST(PlotSpending, DrawsTheBandsFromTheFirstWithdrawalYearAndTheMeasuresUnderThem) {
    struct Case {
        const char* name;
        SpendingResults spending;
        std::vector<double> years;
        std::vector<double> median;
        std::vector<double> pct10;
        std::vector<double> pct90;
        QString caption;
    };
    // The percentages in the first caption all differ (75 floor_pct, 30 worst_cut_pct, 5
    // median_worst_cut_pct, 25 below_floor_pct), so two swapped fields would change the text and
    // fail.
    const std::vector<Case> cases = {
        {"spending from the second year",
         spending_from_year_two(),
         {2028.0, 2029.0},
         {40000.0, 34000.0},
         {26000.0, 21000.0},
         {54000.0, 58200.0},
         "Median first-year spending $40,000 | worst single-year cut 30.0 % (half the paths 5.0 % "
         "or less) | 25.0 % of paths fell below 75 % of their first year"},
        {"no withdrawal year",
         no_spending(),
         {},
         {},
         {},
         {},
         "No retirement withdrawals in the simulated years: nothing to spend from the "
         "portfolio."},
    };
    for (const Case& c : cases) {
        auto plot = new_plot();
        plotSpending::draw(plot.get(), c.spending, 2026);
        const auto median = graphs_of_series(*plot, "median");
        const auto pct10 = graphs_of_series(*plot, "pct10");
        const auto pct90 = graphs_of_series(*plot, "pct90");
        // Without spending nothing is drawn.
        const std::size_t drawn = c.years.empty() ? 0u : 1u;
        // ASSERT leaves the test on a mismatch, so the [0] accesses below are not reached with an
        // empty list.
        ASSERT_EQ(median.size(), drawn) << c.name;
        ASSERT_EQ(pct10.size(), drawn) << c.name;
        ASSERT_EQ(pct90.size(), drawn) << c.name;
        if (drawn == 1u) {
            EXPECT_EQ(keys_of(*median[0]), c.years) << c.name;
            EXPECT_EQ(values_of(*median[0]), c.median) << c.name;
            EXPECT_EQ(values_of(*pct10[0]), c.pct10) << c.name;
            EXPECT_EQ(values_of(*pct90[0]), c.pct90) << c.name;
            // Three series give only two legend entries: pct10 and pct90 bound one range, and 90 -
            // 10 is its 80%.
            EXPECT_EQ(legend_texts(*plot),
                      QStringList({"80% of paths spent within this range", "Median real spending"}))
                << c.name;
        }
        EXPECT_EQ(caption_of(*plot), c.caption) << c.name;
        // Holds in both cases: the axis starts at zero even when there is no data to set a range
        // from.
        EXPECT_EQ(plot->yAxis->range().lower, 0.0) << c.name;
    }
}

// The desktop program's presenter, less its dialogs.
class WindowPresenter : public ChartWindowPresenter {
public:
    // Does nothing with the message, so the run needs no user to dismiss it.
    void show_information(const std::string&, const std::string&) override {}

protected:
    void show_summary_dialog(const SummaryResults&, const PresentationContext&,
                             const std::string&) override {}
};

std::vector<ChartWindow*> chart_windows() {
    std::vector<ChartWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A closed window can stay in Qt's list until it is destroyed, so only visible ones count.
        if (auto* window = qobject_cast<ChartWindow*>(widget); window && window->isVisible()) {
            windows.push_back(window);
        }
    }
    return windows;
}

// The default couple retire in the first years of the run; the portfolio chart's window opens
// their spending chart from its "Real Spending" button, and only the portfolio chart has one.
TEST(PlotSpending, ThePortfolioWindowOpensTheSpendingChart) {
    struct Case {
        const char* sim_type;
        bool has_button;
    };
    // Household and options are the same in both cases apart from sim_type, so the button's
    // presence can depend on nothing else here.
    const std::vector<Case> cases = {{"portfolio_sim", true}, {"cashflow_sim", false}};
    for (const Case& c : cases) {
        TestHousehold household;
        SimulationOptions options = test_options();
        options.sim_type = c.sim_type;
        options.always_use_expense_mode = false;
        options.retirement_withdraw_mode = "Percentage + Inflation";
        WindowPresenter presenter;
        run_simulation(RunRequest{.household = {.husband = household.husband,
                                                .wife = household.wife,
                                                .husband_portfolio = household.husband_portfolio,
                                                .wife_portfolio = household.wife_portfolio},
                                  .expenses = household.expenses,
                                  .sim_config = Simulation(options)},
                       presenter);
        std::vector<ChartWindow*> windows = chart_windows();
        // Exactly one window means the run opened its own chart and nothing is left over from the
        // previous case.
        ASSERT_EQ(windows.size(), 1u) << c.sim_type;
        auto* button = windows[0]->findChild<QAction*>("realSpendingAction");
        // Checks both directions: the button must exist for portfolio_sim and must be missing for
        // cashflow_sim.
        ASSERT_EQ(button != nullptr, c.has_button) << c.sim_type;
        if (button != nullptr) {
            button->trigger();
            // The list taken before the trigger is a snapshot, so it has to be collected again to
            // include the new window.
            windows = chart_windows();
            ASSERT_EQ(windows.size(), 2u);
            ChartWindow* spending = nullptr;
            for (ChartWindow* window : windows) {
                // Qt promises no order for top-level widgets, so the new window is picked by its
                // title, not by its index.
                if (window->windowTitle() == "Real Spending") {
                    spending = window;
                }
            }
            ASSERT_NE(spending, nullptr);
            const auto median = graphs_of_series(*spending->plot(), "median");
            ASSERT_EQ(median.size(), 1u);
            const std::vector<double> years = keys_of(*median[0]);
            ASSERT_FALSE(years.empty());
            // Every year to the end of the horizon, from the first one without expenses.
            const int retirement = std::max(household.husband.retire_age - household.husband.age,
                                            household.wife.retire_age - household.wife.age);
            EXPECT_EQ(years.front(), 2026.0 + std::max(retirement, 1));
            EXPECT_EQ(years.back(), 2026.0 + 30.0);
            EXPECT_TRUE(caption_of(*spending->plot()).startsWith("Median first-year spending $"));
        }
        for (ChartWindow* window : chart_windows()) {
            window->close();
        }
        // Closing may only schedule deletion through deleteLater, and no event loop runs here to
        // carry it out. Delivering those events now destroys such windows before the next case
        // starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
