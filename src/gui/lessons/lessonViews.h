#pragma once

#include "gui/lessons/lessonPresenter.h"
#include "gui/successMap/successMapWindow.h"
#include "gui/windows/historicalWindowsWindow.h"
#include "sim/config/applicationState.h"
#include "sim/lessons/lesson.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

class ScenarioController;

// The windows a lesson step opens: the real views of the program (chart windows, the historical
// windows, the success map, the scenario explorer), each over the lesson's own copy of a plan,
// never the user's. Showing a step's views closes the last step's first; close_all() closes what
// is still open. Each view is placed in the area the panel leaves free.
class LessonViews : public QObject {
    Q_OBJECT
public:
    // The explorer's control window belongs to `owner`, and the runs' information boxes sit
    // over it; `owner` outlives the views.
    explicit LessonViews(QWidget* owner);
    ~LessonViews() override;
    LessonViews(const LessonViews&) = delete;
    LessonViews& operator=(const LessonViews&) = delete;

    // Closes the views open now and opens the action's over `plan` in `area`. A run that fails
    // throws; what opened before the failure stays tracked.
    void show(const ApplicationState& plan, const lesson::Action& action, const QRect& area);
    void close_all();

    // The windows still open, in the order they opened.
    std::vector<QWidget*> windows() const;
    ScenarioController* explorer() const { return explorer_.get(); }
    SuccessMapWindow* success_map() const { return success_map_; }
    HistoricalWindowsWindow* historical_windows() const { return historical_; }

    // Room left above each window for the desktop's title bar.
    static constexpr int TITLE_BAR = 30;

private:
    void track(QWidget* window);
    // The inside of a window placed in `area`, its title bar above it.
    static QRect inside(const QRect& area);
    void open_explorer(const lesson::Action& action, const QRect& area);

    QWidget* owner_;
    // The plan the views were opened over; the explorer reads it for as long as it runs.
    std::unique_ptr<ApplicationState> plan_;
    QRect area_;
    LessonPresenter presenter_;
    std::vector<QPointer<QWidget>> windows_;
    std::unique_ptr<ScenarioController> explorer_;
    QPointer<SuccessMapWindow> success_map_;
    QPointer<HistoricalWindowsWindow> historical_;
};
