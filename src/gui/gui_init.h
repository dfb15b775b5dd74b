#pragma once

#include "gui/fileDialogs.h"
#include "gui/planChanges.h"
#include "gui/planRecovery.h"
#include "gui/widgets/gui_utils.h"
#include "sim/config/applicationState.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QHBoxLayout;
class QActionGroup;
class QMenu;
class QPushButton;
class QWidget;
class LessonPanel;
class ResultsPresenter;
class ScenarioController;
class SuccessMapWindow;

// The main window: the program. It owns the application state for the life of the program, shows
// the top row of menus and, below it, one page at a time. Editors write straight into the state;
// nothing is computed until an entry of "Results ▾" is chosen. Navigation is gated by the terms
// on the home page and by the Basic/Advanced mode.
//
// The class is written in three parts: the window and its navigation (gui_init.cpp), the run
// request (gui_run.cpp) and the scenario file commands (gui_io.cpp).
class PortfolioSimulatorGUI : public QMainWindow {
    Q_OBJECT
public:
    // Starts from the default household and the market dataset "25_year_data".
    explicit PortfolioSimulatorGUI(QWidget* parent = nullptr);
    PortfolioSimulatorGUI(ApplicationState state, QWidget* parent);
    ~PortfolioSimulatorGUI() override;

    ApplicationState& state() { return state_; }
    const ApplicationState& state() const { return state_; }

    // Where runs show their charts, dialogs and information boxes: the window's own desktop
    // presenter unless another one is set (tests record calls with one). Not owned.
    void set_results_presenter(ResultsPresenter* presenter);
    ResultsPresenter& results_presenter();

    bool _advanced_only() const;
    void _apply_mode_to_top_buttons();
    void _apply_mode_to_results_button();
    void _rebuild_results_menu();
    void _on_mode_changed();
    void _on_second_person_changed();
    void _sync_tax_status_from_second_person();

    // Page operations: each empties the page container and builds its page there.
    void edit_main_home();
    void edit_tutorial();
    void edit_notes();
    void edit_person_data();
    void edit_expenses();
    void edit_taxes();
    void edit_portfolio_data();
    void edit_retirement_controls();
    void edit_simulation_assumptions();
    void edit_simulation_settings();
    void edit_simulation_controls();

    // "Home ▾" → "Lessons": opens the lesson panel beside the main window, or raises it. The
    // home page's offer of the first lesson opens the panel on the first lesson.
    void open_lessons();
    void open_first_lesson();
    LessonPanel* lesson_panel() const { return lesson_panel_; }
    // "Use this plan" of a lesson: the plan replaces the one in the pages once unsaved edits are
    // saved or discarded (nothing happens when the user cancels). It stays unsaved, with no file
    // name, so that a save asks where to write it; the mode and the terms stay as they were.
    void use_lesson_plan(const ApplicationState& plan);

    // The Results menu entry "Scenario Explorer": opens the explorer, or raises it when open.
    void start_scenario_explorer();
    ScenarioController& scenario_controller() { return *scenario_controller_; }

    // The Results menu entry "Success Map": opens its window over the household as it is now, or
    // raises it with the household brought up to date. A click on a cell shows that
    // configuration's portfolio chart through the results presenter.
    void open_success_map();

    // The Results menu entry "Historical Windows": runs the household over every historical
    // window and opens a window with the outcome of each start year.
    void open_historical_windows();
    SuccessMapWindow* success_map_window() const { return success_map_; }

    // Run request (gui_run.cpp).
    void run_simulation_from_gui(const std::string& sim_type);
    void commit_pending_gui_edits();

    // Scenario file commands (gui_io.cpp).
    void save_values_to_json();
    void load_values_from_json();
    void load_examples_from_json();
    // Asks where to write the plan's report and writes it as a PDF file, with a progress dialog
    // while it is made; a file that cannot be written is told in an error box.
    void export_report();
    // At start: a recovery file left by a program that did not end normally is offered for
    // restoring (the restored plan is unsaved work); from then on the plan being edited is
    // copied there (PlanRecovery).
    void offer_recovery();
    void set_restore_prompt(PlanRecovery::RestorePrompt prompt);
    PlanRecovery& plan_recovery() { return *recovery_; }
    // Loads a scenario file; an example starts from the default settings.
    void _load_from_json(const QString& path, bool from_default_settings = false);
    // The file dialogs and message boxes of these commands: the toolkit's unless others are set
    // (an empty function gives the toolkit's back).
    void set_file_chooser(fileDialogs::FileChooser chooser);
    void set_message_box(fileDialogs::MessageBoxFunction message_box);
    void set_unsaved_prompt(fileDialogs::UnsavedPrompt prompt);

