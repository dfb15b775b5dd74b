/*
 * Checks how yearly market returns are produced, first as sampled or historical paths and then
 * with a downturn laid over them. Most path tests build a Simulation, let
 * prepare_market_path_sampling fill a RunContext from it, and then generate a path from both, so a
 * setting changed between the two calls matters. Random draws come from one process-wide stream,
 * which tests reseed before they compare draws. Lists are indexed by year, with entry 0 as a
 * placeholder and year y at index y. Refusals are compared by exception type and full message
 * text.
 */
#include "sim/engines/monteCarloEngine.h"
#include "support/simulationFixtures.h"
#include "utils/io_utils.h"
#include "utils/randomStream.h"

#include <Eigen/Core>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace mc = monteCarloEngine;

// Both settings are needed for sampling: test_options() alone, or a sim_type of "summary_sim",
// yields the mean returns and takes no draws.
SimulationOptions multi_path_options() {
    SimulationOptions o = test_options();
    o.subplot_mode = "monte_carlo";
    o.sim_type = "portfolio_sim";
    return o;
}

// The year count fixes the window length at preparation, so tests normally pass the same count
// when they generate a path.
SimulationOptions historical_options(int years) {
    SimulationOptions o = multi_path_options();
    o.monte_carlo_mode = "rollingHistoricalWindows";
    o.years_to_simulate = years;
    return o;
}

// A market whose covariance factors by hand: deviations 0.2, 0.1, 0.01 and 0.05; equities
// correlate 0.6 with bonds and 0.8 with real estate, bonds 0.48 with real estate, cash with
// nothing. Equities are then the first factor alone (0.2), bonds 0.6 of it and 0.8 of their own
// (0.06 and 0.08), real estate 0.8 of it and 0.6 of its own (0.04 and 0.03, nothing from bonds
// because 0.48 = 0.6 x 0.8), cash its own 0.01.
Simulation hand_worked_market() {
    SimulationOptions o = multi_path_options();
    o.eq_std = 0.2;
    o.bd_std = 0.1;
    o.cs_std = 0.01;
    o.re_std = 0.05;
    // The correlations are written into the built Simulation, in the order equities, bonds, cash,
    // real estate. This has to happen before preparation, which is where the covariance is
    // factored.
    Simulation sim(o);
    // clang-format off
    sim.return_correlation_matrix <<
        1.0, 0.6,  0.0, 0.8,
        0.6, 1.0,  0.0, 0.48,
        0.0, 0.0,  1.0, 0.0,
        0.8, 0.48, 0.0, 1.0;
    // clang-format on
    return sim;
}

// Runs `action` and returns the message of the exception of type E it throws.
template <class E>
std::string message_of(const std::function<void()>& action) {
    // Handlers are tried in order, so E comes before the general one. An exception of another
    // standard type still returns its text, with a prefix, so a failed comparison shows what was
    // really thrown.
    try {
        action();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    // This text matches no expected message, so an action that fails to throw shows up as an
    // ordinary mismatch.
    return "no error";
}

// A folder of small history tables, removed afterwards.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp replaces the six X characters in place with a unique suffix, so it needs a
        // writable buffer and not a literal.
        std::string pattern = (fs::temp_directory_path() / "pelmora-market-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A copy would share the folder, and whichever object died first would delete it under the
    // other.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string write(const std::string& name, const std::string& content) const {
        const fs::path path = root_ / name;
        // Opening truncates an existing file, so writing the same name again replaces its content.
        // The temporary stream closes at the end of this statement, so the data is written out
        // before the caller gets the path. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

private:
    fs::path root_;
};

// Pearson correlation over years 1 to n. Both lists must have the same length and must vary, since
// a constant list would make the divisor zero.
double sample_correlation(const std::vector<double>& a, const std::vector<double>& b) {
    // Entry 0 is not a return.
    const std::size_t n = a.size() - 1;
    double mean_a = 0.0, mean_b = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        mean_a += a[i];
        mean_b += b[i];
    }
    mean_a /= static_cast<double>(n);
    mean_b /= static_cast<double>(n);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    // The three sums are left undivided because a factor of 1/n would cancel between numerator and
    // denominator.
    return ab / std::sqrt(aa * bb);
}

// ---------------------------------------------------------------- path shape and dispatch

