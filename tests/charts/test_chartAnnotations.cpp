/*
 * Draws annotation blocks and whole charts on real plots, then reads them back from the plot's
 * object model to check where texts and their background box stand, which notes each chart shows,
 * and that floating boxes keep clear of the data and of each other. The block tests call the
 * drawing function directly on a plot the fixture has cleared and laid out, and compare positions
 * as fractions of the plotting area. The chart tests fill a simulation and its plot data, draw the
 * full chart and look items up by their exact text. Box geometry in pixels is read after an
 * immediate replot, so that it reflects the final layout.
 */
#include "chartInspection.h"
#include "charts/chartAnnotations.h"
#include "charts/plotPortfolioProjection.h"
#include "charts/plotYearlyIncome.h"
#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"
#include "support/simulationFixtures.h"

#include <QFontMetrics>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Builds one line out of text and colour pairs. The colour is set on every span, so an empty
// string arrives as a colour that is present but empty, unlike the missing colour that notes()
// passes.
AnnotationLine line_of(std::vector<std::pair<std::string, std::string>> spans) {
    AnnotationLine line;
    for (auto& [text, color] : spans) {
        line.push_back({text, color});
    }
    return line;
}

// Makes one line per text, each with a single span and no colour. An empty text stays a present,
// empty string; a test that needs a span without text has to reset it afterwards.
AnnotationLines notes(std::initializer_list<const char*> texts) {
    AnnotationLines lines;
    for (const char* text : texts) {
        lines.push_back({AnnotationSpan{std::string(text), std::nullopt}});
    }
    return lines;
}

// Measures a text in pixels with the font size of the annotations. The rectangle passed in is
// empty, so the result depends on the text and font alone; divide it by the width of the plotting
// area to compare it with plot fractions.
int text_width(const QString& text) {
    const QFontMetrics metrics(chartStyle::chart_font(chartAnnotations::FONT_POINTS));
    return metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, text).width();
}

// Returns null both when there is no box and when there are several, so a non-null result also
// proves that a block drew exactly one box.
chartCanvas::RoundedBoxItem* box_of(QCustomPlot& plot) {
    const auto boxes = items_of<chartCanvas::RoundedBoxItem>(plot);
    return boxes.size() == 1 ? boxes.front() : nullptr;
}

// Supplies a cleared and laid-out plot. The layout has to come before any drawing or measuring,
// because the expected fractions divide by the plotting area's width, which the layout settles.
// The plot member is initialised before the constructor body runs, so the body can use it.
class AnnotationBlock : public ::testing::Test {
protected:
    AnnotationBlock() {
        chartCanvas::clear_chart(plot.get());
        chartCanvas::layout_chart(plot.get());
    }
    // Read from the plot at each call rather than stored, so after a resize and replot it gives
    // the new width.
    double area_width() const { return plot->axisRect()->width(); }

    std::unique_ptr<QCustomPlot> plot = new_plot();
};

