/*
 * Draws one path's yearly cash flow into a QCustomPlot, with year offsets on the x axis and money
 * on the y axis. draw_yearly_income clears the plot, then adds the income bars, the start labels,
 * the expense segments and the net-profit line as the configuration asks. The helpers that build
 * bars and lines hand back plottables, and from these the legend is assembled near the end.
 * Titles, ranges and annotation blocks follow once the data is in the plot. plot_yearly_income
 * wraps the same drawing in a new window, sizing the canvas before it draws.
 */
#include "charts/plotYearlyIncome.h"

#include "charts/chartAnnotations.h"
#include "charts/chartArrangement.h"
#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "charts/chartWindow.h"
#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"

#include <QFontMetrics>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <qcustomplot.h>
#include <string_view>

namespace {

using chartStyle::named_color;

// Staying below 0.5 keeps neighbouring years apart: year 3 spans 2.65 to 3.35 and year 4 starts at
// 3.65, leaving a gap of 0.3.
constexpr double SEGMENT_HALF_WIDTH = 0.35;
// Room between two start labels standing one above the other.
constexpr double LABEL_GAP_PIXELS = 2.0;

// Looks the class up by the text of its key and returns a reference into `breakdown`, so the
// result is valid only as long as `breakdown` is. The layer and arrow tables in the header must
// use keys found in IncomeByClass::keys.
const std::vector<double>& income_class(const IncomeClassSeries& breakdown, std::string_view key) {
    for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
        if (key == IncomeByClass::keys[k]) {
            return breakdown[k];
        }
    }
    // An unknown key throws instead of yielding an empty series, so a misspelt table entry can't
    // pass as a source that pays nothing.
    throw std::out_of_range(std::string(key));
}

QCPBars* add_bars(QCustomPlot* ax, const std::vector<double>& values, std::size_t count,
                  const QColor& color, const QString& label, const QString& series) {
    const QVector<double> heights = chartCanvas::head(values, count);
    // The x positions are counted from the heights that were kept, not from `count`, so both
    // vectors have the same length even when the series is shorter than the horizon.
    return chartCanvas::add_bars(ax, chartCanvas::offsets(static_cast<std::size_t>(heights.size())),
                                 heights, color, label, series);
}

// Returns the bars from the bottom of the stack upwards; the caller puts them into the legend in
// that order. The "sub_categories" mode draws one bar set per class and does not use `net_income`;
// any other mode draws the total, split into a spendable and a reinvested part.
std::vector<QCPAbstractPlottable*> draw_income_bars(QCustomPlot* ax, std::size_t count,
                                                    const std::vector<double>& net_income,
                                                    const IncomeClassSeries& breakdown,
                                                    const Simulation& sim_config) {
    std::vector<QCPAbstractPlottable*> drawn;
    if (sim_config.subplot_mode == "sub_categories") {
        QCPBars* below = nullptr;
        for (const IncomeLayer& layer : INCOME_LAYERS) {
            QCPBars* bars =
                add_bars(ax, income_class(breakdown, layer.key), count, named_color(layer.color),
                         QString::fromLatin1(layer.label), QString::fromLatin1(layer.key));
            // Each layer is stacked on the one drawn just before it, so the order of INCOME_LAYERS
            // is the order of the stack. The first layer has nothing below it and stands on the
            // axis.
            if (below != nullptr) {
                bars->moveAbove(below);
            }
            below = bars;
            drawn.push_back(bars);
        }
        return drawn;
    }
    // The interest and dividends of the after-tax holdings are income of the year but stay
    // invested: the bar is what the household had to spend, the reinvested part stands on it.
    const std::vector<double>& withdrawal = income_class(breakdown, "withdrawal");
    const std::vector<double>& bond_interest = income_class(breakdown, "bond_interest");
    const std::vector<double>& cash_interest = income_class(breakdown, "cash_interest");
    const std::vector<double>& dividends = income_class(breakdown, "qualified_dividends");
    // Limits the loop to years that have both a net income and a withdrawal. The three reinvested
    // series are indexed over the same range and must be at least this long.
    const std::size_t size = std::min(net_income.size(), withdrawal.size());
    std::vector<double> heights(size);
    std::vector<double> reinvested(size);
    bool any_reinvested = false;
    for (std::size_t t = 0; t < size; ++t) {
        reinvested[t] = bond_interest[t] + cash_interest[t] + dividends[t];
        // Reinvested income is taken out and withdrawals are added. With a net income of 100, of
        // which 10 is reinvested, and a withdrawal of 30, the lower bar is 120 and the upper one
        // 10, so the stack ends at 130.
        heights[t] = net_income[t] - reinvested[t] + withdrawal[t];
        any_reinvested = any_reinvested || reinvested[t] > 0.0;
    }
    QCPBars* spendable = add_bars(ax, heights, count, named_color("skyblue"),
                                  QStringLiteral("Net Income"), QStringLiteral("Net Income"));
    drawn.push_back(spendable);
    // Without a positive reinvested amount in some year the second bar set is not created, which
    // also keeps its entry out of the legend.
    if (any_reinvested) {
        QCPBars* kept = add_bars(ax, reinvested, count, named_color("lightsteelblue"),
                                 QStringLiteral("Reinvested Interest & Dividends"),
                                 QStringLiteral("Reinvested Interest & Dividends"));
        kept->moveAbove(spendable);
        drawn.push_back(kept);
    }
    return drawn;
}

