/*
 * Lets the user edit the age, income, benefit and lifespan data of one or two people, with a
 * column of entries for each. build_layout makes the main entries from a table of member pointers;
 * "Advanced" mode adds the lifespan rows and the rows for the benefit at full retirement age. A
 * text is parsed before anything is stored, so a refused text leaves the Person as it was. The
 * entries are registered in vars_, where add_pia_rows looks up those its notes depend on, so the
 * main rows must be built first. Notes and warnings are worked out from the stored values.
 */
#include "gui/pages/gui_person.h"

#include "gui/widgets/tooltip.h"
#include "sim/engines/lifeTable.h"
#include "sim/engines/socialSecurity.h"
#include "utils/textFormat.h"
#include "utils/utilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

// Percent: an adjustment that may be negative; Share: a part of a whole, from 0 to 100.
enum class FieldKind { Age, Money, Percent, Share };

// One row of the table that drives the page. The kind decides how a text is parsed and shown, and
// the member pointer says where the value lives, so the parsing, formatting and storing code needs
// no branch for a particular field.
struct PersonField {
    // The key for find_field and vars_, and the last part of the widgets' object names; is_benefit
    // and the rows added in "Advanced" mode also refer to fields by this text.
    std::string_view name;
    const char* label;
    const char* tooltip;
    FieldKind kind;
    // Ages are int members and the other values double, so readers and writers go through
    // std::visit and convert to or from double.
    std::variant<int Person::*, double Person::*> member;
    bool basic;       // shown in "Basic" mode too
    // Ignored in "Basic" mode, where the marked fields share a single group on the left.
    bool right_group; // in "Advanced" mode, the group on the right
};

// The page order of each group; "Basic" keeps the four marked fields in this order.
const std::array<PersonField, 13> PERSON_FIELDS = {{
    {"age", "Age", "Current age in years", FieldKind::Age, &Person::age, true, false},
    {"income", "Income ($)", "Annual gross earned income", FieldKind::Money, &Person::income, true,
     false},
    {"retire_age", "Retirement Age", "Age at which earned income stops", FieldKind::Age,
     &Person::retire_age, true, false},
    {"annual_401k_contribution", "401k / IRA Contribution ($/yr)",
     "Annual retirement account contribution", FieldKind::Money, &Person::annual_401k_contribution,
     false, false},
    {"annual_employer_match", "Employer Match ($/yr)", "Annual employer retirement contribution",
     FieldKind::Money, &Person::annual_employer_match, false, false},
    {"roth_401k_pct", "Roth Share of 401(k) (%)",
     "Percent (0-100) of your own 401(k) contribution made as Roth: not deducted from taxable "
     "wages, saved in the Roth holdings. The employer match stays pre-tax.",
     FieldKind::Share, &Person::roth_401k_pct, false, false},
    {"ss", "Social Security ($)", "Annual Social Security benefit", FieldKind::Money, &Person::ss,
     true, true},
    {"ss_age", "Social Security Start Age", "Age Social Security payments begin", FieldKind::Age,
     &Person::ss_age, false, true},
    {"pension", "Pension ($)", "Annual pension income", FieldKind::Money, &Person::pension, false,
     true},
    {"pension_age", "Pension Start Age", "Age pension payments begin", FieldKind::Age,
     &Person::pension_age, false, true},
    {"pension_inflation_adjustment_pct", "Pension Inflation Adjustment (%)",
     "Percent (0-100). You will apply this in the simulator.", FieldKind::Percent,
     &Person::pension_inflation_adjustment_pct, false, true},
    {"annuity", "Annuity ($)", "Annual annuity income", FieldKind::Money, &Person::annuity, false,
     true},
    {"annuity_age", "Annuity Start Age", "Age annuity payments begin", FieldKind::Age,
     &Person::annuity_age, false, true},
}};

// The highest age accepted for a field of kind Age, itself included; Age at Death has its own
// limit from the life table.
constexpr int MAX_AGE = 120;
constexpr int ENTRY_WIDTH_CHARS = 14;
constexpr int DESCRIPTION_WRAP_PX = 600;
constexpr int RIGHT_GROUP_GAP_PX = 25;
// Two groups of three columns: labels in 0 and 3, entries in 1 to 2 and 4 to 5. Column 6, just
// past them, holds the benefit warnings and takes the spare width.
constexpr int COLUMNS = 6;
// Yearly benefits above this draw a warning beside their entries; they are still taken.
constexpr double MAX_SENSIBLE_BENEFIT = 1'000'000.0;

