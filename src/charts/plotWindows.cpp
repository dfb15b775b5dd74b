/*
 * Charts the outcomes of dated windows and the yearly ledger of one path. draw shows a window as
 * an asset bar above zero if it lasted, or as a bar of missing years below zero if it ran short,
 * using two value axes that share their zero line. window_at, window_text and select work on the
 * same list of windows, from a position to an index, a description or a highlight. draw removes
 * all items, the highlight included, so a selection has to be set again after it. draw_ledger is
 * independent of these and fills two small plots from the ledger's rows.
 */
#include "charts/plotWindows.h"

#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "sim/engines/statsCollector.h"

#include <algorithm>
#include <cmath>

namespace plotWindows {
namespace {

// Object names tell apart the items on the plot: select removes only its own highlight, and the
// label pass touches only failure years.
constexpr const char* kSelectionName = "selected window";
constexpr const char* kYearLabelName = "failure year";
constexpr const char* kLabelHookProperty = "pelmora_year_label_hook";
const QColor kYearColor(0x99, 0x1a, 0x14);

// The pixels a label covers, rotated as it is drawn.
QRectF label_rect(const QCPItemText* label) {
    // The four corner anchors already include the rotation, so their bounding box is the upright
    // area that the turned text takes up on screen.
    QPolygonF corners;
    for (const QCPItemAnchor* anchor :
         {label->topLeft, label->topRight, label->bottomLeft, label->bottomRight}) {
        corners << anchor->pixelPosition();
    }
    return corners.boundingRect();
}

// Shows as many failure years as fit side by side at the plot's present size, in the order
// they were added (the worst windows first): a label that would touch a shown one, or be cut by
// the plotting area's edge even inside its bar, is hidden.
void place_year_labels(QCustomPlot* plot) {
    // Works in pixels, so the outcome holds only for the present size. Each pass starts with an
    // empty list and decides about each year label anew, so a label hidden in a narrow plot can
    // return when the plot grows.
    const QRectF area(plot->axisRect()->rect());
    std::vector<QRectF> shown;
    for (int k = 0; k < plot->itemCount(); ++k) {
        auto* label = qobject_cast<QCPItemText*>(plot->item(k));
        if (label == nullptr || label->objectName() != QLatin1String(kYearLabelName)) {
            continue;
        }
        // Under the bar's end; inside the bar, reading up from its end, where the plotting area
        // ends too soon below it.
        label->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setColor(kYearColor);
        // One extra pixel on each side keeps a gap between neighbouring labels and to the edge of
        // the area.
        QRectF rect = label_rect(label).adjusted(-1, -1, 1, 1);
        if (!area.contains(rect)) {
            label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setColor(Qt::white);
            rect = label_rect(label).adjusted(-1, -1, 1, 1);
        }
        // Only labels already shown can block this one. A hidden label takes no space, so a later
        // one may use it.
        const bool free = area.contains(rect) &&
                          std::none_of(shown.begin(), shown.end(),
                                       [&](const QRectF& other) { return other.intersects(rect); });
        label->setVisible(free);
        if (free) {
            shown.push_back(rect);
        }
    }
}

// A round step (1, 2 or 5 times a power of ten) giving at most six ticks up to `top`.
double nice_step(double top) {
    // A top of 1,000,000 gives 166,667 per step, so the magnitude is 100,000; factor 1 would need
    // 10 steps, factor 2 needs 5, and the result is 200,000. top must be above zero for the
    // logarithm, which draw ensures by starting it at 1.
    const double magnitude = std::pow(10.0, std::floor(std::log10(top / 6.0)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (top / (factor * magnitude) <= 6.0) {
            return factor * magnitude;
        }
    }
    return 10.0 * magnitude;
}

} // namespace

// Claims half a year on both sides of a start year, so the gaps between the bars respond as well:
// 1999.6 finds the window starting in 2000. Exactly halfway between two years, the one earlier in
// the list wins. The start years must be set.
std::optional<std::size_t> window_at(const std::vector<DatedOutcome>& windows, double x) {
    for (std::size_t k = 0; k < windows.size(); ++k) {
        if (std::abs(x - static_cast<double>(*windows[k].window_start_year)) <= 0.5) {
            return k;
        }
    }
    return std::nullopt;
}

// Builds the text piece by piece, filling the placeholders of a piece before it is appended. A
// failed window must carry both its shortfall offset and its shortfall year; taxes are optional
// and left out when unknown.
QString window_text(const DatedOutcome& w) {
    QString text = QStringLiteral("%1–%2: ").arg(*w.window_start_year).arg(*w.window_end_year);
    if (w.outcome.failed) {
        text += QStringLiteral("ran short in year %1 (%2)")
                    .arg(*w.outcome.first_shortfall_offset)
                    .arg(*w.first_shortfall_year);
    } else {
        text += QStringLiteral("lasted");
    }
    text += QStringLiteral("; lowest %1 in %2; at the end %3")
                .arg(chartStyle::signed_dollars(w.outcome.lowest_total_assets))
                .arg(w.lowest_total_assets_year)
                .arg(chartStyle::signed_dollars(w.outcome.final_total_assets));
    if (w.total_taxes) {
        text += QStringLiteral("; taxes %1").arg(chartStyle::signed_dollars(*w.total_taxes));
    }
    return text;
}

void draw(QCustomPlot* plot, const std::vector<DatedOutcome>& windows, int years,
          const QString& value_type) {
    // Removing the plottables also removes their legend entries. Axes, legend and layout stay, so
    // the function can run again on the same plot.
    plot->clearPlottables();
    plot->clearItems();
    const QFont font = chartStyle::chart_font(9);
    QVector<double> lasted_x, lasted_y, short_x, short_y, finals;
    // Starting at 1 keeps the axis range and the tick step valid when no window lasted or the list
    // is empty.
    double top = 1.0;
    for (const DatedOutcome& w : windows) {
        const auto x = static_cast<double>(*w.window_start_year);
        if (w.outcome.failed) {
            short_x << x;
            // The bar length is the number of years missing at the end: a horizon of 30 with a
            // shortfall at offset 22 gives 8.
            short_y << static_cast<double>(years - *w.outcome.first_shortfall_offset);
        } else {
            lasted_x << x;
            lasted_y << w.outcome.final_total_assets;
            top = std::max(top, w.outcome.final_total_assets);
        }
        // Collected for lasting and failed windows alike, since the median line covers both
        // groups.
        finals << w.outcome.final_total_assets;
    }
    // The dollar axis above zero and the years-short axis below it share the zero line: the
    // right axis spans as many years below zero as the left spans dollars above it, in the same
    // proportion.
    const double depth = 0.45; // of the height above zero
    // Below zero the left axis has 0.45 times its height above zero, and so has the right: for 30
    // years it runs from -30 to 66.7. Both put zero 0.45 / 1.45, or about 31 %, up from the
    // bottom. Changing one range without the other would separate the two zero lines.
    plot->yAxis->setRange(-depth * top * 1.08, top * 1.08);
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setRange(-static_cast<double>(years), static_cast<double>(years) / depth);
    plot->yAxis2->setRangeReversed(false);

    auto* lasted = new QCPBars(plot->xAxis, plot->yAxis);
    lasted->setName(QStringLiteral("Lasted: total assets at the end"));
    lasted->setData(lasted_x, lasted_y);
    lasted->setBrush(QColor(0x46, 0x82, 0xb4));
    lasted->setPen(Qt::NoPen);
    lasted->setWidth(0.8);
    auto* short_bars = new QCPBars(plot->xAxis, plot->yAxis2);
    short_bars->setName(QStringLiteral("Ran short: years short of the horizon"));
    QVector<double> hanging;
    // Negated so that the bars hang below the shared zero line.
    for (const double v : short_y) {
        hanging << -v;
    }
    short_bars->setData(short_x, hanging);
    short_bars->setBrush(QColor(0xd7, 0x30, 0x27));
    short_bars->setPen(Qt::NoPen);
    short_bars->setWidth(0.8);
    // Failure years under the bars' ends, the worst windows first: thinned at every layout.
    std::vector<const DatedOutcome*> failed;
    for (const DatedOutcome& w : windows) {
        if (w.outcome.failed) {
            failed.push_back(&w);
        }
    }
    // The smallest offset means the earliest shortfall and the longest bar. This order becomes the
    // order of the items on the plot, which place_year_labels uses as priority; the stable sort
    // keeps windows with equal offsets in list order.
    std::stable_sort(
        failed.begin(), failed.end(), [](const DatedOutcome* a, const DatedOutcome* b) {
            return *a->outcome.first_shortfall_offset < *b->outcome.first_shortfall_offset;
        });
    for (const DatedOutcome* w : failed) {
        auto* label = new QCPItemText(plot);
        label->setObjectName(QLatin1String(kYearLabelName));
        label->position->setAxes(plot->xAxis, plot->yAxis2);
        // Anchors the label at the bar's end, on the years axis and not the dollar axis. The
        // alignment and colour set here are only a start, as place_year_labels chooses them again.
        label->position->setCoords(
            static_cast<double>(*w->window_start_year),
            -static_cast<double>(years - *w->outcome.first_shortfall_offset));
        label->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setRotation(-90);
        label->setPadding(QMargins(2, 0, 2, 0));
        label->setText(QString::number(*w->first_shortfall_year));
        label->setFont(font);
        label->setColor(kYearColor);
        label->setClipToAxisRect(true);
    }
    // The property stays on the plot between drawings, so the callback is registered once. It
    // looks the labels up by name on each run and therefore also handles those of later drawings.
    if (!plot->property(kLabelHookProperty).toBool()) {
        plot->setProperty(kLabelHookProperty, true);
        chartCanvas::at_every_layout(plot, [plot] { place_year_labels(plot); });
    }

    // The statistics work on a matrix of paths by years, so the windows are passed as paths with a
    // single year, and the median of that one column is read back.
    YearlyMatrix final_column(static_cast<std::size_t>(finals.size()), 1);
    for (qsizetype k = 0; k < finals.size(); ++k) {
        final_column(static_cast<std::size_t>(k), 0) = finals[k];
    }
    // An empty list skips the statistics, which would have no values to work on.
    const double median =
        finals.isEmpty() ? 0.0
                         : statsCollector::compute_portfolio_statistics(final_column).median()[0];
    auto* median_line = plot->addGraph(plot->xAxis, plot->yAxis);
    median_line->setName(QStringLiteral("Median total assets at the end: %1")
                             .arg(chartStyle::signed_dollars(std::max(0.0, median))));
    median_line->setPen(QPen(Qt::black, 1.5, Qt::DashLine));
    // Taking the ends from the first and last entry requires the windows to be in order of start
    // year. The extra year on each side leaves room for the outer bars.
    const double left = windows.empty() ? 0.0 : *windows.front().window_start_year - 1.0;
    const double right = windows.empty() ? 1.0 : *windows.back().window_start_year + 1.0;
    median_line->setData({left, right}, {median, median});

    plot->xAxis->setRange(left, right);
    plot->xAxis->setLabel(QStringLiteral("First year of the window"));
    plot->yAxis->setLabel(QStringLiteral("Total assets at the end (%1 $)").arg(value_type));
    plot->yAxis2->setLabel(QStringLiteral("Years short of the horizon"));
    auto dollars = QSharedPointer<QCPAxisTickerText>::create();
    auto years_short = QSharedPointer<QCPAxisTickerText>::create();
    const double step = nice_step(top);
    // Dollar ticks begin at zero, because the part of the plot below it belongs to the years axis.
    for (double v = 0.0; v <= top * 1.08; v += step) {
        dollars->addTick(v, chartStyle::signed_dollars(v));
    }
    // The position is negative but the label is not, so the axis reads 5, 10, 15 downward from
    // zero.
    for (int y = 5; y <= years; y += 5) {
        years_short->addTick(-static_cast<double>(y), QString::number(y));
    }
    plot->yAxis->setTicker(dollars);
    plot->yAxis2->setTicker(years_short);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->yAxis2}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
    plot->xAxis->grid()->setVisible(false);