// A start label with its arrow, the point it marks and its size in pixels.
struct StartLabel {
    // These are guarded pointers because the stacking function keeps copies of them and may run
    // after the plot has deleted the items; they then read as null and the item is skipped.
    QPointer<QCPItemLine> arrow;
    QPointer<QCPItemText> label;
    double year;
    double value;
    QSizeF size;
};

// Stacks the start labels for the current layout: each wants its lower edge `lift` pixels
// above its point and is raised above the labels it would overlap; the arrow reaches from the
// label's lower edge down to the point. Of the labels of one year only the lowest keeps its
// arrow: the others would cross it, and they read as a list over that year's arrow. Returns the
// labels' rectangles in plot-area fractions.
std::vector<chartPlacement::Rect>
stack_start_labels(const QCustomPlot& ax, const std::vector<StartLabel>& labels, double lift) {
    // The stacking works in pixels measured from the left and lower edges of the plotting area,
    // with heights growing upwards.
    const QRectF area(ax.axisRect()->rect());
    std::vector<chartPlacement::Label> wanted;
    std::vector<double> heights; // of each point above the area's lower edge
    for (const StartLabel& start : labels) {
        const double x = ax.xAxis->coordToPixel(start.year) - area.left();
        // Pixel rows grow downwards, so the point's row is subtracted from the area's lower edge.
        // With the top at 20, a height of 300 and the point at row 120, the point is 200 pixels
        // up.
        const double up = area.top() + area.height() - ax.yAxis->coordToPixel(start.value);
        heights.push_back(up);
        wanted.push_back({x, up + lift, start.size.width(), start.size.height()});
    }
    const std::vector<double> bottoms = chartPlacement::stack_labels(wanted, LABEL_GAP_PIXELS);
    std::vector<chartPlacement::Rect> rects;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Item offsets count downwards from the marked point, hence the minus sign. A point 200 up
        // whose label was raised to 230 gives -30, which is 30 pixels above the point.
        const double above = -(bottoms[i] - heights[i]);
        if (QCPItemLine* arrow = labels[i].arrow.data()) {
            arrow->start->setCoords(0.0, above);
            bool lowest_of_its_year = true;
            for (std::size_t j = 0; j < labels.size(); ++j) {
                // Years are whole offsets stored as doubles, so comparing them exactly is sound.
                // The strict comparison means a label never rules itself out when j equals i.
                lowest_of_its_year = lowest_of_its_year &&
                                     !(labels[j].year == labels[i].year && bottoms[j] < bottoms[i]);
            }
            arrow->setVisible(lowest_of_its_year);
        }
        if (QCPItemText* label = labels[i].label.data()) {
            label->position->setCoords(0.0, above);
        }
        const chartPlacement::Label& l = wanted[i];
        // The label's x is its centre, so half the width goes to either side. Dividing by the
        // area's size turns the pixels into fractions, with the vertical ones counted from the
        // lower edge.
        rects.push_back({(l.x - l.width / 2.0) / area.width(), bottoms[i] / area.height(),
                         (l.x + l.width / 2.0) / area.width(),
                         (bottoms[i] + l.height) / area.height()});
    }
    return rects;
}

