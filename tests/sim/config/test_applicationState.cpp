/*
 * These tests pin the default application state, the JSON form of its settings, controls and
 * market groups, and the two layers of limits placed on their values. Values enter a group through
 * apply_json, which checks keys and types; check_editor_limits then judges the stored values, and
 * check_run_limits judges whether a simulation can start from them. Refusals are exceptions whose
 * full text is compared, so rewording a message means changing the table here too. The market
 * dataset reader throws std::out_of_range, the other refusals std::invalid_argument. Tests share
 * no objects, and the table-driven ones start every case from fresh values so that no case affects
 * the next.
 */
#include "sim/config/applicationState.h"
#include "sim/loop/run_sim_core.h"
#include "sim/runs/runRequest.h"
#include "support/applicationStateFixtures.h"
#include "utils/constants.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The keys come back in the order the object holds them. That order is meaningful only because the
// parameter is an ordered_json, which keeps insertion order; a plain nlohmann::json sorts its keys
// by name, and an order test built on it would pass whatever order the writer used.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// The figures are written out as literals, so a change to a default or to the test dataset has to
// be repeated here on purpose. The comparisons of doubles are exact, which is fine because the
// values are expected to arrive without any arithmetic.
TEST(DefaultApplicationState, HoldsTheDefaultHouseholdAndTheDatasetsAssumptions) {
    const ApplicationState state = test_application_state();

    EXPECT_EQ(state.husband.age, 55);
    EXPECT_EQ(state.husband.retire_age, 65);
    EXPECT_EQ(state.husband.income, 65000.0);
    EXPECT_EQ(state.husband.pension, 15000.0);
    EXPECT_EQ(state.husband.annual_401k_contribution, 3000.0);
    EXPECT_EQ(state.husband.annual_employer_match, 2000.0);
    EXPECT_EQ(state.husband.pension_inflation_adjustment_pct, 0.0);
    EXPECT_EQ(state.wife.income, 50000.0);
    EXPECT_EQ(state.wife.ss, 17000.0);
    EXPECT_EQ(state.wife.annuity, 15000.0);
    EXPECT_EQ(state.wife.pension_inflation_adjustment_pct, 0.0);
    // Unset is a state of its own here, distinct from an age of 0, so the test asks has_value()
    // and does not compare a number.
    EXPECT_FALSE(state.husband._ss_start_age.has_value());
    EXPECT_EQ(state.husband_portfolio.equity_pre, 50000.0);
    EXPECT_EQ(state.husband_portfolio.bond_pre, 25000.0);
    EXPECT_EQ(state.husband_portfolio.cash_pre, 25000.0);
    EXPECT_EQ(state.husband_portfolio.cash_post, 2000.0);
    EXPECT_EQ(state.husband_portfolio.real_estate, 50000.0);
    // The wife's portfolio is not a copy of the husband's: equity_pre is 0 against his 50000,
    // while cash_post and real_estate are the same. Checking both sides catches one person's
    // defaults being used for the other.
    EXPECT_EQ(state.wife_portfolio.equity_pre, 0.0);
    EXPECT_EQ(state.wife_portfolio.cash_post, 2000.0);
    EXPECT_EQ(state.wife_portfolio.real_estate, 50000.0);

    // The nine numbers are matched to members by position. Reordering the members of
    // MarketAssumptions would still compile, as they are all numbers, but would silently change
    // what this line expects.
    const MarketAssumptions expected_market{7.98, 3.93, 2.0, 2.0, 22.0, 6.0, 0.2, 0.2, 2.8};
    EXPECT_EQ(state.market, expected_market);
    EXPECT_EQ(state.historical_market, "25_year_data");
    EXPECT_EQ(state.mode, "Basic");
    EXPECT_FALSE(state.legal_accepted);

    // Comparing whole vectors checks the number of entries and their order as well as their
    // contents. The second field is optional: the first entry leaves it unset and the second one
    // sets it to 2030.
    const std::vector<ExpenseEntry> expected_expenses = {
        {2026, std::nullopt, 75000.0, "Initial yearly expense"},
        {2026, 2030, 5000.0, "Car or something"},
    };
    EXPECT_EQ(state.expensesDict.get_expenses(), expected_expenses);
}

