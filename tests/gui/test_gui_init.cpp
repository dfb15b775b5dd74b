/*
 * Exercises the main window from start-up to results: which buttons respond, which page is open,
 * what a run receives and how guides are opened. A test first prepares the home folder if it needs
 * to, then starts the window, and usually accepts the terms and picks a mode, since these two
 * decide what the top row allows. Results go to a recording presenter where the test cares about
 * the run, and to real charts and dialogs where it cares about the desktop. Page changes finish in
 * the event loop, which is why pending events are processed before pages are counted.
 */
#include "charts/chartWindow.h"
#include "gui/gui_init.h"
#include "gui/pages/gui_main.h"
#include "gui/pages/gui_tutorial.h"
#include "gui/widgets/gui_utils.h"
#include "guiTestSupport.h"
#include "support/recordingPresenter.h"
#include "utils/resources.h"
#include "utils/utilities.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gui_utils::CommandButton;

// Object names of the buttons whose gating is checked. The mode button is not among them, because
// it has to respond before the terms are accepted.
const std::vector<std::string> TOP_BUTTONS = {"file_button",
                                              "home_button",
                                              "cashflow_button",
                                              "balance_sheet_button",
                                              "edit_retirement_button",
                                              "simulation_button",
                                              "results_button"};

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps line endings as they are on disk, which the byte-for-byte comparison of
    // the acceptance record needs.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class MainWindowTest : public ::testing::Test {
