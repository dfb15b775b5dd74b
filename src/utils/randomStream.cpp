#include "utils/randomStream.h"

#include <array>
#include <boost/random/normal_distribution.hpp>
#include <random>

namespace randomStream {
namespace {

// Boost's normal distribution uses the ziggurat method, about three times faster here than
// std::normal_distribution; it keeps no state between draws.
struct Stream {
    std::mt19937_64 engine;
    boost::random::normal_distribution<double> normal;

    Stream() {
        std::random_device device;
        std::array<std::uint32_t, 8> entropy{};
        for (auto& word : entropy) {
            word = device();
        }
        std::seed_seq seeds(entropy.begin(), entropy.end());
        engine.seed(seeds);
    }
};

Stream& stream() {
    static Stream instance;
    return instance;
}

} // namespace

void seed_random_stream(std::uint64_t seed) {
    Stream& s = stream();
    s.engine.seed(seed);
    s.normal.reset();
}

std::uint64_t fresh_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32U) | device();
}

double standard_normal() {
    Stream& s = stream();
    return s.normal(s.engine);
}

void fill_standard_normals(double* out, std::size_t count) {
    Stream& s = stream();
    auto& engine = s.engine;
    auto& normal = s.normal;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = normal(engine);
    }
}

} // namespace randomStream
