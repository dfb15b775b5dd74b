#include "utils/randomStream.h"

#include <array>

namespace randomStream {

NormalStream::NormalStream() {
    std::random_device device;
    std::array<std::uint32_t, 8> entropy{};
    for (auto& word : entropy) {
        word = device();
    }
    std::seed_seq seeds(entropy.begin(), entropy.end());
    engine_.seed(seeds);
}

NormalStream::NormalStream(std::uint64_t seed)
    : engine_(seed) {}

void NormalStream::seed(std::uint64_t seed) {
    engine_.seed(seed);
    normal_.reset();
}

NormalStream& process_stream() {
    static NormalStream instance;
    return instance;
}

void seed_random_stream(std::uint64_t seed) {
    process_stream().seed(seed);
}

std::uint64_t fresh_seed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32U) | device();
}

double standard_normal() {
    return process_stream().standard_normal();
}

void fill_standard_normals(double* out, std::size_t count) {
    process_stream().fill_standard_normals(out, count);
}

} // namespace randomStream
