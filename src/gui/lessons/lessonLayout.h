#pragma once

#include <QRect>

// Where the lesson panel and the views of a step go on a screen's available area: the panel down
// the left edge, the views in the rest, so that both are wholly visible at once. The panel is
// about a third of the width, never narrower than its text needs nor wider than reads well.
struct LessonLayout {
    QRect panel;
    QRect views;
};
LessonLayout lesson_layout(const QRect& available);

inline constexpr int LESSON_PANEL_MIN_WIDTH = 360;
inline constexpr int LESSON_PANEL_MAX_WIDTH = 460;
inline constexpr int LESSON_GAP = 6;
