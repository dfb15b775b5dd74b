#pragma once

#include <array>
#include <boost/random/normal_distribution.hpp>
#include <cstddef>
#include <cstdint>
#include <random>

// Streams of standard normal deviates behind sampled market paths. The program draws from one
// process-wide stream that it never seeds: it starts from the operating system's entropy, so two
// runs of the same inputs draw different paths. Tests and the command-line runner hand a run a
// seeded stream of their own instead. Paths within a run are drawn one after another from the
// run's stream. A stream is not thread-safe: a run draws on the thread that started it.
namespace randomStream {

// The 64-bit Mersenne Twister (the standard library's std::mt19937_64): the same outputs for the
// same seed, the same seeding from an integer or a seed sequence. It twists its whole state and
// tempers all 312 outputs of a round in one pass of branch-free loops the compiler vectorises,
// and then hands them out one by one.
class MersenneTwister64 {
public:
    using result_type = std::uint64_t;
    static constexpr std::size_t state_size = 312;
    static constexpr result_type default_seed = 5489U;

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }

    MersenneTwister64() { seed(default_seed); }
    explicit MersenneTwister64(result_type value) { seed(value); }

    void seed(result_type value);
    void seed(std::seed_seq& seeds);

    result_type operator()() {
        if (next_ == state_size) {
            next_round();
        }
        return outputs_[next_++];
    }

private:
    // Twists the state once and tempers the new state into the outputs of the round.
    void next_round();

    std::array<result_type, state_size> state_{};
    std::array<result_type, state_size> outputs_{};
    std::size_t next_ = state_size;
};

class NormalStream {
public:
    // Seeded from the operating system's entropy.
    NormalStream();
    explicit NormalStream(std::uint64_t seed);

    // Restarts the stream from a fixed seed, so that a sequence of draws can be repeated.
    void seed(std::uint64_t seed);

    double standard_normal() { return normal_(engine_); }

    // Writes `count` consecutive draws to out[0 .. count - 1], in stream order.
    void fill_standard_normals(double* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = normal_(engine_);
        }
    }

    // Passes over the next `count` draws, leaving the stream where drawing them would. The
    // ziggurat method takes a varying number of generator outputs per draw, so each draw is still
    // made, only not kept.
    void discard(std::uint64_t count);

private:
    MersenneTwister64 engine_;
    // Boost's normal distribution uses the ziggurat method, about three times faster here than
    // std::normal_distribution; it keeps no state between draws.
    boost::random::normal_distribution<double> normal_;
};

// The process-wide stream, the default of every run.
NormalStream& process_stream();

// Restarts the process-wide stream from a fixed seed, so that a sequence of draws can be
// repeated. Tests and the scenario explorer call it: the explorer restarts the stream from its
// session's seed before every computation, so that the runs it compares see the same market
// paths.
void seed_random_stream(std::uint64_t seed);

// A seed from the operating system's entropy, not from the stream (which may have been seeded).
std::uint64_t fresh_seed();

// A draw of the process-wide stream.
double standard_normal();

// `count` consecutive draws of the process-wide stream into out[0 .. count - 1].
void fill_standard_normals(double* out, std::size_t count);

} // namespace randomStream