// Picks the rows of the main table that get a warning for an implausibly large yearly amount.
bool is_benefit(std::string_view name) {
    return name == "ss" || name == "pension" || name == "annuity";
}

// Returns nullptr for an unknown name. The pointer leads into the constant table, so it stays
// valid for the whole run.
const PersonField* find_field(std::string_view name) {
    const auto found =
        std::find_if(PERSON_FIELDS.begin(), PERSON_FIELDS.end(),
                     [name](const PersonField& field) { return field.name == name; });
    return found == PERSON_FIELDS.end() ? nullptr : &*found;
}

// For callers that cannot go on without the field: an unknown name throws instead of giving
// nullptr.
const PersonField& field_of(std::string_view name) {
    const PersonField* field = find_field(name);
    if (field == nullptr) {
        throw std::invalid_argument("Unknown field: " + std::string(name));
    }
    return *field;
}

// The shortest decimal that reads back to the same value, without an exponent: the entries
// refuse exponent notation, so a shown value must never need one.
std::string shortest_plain_decimal(double value) {
    // A fixed form can be long: the largest double has 309 digits before the point, and the
    // smallest need over 320 places after it. The buffer has room for both.
    char buffer[512];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) {
        return fmt::format("{}", value);
    }
    return std::string(buffer, end);
}

// Every key other than "wife" is headed as the husband.
QString person_heading(const std::string& key) {
    return key == "wife" ? QStringLiteral("Wife") : QStringLiteral("Husband");
}

// Dollars and cents with thousands separators: "$1,733.33".
QString dollars_and_cents(double value) {
    // Rounds to whole cents before splitting, so that a carry reaches the dollars: 999.999 becomes
    // 100000 cents and shows as "$1,000.00", where splitting first would leave 999 dollars and 100
    // cents.
    const long long cents = std::llround(value * 100.0);
    return QString::fromStdString(fmt::format(
        "${}.{:02d}", textFormat::grouped_whole_number(static_cast<double>(cents / 100)),
        cents % 100));
}

// Stores a claiming age in months; one that the start age already gives is left unstored, so
// that committing an untouched entry does not change the plan.
void set_claim_months(Person& person, int months) {
    // Once a month count is stored, each later commit replaces it, even with the value the start
    // age would give. Without one, a claim that the start age puts at 804 months stays unstored
    // when 804 is committed, and so keeps following the start age.
    if (person.ss_claim_months || months != socialSecurity::claim_months(person)) {
        person.ss_claim_months = months;
    }
}

// A whole number from `lowest` to `highest`, for the claiming age's entries.
int parse_whole_in(std::string_view text, int lowest, int highest) {
    const std::string cleaned = utilities::without_commas_trimmed(text);
    std::optional<int> value;
    try {
        // A blank text and one that is not an integer both end as an empty value, so they share
        // the range message below with numbers outside the limits.
        value = cleaned.empty() ? std::nullopt : utilities::parse_integer_text(cleaned);
    } catch (const std::invalid_argument&) {
        value.reset();
    }
    if (!value || *value < lowest || *value > highest) {
        throw std::invalid_argument(
            fmt::format("Enter a whole number from {} to {}.", lowest, highest));
    }
    return *value;
}

// A row of per-person entries below the main fields: its name, label and tooltip, and how a
// person's value is shown and stored (the store throws std::invalid_argument to refuse a text).
struct EntryRow {
    const char* name;
    const char* label;
    const char* tooltip;
    std::function<std::string(const Person&)> shown;
    std::function<void(Person&, const std::string&)> store;
};

// The entry of `row` for one person, named "<key>_<name>" and showing the stored value.
gui_utils::ValidatedField* make_row_entry(QWidget* parent, Person* person, const std::string& key,
                                          const EntryRow& row) {
    // The callbacks copy the row's two functions because the rows are local arrays of the calling
    // method, gone by the time the user types. They hold the Person by pointer, so that object
    // must outlive the entry.
    auto* entry = new gui_utils::ValidatedField(
        [person, shown = row.shown] { return shown(*person); },
        [person, store = row.store](const std::string& text) { store(*person, text); }, parent);
    entry->setText(QString::fromStdString(row.shown(*person)));
    entry->setObjectName(QString::fromStdString(key + "_" + row.name));
    gui_utils::set_width_in_chars(entry, ENTRY_WIDTH_CHARS);
    new Tooltip(entry, QString::fromUtf8(row.tooltip), gui_utils::arial_font(11));
    return entry;
}

