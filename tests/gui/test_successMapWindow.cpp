/*
 * Drives the success map window through the main window that opens it, from choosing axes and a
 * market to the drawn map, the solver's sentence and the exported file. Computations end
 * asynchronously, so tests start them through a helper that waits for the end signal before
 * looking at results. Dialogs are replaced by callbacks and charts by a recorder, which lets the
 * tests run unattended. The window stays tied to the main window's plan: reopening it with an
 * unchanged plan keeps the results, while a changed plan clears them.
 */
#include "gui/fileDialogs.h"
#include "gui/gui_init.h"
#include "gui/successMap/successMapWindow.h"
#include "guiTestSupport.h"
#include "sim/config/scenarioFile.h"
#include "support/applicationStateFixtures.h"
#include "support/recordingPresenter.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcustomplot.h>

namespace {

using sweep::Param;

// Members are destroyed in reverse order, so the recorder outlives the main window that was given
// its address, and the temporary home outlives both. The map window is borrowed from the main
// window and is not deleted here.
class SuccessMapTest : public ::testing::Test {
protected:
    ScopedHome home;
    RecordingPresenter recorder;
    std::unique_ptr<PortfolioSimulatorGUI> main_window;
    SuccessMapWindow* window = nullptr;

    void SetUp() override {
        const ApplicationState state = test_application_state();
        main_window = std::make_unique<PortfolioSimulatorGUI>(state, nullptr);
        // The window starts in "Basic" mode; the map's menu entry lives in "Advanced".
        main_window->state().mode = "Advanced";
        main_window->state().legal_accepted = true;
        // A chart opened from a map cell goes to the recorder, where a test can read what was
        // asked for.
        main_window->set_results_presenter(&recorder);
        main_window->open_success_map();
        window = main_window->success_map_window();
        ASSERT_NE(window, nullptr);
    }

    // Starts a computation and waits for its end.
    void run(const std::function<void()>& start) {
        // The wait counts signals that arrive while it runs, so the end has to come through the
        // event loop after start() has returned. A start that computes nothing emits no end and
        // would fail here after 60 seconds; such cases call the window directly.
        QSignalSpy ended(window, &SuccessMapWindow::computation_ended);
        start();
        ASSERT_TRUE(ended.wait(60000));
        EXPECT_FALSE(window->busy());
    }

    // Whether "Save Image…" and "Export CSV…" can be pressed.
    std::pair<bool, bool> save_and_export_enabled() const {
        // Buttons are found by their visible text, and one that is not found reads as disabled.
        // Renaming a button therefore shows up as a failure where true is expected.
        bool save = false;
        bool csv = false;
        for (const QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Save Image…")) {
                save = button->isEnabled();
            } else if (button->text() == QStringLiteral("Export CSV…")) {
                csv = button->isEnabled();
            }
        }
        return {save, csv};
    }

    // A quick one-parameter map and a solver answer.
    void draw_and_solve() {
        // From 20 to 30 in steps of 10 gives two cells, 20 and 30 years. The map and the solver
        // each end with a signal of their own, so they run one after the other, each with its own
        // wait.
        window->set_axes(Param::years, 20.0, 30.0, 10.0);
        window->set_market(sweep::Market{.historical = true});
        run([this] { window->compute_map(); });
        run([this] { window->solve(); });
        ASSERT_TRUE(window->map().has_value());
        ASSERT_FALSE(window->answer().isEmpty());
    }

    // The map data, its drawing, the answer and both buttons are checked together, since a
    // leftover in one of them would still describe the old plan. The text names the change in a
    // failure.
    void expect_cleared(const std::string& after) const {
        EXPECT_FALSE(window->map().has_value()) << after;
        EXPECT_EQ(window->plot()->plottableCount(), 0) << after;
        EXPECT_EQ(window->answer(), QString()) << after;
        EXPECT_EQ(save_and_export_enabled(), std::make_pair(false, false)) << after;
    }

