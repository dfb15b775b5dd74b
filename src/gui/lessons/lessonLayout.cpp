/*
 * Cuts one screen rectangle into two side by side: a clamped strip for the panel, then a gap, then
 * the rest.
 */
#include "gui/lessons/lessonLayout.h"

#include <algorithm>

LessonLayout lesson_layout(const QRect& available) {
    // 1920 gives 576, clamped to 460.
    const int width =
        std::clamp(available.width() * 3 / 10, LESSON_PANEL_MIN_WIDTH, LESSON_PANEL_MAX_WIDTH);
    const QRect panel(available.left(), available.top(), width, available.height());
    // QRect::right() is left + width - 1.
    const int views_left = panel.right() + 1 + LESSON_GAP;
    const QRect views(views_left, available.top(), available.right() + 1 - views_left,
                      available.height());
    return {panel, views};
}