// "Start <label>" 10 points above the first year the source pays, with an arrow down to it;
// labels that would overlap stand one above the other.
void draw_start_arrows(QCustomPlot* ax, std::size_t count, const IncomeClassSeries& breakdown) {
    const QFont font = chartStyle::chart_font(9.0);
    const QFontMetrics metrics(font);
    const double baseline_offset = chartStyle::points_to_pixels(10.0);
    // The text's lower edge lies one descent below its baseline. Taking the descent off puts the
    // baseline, not the edge, 10 points above the point: an offset of 13 pixels with a descent of
    // 3 gives a lift of 10.
    const double lift = baseline_offset - metrics.descent();
    const Qt::Alignment alignment = Qt::AlignBottom | Qt::AlignHCenter;
    std::vector<StartLabel> labels;
    for (const StartArrowSource& source : START_ARROW_SOURCES) {
        const std::vector<double>& series = income_class(breakdown, source.key);
        const std::size_t m = std::min(count, series.size());
        // The search stops at the end of the drawn years, so a source that first pays after the
        // horizon gets no label, just like one that never pays.
        const auto first = std::find_if(series.begin(), series.begin() + static_cast<long>(m),
                                        [](double v) { return v > 0.0; });
        if (first == series.begin() + static_cast<long>(m)) {
            continue;
        }
        const double offset = static_cast<double>(first - series.begin());

        // The plot takes ownership of an item constructed on it, so neither the arrow nor the
        // label is deleted here.
        auto* arrow = new QCPItemLine(ax);
        arrow->setLayer(QString::fromLatin1(chartCanvas::LAYER_MARKERS));
        arrow->setSelectable(false);
        arrow->setPen(chartStyle::line_pen(Qt::black, 1.0));
        arrow->setHead(QCPLineEnding(QCPLineEnding::esLineArrow, 7, 6));
        arrow->end->setCoords(offset, *first);
        // Once anchored to another position, the coordinates are pixel offsets from it instead of
        // plot coordinates. The anchor therefore has to be set before the offset; the label below
        // follows the same order.
        arrow->start->setParentAnchor(arrow->end);
        arrow->start->setCoords(0.0, -lift);

        const QString text = QStringLiteral("Start %1").arg(QString::fromLatin1(source.label));
        auto* label = new QCPItemText(ax);
        label->setLayer(QString::fromLatin1(chartCanvas::LAYER_MARKERS));
        label->setSelectable(false);
        label->setFont(font);
        label->setColor(Qt::black);
        // Empty margins make the item's box match the text, so the size measured below is the size
        // that gets stacked.
        label->setPadding(QMargins());
        label->setPositionAlignment(alignment);
        label->setText(text);
        label->position->setParentAnchor(arrow->end);
        label->position->setCoords(0.0, -lift);
        const QSize size =
            metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip | static_cast<int>(alignment), text)
                .size();
        labels.push_back({arrow, label, offset, *first, QSizeF(size)});
    }
    if (!labels.empty()) {
        // The offsets set above are only a first guess. The labels are captured by value because
        // the local vector is gone when the callback runs for a later layout.
        chartArrangement::add_fixed(
            ax, [ax, labels, lift] { return stack_start_labels(*ax, labels, lift); });
    }
}

