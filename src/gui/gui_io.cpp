// The scenario file commands of the main window: "Save Financial Data", "Load Financial Data"
// and "Load Examples", and "Export Report…", which writes the plan's report as a PDF file.

#include "charts/planReport.h"
#include "gui/fileDialogs.h"
#include "gui/gui_init.h"
#include "gui/successMap/successMapWindow.h"
#include "sim/config/scenarioFile.h"
#include "utils/io_utils.h"
#include "utils/utilities.h"
#include "utils/version.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace {

using fileDialogs::FileDialogRequest;
using fileDialogs::MessageKind;

QString to_qstring(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QString default_file_name() {
    return QString::fromUtf8(DEFAULT_SCENARIO_FILE_NAME.data(),
                             static_cast<qsizetype>(DEFAULT_SCENARIO_FILE_NAME.size()));
}

} // namespace

void PortfolioSimulatorGUI::set_file_chooser(fileDialogs::FileChooser chooser) {
    file_chooser_ = chooser ? std::move(chooser) : fileDialogs::choose_file;
}

void PortfolioSimulatorGUI::set_message_box(fileDialogs::MessageBoxFunction message_box) {
    message_box_ = message_box ? std::move(message_box) : fileDialogs::show_message_box;
}

void PortfolioSimulatorGUI::set_unsaved_prompt(fileDialogs::UnsavedPrompt prompt) {
    unsaved_prompt_ = prompt ? std::move(prompt) : fileDialogs::ask_about_unsaved_changes;
}

namespace {

std::filesystem::path recent_files_path() {
    return fileDialogs::program_file("recentFiles.json");
}

// Where earlier versions kept the list, beside the saved plans: read while there is no list in
// its own place, removed once the list is written there.
std::filesystem::path former_recent_files_path() {
    return utilities::home_folder() / "Desktop" / "Pelmora Data" / "recentFiles.json";
}

// The pages that show the plan, by name, and the commands that open them.
using PageCommand = void (PortfolioSimulatorGUI::*)();
const std::vector<std::pair<QString, PageCommand>>& page_commands() {
    static const std::vector<std::pair<QString, PageCommand>> commands = {
        {QStringLiteral("notes_page"), &PortfolioSimulatorGUI::edit_notes},
        {QStringLiteral("person_page"), &PortfolioSimulatorGUI::edit_person_data},
        {QStringLiteral("expenses_page"), &PortfolioSimulatorGUI::edit_expenses},
        {QStringLiteral("taxes_page"), &PortfolioSimulatorGUI::edit_taxes},
        {QStringLiteral("portfolio_page"), &PortfolioSimulatorGUI::edit_portfolio_data},
        {QStringLiteral("retirement_page"), &PortfolioSimulatorGUI::edit_retirement_controls},
        {QStringLiteral("historical_page"), &PortfolioSimulatorGUI::edit_simulation_assumptions},
        {QStringLiteral("simulation_settings_page"),
         &PortfolioSimulatorGUI::edit_simulation_settings},
        {QStringLiteral("simulation_controls_page"),
         &PortfolioSimulatorGUI::edit_simulation_controls},
    };
    return commands;
}

} // namespace

void PortfolioSimulatorGUI::set_plan_file(const QString& path) {
    plan_file_path_ = path;
    const QString program =
        QStringLiteral("Pelmora v%1[*]").arg(QLatin1String(pelmora_version::display));
    setWindowTitle(path.isEmpty() ? program : QFileInfo(path).fileName() + " — " + program);
}

bool PortfolioSimulatorGUI::plan_modified() const {
    const std::string current = plan_text(state_);
    return current.empty() || current != saved_plan_;
}

void PortfolioSimulatorGUI::refresh_modified_mark() {
    setWindowModified(plan_modified());
}

void PortfolioSimulatorGUI::remember_saved_plan() {
    saved_plan_ = plan_text(state_);
    plan_changes_->check();
    refresh_modified_mark();
}

bool PortfolioSimulatorGUI::confirm_unsaved_changes() {
    // A value still being typed counts: leaving its field stores it, as a click elsewhere would.
    if (QWidget* focused = QApplication::focusWidget();
        focused != nullptr && edit_frame_container_->isAncestorOf(focused)) {
        focused->clearFocus();
    }
    if (!plan_modified()) {
        return true;
    }
    switch (unsaved_prompt_(this)) {
    case fileDialogs::UnsavedChoice::Save:
        save_values_to_json();
        return !plan_modified();
    case fileDialogs::UnsavedChoice::Discard:
        return true;
    case fileDialogs::UnsavedChoice::Cancel:
        break;
    }
    return false;
}

