/*
 * Checks that a household plan survives being written as JSON and read back, and that input which
 * cannot be accepted leaves the state as it was. The save and load tests start from
 * test_application_state(), change a few values and pass the state through build_scenario_json and
 * apply_scenario_json, or through load_scenario_file when the path from disk matters. Results are
 * compared as dumped text where key order and number form count, and field by field elsewhere. The
 * rejection tests compare a snapshot from before the call with one from after it. The resource
 * folder and the capture of standard output are shared by the whole process, so a test that
 * changes one puts it back before it ends.
 */
#include "sim/config/scenarioFile.h"
#include "support/applicationStateFixtures.h"
#include "utils/io_utils.h"
#include "utils/resources.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Relies on ordered_json keeping members in insertion order, so the result is the order in which
// the file is written. A plain nlohmann::json would return the keys sorted, and the order checks
// would then compare nothing useful.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Builds the 19 keys written for every saved person: 12 personal members with the person in the
// middle, then 7 holdings with the person's letter at the end. For "HUSBAND" and "H" the first is
// DEFAULT_HUSBAND_AGE and the last DEFAULT_REAL_ESTATE_H. The list follows file order. Members
// that are written only when set, such as the Roth ones, must stay out of it, or the comparison of
// keys fails for the plain fixture.
std::vector<std::string> person_keys(const std::string& who, const std::string& suffix) {
    std::vector<std::string> keys;
    for (const char* member :
         {"AGE", "RETIRE", "INCOME", "SOC", "SOC_AGE", "PENSION", "PENSION_AGE",
          "PENSION_INFLATION_ADJ", "ANNUITY", "ANNUITY_AGE", "401K_CONTRIB", "401K_MATCH"}) {
        keys.push_back("DEFAULT_" + who + "_" + member);
    }
    for (const char* member : {"EQUITY_PRE", "EQUITY_POST", "BOND_PRE", "BOND_POST", "CASH_PRE",
                               "CASH_POST", "REAL_ESTATE"}) {
        // The explicit std::string is needed because the prefix and the member are both character
        // pointers, which cannot be added.
        keys.push_back(std::string("DEFAULT_") + member + "_" + suffix);
    }
    return keys;
}

// The household part of the state as a save would write it, plus the parts a load must not touch.
std::string snapshot_of(const ApplicationState& state) {
    // The first part leaves the wife's members out when the second person is off, so a change to
    // them would go unnoticed there. The last part therefore writes the household again with the
    // switch on. The amounts must be finite, since build_scenario_json throws on others.
    return build_scenario_json(state).dump() + to_json(state.simulation_settings).dump() +
           to_json(state.simulation_controls).dump() + to_json(state.market).dump() +
           state.historical_market +
           build_scenario_json([&] {
               // The switch is set on a copy, so taking a snapshot does not alter the state under
               // test.
               ApplicationState with_wife = state;
               with_wife.simulation_controls.enable_second_person = true;
               return with_wife;
           }())
               .dump();
}

TEST(BuildScenarioJson, WritesMembersInFileOrderWithIntegersForAgesAndCounts) {
    const ApplicationState state = test_application_state();
    const nlohmann::ordered_json file = build_scenario_json(state);

    // The expected order is husband, the switch, wife, the members of the run, the expenses and
    // last the plan settings. Moving a member in the writer changes this list and the text of
    // newly saved files.
    std::vector<std::string> expected = person_keys("HUSBAND", "H");
    expected.emplace_back("DEFAULT_ENABLE_SECOND_PERSON");
    for (const std::string& key : person_keys("WIFE", "W")) {
        expected.push_back(key);
    }
    for (const char* key : {"DEFAULT_YEARS", "DEFAULT_SIMULATIONS", "DEFAULT_FUND_EXPENSE",
                            "EXPENSES", "PLAN_SETTINGS"}) {
        expected.emplace_back(key);
    }
    // Comparing whole lists catches an extra member as well as a missing or moved one.
    EXPECT_EQ(keys_of(file), expected);

    // The values are compared as dumped text because JSON numbers compare equal across types: 55
    // and 55.0 would both pass. As text, an age must read "55" while an amount must read
    // "65000.0".
    EXPECT_EQ(file["DEFAULT_HUSBAND_AGE"].dump(), "55");
    EXPECT_EQ(file["DEFAULT_HUSBAND_RETIRE"].dump(), "65");
    EXPECT_EQ(file["DEFAULT_HUSBAND_INCOME"].dump(), "65000.0");
    EXPECT_EQ(file["DEFAULT_HUSBAND_PENSION_INFLATION_ADJ"].dump(), "0.0");
    EXPECT_EQ(file["DEFAULT_EQUITY_PRE_H"].dump(), "50000.0");
    // The switch is written as the number 1, not as true, although the loader accepts a boolean
    // too.
    EXPECT_EQ(file["DEFAULT_ENABLE_SECOND_PERSON"].dump(), "1");
    EXPECT_EQ(file["DEFAULT_WIFE_ANNUITY"].dump(), "15000.0");
    EXPECT_EQ(file["DEFAULT_WIFE_ANNUITY_AGE"].dump(), "65");
    EXPECT_EQ(file["DEFAULT_YEARS"].dump(), "30");
    EXPECT_EQ(file["DEFAULT_SIMULATIONS"].dump(), "1000");
    EXPECT_EQ(file["DEFAULT_FUND_EXPENSE"].dump(), "0.5");
    // An expense without an end year is written with an explicit null, so every entry has the same
    // four members in the same order.
    EXPECT_EQ(
        file["EXPENSES"].dump(),
        R"([{"start_year":2026,"end_year":null,"cost":75000.0,"comment":"Initial yearly expense"},)"
        R"({"start_year":2026,"end_year":2030,"cost":5000.0,"comment":"Car or something"}])");
}

// The Roth members are written only when set, so that a plan without Roth money saves as it did
// before they existed; when set they come back as saved, each after its person's or holdings'
// other members.
TEST(BuildScenarioJson, RothMembersAreWrittenWhenSetAndReadBack) {
    ApplicationState state = test_application_state();
    state.husband.roth_401k_pct = 40.0;
    state.wife_portfolio.equity_roth = 12000.0;
    state.wife_portfolio.cash_roth = 3000.0;
    const nlohmann::ordered_json file = build_scenario_json(state);
    const std::vector<std::string> keys = keys_of(file);
    // Gives the index of a key in file order, or the number of keys when it is absent.
    const auto position = [&](const char* key) {
        return std::find(keys.begin(), keys.end(), key) - keys.begin();
    };
    EXPECT_EQ(position("DEFAULT_HUSBAND_401K_ROTH_PCT"),
              position("DEFAULT_HUSBAND_401K_MATCH") + 1);
    EXPECT_EQ(position("DEFAULT_EQUITY_ROTH_W"), position("DEFAULT_REAL_ESTATE_W") + 1);
    // Cash follows equity directly because the wife's bond_roth is zero and its member is left
    // out. Each holding is thus decided for itself, not the three together.
    EXPECT_EQ(position("DEFAULT_CASH_ROTH_W"), position("DEFAULT_EQUITY_ROTH_W") + 1);
    for (const char* unset :
         {"DEFAULT_WIFE_401K_ROTH_PCT", "DEFAULT_EQUITY_ROTH_H", "DEFAULT_BOND_ROTH_H",
          "DEFAULT_CASH_ROTH_H", "DEFAULT_BOND_ROTH_W"}) {
        EXPECT_FALSE(file.contains(unset)) << unset;
    }

    ApplicationState loaded = test_application_state();
    // The text is dumped and parsed again, so that the values pass through the same number
    // formatting as a file on disk.
    apply_scenario_json(loaded, nlohmann::json::parse(file.dump()));
    EXPECT_EQ(loaded.husband.roth_401k_pct, 40.0);
    EXPECT_EQ(loaded.wife.roth_401k_pct, 0.0);
    EXPECT_EQ(loaded.wife_portfolio.equity_roth, 12000.0);
    EXPECT_EQ(loaded.wife_portfolio.bond_roth, 0.0);
    EXPECT_EQ(loaded.wife_portfolio.cash_roth, 3000.0);
    EXPECT_EQ(loaded.husband_portfolio.equity_roth, 0.0);
}

