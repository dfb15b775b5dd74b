#pragma once

#include "charts/chartArrangement.h"
#include "charts/chartCanvas.h"
#include "charts/chartStyle.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <qcustomplot.h>
#include <string>
#include <vector>

// Reading a drawn chart back from its object model.

// A plot of a figure's size, as the chart windows and the image files draw them.
inline std::unique_ptr<QCustomPlot> new_plot(QSize size = {1100, 700}) {
    auto plot = std::make_unique<QCustomPlot>();
    chartCanvas::set_canvas_size(plot.get(), size);
    return plot;
}

inline QStringList legend_texts(const QCustomPlot& plot) {
    QStringList texts;
    for (int i = 0; i < plot.legend->itemCount(); ++i) {
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot.legend->item(i))) {
            texts << item->plottable()->name();
        }
    }
    return texts;
}

template <class T>
std::vector<T*> plottables_of(QCustomPlot& plot) {
    std::vector<T*> found;
    for (int i = 0; i < plot.plottableCount(); ++i) {
        if (auto* p = dynamic_cast<T*>(plot.plottable(i))) {
            found.push_back(p);
        }
    }
    return found;
}

template <class T>
std::vector<T*> items_of(QCustomPlot& plot) {
    std::vector<T*> found;
    for (int i = 0; i < plot.itemCount(); ++i) {
        if (auto* item = dynamic_cast<T*>(plot.item(i))) {
            found.push_back(item);
        }
    }
    return found;
}

// The graphs whose pointer readout names them `series`, in drawing order.
inline std::vector<QCPGraph*> graphs_of_series(QCustomPlot& plot, const QString& series) {
    std::vector<QCPGraph*> found;
    for (QCPGraph* graph : plottables_of<QCPGraph>(plot)) {
        if (graph->property(chartCanvas::SERIES_PROPERTY).toString() == series) {
            found.push_back(graph);
        }
    }
    return found;
}

inline QCPAbstractPlottable* labelled(QCustomPlot& plot, const QString& label) {
    for (int i = 0; i < plot.plottableCount(); ++i) {
        if (plot.plottable(i)->name() == label) {
            return plot.plottable(i);
        }
    }
    return nullptr;
}

// The graphs that fill a band, in drawing order.
inline std::vector<QCPGraph*> bands_of(QCustomPlot& plot) {
    std::vector<QCPGraph*> found;
    for (QCPGraph* graph : plottables_of<QCPGraph>(plot)) {
        if (graph->brush().style() != Qt::NoBrush) {
            found.push_back(graph);
        }
    }
    return found;
}

inline std::vector<double> keys_of(const QCPGraph& graph) {
    std::vector<double> keys;
    for (auto it = graph.data()->constBegin(); it != graph.data()->constEnd(); ++it) {
        keys.push_back(it->key);
    }
    return keys;
}

inline std::vector<double> values_of(const QCPGraph& graph) {
    std::vector<double> values;
    for (auto it = graph.data()->constBegin(); it != graph.data()->constEnd(); ++it) {
        values.push_back(it->value);
    }
    return values;
}

inline std::vector<double> keys_of(const QCPBars& bars) {
    std::vector<double> keys;
    for (auto it = bars.data()->constBegin(); it != bars.data()->constEnd(); ++it) {
        keys.push_back(it->key);
    }
    return keys;
}

inline std::vector<double> values_of(const QCPBars& bars) {
    std::vector<double> values;
    for (auto it = bars.data()->constBegin(); it != bars.data()->constEnd(); ++it) {
        values.push_back(it->value);
    }
    return values;
}

// The ticks of an axis as the plot lays them out.
inline std::vector<double> ticks_of(QCustomPlot& plot, QCPAxis* axis) {
    chartCanvas::layout_chart(&plot);
    const QVector<double> ticks = axis->tickVector();
    return {ticks.begin(), ticks.end()};
}

inline std::vector<double> whole_range(int first, int last, int step) {
    std::vector<double> values;
    for (int v = first; v <= last; v += step) {
        values.push_back(v);
    }
    return values;
}

// Texts of the text items of the plot, in drawing order.
inline QStringList item_texts(QCustomPlot& plot) {
    QStringList texts;
    for (QCPItemText* item : items_of<QCPItemText>(plot)) {
        texts << item->text();
    }
    return texts;
}

inline QCPItemText* text_item(QCustomPlot& plot, const QString& text) {
    for (QCPItemText* item : items_of<QCPItemText>(plot)) {
        if (item->text() == text) {
            return item;
        }
    }
    return nullptr;
}

// Where an item stands in plot-area fractions, (0, 0) the lower-left corner.
inline QPointF fraction_of(const QCPItemPosition* position) {
    return {position->coords().x(), 1.0 - position->coords().y()};
}

inline QColor css(const char* name, double opacity = 1.0) {
    return chartStyle::named_color(name, opacity);
}

// Vertical lines over the whole plotting area, by their position.
inline std::vector<double> vertical_lines(QCustomPlot& plot) {
    std::vector<double> xs;
    for (QCPItemStraightLine* line : items_of<QCPItemStraightLine>(plot)) {
        if (line->point1->key() == line->point2->key()) {
            xs.push_back(line->point1->key());
        }
    }
    return xs;
}

// The boxes that float over the data, in pixels, each with a name: the legend, the annotation
// blocks' boxes (their margin included), the labels in rounded boxes and the start labels.
inline std::vector<std::pair<QString, QRectF>> floating_boxes(QCustomPlot& plot) {
    std::vector<std::pair<QString, QRectF>> boxes;
    if (plot.legend->visible()) {
        boxes.emplace_back(QStringLiteral("legend"), QRectF(plot.legend->outerRect()));
    }
    const QRectF area(plot.axisRect()->rect());
    for (chartCanvas::RoundedBoxItem* box : items_of<chartCanvas::RoundedBoxItem>(plot)) {
        const double pad_x = box->pad() * area.width();
        const double pad_y = box->pad() * area.height();
        boxes.emplace_back(QStringLiteral("annotation block"),
                           QRectF(box->topLeft->pixelPosition(), box->bottomRight->pixelPosition())
                               .normalized()
                               .adjusted(-pad_x, -pad_y, pad_x, pad_y));
    }
    for (QCPItemText* text : items_of<QCPItemText>(plot)) {
        const QString layer = text->layer()->name();
        if (dynamic_cast<chartCanvas::RoundedTextItem*>(text) != nullptr ||
            layer == QString::fromLatin1(chartCanvas::LAYER_MARKERS)) {
            boxes.emplace_back(text->text(), QRectF(text->topLeft->pixelPosition(),
                                                    text->bottomRight->pixelPosition())
                                                 .normalized());
        }
    }
    return boxes;
}

// How many of the data points that the arrangement samples lie under a rectangle in pixels.
inline std::size_t data_under(QCustomPlot& plot, const QRectF& pixels) {
    const QRectF area(plot.axisRect()->rect());
    std::size_t count = 0;
    for (const chartPlacement::Point& p : chartArrangement::data_points(plot)) {
        const QPointF pixel(area.left() + p.x * area.width(),
                            area.top() + area.height() - p.y * area.height());
        count += pixels.contains(pixel) ? 1 : 0;
    }
    return count;
}