TEST(DefaultApplicationState, SettingsAndControlsStartAtTheirDefaults) {
    // The temporary home has to exist before the state is built, because the default
    // csv_output_dir expected below lies under its folder. Built the other way round, the state
    // would take its path from the real home and the comparison would fail.
    const ScopedTemporaryHome home("state-defaults");
    const ApplicationState state = test_application_state();

    // The start year is worked out when the test runs, so the expectation doesn't go stale with
    // the calendar. The custom shares add up to 100: 0 stock, 0 bonds and 100 cash.
    const nlohmann::ordered_json expected_settings = {
        {"start_year", current_calendar_year()},
        {"years_to_simulate", 30},
        {"num_sims", 1000},
        {"fund_expense", 0.5},
        {"use_fund_expenses", true},
        {"rebalance", "maintain-current-allocation"},
        {"custom_stock", 0.0},
        {"custom_bonds", 0.0},
        {"custom_cash", 100.0},
    };
    // Equality of two ordered_json objects depends on member order too, so this line fixes the
    // order in which settings are written along with their values. Whole numbers and fractions of
    // equal value compare equal, so it doesn't tell 30 from 30.0.
    EXPECT_EQ(to_json(state.simulation_settings), expected_settings);

    const SimulationControls& controls = state.simulation_controls;
    EXPECT_TRUE(controls.enable_second_person);
    EXPECT_EQ(controls.monte_carlo_mode, "rollingHistoricalWindows");
    EXPECT_EQ(controls.tax_filing_status, "Married filing jointly");
    EXPECT_TRUE(controls.calculate_state_taxes);
    EXPECT_EQ(controls.state_of_residence, "NM");
    EXPECT_TRUE(controls.rebalance_every_year);
    EXPECT_EQ(controls.retirement_withdraw_mode, "Percentage + Inflation");
    EXPECT_EQ(controls.retirement_withdraw_pct, 4.0);
    EXPECT_EQ(controls.csv_output_dir, (home.folder() / "Desktop" / "Pelmora").string());
    EXPECT_TRUE(controls.user_annotation_strings.empty());
    EXPECT_FALSE(controls.use_mode.has_value());
}

