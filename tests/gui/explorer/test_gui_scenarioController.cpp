/*
 * Drives the scenario explorer through a main window and checks its windows, chart limits, the
 * greyed Results button and the result bundles behind them. The fixture counts scenario
 * computations through a callback, and start() opens a session from the menu before a test touches
 * sliders, charts or results. A moved slider or box leaves an update pending, which a test fires
 * by hand or leaves to the timer before it compares the baseline and scenario bundles. Mode
 * changes redraw from those same bundles without computing. The later tests check that both runs
 * share their market paths and that the household is read but not written.
 */
#include "charts/chartCanvas.h"
#include "charts/chartWindow.h"
#include "charts/plotPortfolioProjection.h"
#include "charts/plotYearlyIncome.h"
#include "gui/explorer/gui_scenarioController.h"
#include "gui/explorer/gui_scenarioSliders.h"
#include "gui/guiTestSupport.h"
#include "gui/gui_init.h"
#include "sim/config/scenarioFile.h"
#include "support/applicationStateFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using gui_utils::CommandButton;

// The texts of a plot's text items.
QStringList plot_texts(QCustomPlot* plot) {
    QStringList texts;
    for (int i = 0; i < plot->itemCount(); ++i) {
        // The cast gives null for items that are not text, such as lines or brackets, so those are
        // skipped and the list holds texts in item order.
        if (const auto* text = qobject_cast<QCPItemText*>(plot->item(i))) {
            texts << text->text();
        }
    }
    return texts;
}

// Finds the label by its object name rather than by its text, so a test can tell "Original" from
// "Changed" without knowing where the label sits. A plot without such an item gives an empty
// string, which then fails the comparison with the expected role.
QString role_label(QCustomPlot* plot) {
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (plot->item(i)->objectName() == QStringLiteral("panel_role_label")) {
            return qobject_cast<QCPItemText*>(plot->item(i))->text();
        }
    }
    return {};
}

// Both axes of one plot, held by value, so the limits remain usable after the plot they came from
// is redrawn or destroyed.
struct Ranges {
    QCPRange x;
    QCPRange y;
};

Ranges ranges_of(QCustomPlot* plot) {
    return {plot->xAxis->range(), plot->yAxis->range()};
}

// The limits a bundle's chart takes when drawn on its own.
Ranges own_ranges(const ScenarioResultBundle& bundle, const std::string& family) {
    // A throwaway plot is drawn with the same drawing functions but without any partner, which
    // gives the limits a panel would take if nothing were shared. The compare test builds its
    // expected union from two of these.
    QCustomPlot plot;
    chartCanvas::set_canvas_size(&plot, QSize(800, 500));
    const PipelineResult& p = bundle.p;
    // A single household has no wife in its bundle, and the drawing functions take that as a null
    // pointer. The pointer leads into the bundle, so the bundle has to outlive the drawing.
    const Person* wife = bundle.wife ? &*bundle.wife : nullptr;
    // Only "cashflow" picks the income chart; any other family name falls through to the portfolio
    // projection, so a misspelt name would silently compare the wrong chart.
    if (family == "cashflow") {
        draw_yearly_income(&plot, p.years, p.net_profit, p.net_income, p.breakdown_by_class,
                           p.taxes, p.expense_amt, bundle.husband, wife, bundle.sim_config);
    } else {
        draw_portfolio_projection(&plot, p.years_list, p.portfolio_plot_data, bundle.sim_config,
                                  false, {}, &bundle.husband, wife);
    }
    return ranges_of(&plot);
}

// The comparison allows a few units in the last place, since limits computed along two routes may
// differ by rounding. The text names the axis or panel in the failure message, which would
// otherwise show two bare numbers.
void expect_same_range(const QCPRange& actual, const QCPRange& expected, const char* what) {
    EXPECT_DOUBLE_EQ(actual.lower, expected.lower) << what;
    EXPECT_DOUBLE_EQ(actual.upper, expected.upper) << what;
}

// Gives each test its own home directory, main window and counter. The home is declared before the
// window, so it is set up first and is still there while the window is built and torn down.
class ExplorerTest : public ::testing::Test {
public:
    ScopedHome home;
    std::unique_ptr<PortfolioSimulatorGUI> window;
    int computed = 0; // scenario computations

    void SetUp() override {
        window = std::make_unique<PortfolioSimulatorGUI>(test_application_state(), nullptr);
        // Terms accepted and the Advanced mode are put into the state before the top buttons are
        // brought up to date, because that call works from the state it finds. Setting them
        // afterwards would leave the buttons as they were for the earlier state.
        window->state().legal_accepted = true;
        window->state().mode = "Advanced";
        window->_apply_mode_to_top_buttons();
        window->show();
        // The counter is installed before any session starts, so the computation made by the start
        // itself counts as well. That is why the tests expect 1 right after start() and 2 after
        // the first fired update.
        explorer().set_after_scenario_computed([this] { ++computed; });
    }

