/*
 * Steps a household year by year along many market paths and returns the yearly total assets of
 * every path, with full detail for path 0. The entry function checks the configuration, prepares
 * market sampling, expense totals and allocation targets on it, sizes the results and fills a plan
 * that the paths read. Market paths are made strictly in path order, while the households are
 * stepped along them on one thread or on several. Each path writes its own row of the totals.
 * Failures are collected during the run, and the one with the lowest path number is raised at the
 * end.
 */
#include "sim/run_sim_core.h"

#include "sim/engines/expenseEngine.h"
#include "sim/engines/incomeEngine.h"
#include "sim/engines/monteCarloEngine.h"
#include "sim/engines/portfolioEngine.h"
#include "sim/engines/taxEngine.h"
#include "sim/engines/withdrawalEngine.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using monteCarloEngine::MarketPath;

// Slack for rounding: -1e-10 passes require_not_negative, while -1e-8 throws.
constexpr double kNegativeTolerance = -1e-9;

// Paths are handed to the threads in blocks; a run is split across threads only when it has
// enough paths to repay starting them.
constexpr std::size_t kPathsPerBlock = 256;
// Comes to 512 paths, so a run that is split has at least two full blocks to share out.
constexpr std::size_t kMinPathsForThreads = 2 * kPathsPerBlock;
// Counts the calling thread, which works as well; at most seven more are started.
constexpr unsigned kMaxThreads = 8;

// What a year step found when the household's qualified dividends exceed its income total.
struct QualifiedDividendsExceedIncome {
    // Both amounts travel with the error, so that the console line can be written later, after the
    // threads have ended, by FirstFailure.
    double qualified_dividends;
    double income_total;
};

// Paths are counted from 0 inside and from 1 in the message, so s = 0 is reported as path 1.
[[noreturn]] void fail_not_finite(int calendar_year, std::size_t s, std::size_t paths) {
    throw std::runtime_error("The simulation left the range of finite numbers in " +
                             std::to_string(calendar_year) + " on path " + std::to_string(s + 1) +
                             " of " + std::to_string(paths) +
                             ": the household's amounts or the market data are too large to "
                             "compute with");
}

void require_not_negative(double value, const char* message) {
    if (value < kNegativeTolerance) {
        throw std::runtime_error(message);
    }
}

// The starting state (column 0) and the year-end totals share one measure.
struct AssetTotals {
    // Contains real estate only if the run includes it, so it can be smaller than the sum of the
    // parts.
    double total_assets;
    double pre_tax_assets;
    double post_tax_assets;
    double cash;
    double bonds;
    double real_estate;
};

// The second person's buckets are all zero for a single person, so adding them is exact.
AssetTotals asset_totals(const PortfolioState& h, const PortfolioState& w,
                         bool include_realestate) {
    // Kept apart from the total so that the real estate series is filled either way. With 300 in
    // liquid buckets and 200 in property, the total is 500 when real estate is included and 300
    // when it is not, and real_estate is 200 both times.
    const double real_estate = h.re_post + w.re_post;
    double total = h.total_value() + w.total_value();
    if (include_realestate) {
        total += real_estate;
    }
    return {total,
            h.total_value_pre() + w.total_value_pre(),
            h.total_value_post() + w.total_value_post(),
            h.total_value_cash() + w.total_value_cash(),
            h.total_value_bonds() + w.total_value_bonds(),
            real_estate};
}

// Called for path 0 only, so a single thread at a time writes these series; y is the column, with
// 0 for the starting state.
void record_assets(CoreResults& results, std::size_t y, const AssetTotals& totals) {
    results.pre_tax_assets[y] = totals.pre_tax_assets;
    results.post_tax_assets[y] = totals.post_tax_assets;
    results.cash[y] = totals.cash;
    results.bonds[y] = totals.bonds;
    results.real_estate[y] = totals.real_estate;
}

// Gives every series its full length before any path runs. The stepping code then writes by index,
// and no vector is reallocated while other threads use the results.
void allocate_results(CoreResults& results, std::size_t paths, std::size_t columns) {
    results.total_assets = YearlyMatrix(paths, columns);
    results.year.assign(columns, 0.0);
    // The series are reached through the table of member pointers, so a new path 0 series has to
    // be entered there too; otherwise it is neither sized here nor deflated later.
    for (const auto& entry : CoreResults::path0_series) {
        (results.*entry.member).assign(columns, 0.0);
    }
    for (const auto member : YearAudit::series) {
        (results.audit.*member).assign(columns, 0.0);
    }
    for (auto& series : results.breakdown_by_class.series) {
        series.assign(columns, 0.0);
    }
    // A start or end year of -1 means there is none: no downturn was laid over the path, or the
    // run does not use historical windows.
    results.sequence_risk_active.assign(paths, false);
    results.sequence_risk_start_year.assign(paths, -1);
    results.sequence_risk_end_year.assign(paths, -1);
    results.historical_window_start_year.assign(paths, -1);
    results.historical_window_end_year.assign(paths, -1);
}

// Divides path 0's money series by its discount factors.
void deflate_path0(CoreResults& results, const std::vector<double>& discount) {
    // Needs a positive factor for every column of the series; simulate checks the factors before
    // it calls this.
    const auto divide = [&discount](std::vector<double>& series) {
        for (std::size_t y = 0; y < series.size(); ++y) {
            series[y] /= discount[y];
        }
    };
    for (const auto& entry : CoreResults::path0_series) {
        // Series that are not flagged as money keep their values. The audit series are not visited
        // at all, so they stay in the money of their own year even in a real-terms run.
        if (entry.money) {
            divide(results.*entry.member);
        }
    }
    for (auto& series : results.breakdown_by_class.series) {
        divide(series);
    }
}

