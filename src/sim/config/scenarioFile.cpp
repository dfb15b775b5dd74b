/*
 * Turns the application state into a JSON document of "DEFAULT_..." keys, expenses and plan
 * settings, and reads such a document back. Two tables of member pointers drive both directions,
 * so the writer and the reader build their keys from the same rows. Reading runs in two phases:
 * every member is parsed and checked into copies, and only then are the copies assigned to the
 * state, so a rejected document leaves it as it was. The horizon, path count, fund expense and
 * second-person switch have their own top-level members and are kept out of PLAN_SETTINGS; after
 * reading they are merged into the plan's copies before those replace the state's settings.
 */
#include "sim/config/scenarioFile.h"

#include "sim/engines/lifeTable.h"
#include "sim/engines/socialSecurity.h"
#include "sim/loop/run_sim_core.h"
#include "utils/io_utils.h"
#include "utils/resources.h"
#include "utils/utilities.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

// A file holds what the editors accept: ages from 0 to 120, amounts of 0 or more (the pension's
// inflation adjustment may be negative), expense years from 1900 to 3000; and a fund expense
// ratio of at most 100 %, beyond which a year's fees would take more than the holdings.
constexpr int MIN_AGE = 0;
constexpr int MAX_AGE = 120;
constexpr int MIN_EXPENSE_YEAR = 1900;
constexpr int MAX_EXPENSE_YEAR = 3000;

// The person members in file order: the key's part after "DEFAULT_HUSBAND_" or "DEFAULT_WIFE_",
// the field's name in messages and the field. Ages are int fields, amounts double fields.
struct PersonMember {
    std::string_view key_suffix;
    std::string_view field_name;
    // The alternative held decides the treatment: an int field is written as it is and read as an
    // age from 0 to 120, a double field goes through parse_money_strict both ways. An int member
    // that is not an age would therefore need a reader of its own.
    std::variant<int Person::*, double Person::*> field;
    // Looked at only on reading, and only for a double field that is not a percentage; read_person
    // tests `percentage` first.
    bool may_be_negative = false;
    // A percentage from 0 to 100.
    bool percentage = false;
    // Written only when not 0 (the Roth members), so that a plan without them saves as before.
    bool omitted_when_zero = false;
};

// The trailing flags are positional: may_be_negative, percentage, omitted_when_zero. Keep the
// array size equal to the number of rows, since a size too large still compiles and adds rows with
// an empty key and a null member pointer. AGE must be among these rows because read_person
// compares the age at death with the age read here.
const std::array<PersonMember, 15> person_members = {{
    {"AGE", "age", &Person::age},
    {"RETIRE", "retire_age", &Person::retire_age},
    {"INCOME", "income", &Person::income},
    {"SOC", "ss", &Person::ss},
    {"SOC_AGE", "ss_age", &Person::ss_age},
    {"PENSION", "pension", &Person::pension},
    {"PENSION_AGE", "pension_age", &Person::pension_age},
    {"PENSION_INFLATION_ADJ", "pension_inflation_adjustment_pct",
     &Person::pension_inflation_adjustment_pct, true},
    {"ANNUITY", "annuity", &Person::annuity},
    {"ANNUITY_AGE", "annuity_age", &Person::annuity_age},
    {"401K_CONTRIB", "annual_401k_contribution", &Person::annual_401k_contribution},
    {"401K_MATCH", "annual_employer_match", &Person::annual_employer_match},
    {"401K_ROTH_PCT", "roth_401k_pct", &Person::roth_401k_pct, false, true, true},
    {"PENSION_SURVIVOR_PCT", "pension_survivor_pct", &Person::pension_survivor_pct, false, true,
     true},
    {"ANNUITY_SURVIVOR_PCT", "annuity_survivor_pct", &Person::annuity_survivor_pct, false, true,
     true},
}};

// The holdings members in file order: the key's part between "DEFAULT_" and "_H" or "_W".
struct PortfolioMember {
    std::string_view key_part;
    std::string_view field_name;
    double Portfolio::*field;
    // Written only when not 0 (the Roth holdings), so that a plan without them saves as before.
    bool omitted_when_zero = false;
};