QStringList PortfolioSimulatorGUI::recent_files() const {
    QStringList files;
    std::filesystem::path source = recent_files_path();
    if (!std::filesystem::exists(source)) {
        source = former_recent_files_path();
    }
    const std::optional<nlohmann::ordered_json> list =
        std::filesystem::exists(source) ? io_utils::load_financial_data_from_json(source.string())
                                        : std::nullopt;
    if (list && list->is_array()) {
        for (const auto& entry : *list) {
            if (entry.is_string() && files.size() < MAX_RECENT_FILES) {
                files << QString::fromStdString(entry.get<std::string>());
            }
        }
    }
    return files;
}

void PortfolioSimulatorGUI::remember_recent_file(const QString& path) {
    QStringList files = recent_files();
    files.removeAll(path);
    files.prepend(path);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const QString& file : files.mid(0, MAX_RECENT_FILES)) {
        list.push_back(file.toStdString());
    }
    try {
        std::filesystem::create_directories(recent_files_path().parent_path());
        io_utils::save_financial_data_to_file(recent_files_path().string(), list);
        std::error_code ignored;
        std::filesystem::remove(former_recent_files_path(), ignored);
    } catch (const std::exception&) {
        // The list is a convenience: a folder that cannot be written keeps the old one.
    }
}

void PortfolioSimulatorGUI::rebuild_recent_menu() {
    recent_menu_->clear();
    const QStringList files = recent_files();
    for (const QString& file : files) {
        recent_menu_->addAction(file, this, [this, file] {
            run_menu_command([this, file] {
                if (confirm_unsaved_changes()) {
                    _load_from_json(file);
                }
            });
        });
    }
    if (files.isEmpty()) {
        recent_menu_->addAction(QStringLiteral("No recent files"))->setEnabled(false);
    }
}

void PortfolioSimulatorGUI::save_values_to_json() {
    // A money value that cannot be read stops the save before the dialog opens; it surfaces
    // like a run error.
    build_scenario_json(state_);
    // The open file is proposed; an example's name is proposed in the data folder, never the
    // examples' own folder.
    const QFileInfo plan_file(plan_file_path_);
    const bool own_file =
        !plan_file_path_.isEmpty() &&
        plan_file.canonicalPath() !=
            QDir(to_qstring(scenarioFile::_get_examples_directory())).canonicalPath();
    const QString folder =
        own_file ? plan_file.absolutePath() : to_qstring(get_default_pelmora_dir());
    const QString name = plan_file_path_.isEmpty() ? default_file_name() : plan_file.fileName();
    const QString path =
        file_chooser_(this, FileDialogRequest::save(QStringLiteral("Save Financial Data"), folder,
                                                    name, QStringLiteral("json")));
    if (path.isEmpty()) {
        return;
    }
    try {
        save_scenario_file(state_, path.toStdString());
    } catch (const std::exception& error) {
        message_box_(this, MessageKind::Error, QStringLiteral("Error"),
                     QStringLiteral("Failed to save file:\n") + QString::fromUtf8(error.what()));
        return;
    }
    remember_saved_plan();
    recovery_->discard();
    remember_recent_file(path);
    set_plan_file(path);
    message_box_(this, MessageKind::Information, QStringLiteral("Saved"),
                 QStringLiteral("Financial data saved successfully."));
}

void PortfolioSimulatorGUI::load_values_from_json() {
    if (!confirm_unsaved_changes()) {
        return;
    }
    const std::filesystem::path folder = get_default_pelmora_dir();
    const std::filesystem::path default_file = folder / DEFAULT_SCENARIO_FILE_NAME;
    if (std::filesystem::exists(default_file)) {
        _load_from_json(to_qstring(default_file));
        return;
    }
    const QString path =
        file_chooser_(this, FileDialogRequest::open(QStringLiteral("Select Financial Data JSON"),
                                                    to_qstring(folder)));
    if (!path.isEmpty()) {
        _load_from_json(path);
    }
}

void PortfolioSimulatorGUI::load_examples_from_json() {
    if (!confirm_unsaved_changes()) {
        return;
    }
    const QString path = file_chooser_(
        this, FileDialogRequest::open(QStringLiteral("Select Example Financial Data JSON"),
                                      to_qstring(scenarioFile::_get_examples_directory())));
    if (!path.isEmpty()) {
        _load_from_json(path, true);
    }
}