    // The coordinates are cell indices and not parameter values: on an axis of 3, 4 and 5 %, x = 1
    // is the 4 % column. The result depends on the plot's current size and ranges, so the plot
    // should be laid out first.
    QPoint pixel_of(double x, double y) const {
        QCustomPlot* plot = window->plot();
        return {static_cast<int>(plot->xAxis->coordToPixel(x)),
                static_cast<int>(plot->yAxis->coordToPixel(y))};
    }
};

TEST_F(SuccessMapTest, ClosesOnEscape) {
    ASSERT_TRUE(show_active(*window));
    press_escape(*window);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SuccessMapTest, DrawsAMapReadsACellAndOpensItsChart) {
    EXPECT_TRUE(window->isVisible());
    // Three withdrawal rates (3, 4, 5) by two stock shares (40, 80) make the six cells expected
    // below.
    window->set_axes(Param::withdrawal_pct, 3.0, 5.0, 1.0, Param::stock_pct, 40.0, 80.0, 40.0);
    run([this] { window->compute_map(); });
    ASSERT_TRUE(window->map().has_value());
    EXPECT_TRUE(window->map()->complete);
    EXPECT_EQ(window->map()->cells.size(), 6U);
    // Brings the axes up to date with the new map, because the pixel worked out next is taken from
    // them.
    window->plot()->replot();

    const QPoint cell = pixel_of(1.0, 1.0); // 4 % withdrawals, 80 % stocks
    QTest::mouseMove(window->plot(), cell);
    EXPECT_TRUE(window->message().startsWith(
        QStringLiteral("Withdrawal rate (%) 4, Stocks (%) 80: success ")))
        << window->message().toStdString();
    // Hovering wrote a message; the click on the same cell must hand exactly one portfolio chart
    // to the recorder.
    QTest::mouseClick(window->plot(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"portfolio"});
    EXPECT_EQ(recorder.recorded_paths, 121U) << "every historical window";
}

TEST_F(SuccessMapTest, RefusesABadRangeWithAMessageAndComputesNothing) {
    window->set_axes(Param::withdrawal_pct, 6.0, 2.0, 0.5);
    // Called without the waiting helper because a refused range starts no computation and so has
    // no end to wait for.
    window->compute_map();
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(window->map().has_value());
    EXPECT_EQ(window->message(), QStringLiteral("Cannot draw this map: the range must not end (2) "
                                                "below its start (6)."));
}

TEST_F(SuccessMapTest, ACancelledMapShowsOnlyFinishedCellsAndTheWindowStaysUsable) {
    // 31 horizons with 20,000 paths each are enough work for the cancel, sent right after the
    // start, to arrive before the last cell is done.
    window->set_axes(Param::years, 10.0, 40.0, 1.0);
    window->set_market(sweep::Market{.historical = false, .paths = 20000, .seed = 1});
    run([this] {
        window->compute_map();
        window->cancel();
    });
    // A cancelled map is still a map: it is kept but marked incomplete, and the message says so.
    ASSERT_TRUE(window->map().has_value());
    EXPECT_FALSE(window->map()->complete);
    EXPECT_EQ(window->message(), QStringLiteral("Cancelled: only the cells finished are shown."));

    // A small map on the same window shows that the cancellation does not carry over to the next
    // computation.
    window->set_axes(Param::years, 20.0, 30.0, 10.0);
    window->set_market(sweep::Market{.historical = true});
    run([this] { window->compute_map(); });
    EXPECT_TRUE(window->map()->complete);
}

TEST_F(SuccessMapTest, SolvesInASentence) {
    run([this] { window->solve(); });
    EXPECT_TRUE(window->answer().startsWith(
        QStringLiteral("At 95 % historical success this household can withdraw $")))
        << window->answer().toStdString();
}