// What every path of one call shares.
struct RunPlan {
    // The plan only refers to the caller's portfolios and expenses and owns neither, so it must
    // not outlive the call that built it.
    const Portfolio& husband_portfolio;
    const Portfolio* wife_portfolio;
    const DynamicExpenses& expenses;
    int years;
    // One more than years: column 0 is the starting state and column y the end of year y.
    std::size_t columns;
    // When this is true the wife pointer must be set, because the yearly steps read her age
    // without testing the pointer.
    bool couple;
    bool historical;
    bool real_terms;
    // True when historical windows are to run with their returns unaltered by the downturn.
    bool skip_overlay_for_history;
    bool pay_income_taxes;
    // Zero when fund expenses are switched off, so the yearly step can apply it without a test.
    double fund_rate;
    // Empty when every simulated year is paid for by the expense rules.
    std::optional<int> withdrawal_start_year;
    std::vector<double> discount; // real terms outside historical windows: (1 + rate)^t
};

// Draws path s's market returns, lays the downturn over them and records the path's facts.
// Paths come from the one random stream in path order, so only one thread makes them.
void make_market_path(const RunPlan& plan, const Simulation& sim_config, std::size_t s,
                      MarketPath& market, CoreResults& results) {
    const int n = plan.years;
    // Fills the caller's buffer in place, so one MarketPath can serve many paths in turn.
    monteCarloEngine::generate_market_path_into(market, sim_config, n, static_cast<int>(s));
    monteCarloEngine::SequenceRiskMetadata overlay;
    // The downturn's settings are copied but nothing is applied, so the path is recorded below
    // with the defaults for applied and for the two years.
    if (plan.skip_overlay_for_history) {
        overlay.enabled = sim_config.sequence_risk_enabled;
        overlay.timing = sim_config.sequence_risk_timing;
        overlay.depth = sim_config.sequence_risk_depth;
    } else {
        overlay = monteCarloEngine::apply_sequence_risk_overlay_in_place(
            market, sim_config, n, plan.withdrawal_start_year);
    }
    if (plan.historical) {
        // The window holds n years counting its first, hence the - 1: in consecutive data, 30
        // years starting in 1960 end in 1989.
        const int w0 = (*sim_config._hist_window_start_indices)[s];
        results.historical_window_start_year[s] = (*sim_config._hist_years)[w0];
        results.historical_window_end_year[s] = (*sim_config._hist_years)[w0 + n - 1];
    }
    results.sequence_risk_active[s] = overlay.applied;
    results.sequence_risk_start_year[s] = overlay.start_year.value_or(-1);
    results.sequence_risk_end_year[s] = overlay.end_year.value_or(-1);
}

// Steps the household through one path's years. The engines keep per-path caches on the
// configuration and write the Social Security start age on the persons, so every thread has a
// stepper of its own over its own configuration and persons.
class PathStepper {
public:
    // Binds references only. The configuration and persons belong to the caller and must be used
    // by no other stepper at the same time.
    PathStepper(const RunPlan& plan, Simulation& sim_config, Person& husband, Person* wife)
        : plan_(plan)
        , sim_(sim_config)
        , husband_(husband)
        , wife_(wife) {}

    void simulate(std::size_t s, const MarketPath& market, CoreResults& results);

private:
    void record_moves(YearAudit& audit, std::size_t col, double deposits, double draws,
                      const MarketPath& market, int y) const;
    void record_year(CoreResults& results, std::size_t col, const IncomeRecord& income,
                     const portfolioEngine::InvestmentIncome& investment,
                     const taxEngine::TaxSplit& tax, double ira_401k, double expense,
                     double emergency, double fund_expenses, bool expense_mode);

    const RunPlan& plan_;
    Simulation& sim_;
    Person& husband_;
    Person* wife_;
    // Balances of the path being stepped; they carry over from year to year and are set anew at
    // the start of each path.
    PortfolioState h_{0, 0, 0, 0, 0, 0, 0};
    PortfolioState w_{0, 0, 0, 0, 0, 0, 0};
    // The three tax figures belong to the current year. They are members so that record_year can
    // read them, and they stay at 0 in a withdrawal-mode year.
    double tax_delta_ = 0.0;
    double delta_deducted_ = 0.0;
    double delta_uncovered_ = 0.0;
};

