/*
 * Prepares a plot as a blank chart and puts on it the series, reference lines, legend, title,
 * caption and axes that charts are built from. clear_chart comes first: it ends the previous
 * chart's hooks, removes its contents and creates the layers the other functions name. Series are
 * then added, fit_ranges derives the axis ranges from them, and build_legend hands the legend to
 * chartArrangement, which measures and places it at every layout. What must last between calls is
 * kept on the plot itself, as a property for the left edge and as child objects that own the
 * layout connections.
 */
#include "charts/chartCanvas.h"

#include "charts/chartArrangement.h"
#include "charts/chartStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chartCanvas {

namespace {

// Tells the title from the caption, which is a text element too; chart_title searches by it.
constexpr const char* TITLE_NAME = "chartTitle";
constexpr const char* CAPTION_NAME = "chartCaption";
// A property set on the plot; while it is invalid, the left margin stays automatic.
constexpr const char* LEFT_EDGE_PROPERTY = "chartLeftEdgeFraction";

constexpr double TICK_LABEL_POINTS = 10.0;
constexpr double AXIS_TITLE_POINTS = 10.0;
constexpr double TITLE_POINTS = 12.0;
constexpr double LEGEND_POINTS = 10.0;
// In a small plotting area (a panel of the explorer) the legend's text shrinks, down to
// MIN_LEGEND_POINTS, until the legend is at most these shares of the area's height and width;
// at half the width or less, it may stand in the strip beside the area when every corner holds
// data.
constexpr double MIN_LEGEND_POINTS = 7.0;
constexpr double LEGEND_MAX_HEIGHT_SHARE = 0.4;
constexpr double LEGEND_MAX_WIDTH_SHARE = 0.5;
constexpr double CAPTION_POINTS = 10.0;
constexpr double DATA_MARGIN = 0.05;
constexpr double LEGEND_INSET_PIXELS = 8.0;

// Dollar labels for automatic ticks, never closer than one dollar apart so that no two labels
// read the same.
class WholeDollarTicker : public QCPAxisTicker {
protected:
    // A range of 3 dollars with 7 ticks wanted would step by about half a dollar and repeat
    // labels; the step becomes 1 instead.
    double getTickStep(const QCPRange& range) override {
        return std::max(QCPAxisTicker::getTickStep(range), 1.0);
    }
    QString getTickLabel(double tick, const QLocale& /*locale*/, QChar /*formatChar*/,
                         int /*precision*/) override {
        return chartStyle::whole_dollars(tick);
    }
};

// A band's legend sample is a patch of its fill, as tall as a line of legend text.
class BandGraph : public QCPGraph {
public:
    explicit BandGraph(QCustomPlot* plot)
        : QCPGraph(plot->xAxis, plot->yAxis) {}

protected:
    // A band has no pen, so its sample is made of the brush alone. The pixel left out above and
    // below helps keep the patches of neighbouring rows apart.
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override {
        applyFillAntialiasingHint(painter);
        painter->fillRect(rect.adjusted(0.0, 1.0, 0.0, -1.0), brush());
    }
};

// Adds the layer only when it is missing, so a plot can be cleared and reused. The layer given as
// below must exist already: for a null one the library puts the new layer on top of all others.
void ensure_layer(QCustomPlot* plot, const char* name, const char* below) {
    if (plot->layer(QString::fromLatin1(name)) == nullptr) {
        plot->addLayer(QString::fromLatin1(name), plot->layer(QString::fromLatin1(below)),
                       QCustomPlot::limAbove);
    }
}

// Paint order from bottom to top. Each call builds on the layer made by the one before, so the
// calls cannot be reordered. Bands, lines, markers and boxes sit just above "main", under the axes
// and the legend; texts and labels are painted over the legend.
void ensure_layers(QCustomPlot* plot) {
    ensure_layer(plot, LAYER_BANDS, "main");
    ensure_layer(plot, LAYER_LINES, LAYER_BANDS);
    ensure_layer(plot, LAYER_MARKERS, LAYER_LINES);
    ensure_layer(plot, LAYER_BOXES, LAYER_MARKERS);
    ensure_layer(plot, LAYER_TEXTS, "legend");
    ensure_layer(plot, LAYER_LABELS, LAYER_TEXTS);
}

// Removes the title and caption but not the axis rectangle. Simplifying then drops the emptied
// rows, which would otherwise pile up each time the chart is redrawn.
void remove_text_elements(QCustomPlot* plot) {
    QCPLayoutGrid* layout = plot->plotLayout();
    for (QCPLayoutElement* element : layout->elements(false)) {
        if (qobject_cast<QCPTextElement*>(element) != nullptr) {
            layout->remove(element);
        }
    }
    layout->simplify();
}

// An axis that is not labelled still draws its line, so the four axes together frame the plotting
// area.
void style_axis(QCPAxis* axis, bool labelled) {
    const QPen frame = chartStyle::line_pen(Qt::black, 0.8);
    axis->setVisible(true);
    axis->setBasePen(frame);
    axis->setTickPen(frame);
    axis->setTicks(labelled);
    axis->setTickLabels(labelled);
    axis->setSubTicks(false);
    axis->setTickLength(0, static_cast<int>(std::lround(chartStyle::points_to_pixels(3.5))));
    axis->setTickLabelFont(chartStyle::chart_font(TICK_LABEL_POINTS));
    axis->setLabelFont(chartStyle::chart_font(AXIS_TITLE_POINTS));
    axis->setTickLabelColor(Qt::black);
    axis->setLabel(QString());
    axis->setNumberFormat(QStringLiteral("gb"));
    // A new ticker drops the year or dollar ticks that the previous chart may have set.
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    axis->grid()->setVisible(false);
}

// Turns the kept fraction into pixels for the current viewport: 0.1 of an 800 pixel wide viewport
// is a margin of 80. The left side must leave the automatic margins first, or the next layout
// would overwrite the value.
void apply_left_edge(QCustomPlot* plot) {
    const QVariant fraction = plot->property(LEFT_EDGE_PROPERTY);
    if (!fraction.isValid()) {
        return;
    }
    QCPAxisRect* rect = plot->axisRect();
    rect->setAutoMargins(rect->autoMargins() & ~QCP::msLeft);
    QMargins margins = rect->margins();
    margins.setLeft(static_cast<int>(std::lround(fraction.toDouble() * plot->viewport().width())));
    rect->setMargins(margins);
}

// Serves as the context object of a connection: deleting the hook also disconnects its work. The
// shared name is how clear_chart finds it, and the plot owns it as its parent.
QObject* new_hook(QCustomPlot* plot) {
    auto* hook = new QObject(plot);
    hook->setObjectName(QString::fromLatin1(HOOK_NAME));
    return hook;
}

// Starts inverted, so the first range added sets both ends and empty() holds until then.
struct Extent {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    void add(const QCPRange& range) {
        low = std::min(low, range.lower);
        high = std::max(high, range.upper);
    }
    bool empty() const { return low > high; }
};

// Adds 5% of the extent on each side: 0 to 200 becomes -10 to 210, or 0 to 210 when resting on
// zero. A single value is widened first so that the range has a size: 100 becomes 95 to 105, then
// 94.5 to 105.5. With no data the range is 0 to 1.
QCPRange with_margins(Extent extent, bool rest_on_zero) {
    if (extent.empty()) {
        return {0.0, 1.0};
    }
    if (extent.high - extent.low <= 0.0) {
        const double widen = extent.low == 0.0 ? 1.0 : DATA_MARGIN * std::fabs(extent.low);
        extent.low -= widen;
        extent.high += widen;
    }
    const double margin = DATA_MARGIN * (extent.high - extent.low);
    double low = extent.low - margin;
    double high = extent.high + margin;
    // Tests the data's own end, not the widened one, so the margin is dropped only where the data
    // stops exactly at zero. Data that is zero throughout was widened to -1 to 1 above and keeps
    // its margins.
    if (rest_on_zero && extent.low == 0.0) {
        low = 0.0;
    }
    if (rest_on_zero && extent.high == 0.0) {
        high = 0.0;
    }
    return {low, high};
}

// The sample's width follows the text size: 28 pixels at 10 points, 20 at 7.
void set_legend_points(QCPLegend* legend, double points) {
    const QFont font = chartStyle::chart_font(points);
    legend->setFont(font);
    // Samples as tall as a line of text, so that a label's descenders are never cut off.
    legend->setIconSize(static_cast<int>(std::lround(28.0 * points / LEGEND_POINTS)),
                        QFontMetrics(font).height());
}

} // namespace

