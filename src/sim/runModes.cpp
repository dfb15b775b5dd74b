/*
 * Carries one run request through the simulation pipeline and passes the result on. The four run
 * modes copy the household, run the pipeline on that copy, hand the result to the presenter and
 * then write a CSV file if output is on; a fifth entry point returns the pipeline result and
 * presents nothing. Three of the modes force a single simulation, while the portfolio mode and the
 * fifth entry take the count from a capped configuration. The random stream is shared state: the
 * request's own if it has one, otherwise the process-wide one.
 */
#include "sim/runModes.h"

#include "sim/resultsCsv.h"

#include <algorithm>
#include <iostream>

namespace {

// The match is exact and case-sensitive; with any other text the run is presented but no file is
// written.
bool csv_output_on(const Simulation& sim_config) {
    return sim_config.output_csv == "Output";
}

// The run's own copies of the persons: the year loop writes their run-time Social Security start
// age, and the presenter is shown the persons as the run left them.
struct RunHousehold {
    // Copying here keeps the const request unchanged, so the same request can be run again from
    // the same persons.
    explicit RunHousehold(const RunCopies& copies)
        : persons(copies) {}
    RunCopies persons;

    // An absent second person is handed on as a null pointer. The pointer aims into this object,
    // so it is valid only while the household lives.
    Person* wife() { return persons.wife ? &*persons.wife : nullptr; }
    const Portfolio* wife_portfolio() const {
        return persons.wife_portfolio ? &*persons.wife_portfolio : nullptr;
    }
};

PipelineResult run_request_pipeline(const RunRequest& request, const Simulation& sim_config,
                                    RunHousehold& household, std::optional<int> force_num_sims) {
    RunCopies& p = household.persons;
    // Bound by reference, so the pipeline works on the chosen stream itself and not on a copy of
    // it.
    randomStream::NormalStream& stream =
        request.random_stream != nullptr ? *request.random_stream : randomStream::process_stream();
    return run_pipeline(p.husband_portfolio, household.wife_portfolio(), p.husband,
                        household.wife(), request.expenses, sim_config, force_num_sims, stream);
}

// Call this after the pipeline, when the persons carry what the run wrote on them. The wife
// pointer aims into household, so the context must not outlive it.
PresentationContext context_of(const Simulation& sim_config, RunHousehold& household) {
    return PresentationContext{
        .sim_config = sim_config, .husband = household.persons.husband, .wife = household.wife()};
}

} // namespace

// Running sum that leaves out the first entry: {5, 10, -4} gives {0, 10, 6}. An empty input gives
// an empty result, because the loop starts at 1 and touches nothing.
std::vector<double> operating_balance(const std::vector<double>& net_profit) {
    std::vector<double> balance(net_profit.size(), 0.0);
    for (std::size_t t = 1; t < net_profit.size(); ++t) {
        balance[t] = balance[t - 1] + net_profit[t];
    }
    return balance;
}

void run_sim_income(const RunRequest& request, ResultsPresenter& presenter) {
    const Simulation& sim_config = request.sim_config;
    RunHousehold household(request.household);
    const PipelineResult result = run_request_pipeline(request, sim_config, household, 1);
    presenter.present(ResultKind::cashflow, result, context_of(sim_config, household));
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_income_results_csv(
            result.years_list, result.net_income, result.net_profit, result.taxes,
            result.breakdown_by_class, sim_config, "income_simulation");
        std::cout << "Income simulation results written to: " << path << std::endl;
    }
}

