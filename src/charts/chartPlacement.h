#pragma once

#include <cstddef>
#include <vector>

// Where the boxes of text that float over a chart go (the legend, the annotation blocks, the
// shortfall label) and how the start labels above the bars are stacked, as plain geometry
// without the chart library: the charts measure, these functions decide.
namespace chartPlacement {

// A position in plot-area fractions: (0, 0) the plotting area's lower-left corner, (1, 1) its
// upper-right one.
struct Point {
    double x;
    double y;
};

// An axis-parallel rectangle in the same fractions (or in any other units with y upwards).
struct Rect {
    double left;
    double bottom;
    double right;
    double top;

    double width() const { return right - left; }
    double height() const { return top - bottom; }
    // Edges included: a point on the edge of a box is under it.
    bool contains(const Point& point) const;
    // Touching edges do not overlap.
    bool overlaps(const Rect& other) const;
};

// The four corners of the plotting area and the strip just right of it.
enum class Spot { lower_left, lower_right, upper_left, upper_right, outside_right };

// A block to place: its size and its distances from the plotting area's edges in its corner
// (the same distances in every corner, mirrored), all in plot-area fractions.
struct Block {
    double width;
    double height;
    Spot preferred;
    double inset_x;
    double inset_y;
    // The widest the block may be to stand outside: a wider one would squeeze the plotting area
    // more than hiding some data is worth.
    double max_outside_width = 1.0;
};

struct Placement {
    Spot spot;
    Rect rect;
    std::size_t covered; // data points under the block
};

// The rectangle of `block` in a corner of the plotting area. For outside_right it stands
// inset_x right of the area's right edge, its top inset_y below the area's top or, when other
// blocks already stand outside (`taken` rectangles left of nothing but beyond x = 1), inset_y
// below the lowest of them.
Rect rect_at(const Block& block, Spot spot, const std::vector<Rect>& taken);

std::size_t covered_points(const std::vector<Point>& points, const Rect& rect);

// The spots a block tries, in order: its preferred corner, the other corner on the same side,
// the two corners across, then the strip outside on the right.
std::vector<Spot> candidate_spots(Spot preferred);

// Picks the spot for `block`: the candidate covering the fewest data points among those that
// overlap no `taken` rectangle, the earlier candidate on a tie, so a free preferred corner is
// kept and the outside strip (which covers nothing) is chosen only when every free corner
// covers data. The strip is a candidate only while the block is at most max_outside_width wide
// and still fits above the strip's bottom; without it the corner hiding the fewest points wins.
// When every corner is taken by another block and the strip is not a candidate, the block
// stands in the strip all the same: squeezing the area beats covering another block.
Placement place_block(const std::vector<Point>& points, const Block& block,
                      const std::vector<Rect>& taken);

// Places several blocks, earlier ones first: every block whose preferred corner hides no data
// and no rectangle placed before keeps it, and only then do the others look for a place in the
// order given (place_block), so a displaced block never takes a corner another block prefers and
// finds free. The result is in the order of `blocks`.
std::vector<Placement> place_blocks(const std::vector<Point>& points,
                                    const std::vector<Block>& blocks, std::vector<Rect> taken);

// A label standing centred above a point: `x` its centre, `bottom` the lowest its lower edge
// may stand, `width` and `height` its size (units with y upwards, e.g. pixels from below).
struct Label {
    double x;
    double bottom;
    double width;
    double height;
};

// The lower edges at which the labels stand so that no two of them overlap: labels are taken
// from the lowest wanted position up (left to right on a tie) and each is lifted above every
// label already standing where it would overlap, `gap` apart. A label never stands below its
// wanted position. The result is in the order of `labels`.
std::vector<double> stack_labels(const std::vector<Label>& labels, double gap);

} // namespace chartPlacement