TEST(MarketPath, HasNPlusOneEntriesStartingWithZeroInEveryMode) {
    struct Case {
        const char* name;
        SimulationOptions options;
    };
    SimulationOptions independent = multi_path_options();
    // This flag picks separate draws for each class over draws mixed through the Cholesky factor;
    // both remain sampling modes.
    independent.use_correlated_returns = false;
    const Case cases[] = {
        {"expected", test_options()},
        {"correlated", multi_path_options()},
        {"independent", independent},
        {"historical", historical_options(30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation sim(c.options);
        RunContext run;
        mc::prepare_market_path_sampling(sim, run);
        // Window index 0 is passed in every case because the historical mode refuses to run
        // without one. The other modes are also called without it in the tests below.
        const mc::MarketPath path =
            mc::generate_market_path(sim, run, 30, randomStream::process_stream(), 0);
        for (const std::vector<double>* list : {&path.eq, &path.bd, &path.cs, &path.re}) {
            // Thirty years need 31 entries, so that a year number can be used directly as an
            // index.
            ASSERT_EQ(list->size(), 31U);
            EXPECT_EQ(list->front(), 0.0);
        }
    }
}

TEST(MarketPath, RunsThatAreNotMultiPathGetTheMeansAndDrawNothing) {
    SimulationOptions summary = multi_path_options();
    summary.sim_type = "summary_sim";
    // Each of the two option sets lacks one of the two settings that turn sampling on.
    for (const SimulationOptions& options : {test_options(), summary}) {
        Simulation sim(options);
        RunContext run;
        mc::prepare_market_path_sampling(sim, run);
        EXPECT_FALSE(run._mc_cholesky.has_value());

        // After seeding with 7, the first draw following path generation is compared with the
        // first draw after seeding again. They agree only if the generator left the stream
        // untouched.
        randomStream::seed_random_stream(7);
        const mc::MarketPath path =
            mc::generate_market_path(sim, run, 30, randomStream::process_stream());
        const double next_draw = randomStream::standard_normal();
        randomStream::seed_random_stream(7);
        EXPECT_EQ(next_draw, randomStream::standard_normal());

        // Exact comparison works here because the means are stored as they are, with no arithmetic
        // that could round them.
        std::vector<double> expected_eq(31, 0.0798);
        expected_eq[0] = 0.0;
        EXPECT_EQ(path.eq, expected_eq);
        EXPECT_EQ(path.bd[30], 0.0393);
        EXPECT_EQ(path.cs[1], 0.02);
        EXPECT_EQ(path.re[15], 0.02);
    }
}

TEST(MarketPath, ReusesThePathsStorage) {
    Simulation sim(multi_path_options());
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    mc::MarketPath path;
    mc::generate_market_path_into(path, sim, run, 30, randomStream::process_stream());
    // The buffer addresses are noted before the second call. If they stay the same while the first
    // equity return changes, the lists were refilled in place and not allocated again.
    const double* storage[] = {path.eq.data(), path.bd.data(), path.cs.data(), path.re.data()};
    const double first_return = path.eq[1];
    mc::generate_market_path_into(path, sim, run, 30, randomStream::process_stream());
    EXPECT_NE(path.eq[1], first_return);
    EXPECT_EQ(path.eq.data(), storage[0]);
    EXPECT_EQ(path.bd.data(), storage[1]);
    EXPECT_EQ(path.cs.data(), storage[2]);
    EXPECT_EQ(path.re.data(), storage[3]);
}

TEST(MarketPath, SamplingDrawsYearByYearInAssetOrderOrClassByClass) {
    for (const bool correlated : {true, false}) {
        SCOPED_TRACE(correlated ? "correlated" : "independent");
        Simulation sim = hand_worked_market();
        RunContext run;
        // The flag is set before preparation, since that step decides whether a factor is
        // computed.
        sim.use_correlated_returns = correlated;
        mc::prepare_market_path_sampling(sim, run);

        const int years = 3;
        randomStream::seed_random_stream(11);
        const mc::MarketPath path =
            mc::generate_market_path(sim, run, years, randomStream::process_stream());
        // Reseeding replays the numbers the path was built from, so the test can rebuild each
        // return from the raw draws.
        randomStream::seed_random_stream(11);
        // Three years of four classes consume 12 draws. The two modes use them in different
        // orders, which is what the index arithmetic below pins down.
        std::vector<double> z(4 * years);
        for (double& draw : z) {
            draw = randomStream::standard_normal();
        }
        const Eigen::Vector4d means(0.0798, 0.0393, 0.02, 0.02);
        const Eigen::Vector4d stds(0.2, 0.1, 0.01, 0.05);
        for (int y = 1; y <= years; ++y) {
            Eigen::Vector4d expected;
            // Correlated draws are taken a year at a time: year 2 uses z[4] to z[7], in the order
            // equities, bonds, cash, real estate.
            if (correlated) {
                // The four draws of the year through the factor worked out by hand.
                const double* d = &z[4 * (y - 1)];
                // This is the mean plus the lower triangular factor times the year's draws. Bonds
                // and real estate both contain d[0], which ties them to equities; real estate
                // takes nothing from d[1].
                expected << means(0) + 0.2 * d[0], means(1) + 0.06 * d[0] + 0.08 * d[1],
                    means(2) + 0.01 * d[2], means(3) + 0.04 * d[0] + 0.03 * d[3];
            } else {
                for (int a = 0; a < 4; ++a) {
                    // Independent draws are taken a class at a time, all years of equities first.
                    // With three years, bonds in year 2 use z[1 * 3 + 2 - 1] = z[4], the number
                    // that goes to equities in year 2 in the correlated mode.
                    expected(a) = means(a) + stds(a) * z[a * years + y - 1];
                }
            }
            EXPECT_NEAR(path.eq[y], expected(0), 1e-15) << "year " << y;
            EXPECT_NEAR(path.bd[y], expected(1), 1e-15) << "year " << y;
            EXPECT_NEAR(path.cs[y], expected(2), 1e-15) << "year " << y;
            EXPECT_NEAR(path.re[y], expected(3), 1e-15) << "year " << y;
        }
    }
}

TEST(MarketPath, CorrelatedDrawsFollowTheCorrelationMatrix) {
    Simulation sim(multi_path_options());
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    randomStream::seed_random_stream(2024);
    const mc::MarketPath path =
        mc::generate_market_path(sim, run, 200000, randomStream::process_stream());
    // With 200,000 years the standard error of a correlation near zero is about 1/sqrt(200000) =
    // 0.0022, so a tolerance of 0.01 leaves more than four of them. The expected figures are the
    // program's own correlations.
    EXPECT_NEAR(sample_correlation(path.eq, path.re), 0.55, 0.01);
    EXPECT_NEAR(sample_correlation(path.eq, path.bd), -0.2, 0.01);
    EXPECT_NEAR(sample_correlation(path.eq, path.cs), 0.0, 0.01);
    EXPECT_NEAR(sample_correlation(path.bd, path.cs), 0.2, 0.01);
    const double eq_mean = std::accumulate(path.eq.begin() + 1, path.eq.end(), 0.0) / 200000.0;
    // The equity deviation of 0.22 gives the mean a standard error of about 0.0005, so 0.003 is
    // roughly six of them.
    EXPECT_NEAR(eq_mean, 0.0798, 0.003);
}

TEST(MarketPath, CorrelatedSamplingFactorsTheCovarianceOfTheDeviations) {
    Simulation sim = hand_worked_market();
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    // An assertion and not an expectation, because both optionals are dereferenced below.
    ASSERT_TRUE(run._mc_cov_matrix && run._mc_cholesky);
    Eigen::Matrix4d covariance;
    Eigen::Matrix4d factor;
    // clang-format off
    covariance <<
        0.04,  0.012,  0.0,    0.008,
        0.012, 0.01,   0.0,    0.0024,
        0.0,   0.0,    0.0001, 0.0,
        0.008, 0.0024, 0.0,    0.0025;
    // Multiplying this by its transpose gives the covariance back: 0.06 squared plus 0.08 squared
    // is 0.01 for bonds, and 0.06 x 0.04 = 0.0024 for bonds with real estate. The bond column is
    // therefore zero in the last row.
    factor <<
        0.2,  0.0,  0.0,  0.0,
        0.06, 0.08, 0.0,  0.0,
        0.0,  0.0,  0.01, 0.0,
        0.04, 0.0,  0.0,  0.03;
    // clang-format on
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR((*run._mc_cov_matrix)(i, j), covariance(i, j), 1e-15) << i << ", " << j;
            EXPECT_NEAR((*run._mc_cholesky)(i, j), factor(i, j), 1e-15) << i << ", " << j;
        }
    }
}

