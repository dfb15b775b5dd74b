#include "charts/chartPresenter.h"

#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "charts/chartWindow.h"
#include "charts/plotOperatingBalance.h"
#include "charts/plotPortfolioProjection.h"
#include "charts/plotYearlyIncome.h"

#include <qcustomplot.h>
#include <stdexcept>
#include <utility>

void ChartPresenter::plot_portfolio_projection(const std::vector<int>& years,
                                               const PortfolioPlotData& simulation_data,
                                               const Simulation& sim_config, bool annotate,
                                               const std::string& strategy_text,
                                               const Person& husband, const Person* wife) {
    const QSize figure = chartStyle::figure_size(PORTFOLIO_FIGURE_WIDTH, PORTFOLIO_FIGURE_HEIGHT);
    std::unique_ptr<QCustomPlot> chart = new_canvas(figure);
    draw_portfolio_projection(chart.get(), years, simulation_data, sim_config, annotate,
                              strategy_text, &husband, wife);
    const QString title = chartCanvas::chart_title(*chart);
    present_chart(std::move(chart), figure, title);
}

void ChartPresenter::plot_yearly_income(int years_to_simulate,
                                        const std::vector<double>& net_profit,
                                        const std::vector<double>& net_income,
                                        const IncomeClassSeries& income_by_class,
                                        const std::vector<double>& taxes,
                                        const std::vector<double>& expenses, const Person& husband,
                                        const Person* wife, const Simulation& sim_config) {
    const QSize figure = chartStyle::figure_size(INCOME_FIGURE_WIDTH, INCOME_FIGURE_HEIGHT);
    std::unique_ptr<QCustomPlot> chart = new_canvas(figure);
    draw_yearly_income(chart.get(), years_to_simulate, net_profit, net_income, income_by_class,
                       taxes, expenses, husband, wife, sim_config);
    const QString title = chartCanvas::chart_title(*chart);
    present_chart(std::move(chart), figure, title);
}

void ChartPresenter::plot_operating_balance(int years_to_simulate,
                                            const std::vector<double>& net_profit,
                                            const std::vector<double>& operating_balance,
                                            const std::vector<double>& portfolio_value,
                                            const Person& husband, const Person* wife,
                                            const Simulation& sim_config) {
    const QSize figure =
        chartStyle::figure_size(OPERATING_BALANCE_FIGURE_WIDTH, OPERATING_BALANCE_FIGURE_HEIGHT);
    std::unique_ptr<QCustomPlot> chart = new_canvas(figure);
    draw_operating_balance(chart.get(), years_to_simulate, net_profit, operating_balance,
                           portfolio_value, husband, wife, sim_config);
    const QString title = chartCanvas::chart_title(*chart);
    present_chart(std::move(chart), figure, title);
}

QSize ChartPresenter::canvas_size(QSize figure_size) const {
    return figure_size;
}

std::unique_ptr<QCustomPlot> ChartPresenter::new_canvas(QSize figure_size) const {
    auto chart = std::make_unique<QCustomPlot>();
    chartCanvas::set_canvas_size(chart.get(), canvas_size(figure_size));
    return chart;
}

void ChartWindowPresenter::present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                                         const QString& title) {
    ChartWindow::open(std::move(chart), figure_size, title);
}

PngChartPresenter::PngChartPresenter(ResultsPresenter& others, std::string path,
                                     std::optional<QSize> size)
    : others_(others)
    , path_(std::move(path))
    , size_(size) {}

void PngChartPresenter::record_results(const PipelineResult& result) {
    others_.record_results(result);
}

void PngChartPresenter::show_information(const std::string& title, const std::string& text) {
    others_.show_information(title, text);
}

void PngChartPresenter::show_summary_dialog(const SummaryResults& summary_results,
                                            const Person& husband, const Person* wife,
                                            const Simulation& sim_config,
                                            const std::string& title) {
    others_.show_summary_dialog(summary_results, husband, wife, sim_config, title);
}

QSize PngChartPresenter::canvas_size(QSize figure_size) const {
    return size_.value_or(figure_size);
}

void PngChartPresenter::present_chart(std::unique_ptr<QCustomPlot> chart, QSize /*figure_size*/,
                                      const QString& /*title*/) {
    if (!chart->savePng(QString::fromStdString(path_))) {
        throw std::runtime_error("Could not write the chart image " + path_);
    }
    ++charts_written_;
}
