#pragma once

#include "charts/chartPresenter.h"
#include "sim/config/applicationState.h"
#include "sim/results/pathOutcomes.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PathReplay;

// Shows what a run produces in the desktop program: each chart in a new chart window (the chart
// library's drawing side, shared with the command line), the summary in a new non-modal summary
// dialog and information boxes over the main window. Every run opens new windows; they stay
// until the user closes them. The chart of a portfolio run of sampled paths gets "Paths…", which
// opens the run's paths and tells any of them year by year.
class DesktopPresenter : public ChartWindowPresenter {
public:
    explicit DesktopPresenter(QWidget* main_window);

    void present(ResultKind kind, const PipelineResult& result,
                 const PresentationContext& context) override;
    void show_information(const std::string& title, const std::string& text) override;

    // Where a summary dialog's "Roth Conversions Compared…" takes the plan from: the plan as it
    // is when the dialog opens. Without it the dialog has no such button.
    void set_plan_source(std::function<ApplicationState()> plan) { plan_ = std::move(plan); }

protected:
    void present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                       const QString& title) override;
    void show_summary_dialog(const SummaryResults& summary_results,
                             const PresentationContext& context, const std::string& title) override;

private:
    // What "Paths…" of the chart being presented opens.
    struct SampledPaths {
        std::vector<PathOutcome> outcomes;
        int start_year;
        QString value_type;
        std::shared_ptr<const PathReplay> replay;
    };

    QPointer<QWidget> main_window_;
    std::function<ApplicationState()> plan_;
    std::optional<SampledPaths> sampled_paths_;
};
