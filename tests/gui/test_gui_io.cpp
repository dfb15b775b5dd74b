/*
 * Drives the simulator's main window through its File menu and checks what lands in the plan, on
 * disk, in the title and in the messages. The fixture swaps the file dialog, the message box and
 * the unsaved-work prompt for lambdas that record each call and answer from its own fields, so a
 * test sets `chosen`, triggers a menu entry and then reads `requests`, `messages` and the window's
 * state. Two tests put the toolkit's dialogs back and inspect them while they are open. The
 * recorded calls pile up over a test, so a test that checks several steps clears them in between.
 * Expected plans are copies taken before a command and compared field by field afterwards.
 */
#include "gui/fileDialogs.h"
#include "gui/gui_init.h"
#include "gui/pages/gui_expenses.h"
#include "guiTestSupport.h"
#include "sim/config/scenarioFile.h"
#include "utils/io_utils.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Printed in failure messages.
namespace fileDialogs {
// GoogleTest finds PrintTo by argument-dependent lookup, so this overload must stay in the
// namespace of FileDialogRequest. Moved into the anonymous namespace below, it would no longer be
// found and a failed comparison would fall back to the generic output.
void PrintTo(const FileDialogRequest& request, std::ostream* out) {
    *out << (request.kind == FileDialogRequest::Kind::Save ? "save " : "open ") << '"'
         << request.title.toStdString() << "\" in " << request.directory.toStdString() << " name "
         << request.proposed_name.toStdString() << " suffix "
         << request.default_suffix.toStdString() << " types " << request.file_types.toStdString();
}
} // namespace fileDialogs

namespace {

using fileDialogs::FileDialogRequest;
using fileDialogs::MessageKind;

// One call of the message box as the tests compare it. The parent widget is left out, so no test
// depends on which window a message belongs to.
struct ShownMessage {
    MessageKind kind;
    QString title;
    QString text;

    // Memberwise equality lets a test compare the whole `messages` vector at once, which checks
    // the number and order of the messages as well as their wording.
    bool operator==(const ShownMessage&) const = default;
};

void PrintTo(const ShownMessage& message, std::ostream* out) {
    *out << (message.kind == MessageKind::Error ? "error " : "information ") << '"'
         << message.title.toStdString() << "\": \"" << message.text.toStdString() << '"';
}

// Every person and holdings value of the household, then the second-person switch, the horizon,
// the number of paths and the fund expense ratio.
std::vector<double> household_values(const ApplicationState& state) {
    // The order is fixed, so the index in a failed comparison leads back to a field: 0 to 11 are
    // the husband, 12 to 23 the wife, 24 to 30 and 31 to 37 their holdings, and 38 to 41 the four
    // settings. Values are compared exactly, without a tolerance, so a save that rounded an amount
    // would be noticed. A new household field has to be added here to be covered.
    std::vector<double> values;
    for (const Person* person : {&state.husband, &state.wife}) {
        values.insert(values.end(),
                      {double(person->age), double(person->retire_age), person->income, person->ss,
                       double(person->ss_age), person->pension, double(person->pension_age),
                       person->annuity, double(person->annuity_age),
                       person->annual_401k_contribution, person->annual_employer_match,
                       person->pension_inflation_adjustment_pct});
    }
    for (const Portfolio* holdings : {&state.husband_portfolio, &state.wife_portfolio}) {
        values.insert(values.end(), {holdings->equity_pre, holdings->equity_post,
                                     holdings->bond_pre, holdings->bond_post, holdings->cash_pre,
                                     holdings->cash_post, holdings->real_estate});
    }
    values.insert(values.end(), {double(state.simulation_controls.enable_second_person),
                                 double(state.simulation_settings.years_to_simulate),
                                 double(state.simulation_settings.num_sims),
                                 state.simulation_settings.fund_expense});
    return values;
}

// Gives every household value a new one, `seed` apart from the last.
void change_household(ApplicationState& state, double seed) {
    // With seed 1 the husband's base is 51, giving age 52, retirement at 61 and the later ages 63,
    // 64 and 65; the wife's base is 46, giving 47, 56, 58, 59 and 60. The second-person switch is
    // not touched here, so a test sets it itself.
    const auto change_person = [seed](Person& person, int base) {
        person.age = base + 1;
        person.retire_age = base + 10;
        person.income = 41000.5 + seed;
        person.ss = 18000.25 + seed;
        person.ss_age = base + 12;
        person.pension = 900.0 + seed;
        person.pension_age = base + 13;
        person.annuity = 1200.0 + seed;
        person.annuity_age = base + 14;
        person.annual_401k_contribution = 3100.0 + seed;
        person.annual_employer_match = 1500.0 + seed;
        person.pension_inflation_adjustment_pct = 50.0 + seed;
    };
    change_person(state.husband, 50 + static_cast<int>(seed));
    change_person(state.wife, 45 + static_cast<int>(seed));
    // The holdings are filled by position, so reordering the members of Portfolio would silently
    // shift these numbers. Only the first number here and the second one in the next line move
    // with the seed; the others are the same for each call.
    state.husband_portfolio = {10.0 + seed, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0};
    state.wife_portfolio = {1.5, 2.5 + seed, 3.5, 4.5, 5.5, 6.5, 7.5};
    state.simulation_settings.years_to_simulate = 25 + static_cast<int>(seed);
    state.simulation_settings.num_sims = 700 + static_cast<int>(seed);
    // Seed 1 gives 0.26 and seed 2 gives 0.27, so two calls remain distinguishable although the
    // seed is scaled down.
    state.simulation_settings.fund_expense = 0.25 + seed / 100.0;
}

// Gives each test its own home folder and a shown window whose questions are answered by the
// fields below. `home` is declared before `window`, so it is destroyed after it and the folder
// outlives the window that uses it.
class ScenarioFileTest : public ::testing::Test {
protected:
    ScopedHome home;
    std::unique_ptr<PortfolioSimulatorGUI> window;
    // Grows by one for each dialog asked for and is not cleared by SetUp, so a size check counts
    // from the start of the test or from the last clear().
    std::vector<FileDialogRequest> requests;
    QString chosen; // what the dialogs answer; empty is a cancel
    std::vector<ShownMessage> messages;

