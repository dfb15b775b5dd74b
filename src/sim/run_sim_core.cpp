#include "sim/run_sim_core.h"

#include "sim/engines/expenseEngine.h"
#include "sim/engines/incomeEngine.h"
#include "sim/engines/monteCarloEngine.h"
#include "sim/engines/portfolioEngine.h"
#include "sim/engines/taxEngine.h"
#include "sim/engines/withdrawalEngine.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace {

constexpr double kNegativeTolerance = -1e-9;

void allocate_path0_series(CoreResults& results, std::size_t columns) {
    results.year.assign(columns, 0.0);
    for (const auto& entry : CoreResults::path0_series) {
        (results.*entry.member).assign(columns, 0.0);
    }
    for (auto& series : results.breakdown_by_class.series) {
        series.assign(columns, 0.0);
    }
}

void require_not_negative(double value, const char* message) {
    if (value < kNegativeTolerance) {
        throw std::runtime_error(message);
    }
}

// The starting state (column 0) and the year-end totals share one measure.
struct AssetTotals {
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

void record_assets(CoreResults& results, std::size_t y, const AssetTotals& totals) {
    results.pre_tax_assets[y] = totals.pre_tax_assets;
    results.post_tax_assets[y] = totals.post_tax_assets;
    results.cash[y] = totals.cash;
    results.bonds[y] = totals.bonds;
    results.real_estate[y] = totals.real_estate;
}

// Divides path 0's money series by its discount factors.
void deflate_path0(CoreResults& results, const std::vector<double>& discount) {
    const auto divide = [&discount](std::vector<double>& series) {
        for (std::size_t y = 0; y < series.size(); ++y) {
            series[y] /= discount[y];
        }
    };
    for (const auto& entry : CoreResults::path0_series) {
        if (entry.money) {
            divide(results.*entry.member);
        }
    }
    for (auto& series : results.breakdown_by_class.series) {
        divide(series);
    }
}

} // namespace

std::optional<int> _find_first_withdrawal_year(const Simulation& sim_config, const Person& husband,
                                               const Person* wife, int years_to_simulate) {
    for (int y = 1; y <= years_to_simulate; ++y) {
        if (!withdrawalEngine::use_expenses_this_year(sim_config, husband, wife, y)) {
            return y;
        }
    }
    return std::nullopt;
}