// Each row serves both portfolios, with the person's suffix completing the key. The size must
// match the rows here too, or a null member pointer would be followed.
const std::array<PortfolioMember, 10> portfolio_members = {{
    {"EQUITY_PRE", "equity_pre", &Portfolio::equity_pre},
    {"EQUITY_POST", "equity_post", &Portfolio::equity_post},
    {"BOND_PRE", "bond_pre", &Portfolio::bond_pre},
    {"BOND_POST", "bond_post", &Portfolio::bond_post},
    {"CASH_PRE", "cash_pre", &Portfolio::cash_pre},
    {"CASH_POST", "cash_post", &Portfolio::cash_post},
    {"REAL_ESTATE", "real_estate", &Portfolio::real_estate},
    {"EQUITY_ROTH", "equity_roth", &Portfolio::equity_roth, true},
    {"BOND_ROTH", "bond_roth", &Portfolio::bond_roth, true},
    {"CASH_ROTH", "cash_roth", &Portfolio::cash_roth, true},
}};

// One household member's keys: "HUSBAND" and "H" for the first, "WIFE" and "W" for the second.
struct Who {
    std::string_view person_key;
    std::string_view portfolio_suffix;
    std::string_view name; // "husband" or "wife", as in field names such as "husband.income"
};

constexpr Who husband_keys{"HUSBAND", "H", "husband"};
constexpr Who wife_keys{"WIFE", "W", "wife"};

// For the first person and the suffix "RETIRE" this gives "DEFAULT_HUSBAND_RETIRE".
std::string person_key(const Who& who, const PersonMember& member) {
    return "DEFAULT_" + std::string(who.person_key) + "_" + std::string(member.key_suffix);
}

// The benefit way of entering Social Security: written only for a person who uses it.
std::string ss_pia_key(const Who& who) {
    return "DEFAULT_" + std::string(who.person_key) + "_SS_PIA";
}

std::string ss_claim_months_key(const Who& who) {
    return "DEFAULT_" + std::string(who.person_key) + "_SS_CLAIM_MONTHS";
}

// The lifespan members: written only for a person with an age at death or a sex entered.
std::string death_age_key(const Who& who) {
    return "DEFAULT_" + std::string(who.person_key) + "_DEATH_AGE";
}

std::string sex_key(const Who& who) {
    return "DEFAULT_" + std::string(who.person_key) + "_SEX";
}

// The two words must stay the ones read_person compares with, or a saved file would be rejected on
// loading.
constexpr std::string_view sex_text(Sex sex) {
    return sex == Sex::female ? "female" : "male";
}

// The person comes last here, unlike in person_key: "EQUITY_PRE" for the second person gives
// "DEFAULT_EQUITY_PRE_W".
std::string portfolio_key(const Who& who, const PortfolioMember& member) {
    return "DEFAULT_" + std::string(member.key_part) + "_" + std::string(who.portfolio_suffix);
}

// Appends one person's keys to `out`, which keeps insertion order, so the order of the tables and
// of the blocks below is the order in the file. Amounts pass through parse_money_strict with a
// field name such as "husband.income", whereas the reader names the file's key in its messages.
void write_person(nlohmann::ordered_json& out, const Who& who, const Person& person,
                  const Portfolio& portfolio) {
    for (const PersonMember& member : person_members) {
        // get_if yields a pointer to the stored member pointer, hence the two stars in
        // `person.**age`. Testing for the int alternative first matters, because std::get for the
        // double one throws when the variant holds an int.
        if (const auto* age = std::get_if<int Person::*>(&member.field)) {
            out[person_key(who, member)] = person.**age;
        } else if (member.omitted_when_zero &&
                   person.*std::get<double Person::*>(member.field) == 0.0) {
            continue;
        } else {
            const std::string field_name =
                std::string(who.name) + "." + std::string(member.field_name);
            out[person_key(who, member)] = utilities::parse_money_strict(
                person.*std::get<double Person::*>(member.field), field_name);
        }
    }
    // Presence is what counts in these four tests, not the value: a benefit entered as 0 is still
    // written, while one never entered leaves no key.
    if (person.ss_pia) {
        out[ss_pia_key(who)] =
            utilities::parse_money_strict(*person.ss_pia, std::string(who.name) + ".ss_pia");
    }
    if (person.ss_claim_months) {
        out[ss_claim_months_key(who)] = *person.ss_claim_months;
    }
    if (person.death_age) {
        out[death_age_key(who)] = *person.death_age;
    }
    if (person.sex) {
        out[sex_key(who)] = sex_text(*person.sex);
    }
    for (const PortfolioMember& member : portfolio_members) {
        // The holdings not flagged are written even at 0.
        if (member.omitted_when_zero && portfolio.*member.field == 0.0) {
            continue;
        }
        const std::string field_name =
            std::string(who.name) + "_portfolio." + std::string(member.field_name);
        out[portfolio_key(who, member)] =
            utilities::parse_money_strict(portfolio.*member.field, field_name);
    }
}