TEST(BuildScenarioJson, DisabledSecondPersonWritesZeroAndNoWifeMembers) {
    ApplicationState state = test_application_state();
    state.simulation_controls.enable_second_person = false;
    const nlohmann::ordered_json file = build_scenario_json(state);
    EXPECT_EQ(file["DEFAULT_ENABLE_SECOND_PERSON"].dump(), "0");
    for (const std::string& key : person_keys("WIFE", "W")) {
        EXPECT_FALSE(file.contains(key)) << key;
    }
    // The count is the husband's 19 members, the switch, and the five shared ones: years,
    // simulations, fund expense, expenses and plan settings. It would also catch a wife member
    // that person_keys does not list, such as a Roth one.
    EXPECT_EQ(file.size(), 25U);
}

TEST(BuildScenarioJson, EntriesTheEditorLeftBlankAreWrittenAsNull) {
    ApplicationState state = test_application_state();
    // The entry is pushed straight into the list with nothing filled in. The fixture already holds
    // two expenses, so the blank one is written at index 2.
    state.expensesDict.expenses.push_back(ExpenseEntry{});
    EXPECT_EQ(build_scenario_json(state)["EXPENSES"][2].dump(),
              R"({"start_year":null,"end_year":null,"cost":null,"comment":""})");
}

// JSON has no form for infinity or NaN, and the library would dump either as null. Such a file
// could not be loaded again, because a null amount is rejected, so the writer has to throw before
// any text exists.
TEST(BuildScenarioJson, AnAmountThatIsNotFiniteIsRefusedRatherThanWrittenAsNull) {
    ApplicationState state = test_application_state();
    state.wife_portfolio.bond_post = std::numeric_limits<double>::infinity();
    try {
        (void)build_scenario_json(state);
        FAIL() << "infinite amount written";
    } catch (const std::invalid_argument& e) {
        // The message names the member of the state, not the key of the file, since the value at
        // fault is in memory.
        EXPECT_STREQ(e.what(), "Invalid wife_portfolio.bond_post: 'inf'");
    }
    state.simulation_controls.enable_second_person = false;
    state.husband.income = std::numeric_limits<double>::quiet_NaN();
    // NaN takes the same path as infinity. It is the one value that compares false with every
    // bound, so a plain range check would not be enough to catch it.
    EXPECT_THROW((void)build_scenario_json(state), std::invalid_argument);
}

// A file without PLAN_SETTINGS, as earlier versions wrote them, restores the household alone.
TEST(ApplyScenarioJson, AFileWithoutPlanSettingsRestoresTheHouseholdOnly) {
    ApplicationState saved = test_application_state();
    // The values differ from the fixture's ages and income, and some amounts have fractions, so a
    // member that was skipped or rounded to a whole number shows up in the comparison.
    saved.husband =
        Person(61, 66, 88000.5, 27000.0, 68, 12000.0, 62, 4000.0, 66, 7500.0, 3750.0, 25.0);
    saved.wife = Person(58, 60, 41000.0, 15500.0, 62, 0.0, 65, 0.0, 65, 0.0, 0.0, 0.0);
    saved.husband_portfolio = {310000.0, 45000.25, 90000.0, 5000.0, 12000.0, 30000.0, 410000.0};
    saved.wife_portfolio = {120000.0, 0.0, 40000.0, 0.0, 3000.0, 8000.0, 0.0};
    saved.simulation_settings.years_to_simulate = 35;
    saved.simulation_settings.num_sims = 2500;
    saved.simulation_settings.fund_expense = 0.75;
    saved.expensesDict.expenses.clear();
    saved.expensesDict.add_expense(2026, 68000.0, std::nullopt, "Living expenses");
    // The accented comment checks text outside ASCII, and the equal start and end year checks an
    // expense that lasts a single year, which is allowed: only an end before the start is refused.
    saved.expensesDict.add_expense(2029, 24000.5, 2029, "New car, \u00e9t\u00e9");

    ApplicationState loaded = test_application_state();
    // These settings have their place in PLAN_SETTINGS. They get values of their own here so that
    // a load which reset them to defaults would be noticed.
    loaded.simulation_settings.start_year = 2031;
    loaded.simulation_settings.custom_stock = 70.0;
    loaded.market.eq_mean = 10.0;
    loaded.simulation_controls.state_of_residence = "AZ";
    // A couple with the status "Single" is loaded from a file that also holds a couple. The number
    // of persons does not change, so the status must stay, and the comparison of the controls with
    // the earlier copy relies on that.
    loaded.simulation_controls.tax_filing_status = "Single";
    const ApplicationState before = loaded;

    nlohmann::ordered_json file = build_scenario_json(saved);
    file.erase("PLAN_SETTINGS");
    apply_scenario_json(loaded, nlohmann::json::parse(file.dump(4, ' ', true)));

    expect_same_person(loaded.husband, saved.husband);
    expect_same_person(loaded.wife, saved.wife);
    expect_same_portfolio(loaded.husband_portfolio, saved.husband_portfolio);
    expect_same_portfolio(loaded.wife_portfolio, saved.wife_portfolio);
    EXPECT_TRUE(loaded.simulation_controls.enable_second_person);
    EXPECT_EQ(loaded.simulation_settings.years_to_simulate, 35);
    EXPECT_EQ(loaded.simulation_settings.num_sims, 2500);
    EXPECT_EQ(loaded.simulation_settings.fund_expense, 0.75);
    EXPECT_EQ(loaded.expensesDict.get_expenses(), saved.expensesDict.get_expenses());

    EXPECT_EQ(loaded.simulation_settings.start_year, 2031);
    EXPECT_EQ(loaded.simulation_settings.custom_stock, 70.0);
    EXPECT_EQ(loaded.market, before.market);
    EXPECT_EQ(loaded.simulation_controls, before.simulation_controls);
    EXPECT_EQ(loaded.mode, before.mode);
}

