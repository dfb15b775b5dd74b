#pragma once

#include "sim/results/resultsPresenter.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <string>

class ChartWindow;
class QCustomPlot;

// The drawing side of the results presenter, shared by the desktop program and the command
// line: each chart result is drawn into a new plot of the chart's figure size with the drawing
// entries, and the drawn plot is handed to present_chart. The summary dialog and information
// boxes are left to the subclasses.
class ChartPresenter : public ResultsPresenter {
public:
    void present(ResultKind kind, const PipelineResult& result,
                 const PresentationContext& context) override;

protected:
    // Shows the summary result, titled "Simulation Summary".
    virtual void show_summary_dialog(const SummaryResults& summary_results,
                                     const PresentationContext& context,
                                     const std::string& title) = 0;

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
// The portfolio chart's window has a "Real Spending" button that opens the run's spending chart
// and a "Lifetimes" button that opens its lifetimes chart, greyed out when everyone lives through
// the horizon.
class ChartWindowPresenter : public ChartPresenter {
public:
    void present(ResultKind kind, const PipelineResult& result,
                 const PresentationContext& context) override;

protected:
    // Opens the chart's window and records it; a subclass that adds to the window calls this
    // first and then takes the window from opened_window().
    void present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                       const QString& title) override;

    // The window of the chart presented last in this run, or null.
    ChartWindow* opened_window() const;

private:
    QPointer<ChartWindow> opened_;
};

// Renders each chart offscreen into a PNG file, of a chosen size or the figure's, after passing
// every result and information text on to another presenter (the summary goes only there).
// Fails with std::runtime_error "Could not write the chart image <path>" when the file cannot
// be written.
class PngChartPresenter : public ChartPresenter {
public:
    PngChartPresenter(ResultsPresenter& others, std::string path,
                      std::optional<QSize> size = std::nullopt);

    void present(ResultKind kind, const PipelineResult& result,
                 const PresentationContext& context) override;
    void show_information(const std::string& title, const std::string& text) override;

    // The number of charts written so far.
    int charts_written() const { return charts_written_; }

protected:
    void show_summary_dialog(const SummaryResults& summary_results,
                             const PresentationContext& context, const std::string& title) override;
    QSize canvas_size(QSize figure_size) const override;
    void present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                       const QString& title) override;

private:
    ResultsPresenter& others_;
    std::string path_;
    std::optional<QSize> size_;
    int charts_written_ = 0;
};
