/*
 * Checks the placement arithmetic on plain numbers, with no plot involved: where a block of text
 * goes so that it hides no data, how several blocks share the corners, and how labels are stacked.
 * Blocks, points and rectangles are in plot fractions measured from the lower left, with x above 1
 * lying outside on the right. Most cases are table rows that carry a name, which each check prints
 * on failure.
 */
#include "charts/chartPlacement.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using chartPlacement::Block;
using chartPlacement::Label;
using chartPlacement::Point;
using chartPlacement::Rect;
using chartPlacement::Spot;

// Turns a spot into text so that a failed comparison prints a readable name. Leaving out a default
// case lets compilers warn when an enumerator is not handled.
const char* spot_name(Spot spot) {
    switch (spot) {
    case Spot::lower_left:
        return "lower_left";
    case Spot::lower_right:
        return "lower_right";
    case Spot::upper_left:
        return "upper_left";
    case Spot::upper_right:
        return "upper_right";
    case Spot::outside_right:
        return "outside_right";
    }
    return "?";
}

// Compares with a small tolerance because edges are computed: 0.95 - 0.3, for example, need not be
// exactly 0.65 in floating point.
void expect_rect(const Rect& actual, const Rect& expected, const std::string& name) {
    EXPECT_NEAR(actual.left, expected.left, 1e-12) << name;
    EXPECT_NEAR(actual.bottom, expected.bottom, 1e-12) << name;
    EXPECT_NEAR(actual.right, expected.right, 1e-12) << name;
    EXPECT_NEAR(actual.top, expected.top, 1e-12) << name;
}

// A block 0.3 wide and 0.1 high, 0.05 from the sides and 0.02 from the top or bottom:
//   lower_right (0.65, 0.02)-(0.95, 0.12)   upper_right (0.65, 0.88)-(0.95, 0.98)
//   lower_left  (0.05, 0.02)-(0.35, 0.12)   upper_left  (0.05, 0.88)-(0.35, 0.98)
//   outside     (1.05, 0.88)-(1.35, 0.98) when nothing else stands outside.
Block block(Spot preferred) {
    // The values are width, height, preferred spot, side margin and top or bottom margin. The
    // outside width limit keeps its default unless a test sets it.
    return {0.3, 0.1, preferred, 0.05, 0.02};
}

struct PlaceCase {
    std::string name;
    Spot preferred;
    // Widest block that may stand outside on the right. The cases use 1.0, which leaves ample room
    // for a block 0.3 wide, or 0.2, which is too narrow for it.
    double max_outside_width;
    std::vector<Point> points;
    // Rectangles already held by other blocks; unlike data points, these may not be overlapped
    // even as a last resort.
    std::vector<Rect> taken;
    Spot spot;
    Rect rect;
    std::size_t covered;
};