TEST_F(AnnotationBlock, ThreeNotesMakeABox0105HighAsWideAsTheWidestNote) {
    chartAnnotations::_draw_annotation_block(
        plot.get(), notes({"Short", "The widest note of the three", "Middle one"}), "lower_left");
    chartCanvas::RoundedBoxItem* box = box_of(*plot);
    ASSERT_NE(box, nullptr);
    const QPointF bottom_right = fraction_of(box->bottomRight);
    const QPointF top_left = fraction_of(box->topLeft);
    const double w = text_width("The widest note of the three") / area_width();
    EXPECT_NEAR(top_left.y() - bottom_right.y(), 0.105, 1e-12);
    EXPECT_NEAR(bottom_right.x() - top_left.x(), w, 1e-12);
    EXPECT_NEAR(top_left.x(), 0.08, 1e-12);
    EXPECT_NEAR(bottom_right.y(), 0.05, 1e-12);
    EXPECT_EQ(box->brush().color(), css("white", 0.8));
    EXPECT_EQ(box->pen().style(), Qt::NoPen);
    // The padding is kept apart from the corners: the box's corner positions checked above enclose
    // the text only, and the margin is added around them.
    EXPECT_DOUBLE_EQ(box->pad(), 0.01);
    EXPECT_EQ(box->layer()->name(), QString("boxes"));

    // The first note ends on top; every line starts at the anchor.
    const std::vector<std::pair<const char*, double>> rows = {
        {"Short", 0.12}, {"The widest note of the three", 0.085}, {"Middle one", 0.05}};
    // Rows count upwards from the anchor, so the last note sits at 0.05, the middle one at 0.05 +
    // 0.035 = 0.085 and the first at 0.05 + 2 * 0.035 = 0.12.
    for (const auto& [text, y] : rows) {
        QCPItemText* item = text_item(*plot, text);
        ASSERT_NE(item, nullptr) << text;
        EXPECT_NEAR(fraction_of(item->position).y(), y, 1e-12) << text;
        EXPECT_NEAR(fraction_of(item->position).x(), 0.08, 1e-12) << text;
        EXPECT_EQ(item->positionAlignment(), Qt::AlignBottom | Qt::AlignLeft);
        EXPECT_EQ(item->layer()->name(), QString("texts"));
        EXPECT_EQ(item->color(), QColor(Qt::black));
    }
}

// With no corner named, the block goes to the lower right, anchored at 0.92 and 0.02. Spans are
// laid out from the right: the last ends at 0.92, the second ends where the last begins, and so
// on. Each x is a right edge, so the distance between two neighbours equals the width of the
// right-hand one.
TEST_F(AnnotationBlock, LowerRightSpansEndAtTheAnchorAndJoinWithoutGaps) {
    chartAnnotations::_draw_annotation_block(
        plot.get(),
        {line_of({{"Retirement Age: ", "black"}, {"Husband 67", "red"}, {", Wife 66", ""}})});
    QCPItemText* first = text_item(*plot, "Retirement Age: ");
    QCPItemText* second = text_item(*plot, "Husband 67");
    QCPItemText* third = text_item(*plot, ", Wife 66");
    ASSERT_TRUE(first && second && third);
    const double x3 = fraction_of(third->position).x();
    const double x2 = fraction_of(second->position).x();
    const double x1 = fraction_of(first->position).x();
    EXPECT_NEAR(x3, 0.92, 1e-12);
    EXPECT_NEAR(x3 - x2, text_width(", Wife 66") / area_width(), 1e-12);
    EXPECT_NEAR(x2 - x1, text_width("Husband 67") / area_width(), 1e-12);
    EXPECT_NEAR(fraction_of(first->position).y(), 0.02, 1e-12);
    EXPECT_EQ(third->positionAlignment(), Qt::AlignBottom | Qt::AlignRight);
    EXPECT_EQ(second->color(), css("red"));
    // An empty colour string is drawn in black, just like a missing colour.
    EXPECT_EQ(third->color(), QColor(Qt::black));

    // The box spans all three texts, so its left edge lies at 0.92 less their summed widths, and
    // its top one line of 0.035 above the anchor.
    const QPointF top_left = fraction_of(box_of(*plot)->topLeft);
    const double w =
        (text_width("Retirement Age: ") + text_width("Husband 67") + text_width(", Wife 66")) /
        area_width();
    EXPECT_NEAR(top_left.x(), 0.92 - w, 1e-12);
    EXPECT_NEAR(top_left.y(), 0.02 + 0.035, 1e-12);
}

TEST_F(AnnotationBlock, AnEmptyNoteStillTakesALine) {
    AnnotationLines lines = notes({"First", "", "Third"});
    // Removes the text altogether, which is a different input from the empty string that notes()
    // stored there.
    lines[1][0].text.reset();
    chartAnnotations::_draw_annotation_block(plot.get(), lines, "lower_left");
    const QPointF top_left = fraction_of(box_of(*plot)->topLeft);
    EXPECT_NEAR(top_left.y(), 0.05 + 0.105, 1e-12);
    // The first note still stands two steps above the anchor, 0.05 + 2 * 0.035 = 0.12; if the
    // blank line were dropped it would be at 0.085.
    EXPECT_NEAR(fraction_of(text_item(*plot, "First")->position).y(), 0.12, 1e-12);
}

