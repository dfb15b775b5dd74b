/*
 * Builds the annotation editor by handing a RowListEditor callbacks that read and change the
 * caller's list directly. Its rows are bound to lines by index, and each text change goes straight
 * to the first span of the line. The frame keeps references to the list and no copy, so the list
 * has to outlive it.
 */
#include "gui/pages/gui_userAnnotations.h"

#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>
#include <string>

namespace {

constexpr int ENTRY_WIDTH = 40;

// One span with empty text and no colour, so a new line already has a front span to write to.
AnnotationLine blank_line() {
    return {AnnotationSpan{std::string(), std::nullopt}};
}

} // namespace

AnnotationsEditFrame::AnnotationsEditFrame(QWidget* parent, AnnotationLines& lines,
                                           const QString& /*title*/)
    : QWidget(parent) {
    setObjectName(QStringLiteral("annotations_editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    gui_utils::RowListEditor::ListAccess access{
        .size = [&lines] { return lines.size(); },
        .append_blank = [&lines] { lines.push_back(blank_line()); },
        .erase =
            [&lines](std::size_t index) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
            },
    };
    const auto build_row = [this, &lines](const gui_utils::RowListEditor::Row& row) {
        const AnnotationLine& line = lines.at(row.index());
        auto* entry = new QLineEdit(this);
        entry->setObjectName(QStringLiteral("annotation_entry"));
        if (!line.empty() && line.front().text) {
            entry->setText(QString::fromStdString(*line.front().text));
        }
        gui_utils::set_width_in_chars(entry, ENTRY_WIDTH);
        new Tooltip(entry, QStringLiteral("Text displayed as a plot annotation"),
                    gui_utils::arial_font(11));
        const gui_utils::RowListEditor::Row* bound = &row;
        connect(entry, &QLineEdit::textChanged, entry, [&lines, bound](const QString& text) {
            // A removed row has no line any more; its index could point at a neighbour or past the
            // end.
            if (bound->removed()) {
                return;
            }
            AnnotationLine& target = lines.at(bound->index());
            // An empty line has no front span, and front() on an empty list is undefined.
            if (target.empty()) {
                target = blank_line();
            }
            target.front().text = text.toStdString();
        });
        return QList<QWidget*>{entry};
    };
    rows_ = new gui_utils::RowListEditor(
        {QStringLiteral("Annotation Text"), QStringLiteral("Delete")},
        QStringLiteral("Add Annotation"), QStringLiteral("Delete this annotation row"),
        std::move(access), build_row, this);
    rows_->add_button()->setObjectName(QStringLiteral("add_annotation_button"));
    layout->addWidget(rows_);
}

QPushButton* AnnotationsEditFrame::add_button() const {
    return rows_->add_button();
}

void AnnotationsEditFrame::set_rows_enabled(bool enabled) {
    rows_->set_rows_enabled(enabled);
}
