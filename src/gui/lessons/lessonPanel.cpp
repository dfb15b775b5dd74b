/*
 * Runs the lesson window as a stack of two pages, a list of lessons and the step on show. The
 * constructor loads the lesson files once into entries_, and starting a lesson copies one of them
 * into lesson_, which together with step_ decides what the step page displays. Moving between
 * steps goes through show_step, which computes the figures, fills the text and question, and lets
 * views_ open the matching window in views_area_. Finishing, leaving or closing the panel all end
 * in close_lesson, which closes those windows, drops the copy and rebuilds the list so that its
 * ticks follow progress_.
 */
#include "gui/lessons/lessonPanel.h"

#include "gui/lessons/lessonLayout.h"
#include "gui/widgets/gui_utils.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <exception>
#include <utility>

namespace {

// These indexes must match the order in which build() adds the pages to the stack.
constexpr int LIST_PAGE = 0;
constexpr int STEP_PAGE = 1;

QString from_std(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Builds the caption from the action alone, without asking the window that was opened. Style and
// tab have fallbacks: a style other than "fill" or "line" reads as every path drawn, and a tab
// other than "year_by_year" reads as the Windows tab. A style of "line" gives "Beside this panel:
// the portfolio chart, its bands as lines."
QString view_caption(const lesson::Action& action) {
    using lesson::View;
    QString what;
    switch (action.view) {
    case View::portfolio_chart:
        what = action.style == "fill"   ? QStringLiteral("the portfolio chart, its bands filled")
               : action.style == "line" ? QStringLiteral("the portfolio chart, its bands as lines")
                                        : QStringLiteral("the portfolio chart, every path drawn");
        break;
    case View::cashflow_chart:
        what = QStringLiteral("the cash-flow chart");
        break;
    case View::historical_windows:
        what = QStringLiteral("the historical windows");
        // Without a start year in the action the caption goes straight on to the tab.
        if (action.window) {
            what += QStringLiteral(", %1 selected").arg(*action.window);
        }
        what += action.tab == "year_by_year" ? QStringLiteral(", on the Year by Year tab")
                                             : QStringLiteral(", on the Windows tab");
        break;
    case View::success_map:
        what = QStringLiteral("the success map");
        break;
    case View::explorer:
        what = QStringLiteral("the scenario explorer, the slider to move marked in yellow");
        break;
    case View::real_spending:
        what = QStringLiteral("real spending over the historical windows");
        break;
    }
    return QStringLiteral("Beside this panel: ") + what + QLatin1Char('.');
}

// The order matters: entries_ must be complete before fill_list() reads it, and build() must have
// created list_ before it is filled. Lesson files are read only here, so a file changed later
// shows its new content in a new panel.
LessonPanel::LessonPanel(const std::filesystem::path& folder, LessonProgress progress,
                         UsePlan use_plan, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , progress_(std::move(progress))
    , use_plan_(std::move(use_plan))
    , views_(this) {
    setObjectName(QStringLiteral("lesson_panel"));
    setWindowTitle(QStringLiteral("Lessons"));
    for (const std::filesystem::path& file : lesson::lesson_files(folder)) {
        Entry entry{file, std::nullopt, {}};
        // The try block is inside the loop so that one bad file costs only its own entry. That
        // entry keeps the error text and an empty lesson, which is how fill_list() and
        // start_lesson() recognise it.
        try {
            entry.lesson = lesson::load_lesson(file);
        } catch (const std::exception& error) {
            entry.error = QString::fromUtf8(error.what());
        }
        entries_.push_back(std::move(entry));
    }
    build();
    fill_list();
    // Qt returns null when there is no screen. views_area_ then stays an empty rectangle until
    // place() is called.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        place(screen->availableGeometry());
    }
}

// Closes the lesson's windows while the panel's members and child widgets still exist; they are
// separate top-level windows.
LessonPanel::~LessonPanel() {
    views_.close_all();
}

// Creates the widgets of both pages once. Later steps change their contents, and only the answer
// buttons are made anew.
void LessonPanel::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(build_list_page());
    pages_->addWidget(build_step_page());
    layout->addWidget(pages_);
}

// Row n of the list stands for entries_[n], so both ways of starting a lesson, activating an item
// and pressing the button, pass a row number to start_lesson().
QWidget* LessonPanel::build_list_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QStringLiteral("Lessons"), page);
    heading->setFont(gui_utils::arial_font(16, true));
    layout->addWidget(heading);
    auto* introduction = new QLabel(
        QStringLiteral("Each lesson walks through the program one step at a time and opens the "
                       "charts it talks about beside this panel. Every number in a lesson is "
                       "worked out by the program as the step opens. Your own plan is never "
                       "changed. A tick marks a lesson you have finished."),
        page);
    introduction->setWordWrap(true);
    introduction->setFont(gui_utils::arial_font(11));
    layout->addWidget(introduction);
    list_ = new QListWidget(page);
    list_->setObjectName(QStringLiteral("lesson_list"));
    list_->setFont(gui_utils::arial_font(12));
    list_->setSpacing(3);
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { start_lesson(list_->row(item)); });
    layout->addWidget(list_, 1);
    // Stays hidden until a lesson that could not be read is chosen. It is separate from message_,
    // which sits on the step page and would not be seen from here.
    list_message_ = new QLabel(page);
    list_message_->setWordWrap(true);
    list_message_->setStyleSheet(QStringLiteral("color: #a00000;"));
    list_message_->hide();
    layout->addWidget(list_message_);
    auto* start = new QPushButton(QStringLiteral("Start the lesson"), page);
    start->setObjectName(QStringLiteral("start_lesson_button"));
    // currentRow() is -1 when nothing is selected, and start_lesson() ignores that.
    connect(start, &QPushButton::clicked, this, [this] { start_lesson(list_->currentRow()); });
    layout->addWidget(start);
    return page;
}