    // Also called by hand in the middle of a test to get a fresh window with these hooks. It does
    // not reset `chosen`, `requests` or `messages`. A failed ASSERT here stops the test body when
    // the framework makes the call, but only leaves this function when a test does.
    void SetUp() override {
        window = std::make_unique<PortfolioSimulatorGUI>();
        // The flag is written straight into the state, so the buttons are brought in line by the
        // call that follows; the tests that switch the mode keep the same order.
        window->state().legal_accepted = true;
        window->_apply_mode_to_top_buttons();
        // The window pointer is read when the dialog is asked for, not when the hook is set, so
        // the parent check also holds after SetUp has put a new window in place.
        window->set_file_chooser([this](QWidget* parent, const FileDialogRequest& request) {
            EXPECT_EQ(parent, window.get());
            requests.push_back(request);
            return chosen;
        });
        window->set_message_box(
            [this](QWidget*, MessageKind kind, const QString& title, const QString& text) {
                messages.push_back({kind, title, text});
            });
        // Edits made by a test are thrown away by a load unless the test asks otherwise.
        window->set_unsaved_prompt([](QWidget*) { return fileDialogs::UnsavedChoice::Discard; });
        // The window has to be active and not merely visible, because a later test needs a field
        // in it to take the keyboard focus.
        ASSERT_TRUE(show_active(*window));
    }

    // Only names the folder. The program is expected to create it, and one test checks that it
    // does, so this helper must not.
    std::filesystem::path data_folder() const { return home.path() / "Desktop" / "Pelmora Data"; }
    QString data_folder_text() const { return QString::fromStdString(data_folder().string()); }
    QString default_file() const {
        return QString::fromStdString((data_folder() / "financialDataPLM.json").string());
    }

    // Chooses an entry of the "File ▾" menu.
    void choose(const QString& entry) {
        // trigger() runs the command before it returns, including the answers of the dialog hooks.
        // The events processed afterwards let queued work finish, such as the refresh of the
        // modified mark, so a test can check the result at once.
        menu_action(window->findChild<QMenu*>(QStringLiteral("file_menu")), entry)->trigger();
        process_pending_events();
    }

    // Comparing this with a one-element list checks both that the right page is open and that no
    // earlier page was left beside it.
    QStringList pages() const { return child_names(window->edit_frame_container()); }