TEST(MarketPath, IndependentDrawsAreUncorrelated) {
    SimulationOptions o = multi_path_options();
    o.use_correlated_returns = false;
    Simulation sim(o);
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    // No factor is stored in this mode, so the correlations held by the Simulation cannot reach
    // the draws.
    EXPECT_FALSE(run._mc_cholesky.has_value());

    randomStream::seed_random_stream(2024);
    const mc::MarketPath path =
        mc::generate_market_path(sim, run, 200000, randomStream::process_stream());
    // Same seed, length and tolerance as the correlated test, so the mode accounts for the
    // different result.
    EXPECT_NEAR(sample_correlation(path.eq, path.re), 0.0, 0.01);
    EXPECT_NEAR(sample_correlation(path.eq, path.bd), 0.0, 0.01);
    EXPECT_NEAR(sample_correlation(path.eq, path.cs), 0.0, 0.01);
    EXPECT_NEAR(sample_correlation(path.bd, path.cs), 0.0, 0.01);
}

TEST(MarketPath, ZeroDeviationBreaksTheFactorisationButNotIndependentDraws) {
    SimulationOptions o = multi_path_options();
    // A zero deviation makes the cash row and column of the covariance zero. The matrix is then
    // singular and its factorisation meets a zero pivot.
    o.cs_std = 0.0;
    Simulation correlated(o);
    RunContext correlated_run;
    // The failure comes at preparation, before any path is requested.
    EXPECT_EQ(message_of<std::invalid_argument>(
                  [&] { mc::prepare_market_path_sampling(correlated, correlated_run); }),
              "Cholesky factorisation failed: the covariance matrix is not positive definite (a "
              "standard deviation of 0 or a correlation of 1 or -1 makes it singular)");

    o.use_correlated_returns = false;
    Simulation independent(o);
    RunContext independent_run;
    mc::prepare_market_path_sampling(independent, independent_run);
    const mc::MarketPath path =
        mc::generate_market_path(independent, independent_run, 30, randomStream::process_stream());
    for (int y = 1; y <= 30; ++y) {
        // Each return is the mean plus zero times a draw, which equals the mean exactly, so no
        // tolerance is needed.
        EXPECT_EQ(path.cs[y], 0.02) << "year " << y;
    }
}

TEST(MarketPath, NegativeDeviationMirrorsIndependentDraws) {
    SimulationOptions o = multi_path_options();
    o.use_correlated_returns = false;
    Simulation positive(o);
    RunContext positive_run;
    // This is the default equity deviation with its sign turned. The positive Simulation has
    // already been built, so only the second one gets it.
    o.eq_std = -0.22;
    Simulation negative(o);
    RunContext negative_run;
    mc::prepare_market_path_sampling(positive, positive_run);
    mc::prepare_market_path_sampling(negative, negative_run);
    randomStream::seed_random_stream(5);
    const mc::MarketPath up =
        mc::generate_market_path(positive, positive_run, 10, randomStream::process_stream());
    // Both paths must start from the same stream state, or their draws could not be compared year
    // by year.
    randomStream::seed_random_stream(5);
    const mc::MarketPath down =
        mc::generate_market_path(negative, negative_run, 10, randomStream::process_stream());
    for (int y = 1; y <= 10; ++y) {
        // The deviation is used with its sign, as mean + deviation x draw, so a draw that lifts
        // one path lowers the other by the same amount. Subtracting the mean rounds, hence the
        // comparison that allows a few units in the last place.
        EXPECT_DOUBLE_EQ(down.eq[y] - 0.0798, -(up.eq[y] - 0.0798)) << "year " << y;
        // Bonds agree exactly, which shows that the sign of the equity deviation does not change
        // how many draws equities take.
        EXPECT_EQ(down.bd[y], up.bd[y]);
    }
}

TEST(MarketPath, SamplingNeedsPreparation) {
    Simulation sim(multi_path_options());
    RunContext run;
    // A fresh RunContext holds nothing, so generation has to stop before it reads missing means.
    EXPECT_EQ(message_of<std::runtime_error>(
                  [&] { mc::generate_market_path(sim, run, 30, randomStream::process_stream()); }),
              "Monte Carlo sampling data not prepared. Call "
              "prepare_market_path_sampling(sim_config) before simulation.");

    // Prepared for independent draws, then switched to correlated ones.
    sim.use_correlated_returns = false;
    // This leaves means and deviations in the run but no factor. The correlated request below gets
    // past the first check and is stopped by a second one with its own message.
    mc::prepare_market_path_sampling(sim, run);
    sim.use_correlated_returns = true;
    EXPECT_EQ(message_of<std::runtime_error>(
                  [&] { mc::generate_market_path(sim, run, 30, randomStream::process_stream()); }),
              "Cholesky factor not prepared. Call prepare_market_path_sampling(sim_config) "
              "before simulation.");
}

TEST(MarketPath, RejectsAnUnknownMarketMode) {
    Simulation sim(multi_path_options());
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    // The mode changes after a successful preparation. Generation reads it from the Simulation
    // again, so the earlier preparation does not hide the unknown value.
    sim.monte_carlo_mode = "bootstrap";
    EXPECT_EQ(
        message_of<std::invalid_argument>([&] { mc::prepare_market_path_sampling(sim, run); }),
        "Unsupported monte_carlo_mode: bootstrap");
    EXPECT_EQ(message_of<std::invalid_argument>(
                  [&] { mc::generate_market_path(sim, run, 30, randomStream::process_stream()); }),
              "Unsupported monte_carlo_mode: bootstrap");
}

