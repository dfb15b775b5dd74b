#pragma once

#include "gui/desktopPresenter.h"

#include <functional>

class ChartWindow;

// The desktop presenter of a lesson's runs: charts open as they do from the menus, and each
// chart window is handed to `opened` so that the lesson can place it and close it with the step.
class LessonPresenter : public DesktopPresenter {
public:
    LessonPresenter(QWidget* owner, std::function<void(ChartWindow*)> opened);

protected:
    void present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                       const QString& title) override;

private:
    std::function<void(ChartWindow*)> opened_;
};