void run_sim_operating_balance(const RunRequest& request, ResultsPresenter& presenter) {
    const Simulation& sim_config = request.sim_config;
    RunHousehold household(request.household);
    const PipelineResult result = run_request_pipeline(request, sim_config, household, 1);
    const std::vector<double> balance = operating_balance(result.net_profit);
    PresentationContext context = context_of(sim_config, household);
    // The context only points at the local vector, so balance has to stay alive until present has
    // returned.
    context.operating_balance = &balance;
    presenter.present(ResultKind::operating_balance, result, context);
    if (csv_output_on(sim_config)) {
        // The run was forced to one path, so the median is simply that path's own value in each
        // year.
        const std::vector<double>& portfolio_value =
            result.portfolio_plot_data.percentiles.median();
        const std::string path = resultsCsv::write_operating_balance_results_csv(
            result.years_list, result.net_profit, balance, portfolio_value, sim_config,
            "operating_balance_simulation");
        std::cout << "Operating balance simulation results written to: " << path << std::endl;
    }
}

void run_sim_portfolio(const RunRequest& request, ResultsPresenter& presenter) {
    // A request above the limit runs as a configuration derived from it with the limit's paths.
    std::optional<Simulation> capped;
    // A request for 250000 paths runs with 100000; a request for exactly 100000 passes unchanged
    // and unannounced. The message spells the number out, so it has to be edited together with the
    // constant.
    if (request.sim_config.num_sims > MAX_PORTFOLIO_SIMULATIONS) {
        capped.emplace(request.sim_config);
        capped->num_sims = MAX_PORTFOLIO_SIMULATIONS;
        presenter.show_information("Simulation Limit", "Number of simulations limited to 100000.");
    }
    const Simulation& sim_config = capped ? *capped : request.sim_config;
    RunHousehold household(request.household);
    // The stream as the run finds it, for replaying any of its sampled paths afterwards.
    std::optional<PathReplay> replay;
    // Taken before the pipeline call because the run moves the stream on; a copy made afterwards
    // would lead to other paths than those shown. Single-path and historical-window runs get no
    // replay.
    if (is_multi_path_run(sim_config) && !is_historical_window_run(sim_config)) {
        replay.emplace(PathReplay{request, request.random_stream != nullptr
                                               ? *request.random_stream
                                               : randomStream::process_stream()});
        // The stored request must carry the capped configuration that was really run. Its stream
        // pointer is cleared so that it no longer refers to the caller's stream, which has moved
        // on by then; the replay holds the starting stream itself.
        replay->request.sim_config = sim_config;
        replay->request.random_stream = nullptr;
    }
    const PipelineResult result =
        run_request_pipeline(request, sim_config, household, std::nullopt);
    PresentationContext context = context_of(sim_config, household);
    // Null means that there is nothing to replay. Otherwise the pointer is to a local of this
    // function and ends with it.
    context.replay = replay ? &*replay : nullptr;
    presenter.present(ResultKind::portfolio, result, context);
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_portfolio_results_csv(
            result.years_list, result.portfolio_plot_data, sim_config, "portfolio_simulation");
        std::cout << "Portfolio simulation results written to: " << path << std::endl;
    }
}

SummaryResults run_sim_summary(const RunRequest& request, ResultsPresenter& presenter) {
    const Simulation& sim_config = request.sim_config;
    RunHousehold household(request.household);
    const PipelineResult result = run_request_pipeline(request, sim_config, household, 1);
    presenter.present(ResultKind::summary, result, context_of(sim_config, household));
    if (csv_output_on(sim_config)) {
        const std::string path = resultsCsv::write_summary_results_csv(
            result.summary_results, sim_config, "summary_simulation");
        std::cout << "Simulation results written to: " << path << std::endl;
    }
    return result.summary_results;
}

// Applies the portfolio mode's cap without a message, on a copy of the configuration. The
// household copy is dropped on return, so what the run wrote on the persons is not available to
// the caller.
PipelineResult run_request_paths(const RunRequest& request) {
    Simulation sim_config = request.sim_config;
    sim_config.num_sims = std::min(sim_config.num_sims, MAX_PORTFOLIO_SIMULATIONS);
    RunHousehold household(request.household);
    return run_request_pipeline(request, sim_config, household, std::nullopt);
}

// An empty return does not tell an unknown type from a finished run: three of the four modes also
// end at the last line.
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
