/*
 * Replays one path of a multi-path run and lays it out as one row per simulated year, with totals
 * beside the rows. The replay works on copies of the request's settings and household, switched to
 * nominal dollars, and takes its random draws from a stream in the state the run began with. Each
 * row is then filled from the yearly series of the replayed path, while the price index is carried
 * from year to year. The column table reads values back out of a row, and the CSV text is built by
 * walking that table.
 */
#include "sim/results/pathLedger.h"

#include "sim/engines/taxTypes.h"
#include "sim/loop/run_sim_core.h"
#include "sim/runs/runModes.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

namespace {

using Kind = LedgerColumn::Kind;

// Taking the member as a template argument makes each instance a plain function, which is what the
// function pointer in LedgerColumn can hold; a lambda that captured the member could not be stored
// there.
template <double LedgerRow::*member>
std::optional<double> field(const LedgerRow& row) {
    return row.*member;
}

// Passes an absent value on as absent, so that the column shows an empty cell and not 0.
template <std::optional<double> LedgerRow::*member>
std::optional<double> optional_field(const LedgerRow& row) {
    return row.*member;
}

// The index k follows the fixed order of IncomeByClass: 0 is work, 3 Social Security, 4 the RMD
// and 8 the qualified dividends. A change of that order would put other amounts under the column
// keys below without any compile error.
template <std::size_t k>
std::optional<double> income(const LedgerRow& row) {
    return row.income[k];
}

} // namespace

// The order here is the order of the CSV columns, for the header and the rows alike. The array
// size must be kept equal to the number of entries: too many do not compile, but too few leave
// trailing columns with a null key and a null value function.
const std::array<LedgerColumn, 38> kLedgerColumns = {{
    {"calendar_year", "Year", Kind::year,
     [](const LedgerRow& r) -> std::optional<double> { return r.calendar_year; }},
    {"age", "Age", Kind::year, [](const LedgerRow& r) -> std::optional<double> { return r.age; }},
    {"spouse_age", "Spouse age", Kind::year,
     [](const LedgerRow& r) -> std::optional<double> {
         return r.spouse_age ? std::optional<double>(*r.spouse_age) : std::nullopt;
     }},
    {"equity_return", "Equities", Kind::fraction, field<&LedgerRow::equity_return>},
    {"bond_return", "Bonds", Kind::fraction, field<&LedgerRow::bond_return>},
    {"cash_return", "Cash", Kind::fraction, field<&LedgerRow::cash_return>},
    {"real_estate_return", "Real estate", Kind::fraction, field<&LedgerRow::real_estate_return>},
    {"inflation", "Inflation", Kind::fraction, field<&LedgerRow::inflation>},
    {"price_index", "Price index", Kind::factor, field<&LedgerRow::price_index>},
    {"income_work", "Work", Kind::money, income<0>},
    {"income_pension", "Pension", Kind::money, income<1>},
    {"income_annuity", "Annuity", Kind::money, income<2>},
    {"income_social_security", "Social Security", Kind::money, income<3>},
    {"ss_husband", "SS husband", Kind::money, field<&LedgerRow::ss_husband>},
    {"ss_wife", "SS wife", Kind::money, optional_field<&LedgerRow::ss_wife>},
    {"ss_taxable", "SS taxable", Kind::money, optional_field<&LedgerRow::ss_taxable>},
    {"rmd", "RMD", Kind::money, income<4>},
    {"retirement_withdrawal", "Withdrawal", Kind::money, income<5>},
    {"income_bond_interest", "Bond interest (reinvested)", Kind::money, income<6>},
    {"income_cash_interest", "Cash interest (reinvested)", Kind::money, income<7>},
    {"income_qualified_dividends", "Dividends (reinvested)", Kind::money, income<8>},
    {"expenses", "Expenses", Kind::money, field<&LedgerRow::expenses>},
    {"medicare_surcharge", "Medicare surcharge", Kind::money,
     optional_field<&LedgerRow::medicare_surcharge>},
    {"spending", "Spent", Kind::money, field<&LedgerRow::spending>},
    {"ira_401k_contributions", "401(k) in", Kind::money, field<&LedgerRow::ira_401k>},
    {"taxes", "Taxes", Kind::money, field<&LedgerRow::taxes>},
    {"roth_conversion", "Roth conversion", Kind::money, field<&LedgerRow::roth_conversion>},
    {"roth_conversion_tax", "Conversion tax", Kind::money, field<&LedgerRow::roth_conversion_tax>},
    {"roth_conversion_tax_withheld", "Tax withheld", Kind::money,
     field<&LedgerRow::roth_conversion_tax_withheld>},
    {"fund_expenses", "Fund fees", Kind::money, field<&LedgerRow::fund_expenses>},
    {"deposits", "Deposits", Kind::money, field<&LedgerRow::deposits>},
    {"withdrawals", "Drawn", Kind::money, field<&LedgerRow::withdrawals>},
    {"investment_returns", "Returns", Kind::money, field<&LedgerRow::investment_returns>},
    {"liquid_start", "Invested start", Kind::money, field<&LedgerRow::liquid_start>},
    {"liquid_end", "Invested end", Kind::money, field<&LedgerRow::liquid_end>},
    {"roth_end", "Roth end", Kind::money, field<&LedgerRow::roth_end>},
    {"total_assets_start", "Total start", Kind::money, field<&LedgerRow::total_assets_start>},
    {"total_assets_end", "Total end", Kind::money, field<&LedgerRow::total_assets_end>},
}};

