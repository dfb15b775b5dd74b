/*
 * Draws the yearly income chart from hand-made series and reads back what the plot then holds:
 * ticks, line pieces, bars, arrows, legend, title and axis range. A test fills a CashFlowInputs,
 * sets the display switches on the fixture's Simulation, calls draw and inspects the fixture's
 * plot. The switches have to be set before draw, which hands the Simulation to the drawing code.
 * Series are indexed by year offset and run from offset 0 to the last year inclusive. The tests on
 * legend position and shared arrows also lay the chart out before they look at it.
 */
#include "chartInspection.h"
#include "charts/plotYearlyIncome.h"
#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>

namespace {

// Point of a polyline: (offset, value).
using Polyline = std::vector<std::pair<double, double>>;

// Searches the keys in class order. A key that is not there gives IncomeByClass::size, one past
// the last class, so callers must pass a key listed in IncomeByClass::keys.
std::size_t class_index(const char* key) {
    for (std::size_t k = 0; k < IncomeByClass::size; ++k) {
        // The std::string makes this a comparison of characters; two const char* would be compared
        // by address.
        if (std::string(IncomeByClass::keys[k]) == key) {
            return k;
        }
    }
    return IncomeByClass::size;
}

// The series for one drawing, n + 1 values each: CashFlowInputs(3) holds offsets 0 to 3, so a test
// that replaces a series gives four values. Unless replaced, every year has the same figures and
// no income by class, which lets a test state only the series it is about.
struct CashFlowInputs {
    int years = 30;
    std::vector<double> net_profit;
    std::vector<double> net_income;
    IncomeClassSeries breakdown;
    std::vector<double> taxes;
    std::vector<double> expenses;

    // The cast comes before the + 1, so the sum is already in the vector's size type. The
    // parentheses choose the count-and-value constructor; braces would make a vector of two
    // elements.
    explicit CashFlowInputs(int n)
        : years(n)
        , net_profit(static_cast<std::size_t>(n) + 1, 1000.0)
        , net_income(static_cast<std::size_t>(n) + 1, 50000.0)
        , taxes(static_cast<std::size_t>(n) + 1, 5000.0)
        , expenses(static_cast<std::size_t>(n) + 1, 40000.0) {
        // Zeros over the full length keep every class readable at each offset and give no class a
        // first positive year, so no start arrow appears unless a test asks for one.
        for (auto& series : breakdown.series) {
            series.assign(static_cast<std::size_t>(n) + 1, 0.0);
        }
    }
    // Returns a reference into the breakdown, so assigning to it replaces the whole series of that
    // class, its length included.
    std::vector<double>& income(const char* key) { return breakdown[class_index(key)]; }
};

// GoogleTest builds a new fixture for each test, so switches set on sim and items left in the plot
// do not reach the next test. Within one test they do persist from one draw to the next.
class CashFlowChart : public ::testing::Test {
protected:
    CashFlowChart()
        : sim(test_options()) {}

    // Can be called again on the same plot. The tests that do so expect the new drawing to replace
    // the old one, its ticks and item texts included.
    void draw(const CashFlowInputs& in) {
        draw_yearly_income(plot.get(), in.years, in.net_profit, in.net_income, in.breakdown,
                           in.taxes, in.expenses, husband, &wife, sim);
    }

    // The net-profit pieces in drawing order, each with its colour.
    std::vector<std::pair<Polyline, QColor>> net_profit_pieces() {
        std::vector<std::pair<Polyline, QColor>> pieces;
        // A QCPGraph has one pen, so a line that changes colour has to come as several graphs;
        // each becomes one piece here. The order of the pieces is the order in which
        // graphs_of_series returns them.
        for (QCPGraph* graph : graphs_of_series(*plot, "Net Profit")) {
            Polyline line;
            const std::vector<double> keys = keys_of(*graph);
            const std::vector<double> values = values_of(*graph);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                line.emplace_back(keys[i], values[i]);
            }
            pieces.emplace_back(line, graph->pen().color());
        }
        return pieces;
    }

    Simulation sim;
    Person husband{60, 65, 80000.0, 30000.0, 67, 0.0, 65, 0.0, 65};
    Person wife{58, 66, 60000.0, 20000.0, 67, 0.0, 65, 0.0, 65};
    std::unique_ptr<QCustomPlot> plot = new_plot({1200, 600});
};

