#pragma once

#include "dataClasses/person.h"
#include "gui/widgets/gui_utils.h"
#include "sim/config/applicationState.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QGridLayout;

// The "Income" page: each person's ages, earned income, retirement age, Social Security, pension,
// annuity, 401(k) contributions and their Roth share, edited straight into the live records, and
// the box that switches the household between one and two persons. "Basic" shows age, income,
// retirement age and Social Security (the fields a Basic run keeps); "Advanced" shows all thirteen
// fields in two groups side by side, and below them the second way to enter Social Security: per
// person, the benefit at full retirement age (monthly, today's dollars) and the claiming age in
// years and months, with the monthly benefit it pays beside and a warning for a claim before full
// retirement age while wages above the earnings-test limit are still paid.
class PersonEditFrame : public QWidget {
    Q_OBJECT
public:
    // "husband" always, "wife" only while the second person is enabled.
    using PersonMap = std::map<std::string, Person*>;

    // `refresh_callback` runs after the box has stored a new `enable_second_person`; the main
    // window then sets the filing status and rebuilds this page. The title is not displayed.
    PersonEditFrame(QWidget* parent, PersonMap persons, SimulationControls& simulation_controls,
                    std::function<void()> refresh_callback, const QString& title = QString(),
                    const std::string& mode = "Basic", int start_year = current_calendar_year());

    // The thirteen edited fields of a person, in page order: the left group, then the right one.
    static const std::vector<std::string>& field_names();

    // Commas are removed and blanks trimmed. Ages are integers from 0 to 120; money fields are
    // decimals without exponent that are not negative; the pension inflation adjustment may be
    // negative; the Roth share of 401(k) contributions is at most 100. A rejected text throws
    // std::invalid_argument.
    static double _parse_person_field(std::string_view text, std::string_view field_name);
    // Ages as integers; the other fields in the shortest decimal that reads back to the same
    // value, whole numbers with ".0" (50000.0).
    static std::string _format_person_field(std::string_view field_name, double value);
    // The field's value as the page first shows it: whole numbers without decimals (65000).
    static std::string _plain_person_field(std::string_view field_name, double value);

    // Parses the entry's text and stores it into the field of persons[person_key]; a rejected
    // text throws std::invalid_argument and changes nothing. The entry around it reverts the text
    // and rings the bell.
    void _validate_person_field_on_focusout(const std::string& proposed_text,
                                            const std::string& person_key,
                                            const std::string& field_name);
    // Stores the box's state into `enable_second_person`, then calls the refresh callback.
    void _on_enable_second_person_changed();

    const std::string& mode() const { return mode_; }
    // The entry of a person's field; absent when the page does not show it.
    gui_utils::ValidatedField* entry(const std::string& person_key,
                                     const std::string& field_name) const;
    QCheckBox* enable_second_person_box() const { return _enable_second_person_box; }

    // The field as stored in a record, ages included, as a double.
    static double person_field_value(const Person& person, std::string_view field_name);

    // The wages above which, in 2026, benefits claimed before full retirement age are withheld
    // in part (the earnings test, which the simulation leaves out).
    static constexpr double EARNINGS_TEST_LIMIT = 24'480.0;
    // What the person's benefit at full retirement age pays a month at the claiming age, in
    // today's dollars ("$1,400.00 a month", own and spouse's parts named when both are paid);
    // empty for a person who enters the yearly amount.
    QString monthly_benefit_text(const std::string& person_key) const;
    // Names each person who claims before full retirement age while earning wages above the
    // earnings-test limit; empty when nobody does.
    QString earnings_test_warning() const;

private:
    void build_layout();
    // The note beside a benefit's row that names who gets more than $1,000,000 a year.
    void add_benefit_warning(QGridLayout* grid, int row, const std::string& name, const char* label,
                             const QList<gui_utils::ValidatedField*>& entries);
    // The rows of the benefit at full retirement age from `row` on; returns the next free row.
    int add_pia_rows(QGridLayout* grid, int row);
    // The lifespan rows in the right group from `row` on: age at death, sex, and the survivor's
    // shares of the pension and annuity. Returns the next free row.
    int add_lifespan_rows(QGridLayout* grid, int row);
    // Says that entered ages at death count only under "Ages entered"; empty otherwise.
    QString death_age_note() const;
    // The other person of the household, null for a single person.
    const Person* other_of(const std::string& person_key) const;
    void refresh_pia_notes();

    PersonMap persons_;
    SimulationControls& simulation_controls_;
    std::function<void()> refresh_callback_;
    std::string mode_;
    int start_year_;
    // The notes that follow the benefit entries: the monthly benefits and the warning.
    QList<gui_utils::FieldWarning*> pia_notes_;
    // Per person key, per field name: the entry that edits it.
    std::map<std::string, std::map<std::string, gui_utils::ValidatedField*>> vars_;
    QCheckBox* _enable_second_person_box = nullptr;
};