// The search goes from the preferred corner to the other one on the same side, then across. When
// no corner is free the block goes outside, below any block there: one ending at 0.7 leaves a top
// of 0.7 - 0.02 = 0.68 and a bottom of 0.58. If that does not fit either, the corner hiding the
// fewest points wins. With an outside block reaching down to 0.05, the next would end at 0.03 -
// 0.1 = -0.07, below the plot, so the upper left is taken with one point hidden.
TEST(PlaceBlock, KeepsAFreeCornerElseTakesTheFirstFreeOneElseStandsOutside) {
    const std::vector<Point> every_corner = {{0.1, 0.05}, {0.9, 0.05}, {0.1, 0.95}, {0.9, 0.95}};
    // Three points in the lower right, two in the upper right and lower left, one upper left.
    const std::vector<Point> uneven = {{0.9, 0.05}, {0.8, 0.05}, {0.7, 0.05}, {0.9, 0.95},
                                       {0.8, 0.95}, {0.1, 0.05}, {0.2, 0.05}, {0.1, 0.95}};
    const std::vector<PlaceCase> cases = {
        {"data only in the middle: the preferred corner stays",
         Spot::lower_right,
         1.0,
         {{0.5, 0.5}, {0.2, 0.5}},
         {},
         Spot::lower_right,
         {0.65, 0.02, 0.95, 0.12},
         0},
        {"a line ending low on the right: up the same side",
         Spot::lower_right,
         1.0,
         {{0.5, 0.5}, {0.9, 0.05}},
         {},
         Spot::upper_right,
         {0.65, 0.88, 0.95, 0.98},
         0},
        {"a point on the block's edge counts as hidden",
         Spot::lower_right,
         1.0,
         {{0.65, 0.12}},
         {},
         Spot::upper_right,
         {0.65, 0.88, 0.95, 0.98},
         0},
        {"data in both right corners: across to the lower left",
         Spot::lower_right,
         1.0,
         {{0.9, 0.05}, {0.9, 0.95}},
         {},
         Spot::lower_left,
         {0.05, 0.02, 0.35, 0.12},
         0},
        {"a legend over years 1 to 3: down the left side",
         Spot::upper_left,
         1.0,
         {{0.1, 0.9}, {0.2, 0.93}, {0.3, 0.95}},
         {},
         Spot::lower_left,
         {0.05, 0.02, 0.35, 0.12},
         0},
        {"data in every corner: just outside on the right",
         Spot::lower_right,
         1.0,
         every_corner,
         {},
         Spot::outside_right,
         {1.05, 0.88, 1.35, 0.98},
         0},
        {"a free corner taken by another block is skipped",
         Spot::lower_right,
         1.0,
         {},
         {{0.6, 0.0, 1.0, 0.2}},
         Spot::upper_right,
         {0.65, 0.88, 0.95, 0.98},
         0},
        {"a block touching the corner's edge does not take it",
         Spot::lower_right,
         1.0,
         {},
         {{0.95, 0.0, 1.0, 0.2}},
         Spot::lower_right,
         {0.65, 0.02, 0.95, 0.12},
         0},
        {"outside blocks stand one under the other",
         Spot::upper_left,
         1.0,
         every_corner,
         {{1.05, 0.7, 1.3, 0.98}},
         Spot::outside_right,
         {1.05, 0.58, 1.35, 0.68},
         0},
        {"outside too wide for the block: the corner hiding the fewest points",
         Spot::lower_right,
         0.2,
         uneven,
         {},
         Spot::upper_left,
         {0.05, 0.88, 0.35, 0.98},
         1},
        {"the outside strip full down to its bottom: the corner hiding the fewest points",
         Spot::lower_right,
         1.0,
         uneven,
         {{1.05, 0.05, 1.3, 0.98}},
         Spot::upper_left,
         {0.05, 0.88, 0.35, 0.98},
         1},
        {"every corner taken by other blocks: outside all the same",
         Spot::lower_right,
         0.2,
         {},
         {{0.0, 0.0, 1.0, 0.2}, {0.0, 0.8, 1.0, 1.0}},
         Spot::outside_right,
         {1.05, 0.88, 1.35, 0.98},
         0},
    };
    for (const PlaceCase& c : cases) {
        Block b = block(c.preferred);
        // Set per case, since block() leaves the limit alone.
        b.max_outside_width = c.max_outside_width;
        const chartPlacement::Placement placed = chartPlacement::place_block(c.points, b, c.taken);
        EXPECT_STREQ(spot_name(placed.spot), spot_name(c.spot)) << c.name;
        expect_rect(placed.rect, c.rect, c.name);
        EXPECT_EQ(placed.covered, c.covered) << c.name;
    }
}

// Edges count as inside. In the first check (0.2, 0.2) lies within and (0.3, 0.3) on the corner,
// while (0.1, 0.1) is too low and (0.2, 0.35) too high, which makes two.
TEST(PlaceBlock, CountsThePointsUnderARectangle) {
    const std::vector<Point> points = {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}, {0.2, 0.35}};
    EXPECT_EQ(chartPlacement::covered_points(points, {0.15, 0.15, 0.3, 0.3}), 2U);
    EXPECT_EQ(chartPlacement::covered_points(points, {0.0, 0.0, 1.0, 1.0}), 4U);
    EXPECT_EQ(chartPlacement::covered_points(points, {0.4, 0.0, 1.0, 1.0}), 0U);
}

