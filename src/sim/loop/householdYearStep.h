#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "dataClasses/portfolioState.h"
#include "sim/config/simulationObject.h"
#include "sim/engines/monteCarloEngine.h"
#include "sim/engines/rothConversionEngine.h"
#include "sim/engines/survivorEngine.h"
#include "sim/engines/withdrawalEngine.h"
#include "sim/loop/resultCollector.h"
#include "sim/loop/runContext.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The household year step: one path of the year loop, from the starting buckets through every
// simulated year on the path's market returns, into the result collector.

// What every path of one year-loop call shares.
struct RunPlan {
    const Portfolio& husband_portfolio;
    const Portfolio* wife_portfolio;
    const DynamicExpenses& expenses;
    int years;
    std::size_t columns;
    bool couple;
    bool historical;
    bool real_terms;
    double fund_rate;
    // The price level (1 + rate)^t outside historical windows: real-terms amounts and the
    // retirement spending are divided by it.
    std::vector<double> discount;
    // Path s of this year loop is path first_path + s of the run: its window in the
    // historical-window mode.
    std::size_t first_path = 0;
    // The persons' ages at death by run path (survivorEngine::death_ages); empty when everyone
    // lives through the horizon.
    std::vector<survivorEngine::DeathAges> death_ages = {};
};

// What a year step found when the household's qualified dividends exceed its income total; the
// year loop reports it once it knows it was the first failure in path order.
struct QualifiedDividendsExceedIncome {
    double qualified_dividends;
    double income_total;
};

// Steps the household through one path's years. The configuration, the run context and the
// persons are only read, so the steps of all threads share them; what the engines work out for a
// path lives in the step's own path context. A year is a sequence of named steps handing one
// local year record on: RMDs, income, investment income, contributions or the withdrawal, tax
// and net cash, market and fees, record.
class HouseholdYearStep {
public:
    HouseholdYearStep(const RunPlan& plan, const Simulation& sim_config, const RunContext& run,
                      const Person& husband, const Person* wife)
        : plan_(plan)
        , sim_(sim_config)
        , run_(run)
        , persons_{&husband, wife}
        , count_(plan.couple ? 2 : 1)
        , conversions_(rothConversionEngine::conversion_mode_of(sim_config.roth_conversion_mode))
        , roth_(conversions_ != rothConversionEngine::ConversionMode::off ||
                holds_roth(plan, husband, wife))
        , single_(single_filing(plan, sim_config, run))
        , joint_filing_{&sim_, &run_, &path_}
        , single_filing_{single_ ? TaxFiling{&single_->sim, &single_->run, &single_->path}
                                 : joint_filing_} {}
    // The step hands the engines pointers to its own buckets.
    HouseholdYearStep(const HouseholdYearStep&) = delete;
    HouseholdYearStep& operator=(const HouseholdYearStep&) = delete;

    // Simulates path s on `market` (N + 1 entries per class) and records it. Fails with
    // std::runtime_error when the path's amounts leave the range of finite numbers, and with
    // QualifiedDividendsExceedIncome.
    void simulate(std::size_t s, const monteCarloEngine::MarketPath& market,
                  ResultCollector& collector);

private:
    // What every year of one path shares: the path, its market and where it is recorded.
    struct PathRun {
        std::size_t s;
        const monteCarloEngine::MarketPath& market;
        ResultCollector& collector;
        bool record_detail;
        bool record_totals;
    };
    // One simulated year, as each step hands it to the next.
    struct Year;

