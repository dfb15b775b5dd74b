#include "charts/chartAnnotations.h"

#include "charts/chartArrangement.h"
#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"
#include "sim/config/simulationObject.h"

#include <QFontMetrics>
#include <QPointer>
#include <algorithm>
#include <qcustomplot.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace chartAnnotations {

namespace {

struct Corner {
    double anchor_x;
    double anchor_y;
    bool right_aligned; // the line's last span at the anchor, earlier spans to its left
    chartPlacement::Spot spot;
};

Corner corner_of(std::string_view corner) {
    if (corner == "lower_right") {
        return {0.92, 0.02, true, chartPlacement::Spot::lower_right};
    }
    if (corner == "lower_left") {
        return {0.08, 0.05, false, chartPlacement::Spot::lower_left};
    }
    throw std::invalid_argument("Unsupported annotation corner: " + std::string(corner));
}

struct PlacedSpan {
    QPointer<QCPItemText> text;
    int width_pixels;
};

// A drawn block: its items in corner order and their widths in pixels at the full text size; in
// a small plotting area every size is scaled by chartStyle::floating_text_scale.
struct Block {
    Corner corner;
    QPointer<chartCanvas::RoundedBoxItem> box;
    std::vector<std::vector<PlacedSpan>> lines; // top line first; spans in corner order
    int widest_pixels = 0;
    int line_pixels = 0; // the font's line height

    // The distance between two lines' baselines in plot-area fractions: LINE_SPACING of the
    // area's height, but never less than a line of text, so that a small chart's lines do not
    // run into each other.
    double line_spacing(double area_height) const {
        return std::max(LINE_SPACING,
                        line_pixels * chartStyle::floating_text_scale(area_height) / area_height);
    }
};

// The block's size with its box's margin, kept as far from the edges in every corner as from
// those of its own corner.
chartPlacement::Block measure(const Block& block, const QSizeF& area) {
    const Corner& corner = block.corner;
    const double scale = chartStyle::floating_text_scale(area.height());
    return {block.widest_pixels * scale / area.width() + 2.0 * BOX_PAD,
            block.line_spacing(area.height()) * static_cast<double>(block.lines.size()) +
                2.0 * BOX_PAD,
            corner.spot, (corner.right_aligned ? 1.0 - corner.anchor_x : corner.anchor_x) - BOX_PAD,
            corner.anchor_y - BOX_PAD};
}

// Lays the block out at its anchor: the right end of the lines for a right-aligned block, their
// start otherwise, at the bottom line's baseline; widths in pixels become fractions of the
// plotting area as it is now.
void lay_out(const QCustomPlot& ax, const Block& block, double anchor_x, double anchor_y) {
    const double area_width = ax.axisRect()->width();
    if (area_width <= 0.0) {
        return;
    }
    const double area_height = ax.axisRect()->height();
    const double scale = chartStyle::floating_text_scale(area_height);
    const QFont font = chartStyle::chart_font(FONT_POINTS * scale);
    const bool right_aligned = block.corner.right_aligned;
    const double w = block.widest_pixels * scale / area_width;
    const double spacing = block.line_spacing(area_height);
    const double h = spacing * static_cast<double>(block.lines.size());
    if (chartCanvas::RoundedBoxItem* box = block.box.data(); box != nullptr) {
        const double left = right_aligned ? anchor_x - w : anchor_x;
        chartCanvas::place_at_fraction(box->topLeft, left, anchor_y + h);
        chartCanvas::place_at_fraction(box->bottomRight, left + w, anchor_y);
    }
    const double direction = right_aligned ? -1.0 : 1.0;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        const double y = anchor_y + spacing * static_cast<double>(block.lines.size() - 1 - i);
        double x = anchor_x;
        for (const PlacedSpan& span : block.lines[i]) {
            if (QCPItemText* text = span.text.data(); text != nullptr) {
                text->setFont(font);
                chartCanvas::place_at_fraction(text->position, x, y);
            }
            x += direction * span.width_pixels * scale / area_width;
        }
    }
}