// One horizon of n years and the ticks expected for it: 0, step, 2 * step and so on up to last.
struct TickCase {
    int n;
    int last;
    int step;
};

TEST_F(CashFlowChart, YearTicksStopBeforeTheLastYear) {
    // With 30 years the ticks are 0, 5, ... 25: offset 30 would fit the step but is the last year,
    // so it gets none. With 33 years 30 is allowed. The step is still 1 at 10 years and already 2
    // at 11, which gives 0, 2, ... 10.
    const std::vector<TickCase> cases = {{30, 25, 5}, {33, 30, 5}, {10, 9, 1}, {11, 10, 2}};
    for (const TickCase& c : cases) {
        draw(CashFlowInputs(c.n));
        EXPECT_EQ(ticks_of(*plot, plot->xAxis), whole_range(0, c.last, c.step)) << "N = " << c.n;
    }
}

TEST_F(CashFlowChart, NetProfitSplitsAtEachStrictSignChangeThroughItsZeroCrossing) {
    // Offset 0 is in none of the pieces. From 500 at year 2 to -500 at year 3 the line meets zero
    // at 2 + 500 / 1000 = 2.5; from -200 at year 4 to 300 at year 5 at 4 + 200 / 500 = 4.4. Each
    // change of sign ends the current run, adds one piece up to the crossing and one after it, and
    // starts a new run at the later year. The second change falls on the last year, so the run it
    // starts has a single point.
    CashFlowInputs in(5);
    in.net_profit = {0.0, 1000.0, 500.0, -500.0, -200.0, 300.0};
    draw(in);
    const QColor blue = css("blue");
    const QColor red = css("red");
    const std::vector<std::pair<Polyline, QColor>> expected = {
        {{{1, 1000}, {2, 500}}, blue},
        {{{2, 500}, {2.5, 0}}, blue},
        {{{2.5, 0}, {3, -500}}, red},
        {{{3, -500}, {4, -200}}, red},
        {{{4, -200}, {4.4, 0}}, red},
        {{{4.4, 0}, {5, 300}}, blue},
        {{{5, 300}}, blue},
    };
    const auto pieces = net_profit_pieces();
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Checked with ASSERT because the loop below indexes both lines by the expected length.
        ASSERT_EQ(pieces[i].first.size(), expected[i].first.size()) << i;
        for (std::size_t p = 0; p < expected[i].first.size(); ++p) {
            // The key of a crossing is computed, so it gets a tolerance. The value is compared
            // exactly, as a crossing has to lie on zero itself.
            EXPECT_NEAR(pieces[i].first[p].first, expected[i].first[p].first, 1e-12) << i;
            EXPECT_EQ(pieces[i].first[p].second, expected[i].first[p].second) << i;
        }
        EXPECT_EQ(pieces[i].second, expected[i].second) << i;
    }
}

TEST_F(CashFlowChart, ARunStartingAtZeroKeepsItsColourWithoutAStrictSignChange) {
    CashFlowInputs in(3);
    // The values drawn are 0, -100 and -200 at years 1 to 3. Going from 0 to -100 is no strict
    // change of sign, so the line stays in one piece and keeps the colour of its first value,
    // where zero counts as positive.
    in.net_profit = {0.0, 0.0, -100.0, -200.0};
    draw(in);
    const auto pieces = net_profit_pieces();
    ASSERT_EQ(pieces.size(), 1U);
    EXPECT_EQ(pieces[0].first, (Polyline{{1, 0}, {2, -100}, {3, -200}}));
    EXPECT_EQ(pieces[0].second, css("blue"));
    // The legend names both signs although no red piece was drawn: its entries do not depend on
    // which signs occur.
    EXPECT_EQ(legend_texts(*plot),
              (QStringList{"Net Profit (Positive)", "Net Profit (Negative)", "Net Income"}));
}

TEST_F(CashFlowChart, WithdrawalModeDrawsNeitherExpensesNorNetProfit) {
    // Both overlays are switched on deliberately, so that the missing lines can only come from the
    // mode, which outranks them. The title then names the net income alone.
    sim.always_use_expense_mode = false;
    sim.overlay_household_expenses = true;
    sim.overlay_profit_loss = true;
    sim.plot_mode = "real";
    draw(CashFlowInputs(10));
    EXPECT_TRUE(graphs_of_series(*plot, "Net Profit").empty());
    EXPECT_EQ(labelled(*plot, "Household Expenses"), nullptr);
    EXPECT_EQ(chartCanvas::chart_title(*plot), QString("Net Income (Real)"));
    EXPECT_EQ(legend_texts(*plot), QStringList{"Net Income"});
}

