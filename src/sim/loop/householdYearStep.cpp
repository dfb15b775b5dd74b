#include "sim/loop/householdYearStep.h"

#include "sim/engines/expenseEngine.h"
#include "sim/engines/incomeEngine.h"
#include "sim/engines/medicareSurcharge.h"
#include "sim/engines/portfolioEngine.h"
#include "sim/engines/taxEngine.h"
#include "sim/engines/withdrawalEngine.h"

#include <algorithm>
#include <array>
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

// One simulated year as its steps hand it on. Each step reads what the earlier ones left and
// adds its own part; nothing of it outlives the year. The amounts start at zero every year; the
// engines' records are made anew by their steps every year (add_income, add_investment_income,
// pay_tax), so one Year serves a whole path and only its amounts are cleared between years: this
// runs for every path-year. A new member that a step adds to belongs in the amounts.
namespace {

struct HouseholdYearAmounts {
    int y = 0;
    const TaxYearCache* year_cache = nullptr;
    // What the year is taxed by: the household's configuration and run, or those of the survivor
    // filing single.
    const Simulation* tax_sim = nullptr;
    const RunContext* tax_run = nullptr;
    // A year of the survivor alone.
    bool alone = false;
    // The liquid holdings at the start of the year (path 0 only), and what the engines report
    // moving into and out of the liquid buckets this year.
    double liquid_start = 0.0;
    double deposits = 0.0;
    double draws = 0.0;
    bool expense_mode = false;
    std::array<int, kMaxPersons> ages{};
    std::array<double, kMaxPersons> rmds{};
    // The income without the interest and dividends, which stay reinvested.
    double spendable_income = 0.0;
    double ira_401k = 0.0;
    double employee_401k = 0.0;
    // The Roth share of the employee deposits: spent from the wages like the rest, but taxed.
    double roth_401k = 0.0;
    // The year's Roth conversion, the tax it added and the part of that tax withheld from it.
    double conversion = 0.0;
    double conversion_tax = 0.0;
    double conversion_withheld = 0.0;
    // The persons' Medicare premium surcharge of the year, paid like an expense.
    double medicare = 0.0;
    double expense = 0.0;
    double pre_tax_withdrawal = 0.0;
    // Money the household has to spend this year beyond its income: the retirement withdrawal
    // less the RMDs, which the income already holds.
    double withdrawn = 0.0;
    double qd = 0.0;
    double ordinary = 0.0;
    double emergency = 0.0;
    double withdrawal_spending = 0.0;
    // The extra tax of the year's emergency pre-tax draw, the part of it that draw paid and the
    // part left unpaid because the holdings ran out.
    double tax_delta = 0.0;
    double delta_paid = 0.0;
    double delta_unpaid = 0.0;
    double fund_expenses = 0.0;
};

} // namespace

struct HouseholdYearStep::Year : HouseholdYearAmounts {
    // Starts year `year_index` on the year's tax tables.
    void start(int year_index, const TaxYearCache& cache, const Simulation& sim,
               const RunContext& run, bool survivor_alone) {
        // Cleared whole, then set: a record cleared as one block stays a vector fill, where one
        // built with all its pointers is copied in a way slower than the whole year's work.
        static_cast<HouseholdYearAmounts&>(*this) = {.y = year_index, .year_cache = &cache};
        tax_sim = &sim;
        tax_run = &run;
        alone = survivor_alone;
    }

    IncomeRecord income{};
    portfolioEngine::InvestmentIncome investment{};
    // The tax before and after a deficit's emergency pre-tax draw.
    taxEngine::TaxSplit baseline{};
    taxEngine::TaxSplit tax{};
};

bool HouseholdYearStep::holds_roth(const RunPlan& plan, const Person& husband,
                                   const Person* wife) const {
    const auto holds = [](const Portfolio& p) {
        return p.equity_roth + p.bond_roth + p.cash_roth > 0.0;
    };
    bool roth = holds(plan.husband_portfolio) || husband.roth_401k_pct > 0.0;
    if (plan.couple) {
        roth = roth || (plan.wife_portfolio != nullptr && holds(*plan.wife_portfolio)) ||
               (wife != nullptr && wife->roth_401k_pct > 0.0);
    }
    return roth;
}

