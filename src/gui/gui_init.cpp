/*
 * Builds the main window and steers it: the menu row on top, one editor page at a time below, and
 * the separate windows for lessons, explorer, success map and historical windows. The plan lives
 * in state_, and several pages get pointers or references into it, so replacing the plan means
 * removing the page first. Menu commands run through run_menu_command, which turns exceptions into
 * a status message. Accepted terms, the mode and a running explorer session decide which buttons
 * work, and the buttons must be refreshed whenever one of these changes.
 */
#include "gui/gui_init.h"

#include "gui/desktopPresenter.h"
#include "gui/explorer/gui_scenarioController.h"
#include "gui/lessons/lessonPanel.h"
#include "gui/pages/gui_expenses.h"
#include "gui/pages/gui_historicalData.h"
#include "gui/pages/gui_main.h"
#include "gui/pages/gui_notes.h"
#include "gui/pages/gui_person.h"
#include "gui/pages/gui_portfolio.h"
#include "gui/pages/gui_portfolioSimulation.h"
#include "gui/pages/gui_retirement.h"
#include "gui/pages/gui_simulationControls.h"
#include "gui/pages/gui_taxes.h"
#include "gui/pages/gui_tutorial.h"
#include "gui/successMap/successMapWindow.h"
#include "gui/windows/historicalWindowsWindow.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "utils/io_utils.h"
#include "utils/randomStream.h"
#include "utils/version.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <exception>
#include <iostream>
#include <utility>

namespace {

constexpr int WINDOW_WIDTH = 1200;
constexpr int WINDOW_HEIGHT = 750;

} // namespace

PortfolioSimulatorGUI::PortfolioSimulatorGUI(QWidget* parent)
    : PortfolioSimulatorGUI(default_application_state(io_utils::load_market_data().value()),
                            parent) {}

PortfolioSimulatorGUI::PortfolioSimulatorGUI(ApplicationState state, QWidget* parent)
    : QMainWindow(parent)
    , state_(std::move(state))
    , desktop_presenter_(std::make_unique<DesktopPresenter>(this))
    , presenter_(desktop_presenter_.get()) {
    // Both fields are set before build_window, because the Mode menu ticks the entry that equals
    // state_.mode. Whatever the passed state held, the window starts in Basic and without
    // acceptance.
    state_.legal_accepted = false;
    state_.mode = "Basic";
    // A summary dialog compares Roth conversions on the plan it was run from.
    static_cast<DesktopPresenter&>(*desktop_presenter_).set_plan_source([this] { return state_; });
    build_window();
    // The scenario controller does not exist yet at this call; _apply_mode_to_results_button tests
    // for that and treats it as no session running.
    _apply_mode_to_top_buttons();
    scenario_controller_ = std::make_unique<ScenarioController>(this, state_);
    // The Results button stays grey for as long as an explorer session runs.
    connect(scenario_controller_.get(), &ScenarioController::session_started, this,
            [this] { _apply_mode_to_results_button(); });
    // The end of a session refreshes the whole row, not just Results. The start needs only the
    // Results button, since a session affects no other button here.
    connect(scenario_controller_.get(), &ScenarioController::session_ended, this,
            [this] { _apply_mode_to_top_buttons(); });
    edit_main_home();
    // The mark follows the plan's change signal: the editors of every page shown report there.
    connect(plan_changes_, &PlanChanges::changed, this,
            &PortfolioSimulatorGUI::refresh_modified_mark);
    remember_saved_plan();
    // Unsaved work is copied to the recovery file; back at the saved plan none is needed.
    connect(plan_changes_, &PlanChanges::changed, recovery_, [this] {
        if (plan_modified()) {
            recovery_->plan_changed();
        } else {
            recovery_->discard();
        }
    });
}

// Defaulted in this file because the unique_ptr to ScenarioController needs the complete type to
// delete it.
PortfolioSimulatorGUI::~PortfolioSimulatorGUI() = default;

void PortfolioSimulatorGUI::set_results_presenter(ResultsPresenter* presenter) {
    // A null pointer brings back the window's own presenter, so presenter_ is never null after
    // this. The window does not take ownership: a presenter passed in must outlive its use here or
    // be replaced first.
    presenter_ = presenter != nullptr ? presenter : desktop_presenter_.get();
}

