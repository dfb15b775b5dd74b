#pragma once

#include "sim/resultsPresenter.h"
#include "sim/simulation.h"

#include <string>
#include <vector>

// Records what the run modes ask to show.
class RecordingPresenter : public ResultsPresenter {
public:
    std::vector<std::string> calls;
    std::vector<std::string> information;
    std::size_t recorded_paths = 0;
    std::vector<double> operating_balance;
    std::vector<double> portfolio_value;

    void record_results(const PipelineResult& result) override {
        recorded_paths = result.core.paths();
    }
    void show_information(const std::string& title, const std::string& text) override {
        calls.push_back("information");
        information.push_back(title + ": " + text);
    }
    void plot_portfolio_projection(const std::vector<int>&, const PortfolioPlotData&,
                                   const Simulation&, bool, const std::string&, const Person&,
                                   const Person*) override {
        calls.push_back("portfolio");
    }
    void plot_yearly_income(int, const std::vector<double>&, const std::vector<double>&,
                            const IncomeClassSeries&, const std::vector<double>&,
                            const std::vector<double>&, const Person&, const Person*,
                            const Simulation&) override {
        calls.push_back("cashflow");
    }
    void plot_operating_balance(int, const std::vector<double>&, const std::vector<double>& balance,
                                const std::vector<double>& value, const Person&, const Person*,
                                const Simulation&) override {
        calls.push_back("operating_balance");
        operating_balance = balance;
        portfolio_value = value;
    }
    void show_summary_dialog(const SummaryResults&, const Person&, const Person*, const Simulation&,
                             const std::string& title) override {
        calls.push_back("summary:" + title);
    }
};
