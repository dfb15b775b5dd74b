/*
 * Lets the base presenter open a chart, then hands the resulting window to a callback.
 */
#include "gui/lessons/lessonPresenter.h"

#include "charts/chartWindow.h"

#include <qcustomplot.h>
#include <utility>

LessonPresenter::LessonPresenter(QWidget* owner, std::function<void(ChartWindow*)> opened)
    : DesktopPresenter(owner)
    , opened_(std::move(opened)) {}

void LessonPresenter::present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                                    const QString& title) {
    DesktopPresenter::present_chart(std::move(chart), figure_size, title);
    // Asked after the base call, which opens the window; on null the callback is skipped.
    if (ChartWindow* window = opened_window(); window != nullptr) {
        opened_(window);
    }
}
