/*
 * Checks percentiles taken over the paths (rows) of each matrix column, first against small cases
 * worked by hand and then against a full sort. The reference puts level L of n values at rank h =
 * (n - 1) x L / 100, counted from zero, and a fractional rank interpolates between its two
 * neighbours. Random and deliberately awkward columns bring in ties, NaN, many path counts and
 * carry-over from one column to the next. Comparisons with the full sort are exact, so the
 * reference formula has to round just as the tested code does. The last tests cover the optional
 * median, the error cases and float columns supplied through a callback.
 */
#include "sim/engines/statsCollector.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace {

using statsCollector::compute_portfolio_statistics;
using statsCollector::PercentileRecord;

// Each value becomes one path in a matrix with a single column, in the order given, so the cases
// can pass unsorted input.
YearlyMatrix column_of(std::initializer_list<double> values) {
    YearlyMatrix m(values.size(), 1);
    std::size_t r = 0;
    for (double v : values) {
        m(r++, 0) = v;
    }
    return m;
}

// With one path the rank is (1 - 1) x L / 100 = 0 for every level, so there is no second value to
// interpolate with and each series repeats the row.
TEST(StatsCollector, OnePathGivesThatPathForEveryPercentile) {
    YearlyMatrix one(1, 3);
    one(0, 0) = 5.0;
    one(0, 1) = -2.0;
    one(0, 2) = 7.5;
    const PercentileRecord record = compute_portfolio_statistics(one);
    for (const auto& series : record.series) {
        EXPECT_EQ(series, (std::vector<double>{5.0, -2.0, 7.5}));
    }
}

TEST(StatsCollector, InterpolatesLinearlyBetweenOrderStatistics) {
    struct Case {
        const char* name;
        YearlyMatrix column;
        const char* key;
        double expected;
    };
    // For five paths pct10 has rank 4 x 0.1 = 0.4, giving 1 + 0.4 x (2 - 1) = 1.4, and pct99 has
    // rank 3.96, giving 4.96. Four paths put the median at rank 1.5, halfway between 2 and 3. The
    // inputs are out of order, so code that skipped the ordering would fail.
    const Case cases[] = {
        {"two paths pct1", column_of({100.0, 0.0}), "pct1", 1.0},
        {"two paths pct10", column_of({0.0, 100.0}), "pct10", 10.0},
        {"two paths median", column_of({100.0, 0.0}), "median", 50.0},
        {"two paths pct99", column_of({0.0, 100.0}), "pct99", 99.0},
        {"five paths pct10", column_of({5, 3, 1, 4, 2}), "pct10", 1.4},
        {"five paths median", column_of({5, 3, 1, 4, 2}), "median", 3.0},
        {"five paths pct99", column_of({5, 3, 1, 4, 2}), "pct99", 4.96},
        {"even count median", column_of({4, 1, 3, 2}), "median", 2.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(compute_portfolio_statistics(c.column).at(c.key)[0], c.expected) << c.name;
    }
}

TEST(StatsCollector, ColumnsAreIndependentAndMatchAFullSort) {
    std::mt19937_64 engine(7);
    std::normal_distribution<double> draw(100.0, 30.0);
    // The rank here is ten times the level, so the median is exactly the sorted value at index
    // 500, with no interpolation.
    const std::size_t paths = 1001;
    YearlyMatrix m(paths, 4);
    for (std::size_t p = 0; p < paths; ++p) {
        for (std::size_t c = 0; c < 4; ++c) {
            m(p, c) = c == 3 ? std::round(draw(engine) / 25.0) : draw(engine); // ties in col 3
        }
    }
    const PercentileRecord record = compute_portfolio_statistics(m);
    for (std::size_t c = 0; c < 4; ++c) {
        std::vector<double> sorted(paths);
        for (std::size_t p = 0; p < paths; ++p) {
            sorted[p] = m(p, c);
        }
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
            // The 1000.0 is paths - 1 written out, so it has to change together with the path
            // count.
            const double h = 1000.0 * PercentileRecord::levels[k] / 100.0;
            const auto i = static_cast<std::size_t>(h);
            const double g = h - static_cast<double>(i);
            const double expected =
                g == 0.0 ? sorted[i] : sorted[i] + g * (sorted[i + 1] - sorted[i]);
            EXPECT_EQ(record.series[k][c], expected)
                << "column " << c << " " << PercentileRecord::keys[k];
        }
    }
}