// Each axis offers the Roth conversion parameters, a bracket map starting on the three brackets,
// and the solver offers the claiming ages and the conversion bracket, each answered in a sentence.
TEST_F(SuccessMapTest, OffersRothConversionsOnTheAxesAndTheClaimingAgesToSolve) {
    // All combo boxes apart from the solver's are taken to be axes, so one added to the window for
    // another purpose would have to be skipped here too.
    for (QComboBox* axis : window->findChildren<QComboBox*>()) {
        if (axis->objectName() == QStringLiteral("solve_for")) {
            continue;
        }
        for (const Param param : {Param::conversion_amount, Param::conversion_bracket}) {
            // Entries carry the parameter's number as their data, and findData gives -1 when no
            // entry has it.
            EXPECT_GE(axis->findData(static_cast<int>(param)), 0)
                << axis->itemText(0).toStdString();
        }
    }
    // The axes are told apart by their order among the window's children: the first runs across,
    // the second down.
    QComboBox* across = window->findChildren<QComboBox*>().front();
    across->setCurrentIndex(across->findData(static_cast<int>(Param::conversion_bracket)));
    auto* down = window->findChildren<QComboBox*>().at(1);
    // The entry with -1 stands for no parameter of the enumeration, which leaves the bracket axis
    // as the one under test.
    down->setCurrentIndex(down->findData(-1));
    // Five sampled paths keep the map and the two solver runs quick; the checks look at the axis
    // values and the form of the sentences, not at success rates.
    window->set_market(sweep::Market{.historical = false, .paths = 5, .seed = 1});
    run([this] { window->compute_map(); });
    ASSERT_TRUE(window->map().has_value());
    EXPECT_EQ(window->map()->x.param, Param::conversion_bracket);
    EXPECT_EQ(window->map()->x.values, (std::vector<double>{12, 22, 24}));

    auto* solve_for = window->findChild<QComboBox*>(QStringLiteral("solve_for"));
    ASSERT_NE(solve_for, nullptr);
    solve_for->setCurrentText(QStringLiteral("Best Social Security claiming ages"));
    // Setting the text of a combo box that cannot be edited leaves the selection alone when
    // nothing matches. This check stops the test before it solves for the wrong target.
    ASSERT_EQ(solve_for->currentData().toInt(), static_cast<int>(sweep::Target::ss_ages));
    run([this] { window->solve(); });
    EXPECT_TRUE(window->answer().startsWith(QStringLiteral("Claiming Social Security at ")))
        << window->answer().toStdString();

    solve_for->setCurrentText(QStringLiteral("Best Roth conversion bracket"));
    ASSERT_EQ(solve_for->currentData().toInt(),
              static_cast<int>(sweep::Target::conversion_bracket));
    run([this] { window->solve(); });
    EXPECT_TRUE(window->answer().startsWith(QStringLiteral("Roth conversions that fill the ")))
        << window->answer().toStdString();
}

// Asked for the lowest starting savings, a plan whose withdrawals are a share of the savings is
// told why the amount hardly matters; one that withdraws dollars is not.
TEST_F(SuccessMapTest, LowestSavingsExplainsWhyAShareOfTheSavingsIsNotHelped) {
    auto* solve_for = window->findChild<QComboBox*>(QStringLiteral("solve_for"));
    ASSERT_NE(solve_for, nullptr);
    solve_for->setCurrentText(QStringLiteral("Lowest starting savings"));
    // The amount of 40,000 is set in both cases, so the withdrawal mode alone decides whether the
    // explanation appears.
    const struct {
        const char* mode;
        bool explained;
    } cases[] = {{"Percentage", true}, {"Fixed Dollar Amount + Inflation", false}};
    for (const auto& c : cases) {
        main_window->state().simulation_controls.retirement_withdraw_mode = c.mode;
        main_window->state().simulation_controls.retirement_withdraw_dollars = 40000.0;
        // The plan is changed directly in the main window's state; opening the map again is what
        // makes the window take it up.
        main_window->open_success_map();
        window->set_market(sweep::Market{.historical = true});
        run([this] { window->solve(); });
        EXPECT_EQ(window->answer().contains(QStringLiteral("the withdrawals are a share of the "
                                                           "savings")),
                  c.explained)
            << c.mode << ": " << window->answer().toStdString();
        // The explanation also names the withdrawal mode, so the name must be absent where there
        // is no explanation.
        EXPECT_EQ(window->answer().contains(QString::fromLatin1(c.mode)), c.explained);
    }
}