TEST(MarketPath, PreparationClearsWhatAPreviousRunLeft) {
    Simulation sim(historical_options(30));
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    // The shipped tables have 150 rows, and a 30-year window can start at 150 - 30 + 1 = 121 of
    // them.
    ASSERT_EQ(run._hist_num_windows, 121);

    sim.monte_carlo_mode = "pathBasedAnnualSampling";
    mc::prepare_market_path_sampling(sim, run);
    EXPECT_EQ(run._hist_num_windows, 0);
    // Each optional counts as true when it holds a value, so a single leftover table makes this
    // fail. Leftovers would let a run reused in another mode carry data that no longer belongs to
    // its settings.
    EXPECT_FALSE(run._hist_years || run._hist_eq || run._hist_bd || run._hist_cs || run._hist_re ||
                 run._hist_inflation || run._hist_window_start_indices);
    EXPECT_TRUE(run._mc_cholesky.has_value());

    // This mode does not sample, so the covariance and its factor are dropped, while means and
    // deviations are still filled in.
    sim.subplot_mode = "fill";
    mc::prepare_market_path_sampling(sim, run);
    EXPECT_FALSE(run._mc_cov_matrix || run._mc_cholesky);
    EXPECT_EQ(*run._mc_means, Eigen::Vector4d(0.0798, 0.0393, 0.02, 0.02));
    EXPECT_EQ(*run._mc_std_devs, Eigen::Vector4d(0.22, 0.06, 0.002, 0.002));
}

// ---------------------------------------------------------------- correlation and covariance

Eigen::MatrixXd equicorrelated(double off_diagonal) {
    // A matrix with equal correlations has eigenvalues that can be worked out by hand. It stays
    // semidefinite down to an off-diagonal value of -1/3, where the smallest eigenvalue reaches 0.
    Eigen::MatrixXd c = Eigen::MatrixXd::Constant(4, 4, off_diagonal);
    c.diagonal().setOnes();
    return c;
}

TEST(CorrelationMatrix, RejectsUnusableMatricesInCheckOrder) {
    struct Case {
        const char* name;
        Eigen::MatrixXd matrix;
        const char* message;
    };
    Eigen::MatrixXd low_diagonal = Eigen::MatrixXd::Identity(4, 4);
    low_diagonal(2, 2) = 0.9;
    Eigen::MatrixXd asymmetric = Eigen::MatrixXd::Identity(4, 4);
    asymmetric(0, 1) = 0.3;
    Eigen::MatrixXd out_of_range = Eigen::MatrixXd::Identity(4, 4);
    // Both mirrored entries are set so that the symmetry check passes and the range check is the
    // one that answers. The matrix also has an eigenvalue of 1 - 1.5 = -0.5, so the expected
    // message shows that the range is checked before the eigenvalues.
    out_of_range(1, 3) = out_of_range(3, 1) = 1.5;
    // Breaks two rules at once; the message it gets reveals which check runs first.
    Eigen::MatrixXd asymmetric_and_bad_diagonal = asymmetric;
    asymmetric_and_bad_diagonal(0, 0) = 0.9;
    const Case cases[] = {
        {"3 x 3", Eigen::MatrixXd::Identity(3, 3),
         "Correlation matrix must be shape (4, 4), got (3, 3)"},
        {"4 x 5", Eigen::MatrixXd::Zero(4, 5),
         "Correlation matrix must be shape (4, 4), got (4, 5)"},
        {"asymmetric", asymmetric, "Correlation matrix must be symmetric"},
        {"symmetry checked before the diagonal", asymmetric_and_bad_diagonal,
         "Correlation matrix must be symmetric"},
        {"0.9 on the diagonal", low_diagonal, "Correlation matrix diagonal must be all 1.0"},
        {"entry 1.5", out_of_range, "Correlation matrix entries must be between -1 and 1"},
        // Eigenvalues 1 + 3a and 1 - a: a = -1.01 / 3 puts the smallest at -0.01.
        {"not semidefinite", equicorrelated(-1.01 / 3.0),
         "Correlation matrix must be positive semidefinite. Minimum eigenvalue was "
         "-0.010000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            message_of<std::invalid_argument>([&] { mc::validate_correlation_matrix(c.matrix); }),
            c.message);
    }
}

TEST(CorrelationMatrix, AcceptsEntriesWithinTolerance) {
    Simulation sim(test_options());
    Eigen::MatrixXd near_one_off_diagonal = Eigen::MatrixXd::Identity(4, 4);
    // Such a value lies just above 1 and gives a smallest eigenvalue of about -5e-11, so it needs
    // some slack in the range check and in the semidefinite check.
    near_one_off_diagonal(0, 3) = near_one_off_diagonal(3, 0) = 1.00000000005;
    Eigen::MatrixXd near_one_diagonal = Eigen::MatrixXd::Identity(4, 4);
    near_one_diagonal(1, 1) = 1.00000000005;
    // Symmetry allows a relative difference of 1e-5 of the mirrored entry.
    Eigen::MatrixXd nearly_symmetric = sim.return_correlation_matrix;
    // Only the upper entry is changed. It differs from its mirror by 0.55 x 5e-6 = 2.75e-6, which
    // is half of what is allowed.
    nearly_symmetric(0, 3) = 0.55 * (1.0 + 5e-6);
    // A braced list in a range loop needs a single element type, hence the explicit conversion of
    // the Simulation's matrix.
    for (const Eigen::MatrixXd& matrix :
         {Eigen::MatrixXd(sim.return_correlation_matrix), near_one_off_diagonal, near_one_diagonal,
          nearly_symmetric}) {
        EXPECT_NO_THROW(mc::validate_correlation_matrix(matrix)) << matrix;
    }
}