protected:
    // Declared before the window, so the home folder exists before the window looks for its record
    // and is still there when the window is destroyed.
    ScopedHome home;
    std::unique_ptr<PortfolioSimulatorGUI> window;

    // Separate from the fixture's set-up so that a test can put files into the home folder before
    // the window reads them.
    void start() {
        window = std::make_unique<PortfolioSimulatorGUI>();
        window->show();
    }

    CommandButton* button(const std::string& name) const {
        auto* found = window->findChild<CommandButton*>(QString::fromStdString(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Which top buttons answer clicks.
    std::map<std::string, bool> usable() const {
        std::map<std::string, bool> result;
        for (const auto& name : TOP_BUTTONS) {
            // A greyed button is marked by this property, and its clicks are swallowed. The map
            // therefore reads the mark and does not ask Qt whether the widget is enabled.
            result[name] = !button(name)->property("soft_disabled").toBool();
        }
        return result;
    }

    QCheckBox* agree_box() const {
        auto* box = window->findChild<QCheckBox*>(QStringLiteral("agree_box"));
        EXPECT_NE(box, nullptr);
        return box;
    }

    QMenu* mode_menu() const { return window->findChild<QMenu*>(QStringLiteral("mode_menu")); }

    // Triggers the menu entry without opening the menu, then lets the rebuilt home page settle.
    void choose_mode(const QString& mode) {
        menu_action(mode_menu(), mode)->trigger();
        process_pending_events();
    }

    // The pages in the page container, by object name.
    QStringList pages() const { return child_names(window->edit_frame_container()); }

    // Clicks the box's indicator (the box spans the page; its middle may be empty space).
    void click_agree_box() const {
        QTest::mouseClick(agree_box(), Qt::LeftButton, {}, QPoint(8, agree_box()->height() / 2));
    }

    // The click toggles, so this is for a box that is still clear: where a record has already
    // ticked it, the call would withdraw the acceptance.
    void accept_terms() {
        click_agree_box();
        ASSERT_TRUE(window->state().legal_accepted);
    }
};

// ---------------------------------------------------------------------------------------------
// Start-up and gating

TEST_F(MainWindowTest, FirstStartShowsTheHomePageWithOnlyFileAndModeResponding) {
    start();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pelmora v2.0[*]")) << "[*]: the modified mark";
    const auto* heading = window->findChild<QLabel*>(QStringLiteral("window_heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Pelmora v2.0"));
    EXPECT_FALSE(window->isWindowModified());
    // 1200 x 750 where the screen has room for it and a title bar (the test screen is 800 wide).
    const QSize room = window->screen()->availableGeometry().size() - QSize(40, 40);
    // The wished size is first cut to the free area less 40 pixels each way, then raised to the
    // smallest size the contents allow. With 800 pixels of free width that is min(1200, 760) =
    // 760, unless the minimum is larger.
    EXPECT_EQ(window->size(),
              QSize(1200, 750).boundedTo(room).expandedTo(window->minimumSizeHint()));
    EXPECT_EQ(pages(), QStringList{QStringLiteral("home_page")});
    EXPECT_FALSE(agree_box()->isChecked());
    EXPECT_FALSE(window->state().legal_accepted);
    EXPECT_EQ(usable(), (std::map<std::string, bool>{{"file_button", true},
                                                     {"home_button", false},
                                                     {"cashflow_button", false},
                                                     {"balance_sheet_button", false},
                                                     {"edit_retirement_button", false},
                                                     {"simulation_button", false},
                                                     {"results_button", false}}));
    auto* mode = window->findChild<QPushButton*>(QStringLiteral("mode_button"));
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->isEnabled());
    EXPECT_EQ(mode->menu(), mode_menu());

    // A greyed dropdown swallows the click; "File ▾" opens its menu.
    QTest::mouseClick(button("home_button"), Qt::LeftButton);
    EXPECT_FALSE(window->findChild<QMenu*>(QStringLiteral("home_menu"))->isVisible());
    QTest::mouseClick(button("file_button"), Qt::LeftButton);
    auto* file_menu = window->findChild<QMenu*>(QStringLiteral("file_menu"));
    EXPECT_TRUE(file_menu->isVisible());
    // Closes the popup so that it does not take the input meant for other widgets.
    file_menu->hide();
    EXPECT_EQ(menu_texts(file_menu),
              (QStringList{"Load Examples", "Load Financial Data", "Save Financial Data",
                           "Export Report…", "Open Recent", "Exit"}));
}

TEST_F(MainWindowTest, TickingTheTermsEnablesTheBasicNavigationAndWritesTheRecordOnce) {
    start();
    accept_terms();
    EXPECT_EQ(usable(), (std::map<std::string, bool>{{"file_button", true},
                                                     {"home_button", true},
                                                     {"cashflow_button", true},
                                                     {"balance_sheet_button", true},
                                                     {"edit_retirement_button", false},
                                                     {"simulation_button", false},
                                                     {"results_button", true}}));

    // Accepting creates the folders below the home folder too, as nothing has made them before
    // this point.
    const auto record = home.path() / "Desktop" / "Pelmora Data" / "legal_acceptance.log";
    ASSERT_EQ(legal_acceptance_path(), record);
    const std::string text = read_file(record);
    std::istringstream lines(text);
    std::vector<std::string> read;
    for (std::string line; std::getline(lines, line);) {
        read.push_back(line);
    }
    ASSERT_EQ(read.size(), 4u) << text;
    EXPECT_EQ(read[0], "Pelmora Legal Acceptance Record");
    EXPECT_EQ(read[1], std::string(32, '-'));
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(R"(^Accepted on: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(local time\)$)"))
            .match(QString::fromStdString(read[2]))
            .hasMatch())
        << read[2];
    EXPECT_TRUE(read[3].starts_with("OS User: ")) << read[3];
    // Splitting into lines gives the same four entries with or without a final line break, so the
    // break is checked separately.
    EXPECT_EQ(text.back(), '\n');

    // Clearing greys the navigation at once and keeps the record; a second acceptance leaves it
    // byte for byte as it was.
    std::ofstream(record, std::ios::app) << "kept\n";
    // The extra line just appended makes a rewrite visible. Without it, a record written again
    // within the same second could come out identical and pass unnoticed.
    const std::string before = read_file(record);
    // The first click withdraws the acceptance, the one further down gives it again.
    click_agree_box();
    EXPECT_FALSE(window->state().legal_accepted);
    EXPECT_FALSE(usable().at("home_button"));
    EXPECT_FALSE(usable().at("results_button"));
    click_agree_box();
    EXPECT_TRUE(window->state().legal_accepted);
    EXPECT_EQ(read_file(record), before);
}

TEST_F(MainWindowTest, AnExistingRecordOfAnyContentTicksTheBoxAtStart) {
    const auto folder = home.path() / "Desktop" / "Pelmora Data";
    std::filesystem::create_directories(folder);
    // An empty file is enough: the presence of the record counts, not its text. It must exist
    // before the window starts, because that is when the box takes its state.
    std::ofstream(folder / "legal_acceptance.log").close();
    start();
    EXPECT_TRUE(agree_box()->isChecked());
    EXPECT_TRUE(window->state().legal_accepted);
    EXPECT_TRUE(usable().at("results_button"));
    EXPECT_FALSE(usable().at("simulation_button")) << "Basic mode still greys the Advanced pages";
}

