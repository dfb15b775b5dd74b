#include "chartInspection.h"
#include "charts/chartAnnotations.h"
#include "charts/plotPortfolioProjection.h"
#include "charts/plotYearlyIncome.h"
#include "dataClasses/person.h"
#include "sim/simulationObject.h"
#include "support/simulationFixtures.h"

#include <QFontMetrics>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

AnnotationLine line_of(std::vector<std::pair<std::string, std::string>> spans) {
    AnnotationLine line;
    for (auto& [text, color] : spans) {
        line.push_back({text, color});
    }
    return line;
}

AnnotationLines notes(std::initializer_list<const char*> texts) {
    AnnotationLines lines;
    for (const char* text : texts) {
        lines.push_back({AnnotationSpan{std::string(text), std::nullopt}});
    }
    return lines;
}

int text_width(const QString& text) {
    const QFontMetrics metrics(chartStyle::chart_font(chartAnnotations::FONT_POINTS));
    return metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, text).width();
}

chartCanvas::RoundedBoxItem* box_of(QCustomPlot& plot) {
    const auto boxes = items_of<chartCanvas::RoundedBoxItem>(plot);
    return boxes.size() == 1 ? boxes.front() : nullptr;
}

class AnnotationBlock : public ::testing::Test {
protected:
    AnnotationBlock() {
        chartCanvas::clear_chart(plot.get());
        chartCanvas::layout_chart(plot.get());
    }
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
    EXPECT_DOUBLE_EQ(box->pad(), 0.01);
    EXPECT_EQ(box->layer()->name(), QString("boxes"));

    // The first note ends on top; every line starts at the anchor.
    const std::vector<std::pair<const char*, double>> rows = {
        {"Short", 0.12}, {"The widest note of the three", 0.085}, {"Middle one", 0.05}};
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
    EXPECT_EQ(third->color(), QColor(Qt::black));

    const QPointF top_left = fraction_of(box_of(*plot)->topLeft);
    const double w =
        (text_width("Retirement Age: ") + text_width("Husband 67") + text_width(", Wife 66")) /
        area_width();
    EXPECT_NEAR(top_left.x(), 0.92 - w, 1e-12);
    EXPECT_NEAR(top_left.y(), 0.02 + 0.035, 1e-12);
}

TEST_F(AnnotationBlock, AnEmptyNoteStillTakesALine) {
    AnnotationLines lines = notes({"First", "", "Third"});
    lines[1][0].text.reset();
    chartAnnotations::_draw_annotation_block(plot.get(), lines, "lower_left");
    const QPointF top_left = fraction_of(box_of(*plot)->topLeft);
    EXPECT_NEAR(top_left.y(), 0.05 + 0.105, 1e-12);
    EXPECT_NEAR(fraction_of(text_item(*plot, "First")->position).y(), 0.12, 1e-12);
}

TEST_F(AnnotationBlock, NoLinesDrawNothing) {
    chartAnnotations::_draw_annotation_block(plot.get(), {}, "lower_left");
    EXPECT_EQ(plot->itemCount(), 0);
}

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
    bool use_snapshot_annotations;
    bool has_notes;
    bool has_run_lines;
    bool portfolio_left;
    bool portfolio_right;
    bool cashflow_left;
    bool cashflow_right;
};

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
        draw_yearly_income(plot.get(), 2, zeros, zeros, breakdown, zeros, zeros, husband, nullptr,
                           sim);
        EXPECT_EQ(text_item(*plot, "My note") != nullptr, c.cashflow_left);
        EXPECT_EQ(text_item(*plot, "Percentile Bands (Historical Windows)") != nullptr,
                  c.cashflow_right);
    }
}

} // namespace
