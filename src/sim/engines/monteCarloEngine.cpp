/*
 * Produces the yearly returns of equities, bonds, cash and real estate for a simulated path: the
 * plain means for a single-path run, normal draws, or a window cut from history.
 * prepare_market_path_sampling fills RunContext once per run, and the generators then only read
 * it, so it must come first and be repeated when the configuration changes. A historical window
 * also supplies inflation through the same window index, which keeps returns and inflation in the
 * same calendar years. The sequence-risk overlay comes last, as it overwrites returns already
 * generated.
 */
#include "sim/engines/monteCarloEngine.h"

#include "utils/io_utils.h"
#include "utils/randomStream.h"
#include "utils/textFormat.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numeric>
#include <stdexcept>
#include <string>

namespace monteCarloEngine {
namespace {

// Both names are compared exactly with the configured monte_carlo_mode; a multi-path run with any
// other text is refused in preparation and in generation.
constexpr const char* SAMPLING_MODE = "pathBasedAnnualSampling";
constexpr const char* HISTORICAL_MODE = "rollingHistoricalWindows";

// A horizon of 30 gives 31 entries, since entry 0 stands for the start year; a negative horizon
// gives 1.
std::size_t entries_for(int years_to_simulate) {
    return static_cast<std::size_t>(std::max(years_to_simulate, 0)) + 1;
}

// Lists of N + 1 entries with entry 0 = 0.0; storage is reused when the size already fits.
void size_path(MarketPath& path, std::size_t entries) {
    // Only entry 0 is reset. A reused path still holds old returns in years 1 to N, so the filling
    // function must write each of them.
    for (std::vector<double>* list : {&path.eq, &path.bd, &path.cs, &path.re}) {
        list->resize(entries);
        (*list)[0] = 0.0;
    }
}

// Scratch for one path's normal draws, grown to the largest horizon seen and then reused.
std::vector<double>& normal_draws(randomStream::NormalStream& stream, std::size_t count) {
    // One buffer per thread lets paths be generated in parallel without sharing draws. The
    // returned reference is overwritten by the next call on the same thread.
    thread_local std::vector<double> draws;
    if (draws.size() < count) {
        draws.resize(count);
    }
    // Exactly `count` numbers are drawn even when the buffer is longer; filling the whole buffer
    // would make the stream's position depend on earlier horizons.
    stream.fill_standard_normals(draws.data(), count);
    return draws;
}

// Every year gets the configured mean and no random numbers are used, so the result is the same on
// each call.
void fill_expected_path(MarketPath& path, const Simulation& sim_config, std::size_t entries) {
    std::fill(path.eq.begin() + 1, path.eq.begin() + static_cast<std::ptrdiff_t>(entries),
              sim_config.eq_mean);
    std::fill(path.bd.begin() + 1, path.bd.begin() + static_cast<std::ptrdiff_t>(entries),
              sim_config.bd_mean);
    std::fill(path.cs.begin() + 1, path.cs.begin() + static_cast<std::ptrdiff_t>(entries),
              sim_config.cs_mean);
    std::fill(path.re.begin() + 1, path.re.begin() + static_cast<std::ptrdiff_t>(entries),
              sim_config.re_mean);
}

// r = mu + L z for each year, z the year's four consecutive draws; L is lower triangular, so its
// zero upper entries are skipped.
void fill_correlated_path(MarketPath& path, const RunContext& run, std::size_t years,
                          randomStream::NormalStream& stream) {
    // The factor is missing when preparation has not run, or ran while correlated returns were
    // switched off.
    if (!run._mc_cholesky) {
        throw std::runtime_error("Cholesky factor not prepared. Call "
                                 "prepare_market_path_sampling(sim_config) before simulation.");
    }
    const Eigen::Vector4d& mu = *run._mc_means;
    const Eigen::Matrix4d& l = *run._mc_cholesky;
    // The entries are read once into locals, ahead of the loop over the years.
    const double l00 = l(0, 0);
    const double l10 = l(1, 0), l11 = l(1, 1);
    const double l20 = l(2, 0), l21 = l(2, 1), l22 = l(2, 2);
    const double l30 = l(3, 0), l31 = l(3, 1), l32 = l(3, 2), l33 = l(3, 3);
    const double* z = normal_draws(stream, 4 * years).data();
    // With deviations of 0.2 and 0.1 and a correlation of 0.5, l00 is 0.2 and l10 is 0.05. A first
    // draw of 1 then lifts equities by 0.2 and bonds by 0.05, which is how the classes move
    // together.
    for (std::size_t y = 1; y <= years; ++y, z += 4) {
        path.eq[y] = mu(0) + l00 * z[0];
        path.bd[y] = mu(1) + l10 * z[0] + l11 * z[1];
        path.cs[y] = mu(2) + l20 * z[0] + l21 * z[1] + l22 * z[2];
        path.re[y] = mu(3) + l30 * z[0] + l31 * z[1] + l32 * z[2] + l33 * z[3];
    }
}

// N draws for equities, then N for bonds, cash and real estate, from the configuration's own
// fields.
void fill_independent_path(MarketPath& path, const Simulation& sim_config, std::size_t years,
                           randomStream::NormalStream& stream) {
    // As many draws are taken as in the correlated case, but laid out by asset class instead of by
    // year, so the same seed gives different paths in the two modes.
    const double* z = normal_draws(stream, 4 * years).data();
    const auto fill = [years](std::vector<double>& list, double mean, double std_dev,
                              const double* draws) {
        for (std::size_t y = 1; y <= years; ++y) {
            // Year 1 uses draw 0, hence the shift by one.
            list[y] = mean + std_dev * draws[y - 1];
        }
    };
    fill(path.eq, sim_config.eq_mean, sim_config.eq_std, z);
    fill(path.bd, sim_config.bd_mean, sim_config.bd_std, z + years);
    fill(path.cs, sim_config.cs_mean, sim_config.cs_std, z + 2 * years);
    fill(path.re, sim_config.re_mean, sim_config.re_std, z + 3 * years);
}

// The table row of simulation year 1 of window `sim_index`, after the checks that the return
// and the inflation paths share.
std::size_t window_start_row(const RunContext& run, int years_to_simulate,
                             std::optional<int> sim_index, bool columns_ready,
                             std::size_t table_rows) {
    // A window cannot be chosen without an index, and there is no default such as the first
    // window.
    if (!sim_index) {
        throw std::invalid_argument("sim_index is required for rollingHistoricalWindows mode");
    }
    if (!run._hist_window_start_indices || run._hist_num_windows <= 0 || !columns_ready) {
        throw std::runtime_error("Historical rolling-window data not prepared. Call "
                                 "prepare_market_path_sampling(sim_config) before simulation.");
    }
    const int k = *sim_index;
    if (k < 0 || k >= run._hist_num_windows) {
        throw std::out_of_range(
            fmt::format("Historical sim_index {} is out of range for {} available rolling windows.",
                        k, run._hist_num_windows));
    }
    const auto start =
        static_cast<std::size_t>(run._hist_window_start_indices->at(static_cast<std::size_t>(k)));
    // The number of years is one less than the entries, because entry 0 takes no table row.
    const std::size_t years = entries_for(years_to_simulate) - 1;
    // Preparation sized the windows for the configured horizon, but the caller may ask for a
    // longer one. With 100 rows and 10 years, a start of 90 just fits and 91 is refused.
    if (start + years > table_rows) {
        throw std::out_of_range(fmt::format(
            "Historical window {} starts at row {} and cannot supply {} years from a table of {} "
            "rows.",
            k, start, years, table_rows));
    }
    return start;
}

void fill_historical_path(MarketPath& path, const RunContext& run, int years_to_simulate,
                          std::optional<int> sim_index) {
    // All four columns must be present, and the shortest one sets the limit, so that no copy below
    // runs past the end of a column.
    const bool ready = run._hist_eq && run._hist_bd && run._hist_cs && run._hist_re;
    const std::size_t rows = ready ? std::min({run._hist_eq->size(), run._hist_bd->size(),
                                               run._hist_cs->size(), run._hist_re->size()})
                                   : 0;
    // The checks run before the path is resized, so a refused window leaves the caller's path as
    // it was.
    const std::size_t start = window_start_row(run, years_to_simulate, sim_index, ready, rows);
    const std::size_t entries = entries_for(years_to_simulate);
    size_path(path, entries);
    const auto copy_window = [start, entries](const std::vector<double>& column,
                                              std::vector<double>& list) {
        // Table row `start` becomes year 1, so the copy begins at list entry 1.
        const auto first = column.begin() + static_cast<std::ptrdiff_t>(start);
        std::copy(first, first + static_cast<std::ptrdiff_t>(entries - 1), list.begin() + 1);
    };
    copy_window(*run._hist_eq, path.eq);
    copy_window(*run._hist_bd, path.bd);
    copy_window(*run._hist_cs, path.cs);
    copy_window(*run._hist_re, path.re);
}

// Equality within the tolerance of the correlation checks: |a - b| <= atol + 1e-5 * |b|. Equal
// infinities count as equal; NaN never does.
bool is_close(double a, double b, double atol) {
    return a == b || std::abs(a - b) <= atol + 1e-5 * std::abs(b);
}

// The solver reads only the lower triangle, so a matrix has to be symmetric, or checked as such,
// before its result means anything.
double smallest_eigenvalue(const Eigen::Matrix4d& symmetric) {
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> solver(symmetric, Eigen::EigenvaluesOnly);
    return solver.eigenvalues().minCoeff();
}

} // namespace

// Every prepared field is cleared or replaced first, so that a run never mixes data of an earlier
// configuration or mode with its own.
void prepare_market_path_sampling(const Simulation& sim_config, RunContext& run) {
    const Simulation& s = sim_config;
    run._mc_means = Eigen::Vector4d(s.eq_mean, s.bd_mean, s.cs_mean, s.re_mean);
    run._mc_std_devs = Eigen::Vector4d(s.eq_std, s.bd_std, s.cs_std, s.re_std);
    run._mc_cov_matrix.reset();
    run._mc_cholesky.reset();
    run._hist_years.reset();
    run._hist_eq.reset();
    run._hist_bd.reset();
    run._hist_cs.reset();
    run._hist_re.reset();
    run._hist_inflation.reset();
    run._hist_window_start_indices.reset();
    run._hist_num_windows = 0;

    // A single-path run takes its returns straight from the configured means and needs nothing
    // further.
    if (!is_multi_path_run(s)) {
        return;
    }
    if (s.monte_carlo_mode == SAMPLING_MODE) {
        // Independent sampling needs no matrix, as it reads means and deviations from the
        // configuration.
        if (!s.use_correlated_returns) {
            return;
        }
        const Eigen::Matrix4d covariance =
            build_covariance_matrix(*run._mc_std_devs, s.return_correlation_matrix);
        const Eigen::LLT<Eigen::Matrix4d> factor(covariance);
        // The factorisation is stricter than the covariance check before it: a smallest eigenvalue
        // of 0 passes there but is refused here.
        if (factor.info() != Eigen::Success) {
            throw std::invalid_argument(
                "Cholesky factorisation failed: the covariance matrix is not positive definite "
                "(a standard deviation of 0 or a correlation of 1 or -1 makes it singular)");
        }
        // Stored only after the factorisation succeeded, so a failure leaves both matrices empty.
        run._mc_cov_matrix = covariance;
        // matrixL() is a view into the local factor; the dense copy outlives it and has zeros
        // above the diagonal.
        run._mc_cholesky = Eigen::Matrix4d(factor.matrixL());
        return;
    }
    if (s.monte_carlo_mode == HISTORICAL_MODE) {
        _prepare_historical_window_data(s, run);
        return;
    }
    throw std::invalid_argument("Unsupported monte_carlo_mode: " + s.monte_carlo_mode);
}

// A convenience form that allocates a new path per call; a loop over many paths can reuse storage
// through generate_market_path_into.
MarketPath generate_market_path(const Simulation& sim_config, const RunContext& run,
                                int years_to_simulate, randomStream::NormalStream& stream,
                                std::optional<int> sim_index) {
    MarketPath path;
    generate_market_path_into(path, sim_config, run, years_to_simulate, stream, sim_index);
    return path;
}

void generate_market_path_into(MarketPath& path, const Simulation& sim_config,
                               const RunContext& run, int years_to_simulate,
                               randomStream::NormalStream& stream, std::optional<int> sim_index) {
    const std::size_t entries = entries_for(years_to_simulate);
    // Neither the stream nor sim_index is touched here, so this case works without preparation.
    if (!is_multi_path_run(sim_config)) {
        size_path(path, entries);
        fill_expected_path(path, sim_config, entries);
        return;
    }
    if (sim_config.monte_carlo_mode == SAMPLING_MODE) {
        // Tested before the path is resized. The correlated branch dereferences the means without
        // a check of its own and relies on this one.
        if (!run._mc_means || !run._mc_std_devs) {
            throw std::runtime_error("Monte Carlo sampling data not prepared. Call "
                                     "prepare_market_path_sampling(sim_config) before simulation.");
        }
        size_path(path, entries);
        if (sim_config.use_correlated_returns) {
            fill_correlated_path(path, run, entries - 1, stream);
        } else {
            fill_independent_path(path, sim_config, entries - 1, stream);
        }
        return;
    }
    if (sim_config.monte_carlo_mode == HISTORICAL_MODE) {
        // No sizing is needed first, since fill_historical_path does it after its own checks.
        fill_historical_path(path, run, years_to_simulate, sim_index);
        return;
    }
    throw std::invalid_argument("Unsupported monte_carlo_mode: " + sim_config.monte_carlo_mode);
}

Eigen::Matrix4d build_covariance_matrix(const Eigen::VectorXd& std_devs,
                                        const Eigen::MatrixXd& corr_matrix) {
    if (std_devs.size() != 4) {
        throw std::invalid_argument(
            fmt::format("std_devs must have shape (4,), got ({},)", std_devs.size()));
    }
    // Checks shape, symmetry and range first, so the 4 by 4 loop below cannot read outside the
    // matrix.
    validate_correlation_matrix(corr_matrix, 1e-10);
    Eigen::Matrix4d covariance;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Deviations of 0.2 and 0.1 with a correlation of 0.5 give 0.01; on the diagonal the
            // result is the variance, 0.04 for 0.2.
            covariance(i, j) = std_devs(i) * std_devs(j) * corr_matrix(i, j);
        }
    }
    // Averaging with the transpose evens out the small differences that the symmetry tolerance
    // lets through, so both triangles agree exactly.
    const Eigen::Matrix4d symmetric = (covariance + covariance.transpose()) / 2.0;
    const double smallest = smallest_eigenvalue(symmetric);
    // A semidefinite matrix can show a tiny negative eigenvalue through rounding, so values down
    // to -1e-8 are accepted.
    if (smallest < -1e-8) {
        throw std::invalid_argument(
            "Covariance matrix must be positive semidefinite. Minimum eigenvalue was " +
            textFormat::fixed_decimal(smallest, 12));
    }
    return symmetric;
}