// The order within a year matters, because each step works on the balances the one before it left:
// required distributions, income, contributions or withdrawal, tax and net cash, market returns,
// rebalancing, and then the year-end totals. Calculation runs in the money of each year; real
// terms are applied once at the end. A path that leaves the finite range, or whose dividends
// exceed its income, ends with an exception.
void PathStepper::simulate(std::size_t s, const MarketPath& market, CoreResults& results) {
    const int n = plan_.years;
    const bool couple = plan_.couple;
    // Only path 0 writes the detailed series, so these writes come from a single thread even in a
    // split run.
    const bool record_detail = s == 0;

    h_ = portfolioEngine::create_sim_portfolio(plan_.husband_portfolio, sim_);
    // A single person gets empty buckets rather than none, so the sums over both persons need no
    // special case and nothing is left from the path before.
    w_ = couple && plan_.wife_portfolio != nullptr
             ? portfolioEngine::create_sim_portfolio(*plan_.wife_portfolio, sim_)
             : portfolioEngine::create_empty_sim_portfolio(sim_);
    // Set before the engines are initialized, since they are given this configuration and should
    // find the right window on it.
    sim_._active_historical_sim_index =
        plan_.historical ? std::optional<int>(static_cast<int>(s)) : std::nullopt;
    // The engines cache per-path values on the configuration and persons. Without a fresh start
    // here, this path would run on what the previous path left behind.
    taxEngine::initialize_tax_engine_for_simulation(sim_);
    incomeEngine::initialize_income_engine_for_simulation(husband_, wife_, sim_);
    expenseEngine::initialize_expense_engine_for_simulation(sim_);
    // The withdrawal base belongs to one path; cleared so that the next path does not reuse it.
    sim_._ret_withdraw_base_dollars.reset();

    const AssetTotals start = asset_totals(h_, w_, sim_.include_realestate);
    results.total_assets(s, 0) = start.total_assets;
    if (record_detail) {
        results.year[0] = sim_.start_year;
        record_assets(results, 0, start);
        results.audit.liquid_end[0] = h_.total_value() + w_.total_value();
    }

    for (int y = 1; y <= n; ++y) {
        const auto col = static_cast<std::size_t>(y);
        if (record_detail) {
            // Equals liquid_end of the column before, since nothing moves between two years.
            results.audit.liquid_start[col] = h_.total_value() + w_.total_value();
        }
        // What the engines report moving into and out of the liquid buckets this year.
        double deposits = 0.0;
        double draws = 0.0;
        // Prepared once for the year and used by each tax calculation in it, including the second
        // one after an emergency draw.
        const TaxYearCache& year_cache = taxEngine::prepare_tax_year_cache(y, sim_);
        // Ages are those reached during the year: a person aged 60 at the start is 61 in year 1. A
        // single household passes 0 for the missing person.
        const int age_h = husband_.age + y;
        const int age_w = couple ? wife_->age + y : 0;
        const bool expense_mode =
            withdrawalEngine::use_expenses_this_year(sim_, husband_, wife_, y);

        // Required minimum distributions: taken now in an expense-mode year, by the withdrawal
        // itself in a withdrawal-mode year.
        const double rmd_h = withdrawalEngine::calculate_rmds(h_, husband_, age_h, sim_);
        const double rmd_w =
            couple ? withdrawalEngine::calculate_rmds(w_, *wife_, age_w, sim_) : 0.0;
        // The distribution amounts go into the income calculation below in both modes; only the
        // removal from the buckets differs.
        if (expense_mode) {
            draws += withdrawalEngine::withdraw_rmds(h_, rmd_h);
            if (couple) {
                draws += withdrawalEngine::withdraw_rmds(w_, rmd_w);
            }
        }

        IncomeRecord income = incomeEngine::calculate_income_breakdown(
            husband_, wife_, age_h, age_w, rmd_h, rmd_w, y, sim_);

        // Interest and dividends of the after-tax holdings as the previous year left them; they
        // come on top of the buckets' own return.
        const portfolioEngine::InvestmentIncome investment =
            portfolioEngine::estimate_household_post_tax_income_components(h_, w_, sim_);
        // The same interest and dividends are added to the classes, to the persons and to the
        // total, so that these three views of the income keep agreeing.
        income.by_class.bond_interest += investment.bond_interest;
        income.by_class.cash_interest += investment.cash_interest;
        income.by_class.qualified_dividends += investment.qualified_dividends;
        income.by_person.husband += investment.husband_total;
        if (couple) {
            income.by_person.wife += investment.wife_total;
        }
        income.total += investment.household_total;

        double ira_401k = 0.0;
        double expense = 0.0;
        double pre_tax_withdrawal = 0.0;
        if (expense_mode) {
            // Both shares go into the pre-tax buckets, but only the employee's share is applied to
            // the income: shares of 10000 and 4000 put 14000 into the portfolio while the income
            // step sees 10000.
            const auto [employee_h, employer_h] =
                incomeEngine::calculate_pre_tax_401k_contributions(husband_, age_h, y, sim_);
            incomeEngine::apply_employee_401k_to_income(income, employee_h, "husband");
            portfolioEngine::apply_pre_tax_contribution(h_, employee_h + employer_h);
            ira_401k = employee_h + employer_h;
            if (couple) {
                const auto [employee_w, employer_w] =
                    incomeEngine::calculate_pre_tax_401k_contributions(*wife_, age_w, y, sim_);
                incomeEngine::apply_employee_401k_to_income(income, employee_w, "wife");
                portfolioEngine::apply_pre_tax_contribution(w_, employee_w + employer_w);
                ira_401k += employee_w + employer_w;
            }
            deposits += ira_401k;
            expense = expenseEngine::calculate_expenses(plan_.expenses, y, sim_);
        } else {
            // The withdrawal is recorded as an income class but is not added to income.total. Its
            // pre-tax part reaches the tax through the ordinary income below.
            const withdrawalEngine::WithdrawalResult withdrawal =
                withdrawalEngine::calculate_retirement_withdrawal(h_, w_, husband_, wife_, y, sim_);
            pre_tax_withdrawal = withdrawal.pre_tax;
            income.by_class.withdrawal = withdrawal.total;
            draws += withdrawal.total;
        }

        // Amounts too large for a double reach the income first; the tax engine would take
        // their NaN for a negative income.
        if (!std::isfinite(income.total + expense)) {
            fail_not_finite(sim_.start_year + y, s, results.paths());
        }
        // The total may have been lowered by the 401k contributions. Dividends of 500 against a
        // total of 400 would make the ordinary income below start from -100, so the path stops
        // here.
        if (investment.qualified_dividends > income.total) {
            throw QualifiedDividendsExceedIncome{investment.qualified_dividends, income.total};
        }

        const double qd = income.by_class.qualified_dividends;
        // Dividends are taxed apart from the rest, so they are taken out first: a total of 80000
        // with 5000 of dividends and a pre-tax withdrawal of 20000 gives 95000 of ordinary income.
        const double ordinary = income.total - qd + pre_tax_withdrawal;
        taxEngine::TaxSplit tax;
        double emergency = 0.0;
        tax_delta_ = 0.0;
        delta_deducted_ = 0.0;
        delta_uncovered_ = 0.0;
        if (expense_mode) {
            // One correction pass: the net cash pays the baseline tax; the extra tax that an
            // emergency pre-tax draw causes is paid from after-tax holdings afterwards.
            const taxEngine::TaxSplit baseline =
                taxEngine::calculate_total_income_tax_split(ordinary, qd, year_cache, sim_);
            // May be negative: 90000 of income less 15000 of tax and 100000 of expenses leaves
            // -25000, which has to come out of the portfolio. With income taxes switched off the
            // tax is still calculated and recorded, but it is not paid from this cash.
            const double net_cash = plan_.pay_income_taxes
                                        ? income.total - baseline.total_tax - expense
                                        : income.total - expense;
            const portfolioEngine::CashFlowResult flow =
                couple ? portfolioEngine::apply_net_income_couple(h_, w_, net_cash)
                       : portfolioEngine::apply_net_income_single(h_, net_cash);
            // The part of the shortfall taken from pre-tax buckets. It is taxable, so it changes
            // the tax just calculated.
            emergency = flow.pre_tax_used;
            // Only a surplus counts as a deposit; a shortfall shows up in the draws instead,
            // through what the cash flow reports as used.
            deposits += std::max(net_cash, 0.0);
            draws += flow.post_tax_used + flow.pre_tax_used;
            // The draw is added to the ordinary income and the tax is worked out again. Without a
            // draw the baseline stands.
            tax = emergency > 0.0 ? taxEngine::calculate_total_income_tax_split(
                                        ordinary + emergency, qd, year_cache, sim_)
                                  : baseline;
            // With a baseline tax of 10000 and 14400 after the draw, 4400 is still owed. If the
            // after-tax holdings yield only 3000, that is the deducted part and 1400 stays
            // uncovered; the rest is recorded and not charged elsewhere.
            tax_delta_ = std::max(0.0, tax.total_tax - baseline.total_tax);
            if (plan_.pay_income_taxes && tax_delta_ > 0.0) {
                delta_deducted_ = portfolioEngine::deduct_post_tax_amount(h_, w_, tax_delta_, sim_);
                delta_uncovered_ = std::max(0.0, tax_delta_ - delta_deducted_);
                draws += delta_deducted_;
            }
            require_not_negative(tax_delta_, "final_tax_delta should never be negative");
            require_not_negative(delta_deducted_,
                                 "final_tax_delta_deducted should never be negative");
            require_not_negative(delta_uncovered_,
                                 "final_tax_delta_uncovered should never be negative");
        } else {
            // No cash flow or correction follows in a withdrawal-mode year: the withdrawal has
            // already left the buckets, and this tax goes into the recorded figures.
            tax = taxEngine::calculate_total_income_tax_split(ordinary, qd, year_cache, sim_);
        }

        // Indexed by the year itself, so entry 0 of the market series is not read here.
        const double eq = market.eq[y];
        const double bd = market.bd[y];
        const double cs = market.cs[y];
        const double re = market.re[y];
        // Has to come before the returns are applied, because it stores the balances on which this
        // year's returns act.
        if (record_detail) {
            record_moves(results.audit, col, deposits, draws, market, y);
        }
        double fund_expenses =
            portfolioEngine::apply_returns_and_fund_expenses(h_, eq, bd, cs, re, plan_.fund_rate);
        if (couple) {
            fund_expenses += portfolioEngine::apply_returns_and_fund_expenses(w_, eq, bd, cs, re,
                                                                              plan_.fund_rate);
        }
        // Done after the returns and before the totals, so the recorded year-end mix is the
        // rebalanced one with which the next year begins.
        if (sim_.rebalance_every_year) {
            portfolioEngine::rebalance(h_, sim_);
            if (couple) {
                portfolioEngine::rebalance(w_, sim_);
            }
        }

        const AssetTotals end = asset_totals(h_, w_, sim_.include_realestate);
        // One sum carries an infinity or NaN of any of its terms.
        if (!std::isfinite(end.total_assets + end.real_estate + income.total + tax.total_tax +
                           expense)) {
            fail_not_finite(sim_.start_year + y, s, results.paths());
        }
        // Every path stores this one figure per year; everything below is kept for path 0 alone.
        results.total_assets(s, col) = end.total_assets;
        if (record_detail) {
            results.audit.fund_expenses[col] = fund_expenses;
            results.audit.liquid_end[col] = h_.total_value() + w_.total_value();
            record_assets(results, col, end);
            results.year[col] = sim_.start_year + y;
            record_year(results, col, income, investment, tax, ira_401k, expense, emergency,
                        fund_expenses, expense_mode);
        }
    }

    if (plan_.real_terms) {
        // Deflating has to wait until the last year is done, since each year's balances feed the
        // next. A historical path uses the inflation of its own window, and the other paths share
        // the factors in the plan.
        const std::vector<double> window_discount =
            plan_.historical ? monteCarloEngine::build_historical_inflation_factor_path(
                                   sim_, n, static_cast<int>(s))
                             : std::vector<double>{};
        const std::vector<double>& discount = plan_.historical ? window_discount : plan_.discount;
        // All factors are tested before the first division, so a bad one cannot leave the row half
        // deflated.
        for (std::size_t t = 0; t < plan_.columns; ++t) {
            if (!std::isfinite(discount[t]) || discount[t] <= 0.0) {
                fail_not_finite(sim_.start_year + static_cast<int>(t), s, results.paths());
            }
        }
        std::span<double> row = results.total_assets.row(s);
        for (std::size_t t = 0; t < plan_.columns; ++t) {
            // At 3 % inflation the factor for year 10 is about 1.3439, so 134392 at that time is
            // shown as about 100000 in the money of the start.
            row[t] /= discount[t];
        }
        if (record_detail) {
            deflate_path0(results, discount);
        }
    }
}

