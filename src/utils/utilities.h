#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Helpers shared by the editors, the scenario file and the application state.
namespace utilities {

// `text` without the white space (" \t\n\r\f\v") around it.
std::string_view trimmed(std::string_view text);

// `text` without its commas (thousands separators), trimmed.
std::string without_commas_trimmed(std::string_view text);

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
