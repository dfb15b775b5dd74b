#pragma once

#include "gui/widgets/gui_utils.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class DynamicExpenses;
struct ExpenseEntry;
class QLineEdit;
class QPushButton;

// The "Expenses" page: the household's dated expenses, one row per entry of the live list, with
// rows added and deleted in place.
//
// Each row holds its own entry (the list keeps its entries in place), so a row edits the same
// entry whatever happens to the rows above it. The start year, end year and cost are validated
// fields with a check across the three: the start year must be there and the end year, when
// there is one, must not come before it. A rejected text puts all three values back and rings
// the bell; a new row therefore takes its start year first. The comment is written on every
// keystroke.
class ExpensesEditFrame : public QWidget {
    Q_OBJECT
public:
    enum class Field { start_year, end_year, cost };
    static constexpr std::array<Field, 3> VALIDATED_FIELDS = {Field::start_year, Field::end_year,
                                                              Field::cost};
    static constexpr int MIN_YEAR = 1900;
    static constexpr int MAX_YEAR = 3000;

    // A parsed field: a year, a cost, or nothing (the end year of an ongoing expense).
    using FieldValue = std::variant<std::monostate, int, double>;

    using Row = gui_utils::RowListEditor::Row;

    // A row's entry and widgets.
    struct RowItem {
        const Row* row = nullptr;
        ExpenseEntry* entry = nullptr;
        gui_utils::ValidatedField* start_year = nullptr;
        gui_utils::ValidatedField* end_year = nullptr;
        gui_utils::ValidatedField* cost = nullptr;
        QLineEdit* comment = nullptr;

        gui_utils::ValidatedField* field(Field which) const;
    };

    ExpensesEditFrame(QWidget* parent, DynamicExpenses& expensesDict, const QString& title);

    gui_utils::RowListEditor* rows() const { return rows_; }
    QPushButton* add_button() const;
    // The rows in list order.
    const std::vector<RowItem>& row_vars() const { return row_vars_; }

    // "Add Expense": a new entry without start year, end year and cost, and its row.
    void _add_new_expense();
    // "Delete": the row at this position and its entry.
    void _delete_row(std::size_t index);
    // The row that holds this row object's entry; none once the row is deleted.
    RowItem* _find_row_item(const Row* row);

    // Trims the text and drops every comma, then reads it as the field's value or throws
    // std::invalid_argument: "Start year is required.", "Cost is required.", "Invalid year.",
    // "Invalid cost." or "Cost cannot be negative.". Years lie within 1900 to 3000; an empty end
    // year is an ongoing expense.
    static FieldValue _parse_expense_field(Field field, std::string_view text);
    // Years as plain integers, the cost in whole dollars (75,000), nothing as an empty text.
    static std::string _format_expense_field(Field field, const ExpenseEntry& entry);
    // Throws std::invalid_argument "Start year is required." or "End year cannot be before start
    // year.".
    static void _validate_expense_cross_fields(const ExpenseEntry& entry);

private:
    QList<QWidget*> _add_expense_row(const Row& row);
    gui_utils::ValidatedField* _make_validated_field(const Row& row, Field field);
    void _validate_expense_field_on_focusout(const Row* row, Field field, const std::string& text);
    void _forget_deleted_rows();

    DynamicExpenses& expenses_;
    gui_utils::RowListEditor* rows_ = nullptr;
    std::vector<RowItem> row_vars_;
};
