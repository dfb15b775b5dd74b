#pragma once

#include "sim/runs/sweep.h"

#include <QPointF>
#include <QString>
#include <array>
#include <optional>
#include <qcustomplot.h>
#include <vector>

// The success map as a chart: a heatmap of the success rate over the values of one or two
// parameters, a colour scale beside it, the target rate drawn as a contour and the household's
// current plan marked. Cells sit at whole-number positions (value k of an axis at k), so that
// uneven last steps keep their cells square; the axes name the values.
namespace plotSuccessMap {

// Where the household's current plan lies, in parameter values (no y for a one-parameter map).
struct PlanMark {
    double x = 0.0;
    std::optional<double> y;
};

// The position of `value` along `values` (ascending): k at values[k], linear between them;
// nothing outside the range.
std::optional<double> position_of(const std::vector<double>& values, double value);

// The line segments, in cell positions, where the success rate crosses `level`: marching squares
// over neighbouring cell centres, the crossing placed by linear interpolation. A one-row map
// crosses along x only, with segments a cell high. Empty cells cut the line.
std::vector<std::array<QPointF, 2>> contour_segments(const sweep::Map& map, double level);

// The cell under a position in plot coordinates, or none outside the map or on an empty cell.
std::optional<std::size_t> cell_at(const sweep::Map& map, double x, double y);

// Removes a drawn map from `plot`: its plottables, legend, colour scale, title and axis labels.
void clear(QCustomPlot* plot);

// Draws the map into `plot` (cleared first): the heatmap on a red-yellow-green scale from 0 to
// 100 %, cells not computed left blank, the colour scale "Success rate (%)", the contour at
// `target_rate` and the plan's mark when it lies inside the map. `market` names the paths in the
// title.
void draw(QCustomPlot* plot, const sweep::Map& map, double target_rate,
          std::optional<PlanMark> plan, const QString& market);

// The hover text of a cell: its parameter values and its four measures.
QString cell_text(const sweep::Map& map, std::size_t cell);

} // namespace plotSuccessMap
