// Pipeline time of the requests users make most, without process start:
//   (a) a summary request of the default household: one path plus its shortfall run, with the
//       default historical windows and with 1000 sampled paths;
//   (b) a 1000-path sampled portfolio request;
//   (c) a historical-window portfolio request;
//   (d) sampled portfolio requests of 8000 paths (the smallest kind split over threads) and of
//       100,000 paths over 30 years, and the latter with lifespans drawn from the life table;
//   (e) the eleven percentile series alone, over 31 columns of 121 paths (the historical
//       windows), of 1000 and of 100,000 paths.
// The counter reports year steps per second: every path of every run of the year loop a request
// makes (its own run, a separate shortfall run and any overlay lines) times the horizon.

#include "../tests/support/household.h"
#include "sim/engines/statsCollector.h"
#include "sim/runs/simulation.h"
#include "utils/randomStream.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// The application's default controls and settings, as fractions.
SimulationOptions default_request(const char* sim_type, const char* subplot_mode,
                                  const char* market_mode, int num_sims) {
    return SimulationOptions{
        .start_year = 2026,
        .years_to_simulate = 30,
        .inflation_rate = 0.028,
        .num_sims = num_sims,
        .fund_expense = 0.005,
        .use_fund_expenses = true,
        .plot_mode = "real",
        .subplot_mode = subplot_mode,
        .include_rmd = true,
        .calculate_income_taxes = true,
        .tax_filing_status = "Married filing jointly",
        .calculate_state_taxes = true,
        .state_of_residence = "NM",
        .second_person_enabled = true,
        .eq_mean = 0.0798,
        .bd_mean = 0.0393,
        .cs_mean = 0.02,
        .eq_std = 0.22,
        .bd_std = 0.06,
        .cs_std = 0.002,
        .sim_type = sim_type,
        .re_mean = 0.02,
        .re_std = 0.002,
        .sim_rebalance = "maintain-current-allocation",
        .custom_cash = 1.0,
        .monte_carlo_mode = market_mode,
        .rebalance_every_year = true,
        .retirement_withdraw_mode = "Percentage + Inflation",
    };
}

void run_request(benchmark::State& state, const SimulationOptions& options, int force_paths) {
    randomStream::seed_random_stream(2026);
    std::int64_t year_steps = 0;
    for (auto _ : state) {
        TestHousehold hh;
        Simulation sim(options);
        const std::optional<int> force =
            force_paths > 0 ? std::optional<int>(force_paths) : std::nullopt;
        PipelineResult r =
            run_pipeline(hh.husband_portfolio, &hh.wife_portfolio, hh.husband, &hh.wife,
                         hh.expenses, sim, randomStream::process_stream(), force);
        benchmark::DoNotOptimize(r);
        year_steps += r.year_steps;
    }
    state.counters["year_steps/s"] =
        benchmark::Counter(static_cast<double>(year_steps), benchmark::Counter::kIsRate);
}

void BM_SummaryHistoricalShortfall(benchmark::State& state) {
    run_request(state, default_request("summary_sim", "fill", "rollingHistoricalWindows", 1000), 1);
}
void BM_SummarySampledShortfall(benchmark::State& state) {
    run_request(state, default_request("summary_sim", "fill", "pathBasedAnnualSampling", 1000), 1);
}
void BM_Portfolio1000Sampled(benchmark::State& state) {
    run_request(
        state, default_request("portfolio_sim", "monte_carlo", "pathBasedAnnualSampling", 1000), 0);
}
void BM_PortfolioHistorical(benchmark::State& state) {
    run_request(state,
                default_request("portfolio_sim", "monte_carlo", "rollingHistoricalWindows", 1000),
                0);
}
void BM_Portfolio8000Sampled(benchmark::State& state) {
    run_request(
        state, default_request("portfolio_sim", "monte_carlo", "pathBasedAnnualSampling", 8000), 0);
}
void BM_Portfolio100000Sampled(benchmark::State& state) {
    run_request(state,
                default_request("portfolio_sim", "monte_carlo", "pathBasedAnnualSampling", 100000),
                0);
}

// The same with each person's lifespan drawn from the life table: the survivors' years file
// single and inherit.
void BM_Portfolio100000SampledDrawnLifespans(benchmark::State& state) {
    SimulationOptions options =
        default_request("portfolio_sim", "monte_carlo", "pathBasedAnnualSampling", 100000);
    options.lifespans = "Drawn from the life table";
    run_request(state, options, 0);
}
// Balances of the shape a run produces: spread out multiplicatively, with one path in eight
// depleted to zero.
void BM_Percentiles(benchmark::State& state) {
    const auto paths = static_cast<std::size_t>(state.range(0));
    YearlyMatrix results(paths, 31);
    randomStream::NormalStream stream(2026);
    for (std::size_t p = 0; p < paths; ++p) {
        for (std::size_t c = 0; c < results.cols(); ++c) {
            const double balance = 1.0e6 * std::exp(0.3 * stream.standard_normal());
            results(p, c) = p % 8 == 0 && c > 10 ? 0.0 : balance;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(statsCollector::compute_portfolio_statistics(results));
    }
}

} // namespace

// The paths of a run are spread over worker threads, so the benchmark thread's CPU time leaves
// most of the work out: times and rates are wall-clock.
BENCHMARK(BM_SummaryHistoricalShortfall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SummarySampledShortfall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Portfolio1000Sampled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PortfolioHistorical)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Portfolio8000Sampled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Portfolio100000Sampled)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Portfolio100000SampledDrawnLifespans)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_Percentiles)
    ->Arg(121)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
