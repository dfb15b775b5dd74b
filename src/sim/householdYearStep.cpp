#include "sim/householdYearStep.h"

#include "sim/engines/expenseEngine.h"
#include "sim/engines/incomeEngine.h"
#include "sim/engines/portfolioEngine.h"
#include "sim/engines/taxEngine.h"
#include "sim/engines/withdrawalEngine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using monteCarloEngine::MarketPath;

constexpr double kNegativeTolerance = -1e-9;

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

} // namespace

void HouseholdYearStep::simulate(std::size_t s, const MarketPath& market,
                                 ResultCollector& collector) {
    const int n = plan_.years;
    const bool couple = plan_.couple;
    const bool record_detail = s == 0;
    const bool record_totals = collector.records_path_totals();
    const std::size_t run_path = plan_.first_path + s;
    if (record_totals) {
        taxes_.assign(plan_.columns, 0.0);
        draws_.assign(plan_.columns, 0.0);
    }

    h_ = portfolioEngine::create_sim_portfolio(plan_.husband_portfolio, sim_, run_);
    w_ = couple && plan_.wife_portfolio != nullptr
             ? portfolioEngine::create_sim_portfolio(*plan_.wife_portfolio, sim_, run_)
             : portfolioEngine::create_empty_sim_portfolio(sim_);
    path_._active_historical_sim_index =
        plan_.historical ? std::optional<int>(static_cast<int>(run_path)) : std::nullopt;
    // A historical window inflates with its own years; the other paths of a run with the one
    // rate, so the factor lists of this step's first path serve them all.
    if (!constant_inflation_ready_) {
        taxEngine::initialize_tax_engine_for_simulation(sim_, run_, path_);
        incomeEngine::initialize_income_engine_for_simulation(husband_, wife_, sim_, run_, path_);
        expenseEngine::initialize_expense_engine_for_simulation(sim_, run_, path_);
        constant_inflation_ready_ = !plan_.historical;
    }
    path_._ret_withdraw_base_dollars.reset();
    path_._strategy = {};
    spending_.assign(plan_.columns, 0.0);

    const AssetTotals start = asset_totals(h_, w_, sim_.include_realestate);
    collector.record_total_assets(s, 0, start.total_assets);
    if (record_detail) {
        collector.record_start(sim_.start_year, start, h_.total_value() + w_.total_value());
    }

    for (int y = 1; y <= n; ++y) {
        const double liquid_start = record_detail ? h_.total_value() + w_.total_value() : 0.0;
        // What the engines report moving into and out of the liquid buckets this year.
        double deposits = 0.0;
        double draws = 0.0;
        const TaxYearCache& year_cache = taxEngine::prepare_tax_year_cache(y, run_, path_);
        const int age_h = husband_.age + y;
        const int age_w = couple ? wife_->age + y : 0;
        const bool expense_mode =
            withdrawalEngine::use_expenses_this_year(sim_, husband_, wife_, y);

        // Required minimum distributions: taken now in an expense-mode year, by the withdrawal
        // itself in a withdrawal-mode year.
        const double rmd_h = withdrawalEngine::calculate_rmds(h_, husband_, age_h, sim_);
        const double rmd_w =
            couple ? withdrawalEngine::calculate_rmds(w_, *wife_, age_w, sim_) : 0.0;
        if (expense_mode) {
            draws += withdrawalEngine::withdraw_rmds(h_, rmd_h);
            if (couple) {
                draws += withdrawalEngine::withdraw_rmds(w_, rmd_w);
            }
        }

        IncomeRecord income = incomeEngine::calculate_income_breakdown(
            husband_, wife_, age_h, age_w, rmd_h, rmd_w, y, sim_, run_, path_);

        // Interest and dividends of the after-tax holdings as the previous year left them. They
        // are part of those holdings' total return, which the year's market return credits once:
        // taxable income of the year, reinvested where they were paid, never money to spend.
        const portfolioEngine::InvestmentIncome investment =
            portfolioEngine::estimate_household_post_tax_income_components(h_, w_, sim_, run_);
        income.by_class.bond_interest += investment.bond_interest;
        income.by_class.cash_interest += investment.cash_interest;
        income.by_class.qualified_dividends += investment.qualified_dividends;
        income.by_person.husband += investment.husband_total;
        if (couple) {
            income.by_person.wife += investment.wife_total;
        }
        const double spendable_income = income.total;
        income.total += investment.household_total;

        double ira_401k = 0.0;
        double expense = 0.0;
        double pre_tax_withdrawal = 0.0;
        // Money the household has to spend this year beyond its income: the retirement
        // withdrawal less the RMDs, which the income already holds.
        double withdrawn = 0.0;
        double employee_401k = 0.0;
        if (expense_mode) {
            const auto [employee_h, employer_h] =
                incomeEngine::calculate_pre_tax_401k_contributions(husband_, age_h, y, path_);
            incomeEngine::apply_employee_401k_to_income(income, employee_h, "husband");
            portfolioEngine::apply_pre_tax_contribution(h_, employee_h + employer_h);
            ira_401k = employee_h + employer_h;
            employee_401k = employee_h;
            if (couple) {
                const auto [employee_w, employer_w] =
                    incomeEngine::calculate_pre_tax_401k_contributions(*wife_, age_w, y, path_);
                incomeEngine::apply_employee_401k_to_income(income, employee_w, "wife");
                portfolioEngine::apply_pre_tax_contribution(w_, employee_w + employer_w);
                ira_401k += employee_w + employer_w;
                employee_401k += employee_w;
            }
            deposits += ira_401k;
            expense = expenseEngine::calculate_expenses(plan_.expenses, y, sim_, run_, path_);
        } else {
            const withdrawalEngine::WithdrawalResult withdrawal =
                withdrawalEngine::calculate_retirement_withdrawal(h_, w_, husband_, wife_, y, sim_,
                                                                  run_, path_);
            pre_tax_withdrawal = withdrawal.pre_tax;
            withdrawn = withdrawal.pre_tax + withdrawal.post_tax;
            income.by_class.withdrawal = withdrawal.total;
            spending_[static_cast<std::size_t>(y)] = withdrawal.total;
            draws += withdrawal.total;
        }

        // Amounts too large for a double reach the income first; the tax engine would take
        // their NaN for a negative income.
        if (!std::isfinite(income.total + expense)) {
            fail_not_finite(sim_.start_year + y, s, collector.paths());
        }
        if (investment.qualified_dividends > income.total) {
            throw QualifiedDividendsExceedIncome{investment.qualified_dividends, income.total};
        }

        // Every tax the year computes is paid from the money the household has: in an
        // expense-mode year its income after the 401(k) deposits, less the expenses, with the
        // surplus saved; in a withdrawal-mode year its income and withdrawal, the rest of which
        // it spends. A deficit is drawn from the buckets, its pre-tax part grossed up for the tax
        // it causes.
        const double qd = income.by_class.qualified_dividends;
        const double ordinary = income.total - qd + pre_tax_withdrawal;
        const taxEngine::TaxSplit baseline =
            taxEngine::calculate_total_income_tax_split(ordinary, qd, year_cache, sim_, run_);
        const double net_cash =
            spendable_income - employee_401k + withdrawn - baseline.total_tax - expense;
        double emergency = 0.0;
        double withdrawal_spending = 0.0;
        taxEngine::TaxSplit tax = baseline;
        tax_delta_ = 0.0;
        delta_paid_ = 0.0;
        delta_unpaid_ = 0.0;
        if (net_cash < 0.0) {
            tax = cover_deficit(-net_cash, ordinary, qd, baseline, year_cache, emergency, draws);
        } else if (expense_mode) {
            if (couple) {
                portfolioEngine::apply_net_income_couple(h_, w_, net_cash);
            } else {
                portfolioEngine::apply_net_income_single(h_, net_cash);
            }
            deposits += net_cash;
        } else {
            withdrawal_spending = net_cash;
        }

        const double eq = market.eq[y];
        const double bd = market.bd[y];
        const double cs = market.cs[y];
        const double re = market.re[y];
        if (record_detail) {
            collector.record_moves(
                y,
                YearMoves{.liquid_start = liquid_start,
                          .deposits = deposits,
                          .draws = draws,
                          .equities_before_returns =
                              h_.eq_pre + h_.eq_post + w_.eq_pre + w_.eq_post,
                          .bonds_before_returns = h_.total_value_bonds() + w_.total_value_bonds(),
                          .cash_before_returns = h_.total_value_cash() + w_.total_value_cash()},
                market);
        }
        double fund_expenses =
            portfolioEngine::apply_returns_and_fund_expenses(h_, eq, bd, cs, re, plan_.fund_rate);
        if (couple) {
            fund_expenses += portfolioEngine::apply_returns_and_fund_expenses(w_, eq, bd, cs, re,
                                                                              plan_.fund_rate);
        }
        if (sim_.rebalance_every_year) {
            portfolioEngine::rebalance(h_, run_);
            if (couple) {
                portfolioEngine::rebalance(w_, run_);
            }
        }

        const AssetTotals end = asset_totals(h_, w_, sim_.include_realestate);
        // One sum carries an infinity or NaN of any of its terms.
        if (!std::isfinite(end.total_assets + end.real_estate + income.total + tax.total_tax +
                           expense)) {
            fail_not_finite(sim_.start_year + y, s, collector.paths());
        }
        collector.record_total_assets(s, static_cast<std::size_t>(y), end.total_assets);
        if (record_totals) {
            taxes_[static_cast<std::size_t>(y)] = tax.total_tax;
            draws_[static_cast<std::size_t>(y)] = draws;
        }
        if (record_detail) {
            collector.record_year_end(y, sim_.start_year + y, end,
                                      h_.total_value() + w_.total_value(),
                                      year_figures(income, investment, tax, ira_401k, expense,
                                                   emergency, fund_expenses, withdrawal_spending));
        }
    }

    // The path's price levels turn its spending, and in a real-terms run all its amounts, into
    // today's dollars. A window's are the cumulative factors its engines were built with (those of
    // build_historical_inflation_factor_path for the window), so no list is made per path.
    const std::vector<double>& discount =
        plan_.historical ? *path_._inflation_factors : plan_.discount;
    for (std::size_t t = 0; t < plan_.columns; ++t) {
        if (!std::isfinite(discount[t]) || discount[t] <= 0.0) {
            fail_not_finite(sim_.start_year + static_cast<int>(t), s, collector.paths());
        }
    }
    if (plan_.real_terms) {
        collector.deflate_path(s, discount);
        if (record_totals) {
            for (std::size_t t = 1; t < plan_.columns; ++t) {
                taxes_[t] /= discount[t];
                draws_[t] /= discount[t];
            }
        }
    }
    if (record_totals) {
        double taxes = 0.0;
        double draws = 0.0;
        for (std::size_t t = 1; t < plan_.columns; ++t) {
            taxes += taxes_[t];
            draws += draws_[t];
        }
        collector.record_path_totals(s, taxes, draws);
    }
    collector.record_spending(s, spending_, discount);
}