void HouseholdYearStep::simulate(std::size_t s, const MarketPath& market,
                                 ResultCollector& collector) {
    const PathRun path{s, market, collector, s == 0, collector.records_path_totals()};
    begin_path(path);
    Year year;
    for (int y = 1; y <= plan_.years; ++y) {
        // One call of the year's tables for both filings keeps it inlined in this loop.
        const bool survivor_alone = alone(y);
        if (survivor_alone && y == widow_->first_single_year) [[unlikely]] {
            inherit();
        }
        const TaxFiling& filing = survivor_alone ? single_filing_ : joint_filing_;
        year.start(y, taxEngine::prepare_tax_year_cache(y, *filing.run, *filing.path), *filing.sim,
                   *filing.run, survivor_alone);
        year.liquid_start = path.record_detail ? liquid() : 0.0;
        take_rmds(year);
        add_income(year);
        add_investment_income(year);
        if (year.expense_mode) {
            contribute(year);
        } else {
            withdraw(year);
        }
        pay_tax(path, year);
        apply_market(path, year);
        record_year(path, year);
    }
    finish_path(path);
}

inline void HouseholdYearStep::begin_path(const PathRun& path) {
    const std::size_t run_path = plan_.first_path + path.s;
    if (path.record_totals) {
        taxes_.assign(plan_.columns, 0.0);
        draws_.assign(plan_.columns, 0.0);
    }
    ports_[0] = portfolioEngine::create_sim_portfolio(plan_.husband_portfolio, sim_, run_);
    ports_[1] = plan_.couple && plan_.wife_portfolio != nullptr
                    ? portfolioEngine::create_sim_portfolio(*plan_.wife_portfolio, sim_, run_)
                    : portfolioEngine::create_empty_sim_portfolio(sim_);
    path_._active_historical_sim_index =
        plan_.historical ? std::optional<int>(static_cast<int>(run_path)) : std::nullopt;
    // A historical window inflates with its own years; the other paths of a run with the one
    // rate, so the factor lists of this step's first path serve them all.
    if (!constant_inflation_ready_) {
        taxEngine::initialize_tax_engine_for_simulation(sim_, run_, path_);
        incomeEngine::initialize_income_engine_for_simulation(*persons_[0], persons_[1], sim_, run_,
                                                              path_);
        expenseEngine::initialize_expense_engine_for_simulation(sim_, run_, path_);
        constant_inflation_ready_ = !plan_.historical;
    }
    if (sim_.medicare_surcharge) {
        magi_.assign(plan_.columns, 0.0);
    }
    holders_ = {held_.data(), count_};
    widow_.reset();
    if (!plan_.death_ages.empty()) {
        widow_ = survivorEngine::survivorship(
            {persons_.data(), count_}, survivorEngine::path_death_ages(plan_.death_ages, run_path),
            plan_.years, sim_.start_year);
        if (widow_ && single_) {
            single_->path._active_historical_sim_index = path_._active_historical_sim_index;
            taxEngine::initialize_tax_engine_for_simulation(single_->sim, single_->run,
                                                            single_->path);
        }
    }
    path_._ret_withdraw_base_dollars.reset();
    path_._strategy = {};
    spending_.assign(plan_.columns, 0.0);

    const AssetTotals start = asset_totals(ports_[0], ports_[1], sim_.include_realestate);
    path.collector.record_total_assets(path.s, 0, start.total_assets);
    if (path.record_detail) {
        path.collector.record_start(sim_.start_year, start, liquid());
    }
}