ResultsPresenter& PortfolioSimulatorGUI::results_presenter() {
    return *presenter_;
}

void PortfolioSimulatorGUI::build_window() {
    setObjectName(QStringLiteral("main_window"));
    const QString title = QStringLiteral("Pelmora v") + QLatin1String(pelmora_version::display);
    set_plan_file(QString());
    // Within the screen's free area, title bar included, so that the status line shows whole.
    gui_utils::fit_to_screen(this, QSize(WINDOW_WIDTH, WINDOW_HEIGHT));

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(0);
    auto* heading = new QLabel(title, central);
    heading->setObjectName(QStringLiteral("window_heading"));
    heading->setFont(gui_utils::arial_font(16));
    heading->setAlignment(Qt::AlignHCenter);
    outer->addWidget(heading);
    outer->addSpacing(10);

    auto* main_frame = new QWidget(central);
    auto* main_layout = new QVBoxLayout(main_frame);
    main_layout->setContentsMargins(10, 5, 10, 5);
    main_layout->addLayout(build_top_row(main_frame));
    // Starts empty; show_page fills it and clear_edit_frame_container empties it. Its layout must
    // stay a QVBoxLayout, because show_page casts to that type.
    edit_frame_container_ = new QWidget(main_frame);
    edit_frame_container_->setObjectName(QStringLiteral("edit_frame_container"));
    auto* container_layout = new QVBoxLayout(edit_frame_container_);
    container_layout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the page area the height that the button row leaves over.
    main_layout->addWidget(edit_frame_container_, 1);
    outer->addWidget(main_frame, 1);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("status_line"));
}

