/*
 * Turns a parameter sweep into a success-rate chart, a heatmap when the map has a second parameter
 * and a line when it has one. Both charts place value k of an axis at position k, and that shared
 * grid ties the parts together: tickers name the positions, position_of puts the plan on them,
 * contour_segments traces the target between them and cell_at leads from a point back to a cell.
 * draw starts with clear, which also brings the layout back to a known shape, so the same plot can
 * switch between the two kinds of chart. For hover text, the index from cell_at goes to cell_text,
 * which relies on the cell being filled.
 */
#include "charts/plotSuccessMap.h"

#include "charts/chartStyle.h"

#include <cmath>

namespace plotSuccessMap {
namespace {

constexpr int kMaxTickLabels = 11;

std::size_t columns(const sweep::Map& map) {
    return map.x.values.size();
}

// A map without a second parameter counts as one row, so the cell lookup works unchanged for the
// line chart.
std::size_t rows(const sweep::Map& map) {
    return map.y ? map.y->values.size() : 1;
}

// Cells are stored row by row with x running fastest: with 4 columns, column 1 of row 2 is index 2
// * 4 + 1 = 9. The reference points into the map, and an empty optional marks a cell without a
// result. The indices are not checked here.
const std::optional<sweep::Cell>& cell(const sweep::Map& map, std::size_t i, std::size_t j) {
    return map.cells[j * columns(map) + i];
}

// Ages, years and brackets are shown as whole numbers and the two amounts as whole dollars; the
// remaining parameters keep up to six significant digits, so 0.25 stays "0.25".
QString value_text(sweep::Param param, double value) {
    switch (param) {
    case sweep::Param::spending:
    case sweep::Param::conversion_amount:
        return QStringLiteral("$") + chartStyle::whole_dollars(value);
    case sweep::Param::retirement_age:
    case sweep::Param::years:
    case sweep::Param::ss_age_husband:
    case sweep::Param::ss_age_wife:
    case sweep::Param::conversion_bracket:
        return QString::number(value, 'f', 0);
    default:
        return QString::number(value, 'g', 6);
    }
}

// Ticks at whole positions named by the axis values, at most kMaxTickLabels of them.
QSharedPointer<QCPAxisTickerText> ticker_of(const sweep::Axis& axis) {
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    const std::size_t n = axis.values.size();
    // Rounds the division up, so the step is at least 1 for a non-empty axis. 25 values give 35 /
    // 11 = 3, which labels positions 0, 3, 6 and so on up to 24.
    const std::size_t every = (n + kMaxTickLabels - 1) / kMaxTickLabels;
    for (std::size_t k = 0; k < n; k += every) {
        ticker->addTick(static_cast<double>(k), value_text(axis.param, axis.values[k]));
    }
    // Names the last value when the step misses it, so the end of the axis can be read. With 12
    // values the step is 2, the loop ends at position 10 and position 11 is added here.
    if ((n - 1) % every != 0) {
        ticker->addTick(static_cast<double>(n - 1), value_text(axis.param, axis.values[n - 1]));
    }
    return ticker;
}

// Red below the middle, yellow in it, green at 100 %.
QCPColorGradient success_gradient() {
    // Stops are fractions of the data range, which the callers set to 0 to 100, so 0.8 is the
    // colour of an 80 % success rate. Cells without a result are stored as NaN and stay
    // transparent.
    QCPColorGradient gradient;
    gradient.clearColorStops();
    gradient.setColorStopAt(0.0, QColor(0xd7, 0x30, 0x27));
    gradient.setColorStopAt(0.5, QColor(0xfe, 0xe0, 0x8b));
    gradient.setColorStopAt(0.8, QColor(0xa6, 0xd9, 0x6a));
    gradient.setColorStopAt(1.0, QColor(0x1a, 0x98, 0x50));
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    return gradient;
}

// The fraction of the way from a to b at which the level is met: from 70 to 90, level 80 gives
// 0.5. Callers ask only when a and b lie on different sides of the level, which rules out a zero
// divisor.
double crossing(double a, double b, double level) {
    return (level - a) / (b - a);
}

// The axes both charts share: the x parameter's values at whole positions.
void set_x_axis(QCustomPlot* plot, const sweep::Map& map) {
    const QFont font = chartStyle::chart_font(10);
    plot->xAxis->setTicker(ticker_of(map.x));
    plot->xAxis->setLabel(QString::fromUtf8(sweep::param_label(map.x.param).data()));
    // Half a position of room at both ends shows the outer cells in full, since cells are centred
    // on whole numbers.
    plot->xAxis->setRange(-0.5, static_cast<double>(columns(map)) - 0.5);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
}

// Needs a map with a second parameter, because map.y is dereferenced without a check; draw calls
// it only in that case. The colour map is created before the contour and the plan mark so that
// both are painted over it.
void draw_heatmap(QCustomPlot* plot, const sweep::Map& map, double target_rate,
                  const std::optional<PlanMark>& plan) {
    const std::size_t nx = columns(map);
    const std::size_t ny = rows(map);
    const QFont font = chartStyle::chart_font(10);
    QCPAxis* x_axis = plot->xAxis;
    QCPAxis* y_axis = plot->yAxis;
    set_x_axis(plot, map);
    y_axis->setTicker(ticker_of(*map.y));
    y_axis->setLabel(QString::fromUtf8(sweep::param_label(map.y->param).data()));
    y_axis->setRange(-0.5, static_cast<double>(ny) - 0.5);
    x_axis->grid()->setVisible(false);
    y_axis->grid()->setVisible(false);

    // The plot takes ownership of plottables on construction, so the bare new here and for the
    // curves and the mark below is released by clearPlottables.
    auto* heat = new QCPColorMap(x_axis, y_axis);
    heat->data()->setSize(static_cast<int>(nx), static_cast<int>(ny));
    // The range runs between the centres of the outer cells, not their edges: 5 columns span 0 to
    // 4, which puts column i exactly at x = i.
    heat->data()->setRange(QCPRange(0.0, static_cast<double>(nx) - 1.0),
                           QCPRange(0.0, static_cast<double>(ny) - 1.0));
    for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) {
            const auto& c = cell(map, i, j);
            heat->data()->setCell(static_cast<int>(i), static_cast<int>(j),
                                  c ? c->success_rate : std::nan(""));
        }
    }
    heat->setGradient(success_gradient());
    heat->setDataRange(QCPRange(0.0, 100.0));
    // Without interpolation a cell shows the colour of its own rate and does not blend into its
    // neighbours.
    heat->setInterpolate(false);
    heat->removeFromLegend();