std::unique_ptr<HouseholdYearStep::SingleFiling>
HouseholdYearStep::single_filing(const RunPlan& plan, const Simulation& sim,
                                 const RunContext& run) {
    if (!plan.couple || plan.death_ages.empty() || sim.tax_filing_status == "Single") {
        return nullptr;
    }
    auto single = std::make_unique<SingleFiling>(SingleFiling{sim, run, PathContext{}});
    single->sim.tax_filing_status = "Single";
    taxEngine::prepare_tax_tables(single->sim, single->run);
    return single;
}

// The survivor's years are out of line, so that the couple's years, which every path has, stay
// as compact as they were without them.
IncomeRecord HouseholdYearStep::survivor_income(const Year& year) const {
    const std::size_t s = widow_->survivor;
    const std::size_t d = widow_->deceased;
    return incomeEngine::calculate_survivor_income(*persons_[s], s, *persons_[d], year.ages[s],
                                                   year.ages[d], widow_->survivor_benefit,
                                                   year.rmds[s], year.y, sim_, path_);
}

// The survivor alone draws from the holdings inherited, at the share the household spends.
withdrawalEngine::WithdrawalResult HouseholdYearStep::survivor_withdrawal(const Year& year) {
    return withdrawalEngine::calculate_retirement_withdrawal(
        ports_[widow_->survivor], ports_[widow_->deceased], *persons_[widow_->survivor], nullptr,
        year.y, sim_, run_, path_, sim_.spending_after_death_pct / 100.0);
}

void HouseholdYearStep::inherit() {
    portfolioEngine::pass_holdings(ports_[widow_->deceased], ports_[widow_->survivor]);
    holders_ = {&held_[widow_->survivor], 1};
}

// Required minimum distributions: taken now in an expense-mode year, by the withdrawal itself in
// a withdrawal-mode year.
inline void HouseholdYearStep::take_rmds(Year& year) {
    // The survivor alone works on or is retired alone.
    year.expense_mode =
        withdrawalEngine::use_expenses_this_year(sim_, *persons_[year.alone ? widow_->survivor : 0],
                                                 year.alone ? nullptr : persons_[1], year.y);
    for (std::size_t p = 0; p < count_; ++p) {
        year.ages[p] = persons_[p]->age + year.y;
        year.rmds[p] =
            withdrawalEngine::calculate_rmds(ports_[p], *persons_[p], year.ages[p], sim_);
    }
    if (year.expense_mode) {
        for (std::size_t p = 0; p < count_; ++p) {
            year.draws += withdrawalEngine::withdraw_rmds(ports_[p], year.rmds[p]);
        }
    }
}

inline void HouseholdYearStep::add_income(Year& year) {
    if (year.alone) [[unlikely]] {
        year.income = survivor_income(year);
        return;
    }
    year.income = incomeEngine::calculate_income_breakdown(*persons_[0], persons_[1], year.ages[0],
                                                           year.ages[1], year.rmds[0], year.rmds[1],
                                                           year.y, sim_, run_, path_);
}

// Interest and dividends of the after-tax holdings as the previous year left them. They are part
// of those holdings' total return, which the year's market return credits once: taxable income of
// the year, reinvested where they were paid, never money to spend.
inline void HouseholdYearStep::add_investment_income(Year& year) {
    year.investment = portfolioEngine::estimate_household_post_tax_income_components(
        ports_[0], ports_[1], sim_, run_);
    IncomeRecord& income = year.income;
    income.by_class.bond_interest += year.investment.bond_interest;
    income.by_class.cash_interest += year.investment.cash_interest;
    income.by_class.qualified_dividends += year.investment.qualified_dividends;
    for (std::size_t p = 0; p < count_; ++p) {
        income.by_person[p] += year.investment.person_total(p);
    }
    year.spendable_income = income.total;
    income.total += year.investment.household_total;
}

