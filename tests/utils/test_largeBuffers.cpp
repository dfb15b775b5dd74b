#include "sim/loop/yearlyMatrix.h"
#include "utils/largeBuffers.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <new>

namespace {

bool on_large_page_boundary(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % largeBuffers::kLargePageBytes == 0;
}

// A block from the size of one large page up starts on a large-page boundary, so that the system
// can back it with large pages; its whole length can be written and read back.
TEST(LargeBuffers, LargeBlocksStartOnLargePageBoundariesAndHoldTheirLength) {
    for (const std::size_t count : {largeBuffers::kLargePageBytes / sizeof(double),
                                    largeBuffers::kLargePageBytes / sizeof(double) * 5 / 2 + 3}) {
        const largeBuffers::Array<double> values(count);
        EXPECT_TRUE(on_large_page_boundary(values.get())) << count;
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = static_cast<double>(i);
        }
        EXPECT_EQ(values[count - 1], static_cast<double>(count - 1));
    }
    const largeBuffers::Array<float> small(1000);
    small[999] = 1.5F;
    EXPECT_EQ(small[999], 1.5F);
    EXPECT_THROW(largeBuffers::Array<double>(std::numeric_limits<std::size_t>::max() / 4),
                 std::bad_array_new_length);
}

// The yearly balances of a large run take the same route, filled or not.
TEST(LargeBuffers, LargeYearlyMatricesAreLaidOutForLargePages) {
    const std::size_t rows = 20000;
    YearlyMatrix filled(rows, 31, 2.5);
    EXPECT_TRUE(on_large_page_boundary(&filled(0, 0)));
    EXPECT_EQ(filled(rows - 1, 30), 2.5);
    YearlyMatrix unfilled = YearlyMatrix::unfilled(rows, 31);
    EXPECT_TRUE(on_large_page_boundary(&unfilled(0, 0)));
    unfilled(rows - 1, 30) = 1.0;
    EXPECT_EQ(unfilled(rows - 1, 30), 1.0);
}

} // namespace
