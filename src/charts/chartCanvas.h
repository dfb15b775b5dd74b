#pragma once

#include "charts/chartHooks.h"

#include <QColor>
#include <QPen>
#include <QString>
#include <functional>
#include <qcustomplot.h>
#include <vector>

// The plotting steps the three charts share, in the chart library's terms: stacking layers,
// clearing a plot for a new drawing, lines, bands between two series, legend samples, the title,
// axes, ticks, margins, automatic ranges, boxes of text and positions in plot-area fractions.
namespace chartCanvas {

// Layers above the grid, bottom to top, standing for the stacking orders of the drawing: bands
// and bars (1), lines (2), the retirement line and start arrows (3), boxes (5), the legend,
// annotation texts (6) and labels that stand above everything (10).
inline constexpr const char* LAYER_BANDS = "bands";
inline constexpr const char* LAYER_LINES = "lines";
inline constexpr const char* LAYER_MARKERS = "markers";
inline constexpr const char* LAYER_BOXES = "boxes";
inline constexpr const char* LAYER_TEXTS = "texts";
inline constexpr const char* LAYER_LABELS = "labels";

// The name of the series a plottable shows ("median", "pct10", "work"), for the pointer readout;
// legend labels name bands by their range rather than by one edge.
inline constexpr const char* SERIES_PROPERTY = "chartSeries";

// Removes what an earlier drawing put into the plot (plottables, items, legend entries, title
// and caption, the size-following work) and sets the shared look: fonts, a frame of four axes,
// ticks pointing out, no vertical grid, dashed horizontal grid lines at opacity 0.7.
void clear_chart(QCustomPlot* plot);

// Sizes the plot for drawing, also while it is hidden: its widget and its viewport.
void set_canvas_size(QCustomPlot* plot, const QSize& size);

// Lays the plot out without painting, so that the plotting area has its final size.
void layout_chart(QCustomPlot* plot);

// Runs `work` at every layout of the plot, after the plotting area has its size and before
// anything is painted (resizing a window, saving an image). clear_chart ends it.
void at_every_layout(QCustomPlot* plot, std::function<void()> work);

// Keeps the plotting area's left edge at a fraction of the plot's width.
void keep_left_edge_at(QCustomPlot* plot, double fraction);

// The first `count` values of a series as plot data.
QVector<double> head(const std::vector<double>& values, std::size_t count);
QVector<double> offsets(std::size_t count);

// A line through (x, y) on the lines layer; `series` names it in the pointer readout.
QCPGraph* add_line(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
                   const QPen& pen, const QString& series);

// A band filled between `lower` and `upper` on the bands layer, or from 0 up to `upper` when
// `lower` is empty. Returns the graph of the upper edge, which carries the fill and the label;
// the lower edge is a graph without pen, fill or legend entry.
QCPGraph* add_band(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& lower,
                   const QVector<double>& upper, const QColor& fill, const QString& lower_series,
                   const QString& upper_series);

// Bars of the default width (0.8 of a year) at the given years, on the bands layer, filled
// without an edge so that a bar of height 0 shows nothing.
QCPBars* add_bars(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& heights,
                  const QColor& color, const QString& label, const QString& series);

// A legend sample without data: a line of the given pen and label.
QCPGraph* add_legend_line(QCustomPlot* plot, const QPen& pen, const QString& label);

// A vertical line over the plotting area's full height at x, on the markers layer.
QCPItemStraightLine* add_vertical_line(QCustomPlot* plot, double x, const QPen& pen);

// A horizontal line across the plotting area's full width at y, on the lines layer.
QCPItemStraightLine* add_horizontal_line(QCustomPlot* plot, double y, const QPen& pen);

// The retirement line at the offset, a solid black line of width 2, with its legend sample
// "Retirement Year" appended to `extra_legend_entries`.
void add_retirement_line(QCustomPlot* plot, double offset,
                         std::vector<QCPAbstractPlottable*>& extra_legend_entries);

// The legend, entries in the given order, in the upper-left corner of the plotting area unless
// that hides data (see chartArrangement).
void build_legend(QCustomPlot* plot, const std::vector<QCPAbstractPlottable*>& entries);

// The title above the plotting area, with `gap_points` of space below it.
void set_title(QCustomPlot* plot, const QString& title, double gap_points = 6.0);

// The title set by set_title, or an empty text.
QString chart_title(const QCustomPlot& plot);

// A small grey caption under the plotting area.
void set_caption(QCustomPlot* plot, const QString& caption);

void set_axis_titles(QCustomPlot* plot, const QString& x_title, const QString& y_title);

// Fixed year ticks on the horizontal axis, labelled with the whole offsets.
void set_year_ticks(QCustomPlot* plot, const std::vector<double>& ticks);

// Automatic ticks on the vertical axis labelled in whole dollars (1,234,567).
void use_whole_dollar_ticks(QCustomPlot* plot);

// Both axes fitted to the data with 5 % of the data's span added on each side. With
// `bars_rest_on_zero` a side whose data ends exactly at 0 keeps its limit at 0, so that bars
// stand on the axis.
void fit_ranges(QCustomPlot* plot, bool bars_rest_on_zero);

// Sets an item position in plot-area fractions, (0, 0) the lower-left corner.
void place_at_fraction(QCPItemPosition* position, double x, double y);

// A text in a box with rounded corners; the box takes the text's fill and edge.
class RoundedTextItem : public QCPItemText {
public:
    explicit RoundedTextItem(QCustomPlot* plot);

protected:
    void draw(QCPPainter* painter) override;
};

// A box given in plot-area fractions, drawn with its sides pushed out by `pad` (a fraction of
// the plotting area) and with rounded corners of that size.
class RoundedBoxItem : public QCPItemRect {
public:
    RoundedBoxItem(QCustomPlot* plot, double pad);
    double pad() const { return pad_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    double pad_;
};

} // namespace chartCanvas
