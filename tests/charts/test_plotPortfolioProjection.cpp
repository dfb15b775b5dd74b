/*
 * Checks the portfolio projection chart by drawing synthetic data and reading back what the plot
 * then holds: graphs, fills, pens, legend, axes and layout. The subplot mode in the settings
 * selects what is drawn below the total line, such as percentile bands, single paths or stacked
 * asset groups, while overlays and the shortfall label are switched on separately. Most data come
 * from a fan of percentiles with simple numbers, to which a test adds the series its mode needs.
 * Plot and settings live as long as the test, so repeated drawing is common and must replace the
 * earlier drawing completely. Options whose data are missing must throw.
 */
#include "chartInspection.h"
#include "charts/plotPortfolioProjection.h"
#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"
#include "support/simulationFixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

using Key = std::size_t;

// Includes both ends, so a run of n years has n + 1 points.
std::vector<int> offsets_to(int n) {
    std::vector<int> years;
    for (int y = 0; y <= n; ++y) {
        years.push_back(y);
    }
    return years;
}

// Percentiles that fan out from a rising median: each level is the median times level / 50.
PortfolioPlotData fanned_data(int n) {
    // In year 2 the median is 120,000, so pct99 is 120,000 x 99 / 50 = 237,600 and pct1 is 2,400.
    // The optional series, the path matrix and the shortfall rate stay unset; tests that need them
    // add them.
    PortfolioPlotData data;
    data.years = offsets_to(n);
    for (Key k = 0; k < statsCollector::PercentileRecord::size; ++k) {
        std::vector<double> series;
        for (int y = 0; y <= n; ++y) {
            series.push_back((100000.0 + 10000.0 * y) *
                             statsCollector::PercentileRecord::levels[k] / 50.0);
        }
        data.percentiles.series[k] = series;
    }
    return data;
}

// Only the two ages matter here, as they place the retirement line. The other values are fixed
// fillers.
Person person(int age, int retire_age) {
    return Person(age, retire_age, 50000.0, 20000.0, 67, 0.0, 65, 0.0, 65);
}

class PortfolioChart : public ::testing::Test {
protected:
    PortfolioChart()
        : sim(quiet_options()) {}

    // Switches the shortfall label off, since the fanned data carry no rate and drawing the label
    // without one throws.
    static SimulationOptions quiet_options() {
        SimulationOptions options = test_options();
        options.show_simulated_shortfall_rate = false;
        return options;
    }

    void draw(const PortfolioPlotData& data, const Person* husband = nullptr,
              const Person* wife = nullptr) {
        // Draws on the fixture's one plot with the current settings, so a test can change sim
        // between two calls. Without persons there is no retirement line.
        draw_portfolio_projection(plot.get(), data.years, data, sim, false, "", husband, wife);
    }

    Simulation sim;
    std::unique_ptr<QCustomPlot> plot = new_plot();
};

// The last tick expected for a run of n years, and the distance between ticks.
struct TickCase {
    int n;
    int last;
    int step;
};

TEST_F(PortfolioChart, YearTicksStandAtEveryMultipleOfTheStepUpToAndIncludingN) {
    // The cases stand on both sides of each change of step: up to 10 years the step is 1, up to 20
    // it is 2, up to 50 it is 5, and then 10. With n = 11 the ticks end at 10, because 11 is not a
    // multiple of 2.
    const std::vector<TickCase> cases = {{10, 10, 1}, {11, 10, 2},  {20, 20, 2}, {21, 20, 5},
                                         {50, 50, 5}, {51, 50, 10}, {30, 30, 5}};
    for (const TickCase& c : cases) {
        draw(fanned_data(c.n));
        EXPECT_EQ(ticks_of(*plot, plot->xAxis), whole_range(0, c.last, c.step)) << "n = " << c.n;
    }
}

struct TotalLineCase {
    const char* style;
    double lowest;
    const char* color;
};

TEST_F(PortfolioChart, TotalLineTurnsRedWhenTheMedianIsDepletedExceptInTheFillStyle) {
    // The limit lies between 1e-06, which still counts as depleted, and 2e-06, which does not. In
    // the fill style the line stays dark blue even at zero.
    const std::vector<TotalLineCase> cases = {
        {"pre_post_tax", 0.0, "red"},      {"sub_categories", 1e-06, "red"},
        {"sub_categories", 2e-06, "blue"}, {"pre_post_tax", 50.0, "blue"},
        {"fill", 0.0, "darkblue"},
    };
    for (const TotalLineCase& c : cases) {
        PortfolioPlotData data = fanned_data(5);
        // Lowers a single year in the middle of the run. The colour must follow the lowest value
        // of the median, not its last one.
        data.percentiles.series[statsCollector::PercentileRecord::median_index][3] = c.lowest;
        // Six values cover years 0 to 5. The pre_post_tax style stacks its bands from these two
        // series.
        data.pre_tax_assets = std::vector<double>(6, 1.0);
        data.post_tax_assets = std::vector<double>(6, 1.0);
        sim.subplot_mode = c.style;
        draw(data);
        const auto* line = qobject_cast<QCPGraph*>(labelled(*plot, "Total Assets"));
        ASSERT_NE(line, nullptr) << c.style;
        EXPECT_EQ(line->pen().color(), css(c.color)) << c.style << " " << c.lowest;
        // Line widths are given in points but set on the pen in pixels.
        EXPECT_NEAR(line->pen().widthF(), chartStyle::points_to_pixels(2.0), 1e-9);
    }
}

