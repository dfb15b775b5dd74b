/*
 * Drives the page that edits the ages, income and benefits of one person or a couple.
 * PersonPageTest hands the frame pointers into its own state, types through a PageHarness, and
 * checks the stored value, the bell and the text shown afterwards; the parse and format rules are
 * also called directly, without a page. Other tests pin the grid layout of the Basic and Advanced
 * modes, the monthly benefit, the lifespan rows and the warnings. The page is built for the year
 * 2026, so an age fixes a birth year. A second fixture uses the whole main window for what needs
 * it: rebuilding the page when the second person is switched, and committing texts not yet left.
 */
#include "gui/gui_init.h"
#include "gui/pageHarness.h"
#include "gui/pages/gui_person.h"
#include "gui/widgets/tooltip.h"
#include "sim/config/scenarioFile.h"
#include "sim/engines/socialSecurity.h"
#include "support/applicationStateFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gui_utils::ValidatedField;

class PersonPageTest : public ::testing::Test {
protected:
    // The page keeps pointers into this object. Tests may assign a whole new value to it, since
    // that overwrites the persons in place and leaves the pointers valid.
    ApplicationState state = test_application_state();
    PageHarness harness;
    PersonEditFrame* page = nullptr;
    // Counts calls of the refresh callback passed to the page.
    int refreshes = 0;
    // The flag as the callback saw it, which shows whether the page stored the change before or
    // after calling.
    bool second_person_at_refresh = false;

    // Values the entries should open with must be in state before this call. Without a wife, her
    // key is missing from the map altogether, which is how the page learns that there is one
    // person.
    void build(const std::string& mode, bool with_wife = true) {
        PersonEditFrame::PersonMap persons{{"husband", &state.husband}};
        if (with_wife) {
            persons.emplace("wife", &state.wife);
        }
        page = new PersonEditFrame(
            nullptr, persons, state.simulation_controls,
            [this] {
                ++refreshes;
                second_person_at_refresh = state.simulation_controls.enable_second_person;
            },
            QStringLiteral("Income"), mode, 2026);
        // A failed ASSERT returns from build() only; the calling test would carry on.
        ASSERT_TRUE(harness.show(page));
    }

    // Entries are named person, underscore, field, such as "husband_ss_age". The result is null
    // when the page has no such entry, and some tests rely on that.
    ValidatedField* entry(const std::string& person, const std::string& field) const {
        return page->findChild<ValidatedField*>(QString::fromStdString(person + "_" + field));
    }

    // Collects the object names of the labels whose whole text matches, so a test can count how
    // often a heading appears.
    QStringList labels_with_text(const QString& text) const {
        QStringList names;
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text() == text) {
                names << label->objectName();
            }
        }
        return names;
    }
};

// ---------------------------------------------------------------------------------------------
// Parse and format rules, typed into the husband's entries

struct TypedCase {
    const char* name;
    // The field's key, used both for the entry's object name and for person_field_value().
    const char* field;
    const char* text;
    std::optional<double> stored; // absent: rejected, the stored value stays
    const char* shown;            // the entry's text once the idle work has run
};