    void begin_path(const PathRun& path);
    // The survivor's first year alone: the deceased's holdings pass to the survivor.
    void inherit();
    // A year of the survivor alone: the survivor's income and the survivor's withdrawal.
    [[gnu::cold, gnu::noinline]] IncomeRecord survivor_income(const Year& year) const;
    [[gnu::cold, gnu::noinline]] withdrawalEngine::WithdrawalResult
    survivor_withdrawal(const Year& year);
    void take_rmds(Year& year);
    void add_income(Year& year);
    void add_investment_income(Year& year);
    void contribute(Year& year);
    void withdraw(Year& year);
    void pay_tax(const PathRun& path, Year& year);
    // The year's Roth conversion, after its RMDs and withdrawal: moves pre-tax money into the
    // Roth buckets, adds it to the year's ordinary income and pays the tax it adds from the
    // after-tax holdings, withholding from the conversion what they cannot pay. Returns that
    // tax, which the year's money does not pay.
    double convert_to_roth(Year& year, double ordinary);
    // The persons' Medicare premium surcharge of the year: each person of 65 or more pays the
    // tier of the household's income two simulated years earlier; none in the first two years,
    // whose look-back falls before the run.
    double medicare_surcharge(const Year& year) const;
    // Draws a deficit of the year from the buckets by the drawing order (after-tax holdings
    // first, then pre-tax and Roth holdings, Roth before pre-tax with draw_roth_before_pre_tax).
    // Pre-tax dollars are taxable income of the year, so their draw is raised until it also pays
    // the extra tax it causes; only when the holdings run out too does part of that tax stay
    // unpaid (the path has then run short). Roth dollars are untaxed. Sets the year's tax with the
    // draw, its emergency pre-tax draw and the extra tax paid and left unpaid.
    void cover_deficit(Year& year, double deficit);
    void apply_market(const PathRun& path, Year& year);
    void record_year(const PathRun& path, const Year& year);
    void finish_path(const PathRun& path);
    YearFigures year_figures(const Year& year) const;

    // Whether a path of the run can ever hold Roth money: Roth holdings at the start, a Roth share
    // of 401(k) contributions or conversions. A run without it skips the Roth buckets' market
    // step.
    bool holds_roth(const RunPlan& plan, const Person& husband, const Person* wife) const;

    // The single filer's tables of a couple whose lifespans may end before the horizon, when the
    // couple does not file single already: a configuration, run context and path context of its
    // own, whose tax tables are those of a single person.
    struct SingleFiling {
        Simulation sim;
        RunContext run;
        PathContext path;
    };
    static std::unique_ptr<SingleFiling> single_filing(const RunPlan& plan, const Simulation& sim,
                                                       const RunContext& run);
    // Whether year y of the path is one of the survivor's years alone.
    bool alone(int y) const { return widow_ && y >= widow_->first_single_year; }

    // The persons whose buckets the engines work on: one, or two for a couple; the survivor
    // alone once the holdings have passed.
    std::span<PortfolioState* const> held() const { return holders_; }
    double liquid() const { return ports_[0].total_value() + ports_[1].total_value(); }

    const RunPlan& plan_;
    const Simulation& sim_;
    const RunContext& run_;
    // The husband and the wife (null without a second person), by their index.
    std::array<const Person*, kMaxPersons> persons_;
    std::size_t count_;
    rothConversionEngine::ConversionMode conversions_;
    bool roth_;
    std::unique_ptr<SingleFiling> single_;
    PathContext path_;
    // What a year is taxed by: the household's tables, and those of the survivor alone (the
    // household's own when the couple files single or nobody dies).
    struct TaxFiling {
        const Simulation* sim;
        const RunContext* run;
        PathContext* path;
    };
    TaxFiling joint_filing_;
    TaxFiling single_filing_;
    // The path's first death that the spouse outlives, if any.
    std::optional<survivorEngine::Survivorship> widow_;
    // Whether path_ holds the engines' inflation factor lists of a path outside the historical
    // windows; every such path of a run inflates alike, so they serve the later paths.
    bool constant_inflation_ready_ = false;
    // Each person's buckets; a single person's second entry stays empty.
    std::array<PortfolioState, kMaxPersons> ports_{PortfolioState{0, 0, 0, 0, 0, 0, 0},
                                                   PortfolioState{0, 0, 0, 0, 0, 0, 0}};
    std::array<PortfolioState*, kMaxPersons> held_{&ports_[0], &ports_[1]};
    std::span<PortfolioState* const> holders_{held_.data(), count_};
    // The path's taxes and draws of each year, for its totals.
    std::vector<double> taxes_;
    std::vector<double> draws_;
    // The path's modified adjusted gross income of each year (with the Medicare surcharge only).
    std::vector<double> magi_;
    // The path's retirement withdrawal of each year, in that year's dollars.
    std::vector<double> spending_;
};