TEST_F(PortfolioChart, FillStyleShadesUpToTheMedianWithoutALegendEntry) {
    draw(fanned_data(4));
    const std::vector<QCPGraph*> bands = bands_of(*plot);
    ASSERT_EQ(bands.size(), 1U);
    // With no other graph to fill towards, the area reaches down to zero.
    EXPECT_EQ(bands[0]->channelFillGraph(), nullptr);
    EXPECT_EQ(bands[0]->brush().color(), chartStyle::blue_cyan(0.3, 0.4));
    EXPECT_EQ(values_of(*bands[0]), (std::vector<double>{100000, 110000, 120000, 130000, 140000}));
    EXPECT_EQ(legend_texts(*plot), QStringList{"Total Assets"});
}

struct BandColor {
    const char* hex;
    int alpha;
};

TEST_F(PortfolioChart, PercentileBandsDarkenSymmetricallyTowardTheMedian) {
    sim.subplot_mode = "monte_carlo";
    const PortfolioPlotData data = fanned_data(30);
    draw(data);
    // Eleven percentile levels make ten bands. Opacity rises from 0.4 at the edge to 0.8 beside
    // the median in steps of 0.1, so alpha goes from 0.4 x 255 = 102 to 204, and the second half
    // mirrors the first.
    const std::vector<BandColor> expected = {
        {"#00a6d7", 102}, {"#0086c8", 128}, {"#0066b9", 153}, {"#0046ab", 179}, {"#00269c", 204},
        {"#00269c", 204}, {"#0046ab", 179}, {"#0066b9", 153}, {"#0086c8", 128}, {"#00a6d7", 102},
    };
    const std::vector<QCPGraph*> bands = bands_of(*plot);
    ASSERT_EQ(bands.size(), expected.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i]->brush().color().name().toStdString(), expected[i].hex) << i;
        EXPECT_EQ(bands[i]->brush().color().alpha(), expected[i].alpha) << i;
        // Band i lies between percentile levels i and i + 1.
        ASSERT_NE(bands[i]->channelFillGraph(), nullptr);
        // The graph filled towards is the lower edge of the band, and the band's own values are
        // its upper edge.
        EXPECT_EQ(values_of(*bands[i]->channelFillGraph()), data.percentiles.series[i]) << i;
        EXPECT_EQ(values_of(*bands[i]), data.percentiles.series[i + 1]) << i;
    }
    // Two matching bands share one entry, so ten bands give five. The percentages are the distance
    // between the outer levels: 99 - 1 = 98, then 90 - 10 = 80.
    EXPECT_EQ(legend_texts(*plot),
              (QStringList{"98% of projected results within this range",
                           "80% of projected results within this range",
                           "60% of projected results within this range",
                           "40% of projected results within this range",
                           "20% of projected results within this range", "Median Total Assets"}));
    const auto* median = qobject_cast<QCPGraph*>(labelled(*plot, "Median Total Assets"));
    ASSERT_NE(median, nullptr);
    EXPECT_EQ(median->pen().color().name(), QString("#000c90"));
    EXPECT_NEAR(median->pen().widthF(), chartStyle::points_to_pixels(4.0), 1e-9);
}

TEST_F(PortfolioChart, ASinglePathStillListsEveryBandInTheLegend) {
    sim.subplot_mode = "monte_carlo";
    PortfolioPlotData data = fanned_data(10);
    // With every level equal to the median the bands have no height. This is what a run with one
    // path looks like, and the legend must not depend on visible area.
    for (auto& series : data.percentiles.series) {
        series = data.percentiles.median();
    }
    draw(data);
    EXPECT_EQ(bands_of(*plot).size(), 10U);
    // Five ranges and the median.
    EXPECT_EQ(legend_texts(*plot).size(), 6);
    EXPECT_EQ(legend_texts(*plot).back(), QString("Median Total Assets"));
}

