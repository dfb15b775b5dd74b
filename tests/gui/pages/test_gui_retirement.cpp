/*
 * Drives the retirement edit page with simulated clicks, menu choices and typing, then checks both
 * what the widgets show and what lands in SimulationControls. Tests that depend on particular
 * settings put them in the fixture's ApplicationState first, call build() to make a page over
 * those controls, and then find widgets by object name. The page works on that same state, so
 * controls() shows its writes as they happen, and a second build() acts as a later visit to the
 * page. Table-driven tests run their rows in order, and in several of them a row relies on values
 * left by earlier rows. Two tests do without the fixture: one calls the field parsers directly,
 * the other opens the page inside the main window.
 */
#include "gui/gui_init.h"
#include "gui/pageHarness.h"
#include "gui/pages/gui_retirement.h"
#include "gui/widgets/tooltip.h"
#include "sim/config/scenarioFile.h"
#include "support/applicationStateFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using gui_utils::ValidatedField;

// Holds the state under test and the page built over it. Members are destroyed in reverse order,
// so the harness goes before the state that the page was given.
class RetirementPageTest : public ::testing::Test {
protected:
    ApplicationState state = test_application_state();
    std::unique_ptr<PageHarness> harness;
    // Points at the page of the latest build(); find() searches this one, so it stays null, and
    // the helpers unusable, until build() has run.
    RetirementEditFrame* page = nullptr;

    // Can be called repeatedly in one test: the state is kept while harness and page are replaced,
    // so fields set just before the call are what the new page starts from. ASSERT_TRUE leaves
    // only build() on failure; the calling test carries on.
    void build() {
        harness = std::make_unique<PageHarness>();
        page = new RetirementEditFrame(nullptr, state.simulation_controls);
        ASSERT_TRUE(harness->show(page));
    }