// The order of the checks matters: the shape comes first because the loops and the fixed-size
// eigenvalue solver assume 4 by 4, and symmetry comes before the eigenvalues, which are taken from
// one triangle. NaN entries fail the symmetry test, since NaN is not close even to itself.
void validate_correlation_matrix(const Eigen::MatrixXd& corr_matrix, double atol) {
    const Eigen::MatrixXd& c = corr_matrix;
    if (c.rows() != 4 || c.cols() != 4) {
        throw std::invalid_argument(fmt::format(
            "Correlation matrix must be shape (4, 4), got ({}, {})", c.rows(), c.cols()));
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The tolerance is mostly relative: 0.3 against 0.300002 differs by 2e-6 and passes,
            // as about 3e-6 is allowed. Each pair is tested both ways round.
            if (!is_close(c(i, j), c(j, i), atol)) {
                throw std::invalid_argument("Correlation matrix must be symmetric");
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (!is_close(c(i, i), 1.0, atol)) {
            throw std::invalid_argument("Correlation matrix diagonal must be all 1.0");
        }
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (c(i, j) < -1.0 - atol || c(i, j) > 1.0 + atol) {
                throw std::invalid_argument("Correlation matrix entries must be between -1 and 1");
            }
        }
    }
    const double smallest = smallest_eigenvalue(c);
    if (smallest < -1e-8) {
        throw std::invalid_argument(
            "Correlation matrix must be positive semidefinite. Minimum eigenvalue was " +
            textFormat::fixed_decimal(smallest, 12));
    }
}

