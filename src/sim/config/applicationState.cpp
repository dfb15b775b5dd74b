/*
 * Turns the market assumptions, settings and controls of a plan into JSON and back, checks their
 * values and builds the default state. A table of key, member pointer and least value describes
 * each of the three maps, and the same templates walk these tables to write, read and check.
 * Reading tests JSON types and unknown keys but not limits: check_editor_limits tests floors and
 * menu choices, and check_run_limits adds the bounds a run needs, so a caller that wants them must
 * call them after apply_json. Bad input is reported by exceptions that name the group and key.
 */
#include "sim/config/applicationState.h"

#include "sim/config/runLimits.h"
#include "sim/engines/lifeTable.h"
#include "sim/engines/taxTypes.h"
#include "sim/engines/withdrawalRules.h"
#include "utils/constants.h"
#include "utils/utilities.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace {

// One key of a state map, the member it names and the least value an editor stores in it (absent
// for a member that takes any number). Every map is read, written and checked through a table of
// these, so a key's name, type and floor are stated once.
template <class S>
struct KeyField {
    std::string_view key;
    // The alternative held decides how the key is read, written and checked. A further member type
    // needs an alternative here, a json_of overload and a ValueReader::read overload, or the
    // visits over the variant do not compile; without a branch in check_table_limits it would go
    // unchecked.
    std::variant<bool S::*, int S::*, double S::*, std::string S::*,
                 std::optional<std::string> S::*, AnnotationLines S::*>
        member;
    // Compared only for int and double members. The market means and inflation leave it out
    // because they may be negative, while the standard deviations have a floor of 0.
    std::optional<int> least = std::nullopt;
};

// clang-format off
const std::array<KeyField<MarketAssumptions>, 9> market_keys = {{
    {"eq_mean", &MarketAssumptions::eq_mean},
    {"bd_mean", &MarketAssumptions::bd_mean},
    {"cs_mean", &MarketAssumptions::cs_mean},
    {"re_mean", &MarketAssumptions::re_mean},
    {"eq_std", &MarketAssumptions::eq_std, 0},
    {"bd_std", &MarketAssumptions::bd_std, 0},
    {"cs_std", &MarketAssumptions::cs_std, 0},
    {"re_std", &MarketAssumptions::re_std, 0},
    {"inflation", &MarketAssumptions::inflation},
}};
// clang-format on