    void TearDown() override {
        // The window is destroyed here rather than with the fixture, so that events left behind by
        // its end are handled before the next test builds a new one.
        window.reset();
        process_pending_events();
    }

    ScenarioController& explorer() { return window->scenario_controller(); }
    ApplicationState& state() { return window->state(); }

    // Opens the session by way of the Results menu entry, as a user would. A failed assertion in
    // this helper leaves only the helper, not the calling test, so a test that goes on after a
    // failed start reports further failures that follow from the first.
    void start() {
        QAction* entry = menu_action(window->results_menu(), QStringLiteral("Scenario Explorer"));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_TRUE(explorer().session_active());
    }

    // Looks the panel up on each call, because a Resync or a switched second person replaces the
    // sliders; a pointer kept across either would be stale. The function returns a reference and
    // so cannot use a fatal assertion; the exception ends the test with a readable message
    // instead.
    ScenarioSlidersFrame& sliders() {
        ScenarioSlidersFrame* frame = explorer().sliders_frame();
        if (frame == nullptr) {
            throw std::runtime_error("the explorer shows no slider panel");
        }
        return *frame;
    }

    // Searches the control window by object name and type, so a session has to be running. A
    // control of the right name but another type is not found, and the name is printed with the
    // failure.
    template <typename T>
    T* control(const char* name) {
        auto* found = explorer().window()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Goes through the combo box rather than the controller, so its signal connection is tested
    // too. The switch is finished when the call returns: tests read titles and limits right after
    // it without running the event loop.
    void choose_mode(const QString& label) {
        control<QComboBox>("mode_combo")->setCurrentText(label);
    }

    // The greying is a property of the button and not Qt's enabled flag. A button that has not
    // been given the property counts as usable, since an invalid variant converts to false.
    bool results_usable() const {
        return !window->results_button()->property("soft_disabled").toBool();
    }
};

// ---------------------------------------------------------------------------------------------
// Session

TEST_F(ExplorerTest, StartOpensTheControlWindowBelowTwoChartWindowsAndGreysResults) {
    start();
    QWidget* control_window = explorer().window();
    EXPECT_EQ(control_window->windowTitle(), "Scenario Dashboard");
    EXPECT_TRUE(control_window->isVisible());
    EXPECT_EQ(control_window->parentWidget(), window.get());
    // The expected places come from the same layout function the explorer is measured against, fed
    // with the screen of the machine running the test. The pixel numbers themselves are pinned for
    // known screens in the layout test below.
    const ExplorerLayout layout = explorer_window_layout(
        QGuiApplication::primaryScreen()->availableGeometry(), ScenarioController::TITLE_BAR);
    EXPECT_EQ(control_window->geometry(), layout.controls);
    // However short the screen leaves it, the window keeps its place: its controls scroll.
    EXPECT_LE(control_window->minimumSizeHint().height(), layout.controls.height());
    EXPECT_LE(control_window->minimumSize().height(), layout.controls.height());

    ChartWindow* left = explorer().income_fig();
    ChartWindow* right = explorer().portfolio_fig();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->geometry(), layout.left_chart);
    EXPECT_EQ(right->geometry(), layout.right_chart);
    EXPECT_EQ(left->windowTitle(), "Scenario Cashflow");
    EXPECT_EQ(right->windowTitle(), "Scenario Portfolio");
    EXPECT_EQ(role_label(explorer().income_ax()), "Scenario");

    EXPECT_FALSE(results_usable());
    // Checking the look is not enough: a click on the greyed button must also leave the menu
    // closed.
    QTest::mouseClick(window->results_button(), Qt::LeftButton);
    EXPECT_FALSE(window->results_menu()->isVisible());

    EXPECT_NE(explorer().baseline_results(), nullptr);
    EXPECT_NE(explorer().scenario_results(), nullptr);
    EXPECT_EQ(computed, 1);
    EXPECT_FALSE(explorer().has_pending_update()) << "building the panel schedules nothing";
}

