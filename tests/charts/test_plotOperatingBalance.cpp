/*
 * Checks the bar chart of the cumulative household balance, drawn from short hand-made series.
 * Each year's bar belongs to one of three coloured groups, chosen by the sign of the balance and
 * by whether the portfolio can cover a deficit. The tests find a group through its legend label
 * and read back the years and heights it holds. Plot and settings stay the same within a test, so
 * a test may change a setting and draw again on the same plot.
 */
#include "chartInspection.h"
#include "charts/plotOperatingBalance.h"
#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"
#include "support/simulationFixtures.h"

#include <gtest/gtest.h>

namespace {

const QString kPositive = "Operating Balance (Positive)";
const QString kCovered = "Operating Balance (Negative, Covered)";
const QString kExceeds = "Deficit Exceeds Portfolio\nSimulated cumulative cashflow deficit";

class OperatingBalanceChart : public ::testing::Test {
protected:
    OperatingBalanceChart()
        : sim(test_options()) {}

    // The zeros stand in for a series that these tests do not look at; it is as long as the
    // balance. No second person is passed.
    void draw(int n, const std::vector<double>& balance, const std::vector<double>& value) {
        draw_operating_balance(plot.get(), n, std::vector<double>(balance.size(), 0.0), balance,
                               value, husband, nullptr, sim);
    }

    // The years drawn in the colour of the legend label.
    std::vector<double> years_coloured(const QString& label) {
        auto* bars = qobject_cast<QCPBars*>(labelled(*plot, label));
        // -1 is no year of any run, so a missing group fails the comparison. It also keeps back()
        // valid for callers that read the last year.
        return bars != nullptr ? keys_of(*bars) : std::vector<double>{-1.0};
    }

    Simulation sim;
    Person husband{60, 65, 80000.0, 30000.0, 67, 0.0, 65, 0.0, 65};
    std::unique_ptr<QCustomPlot> plot = new_plot({1200, 600});
};

struct ColorCase {
    double balance;
    double portfolio;
    QString label;
};

TEST_F(OperatingBalanceChart, BarColourSaysWhetherThePortfolioCoversTheDeficit) {
    // The boundary case is a deficit of 50,000 against a portfolio of exactly 50,000, which still
    // counts as covered. A balance of zero counts as positive.
    const std::vector<ColorCase> cases = {
        {0.0, 0.0, kPositive},
        {-50000.0, 80000.0, kCovered},
        {-50000.0, 50000.0, kCovered},
        {-50000.0, 30000.0, kExceeds},
    };
    for (const ColorCase& c : cases) {
        // Year 0 is only a start value. The case itself is year 1, so its group must end with year
        // 1.
        draw(1, {0.0, c.balance}, {100.0, c.portfolio});
        EXPECT_EQ(years_coloured(c.label).back(), 1.0) << c.balance << " " << c.portfolio;
    }
    // The last case drew only a zero and a red bar, yet all three groups can be looked up, because
    // each stays in the legend even when it has no bars.
    const auto* covered = qobject_cast<QCPBars*>(labelled(*plot, kCovered));
    EXPECT_EQ(covered->brush().color(), css("orange"));
    EXPECT_EQ(qobject_cast<QCPBars*>(labelled(*plot, kPositive))->brush().color(), css("skyblue"));
    EXPECT_EQ(qobject_cast<QCPBars*>(labelled(*plot, kExceeds))->brush().color(), css("red"));
}

TEST_F(OperatingBalanceChart, BarsHangBelowZeroAndTheStartIsAZeroHeightPositiveBar) {
    draw(2, {0.0, 500.0, -700.0}, {1000.0, 1000.0, 1000.0});
    const auto* positive = qobject_cast<QCPBars*>(labelled(*plot, kPositive));
    EXPECT_EQ(keys_of(*positive), (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(values_of(*positive), (std::vector<double>{0.0, 500.0}));
    EXPECT_EQ(values_of(*qobject_cast<QCPBars*>(labelled(*plot, kCovered))),
              std::vector<double>{-700.0});
    // The black line at zero.
    bool zero_line = false;
    // The line has no end points. It is level at zero when both of its defining points have the
    // value 0.
    for (QCPItemStraightLine* line : items_of<QCPItemStraightLine>(*plot)) {
        zero_line = zero_line || (line->point1->value() == 0.0 && line->point2->value() == 0.0 &&
                                  line->pen().color() == QColor(Qt::black));
    }
    EXPECT_TRUE(zero_line);
}

TEST_F(OperatingBalanceChart, LegendAlwaysShowsTheThreeColoursThenTheRetirementYear) {
    draw(2, {0.0, 1.0, 2.0}, {1.0, 1.0, 1.0});
    EXPECT_EQ(legend_texts(*plot), (QStringList{kPositive, kCovered, kExceeds}));
    sim.overlay_retirement_age = true;
    draw(2, {0.0, 1.0, 2.0}, {1.0, 1.0, 1.0});
    EXPECT_EQ(legend_texts(*plot), (QStringList{kPositive, kCovered, kExceeds, "Retirement Year"}));
    EXPECT_EQ(vertical_lines(*plot), std::vector<double>{2.0}); // 5 years away, clamped to N = 2
}

TEST_F(OperatingBalanceChart, SeriesOfDifferentLengthsAreCutToTheShorter) {
    // The balance has 12 entries and the portfolio 10, so only years 0 to 9 have both values,
    // although the run is said to last 11 years.
    draw(11, std::vector<double>(12, 100.0), std::vector<double>(10, 100.0));
    EXPECT_EQ(years_coloured(kPositive), whole_range(0, 9, 1));
}

TEST_F(OperatingBalanceChart, YearTicksIncludeTheLastYear) {
    // 31 values are years 0 to 30, and with a step of 5 the last tick falls on year 30.
    draw(30, std::vector<double>(31, 1.0), std::vector<double>(31, 1.0));
    EXPECT_EQ(ticks_of(*plot, plot->xAxis), whole_range(0, 30, 5));
}

TEST_F(OperatingBalanceChart, TitleAndExplanation) {
    sim.plot_mode = "real";
    draw(2, {0.0, 1.0, 2.0}, {1.0, 1.0, 1.0});
    EXPECT_EQ(chartCanvas::chart_title(*plot), QString("Cumulative Household Cashflow (Real)"));
    QCPItemText* note = text_item(*plot, "Running total of household income - expenses - "
                                         "taxes.\nExcludes investment returns.");
    // The note is looked up by its full text, so a change of wording also ends the test here,
    // before the pointer is used.
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(fraction_of(note->position), QPointF(0.5, 0.98));
    EXPECT_EQ(note->positionAlignment(), Qt::AlignTop | Qt::AlignHCenter);
    EXPECT_EQ(note->brush().color(), css("white", 0.7));
    EXPECT_EQ(note->pen().style(), Qt::NoPen);
    EXPECT_EQ(plot->yAxis->label(), QString("Amount ($)"));
}

} // namespace