// The key rows of one group of settings.def, in its order.
#define PELMORA_STORED_SETTING(group, type, name, editor_default, least, unit)                     \
    PELMORA_IN_GROUP(group, settings, {#name, &SimulationSettings::name, least}, )
// Including settings.def turns its rows for this group into initializers, so a setting added there
// is stored and checked without a second list. The JSON key is the member's own name, which means
// that renaming a member changes the key under which its value is saved.
const auto settings_keys = std::to_array<KeyField<SimulationSettings>>({
#include "sim/config/settings.def"
});

// The same rows are read a second time, now keeping those of the controls group and pointing into
// SimulationControls.
#define PELMORA_STORED_SETTING(group, type, name, editor_default, least, unit)                     \
    PELMORA_IN_GROUP(group, controls, {#name, &SimulationControls::name, least}, )
const auto controls_keys = std::to_array<KeyField<SimulationControls>>({
#include "sim/config/settings.def"
});

// The choices of the editors' option menus and radio buttons, by member.
constexpr std::string_view PLOT_MODES[] = {"real", "raw"};
constexpr std::string_view SUBPLOT_MODES[] = {"fill", "monte_carlo", "sub_categories",
                                              "pre_post_tax"};
constexpr std::string_view PLOT_STYLES[] = {"fill", "line", "all_lines"};
constexpr std::string_view MONTE_CARLO_MODES[] = {"pathBasedAnnualSampling",
                                                  "rollingHistoricalWindows"};
constexpr std::string_view WINDOW_MODES[] = {"rolling_overlapping_all"};
// set_second_person_enabled assigns these two texts by hand, so a change here has to be made there
// too.
constexpr std::string_view FILING_STATUSES[] = {"Single", "Married filing jointly"};
constexpr std::string_view US_STATE_CODES[] = {
    "",   "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID",
    "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};
constexpr std::string_view OUTPUT_CSV[] = {"Output", "None"};
constexpr std::string_view TIMINGS[] = {"None", "Early downturn", "Mid-retirement downturn",
                                        "Late downturn", "Custom"};
constexpr std::string_view LENGTHS[] = {"Short", "Medium", "Long"};
constexpr std::string_view DEPTHS[] = {"Mild", "Moderate", "Severe"};
constexpr std::string_view CONVERSION_MODES[] = {"Off", "Fixed amount each year",
                                                 "Fill the bracket"};
constexpr std::string_view USE_MODES[] = {"expenses", "retirement"};
// reset_to_default_settings stores "25_year_data" by name, so that entry must remain in the list.
constexpr std::string_view MARKET_DATASETS[] = {"25_year_data", "50_year_data", "100_year_data",
                                                "depression", "irrational_exuberance"};
constexpr std::string_view REBALANCE_RULES[] = {
    "maintain-current-allocation", "dont-rebalance", "30-30-40", "50-30-20", "70-20-10", "custom"};

// The span does not own its texts; the arrays it views must live as long as the program, as the
// constants above do.
struct MemberChoices {
    std::string_view key;
    std::span<const std::string_view> values;
};

// The json_of overloads cover the member types of KeyField, so table_to_json can call one name for
// any of them. The bool overload keeps a flag as true or false instead of letting it become a
// number.
nlohmann::ordered_json json_of(bool value) {
    return value;
}
nlohmann::ordered_json json_of(int value) {
    return value;
}
nlohmann::ordered_json json_of(double value) {
    return value;
}
nlohmann::ordered_json json_of(const std::string& value) {
    return value;
}
// Absent becomes null. In table_to_json an absent member is skipped before this call, so null
// shows up in the text and color of annotation spans.
nlohmann::ordered_json json_of(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
// Writes a list of lines, each a list of spans, in the shape ValueReader reads back. One line with
// one uncolored span "a" gives [[{"text":"a","color":null}]].
nlohmann::ordered_json json_of(const AnnotationLines& lines) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const AnnotationLine& line : lines) {
        nlohmann::ordered_json spans = nlohmann::ordered_json::array();
        for (const AnnotationSpan& span : line) {
            spans.push_back({{"text", json_of(span.text)}, {"color", json_of(span.color)}});
        }
        out.push_back(std::move(spans));
    }
    return out;
}

// Writes the keys in table order, which ordered_json preserves, so the same record gives the same
// text each time.
template <class S, std::size_t N>
nlohmann::ordered_json table_to_json(const S& record, const std::array<KeyField<S>, N>& table) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const KeyField<S>& field : table) {
        std::visit(
            [&](auto member) {
                const auto& value = record.*member;
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>,
                                             std::optional<std::string>>) {
                    // An absent text is left out, not written as null. The difference matters on
                    // reading: a missing key leaves the member as it was, while null clears it.
                    if (!value) {
                        return;
                    }
                }
                out[std::string(field.key)] = json_of(value);
            },
            field.member);
    }
    return out;
}

// Reads one value of the type of its member; `fail` reports the type expected.
class ValueReader {
public:
    // Keeps views and a reference, not copies, so the reader must not outlive the JSON value it
    // was made for. apply_table_json creates one for each key and uses it at once.
    ValueReader(std::string_view group, std::string_view key, const nlohmann::json& value)
        : group_(group)
        , key_(key)
        , value_(value) {}

    void read(bool& out) const {
        if (!value_.is_boolean()) {
            fail("true or false");
        }
        out = value_.get<bool>();
    }
    void read(int& out) const {
        if (!value_.is_number()) {
            fail("a whole number");
        }
        const double number = value_.get<double>();
        // A number written with a decimal point is accepted if it has no fraction: 30.0 reads as
        // 30, 30.5 is refused. Infinity and NaN are refused here too.
        if (value_.is_number_float() && (!std::isfinite(number) || std::trunc(number) != number)) {
            fail("a whole number");
        }
        // Tested before any conversion, because casting a double outside the int range is
        // undefined and a larger JSON integer would be cut down. A value such as 3000000000 is
        // refused instead of changed.
        if (number < static_cast<double>(INT_MIN) || number > static_cast<double>(INT_MAX)) {
            fail("a whole number within the integer range");
        }
        out = value_.is_number_float() ? static_cast<int>(number) : value_.get<int>();
    }
    void read(double& out) const {
        // Integers are welcome here, so 4 reads as 4.0; what is refused is a value that is not a
        // number or not finite, which would spread through later arithmetic.
        if (!value_.is_number() || !std::isfinite(value_.get<double>())) {
            fail("a finite number");
        }
        out = value_.get<double>();
    }
    void read(std::string& out) const {
        if (!value_.is_string()) {
            fail("a string");
        }
        out = value_.get<std::string>();
    }
    void read(std::optional<std::string>& out) const {
        // Null is a value in its own right for such a member: it clears the text that was there.
        if (value_.is_null()) {
            out.reset();
            return;
        }
        if (!value_.is_string()) {
            fail("a string or null");
        }
        out = value_.get<std::string>();
    }
    void read(AnnotationLines& out) const {
        constexpr const char* expected =
            "a list of lines, each a list of {\"text\", \"color\"} objects";
        if (!value_.is_array()) {
            fail(expected);
        }
        // Collected in a local list and moved out at the end, so a malformed span deep in the
        // value leaves the target untouched.
        AnnotationLines lines;
        for (const nlohmann::json& line : value_) {
            if (!line.is_array()) {
                fail(expected);
            }
            AnnotationLine spans;
            for (const nlohmann::json& span : line) {
                if (!span.is_object()) {
                    fail(expected);
                }
                AnnotationSpan parsed;
                for (const auto& [name, member] : span.items()) {
                    // The names "text" and "color" may come in any order, and either may be
                    // missing or null, which leaves that part absent. Another name gives a null
                    // target and is refused.
                    std::optional<std::string>* target = name == "text"    ? &parsed.text
                                                         : name == "color" ? &parsed.color
                                                                           : nullptr;
                    if (target == nullptr || !(member.is_null() || member.is_string())) {
                        fail(expected);
                    }
                    if (member.is_string()) {
                        *target = member.get<std::string>();
                    }
                }
                spans.push_back(std::move(parsed));
            }
            lines.push_back(std::move(spans));
        }
        out = std::move(lines);
    }

private:
    // Marked noreturn because the read methods go on to convert the value right after the check;
    // control must not come back from here.
    [[noreturn]] void fail(std::string_view expected) const {
        throw std::invalid_argument(std::string(group_) + " key " + std::string(key_) +
                                    ": expected " + std::string(expected) + ", got " +
                                    utilities::describe_json_value(value_));
    }

    std::string_view group_;
    std::string_view key_;
    const nlohmann::json& value_;
};

// Applies a partial map: keys that are not given leave their members alone. It checks types, not
// limits, so a value below its floor gets through and is found by check_editor_limits.
template <class S, std::size_t N>
void apply_table_json(S& record, const nlohmann::json& values,
                      const std::array<KeyField<S>, N>& table, std::string_view group) {
    if (!values.is_object()) {
        throw std::invalid_argument(std::string(group) + " must be a JSON object, got " +
                                    utilities::describe_json_value(values));
    }
    // The changes go into a copy that replaces the record after the last key has been read. If the
    // third of five keys is bad, the first two are not applied either.
    S changed = record;
    for (const auto& [key, value] : values.items()) {
        const KeyField<S>* field = nullptr;
        for (const KeyField<S>& candidate : table) {
            if (candidate.key == key) {
                field = &candidate;
                break;
            }
        }
        // An unknown key is an error, so a misspelled name is reported instead of being silently
        // dropped.
        if (field == nullptr) {
            throw std::invalid_argument("Unknown " + std::string(group) + " key: " + key);
        }
        const ValueReader reader(group, field->key, value);
        std::visit([&](auto member) { reader.read(changed.*member); }, field->member);
    }
    record = std::move(changed);
}

[[noreturn]] void refuse(std::string_view group, std::string_view key, const std::string& value,
                         const std::string& expected) {
    throw std::invalid_argument(std::string(group) + " key " + std::string(key) + ": " + value +
                                " is not accepted; expected " + expected);
}

void check_text(std::string_view group, std::string_view key, const std::string& value) {
    const std::span<const std::string_view> choices = accepted_choices(key);
    // An empty list means that the key is free text, and anything passes. Otherwise the value must
    // match one of the choices exactly, including upper and lower case.
    if (choices.empty() || std::find(choices.begin(), choices.end(), value) != choices.end()) {
        return;
    }
    std::string expected = "one of ";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) {
            expected += ", ";
        }
        // Dumped as JSON so that the choices appear in quotes, as they would be typed in a file.
        expected += nlohmann::json(choices[i]).dump();
    }
    refuse(group, key, nlohmann::json(value).dump(), expected);
}

