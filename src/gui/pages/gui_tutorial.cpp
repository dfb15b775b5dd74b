/*
 * Opens PDF guides in the desktop's viewer, reports failures in the main window's status bar, and
 * builds the tutorial page whose buttons start this. A click runs _open_pdf, which hands the
 * file's URL to the replaceable opener kept by document_opener. A failure shows up either at once,
 * from the opener's result and a check of the file, or later, through a callback when the started
 * process ends badly. Both ways lead to show_failure, which reuses one note label per window; the
 * next successful start hides it. Windows and labels may be gone when a callback runs, so the
 * callbacks hold them in QPointer.
 */
#include "gui/pages/gui_tutorial.h"

#include "gui/widgets/gui_utils.h"
#include "utils/resources.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

namespace document_pages {

namespace {

// xdg-open where there is one, so that its failure can be seen; the toolkit's opener otherwise.
bool open_on_desktop(const QUrl& url, std::function<void()> failed_later) {
    const QString xdg_open = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdg_open.isEmpty()) {
        // On this path failed_later is never called; the returned value is the only report.
        return QDesktopServices::openUrl(url);
    }
    // Has no parent, so the process object outlives this call and must delete itself in one of the
    // two handlers below.
    auto* process = new QProcess();
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed_later](int code, QProcess::ExitStatus status) {
                         // A crash or a non-zero exit code counts as failure. A crash also raises
                         // errorOccurred, but it is handled here alone, so failed_later runs once.
                         if (status != QProcess::NormalExit || code != 0) {
                             failed_later();
                         }
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed_later](QProcess::ProcessError error) {
                         // A program that never started emits no finished signal, so this case
                         // must report and delete by itself. Other errors are left to the finished
                         // handler; deleting here for them too would double the work.
                         if (error == QProcess::FailedToStart) {
                             failed_later();
                             process->deleteLater();
                         }
                     });
    process->start(xdg_open, {url.toString()});
    // True says only that a start was requested. Both handlers were connected before start, so
    // even an immediate failure reaches failed_later.
    return true;
}

DocumentOpener& document_opener() {
    // Handed out by reference, so set_document_opener replaces the opener for every later call.
    static DocumentOpener opener = open_on_desktop;
    return opener;
}

void show_failure(QMainWindow* window, const std::filesystem::path& path, bool present);

// The status line's note about a document that could not be opened; one per window.
QLabel* document_note(QMainWindow* window) {
    const QString name = QStringLiteral("document_note");
    // The object name serves as the lookup key, so the label is created and its link handler
    // connected once per window; repeated failures only change its text.
    if (auto* note = window->statusBar()->findChild<QLabel*>(name)) {
        return note;
    }
    auto* note = new QLabel(window->statusBar());
    note->setObjectName(name);
    note->setTextFormat(Qt::RichText);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // The folder link may find nothing to open it either; the note then says so.
    QObject::connect(note, &QLabel::linkActivated, note,
                     [note = QPointer<QLabel>(note)](const QString& link) {
                         // Used for both kinds of failure: called directly when the opener returns
                         // false, or by the opener later, when the label may already be destroyed.
                         const auto failed = [note, link] {
                             if (note) {
                                 // The label renders rich text, so the path is escaped; a folder
                                 // name with & or < would otherwise be read as markup.
                                 note->setText(QStringLiteral("Could not open the folder either: "
                                                              "nothing on this desktop opens "
                                                              "folders. It is %1.")
                                                   .arg(QUrl(link).toLocalFile().toHtmlEscaped()));
                                 note->show();
                             }
                         };
                         if (!document_opener()(QUrl(link), failed)) {
                             failed();
                         }
                     });
    window->statusBar()->addWidget(note, 1);
    return note;
}

void show_failure(QMainWindow* window, const std::filesystem::path& path, bool present) {
    const QString path_text = QString::fromStdString(path.string());
    const QString folder_link =
        QUrl::fromLocalFile(QString::fromStdString(path.parent_path().string())).toString();
    // The caller decides whether the file exists; with the file present, the failure is put down
    // to the desktop having no PDF viewer.
    const QString reason = present ? QStringLiteral("nothing on this desktop opens PDF files")
                                   : QStringLiteral("the file is missing");
    QLabel* note = document_note(window);
    note->setText(QStringLiteral("Could not open the guide: %1. It is %2 (<a href=\"%3\">open "
                                 "its folder</a>).")
                      .arg(reason, path_text.toHtmlEscaped(), folder_link.toHtmlEscaped()));
    // Needed because _open_pdf hides the label after a successful start.
    note->show();
}

} // namespace

void set_document_opener(DocumentOpener opener) {
    // An empty function restores the default opener; stored as it is, it would throw
    // std::bad_function_call on the next click.
    document_opener() = opener ? std::move(opener) : open_on_desktop;
}