// Stores the balances by asset class, summed over both persons and over pre-tax and after-tax
// buckets, next to the returns about to act on them. Deposits and draws are the year's complete
// sums by then.
void PathStepper::record_moves(YearAudit& audit, std::size_t col, double deposits, double draws,
                               const MarketPath& market, int y) const {
    audit.deposits[col] = deposits;
    audit.draws[col] = draws;
    audit.equities_before_returns[col] = h_.eq_pre + h_.eq_post + w_.eq_pre + w_.eq_post;
    audit.bonds_before_returns[col] = h_.total_value_bonds() + w_.total_value_bonds();
    audit.cash_before_returns[col] = h_.total_value_cash() + w_.total_value_cash();
    audit.eq_return[col] = market.eq[y];
    audit.bd_return[col] = market.bd[y];
    audit.cs_return[col] = market.cs[y];
    audit.re_return[col] = market.re[y];
}

// Derives the reported figures from the year's parts. It reads the tax members and the year-end
// balances, so it must run after the correction pass, the returns and the rebalancing.
void PathStepper::record_year(CoreResults& results, std::size_t col, const IncomeRecord& income,
                              const portfolioEngine::InvestmentIncome& investment,
                              const taxEngine::TaxSplit& tax, double ira_401k, double expense,
                              double emergency, double fund_expenses, bool expense_mode) {
    const double net_income = plan_.pay_income_taxes ? income.total - tax.total_tax : income.total;
    // Both 401k shares and the emergency draw come on top of the income total: 80000 + 14000 + 0
    // gives 94000. Net income above starts from the total alone, so the difference between gross
    // and net is more than the tax.
    results.gross_income[col] = income.total + ira_401k + emergency;
    results.net_income[col] = net_income;
    // Negative when the expenses exceed what is left after tax. An emergency draw does not lift
    // this figure, as it is not part of income.total.
    results.net_profit[col] = net_income - expense;
    results.taxes[col] = tax.total_tax;
    results.tax_bracket[col] = tax.federal_marginal_rate;
    results.expense_amt[col] = expense;
    results.ira_401k[col] = ira_401k;
    results.fund_expenses[col] = fund_expenses;
    results.federal_ordinary_tax[col] = tax.federal_ordinary_tax;
    results.federal_qualified_dividend_tax[col] = tax.federal_qualified_dividend_tax;
    results.state_income_tax[col] = tax.state_income_tax;
    results.bond_interest[col] = investment.bond_interest;
    results.cash_interest[col] = investment.cash_interest;
    results.qualified_dividends[col] = income.by_class.qualified_dividends;
    results.emergency_pre_tax_used[col] = emergency;
    results.final_tax_delta[col] = tax_delta_;
    results.final_tax_delta_deducted[col] = delta_deducted_;
    results.final_tax_delta_uncovered[col] = delta_uncovered_;
    // Both sides are indexed by class number, so they must keep the same order of classes.
    for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
        results.breakdown_by_class[k][col] = income.by_class[k];
    }

    // A single person owns the whole net income; the second series is set to zero and the split
    // below is skipped.
    if (!plan_.couple) {
        results.net_income_husband[col] = net_income;
        results.net_income_wife[col] = 0.0;
        return;
    }
    // An emergency draw counts as each person's income in proportion to that person's pre-tax
    // holdings at the end of the year.
    double income_h = income.by_person.husband;
    double income_w = income.by_person.wife;
    if (expense_mode && emergency > 0.0) {
        const double pre_h = h_.total_value_pre();
        const double pre_w = w_.total_value_pre();
        const double pre_sum = pre_h + pre_w;
        if (pre_sum > 0.0) {
            // A draw of 9000 with 200000 and 100000 left in the pre-tax buckets counts as 6000 and
            // 3000.
            income_h += emergency * (pre_h / pre_sum);
            income_w += emergency * (pre_w / pre_sum);
        } else {
            // When the pre-tax buckets are empty at year end there is no proportion to use, and
            // dividing by their sum would fail, so each person gets half.
            income_h += emergency * 0.5;
            income_w += emergency * 0.5;
        }
    }
    // The tax was calculated for the household as one; here it is shared out by the two incomes,
    // including the emergency shares just added.
    const auto [tax_h, tax_w] =
        taxEngine::allocate_tax_proportionally_couple(tax.total_tax, income_h, income_w);
    results.net_income_husband[col] = income_h - tax_h;
    results.net_income_wife[col] = income_w - tax_w;
}

