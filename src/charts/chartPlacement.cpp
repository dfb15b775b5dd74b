/*
 * Chooses places for text boxes by trial: a spot becomes a rectangle, which is tested against the
 * rectangles already taken and scored by the data points it covers. place_blocks drives this in
 * two passes and appends each chosen rectangle to its own copy of the taken list, so every later
 * decision depends on the earlier ones. Stacking labels is separate and shares no state with it:
 * labels are lifted one at a time over those already standing. Results are returned in input
 * order.
 */
#include "charts/chartPlacement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace chartPlacement {

bool Rect::contains(const Point& point) const {
    return point.x >= left && point.x <= right && point.y >= bottom && point.y <= top;
}

bool Rect::overlaps(const Rect& other) const {
    return left < other.right && other.left < right && bottom < other.top && other.bottom < top;
}

Rect rect_at(const Block& block, Spot spot, const std::vector<Rect>& taken) {
    const double w = block.width;
    const double h = block.height;
    switch (spot) {
    case Spot::lower_left:
        return {block.inset_x, block.inset_y, block.inset_x + w, block.inset_y + h};
    case Spot::lower_right:
        return {1.0 - block.inset_x - w, block.inset_y, 1.0 - block.inset_x, block.inset_y + h};
    case Spot::upper_left:
        return {block.inset_x, 1.0 - block.inset_y - h, block.inset_x + w, 1.0 - block.inset_y};
    case Spot::upper_right:
        return {1.0 - block.inset_x - w, 1.0 - block.inset_y - h, 1.0 - block.inset_x,
                1.0 - block.inset_y};
    case Spot::outside_right:
        break;
    }
    // Only the strip depends on the taken rectangles; the corners above ignore them and leave
    // overlap tests to the caller. With inset_y 0.02 and a block outside whose bottom is at 0.70,
    // top drops from 0.98 to 0.68. Enough stacked blocks push the rectangle below 0, which
    // place_block checks for.
    double top = 1.0 - block.inset_y;
    for (const Rect& other : taken) {
        if (other.left >= 1.0) {
            top = std::min(top, other.bottom - block.inset_y);
        }
    }
    const double left = 1.0 + block.inset_x;
    return {left, top - h, left + w, top};
}

// Repeated points count each time, and a point with a NaN coordinate fails the comparisons and is
// not counted.
std::size_t covered_points(const std::vector<Point>& points, const Rect& rect) {
    return static_cast<std::size_t>(std::count_if(
        points.begin(), points.end(), [&rect](const Point& p) { return rect.contains(p); }));
}

std::vector<Spot> candidate_spots(Spot preferred) {
    switch (preferred) {
    case Spot::lower_left:
        return {Spot::lower_left, Spot::upper_left, Spot::lower_right, Spot::upper_right,
                Spot::outside_right};
    case Spot::lower_right:
        return {Spot::lower_right, Spot::upper_right, Spot::lower_left, Spot::upper_left,
                Spot::outside_right};
    case Spot::upper_left:
        return {Spot::upper_left, Spot::lower_left, Spot::upper_right, Spot::lower_right,
                Spot::outside_right};
    case Spot::upper_right:
        return {Spot::upper_right, Spot::lower_right, Spot::upper_left, Spot::lower_left,
                Spot::outside_right};
    case Spot::outside_right:
        break;
    }
    return {Spot::outside_right};
}

Placement place_block(const std::vector<Point>& points, const Block& block,
                      const std::vector<Rect>& taken) {
    // Standing outside, squeezed or cut off, is better than standing on another box.
    Placement best{Spot::outside_right, rect_at(block, Spot::outside_right, taken), 0};
    // The fallback's count of 0 is not a score. Without this flag no corner could beat it, and a
    // block would go outside even when the strip is unfit.
    bool found = false;
    for (Spot spot : candidate_spots(block.preferred)) {
        const Rect rect = rect_at(block, spot, taken);
        const bool blocked = std::any_of(taken.begin(), taken.end(), [&rect](const Rect& other) {
            return rect.overlaps(other);
        });
        const bool unfit = spot == Spot::outside_right &&
                           (rect.width() > block.max_outside_width || rect.bottom < 0.0);
        if (blocked || unfit) {
            continue;
        }
        const std::size_t covered = covered_points(points, rect);
        // The strict comparison keeps the earlier spot on a tie: with counts 5, 3, 3 the second
        // candidate wins.
        if (!found || covered < best.covered) {
            best = {spot, rect, covered};
            found = true;
        }
        // Nothing can beat 0, so the strip, last in the list, is reached only when no free corner
        // is clear of data.
        if (covered == 0) {
            break;
        }
    }
    return best;
}

std::vector<Placement> place_blocks(const std::vector<Point>& points,
                                    const std::vector<Block>& blocks, std::vector<Rect> taken) {
    std::vector<Placement> placements(blocks.size());
    std::vector<bool> placed(blocks.size(), false);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Rect rect = rect_at(blocks[i], blocks[i].preferred, taken);
        const bool blocked = std::any_of(taken.begin(), taken.end(), [&rect](const Rect& other) {
            return rect.overlaps(other);
        });
        if (!blocked && covered_points(points, rect) == 0) {
            placements[i] = {blocks[i].preferred, rect, 0};
            placed[i] = true;
            // Recorded at once, so that a later block preferring the same corner is blocked and
            // left for the second pass.
            taken.push_back(rect);
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!placed[i]) {
            placements[i] = place_block(points, blocks[i], taken);
            taken.push_back(placements[i].rect);
        }
    }
    return placements;
}

std::vector<double> stack_labels(const std::vector<Label>& labels, double gap) {
    std::vector<std::size_t> order(labels.size());
    // Indices are sorted instead of the labels, so each result can be written back to its label's
    // input position.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&labels](std::size_t a, std::size_t b) {
        if (labels[a].bottom != labels[b].bottom) {
            return labels[a].bottom < labels[b].bottom;
        }
        return labels[a].x < labels[b].x;
    });
    std::vector<double> bottoms(labels.size());
    std::vector<std::size_t> standing;
    for (std::size_t i : order) {
        const Label& label = labels[i];
        double bottom = label.bottom;
        bool moved = true;
        // A lift can push the label into one that was checked earlier in the same round, so the
        // rounds repeat until one passes without a move. Each lift strictly raises bottom, which
        // is why the loop ends.
        while (moved) {
            moved = false;
            for (std::size_t j : standing) {
                const Label& other = labels[j];
                // Doubling the distance between centres avoids halving the widths: widths 40 and
                // 60 with centres 50 apart give 100 >= 100, so labels that just touch count as
                // side by side.
                const bool side_by_side =
                    std::fabs(label.x - other.x) * 2.0 >= label.width + other.width;
                const double other_top = bottoms[j] + other.height;
                const bool apart =
                    bottom >= other_top + gap || bottom + label.height + gap <= bottoms[j];
                if (!side_by_side && !apart) {
                    // Over a label with bottom 10 and height 12, a gap of 2 gives 24, which the >=
                    // test above then accepts as apart.
                    bottom = other_top + gap;
                    moved = true;
                }
            }
        }
        bottoms[i] = bottom;
        standing.push_back(i);
    }
    return bottoms;
}

} // namespace chartPlacement
