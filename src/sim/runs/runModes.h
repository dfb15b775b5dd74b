#pragma once

#include "sim/results/resultsPresenter.h"
#include "sim/runs/runRequest.h"
#include "sim/runs/simulation.h"

#include <optional>
#include <vector>

// The four run modes: each runs the request through the pipeline once, hands the result to the
// presenter to show, and writes the run's CSV file when output is on. The chart or dialog is
// always made before any file is written. The request is left as it was.

inline constexpr int MAX_PORTFOLIO_SIMULATIONS = 100000;

// What the paths of a finished multi-path run are replayed from: its request (with the
// configuration the run used) and its stream in the state the run found it. A portfolio run of
// sampled paths hands it to the presenter.
struct PathReplay {
    RunRequest request;
    randomStream::NormalStream stream_at_start;
};

// Dispatches on the configuration's sim_type; a value outside the four run types runs nothing
// and returns nothing. The summary run returns its summary results.
std::optional<SummaryResults> run_simulation(const RunRequest& request,
                                             ResultsPresenter& presenter);

void run_sim_income(const RunRequest& request, ResultsPresenter& presenter);

void run_sim_operating_balance(const RunRequest& request, ResultsPresenter& presenter);

// A request for more than MAX_PORTFOLIO_SIMULATIONS paths runs that many, after an information
// box says so.
void run_sim_portfolio(const RunRequest& request, ResultsPresenter& presenter);

SummaryResults run_sim_summary(const RunRequest& request, ResultsPresenter& presenter);

// A request run through the pipeline, and the run's own copies of the persons as the run left
// them (with their run-time Social Security start age).
struct RequestRun {
    PipelineResult result;
    RunCopies household;
};

// The one road from a request to results, which every run mode, the explorer, the sweeps and
// the ledgers take: the request's household copied, its expenses, the given configuration
// (the request's own or one derived from it) and the request's stream.
RequestRun run_request(const RunRequest& request, const Simulation& sim_config,
                       std::optional<int> force_num_sims);

// The request's own paths (its configuration's paths, at most MAX_PORTFOLIO_SIMULATIONS, one for
// single-path bands), without presenting them or writing files.
RequestRun run_request(const RunRequest& request);
PipelineResult run_request_paths(const RunRequest& request);

// Entry t is the net profit summed over years 1 ... t; entry 0 is 0.
std::vector<double> operating_balance(const std::vector<double>& net_profit);