    void write_file(const std::filesystem::path& path, const std::string& text) const {
        // The stream below is a temporary, so it is closed and its text is on disk before the
        // function returns and a command can read the file.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
};

// ---------------------------------------------------------------------------------------------
// Saving and loading through the menu

TEST_F(ScenarioFileTest, SavingAndLoadingAgainRestoresTheHouseholdExactly) {
    // This reference is used before and after the load, so the load is expected to fill the
    // window's existing state.
    ApplicationState& state = window->state();
    change_household(state, 1.0);
    state.simulation_controls.enable_second_person = true;
    state.expensesDict.expenses.clear();
    // The three entries cover the shapes an expense can take in the file: no end year, a span of
    // years with text outside ASCII, and a zero cost with an empty comment and equal start and end
    // years. Here the cost comes before the end year, while in ExpenseEntry the end year comes
    // first.
    state.expensesDict.add_expense(2027, 61000.75, std::nullopt, "Living");
    state.expensesDict.add_expense(2029, 4000.0, 2031, "Caf\u00e9 \u2013 roof");
    state.expensesDict.add_expense(2040, 0.0, 2040, "");
    state.simulation_controls.retirement_withdraw_mode = "Fixed Dollar Amount";
    state.simulation_controls.sequence_risk_enabled = true;
    state.simulation_settings.rebalance = "50-30-20";
    state.historical_market = "50_year_data";
    state.market.eq_mean = 9.25;
    // These are copies, not references; the state they were taken from is overwritten below before
    // it is compared with them.
    const std::vector<double> saved = household_values(state);
    const std::vector<ExpenseEntry> saved_expenses = state.expensesDict.get_expenses();
    const ApplicationState saved_state = state;

    chosen = default_file();
    choose(QStringLiteral("Save Financial Data"));
    ASSERT_EQ(requests.size(), 1u);
    // The request is spelled out member by member here instead of being built with
    // FileDialogRequest::save(), so the suffix and file types which that helper fills in are
    // checked as well.
    EXPECT_EQ(requests[0],
              (FileDialogRequest{.kind = FileDialogRequest::Kind::Save,
                                 .title = QStringLiteral("Save Financial Data"),
                                 .directory = data_folder_text(),
                                 .proposed_name = QStringLiteral("financialDataPLM.json"),
                                 .default_suffix = QStringLiteral("json"),
                                 .file_types = QStringLiteral("JSON Files (*.json)")}));
    EXPECT_EQ(messages,
              (std::vector<ShownMessage>{{MessageKind::Information, QStringLiteral("Saved"),
                                          QStringLiteral("Financial data saved successfully.")}}));

    // Everything changes; the file brings the whole plan back.
    change_household(state, 2.0);
    state.simulation_controls.enable_second_person = false;
    // A fourth expense that is not in the file. The load has to bring the list back to three
    // entries, which shows that it replaces the list and does not merge into it.
    state.expensesDict.add_expense(2050, 1.0);
    state.simulation_settings.start_year = 2031;
    state.simulation_settings.use_fund_expenses = false;
    state.simulation_controls.state_of_residence = "CA";
    state.simulation_controls.tax_filing_status = "Single";
    state.market.inflation = 7.5;
    // An open page makes the load do more than fill the state: it also has to rebuild what is on
    // screen.
    window->edit_expenses();
    process_pending_events();

    messages.clear();
    choose(QStringLiteral("Load Financial Data"));
    // The one request is still the one from the save. Load asks for a file only when the default
    // file does not exist, as the next test shows.
    EXPECT_EQ(requests.size(), 1u) << "the default file is loaded without a dialog";
    EXPECT_EQ(household_values(state), saved);
    EXPECT_EQ(state.expensesDict.get_expenses(), saved_expenses);
    EXPECT_EQ(state.simulation_settings, saved_state.simulation_settings);
    EXPECT_EQ(state.simulation_controls, saved_state.simulation_controls);
    EXPECT_EQ(state.market, saved_state.market);
    EXPECT_EQ(state.historical_market, "50_year_data");
    EXPECT_EQ(messages,
              (std::vector<ShownMessage>{{MessageKind::Information, QStringLiteral("Loaded"),
                                          QStringLiteral("Financial data loaded successfully "
                                                         "from:\n") +
                                              default_file()}}));
    // The open page is built again on the loaded plan: the old one is gone, the area not blank.
    EXPECT_EQ(pages(), QStringList{QStringLiteral("expenses_page")});
    auto* page = window->findChild<ExpensesEditFrame*>(QStringLiteral("expenses_page"));
    ASSERT_NE(page, nullptr);
    // One row for each loaded expense, so three; a page still built on the changed plan would show
    // four.
    EXPECT_EQ(page->row_vars().size(), saved_expenses.size());
    EXPECT_FALSE(window->isWindowModified()) << "showing the loaded plan changes nothing";
}

TEST_F(ScenarioFileTest, EachCommandAsksItsOwnDialogAndACancelDoesNothing) {
    // Pairs a menu entry with the request it must make. `chosen` stays empty throughout the test,
    // so each of these dialogs is cancelled.
    struct Case {
        const char* entry;
        FileDialogRequest request;
    };
    const std::vector<Case> cases = {
        {"Save Financial Data",
         FileDialogRequest::save(QStringLiteral("Save Financial Data"), data_folder_text(),
                                 QStringLiteral("financialDataPLM.json"), QStringLiteral("json"))},
        {"Load Financial Data",
         FileDialogRequest::open(QStringLiteral("Select Financial Data JSON"), data_folder_text())},
        {"Load Examples",
         FileDialogRequest::open(
             QStringLiteral("Select Example Financial Data JSON"),
             QString::fromStdString(scenarioFile::_get_examples_directory().string()))},
    };
    window->edit_expenses();
    process_pending_events();
    const std::vector<double> before = household_values(window->state());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        requests.clear();
        choose(QString::fromLatin1(c.entry));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], c.request);
        // Checked against the literal text because the expected requests come from the same
        // helpers the program can use; a wrong filter in a helper would otherwise match itself.
        EXPECT_EQ(requests[0].file_types, QStringLiteral("JSON Files (*.json)"));
    }
    EXPECT_TRUE(messages.empty()) << "a cancel shows nothing";
    EXPECT_EQ(household_values(window->state()), before);
    EXPECT_EQ(pages(), QStringList{QStringLiteral("expenses_page")});
    EXPECT_TRUE(std::filesystem::is_directory(data_folder())) << "the default folder is made";
    EXPECT_FALSE(std::filesystem::exists(data_folder() / "financialDataPLM.json"));
}

