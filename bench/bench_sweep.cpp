// The success map and its solver on the default household, in process:
//   (a) a 17 × 11 historical map: withdrawal 2–6 % by 0.25 × stocks 0–100 % by 10;
//   (b) the same map over 1,000 sampled paths per cell;
//   (c) the spending solver over historical windows at a 95 % target.

#include "sim/runs/sweep.h"
#include "utils/io_utils.h"

#include <benchmark/benchmark.h>

namespace {

ApplicationState household() {
    ApplicationState state = default_application_state(io_utils::load_market_data().value());
    state.mode = "Advanced";
    return state;
}

void run_map(benchmark::State& state, const sweep::Market& market) {
    const ApplicationState base = household();
    const sweep::Axis x = sweep::make_axis(sweep::Param::withdrawal_pct, 2.0, 6.0, 0.25);
    const sweep::Axis y = sweep::make_axis(sweep::Param::stock_pct, 0.0, 100.0, 10.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sweep::run_map(base, x, y, market));
    }
}

void BM_SuccessMapHistorical(benchmark::State& state) {
    run_map(state, sweep::Market{.historical = true});
}
void BM_SuccessMapSampled1000(benchmark::State& state) {
    run_map(state, sweep::Market{.historical = false, .paths = 1000, .seed = 1});
}
void BM_SpendingSolverHistorical(benchmark::State& state) {
    const ApplicationState base = household();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            sweep::solve(base, sweep::Target::spending, 95.0, sweep::Market{.historical = true}));
    }
}

} // namespace

// Cells run on every core, so times are wall-clock.
BENCHMARK(BM_SuccessMapHistorical)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SuccessMapSampled1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SpendingSolverHistorical)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
