/*
 * Drives the simulation settings page through its widgets and checks what reaches the settings
 * object and what the page shows in return. The fixture keeps the settings, and the page edits
 * that same object in place, so tests prepare it before building and read it after each edit.
 * Numbers are stored when focus leaves an entry, whereas the check box and the rebalance choices
 * write at once on a click. Rejected text rings the bell and restores the entry; unusual but valid
 * numbers are stored silently with a warning beside them. A last test opens the page inside the
 * main window to prove that it edits the window's own settings.
 */
#include "gui/gui_init.h"
#include "gui/pageHarness.h"
#include "gui/pages/gui_portfolioSimulation.h"
#include "gui/widgets/gui_utils.h"
#include "gui/widgets/tooltip.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <optional>
#include <string>
#include <vector>

namespace {

// Declared ahead so that the fixture can name the type in a member template. The members are
// needed only when that template is instantiated, which happens in tests below the full
// definition.
template <typename T>
struct TypedCase;

// `settings` precedes `host` and so is destroyed after it, which matters because the page works on
// that object by reference. Values that decide how the page opens must be set before `build`;
// later assignments reach the object but do not by themselves redraw the page.
class SettingsPageTest : public ::testing::Test {
protected:
    SimulationSettings settings;
    PageHarness host;
    PortfolioSimulationEditFrame* page = nullptr;

    void build() {
        page = host.show(new PortfolioSimulationEditFrame(nullptr, settings, "Settings"));
    }

    // Builds names such as "num_sims_entry". The joined string is a temporary that lives to the
    // end of the full expression, so its `c_str` is valid during the lookup and must not be kept.
    QLineEdit* entry(const std::string& key) const {
        return host.find<QLineEdit>((key + "_entry").c_str());
    }
    // The button's name carries the very value that the choice stores, for example
    // "rebalance_70-20-10", so one string serves both to find the button and to check the result.
    QRadioButton* choice(const std::string& value) const {
        return host.find<QRadioButton>(("rebalance_" + value).c_str());
    }
    QCheckBox* fund_expense_box() const { return host.find<QCheckBox>("use_fund_expenses_box"); }

    // Types each case into its entry from the same starting settings and checks the stored value,
    // the bell and the text shown afterwards.
    template <typename T>
    void expect_typed_cases(const std::vector<TypedCase<T>>& cases) {
        // Taken after the page is built, so it holds exactly what the entries started from.
        const SimulationSettings start = settings;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Assigns into the existing object, which keeps the page's reference valid. It also
            // stops one accepted case from changing what the next rejected one should fall back
            // to.
            settings = start;
            BellCounter bell;
            host.type_and_leave(entry(c.key), QString::fromUtf8(c.typed));
            // The whole settings object is compared, so an entry that wrote to a neighbouring
            // field would fail as well as one that stored a wrong number.
            SimulationSettings expected = start;
            if (c.stored) {
                expected.*c.member = *c.stored;
            }
            EXPECT_EQ(settings, expected);
            EXPECT_EQ(bell.rings, c.stored ? 0 : 1);
            const QString shown =
                *c.shown != '\0' ? QString::fromUtf8(c.shown) : QString::number(start.*c.member);
            EXPECT_EQ(entry(c.key)->text(), shown);
        }
    }

    // Where a widget sits in the page's grid.
    std::pair<int, int> grid_position(QWidget* widget) const {
        int row = 0, column = 0, row_span = 0, column_span = 0;
        // For a widget outside the grid `indexOf` gives -1 and the four numbers stay 0, so the
        // result would read as the top left cell. The initial zeros are therefore needed.
        page->grid()->getItemPosition(page->grid()->indexOf(widget), &row, &column, &row_span,
                                      &column_span);
        return {row, column};
    }