TEST_F(MainWindowTest, AnUnwritableRecordHoldsTheAcceptanceOnlyUntilTheHomePageIsRebuilt) {
    // A file where the Desktop folder should be: the record cannot be written.
    std::ofstream(home.path() / "Desktop").close();
    start();
    accept_terms();
    EXPECT_TRUE(usable().at("home_button"));
    // The mode change rebuilds the home page, and the new box takes its state from the record. As
    // none could be written, the acceptance held in memory is dropped and the navigation is greyed
    // again.
    choose_mode(QStringLiteral("Advanced"));
    EXPECT_FALSE(agree_box()->isChecked());
    EXPECT_FALSE(window->state().legal_accepted);
    EXPECT_FALSE(usable().at("home_button"));
}

// The window, title bar room included, stays within the height of the screen's free area, and
// the status line (where the guide's notes and run errors appear) lies whole inside it.
TEST_F(MainWindowTest, TheWindowAndItsStatusLineFitTheScreen) {
    start();
    process_pending_events();
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_GE(frame.top(), available.top());
    // QRect's bottom is the last row inside the rectangle, so equality still means that the frame
    // fits.
    EXPECT_LE(frame.bottom(), available.bottom());
    EXPECT_LE(window->frameGeometry().height(), available.height() - 40)
        << "room for a title bar the window manager adds";
    EXPECT_TRUE(window->rect().contains(window->statusBar()->geometry()));
    EXPECT_TRUE(window->statusBar()->isVisible());
}

TEST_F(MainWindowTest, BasicModeOffersThreeResultsAndADisabledTaxesEntry) {
    start();
    accept_terms();
    EXPECT_EQ(menu_texts(window->results_menu()),
              (QStringList{"Cash Flow Plots", "Portfolio Plots", "Summary Dialog"}));
    EXPECT_EQ(menu_texts(window->cashflow_menu()), (QStringList{"Income", "Expenses", "Taxes"}));
    // The mode greys the menu entry only. Calling edit_taxes directly opens the page in Basic mode
    // as well, which the test of the pages by mode relies on.
    EXPECT_FALSE(menu_action(window->cashflow_menu(), QStringLiteral("Taxes"))->isEnabled());
    EXPECT_TRUE(menu_action(window->cashflow_menu(), QStringLiteral("Expenses"))->isEnabled());
}

TEST_F(MainWindowTest, AdvancedModeOffersASeparatorAndFiveResultsAndOpensEverything) {
    start();
    accept_terms();
    choose_mode(QStringLiteral("Advanced"));
    EXPECT_EQ(window->state().mode, "Advanced");
    EXPECT_TRUE(agree_box()->isChecked()) << "the record ticks the rebuilt home page";
    EXPECT_EQ(menu_texts(window->results_menu()),
              (QStringList{"Cash Flow Plots", "Portfolio Plots", "Summary Dialog", "---",
                           "Scenario Explorer", "Operating Balance Plots", "Historical Windows",
                           "Success Map"}));
    EXPECT_TRUE(menu_action(window->cashflow_menu(), QStringLiteral("Taxes"))->isEnabled());
    for (const auto& [name, is_usable] : usable()) {
        EXPECT_TRUE(is_usable) << name;
    }

    choose_mode(QStringLiteral("Basic"));
    // Going back to Basic must take away the separator and the Advanced entries, leaving the three
    // basic results.
    EXPECT_EQ(window->results_menu()->actions().size(), 3);
    EXPECT_FALSE(usable().at("edit_retirement_button"));
}