TEST(Covariance, ScalesTheCorrelationsByBothDeviations) {
    Simulation sim(test_options());
    const Eigen::Vector4d stds(0.2, 0.05, 0.01, 0.1);
    // Entry (i, j) is deviation i times deviation j times their correlation. The diagonal
    // therefore holds squared deviations, such as 0.05 x 0.05 = 0.0025 for bonds.
    const Eigen::Matrix4d covariance =
        mc::build_covariance_matrix(stds, sim.return_correlation_matrix);
    // The program's correlations (equities -0.2 with bonds, 0.55 with real estate; bonds 0.2
    // with cash, 0.1 with real estate; cash 0.05 with real estate) times both deviations:
    // 0.2 x 0.05 x -0.2 = -0.002, 0.2 x 0.1 x 0.55 = 0.011, 0.05 x 0.01 x 0.2 = 0.0001, ...
    Eigen::Matrix4d expected;
    // clang-format off
    expected <<
         0.04,  -0.002,  0.0,     0.011,
        -0.002,  0.0025, 0.0001,  0.0005,
         0.0,    0.0001, 0.0001,  0.00005,
         0.011,  0.0005, 0.00005, 0.01;
    // clang-format on
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(covariance(i, j), expected(i, j), 1e-15) << i << ", " << j;
        }
    }
}

TEST(Covariance, RejectsAWrongDeviationCountAndANegativeEigenvalue) {
    Simulation sim(test_options());
    const Eigen::MatrixXd correlation = sim.return_correlation_matrix;
    EXPECT_EQ(message_of<std::invalid_argument>([&] {
                  mc::build_covariance_matrix(Eigen::Vector3d(0.1, 0.1, 0.1), correlation);
              }),
              "std_devs must have shape (4,), got (3,)");
    // The deviations are usable here, and the message names the correlation matrix, so that matrix
    // is validated before it is scaled.
    EXPECT_EQ(message_of<std::invalid_argument>([&] {
                  mc::build_covariance_matrix(Eigen::Vector4d(0.1, 0.1, 0.1, 0.1),
                                              equicorrelated(-1.01 / 3.0));
              }),
              "Correlation matrix must be positive semidefinite. Minimum eigenvalue was "
              "-0.010000000000");
    // A correlation eigenvalue of -5e-9 passes; deviations of 10 scale it to -5e-7, which the
    // covariance check refuses.
    EXPECT_EQ(message_of<std::invalid_argument>([&] {
                  // Equal deviations multiply each eigenvalue by 10 x 10 = 100. That is why the
                  // scaled matrix needs its own check even after the correlations have passed.
                  mc::build_covariance_matrix(Eigen::Vector4d(10.0, 10.0, 10.0, 10.0),
                                              equicorrelated(-(1.0 + 5e-9) / 3.0));
              }),
              "Covariance matrix must be positive semidefinite. Minimum eigenvalue was "
              "-0.000000500000");
}

// ---------------------------------------------------------------- historical windows

TEST(HistoricalWindows, ShippedTablesGive121ThirtyYearWindows) {
    Simulation sim(historical_options(30));
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    ASSERT_EQ(run._hist_num_windows, 121);
    std::vector<int> starts(121);
    std::iota(starts.begin(), starts.end(), 0);
    // Windows overlap and start one row apart, so window k begins at row k.
    EXPECT_EQ(*run._hist_window_start_indices, starts);
    const std::vector<int>& years = *run._hist_years;
    EXPECT_EQ(years[starts[0]], 1876);
    EXPECT_EQ(years[starts[0] + 29], 1905);
    EXPECT_EQ(years[starts[120]], 1996);
    // The last window ends at row 120 + 29 = 149, the final row of the table.
    EXPECT_EQ(years[starts[120] + 29], 2025);

    const io_utils::AssetReturnTable table = io_utils::load_historical_asset_returns_csv();
    const mc::MarketPath first =
        mc::generate_market_path(sim, run, 30, randomStream::process_stream(), 0);
    // Year y of a path comes from row start + y - 1. Year 1 of window 0 is row 0, and year 30 of
    // window 120 is row 149.
    EXPECT_EQ(first.eq[1], table.eq[0]);
    // A literal figure also fixes the scale and sign of the loaded data, which comparing two
    // results of the same loader could not do.
    EXPECT_DOUBLE_EQ(first.eq[1], -0.117691);
    EXPECT_EQ(first.bd[1], table.bd[0]);
    EXPECT_EQ(first.cs[30], table.cs[29]);
    const mc::MarketPath last =
        mc::generate_market_path(sim, run, 30, randomStream::process_stream(), 120);
    EXPECT_EQ(last.re[1], table.re[120]);
    EXPECT_EQ(last.eq[30], table.eq[149]);

    const io_utils::InflationTable inflation = io_utils::load_historical_inflation_csv();
    // The inflation path reads the run alone and uses the same row rule as the returns: window 5
    // covers rows 5 to 34.
    const std::vector<double> rates = mc::build_historical_inflation_rate_path(run, 30, 5);
    ASSERT_EQ(rates.size(), 31U);
    EXPECT_EQ(rates[0], 0.0);
    EXPECT_EQ(rates[1], inflation.inflation[5]);
    EXPECT_EQ(rates[30], inflation.inflation[34]);
}

TEST(HistoricalWindows, HorizonAsLongAsTheTableGivesOneWindow) {
    Simulation sim(historical_options(150));
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    // The longest usable horizon: 150 - 150 + 1 = 1, so index 0 is the one valid window.
    EXPECT_EQ(run._hist_num_windows, 1);
    const mc::MarketPath path =
        mc::generate_market_path(sim, run, 150, randomStream::process_stream(), 0);
    const io_utils::AssetReturnTable table = io_utils::load_historical_asset_returns_csv();
    // Dropping the placeholder entry leaves the whole equity column, compared value by value.
    EXPECT_EQ(std::vector<double>(path.eq.begin() + 1, path.eq.end()), table.eq);
}

