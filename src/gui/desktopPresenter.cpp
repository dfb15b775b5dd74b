#include "gui/desktopPresenter.h"

#include "gui/summaryDialog.h"

#include <QMessageBox>

DesktopPresenter::DesktopPresenter(QWidget* main_window)
    : main_window_(main_window) {}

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
    dialog->show();
}