TEST(ApplyScenarioJson, AbsentPersonMembersKeepTheirValuesAndSettingsFallBack) {
    ApplicationState state = test_application_state();
    // The fixture's 30 years equal the fallback, so the horizon is moved to 40 first. Otherwise a
    // load that kept the old value would pass as well.
    state.simulation_settings.years_to_simulate = 40;
    state.simulation_settings.num_sims = 2000;
    // A list of key and value pairs in braces becomes a JSON object, here with one member.
    apply_scenario_json(state, nlohmann::json{{"DEFAULT_HUSBAND_AGE", 60}});

    const ApplicationState defaults = test_application_state();
    EXPECT_EQ(state.husband.age, 60);
    // The expectation is the fixture with the age replaced, so any other personal member that
    // falls back to some default fails the comparison.
    Person expected_husband = defaults.husband;
    expected_husband.age = 60;
    expect_same_person(state.husband, expected_husband);
    expect_same_portfolio(state.husband_portfolio, defaults.husband_portfolio);
    expect_same_person(state.wife, defaults.wife);
    expect_same_portfolio(state.wife_portfolio, defaults.wife_portfolio);
    // A file without the switch counts as one person. The fixture's couple is therefore switched
    // to a single person, and the filing status changes with it.
    EXPECT_FALSE(state.simulation_controls.enable_second_person);
    EXPECT_EQ(state.simulation_controls.tax_filing_status, "Single")
        << "one person is not taxed on joint brackets";
    EXPECT_EQ(state.simulation_settings.years_to_simulate, 30);
    // The fallback of 500 is neither the 2000 the state held nor the fixture's 1000, so it can
    // only come from the loader. The horizon, the fund expense and the expense list are likewise
    // replaced when absent, whereas personal members are kept.
    EXPECT_EQ(state.simulation_settings.num_sims, 500);
    EXPECT_EQ(state.simulation_settings.fund_expense, 0.0);
    EXPECT_TRUE(state.expensesDict.expenses.empty());
}

// The lifespan members are written only where entered; a file without them (any file written
// before they existed) has everyone live through the horizon with the sex of their position.
TEST(ApplyScenarioJson, LifespanMembersSurviveSavingAndAbsenceMeansNone) {
    ApplicationState saved = test_application_state();
    saved.husband.death_age = 84;
    saved.husband.pension_survivor_pct = 50.0;
    saved.wife.sex = Sex::male;
    saved.wife.annuity_survivor_pct = 100.0;
    const nlohmann::ordered_json file = build_scenario_json(saved);
    EXPECT_EQ(file["DEFAULT_HUSBAND_DEATH_AGE"].dump(), "84");
    // The husband's sex is not set, so no member is written for it. Writing the assumed sex
    // instead would turn a default into a choice made by the user.
    EXPECT_FALSE(file.contains("DEFAULT_HUSBAND_SEX"));
    EXPECT_FALSE(file.contains("DEFAULT_WIFE_DEATH_AGE"));
    EXPECT_EQ(file["DEFAULT_WIFE_SEX"].dump(), "\"male\"");

    ApplicationState loaded = test_application_state();
    apply_scenario_json(loaded, file);
    EXPECT_EQ(loaded.husband.death_age, 84);
    EXPECT_EQ(loaded.husband.pension_survivor_pct, 50.0);
    EXPECT_EQ(loaded.wife.sex, Sex::male);
    EXPECT_EQ(loaded.wife.annuity_survivor_pct, 100.0);

    // A copy is needed because the file is const and members are removed from it.
    nlohmann::json old_file = file;
    old_file.erase("DEFAULT_HUSBAND_DEATH_AGE");
    old_file.erase("DEFAULT_WIFE_SEX");
    old_file["DEFAULT_WIFE_DEATH_AGE"] = 0;
    // The file is loaded into the state that already holds 84 and male. Absence must clear these
    // members, unlike an absent age or income, which keeps its value. Loading into a fresh state
    // would not show the difference.
    apply_scenario_json(loaded, old_file);
    EXPECT_FALSE(loaded.husband.death_age.has_value());
    EXPECT_FALSE(loaded.wife.death_age.has_value()) << "0 means none";
    EXPECT_FALSE(loaded.wife.sex.has_value());
}

// The benefit way of entering Social Security is written only for a person who uses it, and a
// file without it (any file written before it existed) pays the yearly amount again.
TEST(ApplyScenarioJson, BenefitsAtFullRetirementAgeSurviveSavingAndAbsenceMeansTheYearlyWay) {
    ApplicationState saved = test_application_state();
    saved.husband.ss_pia = 2000.0;
    // The claiming age is held in months: 62 years and 7 months is 62 * 12 + 7 = 744 + 7 = 751,
    // inside the accepted range from 744 to 840.
    saved.husband.ss_claim_months = 62 * 12 + 7;
    // Zero is a value of its own here. It is written as "0.0" and read back as a set member, while
    // an unset one is left out, so the writer must test for presence and not for a value above
    // zero.
    saved.wife.ss_pia = 0.0;
    const nlohmann::ordered_json file = build_scenario_json(saved);
    EXPECT_EQ(file["DEFAULT_HUSBAND_SS_PIA"].dump(), "2000.0");
    EXPECT_EQ(file["DEFAULT_HUSBAND_SS_CLAIM_MONTHS"].dump(), "751");
    EXPECT_EQ(file["DEFAULT_WIFE_SS_PIA"].dump(), "0.0");
    EXPECT_FALSE(file.contains("DEFAULT_WIFE_SS_CLAIM_MONTHS"));

    ApplicationState loaded = test_application_state();
    apply_scenario_json(loaded, file);
    EXPECT_EQ(loaded.husband.ss_pia, 2000.0);
    EXPECT_EQ(loaded.husband.ss_claim_months, 751);
    EXPECT_EQ(loaded.wife.ss_pia, 0.0);
    EXPECT_FALSE(loaded.wife.ss_claim_months.has_value());
    // Saving the loaded state must give the same text again, which also covers members that the
    // lines above do not name.
    EXPECT_EQ(build_scenario_json(loaded).dump(), file.dump());

    // The two texts stand for a member that is absent and one that is null; both must mean unset.
    for (const char* older : {R"({"DEFAULT_ENABLE_SECOND_PERSON": 1})",
                              R"({"DEFAULT_ENABLE_SECOND_PERSON": 1, "DEFAULT_HUSBAND_SS_PIA": null,
                                  "DEFAULT_WIFE_SS_PIA": null})"}) {
        // Each round starts from a copy that has the benefit members set, so the test sees them
        // being cleared and not merely staying empty.
        ApplicationState state = loaded;
        apply_scenario_json(state, nlohmann::json::parse(older));
        EXPECT_FALSE(state.husband.ss_pia.has_value()) << older;
        EXPECT_FALSE(state.husband.ss_claim_months.has_value()) << older;
        EXPECT_FALSE(state.wife.ss_pia.has_value()) << older;
    }
}

TEST(ApplyScenarioJson, EnablingWithoutWifeMembersKeepsHerStoredValues) {
    ApplicationState state = test_application_state();
    state.simulation_controls.enable_second_person = false;
    // Her income is set while the second person is off. Values entered earlier must come back when
    // a file turns the switch on without giving any of her members.
    state.wife.income = 47000.0;
    state.simulation_controls.tax_filing_status = "Single";
    apply_scenario_json(state, nlohmann::json{{"DEFAULT_ENABLE_SECOND_PERSON", 1}});
    EXPECT_TRUE(state.simulation_controls.enable_second_person);
    EXPECT_EQ(state.wife.income, 47000.0);
    EXPECT_EQ(state.simulation_controls.tax_filing_status, "Married filing jointly")
        << "the filing status follows the switch as on the person page";
}

