// The year loop's decisions, each pinned by a small household whose figures are worked out by
// hand: round amounts, one to three years, zero returns, yields, inflation and fund expenses
// unless a case says otherwise. The invariant tests elsewhere (money reconciles, real = nominal
// / inflation) hold whichever way these decisions go; these figures do not.

#include "sim/runs/simulation.h"
#include "support/historyFiles.h"
#include "utils/randomStream.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One person or a couple with nothing: no income, no holdings, no expenses. Aged 40 with
// retirement at 65, so every year of a short run is an expense-mode year.
struct Household {
    Person husband{40, 65, 0.0, 0.0, 67, 0.0, 65, 0.0, 65};
    Person wife{40, 65, 0.0, 0.0, 67, 0.0, 65, 0.0, 65};
    Portfolio husband_portfolio{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    Portfolio wife_portfolio{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    DynamicExpenses expenses;
};

// A single filer on the 2026 tables, taxes on, expected returns of zero, no inflation.
SimulationOptions plain_options(int years) {
    SimulationOptions o{
        .start_year = 2026,
        .years_to_simulate = years,
        .inflation_rate = 0.0,
        .num_sims = 1000,
        .fund_expense = 0.0,
        .use_fund_expenses = false,
        .plot_mode = "raw",
        .subplot_mode = "fill",
        .include_rmd = false,
        .calculate_income_taxes = true,
        .tax_filing_status = "Single",
        .calculate_state_taxes = false,
        .state_of_residence = "",
        .second_person_enabled = false,
        .eq_mean = 0.0,
        .bd_mean = 0.0,
        .cs_mean = 0.0,
        .eq_std = 0.2,
        .bd_std = 0.05,
        .cs_std = 0.01,
    };
    o.sim_type = "summary_sim";
    o.re_std = 0.01;
    o.post_tax_equity_dividend_yield = 0.0;
    o.post_tax_bond_interest_yield = 0.0;
    o.post_tax_cash_interest_yield = 0.0;
    o.show_simulated_shortfall_rate = false;
    return o;
}

// A multi-path portfolio request over the rolling windows of the given history.
void use_history_windows(SimulationOptions& o) {
    o.sim_type = "portfolio_sim";
    o.subplot_mode = "monte_carlo";
    o.monte_carlo_mode = "rollingHistoricalWindows";
}

// One figure of a run: a path-0 series of the core results by its key, "breakdown:<class>",
// "total_assets" of any path, "downturn_start" (the path's first downturn year, year unused),
// "paths" or "shortfall_rate" (both without path and year).
struct Pin {
    std::string series;
    std::size_t path;
    std::size_t year;
    double expected;
    double tolerance = 1e-6;
};

double value_of(const PipelineResult& r, const Pin& pin) {
    const CoreResults& core = r.core;
    if (pin.series == "total_assets") {
        return (*r.portfolio_plot_data.raw_total_assets)(pin.path, pin.year);
    }
    if (pin.series == "downturn_start") {
        return core.sequence_risk_start_year.at(pin.path);
    }
    if (pin.series == "paths") {
        return static_cast<double>(r.portfolio_plot_data.raw_total_assets->rows());
    }
    if (pin.series == "shortfall_rate") {
        return r.summary_results.simulated_shortfall_rate.value_or(-1.0);
    }
    EXPECT_EQ(pin.path, 0u) << pin.series << " is kept for path 0 only";
    const std::string prefix = "breakdown:";
    if (pin.series.rfind(prefix, 0) == 0) {
        for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
            if (pin.series.substr(prefix.size()) == IncomeByClass::keys[k]) {
                return core.breakdown_by_class[k].at(pin.year);
            }
        }
    }
    for (const auto& entry : CoreResults::path0_series) {
        if (pin.series == entry.key) {
            return (core.*entry.member).at(pin.year);
        }
    }
    ADD_FAILURE() << "no series " << pin.series;
    return 0.0;
}

// One person of 66 holding 1,000,000 of after-tax bonds that yield and return 4 %, with
// equities at 8 %: nothing else, no expenses.
void one_million_of_bonds(Household& hh, SimulationOptions& o) {
    hh.husband.age = 66;
    hh.husband.retire_age = 65;
    hh.husband_portfolio.bond_post = 1000000.0;
    o.bd_mean = 0.04;
    o.eq_mean = 0.08;
    o.post_tax_bond_interest_yield = 0.04;
}

// A person aged `age` retiring at 65 on 1,000,000 of after-tax equities, withdrawing by
// "Percentage + Inflation" at 4 %.
void retired_on_after_tax_equities(Household& hh, SimulationOptions& o, int age) {
    hh.husband.age = age;
    hh.husband.retire_age = 65;
    hh.husband_portfolio.equity_post = 1000000.0;
    o.always_use_expense_mode = false;
    o.retirement_withdraw_mode = "Percentage + Inflation";
    o.retirement_withdraw_pct = 4.0;
}

struct DecisionCase {
    const char* name;
    int years;
    void (*setup)(Household&, SimulationOptions&);
    const char* history; // rows for HistoryFiles, or nullptr for the expected returns
    std::vector<Pin> pins;
};

// Federal tax of a single filer on 2026 tables at the start-year price level: 50,000 of wages
// leave 50,000 - 16,100 = 33,900 taxable; 10 % of 12,400 plus 12 % of 21,500 = 1,240 + 2,580.
constexpr double kTaxOnFiftyThousand = 3820.0;

const std::vector<DecisionCase>& decision_cases() {
    static const std::vector<DecisionCase> cases = {
        {"qualified dividends are taken out of the ordinary income handed to the tax",
         1,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.income = 100000.0;
             hh.husband_portfolio.equity_post = 100000.0;
             o.post_tax_equity_dividend_yield = 0.02;
         },
         nullptr,
         {
             // Ordinary: 100,000 - 16,100 = 83,900 taxable; 1,240 + 12 % of 38,000 (4,560)
             // + 22 % of 33,500 (7,370) = 13,170. Taxing the 2,000 of dividends as ordinary
             // income too would add 22 % of them.
             {"federal_ordinary_tax", 0, 1, 13170.0},
             // 2 % of 100,000; the taxable ordinary income is past the 48,350 zero band, so
             // all 2,000 pay 15 %.
             {"breakdown:qualified_dividends", 0, 1, 2000.0},
             {"federal_qualified_dividend_tax", 0, 1, 300.0},
             {"taxes", 0, 1, 13470.0},
             // The wages less the tax, 100,000 - 13,470 = 86,530, are saved; the dividends are
             // part of the equities' total return, here 0, and stay in them.
             {"total_assets", 0, 1, 186530.0},
         }},
        {"a pre-tax retirement withdrawal is taxable income",
         1,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.age = 60;
             hh.husband.retire_age = 60;
             hh.husband_portfolio.equity_pre = 1000000.0;
             o.always_use_expense_mode = false;
             o.retirement_withdraw_mode = "Fixed Dollar Amount";
             o.retirement_withdraw_dollars = 60000.0;
         },
         nullptr,
         {
             // Nothing is held after tax, so all 60,000 come from the pre-tax holdings.
             {"breakdown:withdrawal", 0, 1, 60000.0},
             // 60,000 - 16,100 = 43,900 taxable: 1,240 + 12 % of 31,500 = 1,240 + 3,780.
             {"taxes", 0, 1, 5020.0},
             // A withdrawal year pays its tax out of the withdrawal, not out of the holdings.
             {"total_assets", 0, 1, 940000.0},
         }},
        {"tax brackets and the deduction grow with inflation year by year",
         2,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.income = 50000.0;
             o.inflation_rate = 0.10;
         },
         nullptr,
         {
             // Wages, deduction and brackets all grow by 1.1 a year, so the tax is the
             // start-year tax on 50,000 grown alike: 3,820 x 1.1 and 3,820 x 1.21. Year 0's
             // tables in year 1 would tax 55,000 - 16,100 = 38,900: 4,420.
             {"taxes", 0, 1, kTaxOnFiftyThousand * 1.1},
             {"taxes", 0, 2, kTaxOnFiftyThousand * 1.21},
             // Saved: 55,000 - 4,202 = 50,798 and 60,500 - 4,622.2 = 55,877.8.
             {"total_assets", 0, 2, 106675.8},
         }},
        {"each historical window inflates wages and tax tables with its own inflation",
         2,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.income = 50000.0;
             use_history_windows(o);
         },
         "2000,0,0,0,0,0\n2001,0,0,0,0,10\n2002,0,0,0,0,10\n",
         {
             {"paths", 0, 0, 2.0},
             // Window 2000-2001: price levels 1.0 and 1.1. Saved 50,000 - 3,820 = 46,180, then
             // 55,000 - 4,202 = 50,798.
             {"taxes", 0, 1, kTaxOnFiftyThousand},
             {"total_assets", 0, 2, 96978.0},
             // Window 2001-2002: price levels 1.1 and 1.21, the figures of the 10 % case above.
             // With window 2000's inflation it would be 96,978; with its tax tables (taxes of
             // 4,420 and 4,862) 106,218.
             {"total_assets", 1, 1, 50798.0},
             {"total_assets", 1, 2, 106675.8},
         }},
        {"real terms divide each window by its own cumulative inflation",
         2,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.income = 50000.0;
             o.calculate_income_taxes = false;
             o.plot_mode = "real";
             use_history_windows(o);
         },
         "2000,0,0,0,0,0\n2001,0,0,0,0,10\n2002,0,0,0,0,10\n",
         {
             // Window 2000-2001: 50,000 saved in year 1 at price level 1.0; 50,000 + 55,000
             // at 1.1.
             {"total_assets", 0, 1, 50000.0},
             {"total_assets", 0, 2, 105000.0 / 1.1},
             // Window 2001-2002: 55,000 at price level 1.1 is 50,000 of start-year money;
             // 55,000 + 60,500 = 115,500 at 1.21. Window 2000's factors would give 55,000.
             {"total_assets", 1, 1, 50000.0},
             {"total_assets", 1, 2, 115500.0 / 1.21},
         }},
        {"the downturn starts in the first withdrawal year",
         3,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.age = 60;
             hh.husband.retire_age = 62;
             hh.husband_portfolio.equity_post = 100000.0;
             o.always_use_expense_mode = false;
             o.retirement_withdraw_mode = "None";
             o.sequence_risk_enabled = true;
             o.sequence_risk_timing = "Early downturn";
             o.sequence_risk_length = "Short";
             o.sequence_risk_depth = "Moderate";
         },
         nullptr,
         {
             // Aged 61 in year 1 the person still works; at 62 in year 2 the withdrawals
             // start, and an early downturn of one year takes 20 % off equities then.
             {"downturn_start", 0, 0, 2.0},
             {"total_assets", 0, 1, 100000.0},
             {"total_assets", 0, 2, 80000.0},
             {"total_assets", 0, 3, 80000.0},
         }},
        {"both persons' holdings are rebalanced every year",
         2,
         [](Household& hh, SimulationOptions& o) {
             hh.husband_portfolio.equity_pre = 100000.0;
             hh.wife_portfolio.bond_post = 100000.0;
             o.second_person_enabled = true;
             o.tax_filing_status = "Married filing jointly";
             o.sim_rebalance = "50-30-20";
             o.rebalance_every_year = true;
             o.eq_mean = 0.10;
         },
         nullptr,
         {
             // Each person's 100,000 start as 50,000 / 30,000 / 20,000. Equities earn 10 %:
             // 105,000 each, rebalanced to 52,500 / 31,500 / 21,000; then 57,750 + 31,500 +
             // 21,000 = 110,250 each, rebalanced to 55,125 / 33,075 / 22,050. Left alone the
             // cash would stay at 20,000 each and the total reach 221,000.
             {"cash", 0, 1, 42000.0},
             {"bonds", 0, 2, 66150.0},
             {"total_assets", 0, 2, 220500.0},
         }},
        {"an emergency pre-tax draw is taxed in the year it covers and pays that tax",
         1,
         [](Household& hh, SimulationOptions&) {
             hh.husband_portfolio.equity_post = 10000.0;
             hh.husband_portfolio.equity_pre = 100000.0;
             hh.expenses.add_expense(2026, 30000.0, std::nullopt, "living");
         },
         nullptr,
         {
             // No income: the 30,000 of expenses take the 10,000 after tax, then a pre-tax draw
             // D that also pays its own tax: D - 10 % of (D - 16,100) = 20,000, so D =
             // 18,390 / 0.9 = 20,433.33 and the tax 433.33, all of it paid by the draw.
             {"emergency_pre_tax_used", 0, 1, 18390.0 / 0.9},
             {"taxes", 0, 1, 18390.0 / 0.9 - 20000.0},
             {"final_tax_delta", 0, 1, 18390.0 / 0.9 - 20000.0},
             {"final_tax_delta_deducted", 0, 1, 18390.0 / 0.9 - 20000.0},
             {"final_tax_delta_uncovered", 0, 1, 0.0},
             {"gross_income", 0, 1, 18390.0 / 0.9},
             {"post_tax_assets", 0, 1, 0.0},
             {"total_assets", 0, 1, 100000.0 - 18390.0 / 0.9},
         }},
        {"a retiree living on pre-tax savings pays the tax on the draw from the draw",
         1,
         [](Household& hh, SimulationOptions&) {
             hh.husband.age = 66;
             hh.husband_portfolio.cash_pre = 500000.0;
             hh.expenses.add_expense(2026, 30000.0, std::nullopt, "living");
         },
         nullptr,
         {
             // D - 1,240 - 12 % of (D - 28,500) = 30,000: D = 27,820 / 0.88 = 31,613.64;
             // 15,513.64 taxable: 1,240 + 12 % of 3,113.64 = 1,613.64.
             {"emergency_pre_tax_used", 0, 1, 31613.64, 0.005},
             {"taxes", 0, 1, 1613.64, 0.005},
             {"final_tax_delta_uncovered", 0, 1, 0.0},
             {"total_assets", 0, 1, 500000.0 - 31613.64, 0.005},
         }},
        // A retiree of 70 with 24,000 of benefits, expenses of 60,000 and only pre-tax
        // savings. Under the federal rules the draw D makes benefits taxable as it grows:
        // provisional income 12,000 + D; above 34,000 the taxable part is 4,500 + 85 % of
        // (D - 22,000), reaching its cap of 20,400 at D = 40,705.88. Below the cap each drawn
        // dollar is taxed 12 % x 1.85 = 22.2 %, which leaves too little (0.778 D + 3,884 <
        // 36,000 up to the cap); above it 12 %: D - (1,240 + 12 % of (D + 20,400 - 28,500)) =
        // 36,000, so D = 36,268 / 0.88 = 41,213.64 and the tax 5,213.64.
        {"the draw and the benefits it makes taxable are solved together",
         1,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.age = 70;
             hh.husband.ss = 24000.0;
             hh.husband_portfolio.cash_pre = 500000.0;
             hh.expenses.add_expense(2026, 60000.0, std::nullopt, "living");
             o.ss_taxation = "Federal rules (up to 85 %)";
         },
         nullptr,
         {
             {"breakdown:ss", 0, 1, 24000.0},
             {"ss_taxable", 0, 1, 20400.0},
             {"emergency_pre_tax_used", 0, 1, 36268.0 / 0.88},
             {"taxes", 0, 1, 36268.0 / 0.88 - 36000.0},
             {"final_tax_delta_uncovered", 0, 1, 0.0},
             {"total_assets", 0, 1, 500000.0 - 36268.0 / 0.88},
         }},
        // The same year counting all benefits: D - (1,240 + 12 % of (D + 24,000 - 28,500)) =
        // 36,000, so D = 36,700 / 0.88 = 41,704.55.
        {"in the simplified way all benefits are taxable",
         1,
         [](Household& hh, SimulationOptions&) {
             hh.husband.age = 70;
             hh.husband.ss = 24000.0;
             hh.husband_portfolio.cash_pre = 500000.0;
             hh.expenses.add_expense(2026, 60000.0, std::nullopt, "living");
         },
         nullptr,
         {
             {"ss_taxable", 0, 1, 24000.0},
             {"emergency_pre_tax_used", 0, 1, 36700.0 / 0.88},
             {"taxes", 0, 1, 36700.0 / 0.88 - 36000.0},
         }},
        // A withdrawal year: the 30,000 drawn before tax are the other income of the
        // worksheet, 11,300 of the 24,000 of benefits are taxable (the single filer's reference
        // figures), 41,300 - 16,100 = 25,200 taxable: 1,240 + 12 % of 12,800 = 2,776. The
        // household spends 54,000 less that tax.
        {"a withdrawal year taxes the worksheet's part of the benefits",
         1,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.age = 70;
             hh.husband.ss = 24000.0;
             hh.husband_portfolio.equity_pre = 1000000.0;
             o.always_use_expense_mode = false;
             o.retirement_withdraw_mode = "Fixed Dollar Amount";
             o.retirement_withdraw_dollars = 30000.0;
             o.ss_taxation = "Federal rules (up to 85 %)";
         },
         nullptr,
         {
             {"ss_taxable", 0, 1, 11300.0},
             {"taxes", 0, 1, 2776.0},
             {"withdrawal_spending", 0, 1, 54000.0 - 2776.0},
             {"total_assets", 0, 1, 970000.0},
         }},
        {"state tax is paid when the federal tax is off",
         1,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.age = 66;
             hh.husband_portfolio.cash_pre = 500000.0;
             hh.expenses.add_expense(2026, 30000.0, std::nullopt, "living");
             o.calculate_income_taxes = false;
             o.calculate_state_taxes = true;
             o.state_of_residence = "CA";
         },
         nullptr,
         {
             // California taxes all income of a single filer: 1 % of 10,099, 2 % of 13,843,
             // then 4 %. On 30,000 that is 100.99 + 276.86 + 242.32 = 620.17; the draw D that
             // also pays its tax: D - 377.85 - 4 % of (D - 23,942) = 30,000, D = 29,420.17 /
             // 0.96 = 30,646.01, a tax of 646.01.
             {"federal_ordinary_tax", 0, 1, 0.0},
             {"taxes", 0, 1, 646.01, 0.005},
             {"state_income_tax", 0, 1, 646.01, 0.005},
             {"net_income", 0, 1, -646.01, 0.005},
             {"total_assets", 0, 1, 500000.0 - 30646.01, 0.005},
         }},
        {"state tax is paid out of wages when the federal tax is off",
         1,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.income = 50000.0;
             o.calculate_income_taxes = false;
             o.calculate_state_taxes = true;
             o.state_of_residence = "CO";
         },
         nullptr,
         {
             // 4.4 % of 50,000 = 2,200 paid; 47,800 saved.
             {"taxes", 0, 1, 2200.0},
             {"net_income", 0, 1, 47800.0},
             {"total_assets", 0, 1, 47800.0},
         }},
        {"the employee's 401(k) share leaves taxable wages and both shares are saved",
         1,
         [](Household& hh, SimulationOptions&) {
             hh.husband.income = 60000.0;
             hh.husband.annual_401k_contribution = 10000.0;
             hh.husband.annual_employer_match = 5000.0;
         },
         nullptr,
         {
             // Taxable wages 60,000 - 10,000 = 50,000: a tax of 3,820.
             {"taxes", 0, 1, kTaxOnFiftyThousand},
             {"ira_401k", 0, 1, 15000.0},
             {"gross_income", 0, 1, 65000.0},
             // 15,000 deposited before tax, 50,000 - 3,820 = 46,180 saved after tax.
             {"pre_tax_assets", 0, 1, 15000.0},
             {"total_assets", 0, 1, 61180.0},
         }},
        {"the withdrawal base is fixed afresh on every path",
         2,
         [](Household& hh, SimulationOptions& o) {
             hh.husband.age = 63;
             hh.husband.retire_age = 65;
             hh.husband_portfolio.equity_post = 100000.0;
             o.always_use_expense_mode = false;
             // A mode that keeps its first withdrawal year's amount; "Percentage" takes its rate
             // of the holdings every year and needs no base.
             o.retirement_withdraw_mode = "Percentage + Inflation";
             o.retirement_withdraw_pct = 10.0;
             use_history_windows(o);
         },
         "2000,0,0,0,0,0\n2001,100,0,0,0,0\n2002,0,0,0,0,0\n",
         {
             // No inflation in these years. Window 2000-2001: 100,000 when the withdrawals start
             // in year 2 (age 65), so 10,000 a year; 90,000 then doubles to 180,000.
             {"breakdown:withdrawal", 0, 2, 10000.0},
             {"total_assets", 0, 2, 180000.0},
             // Window 2001-2002: doubled to 200,000 by year 2, so 20,000 a year. Window 2000's
             // base would leave 190,000.
             {"total_assets", 1, 2, 180000.0},
         }},
        {"interest of after-tax bonds is part of their total return (expense mode)",
         1,
         [](Household& hh, SimulationOptions& o) { one_million_of_bonds(hh, o); },
         nullptr,
         {
             // 4 % of 1,000,000 is taxable interest: 40,000 - 16,100 = 23,900 taxable, 1,240 +
             // 12 % of 11,500 = 2,620. The interest stays in the bonds, whose 4 % return is it;
             // the tax leaves them before the year's return: (1,000,000 - 2,620) x 1.04.
             {"breakdown:bond_interest", 0, 1, 40000.0},
             {"taxes", 0, 1, 2620.0},
             {"total_assets", 0, 1, 997380.0 * 1.04},
         }},
        {"interest of after-tax bonds is part of their total return (withdrawal mode)",
         1,
         [](Household& hh, SimulationOptions& o) {
             one_million_of_bonds(hh, o);
             o.always_use_expense_mode = false;
             o.retirement_withdraw_mode = "None";
         },
         nullptr,
         {
             // Nothing to spend but the reinvested interest: the tax is drawn from the bonds, as
             // in the expense-mode year.
             {"breakdown:withdrawal", 0, 1, 0.0},
             {"taxes", 0, 1, 2620.0},
             {"withdrawal_spending", 0, 1, 0.0},
             {"total_assets", 0, 1, 997380.0 * 1.04},
         }},
        {"a withdrawal year's tax comes out of the money the household spends",
         1,
         [](Household& hh, SimulationOptions& o) {
             one_million_of_bonds(hh, o);
             o.always_use_expense_mode = false;
             o.retirement_withdraw_mode = "Fixed Dollar Amount";
             o.retirement_withdraw_dollars = 30000.0;
         },
         nullptr,
         {
             // 30,000 drawn from the bonds, of which 2,620 pay the tax on the interest; the
             // interest itself stays invested.
             {"breakdown:withdrawal", 0, 1, 30000.0},
             {"withdrawal_spending", 0, 1, 27380.0},
             {"net_income", 0, 1, 37380.0},
             {"total_assets", 0, 1, 970000.0 * 1.04},
         }},
        {"\"Percentage\" takes its rate of the holdings every year",
         2,
         [](Household& hh, SimulationOptions& o) {
             retired_on_after_tax_equities(hh, o, 65);
             o.retirement_withdraw_mode = "Percentage";
             o.eq_mean = 0.10;
         },
         nullptr,
         {
             // 4 % of 1,000,000; the other 960,000 grow to 1,056,000, of which 4 % is 42,240.
             {"breakdown:withdrawal", 0, 1, 40000.0},
             {"breakdown:withdrawal", 0, 2, 42240.0},
             {"total_assets", 0, 2, (1056000.0 - 42240.0) * 1.1},
         }},
        {"\"Percentage + Inflation\" starts at its rate and follows inflation from then",
         2,
         [](Household& hh, SimulationOptions& o) {
             retired_on_after_tax_equities(hh, o, 65);
             o.inflation_rate = 0.028;
         },
         nullptr,
         {
             {"breakdown:withdrawal", 0, 1, 40000.0},
             {"breakdown:withdrawal", 0, 2, 40000.0 * 1.028},
         }},
        {"\"Percentage + Inflation\" retiring in year 10 takes its rate of the holdings then",
         11,
         [](Household& hh, SimulationOptions& o) {
             retired_on_after_tax_equities(hh, o, 55);
             o.inflation_rate = 0.028;
             o.eq_mean = 0.05;
         },
         nullptr,
         {
             // Nine expense-mode years grow the holdings to 1,000,000 x 1.05^9; year 10 draws
             // 4 % of that, year 11 the same raised by one year's inflation.
             {"breakdown:withdrawal", 0, 9, 0.0},
             {"breakdown:withdrawal", 0, 10, 40000.0 * 1.5513282159785162},
             {"breakdown:withdrawal", 0, 11, 40000.0 * 1.5513282159785162 * 1.028},
         }},
        {"a single-path request's shortfall rate walks every historical window",
         1,
         [](Household& hh, SimulationOptions& o) {
             hh.husband_portfolio.equity_post = 100000.0;
             o.monte_carlo_mode = "rollingHistoricalWindows";
             o.show_simulated_shortfall_rate = true;
         },
         "2000,0,0,0,0,0\n2001,0,0,0,0,0\n2002,-100,0,0,0,0\n2003,0,0,0,0,0\n",
         {
             // The summary itself is one path of expected returns; the shortfall run takes
             // the four one-year windows, of which 2002 loses everything: 1 in 4.
             {"paths", 0, 0, 1.0},
             {"shortfall_rate", 0, 0, 25.0},
         }},
        {"a single-path request's shortfall rate samples a thousand paths",
         1,
         [](Household& hh, SimulationOptions& o) {
             hh.husband_portfolio.equity_post = 100.0;
             o.eq_mean = -1.0;
             o.eq_std = 0.5;
             o.use_correlated_returns = false;
             o.show_simulated_shortfall_rate = true;
         },
         nullptr,
         {
             // A sampled equity return of -100 % + 50 % x z leaves the holding at or below
             // zero exactly when the normal draw z is negative: each path fails with chance
             // 1/2. Over 1,000 paths the rate lies within 5 points of 50 (more than three
             // standard deviations of 1.58 points); a handful of paths gives 0, 33.3, 66.7
             // or 100.
             {"shortfall_rate", 0, 0, 50.0, 5.0},
         }},
    };
    return cases;
}

TEST(YearLoopDecisions, HandWorkedHouseholdsGiveTheirFigures) {
    for (const DecisionCase& c : decision_cases()) {
        SCOPED_TRACE(c.name);
        Household hh;
        SimulationOptions o = plain_options(c.years);
        c.setup(hh, o);
        std::optional<HistoryFiles> history;
        if (c.history != nullptr) {
            history.emplace(c.history);
            o.historical_asset_returns_file = history->returns();
            o.historical_inflation_file = history->inflation();
        }
        Simulation sim(o);
        const bool couple = sim.second_person_enabled;
        randomStream::seed_random_stream(20260101);
        const PipelineResult r = run_pipeline(
            hh.husband_portfolio, couple ? &hh.wife_portfolio : nullptr, hh.husband,
            couple ? &hh.wife : nullptr, hh.expenses, sim, randomStream::process_stream());
        for (const Pin& pin : c.pins) {
            EXPECT_NEAR(value_of(r, pin), pin.expected, pin.tolerance)
                << pin.series << ", path " << pin.path << ", year " << pin.year;
        }
    }
}

} // namespace
