/*
 * Pins down the colours, dollar labels and figure sizes that the charts share, by comparing each
 * helper with fixed expected values.
 */
#include "charts/chartStyle.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct ColorCase {
    double position;
    const char* hex;
};

// Position 0.35 gives 0.35 x 256 = 89.6, so entry 89, whose green part is 255 - 89 = 166, or a6.
// Position 1.0 would give 256, one past the end, and must use the last entry, 255.
TEST(BlueCyanColorScale, PicksTheEntryOfTheFloorOf256TimesThePosition) {
    const std::vector<ColorCase> cases = {
        {0.3, "#00b3dc"}, {0.35, "#00a6d7"}, {0.4, "#0099d1"},  {0.475, "#0086c8"},
        {0.5, "#007fc5"}, {0.6, "#0066b9"},  {0.7, "#004cae"},  {0.725, "#0046ab"},
        {0.8, "#0033a2"}, {0.85, "#00269c"}, {0.95, "#000c90"}, {0.0, "#00ffff"},
        {1.0, "#00008b"},
    };
    for (const ColorCase& c : cases) {
        EXPECT_EQ(chartStyle::blue_cyan(c.position).name().toStdString(), c.hex)
            << "position " << c.position;
    }
}

TEST(BlueCyanColorScale, CarriesTheOpacity) {
    // 0.4 x 255 = 102.
    EXPECT_EQ(chartStyle::blue_cyan(0.35, 0.4).alpha(), 102);
}

struct DollarCase {
    double value;
    const char* text;
};

TEST(DollarTickLabels, TruncateTowardZeroAndGroupThousands) {
    // -0.4 must lose its sign along with its fraction, and 1e12 does not fit into a 32-bit
    // integer.
    const std::vector<DollarCase> cases = {
        {1234567.9, "1,234,567"}, {0.0, "0"},
        {999.99, "999"},          {1000.0, "1,000"},
        {-1234.5, "-1,234"},      {-0.4, "0"},
        {2500000.0, "2,500,000"}, {1e12, "1,000,000,000,000"},
    };
    for (const DollarCase& c : cases) {
        EXPECT_EQ(chartStyle::whole_dollars(c.value).toStdString(), c.text) << c.value;
    }
}

TEST(ChartColors, UnknownOrMissingNamesDrawBlack) {
    EXPECT_EQ(chartStyle::named_color("").name().toStdString(), "#000000");
    EXPECT_EQ(chartStyle::named_color("no such colour").name().toStdString(), "#000000");
    EXPECT_EQ(chartStyle::named_color("lightcoral").name().toStdString(), "#f08080");
}

TEST(ChartSizes, FiguresAreAHundredPixelsPerInch) {
    EXPECT_EQ(chartStyle::figure_size(11.0, 7.0), QSize(1100, 700));
    EXPECT_EQ(chartStyle::figure_size(12.0, 6.0), QSize(1200, 600));
}

} // namespace
