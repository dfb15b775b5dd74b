#include "sim/loop/run_sim_core.h"

#include "sim/engines/incomeEngine.h"
#include "sim/engines/monteCarloEngine.h"
#include "sim/engines/survivorEngine.h"
#include "sim/engines/withdrawalEngine.h"
#include "sim/loop/householdYearStep.h"
#include "sim/loop/pathSource.h"
#include "sim/loop/resultCollector.h"
#include "sim/loop/runContext.h"
#include "sim/loop/runPreparation.h"
#include "utils/consoleSink.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <fmt/format.h>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>

namespace {

using monteCarloEngine::MarketPath;

// Paths are handed to the threads in blocks; a run is split across threads only when it has
// enough paths to repay starting them and waking an idle processor. Measured on two shared
// virtual processors, the 121 historical windows are faster on one thread, and 1000 sampled paths
// about a quarter faster on two; blocks of 64 paths keep the last block short.
constexpr std::size_t kPathsPerBlock = 64;
constexpr std::size_t kMinPathsForThreads = 512;
constexpr unsigned kMaxThreads = 8;

// The error of the first path that failed, in path order, whichever thread found it.
class FirstFailure {
public:
    std::size_t limit() const { return limit_.load(std::memory_order_relaxed); }

    void record(std::size_t s, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        if (s < limit_.load(std::memory_order_relaxed)) {
            limit_.store(s, std::memory_order_relaxed);
            error_ = std::move(error);
        }
    }

    // Writes the console line of a dividend failure, then raises the error.
    void rethrow_if_any() const {
        if (!error_) {
            return;
        }
        try {
            std::rethrow_exception(error_);
        } catch (const QualifiedDividendsExceedIncome& failure) {
            consoleSink::out() << "qualified_dividends: "
                               << textFormat::shortest_decimal(failure.qualified_dividends)
                               << " income-total: "
                               << textFormat::shortest_decimal(failure.income_total) << std::endl;
            throw std::runtime_error("Qualified dividends exceed total income");
        }
    }

private:
    std::mutex mutex_;
    std::atomic<std::size_t> limit_{std::numeric_limits<std::size_t>::max()};
    std::exception_ptr error_;
};

void simulate_paths_in_order(const RunPlan& plan, const PathSource& source,
                             const Simulation& sim_config, const RunContext& run,
                             const Person& husband, const Person* wife, ResultCollector& collector,
                             FirstFailure& failure) {
    HouseholdYearStep step(plan, sim_config, run, husband, wife);
    MarketPath market;
    for (std::size_t s = 0; s < collector.paths(); ++s) {
        collector.record_path_facts(s, source.make_path(s, market));
        try {
            step.simulate(s, market, collector);
        } catch (...) {
            failure.record(s, std::current_exception());
            return;
        }
    }
}

// Market paths come from the one random stream in path order, so blocks of paths are made one at
// a time and in order; the households of blocks already made are stepped by every thread at once.
// Each thread makes the next block when the backlog of made blocks runs low, and otherwise steps
// one. A block's slot is reused once its paths are done, which bounds memory.
class ParallelPaths {
public:
    ParallelPaths(const RunPlan& plan, const PathSource& source, const Simulation& sim_config,
                  const RunContext& run, const Person& husband, const Person* wife,
                  ResultCollector& collector, FirstFailure& failure, unsigned threads)
        : source_(source)
        , collector_(collector)
        , failure_(failure)
        , threads_(threads)
        , blocks_((collector.paths() + kPathsPerBlock - 1) / kPathsPerBlock)
        , slots_(std::min(blocks_, 2 * static_cast<std::size_t>(threads) + 2))
        , done_(blocks_, 0) {
        // The paths of every slot get their full length here, on the calling thread, so that
        // making a block reuses storage instead of allocating it on whichever thread makes it.
        for (auto& slot : slots_) {
            slot.resize(kPathsPerBlock);
            for (MarketPath& path : slot) {
                for (std::vector<double>* list : {&path.eq, &path.bd, &path.cs, &path.re}) {
                    list->resize(plan.columns);
                }
            }
        }
        // Every thread's step reads the one configuration, run context and persons; each keeps
        // its own path context.
        for (unsigned t = 0; t < threads; ++t) {
            steppers_.push_back(std::make_unique<Stepper>(plan, sim_config, run, husband, wife));
        }
    }