// Lays the block out inside the rectangle the arrangement chose for it.
void lay_out_in(const QCustomPlot& ax, const Block& block, const chartPlacement::Rect& rect) {
    const double anchor_x = block.corner.right_aligned ? rect.right - BOX_PAD : rect.left + BOX_PAD;
    lay_out(ax, block, anchor_x, rect.bottom + BOX_PAD);
}

} // namespace

void _draw_annotation_block(QCustomPlot* ax, const AnnotationLines& annotations,
                            std::string_view corner_name) {
    if (annotations.empty()) {
        return;
    }
    Block block{corner_of(corner_name), nullptr, {}, 0, 0};
    chartCanvas::layout_chart(ax);

    const QFont font = chartStyle::chart_font(FONT_POINTS);
    const QFontMetrics metrics(font);
    block.line_pixels = metrics.height();
    const Qt::Alignment alignment =
        Qt::AlignBottom | (block.corner.right_aligned ? Qt::AlignRight : Qt::AlignLeft);
    const int flags = Qt::TextDontClip | static_cast<int>(alignment);

    auto* box = new chartCanvas::RoundedBoxItem(ax, BOX_PAD);
    box->setLayer(QString::fromLatin1(chartCanvas::LAYER_BOXES));
    box->setClipToAxisRect(false);
    box->setPen(Qt::NoPen);
    box->setBrush(chartStyle::named_color("white", BOX_OPACITY));
    block.box = box;

    for (const AnnotationLine& line : annotations) {
        std::vector<PlacedSpan> placed;
        int line_width = 0;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const AnnotationSpan& span =
                block.corner.right_aligned ? line[line.size() - 1 - k] : line[k];
            const QString text = QString::fromStdString(span.text.value_or(std::string()));
            auto* item = new QCPItemText(ax);
            item->setLayer(QString::fromLatin1(chartCanvas::LAYER_TEXTS));
            item->setClipToAxisRect(false);
            item->setSelectable(false);
            item->setFont(font);
            item->setColor(chartStyle::named_color(span.color.value_or(std::string())));
            item->setPadding(QMargins());
            item->setPositionAlignment(alignment);
            item->setText(text);
            const int width = metrics.boundingRect(0, 0, 0, 0, flags, text).width();
            placed.push_back({item, width});
            line_width += width;
        }
        block.widest_pixels = std::max(block.widest_pixels, line_width);
        block.lines.push_back(std::move(placed));
    }

    chartArrangement::add_block(ax, {[block](const QSizeF& area) { return measure(block, area); },
                                     [ax, block](const chartPlacement::Placement& placed) {
                                         lay_out_in(*ax, block, placed.rect);
                                     }});
}

namespace portfolio {

void _draw_user_annotations_lower_left(QCustomPlot* ax, const Simulation& sim_config) {
    if (sim_config.use_snapshot_annotations && !sim_config.user_annotation_strings.empty()) {
        _draw_annotation_block(ax, sim_config.user_annotation_strings, "lower_left");
    }
}

void _draw_scenario_annotations_lower_right(QCustomPlot* ax, const Simulation& sim_config) {
    if (!sim_config.scenario_explorer_annotations.empty()) {
        _draw_annotation_block(ax, sim_config.scenario_explorer_annotations, "lower_right");
    }
}

} // namespace portfolio

namespace cashflow {

void _draw_user_annotations_lower_left(QCustomPlot* ax, const Simulation& sim_config) {
    if (sim_config.use_snapshot_annotations && !sim_config.user_annotation_strings.empty()) {
        _draw_annotation_block(ax, sim_config.user_annotation_strings, "lower_left");
    }
}

void _draw_scenario_annotations_lower_right(QCustomPlot* ax, const Simulation& sim_config) {
    if (sim_config.use_snapshot_annotations && !sim_config.scenario_explorer_annotations.empty()) {
        _draw_annotation_block(ax, sim_config.scenario_explorer_annotations, "lower_right");
    }
}

} // namespace cashflow

} // namespace chartAnnotations