// Must run before a chart is drawn on the plot, new or reused. The hooks go first, since one left
// behind would keep arranging the old chart's blocks at later layouts.
void clear_chart(QCustomPlot* plot) {
    for (QObject* hook :
         plot->findChildren<QObject*>(QString::fromLatin1(HOOK_NAME), Qt::FindDirectChildrenOnly)) {
        delete hook;
    }
    plot->setProperty(LEFT_EDGE_PROPERTY, QVariant());
    plot->clearItems();
    plot->clearPlottables();
    plot->legend->clearItems();
    remove_text_elements(plot);
    ensure_layers(plot);
    // Only the entries passed to build_legend are to appear there, not each band edge or line as
    // it is created.
    plot->setAutoAddPlottableToLegend(false);
    plot->setBackground(Qt::white);

    QCPAxisRect* rect = plot->axisRect();
    // Gives back to the automatic layout both the left margin that keep_left_edge_at took and the
    // right one that the arrangement widened for a box outside.
    rect->setAutoMargins(QCP::msAll);
    rect->setMargins(QMargins());
    style_axis(plot->xAxis, true);
    style_axis(plot->yAxis, true);
    style_axis(plot->xAxis2, false);
    style_axis(plot->yAxis2, false);
    QCPGrid* grid = plot->yAxis->grid();
    grid->setVisible(true);
    QColor grid_color(0xb0, 0xb0, 0xb0);
    grid_color.setAlphaF(0.7F);
    QPen dashed = chartStyle::line_pen(grid_color, 0.8);
    dashed.setStyle(Qt::DashLine);
    grid->setPen(dashed);
    grid->setZeroLinePen(dashed);
    grid->setSubGridVisible(false);

    plot->legend->setVisible(false);
}

