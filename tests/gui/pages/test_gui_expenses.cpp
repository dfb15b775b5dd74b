/*
 * Drives the expenses page through key presses, focus changes and clicks, then compares the shown
 * texts with the list of entries behind them. Most tests build an ExpensesPage, which holds the
 * list, the window and the page, and edit through its type, click_add and click_delete. A year or
 * cost is checked when the focus leaves its field, while a comment reaches its entry with each
 * key. Two tables cover the parse rule and the effect of typed text, with the parse and
 * cross-field rules also called directly. The last two tests open the page inside the main window
 * on that window's own list.
 */
#include "dataClasses/dynamicExpenses.h"
#include "gui/gui_init.h"
#include "gui/pageHarness.h"
#include "gui/pages/gui_expenses.h"
#include "gui/widgets/tooltip.h"
#include "support/recordingPresenter.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using Field = ExpensesEditFrame::Field;
using gui_utils::ValidatedField;

// An end year without a value means the expense has no end. Tests write a plain std::nullopt for a
// start year or cost, where the missing value means the field is not filled in yet.
constexpr std::optional<int> ONGOING = std::nullopt;

// The values are passed on by position, start year before end year, so swapping the two would
// still compile.
ExpenseEntry entry(std::optional<int> start, std::optional<int> end, std::optional<double> cost,
                   std::string comment) {
    return {start, end, cost, std::move(comment)};
}

// The expenses page over the two start-up expenses, in a window of its own with a second entry
// to move the focus to.
struct ExpensesPage {
    // Declared before the window so that it is destroyed after it: the page and its rows, which
    // work on this list, are gone before the list is.
    DynamicExpenses expenses;
    QWidget window;
    // The window is the parent of both widgets and deletes them; these pointers only give the
    // tests access.
    ExpensesEditFrame* page = nullptr;
    QLineEdit* elsewhere = nullptr;

    ExpensesPage() {
        // Both expenses go in before the page is built, so its rows exist from the start. The
        // order here is start year, cost, end year, comment, unlike entry(), which takes the end
        // year before the cost.
        expenses.add_expense(2026, 75000.0, ONGOING, "Initial yearly expense");
        expenses.add_expense(2026, 5000.0, 2030, "Car or something");
        auto* layout = new QVBoxLayout(&window);
        page = new ExpensesEditFrame(&window, expenses, QStringLiteral("Expenses"));
        elsewhere = new QLineEdit(&window);
        layout->addWidget(page);
        layout->addWidget(elsewhere);
        // A constructor cannot use ASSERT_TRUE, which returns from the function on failure, so a
        // failure is recorded and the test goes on. The window has to be active for the focus
        // changes in type() to take place.
        EXPECT_TRUE(show_active(window));
    }

    // The row is looked up on every call, so an index means the row's position at that moment,
    // after earlier adds and deletes. A row that does not exist makes at() throw, which fails the
    // test.
    ValidatedField* field(std::size_t row, Field which) const {
        return page->row_vars().at(row).field(which);
    }
    QLineEdit* comment(std::size_t row) const { return page->row_vars().at(row).comment; }

    // The four texts of a row.
    std::vector<std::string> texts(std::size_t row) const {
        // The order is start year, end year, cost, comment. An empty end year gives an empty
        // string, so a comparison can tell an ongoing expense from a filled one.
        return {field(row, Field::start_year)->text().toStdString(),
                field(row, Field::end_year)->text().toStdString(),
                field(row, Field::cost)->text().toStdString(), comment(row)->text().toStdString()};
    }

    std::vector<ExpenseEntry> entries() const {
        // A copy, so a result that is kept does not follow later edits; call this again after each
        // change.
        return {expenses.expenses.begin(), expenses.expenses.end()};
    }

