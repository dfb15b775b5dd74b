#pragma once

#include <cstddef>
#include <cstdint>

// The one process-wide stream of standard normal deviates behind every sampled market path.
// The program never seeds it: it starts from the operating system's entropy, so two runs of the
// same inputs draw different paths. Paths within a run are drawn one after another from it.
// Not thread-safe: a run draws on the thread that started it.
namespace randomStream {

// Restarts the stream from a fixed seed, so that a sequence of draws can be repeated. Tests, the
// command-line runner and the scenario explorer call it: the explorer restarts the stream from
// its session's seed before every computation, so that the runs it compares see the same market
// paths.
void seed_random_stream(std::uint64_t seed);

// A seed from the operating system's entropy, not from the stream (which may have been seeded).
std::uint64_t fresh_seed();

double standard_normal();

// Writes `count` consecutive draws of the stream to out[0 .. count - 1], in stream order.
void fill_standard_normals(double* out, std::size_t count);

} // namespace randomStream
