#pragma once

#include "sim/config/simulationObject.h"
#include "sim/engines/monteCarloEngine.h"
#include "sim/loop/runContext.h"
#include "utils/randomStream.h"

#include <cstddef>
#include <optional>

// The market paths of one year-loop call, one per path in path order: the expected returns,
// sampled returns drawn from a random stream, or the rolling windows of the historical tables,
// each with the sequence-of-returns downturn laid over it where the configuration asks for one.

// What the results keep of a path besides its returns: the downturn's calendar years and, in the
// historical-window mode, the window's first and last calendar years; -1 where there is none.
struct PathFacts {
    bool sequence_risk_active = false;
    int sequence_risk_start_year = -1;
    int sequence_risk_end_year = -1;
    int historical_window_start_year = -1;
    int historical_window_end_year = -1;
};

class PathSource {
public:
    enum class Kind { expected, sampled, historical_window };

    // `run` must have its market caches prepared from `sim_config`
    // (prepare_market_path_sampling); both must outlive the source, as must `stream`. The downturn
    // is placed relative to `withdrawal_start_year`; in the historical-window mode it is left out
    // while disable_sequence_risk_for_historical is on.
    //
    // Path s of the source is path first_path + s of the run the configuration describes: the
    // window of that number, or the sampled path that takes the draws it would take in the whole
    // run. A sampled source passes over the draws of the first_path earlier paths here, so that a
    // stream in the state the whole run started from gives path first_path its own returns.
    PathSource(const Simulation& sim_config, const RunContext& run,
               std::optional<int> withdrawal_start_year, randomStream::NormalStream& stream,
               std::size_t first_path = 0);

    Kind kind() const { return kind_; }

    // Writes path s's yearly returns into `market` (reusing its storage) and returns its facts.
    // A sampled path takes the next 4 N draws of the stream, so sampled paths must be made in
    // path order, on one thread at a time.
    PathFacts make_path(std::size_t s, monteCarloEngine::MarketPath& market) const;

private:
    const Simulation& sim_config_;
    const RunContext& run_;
    std::optional<int> withdrawal_start_year_;
    randomStream::NormalStream& stream_;
    Kind kind_;
    bool skip_overlay_;
    std::size_t first_path_;
};