// Blocks whose preferred corner is free are settled before displaced ones look for a place. The
// first block finds data in both left corners and the upper right reserved, so it ends in the
// lower right.
TEST(PlaceBlocks, ABlockKeepsItsFreeCornerAgainstAnEarlierDisplacedOne) {
    // The first block prefers the upper left, where the data is; the second the upper right,
    // which is free. Placed one by one, the first would take the upper right.
    const std::vector<Point> points = {{0.1, 0.95}, {0.1, 0.05}};
    const std::vector<chartPlacement::Placement> placed = chartPlacement::place_blocks(
        points, {block(Spot::upper_left), block(Spot::upper_right)}, {});
    // Results come back in the order of the blocks given, not in the order they were settled, so
    // index 0 is the displaced block.
    ASSERT_EQ(placed.size(), 2U);
    EXPECT_STREQ(spot_name(placed[1].spot), "upper_right");
    EXPECT_STREQ(spot_name(placed[0].spot), "lower_right");
    expect_rect(placed[0].rect, {0.65, 0.02, 0.95, 0.12}, "displaced block");

    // Both prefer the same free corner: the earlier keeps it, the later moves on.
    const std::vector<chartPlacement::Placement> same =
        chartPlacement::place_blocks({}, {block(Spot::lower_left), block(Spot::lower_left)}, {});
    EXPECT_STREQ(spot_name(same[0].spot), "lower_left");
    EXPECT_STREQ(spot_name(same[1].spot), "upper_left");
}

// A label is given as left, bottom, width and height. The expected bottoms follow the order of the
// labels as given, whatever order they are stacked in.
struct StackCase {
    std::string name;
    std::vector<Label> labels;
    std::vector<double> bottoms;
};

// Labels 40 wide and 10 high, 2 apart when stacked.
TEST(StackLabels, LiftsEachLabelAboveTheOnesItWouldOverlap) {
    // Labels are settled from the lowest up, and from the left at equal height; each one that
    // would overlap a settled label moves up. For lefts of 20, 0 and 10 at height 100, the one at
    // 0 stays, the one at 10 goes to 100 + 10 + 2 = 112 and the one at 20 to 124, reported as 124,
    // 100, 112.
    const std::vector<StackCase> cases = {
        {"side by side, edges touching: both stay",
         {{0, 100, 40, 10}, {40, 100, 40, 10}},
         {100, 100}},
        {"the same year: the second stands on the first",
         {{10, 100, 40, 10}, {10, 100, 40, 10}},
         {100, 112}},
        {"a year apart, the later one slightly higher: lifted clear",
         {{0, 100, 40, 10}, {20, 105, 40, 10}},
         {100, 112}},
        {"the lower one stands first, whatever the order given",
         {{20, 105, 40, 10}, {0, 100, 40, 10}},
         {112, 100}},
        {"three in a row at one height: a staircase from the left",
         {{20, 100, 40, 10}, {0, 100, 40, 10}, {10, 100, 40, 10}},
         {124, 100, 112}},
        {"already clear above: not moved", {{0, 100, 40, 10}, {0, 115, 40, 10}}, {100, 115}},
        {"clear below a higher one: not moved", {{0, 100, 40, 10}, {0, 80, 40, 10}}, {100, 80}},
    };
    for (const StackCase& c : cases) {
        const std::vector<double> bottoms = chartPlacement::stack_labels(c.labels, 2.0);
        // Stops on a size mismatch, because the loop below indexes both lists together.
        ASSERT_EQ(bottoms.size(), c.bottoms.size()) << c.name;
        for (std::size_t i = 0; i < bottoms.size(); ++i) {
            EXPECT_DOUBLE_EQ(bottoms[i], c.bottoms[i]) << c.name << " label " << i;
        }
    }
}

} // namespace