TEST_F(ScenarioFileTest, TheToolkitDialogsAreSetUpAsAsked) {
    // An empty function removes the hook and brings back the toolkit's own dialog or message box.
    window->set_file_chooser({});
    window->set_message_box({});
    const QString examples =
        QString::fromStdString(scenarioFile::_get_examples_directory().string());
    struct Case {
        const char* entry;
        QString title;
        QString directory;
        QFileDialog::AcceptMode mode;
        QString suffix;
        QString selected_name;
    };
    const std::vector<Case> cases = {
        {"Save Financial Data", QStringLiteral("Save Financial Data"), data_folder_text(),
         QFileDialog::AcceptSave, QStringLiteral("json"), QStringLiteral("financialDataPLM.json")},
        {"Load Financial Data", QStringLiteral("Select Financial Data JSON"), data_folder_text(),
         QFileDialog::AcceptOpen, QString(), QString()},
        {"Load Examples", QStringLiteral("Select Example Financial Data JSON"), examples,
         QFileDialog::AcceptOpen, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The command blocks while its dialog is open, so the checks run in the second function,
        // called with the open dialog. A failed ASSERT in there ends only that function; the loop
        // goes on to the next case.
        with_modal([&] { choose(QString::fromLatin1(c.entry)); },
                   [&](QWidget* modal) {
                       auto* dialog = qobject_cast<QFileDialog*>(modal);
                       ASSERT_NE(dialog, nullptr);
                       EXPECT_EQ(dialog->windowTitle(), c.title);
                       // Canonical paths resolve symbolic links, so a home folder reached through
                       // a link still compares equal to the folder the dialog reports.
                       EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                                 QDir(c.directory).canonicalPath());
                       EXPECT_EQ(dialog->nameFilters(),
                                 QStringList{QStringLiteral("JSON Files (*.json)")});
                       EXPECT_EQ(dialog->acceptMode(), c.mode);
                       EXPECT_EQ(dialog->defaultSuffix(), c.suffix);
                       // Only the save dialog starts with a file name. The slash in the comparison
                       // makes sure the whole name matches and not merely the end of a longer one.
                       if (!c.selected_name.isEmpty()) {
                           ASSERT_EQ(dialog->selectedFiles().size(), 1);
                           EXPECT_TRUE(dialog->selectedFiles().front().endsWith(
                               QStringLiteral("/") + c.selected_name));
                       }
                   });
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "closing is a cancel";
    }
}

// An example is a whole plan: the previous plan's settings do not carry over, and one person is
// not taxed as a couple.
TEST_F(ScenarioFileTest, AnExampleLoadsIntoTheHouseholdFromTheDefaultSettings) {
    ApplicationState& state = window->state();
    // Each of these differs from what is expected after the load, so a setting carried over from
    // the previous plan shows up below. The mode is the exception: it must survive.
    state.simulation_controls.retirement_withdraw_mode = "Off";
    state.simulation_controls.sequence_risk_enabled = true;
    state.simulation_controls.calculate_state_taxes = false;
    state.simulation_controls.overlay_tax_impacts = true;
    state.simulation_settings.rebalance = "custom";
    state.historical_market = "depression";
    state.market.eq_mean = -12.1;
    state.mode = "Advanced";
    chosen = QString::fromStdString(
        (scenarioFile::_get_examples_directory() / "young_saver.json").string());
    choose(QStringLiteral("Load Examples"));
    EXPECT_EQ(state.husband.age, 28);
    EXPECT_EQ(state.husband_portfolio.cash_post, 9000.0);
    EXPECT_FALSE(state.simulation_controls.enable_second_person);
    EXPECT_EQ(state.simulation_controls.tax_filing_status, "Single");
    // The expected value is a default-constructed object with the second person switched off, so a
    // newly added control is covered without a change here. The filing status is checked on its
    // own above, because set_second_person_enabled() could otherwise hide a mistake on both sides.
    SimulationControls expected_controls;
    set_second_person_enabled(expected_controls, false);
    EXPECT_EQ(state.simulation_controls, expected_controls);
    EXPECT_EQ(state.market, market_assumptions_from_dataset(io_utils::load_market_data().value()));
    EXPECT_EQ(state.historical_market, "25_year_data");
    EXPECT_EQ(state.simulation_settings.rebalance, "maintain-current-allocation");
    EXPECT_EQ(state.mode, "Advanced") << "the mode is the user's";
    EXPECT_EQ(messages,
              (std::vector<ShownMessage>{
                  {MessageKind::Information, QStringLiteral("Loaded"),
                   QStringLiteral("Financial data loaded successfully from:\n") + chosen}}));
}

// ---------------------------------------------------------------------------------------------
// Unsaved work and recent files