// Writes the headings into grid row 1, the wife's one column to the right of the husband's. The
// suffix keeps object names distinct when the right group repeats the headings.
void add_headings(QGridLayout* grid, QWidget* parent, int first_column, bool with_wife,
                  const QString& suffix) {
    const auto heading = [&](const QString& text, const QString& name, int column) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(name + suffix);
        label->setFont(gui_utils::arial_font(12, true));
        grid->addWidget(label, 1, column);
    };
    heading(QStringLiteral("Husband"), QStringLiteral("heading_husband"), first_column);
    if (with_wife) {
        heading(QStringLiteral("Wife"), QStringLiteral("heading_wife"), first_column + 1);
    }
}

} // namespace

// The map holds pointers, so edits reach the caller's Person objects, which must live as long as
// the page. build_layout comes last because it reads the mode, the persons and the controls set
// above it.
PersonEditFrame::PersonEditFrame(QWidget* parent, PersonMap persons,
                                 SimulationControls& simulation_controls,
                                 std::function<void()> refresh_callback, const QString& title,
                                 const std::string& mode, int start_year)
    : QWidget(parent)
    , persons_(std::move(persons))
    , simulation_controls_(simulation_controls)
    , refresh_callback_(std::move(refresh_callback))
    , mode_(mode)
    , start_year_(start_year) {
    setObjectName(QStringLiteral("person_page"));
    setWindowTitle(title);
    build_layout();
}

// Lists the names of the main table in page order, whatever the mode. The list is built on the
// first call and reused. Rows outside the table, such as "ss_pia" and "death_age", are not in it.
const std::vector<std::string>& PersonEditFrame::field_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const PersonField& field : PERSON_FIELDS) {
            all.emplace_back(field.name);
        }
        return all;
    }();
    return names;
}

// Turns an entry's text into a number by the rules of the field's kind, or throws
// std::invalid_argument with the message for the user. Commas and outer blanks are dropped first,
// so "50,000" gives 50000. Ages come back as double too, so that one signature serves every kind.
double PersonEditFrame::_parse_person_field(std::string_view text, std::string_view field_name) {
    const std::string cleaned = utilities::without_commas_trimmed(text);
    if (cleaned.empty()) {
        throw std::invalid_argument("Blank value is not allowed.");
    }
    const PersonField& field = field_of(field_name);
    if (field.kind == FieldKind::Age) {
        // A lone sign is refused here so that it never reaches the parser, whose optional result
        // is dereferenced below without a test.
        if (cleaned == "+" || cleaned == "-") {
            throw std::invalid_argument("Invalid integer.");
        }
        int age = 0;
        try {
            age = *utilities::parse_integer_text(cleaned);
        } catch (const std::invalid_argument&) {
            // Replaces the parser's own message, so that every malformed age gives the same text.
            throw std::invalid_argument("Invalid integer.");
        }
        if (age < 0 || age > MAX_AGE) {
            throw std::invalid_argument("Invalid age.");
        }
        return age;
    }
    // Only Percent admits a minus sign: "-2" is valid for the pension adjustment and refused for
    // an amount or a Share. Exponent notation such as "1e5" is refused for all three.
    const double value = utilities::parse_decimal_field(
        cleaned, {.allow_exponent = false,
                  .allow_negative = field.kind == FieldKind::Percent,
                  .blank_message = "Blank value is not allowed.",
                  .invalid_message = "Invalid number.",
                  .exponent_message = "Scientific notation not allowed.",
                  .negative_message = "Value cannot be negative."});
    // The upper limit applies to Share alone and includes 100 itself: 100 passes, 100.5 does not.
    if (field.kind == FieldKind::Share && value > 100.0) {
        throw std::invalid_argument("Percent above 100.");
    }
    return value;
}

