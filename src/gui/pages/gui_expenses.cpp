/*
 * Builds the page that edits the expense list in place. A RowListEditor handles adding and
 * deleting through small functions over the list, and asks _add_expense_row for each row's
 * widgets; row_vars_ ties every row object to its entry and fields. When a field hands over its
 * text, the text is parsed, stored in the entry, checked against the other values and rolled back
 * if the check throws. Callbacks find their row by the row object's address at the moment they
 * run, so one that fires for a deleted row does nothing.
 */
#include "gui/pages/gui_expenses.h"

#include "dataClasses/dynamicExpenses.h"
#include "gui/widgets/tooltip.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace {

using Field = ExpensesEditFrame::Field;

constexpr int YEAR_WIDTH_CHARS = 10;
constexpr int COST_WIDTH_CHARS = 10;
constexpr int COMMENT_WIDTH_CHARS = 20;
constexpr int NOTE_WRAP_WIDTH = 400;
constexpr int ROW_SPACING = 4;
constexpr int ADD_BUTTON_GAP_ABOVE = 10;
constexpr int ADD_BUTTON_GAP_BELOW = 5;

void attach_tooltip(QWidget* widget, const QString& text) {
    new Tooltip(widget, text, gui_utils::arial_font(11));
}

// The entry record's key of a field.
const char* field_key(Field field) {
    if (field == Field::start_year) {
        return "start_year";
    }
    return field == Field::end_year ? "end_year" : "cost";
}

// A year within 1900 to 3000, or nothing for an empty text.
std::optional<int> parse_year(std::string_view text) {
    // Empty text passes the parser as no value and skips the range check; the caller decides
    // whether a missing year is allowed. With commas stripped, "2,030" reads as 2030.
    std::optional<int> year;
    try {
        year = gui_utils::parse_integer_text(text, {.strip_commas = true, .allow_empty = true});
    } catch (const std::invalid_argument&) {
        // The parser's own message is replaced, so malformed text and a year out of range give the
        // user the same words.
        throw std::invalid_argument("Invalid year.");
    }
    // Both bounds are accepted: 1900 and 3000 pass, 1899 and 3001 throw.
    if (year && (*year < ExpensesEditFrame::MIN_YEAR || *year > ExpensesEditFrame::MAX_YEAR)) {
        throw std::invalid_argument("Invalid year.");
    }
    return year;
}

// Reads a cost that must be present and not negative. Empty text is let through the parser on
// purpose, so that it can be refused here with "Cost is required." instead of "Invalid cost.".
double parse_cost(std::string_view text) {
    std::optional<double> cost;
    try {
        cost = gui_utils::parse_decimal_text(text, {.strip_commas = true, .allow_empty = true});
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("Invalid cost.");
    }
    if (!cost) {
        throw std::invalid_argument("Cost is required.");
    }
    if (*cost < 0.0) {
        throw std::invalid_argument("Cost cannot be negative.");
    }
    // "-0" is no cost at all.
    return *cost == 0.0 ? 0.0 : *cost;
}

// The text a row shows when it is built: the stored values as they are, without separators.
std::string plain_text(Field field, const ExpenseEntry& entry) {
    if (field == Field::cost) {
        return entry.cost ? fmt::format("{}", *entry.cost) : std::string();
    }
    const std::optional<int>& year = field == Field::start_year ? entry.start_year : entry.end_year;
    return year ? std::to_string(*year) : std::string();
}

// Writes a parsed value into the entry without checking it. The value must come from
// _parse_expense_field for the same field: a cost is expected to hold a double, and std::get would
// throw std::bad_variant_access for anything else.
void store(ExpenseEntry& entry, Field field, const ExpensesEditFrame::FieldValue& value) {
    if (field == Field::cost) {
        entry.cost = std::get<double>(value);
        return;
    }
    // This is a reference into the entry, so the assignment below changes the live list. A value
    // holding no int clears the year, which is how an emptied end year becomes an ongoing expense.
    std::optional<int>& year = field == Field::start_year ? entry.start_year : entry.end_year;
    year = std::holds_alternative<int>(value) ? std::optional<int>(std::get<int>(value))
                                              : std::nullopt;
}

} // namespace

gui_utils::ValidatedField* ExpensesEditFrame::RowItem::field(Field which) const {
    if (which == Field::start_year) {
        return start_year;
    }
    return which == Field::end_year ? end_year : cost;
}