    // Searches the page's whole widget tree by object name and type, so a right name with the
    // wrong Widget type also gives null. A miss is recorded as a test failure but still returned,
    // and callers dereference the result at once, so names have to match the page exactly.
    template <typename Widget>
    Widget* find(const char* name) const {
        auto* widget = page->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Reports the effective state: in Qt a widget inside a disabled parent counts as disabled too.
    bool enabled(const char* name) const { return find<QWidget>(name)->isEnabled(); }

    // Clicks near the left edge rather than at the default centre, because a check box stretched
    // by its layout reacts only over its indicator and text, and the centre may lie beyond them.
    void click(const char* box_name) {
        auto* box = find<QCheckBox>(box_name);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    // Selects by exact, case-sensitive text. setCurrentIndex() emits the index-changed signals but
    // not activated(), so the page has to react to a changed index. It also works on a disabled
    // menu, and choosing the entry that is already current emits nothing.
    void choose(const char* menu_name, const QString& choice) {
        auto* menu = find<QComboBox>(menu_name);
        const int index = menu->findText(choice);
        ASSERT_GE(index, 0) << choice.toStdString();
        menu->setCurrentIndex(index);
    }

    // Returns a live reference, so a test that compares before and after has to copy the result
    // first.
    const SimulationControls& controls() const { return state.simulation_controls; }
};

// ---------------------------------------------------------------------------------------------
// Use mode and the withdrawal rows

TEST_F(RetirementPageTest, AFirstVisitWritesNothingAndGreysTheWithdrawalRows) {
    // The absent use_mode is the precondition for a first visit; if the fixture state had one, the
    // comparison below would prove less.
    ASSERT_FALSE(controls().use_mode.has_value());
    // A copy on purpose: a reference would compare the controls with themselves.
    const SimulationControls before = controls();
    build();
    EXPECT_EQ(controls(), before);
    EXPECT_TRUE(find<QCheckBox>("use_expenses_box")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("use_withdrawals_box")->isChecked());
    // The default mode, Percentage + Inflation, does read the percentage, yet its row is grey here
    // because the expenses box is the ticked one.
    for (const char* name :
         {"withdraw_mode_label", "withdraw_mode_menu", "withdraw_pct_label", "withdraw_pct_entry",
          "withdraw_dollars_label", "withdraw_dollars_entry"}) {
        EXPECT_FALSE(enabled(name)) << name;
    }
    EXPECT_EQ(find<QComboBox>("withdraw_mode_menu")->currentText(),
              QStringLiteral("Percentage + Inflation"));
    EXPECT_EQ(find<QLineEdit>("withdraw_pct_entry")->text(), QStringLiteral("4"));
    EXPECT_EQ(find<QLineEdit>("withdraw_dollars_entry")->text(), QStringLiteral("0"));
}

TEST_F(RetirementPageTest, TheUseModeBoxesAreAPairWithOneAlwaysTicked) {
    build();
    // The mode is still the default Percentage + Inflation, so ticking this box frees the menu and
    // the percentage but leaves the dollars grey.
    click("use_withdrawals_box");
    EXPECT_EQ(controls().use_mode, "retirement");
    EXPECT_FALSE(controls().always_use_expense_mode);
    EXPECT_FALSE(find<QCheckBox>("use_expenses_box")->isChecked());
    EXPECT_TRUE(enabled("withdraw_mode_menu"));
    EXPECT_TRUE(enabled("withdraw_pct_entry"));
    EXPECT_FALSE(enabled("withdraw_dollars_entry")) << "a percentage mode";

    // Clicking the ticked box leaves it ticked and writes nothing.
    state.simulation_controls.use_mode = "marker";
    // Neither box writes "marker", so any write to use_mode caused by this click would replace it
    // and show up below.
    click("use_withdrawals_box");
    EXPECT_TRUE(find<QCheckBox>("use_withdrawals_box")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("use_expenses_box")->isChecked());
    EXPECT_EQ(controls().use_mode, "marker");
    state.simulation_controls.use_mode = "retirement";

    // Ticking one box has to untick the other and set both use_mode and always_use_expense_mode,
    // since the two fields together record the choice.
    click("use_expenses_box");
    EXPECT_EQ(controls().use_mode, "expenses");
    EXPECT_TRUE(controls().always_use_expense_mode);
    EXPECT_FALSE(find<QCheckBox>("use_withdrawals_box")->isChecked());
    EXPECT_FALSE(enabled("withdraw_mode_menu"));
}

TEST_F(RetirementPageTest, TheBoxesFollowTheSpendingARunUses) {
    // Only the flag is set and use_mode stays absent, which shows that the page derives its ticked
    // box from always_use_expense_mode when there is no use_mode, and does so without filling it
    // in.
    state.simulation_controls.always_use_expense_mode = false;
    build();
    EXPECT_FALSE(controls().use_mode.has_value());
    EXPECT_TRUE(find<QCheckBox>("use_withdrawals_box")->isChecked());
    EXPECT_TRUE(enabled("withdraw_mode_menu"));
}

// One combination of spending source and withdrawal mode, with the rows expected to take input.
struct EnablingCase {
    const char* name;
    bool automatic;
    const char* withdraw_mode;
    // Follows automatic alone: with mode Off the menu stays enabled, otherwise the user could not
    // choose another mode again.
    bool menu_enabled;
    bool pct_enabled;
    bool dollars_enabled;
};

// Each amount row takes input only while the chosen mode reads that amount.
TEST_F(RetirementPageTest,
       WithdrawalRowsTakeInputOnlyWithAutomaticWithdrawalsAndTheAmountsOfTheMode) {
    // The first three rows pair expenses with modes that would otherwise open a row, so
    // "Percentage" gives a grey percentage there and an enabled one under automatic. VPW and
    // CAPE-Based read neither amount, so both amounts stay grey.
    const std::vector<EnablingCase> cases = {
        {"expenses, percentage", false, "Percentage", false, false, false},
        {"expenses, fixed dollars", false, "Fixed Dollar Amount", false, false, false},
        {"expenses, off", false, "Off", false, false, false},
        {"automatic, off", true, "Off", true, false, false},
        {"automatic, percentage", true, "Percentage", true, true, false},
        {"automatic, percentage + inflation", true, "Percentage + Inflation", true, true, false},
        {"automatic, fixed dollars", true, "Fixed Dollar Amount", true, false, true},
        {"automatic, fixed dollars + inflation", true, "Fixed Dollar Amount + Inflation", true,
         false, true},
        {"automatic, guardrails", true, "Guardrails (Guyton-Klinger)", true, true, false},
        {"automatic, VPW", true, "Variable Percentage (VPW)", true, false, false},
        {"automatic, floor and ceiling", true, "Floor and Ceiling", true, true, false},
        {"automatic, CAPE", true, "CAPE-Based", true, false, false},
        {"automatic, 95% rule", true, "95% Rule", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag has the opposite sense to the table column. Both fields are set before build(),
        // so this tests the enabling done when a page opens, not the reaction to a menu change.
        state.simulation_controls.always_use_expense_mode = !c.automatic;
        state.simulation_controls.retirement_withdraw_mode = c.withdraw_mode;
        build();
        EXPECT_EQ(enabled("withdraw_mode_label"), c.menu_enabled);
        EXPECT_EQ(enabled("withdraw_mode_menu"), c.menu_enabled);
        EXPECT_EQ(enabled("withdraw_pct_label"), c.pct_enabled);
        EXPECT_EQ(enabled("withdraw_pct_entry"), c.pct_enabled);
        EXPECT_EQ(enabled("withdraw_dollars_label"), c.dollars_enabled);
        EXPECT_EQ(enabled("withdraw_dollars_entry"), c.dollars_enabled);
    }
}

// A mode that reads an amount of 0 withdraws nothing: a note beside that amount says so, while
// the amount is 0, the mode reads it and automatic withdrawals are on.
TEST_F(RetirementPageTest, AnAmountOfZeroThatTheModeReadsIsWarnedAbout) {
    state.simulation_controls.always_use_expense_mode = false;
    state.simulation_controls.retirement_withdraw_mode = "Fixed Dollar Amount";
    state.simulation_controls.retirement_withdraw_dollars = 0.0;
    build();
    // Gives an empty string for a hidden label, so one comparison covers both visibility and
    // wording. isVisible() also needs the window to be shown, which build() sees to.
    const auto warning = [this](const char* name) {
        const auto* label = find<QLabel>(name);
        return label->isVisible() ? label->text() : QString();
    };
    const QString no_dollars = QStringLiteral("At $0 this mode withdraws nothing.");
    const QString no_rate = QStringLiteral("At 0 % this mode withdraws nothing.");
    EXPECT_EQ(warning("withdraw_dollars_warning"), no_dollars);
    // The percentage is not read by a fixed dollar mode, so its note stays hidden whatever its
    // value.
    EXPECT_EQ(warning("withdraw_pct_warning"), QString());

    // Where the page's entries and labels stand; a warning appearing moves none of them.
    const auto places = [this] {
        std::vector<QRect> rects;
        for (const char* name : {"withdraw_mode_menu", "withdraw_pct_label", "withdraw_pct_entry",
                                 "withdraw_dollars_label", "withdraw_dollars_entry"}) {
            rects.push_back(find<QWidget>(name)->geometry());
        }
        // The window's size hint is packed into a QRect so that it can sit in the same list; the
        // comparison then also catches a warning that would make the window ask for more room.
        rects.push_back(QRect(QPoint(), harness->window.sizeHint()));
        return rects;
    };
    harness->type_and_leave(find<ValidatedField>("withdraw_dollars_entry"), "40000");
    EXPECT_EQ(warning("withdraw_dollars_warning"), QString());
    // Taken while the note is hidden, so that the comparison after typing 0 sets a layout with the
    // note against one without it.
    const std::vector<QRect> without_warning = places();
    harness->type_and_leave(find<ValidatedField>("withdraw_dollars_entry"), "0");
    EXPECT_EQ(warning("withdraw_dollars_warning"), no_dollars);
    EXPECT_EQ(places(), without_warning);

    // The rate modes read the percentage, not the dollars.
    choose("withdraw_mode_menu", QStringLiteral("Fixed Dollar Amount + Inflation"));
    EXPECT_EQ(warning("withdraw_dollars_warning"), no_dollars);
    choose("withdraw_mode_menu", QStringLiteral("Percentage"));
    EXPECT_EQ(warning("withdraw_dollars_warning"), QString());
    // Percentage does read this amount, but it still holds its starting value of 4, so there is
    // nothing to warn about until 0 is typed.
    EXPECT_EQ(warning("withdraw_pct_warning"), QString());
    harness->type_and_leave(find<ValidatedField>("withdraw_pct_entry"), "0");
    EXPECT_EQ(warning("withdraw_pct_warning"), no_rate);
    // Both amounts are 0 by now, so silence in these modes can come only from the mode not reading
    // them.
    for (const char* reads_no_amount : {"Variable Percentage (VPW)", "CAPE-Based", "Off"}) {
        choose("withdraw_mode_menu", QString::fromUtf8(reads_no_amount));
        EXPECT_EQ(warning("withdraw_pct_warning"), QString()) << reads_no_amount;
        EXPECT_EQ(warning("withdraw_dollars_warning"), QString()) << reads_no_amount;
    }
    // The percentage is still 0 from before, so returning to a mode that reads it has to bring the
    // note back without any typing.
    choose("withdraw_mode_menu", QStringLiteral("95% Rule"));
    EXPECT_EQ(warning("withdraw_pct_warning"), no_rate);
    // The mode and the zero stay as they are; turning automatic withdrawals off is enough to hide
    // the note.
    click("use_expenses_box");
    EXPECT_EQ(warning("withdraw_pct_warning"), QString()) << "the runs use the expenses";
}

TEST_F(RetirementPageTest, OffKeepsTheAmountsGreyedThroughUseModeClicksAndRevisits) {
    build();
    click("use_withdrawals_box");
    choose("withdraw_mode_menu", QStringLiteral("Off"));
    EXPECT_EQ(controls().retirement_withdraw_mode, "Off");
    EXPECT_FALSE(enabled("withdraw_pct_entry"));
    EXPECT_FALSE(enabled("withdraw_dollars_entry"));
    EXPECT_TRUE(enabled("withdraw_mode_menu"));

    // Switching to expenses and back enables the menu again, and the amounts must be worked out
    // from the mode at that moment instead of being enabled along with it.
    click("use_expenses_box");
    click("use_withdrawals_box");
    EXPECT_FALSE(enabled("withdraw_pct_entry"));
    EXPECT_FALSE(enabled("withdraw_dollars_entry"));

    // Acts as a revisit: the new page has just the stored controls to go by, and must show the
    // withdrawals box ticked and the mode Off.
    build();
    EXPECT_TRUE(find<QCheckBox>("use_withdrawals_box")->isChecked());
    EXPECT_EQ(find<QComboBox>("withdraw_mode_menu")->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(enabled("withdraw_pct_entry"));

    // Leaving Off opens only the row the new mode reads, not both.
    choose("withdraw_mode_menu", QStringLiteral("Fixed Dollar Amount"));
    EXPECT_EQ(controls().retirement_withdraw_mode, "Fixed Dollar Amount");
    EXPECT_FALSE(enabled("withdraw_pct_entry"));
    EXPECT_TRUE(enabled("withdraw_dollars_entry"));
}

TEST_F(RetirementPageTest, LeavingAutomaticWithdrawalsKeepsModeAndAmounts) {
    state.simulation_controls.always_use_expense_mode = false;
    // The mode and the amount differ from the ones a first visit shows (Percentage + Inflation and
    // 0), so a reset to defaults would be noticed.
    state.simulation_controls.retirement_withdraw_mode = "Fixed Dollar Amount";
    state.simulation_controls.retirement_withdraw_dollars = 40000.0;
    build();
    click("use_expenses_box");
    EXPECT_EQ(controls().retirement_withdraw_mode, "Fixed Dollar Amount");
    EXPECT_EQ(controls().retirement_withdraw_dollars, 40000.0);
    EXPECT_EQ(find<QLineEdit>("withdraw_dollars_entry")->text(), QStringLiteral("40000"));
}

// ---------------------------------------------------------------------------------------------
// The amount entries and the downturn's start offset

struct TypedCase {
    // Label passed to SCOPED_TRACE, so that a failure names its table row.
    const char* name;
    const char* entry;
    // Typed as is, surrounding blanks included: " 45000 " is accepted as 45000.
    const char* text;
    std::optional<double> stored; // absent: rejected
    // Text in the field after leaving it. An accepted value is shown with at most two decimals
    // while the full value is stored: 3.14159 is kept whole but reads 3.14. After a rejection the
    // field goes back to the last accepted value.
    const char* shown;
};

// Reads the control behind an entry as a double, so that amounts and the offset compare with
// TypedCase::stored alike. Any name other than the two withdrawal entries falls through to the
// offset.
double stored_value(const SimulationControls& controls, const std::string& entry) {
    if (entry == "withdraw_pct_entry") {
        return controls.retirement_withdraw_pct;
    }
    if (entry == "withdraw_dollars_entry") {
        return controls.retirement_withdraw_dollars;
    }
    return controls.sequence_risk_start_year_offset;
}

TEST_F(RetirementPageTest, TypedAmountsAndOffsetsAreStoredOrRejectedWithTheBell) {
    // These settings enable the fields that are typed into: automatic withdrawals for the amounts,
    // and the downturn box with Custom timing for the offset entry.
    state.simulation_controls.always_use_expense_mode = false;
    state.simulation_controls.sequence_risk_enabled = true;
    state.simulation_controls.sequence_risk_timing = "Custom";
    state.simulation_controls.retirement_withdraw_dollars = 30000.0;
    state.simulation_controls.sequence_risk_start_year_offset = 3;
    build();
    // Row order matters, as the page is built once. "-1" percent shows 0.5 because "5e-1" was
    // accepted just before it. 45000.125 lies exactly halfway between two cents and is shown as
    // 45000.12; the rejected rows after it also expect the stored value to remain 45000.125, so
    // restoring the text must not write the rounded figure back.
    const std::vector<TypedCase> cases = {
        {"percent with two decimals", "withdraw_pct_entry", "4.25", 4.25, "4.25"},
        {"whole percent", "withdraw_pct_entry", "4.0", 4.0, "4"},
        {"rounded to two decimals", "withdraw_pct_entry", "3.14159", 3.14159, "3.14"},
        {"exponent notation", "withdraw_pct_entry", "5e-1", 0.5, "0.5"},
        {"negative percent", "withdraw_pct_entry", "-1", std::nullopt, "0.5"},
        {"empty percent", "withdraw_pct_entry", "", std::nullopt, "0.5"},
        {"lone point", "withdraw_pct_entry", ".", std::nullopt, "0.5"},
        {"dollars", "withdraw_dollars_entry", " 45000 ", 45000.0, "45000"},
        {"dollars with cents", "withdraw_dollars_entry", "45000.125", 45000.125, "45000.12"},
        {"commas are not removed", "withdraw_dollars_entry", "1,000", std::nullopt, "45000.12"},
        {"negative dollars", "withdraw_dollars_entry", "-1", std::nullopt, "45000.12"},
        {"lone minus", "withdraw_dollars_entry", "-", std::nullopt, "45000.12"},
        {"offset zero", "offset_entry", "0", 0.0, "0"},
        {"offset five", "offset_entry", "5", 5.0, "5"},
        {"offset with a sign and blanks", "offset_entry", " +7 ", 7.0, "7"},
        {"fractional offset", "offset_entry", "2.5", std::nullopt, "7"},
        {"negative offset", "offset_entry", "-3", std::nullopt, "7"},
        {"empty offset", "offset_entry", "", std::nullopt, "7"},
        {"lone plus", "offset_entry", "+", std::nullopt, "7"},
        {"offset with a comma", "offset_entry", "1,0", std::nullopt, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each row, as a rejected entry must leave the value of the last accepted
        // row, not the one the test started with.
        const double before = stored_value(controls(), c.entry);
        // A fresh counter for each row, so the expected 0 or 1 belongs to this row alone; a ring
        // during the mode change below would count as well.
        BellCounter bell;
        // Each amount takes input in a mode that reads it.
        if (std::string_view(c.entry) == "withdraw_dollars_entry") {
            choose("withdraw_mode_menu", QStringLiteral("Fixed Dollar Amount"));
        }
        // Fetched after the mode is chosen, since the dollar entry is grey in the percentage mode
        // that the first rows use.
        auto* field = find<ValidatedField>(c.entry);
        ASSERT_TRUE(field->isEnabled());
        harness->type_and_leave(field, QString::fromUtf8(c.text));
        EXPECT_EQ(stored_value(controls(), c.entry), c.stored.value_or(before));
        EXPECT_EQ(bell.rings, c.stored ? 0 : 1);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
    }
}

// The parameter rows of each adaptive rule, by the key of their entry.
const std::vector<std::pair<const char*, std::vector<const char*>>>& rule_rows() {
    // Static, so the returned reference stays valid and repeated calls hand out the same strings.
    // Each key gives two widget names, by adding "_entry" and "_label".
    static const std::vector<std::pair<const char*, std::vector<const char*>>> rows = {
        {"Guardrails (Guyton-Klinger)",
         {"guardrail_upper_pct", "guardrail_lower_pct", "guardrail_adjustment_pct"}},
        {"Variable Percentage (VPW)",
         {"vpw_plan_to_age", "vpw_stock_real_return_pct", "vpw_bond_real_return_pct"}},
        {"Floor and Ceiling", {"floor_pct", "ceiling_pct"}},
        {"CAPE-Based", {"cape_a_pct", "cape_b", "cape_constant"}},
        {"95% Rule", {"rule95_pct"}},
    };
    return rows;
}

TEST_F(RetirementPageTest, EachRulesParametersAreShownOnlyForThatRuleWithoutLeavingAGap) {
    state.simulation_controls.always_use_expense_mode = false;
    state.simulation_controls.retirement_withdraw_mode = "Percentage";
    build();
    // Pending events are handled first so that the layout has caught up with rows just shown or
    // hidden; otherwise y() could give the old position.
    const auto rmd_top = [this] {
        process_pending_events();
        return find<QWidget>("include_rmd_box")->y();
    };
    // Baseline with no rule rows visible. The call also settles the layout, so the row positions
    // measured next are final.
    const int without_rows = rmd_top();
    // The distance between two neighbouring rows serves as the height of each rule row. With a
    // step of 30, for instance, the three Guardrails rows should push the box down by 90 and the
    // single row of the 95% Rule by 30.
    const int row_step =
        find<QWidget>("withdraw_dollars_entry")->y() - find<QWidget>("withdraw_pct_entry")->y();
    // A step of 0 would mean the rows were not laid out and would make the shifts computed from it
    // meaningless.
    ASSERT_GT(row_step, 0);
    for (const char* mode : {"Percentage", "Fixed Dollar Amount", "Off"}) {
        choose("withdraw_mode_menu", QString::fromUtf8(mode));
        EXPECT_EQ(rmd_top(), without_rows) << mode;
    }
    for (const auto& [mode, keys] : rule_rows()) {
        SCOPED_TRACE(mode);
        choose("withdraw_mode_menu", QString::fromUtf8(mode));
        EXPECT_EQ(controls().retirement_withdraw_mode, mode);
        // Goes through the rows of all rules, not just the chosen one, so rows left visible from
        // the previously chosen rule are caught.
        for (const auto& [other_mode, other_keys] : rule_rows()) {
            for (const char* key : other_keys) {
                const std::string entry = std::string(key) + "_entry";
                const std::string label = std::string(key) + "_label";
                // Compares pointers, not text. This works because both loops walk the same static
                // table, where each mode has a single pointer; separate copies of the names would
                // need a string comparison.
                const bool shown = other_mode == mode;
                EXPECT_EQ(find<QWidget>(entry.c_str())->isVisible(), shown) << entry;
                EXPECT_EQ(find<QWidget>(label.c_str())->isVisible(), shown) << label;
            }
        }
        // The rows below move down by exactly the rows shown: hidden rows take no room.
        EXPECT_EQ(rmd_top(), without_rows + static_cast<int>(keys.size()) * row_step);
    }
    // Back to a mode without parameters after the last rule, which checks that the gap closes
    // again.
    choose("withdraw_mode_menu", QStringLiteral("Percentage + Inflation"));
    EXPECT_EQ(rmd_top(), without_rows);
}

TEST_F(RetirementPageTest, RuleParametersAreStoredOrRejectedWithTheBell) {
    state.simulation_controls.always_use_expense_mode = false;
    // Like TypedCase, with the mode that has to be chosen for the entry to be visible.
    struct RuleCase {
        const char* name;
        const char* mode;
        const char* entry;
        const char* text;
        std::optional<double> stored;
        const char* shown;
    };
    // Rejected rows show either the starting value (20, 6.92, 120, 16.58) or an earlier accepted
    // one (95 for the age). The limits differ by field: a real return may be negative, so -1.5 is
    // stored, but -100 is refused, as are an age of 0 and a CAPE constant of 0.5.
    const std::vector<RuleCase> cases = {
        {"upper guardrail", "Guardrails (Guyton-Klinger)", "guardrail_upper_pct_entry", "25", 25.0,
         "25"},
        {"negative guardrail", "Guardrails (Guyton-Klinger)", "guardrail_lower_pct_entry", "-5",
         std::nullopt, "20"},
        {"adjustment", "Guardrails (Guyton-Klinger)", "guardrail_adjustment_pct_entry", "7.5", 7.5,
         "7.5"},
        {"plan-to-age", "Variable Percentage (VPW)", "vpw_plan_to_age_entry", " 95 ", 95.0, "95"},
        {"fractional age", "Variable Percentage (VPW)", "vpw_plan_to_age_entry", "95.5",
         std::nullopt, "95"},
        {"age 0", "Variable Percentage (VPW)", "vpw_plan_to_age_entry", "0", std::nullopt, "95"},
        {"negative real return", "Variable Percentage (VPW)", "vpw_bond_real_return_pct_entry",
         "-1.5", -1.5, "-1.5"},
        {"real return of -100 %", "Variable Percentage (VPW)", "vpw_stock_real_return_pct_entry",
         "-100", std::nullopt, "6.92"},
        {"floor", "Floor and Ceiling", "floor_pct_entry", "90", 90.0, "90"},
        {"ceiling", "Floor and Ceiling", "ceiling_pct_entry", "", std::nullopt, "120"},
        {"CAPE factor", "CAPE-Based", "cape_b_entry", "0.4", 0.4, "0.4"},
        {"CAPE below 1", "CAPE-Based", "cape_constant_entry", "0.5", std::nullopt, "16.58"},
        {"95 % share", "95% Rule", "rule95_pct_entry", "90", 90.0, "90"},
    };
    // Maps each decimal entry to its field through a pointer to member, so that one lookup serves
    // them all. The plan-to-age is left out and read separately.
    const std::map<std::string, double SimulationControls::*> decimals = {
        {"guardrail_upper_pct_entry", &SimulationControls::guardrail_upper_pct},
        {"guardrail_lower_pct_entry", &SimulationControls::guardrail_lower_pct},
        {"guardrail_adjustment_pct_entry", &SimulationControls::guardrail_adjustment_pct},
        {"vpw_stock_real_return_pct_entry", &SimulationControls::vpw_stock_real_return_pct},
        {"vpw_bond_real_return_pct_entry", &SimulationControls::vpw_bond_real_return_pct},
        {"floor_pct_entry", &SimulationControls::floor_pct},
        {"ceiling_pct_entry", &SimulationControls::ceiling_pct},
        {"cape_b_entry", &SimulationControls::cape_b},
        {"cape_constant_entry", &SimulationControls::cape_constant},
        {"rule95_pct_entry", &SimulationControls::rule95_pct},
    };
    // An entry missing from the map is read as the plan-to-age, so a new decimal entry in the
    // cases has to be added to the map too, or its row would check the wrong field.
    const auto stored = [&](const char* entry) {
        const auto found = decimals.find(entry);
        return found != decimals.end() ? controls().*(found->second)
                                       : static_cast<double>(controls().vpw_plan_to_age);
    };
    build();
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before typing: the parameter rows of a rule are hidden in the other modes.
        choose("withdraw_mode_menu", QString::fromUtf8(c.mode));
        const double before = stored(c.entry);
        BellCounter bell;
        auto* field = find<ValidatedField>(c.entry);
        ASSERT_TRUE(field->isEnabled());
        harness->type_and_leave(field, QString::fromUtf8(c.text));
        EXPECT_EQ(stored(c.entry), c.stored.value_or(before));
        EXPECT_EQ(bell.rings, c.stored ? 0 : 1);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
    }
}

TEST(RetirementFieldRules, RejectionsCarryTheirMessages) {
    // Turns the outcome into a string, so a text that is wrongly accepted fails with "accepted"
    // against the expected message. Exceptions of other types are not caught here and fail the
    // test themselves.
    const auto message_of = [](const auto& parse, const char* text) -> std::string {
        try {
            parse(text);
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        return "accepted";
    };
    const auto amount = [](const char* text) {
        return RetirementEditFrame::_parse_retirement_field(text);
    };
    const auto offset = [](const char* text) {
        return RetirementEditFrame::_parse_sequence_start_year_offset(text);
    };
    // Blanks alone count as no input, so the message is "Blank" and not "Invalid".
    EXPECT_EQ(message_of(amount, "  "), "Blank");
    EXPECT_EQ(message_of(amount, "+."), "Invalid");
    EXPECT_EQ(message_of(amount, "1,000"), "Invalid");
    EXPECT_EQ(message_of(amount, "-0.5"), "Invalid");
    EXPECT_EQ(message_of(offset, ""), "Blank");
    EXPECT_EQ(message_of(offset, "-"), "Invalid");
    // A fraction is fine for an amount, but the offset takes whole years only.
    EXPECT_EQ(message_of(offset, "2.5"), "Invalid");
    EXPECT_EQ(message_of(offset, "-3"), "Invalid");
}

// ---------------------------------------------------------------------------------------------
// Sequence of returns, required minimum distributions

struct DownturnCase {
    const char* name;
    bool enabled;
    const char* timing;
    // Covers timing, length and depth, which depend on the box alone.
    bool rows_enabled;
    // Needs both the box and Custom timing; the "off, custom" row shows that the timing by itself
    // is not enough.
    bool offset_enabled;
};

TEST_F(RetirementPageTest, DownturnRowsTakeInputWithTheBoxAndTheOffsetOnlyForCustomTiming) {
    const std::vector<DownturnCase> cases = {
        {"off, none", false, "None", false, false},
        {"off, custom", false, "Custom", false, false},
        {"on, none", true, "None", true, false},
        {"on, early", true, "Early downturn", true, false},
        {"on, late", true, "Late downturn", true, false},
        {"on, custom", true, "Custom", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before each build(), so this covers the state on opening; the next test covers
        // changes made by clicks.
        state.simulation_controls.sequence_risk_enabled = c.enabled;
        state.simulation_controls.sequence_risk_timing = c.timing;
        build();
        for (const char* name : {"timing_label", "timing_menu", "length_label", "length_menu",
                                 "depth_label", "depth_menu"}) {
            EXPECT_EQ(enabled(name), c.rows_enabled) << name;
        }
        EXPECT_EQ(enabled("offset_label"), c.offset_enabled);
        EXPECT_EQ(enabled("offset_entry"), c.offset_enabled);
    }
}

TEST_F(RetirementPageTest, DownturnChoicesAreWrittenAtOnceAndKeptWhenTheBoxIsCleared) {
    build();
    click("sequence_risk_box");
    EXPECT_TRUE(controls().sequence_risk_enabled);
    // The box is ticked, but the timing is not Custom yet, so the offset stays grey until the next
    // choice.
    EXPECT_FALSE(enabled("offset_entry"));
    choose("timing_menu", QStringLiteral("Custom"));
    EXPECT_EQ(controls().sequence_risk_timing, "Custom");
    EXPECT_TRUE(enabled("offset_entry"));
    choose("length_menu", QStringLiteral("Long"));
    choose("depth_menu", QStringLiteral("Severe"));
    EXPECT_EQ(controls().sequence_risk_length, "Long");
    EXPECT_EQ(controls().sequence_risk_depth, "Severe");
    harness->type_and_leave(find<ValidatedField>("offset_entry"), QStringLiteral("5"));
    EXPECT_EQ(controls().sequence_risk_start_year_offset, 5);

    // Unticking greys the rows but must not reset them, so that ticking the box again brings the
    // same scenario back.
    click("sequence_risk_box");
    EXPECT_FALSE(controls().sequence_risk_enabled);
    EXPECT_FALSE(enabled("timing_menu"));
    EXPECT_FALSE(enabled("offset_entry"));
    EXPECT_EQ(controls().sequence_risk_timing, "Custom");
    EXPECT_EQ(controls().sequence_risk_length, "Long");
    EXPECT_EQ(controls().sequence_risk_depth, "Severe");
    EXPECT_EQ(controls().sequence_risk_start_year_offset, 5);

    // The menu is disabled at this point, but it can still be set from code. Ticking the box
    // afterwards must look at the current timing, not restore the offset's earlier enabled state.
    choose("timing_menu", QStringLiteral("Mid-retirement downturn"));
    click("sequence_risk_box");
    EXPECT_FALSE(enabled("offset_entry")) << "the timing is no longer Custom";
}

TEST_F(RetirementPageTest, IncludeRmdsIsWrittenAtOnce) {
    build();
    EXPECT_TRUE(find<QCheckBox>("include_rmd_box")->isChecked());
    // Clicked twice to check both directions, starting from the ticked box.
    click("include_rmd_box");
    EXPECT_FALSE(controls().include_rmd);
    click("include_rmd_box");
    EXPECT_TRUE(controls().include_rmd);
}

TEST_F(RetirementPageTest, MenusOfferTheirChoicesAndControlsCarryTheirTooltips) {
    build();
    const auto items = [this](const char* name) {
        QStringList texts;
        auto* menu = find<QComboBox>(name);
        for (int i = 0; i < menu->count(); ++i) {
            texts << menu->itemText(i);
        }
        return texts;
    };
    // The comparison is order-sensitive, so moving a choice within a menu fails too. The
    // parentheses around each list keep its commas from splitting the macro's arguments.
    EXPECT_EQ(
        items("withdraw_mode_menu"),
        (QStringList{"Off", "Percentage", "Percentage + Inflation", "Fixed Dollar Amount",
                     "Fixed Dollar Amount + Inflation", "Guardrails (Guyton-Klinger)",
                     "Variable Percentage (VPW)", "Floor and Ceiling", "CAPE-Based", "95% Rule"}));
    EXPECT_EQ(items("timing_menu"),
              (QStringList{"None", "Early downturn", "Mid-retirement downturn", "Late downturn",
                           "Custom"}));
    EXPECT_EQ(items("length_menu"), (QStringList{"Short", "Medium", "Long"}));
    EXPECT_EQ(items("depth_menu"), (QStringList{"Mild", "Moderate", "Severe"}));
    // Neither default is the first item of its menu, so these lines also show that the stored
    // choice is selected on opening.
    EXPECT_EQ(find<QComboBox>("length_menu")->currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(find<QComboBox>("depth_menu")->currentText(), QStringLiteral("Moderate"));

    // Whole texts, line breaks included, so any change of wording in the page has to be repeated
    // here.
    const std::vector<std::pair<const char*, QString>> tips = {
        {"use_expenses_box",
         "If selected, withdrawals are taken from the amounts you manually entered in the "
         "Expenses tab.\n  This mode uses income and expenses for the simulation."},
        {"use_withdrawals_box",
         "If selected, this mode withdraws money from your portfolio at some rate.  This money "
         "is then spent.\n  This simulates different withdrawal rates from a portfolio."},
        {"withdraw_mode_menu", "Percentage: withdraw a fixed % of portfolio per year\n"
                               "Fixed Amount: withdraw a fixed dollar amount per year\n"
                               "+ Inflation: adjusts the withdrawal for inflation\n"
                               "Guardrails, Floor and Ceiling, 95% Rule: start at the % and "
                               "adapt to the market\n"
                               "Variable Percentage: empties the portfolio by a planned age\n"
                               "CAPE-Based: a rate set by the market's valuation\n"
                               "Includes RMDs if enabled; uses after-tax funds if possible."},
        {"withdraw_pct_entry",
         "Enter the total annual withdrawal as a percentage of your portfolio."},
        {"withdraw_dollars_entry", "Enter the total annual withdrawal as a fixed dollar amount."},
        {"include_rmd_box",
         "If selected, Required Minimum Distributions (RMDs) are included in the simulation.\n"
         "RMDs are withdrawals that must be taken annually from certain retirement accounts "
         "starting at about age 73."},
        {"sequence_risk_box",
         "Turns on optional sequence-of-returns scenario inputs for retirement modeling."},
        {"timing_menu", "Choose when the downturn occurs. Select Custom to enter a year offset "
                        "from simulation start."},
        {"offset_entry",
         "Used only when Scenario Timing is Custom.\n"
         "Enter the number of years after simulation start when the downturn begins.\n"
         "Example: 5 means the downturn begins 5 years into the simulation."},
        {"length_menu", "Controls the duration category of the downturn scenario."},
        {"depth_menu", "Controls the severity category of the downturn scenario."},
    };
    for (const auto& [name, tip] : tips) {
        const Tooltip* tooltip = Tooltip::of(find<QWidget>(name));
        // Ends the test at the first widget without a tooltip, because the next lines dereference
        // it.
        ASSERT_NE(tooltip, nullptr) << name;
        EXPECT_EQ(tooltip->text(), tip) << name;
        EXPECT_EQ(tooltip->font().pointSize(), 11) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Roth accounts and conversions

TEST_F(RetirementPageTest, EachConversionRowTakesInputOnlyWhenTheModeUsesIt) {
    struct Case {
        const char* mode;
        bool amount;
        bool bracket;
        // One flag for five widgets: the age range and the cap apply to both converting modes,
        // unlike the amount and the bracket, which belong to one mode each.
        bool ages_and_cap;
    };
    const std::vector<Case> cases = {
        {"Off", false, false, false},
        {"Fixed amount each year", true, false, true},
        {"Fill the bracket", false, true, true},
    };
    build();
    EXPECT_EQ(find<QComboBox>("conversion_mode_menu")->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(enabled("conversion_amount_entry")) << "off by default";
    // The first row chooses Off, which is already current, so it checks the page as it opened; the
    // other two check the reaction to a change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        choose("conversion_mode_menu", QString::fromLatin1(c.mode));
        EXPECT_EQ(controls().roth_conversion_mode, c.mode);
        EXPECT_EQ(enabled("conversion_amount_label"), c.amount);
        EXPECT_EQ(enabled("conversion_amount_entry"), c.amount);
        EXPECT_EQ(enabled("conversion_bracket_label"), c.bracket);
        EXPECT_EQ(enabled("conversion_bracket_menu"), c.bracket);
        for (const char* name :
             {"conversion_from_label", "conversion_from_entry", "conversion_to_label",
              "conversion_to_entry", "conversion_cap_box"}) {
            EXPECT_EQ(enabled(name), c.ages_and_cap) << name;
        }
        EXPECT_TRUE(enabled("roth_first_box")) << "the drawing order applies in every mode";
    }
}

TEST_F(RetirementPageTest, ConversionEntriesStoreValidTextAndRefuseTheRest) {
    struct Case {
        const char* entry;
        const char* text;
        bool accepted;
    };
    // Covers both sides of the upper age limit, 120 accepted and 121 refused. Accepted values
    // replace each other as the rows run, which decides the totals checked at the end.
    const std::vector<Case> cases = {
        {"conversion_amount_entry", "25000", true}, {"conversion_amount_entry", "1e4", true},
        {"conversion_amount_entry", "-1", false},   {"conversion_amount_entry", "25,000", false},
        {"conversion_amount_entry", "", false},     {"conversion_from_entry", "63", true},
        {"conversion_from_entry", "0", true},       {"conversion_from_entry", "63.5", false},
        {"conversion_from_entry", "-1", false},     {"conversion_to_entry", "120", true},
        {"conversion_to_entry", "121", false},      {"conversion_to_entry", "abc", false},
    };
    // In this mode the amount and both ages take input, so a single page serves all the rows.
    state.simulation_controls.roth_conversion_mode = "Fixed amount each year";
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " '" + c.text + "'");
        // A copy of all the controls, so a refused text is shown to change no field at all, not
        // just its own.
        const SimulationControls before = controls();
        BellCounter bell;
        harness->type_and_leave(find<ValidatedField>(c.entry), QString::fromLatin1(c.text));
        EXPECT_EQ(bell.rings, c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_EQ(controls(), before);
        }
    }
    // The last accepted text of each entry wins: 1e4 replaced 25000 and gives 10000, and 0
    // replaced 63 as the starting age.
    EXPECT_EQ(controls().roth_conversion_amount, 10000.0);
    EXPECT_EQ(controls().roth_conversion_from_age, 0);
    EXPECT_EQ(controls().roth_conversion_to_age, 120);
}

TEST_F(RetirementPageTest, RothChoicesReachTheSavedPlanAndLoadBack) {
    build();
    // Has to come first, as the bracket, the ages and the cap box are grey while the mode is Off.
    choose("conversion_mode_menu", QStringLiteral("Fill the bracket"));
    choose("conversion_bracket_menu", QStringLiteral("22"));
    harness->type_and_leave(find<ValidatedField>("conversion_from_entry"), "62");
    harness->type_and_leave(find<ValidatedField>("conversion_to_entry"), "70");
    click("conversion_cap_box");
    click("roth_first_box");
    EXPECT_EQ(controls().roth_conversion_bracket_pct, 22);
    EXPECT_TRUE(controls().roth_conversion_irmaa_cap);
    EXPECT_TRUE(controls().draw_roth_before_pre_tax);

    // A fresh state, so the values checked below can have come only through the JSON.
    ApplicationState loaded = test_application_state();
    // Dumping to text and parsing again covers the conversion to and from text, not just the JSON
    // object in memory.
    apply_scenario_json(loaded, nlohmann::json::parse(build_scenario_json(state).dump()));
    EXPECT_EQ(loaded.simulation_controls.roth_conversion_mode, "Fill the bracket");
    EXPECT_EQ(loaded.simulation_controls.roth_conversion_bracket_pct, 22);
    EXPECT_EQ(loaded.simulation_controls.roth_conversion_from_age, 62);
    EXPECT_EQ(loaded.simulation_controls.roth_conversion_to_age, 70);
    EXPECT_TRUE(loaded.simulation_controls.roth_conversion_irmaa_cap);
    EXPECT_TRUE(loaded.simulation_controls.draw_roth_before_pre_tax);
    // Compares the controls as a whole, so settings the test never touched also have to survive
    // the round trip.
    EXPECT_EQ(loaded.simulation_controls, controls());
}

TEST_F(RetirementPageTest, TheBracketMenuOffersTheThreeFillableBrackets) {
    // The last of the three brackets, so a menu that simply opened on its first item would fail.
    // The number has to be matched to its text "24".
    state.simulation_controls.roth_conversion_bracket_pct = 24;
    build();
    auto* menu = find<QComboBox>("conversion_bracket_menu");
    QStringList items;
    for (int i = 0; i < menu->count(); ++i) {
        items << menu->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"12", "22", "24"}));
    EXPECT_EQ(menu->currentText(), QStringLiteral("24"));
}

// ---------------------------------------------------------------------------------------------
// In the main window

TEST(RetirementPageInMainWindow, OpensAtItsNaturalWidthAndLeavesTheUseModeAlone) {
    // Declared before the window and therefore destroyed after it.
    ScopedHome home;
    PortfolioSimulatorGUI window(test_application_state(), nullptr);
    window.show();
    window.state().mode = "Advanced";
    // Checked before the page opens, so that the same check afterwards shows that opening it wrote
    // nothing.
    EXPECT_FALSE(window.state().simulation_controls.use_mode.has_value());
    window.edit_retirement_controls();
    // Lets the window lay out the new page before its width and position are read.
    process_pending_events();
    // No object name is given: the page is found by its type alone.
    auto* page = window.edit_frame_container()->findChild<RetirementEditFrame*>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(window.state().simulation_controls.use_mode.has_value());
    // Strictly narrower than its container, so the page was not stretched to fill it.
    EXPECT_LT(page->width(), window.edit_frame_container()->width());
    EXPECT_EQ(page->x(), 10);
}

} // namespace