// The filing status follows the number of persons only when the file changes it: a couple's
// chosen "Single" stays when a couple is loaded.
TEST(ApplyScenarioJson, FilingStatusFollowsOnlyASwitchOfTheNumberOfPersons) {
    struct Case {
        const char* name;
        bool couple_before;
        const char* status_before;
        int file_switch;
        const char* status_after;
    };
    // The first two rows change the number of persons and so change the status. In the last two
    // the number stays the same, and the status is kept even where it does not match that number.
    const Case cases[] = {
        {"couple to single", true, "Married filing jointly", 0, "Single"},
        {"single to couple", false, "Single", 1, "Married filing jointly"},
        {"couple stays a couple", true, "Single", 1, "Single"},
        {"single stays single", false, "Married filing jointly", 0, "Married filing jointly"},
    };
    for (const Case& c : cases) {
        ApplicationState state = test_application_state();
        state.simulation_controls.enable_second_person = c.couple_before;
        state.simulation_controls.tax_filing_status = c.status_before;
        apply_scenario_json(state, nlohmann::json{{"DEFAULT_ENABLE_SECOND_PERSON", c.file_switch}});
        EXPECT_EQ(state.simulation_controls.tax_filing_status, c.status_after) << c.name;
    }
}

// Every dataset, market, settings and controls member gets a value other than its default, so
// that the round trip checks each one.
TEST(PlanSettings, EverySettingSurvivesSavingAndLoading) {
    // Besides the round trip, the test checks its own input: expect_all_changed fails for a
    // setting left at its default, so a new setting has to be given a value here before the test
    // passes again.
    ApplicationState saved = test_application_state();
    saved.historical_market = "depression";
    apply_json(saved.market, nlohmann::json{{"eq_mean", -12.1},
                                            {"bd_mean", 4.7},
                                            {"cs_mean", 2.5},
                                            {"re_mean", 1.5},
                                            {"eq_std", 26.95},
                                            {"bd_std", 5.92},
                                            {"cs_std", 1.0},
                                            {"re_std", 1.25},
                                            {"inflation", -1.6}});
    apply_json(saved.simulation_settings, nlohmann::json{{"start_year", 2031},
                                                         {"years_to_simulate", 42},
                                                         {"num_sims", 2500},
                                                         {"fund_expense", 0.75},
                                                         {"use_fund_expenses", false},
                                                         {"rebalance", "custom"},
                                                         {"custom_stock", 60.5},
                                                         {"custom_bonds", 30.0},
                                                         {"custom_cash", 9.5}});
    // The raw string needs its own delimiter because the text holds a closing parenthesis followed
    // by a quote, in "Federal rules (up to 85 %)", which would end a plain raw string there.
    apply_json(saved.simulation_controls, nlohmann::json::parse(R"json({
        "enable_second_person": false, "include_realestate": true, "plot_mode": "raw",
        "subplot_mode": "monte_carlo", "monte_carlo_plot_style": "all_lines",
        "use_correlated_returns": false, "monte_carlo_mode": "pathBasedAnnualSampling",
        "historical_asset_returns_file": "returns.csv",
        "historical_inflation_file": "inflation.csv",
        "historical_window_mode": "rolling_overlapping_all",
        "disable_sequence_risk_for_historical": false, "show_simulated_shortfall_rate": false,
        "spending_floor_pct": 60.0, "include_rmd": false, "calculate_income_taxes": false, "tax_filing_status": "Single",
        "calculate_state_taxes": false, "state_of_residence": "CA",
        "ss_taxation": "Federal rules (up to 85 %)", "constant_y_plots": true,
        "rebalance_every_year": false, "output_csv": "Output", "csv_output_dir": "/tmp/plans",
        "overlay_tax_impacts": true, "overlay_fund_expense_impacts": true,
        "overlay_household_expenses": true, "overlay_profit_loss": false,
        "overlay_retirement_age": true, "retirement_withdraw_mode": "Fixed Dollar Amount",
        "retirement_withdraw_pct": 3.5, "retirement_withdraw_dollars": 48000.0,
        "guardrail_upper_pct": 25.0, "guardrail_lower_pct": 15.0,
        "guardrail_adjustment_pct": 5.0, "vpw_plan_to_age": 95,
        "vpw_stock_real_return_pct": 5.0, "vpw_bond_real_return_pct": 1.5, "floor_pct": 80.0,
        "ceiling_pct": 150.0, "cape_a_pct": 1.0, "cape_b": 0.6, "cape_constant": 20.0,
        "rule95_pct": 90.0, "draw_roth_before_pre_tax": true, "roth_conversion_mode": "Fill the bracket",
        "roth_conversion_amount": 25000.0, "roth_conversion_bracket_pct": 22,
        "roth_conversion_from_age": 62, "roth_conversion_to_age": 70,
        "roth_conversion_irmaa_cap": true, "medicare_surcharge": true, "heirs_tax_rate_pct": 35.0,
        "lifespans": "Drawn from the life table", "spending_after_death_pct": 80.0,
        "lifespan_seed": 7, "sequence_risk_enabled": true, "sequence_risk_timing": "Custom",
        "sequence_risk_length": "Long", "sequence_risk_depth": "Severe",
        "sequence_risk_start_year_offset": 7, "always_use_expense_mode": false,
        "annotate_plots": true,
        "user_annotation_strings": [[{"text": "Plan B", "color": "green"}]],
        "use_mode": "retirement"
})json"));

    const ApplicationState defaults = test_application_state();
    // Compares a group with its defaults key by key. A key the defaults lack is compared with null
    // and so counts as changed.
    const auto expect_all_changed = [](const nlohmann::ordered_json& changed,
                                       const nlohmann::ordered_json& before, const char* group) {
        for (const auto& [key, value] : changed.items()) {
            if (accepted_choices(key).size() == 1) {
                continue; // a member with one choice cannot change
            }
            EXPECT_NE(value, before.value(key, nlohmann::ordered_json())) << group << " " << key;
        }
    };
    expect_all_changed(to_json(saved.market), to_json(defaults.market), "market");
    expect_all_changed(to_json(saved.simulation_settings), to_json(defaults.simulation_settings),
                       "simulation_settings");
    expect_all_changed(to_json(saved.simulation_controls), to_json(defaults.simulation_controls),
                       "simulation_controls");
    // The count guards against a member that is dropped from the JSON altogether. It would be
    // missing on both sides of the round trip, and no other check here would see it. Adding or
    // removing a control means changing this number.
    EXPECT_EQ(to_json(saved.simulation_controls).size(), 64U) << "use_mode included";

    ApplicationState loaded = test_application_state();
    // The horizon, the number of simulations, the fund expense and the switch for the second
    // person travel in top-level members, and PLAN_SETTINGS holds the others. The comparisons
    // below therefore need both parts to be applied.
    apply_scenario_json(loaded,
                        nlohmann::json::parse(build_scenario_json(saved).dump(4, ' ', true)));
    EXPECT_EQ(loaded.historical_market, "depression");
    EXPECT_EQ(loaded.market, saved.market);
    EXPECT_EQ(loaded.simulation_settings, saved.simulation_settings);
    EXPECT_EQ(loaded.simulation_controls, saved.simulation_controls);
    EXPECT_EQ(loaded.mode, defaults.mode) << "the mode is the user's, not the plan's";
}