    // Types into an entry, moves the focus on and lets the idle work run.
    void type(QLineEdit* entry, const QString& text) const {
        type_into(entry, text);
        // Losing the focus is what makes a year or cost field check its text and store or revert
        // it. Without this line the typed text would still be pending when the test looks at the
        // entry.
        elsewhere->setFocus();
        process_pending_events();
    }

    void click_add() const {
        QTest::mouseClick(page->add_button(), Qt::LeftButton);
        // Work queued by the click has to finish before the caller counts rows or reads their
        // places in the grid.
        process_pending_events();
    }

    void click_delete(std::size_t row) const {
        // Rows below the deleted one move up by one, so after click_delete(1) the former row 2 is
        // addressed as row 1.
        QTest::mouseClick(page->rows()->row(row).delete_button(), Qt::LeftButton);
        process_pending_events();
    }

    // The grid row of every data row, then of the add button.
    std::vector<int> grid_rows() const {
        std::vector<int> rows;
        QGridLayout* grid = page->rows()->grid();
        // The start year entry stands for its whole row. Grid row 0 holds the headers, so two
        // expenses give 1 and 2, and the button adds 3.
        for (const auto& item : page->row_vars()) {
            int row = 0;
            int column = 0;
            int row_span = 0;
            int column_span = 0;
            // For a widget outside the grid indexOf returns -1 and getItemPosition writes nothing,
            // so the row would stay 0, the header row, and fail the comparison.
            grid->getItemPosition(grid->indexOf(item.start_year), &row, &column, &row_span,
                                  &column_span);
            rows.push_back(row);
        }
        rows.push_back(page->rows()->add_button_grid_row());
        return rows;
    }
};