QHBoxLayout* PortfolioSimulatorGUI::build_top_row(QWidget* parent) {
    using gui_utils::create_dropdown_button;
    auto* row = new QHBoxLayout();
    row->setSpacing(6);

    // The dropdown helper returns the button, its menu and a popup function. All three are kept:
    // the button for greying, the menu for later changes and the popup to be handed back at each
    // refresh of the buttons.
    const auto file = create_dropdown_button(
        parent, QStringLiteral("File ▾"),
        {{QStringLiteral("Load Examples"),
          menu_command(&PortfolioSimulatorGUI::load_examples_from_json)},
         {QStringLiteral("Load Financial Data"),
          menu_command(&PortfolioSimulatorGUI::load_values_from_json)},
         {QStringLiteral("Save Financial Data"),
          menu_command(&PortfolioSimulatorGUI::save_values_to_json)},
         {QStringLiteral("Export Report…"), menu_command(&PortfolioSimulatorGUI::export_report)},
         {QStringLiteral("Exit"), [this] { close(); }}});
    file_button_ = file.button;
    file_menu_ = file.menu;
    recent_menu_ = new QMenu(QStringLiteral("Open Recent"), file_menu_);
    recent_menu_->setObjectName(QStringLiteral("recent_menu"));
    // Inserted before the last action, so Open Recent sits between Export Report and Exit. An
    // entry added after Exit above would move it.
    file_menu_->insertMenu(file_menu_->actions().constLast(), recent_menu_);
    // The list is rebuilt at each opening, so it need not be kept current in between.
    connect(recent_menu_, &QMenu::aboutToShow, this, [this] { rebuild_recent_menu(); });
    show_file_menu_ = file.popup;

    const auto home = create_dropdown_button(
        parent, QStringLiteral("Home ▾"),
        {{QStringLiteral("Start"), menu_command(&PortfolioSimulatorGUI::edit_main_home)},
         {QStringLiteral("Lessons"), menu_command(&PortfolioSimulatorGUI::open_lessons)},
         {QStringLiteral("Tutorials"), menu_command(&PortfolioSimulatorGUI::edit_tutorial)},
         {QStringLiteral("Notes"), menu_command(&PortfolioSimulatorGUI::edit_notes)}});
    home_button_ = home.button;
    home_menu_ = home.menu;
    show_home_menu_ = home.popup;

    const auto cashflow = create_dropdown_button(
        parent, QStringLiteral("Cash Flow ▾"),
        {{QStringLiteral("Income"), menu_command(&PortfolioSimulatorGUI::edit_person_data)},
         {QStringLiteral("Expenses"), menu_command(&PortfolioSimulatorGUI::edit_expenses)},
         {QStringLiteral("Taxes"), menu_command(&PortfolioSimulatorGUI::edit_taxes)}});
    cashflow_button_ = cashflow.button;
    cashflow_menu_ = cashflow.menu;
    show_cashflow_menu_ = cashflow.popup;
    // Index 2 is Taxes, after Income at 0 and Expenses at 1. Reordering the entries above without
    // changing this index would grey the wrong one in Basic mode.
    cashflow_taxes_action_ = cashflow_menu_->actions().at(2);

    const auto balance_sheet = create_dropdown_button(
        parent, QStringLiteral("Balance Sheet ▾"),
        {{QStringLiteral("Portfolio"), menu_command(&PortfolioSimulatorGUI::edit_portfolio_data)}});
    balance_sheet_button_ = balance_sheet.button;
    balance_sheet_menu_ = balance_sheet.menu;
    show_balance_sheet_menu_ = balance_sheet.popup;

    edit_retirement_button_ = gui_utils::create_top_button(
        parent, QStringLiteral("Retirement"),
        menu_command(&PortfolioSimulatorGUI::edit_retirement_controls));

    const auto simulation =
        create_dropdown_button(parent, QStringLiteral("Simulation ▾"),
                               {{QStringLiteral("Assumptions"),
                                 menu_command(&PortfolioSimulatorGUI::edit_simulation_assumptions)},
                                {QStringLiteral("Settings"),
                                 menu_command(&PortfolioSimulatorGUI::edit_simulation_settings)},
                                {QStringLiteral("Controls"),
                                 menu_command(&PortfolioSimulatorGUI::edit_simulation_controls)}});
    simulation_button_ = simulation.button;
    simulation_menu_ = simulation.menu;
    show_simulation_menu_ = simulation.popup;

    // Created without entries; _rebuild_results_menu fills it according to the mode.
    const auto results = create_dropdown_button(parent, QStringLiteral("Results ▾"), {});
    results_button_ = results.button;
    results_menu_ = results.menu;
    show_results_menu_ = results.popup;

    mode_button_ = new QPushButton(QStringLiteral("Mode ▾"), parent);
    mode_button_->setFont(gui_utils::arial_font(14));
    mode_menu_ = new QMenu(mode_button_);
    mode_group_ = new QActionGroup(mode_menu_);
    mode_group_->setExclusive(true);
    for (const QString& mode : {QStringLiteral("Basic"), QStringLiteral("Advanced")}) {
        QAction* action = mode_menu_->addAction(mode);
        action->setCheckable(true);
        // Setting the tick from code does not emit triggered, so the mode change does not run
        // while the window is being built.
        action->setChecked(mode.toStdString() == state_.mode);
        mode_group_->addAction(action);
        // Choosing the mode that is already ticked also emits triggered, so it goes back to the
        // home page like a real change.
        connect(action, &QAction::triggered, this, [this, mode] {
            // The mode is written first because _on_mode_changed reads it to set the buttons. The
            // check after it runs even if that step throws a standard exception, since
            // run_menu_command catches it.
            state_.mode = mode.toStdString();
            run_menu_command([this] { _on_mode_changed(); });
            plan_changes_->check();
        });
    }
    mode_button_->setMenu(mode_menu_);

    const std::pair<QPushButton*, const char*> names[] = {
        {file_button_, "file_button"},
        {home_button_, "home_button"},
        {cashflow_button_, "cashflow_button"},
        {balance_sheet_button_, "balance_sheet_button"},
        {edit_retirement_button_, "edit_retirement_button"},
        {simulation_button_, "simulation_button"},
        {results_button_, "results_button"},
        {mode_button_, "mode_button"}};
    // The object names let findChild and style sheets reach the buttons and, below, the menus;
    // renaming one breaks such lookups without a compile error.
    for (const auto& [button, name] : names) {
        button->setObjectName(QString::fromLatin1(name));
    }
    const std::pair<QMenu*, const char*> menu_names[] = {
        {file_menu_, "file_menu"},
        {home_menu_, "home_menu"},
        {cashflow_menu_, "cashflow_menu"},
        {balance_sheet_menu_, "balance_sheet_menu"},
        {simulation_menu_, "simulation_menu"},
        {results_menu_, "results_menu"},
        {mode_menu_, "mode_menu"}};
    for (const auto& [menu, name] : menu_names) {
        menu->setObjectName(QString::fromLatin1(name));
    }

    row->addWidget(file_button_);
    row->addWidget(home_button_);
    row->addSpacing(25);
    row->addWidget(cashflow_button_);
    row->addWidget(balance_sheet_button_);
    row->addSpacing(25);
    row->addWidget(edit_retirement_button_);
    row->addWidget(simulation_button_);
    row->addSpacing(25);
    row->addWidget(results_button_);
    row->addSpacing(30);
    // The stretch takes up the spare width and so pushes Mode to the right edge.
    row->addStretch(1);
    row->addWidget(mode_button_);
    return row;
}

