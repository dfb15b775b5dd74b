// The scenario file commands of the main window: "Save Financial Data", "Load Financial Data"
// and "Load Examples".

#include "gui/fileDialogs.h"
#include "gui/gui_init.h"
#include "sim/scenarioFile.h"
#include "utils/io_utils.h"

#include <QApplication>
#include <exception>
#include <filesystem>
#include <utility>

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

void PortfolioSimulatorGUI::save_values_to_json() {
    // A money value that cannot be read stops the save before the dialog opens; it surfaces
    // like a run error.
    build_scenario_json(state_);
    const QString path =
        file_chooser_(this, FileDialogRequest::save(QStringLiteral("Save Financial Data"),
                                                    to_qstring(get_default_pelmora_dir()),
                                                    default_file_name(), QStringLiteral("json")));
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
    message_box_(this, MessageKind::Information, QStringLiteral("Saved"),
                 QStringLiteral("Financial data saved successfully."));
}

void PortfolioSimulatorGUI::load_values_from_json() {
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
    // No page may go on showing the old values, nor write into the new ones: the expenses page
    // holds the very entries the load replaces. The page goes before they are replaced.
    for (QWidget* page :
         edit_frame_container_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        delete page;
    }
    clear_edit_frame_container();
    state_ = std::move(loaded);
    message_box_(this, MessageKind::Information, QStringLiteral("Loaded"),
                 QStringLiteral("Financial data loaded successfully from:\n") + path);
}