TEST_F(PersonPageTest, TypedTextIsStoredAndReformattedOrRejectedWithTheBell) {
    build("Advanced");
    // Commas are removed without checking the grouping, so "7,0" is the age 70. Money comes back
    // with a decimal part ("65000.0"), ages as integers ("67"). Negative values are refused for
    // money and ages but accepted for the pension adjustment, and the Roth share must lie between
    // 0 and 100.
    const std::vector<TypedCase> cases = {
        {"thousands separators", "income", "65,000", 65000.0, "65000.0"},
        {"edited income", "income", "50,000", 50000.0, "50000.0"},
        {"blanks around", "income", "  72000  ", 72000.0, "72000.0"},
        {"cents", "income", "1234.5", 1234.5, "1234.5"},
        {"zero", "ss", "0", 0.0, "0.0"},
        {"leading point", "pension", ".5", 0.5, "0.5"},
        {"contribution with cents", "annual_401k_contribution", "1,500.25", 1500.25, "1500.25"},
        {"negative adjustment", "pension_inflation_adjustment_pct", "-2", -2.0, "-2.0"},
        {"Roth share", "roth_401k_pct", "25", 25.0, "25.0"},
        {"all of it Roth", "roth_401k_pct", "100", 100.0, "100.0"},
        {"Roth share above 100", "roth_401k_pct", "100.5", std::nullopt, "0.0"},
        {"negative Roth share", "roth_401k_pct", "-5", std::nullopt, "0.0"},
        {"upper age bound", "age", "120", 120.0, "120"},
        {"lower age bound", "age", "0", 0.0, "0"},
        {"age with a sign", "ss_age", "+67", 67.0, "67"},
        {"age with a comma", "annuity_age", "7,0", 70.0, "70"},
        {"exponent", "income", "1e5", std::nullopt, "65000.0"},
        {"upper-case exponent", "annual_employer_match", "2E3", std::nullopt, "2000.0"},
        {"lone minus", "income", "-", std::nullopt, "65000.0"},
        {"lone point", "income", ".", std::nullopt, "65000.0"},
        {"minus and point", "income", "-.", std::nullopt, "65000.0"},
        {"empty", "income", "", std::nullopt, "65000.0"},
        {"blanks only", "ss", "   ", std::nullopt, "19000.0"},
        {"negative money", "pension", "-1", std::nullopt, "15000.0"},
        {"letters", "annuity", "12a", std::nullopt, "0.0"},
        {"age above 120", "age", "121", std::nullopt, "55"},
        {"negative age", "age", "-1", std::nullopt, "55"},
        {"fractional age", "retire_age", "65.5", std::nullopt, "65"},
        {"lone sign in an age", "pension_age", "+", std::nullopt, "65"},
        {"empty age", "age", "", std::nullopt, "55"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the fixture's values, so an accepted income of 50,000 does not
        // become the fallback of a later rejected row, which expects "65000.0".
        state = test_application_state();
        // Read through the accessor by field name, which gives ages as doubles too, so one
        // comparison serves integer and money fields alike.
        const double before = PersonEditFrame::person_field_value(state.husband, c.field);
        BellCounter bell;
        harness.type_and_leave(entry("husband", c.field), QString::fromUtf8(c.text));
        // A rejected text must leave the earlier value in place, hence the fallback to before.
        EXPECT_EQ(PersonEditFrame::person_field_value(state.husband, c.field),
                  c.stored.value_or(before));
        EXPECT_EQ(bell.rings, c.stored ? 0 : 1);
        EXPECT_EQ(entry("husband", c.field)->text(), QString::fromUtf8(c.shown));
    }
}

TEST_F(PersonPageTest, TheWifesEntriesWriteIntoHerRecordOnly) {
    build("Advanced");
    harness.type_and_leave(entry("wife", "income"), QStringLiteral("48,500"));
    harness.type_and_leave(entry("wife", "annuity_age"), QStringLiteral("70"));
    EXPECT_EQ(state.wife.income, 48500.0);
    EXPECT_EQ(state.wife.annuity_age, 70);
    // The husband is compared with a fresh fixture, so a write that reached the wrong person would
    // show up in any field the comparison covers.
    expect_same_person(state.husband, test_application_state().husband);
}

TEST_F(PersonPageTest, TheRothShareReachesTheSavedPlanAndLoadsBack) {
    build("Advanced");
    harness.type_and_leave(entry("wife", "roth_401k_pct"), QStringLiteral("60"));
    harness.type_and_leave(entry("husband", "roth_401k_pct"), QStringLiteral("12.5"));
    // In the fixture the husband's Roth share is 0, so the 12.5 found after loading can only have
    // come from the JSON.
    ApplicationState loaded = test_application_state();
    // Dumping to text and parsing again puts the values through their written form, as saving and
    // loading would, rather than passing the JSON object straight across.
    apply_scenario_json(loaded, nlohmann::json::parse(build_scenario_json(state).dump()));
    EXPECT_EQ(loaded.wife.roth_401k_pct, 60.0);
    EXPECT_EQ(loaded.husband.roth_401k_pct, 12.5);
    expect_same_person(loaded.husband, state.husband);
}

TEST_F(PersonPageTest, NoCrossFieldRuleApplies) {
    build("Advanced");
    // Retiring at 40 with a current age of 55 is taken, since an age is checked against its own
    // range of 0 to 120 and not against the other ages.
    harness.type_and_leave(entry("husband", "retire_age"), QStringLiteral("40"));
    harness.type_and_leave(entry("husband", "ss_age"), QStringLiteral("30"));
    EXPECT_EQ(state.husband.retire_age, 40) << "below the current age of 55";
    EXPECT_EQ(state.husband.ss_age, 30) << "below the retirement age";
}

struct RejectionCase {
    const char* field;
    const char* text;
    // The exact what() text of the std::invalid_argument.
    const char* message;
};

TEST(PersonFieldRules, RejectionsCarryTheirMessages) {
    // Commas and blanks go first, so " , " counts as blank. The exponent has a message of its own,
    // ahead of the general one for numbers, and an unknown field is refused even though its text
    // "1" is a valid number.
    const std::vector<RejectionCase> cases = {
        {"income", "", "Blank value is not allowed."},
        {"age", " , ", "Blank value is not allowed."},
        {"age", "+", "Invalid integer."},
        {"age", "-", "Invalid integer."},
        {"age", "65.5", "Invalid integer."},
        {"age", "sixty", "Invalid integer."},
        {"age", "121", "Invalid age."},
        {"annuity_age", "-1", "Invalid age."},
        {"income", "+.", "Invalid number."},
        {"income", "1e5", "Scientific notation not allowed."},
        {"income", "abc", "Invalid number."},
        {"income", "1.2.3", "Invalid number."},
        {"ss", "-0.5", "Value cannot be negative."},
        {"pension", "-1", "Value cannot be negative."},
        {"salary", "1", "Unknown field: salary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
        try {
            // The text comes first here and the field second, while the format functions take the
            // field first. Both are strings, so swapping them would still compile.
            PersonEditFrame::_parse_person_field(c.text, c.field);
            // Reached only when nothing was thrown. An exception of another type passes the
            // handler below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(PersonFieldRules, FormatsShowAgesAsIntegersAndMoneyAsShortestDecimals) {
    EXPECT_EQ(PersonEditFrame::_format_person_field("age", 67.0), "67");
    EXPECT_EQ(PersonEditFrame::_format_person_field("income", 50000.0), "50000.0");
    // The shortest decimal that reads back as the same double; 0.1 + 0.2 is not exactly 0.3, so
    // all its digits are needed.
    EXPECT_EQ(PersonEditFrame::_format_person_field("income", 0.1 + 0.2), "0.30000000000000004");
    // Exponent notation is refused in these entries, so a shown value never uses it.
    EXPECT_EQ(PersonEditFrame::_format_person_field("income", 1e16), "10000000000000000.0");
    EXPECT_EQ(PersonEditFrame::_format_person_field("pension_inflation_adjustment_pct", 0.00001),
              "0.00001");
    // Together with the line above this is a round trip: the text shown for a small value must be
    // accepted when it is entered again.
    EXPECT_EQ(PersonEditFrame::_parse_person_field("0.00001", "pension_inflation_adjustment_pct"),
              0.00001);
    // The plain form, without the ".0", is what an entry shows when the page opens; the form with
    // ".0" appears after an edit.
    EXPECT_EQ(PersonEditFrame::_plain_person_field("income", 65000.0), "65000");
    EXPECT_EQ(PersonEditFrame::_plain_person_field("income", 65000.5), "65000.5");
}

// ---------------------------------------------------------------------------------------------
// Layouts

TEST_F(PersonPageTest, AdvancedShowsThirteenFieldsInTwoGroupsWithTheirTooltips) {
    build("Advanced");
    // The vector order is the row order in the grid, so moving a field on the page means moving it
    // here too.
    const std::vector<std::string> left = {
        "age",          "income", "retire_age", "annual_401k_contribution", "annual_employer_match",
        "roth_401k_pct"};
    const std::vector<std::string> right = {
        "ss",      "ss_age",     "pension", "pension_age", "pension_inflation_adjustment_pct",
        "annuity", "annuity_age"};
    // Fields start in row 2, as (row, column) pairs: "age" at i = 0 sits at (2, 1) for the husband
    // and (2, 2) for the wife, and "roth_401k_pct" at i = 5 ends the group in row 7.
    for (std::size_t i = 0; i < left.size(); ++i) {
        SCOPED_TRACE(left[i]);
        EXPECT_EQ(grid_cell(entry("husband", left[i])), std::make_pair(static_cast<int>(i) + 2, 1));
        EXPECT_EQ(grid_cell(entry("wife", left[i])), std::make_pair(static_cast<int>(i) + 2, 2));
    }
    // The right group repeats the pattern in columns 3 to 5, with the label in 3. Its seventh
    // field, annuity_age, lands in row 8, so the next block begins in row 9.
    for (std::size_t i = 0; i < right.size(); ++i) {
        SCOPED_TRACE(right[i]);
        auto* label = page->findChild<QLabel*>(QString::fromStdString("label_" + right[i]));
        EXPECT_EQ(grid_cell(label), std::make_pair(static_cast<int>(i) + 2, 3));
        EXPECT_EQ(label->contentsMargins().left(), 25);
        EXPECT_EQ(grid_cell(entry("husband", right[i])),
                  std::make_pair(static_cast<int>(i) + 2, 4));
        EXPECT_EQ(grid_cell(entry("wife", right[i])), std::make_pair(static_cast<int>(i) + 2, 5));
    }
    // One heading per person above each of the two groups.
    EXPECT_EQ(labels_with_text(QStringLiteral("Husband")).size(), 2);
    EXPECT_EQ(labels_with_text(QStringLiteral("Wife")).size(), 2);
    // Under the longer, right group: the heading and six rows of the benefit at full
    // retirement age, then the box.
    EXPECT_EQ(grid_cell(page->findChild<QLabel*>(QStringLiteral("pia_heading"))),
              std::make_pair(9, 0));
    EXPECT_EQ(grid_cell(entry("wife", "ss_pia")), std::make_pair(11, 2));
    // Beside them on the right, the lifespan rows.
    EXPECT_EQ(grid_cell(page->findChild<QLabel*>(QStringLiteral("lifespan_heading"))),
              std::make_pair(9, 3));
    EXPECT_EQ(grid_cell(entry("husband", "death_age")), std::make_pair(10, 4));
    EXPECT_EQ(grid_cell(entry("wife", "annuity_survivor_pct")), std::make_pair(13, 5));
    // The heading in row 9 and its six rows, 10 to 15, put the box in row 16.
    EXPECT_EQ(grid_cell(page->enable_second_person_box()), std::make_pair(16, 0));

    // Covers all thirteen fields, and the loop below checks both persons against the same texts.
    const std::map<std::string, QString> tooltips = {
        {"age", "Current age in years"},
        {"income", "Annual gross earned income"},
        {"retire_age", "Age at which earned income stops"},
        {"annual_401k_contribution", "Annual retirement account contribution"},
        {"annual_employer_match", "Annual employer retirement contribution"},
        {"roth_401k_pct",
         "Percent (0-100) of your own 401(k) contribution made as Roth: not deducted from taxable "
         "wages, saved in the Roth holdings. The employer match stays pre-tax."},
        {"ss", "Annual Social Security benefit"},
        {"ss_age", "Age Social Security payments begin"},
        {"pension", "Annual pension income"},
        {"pension_age", "Age pension payments begin"},
        {"pension_inflation_adjustment_pct",
         "Percent (0-100). You will apply this in the simulator."},
        {"annuity", "Annual annuity income"},
        {"annuity_age", "Age annuity payments begin"}};
    for (const auto& [field, tip] : tooltips) {
        SCOPED_TRACE(field);
        for (const std::string person : {"husband", "wife"}) {
            const Tooltip* tooltip = Tooltip::of(entry(person, field));
            ASSERT_NE(tooltip, nullptr);
            EXPECT_EQ(tooltip->text(), tip);
            EXPECT_EQ(tooltip->font().family(), QStringLiteral("Arial"));
            EXPECT_EQ(tooltip->font().pointSize(), 11);
        }
    }
}

TEST_F(PersonPageTest, EntriesFirstShowThePlainStoredValues) {
    // Set before build(), as the entries take their first text from the state. The half shows that
    // a fraction is kept where whole amounts appear without a decimal part.
    state.husband.income = 65000.5;
    build("Advanced");
    const std::map<std::string, QString> shown = {{"age", "55"},
                                                  {"income", "65000.5"},
                                                  {"ss", "19000"},
                                                  {"annual_401k_contribution", "3000"},
                                                  {"pension_inflation_adjustment_pct", "0"}};
    for (const auto& [field, text] : shown) {
        EXPECT_EQ(entry("husband", field)->text(), text) << field;
    }
    EXPECT_EQ(entry("wife", "income")->text(), QStringLiteral("50000"));
}

TEST_F(PersonPageTest, BasicShowsFourRowsAndOneSetOfHeadingsAndKeepsHiddenValues) {
    // A value unlike the fixture's 15,000, so a reset to the default would be noticed at the end
    // of the test.
    state.husband.pension = 12345.0;
    build("Basic");
    const std::vector<std::string> shown = {"age", "income", "retire_age", "ss"};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i]);
        EXPECT_EQ(grid_cell(entry("husband", shown[i])),
                  std::make_pair(static_cast<int>(i) + 2, 1));
        EXPECT_EQ(grid_cell(entry("wife", shown[i])), std::make_pair(static_cast<int>(i) + 2, 2));
    }
    // Four fields for two persons. The count also shows that the benefit and lifespan entries are
    // absent in this mode.
    EXPECT_EQ(page->findChildren<ValidatedField*>().size(), 8);
    EXPECT_EQ(labels_with_text(QStringLiteral("Husband")).size(), 1);
    EXPECT_EQ(labels_with_text(QStringLiteral("Wife")).size(), 1);
    // The four fields fill rows 2 to 5, so the box follows in row 6.
    EXPECT_EQ(grid_cell(page->enable_second_person_box()), std::make_pair(6, 0));

    harness.type_and_leave(entry("husband", "ss"), QStringLiteral("21,000"));
    EXPECT_EQ(state.husband.ss, 21000.0);
    // Basic mode has no pension entry; storing another field must not touch the value it hides.
    EXPECT_EQ(state.husband.pension, 12345.0);
}

// Both born in 1962 (64 in 2026): full retirement age 67.
TEST_F(PersonPageTest, TheBenefitAtFullRetirementAgeShowsWhatTheClaimPaysAMonth) {
    state.husband.age = 64;
    state.wife.age = 64;
    build("Advanced");
    auto* husband_way = page->findChild<QCheckBox*>(QStringLiteral("husband_ss_pia_way"));
    auto* wife_way = page->findChild<QCheckBox*>(QStringLiteral("wife_ss_pia_way"));
    auto* husband_note = page->findChild<QLabel*>(QStringLiteral("husband_ss_monthly_benefit"));
    auto* wife_note = page->findChild<QLabel*>(QStringLiteral("wife_ss_monthly_benefit"));
    ASSERT_NE(husband_way, nullptr);
    ASSERT_NE(wife_note, nullptr);
    EXPECT_FALSE(husband_way->isChecked());
    EXPECT_FALSE(entry("husband", "ss_pia")->isEnabled());
    EXPECT_TRUE(husband_note->isHidden()) << "the yearly way has nothing to show";

    // Ticking the box gives ss_pia a value of 0, which is different from having none: the optional
    // being set is what marks this way of entering the benefit.
    husband_way->click();
    EXPECT_EQ(state.husband.ss_pia, 0.0);
    EXPECT_TRUE(entry("husband", "ss_pia")->isEnabled());
    harness.type_and_leave(entry("husband", "ss_pia"), QStringLiteral("2,000"));
    harness.type_and_leave(entry("husband", "ss_claim_years"), QStringLiteral("65"));
    EXPECT_EQ(state.husband.ss_pia, 2000.0);
    // Claim ages are counted in months, here 65 x 12 = 780.
    EXPECT_EQ(socialSecurity::claim_months(state.husband), 65 * 12);
    EXPECT_FALSE(state.husband.ss_claim_months.has_value()) << "his start age 65 says as much";
    // 65 is 24 months before the full retirement age of 67. Each of those months costs 5/9 of one
    // percent, 13.33 % in all, so 2,000 becomes 1,733.33.
    EXPECT_EQ(husband_note->text(), QStringLiteral("$1,733.33 a month"));
    harness.type_and_leave(entry("husband", "ss_claim_extra_months"), QStringLiteral("6"));
    // 780 + 6 = 786 months. The start age in whole years cannot express this, so the optional now
    // holds a value. The claim is 18 months early, a 10 % cut, which gives 1,800.
    EXPECT_EQ(state.husband.ss_claim_months, 65 * 12 + 6);
    EXPECT_EQ(husband_note->text(), QStringLiteral("$1,800.00 a month"));
    // One year above the accepted range, one year below it, and a text that is no number; the
    // stored 786 must survive all three.
    for (const char* rejected : {"71", "61", "sixty"}) {
        harness.type_and_leave(entry("husband", "ss_claim_years"), QString::fromLatin1(rejected));
        EXPECT_EQ(state.husband.ss_claim_months, 65 * 12 + 6) << rejected;
    }
    // Twelve extra months are refused, not carried over into another year.
    harness.type_and_leave(entry("husband", "ss_claim_extra_months"), QStringLiteral("12"));
    EXPECT_EQ(state.husband.ss_claim_months, 65 * 12 + 6);

    // Her own record is 0; her spouse's benefit starts with his claim, 18 months before her
    // full retirement age: 1,000 x (1 - 18 x 25/3600).
    wife_way->click();
    harness.type_and_leave(entry("wife", "ss_claim_years"), QStringLiteral("62"));
    // The 1,000 is half of his 2,000. Both are 64, so his claim at 65 y 6 m falls when she reaches
    // the same age; until then her claim at 62 pays her own 0.
    EXPECT_EQ(wife_note->text(),
              QStringLiteral("$0.00 own + $875.00 spouse's from 65 y 6 m = $875.00 a month"));

    // Unticking removes the value instead of setting it to 0. The wife's note depends on his
    // record, so it has to be recalculated although nothing of hers was edited.
    husband_way->click();
    EXPECT_FALSE(state.husband.ss_pia.has_value());
    EXPECT_FALSE(entry("husband", "ss_pia")->isEnabled());
    EXPECT_TRUE(husband_note->isHidden());
    EXPECT_EQ(wife_note->text(), QStringLiteral("$0.00 a month")) << "no PIA to share";
}

// The lifespan rows: a blank age at death means none, an age must lie from the person's age to
// the table's last age, the survivor's shares are percentages, the sex box starts at the
// person's position, and an age entered while the run ignores entered ages is pointed out.
TEST_F(PersonPageTest, LifespanEntriesStoreAgesAtDeathSharesAndSex) {
    // Sets the lower limit for the age at death, which is why 59 is refused further down.
    state.husband.age = 60;
    // Must be set before the page opens; under this setting the run ignores an entered age at
    // death, which is what the note points out.
    state.simulation_controls.lifespans = "Through the horizon";
    build("Advanced");
    auto* note = page->findChild<QLabel*>(QStringLiteral("death_age_note"));
    auto* wife_sex = page->findChild<QComboBox*>(QStringLiteral("wife_sex"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(wife_sex, nullptr);
    EXPECT_EQ(entry("husband", "death_age")->text(), QString());
    // No age is entered yet, so there is nothing to point out even though the setting ignores such
    // ages.
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(wife_sex->currentText(), QStringLiteral("Female"));
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("husband_sex"))->currentText(),
              QStringLiteral("Male"));

    harness.type_and_leave(entry("husband", "death_age"), QStringLiteral("84"));
    EXPECT_EQ(state.husband.death_age, 84);
    EXPECT_FALSE(note->isHidden()) << "the run's lifespans are through the horizon";
    // 59 is below his current age of 60 and 120 is past the last age accepted; the third is no
    // number. The 84 stays each time.
    for (const char* rejected : {"59", "120", "old"}) {
        harness.type_and_leave(entry("husband", "death_age"), QString::fromLatin1(rejected));
        EXPECT_EQ(state.husband.death_age, 84) << rejected;
    }
    // An empty text is a valid entry here, unlike in the income and age fields, where it is
    // refused: it takes the stored age away.
    harness.type_and_leave(entry("husband", "death_age"), QString());
    EXPECT_FALSE(state.husband.death_age.has_value());

    harness.type_and_leave(entry("husband", "pension_survivor_pct"), QStringLiteral("50"));
    // Just above 100 percent, so it is refused and her share stays at 0.
    harness.type_and_leave(entry("wife", "annuity_survivor_pct"), QStringLiteral("101"));
    EXPECT_EQ(state.husband.pension_survivor_pct, 50.0);
    EXPECT_EQ(state.wife.annuity_survivor_pct, 0.0);

    // Index 0 is the male choice. Setting the index from code emits currentIndexChanged but not
    // activated, so the page has to follow the former for this to reach the record.
    wife_sex->setCurrentIndex(0);
    EXPECT_EQ(state.wife.sex, Sex::male);
}

// Born in 1966 (60 in 2026): full retirement age 67. The default couple earns 65,000 and 50,000
// until 65.
TEST_F(PersonPageTest, ClaimingEarlyWhileEarningAboveTheLimitIsWarnedNeverRefused) {
    state.husband.age = 60;
    state.wife.age = 60;
    build("Advanced");
    auto* warning = page->findChild<QLabel*>(QStringLiteral("ss_earnings_test_warning"));
    ASSERT_NE(warning, nullptr);
    // Claiming in the year the wages stop is no overlap, so neither person is named.
    EXPECT_TRUE(warning->isHidden()) << "both claim at 65, when their wages stop";

    // She now claims at 62 but earns 50,000 until 65, which is above the limit and before her full
    // retirement age of 67.
    harness.type_and_leave(entry("wife", "ss_age"), QStringLiteral("62"));
    EXPECT_EQ(warning->text(),
              QStringLiteral("Wife: claims before full retirement age while earning wages above "
                             "$24,480 a year (2026). The earnings test would withhold part of the "
                             "benefit until then; Pelmora does not model it."));
    // Switches him to the other way of entering the benefit, to show that the warning follows the
    // claim months as well as the start age.
    page->findChild<QCheckBox*>(QStringLiteral("husband_ss_pia_way"))->click();
    harness.type_and_leave(entry("husband", "ss_claim_years"), QStringLiteral("63"));
    EXPECT_TRUE(warning->text().startsWith(QStringLiteral("Husband, Wife: ")))
        << warning->text().toStdString();
    // 63 x 12 = 756 months; the warning informs but does not block the edit.
    EXPECT_EQ(state.husband.ss_claim_months, 63 * 12) << "the claim is stored all the same";

    // Exactly the limit is not above it, so this takes the wife out of the warning.
    harness.type_and_leave(entry("wife", "income"), QStringLiteral("24,480"));
    // His wages now end at 63, the age at which he claims, so no month has both and the warning
    // disappears.
    harness.type_and_leave(entry("husband", "retire_age"), QStringLiteral("63"));
    EXPECT_TRUE(warning->isHidden()) << warning->text().toStdString();
}

TEST_F(PersonPageTest, OnePersonShowsNoWifeColumn) {
    // The flag and the map passed to build() have to agree; build() does not derive one from the
    // other.
    state.simulation_controls.enable_second_person = false;
    build("Advanced", false);
    EXPECT_TRUE(labels_with_text(QStringLiteral("Wife")).isEmpty());
    // Thirteen fields, the three of the benefit at full retirement age and the three of the
    // lifespan.
    EXPECT_EQ(page->findChildren<ValidatedField*>().size(), 19);
    // The entry is not created at all, as opposed to being hidden or disabled.
    EXPECT_EQ(entry("wife", "age"), nullptr);
    EXPECT_FALSE(page->enable_second_person_box()->isChecked());
}

// ---------------------------------------------------------------------------------------------
// The second person

TEST_F(PersonPageTest, TheBoxStoresTheFlagBeforeCallingTheRefresh) {
    build("Basic");
    ASSERT_TRUE(page->enable_second_person_box()->isChecked());
    QCheckBox* box = page->enable_second_person_box();
    // Clicks near the left edge, where the indicator is drawn; in a box stretched across the grid,
    // the centre can lie outside the part that reacts to the mouse.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_FALSE(state.simulation_controls.enable_second_person);
    EXPECT_EQ(refreshes, 1);
    // The member starts as false too, so this line proves the order only together with the count
    // above, which shows that the callback ran.
    EXPECT_FALSE(second_person_at_refresh);
}

class PersonPageInMainWindowTest : public ::testing::Test {
protected:
    ScopedHome home;
    PortfolioSimulatorGUI window{test_application_state(), nullptr};

    // Looks the page up afresh on every call, because switching the second person replaces it; a
    // pointer kept from before the click could dangle. Restricting the search to direct children
    // finds the page placed in the container itself.
    PersonEditFrame* page() const {
        return window.edit_frame_container()->findChild<PersonEditFrame*>(
            QString(), Qt::FindDirectChildrenOnly);
    }

    void click_second_person_box() {
        QCheckBox* box = page()->enable_second_person_box();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // Lets queued work finish, so that page() finds the rebuilt page afterwards.
        process_pending_events();
    }
};

TEST_F(PersonPageInMainWindowTest, ClearingAndTickingTheBoxRebuildsThePageAndSetsTheFilingStatus) {
    window.state().mode = "Advanced";
    // Starts from a status that does not fit the enabled second person, so the later change to a
    // joint status is visible.
    window.state().simulation_controls.tax_filing_status = "Single";
    window.edit_person_data();
    window.show();
    ASSERT_TRUE(page()->entry("wife", "income") != nullptr);

    click_second_person_box();
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->entry("wife", "income"), nullptr);
    EXPECT_TRUE(page()->findChildren<QLabel*>(QStringLiteral("heading_wife")).isEmpty());
    EXPECT_FALSE(window.state().simulation_controls.enable_second_person);
    EXPECT_EQ(window.state().simulation_controls.tax_filing_status, "Single");
    // The rebuild must carry the mode over; otherwise a page opened as Advanced could come back
    // with fewer fields.
    EXPECT_EQ(page()->mode(), "Advanced");

    click_second_person_box();
    EXPECT_TRUE(window.state().simulation_controls.enable_second_person);
    // Ticking the box changes the filing status, while clearing it above left "Single" as it was.
    EXPECT_EQ(window.state().simulation_controls.tax_filing_status, "Married filing jointly");
    ASSERT_NE(page()->entry("wife", "income"), nullptr);
    // Her values were kept while she was switched off. The text has no ".0" because the new page
    // shows its opening format.
    EXPECT_EQ(page()->entry("wife", "income")->text(), QStringLiteral("50000"));
    EXPECT_EQ(page()->entry("wife", "annuity")->text(), QStringLiteral("15000"));
    expect_same_person(window.state().wife, test_application_state().wife);
}

