/*
 * Drives the small widgets and text helpers of gui_utils with simulated clicks, keys and focus
 * moves, then checks both what the widget shows and the data bound to it. FieldPage and TextRows
 * each put one editor into a window over plain values, so a test can act on the widget and read
 * the result straight from a variable. Values change during the event itself, while texts,
 * follow-ups and layout may settle only in a later pass of the event loop, so
 * process_pending_events() separates the two stages. Tests that depend on keyboard focus first
 * require show_active() to succeed, because focus moves only take effect in an active window.
 */
#include "gui/guiTestSupport.h"
#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"
#include "utils/utilities.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace gui_utils;

namespace {

// ---------------------------------------------------------------------------------------------
// Soft disable

TEST(SoftDisable, GreyFlatButtonSwallowsClicksAndEnablingRestoresItsCommand) {
    QWidget window;
    int real_clicks = 0;
    const Command real = [&] { ++real_clicks; };
    auto* button = create_top_button(&window, QStringLiteral("Retirement"), real);
    window.show();
    // Taken before the first switch, so the later comparison shows that flat style and grey text
    // do not change the space a layout gives the button.
    const QSize size = button->sizeHint();

    // The real command is handed over even when disabling. The click that follows must still count
    // nothing, so it is the flag that decides whether the command runs.
    set_button_soft_disabled(button, false, real);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(real_clicks, 0);
    // The state is carried by look and behaviour alone: isEnabled() stays true, and code that
    // needs to know must read the soft_disabled property instead.
    EXPECT_TRUE(button->isEnabled()) << "a soft-disabled button never takes the disabled state";
    EXPECT_TRUE(button->isFlat());
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(0x99, 0x99, 0x99));
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(button->property("soft_disabled").toBool());
    EXPECT_EQ(button->sizeHint(), size) << "the button keeps its place and size";

    // A count of exactly 1 after this proves two things: the disabled click was dropped rather
    // than queued, and enabling left a single connection. A leftover connection from creation
    // would make one click count twice.
    set_button_soft_disabled(button, true, real);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(real_clicks, 1);
    EXPECT_FALSE(button->isFlat());
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::black));
    EXPECT_FALSE(button->property("soft_disabled").toBool());
}

TEST(DropdownButton, PopsItsMenuBelowTheButtonAndRunsTheChosenEntry) {
    QWidget window;
    std::vector<std::string> chosen;
    const auto dropdown =
        create_dropdown_button(&window, QStringLiteral("Home ▾"),
                               {{QStringLiteral("Start"), [&] { chosen.push_back("Start"); }},
                                {QStringLiteral("Notes"), [&] { chosen.push_back("Notes"); }}});
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(dropdown.button);
    // The popup position is compared in global coordinates further down, so the window has to be
    // on screen and laid out before the button is clicked.
    ASSERT_TRUE(show_active(window));

    EXPECT_EQ(menu_texts(dropdown.menu), (QStringList{"Start", "Notes"}));
    EXPECT_FALSE(dropdown.menu->isTearOffEnabled());
    QTest::mouseClick(dropdown.button, Qt::LeftButton);
    ASSERT_TRUE(dropdown.menu->isVisible());
    // The menu's top left corner meets the button's bottom left corner: x is 0 and y is the
    // button's height, mapped from the button to the screen.
    EXPECT_EQ(dropdown.menu->pos(),
              dropdown.button->mapToGlobal(QPoint(0, dropdown.button->height())));
    // trigger() runs the entry's command without a mouse click on the menu, so the popup does not
    // close by itself and is hidden by hand on the next line.
    menu_action(dropdown.menu, QStringLiteral("Notes"))->trigger();
    dropdown.menu->hide();
    EXPECT_EQ(chosen, std::vector<std::string>{"Notes"});
}

// ---------------------------------------------------------------------------------------------
// Number formats and parse rules

