#include "utils/utilities.h"

#include "utils/textFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace utilities {
namespace {

constexpr std::string_view typographic_minus = "\u2212";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Checks that `unsigned_text` is digits with an optional point and an optional exponent, as
// std::from_chars would otherwise also accept "inf" and "nan". Returns whether the value's
// magnitude is at least 1 (its first significant digit stands left of the point after the
// exponent is applied), which tells an overflow from an underflow.
bool is_decimal_number(std::string_view unsigned_text, bool& magnitude_at_least_one) {
    std::size_t i = 0;
    const std::size_t n = unsigned_text.size();
    long long first_significant = -1; // position of the first non-zero digit among all digits
    long long digit_count = 0;
    long long integer_digits = 0;
    while (i < n && is_digit(unsigned_text[i])) {
        if (first_significant < 0 && unsigned_text[i] != '0') {
            first_significant = digit_count;
        }
        ++digit_count;
        ++integer_digits;
        ++i;
    }
    if (i < n && unsigned_text[i] == '.') {
        ++i;
        while (i < n && is_digit(unsigned_text[i])) {
            if (first_significant < 0 && unsigned_text[i] != '0') {
                first_significant = digit_count;
            }
            ++digit_count;
            ++i;
        }
    }
    if (digit_count == 0) {
        return false;
    }
    long long exponent = 0;
    if (i < n && (unsigned_text[i] == 'e' || unsigned_text[i] == 'E')) {
        ++i;
        bool negative_exponent = false;
        if (i < n && (unsigned_text[i] == '+' || unsigned_text[i] == '-')) {
            negative_exponent = unsigned_text[i] == '-';
            ++i;
        }
        if (i == n) {
            return false;
        }
        constexpr long long exponent_cap = 1'000'000'000;
        while (i < n && is_digit(unsigned_text[i])) {
            exponent = std::min(exponent * 10 + (unsigned_text[i] - '0'), exponent_cap);
            ++i;
        }
        if (negative_exponent) {
            exponent = -exponent;
        }
    }
    if (i != n) {
        return false;
    }
    magnitude_at_least_one =
        first_significant >= 0 && integer_digits - first_significant + exponent > 0;
    return true;
}

[[noreturn]] void fail_invalid(std::string_view field_name, std::string_view cleaned) {
    throw std::invalid_argument("Invalid " + std::string(field_name) + ": '" +
                                std::string(cleaned) + "'");
}

} // namespace

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view white_space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(white_space);
    return text.substr(first, last - first + 1);
}

std::string without_commas_trimmed(std::string_view text) {
    std::string cleaned(text);
    std::erase(cleaned, ',');
    return std::string(trimmed(cleaned));
}

double parse_money_strict(std::string_view text, std::string_view field_name) {
    const std::string cleaned = without_commas_trimmed(text);
    if (cleaned.empty()) {
        throw std::invalid_argument(std::string(field_name) + " cannot be empty");
    }
    std::string_view rest = cleaned;
    bool negative = false;
    if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    } else if (rest.starts_with(typographic_minus)) {
        negative = true;
        rest.remove_prefix(typographic_minus.size());
    }
    bool magnitude_at_least_one = false;
    if (!is_decimal_number(rest, magnitude_at_least_one)) {
        fail_invalid(field_name, cleaned);
    }
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
    if (error == std::errc::result_out_of_range) {
        if (magnitude_at_least_one) {
            fail_invalid(field_name, cleaned);
        }
        magnitude = 0.0;
    } else if (error != std::errc() || end != rest.data() + rest.size()) {
        fail_invalid(field_name, cleaned);
    }
    return negative ? -magnitude : magnitude;
}

double parse_money_strict(double value, std::string_view field_name) {
    if (!std::isfinite(value)) {
        fail_invalid(field_name, textFormat::shortest_decimal(value));
    }
    return value;
}

std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* account = getpwuid(getuid());
        account != nullptr && account->pw_dir != nullptr) {
        return account->pw_dir;
    }
    return std::filesystem::current_path();
}

std::string describe_json_value(const nlohmann::json& value) {
    if (value.is_array()) {
        return "an array";
    }
    if (value.is_object()) {
        return "an object";
    }
    constexpr std::size_t longest = 40;
    std::string text = value.dump(-1, ' ', true);
    if (text.size() > longest) {
        text.resize(longest - 3);
        text += "...";
    }
    return text;
}

} // namespace utilities