TEST_F(PersonPageInMainWindowTest, ATextTypedButNotLeftTakesPartInARun) {
    window.edit_person_data();
    // Typing depends on keyboard focus, which needs an active window.
    ASSERT_TRUE(show_active(window));
    type_into(page()->entry("husband", "income"), QStringLiteral("70,000"));
    // 130 is above the age limit of 120, so one good text and one bad one are waiting when the
    // commit is made.
    type_into(page()->entry("wife", "age"), QStringLiteral("130"));
    // Created after the typing, so it counts only the rings that follow, namely those of the
    // commit.
    BellCounter bell;
    window.commit_pending_gui_edits();
    EXPECT_EQ(window.state().husband.income, 70000.0);
    // The bad text is dropped and the stored age restored, without stopping the good income from
    // being stored.
    EXPECT_EQ(window.state().wife.age, 55);
    EXPECT_EQ(bell.rings, 1);
    EXPECT_EQ(page()->entry("wife", "age")->text(), QStringLiteral("55"));
}

// ---------------------------------------------------------------------------------------------
// Benefits above $1,000,000 a year are stored, with a note beside their row

TEST_F(PersonPageTest, BenefitsAboveAMillionAYearAreStoredWithAWarningBesideTheRow) {
    struct Case {
        const char* name;
        const char* person;
        const char* field;
        const char* typed;
        double stored;
        const char* warning; // empty: the note is hidden
    };
    // The huge amount is written out in digits because the entries refuse exponents. The limit
    // itself is not above the limit, so 1,000,000 gives no note while 1,000,001 does.
    const std::vector<Case> cases = {
        {"Social Security of 1e20 written out", "husband", "ss", "100000000000000000000", 1e20,
         "Husband: Social Security above $1,000,000 a year."},
        {"the wife's pension just above", "wife", "pension", "1,000,001", 1'000'001.0,
         "Wife: Pension above $1,000,000 a year."},
        {"an annuity of 2,500,000", "husband", "annuity", "2500000", 2'500'000.0,
         "Husband: Annuity above $1,000,000 a year."},
        {"exactly a million", "husband", "ss", "1000000", 1'000'000.0, ""},
        {"a usual pension", "wife", "pension", "24000", 24'000.0, ""},
    };
    build("Advanced");
    const ApplicationState start = state;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the values but not the notes. The first row leaves the Social Security note
        // showing, so the later row with exactly a million also checks that an edit hides it
        // again.
        state = start;
        BellCounter bell;
        harness.type_and_leave(entry(c.person, c.field), QString::fromUtf8(c.typed));
        EXPECT_EQ(bell.rings, 0) << "the value is taken";
        const Person& person = std::string(c.person) == "wife" ? state.wife : state.husband;
        EXPECT_EQ(PersonEditFrame::person_field_value(person, c.field), c.stored);
        // The note belongs to the row and is shared by both persons, so its name has the field but
        // no person.
        auto* warning = page->findChild<QLabel*>(QString::fromLatin1(c.field) + "_warning");
        ASSERT_NE(warning, nullptr);
        // isVisible() is true only if the parents are shown as well, so this also relies on the
        // harness having shown the page.
        EXPECT_EQ(warning->isVisible(), *c.warning != '\0');
        if (*c.warning != '\0') {
            EXPECT_EQ(warning->text(), QString::fromUtf8(c.warning));
        }
    }
}

TEST_F(PersonPageTest, TheBenefitWarningNamesEveryoneAboveAMillion) {
    // Both amounts are in place before the page is built, so the note has to come from the opening
    // check and not from an edit.
    state.husband.ss = 2'000'000.0;
    state.wife.ss = 3'000'000.0;
    build("Basic");
    auto* warning = page->findChild<QLabel*>(QStringLiteral("ss_warning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible()) << "stored values are flagged as the page opens";
    EXPECT_EQ(warning->text(),
              QStringLiteral("Husband, Wife: Social Security above $1,000,000 a year."));
    harness.type_and_leave(entry("husband", "ss"), QStringLiteral("30000"));
    // The note is rewritten after each edit: the husband drops out at 30,000, and his wife's
    // 3,000,000 keeps it showing.
    EXPECT_EQ(warning->text(), QStringLiteral("Wife: Social Security above $1,000,000 a year."));
    harness.type_and_leave(entry("wife", "ss"), QStringLiteral("30000"));
    EXPECT_FALSE(warning->isVisible());
}

} // namespace
