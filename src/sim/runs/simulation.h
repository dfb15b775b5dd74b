#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "sim/config/simulationObject.h"
#include "sim/loop/coreResults.h"
#include "sim/results/portfolioPlotData.h"
#include "sim/runs/runCopies.h"
#include "utils/randomStream.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The summary figures: path 0 of the core results, renamed for the summary dialog and its file,
// plus the shortfall rate.
struct SummaryResults {
    std::vector<double> year;
    std::vector<double> total_assets;
    std::vector<double> pre_tax_assets;
    std::vector<double> post_tax_assets;
    std::vector<double> real_estate;
    std::vector<double> gross_income;
    std::vector<double> net_income;
    std::vector<double> taxes;
    std::vector<double> tax_bracket;
    std::vector<double> expenses;
    std::vector<double> net_cash_flow;
    std::vector<double> wages;
    std::vector<double> rmd;
    std::vector<double> ira_401k;
    std::vector<double> social_security;
    std::vector<double> pensions;
    std::vector<double> annuities;
    std::vector<double> withdrawal;
    std::vector<double> fund_expenses;
    std::vector<double> bond_interest;
    std::vector<double> cash_interest;
    std::vector<double> qualified_dividends;
    // Each person's Social Security benefit and the part of both the federal tax counts.
    std::vector<double> ss_husband;
    std::vector<double> ss_wife;
    std::vector<double> ss_taxable;
    std::vector<double> roth_assets;
    std::vector<double> roth_conversions;
    std::vector<double> roth_conversion_tax;
    std::vector<double> medicare_surcharge;
    std::optional<double> simulated_shortfall_rate;
    // What the lifespans did, unless everyone lives through the horizon.
    std::optional<LifetimeMeasures> lifetimes;

    struct SeriesEntry {
        const char* key;
        std::vector<double> SummaryResults::*member;
    };
    // Every yearly series, keyed and in order.
    static constexpr std::array<SeriesEntry, 29> series = {{
        {"year", &SummaryResults::year},
        {"total_assets", &SummaryResults::total_assets},
        {"pre_tax_assets", &SummaryResults::pre_tax_assets},
        {"post_tax_assets", &SummaryResults::post_tax_assets},
        {"real_estate", &SummaryResults::real_estate},
        {"gross_income", &SummaryResults::gross_income},
        {"net_income", &SummaryResults::net_income},
        {"taxes", &SummaryResults::taxes},
        {"tax_bracket", &SummaryResults::tax_bracket},
        {"expenses", &SummaryResults::expenses},
        {"net_cash_flow", &SummaryResults::net_cash_flow},
        {"wages", &SummaryResults::wages},
        {"rmd", &SummaryResults::rmd},
        {"ira_401k", &SummaryResults::ira_401k},
        {"social_security", &SummaryResults::social_security},
        {"pensions", &SummaryResults::pensions},
        {"annuities", &SummaryResults::annuities},
        {"withdrawal", &SummaryResults::withdrawal},
        {"fund_expenses", &SummaryResults::fund_expenses},
        {"bond_interest", &SummaryResults::bond_interest},
        {"cash_interest", &SummaryResults::cash_interest},
        {"qualified_dividends", &SummaryResults::qualified_dividends},
        {"ss_husband", &SummaryResults::ss_husband},
        {"ss_wife", &SummaryResults::ss_wife},
        {"ss_taxable", &SummaryResults::ss_taxable},
        {"roth_assets", &SummaryResults::roth_assets},
        {"roth_conversions", &SummaryResults::roth_conversions},
        {"roth_conversion_tax", &SummaryResults::roth_conversion_tax},
        {"medicare_surcharge", &SummaryResults::medicare_surcharge},
    }};
};

// Everything one request needs from a run of the year loop.
struct PipelineResult {
    int years = 0; // N
    // Year steps simulated for the request: paths × N summed over every run of the year loop it
    // made (the requested run, a separate shortfall run and the overlay lines).
    std::int64_t year_steps = 0;
    std::vector<int> years_list; // 0 ... N
    // The core results of the requested run. Their total-assets matrix is handed on to
    // portfolio_plot_data.raw_total_assets once percentiles and summary are taken from it.
    CoreResults core;
    std::vector<double> net_income; // path 0
    std::vector<double> net_profit;
    std::vector<double> taxes;
    std::vector<double> expense_amt;
    IncomeClassSeries breakdown_by_class;
    SummaryResults summary_results;
    PortfolioPlotData portfolio_plot_data;
};

// The one way from a configured household to results: the year loop, percentiles, plot data,
// summary, shortfall rate and overlay lines. The configuration is only read: the shortfall run
// and the overlay lines run on configurations derived from it, and every year-loop call prepares
// a run context of its own. Sampled paths, those of the shortfall run included, are drawn from
// `stream` in turn. The persons get their run-time Social Security start age.
PipelineResult run_pipeline(RunCopies& household, const DynamicExpenses& expenses,
                            const Simulation& sim_config, randomStream::NormalStream& stream,
                            std::optional<int> force_num_sims = std::nullopt);

// The same with the persons and holdings one by one.
PipelineResult run_pipeline(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                            Person& husband, Person* wife, const DynamicExpenses& expenses,
                            const Simulation& sim_config, randomStream::NormalStream& stream,
                            std::optional<int> force_num_sims = std::nullopt);

// Percent of paths whose total assets are 0.0 or less in some year, the start included.
double simulated_shortfall_rate(const YearlyMatrix& total_assets);
