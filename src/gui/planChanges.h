#pragma once

#include "sim/config/applicationState.h"

#include <QObject>
#include <string>

class QWidget;

// The application state's change signal. The editors of a page write straight into the state;
// once a page is watched, every store its editors make (an accepted field, a row added or deleted,
// a box ticked, a choice made, a slider moved) has the plan compared with the one seen last, and
// `changed` is emitted when it differs. Commands that change the state themselves (a load, a
// reset) call check() afterwards. Comparing costs one serialisation of the plan per edit, instead
// of one every few hundred milliseconds whether anything happened or not.
class PlanChanges : public QObject {
    Q_OBJECT
public:
    PlanChanges(const ApplicationState& state, QObject* parent);

    // Reports the stores of every editor inside `page`, now and as long as it lives.
    void watch(QWidget* page);

    // Compares the plan with the one seen last and emits `changed` when it differs.
    void check();

signals:
    void changed();

private slots:
    // After the editor's own handlers have stored its value.
    void check_soon();
    void field_validated(bool accepted);
    void rows_changed();

private:
    const ApplicationState& state_;
    std::string seen_;
    bool check_pending_ = false;
};

// The plan as a save writes it, for comparing two states; empty when a save would refuse one of
// its values, so that it differs from any saved plan.
std::string plan_text(const ApplicationState& state);