// A legend as tall as half a small plotting area (a panel of the explorer) would hide the data
// it explains: its text shrinks until it takes at most 40 % of the area's height, but never below
// 7 points; a chart window's area keeps the full 10 points.
TEST(PortfolioChartLegend, ShrinksItsTextInASmallPlottingAreaDownToSevenPoints) {
    struct Case {
        // Neither flag set means that the text must end up strictly between the two sizes.
        const char* name;
        QSize canvas;
        bool full_size;
        bool at_floor;
    };
    const std::vector<Case> cases = {
        {"chart window", {1100, 700}, true, false},
        {"explorer panel", {680, 380}, false, false},
        {"tiny canvas", {400, 200}, false, true},
        // Tall enough, but too narrow for the legend to stand beside the plotting area.
        {"narrow panel", {560, 900}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation sim(test_options());
        sim.show_simulated_shortfall_rate = false;
        sim.subplot_mode = "monte_carlo";
        std::unique_ptr<QCustomPlot> plot = new_plot(c.canvas);
        const PortfolioPlotData data = fanned_data(30);
        draw_portfolio_projection(plot.get(), data.years, data, sim, false, "", nullptr, nullptr);
        // The legend's text size and rectangles are only settled by the layout, so they must not
        // be read before it.
        chartCanvas::layout_chart(plot.get());
        const int pixels = plot->legend->font().pixelSize();
        const int full_pixels = chartStyle::chart_font(10.0).pixelSize();
        const int floor_pixels = chartStyle::chart_font(7.0).pixelSize();
        // Measured against the inner plotting area, without the axis labels, because that is where
        // the legend would hide data.
        const double legend_share = static_cast<double>(plot->legend->outerRect().height()) /
                                    plot->axisRect()->rect().height();
        if (c.full_size) {
            EXPECT_EQ(pixels, full_pixels);
        } else if (c.at_floor) {
            // The share of the height is not checked here: once the text is at its smallest, the
            // legend may take more than its share.
            EXPECT_EQ(pixels, floor_pixels);
        } else {
            EXPECT_LT(pixels, full_pixels);
            EXPECT_GT(pixels, floor_pixels);
            // Leaves a little room above the 40 % that the shrinking aims for.
            EXPECT_LE(legend_share, 0.42);
        }
    }
}

TEST_F(PortfolioChart, ABandWhosePercentileIsMissingIsSkipped) {
    sim.subplot_mode = "monte_carlo";
    PortfolioPlotData data = fanned_data(10);
    // Only the lowest band, from pct1 to pct10, uses this series. Nine of ten bands remain, and
    // the 98 % entry goes with the missing one although its mirror band at the top is still drawn.
    data.percentiles.series[0].clear(); // pct1
    draw(data);
    EXPECT_EQ(bands_of(*plot).size(), 9U);
    EXPECT_EQ(legend_texts(*plot).front(), QString("80% of projected results within this range"));
}

TEST_F(PortfolioChart, PercentileLinesTakeTheirColourWidthAndOpacityAndLegendSamples) {
    sim.subplot_mode = "monte_carlo";
    sim.monte_carlo_plot_style = "line";
    draw(fanned_data(10));
    struct Line {
        const char* key;
        const char* hex;
        double width;
        int alpha;
    };
    // The colours come from the same blue scale at rising positions, for example 0.4 for pct1 and
    // 0.8 for pct40. The levels above the median repeat those below in reverse. The median alone
    // is fully opaque and wider.
    const std::vector<Line> expected = {
        {"pct1", "#0099d1", 2.0, 102},  {"pct10", "#007fc5", 2.0, 128},
        {"pct20", "#0066b9", 2.0, 153}, {"pct30", "#004cae", 2.0, 179},
        {"pct40", "#0033a2", 2.0, 204}, {"median", "#000c90", 3.5, 255},
        {"pct60", "#0033a2", 2.0, 204}, {"pct70", "#004cae", 2.0, 179},
        {"pct80", "#0066b9", 2.0, 153}, {"pct90", "#007fc5", 2.0, 128},
        {"pct99", "#0099d1", 2.0, 102},
    };
    for (const Line& line : expected) {
        // The drawn lines have no name, so they are found through the series key stored on each
        // graph.
        const std::vector<QCPGraph*> graphs = graphs_of_series(*plot, line.key);
        ASSERT_EQ(graphs.size(), 1U) << line.key;
        EXPECT_EQ(graphs[0]->pen().color().name().toStdString(), line.hex) << line.key;
        EXPECT_EQ(graphs[0]->pen().color().alpha(), line.alpha) << line.key;
        EXPECT_NEAR(graphs[0]->pen().widthF(), chartStyle::points_to_pixels(line.width), 1e-9);
        // An empty name keeps the eleven lines out of the legend, which lists the five ranges and
        // the median instead.
        EXPECT_TRUE(graphs[0]->name().isEmpty()) << line.key;
    }
    EXPECT_TRUE(bands_of(*plot).empty());
    EXPECT_EQ(legend_texts(*plot),
              (QStringList{"98% of projected results within this range",
                           "80% of projected results within this range",
                           "60% of projected results within this range",
                           "40% of projected results within this range",
                           "20% of projected results within this range", "Median Total Assets"}));
    const auto* sample = qobject_cast<QCPGraph*>(labelled(*plot, "Median Total Assets"));
    // The legend entry belongs to a separate graph without data. It lends its pen to the legend
    // and draws nothing in the chart.
    EXPECT_EQ(sample->dataCount(), 0);
    EXPECT_EQ(sample->pen().color().name(), QString("#000c90"));
}

PortfolioPlotData paths_data(std::size_t paths) {
    PortfolioPlotData data = fanned_data(3);
    // Path p holds p in every year, so a drawn line tells which path it is.
    auto matrix = std::make_shared<YearlyMatrix>(paths, 4);
    for (std::size_t p = 0; p < paths; ++p) {
        // Four columns match years 0 to 3 of the fanned data.
        for (std::size_t y = 0; y < 4; ++y) {
            (*matrix)(p, y) = static_cast<double>(p);
        }
    }
    data.raw_total_assets = matrix;
    return data;
}

struct PathsCase {
    std::size_t paths;
    std::size_t drawn;
};

TEST_F(PortfolioChart, AllLinesDrawsAtMost500EvenlySpreadPathsWithTheMedianOnTop) {
    sim.subplot_mode = "monte_carlo";
    sim.monte_carlo_plot_style = "all_lines";
    // The three cases are above the limit of 500, below it, and the smallest run, where first and
    // last path are the same.
    for (const PathsCase& c : std::vector<PathsCase>{{1000, 500}, {300, 300}, {1, 1}}) {
        draw(paths_data(c.paths));
        std::vector<QCPGraph*> lines;
        for (QCPGraph* graph : plottables_of<QCPGraph>(*plot)) {
            // Separates the path lines from the median, which is a graph on the same plot.
            if (graph->property(chartCanvas::SERIES_PROPERTY).toString().startsWith("path")) {
                lines.push_back(graph);
            }
        }
        ASSERT_EQ(lines.size(), c.drawn) << c.paths;
        EXPECT_EQ(values_of(*lines.front()).front(), 0.0);
        // Since path p holds the value p, this proves that the last path is included, for instance
        // path 999 of 1000. Taking every second path from 0 would end at 998.
        EXPECT_EQ(values_of(*lines.back()).front(), static_cast<double>(c.paths - 1));
        EXPECT_EQ(lines.front()->pen().color(), css("steelblue", 0.2));
        EXPECT_EQ(lines.front()->pen().widthF(), 1.0);
        const auto* median = qobject_cast<QCPGraph*>(labelled(*plot, "Median Total Assets"));
        ASSERT_NE(median, nullptr);
        EXPECT_EQ(median->pen().color(), css("darkblue"));
        // Plottables on the same layer are painted in the order of their index, so the highest
        // index lies over the path lines.
        EXPECT_EQ(plot->plottable(plot->plottableCount() - 1), median);
        // Up to 500 path lines must not add a single legend entry.
        EXPECT_EQ(legend_texts(*plot), QStringList{"Median Total Assets"});
    }
}

TEST(DrawnPathIndices, AreEvenlySpacedTruncatedValuesFromTheFirstToTheLastPath) {
    // Index i is i x 999 / 499 cut to a whole number, which spreads 500 picks from 0 to 999 and
    // lands on both ends.
    const std::vector<std::size_t> of_1000 = drawn_path_indices(1000);
    ASSERT_EQ(of_1000.size(), 500U);
    EXPECT_EQ(of_1000[0], 0U);
    EXPECT_EQ(of_1000[1], 2U);     // 999 / 499 = 2.002
    EXPECT_EQ(of_1000[250], 500U); // 500.5
    EXPECT_EQ(of_1000[499], 999U);
    EXPECT_TRUE(std::is_sorted(of_1000.begin(), of_1000.end()));
    // Below the limit every path is taken once, in order.
    EXPECT_EQ(drawn_path_indices(3), (std::vector<std::size_t>{0, 1, 2}));
    // With no paths there is no last index to spread towards, so the result is simply empty.
    EXPECT_TRUE(drawn_path_indices(0).empty());
}

TEST_F(PortfolioChart, AllLinesWithoutThePathMatrixFails) {
    sim.subplot_mode = "monte_carlo";
    sim.monte_carlo_plot_style = "all_lines";
    try {
        // The fanned data have no path matrix. The mode must refuse to draw instead of showing a
        // chart with the median alone.
        draw(fanned_data(3));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "simulation_data.raw_total_assets is missing. Pass raw_total_assets "
                               "into PortfolioPlotData before using all_lines mode.");
    }
}

