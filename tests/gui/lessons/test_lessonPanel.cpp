/*
 * Tests the lesson panel from the outside: lessons are started, stepped through, left and
 * finished, a question is answered, and a step's plan is copied into the main window. The fixture
 * gives a case its own home folder, a shown main window and a scripted reply to the
 * unsaved-changes prompt. Some cases reach the panel through that window's menu or home page,
 * while others build one over a temporary folder that holds a single JSON lesson. Where a case
 * walks through steps, expect_step_views compares the open windows with the step's action, and
 * watch and expect_closed work as a pair around whatever should close them. The layout test at the
 * end needs no fixture and checks plain rectangles.
 */
#include "charts/chartWindow.h"
#include "gui/explorer/gui_scenarioController.h"
#include "gui/guiTestSupport.h"
#include "gui/gui_init.h"
#include "gui/lessons/lessonLayout.h"
#include "gui/lessons/lessonPanel.h"
#include "gui/lessons/lessonProgress.h"
#include "gui/pages/gui_main.h"
#include "gui/planChanges.h"
#include "gui/successMap/successMapWindow.h"
#include "gui/windows/historicalWindowsWindow.h"
#include "sim/lessons/lesson.h"

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <fstream>
#include <qcustomplot.h>
#include <string>
#include <vector>