taxEngine::TaxSplit HouseholdYearStep::cover_deficit(double deficit, double ordinary, double qd,
                                                     const taxEngine::TaxSplit& baseline,
                                                     const TaxYearCache& year_cache,
                                                     double& emergency, double& draws) {
    const auto draw = [&](double amount) {
        return plan_.couple ? portfolioEngine::apply_net_income_couple(h_, w_, -amount)
                            : portfolioEngine::apply_net_income_single(h_, -amount);
    };
    const portfolioEngine::CashFlowResult flow = draw(deficit);
    draws += flow.post_tax_used + flow.pre_tax_used;
    emergency = flow.pre_tax_used;
    if (emergency <= 0.0) {
        return baseline;
    }
    // The pre-tax dollars are income of the year: draw on, by the same order, until the draw
    // also pays the tax it adds.
    const double gross =
        taxEngine::grossed_up_draw(emergency, ordinary, qd, year_cache, sim_, run_);
    if (gross > emergency) {
        const portfolioEngine::CashFlowResult extra = draw(gross - emergency);
        emergency += extra.pre_tax_used;
        delta_paid_ = extra.post_tax_used + extra.pre_tax_used;
        draws += delta_paid_;
    }
    const taxEngine::TaxSplit tax = taxEngine::calculate_total_income_tax_split(
        ordinary + emergency, qd, year_cache, sim_, run_);
    tax_delta_ = std::max(0.0, tax.total_tax - baseline.total_tax);
    delta_paid_ = std::min(delta_paid_, tax_delta_);
    delta_unpaid_ = std::max(0.0, tax_delta_ - delta_paid_);
    require_not_negative(tax_delta_, "final_tax_delta should never be negative");
    require_not_negative(delta_paid_, "final_tax_delta_deducted should never be negative");
    require_not_negative(delta_unpaid_, "final_tax_delta_uncovered should never be negative");
    return tax;
}