// The form with a decimal point: an age of 65 gives "65", while an amount of 50000 gives "50000.0"
// and 1234.5 stays "1234.5". A value that is not finite gets no ".0".
std::string PersonEditFrame::_format_person_field(std::string_view field_name, double value) {
    if (field_of(field_name).kind == FieldKind::Age) {
        return fmt::format("{:.0f}", value);
    }
    std::string text = shortest_plain_decimal(value);
    if (std::isfinite(value) && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The form without a needless ".0": 50000 gives "50000" and 2.5 gives "2.5". build_layout uses it
// for the first text of the main entries, while their callbacks return the form of
// _format_person_field.
std::string PersonEditFrame::_plain_person_field(std::string_view field_name, double value) {
    if (field_of(field_name).kind == FieldKind::Age ||
        (std::isfinite(value) && value == std::trunc(value))) {
        return fmt::format("{:.0f}", value);
    }
    return shortest_plain_decimal(value);
}

// Reads a member through the table and widens an int to double, so callers need not know the
// member's type.
double PersonEditFrame::person_field_value(const Person& person, std::string_view field_name) {
    return std::visit([&person](auto member) { return static_cast<double>(person.*member); },
                      field_of(field_name).member);
}

// The commit step of the main entries. Parsing comes before the assignment, so an exception leaves
// the old value in place. An unknown person key makes at() throw as well.
void PersonEditFrame::_validate_person_field_on_focusout(const std::string& proposed_text,
                                                         const std::string& person_key,
                                                         const std::string& field_name) {
    const double value = _parse_person_field(proposed_text, field_name);
    Person& person = *persons_.at(person_key);
    std::visit(
        [&person, value](auto member) {
            using Value = std::remove_reference_t<decltype(person.*member)>;
            // For the int members nothing is lost in the cast, since the parser lets only whole
            // ages from 0 to 120 through.
            person.*member = static_cast<Value>(value);
        },
        field_of(field_name).member);
}

// The flag is stored before the callback runs, so a refresh that reads the controls finds the new
// choice. The callback may be empty, in which case only the flag changes.
void PersonEditFrame::_on_enable_second_person_changed() {
    simulation_controls_.enable_second_person = _enable_second_person_box->isChecked();
    if (refresh_callback_) {
        refresh_callback_();
    }
}

// Gives nullptr for an unknown person and for a field the current mode does not show, such as
// "pension" in "Basic" mode. It uses find because operator[] would add an empty item to the map.
gui_utils::ValidatedField* PersonEditFrame::entry(const std::string& person_key,
                                                  const std::string& field_name) const {
    const auto person = vars_.find(person_key);
    if (person == vars_.end()) {
        return nullptr;
    }
    const auto field = person->second.find(field_name);
    return field == person->second.end() ? nullptr : field->second;
}

// Puts one warning at the end of a benefit's row, shared by both persons. An amount of exactly
// 1,000,000 draws none, as the comparison is strict; if both are above it, the text starts with
// both headings joined by a comma.
void PersonEditFrame::add_benefit_warning(QGridLayout* grid, int row, const std::string& name,
                                          const char* label,
                                          const QList<gui_utils::ValidatedField*>& entries) {
    std::vector<std::pair<QString, const Person*>> persons;
    for (const auto& [key, person] : persons_) {
        persons.emplace_back(key == "wife" ? QStringLiteral("Wife") : QStringLiteral("Husband"),
                             person);
    }
    // Cuts the label at " (", so "Pension ($)" enters the sentence as "Pension".
    const QString what = QString::fromUtf8(label).section(QStringLiteral(" ("), 0, 0);
    auto* warning = new gui_utils::FieldWarning(
        [persons, what, name] {
            QStringList whose;
            for (const auto& [heading, person] : persons) {
                if (person_field_value(*person, name) > MAX_SENSIBLE_BENEFIT) {
                    whose << heading;
                }
            }
            if (whose.isEmpty()) {
                return QString();
            }
            // The amount is spelled out in the text, so it has to change together with
            // MAX_SENSIBLE_BENEFIT.
            return QStringLiteral("%1: %2 above $1,000,000 a year.")
                .arg(whose.join(QStringLiteral(", ")), what);
        },
        entries, this);
    warning->setObjectName(QString::fromStdString(name) + QStringLiteral("_warning"));
    grid->addWidget(warning, row, COLUMNS, Qt::AlignLeft);
}

// Finds the spouse as the first person under a different key; nullptr when the page has one person
// only.
const Person* PersonEditFrame::other_of(const std::string& person_key) const {
    for (const auto& [key, person] : persons_) {
        if (key != person_key) {
            return person;
        }
    }
    return nullptr;
}

QString PersonEditFrame::monthly_benefit_text(const std::string& person_key) const {
    const Person& person = *persons_.at(person_key);
    if (!person.ss_pia) {
        return QString();
    }
    const socialSecurity::Entitlement e =
        socialSecurity::entitlement(person, other_of(person_key), start_year_);
    if (e.spousal_monthly <= 0.0) {
        return dollars_and_cents(e.own_monthly) + QStringLiteral(" a month");
    }
    return QStringLiteral("%1 own + %2 spouse's from %3 = %4 a month")
        .arg(dollars_and_cents(e.own_monthly), dollars_and_cents(e.spousal_monthly),
             QString::fromStdString(fmt::format("{} y {} m", e.spousal_start_months / 12,
                                                e.spousal_start_months % 12)),
             dollars_and_cents(e.own_monthly + e.spousal_monthly));
}

// Names each person for whom four things hold together: a benefit is set, it is claimed before
// full retirement age, wages are still coming in at that point, and they exceed the limit. Empty
// when nobody qualifies.
QString PersonEditFrame::earnings_test_warning() const {
    QStringList whose;
    for (const auto& [key, person] : persons_) {
        const bool paid = person->ss_pia || person->ss > 0.0;
        const int claim = socialSecurity::claim_months(*person);
        // The start year less the current age stands for the birth year, on which the full
        // retirement age depends.
        const int fra = socialSecurity::full_retirement_age_months(start_year_ - person->age);
        // Compares in months: retiring at 65 is month 780, so a claim at 62, month 744, falls
        // while wages still run. Retiring in the claiming month itself does not count.
        const bool earning_then = person->retire_age * 12 > claim;
        if (paid && claim < fra && earning_then && person->income > EARNINGS_TEST_LIMIT) {
            whose << person_heading(key);
        }
    }
    if (whose.isEmpty()) {
        return QString();
    }
    // The figure and its year are fixed text, so they must be kept in step with
    // EARNINGS_TEST_LIMIT.
    return QStringLiteral("%1: claims before full retirement age while earning wages above "
                          "$24,480 a year (2026). The earnings test would withhold part of the "
                          "benefit until then; Pelmora does not model it.")
        .arg(whose.join(QStringLiteral(", ")));
}

// Needed after a tick box changes, because the boxes are not among the entries that the notes
// watch.
void PersonEditFrame::refresh_pia_notes() {
    for (gui_utils::FieldWarning* note : pia_notes_) {
        note->refresh();
    }
}

// Adds the left-hand rows for the monthly benefit at full retirement age and the claiming age, and
// returns the next free row. vars_ must already hold the main entries.
int PersonEditFrame::add_pia_rows(QGridLayout* grid, int row) {
    auto* heading = new QLabel(QStringLiteral("Social Security from the benefit at full "
                                              "retirement age"),
                               this);
    heading->setObjectName(QStringLiteral("pia_heading"));
    heading->setFont(gui_utils::arial_font(10, true));
    // The left group's columns only: the lifespan rows share these rows on the right.
    grid->addWidget(heading, row++, 0, 1, 3);

    // Captures `row` by reference, so a label lands on whatever row is current; each call has to
    // come before that row's increment.
    const auto label = [&](const QString& text, const QString& name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("label_") + name);
        grid->addWidget(l, row, 0);
    };
    // The entries the notes follow: the new ones and those that change age, wages or claim.
    QList<gui_utils::ValidatedField*> watched;
    for (const auto& [key, fields] : vars_) {
        for (const char* name : {"age", "income", "retire_age", "ss", "ss_age"}) {
            if (const auto found = fields.find(name); found != fields.end()) {
                watched << found->second;
            }
        }
    }

    label(QStringLiteral("Enter Benefit at Full Retirement Age"), QStringLiteral("ss_pia_way"));
    std::map<std::string, QCheckBox*> boxes;
    int column = 1;
    for (const auto& [key, person] : persons_) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::fromStdString(key + "_ss_pia_way"));
        // Having a stored benefit is itself the switch between the two ways of paying; there is no
        // separate flag.
        box->setChecked(person->ss_pia.has_value());
        new Tooltip(box,
                    QStringLiteral("Ticked: the benefit follows from the benefit at full "
                                   "retirement age and the claiming age. Cleared: the yearly "
                                   "Social Security amount from its start age is paid."),
                    gui_utils::arial_font(11));
        grid->addWidget(box, row, column++);
        boxes[key] = box;
    }
    ++row;

    const EntryRow entry_rows[] = {
        {"ss_pia", "Benefit at Full Retirement Age ($/month)",
         "The monthly benefit at full retirement age (the PIA) in today's dollars",
         [](const Person& p) {
             // "ss" is passed for its Money kind: the monthly amount takes the same parsing and
             // display rules as the yearly one, with no minus sign and no exponent.
             return p.ss_pia ? _format_person_field("ss", *p.ss_pia) : std::string();
         },
         [](Person& p, const std::string& text) { p.ss_pia = _parse_person_field(text, "ss"); }},
        {"ss_claim_years", "Claiming Age (years)", "Whole years from 62 to 70",
         [](const Person& p) { return std::to_string(socialSecurity::claim_months(p) / 12); },
         [](Person& p, const std::string& text) {
             const int years = parse_whole_in(text, 62, 70);
             // Keeps the months already chosen, except at 70, the upper limit. From 66 years 8
             // months, entering 67 gives 67 * 12 + 8 = 812, while entering 70 gives 840 and not
             // 848.
             const int months = years == 70 ? 0 : socialSecurity::claim_months(p) % 12;
             set_claim_months(p, years * 12 + months);
         }},
        {"ss_claim_extra_months", "Claiming Age (months)", "Months beyond the years, 0 to 11",
         [](const Person& p) { return std::to_string(socialSecurity::claim_months(p) % 12); },
         [](Person& p, const std::string& text) {
             const int months = parse_whole_in(text, 0, 11);
             // Dividing and multiplying by 12 drops the old extra months: from 812, entering 3
             // gives 804 + 3 = 807. The clamp is there for sums the two entries' own limits do not
             // rule out, such as 70 years and 5 months.
             set_claim_months(p, socialSecurity::clamped_claim_months(
                                     socialSecurity::claim_months(p) / 12 * 12 + months));
         }},
    };
    std::map<std::string, QList<gui_utils::ValidatedField*>> entries_of;
    for (const EntryRow& er : entry_rows) {
        label(QString::fromUtf8(er.label), QString::fromUtf8(er.name));
        column = 1;
        for (const auto& [key, person] : persons_) {
            auto* entry = make_row_entry(this, person, key, er);
            // Without a stored benefit the entries are shown but locked until the box is ticked.
            entry->setEnabled(person->ss_pia.has_value());
            grid->addWidget(entry, row, column++);
            vars_[key][er.name] = entry;
            entries_of[key] << entry;
            watched << entry;
        }
        ++row;
    }

    label(QStringLiteral("Monthly Benefit at Claiming"), QStringLiteral("ss_monthly_benefit"));
    column = 1;
    for (const auto& [key, person] : persons_) {
        // Created after the loop above, so that `watched` already holds the new entries. Both
        // persons' entries are in it, because a spouse's part depends on the other person's data
        // too.
        auto* note = new gui_utils::FieldWarning(
            [this, key = key] { return monthly_benefit_text(key); }, watched, this);
        note->setObjectName(QString::fromStdString(key + "_ss_monthly_benefit"));
        note->setPalette(palette()); // a figure, not a warning
        // Wrapped within its column, so that a long line does not widen the page while typing.
        note->setWordWrap(true);
        grid->addWidget(note, row, column++);
        pia_notes_ << note;
    }
    ++row;
    auto* warning =
        new gui_utils::FieldWarning([this] { return earnings_test_warning(); }, watched, this);
    warning->setObjectName(QStringLiteral("ss_earnings_test_warning"));
    warning->setWordWrap(true);
    // Spans all columns, the right group's included. With the present rows it falls on row 15,
    // just below the last lifespan row, 14, so the two do not overlap.
    grid->addWidget(warning, row++, 0, 1, -1);
    pia_notes_ << warning;

    // Connected only now, when every entry the box controls exists.
    for (const auto& [key, box] : boxes) {
        Person* person = persons_.at(key);
        const QList<gui_utils::ValidatedField*> entries = entries_of[key];
        connect(box, &QCheckBox::toggled, this, [this, person, entries](bool checked) {
            if (checked) {
                // Ticking starts from 0 if nothing is stored. Clearing discards the amount, so
                // ticking again does not bring the old one back.
                person->ss_pia = person->ss_pia.value_or(0.0);
            } else {
                person->ss_pia.reset();
            }
            for (gui_utils::ValidatedField* entry : entries) {
                entry->setEnabled(checked);
                // The stored value has changed behind the entry's back, so its text has to be
                // brought up to date.
                entry->refresh_later();
            }
            refresh_pia_notes();
        });
    }
    return row;
}