// The viewport is set as well because a widget that is not shown gets its resize event only later,
// and layouts before then would use the old size.
void set_canvas_size(QCustomPlot* plot, const QSize& size) {
    plot->resize(size);
    plot->setViewport(QRect(QPoint(0, 0), size));
}

// Brings the geometry up to date without painting, so that pixel positions can be read while a
// chart is being built. The phases run in the library's own order, margins before the final
// layout. Calling them directly does not emit afterLayout, so the work registered with
// at_every_layout does not run here.
void layout_chart(QCustomPlot* plot) {
    apply_left_edge(plot);
    QCPLayoutGrid* layout = plot->plotLayout();
    layout->setOuterRect(plot->viewport());
    layout->update(QCPLayoutElement::upPreparation);
    layout->update(QCPLayoutElement::upMargins);
    layout->update(QCPLayoutElement::upLayout);
}

// The work first runs at the next layout, not now, and stops when clear_chart deletes its hook.
// Whatever it captures must live that long.
void at_every_layout(QCustomPlot* plot, std::function<void()> work) {
    QObject::connect(plot, &QCustomPlot::afterLayout, new_hook(plot), std::move(work));
}

// Applied at once and again before each replot, because the margin is stored in pixels and has to
// follow the viewport's width.
void keep_left_edge_at(QCustomPlot* plot, double fraction) {
    plot->setProperty(LEFT_EDGE_PROPERTY, fraction);
    apply_left_edge(plot);
    QObject::connect(plot, &QCustomPlot::beforeReplot, new_hook(plot),
                     [plot] { apply_left_edge(plot); });
}