// The mark follows the editors' stores as soon as the event loop has run once, with no timer.
TEST_F(ScenarioFileTest, TheTitleCarriesTheModifiedMarkFromAnEditUntilTheSave) {
    EXPECT_FALSE(window->isWindowModified()) << "the start-up plan is not unsaved work";
    window->state().mode = "Advanced";
    window->_apply_mode_to_top_buttons();
    window->edit_retirement_controls();
    auto* entry =
        window->findChild<gui_utils::ValidatedField*>(QStringLiteral("withdraw_pct_entry"));
    ASSERT_NE(entry, nullptr);
    // Setting the text alone is not enough: validate() stores the value, and the mark follows once
    // the events have been processed. Since 4 is already the stored value, this pass shows that
    // the mark depends on a difference in the plan and not on the act of editing.
    entry->setText(QStringLiteral("4"));
    ASSERT_TRUE(entry->validate());
    process_pending_events();
    EXPECT_FALSE(window->isWindowModified()) << "storing the value it had changes nothing";
    entry->setText(QStringLiteral("3.5"));
    ASSERT_TRUE(entry->validate());
    process_pending_events();
    EXPECT_TRUE(window->isWindowModified());
    // Qt shows its modified sign at the [*] placeholder of the title, so without it the flag would
    // be set but nothing would be seen.
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("[*]")));

    chosen = default_file();
    choose(QStringLiteral("Save Financial Data"));
    EXPECT_FALSE(window->isWindowModified());
    // The save made the plan with 3.5 the one to compare with, so 4.0 now counts as an edit. The
    // value is written past the editors, which is why the mark is refreshed by hand.
    window->state().simulation_controls.retirement_withdraw_pct = 4.0;
    window->refresh_modified_mark();
    EXPECT_TRUE(window->isWindowModified()) << "back at the start-up value is still unsaved";
}

// Opening a page only shows the plan: after each one the plan is still the start-up plan, so
// Load and Exit have nothing to ask.
TEST_F(ScenarioFileTest, OpeningAPageLeavesThePlanUnmodified) {
    window->state().mode = "Advanced";
    window->_apply_mode_to_top_buttons();
    // The start-up plan must count as unmodified after the switch to Advanced, or the checks in
    // the loop would say nothing about the pages.
    ASSERT_FALSE(window->plan_modified());
    using Command = void (PortfolioSimulatorGUI::*)();
    const std::vector<std::pair<const char*, Command>> commands = {
        {"home", &PortfolioSimulatorGUI::edit_main_home},
        {"tutorial", &PortfolioSimulatorGUI::edit_tutorial},
        {"notes", &PortfolioSimulatorGUI::edit_notes},
        {"person", &PortfolioSimulatorGUI::edit_person_data},
        {"expenses", &PortfolioSimulatorGUI::edit_expenses},
        {"taxes", &PortfolioSimulatorGUI::edit_taxes},
        {"portfolio", &PortfolioSimulatorGUI::edit_portfolio_data},
        {"retirement", &PortfolioSimulatorGUI::edit_retirement_controls},
        {"assumptions", &PortfolioSimulatorGUI::edit_simulation_assumptions},
        {"settings", &PortfolioSimulatorGUI::edit_simulation_settings},
        {"controls", &PortfolioSimulatorGUI::edit_simulation_controls},
    };
    // The pages open one after another in the same window, so a page that changes the plan while
    // it is being closed is caught too, though under the name of the page that followed it.
    for (const auto& [name, command] : commands) {
        (window.get()->*command)();
        process_pending_events();
        // Works the mark out anew, so the check does not depend on a page having announced its
        // change.
        window->refresh_modified_mark();
        EXPECT_FALSE(window->isWindowModified()) << name;
    }
}