    void run() {
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < steppers_.size(); ++t) {
            threads.emplace_back([this, t] { work(steppers_[t]->step); });
        }
        work(steppers_[0]->step);
        for (auto& thread : threads) {
            thread.join();
        }
    }

private:
    // One thread's year step.
    struct Stepper {
        Stepper(const RunPlan& plan, const Simulation& sim_config, const RunContext& run,
                const Person& husband, const Person* wife)
            : step(plan, sim_config, run, husband, wife) {}
        HouseholdYearStep step;
    };

    std::size_t first_path(std::size_t block) const { return block * kPathsPerBlock; }
    std::size_t end_path(std::size_t block) const {
        return std::min(collector_.paths(), first_path(block) + kPathsPerBlock);
    }
    bool failed() const { return failure_.limit() != std::numeric_limits<std::size_t>::max(); }
    bool slot_free(std::size_t block) const {
        return block < slots_.size() || done_[block - slots_.size()] != 0;
    }

    void work(HouseholdYearStep& step) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (failed() && !making_) {
                // Paths before the failure still run, so that the first failure in path order
                // is the one reported; no new block is made.
                if (next_to_step_ >= made_) {
                    changed_.notify_all();
                    return;
                }
            }
            const bool can_make =
                !making_ && !failed() && next_to_make_ < blocks_ && slot_free(next_to_make_);
            const bool backlog_low = made_ - next_to_step_ < threads_;
            if (can_make && (backlog_low || next_to_step_ >= made_)) {
                const std::size_t b = next_to_make_++;
                making_ = true;
                lock.unlock();
                make_block(b);
                lock.lock();
                making_ = false;
                made_ = b + 1;
                changed_.notify_all();
            } else if (next_to_step_ < made_) {
                const std::size_t b = next_to_step_++;
                lock.unlock();
                step_block(step, b);
                lock.lock();
                done_[b] = 1;
                changed_.notify_all();
            } else if (next_to_step_ >= blocks_) {
                return;
            } else {
                changed_.wait(lock);
            }
        }
    }

    void make_block(std::size_t b) {
        std::vector<MarketPath>& slot = slots_[b % slots_.size()];
        for (std::size_t s = first_path(b); s < end_path(b); ++s) {
            try {
                collector_.record_path_facts(s, source_.make_path(s, slot[s - first_path(b)]));
            } catch (...) {
                failure_.record(s, std::current_exception());
                return;
            }
        }
    }

    void step_block(HouseholdYearStep& step, std::size_t b) {
        const std::vector<MarketPath>& slot = slots_[b % slots_.size()];
        for (std::size_t s = first_path(b); s < end_path(b) && s < failure_.limit(); ++s) {
            try {
                step.simulate(s, slot[s - first_path(b)], collector_);
            } catch (...) {
                failure_.record(s, std::current_exception());
                return;
            }
        }
    }

    const PathSource& source_;
    ResultCollector& collector_;
    FirstFailure& failure_;
    const std::size_t threads_;
    const std::size_t blocks_;
    std::vector<std::vector<MarketPath>> slots_;
    std::vector<char> done_;
    std::vector<std::unique_ptr<Stepper>> steppers_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t made_ = 0;
    std::size_t next_to_make_ = 0;
    std::size_t next_to_step_ = 0;
    bool making_ = false;
};

// Set on a thread while a PathsOnThisThread made on it lives.
thread_local bool paths_on_this_thread = false;

unsigned threads_for(std::size_t paths) {
    const unsigned available = std::min(std::thread::hardware_concurrency(), kMaxThreads);
    return paths >= kMinPathsForThreads && available > 1 ? available : 1;
}

} // namespace