// The upper end of the vertical axis expected for a style.
struct ConstantRangeCase {
    const char* style;
    double upper;
};

TEST_F(PortfolioChart, AConstantRangeScalesTheStartingMedianByTheYears) {
    sim.constant_y_plots = true;
    sim.years_to_simulate = 30;
    // The start is 300,000 over 30 years. The percentile chart gets 10 times the start, 3,000,000,
    // while the other two styles get 2,000,000.
    for (const ConstantRangeCase& c : std::vector<ConstantRangeCase>{
             {"monte_carlo", 3000000.0}, {"fill", 2000000.0}, {"sub_categories", 2000000.0}}) {
        PortfolioPlotData data = fanned_data(30);
        for (auto& series : data.percentiles.series) {
            // Changes year 0 only. The later median values keep rising to 400,000, so a limit
            // taken from a later year would not match.
            series[0] = 300000.0;
        }
        sim.subplot_mode = c.style;
        draw(data);
        EXPECT_EQ(plot->yAxis->range().lower, 0.0) << c.style;
        EXPECT_DOUBLE_EQ(plot->yAxis->range().upper, c.upper) << c.style;
    }
}

TEST_F(PortfolioChart, TheAutomaticRangeStartsAtZeroAndHoldsTheData) {
    sim.subplot_mode = "monte_carlo";
    draw(fanned_data(10));
    EXPECT_EQ(plot->yAxis->range().lower, 0.0);
    // The highest value drawn is pct99 in year 10: 200,000 x 99 / 50 = 396,000.
    EXPECT_GT(plot->yAxis->range().upper, 200000.0 * 99 / 50);
}