// A count beyond the end is cut to the number of values, so the result may be shorter than asked
// for.
QVector<double> head(const std::vector<double>& values, std::size_t count) {
    count = std::min(count, values.size());
    return QVector<double>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
}

QVector<double> offsets(std::size_t count) {
    QVector<double> x(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        x[static_cast<qsizetype>(i)] = static_cast<double>(i);
    }
    return x;
}

// The last argument of setData says that x is already sorted, so the library does not sort it:
// callers must pass x in ascending order. The plot owns the graph.
QCPGraph* add_line(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
                   const QPen& pen, const QString& series) {
    QCPGraph* graph = new QCPGraph(plot->xAxis, plot->yAxis);
    graph->setLayer(QString::fromLatin1(LAYER_LINES));
    graph->setData(x, y, true);
    graph->setPen(pen);
    graph->setProperty(SERIES_PROPERTY, series);
    return graph;
}

// Builds a band from two graphs without pens: the upper one carries the brush and is filled down
// to the lower one. An empty lower edge creates no second graph, and the fill then reaches down to
// zero, which fit_ranges recognises by the missing channel graph. The upper edge is returned
// because its fill gives the legend sample. As in add_line, x must be ascending.
QCPGraph* add_band(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& lower,
                   const QVector<double>& upper, const QColor& fill, const QString& lower_series,
                   const QString& upper_series) {
    QCPGraph* lower_edge = nullptr;
    if (!lower.isEmpty()) {
        lower_edge = new QCPGraph(plot->xAxis, plot->yAxis);
        lower_edge->setLayer(QString::fromLatin1(LAYER_BANDS));
        lower_edge->setData(x, lower, true);
        lower_edge->setPen(Qt::NoPen);
        lower_edge->setProperty(SERIES_PROPERTY, lower_series);
    }
    QCPGraph* upper_edge = new BandGraph(plot);
    upper_edge->setLayer(QString::fromLatin1(LAYER_BANDS));
    upper_edge->setData(x, upper, true);
    upper_edge->setPen(Qt::NoPen);
    upper_edge->setBrush(fill);
    upper_edge->setChannelFillGraph(lower_edge);
    upper_edge->setProperty(SERIES_PROPERTY, upper_series);
    return upper_edge;
}

// The width is in x units, so bars one year apart leave a gap of 0.2. Stacking one set of bars on
// another is left to the caller.
QCPBars* add_bars(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& heights,
                  const QColor& color, const QString& label, const QString& series) {
    auto* bars = new QCPBars(plot->xAxis, plot->yAxis);
    bars->setLayer(QString::fromLatin1(LAYER_BANDS));
    bars->setData(x, heights, true);
    bars->setWidth(0.8);
    bars->setStackingGap(0);
    bars->setBrush(color);
    bars->setPen(Qt::NoPen);
    // Stacked layers meet on whole pixels, without a light seam between them.
    bars->setAntialiasedFill(false);
    bars->setName(label);
    bars->setProperty(SERIES_PROPERTY, series);
    return bars;
}

// Holds no data, so it draws nothing in the plotting area and does not affect fit_ranges; it only
// supplies a pen and a name for a legend row.
QCPGraph* add_legend_line(QCustomPlot* plot, const QPen& pen, const QString& label) {
    QCPGraph* graph = new QCPGraph(plot->xAxis, plot->yAxis);
    graph->setLayer(QString::fromLatin1(LAYER_LINES));
    graph->setPen(pen);
    graph->setName(label);
    return graph;
}