TEST_F(MainWindowTest, AModeChangeAlwaysLandsOnTheHomePage) {
    start();
    accept_terms();
    QTest::mouseClick(button("home_button"), Qt::LeftButton);
    auto* home_menu = window->findChild<QMenu*>(QStringLiteral("home_menu"));
    ASSERT_TRUE(home_menu->isVisible());
    menu_action(home_menu, QStringLiteral("Tutorials"))->trigger();
    // The entry was triggered from code, which leaves the menu open, unlike a click on the entry.
    home_menu->hide();
    process_pending_events();
    EXPECT_EQ(pages(), QStringList{QStringLiteral("tutorial_page")});

    // Choosing the mode already selected still returns home.
    choose_mode(QStringLiteral("Basic"));
    EXPECT_EQ(pages(), QStringList{QStringLiteral("home_page")});

    // With the container empty and Basic already selected, the choice must still bring the home
    // page back. It therefore has to act on each trigger and not just when the mode differs.
    window->clear_edit_frame_container();
    process_pending_events();
    EXPECT_TRUE(pages().isEmpty());
    choose_mode(QStringLiteral("Basic"));
    EXPECT_EQ(pages(), QStringList{QStringLiteral("home_page")});
}

TEST_F(MainWindowTest, EachPageOpensInTheModesThatShowIt) {
    // A page's object name, the method that opens it, and whether Basic mode shows it. Advanced
    // mode is expected to show them all.
    struct Case {
        const char* page;
        void (PortfolioSimulatorGUI::*open)();
        bool in_basic_mode;
    };
    const Case cases[] = {
        {"person_page", &PortfolioSimulatorGUI::edit_person_data, true},
        {"expenses_page", &PortfolioSimulatorGUI::edit_expenses, true},
        {"taxes_page", &PortfolioSimulatorGUI::edit_taxes, true},
        {"portfolio_page", &PortfolioSimulatorGUI::edit_portfolio_data, true},
        {"retirement_page", &PortfolioSimulatorGUI::edit_retirement_controls, false},
        {"historical_page", &PortfolioSimulatorGUI::edit_simulation_assumptions, false},
        {"simulation_settings_page", &PortfolioSimulatorGUI::edit_simulation_settings, false},
        {"simulation_controls_page", &PortfolioSimulatorGUI::edit_simulation_controls, false},
    };
    start();
    accept_terms();
    for (const bool advanced : {false, true}) {
        choose_mode(advanced ? QStringLiteral("Advanced") : QStringLiteral("Basic"));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.page) + (advanced ? " in Advanced mode" : " in Basic mode"));
            // Returning home first makes a refused page recognisable: the home page is then still
            // there, and not the page of the preceding case.
            window->edit_main_home();
            process_pending_events();
            (window.get()->*c.open)();
            process_pending_events();
            // A page the mode does not show leaves the page that was open.
            const bool opens = advanced || c.in_basic_mode;
            EXPECT_EQ(pages(), QStringList{QString::fromLatin1(opens ? c.page : "home_page")});
        }
    }
}

TEST_F(MainWindowTest, TheSecondPersonSwitchSetsTheFilingStatusAndKeepsHerValues) {
    start();
    ApplicationState& state = window->state();
    // The income stands for the values that switching the second person off must not erase; it is
    // compared once she is switched on again.
    state.wife.income = 12345.0;
    state.simulation_controls.enable_second_person = false;
    window->_on_second_person_changed();
    EXPECT_EQ(state.simulation_controls.tax_filing_status, "Single");
    state.simulation_controls.tax_filing_status = "Single";
    state.simulation_controls.enable_second_person = true;
    // The handler sets the status in both directions: off gives "Single", on gives "Married filing
    // jointly", whatever was stored before.
    window->_on_second_person_changed();
    EXPECT_EQ(state.simulation_controls.tax_filing_status, "Married filing jointly");
    EXPECT_EQ(state.wife.income, 12345.0);
}

TEST_F(MainWindowTest, TheExplorerCanGreyResultsAndTheGatingGivesItBack) {
    start();
    accept_terms();
    choose_mode(QStringLiteral("Advanced"));
    // With false the button is greyed, and the handler passed along is not reached by the click
    // that follows.
    gui_utils::set_button_soft_disabled(window->results_button(), false,
                                        [this] { window->_show_results_menu(); });
    QTest::mouseClick(window->results_button(), Qt::LeftButton);
    EXPECT_FALSE(window->results_menu()->isVisible());

    // Applying the gating again restores the button, because the accepted terms and Advanced mode
    // both allow it.
    window->_apply_mode_to_top_buttons();
    QTest::mouseClick(window->results_button(), Qt::LeftButton);
    EXPECT_TRUE(window->results_menu()->isVisible());
    window->results_menu()->hide();
}

// ---------------------------------------------------------------------------------------------
// Run request

