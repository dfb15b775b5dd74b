/*
 * Draws two percent lines, someone alive and money left, against calendar years, and can show them
 * in a chart window. The window function creates and sizes a plot, then passes it to the same
 * drawing routine that a caller can use on its own plot. The line values and the caption text come
 * from lifetimesChart; the code here only styles and places them.
 */
#include "charts/plotLifetimes.h"

#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "charts/chartWindow.h"
#include "sim/results/lifetimesChart.h"

#include <memory>
#include <qcustomplot.h>

namespace plotLifetimes {
namespace {

constexpr const char* kTitle = "Lifetimes";
// Room above 100 % and below 0 % so that a line along either edge stays visible.
constexpr double kAxisMargin = 3.0;

QVector<double> to_qvector(const std::vector<double>& values) {
    return {values.begin(), values.end()};
}

} // namespace

void draw(QCustomPlot* plot, const std::optional<LifetimeMeasures>& lifetimes, int start_year) {
    chartCanvas::clear_chart(plot);
    chartCanvas::set_title(plot, QStringLiteral("Lifetimes: someone alive and money left"));
    chartCanvas::set_axis_titles(plot, QStringLiteral("Year"),
                                 QStringLiteral("Share of paths (%)"));
    plot->yAxis->setRange(-kAxisMargin, 100.0 + kAxisMargin);
    // An axis range needs some width, so the empty chart spans start_year to start_year + 1.
    // Returning here leaves out the lines and the legend.
    if (!lifetimes) {
        plot->xAxis->setRange(start_year, start_year + 1);
        chartCanvas::set_caption(plot, QString::fromLatin1(lifetimesChart::kNoLifetimesText));
        plot->replot();
        return;
    }
    const lifetimesChart::Lines lines = lifetimesChart::lines(*lifetimes, start_year);
    const QVector<double> years = to_qvector(lines.years);
    QCPGraph* alive = chartCanvas::add_line(
        plot, years, to_qvector(lines.someone_alive_pct),
        chartStyle::line_pen(chartStyle::named_color("seagreen"), 2.5), QStringLiteral("alive"));
    alive->setName(QStringLiteral("Someone alive"));
    QCPGraph* money = chartCanvas::add_line(plot, years, to_qvector(lines.money_left_pct),
                                            chartStyle::line_pen(chartStyle::blue_cyan(0.95), 2.5),
                                            QStringLiteral("money_left"));
    money->setName(QStringLiteral("Money left"));
    // front() and back() are undefined on an empty vector, so the range is set only when there are
    // years.
    if (!lines.years.empty()) {
        plot->xAxis->setRange(lines.years.front(), lines.years.back());
    }
    chartCanvas::build_legend(plot, {alive, money});
    chartCanvas::set_caption(plot,
                             QString::fromStdString(lifetimesChart::measures_text(*lifetimes)));
    plot->replot();
}

ChartWindow* open_window(const std::optional<LifetimeMeasures>& lifetimes, int start_year) {
    const QSize figure = chartStyle::figure_size(FIGURE_WIDTH, FIGURE_HEIGHT);
    auto plot = std::make_unique<QCustomPlot>();
    chartCanvas::set_canvas_size(plot.get(), figure);
    // The plot is only lent for drawing; its ownership moves on with std::move, and an exception
    // before that frees it.
    draw(plot.get(), lifetimes, start_year);
    return ChartWindow::open(std::move(plot), figure, QString::fromLatin1(kTitle));
}

} // namespace plotLifetimes