// A plan saved before the adaptive withdrawal rules existed has none of their keys: it loads as
// it always did, and the rules keep the values the state holds.
TEST(PlanSettings, AFileWithoutTheAdaptiveRulesKeysLoadsAsBefore) {
    ApplicationState saved = test_application_state();
    saved.simulation_controls.retirement_withdraw_mode = "Percentage";
    saved.simulation_controls.retirement_withdraw_pct = 3.25;
    nlohmann::ordered_json file = build_scenario_json(saved);
    const char* new_keys[] = {"guardrail_upper_pct",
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
                              "rule95_pct"};
    // This is a reference into the file, so the keys are erased from the document that is loaded
    // below.
    nlohmann::ordered_json& controls = file["PLAN_SETTINGS"]["simulation_controls"];
    for (const char* key : new_keys) {
        // The erase must report one removed member. A misspelt or renamed key would otherwise
        // remove nothing, and the test would load a complete file.
        ASSERT_EQ(controls.erase(key), 1U) << key;
    }

    ApplicationState loaded = test_application_state();
    loaded.simulation_controls.floor_pct = 70.0; // the user's value before loading
    apply_scenario_json(loaded, nlohmann::json::parse(file.dump()));
    // The expectation is the saved controls with the floor that the loading state held. The
    // withdrawal mode and percentage are still in the file and must be taken from it, while the
    // missing floor must stay at 70 and not return to its default.
    SimulationControls expected = saved.simulation_controls;
    expected.floor_pct = 70.0;
    EXPECT_EQ(loaded.simulation_controls, expected);
    // These two were not changed before loading, so they show the defaults that a state starts
    // with.
    EXPECT_EQ(loaded.simulation_controls.cape_constant, 16.58);
    EXPECT_EQ(loaded.simulation_controls.vpw_plan_to_age, 100);
}

// The plan's own filing status wins over the one the switch of persons would give.
TEST(PlanSettings, TheSavedFilingStatusWinsOverTheSwitch) {
    ApplicationState saved = test_application_state();
    saved.simulation_controls.tax_filing_status = "Single"; // a couple filing separately
    ApplicationState loaded = test_application_state();
    // The state starts with one person, so loading the couple turns the switch on, which would set
    // "Married filing jointly". The plan's status therefore has to be applied after the switch; in
    // the other order the user's choice would be lost.
    set_second_person_enabled(loaded.simulation_controls, false);
    apply_scenario_json(loaded, build_scenario_json(saved));
    EXPECT_TRUE(loaded.simulation_controls.enable_second_person);
    EXPECT_EQ(loaded.simulation_controls.tax_filing_status, "Single");
}

TEST(ApplyScenarioJson, FileWithSecondPersonOffLeavesHerValuesAlone) {
    ApplicationState saved = test_application_state();
    saved.simulation_controls.enable_second_person = false;
    // The saved income of 1 never reaches the file, because her members are not written while the
    // switch is off. Finding it in the loaded state would mean that they were written after all.
    saved.wife.income = 1.0;
    const nlohmann::ordered_json file = build_scenario_json(saved);

    ApplicationState loaded = test_application_state();
    loaded.wife.income = 52000.0;
    loaded.wife_portfolio.cash_post = 9000.0;
    apply_scenario_json(loaded, file);
    EXPECT_FALSE(loaded.simulation_controls.enable_second_person);
    EXPECT_EQ(loaded.wife.income, 52000.0);
    EXPECT_EQ(loaded.wife_portfolio.cash_post, 9000.0);
}

TEST(ApplyScenarioJson, ExpenseEntriesNeedAStartYearAndACost) {
    ApplicationState state = test_application_state();
    // The second to fifth entries lack a cost or a start year, or have null there, and are left
    // out without an error. A missing or null end year is fine, 2029.0 counts as a whole year, and
    // a missing comment becomes empty text. This differs from values of the wrong kind, which
    // reject the whole file.
    apply_scenario_json(state, nlohmann::json::parse(R"({"EXPENSES": [
        {"start_year": 2026, "end_year": 2030, "cost": 5000, "comment": "kept"},
        {"start_year": 2027, "end_year": null, "comment": "no cost"},
        {"start_year": 2027, "cost": null},
        {"start_year": null, "cost": 100},
        {"cost": 100},
        {"start_year": 2028, "cost": "1,200.50"},
        {"start_year": 2029.0, "cost": 300, "comment": "", "note": "extra members are ignored"}
    ]})"));
    const std::vector<ExpenseEntry> expected = {
        {2026, 2030, 5000.0, "kept"},
        {2028, std::nullopt, 1200.5, ""},
        {2029, std::nullopt, 300.0, ""},
    };
    EXPECT_EQ(state.expensesDict.get_expenses(), expected);
}

TEST(ApplyScenarioJson, MoneyTextsNumericTextsAndFractionalAges) {
    ApplicationState state = test_application_state();
    // Amounts may be texts with thousands separators and spaces around them, and ages may be texts
    // too. A fractional age is cut, not rounded: 55.7 becomes 55.
    apply_scenario_json(state, nlohmann::json{{"DEFAULT_HUSBAND_INCOME", "65,000"},
                                              {"DEFAULT_HUSBAND_AGE", "60"},
                                              {"DEFAULT_HUSBAND_RETIRE", 55.7},
                                              {"DEFAULT_ENABLE_SECOND_PERSON", true},
                                              {"DEFAULT_WIFE_SOC", " 17,500.25 "},
                                              {"DEFAULT_SIMULATIONS", "1,500"}});
    EXPECT_EQ(state.husband.income, 65000.0);
    EXPECT_EQ(state.husband.age, 60);
    EXPECT_EQ(state.husband.retire_age, 55);
    EXPECT_TRUE(state.simulation_controls.enable_second_person);
    EXPECT_EQ(state.wife.ss, 17500.25);
    EXPECT_EQ(state.simulation_settings.num_sims, 1500);
    // An income that was read as text is saved as a number, so a file edited by hand returns to
    // the usual form when it is next saved.
    EXPECT_EQ(build_scenario_json(state)["DEFAULT_HUSBAND_INCOME"].dump(), "65000.0");
}

// Her amount is not a number, yet the file loads, because her members are not looked at while the
// switch is off. Checking them before reading the switch would refuse such files.
TEST(ApplyScenarioJson, UnreadMembersOfADisabledSecondPersonAreNotChecked) {
    ApplicationState state = test_application_state();
    apply_scenario_json(state, nlohmann::json{{"DEFAULT_ENABLE_SECOND_PERSON", 0},
                                              {"DEFAULT_WIFE_SOC", "not read"}});
    EXPECT_FALSE(state.simulation_controls.enable_second_person);
    EXPECT_EQ(state.wife.ss, 17000.0);
}