// The horizon bounds the memory of a run, every calendar year of it must be countable, and the
// rates must leave amounts something to mean.
void require_runnable(const Simulation& sim_config) {
    const int n = sim_config.years_to_simulate;
    if (n < 0 || n > MAX_YEARS_TO_SIMULATE) {
        throw std::invalid_argument("years_to_simulate must be from 0 to " +
                                    std::to_string(MAX_YEARS_TO_SIMULATE) + ", got " +
                                    std::to_string(n));
    }
    if (sim_config.start_year > std::numeric_limits<int>::max() - n) {
        throw std::invalid_argument("start_year " + std::to_string(sim_config.start_year) +
                                    " leaves no room for " + std::to_string(n) +
                                    " simulated years");
    }
    // A price level that falls by 100 % or more cannot inflate or deflate any amount.
    if (!(sim_config.inflation_rate > LOWEST_RATE)) {
        throw std::invalid_argument("inflation_rate must be above -1 (-100 %), got " +
                                    textFormat::shortest_decimal(sim_config.inflation_rate));
    }
    // Fund expenses are a share of the balance: more than all of it would turn the buckets
    // negative, and the after-tax ones would then be set to zero, losing money unseen.
    if (sim_config.use_fund_expenses &&
        !(sim_config.fund_expense >= 0.0 && sim_config.fund_expense <= MAX_FUND_EXPENSE)) {
        throw std::invalid_argument("fund_expense must be from 0 to 1 (0 % to 100 %), got " +
                                    textFormat::shortest_decimal(sim_config.fund_expense));
    }
}

runSimCore::PathsOnThisThread::PathsOnThisThread()
    : previous_(paths_on_this_thread) {
    paths_on_this_thread = true;
}

runSimCore::PathsOnThisThread::~PathsOnThisThread() {
    paths_on_this_thread = previous_;
}

std::optional<int> runSimCore::_find_first_withdrawal_year(const Simulation& sim_config,
                                                           const Person& husband,
                                                           const Person* wife,
                                                           int years_to_simulate) {
    for (int y = 1; y <= years_to_simulate; ++y) {
        if (!withdrawalEngine::use_expenses_this_year(sim_config, husband, wife, y)) {
            return y;
        }
    }
    return std::nullopt;
}

