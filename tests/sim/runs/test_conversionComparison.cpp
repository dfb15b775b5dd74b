/*
 * Compares a household that converts nothing with the same household filling the 12, 22 and 24 %
 * brackets, one row per choice in that order. Both tests hand compare a Control: its progress
 * callback is called as rows are finished, and its cancel flag, where one is set, ends the
 * comparison between two rows.
 */
#include "sim/runs/conversionComparison.h"
#include "support/conversionHousehold.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace {

const sweep::Market kSampledNoSpread{.historical = false, .paths = 3, .seed = 7};

TEST(ConversionComparison, FillingABracketPaysTaxNowForALargerEstate) {
    std::vector<std::size_t> progress;
    sweep::Control control;
    control.progress = [&progress](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 4U);
        progress.push_back(done);
    };
    const conversionComparison::Comparison comparison =
        conversionComparison::compare(converting_household(), kSampledNoSpread, control);
    ASSERT_TRUE(comparison.complete);
    // The loop and the top row index rows directly, so a wrong count has to stop the test here.
    ASSERT_EQ(comparison.rows.size(), 4U);
    EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4}));
    EXPECT_EQ(comparison.from_age, 60);
    EXPECT_EQ(comparison.to_age, 72);

    struct Expected {
        const char* label;
        double conversions;
        double taxes;
        double estate;
    };
    // The gain in estate over Off is 30 % of the conversions less the taxes: 0.3 × 123,000 -
    // 11,600 = 25,300, and 0.3 × 233,600 - 35,932 = 34,148.
    const std::vector<Expected> expected = {
        {"Off", 0.0, 0.0, 460000.0},
        {"Fill 12 %", 123000.0, 11600.0, 485300.0},
        {"Fill 22 %", 233600.0, 35932.0, 494148.0},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const conversionComparison::Row& row = comparison.rows[i];
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(conversionComparison::row_label(row), expected[i].label);
        EXPECT_NEAR(row.lifetime_conversions, expected[i].conversions, 1e-6);
        EXPECT_NEAR(row.lifetime_taxes, expected[i].taxes, 1e-6);
        EXPECT_NEAR(row.estate, expected[i].estate, 1e-6);
        EXPECT_DOUBLE_EQ(row.success_rate, 100.0);
    }
    const conversionComparison::Row& top = comparison.rows[3];
    EXPECT_EQ(conversionComparison::row_label(top), "Fill 24 %");
    EXPECT_GT(top.lifetime_conversions, comparison.rows[2].lifetime_conversions);
    EXPECT_GT(top.lifetime_taxes, comparison.rows[2].lifetime_taxes);
}

TEST(ConversionComparison, ACancelledComparisonStopsBetweenRows) {
    std::atomic<bool> cancel{false};
    sweep::Control control;
    control.cancel = &cancel;
    // Set in the callback for row 2, the flag keeps row 3 out; the two finished rows stay in the
    // result.
    control.progress = [&cancel](std::size_t done, std::size_t) { cancel = done == 2; };
    const conversionComparison::Comparison comparison =
        conversionComparison::compare(converting_household(), kSampledNoSpread, control);
    EXPECT_FALSE(comparison.complete);
    EXPECT_EQ(comparison.rows.size(), 2U);
}

} // namespace