// Everything is loaded and checked before `run` is written, so a failure leaves the historical
// fields as the caller had reset them.
void _prepare_historical_window_data(const Simulation& sim_config, RunContext& run) {
    io_utils::AssetReturnTable returns =
        io_utils::load_historical_asset_returns_csv(sim_config.historical_asset_returns_file);
    io_utils::InflationTable inflation =
        io_utils::load_historical_inflation_csv(sim_config.historical_inflation_file);
    // Both loaders refuse a table without rows, so first and last years exist.
    if (returns.years != inflation.years) {
        throw std::invalid_argument(fmt::format(
            "Historical asset return years and historical inflation years must match exactly. "
            "Returns years: {}..{} ({} rows), Inflation years: {}..{} ({} rows)",
            returns.years.front(), returns.years.back(), returns.num_years, inflation.years.front(),
            inflation.years.back(), inflation.num_years));
    }
    // The horizon is the window length, so a window supplies exactly one table row per simulated
    // year.
    const int window_len = sim_config.years_to_simulate;
    if (window_len <= 0) {
        throw std::invalid_argument("years_to_simulate must be > 0 for rolling historical windows");
    }
    const int n_years = returns.num_years;
    if (n_years < window_len) {
        throw std::invalid_argument(fmt::format(
            "Historical data file has only {} rows, but years_to_simulate is {}. Need at least as "
            "many historical years as the simulation horizon.",
            n_years, window_len));
    }
    if (sim_config.historical_window_mode != "rolling_overlapping_all") {
        throw std::invalid_argument("Unsupported historical_window_mode: " +
                                    sim_config.historical_window_mode);
    }
    // At least one window exists here: 0 < N <= rows.
    std::vector<int> starts(static_cast<std::size_t>(n_years - window_len + 1));
    // With 100 rows and a horizon of 30 there are 71 overlapping windows, starting at rows 0 to
    // 70; the last one ends at row 99.
    std::iota(starts.begin(), starts.end(), 0);

    // The columns are moved out of the local tables to avoid copying them, so `returns` must not
    // be read after this point.
    run._hist_years = std::move(returns.years);
    run._hist_eq = std::move(returns.eq);
    run._hist_bd = std::move(returns.bd);
    run._hist_cs = std::move(returns.cs);
    run._hist_re = std::move(returns.re);
    run._hist_inflation = std::move(inflation.inflation);
    // The count is taken before the next line moves `starts` away.
    run._hist_num_windows = static_cast<int>(starts.size());
    run._hist_window_start_indices = std::move(starts);
}

