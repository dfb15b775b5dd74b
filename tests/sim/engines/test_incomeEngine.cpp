/*
 * Checks the income engine, which turns one or two Person records into the income of a simulated
 * year, split by class and by person. Initialisation stores cumulative inflation and pension
 * factors in the PathContext; calculate_income_breakdown then scales start-year amounts by the
 * factor of the year and fills an IncomeRecord. The 401(k) amounts are computed separately from
 * the same factors and taken out of the record by apply_employee_401k_to_income. The breakdown can
 * initialise a path by itself, but the contribution function cannot, so it needs an initialised
 * path.
 */
#include "sim/engines/incomeEngine.h"
#include "support/simulationFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using incomeEngine::apply_employee_401k_to_income;
using incomeEngine::calculate_income_breakdown;
using incomeEngine::calculate_pre_tax_401k_contributions;
using incomeEngine::initialize_income_engine_for_simulation;
using incomeEngine::prepare_social_security_start_ages;

// The default household's first person: 55, retiring at 65, Social Security, pension and
// annuity all from 65.
Person first_person() {
    // After the wage of 65,000 come pairs of amount and start age: Social Security 19,000, pension
    // 15,000 and an annuity of 0. The 3,000 and 2,000 are the employee's 401(k) contribution and
    // the employer's match.
    return Person(55, 65, 65000, 19000, 65, 15000, 65, 0, 65, 3000, 2000, 0);
}

Person second_person() {
    // She has an annuity but no pension, and he the reverse, so in a couple's record each of these
    // two classes can be traced to one person. She makes no 401(k) contribution.
    return Person(55, 65, 50000, 17000, 65, 0, 65, 15000, 65, 0, 0, 0);
}

// The default options with the second person switched off, for tests that look at one person's
// income.
Simulation single_config() {
    SimulationOptions o = test_options();
    o.second_person_enabled = false;
    return Simulation(o);
}

// Makes `path` simulate historical window `window` of a run over the yearly inflation rates
// `rates`.
void enter_window(RunContext& run, PathContext& path, std::vector<double> rates,
                  std::vector<int> window_starts, int window) {
    // window_starts[window] is the position in rates of the window's first year. The stored
    // factors do not follow by themselves, so the tests initialise the engine after changing the
    // window.
    run._hist_inflation = std::move(rates);
    run._hist_window_start_indices = std::move(window_starts);
    path._active_historical_sim_index = window;
}

void expect_same_record(const IncomeRecord& actual, const IncomeRecord& expected) {
    EXPECT_EQ(actual.total, expected.total);
    // The comparison is exact and covers the whole class list, so a change in a class that should
    // have been left alone is caught as well.
    for (std::size_t i = 0; i < IncomeByClass::size; ++i) {
        EXPECT_EQ(actual.by_class[i], expected.by_class[i]) << IncomeByClass::keys[i];
    }
    EXPECT_EQ(actual.by_person.husband, expected.by_person.husband);
    EXPECT_EQ(actual.by_person.wife, expected.by_person.wife);
}

// ----- Initialisation ---------------------------------------------------------------------

TEST(IncomeEngineInitialisation, SocialSecurityStartsAt70AtTheLatest) {
    // 71 and 72 are cut to 70, while 62 and 70 pass unchanged, which pins the limit from both
    // sides.
    for (const auto& [ss_age, start_age] :
         {std::pair{72, 70}, std::pair{62, 62}, std::pair{70, 70}, std::pair{71, 70}}) {
        const Simulation sim(test_options());
        Person husband = first_person();
        Person wife = second_person();
        husband.ss_age = ss_age;
        wife.ss_age = ss_age;
        prepare_social_security_start_ages(husband, &wife, sim);
        // The effective age goes into its own optional field on the Person; it is empty until it
        // has been prepared.
        EXPECT_EQ(husband._ss_start_age, start_age) << ss_age;
        EXPECT_EQ(wife._ss_start_age, start_age) << ss_age;
    }
}