// Two chart windows side by side and the controls below them, title bars included, all on the
// screen; a large screen keeps the preferred sizes.
TEST(ExplorerLayoutTest, AllThreeWindowsFitTheScreenSideBySideAboveTheControls) {
    struct Case {
        const char* name;
        QRect screen;
        QSize chart;
        QSize controls;
    };
    // On the two smaller screens the pair of charts leaves 4 pixels of the width: 2 x 681 = 1362
    // of 1366, and 2 x 798 = 1596 of 1600. On the first, 424 + 280 = 704 of the 768 rows go to
    // charts and controls, and the remaining 64 must hold both title bars and the gaps. The wide
    // screen has room to spare, so the chart stays at 850 x 600.
    const Case cases[] = {
        {"1366 x 768", QRect(0, 0, 1366, 768), QSize(681, 424), QSize(1060, 280)},
        {"1600 x 1000", QRect(0, 0, 1600, 1000), QSize(798, 600), QSize(1060, 280)},
        {"large, below a top panel", QRect(0, 28, 2560, 1412), QSize(850, 600), QSize(1060, 280)},
    };
    constexpr int title = ScenarioController::TITLE_BAR;
    for (const Case& c : cases) {
        const ExplorerLayout layout = explorer_window_layout(c.screen, title);
        EXPECT_EQ(layout.left_chart.size(), c.chart) << c.name;
        EXPECT_EQ(layout.right_chart.size(), c.chart) << c.name;
        EXPECT_EQ(layout.controls.size(), c.controls) << c.name;
        for (const QRect& inside : {layout.left_chart, layout.right_chart, layout.controls}) {
            // The rectangles describe the windows without their title bars, so the top edge is
            // raised by the bar's height before the check. On the third screen this also proves
            // that the bars stay below the panel, which takes the first 28 rows.
            EXPECT_TRUE(c.screen.contains(inside.adjusted(0, -title, 0, 0))) << c.name;
        }
        EXPECT_FALSE(layout.left_chart.intersects(layout.right_chart)) << c.name;
        EXPECT_EQ(layout.left_chart.top(), layout.right_chart.top()) << c.name;
        // bottom() is the last pixel row inside the chart, so a strictly greater value means that
        // the title bar of the controls begins below the charts and covers none of their rows.
        EXPECT_GT(layout.controls.top() - title, layout.left_chart.bottom()) << c.name;
    }
}

TEST_F(ExplorerTest, ChoosingTheExplorerAgainRaisesTheOpenSession) {
    // The spy has to exist before start(), or the first signal would be missed and the count of 1
    // could not show that the second request started nothing.
    QSignalSpy started(&explorer(), &ScenarioController::session_started);
    start();
    QWidget* control_window = explorer().window();
    ChartWindow* left = explorer().income_fig();
    // With a session open this call must keep the same control window, the same chart window and
    // the results already computed; the unchanged pointers and the count of 1 show that nothing
    // was rebuilt.
    explorer().start_or_focus();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(explorer().window(), control_window);
    EXPECT_EQ(explorer().income_fig(), left);
    EXPECT_EQ(computed, 1);
}

TEST_F(ExplorerTest, ClosingAnyOfItsWindowsEndsTheSessionOnce) {
    // The four ways out run one after another in the same main window, so each pass also shows
    // that a session can be started again after the previous ending. The fixture is passed as an
    // argument, which lets the list be built before any session exists.
    const std::vector<std::pair<const char*, std::function<void(ExplorerTest&)>>> endings = {
        {"left chart window", [](ExplorerTest& t) { t.explorer().income_fig()->close(); }},
        {"right chart window", [](ExplorerTest& t) { t.explorer().portfolio_fig()->close(); }},
        {"control window", [](ExplorerTest& t) { t.explorer().window()->close(); }},
        {"Stop",
         [](ExplorerTest& t) {
             QTest::mouseClick(t.control<QPushButton>("stop_button"), Qt::LeftButton);
         }},
    };
    for (const auto& [name, end] : endings) {
        start();
        // A new spy for each pass, made after start(), counts the endings of this session alone.
        QSignalSpy ended(&explorer(), &ScenarioController::session_ended);
        // These pointers turn null when their widgets are destroyed, which is how the test tells a
        // deleted window from one that is merely hidden. Plain pointers would dangle after the
        // session ends.
        QPointer<ChartWindow> left = explorer().income_fig();
        QPointer<ChartWindow> right = explorer().portfolio_fig();
        QPointer<QWidget> control_window = explorer().window();
        sliders().inflation_slider()->set_double_value(5.0); // a pending update goes too
        end(*this);
        // The windows are checked after the event loop has run, so that deletions deferred to it
        // have taken place by then.
        process_pending_events();
        EXPECT_EQ(ended.count(), 1) << name;
        EXPECT_FALSE(explorer().session_active()) << name;
        EXPECT_FALSE(explorer().has_pending_update()) << name;
        EXPECT_TRUE(left.isNull() && right.isNull() && control_window.isNull()) << name;
        EXPECT_EQ(explorer().baseline_results(), nullptr) << name;
        EXPECT_TRUE(results_usable()) << name;
        explorer()._stop_session();
        EXPECT_EQ(ended.count(), 1) << name << ": a further request to end does nothing";
    }
    // After the last ending the button must work again and not just look usable. The menu is
    // hidden afterwards so that no open popup is left when the window is torn down.
    QTest::mouseClick(window->results_button(), Qt::LeftButton);
    EXPECT_TRUE(window->results_menu()->isVisible());
    window->results_menu()->hide();
}

TEST_F(ExplorerTest, TheGatingKeepsResultsGreyWhileASessionRuns) {
    start();
    // The same call that sets up the buttons in SetUp runs again in mid-session. It has to take
    // the open session into account, or any refresh of the top buttons would make Results usable
    // while the explorer is still open.
    window->_apply_mode_to_top_buttons();
    EXPECT_FALSE(results_usable());
    explorer()._stop_session();
    EXPECT_TRUE(results_usable());
}