// Leaves the texts empty, since show_step() fills them in. The object names give stylesheets and
// findChild() something to find the widgets by.
QWidget* LessonPanel::build_step_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(page);
    title_->setObjectName(QStringLiteral("lesson_title"));
    title_->setFont(gui_utils::arial_font(15, true));
    title_->setWordWrap(true);
    layout->addWidget(title_);
    position_ = new QLabel(page);
    position_->setObjectName(QStringLiteral("lesson_position"));
    position_->setFont(gui_utils::arial_font(11));
    layout->addWidget(position_);

    text_ = new QTextBrowser(page);
    text_->setObjectName(QStringLiteral("lesson_text"));
    text_->setFont(gui_utils::arial_font(12));
    text_->setFrameShape(QFrame::NoFrame);
    // A click on a link must not make the browser load another document in place of the step's
    // text.
    text_->setOpenLinks(false);
    layout->addWidget(text_, 1);

    view_caption_ = new QLabel(page);
    view_caption_->setObjectName(QStringLiteral("lesson_view_caption"));
    view_caption_->setWordWrap(true);
    view_caption_->setFont(gui_utils::arial_font(10));
    view_caption_->setStyleSheet(QStringLiteral("color: #505050;"));
    layout->addWidget(view_caption_);

    question_box_ = new QGroupBox(QStringLiteral("Your turn"), page);
    auto* question_layout = new QVBoxLayout(question_box_);
    question_ = new QLabel(question_box_);
    question_->setWordWrap(true);
    question_->setFont(gui_utils::arial_font(11));
    question_layout->addWidget(question_);
    // The answers get a layout of their own so that show_question() can replace them and they
    // still sit between the question and the feedback.
    choices_layout_ = new QVBoxLayout();
    question_layout->addLayout(choices_layout_);
    feedback_ = new QLabel(question_box_);
    feedback_->setObjectName(QStringLiteral("lesson_feedback"));
    feedback_->setWordWrap(true);
    question_layout->addWidget(feedback_);
    // The group makes the answers exclusive and reports the id of the clicked one. show_question()
    // numbers the ids from 0 in choice order, so the id can go to answer() as it is.
    choices_ = new QButtonGroup(this);
    connect(choices_, &QButtonGroup::idClicked, this, &LessonPanel::answer);
    layout->addWidget(question_box_);

    // Shows errors from opening a step and from handing over its plan. It is hidden again at the
    // start of the next show_step().
    message_ = new QLabel(page);
    message_->setObjectName(QStringLiteral("lesson_message"));
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #a00000;"));
    message_->hide();
    layout->addWidget(message_);

    auto* steps = new QHBoxLayout();
    back_button_ = new QPushButton(QStringLiteral("◀ Back"), page);
    back_button_->setObjectName(QStringLiteral("lesson_back"));
    next_button_ = new QPushButton(page);
    next_button_->setObjectName(QStringLiteral("lesson_next"));
    next_button_->setDefault(true);
    connect(back_button_, &QPushButton::clicked, this, &LessonPanel::back);
    connect(next_button_, &QPushButton::clicked, this, &LessonPanel::next);
    steps->addWidget(back_button_);
    steps->addStretch(1);
    steps->addWidget(next_button_);
    layout->addLayout(steps);

    auto* others = new QHBoxLayout();
    use_plan_button_ = new QPushButton(QStringLiteral("Use this plan"), page);
    use_plan_button_->setObjectName(QStringLiteral("lesson_use_plan"));
    use_plan_button_->setToolTip(
        QStringLiteral("Copy the plan this step shows into your pages, to change it yourself"));
    list_button_ = new QPushButton(QStringLiteral("All lessons"), page);
    list_button_->setObjectName(QStringLiteral("lesson_close"));
    list_button_->setToolTip(QStringLiteral("Leave the lesson and close the windows it opened"));
    connect(use_plan_button_, &QPushButton::clicked, this, &LessonPanel::use_plan);
    connect(list_button_, &QPushButton::clicked, this, &LessonPanel::close_lesson);
    others->addWidget(use_plan_button_);
    others->addStretch(1);
    others->addWidget(list_button_);
    layout->addLayout(others);
    return page;
}