TEST(IncomeEngineInitialisation, ASingleHouseholdLeavesTheSecondPersonAlone) {
    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    Person husband = first_person();
    Person wife = second_person();
    initialize_income_engine_for_simulation(husband, &wife, sim, run, path);
    // This makes sure there is something to clear: the same path is reused for a single household
    // below, and factors left from the couple would be stale.
    ASSERT_TRUE(path._wife_pension_factors.has_value());

    sim.second_person_enabled = false;
    // A fresh person, whose start age has not been set, so the check below can tell whether the
    // calls touched her.
    Person other_wife = second_person();
    initialize_income_engine_for_simulation(husband, &other_wife, sim, run, path);
    prepare_social_security_start_ages(husband, &other_wife, sim);
    EXPECT_FALSE(path._wife_pension_factors.has_value());
    EXPECT_FALSE(other_wife._ss_start_age.has_value());
    EXPECT_EQ(path._income_inflation_factors->size(), 31u);
    EXPECT_EQ(path._husband_pension_factors->size(), 31u);

    // A null second person is accepted too, and leaves her factors empty.
    initialize_income_engine_for_simulation(husband, nullptr, sim, run, path);
    EXPECT_FALSE(path._wife_pension_factors.has_value());
}

TEST(IncomeEngineInitialisation, PensionFactorsFollowTheChosenShareOfInflation) {
    struct Case {
        const char* name;
        double adjustment_pct;
        double year_one;
    };
    const Case cases[] = {
        {"no adjustment", 0.0, 1.0},         {"half of inflation", 50.0, 1.014},
        {"full inflation", 100.0, 1.028},    {"more than inflation", 200.0, 1.056},
        {"against inflation", -50.0, 0.986},
    };
    for (const Case& c : cases) {
        Simulation sim(test_options());
        RunContext run;
        PathContext path;
        Person husband = first_person();
        Person wife = second_person();
        // She has no pension amount, yet her factors are still built, so they depend on the
        // percentage and inflation alone. At 50 % of 2.8 % inflation, year 1 is 1 + 0.028 x 0.5 =
        // 1.014; a negative percentage makes the pension shrink.
        wife.pension_inflation_adjustment_pct = c.adjustment_pct;
        initialize_income_engine_for_simulation(husband, &wife, sim, run, path);
        const std::vector<double>& p = *path._wife_pension_factors;
        ASSERT_EQ(p.size(), 31u) << c.name;
        EXPECT_EQ(p[0], 1.0) << c.name;
        EXPECT_DOUBLE_EQ(p[1], c.year_one) << c.name;
        // The adjusted rate compounds: at 50 % the second year is 1.014 x 1.014, not 1 + 2 x
        // 0.014.
        EXPECT_DOUBLE_EQ(p[2], c.year_one * c.year_one) << c.name;
    }

    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    Person husband = first_person();
    husband.pension_inflation_adjustment_pct = 100.0;
    initialize_income_engine_for_simulation(husband, nullptr, sim, run, path);
    // At 100 % the two lists must agree bit for bit, not just closely.
    EXPECT_EQ(*path._husband_pension_factors, *path._income_inflation_factors);
}

TEST(IncomeEngineInitialisation, EachPathFollowsTheInflationOfItsOwnWindow) {
    SimulationOptions o = test_options();
    o.years_to_simulate = 2;
    Simulation sim(o);
    RunContext run;
    PathContext path;
    Person husband = first_person();
    husband.pension_inflation_adjustment_pct = 50.0;
    // The rates of window 0 are 10 % and -2 %, so income grows to 1.1 and then 1.1 x 0.98 = 1.078.
    // Half of each rate gives the pension 1.05 and then 1.05 x 0.99; deflation is passed on as
    // well.
    enter_window(run, path, {0.1, -0.02, 0.06}, {0, 1}, 0);

    initialize_income_engine_for_simulation(husband, nullptr, sim, run, path);
    EXPECT_DOUBLE_EQ((*path._income_inflation_factors)[1], 1.1);
    EXPECT_DOUBLE_EQ((*path._income_inflation_factors)[2], 1.078);
    EXPECT_DOUBLE_EQ((*path._husband_pension_factors)[1], 1.05);
    EXPECT_DOUBLE_EQ((*path._husband_pension_factors)[2], 1.05 * 0.99);

    // Window 1 starts one rate later, so its factors begin with the -2 % year. Nothing of window 0
    // may remain after the second initialisation.
    path._active_historical_sim_index = 1;
    initialize_income_engine_for_simulation(husband, nullptr, sim, run, path);
    EXPECT_DOUBLE_EQ((*path._income_inflation_factors)[2], 0.98 * 1.06);
    EXPECT_DOUBLE_EQ((*path._husband_pension_factors)[2], 0.99 * 1.03);
}