    // The legend in a row of its own above the plotting area, where it covers no bar.
    plot->legend->setVisible(true);
    plot->legend->setFont(font);
    plot->legend->setBorderPen(Qt::NoPen);
    plot->legend->setBrush(Qt::NoBrush);
    plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    // take succeeds only while the legend is still in the axis rect's inset, that is, on the first
    // drawing. Later drawings find it in its own row and must not insert another.
    if (plot->axisRect()->insetLayout()->take(plot->legend)) {
        plot->plotLayout()->insertRow(0);
        plot->plotLayout()->addElement(0, 0, plot->legend);
        plot->plotLayout()->setRowStretchFactor(0, 0.001);
        plot->plotLayout()->setRowSpacing(0);
        plot->legend->setMargins(QMargins(4, 4, 4, 0));
        plot->legend->setColumnSpacing(16);
    }
    plot->replot();
}

// Replaces the current highlight. No window, or an index beyond the list, just removes it.
void select(QCustomPlot* plot, const std::vector<DatedOutcome>& windows,
            std::optional<std::size_t> window) {
    // Runs from the back, because removing an item shifts the indices of those after it.
    for (int k = plot->itemCount() - 1; k >= 0; --k) {
        if (plot->item(k)->objectName() == QLatin1String(kSelectionName)) {
            plot->removeItem(k);
        }
    }
    if (window && *window < windows.size()) {
        auto* mark = new QCPItemRect(plot);
        mark->setObjectName(QLatin1String(kSelectionName));
        const auto x = static_cast<double>(*windows[*window].window_start_year);
        // The axes are needed for the x position in years, the axis rect for the y position as a
        // share of its height.
        for (QCPItemPosition* corner : {mark->topLeft, mark->bottomRight}) {
            corner->setAxes(plot->xAxis, plot->yAxis);
            corner->setAxisRect(plot->axisRect());
        }
        // Mixed coordinates: x follows the years while y runs from 0 to 1 of the plotting area, so
        // the highlight covers the full height whatever the dollar range is.
        mark->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
        mark->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        mark->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
        mark->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        mark->topLeft->setCoords(x - 0.5, 0.0);
        mark->bottomRight->setCoords(x + 0.5, 1.0);
        mark->setPen(QPen(QColor(0x33, 0x33, 0x33), 1.0, Qt::DotLine));
        mark->setBrush(QColor(0, 0, 0, 30));
    }
    plot->replot();
}

namespace {

// Tick labels as signed dollars ("$250,000", "-$5,000").
class DollarTicker : public QCPAxisTicker {
protected:
    // Formats from the tick value alone; the axis's own number format and precision have no effect
    // on these labels.
    QString getTickLabel(double tick, const QLocale& /*locale*/, QChar /*format_char*/,
                         int /*precision*/) override {
        return chartStyle::signed_dollars(tick);
    }
};

// A small chart's axes, and its legend in one row under it: calendar years across, dollars up.
void style_small_chart(QCustomPlot* plot, const QString& title) {
    const QFont font = chartStyle::chart_font(8);
    plot->xAxis->setLabel(QString());
    plot->yAxis->setLabel(title);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
    // Ticks fall on multiples of 5 years; where those would be too dense, the strategy widens the
    // step to a whole multiple such as 10 or 15.
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(5.0);
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    plot->xAxis->setTicker(ticker);
    auto dollars = QSharedPointer<DollarTicker>::create();
    // A wish and not a limit: the ticker picks round steps that come close to three ticks.
    dollars->setTickCount(3);
    plot->yAxis->setTicker(dollars);
    plot->legend->setVisible(true);
    plot->legend->setFont(font);
    plot->legend->setBorderPen(Qt::NoPen);
    plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    // A single row means that the legend has not been moved yet, so redrawing skips this block.
    if (plot->plotLayout()->rowCount() == 1) {
        // Moved once from the axis rect's inset into a row of its own under the chart.
        plot->axisRect()->insetLayout()->take(plot->legend);
        plot->plotLayout()->addElement(1, 0, plot->legend);
        plot->plotLayout()->setRowStretchFactor(1, 0.001);
        plot->plotLayout()->setRowSpacing(0);
        plot->legend->setMargins(QMargins(4, 0, 4, 0));
        plot->legend->setRowSpacing(0);
        // Room for one line of text plus 4 pixels, so the legend cannot take height from a small
        // chart.
        plot->legend->setMaximumSize(QWIDGETSIZE_MAX, QFontMetrics(font).height() + 4);
    }
}

QCPGraph* add_line(QCustomPlot* plot, const QString& name, const QPen& pen,
                   const QVector<double>& x, const QVector<double>& y) {
    QCPGraph* graph = plot->addGraph();
    graph->setName(name);
    graph->setPen(pen);
    // The last argument declares the keys sorted, which skips sorting; x must therefore ascend,
    // and with it the calendar years of the ledger's rows.
    graph->setData(x, y, true);
    return graph;
}

} // namespace

void draw_ledger(QCustomPlot* assets, QCustomPlot* cash_flow, const PathLedger& ledger) {
    for (QCustomPlot* plot : {assets, cash_flow}) {
        plot->clearPlottables();
        plot->clearItems();
    }
    // The code below reads the first row, so an empty ledger ends here, with both plots already
    // cleared and repainted blank.
    if (ledger.rows.empty()) {
        assets->replot();
        cash_flow->replot();
        return;
    }
    // The asset lines get an opening point one year before the first row, holding its starting
    // assets: a ledger from 2026 starts at 2025. They thus have one point more than the cash-flow
    // lines. Both lines open at the same amount, as no price change has been applied yet.
    QVector<double> years{static_cast<double>(ledger.rows.front().calendar_year - 1)};
    QVector<double> nominal{ledger.rows.front().total_assets_start};
    QVector<double> real{ledger.rows.front().total_assets_start};
    QVector<double> flow_years, income, expenses, taxes, withdrawals;
    for (const LedgerRow& r : ledger.rows) {
        const auto year = static_cast<double>(r.calendar_year);
        years << year;
        nominal << r.total_assets_end;
        // Dividing by the price index gives start-year dollars: 120,000 at an index of 1.2 is
        // 100,000.
        real << r.total_assets_end / r.price_index;
        double total_income = 0.0;
        // The chart shows one income line, so the classes are added up for the year.
        for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
            total_income += r.income[k];
        }
        flow_years << year;
        income << total_income;
        expenses << r.expenses;
        taxes << r.taxes;
        withdrawals << r.withdrawals;
    }
    const auto first = years.front();
    const auto last = years.back();

