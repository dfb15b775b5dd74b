#pragma once

#include <QString>
#include <QWidget>

// STAND-IN: the page shown for a menu entry whose editor is not part of this build yet (person,
// portfolio, retirement, simulation controls, settings, market assumptions, expenses, taxes and
// the scenario explorer). It says so and edits nothing. Each page operation of the main window
// that builds one is replaced by its real editor as that editor joins the build.
class PendingEditorFrame : public QWidget {
    Q_OBJECT
public:
    explicit PendingEditorFrame(const QString& title, bool show_heading, QWidget* parent = nullptr);
};