// The error of the first path that failed, in path order, whichever thread found it.
class FirstFailure {
public:
    // The lowest failed path so far, or the largest size_t while there is none. Relaxed order is
    // enough, since the number only tells threads which paths to skip and carries no other data
    // with it.
    std::size_t limit() const { return limit_.load(std::memory_order_relaxed); }

    // Keeps the error with the lowest path number: after failures on paths 700 and then 300 it
    // holds 300, and a later one on 500 is ignored. This makes the reported error independent of
    // thread timing.
    void record(std::size_t s, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        if (s < limit_.load(std::memory_order_relaxed)) {
            limit_.store(s, std::memory_order_relaxed);
            error_ = std::move(error);
        }
    }

    // Writes the console line of a dividend failure, then raises the error.
    void rethrow_if_any() const {
        // Reads error_ without the lock, so it may be called only after the worker threads have
        // been joined.
        if (!error_) {
            return;
        }
        try {
            // Rethrown inside the try so that the dividend failure can be told apart and turned
            // into a runtime_error with its console line. Any other exception passes through
            // unchanged.
            std::rethrow_exception(error_);
        } catch (const QualifiedDividendsExceedIncome& failure) {
            std::cout << "qualified_dividends: "
                      << textFormat::shortest_decimal(failure.qualified_dividends)
                      << " income-total: " << textFormat::shortest_decimal(failure.income_total)
                      << std::endl;
            throw std::runtime_error("Qualified dividends exceed total income");
        }
    }

private:
    std::mutex mutex_;
    // Starting at the largest value makes "s before the limit" true for every path until something
    // fails.
    std::atomic<std::size_t> limit_{std::numeric_limits<std::size_t>::max()};
    std::exception_ptr error_;
};