TEST_F(CashFlowChart, ExpenseSegmentsMarkEveryYearWithAnExpenseUnderOneLegendEntry) {
    sim.overlay_household_expenses = true;
    sim.overlay_profit_loss = false;
    CashFlowInputs in(3);
    // The zeros at offsets 0 and 2 must give no segment, which leaves years 1 and 3.
    in.expenses = {0.0, 40000.0, 0.0, 42000.0};
    draw(in);
    const auto* segments = qobject_cast<QCPGraph*>(labelled(*plot, "Household Expenses"));
    ASSERT_NE(segments, nullptr);
    const std::vector<double> keys = keys_of(*segments);
    const std::vector<double> values = values_of(*segments);
    // Two segments, each from offset - 0.35 to offset + 0.35, broken apart between the years.
    ASSERT_EQ(keys.size(), 6U);
    // Points 0 and 1 are the ends of the first segment, 1 - 0.35 and 1 + 0.35; points 3 and 4
    // those of the second, 3 - 0.35 and 3 + 0.35.
    EXPECT_EQ((std::vector<double>{keys[0], keys[1], keys[3], keys[4]}),
              (std::vector<double>{0.65, 1.35, 2.65, 3.35}));
    EXPECT_EQ((std::vector<double>{values[0], values[1], values[3], values[4]}),
              (std::vector<double>{40000, 40000, 42000, 42000}));
    // QCPGraph interrupts its line at a NaN value. Without this point one graph, and so one legend
    // entry, could not hold both segments: a line would join 1.35 to 2.65.
    EXPECT_TRUE(std::isnan(values[2]));
    EXPECT_EQ(segments->pen().color(), QColor(Qt::black));
    EXPECT_EQ(legend_texts(*plot), (QStringList{"Household Expenses", "Net Income"}));
    EXPECT_EQ(chartCanvas::chart_title(*plot), QString("Income-Expenses (Nominal)"));
}

