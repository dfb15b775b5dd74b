/*
 * Tests the reading of user-entered numbers, from money amounts to integer and decimal fields with
 * configurable rules, along with the home folder lookup and short descriptions of JSON values.
 * Most tests walk a table whose rows hold an input and either the expected value or the expected
 * rejection. Rejections are std::invalid_argument, and where the wording matters the exception is
 * caught and its text compared in full. Only scan_decimal reports a refusal by an empty optional
 * instead of throwing.
 */
#include "support/applicationStateFixtures.h"
#include "utils/utilities.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace utilities;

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

// The expected message is stored whole, so a change to its wording, or to the text it quotes,
// fails the test.
struct RejectedCase {
    std::string text;
    std::string field_name;
    std::string message;
};

// Messages quote the text after outer blanks and commas are removed: " 1,2a " is reported as
// '12a', and " , " leaves nothing and counts as empty. A blank inside the text stays, so "1 000"
// is refused. Overflow is refused as well, although a value too small for a double, such as
// 1e-400, reads as zero.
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
            // This failure isn't fatal, so the remaining rows still run when one text is wrongly
            // accepted.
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

// The overload for numbers applies the same finiteness rule as the one for text, and a refused NaN
// is worded as if the text 'nan' had been entered.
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
    // The expected path comes from this object, so it must stay in scope until the comparison is
    // done.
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
    // Long text is cut to 40 characters in all: the opening quote, 36 letters and three dots. The
    // closing quote is lost in the cut.
    EXPECT_EQ(utilities::describe_json_value(std::string(50, 'x')),
              "\"" + std::string(36, 'x') + "...");
}

// The magnitude depends on digits and exponent together: 0.01e2 is 1 and counts as at least one,
// while 0.01e1 is 0.1 and doesn't. The exponent 999999999999 exceeds a 32-bit integer and must
// still be handled. Signs and blanks aren't part of the notation here, so "-1" and " 1" are
// refused.
TEST(ScanDecimal, AcceptsDecimalNotationOnlyAndTellsMagnitudesFromOne) {
    struct Case {
        const char* text;
        bool allow_exponent;
        std::optional<bool> at_least_one; // nullopt: not decimal notation
    };
    const std::vector<Case> cases = {
        {"12", true, true},          {"0.5", true, false},           {"1.", true, true},
        {".0001", true, false},      {"000.1", true, false},         {"0", true, false},
        {"1e-1", true, false},       {"0.01e2", true, true},         {"0.01e1", true, false},
        {"5E+3", true, true},        {"1e999999999999", true, true}, {"1e3", false, std::nullopt},
        {"", true, std::nullopt},    {".", true, std::nullopt},      {"e5", true, std::nullopt},
        {"1e", true, std::nullopt},  {"1e+", true, std::nullopt},    {"1.2.3", true, std::nullopt},
        {"-1", true, std::nullopt},  {" 1", true, std::nullopt},     {"inf", true, std::nullopt},
        {"nan", true, std::nullopt}, {"0x10", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DecimalShape> shape = scan_decimal(c.text, c.allow_exponent);
        // Stopping on a mismatch guarantees that, inside the branch below, both optionals hold a
        // value before they are dereferenced.
        ASSERT_EQ(shape.has_value(), c.at_least_one.has_value());
        if (shape) {
            EXPECT_EQ(shape->magnitude_at_least_one, *c.at_least_one);
        }
    }
}

// Two different outcomes have no value: a blank optional field returns an empty result, whereas a
// refused text throws. The separate flag tells them apart, so `expected` is ignored in rejected
// rows.
struct ParseCase {
    const char* name;
    const char* text;
    NumberRules rules;
    std::optional<double> expected; // nullopt: an absent value
    bool rejected;
};

// Only whole-number notation passes, so "4.0" and "1e3" are refused even though their values are
// whole. The text 99999999999 is refused because it exceeds the largest 32-bit int, 2147483647.
// The same "1,900" passes or fails depending on the comma rule alone.
TEST(ParseRules, IntegerFields) {
    const NumberRules plain{};
    const NumberRules commas{.strip_commas = true};
    const NumberRules optional{.allow_empty = true};
    const std::vector<ParseCase> cases = {
        {"surrounding blanks", "  42 ", plain, 42, false},
        {"plus sign", "+7", plain, 7, false},
        {"minus sign", "-3", plain, -3, false},
        {"decimal point", "4.0", plain, {}, true},
        {"lone plus", "+", plain, {}, true},
        {"lone minus", "-", plain, {}, true},
        {"empty", "", plain, {}, true},
        {"blank when optional", "   ", optional, std::nullopt, false},
        {"thousands separator kept", "1,900", plain, {}, true},
        {"thousands separator removed", "1,900", commas, 1900, false},
        {"beyond an int", "99999999999", plain, {}, true},
        {"exponent", "1e3", plain, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rejected) {
            EXPECT_THROW(parse_integer_text(c.text, c.rules), std::invalid_argument);
            continue;
        }
        const std::optional<int> value = parse_integer_text(c.text, c.rules);
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            // The table keeps expected values as doubles to serve both parsing tests; a double
            // holds every 32-bit int exactly, so the cast loses nothing.
            EXPECT_EQ(*value, static_cast<int>(*c.expected));
        }
    }
}

