/*
 * Supplies the year loop with market paths, one per call, together with the calendar years that
 * belong to each. The kind of path is settled once, at construction, where a sampled source also
 * moves the shared stream past earlier paths. make_path then fills the caller's buffers, applies
 * the downturn unless it is switched off, and looks up the window's years.
 */
#include "sim/loop/pathSource.h"

#include <algorithm>
#include <cstdint>

namespace {

PathSource::Kind kind_of(const Simulation& sim_config) {
    if (!is_multi_path_run(sim_config)) {
        return PathSource::Kind::expected;
    }
    return is_historical_window_run(sim_config) ? PathSource::Kind::historical_window
                                                : PathSource::Kind::sampled;
}

} // namespace

PathSource::PathSource(const Simulation& sim_config, const RunContext& run,
                       std::optional<int> withdrawal_start_year, randomStream::NormalStream& stream,
                       std::size_t first_path)
    : sim_config_(sim_config)
    , run_(run)
    , withdrawal_start_year_(withdrawal_start_year)
    , stream_(stream)
    , kind_(kind_of(sim_config))
    , skip_overlay_(kind_ == Kind::historical_window &&
                    sim_config.disable_sequence_risk_for_historical)
    , first_path_(first_path) {
    if (kind_ == Kind::sampled && first_path > 0) {
        // Every sampled path takes 4 N draws, whether its classes are correlated or not.
        const auto years = static_cast<std::uint64_t>(std::max(sim_config.years_to_simulate, 0));
        // With 30 years and first_path 5 this passes over 4 * 30 * 5 = 600 draws; a negative
        // horizon counts as zero years.
        stream_.discard(4 * years * first_path);
    }
}

PathFacts PathSource::make_path(std::size_t s, monteCarloEngine::MarketPath& market) const {
    const int n = sim_config_.years_to_simulate;
    const int index = static_cast<int>(first_path_ + s);
    monteCarloEngine::generate_market_path_into(market, sim_config_, run_, n, stream_, index);
    PathFacts facts;
    if (!skip_overlay_) {
        // The overlay changes the returns in place, so it has to come after they are generated.
        const monteCarloEngine::SequenceRiskMetadata overlay =
            monteCarloEngine::apply_sequence_risk_overlay_in_place(market, sim_config_, n,
                                                                   withdrawal_start_year_);
        facts.sequence_risk_active = overlay.applied;
        facts.sequence_risk_start_year = overlay.start_year.value_or(-1);
        facts.sequence_risk_end_year = overlay.end_year.value_or(-1);
    }
    if (kind_ == Kind::historical_window) {
        // The start row is itself year 1, so a window of 30 years starting at row 10 ends at row
        // 39.
        const int w0 = (*run_._hist_window_start_indices)[first_path_ + s];
        facts.historical_window_start_year = (*run_._hist_years)[w0];
        facts.historical_window_end_year = (*run_._hist_years)[w0 + n - 1];
    }
    return facts;
}