YearFigures HouseholdYearStep::year_figures(const IncomeRecord& income,
                                            const portfolioEngine::InvestmentIncome& investment,
                                            const taxEngine::TaxSplit& tax, double ira_401k,
                                            double expense, double emergency, double fund_expenses,
                                            double withdrawal_spending) const {
    const double net_income = income.total - tax.total_tax;
    YearFigures figures{.income = income,
                        .investment = investment,
                        .tax = tax,
                        .ira_401k = ira_401k,
                        .expense = expense,
                        .emergency_pre_tax_used = emergency,
                        .fund_expenses = fund_expenses,
                        .final_tax_delta = tax_delta_,
                        .final_tax_delta_deducted = delta_paid_,
                        .final_tax_delta_uncovered = delta_unpaid_,
                        .withdrawal_spending = withdrawal_spending,
                        .net_income = net_income,
                        .net_income_husband = net_income,
                        .net_income_wife = 0.0};
    if (!plan_.couple) {
        return figures;
    }
    // An emergency draw counts as each person's income in proportion to that person's pre-tax
    // holdings at the end of the year.
    double income_h = income.by_person.husband;
    double income_w = income.by_person.wife;
    if (emergency > 0.0) {
        const double pre_h = h_.total_value_pre();
        const double pre_w = w_.total_value_pre();
        const double pre_sum = pre_h + pre_w;
        if (pre_sum > 0.0) {
            income_h += emergency * (pre_h / pre_sum);
            income_w += emergency * (pre_w / pre_sum);
        } else {
            income_h += emergency * 0.5;
            income_w += emergency * 0.5;
        }
    }
    const auto [tax_h, tax_w] =
        taxEngine::allocate_tax_proportionally_couple(tax.total_tax, income_h, income_w);
    figures.net_income_husband = income_h - tax_h;
    figures.net_income_wife = income_w - tax_w;
    return figures;
}
