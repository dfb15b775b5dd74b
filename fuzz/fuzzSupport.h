#pragma once

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>

// Shared by the fuzz targets: a property that fails stops the run as a crash, so libFuzzer keeps
// the input that broke it.
#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzzSupport {

// The readers write console lines for every file they cannot read; fuzzing would spend its time
// printing them.
inline void silence_console() {
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c; }
    };
    static NullBuffer null_buffer;
    std::cout.rdbuf(&null_buffer);
}

} // namespace fuzzSupport