TEST_F(PortfolioChart, VerticalTickLabelsAreWholeDollarsWithThousandsSeparators) {
    draw(fanned_data(30));
    // The ticks and their labels are produced during the layout, so both lists are read after it.
    chartCanvas::layout_chart(plot.get());
    const QVector<double> ticks = plot->yAxis->tickVector();
    const QVector<QString> labels = plot->yAxis->tickVectorLabels();
    ASSERT_FALSE(ticks.isEmpty());
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        // The two lists run in parallel: label i belongs to tick i.
        EXPECT_EQ(labels[i], chartStyle::whole_dollars(ticks[i]));
    }
    // Makes sure that at least one label is large enough to show a separator; the loop alone would
    // also pass with small numbers.
    EXPECT_TRUE(labels.contains("100,000"));
    EXPECT_EQ(plot->xAxis->label(), QString("Year"));
    EXPECT_EQ(plot->yAxis->label(), QString("Portfolio Value ($)"));
    EXPECT_FALSE(plot->xAxis->grid()->visible());
    EXPECT_EQ(plot->yAxis->grid()->pen().style(), Qt::DashLine);
}

TEST_F(PortfolioChart, ThePlottingAreaStartsAt15PercentOfTheWidth) {
    draw(fanned_data(30));
    chartCanvas::layout_chart(plot.get());
    // 15 % of a canvas 1100 pixels wide is 165.
    EXPECT_EQ(plot->axisRect()->left(), 165);
}

TEST_F(PortfolioChart, TitleNamesTheValueType) {
    // The setting "raw" appears as "Nominal" in the title.
    sim.plot_mode = "raw";
    draw(fanned_data(3));
    EXPECT_EQ(chartCanvas::chart_title(*plot), QString("Portfolio Simulation (Nominal)"));
    sim.plot_mode = "real";
    draw(fanned_data(3));
    EXPECT_EQ(chartCanvas::chart_title(*plot), QString("Portfolio Simulation (Real)"));
}