// An empty block must leave no background box behind either, hence the count of all items rather
// than a search for texts.
TEST_F(AnnotationBlock, NoLinesDrawNothing) {
    chartAnnotations::_draw_annotation_block(plot.get(), {}, "lower_left");
    EXPECT_EQ(plot->itemCount(), 0);
}

// The message is compared in full, including the rejected corner's name. FAIL is reached only when
// nothing is thrown.
TEST_F(AnnotationBlock, AnUnsupportedCornerFails) {
    try {
        chartAnnotations::_draw_annotation_block(plot.get(), notes({"x"}), "upper_left");
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unsupported annotation corner: upper_left");
    }
}

TEST_F(AnnotationBlock, TextsKeepTheirWidthInPixelsWhenThePlotIsResized) {
    chartAnnotations::_draw_annotation_block(plot.get(), notes({"A note that is long enough"}),
                                             "lower_left");
    chartCanvas::set_canvas_size(plot.get(), {2000, 700});
    // The box's fractions have to be worked out again for the wider area during this replot. The
    // expected width below divides by the new area width, so a box that kept its old fraction
    // would be too wide and fail.
    plot->replot(QCustomPlot::rpImmediateRefresh);
    const chartCanvas::RoundedBoxItem* box = box_of(*plot);
    ASSERT_NE(box, nullptr);
    const QPointF top_left = fraction_of(box->topLeft);
    const QPointF bottom_right = fraction_of(box->bottomRight);
    EXPECT_NEAR(bottom_right.x() - top_left.x(),
                text_width("A note that is long enough") / area_width(), 1e-12);
}

// Which blocks each chart draws.
struct DecisionCase {
    // The first three fields are inputs: the annotation switch, whether the user's own note is
    // set, and whether the run lines are set.
    bool use_snapshot_annotations;
    bool has_notes;
    bool has_run_lines;
    // The other four are expectations: left stands for the user's note and right for the run
    // lines, first in the portfolio chart and then in the cash flow chart.
    bool portfolio_left;
    bool portfolio_right;
    bool cashflow_left;
    bool cashflow_right;
};

// The first case shows the difference: with the switch off and both kinds of text set, the
// portfolio chart shows just the run lines and the cash flow chart shows neither.
TEST(ChartAnnotationDecisions, PortfolioShowsRunLinesAlwaysCashFlowOnlyWithAnnotationsOn) {
    const std::vector<DecisionCase> cases = {
        {false, true, true, false, true, false, false},
        {true, true, true, true, true, true, true},
        {true, false, true, false, true, false, true},
        {true, true, false, true, false, true, false},
        {false, false, false, false, false, false, false},
    };
    for (const DecisionCase& c : cases) {
        SimulationOptions options = test_options();
        options.show_simulated_shortfall_rate = false;
        Simulation sim(options);
        sim.use_snapshot_annotations = c.use_snapshot_annotations;
        if (c.has_notes) {
            sim.user_annotation_strings = notes({"My note"});
        }
        if (c.has_run_lines) {
            sim.scenario_explorer_annotations = notes({"Percentile Bands (Historical Windows)"});
        }
        std::unique_ptr<QCustomPlot> plot = new_plot();
        PortfolioPlotData data;
        data.years = {0, 1, 2};
        // Only the median gets values here; the case is about which texts appear, not about the
        // bands.
        data.percentiles.series[statsCollector::PercentileRecord::median_index] = {1.0, 2.0, 3.0};
        draw_portfolio_projection(plot.get(), data.years, data, sim);
        EXPECT_EQ(text_item(*plot, "My note") != nullptr, c.portfolio_left);
        EXPECT_EQ(text_item(*plot, "Percentile Bands (Historical Windows)") != nullptr,
                  c.portfolio_right);

        IncomeClassSeries breakdown;
        for (auto& series : breakdown.series) {
            series = {0.0, 0.0, 0.0};
        }
        const std::vector<double> zeros = {0.0, 0.0, 0.0};
        const Person husband(60, 65, 1.0, 1.0, 67, 0.0, 65, 0.0, 65);
        // Draws into the plot that already holds the portfolio chart. In the first case the run
        // lines were there a moment ago and must now be gone, so this also checks that a new chart
        // removes the texts of the previous one.
        draw_yearly_income(plot.get(), 2, zeros, zeros, breakdown, zeros, zeros, husband, nullptr,
                           sim);
        EXPECT_EQ(text_item(*plot, "My note") != nullptr, c.cashflow_left);
        EXPECT_EQ(text_item(*plot, "Percentile Bands (Historical Windows)") != nullptr,
                  c.cashflow_right);
    }
}

