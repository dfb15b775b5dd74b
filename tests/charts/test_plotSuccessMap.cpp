/*
 * Checks the success map on small hand-made maps: the geometry behind it (contour segments,
 * positions, cell lookup) and the finished chart read back off the plot. map_of turns a flat list
 * of rates into a sweep::Map, and the tests pass it to the plotSuccessMap functions. Points are
 * compared in position units, where column or row k sits at k whatever its parameter value, so
 * uneven steps are equally wide. The chart tests cover two parameters, drawn as a heatmap, and
 * one, drawn as a line.
 */
#include "chartInspection.h"
#include "charts/plotSuccessMap.h"

#include <gtest/gtest.h>

namespace {

using sweep::Param;

// A map of given success rates, row by row (y outer); NaN leaves a cell empty.
sweep::Map map_of(std::vector<double> xs, std::optional<std::vector<double>> ys,
                  const std::vector<double>& rates) {
    sweep::Map map;
    // xs is moved from here, so the loop below reads the values back from map.x.
    map.x = {Param::withdrawal_pct, std::move(xs)};
    if (ys) {
        map.y = sweep::Axis{Param::stock_pct, std::move(*ys)};
    }
    map.complete = true;
    for (std::size_t k = 0; k < rates.size(); ++k) {
        if (std::isnan(rates[k])) {
            // The empty entry keeps later cells at their own index; skipping it would shift every
            // rate after it. One such gap also makes the map incomplete.
            map.cells.emplace_back();
            map.complete = false;
            continue;
        }
        sweep::Cell cell;
        // x runs fastest: with 2 columns, k = 3 gives column 3 % 2 = 1 and row 3 / 2 = 1. So xs
        // must not be empty when there are rates, and with a y axis there may be at most columns
        // times rows of them.
        cell.x = map.x.values[k % map.x.values.size()];
        if (map.y) {
            cell.y = map.y->values[k / map.x.values.size()];
        }
        cell.success_rate = rates[k];
        map.cells.push_back(cell);
    }
    return map;
}

std::vector<QCPColorScale*> color_scales(QCustomPlot& plot) {
    std::vector<QCPColorScale*> found;
    for (int k = 0; k < plot.plotLayout()->elementCount(); ++k) {
        if (auto* scale = qobject_cast<QCPColorScale*>(plot.plotLayout()->elementAt(k))) {
            found.push_back(scale);
        }
    }
    return found;
}

// The chart's title, empty when it has none.
QString title_of(QCustomPlot& plot) {
    // Takes the first text element in layout order, whatever its object name.
    for (int k = 0; k < plot.plotLayout()->elementCount(); ++k) {
        if (auto* title = qobject_cast<QCPTextElement*>(plot.plotLayout()->elementAt(k))) {
            return title->text();
        }
    }
    return {};
}

TEST(SuccessMapContour, CrossesWhereTheRateMeetsTheTarget) {
    // Two rows whose crossing moves right as y grows: a quarter of the way up, then three
    // quarters.
    const auto two_rows = plotSuccessMap::contour_segments(
        map_of({3, 4}, std::vector<double>{0, 10}, {100, 60, 100, 90}), 80.0);
    // Only two edges of the square cross 80: the bottom one, from 100 to 60, and the right one,
    // from 60 to 90. The left edge stays at 100 and the top runs from 100 to 90, so one segment
    // joins the two crossings.
    ASSERT_EQ(two_rows.size(), 1U);
    const QPointF a = two_rows[0][0];
    const QPointF b = two_rows[0][1];
    EXPECT_DOUBLE_EQ(a.x(), 0.5); // bottom edge: (80 - 100) / (60 - 100)
    EXPECT_DOUBLE_EQ(a.y(), 0.0);
    EXPECT_DOUBLE_EQ(b.x(), 1.0); // right edge: (80 - 60) / (90 - 60) of the way up
    EXPECT_DOUBLE_EQ(b.y(), 2.0 / 3.0);

    // A saddle gives two segments; everything above or below gives none; an empty cell cuts.
    EXPECT_EQ(plotSuccessMap::contour_segments(
                  map_of({3, 4}, std::vector<double>{0, 10}, {100, 0, 0, 100}), 50.0)
                  .size(),
              2U);
    EXPECT_TRUE(plotSuccessMap::contour_segments(
                    map_of({3, 4}, std::vector<double>{0, 10}, {100, 90, 95, 99}), 50.0)
                    .empty());
    // The left edge falls from 100 to 0 and would cross 50, but one corner of the square has no
    // rate, so no segment is made.
    EXPECT_TRUE(plotSuccessMap::contour_segments(
                    map_of({3, 4}, std::vector<double>{0, 10}, {100, NAN, 0, 0}), 50.0)
                    .empty());
}

TEST(SuccessMapPositions, ValuesAndCellsMapToWholePositions) {
    const std::vector<double> values = {20, 24, 28, 30};
    // 26 is halfway from 24 (position 1) to 28 (position 2), hence 1.5. 29 is halfway along the
    // shorter step from 28 to 30, hence 2.5. 31 lies past the last value and has no position.
    EXPECT_EQ(plotSuccessMap::position_of(values, 26.0), 1.5);
    EXPECT_EQ(plotSuccessMap::position_of(values, 29.0), 2.5);
    EXPECT_EQ(plotSuccessMap::position_of(values, 30.0), 3.0);
    EXPECT_FALSE(plotSuccessMap::position_of(values, 31.0).has_value());

    const sweep::Map map = map_of({3, 4}, std::vector<double>{0, 10}, {100, NAN, 50, 40});
    // Positions go to the nearest cell: 0.4 is column 0 and 0.6 is row 1, so the index is 1 * 2 +
    // 0 = 2. Below, 1.6 and -0.6 round to columns 2 and -1, which do not exist.
    EXPECT_EQ(plotSuccessMap::cell_at(map, 0.4, 0.6), 2U);
    EXPECT_FALSE(plotSuccessMap::cell_at(map, 1.0, 0.0).has_value()); // empty cell
    EXPECT_FALSE(plotSuccessMap::cell_at(map, 1.6, 0.0).has_value());
    EXPECT_FALSE(plotSuccessMap::cell_at(map, -0.6, 0.0).has_value());
}

TEST(SuccessMapChart, DrawsTheHeatmapScaleContourAndPlan) {
    auto plot = new_plot();
    const sweep::Map map = map_of({2, 3, 4, 5}, std::vector<double>{0, 50, 100},
                                  {100, 100, 80, 40, 100, 95, 70, 30, 100, 90, 60, 20});
    plotSuccessMap::draw(plot.get(), map, 85.0, plotSuccessMap::PlanMark{4.0, 50.0},
                         QStringLiteral("Historical"));
    const auto heat = plottables_of<QCPColorMap>(*plot);
    ASSERT_EQ(heat.size(), 1U);
    EXPECT_EQ(heat[0]->data()->keySize(), 4);
    EXPECT_EQ(heat[0]->data()->valueSize(), 3);
    // Column 3 of row 2 is rate 2 * 4 + 3 = 11 in the list, the last one. A heatmap with its axes
    // swapped or rows flipped would not have 20 there.
    EXPECT_DOUBLE_EQ(heat[0]->data()->cell(3, 2), 20.0);
    const std::vector<QCPColorScale*> scales = color_scales(*plot);
    ASSERT_EQ(scales.size(), 1U);
    const QCPAxis* scale_axis = scales[0]->axis();
    ASSERT_NE(scale_axis, nullptr);
    EXPECT_EQ(scale_axis->label(), "Success rate (%)");
    EXPECT_EQ(plot->xAxis->label(), "Withdrawal rate (%)");
    EXPECT_EQ(plot->yAxis->label(), "Stocks (%)");
    EXPECT_EQ(title_of(*plot), "Historical success: Withdrawal rate (%) × Stocks (%)");
    EXPECT_EQ(legend_texts(*plot), (QStringList{"Target 85 %", "Current plan"}));
    const auto marks = plottables_of<QCPGraph>(*plot);
    // The plan mark is the only QCPGraph, although the legend also lists the target. It sits at
    // positions, not values: 4 % is column 2 and 50 % is row 1.
    ASSERT_EQ(marks.size(), 1U);
    EXPECT_DOUBLE_EQ(marks[0]->data()->begin()->key, 2.0);
    EXPECT_DOUBLE_EQ(marks[0]->data()->begin()->value, 1.0);

    // Drawing again replaces everything; a plan outside the map is not marked.
    plotSuccessMap::draw(plot.get(), map, 85.0, plotSuccessMap::PlanMark{9.0, 50.0},
                         QStringLiteral("Historical"));
    // The same plot is drawn on twice, so a heatmap or scale left from the first call would make
    // these counts 2.
    EXPECT_EQ(plottables_of<QCPColorMap>(*plot).size(), 1U);
    EXPECT_EQ(legend_texts(*plot), (QStringList{"Target 85 %"}));
    EXPECT_EQ(color_scales(*plot).size(), 1U);
    EXPECT_EQ(plot->legend->layout(), plot->plotLayout()) << "under the plot, not over cells";
    // Index 5 is column 5 % 4 = 1 and row 5 / 4 = 1, that is 3 % withdrawal and 50 % stocks, with
    // a rate of 95.
    EXPECT_TRUE(plotSuccessMap::cell_text(map, 5).startsWith(
        "Withdrawal rate (%) 3, Stocks (%) 50: success 95.0 %"));

    // Clearing has to remove the layout elements and labels as well as the plottables, since the
    // colour scale and title are not plottables.
    plotSuccessMap::clear(plot.get());
    EXPECT_EQ(plot->plottableCount(), 0);
    EXPECT_TRUE(legend_texts(*plot).isEmpty());
    EXPECT_TRUE(color_scales(*plot).empty());
    EXPECT_EQ(title_of(*plot), QString());
    EXPECT_EQ(plot->xAxis->label(), QString());
}

TEST(SuccessMapChart, OneParameterDrawsTheRateAsALineWithTheTargetAndPlan) {
    auto plot = new_plot();
    plotSuccessMap::draw(plot.get(), map_of({20, 24, 28, 30}, std::nullopt, {100, 90, NAN, 40}),
                         95.0, plotSuccessMap::PlanMark{26.0, std::nullopt},
                         QStringLiteral("Sampled (1000 paths)"));
    EXPECT_TRUE(plottables_of<QCPColorMap>(*plot).empty());
    EXPECT_EQ(legend_texts(*plot), (QStringList{"Success rate", "Target 95 %", "Current plan"}));
    EXPECT_EQ(plot->yAxis->label(), "Success rate (%)");
    // The NaN rate makes map_of mark the map incomplete, and that is what adds "(cancelled)" to
    // the title.
    EXPECT_EQ(title_of(*plot), "Sampled (1000 paths) success: Withdrawal rate (%) (cancelled)");
    const QCPGraph* line = plot->graph(0);
    // The empty cell still counts as a point, so later points keep their positions and the line
    // breaks at index 2.
    ASSERT_EQ(line->dataCount(), 4);
    EXPECT_DOUBLE_EQ(line->data()->at(1)->value, 90.0);
    EXPECT_TRUE(std::isnan(line->data()->at(2)->value)) << "an empty cell leaves a gap";
    // Graphs come in legend order: rate, target, plan. The plan's 26 lies halfway between 24 and
    // 28, so it is marked at 1.5 although no cell was computed there.
    EXPECT_DOUBLE_EQ(plot->graph(2)->data()->at(0)->key, 1.5);
}

} // namespace
