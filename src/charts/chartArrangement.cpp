#include "charts/chartArrangement.h"

#include "charts/chartHooks.h"

#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace chartArrangement {

namespace {

using chartPlacement::Placement;
using chartPlacement::Point;
using chartPlacement::Rect;

constexpr double SAMPLE_PIXELS = 3.0;
// Room between the plotting area's frame and a box standing outside it, and after the box.
constexpr int OUTSIDE_GAP_PIXELS = 12;
// A box wider than this share of the plotting area (without the strip) hides some data in a corner
// rather than squeezing the area to stand beside it.
constexpr double MAX_OUTSIDE_SHARE = 0.5;
constexpr int MAX_PASSES = 4;

// Lays the plot out again without painting, keeping its margins (a left edge kept by the chart
// was set before this layout).
void lay_out_again(QCustomPlot* plot) {
    QCPLayoutGrid* layout = plot->plotLayout();
    layout->setOuterRect(plot->viewport());
    layout->update(QCPLayoutElement::upPreparation);
    layout->update(QCPLayoutElement::upMargins);
    layout->update(QCPLayoutElement::upLayout);
}

class Arrangement : public QObject {
public:
    explicit Arrangement(QCustomPlot* plot)
        : QObject(plot)
        , plot_(plot) {
        setObjectName(QString::fromLatin1(chartCanvas::HOOK_NAME));
        QObject::connect(plot, &QCustomPlot::afterLayout, this, [this] { arrange(); });
    }

    std::vector<FloatingBlock> blocks;
    std::vector<FixedItems> fixed;

    void arrange() {
        // The first pass may give the margin back or change it; later ones only widen it, so
        // the passes end with every box that stands outside inside the plot.
        for (int pass = 0; pass < MAX_PASSES; ++pass) {
            const QRect area = plot_->axisRect()->rect();
            if (area.width() <= 0 || area.height() <= 0) {
                return;
            }
            std::vector<Rect> taken;
            for (const FixedItems& items : fixed) {
                const std::vector<Rect> rects = items();
                taken.insert(taken.end(), rects.begin(), rects.end());
            }
            const std::vector<Point> points = data_points(*plot_);
            std::vector<chartPlacement::Block> measured;
            for (const FloatingBlock& block : blocks) {
                chartPlacement::Block measured_block = block.measure(QSizeF(area.size()));
                // Measured against the area as wide as it is without the strip, so that the
                // passes agree.
                measured_block.max_outside_width =
                    MAX_OUTSIDE_SHARE * (area.width() + right_margin_) / area.width();
                measured.push_back(measured_block);
            }
            const std::vector<Placement> placements =
                chartPlacement::place_blocks(points, measured, taken);
            double outside_width = 0.0;
            for (const Placement& placed : placements) {
                if (placed.spot == chartPlacement::Spot::outside_right) {
                    outside_width = std::max(outside_width, placed.rect.right - 1.0);
                }
            }
            const int right_margin =
                outside_width > 0.0
                    ? static_cast<int>(std::ceil(outside_width * area.width())) + OUTSIDE_GAP_PIXELS
                    : 0;
            const bool change =
                pass == 0 ? right_margin != right_margin_ : right_margin > right_margin_;
            if (change && pass + 1 < MAX_PASSES) {
                set_right_margin(right_margin);
                lay_out_again(plot_);
                continue;
            }
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                blocks[i].place(placements[i]);
            }
            return;
        }
    }

private:
    // 0 gives the right margin back to the automatic layout.
    void set_right_margin(int pixels) {
        QCPAxisRect* rect = plot_->axisRect();
        if (pixels == 0) {
            rect->setAutoMargins(rect->autoMargins() | QCP::msRight);
        } else {
            rect->setAutoMargins(rect->autoMargins() & ~QCP::msRight);
            QMargins margins = rect->margins();
            margins.setRight(pixels);
            rect->setMargins(margins);
        }
        right_margin_ = pixels;
    }

    QCustomPlot* plot_;
    int right_margin_ = 0;
};

Arrangement& arrangement_of(QCustomPlot* plot) {
    for (QObject* child : plot->findChildren<QObject*>(QString::fromLatin1(chartCanvas::HOOK_NAME),
                                                       Qt::FindDirectChildrenOnly)) {
        if (auto* found = dynamic_cast<Arrangement*>(child)) {
            return *found;
        }
    }
    return *new Arrangement(plot);
}

void arrange_now(QCustomPlot* plot, Arrangement& arrangement) {
    lay_out_again(plot);
    arrangement.arrange();
}

