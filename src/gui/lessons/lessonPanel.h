#pragma once

#include "gui/lessons/lessonProgress.h"
#include "gui/lessons/lessonViews.h"
#include "sim/config/applicationState.h"
#include "sim/lessons/lesson.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QVBoxLayout;

// "Home ▾" → "Lessons": a panel down the left of the screen that walks a learner through a
// lesson. First the list of lessons, the finished ones ticked; then one step at a time with
// Back / Next, the step's text with its figures computed as the step opens, its question when it
// has one, and the step's view opened beside the panel over the lesson's own copy of the plan.
// "Use this plan" hands that copy to the main window. Leaving the lesson, or closing the panel,
// closes every window the lesson opened.
class LessonPanel : public QWidget {
    Q_OBJECT
public:
    // Takes the plan of the step on show into the pages; the main window asks first.
    using UsePlan = std::function<void(const ApplicationState& plan)>;

    // Lists the lessons of `folder`.
    LessonPanel(const std::filesystem::path& folder, LessonProgress progress, UsePlan use_plan,
                QWidget* parent = nullptr);
    ~LessonPanel() override;
    LessonPanel(const LessonPanel&) = delete;
    LessonPanel& operator=(const LessonPanel&) = delete;

    // Places the panel at the left of the available area of its screen; the views go in the
    // rest.
    void place(const QRect& available);

    // The lesson at `row` of the list, from its first step. A lesson that cannot be read says
    // why in the panel and stays on the list.
    void start_lesson(int row);
    // Opens the step (from 0) of the lesson on show: its figures, its text and its view.
    void show_step(std::size_t step);
    void next();
    void back();
    // Closes the lesson's windows and shows the list again.
    void close_lesson();
    // "Use this plan": the plan of the step on show goes to the main window.
    void use_plan();
    // Chooses answer `choice` (from 0) of the step's question.
    void answer(int choice);

    const lesson::Lesson* lesson() const { return lesson_ ? &*lesson_ : nullptr; }
    std::size_t step() const { return step_; }
    LessonViews& views() { return views_; }
    const LessonProgress& progress() const { return progress_; }
    // How long opening the last step took, in milliseconds.
    double last_step_ms() const { return last_step_ms_; }

    QListWidget* lesson_list() const { return list_; }
    QString step_text() const;
    QString message() const;
    QString feedback() const;
    QPushButton* back_button() const { return back_button_; }
    QPushButton* next_button() const { return next_button_; }
    QPushButton* use_plan_button() const { return use_plan_button_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    QWidget* build_list_page();
    QWidget* build_step_page();
    void fill_list();
    void show_question(const lesson::Step& step, const lesson::Figures& figures);
    void show_message(const QString& text);

    struct Entry {
        std::filesystem::path file;
        std::optional<lesson::Lesson> lesson;
        QString error;
    };

    std::vector<Entry> entries_;
    LessonProgress progress_;
    UsePlan use_plan_;
    LessonViews views_;
    QRect views_area_;
    std::optional<lesson::Lesson> lesson_;
    std::size_t step_ = 0;
    double last_step_ms_ = 0.0;

    QStackedWidget* pages_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* list_message_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* position_ = nullptr;
    QTextBrowser* text_ = nullptr;
    QLabel* view_caption_ = nullptr;
    QGroupBox* question_box_ = nullptr;
    QLabel* question_ = nullptr;
    QVBoxLayout* choices_layout_ = nullptr;
    QButtonGroup* choices_ = nullptr;
    QLabel* feedback_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* back_button_ = nullptr;
    QPushButton* next_button_ = nullptr;
    QPushButton* use_plan_button_ = nullptr;
    QPushButton* list_button_ = nullptr;
};

// What a step's view shows, as the panel names it under the text: "Beside this panel: the
// historical windows, 1966 selected, on the Year by Year tab."
QString view_caption(const lesson::Action& action);