// Without a floor any number passes. With a floor of 0, a whole -1 is reported as "-1 is not
// accepted; expected a whole number of 0 or more". The flag `whole` changes the wording and
// format, not the comparison.
void check_number(std::string_view group, std::string_view key, double value, bool whole,
                  std::optional<int> least) {
    if (!least || value >= *least) {
        return;
    }
    refuse(group, key,
           whole ? std::to_string(static_cast<long long>(value)) : nlohmann::json(value).dump(),
           std::string(whole ? "a whole number" : "a number") + " of " + std::to_string(*least) +
               " or more");
}

// A rate in percent that a run takes only above `least` percent.
void check_above(std::string_view group, std::string_view key, double value, int least) {
    // Written as a negated comparison so that NaN is refused as well; a value equal to the limit
    // is refused too.
    if (!(value > least)) {
        refuse(group, key, nlohmann::json(value).dump(), "a number above " + std::to_string(least));
    }
}

// Stops at the first bad value in table order, so one call reports one problem. Flags and
// annotation lines match no branch and have nothing to check, and an absent optional text is
// accepted.
template <class S, std::size_t N>
void check_table_limits(const S& record, const std::array<KeyField<S>, N>& table,
                        std::string_view group) {
    for (const KeyField<S>& field : table) {
        std::visit(
            [&](auto member) {
                using T = std::decay_t<decltype(record.*member)>;
                const T& value = record.*member;
                if constexpr (std::is_same_v<T, std::string>) {
                    check_text(group, field.key, value);
                } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                    if (value) {
                        check_text(group, field.key, *value);
                    }
                } else if constexpr (std::is_same_v<T, int>) {
                    check_number(group, field.key, value, true, field.least);
                } else if constexpr (std::is_same_v<T, double>) {
                    check_number(group, field.key, value, false, field.least);
                }
            },
            field.member);
    }
}

} // namespace

