#include "sim/runModes.h"

#include "sim/resultsCsv.h"
#include "sim/resultsPresenter.h"

#include <iostream>
#include <stdexcept>

namespace {

ResultsPresenter& presenter_of(const Simulation& sim_config) {
    if (sim_config.root == nullptr) {
        throw std::runtime_error("The run has nowhere to show its results");
    }
    return *sim_config.root;
}

bool csv_output_on(const Simulation& sim_config) {
    return sim_config.output_csv == "Output";
}

} // namespace

std::vector<double> operating_balance(const std::vector<double>& net_profit) {
    std::vector<double> balance(net_profit.size(), 0.0);
    for (std::size_t t = 1; t < net_profit.size(); ++t) {
        balance[t] = balance[t - 1] + net_profit[t];
    }
    return balance;
}

void run_sim_income(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                    Person& husband, Person* wife, const DynamicExpenses& expenses,
                    Simulation& sim_config) {
    ResultsPresenter& presenter = presenter_of(sim_config);
    const PipelineResult result =
        run_pipeline(husband_portfolio, wife_portfolio, husband, wife, expenses, sim_config, 1);
    presenter.record_results(result);
    presenter.plot_yearly_income(result.years, result.net_profit, result.net_income,
                                 result.breakdown_by_class, result.taxes, result.expense_amt,
                                 husband, wife, sim_config);
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_income_results_csv(
            result.years_list, result.net_income, result.net_profit, result.taxes,
            result.breakdown_by_class, sim_config, "income_simulation");
        std::cout << "Income simulation results written to: " << path << std::endl;
    }
}

void run_sim_operating_balance(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                               Person& husband, Person* wife, const DynamicExpenses& expenses,
                               Simulation& sim_config) {
    ResultsPresenter& presenter = presenter_of(sim_config);
    const PipelineResult result =
        run_pipeline(husband_portfolio, wife_portfolio, husband, wife, expenses, sim_config, 1);
    presenter.record_results(result);
    const std::vector<double> balance = operating_balance(result.net_profit);
    const std::vector<double>& portfolio_value = result.portfolio_plot_data.percentiles.median();
    presenter.plot_operating_balance(result.years, result.net_profit, balance, portfolio_value,
                                     husband, wife, sim_config);
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_operating_balance_results_csv(
            result.years_list, result.net_profit, balance, portfolio_value, sim_config,
            "operating_balance_simulation");
        std::cout << "Operating balance simulation results written to: " << path << std::endl;
    }
}

void run_sim_portfolio(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                       Person& husband, Person* wife, const DynamicExpenses& expenses,
                       Simulation& sim_config) {
    ResultsPresenter& presenter = presenter_of(sim_config);
    if (sim_config.num_sims > MAX_PORTFOLIO_SIMULATIONS) {
        sim_config.num_sims = MAX_PORTFOLIO_SIMULATIONS;
        presenter.show_information("Simulation Limit", "Number of simulations limited to 100000.");
    }
    const PipelineResult result =
        run_pipeline(husband_portfolio, wife_portfolio, husband, wife, expenses, sim_config);
    presenter.record_results(result);
    presenter.plot_portfolio_projection(result.years_list, result.portfolio_plot_data, sim_config,
                                        sim_config.annotate_plots, sim_config.sim_rebalance,
                                        husband, wife);
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_portfolio_results_csv(
            result.years_list, result.portfolio_plot_data, sim_config, "portfolio_simulation");
        std::cout << "Portfolio simulation results written to: " << path << std::endl;
    }
}

SummaryResults run_sim_summary(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                               Person& husband, Person* wife, const DynamicExpenses& expenses,
                               Simulation& sim_config) {
    ResultsPresenter& presenter = presenter_of(sim_config);
    const PipelineResult result =
        run_pipeline(husband_portfolio, wife_portfolio, husband, wife, expenses, sim_config, 1);
    presenter.record_results(result);
    presenter.show_summary_dialog(result.summary_results, husband, wife, sim_config,
                                  "Simulation Summary");
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_summary_results_csv(
            result.summary_results, sim_config, "summary_simulation");
        std::cout << "Simulation results written to: " << path << std::endl;
    }
    return result.summary_results;
}

std::optional<SummaryResults> run_simulation(const Portfolio& husband_portfolio,
                                             const Portfolio* wife_portfolio, Person& husband,
                                             Person* wife, const DynamicExpenses& expenses,
                                             Simulation& sim_config) {
    const std::string& type = sim_config.sim_type;
    if (type == "cashflow_sim") {
        run_sim_income(husband_portfolio, wife_portfolio, husband, wife, expenses, sim_config);
    } else if (type == "operating_balance_sim") {
        run_sim_operating_balance(husband_portfolio, wife_portfolio, husband, wife, expenses,
                                  sim_config);
    } else if (type == "portfolio_sim") {
        run_sim_portfolio(husband_portfolio, wife_portfolio, husband, wife, expenses, sim_config);
    } else if (type == "summary_sim") {
        return run_sim_summary(husband_portfolio, wife_portfolio, husband, wife, expenses,
                               sim_config);
    }
    return std::nullopt;
}
