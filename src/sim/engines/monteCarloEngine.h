#pragma once

#include "sim/config/simulationObject.h"
#include "sim/loop/runContext.h"
#include "utils/randomStream.h"

#include <Eigen/Core>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Market paths for the year loop: the expected returns, sampled normal returns (correlated or
// independent), or rolling windows of the historical tables; and the sequence-of-returns
// downturn laid over a path.
namespace monteCarloEngine {

// Yearly returns (fractions) of equities, bonds, cash and real estate. Each list has N + 1
// entries so that entry y is the return of simulation year y; entry 0 is 0.0 and never used.
struct MarketPath {
    std::vector<double> eq, bd, cs, re;
};

struct SequenceRiskMetadata {
    bool enabled = false;
    bool applied = false;
    std::optional<int> start_year, end_year;
    int length_years = 0;
    std::string_view timing, depth; // views of the configuration's strings
};

// The severity factor of each successive downturn year; one year per factor.
struct SequenceRiskProfile {
    std::array<double, 5> factors{};
    int length = 0;
};

// The return that replaces the path's return in the first downturn year. Cash has no shock.
struct SequenceRiskShocks {
    double eq = 0.0, bd = 0.0, re = 0.0;
};

// Fills the market caches of the run context once per call of the year loop: means and
// deviations always; the covariance and its Cholesky factor for correlated sampling; the
// historical tables and windows in the rolling-window mode. Clears everything first, so nothing
// of a previous run survives. A covariance that is not positive definite (a deviation of exactly
// 0, or a correlation of exactly ±1) fails the factorisation with std::invalid_argument.
void prepare_market_path_sampling(const Simulation& sim_config, RunContext& run);

// One path of N = years_to_simulate years. Runs that are not multi-path runs get the expected
// returns and draw nothing. Sampled paths draw N x 4 normals from `stream`. In the rolling-window
// mode sim_index selects the window.
MarketPath generate_market_path(const Simulation& sim_config, const RunContext& run,
                                int years_to_simulate, randomStream::NormalStream& stream,
                                std::optional<int> sim_index = std::nullopt);

// The same into a path the caller owns; allocates nothing when the lists already have N + 1
// entries.
//
// A negative standard deviation mirrors the class's draw around its mean: with independent draws
// a return is mean + std * z; with correlated draws the class's deviation from its mean changes
// sign, and with it the sign of its correlations with the other classes.
void generate_market_path_into(MarketPath& path, const Simulation& sim_config,
                               const RunContext& run, int years_to_simulate,
                               randomStream::NormalStream& stream,
                               std::optional<int> sim_index = std::nullopt);

// Sigma_ij = sigma_i * sigma_j * C_ij, after validating both inputs; fails with
// std::invalid_argument when the result is not positive semidefinite.
Eigen::Matrix4d build_covariance_matrix(const Eigen::VectorXd& std_devs,
                                        const Eigen::MatrixXd& corr_matrix);

// Shape 4 x 4, symmetric and unit diagonal within |a - b| <= atol + 1e-5 * |b|, entries within
// [-1 - atol, 1 + atol], smallest eigenvalue not below -1e-8; else std::invalid_argument.
void validate_correlation_matrix(const Eigen::MatrixXd& corr_matrix, double atol = 1e-10);

// Loads both history tables afresh, checks that they fit the horizon and stores the tables and
// the window starts 0 ... rows - N on the run context.
void _prepare_historical_window_data(const Simulation& sim_config, RunContext& run);

// Window k uses table rows k ... k + N - 1 for simulation years 1 ... N.
MarketPath _build_historical_market_path(const RunContext& run, int years_to_simulate,
                                         std::optional<int> sim_index);

// Entry 0 is 0.0, entry y the window's inflation rate of year y.
std::vector<double> build_historical_inflation_rate_path(const RunContext& run,
                                                         int years_to_simulate,
                                                         std::optional<int> sim_index);

// Entry 0 is 1.0, entry y = entry y - 1 x (1 + rate of year y).
std::vector<double> build_historical_inflation_factor_path(const RunContext& run,
                                                           int years_to_simulate,
                                                           std::optional<int> sim_index);

SequenceRiskProfile _sequence_risk_profile_for_length(std::string_view length);
SequenceRiskShocks _sequence_risk_depth_to_base_shocks(std::string_view depth);

// The first downturn year, in 1 ... N, placed relative to the first withdrawal year (year 1 when
// there is none); nullopt for the timing "None".
std::optional<int> _resolve_sequence_risk_start_year(const Simulation& sim_config,
                                                     int years_to_simulate,
                                                     std::optional<int> withdrawal_start_year);

// Replaces the equity, bond and real-estate returns of the downturn years by the fixed shocks
// (absolute returns, whatever the path held); cash keeps its return. A downturn running past year
// N is cut short.
std::pair<MarketPath, SequenceRiskMetadata>
apply_sequence_risk_overlay(const MarketPath& market_path, const Simulation& sim_config,
                            int years_to_simulate, std::optional<int> withdrawal_start_year);

// The year loop's form: changes the path it owns. The path's lists must have N + 1 entries.
SequenceRiskMetadata apply_sequence_risk_overlay_in_place(MarketPath& market_path,
                                                          const Simulation& sim_config,
                                                          int years_to_simulate,
                                                          std::optional<int> withdrawal_start_year);

} // namespace monteCarloEngine