// ---------------------------------------------------------------------------------------------
// Debounced recomputation

// The delay runs on the explorer's own timer, which fires only from the event loop: a burst of
// changes made without returning to the loop is a burst however slow the machine is.
TEST_F(ExplorerTest, ABurstOfChangesRecomputesOnceWithTheLastValue) {
    start();
    EXPECT_EQ(explorer().debounce_ms(), 150);
    // Each value differs from the one before, so each is a real change that restarts the delay.
    // The loop does not return to the event loop, so the timer has no chance to fire in between.
    for (double inflation : {3.0, 3.2, 3.4, 3.6, 3.8}) {
        sliders().inflation_slider()->set_double_value(inflation);
        EXPECT_TRUE(explorer().has_pending_update()) << inflation;
    }
    EXPECT_EQ(computed, 1) << "nothing while the changes keep coming";
    // Runs the pending update now, in place of the timer, which keeps the test independent of the
    // clock. The events handled afterwards would reveal a timer that was left running, as a third
    // computation.
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 2);
    EXPECT_FALSE(explorer().has_pending_update());
    process_pending_events();
    EXPECT_EQ(computed, 2) << "one recomputation for the whole burst";
    // The slider holds percent and the simulation a fraction, so the last value, 3.8, arrives as
    // 0.038.
    EXPECT_DOUBLE_EQ(explorer().scenario_results()->sim_config.inflation_rate, 0.038);
}

// With the ages entered, moving an age at death reruns the scenario with that age: the line of
// someone alive ends in the year of the later death.
TEST_F(ExplorerTest, AnAgeAtDeathSliderRerunsTheScenarioWithThatAge) {
    // Set before start(), because the panel creates the sliders for the ages at death only when it
    // is built with this choice of lifespans.
    state().simulation_controls.lifespans = "Ages entered";
    state().husband.death_age = state().husband.age + 5;
    state().wife.death_age = state().wife.age + 10;
    start();
    ASSERT_NE(sliders().husband_death_slider(), nullptr);
    ASSERT_NE(sliders().wife_death_slider(), nullptr);
    const auto alive_years = [this] {
        const auto& lifetimes = explorer().scenario_results()->p.core.lifetimes;
        // A run without lifetimes gives -1, which cannot be mistaken for a count of years and
        // fails the comparison plainly.
        if (!lifetimes) {
            return -1;
        }
        return static_cast<int>(std::count_if(lifetimes->someone_alive_pct.begin(),
                                              lifetimes->someone_alive_pct.end(),
                                              [](double pct) { return pct > 0.0; }));
    };
    // The later death decides, and the current year counts too: the wife dies 10 years from now,
    // giving years 0 to 10, which is 11. Moving her to 15 gives 16, and moving the husband to 20
    // makes his the later death and gives 21.
    EXPECT_EQ(alive_years(), 11);
    sliders().wife_death_slider()->set_double_value(state().wife.age + 15);
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(alive_years(), 16);
    sliders().husband_death_slider()->set_double_value(state().husband.age + 20);
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 3);
    EXPECT_EQ(alive_years(), 21);
    EXPECT_EQ(state().wife.death_age, state().wife.age + 10) << "the plan itself is unchanged";
}

// Each change restarts the delay. The second change comes 100 ms after the first (a blocking
// sleep, during which the timer cannot fire), so a delay counted from the first change would end
// 50 ms after the second. A slow machine only makes the measured wait longer.
TEST_F(ExplorerTest, TheRecomputationComesOnItsOwn150MillisecondsAfterTheLastChange) {
    start();
    sliders().inflation_slider()->set_double_value(3.0);
    QTest::qSleep(100);
    QElapsedTimer since_last;
    // The clock starts just before the last change, so the measured time can only be longer than
    // the delay itself and the lower bound of 150 holds without any tolerance.
    since_last.start();
    sliders().inflation_slider()->set_double_value(3.4);
    // Waiting here runs the event loop, which lets the explorer's own timer fire. The 10000
    // milliseconds are an upper limit for slow machines; the wait ends as soon as the second
    // computation is counted.
    ASSERT_TRUE(QTest::qWaitFor([this] { return computed == 2; }, 10000));
    EXPECT_GE(since_last.elapsed(), 150);
    EXPECT_FALSE(explorer().has_pending_update());
    EXPECT_DOUBLE_EQ(explorer().scenario_results()->sim_config.inflation_rate, 0.034);
}