    // The label in a row's first column (a choice may share the cell).
    QLabel* label_in_row(int row) const {
        // Walks the items because several widgets can share one cell, and asking the grid for the
        // item at a position yields just one of them. Spacers and nested layouts have no widget;
        // the cast turns that null into another null, which is skipped.
        for (int i = 0; i < page->grid()->count(); ++i) {
            auto* label = qobject_cast<QLabel*>(page->grid()->itemAt(i)->widget());
            if (label != nullptr && grid_position(label) == std::pair(row, 0)) {
                return label;
            }
        }
        return nullptr;
    }

    // The custom rows shown: their offset from the anchor row, label and entry text.
    QStringList shown_custom_rows() const {
        // Gives texts such as "2 Percent Cash: 100", so one comparison covers the order, the
        // placement, the label and the value. Rows are counted from the anchor, which keeps the
        // expectation independent of what stands above it. A label that is missing or hidden shows
        // up as "?".
        QStringList shown;
        for (const char* key : {"custom_stock", "custom_bonds", "custom_cash"}) {
            QLineEdit* field = entry(key);
            if (field->isVisible()) {
                const auto [row, column] = grid_position(field);
                const QLabel* label = label_in_row(row);
                shown << QStringLiteral("%1 %2 %3")
                             .arg(row - page->custom_anchor_row())
                             .arg(label != nullptr && label->isVisible() ? label->text()
                                                                         : QStringLiteral("?"))
                             .arg(field->text());
                EXPECT_EQ(column, 1);
            }
        }
        return shown;
    }
};

// ---------------------------------------------------------------------------------------------
// Building the page

TEST_F(SettingsPageTest, ShowsTheDefaults) {
    build();
    // Computed when the test runs, as the default start year follows the calendar.
    EXPECT_EQ(entry("start_year")->text(), QString::number(current_calendar_year()));
    EXPECT_EQ(entry("years_to_simulate")->text(), QStringLiteral("30"));
    EXPECT_EQ(entry("num_sims")->text(), QStringLiteral("1000"));
    EXPECT_TRUE(fund_expense_box()->isChecked());
    EXPECT_EQ(entry("fund_expense")->text(), QStringLiteral("0.5"));
    EXPECT_TRUE(entry("fund_expense")->isEnabled());
    EXPECT_TRUE(choice("maintain-current-allocation")->isChecked());
    EXPECT_TRUE(shown_custom_rows().isEmpty());
    EXPECT_EQ(host.find<QLabel>("page_heading")->text(), QStringLiteral("Settings"));
}

TEST_F(SettingsPageTest, TheChoicesAndFieldsCarryTheirTooltips) {
    build();
    const std::vector<std::pair<const char*, const char*>> tips = {
        {"start_year_entry", "The calendar year at which the simulation begins."},
        {"num_sims_entry", "Number of simulation runs to perform for Monte Carlo analysis. Higher "
                           "numbers give more accurate distributions."},
        {"use_fund_expenses_box",
         "If selected, the simulation deducts fund expenses annually from the portfolio."},
        {"fund_expense_entry", "Average annual fund expenses as a percentage. Only active if 'Use "
                               "and Show Fund Expenses' is checked."},
        {"custom_bonds_entry", "Custom percentage of your portfolio allocated to bonds."},
        {"rebalance_maintain-current-allocation",
         "Choose to maintain the current portfolio allocation,\nor chose a pre-set rebalance "
         "strategy or use 'Custom' to define your own portfolio allocations.\nPercentages are "
         "Stocks, Bonds and Cash"},
    };
    for (const auto& [name, text] : tips) {
        const Tooltip* tip = Tooltip::of(host.find<QWidget>(name));
        ASSERT_NE(tip, nullptr) << name;
        EXPECT_EQ(tip->text(), QString::fromUtf8(text)) << name;
    }
    // The long explanation of the strategies hangs on the first button alone; for another one
    // `Tooltip::of` must give null.
    EXPECT_EQ(Tooltip::of(choice("dont-rebalance")), nullptr) << "the first choice only";
}

// ---------------------------------------------------------------------------------------------
// Editing the numbers

