/*
 * Checks the tax engine by running it on small households and comparing the results with
 * hand-computed dollar amounts. Many tests build a Prepared from a Household: it makes a
 * Simulation, fills the run's base tables, initialises the path's caches and copies one year's
 * tables, which the tax functions then read. Later tests call those steps themselves to look at
 * the stored tables, inflation by year or historical window, cache reuse between paths, and the
 * errors for a wrong order of calls or a wrong year. The couple split at the end needs none of
 * this state.
 */
#include "sim/engines/taxEngine.h"
#include "support/simulationFixtures.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Matcher;
using namespace taxEngine;

// The upper limit of the last bracket in a list. It is compared with EXPECT_EQ, because the
// tolerance of Money would become infinite too.
constexpr double inf = std::numeric_limits<double>::infinity();

// Dollar amounts that come out of products of decimal rates are compared to one part in 1e9;
// zero must be exactly zero.
Matcher<double> Money(double expected) {
    // The tolerance scales with the amount: 13,170 allows an error of about 0.000013, while an
    // expected 0 allows none, so even a stray fraction of a cent fails.
    return DoubleNear(expected, 1e-9 * std::abs(expected));
}

// The inputs the tax tests vary, with defaults so that a case names only what matters to it.
// Designated initialisers must follow the declaration order, so moving a field can break the
// calls.
struct Household {
    std::string filing_status = "Single";
    std::string state = "";
    bool federal = true;
    bool state_taxes = true;
    double inflation = 0.028;
    // The last simulated year. Year 0 counts as well, so 30 gives 31 inflation factors and 31
    // cache slots.
    int years = 30;
    std::string ss_taxation = std::string(SS_TAXATION_SIMPLIFIED);
};

Simulation make_simulation(const Household& h) {
    SimulationOptions o = test_options();
    o.tax_filing_status = h.filing_status;
    o.state_of_residence = h.state;
    o.calculate_income_taxes = h.federal;
    o.calculate_state_taxes = h.state_taxes;
    o.inflation_rate = h.inflation;
    o.years_to_simulate = h.years;
    o.ss_taxation = h.ss_taxation;
    return Simulation(o);
}

// A configuration, its run's tax tables, one path's initialised caches and the tables of one of
// its years.
struct Prepared {
    Simulation sim;
    RunContext run;
    PathContext path;
    TaxYearCache year_cache;

    // The order is required: prepare_tax_year_cache throws unless the run's tables are filled and
    // the path is initialised. It also throws for a year outside 0 to the household's years, so a
    // bad year fails here.
    Prepared(const Household& h, int year)
        : sim(make_simulation(h)) {
        prepare_tax_tables(sim, run);
        initialize_tax_engine_for_simulation(sim, run, path);
        year_cache = prepare_tax_year_cache(year, run, path);
    }
};

// --- Federal tax on ordinary income --------------------------------------------------------