TEST(HistoricalWindows, PreparationRejectsUnusableHorizonsAndSettings) {
    struct Case {
        const char* name;
        int years;
        const char* window_mode;
        const char* message;
    };
    const Case cases[] = {
        {"one year more than the table", 151, "rolling_overlapping_all",
         "Historical data file has only 150 rows, but years_to_simulate is 151. Need at least "
         "as many historical years as the simulation horizon."},
        {"no years", 0, "rolling_overlapping_all",
         "years_to_simulate must be > 0 for rolling historical windows"},
        {"negative years", -3, "rolling_overlapping_all",
         "years_to_simulate must be > 0 for rolling historical windows"},
        {"unknown window mode", 30, "rolling_disjoint",
         "Unsupported historical_window_mode: rolling_disjoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation sim(historical_options(30));
        RunContext run;
        // The values are written into a Simulation built from valid options, so it is preparation
        // that has to refuse them. A horizon of 151 years would leave 150 - 151 + 1 = 0 windows.
        sim.years_to_simulate = c.years;
        sim.historical_window_mode = c.window_mode;
        EXPECT_EQ(
            message_of<std::invalid_argument>([&] { mc::prepare_market_path_sampling(sim, run); }),
            c.message);
    }
}

TEST(HistoricalWindows, TablesMustCoverTheSameYears) {
    std::ifstream shipped(io_utils::get_data_file_path("us_inflation_1876_2025_real.csv"));
    std::string line, all_but_2025;
    while (std::getline(shipped, line)) {
        // The header and the other rows are kept as they are, so the missing final year is the
        // only difference from the shipped file.
        if (!line.starts_with("2025,")) {
            all_but_2025 += line + "\n";
        }
    }
    const TemporaryFolder folder;
    SimulationOptions o = historical_options(30);
    o.historical_inflation_file = folder.write("inflation.csv", all_but_2025);
    Simulation sim(o);
    RunContext run;
    // The 149 rows left would be enough for 30-year windows, yet the tables are refused. One start
    // row is used for both returns and inflation, so the rows must stand for the same years.
    EXPECT_EQ(
        message_of<std::invalid_argument>([&] { mc::prepare_market_path_sampling(sim, run); }),
        "Historical asset return years and historical inflation years must match exactly. "
        "Returns years: 1876..2025 (150 rows), Inflation years: 1876..2024 (149 rows)");
}

TEST(HistoricalWindows, ReadsTheTablesAfreshAtEveryPreparation) {
    const TemporaryFolder folder;
    SimulationOptions o = historical_options(2);
    // Values in the files are percentages: an equity entry of 1 is read as 0.01. Two rows and a
    // two-year horizon give a single window.
    o.historical_asset_returns_file = folder.write(
        "returns.csv", "year,equity,bonds,cash,real_estate\n2000,1,2,3,4\n2001,5,6,7,8\n");
    o.historical_inflation_file =
        folder.write("inflation.csv", "year,inflation\n2000,3\n2001,-1\n");
    Simulation sim(o);
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    EXPECT_DOUBLE_EQ(mc::generate_market_path(sim, run, 2, randomStream::process_stream(), 0).eq[1],
                     0.01);

    // The file is replaced at the same path, so the options in the Simulation still point to it. A
    // table kept from the first preparation would give 0.01 again.
    folder.write("returns.csv", "year,equity,bonds,cash,real_estate\n2000,9,2,3,4\n2001,5,6,7,8\n");
    mc::prepare_market_path_sampling(sim, run);
    EXPECT_DOUBLE_EQ(mc::generate_market_path(sim, run, 2, randomStream::process_stream(), 0).eq[1],
                     0.09);

    fs::remove(o.historical_asset_returns_file);
    // With the file gone, preparation has to fail; success here would mean it had used data held
    // from before.
    EXPECT_THROW(mc::prepare_market_path_sampling(sim, run), io_utils::FileNotFoundError);
}

TEST(HistoricalWindows, InflationFactorsCompoundTheWindowsRates) {
    const TemporaryFolder folder;
    SimulationOptions o = historical_options(2);
    o.historical_asset_returns_file = folder.write(
        "returns.csv",
        "year,equity,bonds,cash,real_estate\n1999,0,0,0,0\n2000,0,0,0,0\n2001,0,0,0,0\n");
    // The 50 percent of 1999 lies just outside the window used below. An off-by-one start row
    // would bring it in and change the factors beyond doubt.
    o.historical_inflation_file =
        folder.write("inflation.csv", "year,inflation\n1999,50\n2000,3\n2001,-1\n");
    Simulation sim(o);
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    ASSERT_EQ(run._hist_num_windows, 2);
    // Window 1 of the three-row table starts at row 1, the year 2000.
    const std::vector<double> factors = mc::build_historical_inflation_factor_path(run, 2, 1);
    ASSERT_EQ(factors.size(), 3U);
    // Factors multiply, so their placeholder is 1, whereas the rate path starts at 0. The second
    // year gives 1.03 x 0.99 = 1.0197.
    EXPECT_EQ(factors[0], 1.0);
    EXPECT_DOUBLE_EQ(factors[1], 1.03);
    EXPECT_DOUBLE_EQ(factors[2], 1.0197);
    EXPECT_EQ(mc::build_historical_inflation_rate_path(run, 2, 1),
              (std::vector<double>{0.0, 0.03, -0.01}));
}

TEST(HistoricalWindows, PathRequestsNeedAPreparedWindowInRange) {
    Simulation sim(historical_options(30));
    RunContext run;
    // Returns a callable for message_of. The index is captured by value because the parameter is
    // gone by the time the callable runs; the Simulation and the run are captured by reference, so
    // the later calls see the preparation made in between.
    const auto window = [&](std::optional<int> index) {
        return [&sim, &run, index] {
            mc::generate_market_path(sim, run, 30, randomStream::process_stream(), index);
        };
    };
    EXPECT_EQ(message_of<std::runtime_error>(window(0)),
              "Historical rolling-window data not prepared. Call "
              "prepare_market_path_sampling(sim_config) before simulation.");
    EXPECT_EQ(message_of<std::runtime_error>(
                  [&] { mc::build_historical_inflation_factor_path(run, 30, 0); }),
              "Historical rolling-window data not prepared. Call "
              "prepare_market_path_sampling(sim_config) before simulation.");

    mc::prepare_market_path_sampling(sim, run);
    EXPECT_EQ(message_of<std::invalid_argument>(window(std::nullopt)),
              "sim_index is required for rollingHistoricalWindows mode");
    // Valid indices are 0 to 120, so 121 and -1 are the nearest values outside at either end.
    EXPECT_EQ(message_of<std::out_of_range>(window(121)),
              "Historical sim_index 121 is out of range for 121 available rolling windows.");
    EXPECT_EQ(message_of<std::out_of_range>(window(-1)),
              "Historical sim_index -1 is out of range for 121 available rolling windows.");
    EXPECT_EQ(message_of<std::out_of_range>(
                  [&] { mc::build_historical_inflation_rate_path(run, 30, 121); }),
              "Historical sim_index 121 is out of range for 121 available rolling windows.");
    // A longer horizon than the windows were cut for would read past the table.
    EXPECT_EQ(message_of<std::out_of_range>([&] {
                  // Year 31 of window 120 would need row 120 + 30 = 150, while the last row is
                  // 149. A valid index is therefore not enough, and the requested length is
                  // checked too.
                  mc::generate_market_path(sim, run, 31, randomStream::process_stream(), 120);
              }),
              "Historical window 120 starts at row 120 and cannot supply 31 years from a table "
              "of 150 rows.");
}

// ---------------------------------------------------------------- sequence-of-returns overlay

SimulationOptions overlay_options(const char* timing, int offset = 0, const char* length = "Medium",
                                  const char* depth = "Moderate") {
    // No sampling is set up, because the overlay tests apply the downturn to paths filled by hand.
    // The default length and depth stand for three years and first-year returns of -0.20, -0.05
    // and -0.10 for equities, bonds and real estate.
    SimulationOptions o = test_options();
    o.sequence_risk_enabled = true;
    o.sequence_risk_timing = timing;
    o.sequence_risk_start_year_offset = offset;
    o.sequence_risk_length = length;
    o.sequence_risk_depth = depth;
    return o;
}

TEST(SequenceRisk, StartYearIsPlacedRelativeToTheFirstWithdrawalYear) {
    struct Case {
        const char* timing;
        int offset;
        std::optional<int> withdrawal_start_year;
        int years;
        std::optional<int> start;
    };
    // The anchor is the withdrawal year limited to 1 to 30, or 1 if there is none. The middle and
    // late timings add 0.5 or 0.75 of the years left, rounded with halves going to the even
    // number: 14.5 becomes 14 and 9.5 becomes 10. From anchor 28 the middle timing adds 0.5 x 2 =
    // 1, giving 29. Custom adds its offset and stops at the horizon, so 11 + 40 ends at 30. The
    // largest int as offset must not overflow when the anchor is added.
    const Case cases[] = {
        {"Early downturn", 0, std::nullopt, 30, 1},
        {"Mid-retirement downturn", 0, std::nullopt, 30, 15}, // 1 + round(14.5)
        {"Late downturn", 0, std::nullopt, 30, 23},           // 1 + round(21.75)
        {"Custom", 5, std::nullopt, 30, 6},
        {"Early downturn", 0, 11, 30, 11},
        {"Mid-retirement downturn", 0, 11, 30, 21}, // 11 + round(9.5)
        {"Late downturn", 0, 11, 30, 25},           // 11 + round(14.25)
        {"Custom", 5, 11, 30, 16},
        {"Custom", 40, 11, 30, 30},
        {"Mid-retirement downturn", 0, 28, 30, 29}, // 28 + round(1.5)
        {"Mid-retirement downturn", 0, 26, 30, 28}, // 26 + round(2.5)
        {"Early downturn", 0, 45, 30, 30},          // the anchor itself is clamped
        {"Early downturn", 0, -4, 30, 1},
        {"Late downturn", 0, 30, 30, 30},
        {"Custom", 2147483647, 11, 30, 30},
        {"None", 0, 11, 30, std::nullopt},
    };
    for (const Case& c : cases) {
        Simulation sim(overlay_options(c.timing, c.offset));
        EXPECT_EQ(mc::_resolve_sequence_risk_start_year(sim, c.years, c.withdrawal_start_year),
                  c.start)
            << c.timing << " offset " << c.offset << " withdrawal year "
            << c.withdrawal_start_year.value_or(-1);
    }
}

// One constant for all years makes a year replaced by the overlay easy to tell from an untouched
// one.
mc::MarketPath filled_path(int years, double value) {
    mc::MarketPath path;
    for (std::vector<double>* list : {&path.eq, &path.bd, &path.cs, &path.re}) {
        list->assign(static_cast<std::size_t>(years) + 1, value);
        list->front() = 0.0;
    }
    return path;
}

TEST(SequenceRisk, SevereMediumDownturnReplacesThreeYearsAndKeepsCash) {
    const Simulation sim(overlay_options("Mid-retirement downturn", 0, "Medium", "Severe"));
    const mc::MarketPath input = filled_path(30, 0.07);
    const auto [path, metadata] = mc::apply_sequence_risk_overlay(input, sim, 30, std::nullopt);

    // Each value is the depth's base shock times the factor of that downturn year: for equities
    // -0.35, then -0.35 x 0.6 = -0.21, then -0.35 x 0.2 = -0.07. The shock replaces the 0.07
    // already in the path and is not added to it.
    const double eq[] = {-0.35, -0.21, -0.07};
    const double bd[] = {-0.10, -0.06, -0.02};
    const double re[] = {-0.20, -0.12, -0.04};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(path.eq[15 + i], eq[i]);
        EXPECT_DOUBLE_EQ(path.bd[15 + i], bd[i]);
        EXPECT_DOUBLE_EQ(path.re[15 + i], re[i]);
    }
    EXPECT_EQ(path.cs, input.cs);
    // Years 14 and 18 lie directly next to the downturn, so a shift by one year in either
    // direction would be caught.
    for (const int y : {1, 14, 18, 30}) {
        EXPECT_EQ(path.eq[y], 0.07) << "year " << y;
    }
    EXPECT_TRUE(metadata.enabled);
    EXPECT_TRUE(metadata.applied);
    EXPECT_EQ(metadata.start_year, 15);
    EXPECT_EQ(metadata.end_year, 17);
    EXPECT_EQ(metadata.length_years, 3);
    EXPECT_EQ(metadata.timing, "Mid-retirement downturn");
    EXPECT_EQ(metadata.depth, "Severe");
    // The copying form leaves its input alone.
    EXPECT_EQ(input.eq[15], 0.07);
}

