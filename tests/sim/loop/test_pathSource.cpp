/*
 * Checks where a run's yearly market returns come from: fixed means, random draws or stretches of
 * the historical tables. Each test prepares a RunContext from the Simulation first and then builds
 * a PathSource on both; make_path fills a caller's MarketPath and returns facts about the path.
 * Entry 0 of a series is the start and year y sits at entry y. Sampled paths advance a shared
 * stream, so their values depend on the order in which paths are made.
 */
#include "sim/loop/pathSource.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

namespace mc = monteCarloEngine;

// With correlation off, each return is its asset's mean plus its deviation times one draw, which
// lets the sampling test recompute it by hand.
SimulationOptions path_options(const char* subplot_mode, const char* market_mode, int years) {
    SimulationOptions o = test_options();
    o.sim_type = "portfolio_sim";
    o.subplot_mode = subplot_mode;
    o.monte_carlo_mode = market_mode;
    o.use_correlated_returns = false;
    o.years_to_simulate = years;
    return o;
}

TEST(PathSource, TheRunDecidesWhereItsPathsComeFrom) {
    struct Case {
        const char* name;
        const char* subplot_mode;
        const char* market_mode;
        PathSource::Kind kind;
    };
    // The market mode counts only under "monte_carlo": with "fill" even the historical mode gives
    // the expected path.
    const Case cases[] = {
        {"one path", "fill", "pathBasedAnnualSampling", PathSource::Kind::expected},
        {"one path, historical mode", "fill", "rollingHistoricalWindows",
         PathSource::Kind::expected},
        {"sampled bands", "monte_carlo", "pathBasedAnnualSampling", PathSource::Kind::sampled},
        {"historical bands", "monte_carlo", "rollingHistoricalWindows",
         PathSource::Kind::historical_window},
    };
    randomStream::NormalStream stream(1);
    for (const Case& c : cases) {
        Simulation sim(path_options(c.subplot_mode, c.market_mode, 5));
        RunContext run;
        mc::prepare_market_path_sampling(sim, run);
        EXPECT_EQ(PathSource(sim, run, std::nullopt, stream).kind(), c.kind) << c.name;
    }
}

TEST(PathSource, ExpectedPathsHoldTheMeansAndDrawNothing) {
    Simulation sim(path_options("fill", "pathBasedAnnualSampling", 3));
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    randomStream::NormalStream stream(5);
    const PathSource source(sim, run, std::nullopt, stream);
    mc::MarketPath market;
    const PathFacts facts = source.make_path(0, market);
    // Three years give four entries, the first being 0.0 because no return is earned at the start.
    EXPECT_EQ(market.eq, (std::vector<double>{0.0, 0.0798, 0.0798, 0.0798}));
    EXPECT_EQ(market.cs, (std::vector<double>{0.0, 0.02, 0.02, 0.02}));
    EXPECT_FALSE(facts.sequence_risk_active);
    EXPECT_EQ(facts.historical_window_start_year, -1);
    // The stream's next draw equals the first draw of a fresh stream with the same seed, so making
    // the path used none.
    EXPECT_EQ(stream.standard_normal(), randomStream::NormalStream(5).standard_normal());
}

// Independent draws: path s takes draws 4Ns ... 4N(s + 1) - 1 of the stream it was given, N for
// equities, then N each for bonds, cash and real estate; the process-wide stream is not touched.
TEST(PathSource, SampledPathsTakeTheirDrawsFromTheGivenStreamInPathOrder) {
    constexpr int years = 2;
    Simulation sim(path_options("monte_carlo", "pathBasedAnnualSampling", years));
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    // Seeding the process-wide stream lets the last check compare its next draw with the first
    // draw of seed 77.
    randomStream::seed_random_stream(77);
    randomStream::NormalStream stream(2026);
    const PathSource source(sim, run, std::nullopt, stream);

    randomStream::NormalStream replay(2026);
    // Two paths of four assets over two years take 16 draws.
    std::vector<double> z(2 * 4 * years);
    replay.fill_standard_normals(z.data(), z.size());
    mc::MarketPath market;
    for (std::size_t s = 0; s < 2; ++s) {
        source.make_path(s, market);
        // Path 1 starts at draw 8, so its bond return for year 2 uses draw 8 + 2 + 2 - 1 = 11.
        const double* draws = z.data() + 4 * years * s;
        for (int y = 1; y <= years; ++y) {
            EXPECT_EQ(market.eq[y], 0.0798 + 0.22 * draws[y - 1]) << s << " " << y;
            EXPECT_EQ(market.bd[y], 0.0393 + 0.06 * draws[years + y - 1]) << s << " " << y;
            EXPECT_EQ(market.cs[y], 0.02 + 0.002 * draws[2 * years + y - 1]) << s << " " << y;
            EXPECT_EQ(market.re[y], 0.02 + 0.002 * draws[3 * years + y - 1]) << s << " " << y;
        }
    }
    EXPECT_EQ(randomStream::standard_normal(), randomStream::NormalStream(77).standard_normal());
}

// Window k covers table rows k ... k + N - 1; the tables start in 1876.
TEST(PathSource, HistoricalWindowsNameTheirCalendarYears) {
    Simulation sim(path_options("monte_carlo", "rollingHistoricalWindows", 30));
    RunContext run;
    mc::prepare_market_path_sampling(sim, run);
    randomStream::NormalStream stream(1);
    const PathSource source(sim, run, std::nullopt, stream);
    mc::MarketPath market;
    // With 30 years, window 0 spans 1876 to 1905 and window 120 spans 1996 to 2025.
    for (const std::size_t window : {std::size_t{0}, std::size_t{120}}) {
        const PathFacts facts = source.make_path(window, market);
        EXPECT_EQ(facts.historical_window_start_year, 1876 + static_cast<int>(window));
        EXPECT_EQ(facts.historical_window_end_year, 1876 + static_cast<int>(window) + 29);
        // Year 1 takes the window's own row, so year 30 takes the row 29 further on.
        EXPECT_EQ(market.eq[1], (*run._hist_eq)[window]);
        EXPECT_EQ(market.eq[30], (*run._hist_eq)[window + 29]);
    }
}

} // namespace
