/*
 * Wraps the Qt dialogs and standard paths behind plain functions. A request is turned into a
 * configured file dialog whose result is a path or an empty text, and the button pressed in the
 * question box is mapped to an UnsavedChoice. The functions share no state; each dialog object
 * lives on the stack for one call.
 */
#include "gui/fileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace fileDialogs {

QString standard_folder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    // The condition covers both tests before the choice is made: an empty location and one that is
    // named but not on disk both lead to the home folder.
    return folder.isEmpty() || !QDir(folder).exists() ? QDir::homePath() : folder;
}

std::filesystem::path program_file(const char* name) {
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()) /
           name;
}

QString choose_file(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, request.title, request.directory, request.file_types);
    dialog.setObjectName(QStringLiteral("file_dialog"));
    if (request.kind == FileDialogRequest::Kind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile accepts a name that does not exist yet, which a save needs; ExistingFile below
        // would refuse it.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(request.default_suffix);
        dialog.selectFile(request.proposed_name);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // The second test protects constFirst, which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

void show_message_box(QWidget* parent, MessageKind kind, const QString& title,
                      const QString& text) {
    if (kind == MessageKind::Error) {
        QMessageBox::critical(parent, title, text);
    } else {
        QMessageBox::information(parent, title, text);
    }
}

UnsavedChoice ask_about_unsaved_changes(QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unsaved Changes"),
                    QStringLiteral("The plan has changes that are not saved. Save them first?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedChoice::Save;
    case QMessageBox::Discard:
        return UnsavedChoice::Discard;
    // Escape or closing the box counts as Cancel, so an unanswered question never discards the
    // plan.
    default:
        return UnsavedChoice::Cancel;
    }
}

} // namespace fileDialogs
