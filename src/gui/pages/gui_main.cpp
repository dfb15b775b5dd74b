/*
 * Builds the home page: an introduction, a button for the first lesson, the terms of use and a box
 * to accept them. Ticking the box enables the lesson button, writes a small record to disk if
 * there is none yet, and then tells listeners through terms_acceptance_changed. When the page is
 * built, the mere presence of that record ticks the box again. Errors with the record are
 * swallowed, so a disk problem never stops the user from accepting.
 */
#include "gui/pages/gui_main.h"

#include "gui/widgets/gui_utils.h"
#include "utils/utilities.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <ctime>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int TERMS_BOX_LINES = 12;

// Gives the account name of the process's effective user, or nothing when there is no account
// entry or its name is empty. The name is copied because getpwuid returns storage that a later
// call may overwrite.
std::optional<std::string> current_user_name() {
    if (const passwd* account = getpwuid(geteuid());
        account != nullptr && account->pw_name != nullptr && *account->pw_name != '\0') {
        return std::string(account->pw_name);
    }
    return std::nullopt;
}

std::string local_time_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The variant with a caller's buffer is used, so the result does not sit in storage shared
    // with other time calls.
    localtime_r(&now, &local);
    // The format yields 19 characters for a four-digit year, plus the closing zero, so 32 leaves
    // room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

// Used both for writing the record and for looking for it. Changing any part of the path makes
// earlier acceptances go unnoticed, and users are asked again.
std::filesystem::path legal_acceptance_path() {
    return utilities::home_folder() / "Desktop" / "Pelmora Data" / "legal_acceptance.log";
}

QString home_introduction_text() {
    return QStringLiteral(
        "Pelmora.\n\n"
        "Pelmora is an educational personal finance simulator. It helps you explore long-term "
        "financial trends, budgets, assets and the dynamics of an investment portfolio in a safe, "
        "interactive environment. It is not financial advice: it is meant for learning and "
        "experimentation only.\n\n"
        "New users: take the first lesson below. Every lesson is under Home ▾ → 'Lessons'; "
        "'Tutorials' (and 'Notes' for the FAQ) explain the menus.");
}

QString terms_of_use_text() {
    // A line of 66 dashes, set above and below the heading.
    const QString rule(66, QLatin1Char('-'));
    return rule + QStringLiteral("\nIMPORTANT LEGAL DISCLAIMER & TERMS OF USE\n") + rule +
           QStringLiteral(
               "\n\n"
               "1) EDUCATIONAL USE ONLY\n"
               "This simulator is provided for educational and informational purposes only. It "
               "does not give financial, investment, tax, legal or retirement advice, and using "
               "it creates no professional or fiduciary relationship of any kind. It is not "
               "intended as a retirement planning tool, nor as a basis for choosing investment "
               "allocations, withdrawal strategies or any other financial decision.\n\n"
               "2) HYPOTHETICAL RESULTS\n"
               "All results are hypothetical. They rest on assumptions you supply and on "
               "simplified models that may leave out relevant factors and may contain errors or "
               "limitations. Results are highly sensitive to their inputs, and small changes can "
               "alter outcomes materially. They are neither predictions nor guarantees.\n\n"
               "3) NO WARRANTIES\n"
               "The software is provided \"AS IS\", without warranties of any kind, express or "
               "implied, including any warranty as to the accuracy, completeness or reliability "
               "of its calculations or output.\n\n"
               "4) LIMITATION OF LIABILITY\n"
               "You use the software at your own risk. The creator is not liable for any "
               "financial loss, damage or other consequence arising from its use or misuse, and "
               "provides no ongoing monitoring, no updates tailored to your situation and no "
               "individual financial guidance.\n\n"
               "5) PRIVACY\n"
               "The information you enter is processed locally on your computer; the software "
               "does not knowingly send it to the creator. The software may keep a local record, "
               "with the date and time, that you accepted these terms, so that it does not ask "
               "you again.\n\n"
               "Pelmora is free software, released under the GNU General Public License, "
               "version 3 or (at your option) any later version (GPL-3.0-or-later).\n\n"
               "Before making decisions about your personal finances, consult qualified "
               "financial, tax or legal professionals.");
}