TEST(FederalOrdinaryTax, WalksTheBracketsOfTheFilingKey) {
    struct Case {
        const char* name;
        const char* filing_status;
        double income;
        double tax;
        // The rate of the bracket that holds the last taxable dollar, or 0 when the deduction
        // leaves nothing to tax.
        double marginal_rate;
    };
    // Single with 100,000: less 16,100 leaves 83,900; 10 % of 12,400 is 1,240, 12 % of the next
    // 38,000 is 4,560 and 22 % of the last 33,500 is 7,370, together 13,170. Joint takes off
    // 32,200, so 10 % of 24,800 plus 12 % of 43,000 gives 7,640. At 28,500 exactly 12,400 is
    // taxable: a limit belongs to the bracket below it, so the marginal rate is still 0.10.
    const Case cases[] = {
        {"single, third bracket", "Single", 100'000.0, 13'170.0, 0.22},
        {"single, taxable exactly at the first limit", "Single", 28'500.0, 1'240.0, 0.10},
        {"joint, second bracket", "Married filing jointly", 100'000.0, 7'640.0, 0.12},
        {"single, top bracket", "Single", 1'000'000.0, 320'000.25, 0.37},
        {"any status but Single uses the joint tables", "Head of household", 100'000.0, 7'640.0,
         0.12},
        {"single, below the deduction", "Single", 10'000.0, 0.0, 0.0},
        {"single, exactly the deduction", "Single", 16'100.0, 0.0, 0.0},
        {"joint, below the deduction", "Married filing jointly", 30'000.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Year 0 has an inflation factor of 1, so the expected amounts follow directly from the
        // base tables.
        const Prepared p({.filing_status = c.filing_status}, 0);
        const auto [tax, rate] = calculate_us_federal_income_tax(c.income, p.year_cache);
        EXPECT_THAT(tax, Money(c.tax));
        EXPECT_EQ(rate, c.marginal_rate);
    }
}

// --- Federal tax on qualified dividends ----------------------------------------------------

TEST(FederalQualifiedDividendTax, StacksDividendsOnTopOfTaxableOrdinaryIncome) {
    struct Case {
        const char* name;
        const char* filing_status;
        double ordinary;
        double dividends;
        double tax;
    };
    // Dividends start where taxable ordinary income ends. Joint: 67,800 taxable leaves 28,900 up
    // to the 0 % limit of 96,700, and the other 11,100 pay 15 %. Single with 540,000: 523,900
    // taxable leaves 9,500 up to 533,400 at 15 %, and 10,500 pay 20 %: 1,425 + 2,100 = 3,525. With
    // 10,000 of wages the taxable part stops at 0, not at -6,100, so 60,000 - 48,350 = 11,650 pay
    // 15 %: 1,747.50.
    const Case cases[] = {
        {"joint, 28,900 at 0 % and 11,100 at 15 %", "Married filing jointly", 100'000.0, 40'000.0,
         1'665.0},
        {"unused deduction does not shelter dividends", "Single", 10'000.0, 60'000.0, 1'747.50},
        {"ordinary income already past the 0 % band", "Single", 100'000.0, 10'000.0, 1'500.0},
        {"dividends reach the 20 % band", "Single", 540'000.0, 20'000.0, 3'525.0},
        {"dividends span all three bands", "Single", 16'100.0, 600'000.0, 86'077.5},
        {"ordinary income already past the 15 % band", "Single", 700'000.0, 10'000.0, 2'000.0},
        {"all within the 0 % band", "Single", 20'000.0, 10'000.0, 0.0},
        {"no dividends", "Single", 100'000.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prepared p({.filing_status = c.filing_status}, 0);
        EXPECT_THAT(
            calculate_us_federal_qualified_dividend_tax(c.ordinary, c.dividends, p.year_cache),
            Money(c.tax));
    }
}

// --- State tax -----------------------------------------------------------------------------

TEST(StateTax, AppliesTheRuleOfTheStateAndFilingKey) {
    struct Case {
        const char* name;
        const char* state;
        const char* filing_status;
        double income;
        double tax;
    };
    // State tax applies to the whole income, with no deduction: Colorado takes 4.4 % of 100,000.
    // New Mexico, single, on 8,000 takes 1.7 % of 5,500 and 3.2 % of 2,500: 93.50 + 80 = 173.50,
    // while the joint first bracket reaches 8,000 and gives 136. A state without a rule yields 0
    // rather than an error.
    const Case cases[] = {
        {"progressive, joint", "NM", "Married filing jointly", 140'000.0, 7'708.0},
        {"progressive, exactly at a limit", "NM", "Married filing jointly", 8'000.0, 136.0},
        {"progressive, single", "NM", "Single", 8'000.0, 173.5},
        {"progressive, joint brackets as single", "AR", "Married filing jointly", 10'000.0, 338.0},
        {"flat", "CO", "Single", 100'000.0, 4'400.0},
        {"no income tax", "TX", "Single", 100'000.0, 0.0},
        {"no rule: Ohio", "OH", "Single", 100'000.0, 0.0},
        {"no rule: New Hampshire", "NH", "Married filing jointly", 100'000.0, 0.0},
        {"no state selected", "", "Single", 100'000.0, 0.0},
        {"codes are compared exactly", "nm", "Single", 100'000.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prepared p({.filing_status = c.filing_status, .state = c.state}, 0);
        EXPECT_THAT(calculate_state_income_tax(c.income, p.year_cache, p.run), Money(c.tax));
    }
}

// Guards the shape of the table: without an infinite last limit high incomes would have no
// bracket, and limits out of order would give a bracket a negative width.
TEST(StateTax, RulesAreWellFormedBracketListsUnderDistinctCodes) {
    std::set<std::string_view> codes;
    for (const StateTaxRule& rule : STATE_TAX_RULES) {
        SCOPED_TRACE(std::string(rule.code));
        EXPECT_EQ(rule.code.size(), 2u);
        EXPECT_TRUE(codes.insert(rule.code).second) << "duplicate code";
        if (rule.type != StateTaxType::progressive) {
            EXPECT_EQ(rule.single_brackets.size(), 0u);
            EXPECT_EQ(rule.other_brackets.size(), 0u);
            // Ties the rate to the type both ways: a flat rule must have a positive rate, and a
            // rule without income tax must not.
            EXPECT_EQ(rule.rate > 0.0, rule.type == StateTaxType::flat);
            continue;
        }
        EXPECT_EQ(rule.rate, 0.0);
        for (const BracketList* list : {&rule.single_brackets, &rule.other_brackets}) {
            // Has to be an ASSERT, since the next check reads the element at size() - 1, which
            // does not exist in an empty list.
            ASSERT_GE(list->size(), 2u);
            EXPECT_EQ((*list)[list->size() - 1].upper, inf);
            // Limits and rates must rise strictly, so equal neighbours fail too; a repeated limit
            // would make a bracket of zero width.
            for (std::size_t i = 1; i < list->size(); ++i) {
                EXPECT_LT((*list)[i - 1].upper, (*list)[i].upper);
                EXPECT_LT((*list)[i - 1].rate, (*list)[i].rate);
            }
        }
    }
    EXPECT_EQ(codes.size(), 48u); // 8 without income tax, 11 flat, 29 progressive
    for (const char* no_rule : {"NH", "OH", "OK", ""}) {
        EXPECT_EQ(find_state_tax_rule(no_rule), nullptr) << no_rule;
    }
}

// --- The year's split ----------------------------------------------------------------------

TEST(TaxSplit, FederalAndStatePartsFollowTheirOwnSwitches) {
    struct Case {
        const char* name;
        bool federal;
        bool state;
        TaxSplit expected;
    };
    // Joint filers in New Mexico with 100,000 of ordinary income and 40,000 of dividends.
    const Case cases[] = {
        {"both on", true, true, {7'640.0, 1'665.0, 7'708.0, 17'013.0, 0.12}},
        {"federal off, state on", false, true, {0.0, 0.0, 7'708.0, 7'708.0, 0.0}},
        {"federal on, state off", true, false, {7'640.0, 1'665.0, 0.0, 9'305.0, 0.12}},
        {"both off", false, false, {0.0, 0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prepared p({.filing_status = "Married filing jointly",
                          .state = "NM",
                          .federal = c.federal,
                          .state_taxes = c.state},
                         0);
        // The total adds up the parts that are switched on: 7,640 + 1,665 + 7,708 = 17,013, or
        // 9,305 without the state. With the federal part off the marginal rate is 0 as well, since
        // it describes the federal brackets alone.
        const TaxSplit split =
            calculate_total_income_tax_split(100'000.0, 40'000.0, p.year_cache, p.sim, p.run);
        EXPECT_THAT(split.federal_ordinary_tax, Money(c.expected.federal_ordinary_tax));
        EXPECT_THAT(split.federal_qualified_dividend_tax,
                    Money(c.expected.federal_qualified_dividend_tax));
        EXPECT_THAT(split.state_income_tax, Money(c.expected.state_income_tax));
        EXPECT_THAT(split.total_tax, Money(c.expected.total_tax));
        EXPECT_EQ(split.federal_marginal_rate, c.expected.federal_marginal_rate);
    }
}

// NaN is refused together with negative amounts. It compares false with everything, so a plain
// test for income below zero would let it through.
TEST(TaxSplit, RejectsNegativeOrUndefinedIncome) {
    const Prepared p({}, 0);
    struct Case {
        double ordinary;
        double dividends;
        const char* message;
    };
    // Whole amounts keep one decimal in the message, as in -5.0, so a change in number formatting
    // breaks this test.
    const Case cases[] = {
        {-5.0, 0.0,
         "Tax engine received negative income inputs: ordinary_income=-5.0, "
         "qualified_dividends=0.0"},
        {1'000.0, -0.25,
         "Tax engine received negative income inputs: ordinary_income=1000.0, "
         "qualified_dividends=-0.25"},
        {std::nan(""), 10.0,
         "Tax engine received negative income inputs: ordinary_income=nan, "
         "qualified_dividends=10.0"},
    };
    for (const Case& c : cases) {
        try {
            calculate_total_income_tax_split(c.ordinary, c.dividends, p.year_cache, p.sim, p.run);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// --- The pre-tax draw that pays its own tax -------------------------------------------------

TEST(GrossedUpDraw, LeavesTheNetAfterTheTaxItAdds) {
    struct Case {
        const char* name;
        Household household;
        double net;
        double ordinary;
        double dividends;
        double draw;
    };
    // Single filer, 2026 tables of year 0 unless a case says otherwise.
    const Case cases[] = {
        // D - 1,240 - 12 % of (D - 28,500) = 30,000: D = 27,820 / 0.88.
        {"second bracket from nothing",
         {.state_taxes = false},
         30'000.0,
         0.0,
         0.0,
         27'820.0 / 0.88},
        // Wages of 20,000 leave 3,900 taxable, 8,500 short of the first limit: D - 850 - 12 %
        // of (D - 8,500) = 10,000, so 0.88 D = 10,000 + 850 - 1,020.
        {"a draw that crosses a bracket limit",
         {.state_taxes = false},
         10'000.0,
         20'000.0,
         0.0,
         (10'000.0 + 850.0 - 1'020.0) / 0.88},
        // Below the standard deduction nothing is taxed: the draw is the net.
        {"inside the standard deduction", {.state_taxes = false}, 5'000.0, 0.0, 0.0, 5'000.0},
        // Dividends of 60,000 stacked on 20,000 of wages: each dollar drawn also moves a dollar
        // of dividends out of the 0 % band into 15 %. A draw of 10,000 adds 10 % of 8,500,
        // 12 % of 1,500 and 15 % of 10,000: 2,530.
        {"dividends pushed out of the zero band",
         {.state_taxes = false},
         7'470.0,
         20'000.0,
         60'000.0,
         10'000.0},
        // California alone: 1 % of 10,099, 2 % of 13,843, then 4 %.
        {"state tax only",
         {.state = "CA", .federal = false},
         30'000.0,
         0.0,
         0.0,
         (30'000.0 + 377.85 - 957.68) / 0.96},
        {"no taxes", {.federal = false, .state_taxes = false}, 12'345.0, 50'000.0, 0.0, 12'345.0},
        {"nothing to draw", {}, 0.0, 50'000.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Prepared p(c.household, 0);
        // The draw D has to satisfy D - (tax(ordinary + D) - tax(ordinary)) = net. Between bracket
        // limits this is linear, which is why the expected draws divide by one minus the rate in
        // force, such as 0.88 at 12 %.
        const double draw =
            grossed_up_draw(c.net, c.ordinary, c.dividends, p.year_cache, p.sim, p.run);
        EXPECT_NEAR(draw, c.draw, 1e-6);
        const auto tax = [&](double extra) {
            return calculate_total_income_tax_split(c.ordinary + extra, c.dividends, p.year_cache,
                                                    p.sim, p.run)
                .total_tax;
        };
        // Puts the draw back into the tax calculation, so it is checked against the equation
        // itself and not just against the hand-computed number.
        EXPECT_NEAR(draw - (tax(draw) - tax(0.0)), c.net, 1e-6);
    }
}

// --- Social Security benefits --------------------------------------------------------------

TEST(TaxableSocialSecurity, FollowsTheFederalWorksheet) {
    struct Case {
        const char* name;
        bool joint;
        double benefits;
        double other;
        double taxable;
    };
    // Provisional income is other income plus half the benefits. Single, 24,000 and 30,000: 42,000
    // is 8,000 over the adjusted base of 34,000, so 85 % of 8,000 = 6,800 plus half of the 9,000
    // between 25,000 and 34,000 = 4,500 gives 11,300. Joint uses 32,000 and 44,000: 40,000 and
    // 40,000 make 60,000, so 13,600 + 6,000 = 19,600. Two caps apply: 4,000 of benefits add at
    // most 2,000 in the 50 % band, and 30,000 at most 25,500 in all.
    const Case cases[] = {
        {"single reference: 85 % band", false, 24'000.0, 30'000.0, 11'300.0},
        {"joint reference: 50 % band", true, 40'000.0, 20'000.0, 4'000.0},
        {"provisional income below the base", false, 20'000.0, 10'000.0, 0.0},
        {"provisional income at the base", false, 20'000.0, 15'000.0, 0.0},
        {"joint, below its base though above the single one", true, 20'000.0, 20'000.0, 0.0},
        {"half of the excess over the base", false, 20'000.0, 20'000.0, 2'500.0},
        {"at most half the benefits in the 50 % band", false, 4'000.0, 32'000.0, 2'000.0},
        {"85 % of the excess over the adjusted base", true, 40'000.0, 40'000.0, 19'600.0},
        {"never more than 85 % of the benefits", false, 30'000.0, 100'000.0, 25'500.0},
        {"no benefits", false, 0.0, 100'000.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(taxable_social_security(c.benefits, c.other,
                                            c.joint ? SS_THRESHOLDS_JOINT : SS_THRESHOLDS_SINGLE),
                    Money(c.taxable))
            << c.name;
    }
}

// 24,000 of benefits within 54,000 of ordinary income, single, in Colorado (4.4 % of all income).
TEST(TaxSplit, TheFederalRulesTaxTheWorksheetsPartAndTheStateAllBenefits) {
    struct Case {
        const char* name;
        std::string_view ss_taxation;
        std::string filing_status;
        double taxable_ss;
        double federal_ordinary_income;
    };
    // Other income is 54,000 - 24,000 = 30,000. The single worksheet makes 11,300 of the benefits
    // taxable, so 41,300 reaches the federal brackets; the simplified rule keeps all 24,000 and
    // therefore 54,000.
    const Case cases[] = {
        {"simplified", SS_TAXATION_SIMPLIFIED, "Single", 24'000.0, 54'000.0},
        {"federal rules, single", SS_TAXATION_FEDERAL, "Single", 11'300.0, 41'300.0},
        // Provisional income 42,000: half of the 10,000 over 32,000.
        {"federal rules, joint", SS_TAXATION_FEDERAL, "Married filing jointly", 5'000.0, 35'000.0},
    };
    for (const Case& c : cases) {
        const Prepared p({.filing_status = c.filing_status,
                          .state = "CO",
                          .ss_taxation = std::string(c.ss_taxation)},
                         0);
        // The last argument says how much of the 54,000 is benefits; it is not added on top.
        const TaxSplit split =
            calculate_total_income_tax_split(54'000.0, 0.0, p.year_cache, p.sim, p.run, 24'000.0);
        EXPECT_THAT(split.taxable_social_security, Money(c.taxable_ss)) << c.name;
        EXPECT_THAT(
            split.federal_ordinary_tax,
            Money(calculate_us_federal_income_tax(c.federal_ordinary_income, p.year_cache).first))
            << c.name;
        EXPECT_THAT(split.state_income_tax, Money(54'000.0 * 0.044)) << c.name;
    }
}

// 24,000 of benefits and 30,000 of other ordinary income, single, no state tax. Below the cap of
// 20,400 taxable each drawn dollar adds 0.85 dollar of taxable benefits and is taxed 12 % x
// 1.85 = 22.2 %; from D = 9,100 / 0.85 = 10,705.88 on, only 12 %: the marginal rate falls,
// so the tax is no longer convex in the draw.
TEST(GrossedUpDraw, SolvesTheDrawWithTheBenefitsItMakesTaxable) {
    // Before the draw 11,300 is taxable, 9,100 short of the cap of 85 % of 24,000; this is the
    // draw that closes the gap.
    const double cap_draw = 9'100.0 / 0.85;
    // Each dollar keeps 0.778 below the cap and 0.88 beyond it. The first 10,705.88 leave about
    // 8,329.18, so a net of 5,000 needs the first slope alone, while 12,000 needs another 3,670.82
    // / 0.88 = 4,171.39. Taxable income stays under 50,400 in both cases, so the 12 % bracket
    // holds throughout.
    const struct {
        const char* name;
        double net;
        double draw;
    } cases[] = {
        {"inside the 85 % band", 5'000.0, 5'000.0 / 0.778},
        {"past the cap", 12'000.0, cap_draw + (12'000.0 - 0.778 * cap_draw) / 0.88},
    };
    const Prepared p({.state_taxes = false, .ss_taxation = std::string(SS_TAXATION_FEDERAL)}, 0);
    for (const auto& c : cases) {
        const double draw =
            grossed_up_draw(c.net, 54'000.0, 0.0, p.year_cache, p.sim, p.run, 24'000.0);
        EXPECT_NEAR(draw, c.draw, 1e-6) << c.name;
        const auto tax = [&](double extra) {
            return calculate_total_income_tax_split(54'000.0 + extra, 0.0, p.year_cache, p.sim,
                                                    p.run, 24'000.0)
                .total_tax;
        };
        EXPECT_NEAR(draw - (tax(draw) - tax(0.0)), c.net, 1e-6) << c.name;
    }
}

// --- Initialisation and the yearly tables --------------------------------------------------

TEST(TaxEngineInitialisation, StoresTheTablesOfTheFilingKeyAndState) {
    struct Case {
        const char* state;
        const char* filing_status;
        bool enabled;
        const char* type;
        double rate;
        std::optional<double> first_state_limit;
    };
    // Wyoming and Oklahoma must be stored alike, disabled with type none and rate 0, even though
    // Oklahoma has no rule in the table.
    const Case cases[] = {
        {"NM", "Married filing jointly", true, "progressive", 0.0, 8'000.0},
        {"NM", "Single", true, "progressive", 0.0, 5'500.0},
        {"GA", "Single", true, "flat", 0.0549, std::nullopt},
        {"WY", "Single", false, "none", 0.0, std::nullopt},
        {"OK", "Married filing jointly", false, "none", 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.filing_status);
        const Simulation sim =
            make_simulation({.filing_status = c.filing_status, .state = c.state});
        RunContext run;
        prepare_tax_tables(sim, run);
        const bool single = std::string(c.filing_status) == "Single";
        EXPECT_EQ(run._tax_filing_key, single ? "Single" : "Other");
        EXPECT_EQ(run._federal_standard_deduction_base, single ? 16'100.0 : 32'200.0);
        EXPECT_EQ((*run._federal_ordinary_brackets_base)[0].upper, single ? 12'400.0 : 24'800.0);
        EXPECT_EQ((*run._federal_qd_brackets_base)[1].upper, single ? 533'400.0 : 600'050.0);
        EXPECT_EQ(run._state_tax_enabled, c.enabled);
        EXPECT_EQ(run._state_tax_type, c.type);
        EXPECT_EQ(run._state_tax_rate, c.rate);
        ASSERT_EQ(run._state_tax_brackets_base.has_value(), c.first_state_limit.has_value());
        if (c.first_state_limit) {
            EXPECT_EQ((*run._state_tax_brackets_base)[0].upper, *c.first_state_limit);
        }
    }
}

TEST(TaxYearTables, InflateLimitsAndDeductionButNotRates) {
    Prepared p({.state = "NM", .inflation = 0.028, .years = 30}, 0);
    ASSERT_EQ(p.path._inflation_factors->size(), 31u);
    ASSERT_EQ(p.path._tax_year_cache->size(), 31u);

    // A factor of 1 must leave the amounts unchanged to the last bit, so these are compared
    // exactly, unlike the products of year 1.
    const TaxYearCache& year0 = prepare_tax_year_cache(0, p.run, p.path);
    EXPECT_EQ(year0.ordinary_standard_deduction, 16'100.0);
    EXPECT_EQ(year0.ordinary_brackets[0].upper, 12'400.0);
    EXPECT_EQ(year0.qd_brackets[0].upper, 48'350.0);
    EXPECT_EQ((*year0.state_brackets)[0].upper, 5'500.0);

    const TaxYearCache& year1 = prepare_tax_year_cache(1, p.run, p.path);
    EXPECT_THAT(year1.ordinary_standard_deduction, Money(16'550.80));
    EXPECT_THAT(year1.ordinary_brackets[0].upper, Money(12'747.20));
    EXPECT_THAT(year1.qd_brackets[0].upper, Money(48'350.0 * 1.028));
    EXPECT_THAT(year1.qd_brackets[1].upper, Money(533'400.0 * 1.028));
    EXPECT_THAT((*year1.state_brackets)[1].upper, Money(11'000.0 * 1.028));
    EXPECT_EQ(year1.ordinary_brackets[6].upper, inf);
    EXPECT_EQ(year1.qd_brackets[2].upper, inf);
    EXPECT_EQ((*year1.state_brackets)[2].upper, inf);
    EXPECT_EQ(year1.ordinary_brackets[0].rate, 0.10);
    EXPECT_EQ((*year1.state_brackets)[2].rate, 0.059);
}

// An inflation of -100 % makes the factor of year 1 zero. Infinity times 0 is NaN, so the last
// limit has to be kept out of the scaling, or the top bracket would lose its end.
TEST(TaxYearTables, KeepTheTopLimitsInfiniteWhateverTheFactor) {
    Prepared p({.state = "NM", .inflation = -1.0, .years = 2}, 0);
    const TaxYearCache& year1 = prepare_tax_year_cache(1, p.run, p.path);
    EXPECT_EQ(year1.ordinary_brackets[0].upper, 0.0);
    EXPECT_EQ(year1.ordinary_brackets[6].upper, inf);
    EXPECT_EQ(year1.qd_brackets[2].upper, inf);
    EXPECT_EQ((*year1.state_brackets)[2].upper, inf);
}

// Ten years at 5 % make a wrongly scaled rate obvious: 4.4 % times 1.05 to the 10th would charge
// about 7,167 instead of 4,400.
TEST(TaxYearTables, FlatStateRateStaysUninflated) {
    Prepared p({.state = "CO", .inflation = 0.05}, 10);
    EXPECT_FALSE(p.year_cache.state_brackets.has_value());
    EXPECT_THAT(calculate_state_income_tax(100'000.0, p.year_cache, p.run), Money(4'400.0));
}

TEST(TaxYearTables, FollowTheInflationOfTheHistoricalWindowOfThePath) {
    SimulationOptions o = test_options();
    // With these settings inflation comes from the path's historical window and not from the fixed
    // rate.
    o.subplot_mode = "monte_carlo";
    o.sim_type = "portfolio_sim";
    o.monte_carlo_mode = "rollingHistoricalWindows";
    o.tax_filing_status = "Single";
    o.years_to_simulate = 3;
    const Simulation sim(o);
    RunContext run;
    prepare_tax_tables(sim, run);
    // Window 1 starts at index 1 and uses 0.1, -0.02 and 0.03: 1.1, then 1.1 x 0.98 = 1.078, then
    // 1.078 x 1.03 = 1.11034. Window 0 starts at 0.5 and gives 1.5, 1.65 and 1.617, so a wrong
    // start index shows at once.
    run._hist_inflation = std::vector<double>{0.5, 0.1, -0.02, 0.03};
    run._hist_window_start_indices = std::vector<int>{0, 1};

    PathContext path;
    // Has to be set before the initialisation, which computes the factors for this window.
    path._active_historical_sim_index = 1;
    initialize_tax_engine_for_simulation(sim, run, path);
    EXPECT_THAT(*path._inflation_factors,
                ElementsAre(1.0, Money(1.1), Money(1.078), Money(1.11034)));
    EXPECT_THAT(prepare_tax_year_cache(3, run, path).ordinary_standard_deduction,
                Money(16'100.0 * 1.11034));
    const double window1_year1 = prepare_tax_year_cache(1, run, path).ordinary_standard_deduction;
    EXPECT_THAT(window1_year1, Money(17'710.0));
    const auto* cache_storage = path._tax_year_cache->data();
    const auto* factor_storage = path._inflation_factors->data();

    // The next path has its own window: nothing of the previous path's tables may survive, and
    // the caches' storage is reused.
    path._active_historical_sim_index = 0;
    initialize_tax_engine_for_simulation(sim, run, path);
    EXPECT_EQ(path._tax_year_cache->data(), cache_storage);
    EXPECT_EQ(path._inflation_factors->data(), factor_storage);
    // A filled slot is returned without being rebuilt, so a leftover entry would apply the old
    // window's inflation to the new path.
    for (const std::optional<TaxYearCache>& entry : *path._tax_year_cache) {
        EXPECT_FALSE(entry.has_value());
    }
    EXPECT_THAT(*path._inflation_factors, ElementsAre(1.0, Money(1.5), Money(1.65), Money(1.617)));
    EXPECT_THAT(prepare_tax_year_cache(1, run, path).ordinary_standard_deduction, Money(24'150.0));
}

TEST(TaxYearTables, AreBuiltOncePerPathAndKeptForAPathOfTheSameInflation) {
    Prepared p({.state = "NM", .years = 5}, 0);
    const TaxYearCache* first = &prepare_tax_year_cache(2, p.run, p.path);
    EXPECT_EQ(&prepare_tax_year_cache(2, p.run, p.path), first);

    // Outside historical windows every path inflates alike: the next path keeps the tables.
    initialize_tax_engine_for_simulation(p.sim, p.run, p.path);
    // Checked before the next request, which would refill an emptied slot at the same address and
    // hide the loss.
    EXPECT_TRUE((*p.path._tax_year_cache)[2].has_value());
    EXPECT_EQ(&prepare_tax_year_cache(2, p.run, p.path), first);
}

// With both preparations missing, the path's is reported first. Setup errors are runtime_error and
// a bad year is out_of_range; neither derives from the other, so an exception of the wrong type
// escapes the catch and fails the test.
TEST(TaxYearTables, RejectYearsOutsideTheHorizonAndUseBeforeInitialisation) {
    const Simulation sim = make_simulation({.years = 5});
    RunContext run;
    PathContext path;
    try {
        prepare_tax_year_cache(0, run, path);
        ADD_FAILURE() << "no error before initialisation";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Tax year cache requested before initialize_tax_engine_for_simulation");
    }
    // Accepted although the run's tables are still empty: sizing the path's caches does not need
    // them.
    initialize_tax_engine_for_simulation(sim, run, path);
    try {
        prepare_tax_year_cache(0, run, path);
        ADD_FAILURE() << "no error before the run's tables";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Tax year cache requested before prepare_tax_tables");
    }
    prepare_tax_tables(sim, run);
    // The nearest invalid year on each side of a horizon of 5, whose own year 5 must still work.
    for (const int year : {-1, 6}) {
        try {
            prepare_tax_year_cache(year, run, path);
            ADD_FAILURE() << "no error for year " << year;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "Tax year " + std::to_string(year) +
                                                 " is outside the simulated years 0 to 5");
        }
    }
    EXPECT_NO_THROW(prepare_tax_year_cache(5, run, path));
}

// --- Couple allocation ---------------------------------------------------------------------

TEST(CoupleTaxAllocation, SplitsInProportionToIncome) {
    struct Case {
        const char* name;
        double tax;
        double husband_income;
        double wife_income;
        double husband_tax;
        double wife_tax;
    };
    // A share is the tax times own income over joint income: 10,000 x 60,000 / 100,000 = 6,000.
    // Without any income that quotient would be 0 / 0, so both shares are 0 and here do not add up
    // to the tax.
    const Case cases[] = {
        {"sixty-forty", 10'000.0, 60'000.0, 40'000.0, 6'000.0, 4'000.0},
        {"one earner", 3'000.0, 0.0, 50'000.0, 0.0, 3'000.0},
        {"no income", 10'000.0, 0.0, 0.0, 0.0, 0.0},
        {"no tax", 0.0, 60'000.0, 40'000.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [husband, wife] =
            allocate_tax_proportionally_couple(c.tax, c.husband_income, c.wife_income);
        EXPECT_THAT(husband, Money(c.husband_tax));
        EXPECT_THAT(wife, Money(c.wife_tax));
    }
}

TEST(CoupleTaxAllocation, AmountsNearTheTopOfTheRangeSplitWithoutOverflow) {
    // Tax times income overflows; the split must still be the finite proportional one.
    const auto [husband, wife] = allocate_tax_proportionally_couple(4e306, 1e307, 1e306);
    ASSERT_TRUE(std::isfinite(husband));
    ASSERT_TRUE(std::isfinite(wife));
    // Forming the ratio first stays in range: 1e307 / 1.1e307 = 10/11, which gives about 3.64e306.
    EXPECT_DOUBLE_EQ(husband, 4e306 * (10.0 / 11.0));
    EXPECT_EQ(husband + wife, 4e306);
}

// Two shares rounded separately can miss the tax by a last digit, so the sum is compared exactly
// while the first share gets a tolerance.
TEST(CoupleTaxAllocation, SharesAddUpExactlyToTheTax) {
    const auto [husband, wife] = allocate_tax_proportionally_couple(9'999.99, 12'345.0, 67'890.0);
    EXPECT_THAT(husband, Money(9'999.99 * 12'345.0 / 80'235.0));
    EXPECT_EQ(husband + wife, 9'999.99);
}

} // namespace