// The allocating form of the historical fill; the same checks apply and throw in the same cases.
MarketPath _build_historical_market_path(const RunContext& run, int years_to_simulate,
                                         std::optional<int> sim_index) {
    MarketPath path;
    fill_historical_path(path, run, years_to_simulate, sim_index);
    return path;
}

std::vector<double> build_historical_inflation_rate_path(const RunContext& run,
                                                         int years_to_simulate,
                                                         std::optional<int> sim_index) {
    // Without an inflation column the row count is given as 0, and window_start_row throws before
    // the column is dereferenced below.
    const bool ready = run._hist_inflation.has_value();
    const std::size_t start = window_start_row(run, years_to_simulate, sim_index, ready,
                                               ready ? run._hist_inflation->size() : 0);
    const std::size_t entries = entries_for(years_to_simulate);
    // Entry 0 stays 0.0, as no inflation belongs to the start year.
    std::vector<double> rates(entries, 0.0);
    const auto first = run._hist_inflation->begin() + static_cast<std::ptrdiff_t>(start);
    std::copy(first, first + static_cast<std::ptrdiff_t>(entries - 1), rates.begin() + 1);
    return rates;
}

std::vector<double> build_historical_inflation_factor_path(const RunContext& run,
                                                           int years_to_simulate,
                                                           std::optional<int> sim_index) {
    std::vector<double> factors =
        build_historical_inflation_rate_path(run, years_to_simulate, sim_index);
    // The list of rates is turned into factors in place, with the start year at a price level of
    // 1.
    factors[0] = 1.0;
    for (std::size_t y = 1; y < factors.size(); ++y) {
        // On the right, factors[y] is still the year's rate. Rates of 0.02 and 0.03 give 1, 1.02
        // and 1.0506. The loop must run upwards, since each step needs the finished factor before
        // it.
        factors[y] = factors[y - 1] * (1.0 + factors[y]);
    }
    return factors;
}