namespace {

// Failure messages go to a standard stream, which has no operator for QString.
std::string text_of(const QString& text) {
    return text.toStdString();
}

// The chart windows among the open views.
std::vector<ChartWindow*> chart_windows(const std::vector<QWidget*>& windows) {
    std::vector<ChartWindow*> charts;
    for (QWidget* window : windows) {
        // The cast gives null for a window of another class, so those drop out and the charts keep
        // their order.
        if (auto* chart = qobject_cast<ChartWindow*>(window)) {
            charts.push_back(chart);
        }
    }
    return charts;
}

// The graphs of the plot that fill the room down to another graph: the portfolio chart's bands
// when they are drawn filled.
int filled_graphs(const QCustomPlot& plot) {
    int filled = 0;
    for (int i = 0; i < plot.graphCount(); ++i) {
        // A graph that is filled only down to the axis has no channel fill graph and is not
        // counted.
        filled += plot.graph(i)->channelFillGraph() != nullptr ? 1 : 0;
    }
    return filled;
}

// Checks that the views open beside the panel are the ones the step's action names, in the
// state it names, and that none of them covers the panel.
void expect_step_views(LessonPanel& panel, const lesson::Action& action, std::size_t step) {
    // The step index counts from zero and the trace from one, so index 0 is reported as "step 1".
    // A failed ASSERT below leaves only this function; the caller's loop goes on to its next step.
    SCOPED_TRACE("step " + std::to_string(step + 1) + ", view " + lesson::view_name(action.view));
    LessonViews& views = panel.views();
    const std::vector<QWidget*> open = views.windows();
    ASSERT_FALSE(open.empty()) << text_of(panel.message());
    for (QWidget* window : open) {
        // Both rectangles are in screen coordinates because these are top-level windows.
        // Rectangles that merely lie side by side share no pixel and do not intersect.
        EXPECT_FALSE(window->geometry().intersects(panel.geometry()))
            << text_of(window->windowTitle()) << " covers the panel";
    }
    using lesson::View;
    switch (action.view) {
    case View::portfolio_chart: {
        const auto charts = chart_windows(open);
        ASSERT_EQ(charts.size(), 1u);
        EXPECT_TRUE(charts[0]->windowTitle().startsWith(QStringLiteral("Portfolio Simulation")))
            << text_of(charts[0]->windowTitle());
        // Only the style "fill" asks for filled bands; with any other value, or none, not a single
        // filled graph may be found.
        if (action.style == "fill") {
            EXPECT_GT(filled_graphs(*charts[0]->plot()), 0);
        } else {
            EXPECT_EQ(filled_graphs(*charts[0]->plot()), 0);
        }
        break;
    }
    case View::cashflow_chart: {
        const auto charts = chart_windows(open);
        ASSERT_EQ(charts.size(), 1u);
        EXPECT_TRUE(charts[0]->windowTitle().startsWith(QStringLiteral("Income-Expenses")))
            << text_of(charts[0]->windowTitle());
        break;
    }
    case View::real_spending: {
        const auto charts = chart_windows(open);
        ASSERT_EQ(charts.size(), 1u);
        EXPECT_EQ(charts[0]->windowTitle(), QStringLiteral("Real Spending"));
        break;
    }
    case View::historical_windows: {
        HistoricalWindowsWindow* window = views.historical_windows();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_TRUE(window->isVisible());
        // Any tab name other than "year_by_year", a missing one included, stands for the first
        // tab, index 0.
        const int year_by_year = action.tab == "year_by_year" ? 1 : 0;
        EXPECT_EQ(window->tabs()->currentIndex(), year_by_year);
        ASSERT_TRUE(window->selected().has_value());
        // The step must name a window here, since the optional is read without a check. A step
        // with "window": 1970 needs "1970" somewhere in the ledger's title.
        EXPECT_TRUE(window->ledger_title().contains(QString::number(*action.window)))
            << text_of(window->ledger_title());
        break;
    }
    case View::success_map: {
        SuccessMapWindow* window = views.success_map();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        // The map is drawn on a worker thread; the step opens at once.
        if (window->busy()) {
            // The spy records only signals sent after it is made, so a map that is already done
            // must skip this block or the wait would run out. The wait keeps the event loop
            // running and gives up after 60000 ms, one minute.
            QSignalSpy ended(window, &SuccessMapWindow::computation_ended);
            ASSERT_TRUE(ended.wait(60000));
        }
        ASSERT_TRUE(window->map().has_value()) << text_of(window->message());
        // The expected axis is parsed from the step's own text, so the check follows the lesson if
        // its range is edited. The second axis is compared only when the step names one.
        const sweep::Axis x = sweep::parse_axis(action.x_axis);
        EXPECT_EQ(window->map()->x.param, x.param);
        EXPECT_EQ(window->map()->x.values, x.values);
        if (action.y_axis) {
            ASSERT_TRUE(window->map()->y.has_value());
            EXPECT_EQ(window->map()->y->values, sweep::parse_axis(*action.y_axis).values);
        }
        break;
    }
    case View::explorer: {
        ScenarioController* explorer = views.explorer();
        ASSERT_NE(explorer, nullptr);
        EXPECT_TRUE(explorer->session_active());
        EXPECT_EQ(open.size(), 3u);
        // The slider is looked up by object name, and the search gives null when no widget bears
        // it, so that is asserted before the style sheet is read.
        auto* marked =
            explorer->window()->findChild<QWidget*>(QStringLiteral("highlighted_slider"));
        ASSERT_NE(marked, nullptr);
        EXPECT_FALSE(marked->styleSheet().isEmpty());
        break;
    }
    }
}

class LessonPanelTest : public ::testing::Test {
protected:
    // Declared before the window so that it is destroyed after it: HOME still points at the test's
    // folder while the window is torn down.
    ScopedHome home;
    std::unique_ptr<PortfolioSimulatorGUI> window;
    int prompts = 0;
    // The prompt's lambda reads this member when it is called, so a test can change the reply
    // between two calls. Cancel is the reply unless a test picks another.
    fileDialogs::UnsavedChoice choice = fileDialogs::UnsavedChoice::Cancel;

    void SetUp() override {
        window = std::make_unique<PortfolioSimulatorGUI>();
        window->state().legal_accepted = true;
        window->_apply_mode_to_top_buttons();
        window->set_unsaved_prompt([this](QWidget*) {
            ++prompts;
            return choice;
        });
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // window that never became active.
        ASSERT_TRUE(show_active(*window));
    }

    // Opens the panel by the menu entry, as a user would, and lets queued events run before the
    // panel is fetched.
    LessonPanel& open_panel() {
        auto* home_menu = window->findChild<QMenu*>(QStringLiteral("home_menu"));
        menu_action(home_menu, QStringLiteral("Lessons"))->trigger();
        process_pending_events();
        EXPECT_NE(window->lesson_panel(), nullptr);
        return *window->lesson_panel();
    }