// A text typed into the entry of `member`: what it stores (nullopt: rejected with the bell) and
// what the entry shows afterwards ("" for the starting value).
template <typename T>
struct TypedCase {
    const char* name;
    const char* key;
    // The same member pointer writes the expected value and reads the starting one, and its type
    // fixes `T`: int for whole numbers, double for percentages.
    T SimulationSettings::*member;
    const char* typed;
    std::optional<T> stored;
    const char* shown;
};

// Stricter than the dollar entries: "30.0", "1e2" and "1,000" are refused even though each denotes
// a whole number. Blanks and a plus sign are accepted but not kept, so " +45 " is stored as 45 and
// shown as "45".
TEST_F(SettingsPageTest, WholeNumberFieldsTakePositiveIntegersOnly) {
    build();
    using S = SimulationSettings;
    // "99999999999" is beyond the int limit of 2,147,483,647 and must be rejected, not wrapped
    // round to some other number. The lower bound is 1, so year 1 passes and year 0 does not.
    const std::vector<TypedCase<int>> cases = {
        {"zero years", "years_to_simulate", &S::years_to_simulate, "0", std::nullopt, "30"},
        {"negative years", "years_to_simulate", &S::years_to_simulate, "-5", std::nullopt, "30"},
        {"fraction", "years_to_simulate", &S::years_to_simulate, "2.5", std::nullopt, "30"},
        {"whole number with a point", "years_to_simulate", &S::years_to_simulate, "30.0",
         std::nullopt, "30"},
        {"exponent", "years_to_simulate", &S::years_to_simulate, "1e2", std::nullopt, "30"},
        {"empty", "years_to_simulate", &S::years_to_simulate, "", std::nullopt, "30"},
        {"lone plus", "years_to_simulate", &S::years_to_simulate, "+", std::nullopt, "30"},
        {"blanks and a sign", "years_to_simulate", &S::years_to_simulate, " +45 ", 45, "45"},
        {"thousands separator", "num_sims", &S::num_sims, "1,000", std::nullopt, "1000"},
        {"more paths", "num_sims", &S::num_sims, "5000", 5000, "5000"},
        {"beyond an int", "num_sims", &S::num_sims, "99999999999", std::nullopt, "1000"},
        {"year one", "start_year", &S::start_year, "1", 1, "1"},
        {"far future", "start_year", &S::start_year, "3000", 3000, "3000"},
        {"year zero", "start_year", &S::start_year, "0", std::nullopt, ""},
    };
    expect_typed_cases(cases);
}

TEST_F(SettingsPageTest, PercentFieldsTakeNonNegativeDecimals) {
    // The percent rows are visible only under this choice, and a hidden entry cannot take the
    // focus that typing and leaving depend on.
    settings.rebalance = "custom";
    build();
    using S = SimulationSettings;
    // The display has at most two decimals without trailing zeros: 0.126 is shown as "0.13" and
    // 60.0 as "60". There is no upper limit, so 150 is taken; a comma is refused here, and "1,5"
    // becomes neither 1.5 nor 15.
    const std::vector<TypedCase<double>> cases = {
        {"more decimals than shown", "fund_expense", &S::fund_expense, "0.126", 0.126, "0.13"},
        {"zero", "fund_expense", &S::fund_expense, "0", 0.0, "0"},
        {"exponent", "fund_expense", &S::fund_expense, "1e-1", 0.1, "0.1"},
        {"negative", "fund_expense", &S::fund_expense, "-0.5", std::nullopt, "0.5"},
        {"thousands separator", "fund_expense", &S::fund_expense, "1,5", std::nullopt, "0.5"},
        {"lone point", "fund_expense", &S::fund_expense, ".", std::nullopt, "0.5"},
        {"empty", "fund_expense", &S::fund_expense, "", std::nullopt, "0.5"},
        {"whole percent", "custom_stock", &S::custom_stock, "60.0", 60.0, "60"},
        {"negative stock", "custom_stock", &S::custom_stock, "-10", std::nullopt, "0"},
        {"above a hundred", "custom_bonds", &S::custom_bonds, "150", 150.0, "150"},
        {"letters", "custom_cash", &S::custom_cash, "all", std::nullopt, "100"},
    };
    expect_typed_cases(cases);
}