// Percentile k of one column by a full sort, the definition the selection must match.
double sorted_percentile(std::vector<double> values, std::size_t k) {
    // The vector is passed by value, so sorting leaves the caller's column in path order. It must
    // hold at least one value and no NaN, since NaN breaks the ordering std::sort relies on.
    std::sort(values.begin(), values.end());
    // With 5003 values and level 10 the rank is 5002 x 0.1 = 500.2: index 500 plus 0.2 of the step
    // to index 501.
    const double h = static_cast<double>(values.size() - 1) * PercentileRecord::levels[k] / 100.0;
    const auto i = static_cast<std::size_t>(h);
    const double g = h - static_cast<double>(i);
    // A whole rank returns its value directly. Besides skipping the arithmetic, this keeps a
    // single-value column from reading index 1, which does not exist.
    return g == 0.0 ? values[i] : values[i] + g * (values[i + 1] - values[i]);
}

TEST(StatsCollector, SelectionMatchesAFullSortOnAwkwardColumns) {
    struct Shape {
        const char* name;
        // A plain function pointer is enough because the shapes below are lambdas without
        // captures.
        double (*value)(std::size_t p, std::size_t paths);
    };
    // These orders and ties are hard on a selection that splits ranges around a pivot. In the
    // mostly zero column 4502 of 5003 values are zero, so the median is 0 while pct99, at rank
    // 4951.98, falls among the large values and gives about 1,004,499.8.
    const Shape shapes[] = {
        {"all equal", [](std::size_t, std::size_t) { return 7.0; }},
        {"ascending", [](std::size_t p, std::size_t) { return static_cast<double>(p); }},
        {"descending", [](std::size_t p, std::size_t n) { return static_cast<double>(n - p); }},
        {"three values", [](std::size_t p, std::size_t) { return static_cast<double>(p % 3); }},
        {"mostly zero (failed paths)",
         [](std::size_t p, std::size_t) { return p % 10 == 0 ? 1.0e6 + p : 0.0; }},
        {"organ pipe",
         [](std::size_t p, std::size_t n) { return static_cast<double>(p < n / 2 ? p : n - p); }},
    };
    const std::size_t paths = 5003;
    for (const Shape& shape : shapes) {
        YearlyMatrix m(paths, 1);
        std::vector<double> column(paths);
        for (std::size_t p = 0; p < paths; ++p) {
            // The matrix and the plain column receive the same value, so the reference sort works
            // on exactly what the tested code sees.
            m(p, 0) = column[p] = shape.value(p, paths);
        }
        const PercentileRecord record = compute_portfolio_statistics(m);
        for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
            EXPECT_EQ(record.series[k][0], sorted_percentile(column, k))
                << shape.name << " " << PercentileRecord::keys[k];
        }
    }
}

// Short columns are sorted and long ones selected; neighbouring wanted positions meet at the ends
// of the ranges the selection splits off. Every path count up to a few hundred, with ties, must
// give what a full sort gives.
TEST(StatsCollector, EveryPathCountMatchesAFullSort) {
    // The engine runs on across all path counts, so the data for one count depends on the draws
    // made for the smaller ones before it.
    std::mt19937_64 engine(11);
    std::uniform_int_distribution<int> draw(0, 40);
    for (std::size_t paths = 1; paths <= 400; ++paths) {
        YearlyMatrix m(paths, 1);
        std::vector<double> column(paths);
        for (std::size_t p = 0; p < paths; ++p) {
            // 41 whole thousands, with or without the extra 0.5, allow at most 82 different
            // values, so ties are certain once there are more paths than that.
            m(p, 0) = column[p] = 1000.0 * draw(engine) + (p % 3 == 0 ? 0.5 : 0.0);
        }
        const PercentileRecord record = compute_portfolio_statistics(m);
        for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
            // ASSERT ends the test at the first mismatch, which names the smallest failing path
            // count instead of reporting hundreds of them.
            ASSERT_EQ(record.series[k][0], sorted_percentile(column, k))
                << paths << " paths, " << PercentileRecord::keys[k];
        }
    }
}