    auto* scale = new QCPColorScale(plot);
    // At this point the axis rect is still in row 0, as clear left it, so column 1 of that row is
    // beside the map. draw inserts the title row only afterwards.
    plot->plotLayout()->addElement(0, 1, scale);
    scale->setType(QCPAxis::atRight);
    scale->setGradient(success_gradient());
    scale->setDataRange(QCPRange(0.0, 100.0));
    scale->axis()->setLabel(QStringLiteral("Success rate (%)"));
    scale->axis()->setLabelFont(font);
    scale->axis()->setTickLabelFont(font);
    // Links the map and the scale, so a later change of range or gradient on one carries over to
    // the other.
    heat->setColorScale(scale);
    auto* group = new QCPMarginGroup(plot);
    // The shared margin group gives both elements the same top and bottom margins, which lines up
    // the ends of the scale with the map.
    plot->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, group);
    scale->setMarginGroup(QCP::msBottom | QCP::msTop, group);

    const QPen contour_pen(Qt::black, 2.5);
    // The contour consists of separate two-point curves under one name; only the first keeps its
    // legend entry, or the legend would list the target once per segment.
    bool first_segment = true;
    for (const auto& segment : contour_segments(map, target_rate)) {
        auto* curve = new QCPCurve(x_axis, y_axis);
        curve->setPen(contour_pen);
        curve->addData({segment[0].x(), segment[1].x()}, {segment[0].y(), segment[1].y()});
        curve->setName(QStringLiteral("Target %1 %").arg(target_rate, 0, 'g', 4));
        if (!first_segment) {
            curve->removeFromLegend();
        }
        first_segment = false;
    }

    if (plan) {
        const std::optional<double> px = position_of(map.x.values, plan->x);
        const std::optional<double> py =
            plan->y ? position_of(map.y->values, *plan->y) : std::optional<double>();
        // The mark needs a position on both axes. A plan without a y value, or with a value
        // outside either axis, is left out and not moved to the edge.
        if (px && py) {
            auto* mark = new QCPGraph(x_axis, y_axis);
            mark->setLineStyle(QCPGraph::lsNone);
            mark->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2),
                                                  QBrush(Qt::white), 12));
            mark->addData(*px, *py);
            mark->setName(QStringLiteral("Current plan"));
        }
    }
}

