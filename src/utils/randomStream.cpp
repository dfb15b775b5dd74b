/*
 * Turns a seed into rounds of 312 random words, and those words into normal deviates. Seeding
 * fills the state and marks the round as used up, so the first draw runs next_round, which
 * advances the state and writes a full set of outputs. The free functions that draw or seed share
 * one NormalStream, so a draw through one moves the sequence on for the others.
 */
#include "utils/randomStream.h"

#include <algorithm>
#include <array>

namespace randomStream {
namespace {

using Word = MersenneTwister64::result_type;
constexpr std::size_t kShift = 156;
constexpr Word kTwist = 0xb5026f5aa96619e9ULL;
constexpr Word kUpper = ~Word{0} << 31U;
constexpr Word kLower = ~kUpper;
constexpr Word kInitMultiplier = 6364136223846793005ULL;

// The twist of one word from its successor, without a branch on the low bit.
Word twisted(Word word, Word next, Word far) {
    // Joins the upper 33 bits of one word to the lower 31 of its successor.
    const Word y = (word & kUpper) | (next & kLower);
    // 0 - 1 wraps to all ones and 0 - 0 stays zero, so kTwist is applied only when y is odd.
    return far ^ (y >> 1U) ^ ((Word{0} - (y & 1U)) & kTwist);
}

} // namespace

void MersenneTwister64::seed(result_type value) {
    state_[0] = value;
    for (std::size_t i = 1; i < state_size; ++i) {
        const Word previous = state_[i - 1];
        state_[i] = kInitMultiplier * (previous ^ (previous >> 62U)) + i;
    }
    next_ = state_size;
}

void MersenneTwister64::seed(std::seed_seq& seeds) {
    std::array<std::uint32_t, 2 * state_size> words{};
    seeds.generate(words.begin(), words.end());
    bool all_zero = true;
    for (std::size_t i = 0; i < state_size; ++i) {
        state_[i] = words[2 * i] | (static_cast<Word>(words[2 * i + 1]) << 32U);
        // Only the upper bit of the first word takes part in the recurrence.
        all_zero = all_zero && (i == 0 ? (state_[0] & kUpper) == 0 : state_[i] == 0);
    }
    // An all-zero state would twist into itself for ever, so one bit is set.
    if (all_zero) {
        state_[0] = Word{1} << 63U;
    }
    next_ = state_size;
}

void MersenneTwister64::next_round() {
    Word* x = state_.data();
    // Works in place, so order matters: here x[k + 156] is still a word of the old round, while
    // the next loop reads words already renewed in this one.
    for (std::size_t k = 0; k < state_size - kShift; ++k) {
        x[k] = twisted(x[k], x[k + 1], x[k + kShift]);
    }
    for (std::size_t k = state_size - kShift; k < state_size - 1; ++k) {
        x[k] = twisted(x[k], x[k + 1], x[k - (state_size - kShift)]);
    }
    // The last word wraps round to x[0], which is already new.
    x[state_size - 1] = twisted(x[state_size - 1], x[0], x[kShift - 1]);
    // Tempering goes to outputs_ only, because the next round must start from the untempered
    // state.
    for (std::size_t k = 0; k < state_size; ++k) {
        Word z = x[k];
        z ^= (z >> 29U) & 0x5555555555555555ULL;
        z ^= (z << 17U) & 0x71d67fffeda60000ULL;
        z ^= (z << 37U) & 0xfff7eee000000000ULL;
        z ^= z >> 43U;
        outputs_[k] = z;
    }
    next_ = 0;
}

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

void NormalStream::discard(std::uint64_t count) {
    std::array<double, 256> scratch{};
    while (count > 0) {
        // A count of 600 is drawn as 256, 256 and 88.
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
        fill_standard_normals(scratch.data(), chunk);
        count -= chunk;
    }
}

NormalStream& process_stream() {
    // Built on the first call, so even a first call from seed_random_stream reads entropy before
    // the seed replaces it.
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