// Records the run's copies and configuration.
class RunRecorder : public RecordingPresenter {
public:
    // One entry per run, copied while the run is being presented, so later edits to the state do
    // not alter it.
    std::vector<double> husband_income;
    std::vector<int> years;

    void present(ResultKind kind, const PipelineResult& result,
                 const PresentationContext& context) override {
        // The base class notes the kind of run in its list of calls, which the tests compare
        // alongside the values kept here.
        RecordingPresenter::present(kind, result, context);
        husband_income.push_back(context.husband.income);
        years.push_back(result.years);
    }
};

TEST_F(MainWindowTest, AValueStillBeingTypedTakesPartInTheRun) {
    start();
    accept_terms();
    RunRecorder recorder;
    window->set_results_presenter(&recorder);
    // A field can hold the keyboard focus only in the active window, and the test depends on the
    // field still having it when the run starts.
    ASSERT_TRUE(show_active(*window));

    // A page with a field that edits the first person's income, as the person editor has.
    window->clear_edit_frame_container();
    auto* page = new QWidget(window->edit_frame_container());
    page->setObjectName(QStringLiteral("income_page"));
    // The field edits the income in the window's own state. The parser drops the commas and the
    // formatter puts them back, so "91,000" is stored as 91000.0 and shown as "91,000" again.
    auto* field = gui_utils::make_validated_field(
        window->state().husband.income,
        [](const std::string& text) {
            return *utilities::parse_decimal_text(text, {.strip_commas = true});
        },
        gui_utils::format_whole_dollars, page);
    (new QVBoxLayout(page))->addWidget(field);
    window->edit_frame_container()->layout()->addWidget(page);
    page->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("91,000"));

    // Triggering the entry from code does not move the focus, so the typed text is not committed
    // by leaving the field. The run itself has to commit it before it copies the state.
    menu_action(window->results_menu(), QStringLiteral("Cash Flow Plots"))->trigger();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"cashflow"});
    EXPECT_EQ(recorder.husband_income, std::vector<double>{91000.0});
    EXPECT_EQ(window->state().husband.income, 91000.0);
    EXPECT_EQ(field->text(), QStringLiteral("91,000"));

    // A text that does not parse is put back: the run uses the last valid value.
    BellCounter bell;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("lots"));
    menu_action(window->results_menu(), QStringLiteral("Cash Flow Plots"))->trigger();
    // The second run gets 91000 again, since the rejected text never reached the state. The single
    // bell is the signal for that rejection.
    EXPECT_EQ(recorder.husband_income, (std::vector<double>{91000.0, 91000.0}));
    EXPECT_EQ(bell.rings, 1);
    EXPECT_EQ(field->text(), QStringLiteral("91,000"));
}

TEST_F(MainWindowTest, EachResultsEntryRunsItsRunType) {
    start();
    accept_terms();
    choose_mode(QStringLiteral("Advanced"));
    RunRecorder recorder;
    window->set_results_presenter(&recorder);
    window->state().simulation_settings.years_to_simulate = 5;
    // The entries are triggered in an order different from the menu's, and the recorded kinds must
    // follow it.
    for (const char* entry : {"Summary Dialog", "Operating Balance Plots", "Portfolio Plots"}) {
        menu_action(window->results_menu(), QString::fromLatin1(entry))->trigger();
    }
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"summary", "operating_balance", "portfolio"}));
}

TEST_F(MainWindowTest, AFailedRunReportsItsMessageAndLeavesTheWindowUsable) {
    start();
    accept_terms();
    RunRecorder recorder;
    window->set_results_presenter(&recorder);
    // A length the simulation does not support makes the run fail before anything is presented, so
    // the recorder stays empty.
    window->state().simulation_controls.sequence_risk_length = "Huge";

    std::ostringstream captured;
    // The error stream is diverted into a local buffer and must be handed back its own buffer
    // before this one goes out of scope, or later errors would be written to a destroyed object.
    std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
    menu_action(window->results_menu(), QStringLiteral("Portfolio Plots"))->trigger();
    std::cerr.rdbuf(previous);

    EXPECT_EQ(captured.str(), "Error: Unsupported sequence_risk_length: Huge\n");
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Error: Unsupported sequence_risk_length: Huge"));
    EXPECT_TRUE(recorder.calls.empty());

    // The same window must run again once the value is valid, and the successful run also clears
    // the error from the status line.
    window->state().simulation_controls.sequence_risk_length = "Medium";
    menu_action(window->results_menu(), QStringLiteral("Cash Flow Plots"))->trigger();
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"cashflow"});
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
}