// A load has to be all or nothing. Several rows put a good value, such as an age of 70, beside the
// bad one, so a loader that writes into the state while it is still checking leaves a trace in the
// snapshot.
TEST(ApplyScenarioJson, RejectedFilesChangeNothing) {
    struct Case {
        const char* name;
        const char* json;
        const char* message;
    };
    // Text that cannot be read as a number gives "Invalid KEY: 'text'", while a readable value out
    // of range is quoted as JSON, so -5 and "-1" look different. Rows about the wife turn the
    // switch on, since her members are otherwise not read. Limits are tested one step outside: 743
    // and 841 months lie next to 62 * 12 = 744 and 70 * 12 = 840. The death age of 69 is above the
    // fixture's 55 but below the 70 in the same file, so it is the file's age that counts.
    const Case cases[] = {
        {"array at the top level", R"([{"DEFAULT_HUSBAND_AGE": 60}])",
         "The scenario file must hold a JSON object, got an array"},
        {"text age", R"({"DEFAULT_HUSBAND_AGE": "sixty"})", "Invalid DEFAULT_HUSBAND_AGE: 'sixty'"},
        {"unreadable income", R"({"DEFAULT_HUSBAND_AGE": 70, "DEFAULT_HUSBAND_INCOME": "12a"})",
         "Invalid DEFAULT_HUSBAND_INCOME: '12a'"},
        {"empty income", R"({"DEFAULT_HUSBAND_INCOME": " "})",
         "DEFAULT_HUSBAND_INCOME cannot be empty"},
        {"object for a number",
         R"({"DEFAULT_ENABLE_SECOND_PERSON": 1, "DEFAULT_WIFE_SOC": {"amount": 17000}})",
         "DEFAULT_WIFE_SOC: expected a number, got an object"},
        {"null amount", R"({"DEFAULT_CASH_POST_H": null})",
         "DEFAULT_CASH_POST_H: expected a number, got null"},
        {"boolean amount", R"({"DEFAULT_FUND_EXPENSE": true})",
         "DEFAULT_FUND_EXPENSE: expected a number, got true"},
        {"age beyond an int", R"({"DEFAULT_HUSBAND_AGE": 1e300})",
         "DEFAULT_HUSBAND_AGE: expected an age from 0 to 120, got 1e+300"},
        {"horizon beyond an int", R"({"DEFAULT_YEARS": 3000000000})",
         "DEFAULT_YEARS: expected a whole number from 1 to 200, got 3000000000"},
        {"negative age", R"({"DEFAULT_HUSBAND_AGE": -5})",
         "DEFAULT_HUSBAND_AGE: expected an age from 0 to 120, got -5"},
        {"negative age as text", R"({"DEFAULT_HUSBAND_AGE": "-1"})",
         "DEFAULT_HUSBAND_AGE: expected an age from 0 to 120, got \"-1\""},
        {"retirement at 200", R"({"DEFAULT_HUSBAND_RETIRE": 200})",
         "DEFAULT_HUSBAND_RETIRE: expected an age from 0 to 120, got 200"},
        {"largest int as the second person's age",
         R"({"DEFAULT_ENABLE_SECOND_PERSON": 1, "DEFAULT_WIFE_SOC_AGE": 2147483647})",
         "DEFAULT_WIFE_SOC_AGE: expected an age from 0 to 120, got 2147483647"},
        {"no simulated year", R"({"DEFAULT_YEARS": 0})",
         "DEFAULT_YEARS: expected a whole number from 1 to 200, got 0"},
        {"horizon beyond the run's bound", R"({"DEFAULT_YEARS": 201})",
         "DEFAULT_YEARS: expected a whole number from 1 to 200, got 201"},
        {"no path", R"({"DEFAULT_SIMULATIONS": -3})",
         "DEFAULT_SIMULATIONS: expected a whole number of 1 or more, got -3"},
        {"negative benefit at full retirement age", R"({"DEFAULT_HUSBAND_SS_PIA": -1})",
         "DEFAULT_HUSBAND_SS_PIA: expected an amount of 0 or more, got -1"},
        {"claiming before 62",
         R"({"DEFAULT_HUSBAND_SS_PIA": 2000, "DEFAULT_HUSBAND_SS_CLAIM_MONTHS": 743})",
         "DEFAULT_HUSBAND_SS_CLAIM_MONTHS: expected a claiming age in months from 744 to 840, "
         "got 743"},
        {"claiming after 70", R"({"DEFAULT_HUSBAND_SS_CLAIM_MONTHS": 841})",
         "DEFAULT_HUSBAND_SS_CLAIM_MONTHS: expected a claiming age in months from 744 to 840, "
         "got 841"},
        {"negative income", R"({"DEFAULT_HUSBAND_INCOME": "-65,000"})",
         "DEFAULT_HUSBAND_INCOME: expected an amount of 0 or more, got \"-65,000\""},
        {"negative holding", R"({"DEFAULT_EQUITY_PRE_H": -1})",
         "DEFAULT_EQUITY_PRE_H: expected an amount of 0 or more, got -1"},
        {"negative Roth holding",
         R"({"DEFAULT_ENABLE_SECOND_PERSON": 1, "DEFAULT_BOND_ROTH_W": -1})",
         "DEFAULT_BOND_ROTH_W: expected an amount of 0 or more, got -1"},
        {"Roth share above 100 %", R"({"DEFAULT_HUSBAND_401K_ROTH_PCT": 101})",
         "DEFAULT_HUSBAND_401K_ROTH_PCT: expected a percentage from 0 to 100, got 101"},
        {"Roth share as a word", R"({"DEFAULT_HUSBAND_401K_ROTH_PCT": "half"})",
         "Invalid DEFAULT_HUSBAND_401K_ROTH_PCT: 'half'"},
        {"age at death above the life table's last age", R"({"DEFAULT_HUSBAND_DEATH_AGE": 120})",
         "DEFAULT_HUSBAND_DEATH_AGE: expected an age at death from the current age to 119, or 0, "
         "got 120"},
        {"age at death before the current age",
         R"({"DEFAULT_HUSBAND_AGE": 70, "DEFAULT_HUSBAND_DEATH_AGE": 69})",
         "DEFAULT_HUSBAND_DEATH_AGE: expected an age at death from the current age (70) to 119, or "
         "0, got 69"},
        {"survivor's share of the pension above 100 %",
         R"({"DEFAULT_ENABLE_SECOND_PERSON": 1, "DEFAULT_WIFE_PENSION_SURVIVOR_PCT": 150})",
         "DEFAULT_WIFE_PENSION_SURVIVOR_PCT: expected a percentage from 0 to 100, got 150"},
        {"unknown sex", R"({"DEFAULT_HUSBAND_SEX": "other"})",
         "DEFAULT_HUSBAND_SEX: expected \"male\" or \"female\", got \"other\""},
        {"negative fund expense", R"({"DEFAULT_FUND_EXPENSE": -0.5})",
         "DEFAULT_FUND_EXPENSE: expected a percentage from 0 to 100, got -0.5"},
        // Found by fuzzing: fees of 1,000 % a year took more than the holdings.
        {"fund expense above 100 %", R"({"DEFAULT_FUND_EXPENSE": "01e3"})",
         "DEFAULT_FUND_EXPENSE: expected a percentage from 0 to 100, got \"01e3\""},
        {"expense year before 1900", R"({"EXPENSES": [{"start_year": 1899, "cost": 1}]})",
         "EXPENSES[0].start_year: expected a whole year from 1900 to 3000 or null, got 1899"},
        {"expense year beyond an int",
         R"({"EXPENSES": [{"start_year": 2026, "end_year": 1e10, "cost": 1}]})",
         "EXPENSES[0].end_year: expected a whole year from 1900 to 3000 or null, got "
         "10000000000.0"},
        {"expense ending before it starts",
         R"({"EXPENSES": [{"start_year": 2030, "end_year": 2029, "cost": 1}]})",
         "EXPENSES[0].end_year: expected a year not before the start year, got 2029"},
        {"negative cost", R"({"EXPENSES": [{"start_year": 2026, "cost": -75000}]})",
         "EXPENSES[0].cost: expected an amount of 0 or more, got -75000"},
        {"switch as text", R"({"DEFAULT_ENABLE_SECOND_PERSON": "yes"})",
         "DEFAULT_ENABLE_SECOND_PERSON: expected 0, 1 or a boolean, got \"yes\""},
        {"expenses not a list", R"({"EXPENSES": {"start_year": 2026}})",
         "EXPENSES: expected an array, got an object"},
        {"expense not an object", R"({"EXPENSES": [{"start_year": 2026, "cost": 1}, 5]})",
         "EXPENSES[1]: expected an object, got 5"},
        {"fractional expense year",
         R"({"DEFAULT_HUSBAND_AGE": 70, "EXPENSES": [{"start_year": 2026.5, "cost": 1000}]})",
         "EXPENSES[0].start_year: expected a whole year from 1900 to 3000 or null, got 2026.5"},
        {"text end year", R"({"EXPENSES": [{"start_year": 2026, "end_year": "2030", "cost": 1}]})",
         "EXPENSES[0].end_year: expected a whole year from 1900 to 3000 or null, got \"2030\""},
        {"unreadable cost", R"({"EXPENSES": [{"start_year": 2026, "cost": "lots"}]})",
         "Invalid EXPENSES[0].cost: 'lots'"},
        {"comment not text", R"({"EXPENSES": [{"start_year": 2026, "cost": 1, "comment": 5}]})",
         "EXPENSES[0].comment: expected a string, got 5"},
        {"plan settings not an object", R"({"PLAN_SETTINGS": [1]})",
         "PLAN_SETTINGS: expected an object, got an array"},
        {"misspelt withdrawal mode in the plan",
         R"({"DEFAULT_HUSBAND_AGE": 70, "PLAN_SETTINGS": {"simulation_controls":
             {"retirement_withdraw_mode": "Percentage+Inflation"}}})",
         "PLAN_SETTINGS: simulation_controls key retirement_withdraw_mode: "
         "\"Percentage+Inflation\" is not accepted; expected one of \"Off\", \"Percentage\", "
         "\"Percentage + Inflation\", \"Fixed Dollar Amount\", \"Fixed Dollar Amount + "
         "Inflation\", \"Guardrails (Guyton-Klinger)\", \"Variable Percentage (VPW)\", \"Floor "
         "and Ceiling\", \"CAPE-Based\", \"95% Rule\""},
        {"negative deviation in the plan", R"({"PLAN_SETTINGS": {"market": {"eq_std": -5}}})",
         "PLAN_SETTINGS: market key eq_std: -5.0 is not accepted; expected a number of 0 or "
         "more"},
        {"unknown dataset", R"({"PLAN_SETTINGS": {"historical_market": "roaring_twenties"}})",
         "PLAN_SETTINGS: historical_market: expected the name of a market dataset, got "
         "\"roaring_twenties\""},
        {"unknown plan member", R"({"PLAN_SETTINGS": {"weather": {}}})",
         "PLAN_SETTINGS: unknown member weather"},
        {"horizon inside the plan",
         R"({"PLAN_SETTINGS": {"simulation_settings": {"years_to_simulate": 40}}})",
         "PLAN_SETTINGS: simulation_settings key years_to_simulate belongs in its own member of "
         "the file"},
        {"switch inside the plan",
         R"({"PLAN_SETTINGS": {"simulation_controls": {"enable_second_person": true}}})",
         "PLAN_SETTINGS: simulation_controls key enable_second_person belongs in its own member "
         "of the file"},
    };
    for (const Case& c : cases) {
        ApplicationState state = test_application_state();
        // With the switch off at the start, a row that turns it on and then fails would also leave
        // a changed switch and filing status behind if it were applied in part.
        state.simulation_controls.enable_second_person = false;
        const std::string before = snapshot_of(state);
        try {
            // A row with malformed JSON would throw the library's parse error, which is not an
            // invalid_argument, so a typing mistake in the table cannot pass for a rejection.
            apply_scenario_json(state, nlohmann::json::parse(c.json));
            // ADD_FAILURE records the failure and goes on, so the remaining rows still run.
            ADD_FAILURE() << c.name << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(snapshot_of(state), before) << c.name;
        // The fixture has two expenses. The check is separate from the snapshot so that a list
        // that was emptied or added to is reported as a plain count.
        EXPECT_EQ(state.expensesDict.expenses.size(), 2U) << c.name;
    }
}

