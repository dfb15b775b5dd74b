// Roth accounts in the year step: untaxed draws in either drawing order, the Roth share of the
// 401(k) deposits and conversions. Each case runs without inflation, returns or fund expenses
// and is worked by hand from the 2026 federal tables (single: standard deduction 16,100; 10 % to
// 12,400, 12 % to 50,400. Married filing jointly: deduction 32,200; 10 % to 24,800, 12 % to
// 100,800, 22 % to 211,400).

#include "sim/engines/medicareSurcharge.h"
#include "sim/engines/rothConversionEngine.h"
#include "sim/loop/householdYearStep.h"
#include "sim/loop/runPreparation.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace mc = monteCarloEngine;

SimulationOptions one_flat_year() {
    SimulationOptions o = test_options();
    o.years_to_simulate = 1;
    o.inflation_rate = 0.0;
    o.use_fund_expenses = false;
    o.include_rmd = false;
    o.second_person_enabled = false;
    o.tax_filing_status = "Single";
    o.rebalance_every_year = false;
    o.sim_rebalance = "dont-rebalance";
    // No interest or dividends: the after-tax holdings add no income of their own.
    o.post_tax_equity_dividend_yield = 0.0;
    o.post_tax_bond_interest_yield = 0.0;
    o.post_tax_cash_interest_yield = 0.0;
    return o;
}

mc::MarketPath flat_path(int years) {
    const std::vector<double> zeros(static_cast<std::size_t>(years) + 1, 0.0);
    return mc::MarketPath{zeros, zeros, zeros, zeros};
}

CoreResults run_years(const SimulationOptions& options, const Person& person,
                      const Portfolio& portfolio, const DynamicExpenses& expenses) {
    const Simulation sim(options);
    const int years = options.years_to_simulate.value;
    const auto columns = static_cast<std::size_t>(years) + 1;
    const RunContext run = prepare_run_context(sim, portfolio, nullptr, expenses);
    const RunPlan plan{portfolio, nullptr, expenses, years, columns,
                       false,     false,   false,    0.0,   std::vector<double>(columns, 1.0)};
    ResultCollector collector(1, years);
    HouseholdYearStep step(plan, sim, run, person, nullptr);
    step.simulate(0, flat_path(years), collector);
    return collector.take();
}

CoreResults run_one_year(const SimulationOptions& options, const Person& person,
                         const Portfolio& portfolio, const DynamicExpenses& expenses) {
    return run_years(options, person, portfolio, expenses);
}