    // Unsaved work: the plan (everything a save writes) differs from what was last saved or
    // loaded, or from the start-up plan. The window title carries the modified mark while it
    // does; the mark is brought up to date a moment after every edit and by this call.
    bool plan_modified() const;
    void refresh_modified_mark();
    // Before the plan is replaced or the program ends: true when there is nothing unsaved, or
    // the user saved or discarded it; false when the user cancelled (or the save did not
    // happen).
    bool confirm_unsaved_changes();

    // The last files saved or loaded, most recent first, at most MAX_RECENT_FILES; kept in the
    // data folder so that they outlive the program. "File ▾" → "Open Recent" lists them.
    static constexpr int MAX_RECENT_FILES = 5;
    QStringList recent_files() const;
    QMenu* recent_menu() const { return recent_menu_; }

    // The Results button and the command that pops its menu: the scenario explorer greys the
    // button while it is open and gives the command back when it closes.
    gui_utils::CommandButton* results_button() const { return results_button_; }
    void _show_results_menu();

    QMenu* results_menu() const { return results_menu_; }
    QMenu* cashflow_menu() const { return cashflow_menu_; }
    QWidget* edit_frame_container() const { return edit_frame_container_; }

    // Destroys every page in the container.
    void clear_edit_frame_container();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Stretched: the container's width, natural height. NaturalWidth: anchored left, natural size.
    // Filling: the container's width and height.
    enum class PagePlacement { Stretched, NaturalWidth, Filling };

    void build_window();
    // The home page's box: the menus follow the acceptance of the terms.
    void apply_terms_acceptance(bool accepted);
    QHBoxLayout* build_top_row(QWidget* parent);
    // Empties the container and shows `page` in it.
    void show_page(QWidget* page, PagePlacement placement = PagePlacement::Stretched);
    // Runs a menu command. A failure ends the command: its message goes to the standard error
    // stream and the status line, and the window stays usable.
    void run_menu_command(const std::function<void()>& command);
    // A menu entry's action wrapped as a menu command.
    gui_utils::Command menu_command(void (PortfolioSimulatorGUI::*operation)());

    ApplicationState state_;
    std::unique_ptr<ResultsPresenter> desktop_presenter_;
    ResultsPresenter* presenter_ = nullptr;
    fileDialogs::FileChooser file_chooser_ = fileDialogs::choose_file;
    fileDialogs::MessageBoxFunction message_box_ = fileDialogs::show_message_box;
    fileDialogs::UnsavedPrompt unsaved_prompt_ = fileDialogs::ask_about_unsaved_changes;
    std::string saved_plan_; // the plan as last saved or loaded; compared for the modified mark
    QString plan_file_path_; // the file the plan was last saved to or loaded from; none at start
    // Records the plan's file (none for a new plan) and names it in the window title, before the
    // program's name and the "[*]" where the toolkit shows the modified mark.
    void set_plan_file(const QString& path);
    PlanChanges* plan_changes_ = new PlanChanges(state_, this);
    PlanRecovery* recovery_ = new PlanRecovery(state_, this);
    PlanRecovery::RestorePrompt restore_prompt_ = PlanRecovery::ask_to_restore;
    // Puts `plan` in place of the one on screen; the page that was open is built again on it.
    void replace_plan(ApplicationState plan);
    QMenu* recent_menu_ = nullptr;
    void remember_saved_plan();
    void remember_recent_file(const QString& path);
    void rebuild_recent_menu();
    std::unique_ptr<ScenarioController> scenario_controller_;
    SuccessMapWindow* success_map_ = nullptr; // owned by the main window as its child
    LessonPanel* lesson_panel_ = nullptr;     // likewise

    QWidget* edit_frame_container_ = nullptr;
    gui_utils::CommandButton* file_button_ = nullptr;
    gui_utils::CommandButton* home_button_ = nullptr;
    gui_utils::CommandButton* cashflow_button_ = nullptr;
    gui_utils::CommandButton* balance_sheet_button_ = nullptr;
    gui_utils::CommandButton* edit_retirement_button_ = nullptr;
    gui_utils::CommandButton* simulation_button_ = nullptr;
    gui_utils::CommandButton* results_button_ = nullptr;
    QPushButton* mode_button_ = nullptr;
    QMenu* file_menu_ = nullptr;
    QMenu* home_menu_ = nullptr;
    QMenu* cashflow_menu_ = nullptr;
    QMenu* balance_sheet_menu_ = nullptr;
    QMenu* simulation_menu_ = nullptr;
    QMenu* results_menu_ = nullptr;
    QMenu* mode_menu_ = nullptr;
    QActionGroup* mode_group_ = nullptr;
    QAction* cashflow_taxes_action_ = nullptr;
    gui_utils::Command show_home_menu_;
    gui_utils::Command show_cashflow_menu_;
    gui_utils::Command show_balance_sheet_menu_;
    gui_utils::Command show_simulation_menu_;
    gui_utils::Command show_results_menu_;
    gui_utils::Command show_file_menu_;
};