// A scenario as a user may have edited or downloaded it.
struct HostileFile {
    const char* name;
    std::string content;
    // Empty when the file loads; otherwise the load's message, {path} standing for the file.
    std::string message;
    std::string console_start; // the reader's console line, when it writes one
};

// Takes the text by value, so the table keeps its placeholders. The search starts again from the
// front after each replacement, so the path itself must not contain the placeholder, or the loop
// would not end.
std::string with_path(std::string text, const std::string& path) {
    for (auto at = text.find("{path}"); at != std::string::npos; at = text.find("{path}")) {
        // The 6 is the length of "{path}" and has to change along with it.
        text.replace(at, 6, path);
    }
    return text;
}

// Gives well-formed JSON, for example "[[]]" for a depth of 2, so a refusal is due to the depth
// and not to the syntax.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(LoadScenarioFile, HostileFilesFailClearlyAndChangeNothing) {
    const ScopedTemporaryHome home("hostile-scenarios");
    // The age of 70 is valid. The last row of the table replaces it with 121, so the ten thousand
    // good expenses come with one bad member and none of them may be kept.
    std::string expenses = R"({"DEFAULT_HUSBAND_AGE": 70, "EXPENSES": [)";
    for (int i = 0; i < 10000; ++i) {
        // The separator goes before each entry but the first, since JSON allows no trailing comma.
        expenses += (i > 0 ? "," : "") + std::string(R"({"start_year": 2026, "cost": 1})");
    }
    expenses += "]}";
    const std::string cannot_read = "Could not read a JSON document from {path}";
    // Rows with a console line fail while the file is being read. The two with an empty one are
    // read without trouble and fail when the content is applied. The byte E9 opens a three-byte
    // sequence in UTF-8, so the quote after it makes the text invalid. The number 1e400 has its
    // own console line: the library reports it as out of range, not as a parse error.
    const HostileFile cases[] = {
        {"empty", "", cannot_read, "[ERROR] JSON decode error in {path}: "},
        {"only white space", " \r\n\t", cannot_read, "[ERROR] JSON decode error in {path}: "},
        {"a JSON array", R"([{"DEFAULT_HUSBAND_AGE": 60}])",
         "The scenario file must hold a JSON object, got an array", ""},
        {"nested 10,000 levels deep", R"({"EXPENSES": )" + nested_arrays(10000) + "}", cannot_read,
         "[ERROR] JSON decode error in {path}: arrays and objects nested deeper than 256 levels"},
        // Converting a document this deep overflowed the stack before nesting was bounded.
        {"nested 100,000 levels deep", nested_arrays(100000), cannot_read,
         "[ERROR] JSON decode error in {path}: arrays and objects nested deeper than 256 levels"},
        {"bytes that are not UTF-8",
         "{\"EXPENSES\": [{\"start_year\": 2026, \"cost\": 1, "
         "\"comment\": \"caf\xE9\"}]}",
         cannot_read, "[ERROR] JSON decode error in {path}: "},
        {"NaN written by another program", R"({"DEFAULT_HUSBAND_INCOME": NaN})", cannot_read,
         "[ERROR] JSON decode error in {path}: "},
        {"a number beyond a double", R"({"DEFAULT_HUSBAND_INCOME": 1e400})", cannot_read,
         "[ERROR] Unexpected error loading {path}: "},
        {"ten thousand expenses and an age out of range",
         expenses.replace(expenses.find("70"), 2, "121"),
         "DEFAULT_HUSBAND_AGE: expected an age from 0 to 120, got 121", ""},
    };
    for (const HostileFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (home.folder() / "scenario.json").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is loaded. Binary mode keeps the bytes as listed, including the
        // line ends.
        std::ofstream(path, std::ios::binary) << c.content;
        ApplicationState state = test_application_state();
        const std::string before = snapshot_of(state);
        testing::internal::CaptureStdout();
        // Failures to read and refused contents throw different types, so the common base is
        // caught. This also lets the loop reach the line that ends the capture of the output.
        try {
            load_scenario_file(state, path);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), with_path(c.message, path));
        }
        const std::string console = testing::internal::GetCapturedStdout();
        // Only the start is compared, because the rest of a decode error is the library's own
        // wording.
        EXPECT_TRUE(console.starts_with(with_path(c.console_start, path))) << console;
        // Any text starts with an empty string, so the check above says nothing for rows without a
        // console line. This one makes sure that they print nothing.
        EXPECT_EQ(console.empty(), c.console_start.empty()) << console;
        EXPECT_EQ(snapshot_of(state), before);
    }
}

