/*
 * Tests the editor for plot annotations, where each row edits the first span of one line in a list
 * that the test owns. The fixture's list is filled first, then the editor is built over it, and
 * after that typing and clicks are compared with the list itself. The main concern is that rows
 * and lines stay paired when a row in front of them is deleted.
 */
#include "gui/pageHarness.h"
#include "gui/pages/gui_userAnnotations.h"
#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

namespace {

using gui_utils::RowListEditor;

// One span without a colour, which is also what the add button is expected to append.
AnnotationLine line_of(const std::string& text) {
    return {AnnotationSpan{text, std::nullopt}};
}

class AnnotationRowsTest : public ::testing::Test {
protected:
    // Declared before the host so that the editor, which writes into this list, is destroyed
    // first.
    AnnotationLines lines;
    PageHarness host;
    AnnotationsEditFrame* editor = nullptr;

    // Call this after filling the lines, since the rows are created from what the list holds at
    // that moment.
    void build() { editor = host.show(new AnnotationsEditFrame(nullptr, lines)); }

    QLineEdit* entry(std::size_t row) const {
        return qobject_cast<QLineEdit*>(editor->rows()->row(row).fields().at(0));
    }
    QPushButton* delete_button(std::size_t row) const {
        return editor->rows()->row(row).delete_button();
    }
    // The grid row a widget sits in.
    int grid_row(QWidget* widget) const {
        int row = 0, column = 0, row_span = 0, column_span = 0;
        QGridLayout* grid = editor->rows()->grid();
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &row_span, &column_span);
        return row;
    }
    // Selects nothing first, so the keys add to the text: "Two" and "!" give "Two!".
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
    }
};

TEST_F(AnnotationRowsTest, BuildsAHeaderAndOneRowPerLineShowingItsFirstSpan) {
    lines = {line_of("Retire early"), {AnnotationSpan{"Two", "red"}, AnnotationSpan{"spans", {}}}};
    build();
    QGridLayout* grid = editor->rows()->grid();
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget())->text(),
              QStringLiteral("Annotation Text"));
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(0, 1)->widget())->text(),
              QStringLiteral("Delete"));
    ASSERT_EQ(editor->rows()->row_count(), 2u);
    EXPECT_EQ(entry(0)->text(), QStringLiteral("Retire early"));
    EXPECT_EQ(entry(1)->text(), QStringLiteral("Two"));
    EXPECT_EQ(editor->add_button()->text(), QStringLiteral("Add Annotation"));
    // The header takes grid row 0 and the two lines take rows 1 and 2, which puts the button in
    // row 3.
    EXPECT_EQ(editor->rows()->add_button_grid_row(), 3);
    EXPECT_EQ(Tooltip::of(entry(0))->text(), QStringLiteral("Text displayed as a plot annotation"));
    EXPECT_EQ(Tooltip::of(delete_button(0))->text(), QStringLiteral("Delete this annotation row"));
}

TEST_F(AnnotationRowsTest, EveryKeystrokeWritesIntoTheRowsOwnLine) {
    lines = {{AnnotationSpan{"Two", "red"}, AnnotationSpan{"spans", {}}}, line_of("second")};
    build();
    type(entry(0), QStringLiteral("!"));
    EXPECT_EQ(lines[0],
              (AnnotationLine{AnnotationSpan{"Two!", "red"}, AnnotationSpan{"spans", {}}}))
        << "only the first span's text changes";
    EXPECT_EQ(lines[1], line_of("second"));
}

TEST_F(AnnotationRowsTest, AddingTwiceTypingIntoTheSecondAndDeletingTheFirstKeepsTheTypedLine) {
    build();
    QTest::mouseClick(editor->add_button(), Qt::LeftButton);
    QTest::mouseClick(editor->add_button(), Qt::LeftButton);
    EXPECT_EQ(lines, (AnnotationLines{line_of(""), line_of("")}))
        << "new lines hold one empty span without colour";
    // Typing into the second row and then deleting the first moves the text from index 1 to index
    // 0. A row still tied to its old position would lose later keystrokes or write them elsewhere.
    type(entry(1), QStringLiteral("Market dip"));
    QTest::mouseClick(delete_button(0), Qt::LeftButton);
    process_pending_events();

    EXPECT_EQ(lines, AnnotationLines{line_of("Market dip")});
    ASSERT_EQ(editor->rows()->row_count(), 1u);
    EXPECT_EQ(entry(0)->text(), QStringLiteral("Market dip"));
    EXPECT_EQ(grid_row(entry(0)), 1) << "shown in the first row position";
    EXPECT_EQ(editor->rows()->add_button_grid_row(), 2);

    type(entry(0), QStringLiteral("!"));
    EXPECT_EQ(lines, AnnotationLines{line_of("Market dip!")}) << "the row follows its line";
}

TEST_F(AnnotationRowsTest, DeletingEveryRowLeavesAnEmptyListAndTheButtonUnderTheHeader) {
    lines = {line_of("a"), line_of("b"), line_of("c")};
    build();
    QTest::mouseClick(delete_button(1), Qt::LeftButton);
    // No events run between the clicks, so the rows must be renumbered at once. Index 1 removes
    // "b" and then "c", and index 0 removes "a".
    QTest::mouseClick(delete_button(1), Qt::LeftButton);
    QTest::mouseClick(delete_button(0), Qt::LeftButton);
    process_pending_events();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(editor->rows()->row_count(), 0u);
    EXPECT_EQ(editor->rows()->add_button_grid_row(), 1);
}

} // namespace
