#pragma once

#include "dataClasses/person.h"
#include "sim/results/incomeClasses.h"
#include "sim/runs/runModes.h"
#include "sim/runs/runRequest.h"
#include "utils/randomStream.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The year-by-year story of one path of a multi-path run: one row per simulated year with the
// market of that year, the household's income, spending and taxes, and the money that went into
// and out of its investments.
//
// Every amount is in the nominal dollars of its own year, the dollars the money moved in, so that
// each row adds up on its own: for the liquid buckets (equities, bonds and cash of both persons)
//   liquid_end = liquid_start + deposits - withdrawals + investment_returns - fund_expenses.
// price_index is the price level at the end of the year (1 at the start): an amount divided by
// it is in start-year dollars, the dollars of the charts' real mode.
struct LedgerRow {
    int calendar_year = 0;
    int age = 0;
    std::optional<int> spouse_age;
    // The year's returns (fractions), a downturn laid over the path included, and inflation.
    double equity_return = 0.0;
    double bond_return = 0.0;
    double cash_return = 0.0;
    double real_estate_return = 0.0;
    double inflation = 0.0;
    double price_index = 1.0;
    // RMDs and the retirement withdrawal are two of its sources; the interest and dividends of the
    // after-tax holdings are taxable income that stays invested, part of the investment returns.
    IncomeByClass income;
    // Each person's Social Security benefit (the spouse's absent for a single person) and, when
    // the federal tax counts benefits by the federal rules, the part it counts.
    double ss_husband = 0.0;
    std::optional<double> ss_wife;
    std::optional<double> ss_taxable;
    double expenses = 0.0;
    // The Medicare premium surcharge, an expense beside the household's; absent when the plan
    // leaves it out.
    std::optional<double> medicare_surcharge;
    // What the household spent: the expenses of an expense-mode year; in a withdrawal-mode year
    // its income and withdrawal less the year's tax.
    double spending = 0.0;
    double ira_401k = 0.0; // 401(k) contributions, employee and employer
    double taxes = 0.0;
    // Moved from the pre-tax holdings into the Roth holdings; the tax it added (part of taxes)
    // and the part of that tax taken from the conversion itself because the after-tax holdings
    // could not pay it.
    double roth_conversion = 0.0;
    double roth_conversion_tax = 0.0;
    double roth_conversion_tax_withheld = 0.0;
    double fund_expenses = 0.0;
    // Paid into the liquid buckets: 401(k) contributions and a surplus of the year's net cash.
    double deposits = 0.0;
    // Drawn from the liquid buckets: RMDs, the retirement withdrawal, a deficit and extra tax.
    double withdrawals = 0.0;
    // The returns earned by the liquid buckets after the year's deposits and withdrawals.
    double investment_returns = 0.0;
    double liquid_start = 0.0;
    double liquid_end = 0.0;
    // The Roth holdings at the end of the year, part of liquid_end.
    double roth_end = 0.0;
    // The liquid buckets plus real estate where the household counts it.
    double total_assets_start = 0.0;
    double total_assets_end = 0.0;
};

struct PathLedger {
    std::size_t path = 0; // 0-based, in the run's path order
    std::optional<int> window_start_year;
    std::optional<int> window_end_year;
    bool real_terms = false; // the run's plot mode
    std::vector<LedgerRow> rows;
    // Summed over the rows in the run's plot mode: start-year dollars in real mode, as the
    // run's path totals and charts are.
    double total_taxes = 0.0;
    double total_withdrawals = 0.0;
    // Where the path's lifespans end within the horizon: each person's calendar year of death
    // and the survivor's first year alone; none while everyone lives through the horizon.
    std::array<std::optional<int>, kMaxPersons> death_year;
    std::optional<int> first_single_year;
};

// The ledger of path `path` (0-based) of the multi-path run `request` describes: a sampled path
// of its (at most MAX_PORTFOLIO_SIMULATIONS) paths, or its historical window of that number. The
// path is simulated again on its own, on the returns it had in the run: `stream` must be in the
// state the run's stream was in when the run started (a copy taken before, or a stream seeded
// alike); the draws of the earlier paths are passed over. The request is left as it was. Fails
// with std::invalid_argument for a request that is not a multi-path run, with
// std::out_of_range for a path the run does not have, and like the run itself.
PathLedger path_ledger(const RunRequest& request, std::size_t path,
                       randomStream::NormalStream& stream);

// The ledger of path `path` of the run `replay` describes, as path_ledger above.
PathLedger path_ledger(const PathReplay& replay, std::size_t path);

// The ledger's columns in order: key (CSV header and JSON key), a short title for tables, and
// the value of a row, absent where it does not apply (the spouse's age of a single person).
struct LedgerColumn {
    enum class Kind { year, fraction, factor, money };
    const char* key;
    const char* title;
    Kind kind;
    std::optional<double> (*value)(const LedgerRow& row);
};
extern const std::array<LedgerColumn, 38> kLedgerColumns;

// The ledger as CSV text: the column keys, then one line per row, empty where a value is absent.
std::string ledger_csv(const PathLedger& ledger);
