/*
 * Draws yearly portfolio values in one of several styles: stacked asset classes, percentile bands
 * or lines, single sampled paths, or a plain median. The main routine clears the plot, wraps the
 * inputs in a Drawing, lets _plot_assets choose the style and adds the overlays, then sets title,
 * legend, ranges and annotations. The helpers collect legend entries in the Drawing's lists, which
 * are joined once the curves are in. Series that are combined are first cut to their shortest
 * length. Some missing inputs throw, while others are skipped or count as zero.
 */
#include "charts/plotPortfolioProjection.h"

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
#include <fmt/format.h>
#include <memory>
#include <qcustomplot.h>
#include <stdexcept>

namespace {

using chartCanvas::head;
using chartStyle::named_color;

// The size of the line that gives the share of paths that fell below $0.
constexpr double SHORTFALL_POINTS = 10.0;

// One drawing pass: its plotting area, inputs and the legend entries it collects. The lists of
// extra entries die with the pass, so nothing carries over into the next chart.
struct Drawing {
    // The plot and the inputs are referred to, not copied, so a Drawing must not outlive the call
    // whose arguments it was made from.
    QCustomPlot* ax;
    const std::vector<int>& years;
    const PortfolioPlotData& data;
    const Simulation& sim;
    // Main curves and labelled bands, those of the tax and fee overlays included, go into
    // labelled. line_extras takes the samples of the percentile lines and overlay_extras the
    // retirement line.
    std::vector<QCPAbstractPlottable*> labelled{};
    std::vector<QCPAbstractPlottable*> line_extras{};
    std::vector<QCPAbstractPlottable*> overlay_extras{};
};

// Turns the first `count` years into x positions. A count beyond the list is cut to its size, so
// the result may be shorter than asked for.
QVector<double> positions(const std::vector<int>& years, std::size_t count) {
    count = std::min(count, years.size());
    QVector<double> x(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        x[static_cast<qsizetype>(i)] = years[i];
    }
    return x;
}

// Adds element by element up to the shorter length: [1, 2, 3] plus [10, 20] gives [11, 22]. The
// stacked charts use it to find the upper edge of each band.
QVector<double> plus(const QVector<double>& a, const QVector<double>& b) {
    QVector<double> sum(std::min(a.size(), b.size()));
    for (qsizetype i = 0; i < sum.size(); ++i) {
        sum[i] = a[i] + b[i];
    }
    return sum;
}

// A series the style or an overlay needs; `reason` says why ("overlay_tax_impacts is True").
const std::vector<double>& required(const std::optional<std::vector<double>>& series,
                                    const char* reason, const char* name) {
    // The message names both the setting and the absent field. The reference returned points into
    // the caller's optional, so it is valid only as long as the plot data is.
    if (!series) {
        throw std::invalid_argument(
            fmt::format("{}, but simulation_data.{} is missing", reason, name));
    }
    return *series;
}

// A percentile series, or nothing when the run did not compute it.
const std::vector<double>* percentile(const PortfolioPlotData& data, const char* key) {
    // An empty series stands for one that was not computed. Callers must test for nullptr, which
    // they answer by leaving out that curve or band.
    const std::vector<double>& series = data.percentiles.at(key);
    return series.empty() ? nullptr : &series;
}

// Adds a filled band and, if it has a label, names the graph and queues it for the legend. Callers
// pass an empty `lower` for the bottom band of a stack, which has nothing beneath it.
QCPGraph* band(Drawing& d, const QVector<double>& x, const QVector<double>& lower,
               const QVector<double>& upper, const QColor& fill, const QString& label,
               const QString& lower_series, const QString& upper_series) {
    QCPGraph* graph =
        chartCanvas::add_band(d.ax, x, lower, upper, fill, lower_series, upper_series);
    if (!label.isEmpty()) {
        graph->setName(label);
        d.labelled.push_back(graph);
    }
    return graph;
}

void _plot_baseline_line(Drawing& d) {
    const std::vector<double>& median = d.data.percentiles.median();
    // One year at or below the threshold turns the whole line red, even if the median recovers
    // later. The test reads the full median, including values beyond the last year drawn.
    const bool depleted = std::any_of(median.begin(), median.end(),
                                      [](double v) { return v <= NEAR_ZERO_THRESHOLD; });
    const std::size_t m = std::min(d.years.size(), median.size());
    QCPGraph* line = chartCanvas::add_line(
        d.ax, positions(d.years, m), head(median, m),
        chartStyle::line_pen(named_color(depleted ? "red" : COLOR_TOTAL_REAL), 2.0),
        QStringLiteral("Total Assets"));
    line->setName(QStringLiteral("Total Assets"));
    d.labelled.push_back(line);
}

void _plot_pre_post_tax_assets(Drawing& d) {
    const std::vector<double>& pre_tax =
        required(d.data.pre_tax_assets, "subplot_mode is pre_post_tax", "pre_tax_assets");
    const std::vector<double>& post_tax =
        required(d.data.post_tax_assets, "subplot_mode is pre_post_tax", "post_tax_assets");
    // The Roth group is drawn only when the run held Roth money in some year, so that a plan
    // without it keeps its chart.
    const std::vector<double>* roth = nullptr;
    if (d.data.roth_assets && std::any_of(d.data.roth_assets->begin(), d.data.roth_assets->end(),
                                          [](double v) { return v != 0.0; })) {
        roth = &*d.data.roth_assets;
    }
    // The bands are sums taken index by index, so all series that take part must share one length.
    // With 31 years and 31 asset values but only 30 real estate values, everything is cut to 30.
    std::size_t m = std::min({d.years.size(), pre_tax.size(), post_tax.size()});
    if (d.data.realestate) {
        m = std::min(m, d.data.realestate->size());
    }
    if (roth != nullptr) {
        m = std::min(m, roth->size());
    }
    const QVector<double> x = positions(d.years, m);
    const QVector<double> pre = head(pre_tax, m);
    const QVector<double> post = head(post_tax, m);
    QVector<double> top;
    QString top_name;
    if (d.data.realestate) {
        const QVector<double> estate = head(*d.data.realestate, m);
        // Each band stands on the sum of those below it. Real estate 300, post-tax 200 and pre-tax
        // 500 give upper edges of 300, 500 and 1000; without real estate the stack starts with
        // post-tax, at 200 and then 700.
        const QVector<double> estate_post = plus(estate, post);
        band(d, x, {}, estate, named_color(COLOR_REALESTATE, 0.5),
             QStringLiteral("Real Estate Assets"), {}, QStringLiteral("Real Estate Assets"));
        band(d, x, estate, estate_post, named_color(COLOR_POST_TAX, 0.5),
             QStringLiteral("Post-Tax Assets"), {},
             QStringLiteral("Real Estate + Post-Tax Assets"));
        top = plus(estate_post, pre);
        top_name = QStringLiteral("Real Estate + Post-Tax + Pre-Tax Assets");
        band(d, x, estate_post, top, named_color(COLOR_PRE_TAX, 0.5),
             QStringLiteral("Pre-Tax Assets"), {}, top_name);
    } else {
        band(d, x, {}, post, named_color(COLOR_POST_TAX, 0.5), QStringLiteral("Post-Tax Assets"),
             {}, QStringLiteral("Post-Tax Assets"));
        top = plus(post, pre);
        top_name = QStringLiteral("Post-Tax + Pre-Tax Assets");
        band(d, x, post, top, named_color(COLOR_PRE_TAX, 0.5), QStringLiteral("Pre-Tax Assets"), {},
             top_name);
    }
    if (roth != nullptr) {
        // Roth money goes on top of the finished stack: over a top of 1000, a Roth value of 100
        // fills 1000 to 1100. chopped(7) removes " Assets" from the name, so "Post-Tax + Pre-Tax
        // Assets" becomes "Post-Tax + Pre-Tax + Roth Assets".
        band(d, x, top, plus(top, head(*roth, m)), named_color(COLOR_ROTH, 0.5),
             QStringLiteral("Roth Assets"), {}, top_name.chopped(7) + " + Roth Assets");
    }
    _plot_baseline_line(d);
}

void _plot_sub_category_assets(Drawing& d) {
    const std::vector<double>& median = d.data.percentiles.median();
    // Here real estate must be both switched on and present, whereas the pre- and post-tax style
    // draws it whenever the series exists.
    const bool estate_drawn = d.sim.include_realestate && d.data.realestate.has_value();
    std::size_t m = std::min(d.years.size(), median.size());
    // Only series that exist can shorten the range. A missing cash or bonds series is replaced by
    // zeros below, so its band has no height and its share shows up as stocks.
    for (const auto* series : {&d.data.cash, &d.data.bonds}) {
        if (series->has_value()) {
            m = std::min(m, (*series)->size());
        }
    }
    if (estate_drawn) {
        m = std::min(m, d.data.realestate->size());
    }
    const QVector<double> zeros(static_cast<qsizetype>(m), 0.0);
    const QVector<double> cash = d.data.cash ? head(*d.data.cash, m) : zeros;
    const QVector<double> bonds = d.data.bonds ? head(*d.data.bonds, m) : zeros;
    const QVector<double> estate = estate_drawn ? head(*d.data.realestate, m) : zeros;
    const QVector<double> total = head(median, m);
    const QVector<double> x = positions(d.years, m);

    // Equities are what the median holds beyond the other classes, so the stack tops out at
    // the median total.
    const QVector<double> estate_cash = plus(estate, cash);
    const QVector<double> estate_cash_bonds = plus(estate_cash, bonds);
    // When real estate is left out, it gets no band and no legend entry, but its zeros still serve
    // as the base line for cash.
    if (estate_drawn) {
        band(d, x, {}, estate, named_color(COLOR_REALESTATE, 0.6), QStringLiteral("Real Estate"),
             {}, QStringLiteral("Real Estate"));
    }
    band(d, x, estate, estate_cash, named_color("steelblue", 0.6), QStringLiteral("Cash"),
         QStringLiteral("Real Estate"), QStringLiteral("Real Estate + Cash"));
    band(d, x, estate_cash, estate_cash_bonds, named_color("gold", 0.6), QStringLiteral("Bonds"),
         {}, QStringLiteral("Real Estate + Cash + Bonds"));
    // With a median of 1000, real estate 300, cash 100 and bonds 200, this band runs from 600 to
    // 1000.
    band(d, x, estate_cash_bonds, total, named_color("lightblue", 0.4), QStringLiteral("Stocks"),
         {}, QStringLiteral("Total Assets"));
    _plot_baseline_line(d);
}

void _plot_monte_carlo_assets(Drawing& d) {
    // The "line" style draws what LINE_SPECS lists and returns, so the separate median line
    // further down belongs to the band style only.
    if (d.sim.monte_carlo_plot_style == "line") {
        for (const PercentileLine& spec : LINE_SPECS) {
            const std::vector<double>* series = percentile(d.data, spec.key);
            if (series == nullptr) {
                continue;
            }
            const std::size_t m = std::min(d.years.size(), series->size());
            const QPen pen = chartStyle::line_pen(
                chartStyle::blue_cyan(spec.color_position, spec.opacity), spec.width);
            chartCanvas::add_line(d.ax, positions(d.years, m), head(*series, m), pen,
                                  QString::fromLatin1(spec.key));
            // An empty label means the line is drawn without a legend entry. Otherwise a separate
            // sample with the same pen goes into the legend, not the graph itself.
            if (*spec.label != '\0') {
                d.line_extras.push_back(
                    chartCanvas::add_legend_line(d.ax, pen, QString::fromLatin1(spec.label)));
            }
        }
        return;
    }
    for (const MonteCarloBand& spec : MONTE_CARLO_BANDS) {
        const std::vector<double>* lower = percentile(d.data, spec.lower);
        const std::vector<double>* upper = percentile(d.data, spec.upper);
        // A band needs both of its edges; if either percentile was not computed, this band is
        // skipped and the remaining ones are still drawn.
        if (lower == nullptr || upper == nullptr) {
            continue;
        }
        const std::size_t m = std::min({d.years.size(), lower->size(), upper->size()});
        band(d, positions(d.years, m), head(*lower, m), head(*upper, m),
             chartStyle::blue_cyan(spec.color_position, spec.opacity),
             QString::fromLatin1(spec.label), QString::fromLatin1(spec.lower),
             QString::fromLatin1(spec.upper));
    }
    if (const std::vector<double>* median = percentile(d.data, "median")) {
        const std::size_t m = std::min(d.years.size(), median->size());
        QCPGraph* line = chartCanvas::add_line(
            d.ax, positions(d.years, m), head(*median, m),
            chartStyle::line_pen(chartStyle::blue_cyan(0.95), 4.0), QStringLiteral("median"));
        line->setName(QStringLiteral("Median Total Assets"));
        d.labelled.push_back(line);
    }
}

void _plot_monte_carlo_all_lines(Drawing& d) {
    if (!d.data.raw_total_assets) {
        throw std::runtime_error("simulation_data.raw_total_assets is missing. Pass "
                                 "raw_total_assets into PortfolioPlotData before using "
                                 "all_lines mode.");
    }
    const YearlyMatrix& paths = *d.data.raw_total_assets;
    // Rows are paths and columns are years. Limiting m to the column count keeps x.size() within a
    // row, which the iterator arithmetic in the loop relies on.
    const std::size_t m = std::min(paths.cols(), d.years.size());
    const QVector<double> x = positions(d.years, m);
    // One pixel rather than one point (1.39 pixels): the painter strokes 500 translucent,
    // antialiased hairlines some 40 times faster than wider lines, and they look the same.
    QPen pen = chartStyle::line_pen(named_color("steelblue", 0.2), 1.0);
    // line_pen takes its width in points, so the width is set again here, directly in pixels.
    pen.setWidthF(1.0);
    for (std::size_t index : drawn_path_indices(paths.rows())) {
        const std::span<const double> row = paths.row(index);
        // The series name carries the path's row in the full matrix, not its place among the drawn
        // ones, so it can be traced back to the run.
        chartCanvas::add_line(d.ax, x, QVector<double>(row.begin(), row.begin() + x.size()), pen,
                              QStringLiteral("path %1").arg(index));
    }
    if (const std::vector<double>* median = percentile(d.data, "median")) {
        // The median gets its own length, since it need not have as many years as the path matrix
        // has columns.
        const std::size_t n = std::min(d.years.size(), median->size());
        QCPGraph* line = chartCanvas::add_line(
            d.ax, positions(d.years, n), head(*median, n),
            chartStyle::line_pen(named_color(COLOR_TOTAL_NOMINAL), 3.0), QStringLiteral("median"));
        line->setName(QStringLiteral("Median Total Assets"));
        d.labelled.push_back(line);
    }
}

void _plot_assets(Drawing& d, const char* total_color) {
    // An unknown subplot_mode does not fail but falls through to the plain median chart, the only
    // branch that uses total_color. Within "monte_carlo", any plot style other than "all_lines"
    // goes to _plot_monte_carlo_assets, which draws bands unless the style is "line".
    const std::string& style = d.sim.subplot_mode;
    if (style == "pre_post_tax") {
        _plot_pre_post_tax_assets(d);
    } else if (style == "monte_carlo") {
        if (d.sim.monte_carlo_plot_style == "all_lines") {
            _plot_monte_carlo_all_lines(d);
        } else {
            _plot_monte_carlo_assets(d);
        }
    } else if (style == "sub_categories") {
        _plot_sub_category_assets(d);
    } else {
        const std::vector<double>& median = d.data.percentiles.median();
        const std::size_t m = std::min(d.years.size(), median.size());
        const QVector<double> x = positions(d.years, m);
        // The filled area is added directly, without a label, so that only the line on its upper
        // edge appears in the legend.
        chartCanvas::add_band(d.ax, x, {}, head(median, m), chartStyle::blue_cyan(0.3, 0.4), {},
                              QStringLiteral("median"));
        QCPGraph* line = chartCanvas::add_line(d.ax, x, head(median, m),
                                               chartStyle::line_pen(named_color(total_color), 2.0),
                                               QStringLiteral("Total Assets"));
        line->setName(QStringLiteral("Total Assets"));
        d.labelled.push_back(line);
    }
}

void overlay_band(Drawing& d, const std::vector<double>& lower, const std::vector<double>& upper,
                  const char* color, const char* label, const char* lower_series,
                  const char* upper_series) {
    const std::size_t m = std::min({d.years.size(), lower.size(), upper.size()});
    band(d, positions(d.years, m), head(lower, m), head(upper, m),
         named_color(color, ALPHA_OVERLAY), QString::fromLatin1(label),
         QString::fromLatin1(lower_series), QString::fromLatin1(upper_series));
}

void _plot_overlays(Drawing& d, const Person* husband, const Person* wife, int n) {
    const std::vector<double>& median = d.data.percentiles.median();
    const bool taxes = d.sim.overlay_tax_impacts;
    const bool fees = d.sim.overlay_fund_expense_impacts;
    // With a single setting on, the band reaches from the median to the median without that cost,
    // so its height is what the cost took away.
    if (taxes && !fees) {
        overlay_band(d, median,
                     required(d.data.median_without_taxes, "overlay_tax_impacts is True",
                              "median_without_taxes"),
                     COLOR_OVERLAY_TAXES, "With Taxes", "median", "median without taxes");
    } else if (fees && !taxes) {
        overlay_band(
            d, median,
            required(d.data.median_without_fund_expenses, "overlay_fund_expense_impacts is True",
                     "median_without_fund_expenses"),
            COLOR_OVERLAY_FEES, "With Fund Expenses", "median", "median without fund expenses");
    } else if (taxes && fees) {
        // With both settings on, the two bands are stacked so that they share an edge. A median of
        // 100, 120 without taxes and 150 without taxes or fees gives a tax band from 100 to 120
        // and a fee band from 120 to 150. The series without fund expenses alone is not needed
        // here.
        const std::vector<double>& without_taxes = required(
            d.data.median_without_taxes, "overlay_tax_impacts is True", "median_without_taxes");
        const std::vector<double>& without_both = required(
            d.data.median_without_taxes_or_fund_expenses, "overlay_fund_expense_impacts is True",
            "median_without_taxes_or_fund_expenses");
        overlay_band(d, median, without_taxes, COLOR_OVERLAY_TAXES_FEES, "Tax Impacts", "median",
                     "median without taxes");
        overlay_band(d, without_taxes, without_both, COLOR_OVERLAY_FEES, "Fund Expense Impacts",
                     "median without taxes", "median without taxes or fund expenses");
    }
    // This does not depend on the overlay settings; the line is left out only when there is no
    // retirement offset.
    if (const std::optional<int> offset = chartStyle::retirement_offset(d.sim, husband, wife, n)) {
        chartCanvas::add_retirement_line(d.ax, *offset, d.overlay_extras);
    }
}

void _draw_simulated_shortfall_rate_label(QCustomPlot* ax, const PortfolioPlotData& data,
                                          const Simulation& sim_config) {
    // The switch is tested first, so a missing rate is an error only when the label is wanted. The
    // rate is a percentage, not a fraction: 12.4 reads "12% of scenarios fell below $0".
    if (!sim_config.show_simulated_shortfall_rate) {
        return;
    }
    if (!data.simulated_shortfall_rate) {
        throw std::invalid_argument("show_simulated_shortfall_rate is True, but "
                                    "simulation_data.simulated_shortfall_rate is missing");
    }
    // A line of its own between the title and the plotting area, at the right: a fixed place
    // that no data reaches, however the paths fall from one drawing to the next.
    auto* badge =
        new QCPTextElement(ax,
                           QString::fromStdString(fmt::format("{:.0f}% of scenarios fell below $0",
                                                              *data.simulated_shortfall_rate)),
                           chartStyle::chart_font(SHORTFALL_POINTS, true));
    badge->setObjectName(QString::fromLatin1(SHORTFALL_RATE_NAME));
    badge->setTextFlags(Qt::AlignRight | Qt::AlignVCenter);
    badge->setTextColor(Qt::black);
    badge->setMargins(QMargins(0, 0, 12, 2));
    QCPLayoutGrid* layout = ax->plotLayout();
    // With a title in row 0 the badge goes into row 1, otherwise into row 0. The title must
    // therefore be set before this runs. Inserting a row first moves the plotting area down and
    // leaves an empty cell for the badge, which the layout then owns.
    const int below_title = chartCanvas::chart_title(*ax).isEmpty() ? 0 : 1;
    layout->insertRow(below_title);
    layout->addElement(below_title, 0, badge);
}

} // namespace

