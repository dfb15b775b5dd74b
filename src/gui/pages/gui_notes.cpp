/*
 * Lays out the notes page with the shared document_pages helpers: a page description, a heading
 * and a grid that holds one document, faq.pdf.
 */
#include "gui/pages/gui_notes.h"

#include "gui/pages/gui_tutorial.h"

#include <QGridLayout>
#include <QVBoxLayout>

NotesFrame::NotesFrame(QWidget* parent, const QString& /*title*/)
    : QWidget(parent) {
    setObjectName(QStringLiteral("notes_page"));
    QWidget* inner = document_pages::build_document_page(
        this, QStringLiteral("Provides notes and technical documentation describing the model."));
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(document_pages::section_heading(QStringLiteral("Technical Notes"), inner));
    auto* grid =
        document_pages::document_grid({{QStringLiteral("FAQ"), QStringLiteral("faq.pdf")}}, inner);
    // Column 2 takes the spare width, so the columns before it stay left.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
}
