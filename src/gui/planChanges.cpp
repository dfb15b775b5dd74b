/*
 * Detects edits by comparing the serialised plan with the text seen last. The signals of the
 * watched editors lead to check_soon(), which queues one check() for the next pass of the event
 * loop; check() emits the change signal when the text differs.
 */
#include "gui/planChanges.h"

#include "gui/widgets/gui_utils.h"
#include "sim/config/scenarioFile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <exception>

std::string plan_text(const ApplicationState& state) {
    try {
        return build_scenario_json(state).dump();
    } catch (const std::exception&) {
        return {};
    }
}

PlanChanges::PlanChanges(const ApplicationState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
    , seen_(plan_text(state)) {}

// findChildren searches the whole subtree but finds what exists at the time of the call, so rows
// created later need another call. Unique connections work with member functions and not with
// lambdas, which is why every target here is a slot.
void PlanChanges::watch(QWidget* page) {
    // Unique connections: the rows of a list are watched again whenever rows come and go.
    constexpr auto once = Qt::UniqueConnection;
    for (auto* field : page->findChildren<gui_utils::ValidatedField*>()) {
        connect(field, &gui_utils::ValidatedField::validated, this, &PlanChanges::field_validated,
                once);
    }
    for (auto* entry : page->findChildren<QLineEdit*>()) {
        connect(entry, &QLineEdit::editingFinished, this, &PlanChanges::check_soon, once);
    }
    for (auto* rows : page->findChildren<gui_utils::RowListEditor*>()) {
        connect(rows, &gui_utils::RowListEditor::rows_changed, this, &PlanChanges::rows_changed,
                once);
    }
    for (auto* button : page->findChildren<QAbstractButton*>()) {
        connect(button, &QAbstractButton::clicked, this, &PlanChanges::check_soon, once);
    }
    for (auto* box : page->findChildren<QComboBox*>()) {
        connect(box, &QComboBox::activated, this, &PlanChanges::check_soon, once);
    }
    for (auto* menu : page->findChildren<QMenu*>()) {
        connect(menu, &QMenu::triggered, this, &PlanChanges::check_soon, once);
    }
    for (auto* slider : page->findChildren<gui_utils::ContinuousSlider*>()) {
        connect(slider, &gui_utils::ContinuousSlider::double_value_changed, this,
                &PlanChanges::check_soon, once);
    }
}

void PlanChanges::field_validated(bool accepted) {
    if (accepted) {
        check_soon();
    }
}

void PlanChanges::rows_changed() {
    // sender() is set while a signal is calling this slot; a direct call skips the new watch and
    // still checks.
    if (auto* rows = qobject_cast<QWidget*>(sender()); rows != nullptr) {
        watch(rows);
    }
    check_soon();
}

void PlanChanges::check_soon() {
    // One action can raise several signals, and they share a single serialisation.
    if (check_pending_) {
        return;
    }
    check_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so an edit made by a handler of the change signal can queue another
        // check.
        check_pending_ = false;
        check();
    });
}

void PlanChanges::check() {
    std::string now = plan_text(state_);
    if (now != seen_) {
        // Stored before the signal, so a handler that calls check() on an unchanged plan does not
        // raise it again.
        seen_ = std::move(now);
        emit changed();
    }
}