// Shown only when at least one person has an age at death and the run's setting would leave it
// unused.
QString PersonEditFrame::death_age_note() const {
    const bool entered = std::any_of(persons_.begin(), persons_.end(),
                                     [](const auto& entry) { return entry.second->death_age; });
    if (!entered || simulation_controls_.lifespans == lifeTable::LIFESPANS_ENTERED) {
        return QString();
    }
    return QStringLiteral("Ages at death count when the run's Lifespans setting is "
                          "\u201cAges entered\u201d.");
}

// Adds the right-hand rows, starting level with the heading of add_pia_rows, and returns its own
// next free row. The caller continues below the longer of the two blocks.
int PersonEditFrame::add_lifespan_rows(QGridLayout* grid, int row) {
    constexpr int label_column = 3;
    auto* heading = new QLabel(QStringLiteral("Lifespan and survivor"), this);
    heading->setObjectName(QStringLiteral("lifespan_heading"));
    heading->setFont(gui_utils::arial_font(10, true));
    heading->setContentsMargins(RIGHT_GROUP_GAP_PX, 0, 0, 0);
    grid->addWidget(heading, row++, label_column, 1, -1);
    const auto label = [&](const QString& text, const QString& name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("label_") + name);
        l->setContentsMargins(RIGHT_GROUP_GAP_PX, 0, 0, 0);
        grid->addWidget(l, row, label_column);
    };

    // Builds the row for a survivor's share. The member pointer is captured by value, so both
    // callbacks stay usable after this lambda is gone.
    const auto percent_row = [](const char* name, const char* caption, double Person::*member) {
        return EntryRow{
            name, caption,
            "Percent (0-100) of it that the spouse receives after this person's death; 0 for a "
            "single-life payment",
            [member](const Person& p) { return _plain_person_field("pension", p.*member); },
            [member](Person& p, const std::string& text) {
                // Parsing as "pension" refuses negative numbers but sets no upper limit, so the
                // limit of 100 follows separately, before anything is stored.
                const double value = _parse_person_field(text, "pension");
                if (value > 100.0) {
                    throw std::invalid_argument("Enter a percentage from 0 to 100.");
                }
                p.*member = value;
            }};
    };
    const EntryRow entry_rows[] = {
        {"death_age", "Age at Death",
         "The age in whose year the person dies; blank: lives through the horizon",
         [](const Person& p) { return p.death_age ? std::to_string(*p.death_age) : std::string(); },
         [](Person& p, const std::string& text) {
             // Blank is a valid answer here and clears the stored age. It must be tested first,
             // since parse_whole_in refuses a blank text.
             if (utilities::without_commas_trimmed(text).empty()) {
                 p.death_age.reset();
                 return;
             }
             // The lower limit is the person's age when the entry is committed: at 60, an entry of
             // 59 is refused and 60 is accepted.
             p.death_age = parse_whole_in(text, p.age, lifeTable::kOldestAgeAtDeath);
         }},
        percent_row("pension_survivor_pct", "Pension Survivor's Share (%)",
                    &Person::pension_survivor_pct),
        percent_row("annuity_survivor_pct", "Annuity Survivor's Share (%)",
                    &Person::annuity_survivor_pct),
    };
    QList<gui_utils::ValidatedField*> death_entries;
    for (const EntryRow& er : entry_rows) {
        label(QString::fromUtf8(er.label), QString::fromUtf8(er.name));
        int column = label_column + 1;
        for (const auto& [key, person] : persons_) {
            auto* entry = make_row_entry(this, person, key, er);
            grid->addWidget(entry, row, column++);
            vars_[key][er.name] = entry;
            if (std::string_view(er.name) == "death_age") {
                death_entries << entry;
            }
        }
        ++row;
        // Sex is a choice from a list and does not fit EntryRow, so its row is slipped in right
        // after Age at Death.
        if (std::string_view(er.name) == "death_age") {
            label(QStringLiteral("Sex (Life Table)"), QStringLiteral("sex"));
            int sex_column = label_column + 1;
            for (const auto& [key, person] : persons_) {
                auto* box = new QComboBox(this);
                box->addItems({QStringLiteral("Male"), QStringLiteral("Female")});
                box->setObjectName(QString::fromStdString(key + "_sex"));
                // An unset sex is displayed as a default by key but not stored; it stays unset
                // until the user picks the other item.
                const Sex shown = person->sex.value_or(key == "wife" ? Sex::female : Sex::male);
                box->setCurrentIndex(shown == Sex::female ? 1 : 0);
                new Tooltip(box,
                            QStringLiteral("Whose death rates the national life table draws this "
                                           "person's lifespan from"),
                            gui_utils::arial_font(11));
                Person* target = person;
                // Connected after the initial index is set, so that building the page does not
                // store the default.
                connect(box, &QComboBox::currentIndexChanged, this, [target](int index) {
                    target->sex = index == 1 ? Sex::female : Sex::male;
                });
                grid->addWidget(box, row, sex_column++);
            }
            ++row;
        }
    }
    auto* note =
        new gui_utils::FieldWarning([this] { return death_age_note(); }, death_entries, this);
    note->setObjectName(QStringLiteral("death_age_note"));
    note->setWordWrap(true);
    note->setContentsMargins(RIGHT_GROUP_GAP_PX, 0, 0, 0);
    grid->addWidget(note, row++, label_column, 1, -1);
    return row;
}