// ----- Income of a year -------------------------------------------------------------------

TEST(IncomeBreakdown, WagesAndContributionsStopInTheRetirementYear) {
    Simulation sim = single_config();
    RunContext run;
    PathContext path;
    Person husband = first_person();
    initialize_income_engine_for_simulation(husband, nullptr, sim, run, path);
    struct Case {
        int year;
        double wage, employee, employer;
    };
    // 65,000, 3,000 and 2,000 grown by 1.028 a year up to age 64; nothing from age 65.
    const Case cases[] = {
        {1, 66820.0, 3084.0, 2056.0},
        {2, 68690.96, 3170.352, 2113.568},
        {9, 83339.59556847015, 3846.44287239093, 2564.29524826062}, // 1.028^9 = 1.2821476...
        {10, 0.0, 0.0, 0.0},
        {30, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // Age and year are separate arguments, and the caller has to keep them in step. Year 9 is
        // age 64, the last with a wage, and year 10 is age 65, the retirement age.
        const int age = husband.age + c.year;
        const IncomeRecord income =
            calculate_income_breakdown(husband, nullptr, age, 0, 0.0, 0.0, c.year, sim, run, path);
        // The wage in the record is still gross: in year 1 it is 66,820 although 3,084 is due as
        // the employee's contribution. Taking that out is a separate step.
        const auto [employee, employer] =
            calculate_pre_tax_401k_contributions(husband, age, c.year, path);
        EXPECT_NEAR(income.by_class.work, c.wage, 1e-8) << c.year;
        EXPECT_NEAR(employee, c.employee, 1e-8) << c.year;
        EXPECT_NEAR(employer, c.employer, 1e-8) << c.year;
    }
}

TEST(IncomeBreakdown, EachSourceStartsAtItsAgeAndGrowsItsOwnWay) {
    struct Case {
        const char* name;
        Person person;
        int year;
        // A pointer to member lets each row name the income class it checks, so one loop serves
        // Social Security, pension and annuity.
        double IncomeByClass::*income_class;
        double expected;
    };
    Person late_claimer = first_person();
    // Aged 60, this person reaches 70 in year 10. If the claiming age of 72 were taken literally,
    // that year would still pay nothing.
    late_claimer.age = 60;
    late_claimer.ss_age = 72;
    Person half_adjusted = first_person();
    // Starting at 65 puts year 1 at age 66, when the pension is already being paid: 15,000 x 1.014
    // = 15,210.
    half_adjusted.age = 65;
    half_adjusted.pension_inflation_adjustment_pct = 50.0;
    Person unadjusted = first_person();
    unadjusted.age = 65;
    Person annuitant = second_person();

    const Case cases[] = {
        {"no Social Security before its start age", first_person(), 9, &IncomeByClass::ss, 0.0},
        {"Social Security with full inflation from its start age", first_person(), 10,
         &IncomeByClass::ss, 19000 * std::pow(1.028, 10)},
        {"Social Security claimed after 70 starts at 70", late_claimer, 10, &IncomeByClass::ss,
         19000 * std::pow(1.028, 10)},
        {"no pension before its start age", first_person(), 9, &IncomeByClass::pension, 0.0},
        {"pension with half of inflation", half_adjusted, 1, &IncomeByClass::pension,
         15000 * 1.014},
        {"pension without adjustment", unadjusted, 20, &IncomeByClass::pension, 15000.0},
        {"no annuity before its start age", annuitant, 9, &IncomeByClass::annuity, 0.0},
        {"annuity at its start age", annuitant, 10, &IncomeByClass::annuity, 15000.0},
        {"annuity never inflated", annuitant, 30, &IncomeByClass::annuity, 15000.0},
    };
    for (const Case& c : cases) {
        Simulation sim = single_config();
        RunContext run;
        PathContext path;
        Person person = c.person;
        initialize_income_engine_for_simulation(person, nullptr, sim, run, path);
        const IncomeRecord income = calculate_income_breakdown(person, nullptr, person.age + c.year,
                                                               0, 0.0, 0.0, c.year, sim, run, path);
        // Only the class named by the row is compared; wages or other sources in the same year do
        // not matter here.
        EXPECT_DOUBLE_EQ(income.by_class.*c.income_class, c.expected) << c.name;
    }
}

TEST(IncomeBreakdown, ACoupleAddsUpByClassAndByPerson) {
    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    Person husband = first_person();
    Person wife = second_person();
    initialize_income_engine_for_simulation(husband, &wife, sim, run, path);
    const double f5 = 1.1480626104903682;  // 1.028^5
    const double f10 = 1.3180477576059588; // 1.028^10

    const IncomeRecord working =
        calculate_income_breakdown(husband, &wife, 60, 60, 0, 0, 5, sim, run, path);
    EXPECT_NEAR(working.by_class.work, 115000 * f5, 1e-8);
    EXPECT_NEAR(working.by_person.husband, 65000 * f5, 1e-8);
    EXPECT_NEAR(working.by_person.wife, 50000 * f5, 1e-8);
    // At 60 neither person has reached another source's start age, so the total is the wages and
    // nothing else.
    EXPECT_EQ(working.total, working.by_class.work);

    const IncomeRecord retired =
        calculate_income_breakdown(husband, &wife, 65, 65, 1000.0, 500.0, 10, sim, run, path);
    const IncomeByClass& c = retired.by_class;
    EXPECT_EQ(c.work, 0.0);
    EXPECT_NEAR(c.ss, 36000 * f10, 1e-8);
    EXPECT_EQ(c.pension, 15000.0);
    EXPECT_EQ(c.annuity, 15000.0);
    EXPECT_EQ(c.rmd, 1500.0);
    // The breakdown leaves withdrawals, interest and dividends at 0, and the total below does not
    // include them.
    EXPECT_EQ(c.withdrawal, 0.0);
    EXPECT_EQ(c.bond_interest, 0.0);
    EXPECT_EQ(c.cash_interest, 0.0);
    EXPECT_EQ(c.qualified_dividends, 0.0);
    EXPECT_NEAR(retired.by_person.husband, 1000.0 + 19000 * f10 + 15000.0, 1e-8);
    EXPECT_NEAR(retired.by_person.wife, 500.0 + 17000 * f10 + 15000.0, 1e-8);
    // The sum is compared exactly, so the order of the terms counts; a different order could
    // change the last bit.
    EXPECT_EQ(retired.total, c.work + c.pension + c.annuity + c.ss + c.rmd);
    // The split by person adds the same amounts in another order, so this comparison allows for
    // rounding.
    EXPECT_DOUBLE_EQ(retired.total, retired.by_person.husband + retired.by_person.wife);
}

// Both 55 in 2026 (full retirement age 67): he enters a PIA of $2,000 claimed at 62 and 6
// months (1,450 a month), she a PIA of 0 claimed at 62, so her spousal benefit starts with his
// claim, 54 months before her full retirement age (1,000 x 0.675). Beside a person who enters
// the yearly amount, a PIA earns no spousal benefit and the yearly amount is paid as before.
TEST(IncomeBreakdown, BenefitsFromPiasFollowTheClaimingMonthsAndInflation) {
    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    Person husband = first_person();
    husband.ss_pia = 2000.0;
    // Claiming ages are counted in months: 62 years and 6 months is 750.
    husband.ss_claim_months = 62 * 12 + 6;
    Person wife = second_person();
    wife.ss_pia = 0.0;
    wife.ss_claim_months = 62 * 12;
    // She is not passed to the initialisation. Her yearly amount still starts at 65, because
    // without a prepared start age the engine uses her ss_age.
    Person yearly_wife = second_person();
    initialize_income_engine_for_simulation(husband, &wife, sim, run, path);
    struct Case {
        const char* name;
        const Person* wife;
        int year;
        double husband_today;
        double wife_today;
    };
    // The expected amounts are in start-year dollars. Year 7 is age 62, where his claim half-way
    // through the year leaves six payments: 6 x 1,450 = 8,700 for him and 6 x 675 = 4,050 for her.
    const Case cases[] = {
        {"before the claims", &wife, 6, 0.0, 0.0},
        {"first year: six months each", &wife, 7, 6 * 1450.0, 6 * 675.0},
        {"later years: twelve months", &wife, 8, 12 * 1450.0, 12 * 675.0},
        {"the wife's yearly amount before her start age", &yearly_wife, 8, 12 * 1450.0, 0.0},
        {"the wife's yearly amount from her start age", &yearly_wife, 10, 12 * 1450.0, 17000.0},
    };
    for (const Case& c : cases) {
        const double f = (*path._income_inflation_factors)[c.year];
        const int age = 55 + c.year;
        const IncomeRecord income =
            calculate_income_breakdown(husband, c.wife, age, age, 0.0, 0.0, c.year, sim, run, path);
        // Both benefits grow with full inflation, so the loop scales the start-year amounts by the
        // factor of the year.
        EXPECT_NEAR(income.by_class.ss, (c.husband_today + c.wife_today) * f, 1e-6) << c.name;
        // His wages until 65, then his pension, which is not inflated.
        const double other_income = age < 65 ? 65000.0 * f : 15000.0;
        // The spousal benefit is credited to her although it derives from his record, so his own
        // share must not contain it.
        EXPECT_NEAR(income.by_person.husband, other_income + c.husband_today * f, 1e-6) << c.name;
    }
}

TEST(IncomeBreakdown, ASinglePersonHasNoSecondIncomeWhateverIsPassed) {
    Simulation sim = single_config();
    RunContext run;
    PathContext path;
    Person husband = first_person();
    Person wife = second_person();
    // A second person and her distribution of 777 are passed on purpose; the disabled flag must
    // win over the pointer and the amount.
    initialize_income_engine_for_simulation(husband, &wife, sim, run, path);
    const IncomeRecord income =
        calculate_income_breakdown(husband, &wife, 65, 65, 1000.0, 777.0, 10, sim, run, path);
    EXPECT_EQ(income.by_person.wife, 0.0);
    // Adding her distribution would give 1,777.
    EXPECT_EQ(income.by_class.rmd, 1000.0);
    EXPECT_EQ(income.by_class.annuity, 0.0);                  // the second person's annuity
    EXPECT_NEAR(income.by_class.ss, 25042.90739451322, 1e-8); // 19,000 x 1.028^10
    // With one earner, the household total and that person's share must agree.
    EXPECT_DOUBLE_EQ(income.total, income.by_person.husband);
}

TEST(IncomeBreakdown, PreparesAPathThatWasNotInitialised) {
    Simulation sim(test_options());
    RunContext run;
    PathContext path;
    Person husband = first_person();
    Person wife = second_person();
    husband.ss_age = 72;
    // No initialisation comes first, so the breakdown has to build the path's factors for both
    // people before it can scale the wages.
    const IncomeRecord income =
        calculate_income_breakdown(husband, &wife, 56, 56, 0.0, 0.0, 1, sim, run, path);
    ASSERT_TRUE(path._income_inflation_factors.has_value());
    EXPECT_TRUE(path._wife_pension_factors.has_value());
    EXPECT_DOUBLE_EQ(income.by_class.work, (65000 + 50000) * 1.028);

    // Without a prepared start age a person claims at min(ss_age, 70): 72 counts as 70.
    EXPECT_FALSE(husband._ss_start_age.has_value());
    // Deriving the year from the age keeps the two in step for a person who starts at 55: age 69
    // is year 14 and age 70 is year 15.
    const auto ss_at = [&](int age) {
        return calculate_income_breakdown(husband, nullptr, age, 0, 0.0, 0.0, age - 55, sim, run,
                                          path)
            .by_class.ss;
    };
    EXPECT_EQ(ss_at(69), 0.0);
    EXPECT_DOUBLE_EQ(ss_at(70), 19000 * (*path._income_inflation_factors)[15]);
}

// ----- 401(k) contributions ---------------------------------------------------------------

TEST(PreTax401k, TheEmployeeShareIsCappedByTheWageAndTheMatchNeedsIt) {
    struct Case {
        const char* name;
        double income;
        double contribution;
        double match;
        int year;
        double employee;
        double employer;
    };
    // Year 0 has an inflation factor of 1, so most rows state plain amounts. The cap limits the
    // employee's 80,000 to the wage of 65,000, but the match of 2,000 stays whole. The match
    // depends on the employee's share being above 0, so it also drops to 0 when there is no wage.
    const Case cases[] = {
        {"requested amounts", 65000, 3000, 2000, 0, 3000, 2000},
        {"inflated with the wage", 65000, 3000, 2000, 1, 3000 * 1.028, 2000 * 1.028},
        {"employee share capped at the wage", 65000, 80000, 2000, 0, 65000, 2000},
        {"no wage, no contribution", 0, 3000, 2000, 0, 0, 0},
        {"no employee share, no match", 65000, 0, 2000, 0, 0, 0},
        {"negative requests count as none", 65000, -100, -50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Simulation sim = single_config();
        RunContext run;
        PathContext path;
        Person person = first_person();
        person.income = c.income;
        person.annual_401k_contribution = c.contribution;
        person.annual_employer_match = c.match;
        initialize_income_engine_for_simulation(person, nullptr, sim, run, path);
        // The function reads the inflation factors from the path, so the initialisation above has
        // to come first.
        const auto [employee, employer] =
            calculate_pre_tax_401k_contributions(person, person.age + c.year, c.year, path);
        EXPECT_EQ(employee, c.employee) << c.name;
        EXPECT_EQ(employer, c.employer) << c.name;
    }
}

TEST(PreTax401k, FailsWhenTheEngineWasNeverInitialised) {
    // The path is const and empty. Unlike the income breakdown, the contribution function cannot
    // fill in missing factors, so it must throw instead of returning an amount.
    const PathContext path;
    try {
        calculate_pre_tax_401k_contributions(first_person(), 56, 1, path);
        // Reached only when the call returns normally; without it, a missing exception would let
        // the test pass.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Income engine not initialized before 401(k) contribution calculation.");
    }
}

TEST(ApplyEmployee401k, TakesTheContributionFromWagesThePersonAndTheTotal) {
    IncomeRecord before;
    // The record is consistent from the start: 100,000 + 20,000 by class and 70,000 + 50,000 by
    // person both make 120,000. A contribution has to lower the three views by the same amount to
    // keep it so.
    before.total = 120000;
    before.by_class.work = 100000;
    before.by_class.ss = 20000;
    before.by_person.husband = 70000;
    before.by_person.wife = 50000;

    struct Case {
        const char* name;
        const char* person_key;
        std::size_t person;
        double contribution;
        double husband;
        double wife;
    };
    const Case cases[] = {
        {"first person", "husband", 0, 3000, 67000, 50000},
        {"second person", "wife", 1, 2000, 70000, 48000},
        {"nothing to take", "husband", 0, 0, 70000, 50000},
        {"negative amount", "wife", 1, -500, 70000, 50000},
    };
    for (const Case& c : cases) {
        IncomeRecord income = before;
        apply_employee_401k_to_income(income, c.contribution, c.person_key);
        IncomeRecord expected = before;
        // Zero and negative contributions take nothing; a negative amount must not raise the
        // wages. In the first row 3,000 leaves 97,000 in wages, 67,000 for him and 117,000 in
        // total.
        const double taken = c.contribution > 0 ? c.contribution : 0.0;
        expected.total = 120000 - taken;
        expected.by_class.work = 100000 - taken;
        expected.by_person.husband = c.husband;
        expected.by_person.wife = c.wife;
        SCOPED_TRACE(c.name);
        // The whole record is compared, so Social Security and the other person's share are shown
        // to be untouched.
        expect_same_record(income, expected);
        // The year step names the person by index.
        IncomeRecord by_index = before;
        // The index form must give the same record as the name form: 0 stands for the husband and
        // 1 for the wife.
        apply_employee_401k_to_income(by_index, c.contribution, c.person);
        expect_same_record(by_index, expected);
    }
}

TEST(ApplyEmployee401k, RejectsAnUnknownPersonWithoutChangingTheRecord) {
    IncomeRecord income;
    income.total = 1000;
    income.by_class.work = 1000;
    income.by_person.husband = 1000;
    const IncomeRecord before = income;
    try {
        // Keys are case-sensitive, so the capital letter makes this an unknown person. The amount
        // is above 0, so a deduction made before the name was checked would show up in the record.
        apply_employee_401k_to_income(income, 300, "Husband");
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "'Husband'");
    }
    // The person must be looked up before anything is subtracted; otherwise the exception would
    // leave a total that no longer matches its parts.
    expect_same_record(income, before);
}

} // namespace