// An absent value becomes an explicit null, so the key still appears in the entry. Both branches
// name the JSON type because the conditional operator needs a common type.
nlohmann::ordered_json optional_json(const std::optional<int>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Builds the one message form of the readers, e.g. "DEFAULT_HUSBAND_AGE: expected an age from 0 to
// 120, got ...". Being noreturn, it can end a function that must return a value, as in
// read_amount.
[[noreturn]] void reject(std::string_view member, std::string_view expected,
                         const nlohmann::json& value) {
    throw std::invalid_argument(std::string(member) + ": expected " + std::string(expected) +
                                ", got " + utilities::describe_json_value(value));
}

// A number, or a text that parse_money_strict reads ("65,000").
double read_amount(const nlohmann::json& value, const std::string& member) {
    // Covers integers and floating-point numbers alike. Booleans and null are neither numbers nor
    // strings and end in reject.
    if (value.is_number()) {
        return utilities::parse_money_strict(value.get<double>(), member);
    }
    if (value.is_string()) {
        return utilities::parse_money_strict(value.get<std::string>(), member);
    }
    reject(member, "a number", value);
}

double read_non_negative_amount(const nlohmann::json& value, const std::string& member) {
    const double amount = read_amount(value, member);
    if (amount < 0.0) {
        reject(member, "an amount of 0 or more", value);
    }
    return amount;
}

// A share of a balance in percent.
double read_percentage(const nlohmann::json& value, const std::string& member) {
    const double percent = read_amount(value, member);
    // The bounds are percent numbers, not fractions: 0.5 means half a percent, 100 is still
    // accepted and 100.5 is refused.
    if (percent < 0.0 || percent > 100.0) {
        reject(member, "a percentage from 0 to 100", value);
    }
    return percent;
}

// An age, a horizon or a count: a number or numeric text whose whole part lies within
// [lowest, highest]. The fraction is cut off, as the run request's conversion to an integer would.
int read_whole_part(const nlohmann::json& value, const std::string& member, int lowest, int highest,
                    std::string_view expected) {
    // Truncation comes before the range check, so 65.9 reads as 65 and 120.9 still passes as the
    // age 120, while 121 does not. The check in turn must come before the cast, as converting a
    // double beyond the int range is undefined.
    const double whole = std::trunc(read_amount(value, member));
    if (whole < static_cast<double>(lowest) || whole > static_cast<double>(highest)) {
        reject(member, expected, value);
    }
    return static_cast<int>(whole);
}

int read_age(const nlohmann::json& value, const std::string& member) {
    return read_whole_part(value, member, MIN_AGE, MAX_AGE, "an age from 0 to 120");
}

// A calendar year of an expense: a whole number from 1900 to 3000, or null.
std::optional<int> read_expense_year(const nlohmann::json& entry, const char* key,
                                     const std::string& member) {
    const auto found = entry.find(key);
    if (found == entry.end() || found->is_null()) {
        return std::nullopt;
    }
    constexpr std::string_view expected = "a whole year from 1900 to 3000 or null";
    // Stricter than the ages and counts: numeric text is refused and nothing is cut off. 2026 and
    // 2026.0 are accepted, 2026.5 and "2026" are not.
    if (!found->is_number()) {
        reject(member, expected, *found);
    }
    const double year = found->get<double>();
    if (!std::isfinite(year) || std::trunc(year) != year ||
        year < static_cast<double>(MIN_EXPENSE_YEAR) ||
        year > static_cast<double>(MAX_EXPENSE_YEAR)) {
        reject(member, expected, *found);
    }
    return static_cast<int>(year);
}

// Writes straight into `person` and `portfolio` and may throw halfway through, so callers pass
// copies. The table loop has to run before the age at death is read, because that check uses the
// person's age.
void read_person(const nlohmann::json& file, const Who& who, Person& person, Portfolio& portfolio) {
    for (const PersonMember& member : person_members) {
        const std::string key = person_key(who, member);
        const auto found = file.find(key);
        // A key that is not in the file leaves the field as the caller passed it in, which for
        // apply_scenario_json is the current state's value. The optional members further down are
        // cleared instead.
        if (found == file.end()) {
            continue;
        }
        if (const auto* age = std::get_if<int Person::*>(&member.field)) {
            person.** age = read_age(*found, key);
        } else {
            double& field = person.*std::get<double Person::*>(member.field);
            if (member.percentage) {
                field = read_percentage(*found, key);
            } else {
                field = member.may_be_negative ? read_amount(*found, key)
                                               : read_non_negative_amount(*found, key);
            }
        }
    }
    // Without these members (or with a null PIA) the yearly amount SOC is paid, as in files
    // written before they existed.
    const std::string pia_key = ss_pia_key(who);
    const auto pia = file.find(pia_key);
    // Assigned in every case, so a benefit held before the load does not survive a file without
    // one.
    person.ss_pia = pia == file.end() || pia->is_null()
                        ? std::nullopt
                        : std::optional<double>(read_non_negative_amount(*pia, pia_key));
    const std::string months_key = ss_claim_months_key(who);
    const auto months = file.find(months_key);
    // 744 and 840 months are 62 and 70 years. The limits come from the socialSecurity constants
    // but the message spells the numbers out, so both have to change together.
    person.ss_claim_months =
        months == file.end() || months->is_null()
            ? std::nullopt
            : std::optional<int>(read_whole_part(
                  *months, months_key, socialSecurity::EARLIEST_CLAIM_MONTHS,
                  socialSecurity::LATEST_CLAIM_MONTHS, "a claiming age in months from 744 to 840"));
    // 0, null or absent: no age at death, as in files written before it existed.
    const std::string death_key = death_age_key(who);
    const auto death = file.find(death_key);
    person.death_age.reset();
    if (death != file.end() && !death->is_null()) {
        // The fixed range is checked first, and the lower limit that depends on the person
        // follows. 0 has to pass here because it stands for "not entered".
        const int age = read_whole_part(*death, death_key, 0, lifeTable::kOldestAgeAtDeath,
                                        "an age at death from the current age to 119, or 0");
        // With a current age of 70, an age at death of 70 is accepted, 65 is refused and 0 leaves
        // the member empty. The age compared with is the file's, or the one already held when the
        // file gives none.
        if (age != 0 && age < person.age) {
            reject(death_key,
                   "an age at death from the current age (" + std::to_string(person.age) +
                       ") to 119, or 0",
                   *death);
        }
        if (age != 0) {
            person.death_age = age;
        }
    }
    const std::string sex_member = sex_key(who);
    const auto sex = file.find(sex_member);
    person.sex.reset();
    if (sex != file.end() && !sex->is_null()) {
        // is_string must be tested first, since get<std::string> on another type throws the JSON
        // library's own exception instead of std::invalid_argument. The match is exact, so "Male"
        // is refused.
        if (!sex->is_string() ||
            (sex->get<std::string>() != "male" && sex->get<std::string>() != "female")) {
            reject(sex_member, "\"male\" or \"female\"", *sex);
        }
        person.sex = sex->get<std::string>() == "female" ? Sex::female : Sex::male;
    }
    for (const PortfolioMember& member : portfolio_members) {
        const std::string key = portfolio_key(who, member);
        if (const auto found = file.find(key); found != file.end()) {
            portfolio.*member.field = read_non_negative_amount(*found, key);
        }
    }
}

// An absent switch means a household of one, whatever the state holds now.
bool read_second_person_switch(const nlohmann::json& file) {
    const auto found = file.find("DEFAULT_ENABLE_SECOND_PERSON");
    if (found == file.end()) {
        return false;
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    if (found->is_number()) {
        // Every number other than 0 counts as on. Text and null are refused below.
        return found->get<double>() != 0.0;
    }
    reject("DEFAULT_ENABLE_SECOND_PERSON", "0, 1 or a boolean", *found);
}

// Without an EXPENSES member the result is an empty list, and as the caller replaces the state's
// list with it, loading such a file removes the current expenses.
DynamicExpenses read_expenses(const nlohmann::json& file) {
    DynamicExpenses expenses;
    const auto found = file.find("EXPENSES");
    if (found == file.end()) {
        return expenses;
    }
    if (!found->is_array()) {
        reject("EXPENSES", "an array", *found);
    }
    std::size_t index = 0;
    for (const nlohmann::json& entry : *found) {
        // Positions count from 0 and include entries that are not added later, so the number in a
        // message matches the position in the file's array.
        const std::string member = "EXPENSES[" + std::to_string(index++) + "]";
        if (!entry.is_object()) {
            reject(member, "an object", entry);
        }
        const std::optional<int> start_year =
            read_expense_year(entry, "start_year", member + ".start_year");
        const std::optional<int> end_year =
            read_expense_year(entry, "end_year", member + ".end_year");
        // Compared only when both years are given. The same year twice is a valid expense of one
        // year, e.g. 2030 to 2030. An end year that has a value was found in the entry, so the
        // lookup in the message below succeeds.
        if (start_year && end_year && *end_year < *start_year) {
            reject(member + ".end_year", "a year not before the start year",
                   *entry.find("end_year"));
        }
        std::optional<double> cost;
        if (const auto c = entry.find("cost"); c != entry.end() && !c->is_null()) {
            cost = read_non_negative_amount(*c, member + ".cost");
        }
        std::string comment;
        if (const auto c = entry.find("comment"); c != entry.end()) {
            // Unlike the years and the cost, a null comment is refused; leaving the key out gives
            // an empty text.
            if (!c->is_string()) {
                reject(member + ".comment", "a string", *c);
            }
            comment = c->get<std::string>();
        }
        // An entry without a start year or a cost has had its other members checked by now, but is
        // not added.
        if (start_year && cost) {
            expenses.add_expense(*start_year, *cost, end_year, std::move(comment));
        }
    }
    return expenses;
}

// The settings members the file keeps elsewhere: the horizon, paths and fund expense have their
// own members, and the second-person switch is DEFAULT_ENABLE_SECOND_PERSON.
constexpr std::string_view settings_kept_elsewhere[] = {"years_to_simulate", "num_sims",
                                                        "fund_expense"};
// Both lists serve twice: plan_settings_json removes these keys on writing and read_plan_settings
// refuses them on reading. A key added here must also be written, read and merged under a member
// of its own, or its value is lost on saving.
constexpr std::string_view controls_kept_elsewhere[] = {"enable_second_person"};

// Takes the object by value, so the erasing works on its own copy. A key that is not there is
// passed over.
nlohmann::ordered_json without(nlohmann::ordered_json object,
                               std::span<const std::string_view> keys) {
    for (const std::string_view key : keys) {
        object.erase(std::string(key));
    }
    return object;
}

nlohmann::ordered_json plan_settings_json(const ApplicationState& state) {
    return {
        {"historical_market", state.historical_market},
        {"market", to_json(state.market)},
        {"simulation_settings",
         without(to_json(state.simulation_settings), settings_kept_elsewhere)},
        {"simulation_controls",
         without(to_json(state.simulation_controls), controls_kept_elsewhere)},
    };
}

// Reads the PLAN_SETTINGS member into copies of the state's settings; a member the file keeps
// elsewhere, an unknown key, a wrong type or a value no editor stores rejects the file.
struct PlanSettings {
    std::string historical_market;
    MarketAssumptions market;
    SimulationSettings settings;
    SimulationControls controls;
};

// Starts from the state's present values, so a file that names only some keys changes only those.
// Nothing is written to `state`; the caller assigns the returned copies once everything else has
// been read.
PlanSettings read_plan_settings(const ApplicationState& state, const nlohmann::json& member) {
    constexpr std::string_view name = "PLAN_SETTINGS";
    if (!member.is_object()) {
        reject(name, "an object", member);
    }
    PlanSettings plan{state.historical_market, state.market, state.simulation_settings,
                      state.simulation_controls};
    const auto kept_elsewhere = [&](const nlohmann::json& group,
                                    std::span<const std::string_view> keys,
                                    std::string_view group_name) {
        for (const std::string_view key : keys) {
            // A group that is not an object is let through here, since apply_json reports the
            // wrong type itself.
            if (group.is_object() && group.contains(std::string(key))) {
                throw std::invalid_argument(std::string(name) + ": " + std::string(group_name) +
                                            " key " + std::string(key) +
                                            " belongs in its own member of the file");
            }
        }
    };
    try {
        for (const auto& [key, value] : member.items()) {
            if (key == "historical_market") {
                const std::span<const std::string_view> datasets =
                    accepted_choices("historical_market");
                // The type test must come first, because reading another type as a string throws
                // an exception that the handler below does not catch.
                if (!value.is_string() || std::find(datasets.begin(), datasets.end(),
                                                    value.get<std::string>()) == datasets.end()) {
                    reject("historical_market", "the name of a market dataset", value);
                }
                plan.historical_market = value.get<std::string>();
            } else if (key == "market") {
                apply_json(plan.market, value);
            } else if (key == "simulation_settings") {
                // Must precede apply_json, which knows these keys and would take them.
                // apply_scenario_json later overwrites the values with the top-level ones, so a
                // different horizon given here would be dropped without a message.
                kept_elsewhere(value, settings_kept_elsewhere, key);
                apply_json(plan.settings, value);
            } else if (key == "simulation_controls") {
                kept_elsewhere(value, controls_kept_elsewhere, key);
                apply_json(plan.controls, value);
            } else {
                throw std::invalid_argument("unknown member " + key);
            }
        }
        // Checked after the loop, when all groups are in place. The checks cover the whole copies,
        // including values the file did not name and that came from the state.
        check_editor_limits(plan.market);
        check_editor_limits(plan.settings);
        check_editor_limits(plan.controls);
    } catch (const std::invalid_argument& e) {
        // Gives every message the member's name exactly once. Searching backwards from position 0
        // tests for a prefix: a message from kept_elsewhere already has it and is rethrown
        // unchanged, while "unknown member x" becomes "PLAN_SETTINGS: unknown member x".
        // Exceptions of other types pass through as they are.
        const std::string message = e.what();
        if (message.rfind(std::string(name) + ":", 0) == 0) {
            throw;
        }
        throw std::invalid_argument(std::string(name) + ": " + message);
    }
    return plan;
}

} // namespace

nlohmann::ordered_json build_scenario_json(const ApplicationState& state) {
    // Decides whether the second person is written at all. While the switch is off, her values
    // stay in the state but do not reach the file.
    const bool second_person = state.simulation_controls.enable_second_person;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    write_person(out, husband_keys, state.husband, state.husband_portfolio);
    out["DEFAULT_ENABLE_SECOND_PERSON"] = second_person ? 1 : 0;
    if (second_person) {
        write_person(out, wife_keys, state.wife, state.wife_portfolio);
    }
    out["DEFAULT_YEARS"] = state.simulation_settings.years_to_simulate;
    out["DEFAULT_SIMULATIONS"] = state.simulation_settings.num_sims;
    out["DEFAULT_FUND_EXPENSE"] =
        utilities::parse_money_strict(state.simulation_settings.fund_expense, "fund_expense");
    nlohmann::ordered_json expenses = nlohmann::ordered_json::array();
    std::size_t index = 0;
    // Incomplete entries are written too, with null for a missing year or cost.
    for (const ExpenseEntry& entry : state.expensesDict.expenses) {
        const std::string member = "EXPENSES[" + std::to_string(index++) + "].cost";
        expenses.push_back({
            {"start_year", optional_json(entry.start_year)},
            {"end_year", optional_json(entry.end_year)},
            {"cost",
             entry.cost ? nlohmann::ordered_json(utilities::parse_money_strict(*entry.cost, member))
                        : nlohmann::ordered_json(nullptr)},
            {"comment", entry.comment},
        });
    }
    out["EXPENSES"] = std::move(expenses);
    out["PLAN_SETTINGS"] = plan_settings_json(state);
    return out;
}

void apply_scenario_json(ApplicationState& state, const nlohmann::json& file) {
    if (!file.is_object()) {
        throw std::invalid_argument("The scenario file must hold a JSON object, got " +
                                    utilities::describe_json_value(file));
    }
    // Everything is read into copies first, so that a rejected member changes nothing.
    Person husband = state.husband;
    Portfolio husband_portfolio = state.husband_portfolio;
    read_person(file, husband_keys, husband, husband_portfolio);

    // Read before the second person, whose keys are looked at only when the switch is on. With it
    // off they are neither checked nor applied, and the state keeps the values it has.
    const bool second_person = read_second_person_switch(file);
    Person wife = state.wife;
    Portfolio wife_portfolio = state.wife_portfolio;
    if (second_person) {
        read_person(file, wife_keys, wife, wife_portfolio);
    }

    // Returns a copy, so nothing refers to the temporary fallback after the call. The fallbacks
    // 30, 500 and 0 go through the same checks as values from the file, and they apply instead of
    // the state's present values.
    const auto member_or = [&](const char* key, const nlohmann::json& fallback) {
        const auto found = file.find(key);
        return found == file.end() ? fallback : *found;
    };
    const std::string horizon_range =
        "a whole number from 1 to " + std::to_string(MAX_YEARS_TO_SIMULATE);
    const int years = read_whole_part(member_or("DEFAULT_YEARS", 30), "DEFAULT_YEARS", 1,
                                      MAX_YEARS_TO_SIMULATE, horizon_range);
    const int sims = read_whole_part(member_or("DEFAULT_SIMULATIONS", 500), "DEFAULT_SIMULATIONS",
                                     1, INT_MAX, "a whole number of 1 or more");
    const double fund_expense =
        read_percentage(member_or("DEFAULT_FUND_EXPENSE", 0.0), "DEFAULT_FUND_EXPENSE");
    DynamicExpenses expenses = read_expenses(file);
    std::optional<PlanSettings> plan;
    if (const auto found = file.find("PLAN_SETTINGS"); found != file.end()) {
        // Must run before the assignments below, as it copies the state's settings and may still
        // throw.
        plan = read_plan_settings(state, *found);
    }

    // From here on the values are assigned; every check that can reject the file lies above. A new
    // reader belongs above this line, or its failure would leave the state half changed.
    state.husband = husband;
    state.husband_portfolio = husband_portfolio;
    // A household of another size is taxed as the person page would tax it after the switch.
    if (second_person != state.simulation_controls.enable_second_person) {
        // Called only when the size of the household changes, because it also overrides the tax
        // filing status; a status chosen by the user stays otherwise. When the file has
        // PLAN_SETTINGS, the plan's controls replace this result below.
        set_second_person_enabled(state.simulation_controls, second_person);
    }
    state.wife = wife;
    state.wife_portfolio = wife_portfolio;
    state.simulation_settings.years_to_simulate = years;
    state.simulation_settings.num_sims = sims;
    state.simulation_settings.fund_expense = fund_expense;
    state.expensesDict.expenses = std::move(expenses.expenses);
    if (plan) {
        state.historical_market = std::move(plan->historical_market);
        state.market = plan->market;
        // The plan's copies still hold the horizon, path count and fund expense the state had
        // before the load. Without these lines, a state at 30 years loading DEFAULT_YEARS 40 would
        // fall back to 30 when the copy is assigned.
        plan->settings.years_to_simulate = years;
        plan->settings.num_sims = sims;
        plan->settings.fund_expense = fund_expense;
        state.simulation_settings = std::move(plan->settings);
        // Set directly and not through set_second_person_enabled, which would override the filing
        // status held in the plan's controls.
        plan->controls.enable_second_person = second_person;
        state.simulation_controls = std::move(plan->controls);
    }
}

// Asking for the folder also creates it, with any missing parents. An existing folder is no error,
// but one that cannot be created throws std::filesystem::filesystem_error.
std::filesystem::path get_default_pelmora_dir() {
    const std::filesystem::path folder = utilities::home_folder() / "Desktop" / "Pelmora Data";
    std::filesystem::create_directories(folder);
    return folder;
}

// Only builds the path; unlike the data folder, nothing is created here.
std::filesystem::path scenarioFile::_get_examples_directory() {
    return resources::resource_folder() / "exampleFiles";
}

// A document that cannot be read gives std::runtime_error with the path, a member with an
// unacceptable value std::invalid_argument naming it. Either way the state keeps its values.
void load_scenario_file(ApplicationState& state, const std::string& path) {
    const std::optional<nlohmann::ordered_json> file =
        io_utils::load_financial_data_from_json(path);
    if (!file) {
        throw std::runtime_error("Could not read a JSON document from " + path);
    }
    // The ordered document is converted to the plain JSON type for this call. Its key order is
    // lost, which does not matter because the readers look members up by name.
    apply_scenario_json(state, *file);
}

// The whole document is built before the save function is called, so an amount that fails its
// conversion throws before anything is written to the path.
void save_scenario_file(const ApplicationState& state, const std::string& path) {
    io_utils::save_financial_data_to_file(path, build_scenario_json(state));
}
