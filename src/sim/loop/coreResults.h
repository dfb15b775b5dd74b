#pragma once

#include "sim/loop/yearlyMatrix.h"
#include "sim/results/incomeClasses.h"
#include "sim/results/lifetimeMeasures.h"
#include "sim/results/spendingMeasures.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// The nine income classes as yearly series, in the classes' fixed order.
struct IncomeClassSeries {
    std::array<std::vector<double>, IncomeByClass::size> series;

    std::vector<double>& operator[](std::size_t i) { return series[i]; }
    const std::vector<double>& operator[](std::size_t i) const { return series[i]; }
};

// Path 0's money moves of every year, in nominal dollars (never divided in real terms), so that
// each simulated year can be checked against the buckets. The liquid buckets are the nine equity,
// bond and cash buckets of both persons in each tax group; real estate is never bought or sold and
// stays out. For y >= 1, up to rounding:
//   liquid_start[y] = liquid_end[y - 1]
//   liquid_start[y] + deposits[y] - draws[y]
//       = equities_before_returns[y] + bonds_before_returns[y] + cash_before_returns[y]
//   liquid_end[y] = equities_before_returns[y] * (1 + eq_return[y])
//                   + bonds_before_returns[y] * (1 + bd_return[y])
//                   + cash_before_returns[y] * (1 + cs_return[y]) - fund_expenses[y]
// Deposits and draws are the amounts the engines report moving, not differences of the buckets,
// so the identities hold only when every engine moved what it said. The last one assumes returns
// of -100 % or more: a larger loss turns a bucket negative, and the portfolio engine then sets
// the after-tax ones to zero. Entry 0 holds the starting buckets in liquid_end and zeros
// elsewhere.
struct YearAudit {
    std::vector<double> liquid_start;
    // 401(k) contributions of an expense-mode year and a surplus of its net cash.
    std::vector<double> deposits;
    // RMDs, the retirement withdrawal, a deficit drawn from the buckets and the extra tax paid.
    std::vector<double> draws;
    // The liquid buckets of each class after the year's deposits and draws.
    std::vector<double> equities_before_returns;
    std::vector<double> bonds_before_returns;
    std::vector<double> cash_before_returns;
    // The path's returns of the year (fractions), the downturn overlay included.
    std::vector<double> eq_return;
    std::vector<double> bd_return;
    std::vector<double> cs_return;
    std::vector<double> re_return;
    std::vector<double> fund_expenses;
    // After returns, fund expenses and rebalancing.
    std::vector<double> liquid_end;

    static constexpr std::array<std::vector<double> YearAudit::*, 12> series = {
        &YearAudit::liquid_start,
        &YearAudit::deposits,
        &YearAudit::draws,
        &YearAudit::equities_before_returns,
        &YearAudit::bonds_before_returns,
        &YearAudit::cash_before_returns,
        &YearAudit::eq_return,
        &YearAudit::bd_return,
        &YearAudit::cs_return,
        &YearAudit::re_return,
        &YearAudit::fund_expenses,
        &YearAudit::liquid_end,
    };
};

// What the year loop records. Entry y of a yearly series is simulation year y; entry 0 is the
// starting state in calendar year start_year.
//
// "total_assets" is kept for every path (percentiles and the shortfall rate read all of them).
// Every other yearly series is read only for path 0 by all consumers (single-path charts, the
// summary, the CSV files, overlay lines), so it is kept for path 0 alone: this bounds the memory
// of a 100,000-path run to one P × (N + 1) matrix.
struct CoreResults {
    YearlyMatrix total_assets; // P × (N + 1)

    // Path 0, N + 1 entries each.
    std::vector<double> year; // calendar years (start_year + y), as doubles
    std::vector<double> pre_tax_assets;
    std::vector<double> post_tax_assets;
    std::vector<double> roth_assets;
    std::vector<double> cash;
    std::vector<double> bonds;
    std::vector<double> real_estate;
    std::vector<double> gross_income;
    std::vector<double> net_income;
    std::vector<double> net_profit;
    std::vector<double> taxes;
    std::vector<double> tax_bracket;
    std::vector<double> expense_amt;
    std::vector<double> ira_401k;
    std::vector<double> fund_expenses;
    IncomeClassSeries breakdown_by_class;
    std::vector<double> net_income_husband;
    std::vector<double> net_income_wife;
    std::vector<double> bond_interest;
    std::vector<double> cash_interest;
    std::vector<double> qualified_dividends;
    std::vector<double> federal_ordinary_tax;
    std::vector<double> federal_qualified_dividend_tax;
    std::vector<double> state_income_tax;
    // The part of the year's Social Security the federal tax counts: all of it in the
    // simplified way, the worksheet's part under the federal rules.
    std::vector<double> ss_taxable;
    // Each person's Social Security benefit; the two add up to the "ss" income class.
    std::vector<double> ss_husband;
    std::vector<double> ss_wife;
    std::vector<double> emergency_pre_tax_used;
    std::vector<double> final_tax_delta;
    std::vector<double> final_tax_delta_deducted;
    std::vector<double> final_tax_delta_uncovered;
    // What the household spent in a withdrawal-mode year: its income and withdrawal less the
    // year's tax; 0 in expense-mode years, whose spending is expense_amt.
    std::vector<double> withdrawal_spending;
    // The year's Roth conversion, the tax it added (part of taxes) and the part of that tax
    // withheld from the conversion because the after-tax holdings could not pay it.
    std::vector<double> roth_conversions;
    std::vector<double> roth_conversion_tax;
    std::vector<double> roth_conversion_tax_withheld;
    // The persons' Medicare premium surcharge, an expense of its own beside expense_amt.
    std::vector<double> medicare_surcharge;
    YearAudit audit;