// The chart windows open now.
QList<ChartWindow*> chart_windows() {
    // Counts visible charts only, so a closed window that has not been deleted yet is not taken
    // for an open one.
    QList<ChartWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* chart = qobject_cast<ChartWindow*>(widget);
            chart != nullptr && chart->isVisible()) {
            windows << chart;
        }
    }
    return windows;
}

TEST_F(MainWindowTest, EveryChartRequestOpensANewChartWindow) {
    start();
    accept_terms();
    choose_mode(QStringLiteral("Advanced"));
    // "Portfolio Plots" appears twice on purpose: four windows for four requests show that an
    // existing chart is not reused.
    for (const char* entry :
         {"Cash Flow Plots", "Portfolio Plots", "Operating Balance Plots", "Portfolio Plots"}) {
        menu_action(window->results_menu(), QString::fromLatin1(entry))->trigger();
    }
    const auto windows = chart_windows();
    ASSERT_EQ(windows.size(), 4);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "chart windows do not block";
    for (ChartWindow* chart : windows) {
        // A chart without any graph or other plottable would be an empty frame, which the window
        // count alone would not reveal.
        EXPECT_FALSE(chart->plot()->graphCount() == 0 && chart->plot()->plottableCount() == 0);
        chart->close();
    }
    process_pending_events();
    EXPECT_TRUE(chart_windows().isEmpty());
}

