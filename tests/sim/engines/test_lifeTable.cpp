#include "sim/engines/lifeTable.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using lifeTable::LifeTable;
using lifeTable::Sex;

// The survival figures worked out from the table's death probabilities when it was taken in.
TEST(LifeTable, SurvivalFromSixtyFiveMatchesTheWorkedFigures) {
    const LifeTable& table = lifeTable::shipped();
    ASSERT_EQ(table.oldest(), 119);
    EXPECT_DOUBLE_EQ(table.q(Sex::male, 65), 0.017897);
    EXPECT_DOUBLE_EQ(table.q(Sex::female, 65), 0.011018);

    struct Case {
        int to_age;
        double male_pct;
        double female_pct;
    };
    for (const Case c : {Case{90, 21.3, 32.3}, Case{95, 6.5, 12.7}}) {
        SCOPED_TRACE(c.to_age);
        const double male = table.survival(Sex::male, 65, c.to_age);
        const double female = table.survival(Sex::female, 65, c.to_age);
        EXPECT_NEAR(100.0 * male, c.male_pct, 0.05);
        EXPECT_NEAR(100.0 * female, c.female_pct, 0.05);
        if (c.to_age == 90) {
            // At least one of a couple, both 65, lives to 90.
            EXPECT_NEAR(100.0 * (1.0 - (1.0 - male) * (1.0 - female)), 46.7, 0.05);
        }
    }
    EXPECT_DOUBLE_EQ(table.survival(Sex::male, 70, 70), 1.0);
    EXPECT_DOUBLE_EQ(table.survival(Sex::female, 100, 121), 0.0);
}

// A fixed seed's draws, 100,000 per sex, follow the table: the share reaching 90 within four
// standard errors (sqrt(p(1 - p)/n), about 0.0013 for men) and the mean age at death within
// 0.15 years of 65 plus the table's life expectancy at 65 (17.48 and 20.12; a death during age x
// is taken at x + 0.5, and the standard error of the mean is about 0.03 years). A draw shifted by
// one year misses both.
TEST(LifeTable, DrawnLifespansFollowTheTable) {
    const LifeTable& table = lifeTable::shipped();
    constexpr std::size_t kDraws = 100000;
    const std::vector<double> uniforms = lifeTable::lifetime_uniforms(2026, kDraws, 2);
    struct Case {
        Sex sex;
        double life_expectancy_at_65;
    };
    for (const Case c : {Case{Sex::male, 17.48}, Case{Sex::female, 20.12}}) {
        const std::size_t person = c.sex == Sex::male ? 0 : 1;
        double reached_90 = 0.0;
        double ages = 0.0;
        for (std::size_t path = 0; path < kDraws; ++path) {
            const int age = table.age_at_death(c.sex, 65, uniforms[path * 2 + person]);
            ASSERT_GE(age, 65);
            ASSERT_LE(age, 119);
            reached_90 += age >= 90 ? 1.0 : 0.0;
            ages += age;
        }
        const double p = table.survival(c.sex, 65, 90);
        const double standard_error = std::sqrt(p * (1.0 - p) / kDraws);
        EXPECT_NEAR(reached_90 / kDraws, p, 4.0 * standard_error);
        EXPECT_NEAR(ages / kDraws + 0.5, 65.0 + c.life_expectancy_at_65, 0.15);
    }
}

TEST(LifeTable, AgeAtDeathAtTheEndsOfTheUniformRange) {
    const LifeTable& table = lifeTable::shipped();
    // Nobody outlives the table; a person older than its last age dies at that age.
    EXPECT_EQ(table.age_at_death(Sex::female, 65, std::nextafter(1.0, 0.0)), 119);
    EXPECT_EQ(table.age_at_death(Sex::male, 130, 0.5), 119);
    // u = 0 dies in the first year with any chance of death.
    EXPECT_EQ(table.age_at_death(Sex::male, 65, 0.0), 65);
    // Just below and just above the chance of dying within the first year.
    EXPECT_EQ(table.age_at_death(Sex::male, 65, 0.017896), 65);
    EXPECT_EQ(table.age_at_death(Sex::male, 65, 0.017898), 66);
}

TEST(LifeTable, UniformsAreTheSeedsOwnAndDoNotDependOnThePathCount) {
    const std::vector<double> few = lifeTable::lifetime_uniforms(7, 10, 2);
    const std::vector<double> many = lifeTable::lifetime_uniforms(7, 1000, 2);
    ASSERT_EQ(few.size(), 20U);
    EXPECT_TRUE(std::equal(few.begin(), few.end(), many.begin()));
    EXPECT_NE(lifeTable::lifetime_uniforms(8, 10, 2), few);
    for (const double u : many) {
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

TEST(LifeTable, MalformedTablesAreRefusedWithTheRowAndTheReason) {
    const std::string header = "age,male_death_prob,female_death_prob\n";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "\n\n", "The life table is empty: t.csv"},
        {"column missing", "age,male_death_prob\n0,1\n",
         "The life table t.csv has no column \"female_death_prob\""},
        {"no ages", header, "The life table has no ages: t.csv"},
        {"age skipped", header + "0,0.1,0.1\n2,1,1\n",
         "Row 3 of t.csv: the age should be 1, one more than the row before"},
        {"not a number", header + "0,abc,0.1\n", "Row 2 of t.csv: \"abc\" is not a probability"},
        {"above one", header + "0,1.5,0.1\n", "Row 2 of t.csv: \"1.5\" is not a probability"},
        {"negative", header + "0,0.5,-0.1\n", "Row 2 of t.csv: \"-0.1\" is not a probability"},
        {"short row", header + "0,0.5\n", "Row 2 of t.csv: it does not have enough columns"},
        {"last age survivable", header + "0,0.5,0.5\n1,1,0.9\n",
         "The life table t.csv ends at age 1, where the probability of dying must be 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)lifeTable::parse_life_table(c.text, "t.csv");
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // Other columns and their order do not matter; CRLF line ends are read.
    const LifeTable table =
        lifeTable::parse_life_table("female_death_prob,x,age,male_death_prob\r\n"
                                    "0.25,a,0,0.5\r\n1,b,1,1\r\n",
                                    "t.csv");
    EXPECT_EQ(table.oldest(), 1);
    EXPECT_DOUBLE_EQ(table.q(Sex::male, 0), 0.5);
    EXPECT_DOUBLE_EQ(table.q(Sex::female, 0), 0.25);
    EXPECT_DOUBLE_EQ(table.survival(Sex::female, 0, 1), 0.75);
}

} // namespace