// Each column starts its selection from the values the column before had at the same positions.
// Whatever the column before held (close values, far values, values not in this column, a
// different count of NaN), every column must give what a full sort of it gives.
TEST(StatsCollector, ColumnsAfterVeryDifferentColumnsMatchAFullSort) {
    // Being constexpr, it can be read inside the lambdas without a capture, and they must stay
    // captureless to convert to Column.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    using Column = double (*)(std::size_t p, std::mt19937_64 & engine);
    // The order matters, because each entry is set against the one before it. With 1001 paths the
    // two NaN columns hold 858 and 667 numbers, so the median at rank 500 is still a number in
    // both, while pct99 at rank 990 is NaN.
    const std::vector<std::pair<const char*, Column>> sequence = {
        {"spread", [](std::size_t, std::mt19937_64& e) { return 1.0e5 * (1.0 + (e() % 1000)); }},
        {"the same, moved a little",
         [](std::size_t, std::mt19937_64& e) { return 1.0e5 * (1.0 + (e() % 1000)) + 7.0; }},
        {"far below", [](std::size_t, std::mt19937_64& e) { return -1.0 * (e() % 50); }},
        {"all zero", [](std::size_t, std::mt19937_64&) { return 0.0; }},
        {"far above", [](std::size_t p, std::mt19937_64&) { return 1.0e12 + p; }},
        {"some NaN",
         [](std::size_t p, std::mt19937_64& e) { return p % 7 == 0 ? nan : 1.0 * (e() % 90); }},
        {"more NaN",
         [](std::size_t p, std::mt19937_64& e) { return p % 3 == 0 ? nan : 1.0 * (e() % 90); }},
        {"mostly zero",
         [](std::size_t p, std::mt19937_64& e) { return p % 9 == 0 ? 1.0 * e() : 0.0; }},
        {"between the values before",
         [](std::size_t, std::mt19937_64& e) { return 0.5 + 1.0 * (e() % 90); }},
    };
    // 1001 paths put the median on whole rank 500; 3000 put it at rank 1499.5, so both the direct
    // and the interpolated result are covered.
    for (const std::size_t paths : {1001UL, 3000UL}) {
        std::mt19937_64 engine(paths);
        YearlyMatrix m(paths, sequence.size());
        for (std::size_t p = 0; p < paths; ++p) {
            for (std::size_t c = 0; c < sequence.size(); ++c) {
                m(p, c) = sequence[c].second(p, engine);
            }
        }
        const PercentileRecord record = compute_portfolio_statistics(m);
        for (std::size_t c = 0; c < sequence.size(); ++c) {
            std::vector<double> numbers;
            for (std::size_t p = 0; p < paths; ++p) {
                // NaN is left out before sorting, as it has no place in the order std::sort needs;
                // the lookup below puts it back behind the numbers.
                if (!std::isnan(m(p, c))) {
                    numbers.push_back(m(p, c));
                }
            }
            std::sort(numbers.begin(), numbers.end());
            for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
                // The rank counts all paths, not just the numbers, so NaN entries take up
                // positions at the top end.
                const double h =
                    static_cast<double>(paths - 1) * PercentileRecord::levels[k] / 100.0;
                const auto i = static_cast<std::size_t>(h);
                const double g = h - static_cast<double>(i);
                const auto at = [&](std::size_t q) {
                    return q < numbers.size() ? numbers[q] : nan;
                };
                // The whole-rank case must not touch the next value: if that were NaN, even 0 x
                // NaN would turn a valid last number into NaN.
                const double expected = g == 0.0 ? at(i) : at(i) + g * (at(i + 1) - at(i));
                const double got = record.series[k][c];
                // NaN never compares equal to itself, so two NaN results need their own test to
                // count as a match.
                EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)))
                    << paths << " paths, " << sequence[c].first << ", " << PercentileRecord::keys[k]
                    << ": " << got << " != " << expected;
            }
        }
    }
}