void PortfolioSimulatorGUI::_load_from_json(const QString& path, bool from_default_settings) {
    // A value still being typed on the open page is stored first, as leaving the field would;
    // the file then decides what it replaces.
    if (QWidget* focused = QApplication::focusWidget();
        focused != nullptr && edit_frame_container_->isAncestorOf(focused)) {
        focused->clearFocus();
    }
    // The file is read into a copy: a file that is rejected changes nothing.
    ApplicationState loaded = state_;
    try {
        // An example is a whole plan: it does not inherit the previous plan's withdrawal,
        // downturn, tax or chart settings.
        if (from_default_settings) {
            reset_to_default_settings(loaded, io_utils::load_market_data().value());
        }
        load_scenario_file(loaded, path.toStdString());
    } catch (const std::exception& error) {
        message_box_(this, MessageKind::Error, QStringLiteral("Error"),
                     QStringLiteral("Failed to load file:\n") + QString::fromUtf8(error.what()));
        return;
    }
    replace_plan(std::move(loaded));
    remember_saved_plan();
    recovery_->discard();
    remember_recent_file(path);
    set_plan_file(path);
    message_box_(this, MessageKind::Information, QStringLiteral("Loaded"),
                 QStringLiteral("Financial data loaded successfully from:\n") + path);
}

void PortfolioSimulatorGUI::replace_plan(ApplicationState plan) {
    // No page may go on showing the old values, nor write into the new ones: the expenses page
    // holds the very entries a load replaces. The page goes before they are replaced, and comes
    // back built on the new plan. The home and tutorial pages show nothing of the plan and stay.
    PageCommand reopen = &PortfolioSimulatorGUI::edit_main_home;
    bool keep = false;
    for (QWidget* page :
         edit_frame_container_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (page->objectName() == QLatin1String("home_page") ||
            page->objectName() == QLatin1String("tutorial_page")) {
            keep = true;
            continue;
        }
        for (const auto& [name, command] : page_commands()) {
            if (page->objectName() == name) {
                reopen = command;
            }
        }
        delete page;
    }
    if (!keep) {
        clear_edit_frame_container();
    }
    state_ = std::move(plan);
    // A map answers for the plan it was drawn for; the new plan replaces that plan.
    if (success_map_ != nullptr) {
        success_map_->set_state(state_);
    }
    if (!keep) {
        (this->*reopen)();
    }
    plan_changes_->check();
    refresh_modified_mark();
}

void PortfolioSimulatorGUI::set_restore_prompt(PlanRecovery::RestorePrompt prompt) {
    restore_prompt_ = prompt ? std::move(prompt) : PlanRecovery::ask_to_restore;
}

void PortfolioSimulatorGUI::offer_recovery() {
    const QString path = PlanRecovery::file_path();
    recovery_->arm();
    if (!QFileInfo::exists(path)) {
        return;
    }
    if (!restore_prompt_(this)) {
        recovery_->discard();
        return;
    }
    ApplicationState restored = state_;
    try {
        load_scenario_file(restored, path.toStdString());
    } catch (const std::exception& error) {
        recovery_->discard();
        message_box_(this, MessageKind::Error, QStringLiteral("Error"),
                     QStringLiteral("The plan could not be restored:\n") +
                         QString::fromUtf8(error.what()));
        return;
    }
    // Restored, it is still unsaved work: the copy stays until it is saved or discarded.
    replace_plan(std::move(restored));
}

void PortfolioSimulatorGUI::export_report() {
    commit_pending_gui_edits();
    // The report names the file the plan was last saved to or loaded from, and says when the
    // plan on screen differs from it.
    const QString plan_file_name = QFileInfo(plan_file_path_).fileName();
    QString plan_name =
        plan_file_name.isEmpty() ? QStringLiteral("the plan on screen") : plan_file_name;
    if (!plan_file_name.isEmpty() && plan_modified()) {
        plan_name += QStringLiteral(" (with unsaved changes)");
    }
    const QString base = plan_file_name.isEmpty() ? QStringLiteral("Pelmora")
                                                  : QFileInfo(plan_file_name).completeBaseName();
    FileDialogRequest request =
        FileDialogRequest::save(QStringLiteral("Export Report"),
                                fileDialogs::standard_folder(QStandardPaths::DocumentsLocation),
                                base + QStringLiteral(" report.pdf"), QStringLiteral("pdf"));
    request.file_types = QStringLiteral("PDF document (*.pdf)");
    const QString path = file_chooser_(this, request);
    if (path.isEmpty()) {
        return;
    }
    QProgressDialog progress(QStringLiteral("Making the report…"), QString(), 0, 1, this);
    progress.setWindowTitle(QStringLiteral("Export Report"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    try {
        planReport::write_pdf(
            state_,
            planReport::Labels{.plan_name = plan_name,
                               .date = QDate::currentDate().toString(Qt::ISODate)},
            path.toStdString(), [&progress](int done, int steps) {
                progress.setMaximum(steps);
                progress.setValue(done);
            });
    } catch (const std::exception& error) {
        progress.reset();
        message_box_(this, MessageKind::Error, QStringLiteral("Error"),
                     QStringLiteral("Failed to export the report:\n") +
                         QString::fromUtf8(error.what()));
        return;
    }
    message_box_(this, MessageKind::Information, QStringLiteral("Exported"),
                 QStringLiteral("Report written to:\n") + path);
}
