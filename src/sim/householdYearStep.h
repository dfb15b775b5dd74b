#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "dataClasses/portfolioState.h"
#include "sim/engines/monteCarloEngine.h"
#include "sim/resultCollector.h"
#include "sim/runContext.h"
#include "sim/simulationObject.h"

#include <cstddef>
#include <optional>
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
};

// What a year step found when the household's qualified dividends exceed its income total; the
// year loop reports it once it knows it was the first failure in path order.
struct QualifiedDividendsExceedIncome {
    double qualified_dividends;
    double income_total;
};

// Steps the household through one path's years. The configuration, the run context and the
// persons are only read, so the steps of all threads share them; what the engines work out for a
// path lives in the step's own path context.
class HouseholdYearStep {
public:
    HouseholdYearStep(const RunPlan& plan, const Simulation& sim_config, const RunContext& run,
                      const Person& husband, const Person* wife)
        : plan_(plan)
        , sim_(sim_config)
        , run_(run)
        , husband_(husband)
        , wife_(wife) {}

    // Simulates path s on `market` (N + 1 entries per class) and records it. Fails with
    // std::runtime_error when the path's amounts leave the range of finite numbers, and with
    // QualifiedDividendsExceedIncome.
    void simulate(std::size_t s, const monteCarloEngine::MarketPath& market,
                  ResultCollector& collector);

private:
    // Draws a deficit of the year from the buckets by the drawing order, after-tax holdings
    // first, then pre-tax holdings. Pre-tax dollars are taxable income of the year, so their draw
    // is raised until it also pays the extra tax it causes; only when the pre-tax holdings run
    // out too does part of that tax stay unpaid (the path has then run short). Returns the
    // year's tax with the draw; adds the pre-tax draw to `emergency` and all that was drawn to
    // `draws`.
    taxEngine::TaxSplit cover_deficit(double deficit, double ordinary, double qd,
                                      const taxEngine::TaxSplit& baseline,
                                      const TaxYearCache& year_cache, double& emergency,
                                      double& draws);

    YearFigures year_figures(const IncomeRecord& income,
                             const portfolioEngine::InvestmentIncome& investment,
                             const taxEngine::TaxSplit& tax, double ira_401k, double expense,
                             double emergency, double fund_expenses,
                             double withdrawal_spending) const;

    const RunPlan& plan_;
    const Simulation& sim_;
    const RunContext& run_;
    const Person& husband_;
    const Person* wife_;
    PathContext path_;
    // Whether path_ holds the engines' inflation factor lists of a path outside the historical
    // windows; every such path of a run inflates alike, so they serve the later paths.
    bool constant_inflation_ready_ = false;
    PortfolioState h_{0, 0, 0, 0, 0, 0, 0};
    PortfolioState w_{0, 0, 0, 0, 0, 0, 0};
    // The extra tax of the year's emergency pre-tax draw, the part of it that draw paid and the
    // part left unpaid because the holdings ran out.
    double tax_delta_ = 0.0;
    double delta_paid_ = 0.0;
    double delta_unpaid_ = 0.0;
    // The path's taxes and draws of each year, for its totals.
    std::vector<double> taxes_;
    std::vector<double> draws_;
    // The path's retirement withdrawal of each year, in that year's dollars.
    std::vector<double> spending_;
};
