#pragma once

#include "charts/chartPlacement.h"

#include <QSizeF>
#include <functional>
#include <vector>

class QCPBars;
class QCustomPlot;

// Keeps the boxes that float over a chart off its data. Every box registers here with its
// preferred corner; at every layout of the plot (resizing, zooming, saving an image) the data
// drawn is sampled into points, the labels that stand at fixed places are positioned first, and
// then the boxes are placed (chartPlacement::place_blocks): each keeps its preferred corner when
// that hides no data and no other box, else takes the first corner that does, else stands in a
// strip just right of the plotting area, which is widened for it, when it is at most half the
// area wide; else it takes the corner hiding the fewest data points. clear_chart ends the
// arrangement.
namespace chartArrangement {

// A box: how big it is and how far from the edges it keeps for the plotting area's current size
// in pixels, and how to put it where the arrangement chose.
struct FloatingBlock {
    std::function<chartPlacement::Block(const QSizeF& area_pixels)> measure;
    std::function<void(const chartPlacement::Placement&)> place;
};

// Something that stands at a place of its own (a label above the bars): positions itself for the
// current layout and returns the rectangles, in plot-area fractions, that the boxes must leave
// free.
using FixedItems = std::function<std::vector<chartPlacement::Rect>()>;

// Both register and arrange at once, so the plot shows the result without another layout.
void add_block(QCustomPlot* plot, FloatingBlock block);
void add_fixed(QCustomPlot* plot, FixedItems items);

// The drawn data as points in plot-area fractions, within the plotting area: every line (and
// each edge of a filled band) sampled at least every 3 pixels along its length, and the top edge
// and the middle of every bar, from its base to its top, stacked bars on the bars they stand on.
std::vector<chartPlacement::Point> data_points(QCustomPlot& plot);

// The height a bar reaches at a key: its own value on top of the bars it stands on, stacked as
// the chart library stacks them (positive values on positive ones, negative below negative).
double stacked_bar_top(const QCPBars& bars, double key, double value);

} // namespace chartArrangement