// One black segment of width 0.7 around each year with an expense, drawn as one line broken
// between the years, so that the legend holds one "Household Expenses" entry.
QCPGraph* draw_expense_segments(QCustomPlot* ax, std::size_t count,
                                const std::vector<double>& expenses) {
    QVector<double> x;
    QVector<double> y;
    const std::size_t m = std::min(count, expenses.size());
    for (std::size_t t = 0; t < m; ++t) {
        if (expenses[t] > 0.0) {
            const double year = static_cast<double>(t);
            // The third point carries a NaN value, at which QCustomPlot breaks the line. Its x
            // lies between this segment's end and the next one's start, as in 3.35, 3.5, 3.65, so
            // the keys stay in ascending order.
            x << year - SEGMENT_HALF_WIDTH << year + SEGMENT_HALF_WIDTH << year + 0.5;
            y << expenses[t] << expenses[t] << std::numeric_limits<double>::quiet_NaN();
        }
    }
    // Null tells the caller that no year has an expense, so that nothing is added to the legend.
    if (x.isEmpty()) {
        return nullptr;
    }
    QCPGraph* graph = chartCanvas::add_line(ax, x, y, chartStyle::line_pen(Qt::black, 2.0),
                                            QStringLiteral("Household Expenses"));
    graph->setName(QStringLiteral("Household Expenses"));
    return graph;
}

// Zero counts as positive and is drawn in blue.
QColor sign_color(double value) {
    return named_color(value >= 0.0 ? "blue" : "red");
}

void net_profit_piece(QCustomPlot* ax, const QVector<double>& x, const QVector<double>& y,
                      const QColor& color) {
    chartCanvas::add_line(ax, x, y, chartStyle::line_pen(color, 2.0), QStringLiteral("Net Profit"));
}

// The net profit from offset 1 on, split into runs of one sign; each run takes the colour of
// its first value, and each strict sign change is bridged through its zero crossing.
std::vector<QCPAbstractPlottable*> _plot_net_profit_overlay(QCustomPlot* ax, int years_to_simulate,
                                                            const std::vector<double>& net_profit) {
    // The last drawable offset is bounded by the horizon and by the data. An empty series gives
    // -1, so no line is drawn, though the two legend samples are still returned.
    const int last = std::min(years_to_simulate, static_cast<int>(net_profit.size()) - 1);
    const auto y = [&](int k) { return net_profit[static_cast<std::size_t>(k)]; };
    const auto run = [&](int from, int to) {
        QVector<double> xs;
        QVector<double> ys;
        for (int k = from; k <= to; ++k) {
            xs << k;
            ys << y(k);
        }
        net_profit_piece(ax, xs, ys, sign_color(y(from)));
    };
    if (last >= 1) {
        int run_start = 1;
        for (int k = 2; k <= last; ++k) {
            // The product is negative only when the two values have opposite signs. Next to a zero
            // it is zero, and the run simply goes on.
            if (y(k - 1) * y(k) < 0.0) {
                run(run_start, k - 1);
                // Linear interpolation finds where the line meets zero. With 30 in year 2 and -10
                // in year 3 this is 2 - 30 / (-40) = 2.75, so blue runs from 2 to 2.75 and red
                // from there to 3.
                const double crossing = (k - 1) - y(k - 1) / (y(k) - y(k - 1));
                net_profit_piece(ax, {double(k - 1), crossing}, {y(k - 1), 0.0},
                                 sign_color(y(run_start)));
                net_profit_piece(ax, {crossing, double(k)}, {0.0, y(k)}, sign_color(y(k)));
                run_start = k;
            }
        }
        // The loop closes a run only at a sign change, so the final run, or the sole one, is drawn
        // here.
        run(run_start, last);
    }
    // The line may consist of many pieces, so they are not returned. Two samples stand for them in
    // the legend, one per colour, whichever signs occur.
    return {chartCanvas::add_legend_line(ax, chartStyle::line_pen(named_color("blue"), 2.0),
                                         QStringLiteral("Net Profit (Positive)")),
            chartCanvas::add_legend_line(ax, chartStyle::line_pen(named_color("red"), 2.0),
                                         QStringLiteral("Net Profit (Negative)"))};
}

} // namespace