// Each factor scales the base shock of one year of the downturn, and `length` must equal the
// number of factors, because the overlay indexes them up to it.
SequenceRiskProfile _sequence_risk_profile_for_length(std::string_view length) {
    if (length == "Short") {
        return {{1.0}, 1};
    }
    if (length == "Long") {
        // The final 0.0 still counts as a downturn year: the overlay writes a return of zero there
        // and does not keep the generated one.
        return {{1.0, 0.7, 0.4, 0.15, 0.0}, 5};
    }
    return {{1.0, 0.6, 0.2}, 3}; // "Medium", and any unknown length
}

// The values are whole-year returns and not offsets: the overlay scales them by the year's factor
// and puts the result in place of the generated return.
SequenceRiskShocks _sequence_risk_depth_to_base_shocks(std::string_view depth) {
    if (depth == "Mild") {
        return {-0.10, 0.0, -0.05};
    }
    if (depth == "Severe") {
        return {-0.35, -0.10, -0.20};
    }
    return {-0.20, -0.05, -0.10}; // "Moderate", and any unknown depth
}

std::optional<int> _resolve_sequence_risk_start_year(const Simulation& sim_config,
                                                     int years_to_simulate,
                                                     std::optional<int> withdrawal_start_year) {
    // Wide arithmetic: a large offset must clamp to year N, not overflow.
    const long long n = years_to_simulate;
    const auto clamp_year = [n](long long year) { return std::max(1LL, std::min(year, n)); };
    const long long offset = sim_config.sequence_risk_start_year_offset;
    // The downturn is placed relative to the first withdrawal year, or to year 1 when there is
    // none, held within the horizon.
    const long long anchor = clamp_year(withdrawal_start_year.value_or(1));
    const long long remaining = std::max(1LL, n - anchor + 1);
    // Halves round to the even neighbour: the default rounding mode of nearbyint.
    const auto share_of_remaining = [remaining](double share) {
        // With 30 years and an anchor of 11, 20 years remain. Half of 19 is 9.5, which rounds to
        // 10 and gives year 21; three quarters is 14.25, which gives year 25.
        return static_cast<long long>(std::nearbyint(static_cast<double>(remaining - 1) * share));
    };

    const std::string& timing = sim_config.sequence_risk_timing;
    long long start = 0;
    if (timing == "Early downturn") {
        start = anchor;
    } else if (timing == "Mid-retirement downturn") {
        start = anchor + share_of_remaining(0.5);
    } else if (timing == "Late downturn") {
        start = anchor + share_of_remaining(0.75);
    } else if (timing == "Custom") {
        // A negative offset may place the start before the anchor, but the final clamp stops it at
        // year 1.
        start = anchor + offset;
    } else {
        // Any other timing, "None" included, has no start year, and the overlay then leaves the
        // path alone.
        return std::nullopt;
    }
    return static_cast<int>(clamp_year(start));
}