TEST(SequenceRisk, DownturnsRunningPastTheHorizonAreCutShort) {
    struct Case {
        const char* name;
        SimulationOptions options;
        std::optional<int> withdrawal_start_year;
        int start, end;
        std::vector<double> eq; // years start ... end
    };
    // A long downturn runs five years with factors 1, 0.7, 0.4, 0.15 and 0. Started in year 28 it
    // would end in year 32, so its last two years are dropped. The one starting in year 3 fits,
    // and its fifth year becomes 0.0, which is a replaced return and not an untouched one.
    const Case cases[] = {
        {"Long from year 28",
         overlay_options("Custom", 27, "Long"),
         std::nullopt,
         28,
         30,
         {-0.2, -0.2 * 0.7, -0.2 * 0.4}},
        {"Custom 40 from withdrawal year 11", overlay_options("Custom", 40), 11, 30, 30, {-0.2}},
        {"Long within the horizon",
         overlay_options("Early downturn", 0, "Long"),
         3,
         3,
         7,
         {-0.2, -0.14, -0.08, -0.03, 0.0}},
        {"Short",
         overlay_options("Late downturn", 0, "Short", "Mild"),
         std::nullopt,
         23,
         23,
         {-0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Simulation sim(c.options);
        mc::MarketPath path = filled_path(30, 0.05);
        const mc::SequenceRiskMetadata metadata =
            mc::apply_sequence_risk_overlay_in_place(path, sim, 30, c.withdrawal_start_year);
        EXPECT_TRUE(metadata.applied);
        EXPECT_EQ(metadata.start_year, c.start);
        EXPECT_EQ(metadata.end_year, c.end);
        // The reported length counts the years actually changed: 3 for the long downturn cut at
        // year 30, not 5.
        EXPECT_EQ(metadata.length_years, c.end - c.start + 1);
        for (int y = c.start; y <= c.end; ++y) {
            EXPECT_DOUBLE_EQ(path.eq[y], c.eq[static_cast<std::size_t>(y - c.start)]) << y;
        }
        // The earliest start among the cases is year 3, so this looks at a real return and not at
        // the placeholder entry.
        EXPECT_EQ(path.eq[c.start - 1], 0.05);
        // A downturn that reaches the horizon has no following entry to look at, since the lists
        // end at index 30.
        if (c.end < 30) {
            EXPECT_EQ(path.eq[c.end + 1], 0.05);
        }
    }
}

TEST(SequenceRisk, MildDepthLeavesBondsAtZero) {
    const Simulation sim(overlay_options("Early downturn", 0, "Medium", "Mild"));
    mc::MarketPath path = filled_path(30, 0.04);
    mc::apply_sequence_risk_overlay_in_place(path, sim, 30, 11);
    for (int y = 11; y <= 13; ++y) {
        // A bond shock of zero still overwrites the 0.04 in the path, unlike cash, which the
        // overlay leaves alone.
        EXPECT_EQ(path.bd[y], 0.0) << "year " << y;
        EXPECT_EQ(path.cs[y], 0.04);
    }
    EXPECT_DOUBLE_EQ(path.re[11], -0.05);
    EXPECT_EQ(path.bd[14], 0.04);
}

TEST(SequenceRisk, DisabledOrTimingNoneLeavesThePathAlone) {
    SimulationOptions disabled = overlay_options("Early downturn");
    disabled.sequence_risk_enabled = false;
    // The two cases leave the same path but report differently: with timing "None" the metadata
    // still says enabled, though nothing was applied.
    for (const SimulationOptions& options : {disabled, overlay_options("None")}) {
        const Simulation sim(options);
        const mc::MarketPath input = filled_path(30, 0.06);
        const auto [path, metadata] = mc::apply_sequence_risk_overlay(input, sim, 30, 5);
        EXPECT_EQ(path.eq, input.eq);
        EXPECT_EQ(path.bd, input.bd);
        EXPECT_EQ(path.re, input.re);
        EXPECT_EQ(metadata.enabled, options.sequence_risk_enabled);
        EXPECT_FALSE(metadata.applied);
        // The years are left empty and not set to 0, which could be mistaken for an index into the
        // path.
        EXPECT_FALSE(metadata.start_year.has_value());
        EXPECT_FALSE(metadata.end_year.has_value());
        EXPECT_EQ(metadata.length_years, 0);
        EXPECT_EQ(metadata.timing, options.sequence_risk_timing);
        EXPECT_EQ(metadata.depth, "Moderate");
    }
}

TEST(SequenceRisk, UnknownLengthAndDepthCountAsMediumAndModerate) {
    // An unknown name is not an error: the lookup falls back to the three-year profile.
    const mc::SequenceRiskProfile profile = mc::_sequence_risk_profile_for_length("Endless");
    EXPECT_EQ(profile.length, 3);
    EXPECT_EQ(profile.factors[1], 0.6);
    EXPECT_EQ(profile.factors[2], 0.2);
    // The fallback gives the same base shocks as the moderate depth, with no entry for cash
    // because the overlay does not touch it.
    const mc::SequenceRiskShocks shocks = mc::_sequence_risk_depth_to_base_shocks("Apocalyptic");
    EXPECT_EQ(shocks.eq, -0.20);
    EXPECT_EQ(shocks.bd, -0.05);
    EXPECT_EQ(shocks.re, -0.10);
}

TEST(SequenceRisk, RefusesAPathShorterThanTheHorizon) {
    const Simulation sim(overlay_options("Early downturn"));
    // The downturn would cover years 1 to 3 and fit into these 11 entries. The path is refused all
    // the same, because the check compares its length with the horizon and not with where the
    // downturn lands.
    mc::MarketPath path = filled_path(10, 0.05);
    EXPECT_EQ(message_of<std::invalid_argument>(
                  [&] { mc::apply_sequence_risk_overlay_in_place(path, sim, 30, std::nullopt); }),
              "The market path must have 31 entries per list for 30 simulated years");
}

} // namespace