void draw_yearly_income(QCustomPlot* ax, int years_to_simulate,
                        const std::vector<double>& net_profit,
                        const std::vector<double>& net_income, const IncomeClassSeries& breakdown,
                        const std::vector<double>& /*taxes*/, const std::vector<double>& expenses,
                        const Person& husband, const Person* wife, const Simulation& sim_config) {
    chartCanvas::clear_chart(ax);
    const int n = years_to_simulate;
    // Offsets 0 to n are both included, so 30 years give 31 positions. The lower bound keeps a
    // negative horizon from wrapping to a huge unsigned count.
    const std::size_t count = static_cast<std::size_t>(std::max(n + 1, 0));
    chartCanvas::set_year_ticks(ax, chartStyle::year_ticks(n, false));

    const std::vector<QCPAbstractPlottable*> bars =
        draw_income_bars(ax, count, net_income, breakdown, sim_config);
    if (sim_config.annotate_plots) {
        draw_start_arrows(ax, count, breakdown);
    }
    std::vector<QCPAbstractPlottable*> lines;
    // Both overlays depend on the expense mode as well as on their own switch; with the mode off,
    // neither is drawn.
    if (sim_config.always_use_expense_mode && sim_config.overlay_household_expenses) {
        if (QCPGraph* segments = draw_expense_segments(ax, count, expenses)) {
            lines.push_back(segments);
        }
    }
    if (sim_config.always_use_expense_mode && sim_config.overlay_profit_loss) {
        for (QCPAbstractPlottable* sample : _plot_net_profit_overlay(ax, n, net_profit)) {
            lines.push_back(sample);
        }
    }
    std::vector<QCPAbstractPlottable*> extras;
    if (const std::optional<int> offset =
            chartStyle::retirement_offset(sim_config, &husband, wife, n)) {
        chartCanvas::add_retirement_line(ax, *offset, extras);
    }

    const QString sim_type_text = sim_config.always_use_expense_mode
                                      ? QStringLiteral("Income-Expenses")
                                      : QStringLiteral("Net Income");
    chartCanvas::set_title(
        ax, QStringLiteral("%1 (%2)").arg(sim_type_text, chartStyle::value_type_text(sim_config)));
    chartCanvas::set_axis_titles(ax, QStringLiteral("Year"), QStringLiteral("Amount ($)"));
    // The legend order is independent of the drawing order: overlay lines first, then the bars
    // from the bottom of the stack, then the retirement entries.
    std::vector<QCPAbstractPlottable*> legend = lines;
    legend.insert(legend.end(), bars.begin(), bars.end());
    legend.insert(legend.end(), extras.begin(), extras.end());
    chartCanvas::build_legend(ax, legend);
    chartCanvas::set_caption(ax, chartStyle::start_year_caption(sim_config));
    // Fitting comes after the bars and lines have been added, so that they are there to be
    // measured.
    chartCanvas::fit_ranges(ax, true);
    chartCanvas::use_whole_dollar_ticks(ax);

    chartAnnotations::cashflow::_draw_user_annotations_lower_left(ax, sim_config);
    chartAnnotations::cashflow::_draw_scenario_annotations_lower_right(ax, sim_config);
}

ChartWindow* plot_yearly_income(int years_to_simulate, const std::vector<double>& net_profit,
                                const std::vector<double>& net_income,
                                const IncomeClassSeries& breakdown,
                                const std::vector<double>& taxes,
                                const std::vector<double>& expenses, const Person& husband,
                                const Person* wife, const Simulation& sim_config) {
    const QSize size = chartStyle::figure_size(INCOME_FIGURE_WIDTH, INCOME_FIGURE_HEIGHT);
    // The unique pointer holds the plot until the window takes it over, so the plot is freed if
    // drawing throws, for instance on an unknown income class.
    auto plot = std::make_unique<QCustomPlot>();
    chartCanvas::set_canvas_size(plot.get(), size);
    draw_yearly_income(plot.get(), years_to_simulate, net_profit, net_income, breakdown, taxes,
                       expenses, husband, wife, sim_config);
    return ChartWindow::open(std::move(plot), size);
}
