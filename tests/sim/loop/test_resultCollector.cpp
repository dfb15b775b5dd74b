/*
 * Checks how yearly figures, per-path totals and path facts end up in the arrays of a CoreResults.
 * Each test builds a collector from a path count and a year count, feeds it through the record
 * calls, deflates a path where that is the subject, and reads what take() hands over. Column 0
 * stands for the start and column y for year y. The detailed yearly series belong to path 0, while
 * total assets and path facts exist per path.
 */
#include "sim/loop/resultCollector.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The figures agree with each other: 60,000 of income less 7,000 of tax is the net 53,000, which
// the two persons share as 30,000 and 23,000.
YearFigures figures_of_a_working_year() {
    YearFigures f{};
    f.income.total = 60000.0; // after the employee's 5,000 deposit
    f.income.by_class.work = 65000.0;
    f.income.by_class.qualified_dividends = 300.0;
    f.investment.bond_interest = 120.0;
    f.tax.total_tax = 7000.0;
    f.tax.federal_marginal_rate = 0.12;
    f.ira_401k = 8000.0;
    f.expense = 40000.0;
    f.emergency_pre_tax_used = 1000.0;
    f.fund_expenses = 250.0;
    f.net_income = 53000.0;
    f.net_income_husband = 30000.0;
    f.net_income_wife = 23000.0;
    return f;
}

// Three paths and two years: the matrix has 2 + 1 = 3 columns, net_profit has one entry per
// column, and the -1 lists have one entry per path, meaning no window and no downturn was
// recorded.
TEST(ResultCollector, StartsWithZerosAndNoYearsForEveryPath) {
    ResultCollector collector(3, 2);
    const CoreResults results = collector.take();
    EXPECT_EQ(results.paths(), 3u);
    EXPECT_EQ(results.total_assets.cols(), 3u);
    EXPECT_EQ(results.net_profit, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(results.historical_window_start_year, (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(results.sequence_risk_end_year, (std::vector<int>{-1, -1, -1}));
}

TEST(ResultCollector, AYearsFiguresBecomeItsSeries) {
    ResultCollector collector(1, 1);
    const AssetTotals end{110000.0, 90000.0, 20000.0, 0.0, 5000.0, 15000.0, 0.0};
    collector.record_year_end(1, 2027, end, 110000.0, figures_of_a_working_year());
    const CoreResults r = collector.take();
    // Gross income: 60,000 of income, 8,000 into the 401(k) and 1,000 drawn in an emergency.
    EXPECT_EQ(r.gross_income[1], 69000.0);
    EXPECT_EQ(r.net_profit[1], 53000.0 - 40000.0);
    EXPECT_EQ(r.year[1], 2027.0);
    EXPECT_EQ(r.pre_tax_assets[1], 90000.0);
    EXPECT_EQ(r.tax_bracket[1], 0.12);
    EXPECT_EQ(r.breakdown_by_class[0][1], 65000.0);
    EXPECT_EQ(r.qualified_dividends[1], 300.0);
    EXPECT_EQ(r.bond_interest[1], 120.0);
    EXPECT_EQ(r.net_income_wife[1], 23000.0);
    EXPECT_EQ(r.audit.liquid_end[1], 110000.0);
}

// Money series are divided by the discount factors; a rate is not, and a path other than path 0
// changes only its own total assets.
TEST(ResultCollector, DeflatingAPathDividesItsMoneyOnly) {
    ResultCollector collector(2, 1);
    for (std::size_t s = 0; s < 2; ++s) {
        collector.record_total_assets(s, 0, 1000.0);
        collector.record_total_assets(s, 1, 2500.0);
    }
    collector.record_year_end(1, 2027, AssetTotals{2500.0, 0.0, 2500.0, 0.0, 2500.0, 0.0, 0.0},
                              2500.0, figures_of_a_working_year());
    const std::vector<double> discount{1.0, 1.25};
    // Path 1 has no yearly series of its own, so its total falls to 2,500 / 1.25 = 2,000 while the
    // cash series, which is path 0's, stays at 2,500.
    collector.deflate_path(1, discount);
    CoreResults partial = collector.take();
    EXPECT_EQ(partial.total_assets(1, 1), 2000.0);
    EXPECT_EQ(partial.total_assets(0, 1), 2500.0);
    EXPECT_EQ(partial.cash[1], 2500.0);

    ResultCollector first(1, 1);
    first.record_total_assets(0, 1, 2500.0);
    first.record_year_end(1, 2027, AssetTotals{2500.0, 0.0, 2500.0, 0.0, 2500.0, 0.0, 0.0}, 2500.0,
                          figures_of_a_working_year());
    // Deflating path 0 reaches the yearly series too: taxes 7,000 / 1.25 = 5,600 and work income
    // 65,000 / 1.25 = 52,000.
    first.deflate_path(0, discount);
    const CoreResults r = first.take();
    EXPECT_EQ(r.total_assets(0, 1), 2000.0);
    EXPECT_EQ(r.cash[1], 2000.0);
    EXPECT_EQ(r.taxes[1], 5600.0);
    EXPECT_EQ(r.breakdown_by_class[0][1], 52000.0);
    EXPECT_EQ(r.tax_bracket[1], 0.12);
    EXPECT_EQ(r.year[1], 2027.0);
}

// Path 0 is given no facts and must keep its defaults. The window of path 1 covers the 30 years of
// the collector: 1929 + 30 - 1 = 1958.
TEST(ResultCollector, PathFactsAreKeptPerPath) {
    ResultCollector collector(2, 30);
    collector.record_path_facts(1, PathFacts{.sequence_risk_active = true,
                                             .sequence_risk_start_year = 2031,
                                             .sequence_risk_end_year = 2033,
                                             .historical_window_start_year = 1929,
                                             .historical_window_end_year = 1958});
    const CoreResults r = collector.take();
    EXPECT_EQ(r.sequence_risk_active, (std::vector<bool>{false, true}));
    EXPECT_EQ(r.sequence_risk_start_year, (std::vector<int>{-1, 2031}));
    EXPECT_EQ(r.historical_window_end_year, (std::vector<int>{-1, 1958}));
}

} // namespace
