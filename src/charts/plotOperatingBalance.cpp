/*
 * Sorts the yearly balances into three colour groups, by sign and by whether the portfolio covers
 * a deficit, and draws each group as its own bar series on one axis. The drawing routine clears
 * the plot first, then adds the bars, zero line, retirement line and note, and fits the ranges
 * near the end, when all of these are in place. The window function sizes a new plot, runs that
 * routine on it and hands it to a chart window.
 */
#include "charts/plotOperatingBalance.h"

#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "charts/chartWindow.h"
#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <qcustomplot.h>

namespace {

struct BalanceColor {
    const char* color;
    const char* label;
};

// Positive, negative but covered by the portfolio, deficit beyond the portfolio.
constexpr std::array<BalanceColor, 3> BALANCE_COLORS = {{
    {"skyblue", "Operating Balance (Positive)"},
    {"orange", "Operating Balance (Negative, Covered)"},
    {"red", "Deficit Exceeds Portfolio\nSimulated cumulative cashflow deficit"},
}};

// The result indexes BALANCE_COLORS, so the order of that table and the returned numbers must
// change together. A balance of 0 counts as positive. For a balance of -50, a portfolio of 50
// still covers it (index 1), while 49 does not (index 2).
std::size_t balance_color_index(double balance, double portfolio_value) {
    if (balance >= 0.0) {
        return 0;
    }
    return portfolio_value >= -balance ? 1 : 2;
}

} // namespace

void draw_operating_balance(QCustomPlot* ax, int years_to_simulate,
                            const std::vector<double>& /*net_profit*/,
                            const std::vector<double>& operating_balance,
                            const std::vector<double>& portfolio_value, const Person& husband,
                            const Person* wife, const Simulation& sim_config) {
    chartCanvas::clear_chart(ax);
    const int n = years_to_simulate;
    chartCanvas::set_year_ticks(ax, chartStyle::year_ticks(n, true));

    // The years run from 0 to n, which makes n + 1 points: n = 30 reads at most 31 entries. The
    // maximum with 0 must come before the cast, since a negative int would become a huge size_t
    // and no longer limit anything.
    const std::size_t m = std::min({operating_balance.size(), portfolio_value.size(),
                                    static_cast<std::size_t>(std::max(n + 1, 0))});
    std::array<QVector<double>, BALANCE_COLORS.size()> keys;
    std::array<QVector<double>, BALANCE_COLORS.size()> heights;
    // Every year goes into exactly one group and keeps its index t as the bar position, so no
    // position holds bars of two colours. A group without years stays empty but still gets its
    // series below.
    for (std::size_t t = 0; t < m; ++t) {
        const std::size_t c = balance_color_index(operating_balance[t], portfolio_value[t]);
        keys[c] << static_cast<double>(t);
        heights[c] << operating_balance[t];
    }
    // One bar series per colour; each also stands as that colour's legend sample, so the legend
    // shows all three whichever colours occur.
    std::vector<QCPAbstractPlottable*> legend;
    for (std::size_t c = 0; c < BALANCE_COLORS.size(); ++c) {
        legend.push_back(chartCanvas::add_bars(
            ax, keys[c], heights[c], chartStyle::named_color(BALANCE_COLORS[c].color),
            QString::fromLatin1(BALANCE_COLORS[c].label), QStringLiteral("Operating Balance")));
    }
    chartCanvas::add_horizontal_line(ax, 0.0, chartStyle::line_pen(Qt::black, 1.0));
    // The legend list is passed in so that the retirement line's entry follows the three bar
    // samples, which is why the legend is built only later.
    if (const std::optional<int> offset =
            chartStyle::retirement_offset(sim_config, &husband, wife, n)) {
        chartCanvas::add_retirement_line(ax, *offset, legend);
    }

    chartCanvas::set_title(ax,
                           QStringLiteral("Cumulative Household Cashflow (%1)")
                               .arg(chartStyle::value_type_text(sim_config)),
                           20.0);
    constexpr double note_points = 10.0;
    // Made with new and never deleted here, because a plot item belongs to the QCustomPlot it is
    // constructed with.
    auto* note = new chartCanvas::RoundedTextItem(ax);
    note->setLayer(QString::fromLatin1(chartCanvas::LAYER_BOXES));
    note->setText(QStringLiteral("Running total of household income - expenses - taxes.\n"
                                 "Excludes investment returns."));
    note->setFont(chartStyle::chart_font(note_points));
    note->setColor(Qt::black);
    note->setTextAlignment(Qt::AlignHCenter);
    // The padding grows with the font: 0.3 × 10 gives 3 points, which are turned into pixels and
    // rounded because QMargins takes whole numbers.
    const int pad = static_cast<int>(std::lround(chartStyle::points_to_pixels(0.3 * note_points)));
    note->setPadding(QMargins(pad, pad, pad, pad));
    note->setBrush(chartStyle::named_color("white", 0.7));
    note->setPen(Qt::NoPen);
    // The anchor is the middle of the note's top edge, so the box stays centred and hangs down
    // from its position however large the text is.
    note->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
    chartCanvas::place_at_fraction(note->position, 0.5, 0.98);

    chartCanvas::set_axis_titles(ax, QStringLiteral("Year"), QStringLiteral("Amount ($)"));
    chartCanvas::build_legend(ax, legend);
    chartCanvas::set_caption(ax, chartStyle::start_year_caption(sim_config));
    chartCanvas::fit_ranges(ax, true);
    chartCanvas::use_whole_dollar_ticks(ax);
}

ChartWindow* plot_operating_balance(int years_to_simulate, const std::vector<double>& net_profit,
                                    const std::vector<double>& operating_balance,
                                    const std::vector<double>& portfolio_value,
                                    const Person& husband, const Person* wife,
                                    const Simulation& sim_config) {
    const QSize size =
        chartStyle::figure_size(OPERATING_BALANCE_FIGURE_WIDTH, OPERATING_BALANCE_FIGURE_HEIGHT);
    // The unique_ptr owns the plot while it is drawn, so an exception there frees it; the call
    // that opens the window then takes it over.
    auto plot = std::make_unique<QCustomPlot>();
    chartCanvas::set_canvas_size(plot.get(), size);
    draw_operating_balance(plot.get(), years_to_simulate, net_profit, operating_balance,
                           portfolio_value, husband, wife, sim_config);
    return ChartWindow::open(std::move(plot), size);
}