struct FormatCase {
    const char* name;
    double value;
    const char* two_decimals;
    const char* whole_dollars;
};

// The two formats differ in more than precision. Two decimals drops trailing zeros and groups
// nothing, so 50000.0 gives "50000"; whole dollars groups by thousands and gives "50,000". Ties go
// to the even neighbour: 2.5 becomes "2" while 999.5 becomes "1,000". A value that rounds to zero
// loses its sign, so -0.001 reads "0" and not "-0".
TEST(NumberFormats, TwoDecimalAndWholeDollarTexts) {
    const std::vector<FormatCase> cases = {
        {"half", 0.5, "0.5", "0"},
        {"whole", 100.0, "100", "100"},
        {"three decimals", 33.333, "33.33", "33"},
        {"thousands", 50000.0, "50000", "50,000"},
        {"millions", 1234567.0, "1234567", "1,234,567"},
        {"negative", -1234.4, "-1234.4", "-1,234"},
        {"halves round to even", 2.5, "2.5", "2"},
        {"half rounds up to even", 999.5, "999.5", "1,000"},
        {"tiny negative", -0.001, "0", "0"},
        {"zero", 0.0, "0", "0"},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure of either check below, since both run in the same loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_two_decimals(c.value), c.two_decimals);
        EXPECT_EQ(format_whole_dollars(c.value), c.whole_dollars);
    }
}