// The order is 1, 2, 3, NaN, NaN. The median at rank 2 is still 3, pct1 at rank 0.04 lies between
// 1 and 2, and pct99 at rank 3.96 falls between the NaN entries and is NaN.
TEST(StatsCollector, NanValuesSortLastInsteadOfBreakingTheOrder) {
    const YearlyMatrix m = column_of({3.0, std::nan(""), 1.0, 2.0, std::nan("")});
    const PercentileRecord record = compute_portfolio_statistics(m);
    EXPECT_EQ(record.at("pct1")[0], 1.0 + 0.04 * 1.0);
    EXPECT_EQ(record.at("median")[0], 3.0);
    EXPECT_TRUE(std::isnan(record.at("pct99")[0]));
}

TEST(StatsCollector, OptionalStatsIsTheMedianUnlessDisabledOrAbsent) {
    const YearlyMatrix m = column_of({1.0, 9.0, 5.0});
    // The median of 1, 9 and 5 is 5, one entry per column. An empty optional would not equal the
    // vector, so this also checks that a result is present.
    EXPECT_EQ(statsCollector::optional_stats(&m), (std::vector<double>{5.0}));
    EXPECT_FALSE(statsCollector::optional_stats(&m, {}, 0.0, false).has_value());
    EXPECT_FALSE(statsCollector::optional_stats(nullptr).has_value());
}

TEST(StatsCollector, UnknownKeyAndEmptyMatrixFail) {
    const PercentileRecord record = compute_portfolio_statistics(column_of({1.0}));
    // The middle percentile is stored under "median", so "pct50" is an unknown key and must throw
    // rather than return something else.
    EXPECT_THROW(static_cast<void>(record.at("pct50")), std::out_of_range);
    // Three columns but no paths: no value exists to take a percentile of, so the call must throw.
    EXPECT_THROW(compute_portfolio_statistics(YearlyMatrix(0, 3)), std::invalid_argument);
}

} // namespace

namespace {

// Values kept as floats, column after column, give what the same values give in a path-by-year
// matrix: short columns (sorted), long ones (selected), repeated values and NaN entries.
TEST(StatsCollector, FloatColumnsGiveTheMatrixPercentiles) {
    struct Case {
        const char* name;
        std::size_t paths;
        std::size_t columns;
        // The largest value used is 99,999, well below 2^24, up to which a float holds each whole
        // number; that is why exact comparison works below.
        int distinct; // whole values 0 ... distinct - 1, exact as floats
        bool with_nan;
    };
    const std::vector<Case> cases = {
        {"five paths", 5, 3, 1000, false},
        {"many paths", 5000, 4, 100000, false},
        {"many repeated values", 5000, 3, 7, false},
        {"a NaN in every column", 1000, 3, 1000, true},
    };
    std::mt19937_64 rng(17);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int> value(0, c.distinct - 1);
        YearlyMatrix matrix(c.paths, c.columns);
        std::vector<float> columns(c.paths * c.columns);
        for (std::size_t p = 0; p < c.paths; ++p) {
            for (std::size_t y = 0; y < c.columns; ++y) {
                // Path 3 is NaN in all columns of the NaN case. With 1000 paths that fills only
                // the last rank, so pct99 at rank 989.01 still gives a number.
                const double v = c.with_nan && p == 3 ? std::numeric_limits<double>::quiet_NaN()
                                                      : static_cast<double>(value(rng));
                matrix(p, y) = v;
                // The floats lie column after column: with 5 paths, column 2 starts at index 10
                // and path 3 of it is at 13.
                columns[y * c.paths + p] = static_cast<float>(v);
            }
        }
        const PercentileRecord expected = compute_portfolio_statistics(matrix);
        // The columns are handed over through a callback that fills the given span with column y.
        // It writes c.paths values, so the span must have room for that many.
        const PercentileRecord actual = statsCollector::percentiles_of_float_columns(
            c.paths, c.columns, [&](std::size_t y, std::span<float> out) {
                std::copy_n(columns.begin() + static_cast<std::ptrdiff_t>(y * c.paths), c.paths,
                            out.begin());
            });
        for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
            for (std::size_t y = 0; y < c.columns; ++y) {
                const double e = expected.series[k][y];
                const double a = actual.series[k][y];
                EXPECT_TRUE(e == a || (std::isnan(e) && std::isnan(a)))
                    << c.name << ", " << PercentileRecord::keys[k] << ", column " << y << ": " << a
                    << " instead of " << e;
            }
        }
    }
}

} // namespace