TEST_F(SettingsPageTest, LeavingARoundedPercentAgainStoresTheShownValue) {
    build();
    host.type_and_leave(entry("fund_expense"), QStringLiteral("0.126"));
    EXPECT_EQ(settings.fund_expense, 0.126);
    EXPECT_EQ(entry("fund_expense")->text(), QStringLiteral("0.13"));
    // Visiting the entry without typing is enough. Leaving it parses the displayed "0.13", and the
    // third decimal of 0.126 is lost from the settings.
    entry("fund_expense")->setFocus();
    host.elsewhere->setFocus();
    process_pending_events();
    EXPECT_EQ(settings.fund_expense, 0.13);
}

// ---------------------------------------------------------------------------------------------
// Fund expenses

TEST_F(SettingsPageTest, TheFundExpenseEntryFollowsItsBoxAndKeepsItsValue) {
    build();
    // Clearing the box disables the entry but must not clear the rate, so that ticking it again
    // brings back the same 0.5.
    click_indicator(fund_expense_box());
    EXPECT_FALSE(settings.use_fund_expenses);
    EXPECT_FALSE(entry("fund_expense")->isEnabled());
    EXPECT_EQ(settings.fund_expense, 0.5);
    EXPECT_EQ(entry("fund_expense")->text(), QStringLiteral("0.5"));

    click_indicator(fund_expense_box());
    EXPECT_TRUE(settings.use_fund_expenses);
    EXPECT_TRUE(entry("fund_expense")->isEnabled());
}