    // Everything the lesson's views had opened is gone once the deletions ran.
    static void expect_closed(const std::vector<QPointer<QWidget>>& opened) {
        // A widget released with deleteLater lives until its deferred deletion is delivered. No
        // event loop runs around a test body, so without this call the pointers could still be
        // set.
        process_pending_events();
        for (const QPointer<QWidget>& view : opened) {
            EXPECT_TRUE(view.isNull());
        }
    }

    // A QPointer turns null when its widget is destroyed, which raw pointers cannot show. Take the
    // list while the views are open; an empty one makes expect_closed pass with nothing checked,
    // so some callers assert that it is not empty.
    static std::vector<QPointer<QWidget>> watch(const std::vector<QWidget*>& windows) {
        return {windows.begin(), windows.end()};
    }
};

// ---------------------------------------------------------------------------------------------
// Taking a lesson

TEST_F(LessonPanelTest, TheFirstLessonOpensEachStepsViewAndFinishingTicksIt) {
    LessonPanel& panel = open_panel();
    ASSERT_TRUE(panel.isVisible());
    QListWidget* list = panel.lesson_list();
    ASSERT_GE(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Your first plan"));
    EXPECT_EQ(list->item(0)->data(Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Unchecked));

    panel.start_lesson(0);
    const lesson::Lesson* taken = panel.lesson();
    ASSERT_NE(taken, nullptr);
    const std::size_t steps = taken->steps.size();
    std::vector<QPointer<QWidget>> previous;
    for (std::size_t step = 0; step < steps; ++step) {
        // start_lesson has already opened step 0, so Next is clicked only from the second pass on.
        if (step > 0) {
            panel.next_button()->click();
            process_pending_events();
            // A step's views replace the last step's.
            expect_closed(previous);
        }
        ASSERT_EQ(panel.step(), step);
        EXPECT_TRUE(panel.message().isEmpty()) << text_of(panel.message());
        EXPECT_FALSE(panel.step_text().isEmpty());
        // A brace left in the text would mean that a placeholder such as {taxes} was not replaced
        // by its figure.
        EXPECT_FALSE(panel.step_text().contains(QLatin1Char('{'))) << text_of(panel.step_text());
        EXPECT_EQ(panel.back_button()->isEnabled(), step > 0);
        expect_step_views(panel, taken->steps[step].action, step);
        previous = watch(panel.views().windows());
    }
    EXPECT_EQ(panel.next_button()->text(), QStringLiteral("Finish"));

    panel.back_button()->click();
    // Going back from the last step, index steps - 1, lands on steps - 2: with five steps, from 4
    // to 3. The lesson needs at least two steps, as the unsigned subtraction would wrap below
    // zero.
    EXPECT_EQ(panel.step(), steps - 2);
    panel.next_button()->click();
    // Returning to the last step opened its views anew, so they are listed again, and before the
    // click that finishes the lesson.
    previous = watch(panel.views().windows());
    panel.next_button()->click();

    // Finishing closes what the lesson opened and ticks it, here and in later sessions.
    expect_closed(previous);
    EXPECT_EQ(panel.lesson(), nullptr);
    EXPECT_EQ(list->item(0)->data(Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Checked));
    EXPECT_TRUE(LessonProgress().finished("1-first-plan"));
}

// Covers two ways out: the lesson's close button on the first step, and closing the whole panel
// further on. Leaving early must not count as finishing.
TEST_F(LessonPanelTest, LeavingTheLessonOrClosingThePanelClosesItsWindows) {
    LessonPanel& panel = open_panel();
    panel.start_lesson(0);
    std::vector<QPointer<QWidget>> opened = watch(panel.views().windows());
    ASSERT_FALSE(opened.empty());
    panel.findChild<QPushButton*>(QStringLiteral("lesson_close"))->click();
    expect_closed(opened);
    EXPECT_EQ(panel.lesson(), nullptr);
    EXPECT_FALSE(LessonProgress().finished("1-first-plan"));

    panel.start_lesson(0);
    // Two moves lead from step 0 to step 2, so the panel is closed while a later step's views are
    // open.
    panel.next();
    panel.next();
    opened = watch(panel.views().windows());
    ASSERT_FALSE(opened.empty());
    panel.close();
    expect_closed(opened);
}

TEST_F(LessonPanelTest, EveryOtherKindOfViewOpensAsItsStepNames) {
    QTemporaryDir folder;
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the panel looks into the folder. Only the first step names a plan; the other three
    // carry just a view.
    std::ofstream(folder.filePath(QStringLiteral("views.json")).toStdString()) << R"({
      "title": "Views",
      "steps": [
        {"text": "Rates.", "plan": {"base": "default"},
         "action": {"view": "success_map", "x": "withdrawal_pct:3:5:1"}},
        {"text": "Fees.", "action": {"view": "explorer", "slider": "fund_expense"}},
        {"text": "Spending.", "action": {"view": "real_spending"}},
        {"text": "Windows.", "action": {"view": "historical_windows", "window": 1970,
                                        "tab": "windows"}}
      ]
    })";
    LessonPanel panel(folder.path().toStdString(), LessonProgress(home.path() / "progress.json"),
                      {});
    panel.show();
    panel.start_lesson(0);
    const lesson::Lesson* taken = panel.lesson();
    ASSERT_NE(taken, nullptr);
    for (std::size_t step = 0; step < taken->steps.size(); ++step) {
        if (step > 0) {
            panel.next();
            process_pending_events();
        }
        expect_step_views(panel, taken->steps[step].action, step);
    }
    const std::vector<QPointer<QWidget>> opened = watch(panel.views().windows());
    // Ends the lesson without closing the panel, which is a local object here and lives until the
    // test returns.
    panel.close_lesson();
    expect_closed(opened);
}

