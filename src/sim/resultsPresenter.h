#pragma once

#include "dataClasses/person.h"
#include "sim/coreResults.h"
#include "sim/portfolioPlotData.h"

#include <string>
#include <vector>

class Simulation;
struct PipelineResult;
struct SummaryResults;

// Where the run modes put what they show. The desktop program shows chart windows, the summary
// dialog and message boxes; the command-line runner writes files and text; tests record calls.
// The persons are the run's copies; the second is null for a single person.
class ResultsPresenter {
public:
    virtual ~ResultsPresenter() = default;

    // Every runner passes its pipeline result here first, before it draws anything.
    virtual void record_results(const PipelineResult& result);

    virtual void show_information(const std::string& title, const std::string& text) = 0;

    virtual void plot_portfolio_projection(const std::vector<int>& years,
                                           const PortfolioPlotData& simulation_data,
                                           const Simulation& sim_config, bool annotate,
                                           const std::string& strategy_text, const Person& husband,
                                           const Person* wife) = 0;

    virtual void plot_yearly_income(int years_to_simulate, const std::vector<double>& net_profit,
                                    const std::vector<double>& net_income,
                                    const IncomeClassSeries& income_by_class,
                                    const std::vector<double>& taxes,
                                    const std::vector<double>& expenses, const Person& husband,
                                    const Person* wife, const Simulation& sim_config) = 0;

    virtual void plot_operating_balance(int years_to_simulate,
                                        const std::vector<double>& net_profit,
                                        const std::vector<double>& operating_balance,
                                        const std::vector<double>& portfolio_value,
                                        const Person& husband, const Person* wife,
                                        const Simulation& sim_config) = 0;

    virtual void show_summary_dialog(const SummaryResults& summary_results, const Person& husband,
                                     const Person* wife, const Simulation& sim_config,
                                     const std::string& title) = 0;
};