// A retiree of 70 spends 40,000 a year, either by a fixed withdrawal or, in an expense-mode
// year, as a deficit; the groups he holds and the drawing order decide which pays and whether
// it is taxed.
TEST(RothAccounts, RothMoneyIsDrawnByTheOrderAndNeverTaxed) {
    struct Case {
        const char* name;
        double pre_tax;
        double after_tax;
        double roth;
        bool roth_first;
        bool expense_mode;
        // Expected at the end of the year.
        double pre_tax_end;
        double after_tax_end;
        double roth_end;
        double tax;
    };
    // 40,000 from pre-tax money: 40,000 - 16,100 = 23,900 taxable, 1,240 + 12 % of 11,500 =
    // 2,620 of tax. A withdrawal pays that tax out of the 40,000; a deficit draws it on top,
    // grossed up while the pre-tax money lasts, from the Roth money when it does not.
    const std::vector<Case> cases = {
        {"withdrawal, only Roth money", 0.0, 0.0, 300000.0, false, false, 0.0, 0.0, 260000.0, 0.0},
        {"withdrawal, after-tax money first", 0.0, 10000.0, 300000.0, false, false, 0.0, 0.0,
         270000.0, 0.0},
        {"withdrawal, pre-tax before Roth", 100000.0, 0.0, 100000.0, false, false, 60000.0, 0.0,
         100000.0, 2620.0},
        {"withdrawal, Roth before pre-tax", 100000.0, 0.0, 100000.0, true, false, 100000.0, 0.0,
         60000.0, 0.0},
        {"withdrawal, Roth first until it runs out", 100000.0, 0.0, 30000.0, true, false, 90000.0,
         0.0, 0.0, 0.0},
        {"deficit, only Roth money", 0.0, 0.0, 300000.0, false, true, 0.0, 0.0, 260000.0, 0.0},
        {"deficit, Roth before pre-tax", 100000.0, 0.0, 100000.0, true, true, 100000.0, 0.0,
         60000.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationOptions o = one_flat_year();
        o.draw_roth_before_pre_tax = c.roth_first;
        o.always_use_expense_mode = c.expense_mode;
        o.retirement_withdraw_mode = "Fixed Dollar Amount";
        o.retirement_withdraw_dollars = 40000.0;
        DynamicExpenses expenses;
        if (c.expense_mode) {
            expenses.add_expense(2026, 40000.0);
        }
        const Person retiree{70, 65, 0.0, 0.0, 70, 0.0, 65, 0.0, 65};
        Portfolio holdings{c.pre_tax, c.after_tax, 0.0, 0.0, 0.0, 0.0, 0.0};
        holdings.equity_roth = c.roth * 0.6;
        holdings.bond_roth = c.roth * 0.3;
        holdings.cash_roth = c.roth * 0.1;
        const CoreResults r = run_one_year(o, retiree, holdings, expenses);
        EXPECT_DOUBLE_EQ(r.roth_assets[0], c.roth);
        EXPECT_NEAR(r.pre_tax_assets[1], c.pre_tax_end, 1e-6);
        EXPECT_NEAR(r.post_tax_assets[1], c.after_tax_end, 1e-6);
        EXPECT_NEAR(r.roth_assets[1], c.roth_end, 1e-6);
        EXPECT_NEAR(r.taxes[1], c.tax, 1e-6);
        EXPECT_EQ(r.emergency_pre_tax_used[1], 0.0);
        EXPECT_NEAR(r.total_assets(0, 1), c.pre_tax_end + c.after_tax_end + c.roth_end, 1e-6);
    }
}

// A deficit drawn from pre-tax money pays the tax it causes; when the pre-tax money runs out
// the rest, tax included, comes from the Roth money, which adds no tax.
TEST(RothAccounts, AGrossedUpDeficitFallsBackOnRothMoney) {
    SimulationOptions o = one_flat_year();
    o.always_use_expense_mode = true;
    DynamicExpenses expenses;
    expenses.add_expense(2026, 40000.0);
    const Person retiree{70, 65, 0.0, 0.0, 70, 0.0, 65, 0.0, 65};
    Portfolio holdings{30000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    holdings.cash_roth = 100000.0;
    const CoreResults r = run_one_year(o, retiree, holdings, expenses);
    // All 30,000 of pre-tax money is income: 13,900 taxable, tax 1,240 + 12 % of 1,500 = 1,420.
    EXPECT_NEAR(r.emergency_pre_tax_used[1], 30000.0, 1e-6);
    EXPECT_NEAR(r.taxes[1], 1420.0, 1e-6);
    EXPECT_NEAR(r.pre_tax_assets[1], 0.0, 1e-6);
    EXPECT_NEAR(r.roth_assets[1], 100000.0 - 10000.0 - 1420.0, 1e-6);
    EXPECT_EQ(r.final_tax_delta_uncovered[1], 0.0);
}

// A worker of 40 earns 50,000 and puts 10,000 into the 401(k), matched by 2,000. The Roth share
// of the 10,000 goes to the Roth buckets and stays taxable wages; the rest and the match go to
// the pre-tax buckets.
TEST(RothAccounts, TheRothShareOfTheDepositIsTaxedAndGoesToRoth) {
    struct Case {
        double roth_pct;
        double roth_end;
        double pre_tax_end;
        double tax;
    };
    // Taxable: 50,000 - pre-tax deposit - 16,100. 0 %: 23,900 → 2,620; 40 %: 27,900 → 3,100;
    // 100 %: 33,900 → 3,820.
    const std::vector<Case> cases = {
        {0.0, 0.0, 12000.0, 2620.0},
        {40.0, 4000.0, 8000.0, 3100.0},
        {100.0, 10000.0, 2000.0, 3820.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roth_pct);
        SimulationOptions o = one_flat_year();
        o.always_use_expense_mode = true;
        Person worker{40, 65, 50000.0, 0.0, 67, 0.0, 65, 0.0, 65, 10000.0, 2000.0};
        worker.roth_401k_pct = c.roth_pct;
        const Portfolio nothing{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const CoreResults r = run_one_year(o, worker, nothing, DynamicExpenses{});
        EXPECT_NEAR(r.roth_assets[1], c.roth_end, 1e-6);
        EXPECT_NEAR(r.pre_tax_assets[1], c.pre_tax_end, 1e-6);
        EXPECT_NEAR(r.taxes[1], c.tax, 1e-6);
        EXPECT_NEAR(r.ira_401k[1], 12000.0, 1e-6);
        // The wages less the whole deposit and the tax are saved after tax.
        EXPECT_NEAR(r.post_tax_assets[1], 50000.0 - 10000.0 - c.tax, 1e-6);
    }
}

// A retired couple filing jointly, the first person 65, with a pension of 10,000 as the year's
// other ordinary income, 500,000 of pre-tax and 100,000 (or nothing) of after-tax cash, and no
// expenses: the pension is saved, the conversion moves pre-tax money to Roth.
struct ConversionYearCase {
    const char* name;
    const char* mode;
    double amount;
    int bracket_pct;
    bool irmaa_cap;
    int from_age;
    double pre_tax;
    double after_tax;
    // Expected.
    double converted;
    double tax;
    double withheld;
};

TEST(RothConversions, AConversionYearsIncomeTaxAndBalances) {
    // Filling 12 %: 100,800 + 32,200 - 10,000 = 123,000, taxed 11,600 (none without it).
    // 22 %: 211,400 + 32,200 - 10,000 = 233,600, taxed 11,600 + 22 % of 110,600 = 35,932; the
    // surcharge cap holds the income at 218,000: 208,000, taxed 11,600 + 22 % of 85,000 = 30,300.
    // A fixed 50,000: 60,000 - 32,200 = 27,800 taxable, 2,480 + 12 % of 3,000 = 2,840.
    const std::vector<ConversionYearCase> cases = {
        {"fill 12 %, tax from after-tax cash", "Fill the bracket", 0.0, 12, false, 60, 500000.0,
         100000.0, 123000.0, 11600.0, 0.0},
        {"fill 12 %, tax withheld", "Fill the bracket", 0.0, 12, false, 60, 500000.0, 0.0, 123000.0,
         11600.0, 11600.0},
        {"fill 12 %, after-tax cash pays part", "Fill the bracket", 0.0, 12, false, 60, 500000.0,
         5000.0, 123000.0, 11600.0, 6600.0},
        {"fill 22 %", "Fill the bracket", 0.0, 22, false, 60, 500000.0, 100000.0, 233600.0, 35932.0,
         0.0},
        {"fill 22 % under the surcharge threshold", "Fill the bracket", 0.0, 22, true, 60, 500000.0,
         100000.0, 208000.0, 30300.0, 0.0},
        {"fixed amount", "Fixed amount each year", 50000.0, 12, false, 60, 500000.0, 100000.0,
         50000.0, 2840.0, 0.0},
        {"no more than the pre-tax money", "Fill the bracket", 0.0, 12, false, 60, 40000.0,
         100000.0, 40000.0, 1780.0, 0.0},
        {"before the first age", "Fill the bracket", 0.0, 12, false, 67, 500000.0, 100000.0, 0.0,
         0.0, 0.0},
        {"off", "Off", 50000.0, 12, false, 60, 500000.0, 100000.0, 0.0, 0.0, 0.0},
    };
    for (const ConversionYearCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationOptions o = one_flat_year();
        o.tax_filing_status = "Married filing jointly";
        o.always_use_expense_mode = true;
        o.roth_conversion_mode = c.mode;
        o.roth_conversion_amount = c.amount;
        o.roth_conversion_bracket_pct = c.bracket_pct;
        o.roth_conversion_irmaa_cap = c.irmaa_cap;
        o.roth_conversion_from_age = c.from_age;
        o.roth_conversion_to_age = 72;
        // 64 in the start year, 65 in the simulated one.
        const Person retiree{64, 60, 0.0, 0.0, 70, 10000.0, 60, 0.0, 65};
        const Portfolio holdings{c.pre_tax * 0.5, 0.0, c.pre_tax * 0.3, 0.0, c.pre_tax * 0.2,
                                 c.after_tax,     0.0};
        const CoreResults r = run_one_year(o, retiree, holdings, DynamicExpenses{});
        EXPECT_NEAR(r.roth_conversions[1], c.converted, 1e-6);
        EXPECT_NEAR(r.roth_conversion_tax[1], c.tax, 1e-6);
        EXPECT_NEAR(r.roth_conversion_tax_withheld[1], c.withheld, 1e-6);
        EXPECT_NEAR(r.taxes[1], c.tax, 1e-6);
        EXPECT_NEAR(r.pre_tax_assets[1], c.pre_tax - c.converted, 1e-6);
        EXPECT_NEAR(r.roth_assets[1], c.converted - c.withheld, 1e-6);
        // The after-tax cash pays what is not withheld; the pension is saved whole.
        EXPECT_NEAR(r.post_tax_assets[1], c.after_tax - (c.tax - c.withheld) + 10000.0, 1e-6);
    }
}

// With the benefits taxed by the federal rules, a conversion's tax counts the benefits it makes
// taxable. A couple's 20,000 of benefits and 10,000 pension: provisional income 20,000, nothing of
// the benefits taxable and no tax. Converting 20,000 raises it to 40,000: 4,000 of the benefits
// become taxable, and 30,000 + 4,000 - 32,200 = 1,800 is taxed at 10 %: 180. Counting all the
// benefits as ordinary income instead taxes 50,000 - 32,200 = 17,800: 1,780.
TEST(RothConversions, AConversionsTaxCountsTheBenefitsItMakesTaxable) {
    for (const auto& [taxation, tax] : {std::pair{"Federal rules (up to 85 %)", 180.0},
                                        {"Ordinary income (simplified)", 1780.0}}) {
        SCOPED_TRACE(taxation);
        SimulationOptions o = one_flat_year();
        o.tax_filing_status = "Married filing jointly";
        o.ss_taxation = taxation;
        o.always_use_expense_mode = true;
        o.roth_conversion_mode = "Fixed amount each year";
        o.roth_conversion_amount = 20000.0;
        o.roth_conversion_from_age = 60;
        o.roth_conversion_to_age = 72;
        const Person retiree{64, 60, 0.0, 20000.0, 62, 10000.0, 60, 0.0, 65};
        const Portfolio holdings{250000.0, 0.0, 150000.0, 0.0, 100000.0, 100000.0, 0.0};
        const CoreResults r = run_one_year(o, retiree, holdings, DynamicExpenses{});
        EXPECT_NEAR(r.roth_conversions[1], 20000.0, 1e-6);
        EXPECT_NEAR(r.roth_conversion_tax[1], tax, 1e-6);
        EXPECT_NEAR(r.taxes[1], tax, 1e-6);
    }
}

// The converted money keeps its mix: each pre-tax bucket gives the same share to its Roth bucket.
TEST(RothConversions, EachBucketMovesToItsRothBucketInProportion) {
    PortfolioState h(60000.0, 30000.0, 10000.0, 0.0, 0.0, 0.0, 0.0);
    PortfolioState w(0.0, 0.0, 100000.0, 0.0, 0.0, 0.0, 0.0);
    PortfolioState* const persons[] = {&h, &w};
    rothConversionEngine::convert(persons, 50000.0, 5000.0);
    // A quarter of the household's 200,000 of pre-tax money; 10 % of it is withheld.
    EXPECT_DOUBLE_EQ(h.eq_pre, 45000.0);
    EXPECT_DOUBLE_EQ(h.bd_pre, 22500.0);
    EXPECT_DOUBLE_EQ(h.cs_pre, 7500.0);
    EXPECT_DOUBLE_EQ(h.eq_roth, 15000.0 * 0.9);
    EXPECT_DOUBLE_EQ(h.bd_roth, 7500.0 * 0.9);
    EXPECT_DOUBLE_EQ(h.cs_roth, 2500.0 * 0.9);
    EXPECT_DOUBLE_EQ(w.cs_pre, 75000.0);
    EXPECT_DOUBLE_EQ(w.cs_roth, 25000.0 * 0.9);
}

// Three years of filling the 12 % bracket from 70 to 72 leave less pre-tax money for the RMD at 73
// (divisor 26.5) than no conversion does.
TEST(RothConversions, ConversionsShrinkTheLaterRmd) {
    struct Case {
        const char* mode;
        double pre_tax_at_73;
    };
    const std::vector<Case> cases = {
        {"Off", 500000.0},
        {"Fill the bracket", 500000.0 - 3 * 123000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SimulationOptions o = one_flat_year();
        o.years_to_simulate = 4;
        o.include_rmd = true;
        o.tax_filing_status = "Married filing jointly";
        o.always_use_expense_mode = true;
        o.roth_conversion_mode = c.mode;
        o.roth_conversion_bracket_pct = 12;
        o.roth_conversion_from_age = 70;
        o.roth_conversion_to_age = 72;
        const Person retiree{69, 60, 0.0, 0.0, 70, 10000.0, 60, 0.0, 65};
        const Portfolio holdings{500000.0, 200000.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const CoreResults r = run_years(o, retiree, holdings, DynamicExpenses{});
        const bool converting = std::string(c.mode) != "Off";
        for (int y = 1; y <= 3; ++y) {
            EXPECT_NEAR(r.roth_conversions[y], converting ? 123000.0 : 0.0, 1e-6) << y;
            EXPECT_EQ(r.breakdown_by_class[4][y], 0.0) << "no RMD before 73, year " << y;
        }
        EXPECT_EQ(r.roth_conversions[4], 0.0);
        EXPECT_NEAR(r.breakdown_by_class[4][4], c.pre_tax_at_73 / 26.5, 1e-6);
        EXPECT_NEAR(r.roth_assets[4], converting ? 3 * 123000.0 : 0.0, 1e-6);
    }
}

// A single retiree with a pension of 20,000 converts a fixed 130,000 in the first simulated year
// only: that year's income of 150,000 lies in the second surcharge tier (137,000 to 171,000), so
// two years later each month adds 202.90 to Part B and 37.50 to Part D. The years around it look
// back to incomes under the first threshold.
TEST(MedicareSurcharge, TheTierOfTheIncomeTwoYearsEarlier) {
    struct Case {
        const char* name;
        bool surcharge;
        int age;
        double third_year;
    };
    const std::vector<Case> cases = {
        {"on, from 65", true, 66, 12.0 * (202.90 + 37.50)},
        {"off", false, 66, 0.0},
        {"under 65", true, 60, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationOptions o = one_flat_year();
        o.years_to_simulate = 4;
        o.always_use_expense_mode = true;
        o.medicare_surcharge = c.surcharge;
        o.roth_conversion_mode = "Fixed amount each year";
        o.roth_conversion_amount = 130000.0;
        o.roth_conversion_from_age = c.age + 1;
        o.roth_conversion_to_age = c.age + 1;
        const Person retiree{c.age, 55, 0.0, 0.0, 70, 20000.0, 55, 0.0, 65};
        const Portfolio holdings{500000.0, 0.0, 0.0, 0.0, 0.0, 200000.0, 0.0};
        const CoreResults r = run_years(o, retiree, holdings, DynamicExpenses{});
        ASSERT_NEAR(r.roth_conversions[1], 130000.0, 1e-6);
        EXPECT_EQ(r.medicare_surcharge[1], 0.0);
        EXPECT_EQ(r.medicare_surcharge[2], 0.0);
        EXPECT_NEAR(r.medicare_surcharge[3], c.third_year, 1e-6);
        EXPECT_EQ(r.medicare_surcharge[4], 0.0);
        // Paid from the year's pension, which saves that much less.
        EXPECT_NEAR(r.post_tax_assets[3] - r.post_tax_assets[2],
                    20000.0 - r.taxes[3] - c.third_year, 1e-6);
    }
}

// The tiers' edges in 2026 money: at a threshold the lower tier applies, the top tier from its
// threshold on; a married couple's thresholds are twice a single person's in the first tiers.
TEST(MedicareSurcharge, TierEdges) {
    struct Case {
        double magi;
        bool joint;
        double monthly;
    };
    const std::vector<Case> cases = {
        {109000.0, false, 0.0},
        {109000.01, false, 81.20 + 14.50},
        {218000.0, true, 0.0},
        {218000.01, true, 81.20 + 14.50},
        {205000.01, false, 446.30 + 83.30},
        {499999.0, false, 446.30 + 83.30},
        {500000.0, false, 487.00 + 91.00},
        {750000.0, true, 487.00 + 91.00},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(medicareSurcharge::yearly_surcharge(c.magi, c.joint, 1.0), 12.0 * c.monthly,
                    1e-9)
            << c.magi << (c.joint ? " joint" : " single");
    }
    // Inflated: thresholds and amounts alike.
    EXPECT_EQ(medicareSurcharge::yearly_surcharge(109000.0 * 1.1, false, 1.1), 0.0);
    EXPECT_NEAR(medicareSurcharge::yearly_surcharge(109000.0 * 1.1 + 1.0, false, 1.1),
                12.0 * (81.20 + 14.50) * 1.1, 1e-9);
}

} // namespace