TEST_F(LessonPanelTest, ALessonThatCannotBeReadIsListedAndSaysWhy) {
    QTemporaryDir folder;
    std::ofstream(folder.filePath(QStringLiteral("broken.json")).toStdString())
        << R"({"title": "Broken", "steps": [{"text": "x", "action": {"view": "pie_chart"}}]})";
    LessonPanel panel(folder.path().toStdString(), LessonProgress(home.path() / "progress.json"),
                      {});
    ASSERT_EQ(panel.lesson_list()->count(), 1);
    // The comparison is case-sensitive, so the entry must begin with the file's name, "broken",
    // and not with the title, "Broken".
    EXPECT_TRUE(panel.lesson_list()->item(0)->text().startsWith(QStringLiteral("broken")));
    panel.start_lesson(0);
    EXPECT_EQ(panel.lesson(), nullptr);
    // The reason is looked for in the entry's tooltip, which must name the view that was not
    // recognised.
    EXPECT_TRUE(panel.lesson_list()->item(0)->toolTip().contains(QStringLiteral("pie_chart")));
}

// The lesson file counts answers from one and answer() counts choices from zero: "answer": 2 means
// "Yes", which is index 1. The wrong choice is given first, so the test also shows that a second
// try is judged afresh.
TEST_F(LessonPanelTest, AQuestionTellsTheRightAnswerFromAWrongOne) {
    QTemporaryDir folder;
    std::ofstream(folder.filePath(QStringLiteral("ask.json")).toStdString()) << R"({
      "title": "Ask",
      "steps": [{"text": "Look.", "plan": {"base": "default"}, "action": {"view": "cashflow_chart"},
                 "figures": [{"name": "taxes", "measure": "taxes_in_year"}],
                 "question": {"text": "Taxes are {taxes}. Are they more than nothing?",
                              "choices": ["No", "Yes"], "answer": 2}}]
    })";
    LessonPanel panel(folder.path().toStdString(), LessonProgress(home.path() / "progress.json"),
                      {});
    panel.start_lesson(0);
    ASSERT_NE(panel.lesson(), nullptr);
    EXPECT_TRUE(panel.message().isEmpty()) << text_of(panel.message());
    panel.answer(0);
    EXPECT_FALSE(panel.feedback().startsWith(QStringLiteral("Right")));
    panel.answer(1);
    EXPECT_TRUE(panel.feedback().startsWith(QStringLiteral("Right")));
}