// An expense-mode year: each working person's 401(k) deposit leaves the wages for the pre-tax
// buckets, its Roth share for the Roth buckets; and the year's expenses fall due. The income
// record shows the wages less the whole employee deposit; the Roth share is taxed as wages all
// the same (pay_tax adds it back).
inline void HouseholdYearStep::contribute(Year& year) {
    for (std::size_t p = 0; p < count_; ++p) {
        if (year.alone && p == widow_->deceased) {
            continue;
        }
        const auto [employee, employer] = incomeEngine::calculate_pre_tax_401k_contributions(
            *persons_[p], year.ages[p], year.y, path_);
        incomeEngine::apply_employee_401k_to_income(year.income, employee, p);
        double pre_tax = employee;
        if (persons_[p]->roth_401k_pct > 0.0) {
            const double roth = employee * persons_[p]->roth_401k_pct / 100.0;
            pre_tax = employee - roth;
            portfolioEngine::apply_roth_contribution(ports_[p], roth);
            year.roth_401k += roth;
        }
        portfolioEngine::apply_pre_tax_contribution(ports_[p], pre_tax + employer);
        year.ira_401k += employee + employer;
        year.employee_401k += employee;
    }
    year.deposits += year.ira_401k;
    year.expense = expenseEngine::calculate_expenses(plan_.expenses, year.y, sim_, run_, path_);
    if (year.alone) {
        year.expense *= sim_.spending_after_death_pct / 100.0;
    }
}

// A withdrawal-mode year: the retirement withdrawal, RMDs included, leaves the buckets.
inline void HouseholdYearStep::withdraw(Year& year) {
    const withdrawalEngine::WithdrawalResult withdrawal =
        year.alone ? survivor_withdrawal(year)
                   : withdrawalEngine::calculate_retirement_withdrawal(ports_[0], ports_[1],
                                                                       *persons_[0], persons_[1],
                                                                       year.y, sim_, run_, path_);
    year.pre_tax_withdrawal = withdrawal.pre_tax;
    // The Roth part is untaxed: only the pre-tax part is income of the year.
    year.withdrawn = withdrawal.pre_tax + withdrawal.post_tax + withdrawal.roth;
    year.income.by_class.withdrawal = withdrawal.total;
    spending_[static_cast<std::size_t>(year.y)] = withdrawal.total;
    year.draws += withdrawal.total;
}

// Every tax the year computes is paid from the money the household has: in an expense-mode year
// its income after the 401(k) deposits, less the expenses, with the surplus saved; in a
// withdrawal-mode year its income and withdrawal, the rest of which it spends. A deficit is drawn
// from the buckets, its pre-tax part grossed up for the tax it causes.
inline void HouseholdYearStep::pay_tax(const PathRun& path, Year& year) {
    const IncomeRecord& income = year.income;
    // Amounts too large for a double reach the income first; the tax engine would take their
    // NaN for a negative income.
    if (!std::isfinite(income.total + year.expense)) {
        fail_not_finite(sim_.start_year + year.y, path.s, path.collector.paths());
    }
    if (year.investment.qualified_dividends > income.total) {
        throw QualifiedDividendsExceedIncome{year.investment.qualified_dividends, income.total};
    }

    const double qd = income.by_class.qualified_dividends;
    const double ordinary = income.total - qd + year.pre_tax_withdrawal + year.roth_401k;
    year.qd = qd;
    year.ordinary = ordinary;
    // The conversion's tax is paid by the conversion itself (convert_to_roth), not by the year's
    // money. The withdrawal's pre-tax part and the conversion are in the ordinary income, so the
    // taxable part of the benefits is worked out over them.
    const double conversion_tax = conversions_ != rothConversionEngine::ConversionMode::off
                                      ? convert_to_roth(year, ordinary)
                                      : 0.0;
    year.baseline = taxEngine::calculate_total_income_tax_split(
        year.ordinary, qd, *year.year_cache, *year.tax_sim, *year.tax_run, income.by_class.ss);
    year.tax = year.baseline;
    if (sim_.medicare_surcharge) {
        year.medicare = medicare_surcharge(year);
    }
    const double net_cash = year.spendable_income - year.employee_401k + year.withdrawn -
                            (year.baseline.total_tax - conversion_tax) - year.expense -
                            year.medicare;
    if (net_cash < 0.0) {
        cover_deficit(year, -net_cash);
    } else if (year.expense_mode) {
        portfolioEngine::apply_net_income(held(), net_cash);
        year.deposits += net_cash;
    } else {
        year.withdrawal_spending = net_cash;
    }
    if (sim_.medicare_surcharge) {
        // The year's modified adjusted gross income, for the surcharge two years on.
        magi_[static_cast<std::size_t>(year.y)] = year.ordinary + year.emergency + year.qd;
    }
}