TEST_F(PortfolioChart, PrePostTaxBandsStackOnRealEstate) {
    sim.subplot_mode = "pre_post_tax";
    PortfolioPlotData data = fanned_data(2);
    data.realestate = std::vector<double>{10, 20, 30};
    data.post_tax_assets = std::vector<double>{1, 2, 3};
    data.pre_tax_assets = std::vector<double>{100, 200, 300};
    draw(data);
    // Each band holds the running sum of the series below it. In year 0 that is 10, then 10 + 1 =
    // 11, then 11 + 100 = 111.
    const std::vector<QCPGraph*> bands = bands_of(*plot);
    ASSERT_EQ(bands.size(), 3U);
    EXPECT_EQ(values_of(*bands[0]), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(values_of(*bands[1]), (std::vector<double>{11, 22, 33}));
    EXPECT_EQ(values_of(*bands[2]), (std::vector<double>{111, 222, 333}));
    EXPECT_EQ(bands[0]->brush().color(), css("brown", 0.5));
    EXPECT_EQ(bands[1]->brush().color(), css("lightcoral", 0.5));
    EXPECT_EQ(bands[2]->brush().color(), css("lightgreen", 0.5));
    EXPECT_EQ(legend_texts(*plot), (QStringList{"Real Estate Assets", "Post-Tax Assets",
                                                "Pre-Tax Assets", "Total Assets"}));

    // Without real estate the stack starts at the post-tax assets, so the top in year 0 is 1 + 100
    // = 101. Band and legend entry disappear together.
    data.realestate.reset();
    draw(data);
    ASSERT_EQ(bands_of(*plot).size(), 2U);
    EXPECT_EQ(values_of(*bands_of(*plot)[1]), (std::vector<double>{101, 202, 303}));
    EXPECT_EQ(legend_texts(*plot),
              (QStringList{"Post-Tax Assets", "Pre-Tax Assets", "Total Assets"}));
}

TEST_F(PortfolioChart, RothBandStacksOnTopOnlyWhenThereIsRothMoney) {
    struct Case {
        const char* name;
        std::optional<std::vector<double>> roth;
        bool with_estate;
        // One year with money is enough for the band. With 5 in the last year the top becomes 333
        // + 5 = 338 there, and the other years keep 111 and 222. A series of zeros counts the same
        // as no series.
        std::vector<double> top; // the highest band's upper values
        QStringList legend;
    };
    const std::vector<Case> cases = {
        {"no Roth series",
         std::nullopt,
         true,
         {111, 222, 333},
         {"Real Estate Assets", "Post-Tax Assets", "Pre-Tax Assets", "Total Assets"}},
        {"Roth all zero",
         std::vector<double>{0, 0, 0},
         true,
         {111, 222, 333},
         {"Real Estate Assets", "Post-Tax Assets", "Pre-Tax Assets", "Total Assets"}},
        {"Roth in one year",
         std::vector<double>{0, 0, 5},
         true,
         {111, 222, 338},
         {"Real Estate Assets", "Post-Tax Assets", "Pre-Tax Assets", "Roth Assets",
          "Total Assets"}},
        {"Roth without real estate",
         std::vector<double>{1000, 2000, 3000},
         false,
         {1101, 2202, 3303},
         {"Post-Tax Assets", "Pre-Tax Assets", "Roth Assets", "Total Assets"}},
    };
    sim.subplot_mode = "pre_post_tax";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortfolioPlotData data = fanned_data(2);
        if (c.with_estate) {
            data.realestate = std::vector<double>{10, 20, 30};
        }
        data.post_tax_assets = std::vector<double>{1, 2, 3};
        data.pre_tax_assets = std::vector<double>{100, 200, 300};
        data.roth_assets = c.roth;
        draw(data);
        const std::vector<QCPGraph*> bands = bands_of(*plot);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(values_of(*bands.back()), c.top);
        EXPECT_EQ(legend_texts(*plot), c.legend);
        // The expected legend also tells which band should be on top, and so which colour the last
        // band must have.
        const bool roth_drawn = c.legend.contains(QStringLiteral("Roth Assets"));
        EXPECT_EQ(bands.back()->brush().color(),
                  roth_drawn ? css("mediumpurple", 0.5) : css("lightgreen", 0.5));
    }
}

TEST_F(PortfolioChart, AssetClassBandsStackUpToTheMedianWithEquitiesAsTheRest) {
    sim.subplot_mode = "sub_categories";
    sim.include_realestate = true;
    // No series for stocks is given. They fill what the other three leave below the median:
    // 100,000 - 1,110 = 98,890 in year 0.
    PortfolioPlotData data = fanned_data(1); // median 100000, 110000
    data.realestate = std::vector<double>{1000, 2000};
    data.cash = std::vector<double>{10, 20};
    data.bonds = std::vector<double>{100, 200};
    draw(data);
    const std::vector<QCPGraph*> bands = bands_of(*plot);
    ASSERT_EQ(bands.size(), 4U);
    EXPECT_EQ(values_of(*bands[0]), (std::vector<double>{1000, 2000}));
    EXPECT_EQ(values_of(*bands[1]), (std::vector<double>{1010, 2020}));
    EXPECT_EQ(values_of(*bands[2]), (std::vector<double>{1110, 2220}));
    EXPECT_EQ(values_of(*bands[3]), (std::vector<double>{100000, 110000}));
    EXPECT_EQ(bands[0]->brush().color(), css("brown", 0.6));
    EXPECT_EQ(bands[1]->brush().color(), css("steelblue", 0.6));
    EXPECT_EQ(bands[2]->brush().color(), css("gold", 0.6));
    EXPECT_EQ(bands[3]->brush().color(), css("lightblue", 0.4));
    EXPECT_EQ(legend_texts(*plot),
              (QStringList{"Real Estate", "Cash", "Bonds", "Stocks", "Total Assets"}));

    // Real estate that is not included counts as zero and gets no band.
    sim.include_realestate = false;
    draw(data);
    ASSERT_EQ(bands_of(*plot).size(), 3U);
    EXPECT_EQ(values_of(*bands_of(*plot)[0]), (std::vector<double>{10, 20}));
    EXPECT_EQ(legend_texts(*plot), (QStringList{"Cash", "Bonds", "Stocks", "Total Assets"}));
}

struct OverlayCase {
    bool taxes;
    bool fees;
    // Labels and colours run in parallel, one of each for every band expected.
    QStringList labels;
    std::vector<const char*> colors;
};