TEST_F(ExplorerTest, ChangesDuringARedrawCauseExactlyOneMoreRecomputation) {
    start();
    bool first = true;
    // Replaces the counting callback of the fixture, so this one has to count for itself. It runs
    // while the redraw is still in progress, which is the moment at which changes must be
    // remembered rather than scheduled. The flag keeps the follow-up computation from moving the
    // sliders again, which would go on without end.
    explorer().set_after_scenario_computed([this, &first] {
        ++computed;
        if (first) {
            first = false;
            EXPECT_TRUE(explorer().is_redrawing());
            sliders().market_slider()->set_double_value(120.0);
            sliders().market_slider()->set_double_value(130.0);
            sliders().stocks_slider()->set_double_value(20.0);
            EXPECT_FALSE(explorer().has_pending_update()) << "folded, not scheduled";
        }
    });
    sliders().inflation_slider()->set_double_value(3.5);
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 2);
    EXPECT_FALSE(explorer().is_redrawing());
    // Three changes came in during the redraw, yet they leave a single update behind, scheduled
    // once the redraw is over. Firing it gives the third computation, and nothing is pending after
    // that.
    EXPECT_TRUE(explorer().has_pending_update()) << "one follow-up";
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 3);
    EXPECT_FALSE(explorer().has_pending_update());
    // The follow-up reads the sliders as they stand when it runs, so the stock share of 20 percent
    // set during the redraw arrives as 0.2.
    EXPECT_EQ(explorer().scenario_results()->sim_config.custom_stock, 0.2);
}

TEST_F(ExplorerTest, AFailingRecomputationIsReportedAndLaterChangesStillRedraw) {
    start();
    // A value the simulation does not support is written straight into the household. The next
    // recomputation reads it there and fails, without the explorer itself having to be changed for
    // the test.
    state().simulation_controls.sequence_risk_length = "Endless";
    sliders().inflation_slider()->set_double_value(3.5);
    testing::internal::CaptureStderr();
    explorer().fire_pending_update();
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "Error: Unsupported sequence_risk_length: Endless\n");
    // The redrawing mark has to be cleared on the failing path too. If it stayed set, later
    // changes would be folded into a redraw that never finishes, and the charts would stop
    // following the sliders.
    EXPECT_FALSE(explorer().is_redrawing());
    auto* note = explorer().window()->findChild<QLabel*>(QStringLiteral("explorer_note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Error: Unsupported sequence_risk_length: Endless");
    // The callback is not reached when the computation fails, so the count stays where the start
    // left it.
    EXPECT_EQ(computed, 1);

    state().simulation_controls.sequence_risk_length = "Medium";
    // The slider moves to a new value, since the repaired setting alone schedules nothing. The
    // success that follows also hides the note of the earlier failure.
    sliders().inflation_slider()->set_double_value(3.6);
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 2);
    EXPECT_TRUE(note->isHidden());
}

// ---------------------------------------------------------------------------------------------
// Modes

TEST_F(ExplorerTest, CompareModesRedrawFromTheCacheWithSharedLimits) {
    start();
    sliders().market_slider()->set_double_value(150.0); // a scenario unlike the original
    explorer().fire_pending_update();
    // The pointers are taken after the recomputation, so finding the same ones after a mode change
    // shows that the bundles were kept and merely drawn again.
    const ScenarioResultBundle* baseline = explorer().baseline_results();
    const ScenarioResultBundle* scenario = explorer().scenario_results();
    ASSERT_EQ(computed, 2);

    choose_mode(QStringLiteral("Compare Portfolio"));
    EXPECT_EQ(explorer().mode(), "portfolio_compare");
    EXPECT_EQ(computed, 2) << "no recomputation";
    EXPECT_EQ(explorer().baseline_results(), baseline);
    EXPECT_EQ(explorer().scenario_results(), scenario);
    // In the compare modes the window that otherwise shows income carries the original and the
    // other one the changed plan, whatever the chart family. The accessor names therefore say
    // which window is meant, not what it shows.
    EXPECT_EQ(explorer().income_fig()->windowTitle(), "Original Portfolio");
    EXPECT_EQ(explorer().portfolio_fig()->windowTitle(), "Changed Portfolio");
    EXPECT_EQ(role_label(explorer().income_ax()), "Original");
    EXPECT_EQ(role_label(explorer().portfolio_ax()), "Changed");
    const Ranges original = own_ranges(*baseline, "portfolio");
    const Ranges changed = own_ranges(*scenario, "portfolio");
    // The shared vertical range reaches from the lower of the two bottoms to the higher of the two
    // tops, so both drawings fit and equal heights mean equal amounts.
    const QCPRange union_y(std::min(original.y.lower, changed.y.lower),
                           std::max(original.y.upper, changed.y.upper));
    ASSERT_NE(original.y.upper, changed.y.upper) << "the test needs two different drawings";
    for (QCustomPlot* plot : {explorer().income_ax(), explorer().portfolio_ax()}) {
        expect_same_range(plot->yAxis->range(), union_y, "vertical");
        expect_same_range(plot->xAxis->range(), changed.x, "horizontal");
    }

    choose_mode(QStringLiteral("Scenario View"));
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(explorer().income_fig()->windowTitle(), "Scenario Cashflow");
    EXPECT_EQ(explorer().portfolio_fig()->windowTitle(), "Scenario Portfolio");
    // Back in the scenario view the charts show different quantities, so each must return to its
    // own limits; a union left over from the compare mode would show up here.
    const Ranges cashflow = own_ranges(*scenario, "cashflow");
    const QCustomPlot* income = explorer().income_ax();
    const QCustomPlot* portfolio = explorer().portfolio_ax();
    ASSERT_NE(income, nullptr);
    ASSERT_NE(portfolio, nullptr);
    expect_same_range(income->yAxis->range(), cashflow.y, "own cash-flow limits");
    expect_same_range(portfolio->yAxis->range(), changed.y, "own limits");

    choose_mode(QStringLiteral("Compare Cashflow"));
    EXPECT_EQ(explorer().income_fig()->windowTitle(), "Original Cashflow");
    EXPECT_EQ(explorer().portfolio_fig()->windowTitle(), "Changed Cashflow");
    EXPECT_EQ(computed, 2);
}