TEST(LoadScenarioFile, LargeButWellFormedFilesLoadWhole) {
    const ScopedTemporaryHome home("large-scenarios");
    const std::string path = (home.folder() / "scenario.json").string();
    ApplicationState state = test_application_state();

    // Ten thousand expenses, CRLF line ends and a byte-order mark.
    std::string text = "\xEF\xBB\xBF{\r\n\"DEFAULT_YEARS\": 1,\r\n\"EXPENSES\": [";
    for (int i = 0; i < 10000; ++i) {
        // The costs count up from 0, so a last cost of 9999 together with the size shows that the
        // list was read to its end.
        text += (i > 0 ? ",\r\n" : "") + std::string(R"({"start_year": 2026, "cost": )") +
                std::to_string(i) + "}";
    }
    std::ofstream(path, std::ios::binary) << text << "]}\r\n";
    load_scenario_file(state, path);
    ASSERT_EQ(state.expensesDict.expenses.size(), 10000U);
    EXPECT_EQ(state.expensesDict.expenses.back().cost, 9999.0);
    EXPECT_EQ(state.simulation_settings.years_to_simulate, 1);

    // 50 MB, nearly all of it one comment: within the readers' bound, so it loads.
    const std::string comment(50 * 1000 * 1000, 'x');
    std::ofstream(path, std::ios::binary)
        << R"({"DEFAULT_HUSBAND_AGE": 61, "EXPENSES": [{"start_year": 2026, "cost": 1, "comment": ")"
        << comment << R"("}]})";
    load_scenario_file(state, path);
    EXPECT_EQ(state.husband.age, 61);
    // The size is 1 and not 10,001: the expenses of the second file replace those of the first.
    ASSERT_EQ(state.expensesDict.expenses.size(), 1U);
    // Comparing lengths keeps a failure readable, where comparing the texts would print both of
    // them.
    EXPECT_EQ(state.expensesDict.expenses.front().comment.size(), comment.size());
}

TEST(LoadScenarioFile, FilesBeyondTheReadersBoundAreRefusedUnread) {
    const ScopedTemporaryHome home("oversized-scenario");
    const std::string path = (home.folder() / "scenario.json").string();
    std::ofstream(path, std::ios::binary) << "{}";
    // The file is extended to one byte over the limit without writing that much data. The added
    // bytes read as zeros, which are not valid JSON, so the size message expected below also shows
    // that the size was checked before the content was parsed.
    std::filesystem::resize_file(path, io_utils::MAX_DATA_FILE_BYTES + 1);
    ApplicationState state = test_application_state();
    const std::string before = snapshot_of(state);
    testing::internal::CaptureStdout();
    EXPECT_THROW(load_scenario_file(state, path), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] Unexpected error loading " + path +
                                                          ": File larger than 67108864 bytes: '" +
                                                          path + "'\n");
    EXPECT_EQ(snapshot_of(state), before);
}

TEST(ScenarioFolders, DefaultFolderIsCreatedOnTheDesktop) {
    // The temporary home keeps the test away from the user's own desktop folder.
    const ScopedTemporaryHome home("scenario-folder");
    const std::filesystem::path expected = home.folder() / "Desktop" / "Pelmora Data";
    EXPECT_EQ(get_default_pelmora_dir(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // The second call finds the folder in place and must return the same path without failing.
    EXPECT_EQ(get_default_pelmora_dir(), expected);
    EXPECT_EQ(DEFAULT_SCENARIO_FILE_NAME, "financialDataPLM.json");
}

TEST(ScenarioFolders, ExamplesLiveInTheResourceFolder) {
    // Keeps a copy of the path, since the setting is shared by the process and the tests of the
    // example files look in the folder it names.
    const std::filesystem::path shipped = resources::resource_folder();
    resources::set_resource_folder("/opt/pelmora-test");
    EXPECT_EQ(scenarioFile::_get_examples_directory(),
              std::filesystem::path("/opt/pelmora-test/exampleFiles"));
    // A failed EXPECT_EQ does not leave the test, so the folder is put back even when the check
    // above fails.
    resources::set_resource_folder(shipped);
}

// What is expected of one example file: whether it holds a couple, and the age of the first
// person.
struct ExampleCase {
    const char* file_name;
    bool second_person;
    int first_age;
};

// Lets GoogleTest show a case by its file name. Without it, the bytes of the struct would be
// printed. It must stay in the namespace of ExampleCase to be found.
std::ostream& operator<<(std::ostream& out, const ExampleCase& example) {
    return out << example.file_name;
}

class ExampleFiles : public ::testing::TestWithParam<ExampleCase> {};

// The examples must match the writer's output to the byte: the order of the members, four spaces
// of indentation, 55 against 55.0, escaped characters and no line end after the last brace. A
// change to the writer therefore means that the example files have to be saved again.
TEST_P(ExampleFiles, LoadIntoADefaultStateAndAreWhatSavingWrites) {
    const ExampleCase& example = GetParam();
    std::ifstream in(scenarioFile::_get_examples_directory() / example.file_name);
    ASSERT_TRUE(in) << example.file_name;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::ordered_json file = nlohmann::ordered_json::parse(text.str());

    // The state starts as a couple, so the files for one person also check that loading turns the
    // second person off.
    ApplicationState state = test_application_state();
    apply_scenario_json(state, file);
    EXPECT_EQ(state.simulation_controls.enable_second_person, example.second_person);
    EXPECT_EQ(state.husband.age, example.first_age);
    EXPECT_FALSE(state.expensesDict.expenses.empty());
    // The shipped examples hold the household alone, as files of earlier versions do.
    nlohmann::ordered_json written = build_scenario_json(state);
    written.erase("PLAN_SETTINGS");
    // The texts are compared, not the parsed documents, because parsing would hide differences in
    // layout and number form.
    EXPECT_EQ(written.dump(4, ' ', true), text.str());
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExampleFiles,
                         ::testing::Values(ExampleCase{"default_couple.json", true, 55},
                                           ExampleCase{"single_early_retiree.json", false, 50},
                                           ExampleCase{"young_saver.json", false, 28},
                                           ExampleCase{"retired_couple_pensions_rmds.json", true,
                                                       76}),
                         [](const ::testing::TestParamInfo<ExampleCase>& param_info) {
                             std::string name = param_info.param.file_name;
                             // Test names may hold letters, digits and underscores but no dot, so
                             // the extension is cut off: default_couple.json becomes
                             // default_couple. The names must also differ from one another, so two
                             // examples cannot share the part before the dot.
                             return name.substr(0, name.find('.'));
                         });

} // namespace