TEST_F(PortfolioChart, OverlaysFillTheGapUpToTheLinesWithoutDeductions) {
    const Person husband = person(60, 65);
    // One overlay alone is labelled by what the line below includes, while the two together are
    // labelled by their impacts.
    const std::vector<OverlayCase> cases = {
        {true, false, {"With Taxes"}, {"firebrick"}},
        {false, true, {"With Fund Expenses"}, {"orange"}},
        {true, true, {"Tax Impacts", "Fund Expense Impacts"}, {"red", "orange"}},
    };
    sim.overlay_retirement_age = true;
    for (const OverlayCase& c : cases) {
        PortfolioPlotData data = fanned_data(2);
        // The lines rise in the order without fund expenses, without taxes, without both, and all
        // lie above the median. Each overlay thus has a gap of its own to fill.
        data.median_without_taxes = std::vector<double>{200000, 210000, 220000};
        data.median_without_fund_expenses = std::vector<double>{150000, 160000, 170000};
        data.median_without_taxes_or_fund_expenses = std::vector<double>{300000, 310000, 320000};
        sim.overlay_tax_impacts = c.taxes;
        sim.overlay_fund_expense_impacts = c.fees;
        draw(data, &husband);
        // The order matters: overlays come after the total line and before the retirement entry.
        QStringList expected_legend{"Total Assets"};
        expected_legend << c.labels << "Retirement Year";
        EXPECT_EQ(legend_texts(*plot), expected_legend);
        for (qsizetype i = 0; i < c.labels.size(); ++i) {
            const auto* band = qobject_cast<QCPGraph*>(labelled(*plot, c.labels[i]));
            ASSERT_NE(band, nullptr);
            EXPECT_EQ(band->brush().color(), css(c.colors[static_cast<std::size_t>(i)], 0.35));
        }
    }
    // The combined overlay stacks the fund expenses on the line without taxes.
    const auto* fees = qobject_cast<QCPGraph*>(labelled(*plot, "Fund Expense Impacts"));
    // The plot still holds the last case, with both overlays on. In year 0 the fund expense band
    // reaches from 200,000 to 300,000, so the line without fund expenses alone, at 150,000, is not
    // used.
    EXPECT_EQ(values_of(*fees->channelFillGraph()), (std::vector<double>{200000, 210000, 220000}));
    EXPECT_EQ(values_of(*fees), (std::vector<double>{300000, 310000, 320000}));
}

TEST_F(PortfolioChart, AnOverlayWhoseLineIsMissingFails) {
    sim.overlay_tax_impacts = true;
    try {
        // The fanned data have no line without taxes, so the switched-on overlay has nothing to
        // fill up to.
        draw(fanned_data(2));
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "overlay_tax_impacts is True, but simulation_data.median_without_taxes is "
                     "missing");
    }
}

struct RetirementCase {
    Person husband;
    Person wife;
    // When false, the wife is still passed in but must not affect the line.
    bool second_person;
    double offset;
};

TEST_F(PortfolioChart, RetirementLineStandsAtTheLaterRetirementClampedToTheRun) {
    sim.overlay_retirement_age = true;
    // The wife's 66 - 58 = 8 years outlast the husband's 5, and with the second person off his 5
    // remain. Two people already past their retirement age would give negative years, which become
    // 0, and 70 - 30 = 40 is cut to the run's 30.
    const std::vector<RetirementCase> cases = {
        {person(60, 65), person(58, 66), true, 8.0},
        {person(60, 65), person(58, 66), false, 5.0},
        {person(60, 55), person(58, 50), true, 0.0},
        {person(30, 70), person(30, 60), true, 30.0},
    };
    for (const RetirementCase& c : cases) {
        sim.second_person_enabled = c.second_person;
        draw(fanned_data(30), &c.husband, &c.wife);
        EXPECT_EQ(vertical_lines(*plot), std::vector<double>{c.offset});
        const auto* line = items_of<QCPItemStraightLine>(*plot).front();
        EXPECT_EQ(line->pen().color(), QColor(Qt::black));
        EXPECT_EQ(line->layer()->name(), QString("markers"));
        EXPECT_EQ(legend_texts(*plot).back(), QString("Retirement Year"));
    }
    // The overlay is still switched on, but without persons there is no year to mark.
    draw(fanned_data(30));
    EXPECT_TRUE(vertical_lines(*plot).empty());
}

struct ShortfallCase {
    double rate;
    const char* text;
};