std::pair<MarketPath, SequenceRiskMetadata>
apply_sequence_risk_overlay(const MarketPath& market_path, const Simulation& sim_config,
                            int years_to_simulate, std::optional<int> withdrawal_start_year) {
    // The input path is copied and the overlay is applied to the copy, so the caller's original
    // stays available for comparison.
    std::pair<MarketPath, SequenceRiskMetadata> result{market_path, {}};
    result.second = apply_sequence_risk_overlay_in_place(result.first, sim_config,
                                                         years_to_simulate, withdrawal_start_year);
    return result;
}

SequenceRiskMetadata
apply_sequence_risk_overlay_in_place(MarketPath& market_path, const Simulation& sim_config,
                                     int years_to_simulate,
                                     std::optional<int> withdrawal_start_year) {
    SequenceRiskMetadata metadata;
    // The settings are recorded even when no downturn follows, so the caller can see what was
    // asked for as well as what was applied.
    metadata.enabled = sim_config.sequence_risk_enabled;
    metadata.timing = sim_config.sequence_risk_timing;
    metadata.depth = sim_config.sequence_risk_depth;
    if (!metadata.enabled || metadata.timing == "None") {
        return metadata;
    }
    const std::optional<int> start =
        _resolve_sequence_risk_start_year(sim_config, years_to_simulate, withdrawal_start_year);
    if (!start) {
        return metadata;
    }
    const std::size_t entries = entries_for(years_to_simulate);
    // A list longer than the horizon is accepted; a short one is refused before any year is
    // overwritten.
    if (market_path.eq.size() < entries || market_path.bd.size() < entries ||
        market_path.cs.size() < entries || market_path.re.size() < entries) {
        throw std::invalid_argument(
            fmt::format("The market path must have {} entries per list for {} simulated years",
                        entries, years_to_simulate));
    }
    const SequenceRiskProfile profile =
        _sequence_risk_profile_for_length(sim_config.sequence_risk_length);
    const SequenceRiskShocks shocks = _sequence_risk_depth_to_base_shocks(metadata.depth);

    int last_year = 0;
    for (int i = 0; i < profile.length; ++i) {
        const int year = *start + i;
        // A downturn that would pass the horizon is cut off: one of three years starting in year
        // 29 of 30 covers only 29 and 30.
        if (year > years_to_simulate) {
            break;
        }
        const double factor = profile.factors[static_cast<std::size_t>(i)];
        const auto y = static_cast<std::size_t>(year);
        // The generated returns are replaced, not reduced, so a year that was already bad does not
        // get worse still. Cash keeps its own return.
        market_path.eq[y] = shocks.eq * factor;
        market_path.bd[y] = shocks.bd * factor;
        market_path.re[y] = shocks.re * factor;
        last_year = year;
    }
    // The start year is clamped to the horizon, so this happens only when there are no simulated
    // years: the start is then 1, which lies past year 0.
    if (last_year == 0) {
        return metadata;
    }
    metadata.applied = true;
    metadata.start_year = start;
    metadata.end_year = last_year;
    // The length counts the years actually written, both ends included: 29 to 30 gives 2 even if
    // the profile has 3.
    metadata.length_years = last_year - *start + 1;
    return metadata;
}

} // namespace monteCarloEngine