QString tooltip_text(const QWidget* widget) {
    const Tooltip* tip = Tooltip::of(widget);
    // A missing tooltip becomes a readable text, so the comparison fails with a clear message
    // instead of dereferencing null.
    return tip != nullptr ? tip->text() : QStringLiteral("<no tooltip>");
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST(ExpensesPage, ShowsTitleNoteHeadersAndOneRowPerExpenseWithTheStoredTexts) {
    ExpensesPage p;
    const auto* heading = p.page->findChild<QLabel*>(QStringLiteral("page_heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Expenses"));
    EXPECT_EQ(heading->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(heading->font().pointSize(), 12);
    EXPECT_TRUE(heading->font().bold());

    const auto* note = p.page->findChild<QLabel*>(QStringLiteral("expenses_note"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Expenses (not including federal or state taxes)\n"
                                           "  Taxes are calculated by the simulator:\n"));
    EXPECT_TRUE(note->font().italic());
    EXPECT_EQ(note->font().pointSize(), 11);
    EXPECT_TRUE(note->wordWrap());
    EXPECT_EQ(note->maximumWidth(), 400);

    QStringList headers;
    // Reading the labels by grid position also checks their order from left to right, which a
    // search by object name would not.
    for (int column = 0; column < 5; ++column) {
        headers << qobject_cast<QLabel*>(
                       p.page->rows()->grid()->itemAtPosition(0, column)->widget())
                       ->text();
    }
    EXPECT_EQ(headers, (QStringList{"Start Year", "End Year", "Cost", "Comment", "Delete"}));

    // Rows start with the stored values as they are; the cost gets its separators once edited.
    ASSERT_EQ(p.page->row_vars().size(), 2u);
    EXPECT_EQ(p.texts(0),
              (std::vector<std::string>{"2026", "", "75000", "Initial yearly expense"}));
    EXPECT_EQ(p.texts(1), (std::vector<std::string>{"2026", "2030", "5000", "Car or something"}));
    EXPECT_EQ(p.grid_rows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p.page->add_button()->text(), QStringLiteral("Add Expense"));
    EXPECT_EQ(p.page->rows()->row(1).delete_button()->text(), QStringLiteral("Delete"));
}

TEST(ExpensesPage, EveryInputCarriesItsTooltipAndEntriesTheirWidths) {
    ExpensesPage p;
    EXPECT_EQ(tooltip_text(p.field(0, Field::start_year)),
              QStringLiteral("Year this expense starts"));
    EXPECT_EQ(tooltip_text(p.field(0, Field::end_year)),
              QStringLiteral("Year this expense ends (leave blank if ongoing)"));
    EXPECT_EQ(tooltip_text(p.field(0, Field::cost)),
              QStringLiteral("Cost of this expense per year"));
    EXPECT_EQ(tooltip_text(p.comment(0)), QStringLiteral("Optional comment or description"));
    EXPECT_EQ(tooltip_text(p.page->rows()->row(0).delete_button()),
              QStringLiteral("Delete this expense row"));
    EXPECT_EQ(tooltip_text(p.page->add_button()), QStringLiteral("Click to add a new expense row"));
    EXPECT_EQ(Tooltip::of(p.comment(1))->font().pointSize(), 11);

    // Ten characters for the years and the cost, twenty for the comment.
    const int year_width = p.field(0, Field::start_year)->width();
    EXPECT_EQ(p.field(0, Field::end_year)->width(), year_width);
    EXPECT_EQ(p.field(0, Field::cost)->width(), year_width);
    const int digit = p.comment(0)->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Both widths include the same frame and margins, which cancel out in the subtraction and
    // leave 20 - 10 = 10 digits.
    EXPECT_EQ(p.comment(0)->width() - year_width, 10 * digit);

    // The add button sits 10 pixels under the last row.
    int row_bottom = 0;
    // The widgets of a row may differ in height, so the lowest bottom edge counts. All positions
    // are mapped to the page because the coordinates have to share one origin to be subtracted.
    for (const QWidget* widget : p.page->rows()->row(1).fields() +
                                     QList<QWidget*>{p.page->rows()->row(1).delete_button()}) {
        row_bottom = std::max(row_bottom, widget->mapTo(p.page, QPoint(0, widget->height())).y());
    }
    EXPECT_EQ(p.page->add_button()->mapTo(p.page, QPoint(0, 0)).y() - row_bottom, 10);
}

// ---------------------------------------------------------------------------------------------
// Parse rule

struct ParseCase {
    // One input for the parse rule. A null error marks an input that must be accepted; otherwise
    // the value is a placeholder that is not compared.
    const char* name;
    Field field;
    const char* text;
    // Variants are equal only if they hold the same alternative, so 2040 asks for an int and
    // 5000.0 for a double. An empty end year gives std::monostate, a valid result rather than an
    // error.
    ExpensesEditFrame::FieldValue value; // when accepted
    const char* error;                   // when rejected
};

TEST(ExpensesPage, ParseRuleAcceptsYearsAndCostsAndNamesEveryRejection) {
    // The year limits are tested on both sides: 1900 and 3000 pass, 1899 and 3001 do not. Spaces
    // and separators are dropped first, so " 2,031 " gives 2031. The text "-1" is a readable
    // number and gets a message of its own, while "12a" is reported as invalid.
    const std::vector<ParseCase> cases = {
        {"start year", Field::start_year, "2026", 2026, nullptr},
        {"start year trimmed with separators", Field::start_year, " 2,031 ", 2031, nullptr},
        {"signed start year", Field::start_year, "+2030", 2030, nullptr},
        {"first year", Field::start_year, "1900", 1900, nullptr},
        {"last year", Field::start_year, "3000", 3000, nullptr},
        {"empty start year", Field::start_year, "  ", {}, "Start year is required."},
        {"lone sign", Field::start_year, "+", {}, "Invalid year."},
        {"lone minus", Field::end_year, "-", {}, "Invalid year."},
        {"before 1900", Field::start_year, "1899", {}, "Invalid year."},
        {"after 3000", Field::end_year, "3001", {}, "Invalid year."},
        {"fractional year", Field::start_year, "2026.5", {}, "Invalid year."},
        {"words", Field::start_year, "next year", {}, "Invalid year."},
        {"empty end year is ongoing", Field::end_year, "", std::monostate{}, nullptr},
        {"end year", Field::end_year, "2,040", 2040, nullptr},
        {"cost with separators", Field::cost, "5,000", 5000.0, nullptr},
        {"cost with cents", Field::cost, " 12.34 ", 12.34, nullptr},
        {"cost in exponent notation", Field::cost, "1.5e3", 1500.0, nullptr},
        {"no cost", Field::cost, "0", 0.0, nullptr},
        {"empty cost", Field::cost, "", {}, "Cost is required."},
        {"lone dot", Field::cost, ".", {}, "Invalid cost."},
        {"signed dot", Field::cost, "-.", {}, "Invalid cost."},
        {"lone plus", Field::cost, "+", {}, "Invalid cost."},
        {"not a number", Field::cost, "12a", {}, "Invalid cost."},
        {"not finite", Field::cost, "inf", {}, "Invalid cost."},
        {"negative cost", Field::cost, "-1", {}, "Cost cannot be negative."},
    };
    for (const ParseCase& c : cases) {
        // Adds the case's name to a failure message, as all cases share the same assertions.
        SCOPED_TRACE(c.name);
        if (c.error == nullptr) {
            EXPECT_EQ(ExpensesEditFrame::_parse_expense_field(c.field, c.text), c.value);
            continue;
        }
        // Catching by hand gives access to the message. Reaching ADD_FAILURE means nothing was
        // thrown, and an exception of another type leaves the test and fails it.
        try {
            ExpensesEditFrame::_parse_expense_field(c.field, c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // Both sides are C strings, so EXPECT_EQ would compare their addresses instead of
            // their characters.
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

TEST(ExpensesPage, CrossFieldCheckNeedsAStartYearNotAfterTheEndYear) {
    // Equal years are allowed, as the expense then covers that one year. The missing cost does not
    // matter to this check, which lets a row be filled in one field at a time.
    EXPECT_NO_THROW(
        ExpensesEditFrame::_validate_expense_cross_fields(entry(2026, 2026, std::nullopt, "")));
    // With no end year there is nothing to compare the start year with, so an ongoing expense
    // passes.
    EXPECT_NO_THROW(
        ExpensesEditFrame::_validate_expense_cross_fields(entry(2026, ONGOING, 1.0, "")));
    const std::vector<std::pair<ExpenseEntry, std::string>> rejected = {
        {entry(std::nullopt, ONGOING, 1.0, ""), "Start year is required."},
        {entry(2031, 2030, 1.0, ""), "End year cannot be before start year."}};
    for (const auto& [record, message] : rejected) {
        try {
            ExpensesEditFrame::_validate_expense_cross_fields(record);
            ADD_FAILURE() << message;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Typing into the rows

struct TypingCase {
    const char* name;
    std::size_t row;
    Field field;
    const char* text;
    // The whole entry is compared, so a change to a value that was not typed is noticed too.
    ExpenseEntry stored; // the row's entry afterwards
    const char* shown;   // the edited entry's text afterwards
    bool bell;
};

TEST(ExpensesPage, TypedTextIsStoredAndReformattedOrRevertedWithTheBell) {
    const ExpenseEntry first = entry(2026, ONGOING, 75000.0, "Initial yearly expense");
    const ExpenseEntry second = entry(2026, 2030, 5000.0, "Car or something");
    // The entry is taken by value and only the copy is changed, so first and second stay usable as
    // the starting values for every case.
    const auto with = [](ExpenseEntry e, auto change) {
        change(e);
        return e;
    };
    // Stored value and shown text can differ: 80000.4 is kept in full but shown as "80,000". Years
    // lose their separator, so "3,000" is shown as "3000". A rejected cost comes back formatted,
    // which is why row 0 shows "75,000" although it was built with "75000".
    const std::vector<TypingCase> cases = {
        {"cost with a separator", 1, Field::cost, "5,000", second, "5,000", false},
        {"new cost", 0, Field::cost, "80000.4",
         with(first, [](ExpenseEntry& e) { e.cost = 80000.4; }), "80,000", false},
        {"negative cost", 0, Field::cost, "-5", first, "75,000", true},
        {"empty cost", 1, Field::cost, "", second, "5,000", true},
        {"lone dot", 1, Field::cost, ".", second, "5,000", true},
        {"first accepted year", 0, Field::start_year, "1900",
         with(first, [](ExpenseEntry& e) { e.start_year = 1900; }), "1900", false},
        {"last accepted year", 0, Field::start_year, "3,000",
         with(first, [](ExpenseEntry& e) { e.start_year = 3000; }), "3000", false},
        {"year before 1900", 0, Field::start_year, "1899", first, "2026", true},
        {"year after 3000", 0, Field::end_year, "3001", first, "", true},
        {"empty start year", 0, Field::start_year, "", first, "2026", true},
        {"start year after the end year", 1, Field::start_year, "2031", second, "2026", true},
        {"start year on the end year", 1, Field::start_year, "2030",
         with(second, [](ExpenseEntry& e) { e.start_year = 2030; }), "2030", false},
        {"end year before the start year", 1, Field::end_year, "2025", second, "2030", true},
        {"cleared end year", 1, Field::end_year, " ",
         with(second, [](ExpenseEntry& e) { e.end_year = std::nullopt; }), "", false},
        {"end year for an ongoing expense", 0, Field::end_year, "2040",
         with(first, [](ExpenseEntry& e) { e.end_year = 2040; }), "2040", false},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new page and a new bell count, so an accepted edit or a ring does not
        // carry over into the next case.
        ExpensesPage p;
        BellCounter bell;
        p.type(p.field(c.row, c.field), QString::fromLatin1(c.text));
        EXPECT_EQ(p.entries().at(c.row), c.stored);
        EXPECT_EQ(p.field(c.row, c.field)->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(bell.rings, c.bell ? 1 : 0);
        // There are two rows, so 1 - c.row is the other one: row 0 checks row 1 and the reverse.
        EXPECT_EQ(p.entries().at(1 - c.row), c.row == 0 ? second : first) << "the other row";
    }
}

TEST(ExpensesPage, ARejectedTextPutsAllThreeValuesBackIntoTheirEntries) {
    // 2031 as the start of an expense that ends in 2030: the start year snaps back, and the
    // cost, still shown as built, is shown from the stored value too.
    ExpensesPage p;
    BellCounter bell;
    p.type(p.field(1, Field::start_year), QStringLiteral("2031"));
    EXPECT_EQ(bell.rings, 1);
    EXPECT_EQ(p.entries().at(1), entry(2026, 2030, 5000.0, "Car or something"));
    EXPECT_EQ(p.texts(1), (std::vector<std::string>{"2026", "2030", "5,000", "Car or something"}));
    EXPECT_EQ(p.texts(0), (std::vector<std::string>{"2026", "", "75000", "Initial yearly expense"}))
        << "other rows keep their texts";
}

TEST(ExpensesPage, TheCommentIsWrittenOnEveryKeystroke) {
    ExpensesPage p;
    // type() would move the focus away at the end. Here the focus stays in the field, so the
    // stored comment can only come from the keystrokes. Selecting all first lets "Ca" replace the
    // old text.
    p.comment(1)->setFocus();
    p.comment(1)->selectAll();
    QTest::keyClicks(p.comment(1), QStringLiteral("Ca"));
    EXPECT_EQ(p.entries().at(1).comment, "Ca");
    QTest::keyClick(p.comment(1), Qt::Key_Backspace);
    EXPECT_EQ(p.entries().at(1).comment, "C");
}

// ---------------------------------------------------------------------------------------------
// Adding and deleting rows

TEST(ExpensesPage, ANewRowStartsEmptyAndTakesItsStartYearFirst) {
    ExpensesPage p;
    BellCounter bell;
    p.click_add();
    ASSERT_EQ(p.entries().size(), 3u);
    EXPECT_EQ(p.entries().back(), entry(std::nullopt, ONGOING, std::nullopt, ""))
        << "the entry joins the list before any field is filled";
    EXPECT_EQ(p.texts(2), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(p.grid_rows(), (std::vector<int>{1, 2, 3, 4}));
    // 75000 + 5000 = 80000, the sum of the two complete expenses.
    EXPECT_EQ(p.expenses.get_total_expense_for_year(2026), 80000.0)
        << "an incomplete entry counts as no expense";

    // A cost or an end year without a start year is reverted.
    p.type(p.field(2, Field::cost), QStringLiteral("1200"));
    p.type(p.field(2, Field::end_year), QStringLiteral("2035"));
    // One ring for each of the two rejected edits. The cross-field check fails on the missing
    // start year even though 1200 and 2035 are valid in themselves.
    EXPECT_EQ(bell.rings, 2);
    EXPECT_EQ(p.entries().back(), entry(std::nullopt, ONGOING, std::nullopt, ""));
    EXPECT_EQ(p.texts(2), (std::vector<std::string>{"", "", "", ""}));

    // The start year has to come first; once it is stored, the same field that refused a cost
    // accepts one.
    p.type(p.field(2, Field::start_year), QStringLiteral("2027"));
    p.type(p.field(2, Field::cost), QStringLiteral("1,200"));
    p.type(p.comment(2), QStringLiteral("Holidays"));
    // Still the two rings from before, so none of the three accepted edits rang the bell.
    EXPECT_EQ(bell.rings, 2);
    EXPECT_EQ(p.entries().back(), entry(2027, ONGOING, 1200.0, "Holidays"));
    EXPECT_EQ(p.texts(2), (std::vector<std::string>{"2027", "", "1,200", "Holidays"}));
}

TEST(ExpensesPage, DeletingAMiddleRowClosesTheGapAndKeepsEveryRowOnItsOwnEntry) {
    ExpensesPage p;
    p.click_add();
    // Distinct values make the third row recognisable after it has moved up to index 1.
    p.type(p.field(2, Field::start_year), QStringLiteral("2028"));
    p.type(p.field(2, Field::cost), QStringLiteral("300"));

    p.click_delete(1);
    EXPECT_EQ(p.entries(),
              (std::vector<ExpenseEntry>{entry(2026, ONGOING, 75000.0, "Initial yearly expense"),
                                         entry(2028, ONGOING, 300.0, "")}));
    // The grid rows were 1, 2, 3 and 4 for the button. The remaining row takes grid row 2 and the
    // button moves from 4 to 3, leaving no empty grid row.
    EXPECT_EQ(p.page->rows()->row_count(), 2u);
    EXPECT_EQ(p.grid_rows(), (std::vector<int>{1, 2, 3})) << "Add Expense right below the last row";
    EXPECT_EQ(p.texts(1), (std::vector<std::string>{"2028", "", "300", ""}));

    // The row that moved up still edits its own entry.
    p.type(p.field(1, Field::end_year), QStringLiteral("2029"));
    p.type(p.comment(1), QStringLiteral("Roof"));
    // An edit stored by the row's old position, or in the deleted entry, would not show up here;
    // the first entry is compared as well to catch a write to the wrong one.
    EXPECT_EQ(p.entries().back(), entry(2028, 2029, 300.0, "Roof"));
    EXPECT_EQ(p.entries().front(), entry(2026, ONGOING, 75000.0, "Initial yearly expense"));
}

TEST(ExpensesPage, DeletingTheRowBeingEditedLeavesTheOtherEntriesAlone) {
    ExpensesPage p;
    BellCounter bell;
    // The typed cost is stored as the focus moves to the row's "Delete" button; then the row
    // and its entry go.
    auto* cost = p.field(0, Field::cost);
    // type() is not used because it would move the focus to the other entry and end the edit
    // before the click.
    cost->setFocus();
    cost->selectAll();
    QTest::keyClicks(cost, QStringLiteral("7"));
    // The cost pointer belongs to the row removed here, so later steps look the fields up again by
    // index.
    p.click_delete(0);
    EXPECT_EQ(bell.rings, 0);
    EXPECT_EQ(p.entries(),
              (std::vector<ExpenseEntry>{entry(2026, 2030, 5000.0, "Car or something")}));
    // The remaining row still shows "5000" without a separator, so deleting its neighbour did not
    // rewrite its texts.
    EXPECT_EQ(p.texts(0), (std::vector<std::string>{"2026", "2030", "5000", "Car or something"}));

    p.click_delete(0);
    EXPECT_TRUE(p.entries().empty());
    // With no data rows left, the add button sits directly below the headers in grid row 1.
    EXPECT_EQ(p.grid_rows(), std::vector<int>{1});
    p.click_add();
    EXPECT_EQ(p.entries().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// In the main window

TEST(ExpensesPage, OpensFromTheCashFlowMenuInBothModesOnTheLiveList) {
    // Declared before the window so that it outlives it.
    ScopedHome home;
    PortfolioSimulatorGUI window;
    window.show();
    for (const char* mode : {"Basic", "Advanced"}) {
        SCOPED_TRACE(mode);
        window.state().mode = mode;
        // The test writes the mode straight into the state, so it calls the handler for a mode
        // change itself.
        window._on_mode_changed();
        // Set before _apply_mode_to_top_buttons so that the call already sees the accepted state
        // when the menu is used.
        window.state().legal_accepted = true;
        window._apply_mode_to_top_buttons();
        menu_action(window.cashflow_menu(), QStringLiteral("Expenses"))->trigger();
        process_pending_events();
        // Searched for again in each mode, so the checks do not rely on a page found in the
        // previous pass.
        auto* page = window.findChild<ExpensesEditFrame*>(QStringLiteral("expenses_page"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parentWidget(), window.edit_frame_container());
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("page_heading"))->text(),
                  QStringLiteral("Expenses"));
        EXPECT_EQ(page->row_vars().size(), 2u);
        // Compares addresses, not contents: the row must point to the element in the window's own
        // list, since edits to an equal copy would never reach the state.
        EXPECT_EQ(page->row_vars().front().entry, &window.state().expensesDict.expenses.front());
    }
}

TEST(ExpensesPage, ARunWithAnIncompleteRowGoesAheadAndKeepsTheRow) {
    ScopedHome home;
    PortfolioSimulatorGUI window;
    RecordingPresenter recorder;
    // The recorder takes the presenter's place, so a run that goes ahead can be recognised by the
    // "cashflow" call it leaves behind.
    window.set_results_presenter(&recorder);
    window.state().legal_accepted = true;
    window.state().simulation_settings.years_to_simulate = 5;
    window._apply_mode_to_top_buttons();
    ASSERT_TRUE(show_active(window));
    window.edit_expenses();
    process_pending_events();
    // The new row is left untouched, with neither start year nor cost, so the list holds an
    // incomplete entry when the run starts.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("add_expense_button")),
                      Qt::LeftButton);

    menu_action(window.results_menu(), QStringLiteral("Cash Flow Plots"))->trigger();
    // No events are processed after the trigger, so the call has to be recorded by the time
    // trigger() returns, and exactly once.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"cashflow"});
    // The two start-up expenses and the added one: the run must not drop the incomplete entry or
    // fill it in.
    EXPECT_EQ(window.state().expensesDict.expenses.size(), 3u);
    EXPECT_EQ(window.state().expensesDict.expenses.back(),
              entry(std::nullopt, ONGOING, std::nullopt, ""));
}

} // namespace