class Sampler {
public:
    explicit Sampler(const QCustomPlot& plot)
        : plot_(plot)
        , area_(plot.axisRect()->rect()) {}

    QPointF pixel(double key, double value) const {
        return {plot_.xAxis->coordToPixel(key), plot_.yAxis->coordToPixel(value)};
    }

    // Points from a to b at most SAMPLE_PIXELS apart, a included, b left to the next segment;
    // only the part inside the plotting area is sampled (zoomed in, or with the ranges not yet
    // fitted, a segment can be millions of pixels long).
    void segment(const QPointF& a, const QPointF& b) {
        const QPointF d = b - a;
        double t0 = 0.0;
        double t1 = 1.0;
        const auto clip = [&t0, &t1](double p, double q) {
            if (p == 0.0) {
                return q >= 0.0;
            }
            const double t = q / p;
            if (p < 0.0) {
                t0 = std::max(t0, t);
            } else {
                t1 = std::min(t1, t);
            }
            return t0 <= t1;
        };
        const bool inside =
            clip(-d.x(), a.x() - area_.left()) && clip(d.x(), area_.right() - a.x()) &&
            clip(-d.y(), a.y() - area_.top()) && clip(d.y(), area_.bottom() - a.y());
        if (!inside) {
            return;
        }
        const double length = std::hypot(d.x(), d.y()) * (t1 - t0);
        const int steps = std::max(1, static_cast<int>(std::ceil(length / SAMPLE_PIXELS)));
        for (int k = 0; k < steps; ++k) {
            add(a + d * (t0 + (t1 - t0) * static_cast<double>(k) / steps));
        }
    }

    void add(const QPointF& pixel) {
        const double x = (pixel.x() - area_.left()) / area_.width();
        const double y = (area_.top() + area_.height() - pixel.y()) / area_.height();
        if (std::isfinite(x) && std::isfinite(y) && x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0) {
            points.push_back({x, y});
        }
    }

    std::vector<Point> points;

private:
    const QCustomPlot& plot_;
    QRectF area_;
};

} // namespace

void add_block(QCustomPlot* plot, FloatingBlock block) {
    Arrangement& arrangement = arrangement_of(plot);
    arrangement.blocks.push_back(std::move(block));
    arrange_now(plot, arrangement);
}

void add_fixed(QCustomPlot* plot, FixedItems items) {
    Arrangement& arrangement = arrangement_of(plot);
    arrangement.fixed.push_back(std::move(items));
    arrange_now(plot, arrangement);
}

std::vector<Point> data_points(QCustomPlot& plot) {
    Sampler sampler(plot);
    for (int i = 0; i < plot.plottableCount(); ++i) {
        const QCPAbstractPlottable* plottable = plot.plottable(i);
        if (!plottable->visible()) {
            continue;
        }
        if (const auto* graph = qobject_cast<const QCPGraph*>(plottable)) {
            const QSharedPointer<QCPGraphDataContainer> data = graph->data();
            bool has_previous = false;
            QPointF previous;
            for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
                if (!std::isfinite(it->value)) {
                    if (has_previous) {
                        sampler.add(previous);
                    }
                    has_previous = false;
                    continue;
                }
                const QPointF current = sampler.pixel(it->key, it->value);
                if (has_previous) {
                    sampler.segment(previous, current);
                }
                previous = current;
                has_previous = true;
            }
            if (has_previous) {
                sampler.add(previous);
            }
        } else if (const auto* bars = qobject_cast<const QCPBars*>(plottable)) {
            const double half = bars->width() / 2.0;
            for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it) {
                const double top = stacked_bar_top(*bars, it->key, it->value);
                const QPointF left = sampler.pixel(it->key - half, top);
                const QPointF right = sampler.pixel(it->key + half, top);
                sampler.segment(left, right);
                sampler.add(right);
                // The bar's body down its middle: a box over the lower part of a bar hides it
                // as much as one over its top.
                sampler.segment(sampler.pixel(it->key, top - it->value),
                                sampler.pixel(it->key, top));
            }
        }
    }
    return std::move(sampler.points);
}

double stacked_bar_top(const QCPBars& bars, double key, double value) {
    double base = bars.baseValue();
    for (const QCPBars* below = bars.barBelow(); below != nullptr; below = below->barBelow()) {
        const auto it = below->data()->findBegin(key, false);
        if (it != below->data()->constEnd() && it->key == key &&
            (value >= 0.0) == (it->value >= 0.0)) {
            base += it->value;
        }
    }
    return base + value;
}

} // namespace chartArrangement