TEST_F(ExplorerTest, AnUnknownModeLabelIsIgnored) {
    start();
    // The slot is called directly, past the combo box, with a label that stands for no mode. The
    // mode must stay as it was, with no recomputation.
    explorer()._on_mode_changed(QStringLiteral("Compare Everything"));
    EXPECT_EQ(explorer().mode(), "scenario_view");
    EXPECT_EQ(computed, 1);
}

TEST_F(ExplorerTest, AChangeWaitingForItsDelayIsNotLostByAModeChange) {
    start();
    sliders().inflation_slider()->set_double_value(4.5);
    // The mode change draws at once from the old results, so the count stays at 1, and it must
    // leave the waiting update alone. If it cancelled the update, the new inflation would stand on
    // the slider but not reach the charts.
    choose_mode(QStringLiteral("Compare Cashflow"));
    EXPECT_EQ(computed, 1);
    ASSERT_TRUE(explorer().has_pending_update());
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 2);
    EXPECT_DOUBLE_EQ(explorer().scenario_results()->sim_config.inflation_rate, 0.045);
}

TEST_F(ExplorerTest, TheModeSurvivesTheSession) {
    start();
    choose_mode(QStringLiteral("Compare Cashflow"));
    // The controller outlives its sessions and keeps the mode, so the second start has to bring up
    // both the combo box and the chart windows in that mode without another choice being made.
    explorer()._stop_session();
    process_pending_events();
    start();
    EXPECT_EQ(control<QComboBox>("mode_combo")->currentText(), "Compare Cashflow");
    EXPECT_EQ(explorer().income_fig()->windowTitle(), "Original Cashflow");
    EXPECT_EQ(explorer().portfolio_fig()->windowTitle(), "Changed Cashflow");
}

TEST_F(ExplorerTest, AnnotatePlotsRecomputesAndRedrawsBothPanelsTheOriginalIncluded) {
    const QString dashboard = QStringLiteral("Scenario Dashboard (Temporary)");
    start();
    choose_mode(QStringLiteral("Compare Cashflow"));
    EXPECT_TRUE(plot_texts(explorer().income_ax()).contains(dashboard));
    EXPECT_TRUE(plot_texts(explorer().portfolio_ax()).contains(dashboard));

    // The box takes the same delayed route as the sliders. Both panels must lose the dashboard,
    // although the box leaves the original's figures alone, so the original has to be drawn again
    // as well.
    control<QCheckBox>("annotate_plots_box")->setChecked(false);
    ASSERT_TRUE(explorer().has_pending_update());
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 2);
    EXPECT_FALSE(plot_texts(explorer().income_ax()).contains(dashboard)) << "the original too";
    EXPECT_FALSE(plot_texts(explorer().portfolio_ax()).contains(dashboard));

    // The dashboard follows the box in the portfolio panels too, in every mode.
    for (const char* mode : {"Compare Portfolio", "Scenario View"}) {
        choose_mode(QString::fromLatin1(mode));
        EXPECT_FALSE(plot_texts(explorer().income_ax()).contains(dashboard)) << mode;
        EXPECT_FALSE(plot_texts(explorer().portfolio_ax()).contains(dashboard)) << mode;
    }

    control<QCheckBox>("annotate_plots_box")->setChecked(true);
    explorer().fire_pending_update();
    choose_mode(QStringLiteral("Compare Portfolio"));
    EXPECT_TRUE(plot_texts(explorer().income_ax()).contains(dashboard));
    EXPECT_TRUE(plot_texts(explorer().portfolio_ax()).contains(dashboard));
}

// ---------------------------------------------------------------------------------------------
// Common random numbers

// The sampled percentile series of a bundle, every band in record order.
std::vector<std::vector<double>> sampled_bands(const ScenarioResultBundle& bundle) {
    // The bands are copied out, because a Resync may write the new baseline into the same storage,
    // and a reference would then compare the new series with itself.
    const auto& series = bundle.p.portfolio_plot_data.percentiles.series;
    return {series.begin(), series.end()};
}