// The share of paths below $0 stands on a line of its own between the title and the plotting
// area, at the same place whatever the paths do, and never over the data.
TEST_F(PortfolioChart, ShortfallLabelShowsTheRateAsAWholePercentOffTheData) {
    sim.show_simulated_shortfall_rate = true;
    // The rate is rounded to the nearest whole percent rather than cut: 12.6 gives 13 and 99.6
    // gives 100.
    const std::vector<ShortfallCase> cases = {{0.0, "0% of scenarios fell below $0"},
                                              {100.0, "100% of scenarios fell below $0"},
                                              {0.4, "0% of scenarios fell below $0"},
                                              {99.6, "100% of scenarios fell below $0"},
                                              {12.6, "13% of scenarios fell below $0"}};
    // The place found in the first case, which the later cases must match exactly.
    std::optional<QRect> first_place;
    bool falling = false;
    for (const ShortfallCase& c : cases) {
        // Rising and falling paths in turn: the upper-right corner full, then free.
        PortfolioPlotData data = fanned_data(3);
        if (falling) {
            for (std::vector<double>& series : data.percentiles.series) {
                // Turning each series round in time makes the paths fall, while the set of values,
                // and so the size of the axis, stays the same.
                std::reverse(series.begin(), series.end());
            }
        }
        falling = !falling;
        data.simulated_shortfall_rate = c.rate;
        draw(data);
        // Brings the layout up to date, as the rectangles compared below are only valid after it.
        plot->replot();
        const auto* badge = plot->findChild<QCPTextElement*>(
            QString::fromLatin1(SHORTFALL_RATE_NAME), Qt::FindChildrenRecursively);
        ASSERT_NE(badge, nullptr) << c.rate;
        EXPECT_EQ(badge->text(), QString::fromLatin1(c.text));
        // Pixel rows count downwards, so the label's bottom edge must not exceed the top of the
        // plotting area.
        EXPECT_LE(badge->outerRect().bottom(), plot->axisRect()->rect().top());
        EXPECT_FALSE(chartCanvas::chart_title(*plot).isEmpty()) << "the title keeps its row";
        if (!first_place) {
            first_place = badge->outerRect();
        }
        EXPECT_EQ(badge->outerRect(), *first_place) << c.rate;
    }
    sim.show_simulated_shortfall_rate = false;
    draw(fanned_data(3));
    // Switching the setting off must also take away the label of the earlier drawing, not just
    // stop adding new ones.
    EXPECT_EQ(plot->findChild<QCPTextElement*>(QString::fromLatin1(SHORTFALL_RATE_NAME)), nullptr);
}

TEST_F(PortfolioChart, ShortfallLabelWithoutARateFails) {
    sim.show_simulated_shortfall_rate = true;
    try {
        // The fanned data leave the rate unset. A missing rate is an error, and is kept apart from
        // a rate of 0, which is drawn.
        draw(fanned_data(3));
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "show_simulated_shortfall_rate is True, but "
                               "simulation_data.simulated_shortfall_rate is missing");
    }
}

TEST_F(PortfolioChart, ExtraLegendEntriesOfOneDrawingNeverReachTheNext) {
    const Person husband = person(60, 65);
    sim.subplot_mode = "monte_carlo";
    sim.monte_carlo_plot_style = "line";
    sim.overlay_retirement_age = true;
    draw(fanned_data(10), &husband);
    // Five ranges, the median and the retirement year. The first six come from graphs without data
    // that exist only for the legend, which a second drawing could easily leave behind.
    ASSERT_EQ(legend_texts(*plot).size(), 7);

    sim.subplot_mode = "fill";
    sim.overlay_retirement_age = false;
    draw(fanned_data(10), &husband);
    EXPECT_EQ(legend_texts(*plot), QStringList{"Total Assets"});
    EXPECT_EQ(plot->plottableCount(), 2); // the shaded median and its line
    EXPECT_TRUE(vertical_lines(*plot).empty());
}

TEST_F(PortfolioChart, RedrawingLeavesNothingOfTheEarlierDrawingBehind) {
    const Person husband = person(60, 65);
    sim.overlay_retirement_age = true;
    sim.show_simulated_shortfall_rate = true;
    // Turns on as many extras as possible, since each adds objects of its own that a new drawing
    // has to remove.
    sim.use_snapshot_annotations = true;
    sim.user_annotation_strings = {{AnnotationSpan{std::string("A note"), std::nullopt}}};
    sim.scenario_explorer_annotations = {{AnnotationSpan{std::string("Run"), std::nullopt}}};
    PortfolioPlotData data = fanned_data(10);
    data.simulated_shortfall_rate = 5.0;
    draw(data, &husband);
    // Counted after the first drawing, because the plot's fixed parts and the first set of chart
    // objects are expected to stay. The search goes through children at every depth.
    const qsizetype objects = plot->findChildren<QObject*>().size();
    const int items = plot->itemCount();
    // Three more drawings make a leak of even one object per drawing visible as a higher count.
    for (int i = 0; i < 3; ++i) {
        draw(data, &husband);
    }
    EXPECT_EQ(plot->findChildren<QObject*>().size(), objects);
    EXPECT_EQ(plot->itemCount(), items);
    // A title or label row that was added again instead of replaced would raise this number.
    EXPECT_EQ(plot->plotLayout()->rowCount(),
              3); // the title, the shortfall rate, the plotting area
}

} // namespace
