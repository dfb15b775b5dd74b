/*
 * Turns a run request into a simulation run and hands the outcome to a presenter and, when
 * switched on, to a CSV file. run_simulation picks the mode from the request's type; the mode
 * calls the three-argument run_request, presents the result with a context built from that run,
 * then writes its CSV. Each run works on a household copied from the request and kept beside the
 * result.
 */
#include "sim/runs/runModes.h"

#include "sim/results/resultsCsv.h"
#include "utils/consoleSink.h"

#include <algorithm>
#include <ostream>

namespace {

bool csv_output_on(const Simulation& sim_config) {
    return sim_config.output_csv == "Output";
}

// The wife pointer leads into run.household, so run must stay alive while the context is used; it
// is null when the run has no second person.
PresentationContext context_of(const Simulation& sim_config, RequestRun& run) {
    return PresentationContext{.sim_config = sim_config,
                               .husband = run.household.husband,
                               .wife = run.household.wife_or_null()};
}

} // namespace

// Running sum that starts at 0 and leaves out the first profit: {5, 10, -4} gives {0, 10, 6}. An
// empty input gives an empty balance.
std::vector<double> operating_balance(const std::vector<double>& net_profit) {
    std::vector<double> balance(net_profit.size(), 0.0);
    for (std::size_t t = 1; t < net_profit.size(); ++t) {
        balance[t] = balance[t - 1] + net_profit[t];
    }
    return balance;
}

void run_sim_income(const RunRequest& request, ResultsPresenter& presenter) {
    const Simulation& sim_config = request.sim_config;
    RequestRun run = run_request(request, sim_config, 1);
    const PipelineResult& result = run.result;
    presenter.present(ResultKind::cashflow, result, context_of(sim_config, run));
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_income_results_csv(
            result.years_list, result.net_income, result.net_profit, result.taxes,
            result.breakdown_by_class, sim_config, "income_simulation");
        consoleSink::out() << "Income simulation results written to: " << path << std::endl;
    }
}

void run_sim_operating_balance(const RunRequest& request, ResultsPresenter& presenter) {
    const Simulation& sim_config = request.sim_config;
    RequestRun run = run_request(request, sim_config, 1);
    const PipelineResult& result = run.result;
    const std::vector<double> balance = operating_balance(result.net_profit);
    PresentationContext context = context_of(sim_config, run);
    // The context holds a pointer to the local vector, so balance has to live until present
    // returns.
    context.operating_balance = &balance;
    presenter.present(ResultKind::operating_balance, result, context);
    if (csv_output_on(sim_config)) {
        const std::vector<double>& portfolio_value =
            result.portfolio_plot_data.percentiles.median();
        const std::string path = resultsCsv::write_operating_balance_results_csv(
            result.years_list, result.net_profit, balance, portfolio_value, sim_config,
            "operating_balance_simulation");
        consoleSink::out() << "Operating balance simulation results written to: " << path
                           << std::endl;
    }
}

void run_sim_portfolio(const RunRequest& request, ResultsPresenter& presenter) {
    // A request above the limit runs as a configuration derived from it with the limit's paths.
    std::optional<Simulation> capped;
    if (request.sim_config.num_sims > MAX_PORTFOLIO_SIMULATIONS) {
        capped.emplace(request.sim_config);
        capped->num_sims = MAX_PORTFOLIO_SIMULATIONS;
        presenter.show_information("Simulation Limit", "Number of simulations limited to 100000.");
    }
    // Everything below reads this reference, so the run, the replay and the CSV agree on the path
    // count.
    const Simulation& sim_config = capped ? *capped : request.sim_config;
    // The stream as the run finds it, for replaying any of its sampled paths afterwards.
    std::optional<PathReplay> replay;
    if (is_multi_path_run(sim_config) && !is_historical_window_run(sim_config)) {
        // Has to come before run_request, which hands the same request's stream to the pipeline.
        replay.emplace(PathReplay{request, request.stream()});
        replay->request.sim_config = sim_config;
        // Cleared in the replay's copy alone; the run below still goes through the caller's
        // request.
        replay->request.random_stream = nullptr;
    }
    RequestRun run = run_request(request, sim_config, std::nullopt);
    const PipelineResult& result = run.result;
    PresentationContext context = context_of(sim_config, run);
    context.replay = replay ? &*replay : nullptr;
    presenter.present(ResultKind::portfolio, result, context);
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_portfolio_results_csv(
            result.years_list, result.portfolio_plot_data, sim_config, "portfolio_simulation");
        consoleSink::out() << "Portfolio simulation results written to: " << path << std::endl;
    }
}

SummaryResults run_sim_summary(const RunRequest& request, ResultsPresenter& presenter) {
    const Simulation& sim_config = request.sim_config;
    RequestRun run = run_request(request, sim_config, 1);
    const PipelineResult& result = run.result;
    presenter.present(ResultKind::summary, result, context_of(sim_config, run));
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_summary_results_csv(
            result.summary_results, sim_config, "summary_simulation");
        consoleSink::out() << "Simulation results written to: " << path << std::endl;
    }
    // Copied out, as result refers into run, which ends with this function.
    return result.summary_results;
}

// Takes the configuration apart from the request, so a mode can run changed settings while the
// request stays as it is. The pipeline gets the household copy, and whatever it writes there comes
// back in run.household.
RequestRun run_request(const RunRequest& request, const Simulation& sim_config,
                       std::optional<int> force_num_sims) {
    RequestRun run{.result = {}, .household = request.household};
    run.result =
        run_pipeline(run.household, request.expenses, sim_config, request.stream(), force_num_sims);
    return run;
}

RequestRun run_request(const RunRequest& request) {
    Simulation sim_config = request.sim_config;
    // Same limit as in run_sim_portfolio, but applied without a message, as there is no presenter
    // here; a smaller count passes unchanged.
    sim_config.num_sims = std::min(sim_config.num_sims, MAX_PORTFOLIO_SIMULATIONS);
    return run_request(request, sim_config, std::nullopt);
}

PipelineResult run_request_paths(const RunRequest& request) {
    return run_request(request).result;
}

// Only the summary mode returns a value. An unknown type runs nothing and gives nullopt like the
// other modes, so the return value can't tell them apart.
std::optional<SummaryResults> run_simulation(const RunRequest& request,
                                             ResultsPresenter& presenter) {
    const std::string& type = request.sim_config.sim_type;
    if (type == "cashflow_sim") {
        run_sim_income(request, presenter);
    } else if (type == "operating_balance_sim") {
        run_sim_operating_balance(request, presenter);
    } else if (type == "portfolio_sim") {
        run_sim_portfolio(request, presenter);
    } else if (type == "summary_sim") {
        return run_sim_summary(request, presenter);
    }
    return std::nullopt;
}