TEST_F(CashFlowChart, NetIncomeBarsAddTheWithdrawals) {
    CashFlowInputs in(2);
    in.net_income = {0.0, 1000.0, 2000.0};
    in.income("withdrawal") = {0.0, 10.0, 20.0};
    sim.overlay_profit_loss = false;
    draw(in);
    const std::vector<QCPBars*> bars = plottables_of<QCPBars>(*plot);
    ASSERT_EQ(bars.size(), 1U);
    // Net income plus withdrawal: 1000 + 10 and 2000 + 20. The taxes of 5000 a year from the
    // defaults are not taken off.
    EXPECT_EQ(values_of(*bars[0]), (std::vector<double>{0.0, 1010.0, 2020.0}));
    EXPECT_EQ(keys_of(*bars[0]), (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_DOUBLE_EQ(bars[0]->width(), 0.8);
    EXPECT_EQ(bars[0]->brush().color(), css("skyblue"));
    EXPECT_EQ(bars[0]->name(), QString("Net Income"));
}

// Interest and dividends are in the net income but stay invested: the bar shows what was left to
// spend, the reinvested part stacked on it.
TEST_F(CashFlowChart, ReinvestedInterestAndDividendsStandOnTheSpendableNetIncome) {
    CashFlowInputs in(2);
    in.net_income = {0.0, 1000.0, 2000.0};
    in.income("withdrawal") = {0.0, 10.0, 20.0};
    in.income("bond_interest") = {0.0, 100.0, 0.0};
    in.income("cash_interest") = {0.0, 0.0, 5.0};
    in.income("qualified_dividends") = {0.0, 50.0, 25.0};
    sim.overlay_profit_loss = false;
    draw(in);
    const std::vector<QCPBars*> bars = plottables_of<QCPBars>(*plot);
    ASSERT_EQ(bars.size(), 2U);
    // The lower bar is net income plus withdrawal less the reinvested part: 1000 + 10 - (100 + 50)
    // = 860 and 2000 + 20 - (5 + 25) = 1990. With 150 and 30 stacked on top, the two reach 1010
    // and 2020, the same heights as a single bar without the split.
    EXPECT_EQ(values_of(*bars[0]), (std::vector<double>{0.0, 860.0, 1990.0}));
    EXPECT_EQ(values_of(*bars[1]), (std::vector<double>{0.0, 150.0, 30.0}));
    EXPECT_EQ(bars[1]->barBelow(), bars[0]);
    EXPECT_EQ(bars[1]->brush().color(), css("lightsteelblue"));
    EXPECT_EQ(legend_texts(*plot), (QStringList{"Net Income", "Reinvested Interest & Dividends"}));
}

TEST_F(CashFlowChart, IncomeClassesStackInTheirOrderAndFollowTheLinesInTheLegend) {
    sim.subplot_mode = "sub_categories";
    sim.overlay_household_expenses = true;
    sim.overlay_retirement_age = true;
    // The class series are all zero here, yet every layer is expected as a bar and in the legend:
    // a class without income is not left out.
    draw(CashFlowInputs(10));
    const std::vector<QCPBars*> bars = plottables_of<QCPBars>(*plot);
    const std::vector<std::pair<const char*, const char*>> layers = {
        {"Work", "skyblue"}, {"Pension", "mediumpurple"},
        {"Annuity", "gold"}, {"Social Security", "mediumseagreen"},
        {"RMD", "orange"},   {"Withdrawal", "darkblue"}};
    ASSERT_EQ(bars.size(), layers.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i]->name(), QString(layers[i].first));
        EXPECT_EQ(bars[i]->brush().color(), css(layers[i].second));
        // Each bar set must rest on the one before it, the first on the axis; a broken link would
        // draw two classes over each other from the same base.
        EXPECT_EQ(bars[i]->barBelow(), i == 0 ? nullptr : bars[i - 1]);
    }
    EXPECT_EQ(legend_texts(*plot),
              (QStringList{"Household Expenses", "Net Profit (Positive)", "Net Profit (Negative)",
                           "Work", "Pension", "Annuity", "Social Security", "RMD", "Withdrawal",
                           "Retirement Year"}));
    // The one line stands at 66 - 58 = 8, from the wife's first two arguments. The husband's 65 -
    // 60 = 5 gets no line of its own.
    EXPECT_EQ(vertical_lines(*plot), std::vector<double>{8.0});
}

TEST_F(CashFlowChart, StartArrowsPointAtEachSourcesFirstPositiveYear) {
    sim.annotate_plots = true;
    CashFlowInputs in(10);
    // Social security is first positive at offset 7 and the RMD at offset 10, so the arrows have
    // to end at those years and at the amounts of those years. The classes left at zero get no
    // label.
    in.income("ss") = {0, 0, 0, 0, 0, 0, 0, 31000, 31500, 32000, 32500};
    in.income("rmd") = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4000};
    draw(in);
    EXPECT_EQ(item_texts(*plot), (QStringList{"Start SS", "Start RMD"}));
    QCPItemText* label = text_item(*plot, "Start SS");
    const std::vector<QCPItemLine*> arrows = items_of<QCPItemLine>(*plot);
    ASSERT_EQ(arrows.size(), 2U);
    EXPECT_EQ(arrows[0]->end->coords(), QPointF(7.0, 31000.0));
    EXPECT_EQ(arrows[0]->head().style(), QCPLineEnding::esLineArrow);
    // The label hangs on the arrow's end, so its coordinates are pixels from that point; pixel y
    // grows downwards, hence a negative y.
    EXPECT_EQ(label->position->parentAnchor(), arrows[0]->end);
    EXPECT_LT(label->position->coords().y(), 0.0); // above the point
    EXPECT_EQ(label->positionAlignment(), Qt::AlignBottom | Qt::AlignHCenter);

    sim.annotate_plots = false;
    // Drawing again into the same plot shows that the earlier labels are removed, not merely left
    // unrepeated.
    draw(in);
    EXPECT_TRUE(item_texts(*plot).isEmpty());
}