TEST_F(SuccessMapTest, AMapAndItsAnswerLeaveWithThePlanTheyWereDrawnFor) {
    draw_and_solve();
    main_window->open_success_map();
    EXPECT_TRUE(window->map().has_value()) << "the same plan keeps its map";
    EXPECT_FALSE(window->answer().isEmpty());

    const std::filesystem::path other = home.path() / "other.json";
    ApplicationState other_state = test_application_state();
    // One more point of withdrawals makes the saved household differ from the one the map was
    // drawn for.
    other_state.simulation_controls.retirement_withdraw_pct += 1.0;
    save_scenario_file(other_state, other.string());
    // Answers the file dialog with the saved household; the message box and the unsaved-work
    // prompt below are answered too, so loading never waits for a person.
    main_window->set_file_chooser([&](QWidget*, const fileDialogs::FileDialogRequest&) {
        return QString::fromStdString(other.string());
    });
    main_window->set_message_box(
        [](QWidget*, fileDialogs::MessageKind, const QString&, const QString&) {});
    main_window->set_unsaved_prompt([](QWidget*) { return fileDialogs::UnsavedChoice::Discard; });

    // Two routes to a new plan: an edit the window learns of when it is opened again, and a loaded
    // file that must clear it without the menu.
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"an edit, then the menu",
         [this] {
             main_window->state().simulation_controls.retirement_withdraw_pct += 0.5;
             main_window->open_success_map();
         }},
        {"a loaded household", [this] { main_window->load_values_from_json(); }},
    };
    for (const auto& change : changes) {
        // Each change starts from a fresh map and answer, so the emptiness checked afterwards is
        // the work of that change.
        draw_and_solve();
        change.apply();
        expect_cleared(change.change);
    }

    // A map under way for the old plan is dropped when it ends.
    run([this] {
        window->compute_map();
        main_window->state().simulation_controls.retirement_withdraw_pct += 0.5;
        main_window->open_success_map();
    });
    expect_cleared("a change during the computation");
}

TEST_F(SuccessMapTest, TheCsvRecordsTheMarketTheMapWasDrawnOn) {
    const std::filesystem::path path = home.path() / "map.csv";
    // Both rounds write to the same path, and the second round's first row shows that its export
    // replaced the first.
    window->set_file_chooser([&](QWidget*, const fileDialogs::FileDialogRequest&) {
        return QString::fromStdString(path.string());
    });
    const struct {
        sweep::Market market;
        const char* first_row;
    } markets[] = {
        {{.historical = true}, "historical,,,20,"},
        {{.historical = false, .paths = 50, .seed = 1}, "sampled,50,1,20,"},
    };
    for (const auto& m : markets) {
        window->set_axes(Param::years, 20.0, 30.0, 10.0);
        window->set_market(m.market);
        run([this] { window->compute_map(); });
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Export CSV…")) {
                button->click();
            }
        }
        // Read straight after the click, so the export has to be written before the click returns.
        QFile written(QString::fromStdString(path.string()));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(written.readAll()).split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith("market,paths,seed,years,success_rate"))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(m.first_row)) << lines[1].toStdString();
    }
}

TEST_F(SuccessMapTest, SaveAndExportWaitForAMapAndForTheComputationToEnd) {
    EXPECT_EQ(save_and_export_enabled(), std::make_pair(false, false)) << "no map yet";
    draw_and_solve();
    EXPECT_EQ(save_and_export_enabled(), std::make_pair(true, true));

    window->set_axes(Param::years, 10.0, 40.0, 1.0);
    window->set_market(sweep::Market{.historical = false, .paths = 20000, .seed = 1});
    run([this] {
        window->compute_map();
        // The map drawn earlier had both buttons enabled, so this shows that starting a new
        // computation disables them.
        EXPECT_EQ(save_and_export_enabled(), std::make_pair(false, false)) << "while computing";
        window->cancel();
    });
    // A partly finished map may be saved and exported as well.
    EXPECT_EQ(save_and_export_enabled(), std::make_pair(true, true)) << "the cancelled map";
}

} // namespace
