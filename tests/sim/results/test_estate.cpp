#include "sim/results/estate.h"
#include "sim/runs/simulation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// The heirs' rate: a rate set in the plan wins; otherwise the last simulated year's bracket,
// none when the run has none.
TEST(Estate, TheHeirsRateIsTheSettingOrTheLastYearsBracket) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double setting_pct;
        std::vector<double> brackets;
        double rate;
    };
    const std::vector<Case> cases = {
        {"the last year's bracket", -1.0, {nan, 0.12, 0.22}, 0.22},
        {"a rate of the plan", 30.0, {nan, 0.12, 0.22}, 0.30},
        {"a rate of 0 is a rate", 0.0, {nan, 0.12, 0.22}, 0.0},
        {"no bracket in the last year", -1.0, {0.12, nan}, 0.0},
        {"no years", -1.0, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(estate::heirs_rate(c.setting_pct, c.brackets), c.rate);
    }
}

// 200,000 after tax, 50,000 Roth, 300,000 of real estate and 400,000 pre-tax at a 24 % heirs'
// rate: 200,000 + 50,000 + 300,000 + 400,000 x 0.76 = 854,000. Only the end of the run counts;
// the taxes add up over every year.
TEST(Estate, TheEstateTaxesOnlyThePreTaxHoldingsAtTheEnd) {
    SummaryResults results;
    results.post_tax_assets = {1.0e6, 200000.0};
    results.roth_assets = {0.0, 50000.0};
    results.real_estate = {1.0e6, 300000.0};
    results.pre_tax_assets = {1.0e6, 400000.0};
    results.tax_bracket = {std::numeric_limits<double>::quiet_NaN(), 0.24};
    results.taxes = {0.0, 12000.0};
    const estate::Estate end = estate::final_estate(results, -1.0);
    EXPECT_DOUBLE_EQ(end.heirs_rate, 0.24);
    EXPECT_DOUBLE_EQ(end.value, 854000.0);
    EXPECT_DOUBLE_EQ(estate::final_estate(results, 0.0).value, 950000.0);
    EXPECT_DOUBLE_EQ(estate::lifetime_taxes({0.0, 12000.0, 3500.5}), 15500.5);
}

} // namespace