// Binds a member function to this window and wraps it in run_menu_command, so callers get the
// status clearing and error handling without repeating them. The result holds this and must not be
// called after the window is gone.
gui_utils::Command PortfolioSimulatorGUI::menu_command(void (PortfolioSimulatorGUI::*operation)()) {
    return [this, operation] { run_menu_command([this, operation] { (this->*operation)(); }); };
}

void PortfolioSimulatorGUI::run_menu_command(const std::function<void()>& command) {
    // What the status line said belongs to the action before.
    statusBar()->clearMessage();
    // The note is looked up by name at each command; where there is none, the lookup gives null
    // and nothing happens.
    if (auto* note = statusBar()->findChild<QLabel*>(QStringLiteral("document_note"))) {
        note->hide();
    }
    // Commands are started from Qt signals, through which an exception must not travel. Types not
    // derived from std::exception are not caught here. The command runs to its end before this
    // returns, so callers may capture by reference.
    try {
        command();
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << std::endl;
        statusBar()->showMessage(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
    }
}

bool PortfolioSimulatorGUI::_advanced_only() const {
    return state_.mode == "Advanced";
}

// Applies two conditions: accepted terms and Advanced mode. With the terms accepted in Basic mode,
// Home, Cash Flow and Balance Sheet work while Retirement, Simulation and the Taxes entry stay
// grey. File works in any case. Results has a condition of its own and is handled last.
void PortfolioSimulatorGUI::_apply_mode_to_top_buttons() {
    using gui_utils::set_button_soft_disabled;
    const bool accepted = state_.legal_accepted;
    const bool advanced = _advanced_only();
    set_button_soft_disabled(file_button_, true, show_file_menu_);
    set_button_soft_disabled(home_button_, accepted, show_home_menu_);
    set_button_soft_disabled(cashflow_button_, accepted, show_cashflow_menu_);
    set_button_soft_disabled(balance_sheet_button_, accepted, show_balance_sheet_menu_);
    // Retirement has no menu, so its page command is passed where the others pass their popup.
    set_button_soft_disabled(edit_retirement_button_, accepted && advanced,
                             menu_command(&PortfolioSimulatorGUI::edit_retirement_controls));
    set_button_soft_disabled(simulation_button_, accepted && advanced, show_simulation_menu_);
    cashflow_taxes_action_->setEnabled(accepted && advanced);
    _apply_mode_to_results_button();
}

// Also called on its own when an explorer session starts. The menu is rebuilt even while the
// button is grey, so its entries match the mode once the button works again.
void PortfolioSimulatorGUI::_apply_mode_to_results_button() {
    if (results_button_ == nullptr) {
        return;
    }
    // The explorer keeps the button grey for as long as its session runs.
    const bool exploring = scenario_controller_ && scenario_controller_->session_active();
    gui_utils::set_button_soft_disabled(results_button_, state_.legal_accepted && !exploring,
                                        show_results_menu_);
    _rebuild_results_menu();
}

void PortfolioSimulatorGUI::_rebuild_results_menu() {
    if (results_menu_ == nullptr) {
        return;
    }
    // Clearing removes the entries but keeps the menu object, so the button and the stored popup
    // function stay valid.
    results_menu_->clear();
    const auto add_run = [this](const QString& label, const char* sim_type) {
        // The action outlives this call, so it captures its own string instead of the bare
        // pointer.
        const std::string type = sim_type;
        results_menu_->addAction(label, this, [this, type] {
            run_menu_command([this, type] { run_simulation_from_gui(type); });
        });
    };
    add_run(QStringLiteral("Cash Flow Plots"), "cashflow_sim");
    add_run(QStringLiteral("Portfolio Plots"), "portfolio_sim");
    add_run(QStringLiteral("Summary Dialog"), "summary_sim");
    // Basic ends with the three runs above; Advanced adds four more entries after a separator.
    if (_advanced_only()) {
        results_menu_->addSeparator();
        results_menu_->addAction(QStringLiteral("Scenario Explorer"), this,
                                 menu_command(&PortfolioSimulatorGUI::start_scenario_explorer));
        add_run(QStringLiteral("Operating Balance Plots"), "operating_balance_sim");
        results_menu_->addAction(QStringLiteral("Historical Windows"), this,
                                 menu_command(&PortfolioSimulatorGUI::open_historical_windows));
        results_menu_->addAction(QStringLiteral("Success Map"), this,
                                 menu_command(&PortfolioSimulatorGUI::open_success_map));
    }
}

void PortfolioSimulatorGUI::_show_results_menu() {
    show_results_menu_();
}

// The old page goes first, since some pages are built for a given mode. Opening the home page then
// applies its own acceptance state, which refreshes the buttons once more.
void PortfolioSimulatorGUI::_on_mode_changed() {
    clear_edit_frame_container();
    _apply_mode_to_top_buttons();
    edit_main_home();
}

// The settings are brought in line before the page is rebuilt, so the new Income page is built
// from the final state. That rebuild removes the page whose callback led here, which is why
// clear_edit_frame_container defers the deletion. The explorer is told last.
void PortfolioSimulatorGUI::_on_second_person_changed() {
    _sync_tax_status_from_second_person();
    plan_changes_->check();
    edit_person_data();
    scenario_controller_->_on_second_person_changed();
}

void PortfolioSimulatorGUI::_sync_tax_status_from_second_person() {
    SimulationControls& controls = state_.simulation_controls;
    // The flag already has its new value here; it is passed through the setter again rather than
    // toggled.
    set_second_person_enabled(controls, controls.enable_second_person);
}

void PortfolioSimulatorGUI::clear_edit_frame_container() {
    // Direct children only: the widgets inside a page belong to it and go with it.
    const auto pages =
        edit_frame_container_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* page : pages) {
        edit_frame_container_->layout()->removeWidget(page);
        page->hide();
        // The page may be the sender of the signal that got here: it goes once the event loop
        // has finished with it.
        page->setParent(nullptr);
        page->deleteLater();
    }
    QLayout* layout = edit_frame_container_->layout();
    // What is left are the stretches that show_page added. takeAt hands over ownership, so they
    // are deleted here; otherwise they would pile up and push later pages out of place.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item;
    }
}

