#include "gui/planRecovery.h"

#include "gui/fileDialogs.h"
#include "sim/config/scenarioFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>
#include <iostream>

PlanRecovery::PlanRecovery(const ApplicationState& state, QObject* parent)
    : QObject(parent)
    , state_(state) {
    timer_.setSingleShot(true);
    timer_.setInterval(DEFAULT_DELAY);
    connect(&timer_, &QTimer::timeout, this, &PlanRecovery::write_now);
}

QString PlanRecovery::file_path() {
    return QString::fromStdString(fileDialogs::program_file("recovery.json").string());
}

bool PlanRecovery::ask_to_restore(QWidget* parent) {
    return QMessageBox::question(
               parent, QStringLiteral("Restore the Plan?"),
               QStringLiteral("Pelmora did not end normally last time. Restore the plan you were "
                              "editing then? It has not been saved to a file."),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void PlanRecovery::arm() {
    armed_ = true;
}

void PlanRecovery::plan_changed() {
    // The first change since the last write starts the clock; later ones ride along, so that
    // steady editing still has the copy written within the delay.
    if (armed_ && !timer_.isActive()) {
        timer_.start();
    }
}

void PlanRecovery::discard() {
    timer_.stop();
    if (armed_) {
        QFile::remove(file_path());
    }
}

void PlanRecovery::write_now() {
    const QString path = file_path();
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        save_scenario_file(state_, path.toStdString());
    } catch (const std::exception& error) {
        // A value a save refuses, or a folder that cannot be written: the next change tries again.
        std::cerr << "Could not write the recovery file " << path.toStdString() << ": "
                  << error.what() << std::endl;
    }
}