int current_calendar_year() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // localtime_r fills this caller's own struct, where plain localtime would share one between
    // threads. The field tm_year counts from 1900, so 126 stands for 2026.
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Only puts the path together; the folder is not created here.
std::string default_csv_output_dir() {
    return (utilities::home_folder() / "Desktop" / "Pelmora").string();
}

// All of the market keys must be present as finite numbers, or the call throws; a dataset that is
// not an object is treated as one in which the first key is missing. The result is a local value,
// so a failure leaves no half-filled assumptions behind.
MarketAssumptions market_assumptions_from_dataset(const nlohmann::ordered_json& dataset) {
    MarketAssumptions market;
    for (const KeyField<MarketAssumptions>& field : market_keys) {
        const std::string key(field.key);
        const auto found = dataset.is_object() ? dataset.find(key) : dataset.end();
        if (found == dataset.end() || !found->is_number() || !std::isfinite(found->get<double>())) {
            throw std::out_of_range("Market dataset has no numeric " + key);
        }
        // market_keys holds only double members, which this std::get relies on; a row of another
        // type would make it throw std::bad_variant_access.
        market.*std::get<double MarketAssumptions::*>(field.member) = found->get<double>();
    }
    return market;
}

// Members not named in the initializer keep the defaults of their own type. A dataset that lacks a
// market key makes the whole call throw.
ApplicationState default_application_state(const nlohmann::ordered_json& market_dataset) {
    using namespace constants;
    ApplicationState state{
        .husband = Person(DEFAULT_HUSBAND_AGE, DEFAULT_HUSBAND_RETIRE, DEFAULT_HUSBAND_INCOME,
                          DEFAULT_HUSBAND_SOC, DEFAULT_HUSBAND_SOC_AGE, DEFAULT_HUSBAND_PENSION,
                          DEFAULT_HUSBAND_PENSION_AGE, DEFAULT_HUSBAND_ANNUITY,
                          DEFAULT_HUSBAND_ANNUITY_AGE, DEFAULT_HUSBAND_401K_CONTRIB,
                          DEFAULT_HUSBAND_401K_MATCH, 0.0),
        .wife = Person(DEFAULT_WIFE_AGE, DEFAULT_WIFE_RETIRE, DEFAULT_WIFE_INCOME, DEFAULT_WIFE_SOC,
                       DEFAULT_WIFE_SOC_AGE, DEFAULT_WIFE_PENSION, DEFAULT_WIFE_PENSION_AGE,
                       DEFAULT_WIFE_ANNUITY, DEFAULT_WIFE_ANNUITY_AGE, DEFAULT_WIFE_401K_CONTRIB,
                       DEFAULT_WIFE_401K_MATCH, 0.0),
        .husband_portfolio = {DEFAULT_EQUITY_PRE_H, DEFAULT_EQUITY_POST_H, DEFAULT_BOND_PRE_H,
                              DEFAULT_BOND_POST_H, DEFAULT_CASH_PRE_H, DEFAULT_CASH_POST_H,
                              DEFAULT_REAL_ESTATE_H},
        .wife_portfolio = {DEFAULT_EQUITY_PRE_W, DEFAULT_EQUITY_POST_W, DEFAULT_BOND_PRE_W,
                           DEFAULT_BOND_POST_W, DEFAULT_CASH_PRE_W, DEFAULT_CASH_POST_W,
                           DEFAULT_REAL_ESTATE_W},
        .market = market_assumptions_from_dataset(market_dataset),
    };
    // The years of these two sample expenses are fixed and do not follow current_calendar_year.
    state.expensesDict.add_expense(2026, 75000.0, std::nullopt, "Initial yearly expense");
    state.expensesDict.add_expense(2026, 5000.0, 2030, "Car or something");
    return state;
}