// Stepping stops at the first failure, which is also the lowest in path order. An exception from
// making a market path is outside the try and goes straight to the caller; no earlier path can
// have failed by then.
void simulate_paths_in_order(const RunPlan& plan, Simulation& sim_config, Person& husband,
                             Person* wife, CoreResults& results, FirstFailure& failure) {
    PathStepper stepper(plan, sim_config, husband, wife);
    MarketPath market;
    for (std::size_t s = 0; s < results.paths(); ++s) {
        make_market_path(plan, sim_config, s, market, results);
        try {
            stepper.simulate(s, market, results);
        } catch (...) {
            failure.record(s, std::current_exception());
            return;
        }
    }
}

// Market paths come from the one random stream in path order, so blocks of paths are made one at
// a time and in order; the households of blocks already made are stepped by every thread at once.
// Each thread makes the next block when the backlog of made blocks runs low, and otherwise steps
// one. A block's slot is reused once its paths are done, which bounds memory.
class ParallelPaths {
public:
    // Sets up the blocks, slots and steppers without starting a thread. The block count rounds up:
    // 600 paths give (600 + 255) / 256 = 3 blocks. Eight threads get 2 * 8 + 2 = 18 slots, so at
    // most 18 * 256 = 4608 market paths are held at once, however long the run is.
    ParallelPaths(const RunPlan& plan, Simulation& sim_config, Person& husband, Person* wife,
                  CoreResults& results, FirstFailure& failure, unsigned threads)
        : plan_(plan)
        , maker_sim_(sim_config)
        , results_(results)
        , failure_(failure)
        , threads_(threads)
        , blocks_((results.paths() + kPathsPerBlock - 1) / kPathsPerBlock)
        , slots_(2 * static_cast<std::size_t>(threads) + 2)
        , done_(blocks_, 0) {
        for (auto& slot : slots_) {
            slot.resize(kPathsPerBlock);
        }
        // The calling thread steps over the caller's configuration and persons; every other
        // thread over copies of them as they are before any path has been simulated.
        steppers_.push_back(std::make_unique<Stepper>(plan, sim_config, husband, wife));
        for (unsigned t = 1; t < threads; ++t) {
            steppers_.push_back(std::make_unique<Stepper>(plan, sim_config, husband, wife, true));
        }
    }

    // The calling thread works alongside the others, using stepper 0. All threads are joined
    // before this returns, which keeps the references to the plan, the results and this object
    // valid for as long as they are used.
    void run() {
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < steppers_.size(); ++t) {
            threads.emplace_back([this, t] { work(steppers_[t]->stepper); });
        }
        work(steppers_[0]->stepper);
        for (auto& thread : threads) {
            thread.join();
        }
    }

