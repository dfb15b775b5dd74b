#pragma once

#include "sim/config/applicationState.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class QWidget;

// A copy of the plan being edited, kept in the program's own folder (the platform's
// application-data folder) so that a crash loses at most a minute of work. Once armed, each
// change of the plan has the copy written within the delay of the first change since the last
// write; a normal end of the program, a save and a load remove it. A copy found at start is what
// a program that did not end normally left behind.
class PlanRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DEFAULT_DELAY{30000};

    PlanRecovery(const ApplicationState& state, QObject* parent);

    // Where the copy is kept.
    static QString file_path();

    // Asks whether to restore the plan a program that did not end normally left; true: restore.
    using RestorePrompt = std::function<bool(QWidget*)>;
    static bool ask_to_restore(QWidget* parent);

    // From now on changes are written (until then a copy left from before stays untouched).
    void arm();
    // The plan changed: the copy is written within the delay.
    void plan_changed();
    // The plan on screen is saved or was replaced: no copy is needed, nor a pending write.
    void discard();
    bool write_pending() const { return timer_.isActive(); }
    void set_delay(std::chrono::milliseconds delay) { timer_.setInterval(delay); }

private:
    void write_now();

    const ApplicationState& state_;
    QTimer timer_;
    bool armed_ = false;
};