void reset_to_default_settings(ApplicationState& state,
                               const nlohmann::ordered_json& market_dataset) {
    // Done first because it is the step that can reject its input; if it throws, the state has not
    // been changed. The people, portfolios and expenses are not reset. The dataset name stored
    // next is fixed, so the numbers passed in should be those of that dataset.
    state.market = market_assumptions_from_dataset(market_dataset);
    state.historical_market = "25_year_data";
    state.simulation_settings = SimulationSettings{};
    state.simulation_controls = SimulationControls{};
}

nlohmann::ordered_json to_json(const MarketAssumptions& market) {
    return table_to_json(market, market_keys);
}
nlohmann::ordered_json to_json(const SimulationSettings& settings) {
    return table_to_json(settings, settings_keys);
}
nlohmann::ordered_json to_json(const SimulationControls& controls) {
    return table_to_json(controls, controls_keys);
}

// The group name given here is what error messages start with, and check_editor_limits uses the
// same three names, so both kinds of message point to the same map.
void apply_json(MarketAssumptions& market, const nlohmann::json& values) {
    apply_table_json(market, values, market_keys, "market");
}
void apply_json(SimulationSettings& settings, const nlohmann::json& values) {
    apply_table_json(settings, values, settings_keys, "simulation_settings");
}
void apply_json(SimulationControls& controls, const nlohmann::json& values) {
    apply_table_json(controls, values, controls_keys, "simulation_controls");
}

// Changes the flag and the filing status together so that they agree. Setting either member
// directly, or through apply_json, does not adjust the other.
void set_second_person_enabled(SimulationControls& controls, bool enabled) {
    controls.enable_second_person = enabled;
    controls.tax_filing_status = enabled ? "Married filing jointly" : "Single";
}

std::span<const std::string_view> accepted_choices(std::string_view key) {
    // Built on the first call: the editors' menus read it while the program's statics are set
    // up, and the withdrawal modes' texts come from another unit.
    static const auto member_choices = std::to_array<MemberChoices>({
        {"historical_market", MARKET_DATASETS},
        {"plot_mode", PLOT_MODES},
        {"subplot_mode", SUBPLOT_MODES},
        {"monte_carlo_plot_style", PLOT_STYLES},
        {"monte_carlo_mode", MONTE_CARLO_MODES},
        {"historical_window_mode", WINDOW_MODES},
        {"tax_filing_status", FILING_STATUSES},
        {"state_of_residence", US_STATE_CODES},
        {"ss_taxation", taxEngine::SS_TAXATION_CHOICES},
        {"output_csv", OUTPUT_CSV},
        {"retirement_withdraw_mode", withdrawal_mode_texts()},
        {"sequence_risk_timing", TIMINGS},
        {"sequence_risk_length", LENGTHS},
        {"sequence_risk_depth", DEPTHS},
        {"use_mode", USE_MODES},
        {"rebalance", REBALANCE_RULES},
        {"roth_conversion_mode", CONVERSION_MODES},
        {"lifespans", lifeTable::LIFESPANS_CHOICES},
    });
    // The lookup goes by key alone, without the group, so a key has one list of choices wherever
    // it occurs. A key that is not listed yields an empty span, which check_text reads as no
    // restriction.
    const auto* found = std::find_if(member_choices.begin(), member_choices.end(),
                                     [&](const MemberChoices& c) { return c.key == key; });
    return found == member_choices.end() ? std::span<const std::string_view>{} : found->values;
}

