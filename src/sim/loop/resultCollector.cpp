/*
 * Gathers the output of the year loop into one set of results: a matrix of total assets with a row
 * per path, and yearly series that describe path 0 alone. The constructor gives the series their
 * full length, so the record methods only assign by index and never grow a vector. Column 0 holds
 * the starting state and column y the end of simulation year y. Deflation works on finished
 * columns, so it belongs after a path's last record and before the results are taken.
 */
#include "sim/loop/resultCollector.h"

#include <span>

// Real estate is reported in its own field whatever include_realestate says; the flag decides only
// whether it also counts in total_assets. With 500,000 liquid and a 300,000 house, the total is
// 800,000 with the flag on and 500,000 with it off, while real_estate is 300,000 both times.
AssetTotals asset_totals(const PortfolioState& h, const PortfolioState& w,
                         bool include_realestate) {
    const double real_estate = h.re_post + w.re_post;
    return {total_assets(h, w, include_realestate),
            h.total_value_pre() + w.total_value_pre(),
            h.total_value_post() + w.total_value_post(),
            h.total_value_roth() + w.total_value_roth(),
            h.total_value_cash() + w.total_value_cash(),
            h.total_value_bonds() + w.total_value_bonds(),
            real_estate};
}

namespace {

// Leaves out totals.total_assets, which reaches the matrix through record_total_assets for every
// path, path 0 included.
void record_assets(CoreResults& results, std::size_t y, const AssetTotals& totals) {
    results.pre_tax_assets[y] = totals.pre_tax_assets;
    results.post_tax_assets[y] = totals.post_tax_assets;
    results.roth_assets[y] = totals.roth_assets;
    results.cash[y] = totals.cash;
    results.bonds[y] = totals.bonds;
    results.real_estate[y] = totals.real_estate;
}

} // namespace

ResultCollector::ResultCollector(std::size_t paths, int years_to_simulate,
                                 const CollectorOptions& options)
    : spending_(paths, years_to_simulate, options.first_withdrawal_year,
                options.spending_floor_pct) {
    // One column more than there are years, for the start: 30 years give columns 0 to 30.
    const std::size_t columns = static_cast<std::size_t>(years_to_simulate) + 1;
    // Every path writes each of its columns, the start included.
    results_.total_assets = YearlyMatrix::unfilled(paths, columns);
    results_.year.assign(columns, 0.0);
    // The table of member pointers drives both the sizing here and the deflation in deflate_path,
    // so a series listed there gets both from one entry.
    for (const auto& entry : CoreResults::path0_series) {
        (results_.*entry.member).assign(columns, 0.0);
    }
    for (const auto member : YearAudit::series) {
        (results_.audit.*member).assign(columns, 0.0);
    }
    for (auto& series : results_.breakdown_by_class.series) {
        series.assign(columns, 0.0);
    }
    results_.sequence_risk_active.assign(paths, false);
    results_.sequence_risk_start_year.assign(paths, -1);
    results_.sequence_risk_end_year.assign(paths, -1);
    results_.historical_window_start_year.assign(paths, -1);
    results_.historical_window_end_year.assign(paths, -1);
    // Left empty otherwise, and that emptiness is what records_path_totals reports;
    // record_path_totals may be called only when these vectors were sized.
    if (options.path_totals) {
        results_.path_total_taxes.assign(paths, 0.0);
        results_.path_total_withdrawals.assign(paths, 0.0);
    }
}

void ResultCollector::record_path_facts(std::size_t s, const PathFacts& facts) {
    results_.sequence_risk_active[s] = facts.sequence_risk_active;
    results_.sequence_risk_start_year[s] = facts.sequence_risk_start_year;
    results_.sequence_risk_end_year[s] = facts.sequence_risk_end_year;
    results_.historical_window_start_year[s] = facts.historical_window_start_year;
    results_.historical_window_end_year[s] = facts.historical_window_end_year;
}

// Only the state is known at the start, so column 0 of the income, tax and audit flow series keeps
// the zeros from the constructor.
void ResultCollector::record_start(int start_year, const AssetTotals& start, double liquid) {
    results_.year[0] = start_year;
    record_assets(results_, 0, start);
    results_.audit.liquid_end[0] = liquid;
}