// Row 0 holds the description, row 1 the headings, and the fields start at row 2. Any mode other
// than "Advanced" is laid out as "Basic".
void PersonEditFrame::build_layout() {
    const bool advanced = mode_ == "Advanced";
    const bool with_wife = persons_.contains("wife");

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto* description = gui_utils::make_page_description(
        QStringLiteral(
            "Defines each person's age, income, and retirement timeline used in the simulation."),
        DESCRIPTION_WRAP_PX, this);
    // Across every column, the stretching one included, so that only the wrap length breaks it.
    grid->addWidget(description, 0, 0, 1, -1);

    add_headings(grid, this, 1, with_wife, QString());
    if (advanced) {
        add_headings(grid, this, 4, with_wife, QStringLiteral("_right"));
    }

    int left_row = 2;
    int right_row = 2;
    for (const PersonField& field : PERSON_FIELDS) {
        if (!advanced && !field.basic) {
            continue;
        }
        const bool right = advanced && field.right_group;
        const int column = right ? 3 : 0;
        // A reference to the group's own counter, so the increment at the end of the loop moves
        // only that side down.
        int& row = right ? right_row : left_row;
        const std::string name(field.name);

        auto* label = new QLabel(QString::fromUtf8(field.label), this);
        label->setObjectName(QStringLiteral("label_") + QString::fromStdString(name));
        if (right) {
            label->setContentsMargins(RIGHT_GROUP_GAP_PX, 0, 0, 0);
        }
        grid->addWidget(label, row, column);

        int entry_column = column + 1;
        QList<gui_utils::ValidatedField*> row_entries;
        // The columns follow the order of persons_, which therefore has to match the headings,
        // husband before wife.
        for (const auto& [key, person] : persons_) {
            auto* entry = new gui_utils::ValidatedField(
                [person, name] {
                    return _format_person_field(name, person_field_value(*person, name));
                },
                [this, key, name](const std::string& text) {
                    _validate_person_field_on_focusout(text, key, name);
                },
                this);
            entry->setText(QString::fromStdString(
                _plain_person_field(name, person_field_value(*person, name))));
            entry->setObjectName(QString::fromStdString(key + "_" + name));
            gui_utils::set_width_in_chars(entry, ENTRY_WIDTH_CHARS);
            new Tooltip(entry, QString::fromUtf8(field.tooltip), gui_utils::arial_font(11));
            grid->addWidget(entry, row, entry_column++);
            // Registered for entry() and for add_pia_rows, which looks up five of these by name.
            vars_[key][name] = entry;
            row_entries.push_back(entry);
        }
        if (is_benefit(name)) {
            add_benefit_warning(grid, row, name, field.label, row_entries);
        }
        ++row;
    }

    // Starts below the longer group. In "Advanced" mode the left ends at row 8 and the right at 9,
    // so both added blocks begin at 9; they end at 16 and 15, and the tick box goes to row 16.
    int next_row = std::max(left_row, right_row);
    if (advanced) {
        const int lifespan_end = add_lifespan_rows(grid, next_row);
        next_row = std::max(add_pia_rows(grid, next_row), lifespan_end);
    }

    _enable_second_person_box = new QCheckBox(QStringLiteral("Enable Second Person"), this);
    _enable_second_person_box->setObjectName(QStringLiteral("enable_second_person_box"));
    // Set before the signal is connected, so that building the page does not trigger the refresh
    // callback.
    _enable_second_person_box->setChecked(simulation_controls_.enable_second_person);
    connect(_enable_second_person_box, &QCheckBox::toggled, this,
            [this] { _on_enable_second_person_changed(); });
    grid->addWidget(_enable_second_person_box, next_row, 0, 1, -1);
    // Spare width goes to the warnings' column, which keeps the labels and entries together on the
    // left.
    grid->setColumnStretch(COLUMNS, 1);
}