// The line runs through both points and on without end, so the y values 0 and 1 only give its
// direction. It is an item, not a plottable: fit_ranges does not see it, and an x outside the data
// does not widen the axis.
QCPItemStraightLine* add_vertical_line(QCustomPlot* plot, double x, const QPen& pen) {
    auto* line = new QCPItemStraightLine(plot);
    line->setLayer(QString::fromLatin1(LAYER_MARKERS));
    line->setSelectable(false);
    line->point1->setCoords(x, 0.0);
    line->point2->setCoords(x, 1.0);
    line->setPen(pen);
    return line;
}

// Sits on the layer of the data lines, below the vertical markers.
QCPItemStraightLine* add_horizontal_line(QCustomPlot* plot, double y, const QPen& pen) {
    auto* line = new QCPItemStraightLine(plot);
    line->setLayer(QString::fromLatin1(LAYER_LINES));
    line->setSelectable(false);
    line->point1->setCoords(0.0, y);
    line->point2->setCoords(1.0, y);
    line->setPen(pen);
    return line;
}

// An item cannot have a legend row of its own, so a graph without data stands in with the same
// pen. The caller passes the collected entries on to build_legend.
void add_retirement_line(QCustomPlot* plot, double offset,
                         std::vector<QCPAbstractPlottable*>& extra_legend_entries) {
    const QPen pen = chartStyle::line_pen(Qt::black, 2.0);
    add_vertical_line(plot, offset, pen);
    extra_legend_entries.push_back(add_legend_line(plot, pen, QStringLiteral("Retirement Year")));
}

// Rows appear in the order of the entries. With no entries the legend is hidden and never
// registered, so it takes no room from the other boxes. Otherwise it joins the arrangement as a
// block preferring the upper left corner, and stays registered until clear_chart.
void build_legend(QCustomPlot* plot, const std::vector<QCPAbstractPlottable*>& entries) {
    QCPLegend* legend = plot->legend;
    legend->clearItems();
    for (QCPAbstractPlottable* plottable : entries) {
        plottable->addToLegend(legend);
    }
    // The library clips each layer element one pixel above its bottom edge; a little room below
    // keeps the descenders of a label.
    for (int i = 0; i < legend->itemCount(); ++i) {
        legend->item(i)->setMargins(QMargins(0, 1, 0, 2));
    }
    legend->setVisible(!entries.empty());
    set_legend_points(legend, LEGEND_POINTS);
    legend->setBrush(QColor(255, 255, 255, 204));
    legend->setBorderPen(QPen(QColor(0xcc, 0xcc, 0xcc)));
    legend->setRowSpacing(0);
    legend->setMargins(QMargins(8, 6, 8, 6));
    if (entries.empty()) {
        return;
    }
    QCPLayoutInset* inset = plot->axisRect()->insetLayout();
    // Free placement lets the arrangement give the legend any rectangle, even one right of the
    // plotting area; without inset margins its fractions refer to the whole area.
    inset->setInsetPlacement(0, QCPLayoutInset::ipFree);
    inset->setMargins(QMargins());
    chartArrangement::add_block(
        plot, {[legend](const QSizeF& area) {
                   // Half a point at a time: the margins do not shrink with the text.
                   for (double points = LEGEND_POINTS; points >= MIN_LEGEND_POINTS; points -= 0.5) {
                       // Measuring changes the legend itself: the size that ends the loop is the
                       // one drawn. In an area 300 pixels high the legend may be 120 high, so the
                       // text shrinks until it fits. When no size does, it stays at 7 points and
                       // is placed as large as it is.
                       set_legend_points(legend, points);
                       const QSize size = legend->minimumOuterSizeHint();
                       if (size.height() <= LEGEND_MAX_HEIGHT_SHARE * area.height() &&
                           size.width() <= LEGEND_MAX_WIDTH_SHARE * area.width()) {
                           break;
                       }
                   }
                   const QSize size = legend->minimumOuterSizeHint();
                   return chartPlacement::Block{
                       size.width() / area.width(), size.height() / area.height(),
                       chartPlacement::Spot::upper_left, LEGEND_INSET_PIXELS / area.width(),
                       LEGEND_INSET_PIXELS / area.height()};
               },
               [inset](const chartPlacement::Placement& placed) {
                   const chartPlacement::Rect& r = placed.rect;
                   // The arrangement counts heights up from the bottom, the inset down from the
                   // top: a top of 0.98 becomes 0.02.
                   inset->setInsetRect(0, QRectF(r.left, 1.0 - r.top, r.width(), r.height()));
                   // Placement happens after the plot's layout has finished, so the inset has to
                   // be laid out again for the legend to move now.
                   inset->updateLayout();
               }});
}