private:
    // A stepper with, for the worker threads, its own copies of the configuration and persons.
    struct Stepper {
        Stepper(const RunPlan& plan, Simulation& sim_config, Person& husband, Person* wife)
            : stepper(plan, sim_config, husband, wife) {}
        // The unnamed bool only selects this constructor over the one above, which uses the
        // caller's objects directly.
        Stepper(const RunPlan& plan, const Simulation& sim_config, const Person& husband,
                const Person* wife, bool /*copies*/)
            : sim(std::make_unique<Simulation>(sim_config))
            , husband_copy(std::make_unique<Person>(husband))
            , wife_copy(wife ? std::make_unique<Person>(*wife) : nullptr)
            , stepper(plan, *sim, *husband_copy, wife_copy.get()) {}
        // These stand before stepper because members are built in order of declaration and stepper
        // binds references to the copies. They stay null in the calling thread's entry.
        std::unique_ptr<Simulation> sim;
        std::unique_ptr<Person> husband_copy;
        std::unique_ptr<Person> wife_copy;
        PathStepper stepper;
    };

    std::size_t first_path(std::size_t block) const { return block * kPathsPerBlock; }
    // The last block may be short: of 600 paths, block 2 covers 512 to 599.
    std::size_t end_path(std::size_t block) const {
        return std::min(results_.paths(), first_path(block) + kPathsPerBlock);
    }
    bool failed() const { return failure_.limit() != std::numeric_limits<std::size_t>::max(); }
    // A block reuses the slot of the block that lies slots_.size() before it, so it has to wait
    // until that one is done: with 6 slots, block 6 waits for block 0. It reads done_, so the
    // caller must hold the mutex.
    bool slot_free(std::size_t block) const {
        return block < slots_.size() || done_[block - slots_.size()] != 0;
    }

    // The loop run by every thread. The lock is held while a thread chooses its work and updates
    // the counters, and is released while it makes or steps a block, so the long work runs side by
    // side.
    void work(PathStepper& stepper) {
        std::unique_lock lock(mutex_);
        for (;;) {
            // While a block is being made a thread does not leave yet, since a failure in making
            // it can leave earlier paths of that same block to be stepped.
            if (failed() && !making_) {
                // Paths before the failure still run, so that the first failure in path order
                // is the one reported; no new block is made.
                if (next_to_step_ >= made_) {
                    // Wakes the threads that are waiting, so that they find the failure and leave
                    // as well.
                    changed_.notify_all();
                    return;
                }
            }
            const bool can_make =
                !making_ && !failed() && next_to_make_ < blocks_ && slot_free(next_to_make_);
            // With four threads, three waiting blocks count as low and a fourth is made, while
            // four are enough and the thread steps one instead. The subtraction cannot wrap,
            // because next_to_step_ does not pass made_.
            const bool backlog_low = made_ - next_to_step_ < threads_;
            if (can_make && (backlog_low || next_to_step_ >= made_)) {
                // The number is claimed and making_ set under the lock. One maker at a time is
                // what keeps the draws from the random stream in path order.
                const std::size_t b = next_to_make_++;
                making_ = true;
                lock.unlock();
                make_block(b);
                lock.lock();
                making_ = false;
                // Published only after the block is filled and the lock is held again, so a thread
                // that sees the new count also sees the finished paths.
                made_ = b + 1;
                changed_.notify_all();
            } else if (next_to_step_ < made_) {
                // Claimed under the lock, so each block is stepped by one thread.
                const std::size_t b = next_to_step_++;
                lock.unlock();
                step_block(stepper, b);
                lock.lock();
                // Frees the slot; a thread that could not make the next block for want of one is
                // woken by the notification.
                done_[b] = 1;
                changed_.notify_all();
            } else if (next_to_step_ >= blocks_) {
                // Every block has been handed out, so nothing is left to claim. Blocks still being
                // stepped are finished by the threads that hold them, and run waits for those.
                return;
            } else {
                // Returns with the lock held, and the loop tests everything again, so a wake-up
                // without new work does no harm.
                changed_.wait(lock);
            }
        }
    }

    // Runs without the lock; only the thread that set making_ gets here. After a failure the rest
    // of the slot may hold paths of an older block, and step_block's limit test keeps those from
    // being stepped.
    void make_block(std::size_t b) {
        std::vector<MarketPath>& slot = slots_[b % slots_.size()];
        for (std::size_t s = first_path(b); s < end_path(b); ++s) {
            try {
                make_market_path(plan_, maker_sim_, s, slot[s - first_path(b)], results_);
            } catch (...) {
                failure_.record(s, std::current_exception());
                return;
            }
        }
    }

    void step_block(PathStepper& stepper, std::size_t b) {
        const std::vector<MarketPath>& slot = slots_[b % slots_.size()];
        // The limit is read again for each path: one at or after a known failure is skipped, while
        // one before it still runs, because it could fail too and would then be the error to
        // report.
        for (std::size_t s = first_path(b); s < end_path(b) && s < failure_.limit(); ++s) {
            try {
                stepper.simulate(s, slot[s - first_path(b)], results_);
            } catch (...) {
                failure_.record(s, std::current_exception());
                // The remaining paths of the block come later than this one, so they could not
                // change which error is reported.
                return;
            }
        }
    }

    const RunPlan& plan_;
    // A copy of its own, because the calling thread's stepper changes the caller's configuration
    // while other threads make paths.
    const Simulation maker_sim_; // the prepared market caches, read while paths are made
    CoreResults& results_;
    FirstFailure& failure_;
    const std::size_t threads_;
    // Declared before slots_ and done_: members are initialized in this order, and done_ takes its
    // length from this count.
    const std::size_t blocks_;
    std::vector<std::vector<MarketPath>> slots_;
    // One flag per block, read and written under the mutex; it decides when a slot may be filled
    // again.
    std::vector<char> done_;
    std::vector<std::unique_ptr<Stepper>> steppers_;

    // Guards done_ and the counters below. The condition variable signals every change to them
    // that could give a waiting thread work or let it leave.
    std::mutex mutex_;
    std::condition_variable changed_;
    // The counters only grow, and next_to_step_ <= made_ <= next_to_make_ <= blocks_ holds
    // whenever the lock is free.
    std::size_t made_ = 0;
    std::size_t next_to_make_ = 0;
    std::size_t next_to_step_ = 0;
    bool making_ = false;
};

// The horizon bounds the memory of a run, every calendar year of it must be countable, and the
// rates must leave amounts something to mean.
void require_runnable(const Simulation& sim_config) {
    const int n = sim_config.years_to_simulate;
    // Zero years is allowed and gives only the starting column. This test comes first because the
    // next one relies on n not being negative.
    if (n < 0 || n > MAX_YEARS_TO_SIMULATE) {
        throw std::invalid_argument("years_to_simulate must be from 0 to " +
                                    std::to_string(MAX_YEARS_TO_SIMULATE) + ", got " +
                                    std::to_string(n));
    }
    // Written as a subtraction so that the check itself cannot overflow, which start_year + n
    // could.
    if (sim_config.start_year > std::numeric_limits<int>::max() - n) {
        throw std::invalid_argument("start_year " + std::to_string(sim_config.start_year) +
                                    " leaves no room for " + std::to_string(n) +
                                    " simulated years");
    }
    // A price level that falls by 100 % or more cannot inflate or deflate any amount.
    if (!(sim_config.inflation_rate > -1.0)) {
        // The condition is written as a negated comparison so that a NaN rate ends up here too,
        // since every comparison with NaN is false. The fund expense test below works the same
        // way, but only when fund expenses are in use.
        throw std::invalid_argument("inflation_rate must be above -1 (-100 %), got " +
                                    textFormat::shortest_decimal(sim_config.inflation_rate));
    }
    // Fund expenses are a share of the balance: more than all of it would turn the buckets
    // negative, and the after-tax ones would then be set to zero, losing money unseen.
    if (sim_config.use_fund_expenses &&
        !(sim_config.fund_expense >= 0.0 && sim_config.fund_expense <= 1.0)) {
        throw std::invalid_argument("fund_expense must be from 0 to 1 (0 % to 100 %), got " +
                                    textFormat::shortest_decimal(sim_config.fund_expense));
    }
}

