#pragma once

#include "charts/chartPresenter.h"

#include <QPointer>
#include <QWidget>
#include <string>

// Shows what a run produces in the desktop program: each chart in a new chart window (the chart
// library's drawing side, shared with the command line), the summary in a new non-modal summary
// dialog and information boxes over the main window. Every run opens new windows; they stay
// until the user closes them.
class DesktopPresenter : public ChartWindowPresenter {
public:
    explicit DesktopPresenter(QWidget* main_window);

    void show_information(const std::string& title, const std::string& text) override;

protected:
    void show_summary_dialog(const SummaryResults& summary_results,
                             const PresentationContext& context, const std::string& title) override;

private:
    QPointer<QWidget> main_window_;
};
