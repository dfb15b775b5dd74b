/*
 * Pins down how numbers and lists are turned into text, and how values are rounded for CSV. Tables
 * pair an input with its exact expected result, with signed zeros, infinities and NaN among the
 * inputs.
 */
#include "utils/textFormat.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

struct DecimalCase {
    double value;
    const char* text;
};

// Whole values below 1e16 gain a trailing ".0"; from 1e16 up, and at 0.00001, the text switches to
// an exponent of at least two digits. 0.1 + 0.2 needs 17 digits, as fewer would read back as
// another double.
TEST(TextFormat, ShortestDecimalReadsBackAndKeepsWholeValuesDecimal) {
    const DecimalCase cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {75000.0, "75000.0"},
        {-5.0, "-5.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234.5, "1234.5"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.000012345, "1.2345e-05"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {-2.5e-7, "-2.5e-07"},
        {1e100, "1e+100"},
        {123456789.125, "123456789.125"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textFormat::shortest_decimal(c.value), c.text) << "value " << c.value;
    }
}

// Both -0.0 and -0.4 print as "0" without a sign. 1e21 lies beyond the 64-bit integer range, so
// the digits can't come from a conversion to such an integer.
TEST(TextFormat, GroupedWholeNumberSeparatesThousandsWithCommas) {
    const DecimalCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {7.0, "7"},
        {999.0, "999"},
        {1000.0, "1,000"},
        {-50000.0, "-50,000"},
        {123456.0, "123,456"},
        {1234567.0, "1,234,567"},
        {-1234567890.0, "-1,234,567,890"},
        {-0.4, "0"},
        {1e21, "1,000,000,000,000,000,000,000"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textFormat::grouped_whole_number(c.value), c.text) << "value " << c.value;
    }
}

TEST(TextFormat, CsvRoundedKeepsTwelveSignificantDigits) {
    struct Case {
        double value;
        double rounded;
    };
    // In 123456789012.4 the twelfth significant digit is the units digit, so the .4 is dropped.
    const std::vector<Case> cases = {
        {104000.00000000003, 104000.0},   {0.1 + 0.2, 0.3}, {-2.0000000000000004e-08, -2e-08},
        {123456789012.4, 123456789012.0}, {0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textFormat::csv_rounded(c.value), c.rounded) << "value " << c.value;
    }
    // NaN compares unequal to itself, so it can't be a row of the table.
    EXPECT_TRUE(std::isnan(textFormat::csv_rounded(std::nan(""))));
    EXPECT_EQ(textFormat::csv_rounded(-std::numeric_limits<double>::infinity()),
              -std::numeric_limits<double>::infinity());
}

TEST(TextFormat, FixedDecimal) {
    EXPECT_EQ(textFormat::fixed_decimal(-0.01, 12), "-0.010000000000");
    EXPECT_EQ(textFormat::fixed_decimal(2.345, 1), "2.3");
    EXPECT_EQ(textFormat::fixed_decimal(100.0, 0), "100");
}

// The quote character is chosen for each item: "it's" gets double quotes while its neighbour x
// keeps single ones.
TEST(TextFormat, QuotedListUsesDoubleQuotesOnlyAroundSingleQuotes) {
    EXPECT_EQ(textFormat::quoted_list({}), "[]");
    EXPECT_EQ(textFormat::quoted_list({"all_lines", "fill", "line"}),
              "['all_lines', 'fill', 'line']");
    EXPECT_EQ(textFormat::quoted_list({"it's", "x"}), "[\"it's\", 'x']");
}

} // namespace