TEST_F(ExplorerTest, SampledBaselineAndScenarioShareTheirMarketPathsUntilResync) {
    // Sampling is chosen before the session starts, so that the baseline is already a sampled run.
    // With a method that draws no random numbers, equal series would prove nothing about shared
    // paths.
    state().simulation_controls.subplot_mode = "monte_carlo";
    state().simulation_controls.monte_carlo_mode = "pathBasedAnnualSampling";
    state().simulation_settings.num_sims = 200;
    start();
    choose_mode(QStringLiteral("Compare Portfolio"));
    const auto baseline = sampled_bands(*explorer().baseline_results());
    ASSERT_EQ(baseline.size(), 11u);
    // The horizon is 30 years, and the starting point makes 31 entries in each band.
    ASSERT_EQ(baseline[0].size(), 31u);
    ASSERT_NE(baseline.front(), baseline.back()) << "the paths must spread for the test to bite";
    // The series are compared without tolerance: the same plan on the same random numbers repeats
    // the same arithmetic, so even the smallest difference would mean that other paths were drawn.
    EXPECT_EQ(sampled_bands(*explorer().scenario_results()), baseline);

    // A redraw that changes nothing in the plan recomputes the scenario on the same paths.
    control<QCheckBox>("annotate_plots_box")->setChecked(false);
    explorer().fire_pending_update();
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(sampled_bands(*explorer().scenario_results()), baseline);

    // A slider's effect is the plan's alone: retiring later can only help the median at the
    // horizon when the markets are the same.
    sliders().husband_slider()->set_double_value(70.0);
    explorer().fire_pending_update();
    EXPECT_EQ(sampled_bands(*explorer().baseline_results()), baseline);
    EXPECT_GT(explorer().scenario_results()->p.portfolio_plot_data.percentiles.median().back(),
              explorer().baseline_results()->p.portfolio_plot_data.percentiles.median().back());

    // The seed belongs to the session and changes with Resync. The new seed gives the original
    // other paths, and the scenario has to move with it, so the two series are equal again
    // although both are new.
    const std::uint64_t seed = explorer().session_seed();
    QTest::mouseClick(control<QPushButton>("resync_button"), Qt::LeftButton);
    process_pending_events();
    EXPECT_NE(explorer().session_seed(), seed);
    const auto resynced = sampled_bands(*explorer().baseline_results());
    EXPECT_NE(resynced, baseline) << "Resync draws new market paths";
    EXPECT_EQ(sampled_bands(*explorer().scenario_results()), resynced);
}

// ---------------------------------------------------------------------------------------------
// Resync and the household

TEST_F(ExplorerTest, ResyncTakesTheHouseholdAgainAndResetsTheSliders) {
    start();
    // This change is still waiting when Resync is pressed. It must go with the old sliders: the
    // two computations counted at the end are those of the start and the Resync.
    sliders().husband_slider()->set_double_value(70.0);
    state().husband.retire_age = 60;
    state().market.inflation = 3.3;
    QTest::mouseClick(control<QPushButton>("resync_button"), Qt::LeftButton);
    process_pending_events();

    EXPECT_FALSE(explorer().has_pending_update()) << "the waiting change went with the old sliders";
    EXPECT_EQ(sliders().values().tmp_ret_age_h, 60);
    EXPECT_EQ(sliders().inflation_slider()->double_value(), 3.3);
    // The new baseline may reuse the old one's storage: its contents show it was taken again.
    EXPECT_EQ(explorer().baseline_results()->husband.retire_age, 60);
    EXPECT_DOUBLE_EQ(explorer().baseline_results()->sim_config.inflation_rate, 0.033);
    EXPECT_EQ(computed, 2);
}

TEST_F(ExplorerTest, HouseholdEditsReachTheScenarioAtItsNextRecomputationOnly) {
    start();
    const ScenarioResultBundle* baseline = explorer().baseline_results();
    // The household is edited behind the explorer's back. The scenario bundle keeps its 30 years
    // until a slider change leads to a recomputation, which reads the settings afresh and gives
    // 20, while the original keeps 30 until a Resync.
    state().simulation_settings.years_to_simulate = 20;
    EXPECT_EQ(explorer().scenario_results()->p.years, 30);
    sliders().inflation_slider()->set_double_value(3.0);
    explorer().fire_pending_update();
    EXPECT_EQ(explorer().scenario_results()->p.years, 20);
    EXPECT_EQ(explorer().baseline_results(), baseline);
    EXPECT_EQ(explorer().baseline_results()->p.years, 30);
}