bool _open_pdf(const std::string& file_name, QWidget* origin) {
    const std::filesystem::path path = resources::resource_folder() / "docs" / file_name;
    const QString path_text = QString::fromStdString(path.string());
    // Stays null without an origin, or when its top-level window is not a QMainWindow. Failures
    // are then told only through the return value, and a late one is dropped.
    auto* window = origin != nullptr ? qobject_cast<QMainWindow*>(origin->window()) : nullptr;
    const QPointer<QMainWindow> guarded(window);
    // A missing file is still handed over, so that the desktop's own message may appear too.
    const bool started = document_opener()(QUrl::fromLocalFile(path_text), [guarded, path] {
        if (guarded) {
            // The file is checked again at this moment, since it may have vanished or appeared
            // after the click.
            show_failure(guarded, path, std::filesystem::is_regular_file(path));
        }
    });
    // Checked separately from started, because launching xdg-open returns true for a missing file
    // as well.
    const bool present = std::filesystem::is_regular_file(path);
    const bool opened = started && present;
    if (window == nullptr) {
        return opened;
    }
    if (opened) {
        // Looks the label up instead of calling document_note, which would create one just to hide
        // it.
        if (auto* note = window->statusBar()->findChild<QLabel*>(QStringLiteral("document_note"))) {
            note->clear();
            note->hide();
        }
        return true;
    }
    show_failure(window, path, present);
    return false;
}

// Puts the description above a bordered box that takes the remaining height, and returns the empty
// widget inside the box. That widget has no layout yet; the caller installs its own.
QWidget* build_document_page(QWidget* page, const QString& description) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* text = new QLabel(description, page);
    text->setObjectName(QStringLiteral("page_description"));
    text->setFont(gui_utils::arial_font(11));
    text->setWordWrap(true);
    text->setMaximumWidth(600);
    layout->addWidget(text);

    auto* box = new QFrame(page);
    box->setObjectName(QStringLiteral("document_box"));
    // The selector names this one box because a style sheet also applies to child widgets and
    // QLabel is a QFrame: a bare QFrame rule would draw the border around the labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#document_box { border: 4px solid #404040; }"));
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(4, 4, 4, 4);
    auto* inner = new QWidget(box);
    box_layout->addWidget(inner);
    layout->addWidget(box, 1);
    return inner;
}

QWidget* section_heading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setFont(gui_utils::arial_font(12, true));
    return heading;
}

// Returns a layout without a parent, which the caller must add to another layout. The buttons
// already belong to the given parent, so that layout should be one of the same widget.
QGridLayout* document_grid(const QList<QPair<QString, QString>>& labels_and_files,
                           QWidget* parent) {
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    grid->setContentsMargins(0, 6, 0, 6);
    for (int i = 0; i < labels_and_files.size(); ++i) {
        const auto& [label, file] = labels_and_files[i];
        auto* button = new QPushButton(label, parent);
        button->setObjectName(QStringLiteral("document_button_") + file);
        button->setFont(gui_utils::arial_font(13, true));
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 10px 12px; }"));
        // BTN_WIDTH counts digits of the button's own font, so the font has to be set before this
        // measurement.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QLatin1Char('0')) *
                                BTN_WIDTH);
        const std::string file_name = file.toStdString();
        // The name is copied into the handler, which outlives the list. The button is passed as
        // origin so that _open_pdf can find the window for its note.
        QObject::connect(button, &QPushButton::clicked, button,
                         [file_name, button] { _open_pdf(file_name, button); });
        // Fills two columns row by row: entries 0 and 1 go to row 0, entry 2 starts row 1.
        grid->addWidget(button, i / 2, i % 2);
    }
    return grid;
}

} // namespace document_pages

TutorialFrame::TutorialFrame(QWidget* parent, const QString& /*title*/)
    : QWidget(parent) {
    setObjectName(QStringLiteral("tutorial_page"));
    QWidget* inner = document_pages::build_document_page(
        this, QStringLiteral("Provides tutorials for using the simulator."));
    auto* columns = new QGridLayout(inner);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setColumnStretch(0, 1);
    columns->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout();
    left->addWidget(document_pages::section_heading(QStringLiteral("Getting Started"), inner));
    // Every "Menu ▾ → Entry" named here is an entry of the top row.
    auto* checklist = new QLabel(QStringLiteral("1. Results ▾ → Cash Flow Plots.\n"
                                                "2. Results ▾ → Portfolio Plots.\n"
                                                "3. Results ▾ → Summary Dialog.\n"
                                                "\n"
                                                "4. Change one input (e.g., retirement age or "
                                                "expenses).\n"
                                                "5. Run again and compare results.\n"
                                                "\n"
                                                "6. Enter your own household: Cash Flow ▾ → "
                                                "Income, Cash Flow ▾ → Expenses and Balance "
                                                "Sheet ▾ → Portfolio.\n"
                                                "7. Run again and compare results.\n"
                                                "\n"
                                                "8. Mode ▾ → Advanced.\n"
                                                "9. Look through the pages again: several show "
                                                "more options in Advanced mode, and Retirement "
                                                "and Simulation ▾ open.\n"
                                                "\n"
                                                "Make one change at a time to observe cause and "
                                                "effect."),
                                 inner);
    checklist->setObjectName(QStringLiteral("tutorial_checklist"));
    checklist->setFont(gui_utils::arial_font(11));
    checklist->setWordWrap(true);
    checklist->setMaximumWidth(420);
    left->addWidget(checklist);
    // Takes the spare height below the checklist, so the heading and text stay at the top; the
    // right column does the same.
    left->addStretch(1);
    columns->addLayout(left, 0, 0);

    auto* right = new QVBoxLayout();
    right->addWidget(document_pages::section_heading(QStringLiteral("Tutorial documents"), inner));
    // With two entries both buttons land side by side on the grid's first row.
    right->addLayout(document_pages::document_grid(
        {{QStringLiteral("Getting Started"), QStringLiteral("getting_started.pdf")},
         {QStringLiteral("Getting Started - Advanced"),
          QStringLiteral("getting_started_advanced.pdf")}},
        inner));
    right->addStretch(1);
    columns->addLayout(right, 0, 1);
}
