#pragma once

#include "sim/results/annotationLines.h"

#include <QString>
#include <QWidget>

class QPushButton;

namespace gui_utils {
class RowListEditor;
}

// The user's own chart annotations, one row per line: an entry with the line's text and a
// "Delete" button, and "Add Annotation" below the last row. Each row writes every keystroke into
// its own line (a line made here holds one span with no colour, drawn black). Lines stay in the
// order they were added; an empty line stays until it is deleted.
class AnnotationsEditFrame : public QWidget {
    Q_OBJECT
public:
    // The title is not displayed.
    AnnotationsEditFrame(QWidget* parent, AnnotationLines& lines,
                         const QString& title = QStringLiteral("Custom Annotations"));

    gui_utils::RowListEditor* rows() const { return rows_; }
    QPushButton* add_button() const;
    // Enables or disables every row's entry and "Delete" button and the add button together.
    void set_rows_enabled(bool enabled);

private:
    gui_utils::RowListEditor* rows_ = nullptr;
};