// Percentiles fanning out from a median that rises from 100,000 by 10,000 a year, or falls to
// it, each level the median times level / 50.
PortfolioPlotData fan(int n, bool rising) {
    PortfolioPlotData data;
    // Both ends are included, so n = 30 gives 31 points.
    for (int y = 0; y <= n; ++y) {
        data.years.push_back(y);
    }
    for (std::size_t k = 0; k < statsCollector::PercentileRecord::size; ++k) {
        std::vector<double> series;
        for (int y = 0; y <= n; ++y) {
            // For n = 30 the median runs from 100,000 to 400,000 when rising and back down when
            // falling. A level of 75 would be 1.5 times that, so 600,000 at the high end.
            const int step = rising ? y : n - y;
            series.push_back((100000.0 + 10000.0 * step) *
                             statsCollector::PercentileRecord::levels[k] / 50.0);
        }
        data.percentiles.series[k] = series;
    }
    return data;
}

// Eight lines, one of them blank. At 0.035 a line that is a block 0.28 of the plot high, tall
// enough to compete with the legend and the data for room.
AnnotationLines dashboard() {
    return notes({"Scenario Dashboard (Temporary)", "Retirement Age: Husband 65, Wife 66",
                  "Inflation rate: 2.5%, Fund Expenses: 0.15%",
                  "Hypothetical Market Multiplier: 100%", "Stock 70%, Bond 20%, Cash 10%",
                  "Expense Multiplier: 100%", "", "Percentile Bands (Monte Carlo)"});
}

// No floating box hides a data point, no two overlap and each stays inside the plot.
void expect_boxes_keep_off_the_data(QCustomPlot& plot, const std::string& name,
                                    bool start_labels_may_cover_data = false) {
    // Brings the item positions and the legend up to date before their pixel rectangles are read.
    plot.replot(QCustomPlot::rpImmediateRefresh);
    const std::vector<std::pair<QString, QRectF>> boxes = floating_boxes(plot);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& [box_name, rect] = boxes[i];
        const bool start_label = box_name.startsWith(QStringLiteral("Start "));
        // The exemption covers hidden data only. Start labels must still stay inside the plot and
        // off the other boxes.
        if (!(start_label && start_labels_may_cover_data)) {
            EXPECT_EQ(data_under(plot, rect), 0U) << name << ": " << box_name.toStdString();
        }
        EXPECT_TRUE(QRectF(plot.viewport()).contains(rect))
            << name << ": " << box_name.toStdString() << " cut off";
        // Starting at i + 1 compares each pair once and never a box with itself. Boxes that merely
        // share an edge do not count as intersecting.
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            EXPECT_FALSE(rect.intersects(boxes[j].second))
                << name << ": " << box_name.toStdString() << " overlaps "
                << boxes[j].first.toStdString();
        }
    }
}

// The style goes into the simulation's subplot mode and the band style into its Monte Carlo plot
// style; rising picks the direction of the fan.
struct PortfolioBoxCase {
    std::string name;
    const char* style;
    const char* band_style;
    bool rising;
};