unsigned threads_for(std::size_t paths) {
    // hardware_concurrency may return 0 when the number is unknown; the test below then falls back
    // to one thread.
    const unsigned available = std::min(std::thread::hardware_concurrency(), kMaxThreads);
    // 511 paths run on one thread; from 512 on, the run uses as many as the machine offers, up to
    // the limit.
    return paths >= kMinPathsForThreads && available > 1 ? available : 1;
}

} // namespace

// Asks the same question as the yearly step, so the downturn's timing and the stepping agree on
// the mode of each year. The result counts from 1; it is empty if no year within the horizon
// leaves expense mode, which includes a horizon of zero years.
std::optional<int> _find_first_withdrawal_year(const Simulation& sim_config, const Person& husband,
                                               const Person* wife, int years_to_simulate) {
    for (int y = 1; y <= years_to_simulate; ++y) {
        if (!withdrawalEngine::use_expenses_this_year(sim_config, husband, wife, y)) {
            return y;
        }
    }
    return std::nullopt;
}

// Prepares and changes the caller's configuration and persons as it goes, so both hold run-time
// values afterwards. All preparation has to be finished before the threads start, because their
// copies are taken from this configuration. If any path fails, the error is raised and no results
// are returned.
CoreResults simulate_yearly_portfolios(const Portfolio& husband_portfolio,
                                       const Portfolio* wife_portfolio, Person& husband,
                                       Person* wife, const DynamicExpenses& expenses,
                                       Simulation& sim_config, int num_sims) {
    const int n = sim_config.years_to_simulate;
    // Must come before anything that counts with n, which sizes the columns and bounds the loops.
    require_runnable(sim_config);
    const bool historical = is_historical_window_run(sim_config);
    const std::optional<int> withdrawal_start_year =
        _find_first_withdrawal_year(sim_config, husband, wife, n);

    // Has to run before the window count is read below; the sampling data it leaves on the
    // configuration is what the paths are made from.
    monteCarloEngine::prepare_market_path_sampling(sim_config);

    int paths = num_sims;
    if (historical) {
        // In historical mode every window is one path, so the requested number of simulations is
        // not used.
        paths = sim_config._hist_num_windows;
        if (paths <= 0) {
            throw std::runtime_error("Historical rolling-window mode prepared zero windows. "
                                     "Check the historical data file and years_to_simulate.");
        }
    }
    // Guards against sizes no run can have.
    if (paths < 1) {
        throw std::invalid_argument("The number of simulations must be at least 1, got " +
                                    std::to_string(paths));
    }

    expenseEngine::initialize_expense_engine_for_simulation(sim_config);
    // The totals are prepared once, after the engine has been initialized, and then serve every
    // path.
    expenseEngine::prepare_expense_base_totals(expenses, sim_config);
    // Targets come from the portfolios as they are before the first year, over both persons
    // together, so they have to be fixed before any path changes the mix.
    if (sim_config.sim_rebalance == "maintain-current-allocation") {
        portfolioEngine::compute_household_allocation_targets(husband_portfolio, wife_portfolio,
                                                              sim_config);
    }

    const auto columns = static_cast<std::size_t>(n) + 1;
    CoreResults results;
    allocate_results(results, static_cast<std::size_t>(paths), columns);

    // Negative yields are raised to 0 in separate working fields, so the configured values stay as
    // entered and no holding earns negative interest or dividends.
    sim_config._post_tax_equity_dividend_yield =
        std::max(0.0, sim_config.post_tax_equity_dividend_yield);
    sim_config._post_tax_bond_interest_yield =
        std::max(0.0, sim_config.post_tax_bond_interest_yield);
    sim_config._post_tax_cash_interest_yield =
        std::max(0.0, sim_config.post_tax_cash_interest_yield);

    // Filled by position, so these values must stay in the order of the members of RunPlan;
    // several neighbours are bools, and a swap would compile without complaint. The discount
    // factors start at 1.0, which changes nothing if they are applied.
    RunPlan plan{husband_portfolio,
                 wife_portfolio,
                 expenses,
                 n,
                 columns,
                 sim_config.second_person_enabled,
                 historical,
                 sim_config.plot_mode == "real",
                 historical && sim_config.disable_sequence_risk_for_historical,
                 sim_config.calculate_income_taxes,
                 sim_config.use_fund_expenses ? sim_config.fund_expense : 0.0,
                 withdrawal_start_year,
                 std::vector<double>(columns, 1.0)};
    // At 3 % the factors are 1, 1.03, 1.0609 and so on. Historical paths build their own from the
    // inflation of their window, so the plan's factors stay at 1.0 for them.
    if (plan.real_terms && !historical) {
        for (std::size_t t = 0; t < columns; ++t) {
            plan.discount[t] = std::pow(1.0 + sim_config.inflation_rate, static_cast<double>(t));
        }
    }

    FirstFailure failure;
    const unsigned threads = threads_for(results.paths());
    if (threads > 1) {
        // The object is a temporary that lives until run has returned, by which time its threads
        // are joined and the plan and results are no longer shared.
        ParallelPaths(plan, sim_config, husband, wife, results, failure, threads).run();
    } else {
        simulate_paths_in_order(plan, sim_config, husband, wife, results, failure);
    }
    // Reached only when all threads have ended, as reading the stored error requires.
    failure.rethrow_if_any();
    return results;
}