// One parameter: the success rate as a line over the values, the target as a dashed line across
// and the plan as a dashed line up.
void draw_success_line(QCustomPlot* plot, const sweep::Map& map, double target_rate,
                       const std::optional<PlanMark>& plan) {
    set_x_axis(plot, map);
    QCPAxis* y_axis = plot->yAxis;
    // The same plot may have shown a heatmap before, which leaves a text ticker on this axis and
    // hides its grid; both are set again here for a numeric percent axis.
    y_axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    y_axis->setLabel(QStringLiteral("Success rate (%)"));
    // Two points of room beyond 0 and 100 keep dots and lines at the extremes from being cut at
    // the border.
    y_axis->setRange(-2.0, 102.0);
    plot->xAxis->grid()->setVisible(false);
    y_axis->grid()->setVisible(true);

    auto* line = plot->addGraph();
    line->setName(QStringLiteral("Success rate"));
    line->setPen(QPen(QColor(0x1a, 0x98, 0x50), 2.5));
    line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 7));
    for (std::size_t i = 0; i < columns(map); ++i) {
        const auto& c = cell(map, i, 0);
        // NaN leaves a gap in the graph, so the line does not bridge values without a result.
        line->addData(static_cast<double>(i), c ? c->success_rate : std::nan(""));
    }
    const double right = static_cast<double>(columns(map)) - 0.5;
    auto* target = plot->addGraph();
    target->setName(QStringLiteral("Target %1 %").arg(target_rate, 0, 'g', 4));
    target->setPen(QPen(Qt::black, 2.0, Qt::DashLine));
    // Runs from edge to edge of the x range set in set_x_axis, half a position beyond the first
    // and last value.
    target->addData({-0.5, right}, {target_rate, target_rate});
    if (plan) {
        if (const std::optional<double> px = position_of(map.x.values, plan->x)) {
            auto* mark = plot->addGraph();
            mark->setName(QStringLiteral("Current plan"));
            mark->setPen(QPen(QColor(0x33, 0x33, 0x99), 2.0, Qt::DashDotLine));
            mark->addData({*px, *px}, {0.0, 100.0});
        }
    }
}

} // namespace

// The range test comes first, so the search below handles only values between the ends. Values
// must rise strictly, as the step between two neighbours is the divisor.
std::optional<double> position_of(const std::vector<double>& values, double value) {
    if (values.empty() || value < values.front() || value > values.back()) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k + 1 < values.size(); ++k) {
        if (value <= values[k + 1]) {
            // For the values 50, 60, 65 the value 62.5 falls in the second step and gives 1 + 2.5
            // / 5 = 1.5. A value equal to an entry lands on its whole position: 60 gives 0 + 10 /
            // 10 = 1.
            return static_cast<double>(k) + (value - values[k]) / (values[k + 1] - values[k]);
        }
    }
    // A single-value axis has no pair to search; the range test has left only that value itself,
    // at position 0.
    return static_cast<double>(values.size() - 1);
}

