/*
 * Checks a 64-bit Mersenne Twister and the normal deviates built on it against the standard
 * library's engine and Boost's normal distribution. Each test runs the tested object and a
 * reference in lockstep from the same seed and compares outputs for exact equality, so both sides
 * must be advanced by the same number of draws. The cases cover plain seeds, seed sequences,
 * reseeding, and single, bulk and discarded draws.
 */
#include "utils/randomStream.h"

#include <boost/random/normal_distribution.hpp>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using randomStream::MersenneTwister64;
using randomStream::NormalStream;

struct SeedCase {
    const char* name;
    std::uint64_t seed;
};

// The seed with only its top bit set catches a cut to 32 bits: its low half is 0, so a truncated
// seed would repeat the outputs of seed 0.
const std::vector<SeedCase> kSeeds = {
    {"zero", 0},
    {"one", 1},
    {"default", 5489},
    {"cli and bench seed", 2026},
    {"high bits only", 0x8000000000000000ULL},
    {"all ones", ~std::uint64_t{0}},
    {"mixed", 0x0123456789abcdefULL},
};

// Many rounds of the state (312 outputs each), so that every part of the twist is exercised.
constexpr int kOutputs = 20 * 312 + 17;

TEST(MersenneTwister64, MatchesTheStandardEngineForEverySeed) {
    for (const auto& c : kSeeds) {
        MersenneTwister64 ours(c.seed);
        std::mt19937_64 reference(c.seed);
        for (int i = 0; i < kOutputs; ++i) {
            const std::uint64_t expected = reference();
            ASSERT_EQ(ours(), expected) << c.name << ", output " << i;
        }
    }
}

// The loop discards 9,999 outputs, so the comparison sees output 10,000. The engine is built
// without a seed, which makes this a check of the default seed too.
TEST(MersenneTwister64, TenThousandthOutputOfTheDefaultSeedIsTheStandardsValue) {
    MersenneTwister64 engine;
    for (int i = 1; i < 10000; ++i) {
        engine();
    }
    EXPECT_EQ(engine(), 9981545732273789042ULL);
}

TEST(MersenneTwister64, SeedSequencesSeedAsTheStandardEngineDoes) {
    const std::vector<std::vector<std::uint32_t>> sequences = {
        {}, {0}, {1, 2, 3, 4, 5, 6, 7, 8}, {0xffffffffU, 0x12345678U}};
    for (std::size_t k = 0; k < sequences.size(); ++k) {
        std::seed_seq ours_seeds(sequences[k].begin(), sequences[k].end());
        std::seed_seq reference_seeds(sequences[k].begin(), sequences[k].end());
        // The engine starts from its default seed, so seeding from the sequence has to replace
        // that whole state.
        MersenneTwister64 ours;
        ours.seed(ours_seeds);
        std::mt19937_64 reference(reference_seeds);
        for (int i = 0; i < 3 * 312; ++i) {
            const std::uint64_t expected = reference();
            ASSERT_EQ(ours(), expected) << "sequence " << k << ", output " << i;
        }
    }
}

TEST(MersenneTwister64, ReseedingInTheMiddleOfARoundStartsOver) {
    MersenneTwister64 engine(7);
    // Stopping after 100 of a round's 312 outputs means that seeding must reset the read position
    // as well as the state words.
    for (int i = 0; i < 100; ++i) {
        engine();
    }
    engine.seed(2026);
    std::mt19937_64 reference(2026);
    for (int i = 0; i < 2 * 312; ++i) {
        const std::uint64_t expected = reference();
        ASSERT_EQ(engine(), expected) << "output " << i;
    }
}

// The normal deviates are those of the standard engine fed to the same ziggurat, however they are
// drawn: one at a time, in bulk, and again after a restart from the seed.
TEST(NormalStream, DrawsTheZigguratDeviatesOfTheStandardEngine) {
    for (const auto& c : kSeeds) {
        NormalStream stream(c.seed);
        std::mt19937_64 engine(c.seed);
        boost::random::normal_distribution<double> normal;
        std::vector<double> bulk(1000);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 5000; ++i) {
                const double expected = normal(engine);
                ASSERT_EQ(stream.standard_normal(), expected) << c.name << ", draw " << i;
            }
            // The bulk fill carries on from the 5,000 single draws, so both ways of drawing must
            // share one position in the stream.
            stream.fill_standard_normals(bulk.data(), bulk.size());
            for (std::size_t i = 0; i < bulk.size(); ++i) {
                const double expected = normal(engine);
                ASSERT_EQ(bulk[i], expected) << c.name << ", bulk draw " << i;
            }
            stream.seed(c.seed);
            engine.seed(c.seed);
        }
    }
}

// Passing over draws leaves the stream where drawing them would, across the discard's own chunks
// and the generator's rounds of 312 outputs.
TEST(NormalStream, DiscardingDrawsLeavesTheStreamWhereDrawingThemWould) {
    for (const std::uint64_t count : {0ULL, 1ULL, 255ULL, 256ULL, 257ULL, 100003ULL}) {
        NormalStream skipped(42);
        NormalStream drawn(42);
        skipped.discard(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            drawn.standard_normal();
        }
        // Ten further draws are compared, since a stream left at the wrong position would give
        // different deviates from here on.
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(skipped.standard_normal(), drawn.standard_normal())
                << count << " discarded, draw " << i;
        }
    }
}

} // namespace