// Loading, loading an example and quitting with unsaved edits ask first; each answer does what
// it says.
TEST_F(ScenarioFileTest, UnsavedEditsAskSaveDiscardOrCancelBeforeTheyAreReplaced) {
    using fileDialogs::UnsavedChoice;
    const QString example = QString::fromStdString(
        (scenarioFile::_get_examples_directory() / "young_saver.json").string());
    // `loaded` says whether the example replaces the edited plan, and `saved` whether the edited
    // plan reaches plan.json first.
    struct Case {
        const char* name;
        UnsavedChoice answer;
        bool loaded;
        bool saved;
    };
    const Case cases[] = {
        {"cancel", UnsavedChoice::Cancel, false, false},
        {"discard", UnsavedChoice::Discard, true, false},
        {"save", UnsavedChoice::Save, true, true},
    };
    for (const Case& c : cases) {
        // A fresh window for each answer makes the age of 44 an edit of the start-up plan again.
        // It also drops the previous turn's hooks, which refer to locals that no longer exist.
        SetUp();
        int asked = 0;
        window->set_unsaved_prompt([&](QWidget*) {
            ++asked;
            return c.answer;
        });
        window->state().husband.age = 44;
        const QString saved_file = QString::fromStdString((home.path() / "plan.json").string());
        // The home folder is shared by all turns, so a file from an earlier turn would spoil the
        // check below. Removing a file that does not exist is not an error.
        std::filesystem::remove(saved_file.toStdString());
        chosen = example;
        if (c.answer == UnsavedChoice::Save) {
            // The save dialog answers first, then the example's open dialog.
            window->set_file_chooser([&](QWidget*, const FileDialogRequest& request) {
                return request.kind == FileDialogRequest::Kind::Save ? saved_file : example;
            });
        }
        choose(QStringLiteral("Load Examples"));
        EXPECT_EQ(asked, 1) << c.name;
        // 28 is the age in the example and 44 the unsaved edit, so the age tells which plan the
        // window holds. With "save" the edit goes to plan.json and the example is loaded after it.
        EXPECT_EQ(window->state().husband.age, c.loaded ? 28 : 44) << c.name;
        EXPECT_EQ(std::filesystem::exists(saved_file.toStdString()), c.saved) << c.name;
    }

    // Quitting: Cancel keeps the window; with nothing unsaved nobody is asked.
    int asked = 0;
    window->set_unsaved_prompt([&](QWidget*) {
        ++asked;
        return UnsavedChoice::Cancel;
    });
    // The last turn ended with the example freshly loaded, so this edit is what gives closing
    // something to ask about.
    window->state().husband.age = 45;
    // close() returns false when the window refuses the close event, which is how the cancel
    // reaches the caller.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ScenarioFileTest, OpenRecentListsTheLastFilesAndLoadsTheChosenOne) {
    const QString first = QString::fromStdString((home.path() / "first.json").string());
    const QString second = QString::fromStdString((home.path() / "second.json").string());
    window->state().husband.age = 41;
    chosen = first;
    choose(QStringLiteral("Save Financial Data"));
    window->state().husband.age = 42;
    chosen = second;
    choose(QStringLiteral("Save Financial Data"));
    chosen = first; // saved again: it moves to the top, once
    choose(QStringLiteral("Save Financial Data"));
    // Three saves leave two entries: the repeated first.json moved up and was not listed twice.
    EXPECT_EQ(window->recent_files(), (QStringList{first, second}));

    // A new start finds the same list.
    window = std::make_unique<PortfolioSimulatorGUI>();
    // The new window is built before the assignment destroys the old one, so the list must have
    // been stored when the files were saved and not when the window goes away.
    EXPECT_EQ(window->recent_files(), (QStringList{first, second}));
    // Emitted by hand because the menu is not opened on screen; its entries are read only after
    // this signal.
    emit window->recent_menu()->aboutToShow();
    const QList<QAction*> entries = window->recent_menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1]->text(), second);
    // This window was not made by SetUp and has no hooks, so the message after the load would open
    // a real box and block the test.
    window->set_message_box([](QWidget*, MessageKind, const QString&, const QString&) {});
    entries[1]->trigger();
    EXPECT_EQ(window->state().husband.age, 42);
    // Loading also moves a file to the top. As first.json was last saved with the age 42 as well,
    // it is this order that tells which of the two files was loaded.
    EXPECT_EQ(window->recent_files(), (QStringList{second, first}));
}

// The title names the open file; Save proposes that file, in its folder (an example's name in
// the data folder, never over the example).
TEST_F(ScenarioFileTest, TheTitleNamesTheOpenFileAndSaveProposesIt) {
    const QString elsewhere = QString::fromStdString((home.path() / "plans").string());
    std::filesystem::create_directories(home.path() / "plans");
    const QString plan = elsewhere + QStringLiteral("/our plan.json");
    const QString example = QString::fromStdString(
        (scenarioFile::_get_examples_directory() / "young_saver.json").string());
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral(".json")));

    chosen = example;
    choose(QStringLiteral("Load Examples"));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("young_saver.json — Pelmora v")))
        << window->windowTitle().toStdString();
    struct Step {
        QString answer; // the file the save dialog answers with
        QString folder; // what it proposed
        QString name;
    };
    // The steps build on each other. After the example the save proposes its name in the data
    // folder; the answer makes our plan.json the open file, so the second save proposes that name
    // in its own folder.
    const Step steps[] = {
        {plan, data_folder_text(), QStringLiteral("young_saver.json")},
        {plan, elsewhere, QStringLiteral("our plan.json")},
    };
    for (const Step& step : steps) {
        requests.clear();
        chosen = step.answer;
        choose(QStringLiteral("Save Financial Data"));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].directory, step.folder);
        EXPECT_EQ(requests[0].proposed_name, step.name);
        EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("our plan.json — ")));
    }
}