std::vector<std::size_t> drawn_path_indices(std::size_t paths) {
    const std::size_t k = std::min<std::size_t>(paths, MAX_DRAWN_PATHS);
    std::vector<std::size_t> indices;
    indices.reserve(k);
    if (k == 0) {
        return indices;
    }
    // A single path is handled apart because the step below divides by k - 1, which would be 0.
    if (k == 1) {
        indices.push_back(0);
        return indices;
    }
    // Evenly spaced from 0 to paths - 1 as a linear space computes them: i × step, the last one
    // exactly paths - 1.
    const double step = static_cast<double>(paths - 1) / static_cast<double>(k - 1);
    for (std::size_t i = 0; i + 1 < k; ++i) {
        // The cast drops the fraction. Since k is at most `paths`, the step is at least 1, so the
        // indices keep rising and no path is drawn twice.
        indices.push_back(static_cast<std::size_t>(static_cast<double>(i) * step));
    }
    indices.push_back(paths - 1);
    return indices;
}

void draw_portfolio_projection(QCustomPlot* ax, const std::vector<int>& years_list,
                               const PortfolioPlotData& simulation_data,
                               const Simulation& sim_config, bool /*annotate_plots*/,
                               const std::string& /*sim_rebalance_string*/, const Person* husband,
                               const Person* wife) {
    chartCanvas::clear_chart(ax);
    Drawing d{ax, years_list, simulation_data, sim_config};
    // n is the offset of the last year, so 31 entries give 30. The cast comes before the
    // subtraction so that an empty list gives -1 and not a huge unsigned number.
    const int n = static_cast<int>(years_list.size()) - 1;
    chartCanvas::set_year_ticks(ax, chartStyle::year_ticks(n, true));

    _plot_assets(d, COLOR_TOTAL_NOMINAL);
    _plot_overlays(d, husband, wife, n);

    chartCanvas::set_title(
        ax,
        QStringLiteral("Portfolio Simulation (%1)").arg(chartStyle::value_type_text(sim_config)));
    // The order of the joined lists is the order handed to the legend: main curves and bands, then
    // percentile line samples, then the retirement line.
    std::vector<QCPAbstractPlottable*> legend = d.labelled;
    legend.insert(legend.end(), d.line_extras.begin(), d.line_extras.end());
    legend.insert(legend.end(), d.overlay_extras.begin(), d.overlay_extras.end());
    chartCanvas::build_legend(ax, legend);

    chartCanvas::fit_ranges(ax, false);
    // Read after fit_ranges, so this is the automatic upper limit, which stays in force unless the
    // constant scale below replaces it.
    double upper = ax->yAxis->range().upper;
    const std::vector<double>& median = simulation_data.percentiles.median();
    if (sim_config.constant_y_plots && !median.empty()) {
        // The fixed height depends only on the first median value, the number of years and the
        // mode, so charts that agree in these can be compared by eye. Starting at 300,000 over 30
        // years, it is 3,000,000 for "monte_carlo" and 2,000,000 otherwise.
        const double divisor = sim_config.subplot_mode == "monte_carlo" ? 3.0 : 4.5;
        const double constant_upper = median.front() * sim_config.years_to_simulate / divisor;
        // An empty portfolio gives no height; the automatic range then shows the flat line.
        if (constant_upper > 0.0) {
            upper = constant_upper;
        }
    }
    // The axis starts at 0, so values below it lie outside the plotting area. An upper limit of at
    // least 1 keeps the range from collapsing when all values are zero.
    ax->yAxis->setRange(0.0, std::max(upper, 1.0));
    chartCanvas::use_whole_dollar_ticks(ax);
    chartCanvas::set_axis_titles(ax, QStringLiteral("Year"), QStringLiteral("Portfolio Value ($)"));
    chartCanvas::keep_left_edge_at(ax, 0.15);

    chartAnnotations::portfolio::_draw_user_annotations_lower_left(ax, sim_config);
    chartAnnotations::portfolio::_draw_scenario_annotations_lower_right(ax, sim_config);
    _draw_simulated_shortfall_rate_label(ax, simulation_data, sim_config);
}

ChartWindow* plot_portfolio_projection(const std::vector<int>& years_list,
                                       const PortfolioPlotData& simulation_data,
                                       const Simulation& sim_config, bool annotate_plots,
                                       const std::string& sim_rebalance_string,
                                       const Person* husband, const Person* wife) {
    const QSize size = chartStyle::figure_size(PORTFOLIO_FIGURE_WIDTH, PORTFOLIO_FIGURE_HEIGHT);
    // The unique_ptr keeps the plot owned while drawing, which can throw on missing series; only a
    // finished chart is passed on to a window.
    auto plot = std::make_unique<QCustomPlot>();
    chartCanvas::set_canvas_size(plot.get(), size);
    draw_portfolio_projection(plot.get(), years_list, simulation_data, sim_config, annotate_plots,
                              sim_rebalance_string, husband, wife);
    return ChartWindow::open(std::move(plot), size);
}
