#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Helpers shared by the editors, the scenario file and the application state.
namespace utilities {

// `text` without the white space (" \t\n\r\f\v") around it.
std::string_view trimmed(std::string_view text);

// `text` without its commas (thousands separators), trimmed.
std::string without_commas_trimmed(std::string_view text);

// What scan_decimal learned of a decimal text.
struct DecimalShape {
    // The value's magnitude is at least 1: its first significant digit stands left of the point
    // once the exponent is applied. It tells an overflow from an underflow.
    bool magnitude_at_least_one = false;
};

// Decimal notation without a sign: digits with at most one point and at least one digit, then,
// when `allow_exponent`, optionally "e" or "E", an optional sign and at least one digit. Nothing
// else: no white space, no "inf" or "nan", which std::from_chars would otherwise accept.
std::optional<DecimalShape> scan_decimal(std::string_view unsigned_text,
                                         bool allow_exponent = true);

// The parse rules of the editors' integer and decimal texts. The text is trimmed (and its commas
// removed first when `strip_commas`); an empty text is absent when `allow_empty`, else rejected;
// a lone sign or point is rejected. Rejections throw std::invalid_argument; the editors never
// show the message.
struct NumberRules {
    bool strip_commas = false;
    bool allow_empty = false;
    bool allow_exponent = true; // decimal texts only
};
// An optional sign and decimal digits, within the range of an int.
std::optional<int> parse_integer_text(std::string_view text, const NumberRules& rules = {});
// Decimal notation with an optional sign and, unless the rules forbid it, an exponent; the value
// must be finite.
std::optional<double> parse_decimal_text(std::string_view text, const NumberRules& rules = {});

// The decimal entry of an editor page, with the page's own words for each rejection.
struct DecimalFieldRule {
    bool strip_commas = false;
    bool allow_exponent = true;
    bool allow_negative = false;
    std::string_view blank_message = {};   // the text is empty once cleaned
    std::string_view invalid_message = {}; // not a finite decimal number (a lone sign or point too)
    std::string_view exponent_message = {}; // an "e" or "E" where exponents are not allowed
    std::string_view negative_message = {}; // below zero where that is not allowed
};

// Reads an editor's decimal entry: trim (commas removed first when the rule says so), reject an
// empty text, a lone sign or point, an exponent where the rule forbids it, anything that is not
// a finite decimal number and, unless allowed, a negative value, each with the rule's message
// as a std::invalid_argument. "-0" reads as 0.
double parse_decimal_field(std::string_view text, const DecimalFieldRule& rule);

// Reads a money amount typed by a person or stored in a file as text. Commas (thousands
// separators) are removed and surrounding white space trimmed; the rest must be a decimal number,
// with an optional sign ("+", "-" or the typographic minus U+2212), decimals and an exponent.
// Fails with std::invalid_argument "<field_name> cannot be empty" or
// "Invalid <field_name>: '<cleaned text>'". A money amount must be finite, so "nan", "inf" and
// texts beyond the range of a double are invalid as well; a text too small for a double reads as
// zero.
double parse_money_strict(std::string_view text, std::string_view field_name = "value");

// The same rule for a value that is already a number: it is returned unchanged when finite and
// fails with "Invalid <field_name>: '<number text>'" otherwise.
double parse_money_strict(double value, std::string_view field_name = "value");

// The user's home folder: $HOME, else the account's home folder from the password database, else
// the current folder.
std::filesystem::path home_folder();

// A short text for a JSON value in messages: numbers, booleans, null and strings as JSON text
// (strings shortened to 40 characters), "an array" or "an object" for containers.
std::string describe_json_value(const nlohmann::json& value);

} // namespace utilities