// Rebuilds the items from entries_ and progress_, so it has to run after the record changes for a
// new tick to appear. The rows keep the order of entries_.
void LessonPanel::fill_list() {
    // Read before clear(), which resets the current row to -1.
    const int current = list_->currentRow();
    list_->clear();
    for (const Entry& entry : entries_) {
        auto* item = new QListWidgetItem(list_);
        if (entry.lesson) {
            item->setText(from_std(entry.lesson->title));
            const bool done = progress_.finished(entry.lesson->name);
            // Shown, not toggled: the tick follows the record.
            item->setData(Qt::CheckStateRole, done ? Qt::Checked : Qt::Unchecked);
            item->setToolTip(done ? QStringLiteral("Finished") : QStringLiteral("Not yet taken"));
        } else {
            // There is no title to show for an unreadable lesson, so the file name without its
            // extension stands in and the tooltip gives the reason.
            item->setText(from_std(entry.file.stem().string()) +
                          QStringLiteral(" (cannot be read)"));
            item->setToolTip(entry.error);
        }
        // Qt::ItemIsUserCheckable is left out, so a click selects the row but cannot change its
        // tick.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // On the first fill there was no current row and the first lesson is selected. With an empty
    // list nothing becomes current.
    list_->setCurrentRow(current >= 0 ? current : 0);
}

// setGeometry() places the contents without the window frame, so the top is lowered by TITLE_BAR
// to keep the title bar inside the area. views_area_ is kept without that offset because
// LessonViews allows for the title bars itself. Windows already open stay where they are; the new
// area counts from the next step shown.
void LessonPanel::place(const QRect& available) {
    const LessonLayout layout = lesson_layout(available);
    setGeometry(layout.panel.adjusted(0, LessonViews::TITLE_BAR, 0, 0));
    views_area_ = layout.views;
}

// Rows outside the list are ignored. For an unreadable entry the reason is shown and nothing else
// changes.
void LessonPanel::start_lesson(int row) {
    if (row < 0 || row >= static_cast<int>(entries_.size())) {
        return;
    }
    const Entry& entry = entries_[static_cast<std::size_t>(row)];
    if (!entry.lesson) {
        list_message_->setText(entry.error);
        list_message_->show();
        return;
    }
    list_message_->hide();
    // Windows of a lesson still in progress are closed before the new one takes its place.
    views_.close_all();
    // A copy, so the lesson on show does not depend on entries_. The pointer returned by lesson()
    // points into it and is no longer valid once close_lesson() resets it.
    lesson_ = entry.lesson;
    title_->setText(from_std(lesson_->title));
    pages_->setCurrentIndex(STEP_PAGE);
    show_step(0);
}

// Does nothing without a lesson or for a step past its end, so an empty lesson shows no step.
// Figures and plan are computed afresh each time, even when going back to a step seen before.
void LessonPanel::show_step(std::size_t step) {
    if (!lesson_ || step >= lesson_->steps.size()) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // Set before anything that can throw, so that after a failure Back and Next still move on from
    // the step that was asked for.
    step_ = step;
    const lesson::Step& shown = lesson_->steps[step];
    const std::size_t count = lesson_->steps.size();
    // Steps count from 0 inside and from 1 on screen: step 0 of a lesson with four reads "Step 1
    // of 4".
    position_->setText(QStringLiteral("Step %1 of %2").arg(step + 1).arg(count));
    back_button_->setEnabled(step > 0);
    // With four steps, step 2 still has 3 < 4 and says Next; step 3 gives 4 < 4, which is false,
    // and says Finish.
    next_button_->setText(step + 1 < count ? QStringLiteral("Next ▶") : QStringLiteral("Finish"));
    view_caption_->setText(view_caption(shown.action));
    message_->hide();
    // Text and question come before the view, so when only the view fails the learner can still
    // read the step, with the error below it. Catching here also keeps the exception from passing
    // through Qt's event handling, which does not support it.
    try {
        const lesson::Figures figures = lesson::step_figures(*lesson_, step);
        text_->setPlainText(from_std(lesson::filled_text(shown.text, shown, figures)));
        show_question(shown, figures);
        views_.show(lesson::step_state(*lesson_, step), shown.action, views_area_);
    } catch (const std::exception& error) {
        show_message(QStringLiteral("This step could not be opened: ") +
                     QString::fromUtf8(error.what()));
    }
    // The views open beside the panel; the panel stays where the learner reads.
    raise();
    // Covers the figures, the texts and the opening of the view, and is also set when the step
    // failed.
    last_step_ms_ = static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Replaces the answers of the previous step. The question and its choices pass through
// filled_text() with the same figures as the step's text, so the numbers agree.
void LessonPanel::show_question(const lesson::Step& step, const lesson::Figures& figures) {
    // buttons() returns a list by value, so taking buttons out of the group does not disturb the
    // loop. Deleting a button also removes it from choices_layout_.
    for (QAbstractButton* button : choices_->buttons()) {
        choices_->removeButton(button);
        delete button;
    }
    // Cleared before the early return, so that feedback() is empty for a step without a question
    // too.
    feedback_->clear();
    if (!step.question) {
        question_box_->hide();
        return;
    }
    question_->setText(from_std(lesson::filled_text(step.question->text, step, figures)));
    int id = 0;
    for (const std::string& choice : step.question->choices) {
        auto* button =
            new QRadioButton(from_std(lesson::filled_text(choice, step, figures)), question_box_);
        button->setFont(gui_utils::arial_font(11));
        // The id is the position of the choice, which answer() compares with the index of the
        // right one.
        choices_->addButton(button, id++);
        choices_layout_->addWidget(button);
    }
    question_box_->show();
}

// Can be called again for the same question: each answer replaces the feedback, and neither Next
// nor the finished record depends on it. If the right answer is 1, the second button brings the
// green text and the others the red one.
void LessonPanel::answer(int choice) {
    if (!lesson_ || !lesson_->steps[step_].question) {
        return;
    }
    const lesson::Question& question = *lesson_->steps[step_].question;
    if (static_cast<std::size_t>(choice) == question.answer) {
        feedback_->setStyleSheet(QStringLiteral("color: #006400;"));
        feedback_->setText(QStringLiteral("Right."));
    } else {
        feedback_->setStyleSheet(QStringLiteral("color: #a00000;"));
        feedback_->setText(
            QStringLiteral("Not this one: look at the chart again and try another."));
    }
}

// On any step but the last this only moves forward. On the last one it records the lesson by name,
// which is the single place where a lesson becomes finished.
void LessonPanel::next() {
    if (!lesson_) {
        return;
    }
    if (step_ + 1 < lesson_->steps.size()) {
        show_step(step_ + 1);
        return;
    }
    // Must come before close_lesson(), which resets lesson_ and so its name, and which refills the
    // list from the updated record.
    progress_.mark_finished(lesson_->name);
    close_lesson();
}

// step_ is unsigned, so without the check going back from step 0 would wrap to a huge number.
void LessonPanel::back() {
    if (lesson_ && step_ > 0) {
        show_step(step_ - 1);
    }
}

// Also works with no lesson open, as when the panel is closed from the list page. Leaving early
// records nothing, and the lesson starts at its first step next time.
void LessonPanel::close_lesson() {
    views_.close_all();
    lesson_.reset();
    step_ = 0;
    fill_list();
    pages_->setCurrentIndex(LIST_PAGE);
}

// Works the plan out again from the lesson and step_, so changes made in an opened window, such as
// a moved slider, are not part of it. An empty callback makes the button do nothing.
void LessonPanel::use_plan() {
    if (!lesson_ || !use_plan_) {
        return;
    }
    // Covers both working out the plan and the callback, so an error from either appears under the
    // step.
    try {
        use_plan_(lesson::step_state(*lesson_, step_));
    } catch (const std::exception& error) {
        show_message(QString::fromUtf8(error.what()));
    }
}

QString LessonPanel::step_text() const {
    return text_->toPlainText();
}

// isHidden() reports whether the label itself was hidden, whatever the state of its parents, so a
// message can be read even while the panel is not on screen.
QString LessonPanel::message() const {
    return message_->isHidden() ? QString() : message_->text();
}

QString LessonPanel::feedback() const {
    return feedback_->text();
}

void LessonPanel::show_message(const QString& text) {
    message_->setText(text);
    message_->show();
}

// Leaves the lesson first, so its windows do not outlast the panel on screen and a panel shown
// again starts from the list.
void LessonPanel::closeEvent(QCloseEvent* event) {
    close_lesson();
    event->accept();
}