TEST_F(SettingsPageTest, AClearedBoxGreysTheEntryFromTheStart) {
    // Set before building, so this covers the state applied at construction, where no click has
    // happened yet that could disable the entry.
    settings.use_fund_expenses = false;
    build();
    EXPECT_FALSE(fund_expense_box()->isChecked());
    EXPECT_FALSE(entry("fund_expense")->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Rebalancing

TEST_F(SettingsPageTest, EachChoiceWritesItsValueAndOnlyCustomShowsThePercentRows) {
    build();
    // The maintaining choice is the starting one and therefore comes last. Clicked first, it would
    // already be checked and its value already stored, so the check would prove nothing. Custom
    // stands just before it, which also tests that the rows disappear again.
    const std::vector<std::pair<const char*, const char*>> choices = {
        {"Don't Rebalance", "dont-rebalance"},
        {"Conservative (30-30-40)", "30-30-40"},
        {"Balanced (50-30-20)", "50-30-20"},
        {"Aggressive (70-20-10)", "70-20-10"},
        {"Custom", "custom"},
        {"Maintain Current Allocation", "maintain-current-allocation"},
    };
    for (const auto& [label, value] : choices) {
        SCOPED_TRACE(value);
        QRadioButton* button = choice(value);
        EXPECT_EQ(button->text(), QString::fromUtf8(label));
        click_indicator(button);
        EXPECT_EQ(settings.rebalance, value);
        // The three rows appear and vanish together, so any count other than 3 or 0 is wrong.
        EXPECT_EQ(shown_custom_rows().size(), std::string(value) == "custom" ? 3 : 0);
    }
}

TEST_F(SettingsPageTest, CustomRowsAppearBesideTheLastChoicesAndKeepTheirValuesWhenHidden) {
    build();
    click_indicator(choice("custom"));
    EXPECT_EQ(shown_custom_rows(),
              (QStringList{"0 Percent Stock: 0", "1 Percent Bonds: 0", "2 Percent Cash: 100"}));
    // Ties the anchor to a visible landmark: the stock row shares its grid row with the 70-20-10
    // button, and the bonds and cash rows follow in the next two.
    EXPECT_EQ(grid_position(choice("70-20-10")).first, page->custom_anchor_row())
        << "the fifth choice";

    host.type_and_leave(entry("custom_stock"), QStringLiteral("60"));
    click_indicator(choice("50-30-20"));
    EXPECT_TRUE(shown_custom_rows().isEmpty());
    // A hidden widget keeps its place in the grid, so the label can still be found and checked.
    // Looking at the entries alone would miss a label left standing by itself.
    const QLabel* cash_label = label_in_row(page->custom_anchor_row() + 2);
    ASSERT_NE(cash_label, nullptr);
    EXPECT_FALSE(cash_label->isVisible());
    EXPECT_EQ(settings.custom_stock, 60.0);
    // The stock share is now 60 and bonds are 0, so the stored mix sums to 160. Editing one share
    // does not adjust the others.
    EXPECT_EQ(settings.custom_cash, 100.0) << "nothing makes them add up to 100";
}

TEST_F(SettingsPageTest, TheChoiceBesideACustomLabelStillTakesClicks) {
    // The custom labels have to be visible for this test, since a label can cover a button in the
    // same cell only while it is shown.
    settings.rebalance = "custom";
    build();
    // Clicked through the window, so that the widget under the pointer takes the click.
    QRadioButton* aggressive = choice("70-20-10");
    // Aims 4 pixels inside the button's right edge, near the end of its text and towards the label
    // that shares the cell. The point is mapped to the window because the click below is sent to
    // the window and not to the button.
    const QPoint on_text =
        aggressive->mapTo(&host.window, QPoint(aggressive->width() - 4, aggressive->height() / 2));
    QTest::mouseClick(host.window.windowHandle(), Qt::LeftButton, {}, on_text);
    EXPECT_EQ(settings.rebalance, "70-20-10");
}

TEST_F(SettingsPageTest, ABuiltPageShowsTheCustomRowsWhenCustomIsStored) {
    settings.rebalance = "custom";
    // Rounding happens in the display alone: building the page shows "33.33" for the stored
    // 33.333.
    settings.custom_stock = 33.333;
    build();
    EXPECT_TRUE(choice("custom")->isChecked());
    EXPECT_EQ(shown_custom_rows().size(), 3);
    EXPECT_EQ(entry("custom_stock")->text(), QStringLiteral("33.33"));
}

// ---------------------------------------------------------------------------------------------
// Warnings beside the entries: the value is stored and a note says it is far outside sense

TEST_F(SettingsPageTest, FarFetchedValuesAreStoredWithAWarningBesideTheEntry) {
    struct Case {
        const char* name;
        const char* key;
        const char* typed;
        const char* warning_name;
        const char* warning; // empty: the note is hidden
    };
    // The limit of 100 years is itself allowed, which the pair 101 and 100 pins from both sides.
    // In the mix cases one share is typed while the other two keep their starting values of 0, 0
    // and 100.
    const std::vector<Case> cases = {
        {"500 years", "years_to_simulate", "500", "years_to_simulate_warning",
         "More than 100 years: longer than any lifetime."},
        {"101 years", "years_to_simulate", "101", "years_to_simulate_warning",
         "More than 100 years: longer than any lifetime."},
        {"100 years", "years_to_simulate", "100", "years_to_simulate_warning", ""},
        // 70 + 0 + 100
        {"a mix of 170 %", "custom_stock", "70", "custom_mix_warning",
         "Stocks, bonds and cash add up to 170 %, not 100 %."},
        // 0 + 20 + 100
        {"a mix of 120 %", "custom_bonds", "20", "custom_mix_warning",
         "Stocks, bonds and cash add up to 120 %, not 100 %."},
        // 0 + 0 + 40.5
        {"a mix of 40.5 %", "custom_cash", "40.5", "custom_mix_warning",
         "Stocks, bonds and cash add up to 40.5 %, not 100 %."},
        {"a mix of 100 %", "custom_cash", "100", "custom_mix_warning", ""},
    };
    settings.rebalance = "custom";
    settings.custom_stock = 0.0;
    settings.custom_bonds = 0.0;
    settings.custom_cash = 100.0;
    build();
    const SimulationSettings start = settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case in the settings. The 20 % case expects 0 + 20 + 100 = 120
        // although 70 was typed into the stock entry before it, so the mix has to be summed from
        // the stored values and not from texts left in the entries.
        settings = start;
        BellCounter bell;
        host.type_and_leave(entry(c.key), QString::fromUtf8(c.typed));
        // Separates a warning from a rejection: a rejected text would ring and be replaced, while
        // this one is kept as typed.
        EXPECT_EQ(bell.rings, 0) << "the value is taken";
        EXPECT_EQ(entry(c.key)->text(), QString::fromUtf8(c.typed));
        auto* warning = host.find<QLabel>(c.warning_name);
        ASSERT_NE(warning, nullptr);
        EXPECT_EQ(warning->isVisible(), *c.warning != '\0');
        if (*c.warning != '\0') {
            EXPECT_EQ(warning->text(), QString::fromUtf8(c.warning));
        }
    }
    // The last case left the note hidden, so this shows that it comes back. Stock is set in the
    // object directly and bonds are typed, giving 70 + 70 + 100 = 240.
    settings.custom_stock = 70.0;
    host.type_and_leave(entry("custom_bonds"), QStringLiteral("70"));
    EXPECT_EQ(settings.custom_bonds, 70.0);
    EXPECT_TRUE(host.find<QLabel>("custom_mix_warning")->isVisible());
}

// The warning depends on the choice as well as on the numbers. The mix stays at 240 throughout, so
// the note's vanishing and returning can only come from switching the choice.
TEST_F(SettingsPageTest, TheMixWarningFollowsTheCustomChoice) {
    settings.rebalance = "custom";
    settings.custom_stock = 70.0;
    settings.custom_bonds = 70.0;
    settings.custom_cash = 100.0;
    build();
    auto* warning = host.find<QLabel>("custom_mix_warning");
    EXPECT_TRUE(warning->isVisible()) << "a stored mix of 240 % is flagged as the page opens";
    EXPECT_EQ(warning->text(),
              QStringLiteral("Stocks, bonds and cash add up to 240 %, not 100 %."));
    click_indicator(choice("dont-rebalance"));
    process_pending_events();
    EXPECT_FALSE(warning->isVisible()) << "the mix is not used";
    click_indicator(choice("custom"));
    process_pending_events();
    EXPECT_TRUE(warning->isVisible());
}

// ---------------------------------------------------------------------------------------------
// In the main window

TEST(SettingsPageInWindow, EditsTheLiveSettings) {
    // Declared before the window, so it is in place when the window is constructed and is released
    // after the window has gone.
    ScopedHome home;
    PortfolioSimulatorGUI window;
    ASSERT_TRUE(show_active(window));
    // Set before the page is opened, so that the page is built with this mode already in the
    // window's state.
    window.state().mode = "Advanced";
    window.edit_simulation_settings();
    process_pending_events();
    auto* years = window.findChild<QLineEdit*>(QStringLiteral("years_to_simulate_entry"));
    ASSERT_NE(years, nullptr);
    years->setFocus();
    // Selecting the old text makes the typed digits replace it; otherwise "40" would be added to
    // the "30" already there.
    years->selectAll();
    QTest::keyClicks(years, QStringLiteral("40"));
    // The entry still has the focus, so the usual validation on leaving has not run. This call has
    // to store the pending text by itself.
    window.commit_pending_gui_edits();
    // Read from the window's own state, which would still hold the default of 30 if the page had
    // worked on a copy.
    EXPECT_EQ(window.state().simulation_settings.years_to_simulate, 40);
}

} // namespace
