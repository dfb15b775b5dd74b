/*
 * Shows the results of a run as windows and message boxes over the main window. For a portfolio
 * run with a replay, present() parks the path data in sampled_paths_ around the base class's call,
 * and present_chart() moves it into a toolbar action of the chart window that was opened. The
 * member is only a hand-over between these two methods.
 */
#include "gui/desktopPresenter.h"

#include "charts/chartStyle.h"
#include "charts/chartWindow.h"
#include "gui/summaryDialog.h"
#include "gui/windows/conversionComparisonWindow.h"
#include "gui/windows/sampledPathsWindow.h"
#include "sim/results/pathLedger.h"
#include "sim/runs/simulation.h"

#include <QMessageBox>

DesktopPresenter::DesktopPresenter(QWidget* main_window)
    : main_window_(main_window) {}

void DesktopPresenter::present(ResultKind kind, const PipelineResult& result,
                               const PresentationContext& context) {
    if (kind == ResultKind::portfolio && context.replay != nullptr) {
        // The replay is copied into shared ownership because the toolbar action uses it after this
        // call has returned. A portfolio result that comes with a replay must carry
        // raw_total_assets, which is dereferenced here.
        sampled_paths_ = SampledPaths{path_outcomes(*result.portfolio_plot_data.raw_total_assets),
                                      context.sim_config.start_year,
                                      chartStyle::value_type_text(context.sim_config),
                                      std::make_shared<const PathReplay>(*context.replay)};
    }
    ChartWindowPresenter::present(kind, result, context);
    // Moving the value out in present_chart() leaves the optional engaged, so this reset is what
    // keeps a later chart from getting emptied paths.
    sampled_paths_.reset();
}

void DesktopPresenter::present_chart(std::unique_ptr<QCustomPlot> chart, QSize figure_size,
                                     const QString& title) {
    ChartWindowPresenter::present_chart(std::move(chart), figure_size, title);
    ChartWindow* window = opened_window();
    if (!sampled_paths_ || window == nullptr) {
        return;
    }
    // Shared, so repeated clicks on the action open windows from the same data.
    const auto shared = std::make_shared<const SampledPaths>(std::move(*sampled_paths_));
    window->add_toolbar_action(
        QStringLiteral("Paths…"),
        QStringLiteral("Every sampled path: how it ended, and the year-by-year story of one"),
        QStringLiteral("sampledPathsAction"), [window, shared] {
            auto* paths_window = new SampledPathsWindow(
                shared->outcomes, shared->start_year, shared->value_type,
                [replay = shared->replay](std::size_t k) { return path_ledger(*replay, k); },
                window);
            paths_window->setAttribute(Qt::WA_DeleteOnClose);
            paths_window->show();
            paths_window->raise();
        });
}

void DesktopPresenter::show_information(const std::string& title, const std::string& text) {
    // The run goes on once the box is closed.
    QMessageBox::information(main_window_, QString::fromStdString(title),
                             QString::fromStdString(text));
}

void DesktopPresenter::show_summary_dialog(const SummaryResults& summary_results,
                                           const PresentationContext& context,
                                           const std::string& title) {
    auto* dialog =
        new SummaryDialog(summary_results, context.husband, context.wife, context.sim_config,
                          QString::fromStdString(title), main_window_);
    if (plan_) {
        // plan_() runs while the capture is made, not on the click, so later edits of the plan do
        // not reach this dialog's comparisons.
        dialog->set_compare_conversions([dialog, plan = plan_()] {
            auto* window = new ConversionComparisonWindow(plan, sweep::Market{}, dialog);
            window->show();
            window->raise();
        });
    }
    dialog->show();
}