// Entries and labels follow different rules: an entry is fixed to its width, whereas for a label
// only the minimum is checked here, which is exactly 12 digits without any frame.
TEST(WidthInCharacters, EntriesShowThatManyDigitsAndLabelsReserveThem) {
    QWidget window;
    auto* wide = new QLineEdit(&window);
    auto* narrow = new QLineEdit(&window);
    auto* label = new QLabel(QStringLiteral("1"), &window);
    set_width_in_chars(wide, 14);
    set_width_in_chars(narrow, 6);
    set_width_in_chars(label, 12);

    const int digit = wide->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(wide->minimumWidth(), wide->maximumWidth()) << "entries have a fixed width";
    // Subtracting the widths cancels the frame and margins, which are equal for both entries, and
    // leaves 14 - 6 = 8 digits.
    EXPECT_EQ(wide->width() - narrow->width(), 8 * digit);
    // The text area of the entry holds the 14 digits exactly.
    wide->setText(QString(14, QLatin1Char('0')));
    EXPECT_GE(wide->width(), 14 * digit + 4);
    // The upper bound leaves room for frame and margins but stays near one digit of slack, so an
    // entry that reserved noticeably more than 14 characters would fail.
    EXPECT_LT(wide->width(), 15 * digit + 4 + 2 * 8);
    EXPECT_EQ(label->minimumWidth(), 12 * label->fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

TEST(WrappedLabel, TakesTheSizeOfItsWrappedLines) {
    const QFont font = arial_font(11);
    const QFontMetrics metrics(font);
    // The label is made without a parent, so nothing else deletes it and the unique_ptr takes
    // ownership.
    std::unique_ptr<QLabel> short_label(make_wrapped_label(QStringLiteral("One line"), font, 400));
    EXPECT_EQ(short_label->height(), metrics.height());
    // The 400 pixels are a limit, not a target: a short text gets a label as wide as itself, with
    // one pixel allowed for rounding.
    EXPECT_LE(short_label->width(), metrics.horizontalAdvance(QStringLiteral("One line")) + 1);

    const QString long_text = QStringLiteral("Use these controls to explore how a downturn at "
                                             "different points in retirement might affect "
                                             "withdrawal outcomes.");
    std::unique_ptr<QLabel> wrapped(make_wrapped_label(long_text, font, 200));
    EXPECT_LE(wrapped->width(), 200);
    EXPECT_GE(wrapped->height(), 3 * metrics.height()) << "at least three lines of 200 pixels";
    // Equal minimum and maximum fix the size. A label that could shrink would cut off its last
    // lines in a tight layout.
    EXPECT_EQ(wrapped->minimumSize(), wrapped->maximumSize()) << "layouts cannot shrink it";

    std::unique_ptr<QLabel> lines(
        make_wrapped_label(QStringLiteral("first\nsecond\nthird"), font, 400));
    // Line breaks in the text are kept although 400 pixels would hold all three words on one line.
    // The height lies from three up to, but not including, four line heights.
    EXPECT_GE(lines->height(), 3 * metrics.height());
    EXPECT_LT(lines->height(), 4 * metrics.height());
}

// ---------------------------------------------------------------------------------------------
// Entry widths

TEST(EntryWidth, OneDigitOfTheFontPerCharacterAroundAFixedFrame) {
    QLineEdit entry;
    entry.setFont(arial_font(11));
    // The digit is measured with the entry's own font, set just before, since the width helper has
    // to follow that font and not the application default.
    const int digit = QFontMetrics(entry.font()).horizontalAdvance(QLatin1Char('0'));
    const int narrow = entry_width_for_characters(&entry, 14);
    const int wide = entry_width_for_characters(&entry, 50);
    // 50 - 14 = 36 more characters cost exactly 36 digit widths, so the frame part does not grow
    // with the count.
    EXPECT_EQ(wide - narrow, 36 * digit);
    EXPECT_GT(narrow, 14 * digit) << "frame and margins come on top";
    EXPECT_LT(narrow, 16 * digit);

    // Ties the two helpers together: the width applied as minimum and maximum is the one
    // entry_width_for_characters() computes.
    set_width_in_chars(&entry, 14);
    EXPECT_EQ(entry.minimumWidth(), narrow);
    EXPECT_EQ(entry.maximumWidth(), narrow);
}

// ---------------------------------------------------------------------------------------------
// Validated field

double parse_money(const std::string& text) {
    // Stripping commas lets the field read back its own output: format_money() writes "1,500" and
    // this turns it into 1500 again. Without it a field left unedited would fail its own
    // validation.
    return *utilities::parse_decimal_text(text, {.strip_commas = true});
}

std::string format_money(double value) {
    return format_whole_dollars(value);
}

// A validated field over a caller's variable, plus a second entry whose only job is to take the
// focus away. The field works on the caller's value by reference, so the value must be declared
// before the page and outlive it.
struct FieldPage {
    QWidget window;
    QLineEdit* other = nullptr;
    ValidatedField* field = nullptr;

    explicit FieldPage(double& value) {
        auto* layout = new QVBoxLayout(&window);
        field = make_validated_field(value, parse_money, format_money, &window);
        other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
    }

    // Replaces the text as a user would and then leaves the field, which is what starts
    // validation. selectAll() makes the keys overwrite the old text; otherwise "90000" would be
    // inserted into "65,000". The window must be active, or no focus change happens.
    void type_and_leave(const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        other->setFocus();
    }
};

TEST(ValidatedField, StartsWithTheStoredValueFormatted) {
    double income = 65000.0;
    FieldPage page(income);
    EXPECT_EQ(page.field->text(), QStringLiteral("65,000"));
}

TEST(ValidatedField, AcceptedTextIsStoredAtOnceAndReformattedWhenIdle) {
    double income = 65000.0;
    FieldPage page(income);
    BellCounter bell;
    ASSERT_TRUE(show_active(page.window));

    // The number is stored before this call returns, but the text is still as typed. Only the next
    // event pass turns it into "90,000".
    page.type_and_leave(QStringLiteral("90000"));
    EXPECT_EQ(income, 90000.0);
    EXPECT_EQ(page.field->text(), QStringLiteral("90000")) << "not replaced inside validation";
    process_pending_events();
    EXPECT_EQ(page.field->text(), QStringLiteral("90,000"));
    EXPECT_EQ(bell.rings, 0);
}

// A number longer than its box shows its leading digits, not its tail.
TEST(ValidatedField, ALongValueShowsItsStart) {
    struct Case {
        const char* name;
        double value;
        const char* typed; // nullptr: as built
        const char* set;   // text a page puts in itself, as the person page does; or nullptr
    };
    // Covers the three ways a text gets into the field: at construction, by typing and
    // reformatting, and by a direct setText(). Plain QLineEdit leaves the cursor at the end after
    // setText(), which would scroll a long number to its tail.
    const Case cases[] = {
        {"as built", 123456789012345678.0, nullptr, nullptr},
        {"after an edit", 65000.0, "987654321098765432", nullptr},
        {"set by the page", 65000.0, nullptr, "123456789012345678"},
    };
    for (const Case& c : cases) {
        double value = c.value;
        FieldPage page(value);
        // Narrow enough that each of these 18-digit numbers overflows the box.
        page.field->setFixedWidth(60);
        if (c.set != nullptr) {
            page.field->setText(QString::fromLatin1(c.set));
        }
        ASSERT_TRUE(show_active(page.window));
        if (c.typed != nullptr) {
            page.type_and_leave(QString::fromLatin1(c.typed));
            process_pending_events();
        }
        // Guards the real check: if the text fitted into 60 pixels, cursor position 0 would say
        // nothing about which end is visible.
        ASSERT_GT(page.field->fontMetrics().horizontalAdvance(page.field->text()), 60) << c.name;
        EXPECT_EQ(page.field->cursorPosition(), 0) << c.name;
    }
}

TEST(ValidatedField, RejectedTextSnapsBackAndRingsTheBell) {
    double income = 65000.0;
    FieldPage page(income);
    BellCounter bell;
    ASSERT_TRUE(show_active(page.window));

    // The letter makes the whole text invalid. Nothing is stored, not even the leading 12, and the
    // bell rings during the focus change, whereas the old text returns in the later event pass.
    page.type_and_leave(QStringLiteral("12a"));
    EXPECT_EQ(income, 65000.0);
    EXPECT_EQ(bell.rings, 1);
    process_pending_events();
    EXPECT_EQ(page.field->text(), QStringLiteral("65,000"));
    EXPECT_FALSE(page.field->hasFocus()) << "the focus always moves on";

    // A second round shows that the rejection did not leave the field stuck. The bell count stays
    // at 1 because this text is accepted.
    page.type_and_leave(QStringLiteral("1,500"));
    EXPECT_EQ(income, 1500.0) << "validation stays active after a rejection";
    EXPECT_EQ(bell.rings, 1);
}

TEST(ValidatedField, ItsContextMenuLeavesAHalfTypedTextAloneOtherMenusDoNot) {
    double income = 65000.0;
    FieldPage page(income);
    BellCounter bell;
    ASSERT_TRUE(show_active(page.window));
    // A lone minus sign is a plausible start of a number but not a number, so any validation at
    // this point would ring the bell and give itself away.
    type_into(page.field, QStringLiteral("-"));

    // The event is built and sent directly, because a simulated right click does not reliably
    // produce a context menu event. sendEvent() delivers it at once and takes no ownership, so it
    // can live on the stack.
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(4, 4),
                                  page.field->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(page.field, &right_click);
    process_pending_events();
    auto* context_menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Stops the test here if no menu opened, since the pointer is used below.
    ASSERT_NE(context_menu, nullptr);
    EXPECT_EQ(page.field->text(), QStringLiteral("-"));
    EXPECT_EQ(bell.rings, 0);
    // The context menu has to be gone before the second menu opens, or the bell count could not be
    // put down to one of them.
    context_menu->close();
    process_pending_events();

    QMenu other(&page.window);
    other.addAction(QStringLiteral("Run"));
    // Opening this menu also takes the keyboard from the field, but it is not the field's own, so
    // validation runs: "-" is rejected, the bell rings once and the income stays.
    other.popup(page.window.mapToGlobal(QPoint(0, 0)));
    process_pending_events();
    EXPECT_EQ(bell.rings, 1) << "another menu ends the typing";
    EXPECT_EQ(income, 65000.0);
    other.close();
}

TEST(ValidatedField, ReturnValidatesAndTheFollowUpRunsAfterwards) {
    double income = 1.0;
    FieldPage page(income);
    ASSERT_TRUE(show_active(page.window));
    int follow_ups = 0;
    page.field->set_follow_up([&] { ++follow_ups; });

    page.field->setFocus();
    page.field->selectAll();
    QTest::keyClicks(page.field, QStringLiteral("250"));
    QTest::keyClick(page.field, Qt::Key_Return);
    EXPECT_EQ(income, 250.0);
    // Still zero although the value is already stored. The follow-up waits for the event loop, so
    // it runs after validation has finished and sees the new value.
    EXPECT_EQ(follow_ups, 0);
    process_pending_events();
    EXPECT_EQ(follow_ups, 1);
}

TEST(ValidatedField, CrossFieldCheckRevertsEveryValueItChanged) {
    // Two fields that must stay ordered, as an expense's start and end years.
    int start = 2026;
    int end = 2030;
    const auto year_text = [](const int& year) { return std::to_string(year); };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The end field is built first because the start field's store function calls refresh_later()
    // on it.
    ValidatedField* start_field = nullptr;
    auto* end_field = make_validated_field(
        end, [](const std::string& text) { return *utilities::parse_integer_text(text); },
        year_text, &window);
    start_field = new ValidatedField([&] { return year_text(start); },
                                     [&](const std::string& text) {
                                         // The store function writes first and checks afterwards,
                                         // so it must put back the remembered year itself before
                                         // throwing. The exception only tells the field that the
                                         // text was refused; the field cannot know which variables
                                         // were touched.
                                         const int remembered = start;
                                         start = *utilities::parse_integer_text(text);
                                         if (start > end) {
                                             start = remembered;
                                             // Asks the other field to show its stored value
                                             // again, for the case that a check changed both.
                                             end_field->refresh_later();
                                             throw std::invalid_argument("End year cannot be "
                                                                         "before start year.");
                                         }
                                     },
                                     &window);
    layout->addWidget(start_field);
    layout->addWidget(end_field);
    BellCounter bell;

    // 2031 is a valid integer but lies after the end year 2030, so only the cross-field check can
    // refuse it. validate() is called directly, so no focus or visible window is needed.
    start_field->setText(QStringLiteral("2031"));
    EXPECT_FALSE(start_field->validate());
    EXPECT_EQ(start, 2026);
    EXPECT_EQ(bell.rings, 1);
    process_pending_events();
    EXPECT_EQ(start_field->text(), QStringLiteral("2026"));
}

// ---------------------------------------------------------------------------------------------
// Row-list editor

// An editor over a vector of texts, one entry per row, writing every keystroke.
struct TextRows {
    std::vector<std::string> lines;
    QWidget window;
    RowListEditor* editor = nullptr;

    explicit TextRows(std::vector<std::string> initial)
        : lines(std::move(initial)) {
        // The editor never sees the vector. It works through three callbacks, for the count, for
        // appending an empty element and for erasing by index, plus a builder that makes the input
        // widgets of one row. lines must be filled before this point, because the editor builds
        // its first rows from it.
        editor = new RowListEditor(
            {QStringLiteral("Annotation Text"), QStringLiteral("Delete")},
            QStringLiteral("Add Annotation"), QStringLiteral("Delete this annotation row"),
            {[this] { return lines.size(); }, [this] { lines.emplace_back(); },
             [this](std::size_t i) { lines.erase(lines.begin() + static_cast<long>(i)); }},
            [this](const RowListEditor::Row& row) {
                auto* entry = new QLineEdit(QString::fromStdString(lines[row.index()]));
                // The index is asked for at each keystroke instead of being stored, since deleting
                // an earlier row shifts the later ones. This needs the Row object to stay at the
                // same address while its entry exists. textEdited reports user typing only, not
                // setText().
                QObject::connect(
                    entry, &QLineEdit::textEdited, entry,
                    [this, &row](const QString& text) { lines[row.index()] = text.toStdString(); });
                return QList<QWidget*>{entry};
            },
            &window);
        (new QVBoxLayout(&window))->addWidget(editor);
    }

    // Valid because the builder returns the line edit as the row's first field.
    QLineEdit* entry(std::size_t row) const {
        return qobject_cast<QLineEdit*>(editor->row(row).fields().front());
    }

    // The grid row each data row sits in.
    std::vector<int> grid_rows() const {
        std::vector<int> rows;
        for (std::size_t i = 0; i < editor->row_count(); ++i) {
            int row = 0;
            int column = 0;
            int row_span = 0;
            int column_span = 0;
            // Finds the entry's layout item and reads its position. Only the row is used; the
            // other three outputs are required by the call.
            editor->grid()->getItemPosition(editor->grid()->indexOf(entry(i)), &row, &column,
                                            &row_span, &column_span);
            rows.push_back(row);
        }
        return rows;
    }
};

TEST(RowListEditor, BuildsOneRowPerElementUnderTheHeaderWithTheAddButtonBelow) {
    TextRows rows({"first", "second"});
    ASSERT_EQ(rows.editor->row_count(), 2u);
    EXPECT_EQ(rows.entry(1)->text(), QStringLiteral("second"));
    // The header takes grid row 0, so element i sits in row i + 1 and the add button follows in
    // row count + 1: two elements give rows 1 and 2, and 3 for the button.
    EXPECT_EQ(rows.grid_rows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(rows.editor->add_button_grid_row(), 3);
    ASSERT_NE(Tooltip::of(rows.editor->row(0).delete_button()), nullptr);
    EXPECT_EQ(Tooltip::of(rows.editor->row(0).delete_button())->text(),
              QStringLiteral("Delete this annotation row"));
}

TEST(RowListEditor, DeletingARowKeepsTheOthersBoundToTheirElements) {
    // Add twice, type into the second row, delete the first: one line with the typed text,
    // shown in the first row position.
    TextRows rows({});
    rows.window.show();
    QTest::mouseClick(rows.editor->add_button(), Qt::LeftButton);
    QTest::mouseClick(rows.editor->add_button(), Qt::LeftButton);
    ASSERT_EQ(rows.lines.size(), 2u);
    QTest::keyClicks(rows.entry(1), QStringLiteral("Retire early"));
    // Removes the empty first element, so the typed text moves from index 1 to index 0 in the data
    // and the row must follow it.
    QTest::mouseClick(rows.editor->row(0).delete_button(), Qt::LeftButton);
    process_pending_events();

    EXPECT_EQ(rows.lines, std::vector<std::string>{"Retire early"});
    ASSERT_EQ(rows.editor->row_count(), 1u);
    EXPECT_EQ(rows.entry(0)->text(), QStringLiteral("Retire early"));
    EXPECT_EQ(rows.grid_rows(), std::vector<int>{1});
    EXPECT_EQ(rows.editor->add_button_grid_row(), 2);

    // The decisive step: the surviving entry now has to write to index 0. With its old index 1 it
    // would write past the end of a vector of one element.
    QTest::keyClicks(rows.entry(0), QStringLiteral("!"));
    EXPECT_EQ(rows.lines, std::vector<std::string>{"Retire early!"});
}

TEST(RowListEditor, DeletingEveryRowLeavesAnEmptyListAndTheAddButtonUnderTheHeader) {
    TextRows rows({"a", "b", "c"});
    rows.window.show();
    // Clicks the middle row each time: with three rows index 1, with two rows index 1, with one
    // row index 0. That covers deleting from the middle, the end and a single row. No events are
    // processed inside the loop, so the row count has to fall during the click itself.
    while (rows.editor->row_count() > 0) {
        QTest::mouseClick(rows.editor->row(rows.editor->row_count() / 2).delete_button(),
                          Qt::LeftButton);
    }
    process_pending_events();
    EXPECT_TRUE(rows.lines.empty());
    EXPECT_EQ(rows.editor->add_button_grid_row(), 1);
}

// The counterpart to TextRows: here the entry keeps a reference to its element instead of asking
// for an index.
TEST(RowListEditor, RowsOfAListThatKeepsItsElementsCanHoldOnToThem) {
    std::list<std::string> items = {"a", "b", "c"};
    QWidget window;
    auto* editor = new RowListEditor(
        {QStringLiteral("Comment"), QStringLiteral("Delete")}, QStringLiteral("Add Expense"),
        QStringLiteral("Delete this expense row"),
        {[&] { return items.size(); }, [&] { items.emplace_back(); },
         [&](std::size_t i) { items.erase(std::next(items.begin(), static_cast<long>(i))); }},
        [&](const RowListEditor::Row& row) {
            // Erasing from a std::list invalidates only references to the erased element, so the
            // other rows may hold on to theirs. With a vector, an erase or append could leave this
            // reference dangling.
            std::string& item = *std::next(items.begin(), static_cast<long>(row.index()));
            auto* entry = new QLineEdit(QString::fromStdString(item));
            QObject::connect(entry, &QLineEdit::textEdited, entry,
                             [&item](const QString& text) { item = text.toStdString(); });
            return QList<QWidget*>{entry};
        },
        &window);
    window.show();
    QTest::mouseClick(editor->row(1).delete_button(), Qt::LeftButton);
    // Deleting "b" moves "c" up to row 1. The keystroke must reach "c" through the reference taken
    // when its index was still 2.
    QTest::keyClicks(qobject_cast<QLineEdit*>(editor->row(1).fields().front()),
                     QStringLiteral("!"));
    EXPECT_EQ(items, (std::list<std::string>{"a", "c!"}));
    EXPECT_EQ(editor->row(1).index(), 1u);
}

TEST(RowListEditor, DisablingTakesEveryRowAndTheAddButton) {
    TextRows rows({"a", "b"});
    // The checks sample different parts, the entry of one row and the delete button of another, so
    // disabling only the first row or only one kind of widget would be noticed.
    rows.editor->set_rows_enabled(false);
    EXPECT_FALSE(rows.entry(0)->isEnabled());
    EXPECT_FALSE(rows.editor->row(1).delete_button()->isEnabled());
    EXPECT_FALSE(rows.editor->add_button()->isEnabled());
    rows.editor->set_rows_enabled(true);
    EXPECT_TRUE(rows.entry(1)->isEnabled());
    EXPECT_TRUE(rows.editor->add_button()->isEnabled());
}

TEST(RowListEditor, OpensTheAskedGapsAboveAndBelowTheAddButton) {
    TextRows rows({"a"});
    // A spacing other than zero matters here: the gap of 10 asked for next is the full distance,
    // so the grid's own 4 must be counted within it and not added to give 14.
    rows.editor->grid()->setVerticalSpacing(4);
    rows.editor->set_add_button_gaps(10, 5);
    rows.window.show();
    process_pending_events();
    // Maps a widget's top edge into the editor's coordinates, so that positions can be compared
    // whatever the nesting of parents.
    const auto top_of = [&](const QWidget* widget) {
        return widget->mapTo(rows.editor, QPoint()).y();
    };
    const QWidget* last = rows.editor->row(0).delete_button();
    const QPushButton* add = rows.editor->add_button();
    EXPECT_EQ(top_of(add) - (top_of(last) + last->height()), 10);
    EXPECT_EQ(rows.editor->height() - (top_of(add) + add->height()), 5);

    QTest::mouseClick(rows.editor->add_button(), Qt::LeftButton);
    process_pending_events();
    // The last row is now a new one and has to be fetched again, while the pointer to the add
    // button is reused: the button moves down and is not rebuilt.
    last = rows.editor->row(1).delete_button();
    EXPECT_EQ(top_of(add) - (top_of(last) + last->height()), 10) << "the gaps move with the button";
}

// ---------------------------------------------------------------------------------------------
// Continuous slider

TEST(ContinuousSlider, HandlePositionsGiveValuesAcrossTheWholeRange) {
    struct Case {
        const char* name;
        double from;
        double to;
        int position;
        double expected;
    };
    constexpr int all = ContinuousSlider::CONTINUOUS_SLIDER_POSITIONS;
    const std::vector<Case> cases = {
        {"start", 55.0, 75.0, 0, 55.0},
        {"end", 55.0, 75.0, all, 75.0},
        {"middle", 50.0, 200.0, all / 2, 125.0},
        {"a quarter", 0.0, 10.0, all / 4, 2.5},
    };
    for (const Case& c : cases) {
        ContinuousSlider slider(c.from, c.to);
        // QAbstractSlider reports a change only when the position differs. Starting at a tenth of
        // the range makes every case, including position 0, a real move. The spy is created
        // afterwards, so this step is not counted.
        slider.set_double_value(c.from + 0.1 * (c.to - c.from)); // start elsewhere
        QSignalSpy changed(&slider, &ContinuousSlider::double_value_changed);
        slider.setValue(c.position); // as a drag of the handle does
        // The value is linear in the position: halfway from 50 to 200 is 50 + 0.5 * 150 = 125, and
        // a quarter of 0 to 10 is 2.5.
        EXPECT_DOUBLE_EQ(slider.double_value(), c.expected) << c.name;
        ASSERT_EQ(changed.count(), 1) << c.name;
        EXPECT_DOUBLE_EQ(changed.front().front().toDouble(), c.expected) << c.name;
    }
}

TEST(ContinuousSlider, SetValuesAreKeptExactlyAlsoOutsideTheRange) {
    ContinuousSlider slider(55.0, 75.0);
    QSignalSpy changed(&slider, &ContinuousSlider::double_value_changed);
    // Compared exactly on the next line: the value given is stored as it is, not worked out again
    // from the rounded handle position.
    slider.set_double_value(67.9);
    EXPECT_EQ(slider.double_value(), 67.9);
    EXPECT_EQ(slider.value(), 6450) << "the handle at 12.9 / 20 of the way";
    // Beyond the range the handle stops at its maximum while the value stays 78. Were the handle's
    // move to feed back into the value, it would become 75 here and an additional change would be
    // announced.
    slider.set_double_value(78.0);
    EXPECT_EQ(slider.double_value(), 78.0);
    EXPECT_EQ(slider.value(), slider.maximum());
    slider.set_double_value(78.0);
    EXPECT_EQ(changed.count(), 2) << "the same value again announces nothing";

    slider.setValue(slider.maximum()); // the handle is already there: the value stays
    EXPECT_EQ(slider.double_value(), 78.0);
    // A real move of the handle takes over again and gives up the value outside the range: one
    // position below the end is 55 + 20 * 0.9999 = 74.998.
    slider.setValue(slider.maximum() - 1);
    EXPECT_LT(slider.double_value(), 75.0);
}

TEST(ContinuousSlider, KeyboardStepsMoveAHundredthOfTheRange) {
    QWidget window;
    auto* slider = new ContinuousSlider(0.0, 100.0, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(slider);
    ASSERT_TRUE(show_active(window));
    slider->setFocus();
    slider->set_double_value(40.0);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->double_value(), 41.0);
    // A page step is ten single steps, so it goes from 41 down to 31, while the arrow key above
    // added one hundredth of the range.
    QTest::keyClick(slider, Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(slider->double_value(), 31.0);
}

} // namespace
