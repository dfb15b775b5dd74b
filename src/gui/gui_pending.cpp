/*
 * Builds a static page in one pass: an optional heading, then a note that names the title either
 * way; Qt's parent links free both labels.
 */
#include "gui/gui_pending.h"

#include "gui/gui_utils.h"

#include <QLabel>
#include <QVBoxLayout>

PendingEditorFrame::PendingEditorFrame(const QString& title, bool show_heading, QWidget* parent)
    : QWidget(parent) {
    // page_commands() has no entry for this name, so replace_plan() deletes a page bearing it and
    // opens the home page instead.
    setObjectName(QStringLiteral("pending_editor_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (show_heading) {
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("page_heading"));
        heading->setFont(gui_utils::arial_font(12, true));
        layout->addWidget(heading);
    }
    auto* note = new QLabel(
        QStringLiteral("The \"%1\" page is not part of this build yet.").arg(title), this);
    note->setObjectName(QStringLiteral("pending_editor_note"));
    note->setFont(gui_utils::arial_font(11));
    layout->addWidget(note);
}
