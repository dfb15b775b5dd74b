/*
 * Turns a run's results into drawn charts and hands each chart to a destination, a window on the
 * screen or a PNG file. The base class picks the figure size and drawing function for the result
 * kind, draws on a fresh plot and passes the finished plot, with its ownership, to the virtual
 * present_chart. The window presenter records the window opened there, so that its own present can
 * add buttons to it afterwards. The PNG presenter first forwards the result to another presenter,
 * then runs the same drawing path with its own canvas size.
 */
#include "charts/chartPresenter.h"

#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "charts/chartWindow.h"
#include "charts/plotLifetimes.h"
#include "charts/plotOperatingBalance.h"
#include "charts/plotPortfolioProjection.h"
#include "charts/plotSpending.h"
#include "charts/plotYearlyIncome.h"
#include "sim/results/lifetimesChart.h"
#include "sim/runs/simulation.h"

#include <QAction>
#include <qcustomplot.h>
#include <stdexcept>
#include <utility>

void ChartPresenter::present(ResultKind kind, const PipelineResult& result,
                             const PresentationContext& context) {
    const Simulation& sim_config = context.sim_config;
    QSize figure;
    std::unique_ptr<QCustomPlot> chart;
    // Each chart case has to set both figure and chart, because the code after the switch
    // dereferences chart without a check. The summary case returns before any plot is made.
    switch (kind) {
    case ResultKind::summary:
        show_summary_dialog(result.summary_results, context, "Simulation Summary");
        return;
    case ResultKind::portfolio:
        figure = chartStyle::figure_size(PORTFOLIO_FIGURE_WIDTH, PORTFOLIO_FIGURE_HEIGHT);
        chart = new_canvas(figure);
        draw_portfolio_projection(chart.get(), result.years_list, result.portfolio_plot_data,
                                  sim_config, sim_config.annotate_plots, sim_config.sim_rebalance,
                                  &context.husband, context.wife);
        break;
    case ResultKind::cashflow:
        figure = chartStyle::figure_size(INCOME_FIGURE_WIDTH, INCOME_FIGURE_HEIGHT);
        chart = new_canvas(figure);
        draw_yearly_income(chart.get(), result.years, result.net_profit, result.net_income,
                           result.breakdown_by_class, result.taxes, result.expense_amt,
                           context.husband, context.wife, sim_config);
        break;
    case ResultKind::operating_balance:
        figure = chartStyle::figure_size(OPERATING_BALANCE_FIGURE_WIDTH,
                                         OPERATING_BALANCE_FIGURE_HEIGHT);
        chart = new_canvas(figure);
        // context.operating_balance is dereferenced here, so the caller must have filled it before
        // presenting this kind. The other chart cases do not read it.
        draw_operating_balance(chart.get(), result.years, result.net_profit,
                               *context.operating_balance,
                               result.portfolio_plot_data.percentiles.median(), context.husband,
                               context.wife, sim_config);
        break;
    }
    // The title has to be read before the move below, which leaves chart empty.
    const QString title = chartCanvas::chart_title(*chart);
    present_chart(std::move(chart), figure, title);
}

QSize ChartPresenter::canvas_size(QSize figure_size) const {
    return figure_size;
}

// Sizes the plot before anything is drawn on it. The size comes from canvas_size, while
// present_chart still receives the figure's own size, so the two differ when a subclass chooses
// another canvas.
std::unique_ptr<QCustomPlot> ChartPresenter::new_canvas(QSize figure_size) const {
    auto chart = std::make_unique<QCustomPlot>();
    chartCanvas::set_canvas_size(chart.get(), canvas_size(figure_size));
    return chart;
}

void ChartWindowPresenter::present(ResultKind kind, const PipelineResult& result,
                                   const PresentationContext& context) {
    // Cleared first, so that a window from an earlier call cannot receive this result's buttons
    // when no new one is opened, as with a summary.
    opened_ = nullptr;
    // The base class calls back into present_chart, which sets opened_; the buttons can only be
    // added after this returns.
    ChartPresenter::present(kind, result, context);
    if (kind != ResultKind::portfolio || opened_ == nullptr) {
        return;
    }
    // The window keeps its own copy: the results are gone once the run is presented.
    opened_->add_toolbar_action(
        QObject::tr("Real Spending"),
        QObject::tr("What the retirement withdrawals let the household spend each year, in "
                    "today's dollars"),
        QStringLiteral("realSpendingAction"),
        [spending_results = result.core.spending, start_year = context.sim_config.start_year] {
            plotSpending::open_window(spending_results, start_year);
        });
    // Added even without lifetimes data, so that the toolbar looks the same in each run. The block
    // below then disables the action, and a disabled action does not trigger its callback.
    QAction* lifetimes = opened_->add_toolbar_action(
        QObject::tr("Lifetimes"),
        QObject::tr("The share of paths with someone alive and with money left, by year"),
        QStringLiteral("lifetimesAction"),
        [lifetimes = result.core.lifetimes, start_year = context.sim_config.start_year] {
            plotLifetimes::open_window(lifetimes, start_year);
        });
    if (!result.core.lifetimes) {
        lifetimes->setEnabled(false);
        lifetimes->setToolTip(QString::fromLatin1(lifetimesChart::kNoLifetimesText));
    }
}

void ChartWindowPresenter::present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                                         const QString& title) {
    // The window takes over the plot and deletes itself when closed, so opened_ only observes it
    // and turns null by itself once the window is gone.
    opened_ = ChartWindow::open(std::move(chart), figure_size, title);
}

ChartWindow* ChartWindowPresenter::opened_window() const {
    return opened_;
}

// The other presenter is held by reference and must outlive this object.
PngChartPresenter::PngChartPresenter(ResultsPresenter& others, std::string path,
                                     std::optional<QSize> size)
    : others_(others)
    , path_(std::move(path))
    , size_(size) {}

void PngChartPresenter::present(ResultKind kind, const PipelineResult& result,
                                const PresentationContext& context) {
    // Forwarding comes first, so the other presenter has already received the result if writing
    // the image throws.
    others_.present(kind, result, context);
    if (kind != ResultKind::summary) {
        ChartPresenter::present(kind, result, context);
    }
}

void PngChartPresenter::show_information(const std::string& title, const std::string& text) {
    others_.show_information(title, text);
}

// Empty because present keeps summaries away from the base class here; the override is needed
// since the base declares the method pure virtual.
void PngChartPresenter::show_summary_dialog(const SummaryResults& /*summary_results*/,
                                            const PresentationContext& /*context*/,
                                            const std::string& /*title*/) {}

QSize PngChartPresenter::canvas_size(QSize figure_size) const {
    return size_.value_or(figure_size);
}

void PngChartPresenter::present_chart(std::unique_ptr<QCustomPlot> chart, QSize /*figure_size*/,
                                      const QString& /*title*/) {
    // The path is the same for each chart, so a later chart replaces an earlier one on disk. The
    // count rises only after a successful write.
    if (!chart->savePng(QString::fromStdString(path_))) {
        throw std::runtime_error("Could not write the chart image " + path_);
    }
    ++charts_written_;
}