// Looks at each square of four neighbouring cell centres on its own and adds no, one or two
// segments for it. Neighbouring squares compute the crossing on their common edge from the same
// two rates, so their segments meet there, but the result is an unordered list, not a joined path.
std::vector<std::array<QPointF, 2>> contour_segments(const sweep::Map& map, double level) {
    std::vector<std::array<QPointF, 2>> segments;
    const std::size_t nx = columns(map);
    const std::size_t ny = rows(map);
    // A rate equal to the level counts as reached, so the contour encloses cells that exactly meet
    // the target.
    const auto above = [level](double v) { return v >= level; };
    for (std::size_t j = 0; j + 1 < ny; ++j) {
        for (std::size_t i = 0; i + 1 < nx; ++i) {
            const auto& bl = cell(map, i, j);
            const auto& br = cell(map, i + 1, j);
            const auto& tr = cell(map, i + 1, j + 1);
            const auto& tl = cell(map, i, j + 1);
            // All four corners are needed to place a crossing, so one empty cell drops the up to
            // four squares around it.
            if (!bl || !br || !tr || !tl) {
                continue;
            }
            const double a = bl->success_rate, b = br->success_rate;
            const double c = tr->success_rate, d = tl->success_rate;
            const double x = static_cast<double>(i);
            const double y = static_cast<double>(j);
            // Crossings of the bottom, right, top and left edges, where the edge has one.
            std::array<std::optional<QPointF>, 4> edge;
            // Corners run a bottom left, b bottom right, c top right, d top left. With a = d = 70,
            // b = c = 90 and level 80, the bottom and top edges are crossed halfway, giving an
            // upright segment at x + 0.5.
            if (above(a) != above(b)) {
                edge[0] = QPointF(x + crossing(a, b, level), y);
            }
            if (above(b) != above(c)) {
                edge[1] = QPointF(x + 1.0, y + crossing(b, c, level));
            }
            // Measured from d to c, because x grows from the top left corner to the top right one.
            if (above(d) != above(c)) {
                edge[2] = QPointF(x + crossing(d, c, level), y + 1.0);
            }
            if (above(a) != above(d)) {
                edge[3] = QPointF(x, y + crossing(a, d, level));
            }
            std::vector<QPointF> points;
            for (const auto& p : edge) {
                if (p) {
                    points.push_back(*p);
                }
            }
            // Going once round the square, the side of the level changes an even number of times,
            // so there are zero, two or four points. Two points make one segment, and none means
            // the square lies wholly on one side.
            if (points.size() == 2) {
                segments.push_back({points[0], points[1]});
            } else if (points.size() == 4) {
                // A saddle: the centre decides which opposite corners the region joins.
                const bool centre_above = above(0.25 * (a + b + c + d));
                // Here a and c are on one side and b and d on the other. If the mean sides with a,
                // the a-c region runs through the centre and the segments cut off b and d;
                // otherwise they cut off a and c. With a = c = 90, b = d = 60 and level 80 the
                // mean is 75, so a and c are cut off.
                if (centre_above == above(a)) {
                    segments.push_back({*edge[0], *edge[1]});
                    segments.push_back({*edge[2], *edge[3]});
                } else {
                    segments.push_back({*edge[0], *edge[3]});
                    segments.push_back({*edge[1], *edge[2]});
                }
            }
        }
    }
    return segments;
}

std::optional<std::size_t> cell_at(const sweep::Map& map, double x, double y) {
    const double i = std::round(x);
    const double j = std::round(y);
    // Tested while still floating point, since converting a negative, infinite or too large number
    // to an unsigned index is undefined.
    if (!std::isfinite(i) || !std::isfinite(j) || i < 0 || j < 0 ||
        i >= static_cast<double>(columns(map)) || j >= static_cast<double>(rows(map))) {
        return std::nullopt;
    }
    // The same row-by-row layout as in cell, so the index fits map.cells and can be passed on to
    // cell_text.
    const std::size_t k = static_cast<std::size_t>(j) * columns(map) + static_cast<std::size_t>(i);
    if (!map.cells[k]) {
        return std::nullopt;
    }
    return k;
}