CoreResults simulate_yearly_portfolios(const Portfolio& husband_portfolio,
                                       const Portfolio* wife_portfolio, Person& husband,
                                       Person* wife, const DynamicExpenses& expenses,
                                       Simulation& sim_config, int num_sims) {
    using namespace monteCarloEngine;

    // Set-up, once per call.
    const int n = sim_config.years_to_simulate;
    const bool couple = sim_config.second_person_enabled;
    const bool historical = is_historical_window_run(sim_config);
    const std::optional<int> withdrawal_start_year =
        _find_first_withdrawal_year(sim_config, husband, wife, n);

    prepare_market_path_sampling(sim_config);

    int paths = num_sims;
    if (historical) {
        paths = sim_config._hist_num_windows;
        if (paths <= 0) {
            throw std::runtime_error("Historical rolling-window mode prepared zero windows. "
                                     "Check the historical data file and years_to_simulate.");
        }
    }
    if (paths < 1) {
        throw std::invalid_argument("The number of simulations must be at least 1, got " +
                                    std::to_string(paths));
    }
    if (n < 1) {
        throw std::invalid_argument("years_to_simulate must be at least 1, got " +
                                    std::to_string(n));
    }

    expenseEngine::initialize_expense_engine_for_simulation(sim_config);
    expenseEngine::prepare_expense_base_totals(expenses, sim_config);
    if (sim_config.sim_rebalance == "maintain-current-allocation") {
        portfolioEngine::compute_household_allocation_targets(husband_portfolio, wife_portfolio,
                                                              sim_config);
    }

    const auto columns = static_cast<std::size_t>(n) + 1;
    const auto path_count = static_cast<std::size_t>(paths);
    CoreResults results;
    results.total_assets = YearlyMatrix(path_count, columns);
    allocate_path0_series(results, columns);
    results.sequence_risk_active.assign(path_count, false);
    results.sequence_risk_start_year.assign(path_count, -1);
    results.sequence_risk_end_year.assign(path_count, -1);
    results.historical_window_start_year.assign(path_count, -1);
    results.historical_window_end_year.assign(path_count, -1);

    sim_config._post_tax_equity_dividend_yield =
        std::max(0.0, sim_config.post_tax_equity_dividend_yield);
    sim_config._post_tax_bond_interest_yield =
        std::max(0.0, sim_config.post_tax_bond_interest_yield);
    sim_config._post_tax_cash_interest_yield =
        std::max(0.0, sim_config.post_tax_cash_interest_yield);

    const bool real_terms = sim_config.plot_mode == "real";
    std::vector<double> discount(columns, 1.0);
    if (real_terms && !historical) {
        for (std::size_t t = 0; t < columns; ++t) {
            discount[t] = std::pow(1.0 + sim_config.inflation_rate, static_cast<double>(t));
        }
    }

    const bool skip_overlay_for_history =
        historical && sim_config.disable_sequence_risk_for_historical;
    const double fund_rate = sim_config.use_fund_expenses ? sim_config.fund_expense : 0.0;
    const bool pay_income_taxes = sim_config.calculate_income_taxes;
    MarketPath market;

    for (std::size_t s = 0; s < path_count; ++s) {
        const bool record_detail = s == 0;
        const int sim_index = static_cast<int>(s);

        // Set-up of path s.
        PortfolioState h = portfolioEngine::create_sim_portfolio(husband_portfolio, sim_config);
        PortfolioState w = couple && wife_portfolio != nullptr
                               ? portfolioEngine::create_sim_portfolio(*wife_portfolio, sim_config)
                               : portfolioEngine::create_empty_sim_portfolio(sim_config);
        sim_config._active_historical_sim_index =
            historical ? std::optional<int>(sim_index) : std::nullopt;
        taxEngine::initialize_tax_engine_for_simulation(sim_config);
        incomeEngine::initialize_income_engine_for_simulation(husband, wife, sim_config);
        expenseEngine::initialize_expense_engine_for_simulation(sim_config);
        sim_config._ret_withdraw_base_dollars.reset();

        generate_market_path_into(market, sim_config, n, sim_index);
        SequenceRiskMetadata overlay;
        if (skip_overlay_for_history) {
            overlay.enabled = sim_config.sequence_risk_enabled;
            overlay.timing = sim_config.sequence_risk_timing;
            overlay.depth = sim_config.sequence_risk_depth;
        } else {
            overlay =
                apply_sequence_risk_overlay_in_place(market, sim_config, n, withdrawal_start_year);
        }

        if (historical) {
            const int w0 = (*sim_config._hist_window_start_indices)[s];
            results.historical_window_start_year[s] = (*sim_config._hist_years)[w0];
            results.historical_window_end_year[s] = (*sim_config._hist_years)[w0 + n - 1];
        }
        results.sequence_risk_active[s] = overlay.applied;
        results.sequence_risk_start_year[s] = overlay.start_year.value_or(-1);
        results.sequence_risk_end_year[s] = overlay.end_year.value_or(-1);

        if (real_terms && historical) {
            discount = build_historical_inflation_factor_path(sim_config, n, sim_index);
        }

        const AssetTotals start = asset_totals(h, w, sim_config.include_realestate);
        results.total_assets(s, 0) = start.total_assets;
        if (record_detail) {
            results.year[0] = sim_config.start_year;
            record_assets(results, 0, start);
        }
        sim_config._ret_withdraw_base_dollars.reset();

        for (int y = 1; y <= n; ++y) {
            const TaxYearCache& year_cache = taxEngine::prepare_tax_year_cache(y, sim_config);
            const int age_h = husband.age + y;
            const int age_w = couple ? wife->age + y : 0;
            const bool expense_mode =
                withdrawalEngine::use_expenses_this_year(sim_config, husband, wife, y);
            const double eq_return = market.eq[y];
            const double bd_return = market.bd[y];
            const double cs_return = market.cs[y];
            const double re_return = market.re[y];

            // Required minimum distributions: taken now in an expense-mode year, by the
            // withdrawal itself in a withdrawal-mode year.
            const double rmd_h = withdrawalEngine::calculate_rmds(h, husband, age_h, sim_config);
            const double rmd_w =
                couple ? withdrawalEngine::calculate_rmds(w, *wife, age_w, sim_config) : 0.0;
            if (expense_mode) {
                withdrawalEngine::withdraw_rmds(h, rmd_h);
                if (couple) {
                    withdrawalEngine::withdraw_rmds(w, rmd_w);
                }
            }

            IncomeRecord income = incomeEngine::calculate_income_breakdown(
                husband, wife, age_h, age_w, rmd_h, rmd_w, y, sim_config);

            // Interest and dividends of the after-tax holdings as the previous year left them.
            const portfolioEngine::InvestmentIncome investment =
                portfolioEngine::estimate_household_post_tax_income_components(h, w, sim_config);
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
                const auto [employee_h, employer_h] =
                    incomeEngine::calculate_pre_tax_401k_contributions(husband, age_h, y,
                                                                       sim_config);
                incomeEngine::apply_employee_401k_to_income(income, employee_h, "husband");
                portfolioEngine::apply_pre_tax_contribution(h, employee_h + employer_h);
                ira_401k = employee_h + employer_h;
                if (couple) {
                    const auto [employee_w, employer_w] =
                        incomeEngine::calculate_pre_tax_401k_contributions(*wife, age_w, y,
                                                                           sim_config);
                    incomeEngine::apply_employee_401k_to_income(income, employee_w, "wife");
                    portfolioEngine::apply_pre_tax_contribution(w, employee_w + employer_w);
                    ira_401k += employee_w + employer_w;
                }
                expense = expenseEngine::calculate_expenses(expenses, y, sim_config);
            } else {
                const withdrawalEngine::WithdrawalResult withdrawal =
                    withdrawalEngine::calculate_retirement_withdrawal(h, w, husband, wife, y,
                                                                      sim_config);
                pre_tax_withdrawal = withdrawal.pre_tax;
                income.by_class.withdrawal = withdrawal.total;
            }

            if (investment.qualified_dividends > income.total) {
                std::cout << "qualified_dividends: "
                          << textFormat::shortest_decimal(investment.qualified_dividends)
                          << " income-total: " << textFormat::shortest_decimal(income.total)
                          << std::endl;
                throw std::runtime_error("Qualified dividends exceed total income");
            }

            const double qd = income.by_class.qualified_dividends;
            const double ordinary = income.total - qd + pre_tax_withdrawal;
            taxEngine::TaxSplit tax;
            double emergency = 0.0;
            double tax_delta = 0.0;
            double delta_deducted = 0.0;
            double delta_uncovered = 0.0;
            if (expense_mode) {
                // One correction pass: the net cash pays the baseline tax; the extra tax that an
                // emergency pre-tax draw causes is paid from after-tax holdings afterwards.
                const taxEngine::TaxSplit baseline = taxEngine::calculate_total_income_tax_split(
                    ordinary, qd, year_cache, sim_config);
                const double net_cash = pay_income_taxes
                                            ? income.total - baseline.total_tax - expense
                                            : income.total - expense;
                const portfolioEngine::CashFlowResult flow =
                    couple ? portfolioEngine::apply_net_income_couple(h, w, net_cash)
                           : portfolioEngine::apply_net_income_single(h, net_cash);
                emergency = flow.pre_tax_used;
                tax = emergency > 0.0 ? taxEngine::calculate_total_income_tax_split(
                                            ordinary + emergency, qd, year_cache, sim_config)
                                      : baseline;
                tax_delta = std::max(0.0, tax.total_tax - baseline.total_tax);
                if (pay_income_taxes && tax_delta > 0.0) {
                    delta_deducted =
                        portfolioEngine::deduct_post_tax_amount(h, w, tax_delta, sim_config);
                    delta_uncovered = std::max(0.0, tax_delta - delta_deducted);
                }
                require_not_negative(tax_delta, "final_tax_delta should never be negative");
                require_not_negative(delta_deducted,
                                     "final_tax_delta_deducted should never be negative");
                require_not_negative(delta_uncovered,
                                     "final_tax_delta_uncovered should never be negative");
            } else {
                tax = taxEngine::calculate_total_income_tax_split(ordinary, qd, year_cache,
                                                                  sim_config);
            }

            double fund_expenses = portfolioEngine::apply_returns_and_fund_expenses(
                h, eq_return, bd_return, cs_return, re_return, fund_rate);
            if (couple) {
                fund_expenses += portfolioEngine::apply_returns_and_fund_expenses(
                    w, eq_return, bd_return, cs_return, re_return, fund_rate);
            }
            if (sim_config.rebalance_every_year) {
                portfolioEngine::rebalance(h, sim_config);
                if (couple) {
                    portfolioEngine::rebalance(w, sim_config);
                }
            }

            const AssetTotals end = asset_totals(h, w, sim_config.include_realestate);
            const auto col = static_cast<std::size_t>(y);
            results.total_assets(s, col) = end.total_assets;
            if (!record_detail) {
                continue;
            }

            const double net_income =
                pay_income_taxes ? income.total - tax.total_tax : income.total;
            record_assets(results, col, end);
            results.year[col] = sim_config.start_year + y;
            results.gross_income[col] = income.total + ira_401k + emergency;
            results.net_income[col] = net_income;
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
            results.qualified_dividends[col] = qd;
            results.emergency_pre_tax_used[col] = emergency;
            results.final_tax_delta[col] = tax_delta;
            results.final_tax_delta_deducted[col] = delta_deducted;
            results.final_tax_delta_uncovered[col] = delta_uncovered;
            for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
                results.breakdown_by_class[k][col] = income.by_class[k];
            }

            if (couple) {
                double income_h = income.by_person.husband;
                double income_w = income.by_person.wife;
                if (expense_mode && emergency > 0.0) {
                    const double pre_h = h.total_value_pre();
                    const double pre_w = w.total_value_pre();
                    const double pre_sum = pre_h + pre_w;
                    if (pre_sum > 0.0) {
                        income_h += emergency * (pre_h / pre_sum);
                        income_w += emergency * (pre_w / pre_sum);
                    } else {
                        income_h += emergency * 0.5;
                        income_w += emergency * 0.5;
                    }
                }
                const auto [tax_h, tax_w] = taxEngine::allocate_tax_proportionally_couple(
                    tax.total_tax, income_h, income_w);
                results.net_income_husband[col] = income_h - tax_h;
                results.net_income_wife[col] = income_w - tax_w;
            } else {
                results.net_income_husband[col] = net_income;
                results.net_income_wife[col] = 0.0;
            }
        }

        if (real_terms) {
            std::span<double> row = results.total_assets.row(s);
            for (std::size_t t = 0; t < columns; ++t) {
                row[t] /= discount[t];
            }
            if (record_detail) {
                deflate_path0(results, discount);
            }
        }
    }
    return results;
}