    style_small_chart(assets, QStringLiteral("Total assets"));
    add_line(assets, QStringLiteral("Nominal"), QPen(QColor(0x46, 0x82, 0xb4), 2.0), years,
             nominal);
    add_line(assets, QStringLiteral("Start-year dollars"),
             QPen(QColor(0x46, 0x82, 0xb4), 1.5, Qt::DashLine), years, real);
    // A straight-line item runs on beyond its two points, so they only fix its height at zero.
    auto* zero = new QCPItemStraightLine(assets);
    zero->point1->setCoords(first, 0.0);
    zero->point2->setCoords(last, 0.0);
    zero->setPen(QPen(QColor(0x99, 0x99, 0x99), 1.0));
    assets->xAxis->setRange(first, last);
    // The order matters: fit to the data, extend down to zero if the data stay above it, then
    // widen by 8 % about the centre. A range of 0 to 1,000,000 becomes -40,000 to 1,040,000, which
    // keeps the zero line off the border.
    assets->yAxis->rescale();
    assets->yAxis->setRangeLower(std::min(0.0, assets->yAxis->range().lower));
    assets->yAxis->scaleRange(1.08);
    assets->replot();

    style_small_chart(cash_flow, QStringLiteral("Per year (nominal)"));
    add_line(cash_flow, QStringLiteral("Income"), QPen(QColor(0x2c, 0xa0, 0x2c), 1.8), flow_years,
             income);
    add_line(cash_flow, QStringLiteral("Expenses"), QPen(QColor(0x33, 0x33, 0x33), 1.8), flow_years,
             expenses);
    add_line(cash_flow, QStringLiteral("Taxes"), QPen(QColor(0xd7, 0x30, 0x27), 1.5), flow_years,
             taxes);
    add_line(cash_flow, QStringLiteral("Withdrawals"),
             QPen(QColor(0xff, 0x7f, 0x0e), 1.5, Qt::DashLine), flow_years, withdrawals);
    // Starts at the first ledger year, not at the opening point of the asset chart, with half a
    // year of room on both sides.
    cash_flow->xAxis->setRange(flow_years.front() - 0.5, last + 0.5);
    cash_flow->yAxis->rescale();
    cash_flow->yAxis->setRangeLower(0.0);
    // Adds 10 % of headroom above the highest line; the extra 1 keeps the range from collapsing
    // when the upper end is zero.
    cash_flow->yAxis->setRangeUpper(cash_flow->yAxis->range().upper * 1.1 + 1.0);
    cash_flow->replot();
}

} // namespace plotWindows