// The number of boxes is asserted before their positions are checked, because a box that was never
// drawn would otherwise pass unnoticed.
TEST(FloatingBoxes, PortfolioBoxesHideNoDataInAnyStyle) {
    const std::vector<PortfolioBoxCase> cases = {
        {"bands, rising", "monte_carlo", "fill", true},
        {"bands, falling", "monte_carlo", "fill", false},
        {"percentile lines, rising", "monte_carlo", "line", true},
        {"filled median, rising", "fill", "fill", true},
        {"filled median, falling", "fill", "fill", false},
    };
    for (const PortfolioBoxCase& c : cases) {
        SimulationOptions options = test_options();
        options.show_simulated_shortfall_rate = true;
        Simulation sim(options);
        sim.subplot_mode = c.style;
        sim.monte_carlo_plot_style = c.band_style;
        sim.use_snapshot_annotations = true;
        sim.user_annotation_strings = notes({"Saving for the cabin", "Second note"});
        sim.scenario_explorer_annotations = dashboard();
        PortfolioPlotData data = fan(30, c.rising);
        data.simulated_shortfall_rate = 12.0;
        std::unique_ptr<QCustomPlot> plot = new_plot({1100, 700});
        draw_portfolio_projection(plot.get(), data.years, data, sim);
        // The legend and the two notes; the shortfall rate has a line of its own above.
        ASSERT_EQ(floating_boxes(*plot).size(), 3U) << c.name;
        expect_boxes_keep_off_the_data(*plot, c.name);
    }
}

// A portfolio panel of the explorer on a 1366 x 768 screen: the legend and the dashboard shrink
// with the small plotting area until both stand beside the data (the shortfall rate stands above
// the plotting area).
TEST(FloatingBoxes, AnExplorerPanelKeepsEveryBoxOffTheData) {
    SimulationOptions options = test_options();
    options.show_simulated_shortfall_rate = true;
    Simulation sim(options);
    sim.subplot_mode = "monte_carlo";
    sim.use_snapshot_annotations = true;
    sim.scenario_explorer_annotations = dashboard();
    PortfolioPlotData data = fan(30, true);
    data.simulated_shortfall_rate = 35.0;
    // A canvas 340 pixels high leaves a plotting area below the 400 pixels at which floating text
    // starts to shrink, so the scale here is at most 340 / 400 = 0.85.
    std::unique_ptr<QCustomPlot> plot = new_plot({680, 340});
    draw_portfolio_projection(plot.get(), data.years, data, sim);
    // Just the legend and the dashboard: no user note is set in this simulation.
    ASSERT_EQ(floating_boxes(*plot).size(), 2U);
    expect_boxes_keep_off_the_data(*plot, "explorer panel");
}

// The scale is the height over 400, held between 0.7 and 1: 300 gives 0.75, 280 gives exactly 0.7,
// and 100 would give 0.25 but is raised to 0.7.
TEST(ChartStyle, FloatingTextScalesWithASmallPlottingAreaDownToSeventyPercent) {
    const std::vector<std::pair<double, double>> cases = {
        {800.0, 1.0}, {400.0, 1.0}, {300.0, 0.75}, {280.0, 0.7}, {100.0, 0.7}};
    for (const auto& [height, scale] : cases) {
        EXPECT_DOUBLE_EQ(chartStyle::floating_text_scale(height), scale) << height;
    }
}

