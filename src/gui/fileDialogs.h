#pragma once

#include <QStandardPaths>
#include <QString>
#include <filesystem>
#include <functional>
#include <utility>

class QWidget;

// The file dialogs and message boxes of the scenario file commands. The main window asks through
// replaceable functions, so that tests can answer the dialogs and read the message boxes.
namespace fileDialogs {

// The files a dialog offers: "JSON Files", "*.json".
inline const QString JSON_FILE_TYPES = QStringLiteral("JSON Files (*.json)");

// One file dialog. A save dialog proposes a name and adds the default extension to a name typed
// without one; an open dialog asks for an existing file.
struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QString directory;
    QString proposed_name;  // save dialogs only
    QString default_suffix; // save dialogs only, without the point
    QString file_types = JSON_FILE_TYPES;

    static FileDialogRequest open(QString title, QString directory) {
        return {Kind::Open, std::move(title), std::move(directory), {}, {}, JSON_FILE_TYPES};
    }
    static FileDialogRequest save(QString title, QString directory, QString proposed_name,
                                  QString default_suffix) {
        return {Kind::Save,
                std::move(title),
                std::move(directory),
                std::move(proposed_name),
                std::move(default_suffix),
                JSON_FILE_TYPES};
    }

    bool operator==(const FileDialogRequest&) const = default;
};

// Returns the chosen path, or an empty text when the user cancels.
using FileChooser = std::function<QString(QWidget* parent, const FileDialogRequest& request)>;

enum class MessageKind { Information, Error };
using MessageBoxFunction = std::function<void(QWidget* parent, MessageKind kind,
                                              const QString& title, const QString& text)>;

// The answer to "save the unsaved changes first?" before the plan is replaced or the program ends.
enum class UnsavedChoice { Save, Discard, Cancel };
using UnsavedPrompt = std::function<UnsavedChoice(QWidget* parent)>;

// The toolkit's question box with Save, Discard and Cancel; it blocks until answered.
UnsavedChoice ask_about_unsaved_changes(QWidget* parent);

// A folder of the user's (Pictures, Documents) to start a save dialog in, or the home folder
// when the desktop has none.
QString standard_folder(QStandardPaths::StandardLocation location);

// A file of the program's own (the recent files, the recovery copy, the finished lessons) in the
// platform's application-data folder, so that it never shows among the user's plans. Naming it
// does not create the folder.
std::filesystem::path program_file(const char* name);

// The toolkit's file dialog; it blocks until the user chooses or cancels.
QString choose_file(QWidget* parent, const FileDialogRequest& request);
// The toolkit's information or error box; it blocks until closed.
void show_message_box(QWidget* parent, MessageKind kind, const QString& title, const QString& text);

} // namespace fileDialogs
