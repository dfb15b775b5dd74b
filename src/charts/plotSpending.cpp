/*
 * Draws a run's real retirement spending by calendar year as a median line inside a band from the
 * 10th to the 90th percentile, with the summary measures as a caption. open_window creates and
 * sizes a plot, has draw fill it and hands it to a chart window; draw clears its plot first, so it
 * can also refill one in use. A run without a first withdrawal year takes its own path through
 * both draw and measures_text: empty axes, and a sentence in place of the numbers.
 */
#include "charts/plotSpending.h"

#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "charts/chartWindow.h"

#include <memory>
#include <qcustomplot.h>
#include <vector>

namespace plotSpending {
namespace {

constexpr const char* kTitle = "Real Spending";

QString percent(double value) {
    return QString::number(value, 'f', 1) + QStringLiteral(" %");
}

} // namespace

QString measures_text(const spendingMeasures::SpendingResults& spending) {
    if (!spending.first_year) {
        return QStringLiteral("No retirement withdrawals in the simulated years: nothing to spend "
                              "from the portfolio.");
    }
    // All five values go into one arg call, which fills the placeholders in a single pass, so the
    // percent signs inside the inserted values are not read as new placeholders.
    return QStringLiteral("Median first-year spending %1 | worst single-year cut %2 (half the "
                          "paths %3 or less) | %4 of paths fell below %5 of their first year")
        .arg(chartStyle::signed_dollars(spending.first_year_median),
             percent(spending.worst_cut_pct), percent(spending.median_worst_cut_pct),
             percent(spending.below_floor_pct),
             QString::number(spending.floor_pct, 'g', 4) + QStringLiteral(" %"));
}

void draw(QCustomPlot* plot, const spendingMeasures::SpendingResults& spending, int start_year) {
    chartCanvas::clear_chart(plot);
    const std::vector<double>& lower = spending.percentiles.at("pct10");
    const std::vector<double>& median = spending.percentiles.median();
    const std::vector<double>& upper = spending.percentiles.at("pct90");
    QVector<double> x, low, mid, high;
    // Without a withdrawal year the start equals the length, so the loop adds no point and x stays
    // empty, which selects the empty chart below.
    const std::size_t first =
        spending.first_year ? static_cast<std::size_t>(*spending.first_year) : median.size();
    for (std::size_t y = first; y < median.size(); ++y) {
        // With start_year 2025 and a first withdrawal index of 10, the first point lies at 2035.
        x << static_cast<double>(start_year) + static_cast<double>(y);
        low << lower[y];
        mid << median[y];
        high << upper[y];
    }
    chartCanvas::set_title(plot, QStringLiteral("Real Spending (today's dollars)"));
    chartCanvas::set_axis_titles(plot, QStringLiteral("Year"),
                                 QStringLiteral("Spent from the portfolio per year ($)"));
    chartCanvas::use_whole_dollar_ticks(plot);
    if (x.isEmpty()) {
        // Nothing is drawn; the caption says why.
        plot->xAxis->setRange(start_year, start_year + static_cast<double>(median.size() - 1));
        plot->yAxis->setRange(0.0, 1.0);
    } else {
        QCPGraph* band =
            chartCanvas::add_band(plot, x, low, high, chartStyle::blue_cyan(0.35, 0.45),
                                  QStringLiteral("pct10"), QStringLiteral("pct90"));
        band->setName(QStringLiteral("80% of paths spent within this range"));
        QCPGraph* line = chartCanvas::add_line(
            plot, x, mid, chartStyle::line_pen(chartStyle::blue_cyan(0.95), 2.5),
            QStringLiteral("median"));
        line->setName(QStringLiteral("Median real spending"));
        chartCanvas::fit_ranges(plot, false);
        // Spending is never negative: the axis starts at nothing spent.
        plot->yAxis->setRangeLower(0.0);
        chartCanvas::build_legend(plot, {band, line});
    }
    chartCanvas::set_caption(plot, measures_text(spending));
    plot->replot();
}

ChartWindow* open_window(const spendingMeasures::SpendingResults& spending, int start_year) {
    const QSize figure = chartStyle::figure_size(FIGURE_WIDTH, FIGURE_HEIGHT);
    // The pointer owns the plot until the window takes it over, so an exception while drawing
    // releases it.
    auto plot = std::make_unique<QCustomPlot>();
    chartCanvas::set_canvas_size(plot.get(), figure);
    draw(plot.get(), spending, start_year);
    return ChartWindow::open(std::move(plot), figure, QString::fromLatin1(kTitle));
}

} // namespace plotSpending
