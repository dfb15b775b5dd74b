#include "gui/gui_run.h"

#include "gui/gui_init.h"
#include "gui/widgets/gui_utils.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QStatusBar>

namespace {

void validate_field(QWidget* widget) {
    if (auto* field = qobject_cast<gui_utils::ValidatedField*>(widget)) {
        field->validate();
    } else if (auto* spin_box = qobject_cast<QAbstractSpinBox*>(widget)) {
        spin_box->interpretText();
    }
}

// `done` was validated already: its text is replaced only on the idle pass, so validating it
// again would ring the bell twice for one rejected text.
void _validate_entries_recursive(QWidget* parent, const QWidget* done) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr) {
            continue;
        }
        if (widget != done && widget->isEnabled()) {
            validate_field(widget);
        }
        _validate_entries_recursive(widget, done);
    }
}

} // namespace

void commit_pending_gui_edits(QWidget* container) {
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && focused->isEnabled()) {
        validate_field(focused);
    }
    _validate_entries_recursive(container, focused);
    // The fields re-format their texts on the idle pass; user input waits for the run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PortfolioSimulatorGUI::commit_pending_gui_edits() {
    ::commit_pending_gui_edits(edit_frame_container_);
}

void PortfolioSimulatorGUI::run_simulation_from_gui(const std::string& sim_type) {
    statusBar()->clearMessage();
    commit_pending_gui_edits();
    run_simulation(build_run_request(state_, sim_type), results_presenter());
}