TEST_F(ExplorerTest, SwitchingTheSecondPersonDuringASessionTakesTheHouseholdAgain) {
    start();
    ASSERT_NE(sliders().wife_slider(), nullptr);
    sliders().stocks_slider()->set_double_value(90.0);

    set_second_person_enabled(state().simulation_controls, false);
    // The main window passes the switch on at once, without the delay, so the panel, the snapshots
    // and both bundles are checked directly after this call.
    window->_on_second_person_changed();
    EXPECT_EQ(sliders().wife_slider(), nullptr);
    const ScenarioSnapshotSet* snapshots = explorer().snapshots();
    ASSERT_NE(snapshots, nullptr);
    EXPECT_FALSE(snapshots->persons.wife);
    EXPECT_FALSE(explorer().baseline_results()->wife);
    EXPECT_FALSE(explorer().scenario_results()->wife);
    auto* note = explorer().window()->findChild<QLabel*>(QStringLiteral("explorer_note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "The second person was switched off in the main window: the sliders "
                            "and the original were taken again from the household.");
    EXPECT_FALSE(note->isHidden());

    // A scenario load switches it without telling anyone: the next recomputation notices.
    state().simulation_controls.enable_second_person = true;
    sliders().inflation_slider()->set_double_value(3.0);
    explorer().fire_pending_update();
    ASSERT_NE(sliders().wife_slider(), nullptr);
    ASSERT_TRUE(explorer().scenario_results()->wife);
    EXPECT_TRUE(explorer().scenario_results()->sim_config.second_person_enabled);
    // The label is looked up again instead of reusing the earlier pointer, since taking the
    // household again rebuilds the panel and may replace its widgets.
    note = explorer().window()->findChild<QLabel*>(QStringLiteral("explorer_note"));
    EXPECT_EQ(note->text(), "The second person was switched on in the main window: the sliders "
                            "and the original were taken again from the household.");

    QTest::mouseClick(control<QPushButton>("resync_button"), Qt::LeftButton);
    note = explorer().window()->findChild<QLabel*>(QStringLiteral("explorer_note"));
    EXPECT_TRUE(note->isHidden()) << "a Resync of the user's own clears the note";
}

TEST_F(ExplorerTest, AWholeSessionLeavesTheApplicationStateUnchanged) {
    ApplicationState& s = state();
    // These values are chosen so that a write-back would show. The snapshots start Social Security
    // at the retirement age and round its amount to cents, so the household's 67 and 24567.891
    // would turn into 62 and 24567.89.
    s.husband.retire_age = 62;
    s.husband.ss_age = 67;
    s.husband.ss = 24567.891;
    const ApplicationState before = s;
    // The state is compared as JSON as well as field by field, so the saved form of the plan is
    // covered too and not only the members named below.
    const auto tables = [](const ApplicationState& a) {
        return std::vector<nlohmann::ordered_json>{
            to_json(a.market), to_json(a.simulation_settings), to_json(a.simulation_controls),
            build_scenario_json(a)};
    };
    const std::vector<nlohmann::ordered_json> tables_before = tables(s);

    start();
    ScenarioSlidersFrame* panel = &sliders();
    panel->husband_slider()->set_double_value(58.4);
    panel->wife_slider()->set_double_value(72.0);
    panel->inflation_slider()->set_double_value(6.0);
    panel->fund_expense_slider()->set_double_value(2.0);
    panel->market_slider()->set_double_value(70.0);
    panel->dynamic_slider()->set_double_value(140.0);
    panel->stocks_slider()->set_double_value(95.0);
    panel->bonds_slider()->set_double_value(3.0);
    control<QCheckBox>("annotate_plots_box")->setChecked(false);
    control<QCheckBox>("adjust_returns_box")->setChecked(false);
    // All the changes above are still pending, so one computation takes them together: 58.4
    // arrives as the whole age 58 and 140 percent as the factor 1.4.
    explorer().fire_pending_update();
    for (const char* mode : {"Compare Cashflow", "Compare Portfolio", "Scenario View"}) {
        choose_mode(QString::fromLatin1(mode));
    }
    EXPECT_EQ(explorer().scenario_results()->husband.retire_age, 58);
    EXPECT_DOUBLE_EQ(explorer().scenario_results()->sim_config.scenario_expense_multiplier, 1.4);
    QTest::mouseClick(control<QPushButton>("resync_button"), Qt::LeftButton);
    // The panel is fetched anew here, because the Resync has replaced the sliders that the pointer
    // above leads to.
    sliders().husband_slider()->set_double_value(70.0);
    explorer().fire_pending_update();
    QTest::mouseClick(control<QPushButton>("stop_button"), Qt::LeftButton);
    process_pending_events();

    EXPECT_EQ(tables(s), tables_before);
    expect_same_person(s.husband, before.husband);
    expect_same_person(s.wife, before.wife);
    expect_same_portfolio(s.husband_portfolio, before.husband_portfolio);
    expect_same_portfolio(s.wife_portfolio, before.wife_portfolio);
    EXPECT_EQ(s.market, before.market);
    EXPECT_EQ(s.simulation_settings, before.simulation_settings);
    EXPECT_EQ(s.simulation_controls, before.simulation_controls);
    EXPECT_EQ(s.mode, before.mode);
    EXPECT_EQ(s.legal_accepted, before.legal_accepted);
}

} // namespace