// Members are looked up in a fixed order and the first bad one is reported. The empty array shows
// where that order starts: it has no members at all, yet the message names eq_mean.
TEST(MarketAssumptionsFromDataset, NamesTheFirstMissingOrNonNumericMember) {
    struct Case {
        const char* name;
        nlohmann::ordered_json dataset;
        const char* message;
    };
    // Both damaged datasets start as complete copies and get a single defect, so the member named
    // in the message can only be the one that was changed.
    nlohmann::ordered_json without_inflation = test_market_dataset();
    without_inflation.erase("inflation");
    nlohmann::ordered_json text_deviation = test_market_dataset();
    // The text looks like a number but is still a JSON string. It must be refused, not converted.
    text_deviation["bd_std"] = "6.0";
    const Case cases[] = {
        {"missing member", without_inflation, "Market dataset has no numeric inflation"},
        {"text member", text_deviation, "Market dataset has no numeric bd_std"},
        {"not an object", nlohmann::ordered_json::array(), "Market dataset has no numeric eq_mean"},
    };
    for (const Case& c : cases) {
        try {
            (void)market_assumptions_from_dataset(c.dataset);
            // Reached only when the call returned normally. ADD_FAILURE records the failure
            // without ending the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::out_of_range& e) {
            // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
            // addresses.
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

// The complete key list is compared, so a control that is added, removed, renamed or moved in the
// written form fails here until the list is updated to match.
TEST(StateKeyMaps, ControlsAreWrittenUnderTheirKeysInOrder) {
    SimulationControls controls;
    const std::vector<std::string> expected = {
        "enable_second_person",
        "include_realestate",
        "plot_mode",
        "subplot_mode",
        "monte_carlo_plot_style",
        "use_correlated_returns",
        "monte_carlo_mode",
        "historical_asset_returns_file",
        "historical_inflation_file",
        "historical_window_mode",
        "disable_sequence_risk_for_historical",
        "show_simulated_shortfall_rate",
        "spending_floor_pct",
        "include_rmd",
        "calculate_income_taxes",
        "tax_filing_status",
        "calculate_state_taxes",
        "state_of_residence",
        "ss_taxation",
        "constant_y_plots",
        "rebalance_every_year",
        "output_csv",
        "csv_output_dir",
        "overlay_tax_impacts",
        "overlay_fund_expense_impacts",
        "overlay_household_expenses",
        "overlay_profit_loss",
        "overlay_retirement_age",
        "retirement_withdraw_mode",
        "retirement_withdraw_pct",
        "retirement_withdraw_dollars",
        "guardrail_upper_pct",
        "guardrail_lower_pct",
        "guardrail_adjustment_pct",
        "vpw_plan_to_age",
        "vpw_stock_real_return_pct",
        "vpw_bond_real_return_pct",
        "floor_pct",
        "ceiling_pct",
        "cape_a_pct",
        "cape_b",
        "cape_constant",
        "rule95_pct",
        "draw_roth_before_pre_tax",
        "roth_conversion_mode",
        "roth_conversion_amount",
        "roth_conversion_bracket_pct",
        "roth_conversion_from_age",
        "roth_conversion_to_age",
        "roth_conversion_irmaa_cap",
        "medicare_surcharge",
        "heirs_tax_rate_pct",
        "lifespans",
        "spending_after_death_pct",
        "lifespan_seed",
        "sequence_risk_enabled",
        "sequence_risk_timing",
        "sequence_risk_length",
        "sequence_risk_depth",
        "sequence_risk_start_year_offset",
        "always_use_expense_mode",
        "annotate_plots",
        "user_annotation_strings",
    };
    EXPECT_EQ(keys_of(to_json(controls)), expected);

    // use_mode is written only when it holds a value: the first comparison has no such key, and
    // once set it appears after all the others. A new control therefore belongs before it in the
    // list.
    controls.use_mode = "expenses";
    std::vector<std::string> with_use_mode = expected;
    with_use_mode.emplace_back("use_mode");
    EXPECT_EQ(keys_of(to_json(controls)), with_use_mode);
}

// Writing a group and applying the result to a default object must give back an equal group. A
// member that to_json leaves out, or apply_json ignores, would keep its default in the copy, so
// the test can notice it only for members given a non-default value first.
TEST(StateKeyMaps, ReadBackWhatTheyWrite) {
    SimulationControls controls;
    controls.enable_second_person = false;
    controls.sequence_risk_start_year_offset = 7;
    controls.retirement_withdraw_pct = 3.5;
    controls.state_of_residence = "";
    controls.use_mode = "retirement";
    // Two lines of spans cover the combinations of optional parts: a text without a colour, a
    // colour without a text, and both together. Unset parts must come back unset, and the grouping
    // into lines must survive.
    controls.user_annotation_strings = {{{"Roof in 2031", std::nullopt}},
                                        {{std::nullopt, "red"}, {"b", "blue"}}};
    SimulationControls read_back;
    apply_json(read_back, to_json(controls));
    EXPECT_EQ(read_back, controls);

    SimulationSettings settings;
    settings.start_year = 2030;
    settings.rebalance = "custom";
    settings.custom_stock = 60.0;
    SimulationSettings settings_back;
    apply_json(settings_back, to_json(settings));
    EXPECT_EQ(settings_back, settings);

    MarketAssumptions market{12.2, 6.7, 3.5, 3.5, 18.0, 7.0, 0.3, 0.3, 3.5};
    MarketAssumptions market_back;
    apply_json(market_back, to_json(market));
    EXPECT_EQ(market_back, market);
}

// apply_json is a partial update: members whose keys are absent keep what they had, as num_sims
// keeps 1000 here.
TEST(StateKeyMaps, ApplyChangesOnlyTheKeysGiven) {
    SimulationSettings settings;
    // The number's JSON type needn't match the member's. 40.0 has no fraction and is stored in the
    // integer member as 40, and the integer 1 is stored in the floating-point member as 1.0. A
    // value such as 2.5 for an integer member is refused, as the rejection table shows.
    apply_json(settings, nlohmann::json{{"years_to_simulate", 40.0}, {"fund_expense", 1}});
    EXPECT_EQ(settings.years_to_simulate, 40);
    EXPECT_EQ(settings.fund_expense, 1.0);
    EXPECT_EQ(settings.num_sims, 1000);

    SimulationControls controls;
    controls.use_mode = "expenses";
    // Null clears use_mode because that member is optional. For a plain string member such as
    // plot_mode, null is an error.
    apply_json(controls, nlohmann::json{{"use_mode", nullptr}});
    EXPECT_FALSE(controls.use_mode.has_value());
    // The value is parsed from text because nested braces would leave the library to decide which
    // levels are arrays and which are objects. The result is one line with one span: the missing
    // text and the null colour both become unset, and the span itself is kept.
    apply_json(controls,
               nlohmann::json::parse(R"({"user_annotation_strings": [[{"color": null}]]})"));
    EXPECT_EQ(controls.user_annotation_strings, (AnnotationLines{{{std::nullopt, std::nullopt}}}));
}

// An update is all or nothing: if any key or value is bad, the target must stay as it was,
// including members whose new values were good.
TEST(StateKeyMaps, RejectUnknownKeysAndWrongTypesWithoutChangingAnything) {
    struct Case {
        const char* name;
        nlohmann::json values;
        const char* message;
    };
    // Integers have two separate refusals. 2.5 is not whole, while 1e10 is whole but above INT_MAX
    // (2147483647), so it gets the range message. The offending value is printed as JSON, which is
    // why strings keep their quotes and 1e10 appears as 10000000000.0.
    const Case cases[] = {
        {"unknown key", {{"foo", 1}}, "Unknown simulation_controls key: foo"},
        {"text for a boolean",
         {{"include_rmd", "true"}},
         "simulation_controls key include_rmd: expected true or false, got \"true\""},
        {"number for a boolean",
         {{"include_rmd", 1}},
         "simulation_controls key include_rmd: expected true or false, got 1"},
        {"fraction for an integer",
         {{"sequence_risk_start_year_offset", 2.5}},
         "simulation_controls key sequence_risk_start_year_offset: expected a whole number, got "
         "2.5"},
        {"integer out of range",
         {{"sequence_risk_start_year_offset", 1e10}},
         "simulation_controls key sequence_risk_start_year_offset: expected a whole number within "
         "the integer range, got 10000000000.0"},
        {"text for a number",
         {{"retirement_withdraw_pct", "4"}},
         "simulation_controls key retirement_withdraw_pct: expected a finite number, got \"4\""},
        {"null for a string",
         {{"plot_mode", nullptr}},
         "simulation_controls key plot_mode: expected a string, got null"},
        {"number for use_mode",
         {{"use_mode", 1}},
         "simulation_controls key use_mode: expected a string or null, got 1"},
        {"span that is not an object",
         nlohmann::json::parse(R"({"user_annotation_strings": [["x"]]})"),
         "simulation_controls key user_annotation_strings: expected a list of lines, each a list "
         "of {\"text\", \"color\"} objects, got an array"},
        {"not an object", nlohmann::json::array({1}),
         "simulation_controls must be a JSON object, got an array"},
        // Keys are taken in name order: the good one comes first and must not stick.
        {"good key before a bad one",
         {{"annotate_plots", true}, {"plot_mode", 3}},
         "simulation_controls key plot_mode: expected a string, got 3"},
    };
    for (const Case& c : cases) {
        SimulationControls controls;
        // The copy is taken before the call, so the comparison after the catch shows any member
        // written before the exception was thrown.
        const SimulationControls before = controls;
        try {
            apply_json(controls, c.values);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(controls, before) << c.name;
    }
}

TEST(StateKeyMaps, GroupNameAppearsInSettingsAndMarketMessages) {
    SimulationSettings settings;
    // EXPECT_THROW checks only the type of the exception. The inner try checks the text and then
    // throws the same exception on; without that rethrow the outer check would report that nothing
    // was thrown.
    EXPECT_THROW(
        {
            try {
                // The key differs from the real fund_expense by one letter. Keys must match
                // exactly, and a near miss is reported instead of being dropped.
                apply_json(settings, nlohmann::json{{"fund_expenses", 0.5}});
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Unknown simulation_settings key: fund_expenses");
                throw;
            }
        },
        std::invalid_argument);
    MarketAssumptions market;
    EXPECT_THROW(
        {
            try {
                apply_json(market, nlohmann::json{{"inflation", "2.8"}});
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(),
                             "market key inflation: expected a finite number, got \"2.8\"");
                throw;
            }
        },
        std::invalid_argument);
}

// What the editors would store passes; a text outside its menu or a number below its editor's
// floor is refused with the member, the value and what is accepted.
TEST(EditorLimits, RefuseWhatNoEditorStoresNamingTheMemberAndTheAcceptedValues) {
    struct Case {
        const char* name;
        // Picks the struct the values are applied to. The check below compares it with "market"
        // and "simulation_settings" and treats any other text as the controls, so a misspelt group
        // here would be tested against the controls.
        const char* group;
        nlohmann::json values;
        const char* message; // nullptr: accepted
    };
    // Messages print the stored member, not the JSON that was given: -1 for guardrail_upper_pct
    // appears as -1.0 because the member is floating-point, while 0 for vpw_plan_to_age stays 0.
    // The accepted rows matter as much as the refused ones: they show that returns may be negative
    // and that folder text is free.
    const Case cases[] = {
        {"defaults", "simulation_controls", nlohmann::json::object(), nullptr},
        {"a listed withdrawal mode",
         "simulation_controls",
         {{"retirement_withdraw_mode", "Fixed Dollar Amount"}},
         nullptr},
        {"misspelt withdrawal mode",
         "simulation_controls",
         {{"retirement_withdraw_mode", "Percentage+Inflation"}},
         "simulation_controls key retirement_withdraw_mode: \"Percentage+Inflation\" is not "
         "accepted; expected one of \"Off\", \"Percentage\", \"Percentage + Inflation\", \"Fixed "
         "Dollar Amount\", \"Fixed Dollar Amount + Inflation\", \"Guardrails (Guyton-Klinger)\", "
         "\"Variable Percentage (VPW)\", \"Floor and Ceiling\", \"CAPE-Based\", \"95% Rule\""},
        {"an adaptive withdrawal rule with its parameters",
         "simulation_controls",
         {{"retirement_withdraw_mode", "95% Rule"},
          {"rule95_pct", 90.0},
          {"vpw_plan_to_age", 1},
          {"vpw_bond_real_return_pct", -1.5},
          {"cape_constant", 1.0},
          {"floor_pct", 0.0}},
         nullptr},
        {"negative guardrail",
         "simulation_controls",
         {{"guardrail_upper_pct", -1}},
         "simulation_controls key guardrail_upper_pct: -1.0 is not accepted; expected a number of "
         "0 or more"},
        {"plan-to-age of 0",
         "simulation_controls",
         {{"vpw_plan_to_age", 0}},
         "simulation_controls key vpw_plan_to_age: 0 is not accepted; expected a whole number of "
         "1 or more"},
        {"CAPE below 1",
         "simulation_controls",
         {{"cape_constant", 0.5}},
         "simulation_controls key cape_constant: 0.5 is not accepted; expected a number of 1 or "
         "more"},
        {"unknown chart style",
         "simulation_controls",
         {{"subplot_mode", "bogus"}},
         "simulation_controls key subplot_mode: \"bogus\" is not accepted; expected one of "
         "\"fill\", \"monte_carlo\", \"sub_categories\", \"pre_post_tax\""},
        {"no state is a choice", "simulation_controls", {{"state_of_residence", ""}}, nullptr},
        {"lower-case state",
         "simulation_controls",
         {{"state_of_residence", "nm"}},
         "simulation_controls key state_of_residence: \"nm\" is not accepted; expected one of "
         "\"\", \"AL\", \"AK\", \"AZ\", \"AR\", \"CA\", \"CO\", \"CT\", \"DE\", \"FL\", \"GA\", "
         "\"HI\", \"ID\", \"IL\", \"IN\", \"IA\", \"KS\", \"KY\", \"LA\", \"ME\", \"MD\", \"MA\", "
         "\"MI\", \"MN\", \"MS\", \"MO\", \"MT\", \"NE\", \"NV\", \"NH\", \"NJ\", \"NM\", \"NY\", "
         "\"NC\", \"ND\", \"OH\", \"OK\", \"OR\", \"PA\", \"RI\", \"SC\", \"SD\", \"TN\", \"TX\", "
         "\"UT\", \"VT\", \"VA\", \"WA\", \"WV\", \"WI\", \"WY\""},
        {"unknown use mode",
         "simulation_controls",
         {{"use_mode", "auto"}},
         "simulation_controls key use_mode: \"auto\" is not accepted; expected one of "
         "\"expenses\", \"retirement\""},
        {"negative withdrawal",
         "simulation_controls",
         {{"retirement_withdraw_pct", -0.5}},
         "simulation_controls key retirement_withdraw_pct: -0.5 is not accepted; expected a "
         "number of 0 or more"},
        {"negative downturn offset",
         "simulation_controls",
         {{"sequence_risk_start_year_offset", -3}},
         "simulation_controls key sequence_risk_start_year_offset: -3 is not accepted; expected a "
         "whole number of 0 or more"},
        {"free folder text", "simulation_controls", {{"csv_output_dir", "/tmp/x"}}, nullptr},
        {"negative paths",
         "simulation_settings",
         {{"num_sims", -5}},
         "simulation_settings key num_sims: -5 is not accepted; expected a whole number of 1 or "
         "more"},
        {"zero years",
         "simulation_settings",
         {{"years_to_simulate", 0}},
         "simulation_settings key years_to_simulate: 0 is not accepted; expected a whole number "
         "of 1 or more"},
        {"unknown rebalancing",
         "simulation_settings",
         {{"rebalance", "60-40"}},
         "simulation_settings key rebalance: \"60-40\" is not accepted; expected one of "
         "\"maintain-current-allocation\", \"dont-rebalance\", \"30-30-40\", \"50-30-20\", "
         "\"70-20-10\", \"custom\""},
        {"zero fund expense", "simulation_settings", {{"fund_expense", 0.0}}, nullptr},
        {"negative mean return", "market", {{"eq_mean", -12.1}}, nullptr},
        {"negative deviation",
         "market",
         {{"bd_std", -5}},
         "market key bd_std: -5.0 is not accepted; expected a number of 0 or more"},
    };
    for (const Case& c : cases) {
        // Converted to std::string so that the comparisons below look at the text and not at
        // pointers.
        const std::string group = c.group;
        // The steps run in the order a loaded value would meet them: apply_json must accept the
        // value first, as it checks only key and type, and the limits are then checked on the
        // filled struct. The struct is new on each call, so members not listed in the case have
        // their defaults.
        const auto check = [&] {
            if (group == "market") {
                MarketAssumptions market;
                apply_json(market, c.values);
                check_editor_limits(market);
            } else if (group == "simulation_settings") {
                SimulationSettings settings;
                apply_json(settings, c.values);
                check_editor_limits(settings);
            } else {
                SimulationControls controls;
                apply_json(controls, c.values);
                check_editor_limits(controls);
            }
        };
        // Accepted cases are finished here, because a null message can't be compared with an
        // exception's text further down.
        if (c.message == nullptr) {
            EXPECT_NO_THROW(check()) << c.name;
            continue;
        }
        try {
            check();
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::invalid_argument& e) {
            // apply_json and check_editor_limits throw the same type, so only the text proves that
            // the limit check did the refusing.
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

// A state passes the run limits exactly when the run built from it starts: on either side of each
// bound the state's check and the run agree, and the state's message names the member.
TEST(RunLimits, RefuseExactlyWhatTheRunBuiltFromTheStateRefuses) {
    struct Case {
        const char* name;
        // Edits a complete default state in place, so a case differs from a runnable state only in
        // what it is about.
        std::function<void(ApplicationState&)> change;
        const char* message; // nullptr: accepted
    };
    // Cases sit close to both sides of a bound to show whether the bound itself is allowed: a fund
    // expense of 100 passes, an inflation of -100 does not. The start year depends on the default
    // 30 years: 2147483617 + 30 is exactly INT_MAX, whereas 2147483618 + 30 would overflow an int.
    const Case cases[] = {
        {"the defaults", [](ApplicationState&) {}, nullptr},
        {"prices falling by nearly 100 %", [](ApplicationState& s) { s.market.inflation = -99.5; },
         nullptr},
        {"prices falling by 100 %", [](ApplicationState& s) { s.market.inflation = -100.0; },
         "market key inflation: -100.0 is not accepted; expected a number above -100"},
        {"prices falling by 150 %", [](ApplicationState& s) { s.market.inflation = -150.0; },
         "market key inflation: -150.0 is not accepted; expected a number above -100"},
        {"the longest horizon",
         [](ApplicationState& s) { s.simulation_settings.years_to_simulate = 200; }, nullptr},
        {"a year beyond the longest horizon",
         [](ApplicationState& s) { s.simulation_settings.years_to_simulate = 201; },
         "simulation_settings key years_to_simulate: 201 is not accepted; expected a whole "
         "number of at most 200"},
        {"the last start year whose horizon can be counted",
         [](ApplicationState& s) { s.simulation_settings.start_year = INT_MAX - 30; }, nullptr},
        {"a start year one later",
         [](ApplicationState& s) { s.simulation_settings.start_year = INT_MAX - 29; },
         "simulation_settings key start_year: 2147483618 is not accepted; expected a whole "
         "number of at most 2147483617 for 30 simulated years"},
        {"fees of the whole balance",
         [](ApplicationState& s) { s.simulation_settings.fund_expense = 100.0; }, nullptr},
        {"fees above the whole balance",
         [](ApplicationState& s) { s.simulation_settings.fund_expense = 100.5; },
         "simulation_settings key fund_expense: 100.5 is not accepted; expected a number of at "
         "most 100 while use_fund_expenses is on"},
        {"fees above the whole balance, switched off",
         [](ApplicationState& s) {
             s.simulation_settings.fund_expense = 150.0;
             // The switch is what makes 150 acceptable; with it on, 100.5 is already too much. The
             // limit applies only while the fee is used.
             s.simulation_settings.use_fund_expenses = false;
         },
         nullptr},
        {"a real stock return of nearly -100 %",
         [](ApplicationState& s) { s.simulation_controls.vpw_stock_real_return_pct = -99.9; },
         nullptr},
        {"a real stock return of -100 %",
         [](ApplicationState& s) { s.simulation_controls.vpw_stock_real_return_pct = -100.0; },
         "simulation_controls key vpw_stock_real_return_pct: -100.0 is not accepted; expected a "
         "number above -100"},
        {"a real bond return of -120 %",
         [](ApplicationState& s) { s.simulation_controls.vpw_bond_real_return_pct = -120.0; },
         "simulation_controls key vpw_bond_real_return_pct: -120.0 is not accepted; expected a "
         "number above -100"},
        {"a conversion filling the 24 % bracket",
         [](ApplicationState& s) { s.simulation_controls.roth_conversion_bracket_pct = 24; },
         nullptr},
        {"a conversion filling a bracket that does not exist",
         [](ApplicationState& s) { s.simulation_controls.roth_conversion_bracket_pct = 23; },
         "simulation_controls key roth_conversion_bracket_pct: 23 is not accepted; expected 12, "
         "22 or 24"},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure reported in this pass of the loop, so the assertions
        // below needn't repeat it.
        SCOPED_TRACE(c.name);
        ApplicationState state = test_application_state();
        c.change(state);
        std::optional<std::string> refused;
        // The first group to throw ends the sequence, and its message is the one kept. As a case
        // breaks at most one member, the order of the three calls doesn't affect the result.
        try {
            check_run_limits(state.market);
            check_run_limits(state.simulation_settings);
            check_run_limits(state.simulation_controls);
        } catch (const std::invalid_argument& e) {
            refused = e.what();
        }
        bool run_refused = false;
        try {
            // Building the simulation and checking it share one try block, so a refusal from
            // either counts as the run refusing. The text is ignored: only the state's own check
            // has to name the member.
            require_runnable(build_simulation_from_gui(state, "portfolio_sim"));
        } catch (const std::invalid_argument&) {
            run_refused = true;
        }
        // Agreement alone isn't enough, since both sides could wrongly accept the same value; the
        // next line ties the outcome to the table. Together they fail when a limit is changed on
        // one side only.
        EXPECT_EQ(refused.has_value(), run_refused);
        // The word "accepted" stands for no refusal on both sides, so a null message in the table
        // can be compared like any other text.
        EXPECT_EQ(refused.value_or("accepted"), c.message ? c.message : "accepted");
    }
}

// The editors read the least value of a member from the same rows check_editor_limits reads, in
// any of the three maps; a return, the inflation or a key no map holds has none.
TEST(EditorLimits, LeastStoredValueIsTheFloorTheChecksApply) {
    // Unset means there is no floor, which is different from a floor of 0: custom_cash has 0,
    // inflation has none. An unknown key also yields unset and doesn't throw. The floor is an int
    // even for members that hold fractions, such as cape_constant.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"num_sims", 1},
        {"custom_cash", 0},
        {"cape_constant", 1},
        {"eq_std", 0},
        {"vpw_bond_real_return_pct", std::nullopt},
        {"inflation", std::nullopt},
        {"no_such_key", std::nullopt},
    };
    for (const auto& [key, least] : cases) {
        EXPECT_EQ(least_stored_value(key), least) << key;
    }
}

// The switch and the filing status have to change together, so code that turns the second person
// on or off should call set_second_person_enabled and not assign enable_second_person directly.
TEST(SecondPersonSwitch, FilingStatusFollowsTheSwitch) {
    SimulationControls controls;
    set_second_person_enabled(controls, false);
    EXPECT_FALSE(controls.enable_second_person);
    EXPECT_EQ(controls.tax_filing_status, "Single");

    set_second_person_enabled(controls, true);
    EXPECT_TRUE(controls.enable_second_person);
    EXPECT_EQ(controls.tax_filing_status, "Married filing jointly");

    controls.tax_filing_status = "Single"; // chosen on the Taxes page
    // The second person is already enabled, yet the call still overwrites the status chosen by
    // hand. It must not return early when the switch is unchanged, and a caller that repeats it
    // loses the user's choice.
    set_second_person_enabled(controls, true);
    EXPECT_EQ(controls.tax_filing_status, "Married filing jointly");
}

} // namespace