// k must name a filled cell, as cell_at returns it; the optional is dereferenced without a check.
QString cell_text(const sweep::Map& map, std::size_t k) {
    const sweep::Cell& c = *map.cells[k];
    QString text = QStringLiteral("%1 %2")
                       .arg(QString::fromUtf8(sweep::param_label(map.x.param).data()))
                       .arg(value_text(map.x.param, c.x));
    if (map.y && c.y) {
        text += QStringLiteral(", %1 %2")
                    .arg(QString::fromUtf8(sweep::param_label(map.y->param).data()))
                    .arg(value_text(map.y->param, *c.y));
    }
    text += QStringLiteral(": success %1 %, median final %2, 10th percentile final %3, median "
                           "lowest %4")
                .arg(c.success_rate, 0, 'f', 1)
                .arg(chartStyle::signed_dollars(c.median_final_total_assets))
                .arg(chartStyle::signed_dollars(c.p10_final_total_assets))
                .arg(chartStyle::signed_dollars(c.median_lowest_total_assets));
    return text;
}

// Leaves the axis rect as the only element this drawing code keeps in the layout, the state draw
// builds on. The legend is taken out, not deleted, and stays outside any layout until draw puts it
// back.
void clear(QCustomPlot* plot) {
    plot->clearPlottables();
    plot->clearItems();
    plot->legend->clearItems();
    // The legend sits in a row of its own under the plot, where it covers no cell.
    if (plot->legend->layout() == plot->plotLayout()) {
        // take releases an element without deleting it, while remove would destroy the legend,
        // which the plot goes on using. After an earlier draw the legend is in the plot layout; on
        // a fresh plot it is still in the axis rect's inset, which the other branch covers.
        plot->plotLayout()->take(plot->legend);
    } else if (plot->legend->layout() != nullptr) {
        plot->legend->layout()->take(plot->legend);
    }
    // Grid slots can be empty, in which case the cast yields null and the slot is passed over. The
    // colour scale and the title are found by type, so no pointers to them need to be kept between
    // drawings.
    for (int k = plot->plotLayout()->elementCount() - 1; k >= 0; --k) {
        if (qobject_cast<QCPColorScale*>(plot->plotLayout()->elementAt(k)) != nullptr ||
            qobject_cast<QCPTextElement*>(plot->plotLayout()->elementAt(k)) != nullptr) {
            plot->plotLayout()->remove(plot->plotLayout()->elementAt(k));
        }
    }
    // Drops the rows and columns emptied above; without this, repeated drawing would pile up blank
    // rows around the chart.
    plot->plotLayout()->simplify();
    plot->xAxis->setLabel(QString());
    plot->yAxis->setLabel(QString());
}

void draw(QCustomPlot* plot, const sweep::Map& map, double target_rate,
          std::optional<PlanMark> plan, const QString& market) {
    clear(plot);
    if (map.y) {
        draw_heatmap(plot, map, target_rate, plan);
    } else {
        draw_success_line(plot, map, target_rate, plan);
    }
    const QFont font = chartStyle::chart_font(10);
    // An empty legend would still take up its row's padding, so it is shown only with entries.
    plot->legend->setVisible(plot->legend->itemCount() > 0);
    plot->legend->setFont(font);
    plot->legend->setBorderPen(Qt::NoPen);
    plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
    // The legend goes below the current last row, and the tiny stretch factor keeps that row near
    // its minimum height, leaving the space to the chart.
    plot->plotLayout()->addElement(plot->plotLayout()->rowCount(), 0, plot->legend);
    plot->plotLayout()->setRowStretchFactor(plot->plotLayout()->rowCount() - 1, 0.001);

    // Inserted last, because it moves the chart and the legend down by one row, while the steps
    // before count on the chart being in row 0.
    plot->plotLayout()->insertRow(0);
    const QString title =
        map.y ? QStringLiteral("%1 success: %2 × %3")
                    .arg(market, QString::fromUtf8(sweep::param_label(map.x.param).data()),
                         QString::fromUtf8(sweep::param_label(map.y->param).data()))
              : QStringLiteral("%1 success: %2")
                    .arg(market, QString::fromUtf8(sweep::param_label(map.x.param).data()));
    plot->plotLayout()->addElement(
        0, 0,
        new QCPTextElement(plot, map.complete ? title : title + QStringLiteral(" (cancelled)"),
                           chartStyle::chart_font(12, true)));
    plot->replot();
}

} // namespace plotSuccessMap
