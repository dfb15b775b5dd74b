#pragma once

#include "sim/results/annotationLines.h"

#include <string_view>

class QCustomPlot;
class Simulation;

// The two blocks of coloured text in the lower corners of the portfolio and cash-flow charts:
// the user's own notes at the lower left, a description of the run at the lower right.
namespace chartAnnotations {

inline constexpr double FONT_POINTS = 9.0;
inline constexpr double LINE_SPACING = 0.035; // of the plotting area's height
inline constexpr double BOX_PAD = 0.01;       // of the plotting area
inline constexpr double BOX_OPACITY = 0.8;

// Draws one block into the plot: lines top to bottom, the spans of a line joined without gaps,
// on a white rounded box as wide as the widest line (measured in the font drawn) and
// 0.035 × lines high. "lower_right" stands the lines' ends at (0.92, 0.02), "lower_left" their
// starts at (0.08, 0.05), in plot-area fractions, when the block hides no data and no box placed
// before it there; otherwise chartArrangement moves it, lines aligned as in its own corner, to
// another corner as far from the edges, or just right of the plotting area. Nothing for no lines.
// Any other corner fails with std::invalid_argument "Unsupported annotation corner: <corner>".
// The texts keep their widths in pixels when the plot is resized: the block is placed and laid
// out again at every layout.
void _draw_annotation_block(QCustomPlot* ax, const AnnotationLines& annotations,
                            std::string_view corner = "lower_right");

// The portfolio chart: the user's notes when annotations are on; the run's lines whenever there
// are any.
namespace portfolio {
void _draw_user_annotations_lower_left(QCustomPlot* ax, const Simulation& sim_config);
void _draw_scenario_annotations_lower_right(QCustomPlot* ax, const Simulation& sim_config);
} // namespace portfolio

// The cash-flow chart: both blocks only when annotations are on.
namespace cashflow {
void _draw_user_annotations_lower_left(QCustomPlot* ax, const Simulation& sim_config);
void _draw_scenario_annotations_lower_right(QCustomPlot* ax, const Simulation& sim_config);
} // namespace cashflow

} // namespace chartAnnotations