PathLedger path_ledger(const RunRequest& request, std::size_t path,
                       randomStream::NormalStream& stream) {
    if (!is_multi_path_run(request.sim_config)) {
        throw std::invalid_argument("a ledger follows one path of a multi-path portfolio run "
                                    "(subplot_mode monte_carlo)");
    }
    // The path is replayed in nominal dollars, the dollars each year's money moved in.
    Simulation sim_config = request.sim_config;
    // Only the copy is switched to nominal. The caller's own mode is still needed below to decide
    // how the totals are expressed.
    sim_config.plot_mode = "nominal";
    RunCopies persons = request.household;
    const SinglePathResults run = simulate_single_path(
        persons, request.expenses, sim_config,
        std::min(sim_config.num_sims, MAX_PORTFOLIO_SIMULATIONS), path, stream);
    const CoreResults& core = run.core;
    const YearAudit& audit = core.audit;

    PathLedger ledger;
    ledger.path = path;
    ledger.real_terms = request.sim_config.plot_mode == "real";
    // The replay holds just the one path, so its results sit at index 0 whatever the path's number
    // in the run. A negative start year means that the path has no historical window.
    if (core.historical_window_start_year[0] >= 0) {
        ledger.window_start_year = core.historical_window_start_year[0];
        ledger.window_end_year = core.historical_window_end_year[0];
    }
    if (core.lifetimes) {
        ledger.death_year = core.lifetimes->path0_death_year;
        ledger.first_single_year = core.lifetimes->path0_first_single_year;
    }
    const auto totals = core.total_assets.row(0);
    const bool federal_ss_rules = sim_config.ss_taxation == taxEngine::SS_TAXATION_FEDERAL;
    double price_index = 1.0;
    // Entry 0 is the starting state, not a simulated year, so the rows begin at 1. This also makes
    // the look back to totals[y - 1] valid for the first row.
    for (std::size_t y = 1; y < core.year.size(); ++y) {
        LedgerRow row;
        row.calendar_year = static_cast<int>(core.year[y]);
        row.age = request.household.husband.age + static_cast<int>(y);
        if (persons.wife) {
            row.spouse_age = persons.wife->age + static_cast<int>(y);
        }
        row.equity_return = audit.eq_return[y];
        row.bond_return = audit.bd_return[y];
        row.cash_return = audit.cs_return[y];
        row.real_estate_return = audit.re_return[y];
        row.inflation = run.inflation[y];
        // The year's own inflation goes in before the index is stored, which makes it the price
        // level at the year's end. Inflation of 0.03 and then 0.02 gives 1.03 and then 1.0506.
        price_index *= 1.0 + row.inflation;
        row.price_index = price_index;
        for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
            row.income[k] = core.breakdown_by_class[k][y];
        }
        row.ss_husband = core.ss_husband[y];
        if (persons.wife) {
            row.ss_wife = core.ss_wife[y];
        }
        // Left absent under other tax rules, so that a reader can tell "does not apply" from a
        // counted amount of 0. The Medicare surcharge below is treated the same way.
        if (federal_ss_rules) {
            row.ss_taxable = core.ss_taxable[y];
        }
        row.expenses = core.expense_amt[y];
        if (sim_config.medicare_surcharge) {
            row.medicare_surcharge = core.medicare_surcharge[y];
        }
        row.spending = core.expense_amt[y] + core.withdrawal_spending[y];
        row.ira_401k = core.ira_401k[y];
        row.taxes = core.taxes[y];
        row.roth_conversion = core.roth_conversions[y];
        row.roth_conversion_tax = core.roth_conversion_tax[y];
        row.roth_conversion_tax_withheld = core.roth_conversion_tax_withheld[y];
        row.fund_expenses = audit.fund_expenses[y];
        row.deposits = audit.deposits[y];
        row.withdrawals = audit.draws[y];
        // Each bucket's balance just before returns is multiplied by its own return. With 60000 in
        // equities at 0.05, 30000 in bonds at 0.02 and 10000 in cash at 0.01 the sum is 3000 + 600
        // + 100 = 3700. Real estate is left out, since it is not one of the liquid buckets.
        row.investment_returns = audit.equities_before_returns[y] * audit.eq_return[y] +
                                 audit.bonds_before_returns[y] * audit.bd_return[y] +
                                 audit.cash_before_returns[y] * audit.cs_return[y];
        row.liquid_start = audit.liquid_start[y];
        row.liquid_end = audit.liquid_end[y];
        row.roth_end = core.roth_assets[y];
        row.total_assets_start = totals[y - 1];
        row.total_assets_end = totals[y];
        // Only the totals are deflated; the row keeps its nominal amounts. Each year has to be
        // divided by its own index before it is added, as dollars of different years cannot be
        // converted after summing: taxes of 10300 at an index of 1.03 add 10000 in real mode.
        const double deflator = ledger.real_terms ? price_index : 1.0;
        ledger.total_taxes += row.taxes / deflator;
        ledger.total_withdrawals += row.withdrawals / deflator;
        ledger.rows.push_back(row);
    }
    return ledger;
}

PathLedger path_ledger(const PathReplay& replay, std::size_t path) {
    // The replay's stream is copied because simulating advances it. The stored state stays at the
    // run's start, so the same replay can serve one path after another in any order.
    randomStream::NormalStream stream = replay.stream_at_start;
    return path_ledger(replay.request, path, stream);
}

std::string ledger_csv(const PathLedger& ledger) {
    std::string text;
    for (std::size_t c = 0; c < kLedgerColumns.size(); ++c) {
        text += (c == 0 ? "" : ",");
        text += kLedgerColumns[c].key;
    }
    text += '\n';
    for (const LedgerRow& row : ledger.rows) {
        for (std::size_t c = 0; c < kLedgerColumns.size(); ++c) {
            const std::optional<double> value = kLedgerColumns[c].value(row);
            text += (c == 0 ? "" : ",");
            // An absent value writes nothing after its comma, which keeps the later cells under
            // their own headers.
            if (value) {
                text += fmt::format("{}", textFormat::csv_rounded(*value));
            }
        }
        text += '\n';
    }
    return text;
}