// Builds the page from top to bottom, then restores an earlier acceptance. The order at the end
// matters: the box is connected, ticked silently if a record exists, and the lesson button is then
// set to match.
MainHomeFrame::MainHomeFrame(QWidget* parent, const QString& title)
    : QWidget(parent)
    , title_(title) {
    setObjectName(QStringLiteral("home_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);

    auto* heading = new QLabel(title_, this);
    heading->setObjectName(QStringLiteral("page_heading"));
    heading->setFont(gui_utils::arial_font(16, true));
    layout->addWidget(heading);
    layout->addSpacing(10);

    auto* introduction = new QLabel(home_introduction_text(), this);
    introduction->setObjectName(QStringLiteral("home_introduction"));
    introduction->setFont(gui_utils::arial_font(12));
    introduction->setWordWrap(true);
    introduction->setMaximumWidth(800);
    introduction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(introduction);
    layout->addSpacing(8);

    first_lesson_button_ =
        new QPushButton(QStringLiteral("Take the first lesson: \u201cYour first plan\u201d"), this);
    first_lesson_button_->setObjectName(QStringLiteral("first_lesson_button"));
    first_lesson_button_->setFont(gui_utils::arial_font(12));
    first_lesson_button_->setToolTip(
        QStringLiteral("A guided walk through a first plan, with the charts opened beside it"));
    // One signal is connected straight to another: the page only passes the click on, and whoever
    // listens to first_lesson_requested opens the lesson.
    connect(first_lesson_button_, &QPushButton::clicked, this,
            &MainHomeFrame::first_lesson_requested);
    layout->addWidget(first_lesson_button_, 0, Qt::AlignLeft);
    layout->addSpacing(10);

    auto* terms = new QPlainTextEdit(this);
    terms->setObjectName(QStringLiteral("terms_text"));
    terms->setPlainText(terms_of_use_text());
    terms->setReadOnly(true);
    terms->setFrameShape(QFrame::NoFrame);
    // The box takes no keyboard focus, so the Tab key passes over it.
    terms->setFocusPolicy(Qt::NoFocus);
    terms->setWordWrapMode(QTextOption::WordWrap);
    terms->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    terms->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Room for twelve lines of the box's own font plus the document margin at top and bottom. With
    // a line spacing of 16 and a margin of 4, that is 16 * 12 + 2 * 4 = 200 pixels.
    terms->setMinimumHeight(terms->fontMetrics().lineSpacing() * TERMS_BOX_LINES +
                            2 * static_cast<int>(terms->document()->documentMargin()));
    // The stretch of 1 gives the terms whatever height the window has to spare, while the other
    // items keep their size.
    layout->addWidget(terms, 1);
    layout->addSpacing(10);

    agree_box_ = new QCheckBox(QStringLiteral("I have read and accept the terms above"), this);
    agree_box_->setObjectName(QStringLiteral("agree_box"));
    layout->addWidget(agree_box_);
    connect(agree_box_, &QCheckBox::toggled, this, &MainHomeFrame::_on_agree_changed);

    if (_legal_acceptance_exists()) {
        // Without the blocker, restoring the tick would run _on_agree_changed as if the user had
        // just agreed, trying to record it again and emitting the signal from within the
        // constructor. It lasts until the end of this block.
        const QSignalBlocker quiet(agree_box_);
        agree_box_->setChecked(true);
    }
    // Set by hand because the blocked signal did not do it. This also disables the button when no
    // record was found.
    first_lesson_button_->setEnabled(agree_box_->isChecked());
}

// The box itself is the only place the answer is kept, so this is right both after a restored
// acceptance and after a click.
bool MainHomeFrame::terms_accepted() const {
    return agree_box_->isChecked();
}

// Runs on each change of the box. The record is attempted before the signal goes out, so listeners
// run after it. Unticking disables the lesson button but leaves the file alone, and the box is
// therefore ticked again the next time the page is built.
void MainHomeFrame::_on_agree_changed(bool agreed) {
    first_lesson_button_->setEnabled(agreed);
    if (agreed) {
        _record_legal_acceptance_once();
    }
    emit terms_acceptance_changed(agreed);
}

// Writes the record at most once: an existing file is left as it is, so it keeps the time of the
// first acceptance. Any failure ends quietly, and the box stays ticked.
void MainHomeFrame::_record_legal_acceptance_once() {
    try {
        const std::filesystem::path path = legal_acceptance_path();
        std::error_code error;
        // Creates any missing folders on the way to the file. Folders that already exist are not
        // an error, so a set error code means there is nowhere to write.
        std::filesystem::create_directories(path.parent_path(), error);
        if (error || std::filesystem::exists(path, error)) {
            return;
        }
        const std::optional<std::string> user = current_user_name();
        // Opening the stream creates the file, and it is the file's presence, not its text, that
        // _legal_acceptance_exists looks for.
        std::ofstream file(path, std::ios::binary);
        if (!file) {
            return;
        }
        file << "Pelmora Legal Acceptance Record\n"
             << std::string(32, '-') << '\n'
             << "Accepted on: " << local_time_text() << " (local time)\n";
        // The user line is left out when the account has no name; the rest of the record stands
        // without it.
        if (user) {
            file << "OS User: " << *user << '\n';
        }
    } catch (const std::exception&) {
        // The acceptance then holds until the home page is built again.
    }
}

// Answers false whenever the file cannot be looked up, so in doubt the user is asked to accept
// again.
bool MainHomeFrame::_legal_acceptance_exists() {
    try {
        std::error_code error;
        // The overload with an error code reports a failed lookup as false instead of throwing;
        // the catch below covers what building the path may throw.
        return std::filesystem::exists(legal_acceptance_path(), error);
    } catch (const std::exception&) {
        return false;
    }
}