// The list of recent files lives in the program's own folder, never among the plans; a list in
// the former place (beside the plans) is read once and moves.
TEST_F(ScenarioFileTest, RecentFilesLiveOutsideTheDataFolderAndMoveThereOnce) {
    const QString kept = QString::fromStdString((home.path() / "kept.json").string());
    write_file(data_folder() / "recentFiles.json", "[\"" + kept.toStdString() + "\"]");
    // The window from SetUp started before the old list was written, so another one is needed to
    // find it.
    window = std::make_unique<PortfolioSimulatorGUI>();
    EXPECT_EQ(window->recent_files(), QStringList{kept});

    const QString saved = QString::fromStdString((home.path() / "saved.json").string());
    window->set_file_chooser([&](QWidget*, const FileDialogRequest&) { return saved; });
    window->set_message_box([](QWidget*, MessageKind, const QString&, const QString&) {});
    window->save_values_to_json();
    // The path from the old list is kept behind the new one, so the move loses no entry. By the
    // end of this save the old file is gone and the new one is in place.
    EXPECT_EQ(window->recent_files(), (QStringList{saved, kept}));
    EXPECT_FALSE(std::filesystem::exists(data_folder() / "recentFiles.json"));
    const std::filesystem::path own =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    EXPECT_TRUE(std::filesystem::exists(own / "recentFiles.json"));
    EXPECT_FALSE(own.string().starts_with(data_folder().string()));
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(ScenarioFileTest, AFileThatIsNotJsonSaysSoAndChangesNothing) {
    // The file sits at the default place, so Load reads it without a dialog and the failure comes
    // from the parser.
    write_file(data_folder() / "financialDataPLM.json", "{ not json");
    window->edit_expenses();
    process_pending_events();
    const std::vector<double> before = household_values(window->state());
    const std::vector<ExpenseEntry> expenses_before = window->state().expensesDict.get_expenses();

    std::ostringstream console;
    // Catches what the command prints. The old buffer is put back before the checks, because
    // `console` is destroyed at the end of the test and std::cout must not keep pointing into it.
    std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
    choose(QStringLiteral("Load Financial Data"));
    std::cout.rdbuf(previous);

    EXPECT_TRUE(requests.empty());
    // Only the start is compared, since the text after the colon is the parser's own wording.
    EXPECT_TRUE(console.str().starts_with("[ERROR] JSON decode error in " +
                                          default_file().toStdString() + ": "))
        << console.str();
    EXPECT_EQ(messages,
              (std::vector<ShownMessage>{{MessageKind::Error, QStringLiteral("Error"),
                                          QStringLiteral("Failed to load file:\nCould not read a "
                                                         "JSON document from ") +
                                              default_file()}}));
    EXPECT_EQ(household_values(window->state()), before);
    EXPECT_EQ(window->state().expensesDict.get_expenses(), expenses_before);
    EXPECT_EQ(pages(), QStringList{QStringLiteral("expenses_page")}) << "the page stays";
}

TEST_F(ScenarioFileTest, ARejectedMemberIsNamedAndNothingIsLoaded) {
    const auto path = home.path() / "elsewhere" / "bad.json";
    // The valid age comes before the bad member, so a load that stored values as it read them
    // would leave 61 behind. The unchanged household shows that the whole file is checked first.
    write_file(path, R"({"DEFAULT_HUSBAND_AGE": 61, "DEFAULT_ENABLE_SECOND_PERSON": 1,
                         "DEFAULT_WIFE_SOC": "lots", "EXPENSES": []})");
    // There is no default file in this test, so Load asks and gets this path.
    chosen = QString::fromStdString(path.string());
    const std::vector<double> before = household_values(window->state());
    choose(QStringLiteral("Load Financial Data"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    EXPECT_EQ(messages[0].title, QStringLiteral("Error"));
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Failed to load file:\nInvalid DEFAULT_WIFE_SOC: 'lots'"));
    EXPECT_EQ(household_values(window->state()), before);
    // The start-up plan has two expenses. The file's empty list would have left none.
    EXPECT_EQ(window->state().expensesDict.expenses.size(), 2u);
}

TEST_F(ScenarioFileTest, TheToolkitErrorBoxShowsTheFailure) {
    window->set_message_box({});
    write_file(data_folder() / "financialDataPLM.json", "[1, 2");
    std::ostringstream console;
    std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
    // The box exists only while with_modal() runs, so its contents are copied out and checked
    // afterwards. If no message box came up, these stay empty and the checks fail.
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    with_modal([&] { choose(QStringLiteral("Load Financial Data")); },
               [&](QWidget* modal) {
                   auto* box = qobject_cast<QMessageBox*>(modal);
                   ASSERT_NE(box, nullptr);
                   title = box->windowTitle();
                   text = box->text();
                   icon = box->icon();
               });
    std::cout.rdbuf(previous);
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, QStringLiteral("Failed to load file:\nCould not read a JSON document from ") +
                        default_file());
}

TEST_F(ScenarioFileTest, AFailedWriteSaysSo) {
    // The parent folder does not exist, which makes the write fail. The last check shows that
    // saving does not create a folder the user merely named.
    chosen = QString::fromStdString((home.path() / "missing" / "plan.json").string());
    choose(QStringLiteral("Save Financial Data"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    EXPECT_EQ(messages[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(messages[0].text.startsWith(
        QStringLiteral("Failed to save file:\nCould not save ") + chosen))
        << messages[0].text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(home.path() / "missing"));
}

// ---------------------------------------------------------------------------------------------
// The plan's report

// The report is proposed under the name of the plan's file, written where the dialog says, and
// told in a message; a cancel writes nothing and a file that cannot be written says why.
TEST_F(ScenarioFileTest, ExportReportWritesThePdfWhereChosen) {
    // save() fills in the JSON file types, as the tests above show, so they are replaced here by
    // the PDF ones.
    const auto request_for = [](const QString& name) {
        FileDialogRequest request =
            FileDialogRequest::save(QStringLiteral("Export Report"),
                                    fileDialogs::standard_folder(QStandardPaths::DocumentsLocation),
                                    name, QStringLiteral("pdf"));
        request.file_types = QStringLiteral("PDF document (*.pdf)");
        return request;
    };
    choose(QStringLiteral("Export Report…"));
    ASSERT_EQ(requests.size(), 1u);
    // No file has been opened yet, so the proposal carries the program's name. After the example
    // is loaded it becomes the file's name without .json, giving "young_saver report.pdf".
    EXPECT_EQ(requests[0], request_for(QStringLiteral("Pelmora report.pdf")));
    EXPECT_TRUE(messages.empty()) << "a cancel shows nothing";

    chosen = QString::fromStdString(
        (scenarioFile::_get_examples_directory() / "young_saver.json").string());
    choose(QStringLiteral("Load Examples"));
    messages.clear();
    requests.clear();
    // Set only after the example has been loaded, because the open dialog and the save dialog both
    // answer with `chosen`.
    chosen = QString::fromStdString((home.path() / "plan report.pdf").string());
    choose(QStringLiteral("Export Report…"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], request_for(QStringLiteral("young_saver report.pdf")));
    EXPECT_EQ(messages,
              (std::vector<ShownMessage>{{MessageKind::Information, QStringLiteral("Exported"),
                                          QStringLiteral("Report written to:\n") + chosen}}));
    std::ifstream written(chosen.toStdString(), std::ios::binary);
    // A PDF file begins with these five characters. If the file is missing or shorter, zero bytes
    // remain in `head` and the comparison fails.
    std::string head(5, '\0');
    written.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");

    messages.clear();
    chosen = QString::fromStdString((home.path() / "missing" / "report.pdf").string());
    choose(QStringLiteral("Export Report…"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages[0].text.startsWith(
        QStringLiteral("Failed to export the report:\nCould not write the report ") + chosen))
        << messages[0].text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(home.path() / "missing"));
}

TEST_F(ScenarioFileTest, AnAmountThatCannotBeWrittenStopsTheSaveBeforeTheDialog) {
    // JSON has no way to write NaN, so the plan has to be refused. The refusal comes before any
    // dialog, so no file is chosen for a save that cannot succeed.
    window->state().wife.ss = std::numeric_limits<double>::quiet_NaN();
    std::ostringstream errors;
    std::streambuf* previous = std::cerr.rdbuf(errors.rdbuf());
    choose(QStringLiteral("Save Financial Data"));
    std::cerr.rdbuf(previous);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(messages.empty());
    // The message names the person and the field. It goes to the error stream and the status bar,
    // while the message box stays unused.
    EXPECT_EQ(errors.str(), "Error: Invalid wife.ss: 'nan'\n");
    EXPECT_EQ(window->statusBar()->currentMessage(),
              QStringLiteral("Error: Invalid wife.ss: 'nan'"));
}

// ---------------------------------------------------------------------------------------------
// An open page during a load

TEST_F(ScenarioFileTest, AnExpenseBeingTypedDuringALoadDoesNotReachTheLoadedExpenses) {
    write_file(data_folder() / "financialDataPLM.json",
               R"({"EXPENSES": [{"start_year": 2030, "end_year": null, "cost": 100.0,
                                 "comment": "Loaded"}]})");
    window->edit_expenses();
    process_pending_events();
    auto* page = window->findChild<ExpensesEditFrame*>(QStringLiteral("expenses_page"));
    ASSERT_NE(page, nullptr);
    QLineEdit* cost = page->row_vars().front().cost;
    cost->setFocus();
    // Without the focus the typing below would not stand for an edit in progress, so the test
    // stops here if the window is not active.
    ASSERT_TRUE(cost->hasFocus());
    cost->selectAll();
    // The new amount is typed but the field is not left, so the edit is still pending when the
    // load begins.
    QTest::keyClicks(cost, QStringLiteral("999"));

    const QPointer<QWidget> open_page = page;
    // Called directly and not through choose(), which processes events and would hide whether the
    // page was already gone when the load returned.
    window->load_values_from_json();
    // QPointer turns null when its object is destroyed. No events have been processed yet, so the
    // page was deleted during the load and not merely scheduled for deletion; a page that lived on
    // could still store its 999 in the loaded expenses.
    EXPECT_TRUE(open_page.isNull()) << "the page is gone before the new entries come in";
    process_pending_events();
    EXPECT_EQ(window->state().expensesDict.get_expenses(),
              (std::vector<ExpenseEntry>{{2030, std::nullopt, 100.0, "Loaded"}}));
    EXPECT_EQ(pages(), QStringList{QStringLiteral("expenses_page")});
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("Loaded"));
}

} // namespace