    // One entry per path; -1 where a year does not apply.
    std::vector<bool> sequence_risk_active;
    std::vector<int> sequence_risk_start_year;
    std::vector<int> sequence_risk_end_year;
    std::vector<int> historical_window_start_year;
    std::vector<int> historical_window_end_year;
    // Each path's taxes and withdrawals (everything drawn from the liquid buckets: RMDs, the
    // retirement withdrawal, deficits and extra tax) summed over its simulated years, in the
    // run's plot mode. Kept only where the run was asked for them (a historical-window run, whose
    // few paths cost nothing); empty otherwise.
    std::vector<double> path_total_taxes;
    std::vector<double> path_total_withdrawals;

    // Every path's real spending of the retirement withdrawals, reduced to its percentiles and
    // measures as the run ends.
    spendingMeasures::SpendingResults spending;

    // What the lifespans did, unless everyone lives through the horizon.
    std::optional<LifetimeMeasures> lifetimes;

    std::size_t paths() const { return sequence_risk_active.size(); }

    // The path-0 series other than "year" and "breakdown_by_class", keyed and in the order of
    // the results; the flag says whether the series is money (divided in real terms).
    struct SeriesEntry {
        const char* key;
        std::vector<double> CoreResults::*member;
        bool money;
    };
    static constexpr std::array<SeriesEntry, 34> path0_series = {{
        {"pre_tax_assets", &CoreResults::pre_tax_assets, true},
        {"post_tax_assets", &CoreResults::post_tax_assets, true},
        {"roth_assets", &CoreResults::roth_assets, true},
        {"cash", &CoreResults::cash, true},
        {"bonds", &CoreResults::bonds, true},
        {"real_estate", &CoreResults::real_estate, true},
        {"gross_income", &CoreResults::gross_income, true},
        {"net_income", &CoreResults::net_income, true},
        {"net_profit", &CoreResults::net_profit, true},
        {"taxes", &CoreResults::taxes, true},
        {"tax_bracket", &CoreResults::tax_bracket, false},
        {"expense_amt", &CoreResults::expense_amt, true},
        {"ira_401k", &CoreResults::ira_401k, true},
        {"fund_expenses", &CoreResults::fund_expenses, true},
        {"net_income_husband", &CoreResults::net_income_husband, true},
        {"net_income_wife", &CoreResults::net_income_wife, true},
        {"bond_interest", &CoreResults::bond_interest, true},
        {"cash_interest", &CoreResults::cash_interest, true},
        {"qualified_dividends", &CoreResults::qualified_dividends, true},
        {"federal_ordinary_tax", &CoreResults::federal_ordinary_tax, true},
        {"federal_qualified_dividend_tax", &CoreResults::federal_qualified_dividend_tax, true},
        {"state_income_tax", &CoreResults::state_income_tax, true},
        {"ss_taxable", &CoreResults::ss_taxable, true},
        {"ss_husband", &CoreResults::ss_husband, true},
        {"ss_wife", &CoreResults::ss_wife, true},
        {"emergency_pre_tax_used", &CoreResults::emergency_pre_tax_used, true},
        {"final_tax_delta", &CoreResults::final_tax_delta, true},
        {"final_tax_delta_deducted", &CoreResults::final_tax_delta_deducted, true},
        {"final_tax_delta_uncovered", &CoreResults::final_tax_delta_uncovered, true},
        {"withdrawal_spending", &CoreResults::withdrawal_spending, true},
        {"roth_conversions", &CoreResults::roth_conversions, true},
        {"roth_conversion_tax", &CoreResults::roth_conversion_tax, true},
        {"roth_conversion_tax_withheld", &CoreResults::roth_conversion_tax_withheld, true},
        {"medicare_surcharge", &CoreResults::medicare_surcharge, true},
    }};
};