double HouseholdYearStep::medicare_surcharge(const Year& year) const {
    const int look_back = year.y - medicareSurcharge::LOOK_BACK_YEARS;
    if (look_back < 1) {
        return 0.0;
    }
    const double price_level = (*path_._inflation_factors)[static_cast<std::size_t>(year.y)];
    const double per_person = medicareSurcharge::yearly_surcharge(
        magi_[static_cast<std::size_t>(look_back)],
        year.tax_sim->tax_filing_status == "Married filing jointly", price_level);
    double total = 0.0;
    for (std::size_t p = 0; p < count_; ++p) {
        if (year.ages[p] >= medicareSurcharge::FIRST_AGE &&
            !(year.alone && p == widow_->deceased)) {
            total += per_person;
        }
    }
    return total;
}

double HouseholdYearStep::convert_to_roth(Year& year, double ordinary) {
    const double price_level = (*path_._inflation_factors)[static_cast<std::size_t>(year.y)];
    double pre_tax = 0.0;
    for (const PortfolioState* port : held()) {
        pre_tax += port->total_value_pre();
    }
    const double amount = rothConversionEngine::conversion_amount(*year.tax_sim, conversions_,
                                                                  {.age = year.ages[0],
                                                                   .ordinary = ordinary,
                                                                   .qualified_dividends = year.qd,
                                                                   .pre_tax = pre_tax,
                                                                   .price_level = price_level,
                                                                   .tax_year = *year.year_cache});
    if (!(amount > 0.0)) {
        return 0.0;
    }
    // With the year's benefits, of which the conversion may make more taxable.
    const double ss = year.income.by_class.ss;
    const Simulation& tax_sim = *year.tax_sim;
    const RunContext& tax_run = *year.tax_run;
    const double tax_before = taxEngine::calculate_total_income_tax_split(
                                  ordinary, year.qd, *year.year_cache, tax_sim, tax_run, ss)
                                  .total_tax;
    year.ordinary = ordinary + amount;
    const double tax =
        std::max(0.0, taxEngine::calculate_total_income_tax_split(
                          year.ordinary, year.qd, *year.year_cache, tax_sim, tax_run, ss)
                              .total_tax -
                          tax_before);
    static constexpr TaxGroup after_tax_only[] = {TaxGroup::after_tax};
    const double paid =
        tax > 0.0 ? portfolioEngine::apply_net_income(held(), -tax, after_tax_only).post_tax_used
                  : 0.0;
    const double withheld = std::min(tax - paid, amount);
    rothConversionEngine::convert(held(), amount, withheld);
    year.conversion = amount;
    year.conversion_tax = tax;
    year.conversion_withheld = withheld;
    year.draws += paid + withheld;
    return tax;
}