TEST_F(LessonPanelTest, TheHomePageOffersTheFirstLesson) {
    auto* home_page = window->findChild<MainHomeFrame*>(QStringLiteral("home_page"));
    ASSERT_NE(home_page, nullptr);
    QPushButton* offer = home_page->first_lesson_button();
    ASSERT_NE(offer, nullptr);
    // The button is compared with the page's own state instead of a fixed value, because the
    // fixture sets the acceptance on the window's state and not through the box.
    EXPECT_EQ(offer->isEnabled(), home_page->terms_accepted());
    home_page->agree_box()->setChecked(true);
    // click() does nothing on a disabled button, so this has to hold before the panel can be
    // expected.
    ASSERT_TRUE(offer->isEnabled());
    offer->click();
    process_pending_events();
    LessonPanel* panel = window->lesson_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const lesson::Lesson* first = panel->lesson();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title, "Your first plan");
}

// ---------------------------------------------------------------------------------------------
// "Use this plan"

TEST_F(LessonPanelTest, UseThisPlanCopiesTheStepsPlanWhenNothingIsUnsaved) {
    LessonPanel& panel = open_panel();
    panel.start_lesson(0);
    ASSERT_NE(panel.lesson(), nullptr);
    ApplicationState expected = lesson::step_state(*panel.lesson(), 0);
    // Copying a plan must leave the window's mode and acceptance as they were, so the expected
    // state takes both from the window before the copy.
    expected.mode = window->state().mode;
    expected.legal_accepted = window->state().legal_accepted;
    // If the two plans were already equal, the comparison after the click would pass even when
    // nothing was copied.
    ASSERT_NE(plan_text(expected), plan_text(window->state()));

    panel.use_plan_button()->click();
    process_pending_events();
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(plan_text(window->state()), plan_text(expected));
    EXPECT_EQ(window->state().mode, "Basic");
    // The copied plan is not saved anywhere yet.
    EXPECT_TRUE(window->plan_modified());
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(LessonPanelTest, UseThisPlanAsksFirstWhenThereAreUnsavedEdits) {
    LessonPanel& panel = open_panel();
    panel.start_lesson(0);
    ASSERT_NE(panel.lesson(), nullptr);
    // Changes the plan directly in the state, which is enough for plan_modified() to report an
    // unsaved edit.
    window->state().husband.income += 1234.0;
    ASSERT_TRUE(window->plan_modified());
    const std::string edited = plan_text(window->state());

    choice = fileDialogs::UnsavedChoice::Cancel;
    panel.use_plan();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(plan_text(window->state()), edited);

    choice = fileDialogs::UnsavedChoice::Discard;
    // Cancel kept the edit, so this second call has to ask again, which brings the count from 1 to
    // 2. Discard then lets the step's plan replace the edited one.
    panel.use_plan();
    EXPECT_EQ(prompts, 2);
    ApplicationState expected = lesson::step_state(*panel.lesson(), 0);
    expected.mode = window->state().mode;
    expected.legal_accepted = window->state().legal_accepted;
    EXPECT_EQ(plan_text(window->state()), plan_text(expected));
}

// ---------------------------------------------------------------------------------------------
// Placement

TEST(LessonLayout, ThePanelAndTheViewsShareTheScreenWithoutOverlapping) {
    // Two of the areas do not start at the origin, one at y 27 and one at x 1366, so a layout that
    // ignored the area's offset would fall outside it.
    for (const QRect available : {QRect(0, 0, 1366, 768), QRect(0, 0, 1600, 1000),
                                  QRect(0, 27, 1920, 1053), QRect(1366, 0, 1024, 768)}) {
        SCOPED_TRACE(std::to_string(available.width()) + "x" + std::to_string(available.height()));
        const LessonLayout layout = lesson_layout(available);
        EXPECT_TRUE(available.contains(layout.panel));
        EXPECT_TRUE(available.contains(layout.views));
        EXPECT_FALSE(layout.panel.intersects(layout.views));
        EXPECT_GE(layout.panel.width(), LESSON_PANEL_MIN_WIDTH);
        EXPECT_LE(layout.panel.width(), LESSON_PANEL_MAX_WIDTH);
        // The views keep at least half the width, rounded down: 683 of 1366 pixels on the first
        // area.
        EXPECT_GE(layout.views.width(), available.width() / 2);
    }
}

} // namespace