namespace {

// Paths first_path ... first_path + count - 1 of the run the configuration describes; every
// path of the run when count is absent.
struct PathRange {
    std::size_t first_path = 0;
    std::optional<std::size_t> count;
};

// How many paths the year loop simulates: the requested ones, every prepared window of a
// historical-window run, or those of `range`, which must lie within the run.
int paths_to_run(const RunContext& run, int num_sims, bool historical, const PathRange& range) {
    int paths = num_sims;
    if (historical) {
        paths = run._hist_num_windows;
        if (paths <= 0) {
            throw std::runtime_error("Historical rolling-window mode prepared zero windows. "
                                     "Check the historical data file and years_to_simulate.");
        }
    }
    // Guards against sizes no run can have.
    if (paths < 1) {
        throw std::invalid_argument("The number of simulations must be at least 1, got " +
                                    std::to_string(paths));
    }
    if (range.count) {
        const std::size_t last = range.first_path + *range.count;
        if (*range.count == 0 || last > static_cast<std::size_t>(paths)) {
            throw std::out_of_range(fmt::format("path {} is not in a run of {} {}",
                                                std::max(last, range.first_path + 1), paths,
                                                historical ? "historical windows" : "paths"));
        }
        paths = static_cast<int>(*range.count);
    }
    return paths;
}

// The year loop over the paths of `range`, recorded as paths 0 ... count - 1. `inflation`, when
// given, receives the inflation rate of each simulation year 1 ... N of path first_path (entry 0
// is 0).
CoreResults run_year_loop(const Portfolio& husband_portfolio, const Portfolio* wife_portfolio,
                          Person& husband, Person* wife, const DynamicExpenses& expenses,
                          const Simulation& sim_config, int num_sims,
                          randomStream::NormalStream& stream, const PathRange& range,
                          std::vector<double>* inflation) {
    const int n = sim_config.years_to_simulate;
    require_runnable(sim_config);
    const bool historical = is_historical_window_run(sim_config);
    const std::optional<int> withdrawal_start_year =
        runSimCore::_find_first_withdrawal_year(sim_config, husband, wife, n);

    const RunContext run =
        prepare_run_context(sim_config, husband_portfolio, wife_portfolio, expenses);

    const int paths = paths_to_run(run, num_sims, historical, range);

    incomeEngine::prepare_social_security_start_ages(husband, wife, sim_config);

    const auto columns = static_cast<std::size_t>(n) + 1;
    ResultCollector collector(static_cast<std::size_t>(paths), n,
                              {.path_totals = historical,
                               .first_withdrawal_year = withdrawal_start_year,
                               .spending_floor_pct = sim_config.spending_floor_pct});

    RunPlan plan{husband_portfolio,
                 wife_portfolio,
                 expenses,
                 n,
                 columns,
                 sim_config.second_person_enabled,
                 historical,
                 sim_config.plot_mode == "real",
                 sim_config.use_fund_expenses ? sim_config.fund_expense : 0.0,
                 std::vector<double>(columns, 1.0),
                 range.first_path};
    plan.death_ages = survivorEngine::death_ages(
        sim_config, husband, wife, range.first_path + static_cast<std::size_t>(paths));
    if (!historical) {
        for (std::size_t t = 0; t < columns; ++t) {
            plan.discount[t] = std::pow(1.0 + sim_config.inflation_rate, static_cast<double>(t));
        }
    }

    FirstFailure failure;
    const unsigned threads = paths_on_this_thread ? 1 : threads_for(collector.paths());
    const PathSource source(sim_config, run, withdrawal_start_year, stream, range.first_path);
    if (threads > 1) {
        ParallelPaths(plan, source, sim_config, run, husband, wife, collector, failure, threads)
            .run();
    } else {
        simulate_paths_in_order(plan, source, sim_config, run, husband, wife, collector, failure);
    }
    failure.rethrow_if_any();
    if (inflation != nullptr) {
        PathContext path;
        if (historical) {
            path._active_historical_sim_index = static_cast<int>(range.first_path);
        }
        inflation->assign(columns, 0.0);
        for (int y = 1; y <= n; ++y) {
            (*inflation)[static_cast<std::size_t>(y)] =
                inflation_rate_of_year(sim_config, run, path, y);
        }
    }
    CoreResults results = collector.take();
    if (!plan.death_ages.empty()) {
        const Person* const persons[] = {&husband, wife};
        results.lifetimes = lifetime_measures(
            results.total_assets, {persons, plan.couple && wife != nullptr ? 2u : 1u},
            plan.death_ages, range.first_path, sim_config.start_year, results.taxes);
    }
    return results;
}

} // namespace

CoreResults simulate_yearly_portfolios(RunCopies& household, const DynamicExpenses& expenses,
                                       const Simulation& sim_config, int num_sims,
                                       randomStream::NormalStream& stream) {
    return run_year_loop(household.husband_portfolio, household.wife_portfolio_or_null(),
                         household.husband, household.wife_or_null(), expenses, sim_config,
                         num_sims, stream, PathRange{}, nullptr);
}

CoreResults simulate_yearly_portfolios(const Portfolio& husband_portfolio,
                                       const Portfolio* wife_portfolio, Person& husband,
                                       Person* wife, const DynamicExpenses& expenses,
                                       const Simulation& sim_config, int num_sims,
                                       randomStream::NormalStream& stream) {
    return run_year_loop(husband_portfolio, wife_portfolio, husband, wife, expenses, sim_config,
                         num_sims, stream, PathRange{}, nullptr);
}

SinglePathResults simulate_single_path(RunCopies& household, const DynamicExpenses& expenses,
                                       const Simulation& sim_config, int num_sims, std::size_t path,
                                       randomStream::NormalStream& stream) {
    SinglePathResults results;
    results.core = run_year_loop(household.husband_portfolio, household.wife_portfolio_or_null(),
                                 household.husband, household.wife_or_null(), expenses, sim_config,
                                 num_sims, stream, PathRange{path, 1}, &results.inflation);
    return results;
}