void HouseholdYearStep::cover_deficit(Year& year, double deficit) {
    const auto& order = draw_order(sim_.draw_roth_before_pre_tax);
    const auto draw = [&](double amount, std::span<const TaxGroup> groups) {
        return portfolioEngine::apply_net_income(held(), -amount, groups);
    };
    const portfolioEngine::CashFlowResult flow = draw(deficit, order);
    year.draws += flow.post_tax_used + flow.pre_tax_used + flow.roth_used;
    double emergency = flow.pre_tax_used;
    year.emergency = emergency;
    if (emergency <= 0.0) {
        return;
    }
    // The pre-tax dollars are income of the year: draw on from them until the draw also pays
    // the tax it adds. Every group before them in the order is empty by now. Each pre-tax dollar
    // may also make more of the benefits taxable: the draw is solved with the taxable part that
    // it itself causes.
    static constexpr TaxGroup pre_tax_only[] = {TaxGroup::pre_tax};
    const double ss = year.income.by_class.ss;
    const double gross = taxEngine::grossed_up_draw(
        emergency, year.ordinary, year.qd, *year.year_cache, *year.tax_sim, *year.tax_run, ss);
    double paid = 0.0;
    if (gross > emergency) {
        const portfolioEngine::CashFlowResult extra = draw(gross - emergency, pre_tax_only);
        emergency += extra.pre_tax_used;
        paid = extra.post_tax_used + extra.pre_tax_used;
        year.draws += paid;
    }
    year.emergency = emergency;
    year.tax = taxEngine::calculate_total_income_tax_split(
        year.ordinary + emergency, year.qd, *year.year_cache, *year.tax_sim, *year.tax_run, ss);
    // When the pre-tax money ran out, Roth money left after it pays the rest of the tax, which
    // it does not raise.
    if (roth_ && paid < year.tax.total_tax - year.baseline.total_tax) {
        static constexpr TaxGroup roth_only[] = {TaxGroup::roth};
        const portfolioEngine::CashFlowResult rest =
            draw(year.tax.total_tax - year.baseline.total_tax - paid, roth_only);
        paid += rest.roth_used;
        year.draws += rest.roth_used;
    }
    year.tax_delta = std::max(0.0, year.tax.total_tax - year.baseline.total_tax);
    year.delta_paid = std::min(paid, year.tax_delta);
    year.delta_unpaid = std::max(0.0, year.tax_delta - year.delta_paid);
    require_not_negative(year.tax_delta, "final_tax_delta should never be negative");
    require_not_negative(year.delta_paid, "final_tax_delta_deducted should never be negative");
    require_not_negative(year.delta_unpaid, "final_tax_delta_uncovered should never be negative");
}

// The year's returns and fund expenses, then the yearly rebalancing.
inline void HouseholdYearStep::apply_market(const PathRun& path, Year& year) {
    const std::size_t y = static_cast<std::size_t>(year.y);
    const PortfolioState& h = ports_[0];
    const PortfolioState& w = ports_[1];
    if (path.record_detail) {
        path.collector.record_moves(
            year.y,
            YearMoves{.liquid_start = year.liquid_start,
                      .deposits = year.deposits,
                      .draws = year.draws,
                      .equities_before_returns =
                          h.eq_pre + h.eq_post + w.eq_pre + w.eq_post + h.eq_roth + w.eq_roth,
                      .bonds_before_returns = h.total_value_bonds() + w.total_value_bonds(),
                      .cash_before_returns = h.total_value_cash() + w.total_value_cash()},
            path.market);
    }
    const MarketPath& market = path.market;
    for (PortfolioState* port : held()) {
        year.fund_expenses += portfolioEngine::apply_returns_and_fund_expenses(
            *port, market.eq[y], market.bd[y], market.cs[y], market.re[y], plan_.fund_rate);
    }
    if (roth_) {
        for (PortfolioState* port : held()) {
            year.fund_expenses += portfolioEngine::apply_roth_returns_and_fund_expenses(
                *port, market.eq[y], market.bd[y], market.cs[y], plan_.fund_rate);
        }
    }
    if (sim_.rebalance_every_year) {
        for (PortfolioState* port : held()) {
            portfolioEngine::rebalance(*port, run_);
        }
    }
}