// Unlike the integer rules, the default rules here accept an exponent, and turning it off makes
// the same "1e3" a rejection. A digit is needed on at least one side of the point: ".5" and "5."
// pass, "." doesn't.
TEST(ParseRules, DecimalFields) {
    const NumberRules plain{};
    const NumberRules commas{.strip_commas = true};
    const NumberRules no_exponent{.allow_exponent = false};
    const std::vector<ParseCase> cases = {
        {"plain", "2.8", plain, 2.8, false},
        {"leading point", ".5", plain, 0.5, false},
        {"trailing point", "5.", plain, 5.0, false},
        {"negative", "-0.25", plain, -0.25, false},
        {"exponent", "1e3", plain, 1000.0, false},
        {"exponent rejected", "1e3", no_exponent, {}, true},
        {"lone point", ".", plain, {}, true},
        {"signed point", "+.", plain, {}, true},
        {"negative point", "-.", plain, {}, true},
        {"letters", "12a", plain, {}, true},
        {"not a number", "nan", plain, {}, true},
        {"infinity", "inf", plain, {}, true},
        {"overflow", "1e400", plain, {}, true},
        {"thousands", "5,000.25", commas, 5000.25, false},
        {"empty", " ", plain, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rejected) {
            EXPECT_THROW(parse_decimal_text(c.text, c.rules), std::invalid_argument);
            continue;
        }
        // Comparing against the optional checks presence and value at once, and the match is
        // exact.
        EXPECT_EQ(parse_decimal_text(c.text, c.rules), c.expected);
    }
}

// Each message differs, so a row also shows which check speaks first. A lone "e" under the money
// rule gives the exponent message, so exponents are looked for before the text is judged as a
// number. " ,, " gives the blank message because commas are removed before the check for
// emptiness.
TEST(DecimalField, EachRejectionCarriesTheRulesMessage) {
    const DecimalFieldRule money{.strip_commas = true,
                                 .allow_exponent = false,
                                 .allow_negative = false,
                                 .blank_message = "blank",
                                 .invalid_message = "invalid",
                                 .exponent_message = "exponent",
                                 .negative_message = "negative"};
    // The copy keeps the four messages and reverses the three switches, so rows using either rule
    // can expect the same wording.
    DecimalFieldRule signed_plain = money;
    signed_plain.strip_commas = false;
    signed_plain.allow_exponent = true;
    signed_plain.allow_negative = true;
    struct Case {
        const char* name;
        const char* text;
        // Rows refer to the two rules above instead of copying them, so both must outlive the
        // table.
        const DecimalFieldRule& rule;
        std::optional<double> value; // nullopt: rejected with `message`
        const char* message;
    };
    const std::vector<Case> cases = {
        {"separators removed", " 1,250.5 ", money, 1250.5, ""},
        {"negative zero is zero", "-0", money, 0.0, ""},
        {"only separators", " ,, ", money, std::nullopt, "blank"},
        {"lone sign", "+", money, std::nullopt, "invalid"},
        {"lone signed point", "-.", money, std::nullopt, "invalid"},
        {"lone e where exponents are refused", "e", money, std::nullopt, "exponent"},
        {"exponent refused", "1E3", money, std::nullopt, "exponent"},
        {"two points", "1.2.3", money, std::nullopt, "invalid"},
        {"negative refused", "-0.5", money, std::nullopt, "negative"},
        {"negative allowed", "-2.5", signed_plain, -2.5, ""},
        {"exponent allowed", "2.5e3", signed_plain, 2500.0, ""},
        {"separators kept, so invalid", "1,000", signed_plain, std::nullopt, "invalid"},
        {"overflow", "1e400", signed_plain, std::nullopt, "invalid"},
        {"blank", "\t", signed_plain, std::nullopt, "blank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) {
            const double value = parse_decimal_field(c.text, c.rule);
            EXPECT_EQ(value, *c.value);
            // Zero and negative zero compare equal, so the line above would accept -0.0 for the
            // input "-0"; only the sign bit shows that the minus was dropped.
            EXPECT_EQ(std::signbit(value), std::signbit(*c.value)) << "-0 reads as 0";
            continue;
        }
        try {
            (void)parse_decimal_field(c.text, c.rule);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
