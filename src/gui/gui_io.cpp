// The scenario file commands of the main window: "Save Financial Data", "Load Financial Data"
// and "Load Examples".

#include "gui/gui_init.h"
#include "sim/scenarioFile.h"

#include <QFileDialog>
#include <QMessageBox>
#include <exception>
#include <filesystem>

namespace {

const QString JSON_FILES = QStringLiteral("JSON Files (*.json)");

QString to_qstring(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

void PortfolioSimulatorGUI::save_values_to_json() {
    // A money value that cannot be read stops the save before the dialog opens; it surfaces
    // like a run error.
    build_scenario_json(state_);
    QFileDialog dialog(this, QStringLiteral("Save Financial Data"),
                       to_qstring(get_default_pelmora_dir()), JSON_FILES);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(QString::fromUtf8(DEFAULT_SCENARIO_FILE_NAME.data(),
                                        static_cast<qsizetype>(DEFAULT_SCENARIO_FILE_NAME.size())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString path = dialog.selectedFiles().constFirst();
    try {
        save_scenario_file(state_, path.toStdString());
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Failed to save file:\n") +
                                  QString::fromUtf8(error.what()));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Saved"),
                             QStringLiteral("Financial data saved successfully."));
}

void PortfolioSimulatorGUI::load_values_from_json() {
    const std::filesystem::path folder = get_default_pelmora_dir();
    const std::filesystem::path default_file = folder / DEFAULT_SCENARIO_FILE_NAME;
    if (std::filesystem::exists(default_file)) {
        _load_from_json(to_qstring(default_file));
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Financial Data JSON"), to_qstring(folder), JSON_FILES);
    if (!path.isEmpty()) {
        _load_from_json(path);
    }
}

void PortfolioSimulatorGUI::load_examples_from_json() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select Example Financial Data JSON"),
                                     to_qstring(_get_examples_directory()), JSON_FILES);
    if (!path.isEmpty()) {
        _load_from_json(path);
    }
}

void PortfolioSimulatorGUI::_load_from_json(const QString& path) {
    try {
        load_scenario_file(state_, path.toStdString());
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Failed to load file:\n") +
                                  QString::fromUtf8(error.what()));
        return;
    }
    // No open page may go on showing the values from before the load.
    clear_edit_frame_container();
    QMessageBox::information(this, QStringLiteral("Loaded"),
                             QStringLiteral("Financial data loaded successfully from:\n") + path);
}