std::optional<int> least_stored_value(std::string_view key) {
    // The keys of the three maps differ.
    std::optional<int> least;
    // A generic lambda, because the three tables have different types and sizes and cannot share
    // one loop. An empty result covers two cases: the key is unknown, or it has no floor.
    const auto look_up = [&](const auto& table) {
        for (const auto& field : table) {
            if (field.key == key) {
                least = field.least;
            }
        }
    };
    look_up(market_keys);
    look_up(settings_keys);
    look_up(controls_keys);
    return least;
}

// These overloads cover what an editor could store; the limits of check_run_limits are separate
// and are not tested here.
void check_editor_limits(const MarketAssumptions& market) {
    check_table_limits(market, market_keys, "market");
}
void check_editor_limits(const SimulationSettings& settings) {
    check_table_limits(settings, settings_keys, "simulation_settings");
}
void check_editor_limits(const SimulationControls& controls) {
    check_table_limits(controls, controls_keys, "simulation_controls");
}

void check_run_limits(const MarketAssumptions& market) {
    // LOWEST_RATE is a fraction while the setting is in percent, hence the factor of 100.
    // Inflation must lie strictly above the result.
    check_above("market", "inflation", market.inflation, static_cast<int>(100.0 * LOWEST_RATE));
}

void check_run_limits(const SimulationSettings& settings) {
    constexpr std::string_view group = "simulation_settings";
    const int years = settings.years_to_simulate;
    // Only the upper end is tested here; a horizon of zero or less passes this function, which is
    // why the next test asks for years > 0 before it subtracts.
    if (years > MAX_YEARS_TO_SIMULATE) {
        refuse(group, "years_to_simulate", std::to_string(years),
               "a whole number of at most " + std::to_string(MAX_YEARS_TO_SIMULATE));
    }
    // Every calendar year of the horizon must be countable.
    if (years > 0 && settings.start_year > INT_MAX - years) {
        // The test subtracts because start_year + years could itself overflow. For 30 years the
        // latest start accepted is 2147483647 - 30 = 2147483617.
        refuse(group, "start_year", std::to_string(settings.start_year),
               "a whole number of at most " + std::to_string(INT_MAX - years) + " for " +
                   std::to_string(years) + " simulated years");
    }
    constexpr double most_fund_expense = 100.0 * MAX_FUND_EXPENSE;
    // The limit applies only while fund expenses are switched on, so a large stored value does no
    // harm when they are off. The negated comparison also refuses NaN.
    if (settings.use_fund_expenses && !(settings.fund_expense <= most_fund_expense)) {
        refuse(group, "fund_expense", nlohmann::json(settings.fund_expense).dump(),
               "a number of at most " + std::to_string(static_cast<int>(most_fund_expense)) +
                   " while use_fund_expenses is on");
    }
}

void check_run_limits(const SimulationControls& controls) {
    constexpr int least = static_cast<int>(100.0 * LOWEST_RATE);
    // Both real returns are percentages and must lie strictly above the same lowest rate that
    // bounds inflation.
    check_above("simulation_controls", "vpw_stock_real_return_pct",
                controls.vpw_stock_real_return_pct, least);
    check_above("simulation_controls", "vpw_bond_real_return_pct",
                controls.vpw_bond_real_return_pct, least);
    // The federal brackets a conversion can fill.
    const int bracket = controls.roth_conversion_bracket_pct;
    // Tested whatever the conversion mode is, so the stored bracket must be one of the three even
    // when conversions are off.
    if (bracket != 12 && bracket != 22 && bracket != 24) {
        refuse("simulation_controls", "roth_conversion_bracket_pct", std::to_string(bracket),
               "12, 22 or 24");
    }
}