// Inserting a row at the top pushes the axis rectangle down. A second title would take another
// row, as none is replaced here.
void set_title(QCustomPlot* plot, const QString& title, double gap_points) {
    auto* element = new QCPTextElement(plot, title, chartStyle::chart_font(TITLE_POINTS));
    element->setObjectName(QString::fromLatin1(TITLE_NAME));
    element->setMargins(
        QMargins(0, static_cast<int>(std::lround(chartStyle::points_to_pixels(6.0))), 0,
                 static_cast<int>(std::lround(chartStyle::points_to_pixels(gap_points)))));
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, element);
}

// Empty when the chart has no title.
QString chart_title(const QCustomPlot& plot) {
    for (QCPLayoutElement* element : plot.plotLayout()->elements(false)) {
        auto* text = qobject_cast<QCPTextElement*>(element);
        if (text != nullptr && text->objectName() == QString::fromLatin1(TITLE_NAME)) {
            return text->text();
        }
    }
    return {};
}

void set_caption(QCustomPlot* plot, const QString& caption) {
    auto* element = new QCPTextElement(plot, caption, chartStyle::chart_font(CAPTION_POINTS));
    element->setObjectName(QString::fromLatin1(CAPTION_NAME));
    element->setTextColor(QColor(0x55, 0x55, 0x55));
    element->setMargins(QMargins(0, 0, 0, 6));
    QCPLayoutGrid* layout = plot->plotLayout();
    // The row count is the index just past the last row, so the caption lands below everything
    // already there.
    const int row = layout->rowCount();
    layout->insertRow(row);
    layout->addElement(row, 0, element);
}

void set_axis_titles(QCustomPlot* plot, const QString& x_title, const QString& y_title) {
    plot->xAxis->setLabel(x_title);
    plot->yAxis->setLabel(y_title);
}

// Ticks stand only at the given positions. Their labels drop any fraction and use no digit
// grouping, so 2030.0 reads 2030.
void set_year_ticks(QCustomPlot* plot, const std::vector<double>& ticks) {
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (double tick : ticks) {
        ticker->addTick(tick, QString::number(static_cast<long long>(tick)));
    }
    ticker->setSubTickCount(0);
    plot->xAxis->setTicker(ticker);
}

void use_whole_dollar_ticks(QCustomPlot* plot) {
    QSharedPointer<QCPAxisTicker> ticker(new WholeDollarTicker);
    // A wish, not an exact count: the ticker picks a round step near it.
    ticker->setTickCount(7);
    plot->yAxis->setTicker(ticker);
}