TEST_F(MainWindowTest, TheDesktopShowsTheSummaryDialogBesideTheWindowAndTheLimitInABox) {
    start();
    accept_terms();
    window->state().simulation_settings.years_to_simulate = 5;
    menu_action(window->results_menu(), QStringLiteral("Summary Dialog"))->trigger();
    menu_action(window->results_menu(), QStringLiteral("Summary Dialog"))->trigger();
    // The dialogs are children of the main window, so they can be found through it, yet they are
    // windows of their own and do not block it.
    const auto dialogs = window->findChildren<QWidget*>(QStringLiteral("summary_dialog"));
    ASSERT_EQ(dialogs.size(), 2) << "every request opens a new dialog";
    EXPECT_TRUE(dialogs[0]->isVisible());
    EXPECT_TRUE(dialogs[0]->isWindow());
    EXPECT_EQ(dialogs[0]->windowTitle(), QStringLiteral("Simulation Summary"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    for (QWidget* dialog : dialogs) {
        dialog->close();
    }
    process_pending_events();
    // A closed dialog that was merely hidden would still be found as a child, so an empty result
    // means that closing deletes it.
    EXPECT_TRUE(window->findChildren<QWidget*>(QStringLiteral("summary_dialog")).isEmpty());

    QString title;
    QString text;
    with_modal(
        [&] {
            window->results_presenter().show_information("Simulation Limit",
                                                         "Number of simulations limited to "
                                                         "100000.");
        },
        [&](QWidget* box) {
            // The title and text are copied while the box is open, because the box itself may be
            // gone once the call returns.
            title = box->windowTitle();
            text = qobject_cast<QMessageBox*>(box)->text();
        });
    EXPECT_EQ(title, QStringLiteral("Simulation Limit"));
    EXPECT_EQ(text, QStringLiteral("Number of simulations limited to 100000."));
}

// ---------------------------------------------------------------------------------------------
// Pages and the scenario file

// Records the documents the program asks the system to open.
class OpenedDocuments : public QObject {
    Q_OBJECT
public:
    OpenedDocuments() {
        // Takes the place of the system's opener and answers true, meaning opened, so no viewer is
        // started. The class has Q_OBJECT in a source file, which is why the moc output is
        // included at the end.
        document_pages::set_document_opener([this](const QUrl& url, std::function<void()>) {
            open(url);
            return true;
        });
    }
    // The installed function captures this object, so it has to be removed before the object goes
    // away.
    ~OpenedDocuments() override { document_pages::set_document_opener({}); }

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, TutorialButtonsSitSideBySideAndOpenTheirDocuments) {
    start();
    accept_terms();
    window->edit_tutorial();
    process_pending_events();
    auto* basic =
        window->findChild<QPushButton*>(QStringLiteral("document_button_getting_started.pdf"));
    auto* advanced = window->findChild<QPushButton*>(
        QStringLiteral("document_button_getting_started_advanced.pdf"));
    ASSERT_NE(basic, nullptr);
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(basic->text(), QStringLiteral("Getting Started"));
    EXPECT_EQ(advanced->text(), QStringLiteral("Getting Started - Advanced"));
    // Global coordinates make the positions comparable even if the buttons have different parents:
    // equal height, and the basic guide on the left.
    EXPECT_EQ(basic->mapToGlobal(QPoint()).y(), advanced->mapToGlobal(QPoint()).y());
    EXPECT_LT(basic->mapToGlobal(QPoint()).x(), advanced->mapToGlobal(QPoint()).x());

    OpenedDocuments opened;
    QTest::mouseClick(basic, Qt::LeftButton);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.front().toLocalFile().toStdString(),
              (resources::resource_folder() / "docs" / "getting_started.pdf").string());
    EXPECT_EQ(pages(), QStringList{QStringLiteral("tutorial_page")})
        << "a missing document changes nothing in the window";

    window->edit_notes();
    process_pending_events();
    auto* faq = window->findChild<QPushButton*>(QStringLiteral("document_button_faq.pdf"));
    ASSERT_NE(faq, nullptr);
    QTest::mouseClick(faq, Qt::LeftButton);
    // The list keeps growing across clicks, so the second document is the last entry.
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_TRUE(opened.urls.back().toLocalFile().endsWith(QStringLiteral("/docs/faq.pdf")));
}

// Without a desktop opener a guide is not silently lost: the status line names the file and
// offers its folder.
// Every "Menu ▾ → Entry" the tutorial's checklist names is an entry of that menu of the top row.
TEST_F(MainWindowTest, TheTutorialChecklistNamesOnlyEntriesThatExist) {
    start();
    window->state().mode = "Advanced";
    // The mode was written straight into the state, so the menus have to be brought into line with
    // it before their entries are looked up.
    window->_apply_mode_to_top_buttons();
    window->edit_tutorial();
    auto* checklist = window->findChild<QLabel*>(QStringLiteral("tutorial_checklist"));
    ASSERT_NE(checklist, nullptr);
    const QString text = checklist->text();
    const QString arrow = QStringLiteral(" → ");
    qsizetype found = 0;
    for (QPushButton* top : window->findChildren<QPushButton*>()) {
        const QString menu_name = top->text();
        // The arrow at the end of its text marks a button with a menu; other buttons are passed
        // over.
        if (!menu_name.endsWith(QStringLiteral(" ▾"))) {
            continue;
        }
        QMenu* menu = top->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr) << menu_name.toStdString();
        // Finds each mention of this menu in the checklist, moving on by one character after a hit
        // so that the same mention is not counted twice.
        for (qsizetype at = text.indexOf(menu_name + arrow); at >= 0;
             at = text.indexOf(menu_name + arrow, at + 1)) {
            ++found;
            // The entry runs to the end of its phrase.
            QString entry = text.mid(at + menu_name.size() + arrow.size());
            for (const QString& end : {QStringLiteral("."), QStringLiteral(","),
                                       QStringLiteral(" and "), QStringLiteral("\n")}) {
                // Each pass cuts at the first occurrence of one ending, so after all four the text
                // stops at the nearest. "Notes, then go on." is cut at the full stop first and at
                // the comma next, which leaves "Notes".
                entry = entry.left(entry.indexOf(end) < 0 ? entry.size() : entry.indexOf(end));
            }
            EXPECT_NE(menu_action(menu, entry), nullptr)
                << menu_name.toStdString() << " has no " << entry.toStdString();
        }
    }
    // A mention of a menu that does not exist is never reached by the loop above, but its arrow is
    // in the text, so the two counts would differ.
    EXPECT_EQ(found, text.count(arrow)) << "every arrow follows a menu of the top row";
    // Keeps the test from passing on a checklist without arrows, where both counts would be 0.
    EXPECT_GE(found, 6);
}

