#include "support/applicationStateFixtures.h"
#include "utils/utilities.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

struct MoneyCase {
    const char* name;
    std::string text;
    double expected;
};

TEST(ParseMoneyStrict, ReadsDecimalTextsWithSeparatorsSignsAndExponents) {
    const MoneyCase cases[] = {
        {"thousands separator", "75,000", 75000.0},
        {"minus sign", "-5", -5.0},
        {"typographic minus", "\u22125", -5.0},
        {"plus sign", "+3", 3.0},
        {"blanks and decimals", "  1,234.50\t", 1234.5},
        {"leading point", ".5", 0.5},
        {"trailing point", "5.", 5.0},
        {"exponent", "1e3", 1000.0},
        {"signed exponent", "-1.5E-2", -0.015},
        {"below the smallest double reads as zero", "1e-400", 0.0},
    };
    for (const MoneyCase& c : cases) {
        EXPECT_DOUBLE_EQ(utilities::parse_money_strict(c.text), c.expected) << c.name;
    }
}

struct RejectedCase {
    std::string text;
    std::string field_name;
    std::string message;
};

TEST(ParseMoneyStrict, RejectsEmptyAndNonNumericTextsNamingTheField) {
    const RejectedCase cases[] = {
        {"   ", "value", "value cannot be empty"},
        {"", "value", "value cannot be empty"},
        {" , ", "husband.income", "husband.income cannot be empty"},
        {"12a", "wife.ss", "Invalid wife.ss: '12a'"},
        {" 1,2a ", "value", "Invalid value: '12a'"},
        {"1 000", "value", "Invalid value: '1 000'"},
        {"$100", "value", "Invalid value: '$100'"},
        {"+", "value", "Invalid value: '+'"},
        {"-.", "value", "Invalid value: '-.'"},
        {"e5", "value", "Invalid value: 'e5'"},
        {"1e+", "value", "Invalid value: '1e+'"},
        {"--5", "value", "Invalid value: '--5'"},
        {"0x10", "value", "Invalid value: '0x10'"},
        // A money amount must be finite.
        {"nan", "value", "Invalid value: 'nan'"},
        {"inf", "value", "Invalid value: 'inf'"},
        {"-Infinity", "value", "Invalid value: '-Infinity'"},
        {"1e400", "value", "Invalid value: '1e400'"},
    };
    for (const RejectedCase& c : cases) {
        try {
            (void)utilities::parse_money_strict(c.text, c.field_name);
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << "text '" << c.text << "'";
        }
    }
}

TEST(ParseMoneyStrict, DefaultFieldNameIsValue) {
    try {
        (void)utilities::parse_money_strict("  ");
        FAIL() << "blank text accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "value cannot be empty");
    }
}

TEST(ParseMoneyStrict, NumbersPassUnchangedWhenFinite) {
    EXPECT_EQ(utilities::parse_money_strict(65000.0, "husband.income"), 65000.0);
    EXPECT_EQ(utilities::parse_money_strict(-0.25), -0.25);
    try {
        (void)utilities::parse_money_strict(std::numeric_limits<double>::quiet_NaN(),
                                            "husband.income");
        FAIL() << "NaN accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid husband.income: 'nan'");
    }
    EXPECT_THROW((void)utilities::parse_money_strict(-std::numeric_limits<double>::infinity()),
                 std::invalid_argument);
}

TEST(HomeFolder, FollowsHomeVariable) {
    const ScopedTemporaryHome home("utilities-home");
    EXPECT_EQ(utilities::home_folder(), home.folder());
}

TEST(DescribeJsonValue, WritesScalarsAsJsonAndNamesContainers) {
    EXPECT_EQ(utilities::describe_json_value(nlohmann::json::array()), "an array");
    EXPECT_EQ(utilities::describe_json_value(nlohmann::json::object()), "an object");
    EXPECT_EQ(utilities::describe_json_value(nullptr), "null");
    EXPECT_EQ(utilities::describe_json_value(true), "true");
    EXPECT_EQ(utilities::describe_json_value(2026.5), "2026.5");
    EXPECT_EQ(utilities::describe_json_value("12a"), "\"12a\"");
    EXPECT_EQ(utilities::describe_json_value(std::string(50, 'x')),
              "\"" + std::string(36, 'x') + "...");
}

} // namespace