// Call it after the series are added, since it reads their extents. Only plottables count, not
// items such as reference lines, and those without data are skipped. The y axis may rest on zero
// only when the chart has bars.
void fit_ranges(QCustomPlot* plot, bool bars_rest_on_zero) {
    Extent keys;
    Extent values;
    bool has_bars = false;
    for (int i = 0; i < plot->plottableCount(); ++i) {
        const QCPAbstractPlottable* plottable = plot->plottable(i);
        bool found = false;
        const QCPRange key_range = plottable->getKeyRange(found);
        if (found) {
            keys.add(key_range);
        }
        const QCPRange value_range = plottable->getValueRange(found);
        if (found) {
            values.add(value_range);
            const auto* graph = qobject_cast<const QCPGraph*>(plottable);
            // A band filled down to zero covers zero.
            if (graph != nullptr && graph->brush().style() != Qt::NoBrush &&
                graph->channelFillGraph() == nullptr) {
                // A fill over values from 50 to 200 is painted down to zero, so the range has to
                // start there.
                values.add(QCPRange(0.0, 0.0));
            }
        }
        has_bars = has_bars || qobject_cast<const QCPBars*>(plottable) != nullptr;
    }
    plot->xAxis->setRange(with_margins(keys, false));
    plot->yAxis->setRange(with_margins(values, bars_rest_on_zero && has_bars));
}

// Callers give y as a fraction up from the bottom while the library counts down from the top, so
// 0.02 is stored as 0.98.
void place_at_fraction(QCPItemPosition* position, double x, double y) {
    position->setType(QCPItemPosition::ptAxisRectRatio);
    position->setCoords(x, 1.0 - y);
}

RoundedTextItem::RoundedTextItem(QCustomPlot* plot)
    : QCPItemText(plot) {
    setSelectable(false);
}

// Draws the text in a rounded box, with coordinates relative to the anchor. The text is measured
// first, the box is the text plus its padding, and the item's alignment decides where the box lies
// around the anchor. The left padding is also the corner radius, so without it the corners are
// square.
void RoundedTextItem::draw(QCPPainter* painter) {
    const QPointF anchor = position->pixelPosition();
    QTransform transform = painter->transform();
    transform.translate(anchor.x(), anchor.y());
    painter->setFont(mainFont());
    const int flags = Qt::TextDontClip | static_cast<int>(mTextAlignment);
    QRect text_rect = painter->fontMetrics().boundingRect(0, 0, 0, 0, flags, mText);
    QRect box_rect =
        text_rect.adjusted(-mPadding.left(), -mPadding.top(), mPadding.right(), mPadding.bottom());
    const QPoint top_left = getTextDrawPoint(QPointF(0, 0), box_rect, mPositionAlignment).toPoint();
    // Moves the text inside the box by the padding, so the two stay aligned whatever the alignment
    // chose.
    text_rect.moveTopLeft(top_left + QPoint(mPadding.left(), mPadding.top()));
    box_rect.moveTopLeft(top_left);
    painter->setTransform(transform);
    const double radius = mPadding.left();
    painter->setPen(mainPen());
    painter->setBrush(mainBrush());
    painter->drawRoundedRect(QRectF(box_rect), radius, radius);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(mainColor()));
    painter->drawText(text_rect, flags, mText);
}

RoundedBoxItem::RoundedBoxItem(QCustomPlot* plot, double pad)
    : QCPItemRect(plot)
    , pad_(pad) {
    setSelectable(false);
}

// The two corners mark the content, and the padding is added outside them as a share of the
// plotting area: at 0.01, an area of 500 by 300 pixels adds 5 at each side and 3 above and below.
// It is worked out at each drawing, so it follows a resize. Without a clip rectangle the area is
// empty and there is no padding or rounding.
void RoundedBoxItem::draw(QCPPainter* painter) {
    const QRect area = clipAxisRect() != nullptr ? clipAxisRect()->rect() : QRect();
    const double pad_x = pad_ * area.width();
    const double pad_y = pad_ * area.height();
    QRectF box = QRectF(topLeft->pixelPosition(), bottomRight->pixelPosition()).normalized();
    box.adjust(-pad_x, -pad_y, pad_x, pad_y);
    painter->setPen(mainPen());
    painter->setBrush(mainBrush());
    painter->drawRoundedRect(box, pad_x, pad_y);
}

} // namespace chartCanvas