TEST(FloatingBoxes, ARisingMedianKeepsTheRunLinesInTheirCornerAndAFallingOneMovesThem) {
    SimulationOptions options = test_options();
    options.show_simulated_shortfall_rate = false;
    Simulation sim(options);
    sim.subplot_mode = "fill";
    sim.scenario_explorer_annotations = notes({"Percentile Bands (Monte Carlo)"});
    std::unique_ptr<QCustomPlot> plot = new_plot({1100, 700});
    PortfolioPlotData rising = fan(30, true);
    draw_portfolio_projection(plot.get(), rising.years, rising, sim);
    plot->replot(QCustomPlot::rpImmediateRefresh);
    QCPItemText* line = text_item(*plot, "Percentile Bands (Monte Carlo)");
    ASSERT_NE(line, nullptr);
    // The text is right-aligned at its anchor, so this is its right edge, and the next line checks
    // its bottom edge.
    EXPECT_NEAR(fraction_of(line->position).x(), 0.92, 1e-9);
    EXPECT_NEAR(fraction_of(line->position).y(), 0.02, 1e-9);

    // A median that has fallen to 5,000 of a range up to some 440,000 (about 0.01 of the
    // height) in the last ten years runs through the lower-right corner: the lines go up.
    PortfolioPlotData falling = fan(30, false);
    std::vector<double>& median =
        falling.percentiles.series[statsCollector::PercentileRecord::median_index];
    // Flattens indices 20 to 30. At about 0.01 of the height the median passes below the line's
    // top edge at 0.02 + 0.035 = 0.055, so it would run through the text.
    std::fill(median.begin() + 20, median.end(), 5000.0);
    draw_portfolio_projection(plot.get(), falling.years, falling, sim);
    plot->replot(QCustomPlot::rpImmediateRefresh);
    // Looked up afresh, since the earlier pointer belongs to the first drawing.
    line = text_item(*plot, "Percentile Bands (Monte Carlo)");
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(fraction_of(line->position).x(), 0.92, 1e-9);
    EXPECT_NEAR(fraction_of(line->position).y(), 1.0 - 0.02 - 0.035, 1e-9); // upper right
}

// Turns every overlay on together so that legend, note, dashboard and start labels all compete for
// room. Four income classes begin in year 7 and the annuity in year 8, which crowds the start
// labels into almost the same place.
TEST(FloatingBoxes, CashFlowBoxesAndStartLabelsWithEveryOverlayOn) {
    SimulationOptions options = test_options();
    Simulation sim(options);
    sim.subplot_mode = "sub_categories";
    sim.annotate_plots = true;
    sim.always_use_expense_mode = true;
    sim.overlay_household_expenses = true;
    sim.overlay_profit_loss = true;
    sim.overlay_retirement_age = true;
    sim.use_snapshot_annotations = true;
    sim.user_annotation_strings = notes({"Saving for the cabin"});
    sim.scenario_explorer_annotations = dashboard();
    const int n = 30;
    const auto size = static_cast<std::size_t>(n) + 1;
    IncomeClassSeries breakdown;
    for (auto& series : breakdown.series) {
        series.assign(size, 0.0);
    }
    std::vector<double> expenses(size, 60000.0);
    std::vector<double> profit(size, 0.0);
    std::vector<double> income(size, 0.0);
    for (std::size_t t = 0; t < size; ++t) {
        const bool working = t < 7;
        breakdown[0][t] = working ? 90000.0 : 0.0;           // work
        breakdown[1][t] = working ? 0.0 : 15000.0;           // pension from year 7
        breakdown[2][t] = t >= 8 ? 8000.0 : 0.0;             // annuity from year 8
        breakdown[3][t] = working ? 0.0 : 30000.0;           // Social Security from 7
        breakdown[4][t] = t >= 7 ? 5000.0 + 200.0 * t : 0.0; // RMD from year 7
        breakdown[5][t] = working ? 0.0 : 10000.0;           // withdrawals from 7
        for (std::size_t k = 0; k < 6; ++k) {
            // The total is the sum of the six classes. In year 7 that is 15,000 + 30,000 + 6,400 +
            // 10,000 = 61,400, a profit of 1,400 over expenses of 60,000; in year 6 it is 90,000
            // and a profit of 30,000.
            income[t] += breakdown[k][t];
        }
        profit[t] = income[t] - expenses[t];
    }
    const Person husband(60, 67, 90000.0, 15000.0, 67, 0.0, 65, 0.0, 65);
    std::unique_ptr<QCustomPlot> plot = new_plot({1200, 600});
    draw_yearly_income(plot.get(), n, profit, income, breakdown, income, expenses, husband, nullptr,
                       sim);
    // The comparison covers order as well as presence, and work income, which runs from year 0,
    // gets no start label.
    const QStringList starts = item_texts(*plot).filter(QStringLiteral("Start "));
    EXPECT_EQ(starts, (QStringList{"Start SS", "Start Pension", "Start Annuity", "Start RMD",
                                   "Start Withdrawals"}));
    expect_boxes_keep_off_the_data(*plot, "cash flow", true);
}

} // namespace