TEST_F(MainWindowTest, AGuideNothingCanOpenIsNamedOnTheStatusLine) {
    const std::filesystem::path installed = resources::resource_folder();
    const std::filesystem::path folder = home.path() / "resources";
    std::filesystem::create_directories(folder / "docs");
    // Just this one guide is created. The advanced guide is left out so that its button leads to a
    // missing file.
    std::ofstream(folder / "docs" / "getting_started.pdf") << "%PDF-1.4\n";
    resources::set_resource_folder(folder);
    QList<QUrl> handed;
    bool desktop_opens = false;
    bool fails_later = false; // the opener starts, then finds no viewer
    // The switches are captured by reference, so each case can set them without installing a new
    // opener.
    document_pages::set_document_opener([&](const QUrl& url, std::function<void()> failed_later) {
        handed << url;
        if (fails_later) {
            // Reports the failure from the event loop, after the opener has already returned true,
            // as a viewer that starts and then gives up would.
            QTimer::singleShot(0, [failed_later] { failed_later(); });
        }
        return desktop_opens;
    });
    // Its destructor runs even when an ASSERT leaves the test early. Being declared after the
    // variables that the opener captures, it is destroyed before them and removes the opener while
    // they still exist.
    struct Restore {
        std::filesystem::path folder;
        ~Restore() {
            resources::set_resource_folder(folder);
            document_pages::set_document_opener({});
        }
    } restore{installed};

    start();
    accept_terms();
    window->edit_tutorial();
    process_pending_events();
    // Looks the label up on each call instead of keeping a pointer, so a label that is created
    // later is found too.
    const auto note = [&] {
        return window->statusBar()->findChild<QLabel*>(QStringLiteral("document_note"));
    };
    struct Case {
        const char* button;
        bool desktop_opens;
        bool fails_later;
        const char* reason; // nullptr: opened, no note
        const char* file;
    };
    const Case cases[] = {
        {"document_button_getting_started.pdf", false, false,
         "nothing on this desktop opens PDF files", "getting_started.pdf"},
        {"document_button_getting_started_advanced.pdf", true, false, "the file is missing",
         "getting_started_advanced.pdf"},
        {"document_button_getting_started.pdf", true, false, nullptr, "getting_started.pdf"},
        {"document_button_getting_started.pdf", true, true,
         "nothing on this desktop opens PDF files", "getting_started.pdf"},
    };
    for (const Case& c : cases) {
        desktop_opens = c.desktop_opens;
        fails_later = c.fails_later;
        handed.clear();
        QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(c.button)),
                          Qt::LeftButton);
        // Gives a late failure the chance to arrive before the note is examined.
        process_pending_events();
        const QString path = QString::fromStdString((folder / "docs" / c.file).string());
        // The opener is handed the path even when the file is missing and answers true in that
        // case, so the note about the missing file cannot come from the opener's answer.
        ASSERT_EQ(handed, QList<QUrl>{QUrl::fromLocalFile(path)}) << c.button;
        if (c.reason == nullptr) {
            // The label remains from the earlier cases and is hidden, not removed, when a guide
            // opens.
            ASSERT_NE(note(), nullptr);
            EXPECT_FALSE(note()->isVisible()) << "an opened guide clears the note";
            continue;
        }
        ASSERT_NE(note(), nullptr) << c.button;
        EXPECT_TRUE(note()->isVisible());
        EXPECT_TRUE(note()->text().contains(QString::fromLatin1(c.reason)))
            << note()->text().toStdString();
        EXPECT_TRUE(note()->text().contains(path)) << note()->text().toStdString();

        handed.clear();
        const QString link =
            QUrl::fromLocalFile(QString::fromStdString((folder / "docs").string())).toString();
        ASSERT_TRUE(note()->text().contains(QStringLiteral("href=\"") + link + "\""));
        // From here the opener's return value alone decides whether the folder counts as opened.
        fails_later = false;
        emit note()->linkActivated(link);
        EXPECT_EQ(handed, QList<QUrl>{QUrl(link)}) << "the link opens the folder";
        // Nothing opens folders either: the note says so instead of staying silent.
        EXPECT_EQ(note()->text().contains(QStringLiteral("nothing on this desktop opens folders")),
                  !c.desktop_opens)
            << note()->text().toStdString();
    }

    // The next action clears the note.
    ASSERT_TRUE(note()->isVisible());
    menu_action(window->findChild<QMenu*>(QStringLiteral("home_menu")), QStringLiteral("Notes"))
        ->trigger();
    process_pending_events();
    EXPECT_FALSE(note()->isVisible());
}

} // namespace

#include "test_gui_init.moc"