inline void HouseholdYearStep::record_year(const PathRun& path, const Year& year) {
    const std::size_t y = static_cast<std::size_t>(year.y);
    const double total = total_assets(ports_[0], ports_[1], sim_.include_realestate);
    // One sum carries an infinity or NaN of any of its terms.
    if (!std::isfinite(total + ports_[0].re_post + ports_[1].re_post + year.income.total +
                       year.tax.total_tax + year.expense)) {
        fail_not_finite(sim_.start_year + year.y, path.s, path.collector.paths());
    }
    path.collector.record_total_assets(path.s, y, total);
    if (path.record_totals) {
        taxes_[y] = year.tax.total_tax;
        draws_[y] = year.draws;
    }
    if (path.record_detail) {
        path.collector.record_year_end(year.y, sim_.start_year + year.y,
                                       asset_totals(ports_[0], ports_[1], sim_.include_realestate),
                                       liquid(), year_figures(year));
    }
}

// The path's price levels turn its spending, and in a real-terms run all its amounts, into
// today's dollars. A window's are the cumulative factors its engines were built with (those of
// build_historical_inflation_factor_path for the window), so no list is made per path.
inline void HouseholdYearStep::finish_path(const PathRun& path) {
    const std::vector<double>& discount =
        plan_.historical ? *path_._inflation_factors : plan_.discount;
    for (std::size_t t = 0; t < plan_.columns; ++t) {
        if (!std::isfinite(discount[t]) || discount[t] <= 0.0) {
            fail_not_finite(sim_.start_year + static_cast<int>(t), path.s, path.collector.paths());
        }
    }
    if (plan_.real_terms) {
        path.collector.deflate_path(path.s, discount);
        if (path.record_totals) {
            for (std::size_t t = 1; t < plan_.columns; ++t) {
                taxes_[t] /= discount[t];
                draws_[t] /= discount[t];
            }
        }
    }
    if (path.record_totals) {
        double taxes = 0.0;
        double draws = 0.0;
        for (std::size_t t = 1; t < plan_.columns; ++t) {
            taxes += taxes_[t];
            draws += draws_[t];
        }
        path.collector.record_path_totals(path.s, taxes, draws);
    }
    path.collector.record_spending(path.s, spending_, discount);
}

YearFigures HouseholdYearStep::year_figures(const Year& year) const {
    const double net_income = year.income.total - year.tax.total_tax;
    YearFigures figures{.income = year.income,
                        .investment = year.investment,
                        .tax = year.tax,
                        .ira_401k = year.ira_401k,
                        .expense = year.expense,
                        .emergency_pre_tax_used = year.emergency,
                        .fund_expenses = year.fund_expenses,
                        .final_tax_delta = year.tax_delta,
                        .final_tax_delta_deducted = year.delta_paid,
                        .final_tax_delta_uncovered = year.delta_unpaid,
                        .withdrawal_spending = year.withdrawal_spending,
                        .roth_conversion = year.conversion,
                        .roth_conversion_tax = year.conversion_tax,
                        .roth_conversion_tax_withheld = year.conversion_withheld,
                        .medicare_surcharge = year.medicare,
                        .net_income = net_income,
                        .net_income_husband = net_income,
                        .net_income_wife = 0.0};
    if (count_ == 1) {
        return figures;
    }
    // An emergency draw counts as each person's income in proportion to that person's pre-tax
    // holdings at the end of the year (in halves when neither holds any).
    IncomeByPerson incomes = year.income.by_person;
    if (year.emergency > 0.0) {
        double pre_sum = 0.0;
        for (std::size_t p = 0; p < count_; ++p) {
            pre_sum += ports_[p].total_value_pre();
        }
        for (std::size_t p = 0; p < count_; ++p) {
            incomes[p] += pre_sum > 0.0 ? year.emergency * (ports_[p].total_value_pre() / pre_sum)
                                        : year.emergency * 0.5;
        }
    }
    const auto [tax_h, tax_w] = taxEngine::allocate_tax_proportionally_couple(
        year.tax.total_tax, incomes.husband, incomes.wife);
    figures.net_income_husband = incomes.husband - tax_h;
    figures.net_income_wife = incomes.wife - tax_w;
    return figures;
}