// Keeps a reference to the expenses object, and the row functions below refer to its list
// directly, so that object must outlive the page.
ExpensesEditFrame::ExpensesEditFrame(QWidget* parent, DynamicExpenses& expensesDict,
                                     const QString& title)
    : QWidget(parent)
    , expenses_(expensesDict) {
    setObjectName(QStringLiteral("expenses_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("page_heading"));
    heading->setFont(gui_utils::arial_font(12, true));
    layout->addWidget(heading);

    auto* note = new QLabel(QStringLiteral("Expenses (not including federal or state taxes)\n"
                                           "  Taxes are calculated by the simulator:\n"),
                            this);
    note->setObjectName(QStringLiteral("expenses_note"));
    // Plain text keeps the line break and the two leading spaces as written; rich text would fold
    // them into single spaces.
    note->setTextFormat(Qt::PlainText);
    QFont italic = gui_utils::arial_font(11);
    italic.setItalic(true);
    note->setFont(italic);
    note->setWordWrap(true);
    note->setMaximumWidth(NOTE_WRAP_WIDTH);
    layout->addWidget(note);

    std::list<ExpenseEntry>& entries = expenses_.expenses;
    // The editor knows nothing of expenses: it is given functions that count, append and erase by
    // position, and one that builds the widgets of a row. The order of the headings must match the
    // order of the widgets _add_expense_row returns.
    rows_ = new gui_utils::RowListEditor(
        {QStringLiteral("Start Year"), QStringLiteral("End Year"), QStringLiteral("Cost"),
         QStringLiteral("Comment"), QStringLiteral("Delete")},
        QStringLiteral("Add Expense"), QStringLiteral("Delete this expense row"),
        {[&entries] { return entries.size(); }, [&entries] { entries.emplace_back(); },
         [&entries](std::size_t index) {
             // The index must be below the list's size. Erasing from a std::list leaves the other
             // entries where they are, so the entry pointers held by the remaining rows stay
             // valid; a vector would move them.
             entries.erase(std::next(entries.begin(), static_cast<std::ptrdiff_t>(index)));
         }},
        [this](const Row& row) { return _add_expense_row(row); }, this);
    rows_->setObjectName(QStringLiteral("expense_rows"));
    rows_->grid()->setVerticalSpacing(ROW_SPACING);
    rows_->set_add_button_gaps(ADD_BUTTON_GAP_ABOVE, ADD_BUTTON_GAP_BELOW);
    add_button()->setObjectName(QStringLiteral("add_expense_button"));
    attach_tooltip(add_button(), QStringLiteral("Click to add a new expense row"));
    // Rows already marked as removed are dropped from row_vars_ on this signal. Until then
    // _find_row_item skips them by their removed() flag.
    connect(rows_, &gui_utils::RowListEditor::rows_changed, this,
            &ExpensesEditFrame::_forget_deleted_rows);
    layout->addWidget(rows_, 0, Qt::AlignLeft);
}

QPushButton* ExpensesEditFrame::add_button() const {
    return rows_->add_button();
}

void ExpensesEditFrame::_add_new_expense() {
    rows_->add_new_row();
}

void ExpensesEditFrame::_delete_row(std::size_t index) {
    rows_->delete_row(index);
}

// The returned pointer leads into row_vars_, a vector, so use it at once and don't keep it: adding
// or forgetting a row can move the items.
ExpensesEditFrame::RowItem* ExpensesEditFrame::_find_row_item(const Row* row) {
    const auto found = std::find_if(row_vars_.begin(), row_vars_.end(), [row](const RowItem& item) {
        return item.row == row && !item.row->removed();
    });
    return found == row_vars_.end() ? nullptr : &*found;
}

// Builds one row's widgets and records them in row_vars_. The row's index is used just once, to
// find the entry; from then on the pointer is used, because indexes shift when an earlier row is
// deleted.
QList<QWidget*> ExpensesEditFrame::_add_expense_row(const Row& row) {
    RowItem item;
    item.row = &row;
    item.entry = &*std::next(expenses_.expenses.begin(), static_cast<std::ptrdiff_t>(row.index()));
    item.start_year = _make_validated_field(row, Field::start_year);
    item.end_year = _make_validated_field(row, Field::end_year);
    item.cost = _make_validated_field(row, Field::cost);
    for (const Field field : VALIDATED_FIELDS) {
        // The stored value is shown unrounded at first: a cost of 1234.5 appears as "1234.5",
        // whereas _format_expense_field gives whole dollars.
        item.field(field)->setText(QString::fromStdString(plain_text(field, *item.entry)));
    }
    gui_utils::set_width_in_chars(item.start_year, YEAR_WIDTH_CHARS);
    gui_utils::set_width_in_chars(item.end_year, YEAR_WIDTH_CHARS);
    gui_utils::set_width_in_chars(item.cost, COST_WIDTH_CHARS);
    attach_tooltip(item.start_year, QStringLiteral("Year this expense starts"));
    attach_tooltip(item.end_year,
                   QStringLiteral("Year this expense ends (leave blank if ongoing)"));
    attach_tooltip(item.cost, QStringLiteral("Cost of this expense per year"));

    item.comment = new QLineEdit(QString::fromStdString(item.entry->comment));
    item.comment->setObjectName(QStringLiteral("expense_comment"));
    gui_utils::set_width_in_chars(item.comment, COMMENT_WIDTH_CHARS);
    attach_tooltip(item.comment, QStringLiteral("Optional comment or description"));
    // The lambda captures the row's address and not the RowItem, since `item` is a local copy and
    // the one in row_vars_ may move as the vector grows.
    const Row* identity = &row;
    // textEdited fires for the user's typing but not for setText, and comments have no validation,
    // so each change goes straight to the entry.
    connect(item.comment, &QLineEdit::textEdited, this, [this, identity](const QString& text) {
        if (RowItem* found = _find_row_item(identity)) {
            found->entry->comment = text.toStdString();
        }
    });

    // Until this push the callbacks find no row: the formatter returns empty text and the
    // validator stores nothing. That is why the initial texts are set directly above.
    row_vars_.push_back(item);
    return {item.start_year, item.end_year, item.cost, item.comment};
}

// Makes a field with two callbacks, one giving the text to show and one taking the text entered.
// Both look the row up on every call, so the field holds no pointer to an entry that may be erased
// before it.
gui_utils::ValidatedField* ExpensesEditFrame::_make_validated_field(const Row& row, Field field) {
    const Row* identity = &row;
    auto* entry = new gui_utils::ValidatedField(
        [this, identity, field] {
            // A deleted row's entry is gone; its hidden field waits to be destroyed.
            const RowItem* item = _find_row_item(identity);
            return item != nullptr ? _format_expense_field(field, *item->entry) : std::string();
        },
        [this, identity, field](const std::string& text) {
            _validate_expense_field_on_focusout(identity, field, text);
        });
    entry->setObjectName(QStringLiteral("expense_") + QLatin1String(field_key(field)));
    return entry;
}

// Commits one field or leaves the entry unchanged. Example: with 2030 to 2040 stored, a start year
// of 2045 is written first, the cross check finds 2040 before 2045 and throws, and 2030 is put
// back.
void ExpensesEditFrame::_validate_expense_field_on_focusout(const Row* row, Field field,
                                                            const std::string& text) {
    RowItem* item = _find_row_item(row);
    if (item == nullptr) {
        return;
    }
    ExpenseEntry& entry = *item->entry;
    // The tuple holds copies, not references, so it keeps the old values while the entry is
    // changed.
    const auto remembered = std::tuple(entry.start_year, entry.end_year, entry.cost);
    try {
        // Storing comes before the cross check because that check reads all its values from the
        // entry. If parsing throws, nothing has been stored and the restore changes nothing.
        store(entry, field, _parse_expense_field(field, text));
        _validate_expense_cross_fields(entry);
    } catch (const std::invalid_argument&) {
        std::tie(entry.start_year, entry.end_year, entry.cost) = remembered;
        // The edited field shows its value again by itself; the other two follow.
        for (const Field other : VALIDATED_FIELDS) {
            if (other != field) {
                item->field(other)->refresh_later();
            }
        }
        // Rethrown so that the calling field learns of the rejection; swallowing it would make the
        // bad text look accepted.
        throw;
    }
}

void ExpensesEditFrame::_forget_deleted_rows() {
    // Reads removed() through the stored row pointers, so the row objects must still exist when
    // rows_changed arrives.
    std::erase_if(row_vars_, [](const RowItem& item) { return item.row->removed(); });
}

ExpensesEditFrame::FieldValue ExpensesEditFrame::_parse_expense_field(Field field,
                                                                      std::string_view text) {
    if (field == Field::cost) {
        return parse_cost(text);
    }
    // An empty year falls through to the code below, where it is an error for the start year and
    // an empty value for the end year.
    if (const std::optional<int> year = parse_year(text)) {
        return *year;
    }
    if (field == Field::start_year) {
        throw std::invalid_argument("Start year is required.");
    }
    return std::monostate{};
}

std::string ExpensesEditFrame::_format_expense_field(Field field, const ExpenseEntry& entry) {
    if (field == Field::cost) {
        return entry.cost ? gui_utils::format_whole_dollars(*entry.cost) : std::string();
    }
    return plain_text(field, entry);
}

// Looks at the years alone, so a new entry without a cost passes. Equal years are fine: 2030 to
// 2030 is an expense of a single year.
void ExpensesEditFrame::_validate_expense_cross_fields(const ExpenseEntry& entry) {
    if (!entry.start_year) {
        throw std::invalid_argument("Start year is required.");
    }
    if (entry.end_year && *entry.end_year < *entry.start_year) {
        throw std::invalid_argument("End year cannot be before start year.");
    }
}