// Takes over a page created without a parent; from setParent on, the container owns it.
// NaturalWidth keeps the page at its own width in the top left corner, Filling gives it the whole
// area, and the remaining placement uses the full width at the page's own height.
void PortfolioSimulatorGUI::show_page(QWidget* page, PagePlacement placement) {
    clear_edit_frame_container();
    auto* layout = qobject_cast<QVBoxLayout*>(edit_frame_container_->layout());
    page->setParent(edit_frame_container_);
    if (placement == PagePlacement::NaturalWidth) {
        layout->setContentsMargins(10, 20, 10, 10);
        layout->addWidget(page, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
    } else if (placement == PagePlacement::Filling) {
        layout->setContentsMargins(10, 5, 10, 5);
        layout->addWidget(page, 1);
    } else {
        layout->setContentsMargins(10, 5, 10, 5);
        layout->addWidget(page, 0, Qt::AlignTop);
        layout->addStretch(1);
    }
    plan_changes_->watch(page);
    // Needed because setParent hides a widget, even one that was visible before.
    page->show();
}

void PortfolioSimulatorGUI::edit_main_home() {
    auto* home = new MainHomeFrame(nullptr, QStringLiteral("Home"));
    // Showing the home page withdraws the acceptance, unless an earlier one was recorded.
    apply_terms_acceptance(home->terms_accepted());
    // Connected after the acceptance state was applied by hand above, so from here on only changes
    // made on the page arrive.
    connect(home, &MainHomeFrame::terms_acceptance_changed, this,
            &PortfolioSimulatorGUI::apply_terms_acceptance);
    connect(home, &MainHomeFrame::first_lesson_requested, this,
            [this] { run_menu_command([this] { open_first_lesson(); }); });
    show_page(home, PagePlacement::Filling);
}

// The single step for an acceptance change: the buttons depend on the flag, so writing it without
// the refresh would leave them out of date.
void PortfolioSimulatorGUI::apply_terms_acceptance(bool accepted) {
    state_.legal_accepted = accepted;
    _apply_mode_to_top_buttons();
}

void PortfolioSimulatorGUI::edit_tutorial() {
    show_page(new TutorialFrame(nullptr, QStringLiteral("Tutorials")));
}

void PortfolioSimulatorGUI::edit_notes() {
    show_page(new NotesFrame(nullptr, QStringLiteral("Notes")));
}

void PortfolioSimulatorGUI::edit_person_data() {
    // The map holds addresses inside state_, so the page works on the plan itself. The wife's
    // entry is left out while the second person is disabled, and the page is rebuilt when that
    // changes.
    PersonEditFrame::PersonMap persons{{"husband", &state_.husband}};
    if (state_.simulation_controls.enable_second_person) {
        persons.emplace("wife", &state_.wife);
    }
    show_page(new PersonEditFrame(
        nullptr, std::move(persons), state_.simulation_controls,
        [this] { _on_second_person_changed(); }, QStringLiteral("Income"), state_.mode,
        state_.simulation_settings.start_year));
}

void PortfolioSimulatorGUI::edit_expenses() {
    show_page(new ExpensesEditFrame(nullptr, state_.expensesDict, QStringLiteral("Expenses")));
}

void PortfolioSimulatorGUI::edit_taxes() {
    show_page(new TaxesEditFrame(nullptr, state_.simulation_controls, QStringLiteral("Taxes")));
}

void PortfolioSimulatorGUI::edit_portfolio_data() {
    // A null pointer stands for a disabled second person; the wife's holdings stay in state_ all
    // the same.
    Portfolio* wife_portfolio =
        state_.simulation_controls.enable_second_person ? &state_.wife_portfolio : nullptr;
    show_page(new PortfolioEditFrame(nullptr, state_.husband_portfolio, wife_portfolio,
                                     QStringLiteral("Portfolio"), state_.mode));
}

void PortfolioSimulatorGUI::edit_retirement_controls() {
    // The button is grey in Basic mode, but the method can also be called directly. It then does
    // nothing and the present page stays. The three simulation pages below keep the same rule.
    if (!_advanced_only()) {
        return;
    }
    show_page(new RetirementEditFrame(nullptr, state_.simulation_controls),
              PagePlacement::NaturalWidth);
}

void PortfolioSimulatorGUI::edit_simulation_assumptions() {
    if (!_advanced_only()) {
        return;
    }
    show_page(new HistoricalEditFrame(nullptr, state_, QStringLiteral("Assumptions")));
}

void PortfolioSimulatorGUI::edit_simulation_settings() {
    if (!_advanced_only()) {
        return;
    }
    show_page(new PortfolioSimulationEditFrame(nullptr, state_.simulation_settings,
                                               QStringLiteral("Settings")));
}

void PortfolioSimulatorGUI::edit_simulation_controls() {
    if (!_advanced_only()) {
        return;
    }
    show_page(new SimulationControlsEditFrame(nullptr, state_.simulation_controls),
              PagePlacement::NaturalWidth);
}

void PortfolioSimulatorGUI::open_lessons() {
    // Created at the first opening and kept, so later openings bring the same panel to the front.
    if (lesson_panel_ == nullptr) {
        lesson_panel_ = new LessonPanel(
            lesson::lessons_folder(), LessonProgress(),
            [this](const ApplicationState& plan) {
                // Capturing the plan by reference is fine because run_menu_command finishes before
                // the callback returns.
                run_menu_command([this, &plan] { use_lesson_plan(plan); });
            },
            this);
    }
    lesson_panel_->show();
    lesson_panel_->raise();
    lesson_panel_->activateWindow();
}

void PortfolioSimulatorGUI::open_first_lesson() {
    // Must come first: it creates the panel that the next line uses. Lessons are counted from 0.
    open_lessons();
    lesson_panel_->start_lesson(0);
}

void PortfolioSimulatorGUI::use_lesson_plan(const ApplicationState& plan) {
    // Asked before anything is touched, so a refusal leaves the page and the plan as they were.
    if (!confirm_unsaved_changes()) {
        return;
    }
    // As for a load: no page may go on showing, or writing into, the plan being replaced.
    for (QWidget* page :
         edit_frame_container_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Deleted at once, unlike in clear_edit_frame_container, where a page lives on until the
        // event loop runs and could still reach into state_. The loop walks a list returned by
        // findChildren, so deleting the widgets does not disturb it.
        delete page;
    }
    // No pages are left by now; this removes the stretches remaining in the layout.
    clear_edit_frame_container();
    // Acceptance and mode belong to the window, yet the assignment below overwrites them. A window
    // in Advanced stays there even if the lesson's plan says Basic, and so the buttons need no
    // refresh.
    const bool accepted = state_.legal_accepted;
    const std::string mode = state_.mode;
    state_ = plan;
    state_.legal_accepted = accepted;
    state_.mode = mode;
    set_plan_file(QString());
    plan_changes_->check();
    refresh_modified_mark();
    // An open success map was given the old plan, so it is handed the new one; before its first
    // opening there is nothing to update.
    if (success_map_ != nullptr) {
        success_map_->set_state(state_);
    }
    statusBar()->showMessage(
        QStringLiteral("The lesson's plan is in the pages now. Save it to keep it."));
}

void PortfolioSimulatorGUI::start_scenario_explorer() {
    scenario_controller_->start_or_focus();
}

void PortfolioSimulatorGUI::open_success_map() {
    // Comes before state_ is handed over, so that edits still pending in the page are part of the
    // plan the map gets.
    commit_pending_gui_edits();
    if (success_map_ == nullptr) {
        success_map_ = new SuccessMapWindow(
            state_,
            [this](const ApplicationState& cell, std::optional<std::uint64_t> seed) {
                run_menu_command([this, &cell, seed] {
                    RunRequest request = build_run_request(cell, "portfolio_sim");
                    // Declared outside the if because the request stores only a pointer to it: the
                    // stream has to live until run_simulation returns. Without a seed it stays
                    // empty and the request keeps what build_run_request gave it.
                    std::optional<randomStream::NormalStream> stream;
                    if (seed) {
                        request.random_stream = &stream.emplace(*seed);
                    }
                    run_simulation(request, results_presenter());
                });
            },
            this);
    } else {
        // The window is kept between openings, so a later opening has to pass on the plan as it is
        // now.
        success_map_->set_state(state_);
    }
    success_map_->show();
    success_map_->raise();
    success_map_->activateWindow();
}

void PortfolioSimulatorGUI::open_historical_windows() {
    // Repeats what run_menu_command does, so the status line is also cleared when this is called
    // directly.
    statusBar()->clearMessage();
    commit_pending_gui_edits();
    auto* window = HistoricalWindowsWindow::over_plan(state_, this);
    // No pointer to this window is kept, unlike for the lessons and the success map, so it has to
    // delete itself when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
}

void PortfolioSimulatorGUI::closeEvent(QCloseEvent* event) {
    if (!confirm_unsaved_changes()) {
        // Ignoring the event keeps the window open. The return also skips the discard below, so a
        // cancelled close leaves the recovery file in place.
        event->ignore();
        return;
    }
    // Closing the main window ends the program, also while chart windows are open. A normal
    // end leaves no recovery file.
    recovery_->discard();
    event->accept();
    QCoreApplication::quit();
}
