#pragma once

#include "dataClasses/dynamicExpenses.h"
#include "dataClasses/person.h"
#include "dataClasses/portfolio.h"
#include "sim/config/runLimits.h"
#include "sim/config/simulationObject.h"
#include "sim/loop/coreResults.h"
#include "sim/runs/runCopies.h"
#include "utils/randomStream.h"

#include <cstddef>
#include <optional>
#include <vector>

// Steps the household forward year by year on one or many market paths and records the yearly
// results: a path source makes each path's returns (sampled ones from `stream`), a household year
// step simulates it and a result collector keeps what it recorded. The second person's records are
// null for a single person. The configuration, the holdings and the expense list are only read;
// the persons get their run-time Social Security start age. What the run works out from the
// configuration lives in one run context that every path and thread shares. Before anything else
// it fails as require_runnable does. A path whose amounts leave the range of finite numbers (a
// household or market too large to compute with) fails with std::runtime_error naming the path
// and calendar year, rather than returning infinities or NaN. A historical-window run also keeps
// every window's total taxes and withdrawals; a sampled run keeps no per-path figure besides the
// total assets.
CoreResults simulate_yearly_portfolios(RunCopies& household, const DynamicExpenses& expenses,
                                       const Simulation& sim_config, int num_sims,
                                       randomStream::NormalStream& stream);

// The same with the persons and holdings one by one.
CoreResults simulate_yearly_portfolios(const Portfolio& husband_portfolio,
                                       const Portfolio* wife_portfolio, Person& husband,
                                       Person* wife, const DynamicExpenses& expenses,
                                       const Simulation& sim_config, int num_sims,
                                       randomStream::NormalStream& stream);

// Refuses a configuration no run can have, with std::invalid_argument: years_to_simulate negative
// or above MAX_YEARS_TO_SIMULATE, start_year + years_to_simulate beyond the int range, an
// inflation_rate of LOWEST_RATE or below, or fund expenses on with a fund_expense outside 0 to
// MAX_FUND_EXPENSE.
void require_runnable(const Simulation& sim_config);

// One path of the multi-path run the configuration describes, simulated alone and recorded with
// its full yearly detail as path 0: path `path` (0-based) of a run of num_sims sampled paths, or
// the historical window of that number (num_sims is then ignored). `stream` must be in the state
// the whole run started from: the draws of the earlier paths are passed over, so the path gets the
// very returns it had in the run, and its results equal that path's row of the run. `inflation`
// holds the path's inflation rate of each simulation year 1 ... N (entry 0 is 0). Fails like
// simulate_yearly_portfolios, and with std::out_of_range for a path the run does not have.
struct SinglePathResults {
    CoreResults core;
    std::vector<double> inflation;
};
SinglePathResults simulate_single_path(RunCopies& household, const DynamicExpenses& expenses,
                                       const Simulation& sim_config, int num_sims, std::size_t path,
                                       randomStream::NormalStream& stream);

// The first simulation year 1 ... N in which the household draws retirement withdrawals instead
// of paying expenses, or nothing when every year is an expense-mode year.
namespace runSimCore {
std::optional<int> _find_first_withdrawal_year(const Simulation& sim_config, const Person& husband,
                                               const Person* wife, int years_to_simulate);
} // namespace runSimCore

namespace runSimCore {
// While an object of this class lives, every year loop started on the thread that made it keeps
// all its paths on that thread. Callers that run many year loops side by side on threads of
// their own make one, so the cores are not asked for more threads than they have.
class PathsOnThisThread {
public:
    PathsOnThisThread();
    ~PathsOnThisThread();
    PathsOnThisThread(const PathsOnThisThread&) = delete;
    PathsOnThisThread& operator=(const PathsOnThisThread&) = delete;

private:
    bool previous_;
};
} // namespace runSimCore