// The market lists are indexed by the same column as the audit series, so year 1 takes entry 1 of
// each list, and the lists need at least year + 1 entries.
void ResultCollector::record_moves(int year, const YearMoves& moves,
                                   const monteCarloEngine::MarketPath& market) {
    const auto col = static_cast<std::size_t>(year);
    YearAudit& audit = results_.audit;
    audit.liquid_start[col] = moves.liquid_start;
    audit.deposits[col] = moves.deposits;
    audit.draws[col] = moves.draws;
    audit.equities_before_returns[col] = moves.equities_before_returns;
    audit.bonds_before_returns[col] = moves.bonds_before_returns;
    audit.cash_before_returns[col] = moves.cash_before_returns;
    audit.eq_return[col] = market.eq[col];
    audit.bd_return[col] = market.bd[col];
    audit.cs_return[col] = market.cs[col];
    audit.re_return[col] = market.re[col];
}

void ResultCollector::record_year_end(int year, int calendar_year, const AssetTotals& end,
                                      double liquid_end, const YearFigures& figures) {
    const auto col = static_cast<std::size_t>(year);
    CoreResults& r = results_;
    r.audit.fund_expenses[col] = figures.fund_expenses;
    r.audit.liquid_end[col] = liquid_end;
    record_assets(r, col, end);
    r.year[col] = calendar_year;

    const IncomeRecord& income = figures.income;
    const taxEngine::TaxSplit& tax = figures.tax;
    // Withdrawals from pre-tax accounts are not part of income.total and are added here: 40,000 of
    // income, 20,000 from ira_401k and 5,000 of emergency use give 65,000.
    r.gross_income[col] = income.total + figures.ira_401k + figures.emergency_pre_tax_used;
    r.net_income[col] = figures.net_income;
    // Negative in a year whose expense exceeds net income: 60,000 less 65,000 records -5,000.
    r.net_profit[col] = figures.net_income - figures.expense;
    r.taxes[col] = tax.total_tax;
    r.tax_bracket[col] = tax.federal_marginal_rate;
    r.expense_amt[col] = figures.expense;
    r.ira_401k[col] = figures.ira_401k;
    r.fund_expenses[col] = figures.fund_expenses;
    r.federal_ordinary_tax[col] = tax.federal_ordinary_tax;
    r.federal_qualified_dividend_tax[col] = tax.federal_qualified_dividend_tax;
    r.state_income_tax[col] = tax.state_income_tax;
    r.ss_taxable[col] = tax.taxable_social_security;
    r.ss_husband[col] = income.social_security.husband;
    r.ss_wife[col] = income.social_security.wife;
    r.bond_interest[col] = figures.investment.bond_interest;
    r.cash_interest[col] = figures.investment.cash_interest;
    r.qualified_dividends[col] = income.by_class.qualified_dividends;
    r.emergency_pre_tax_used[col] = figures.emergency_pre_tax_used;
    r.final_tax_delta[col] = figures.final_tax_delta;
    r.final_tax_delta_deducted[col] = figures.final_tax_delta_deducted;
    r.final_tax_delta_uncovered[col] = figures.final_tax_delta_uncovered;
    r.withdrawal_spending[col] = figures.withdrawal_spending;
    r.roth_conversions[col] = figures.roth_conversion;
    r.roth_conversion_tax[col] = figures.roth_conversion_tax;
    r.roth_conversion_tax_withheld[col] = figures.roth_conversion_tax_withheld;
    r.medicare_surcharge[col] = figures.medicare_surcharge;
    // Relies on both containers numbering the income classes alike, since class k is copied to
    // series k.
    for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
        r.breakdown_by_class[k][col] = income.by_class[k];
    }
    r.net_income_husband[col] = figures.net_income_husband;
    r.net_income_wife[col] = figures.net_income_wife;
}

void ResultCollector::deflate_path(std::size_t s, const std::vector<double>& discount) {
    std::span<double> row = results_.total_assets.row(s);
    for (std::size_t t = 0; t < row.size(); ++t) {
        row[t] /= discount[t];
    }
    // The yearly series belong to path 0, so any other path is done once its row is divided;
    // dividing them here for each path would deflate them repeatedly.
    if (s != 0) {
        return;
    }
    const auto divide = [&discount](std::vector<double>& series) {
        for (std::size_t y = 0; y < series.size(); ++y) {
            series[y] /= discount[y];
        }
    };
    for (const auto& entry : CoreResults::path0_series) {
        // Entries not marked as money keep their recorded values, as a price level has no bearing
        // on them.
        if (entry.money) {
            divide(results_.*entry.member);
        }
    }
    for (auto& series : results_.breakdown_by_class.series) {
        divide(series);
    }
}