// Labels of sources that start in the same year stand one above the other over one arrow: an
// upper label's arrow would run down through the labels below it. A source of another year keeps
// its own arrow.
TEST_F(CashFlowChart, LabelsOfOneYearShareTheArrowOfTheLowest) {
    sim.annotate_plots = true;
    CashFlowInputs in(10);
    in.income("ss") = {0, 0, 0, 0, 0, 0, 0, 31000, 31500, 32000, 32500};
    in.income("pension") = {0, 0, 0, 0, 0, 0, 0, 12000, 12000, 12000, 12000};
    in.income("annuity") = {0, 0, 0, 0, 0, 0, 0, 5000, 5000, 5000, 5000};
    in.income("rmd") = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4000};
    draw(in);
    // Whether an arrow is shown is read from the chart after its layout, not straight after draw.
    chartCanvas::layout_chart(plot.get());
    std::vector<std::pair<double, bool>> arrows; // year, drawn
    for (QCPItemLine* arrow : items_of<QCPItemLine>(*plot)) {
        arrows.emplace_back(arrow->end->coords().x(), arrow->visible());
    }
    // A hidden arrow remains an item of the plot, so four sources still give four arrows. Of the
    // three at year 7 one is visible and two are hidden; the one at year 10 is visible.
    ASSERT_EQ(arrows.size(), 4U);
    EXPECT_EQ(std::count(arrows.begin(), arrows.end(), std::make_pair(7.0, true)), 1);
    EXPECT_EQ(std::count(arrows.begin(), arrows.end(), std::make_pair(7.0, false)), 2);
    EXPECT_EQ(std::count(arrows.begin(), arrows.end(), std::make_pair(10.0, true)), 1);
}

TEST_F(CashFlowChart, CaptionGivesTheStartYearAndInflation) {
    draw(CashFlowInputs(3));
    bool found = false;
    // elements(false) lists the direct children of the plot's layout without descending into them.
    // qobject_cast gives null for those that are not text elements, which skips them.
    for (QCPLayoutElement* element : plot->plotLayout()->elements(false)) {
        if (auto* text = qobject_cast<QCPTextElement*>(element)) {
            found = found || text->text() == "Start Year: 2026 | Inflation: 2.8%";
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(CashFlowChart, BarsRestOnTheAxisWhenNothingIsNegative) {
    sim.overlay_profit_loss = false;
    draw(CashFlowInputs(5));
    EXPECT_EQ(plot->yAxis->range().lower, 0.0);
    // The tallest bar is 50000, and 5 percent of headroom makes 52500. The lower end gets no
    // margin, so the bars stand on the axis line.
    EXPECT_DOUBLE_EQ(plot->yAxis->range().upper, 52500.0);
}

} // namespace

namespace {

// The pixels a bar covers, from its base to its top.
QRectF bar_rect(QCustomPlot& plot, const QCPBars& bars, double key, double top, double base) {
    // The bar's width is in years, as the keys are, so half of it can be added to a key before the
    // conversion to pixels. normalized() orders the corners when the base lies above the top on
    // the screen, as it does for a negative value.
    const double half = bars.width() / 2.0;
    return QRectF(QPointF(plot.xAxis->coordToPixel(key - half), plot.yAxis->coordToPixel(top)),
                  QPointF(plot.xAxis->coordToPixel(key + half), plot.yAxis->coordToPixel(base)))
        .normalized();
}

// Bars standing nearly to the top in every year leave no free corner below their tops: the
// legend stands where no bar is, never over a bar's lower part.
TEST_F(CashFlowChart, TheLegendNeverCoversTheBars) {
    sim.always_use_expense_mode = false;
    CashFlowInputs in(30);
    draw(in);
    // Layout rectangles are computed during a replot; before it the legend's outerRect would not
    // yet describe its final place.
    plot->replot();
    const QRectF legend = plot->legend->outerRect();
    // A hidden legend would cover nothing and let the check below pass without meaning.
    ASSERT_TRUE(plot->legend->visible());
    for (QCPBars* bars : plottables_of<QCPBars>(*plot)) {
        for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it) {
            // The top is that of the whole stack up to this bar, so the bar's own base is the top
            // less its value.
            const double top = chartArrangement::stacked_bar_top(*bars, it->key, it->value);
            const QRectF bar = bar_rect(*plot, *bars, it->key, top, top - it->value);
            // The bar is shrunk by one pixel on each side, so that a legend that merely touches
            // its edge does not count as covering it.
            EXPECT_FALSE(legend.intersects(bar.adjusted(1, 1, -1, -1)))
                << bars->name().toStdString() << " at " << it->key;
        }
    }
}

} // namespace
