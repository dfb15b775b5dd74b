#pragma once

#include "sim/resultsPresenter.h"

#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <string>

class QCustomPlot;

// The drawing side of the results presenter, shared by the desktop program and the command
// line: each chart request is drawn into a new plot of the chart's figure size with the drawing
// entries, and the drawn plot is handed to present_chart. The summary dialog and information
// boxes are left to the subclasses.
class ChartPresenter : public ResultsPresenter {
public:
    void plot_portfolio_projection(const std::vector<int>& years,
                                   const PortfolioPlotData& simulation_data,
                                   const Simulation& sim_config, bool annotate,
                                   const std::string& strategy_text, const Person& husband,
                                   const Person* wife) override;

    void plot_yearly_income(int years_to_simulate, const std::vector<double>& net_profit,
                            const std::vector<double>& net_income,
                            const IncomeClassSeries& income_by_class,
                            const std::vector<double>& taxes, const std::vector<double>& expenses,
                            const Person& husband, const Person* wife,
                            const Simulation& sim_config) override;

    void plot_operating_balance(int years_to_simulate, const std::vector<double>& net_profit,
                                const std::vector<double>& operating_balance,
                                const std::vector<double>& portfolio_value, const Person& husband,
                                const Person* wife, const Simulation& sim_config) override;

protected:
    // The size a chart is drawn at; the figure's own size unless a subclass chooses another.
    virtual QSize canvas_size(QSize figure_size) const;

    // Receives each drawn chart, its figure size and its title.
    virtual void present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                               const QString& title) = 0;

private:
    std::unique_ptr<QCustomPlot> new_canvas(QSize figure_size) const;
};

// Shows each chart in a new chart window beside the main window. The desktop program adds the
// summary dialog and the information boxes.
class ChartWindowPresenter : public ChartPresenter {
protected:
    void present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                       const QString& title) override;
};

// Renders each chart offscreen into a PNG file, of a chosen size or the figure's, and passes
// everything else (the results, the summary, information texts) on to another presenter.
// Fails with std::runtime_error "Could not write the chart image <path>" when the file cannot
// be written.
class PngChartPresenter : public ChartPresenter {
public:
    PngChartPresenter(ResultsPresenter& others, std::string path,
                      std::optional<QSize> size = std::nullopt);

    void record_results(const PipelineResult& result) override;
    void show_information(const std::string& title, const std::string& text) override;
    void show_summary_dialog(const SummaryResults& summary_results, const Person& husband,
                             const Person* wife, const Simulation& sim_config,
                             const std::string& title) override;

    // The number of charts written so far.
    int charts_written() const { return charts_written_; }

protected:
    QSize canvas_size(QSize figure_size) const override;
    void present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                       const QString& title) override;

private:
    ResultsPresenter& others_;
    std::string path_;
    std::optional<QSize> size_;
    int charts_written_ = 0;
};
