/*
 * Reads typed numbers strictly, finds the home folder and describes JSON values for messages. The
 * number parsers clean the text, take off the sign, check the notation and only then convert with
 * std::from_chars, so that nothing from_chars tolerates slips past the check. The scanning helpers
 * report failure as an empty optional; the parsers above them turn it into an exception with their
 * own wording.
 */
#include "utils/utilities.h"

#include "utils/textFormat.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <pwd.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace utilities {
namespace {

// Takes several bytes in UTF-8, so it is matched and removed as a string, not as one char.
constexpr std::string_view typographic_minus = "\u2212";

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string cleaned_text(std::string_view text, bool strip_commas) {
    return strip_commas ? without_commas_trimmed(text) : std::string(trimmed(text));
}

[[noreturn]] void reject(const std::string& text) {
    throw std::invalid_argument(fmt::format("Invalid number: '{}'", text));
}

// Splits an optional leading "+" or "-" off `text`; true when it was "-".
bool take_sign(std::string_view& text) {
    // Takes off one sign only. In "--5" the second one stays and is rejected by the digit checks
    // of the callers.
    const bool negative = text.starts_with('-');
    if (text.starts_with('+') || negative) {
        text.remove_prefix(1);
    }
    return negative;
}

// A signed decimal text as a finite double, or nothing.
std::optional<double> read_decimal(std::string_view text, bool allow_exponent) {
    const bool negative = take_sign(text);
    if (!scan_decimal(text, allow_exponent)) {
        return std::nullopt;
    }
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Texts beyond the range of a double are rejected at both ends, 1e400 as well as 1e-400;
    // parse_money_strict reads the second as zero.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(magnitude)) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

[[noreturn]] void fail_invalid(std::string_view field_name, std::string_view cleaned) {
    throw std::invalid_argument("Invalid " + std::string(field_name) + ": '" +
                                std::string(cleaned) + "'");
}

} // namespace

// The result is a view into the caller's text and is valid only as long as that text is.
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
    // Commas go before trimming, so that white space next to an outer comma goes too: ", 5"
    // becomes "5".
    std::erase(cleaned, ',');
    // Copied into a new string, since trimmed returns a view into the local one.
    return std::string(trimmed(cleaned));
}

std::optional<DecimalShape> scan_decimal(std::string_view text, bool allow_exponent) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    long long first_significant = -1; // position of the first non-zero digit among all digits
    long long digit_count = 0;
    long long integer_digits = 0;
    const auto take_digit = [&] {
        // Leading zeros count as digits but not as significant ones: in 0.05 the first significant
        // position is 2.
        if (first_significant < 0 && text[i] != '0') {
            first_significant = digit_count;
        }
        ++digit_count;
        ++i;
    };
    while (i < n && is_digit(text[i])) {
        take_digit();
        ++integer_digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && is_digit(text[i])) {
            take_digit();
        }
    }
    // Rejects "", "." and "e5", while "5." and ".5" pass.
    if (digit_count == 0) {
        return std::nullopt;
    }
    long long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        if (!allow_exponent) {
            return std::nullopt;
        }
        ++i;
        bool negative_exponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negative_exponent = text[i] == '-';
            ++i;
        }
        if (i == n) {
            return std::nullopt;
        }
        // The cap stops a long run of exponent digits from overflowing, while the loop still
        // consumes them all. It is far beyond the exponents a double can hold.
        constexpr long long exponent_cap = 1'000'000'000;
        while (i < n && is_digit(text[i])) {
            exponent = std::min(exponent * 10 + (text[i] - '0'), exponent_cap);
            ++i;
        }
        if (negative_exponent) {
            exponent = -exponent;
        }
    }
    // Whatever is left over makes the text invalid, such as the second point in 1.2.3 or the point
    // in 1e2.5.
    if (i != n) {
        return std::nullopt;
    }
    // For 0.05e2 this is 1 - 2 + 2 = 1, so the value (5) is at least 1; for 0.05 it is 1 - 2 = -1.
    // A text of zeros has no significant digit and gives false.
    return DecimalShape{first_significant >= 0 &&
                        integer_digits - first_significant + exponent > 0};
}

std::optional<int> parse_integer_text(std::string_view text, const NumberRules& rules) {
    const std::string cleaned = cleaned_text(text, rules.strip_commas);
    if (cleaned.empty()) {
        if (rules.allow_empty) {
            return std::nullopt;
        }
        reject(cleaned);
    }
    std::string_view digits = cleaned;
    const bool negative = take_sign(digits);
    // from_chars accepts a minus sign of its own, so without the digit check "--5" would be read
    // as a number.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) {
        reject(cleaned);
    }
    long long magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        reject(cleaned);
    }
    const long long value = negative ? -magnitude : magnitude;
    // The sign is applied in the wider type, so that -2147483648 is accepted although its
    // magnitude does not fit an int.
    if (value < INT_MIN || value > INT_MAX) {
        reject(cleaned);
    }
    return static_cast<int>(value);
}

std::optional<double> parse_decimal_text(std::string_view text, const NumberRules& rules) {
    const std::string cleaned = cleaned_text(text, rules.strip_commas);
    if (cleaned.empty()) {
        if (rules.allow_empty) {
            return std::nullopt;
        }
        reject(cleaned);
    }
    const std::optional<double> value = read_decimal(cleaned, rules.allow_exponent);
    if (!value) {
        reject(cleaned);
    }
    return value;
}

double parse_decimal_field(std::string_view text, const DecimalFieldRule& rule) {
    // This lambda always throws, so the code after each check can rely on it, including the
    // dereference of value below.
    const auto fail = [](std::string_view message) {
        throw std::invalid_argument(std::string(message));
    };
    const std::string cleaned = cleaned_text(text, rule.strip_commas);
    if (cleaned.empty()) {
        fail(rule.blank_message);
    }
    if (cleaned == "+" || cleaned == "-" || cleaned == "." || cleaned == "+." || cleaned == "-.") {
        fail(rule.invalid_message);
    }
    // Comes before the conversion so that an exponent gets its own message. The test looks for the
    // letter alone, so a word such as "ten" gets that message too.
    if (!rule.allow_exponent && cleaned.find_first_of("eE") != std::string::npos) {
        fail(rule.exponent_message);
    }
    const std::optional<double> value = read_decimal(cleaned, rule.allow_exponent);
    if (!value) {
        fail(rule.invalid_message);
    }
    // Negative zero is not below zero, so "-0" passes even where negative values are forbidden.
    if (*value < 0.0 && !rule.allow_negative) {
        fail(rule.negative_message);
    }
    // "-0" is stored as 0, so that it never shows as "-0".
    return *value == 0.0 ? 0.0 : *value;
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
    // Scanned before conversion because the shape is needed to interpret a range error.
    const std::optional<DecimalShape> shape = scan_decimal(rest);
    if (!shape) {
        fail_invalid(field_name, cleaned);
    }
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
    // from_chars reports too large and too small with the same error. The shape tells them apart:
    // 1e400 is at least 1 and fails, 1e-400 is not and becomes zero.
    if (error == std::errc::result_out_of_range) {
        if (shape->magnitude_at_least_one) {
            fail_invalid(field_name, cleaned);
        }
        magnitude = 0.0;
    } else if (error != std::errc() || end != rest.data() + rest.size()) {
        fail_invalid(field_name, cleaned);
    }
    // "-0" stays a negative zero here, unlike in parse_decimal_field.
    return negative ? -magnitude : magnitude;
}

double parse_money_strict(double value, std::string_view field_name) {
    if (!std::isfinite(value)) {
        fail_invalid(field_name, textFormat::shortest_decimal(value));
    }
    return value;
}

std::filesystem::path home_folder() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    // getpwuid returns storage that a later call may overwrite, so the folder is copied into the
    // returned path at once.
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
    // Non-ASCII characters are written as escapes, so the cut below cannot split a multi-byte
    // character. It keeps 37 characters and adds three dots, 40 in all.
    std::string text = value.dump(-1, ' ', true);
    if (text.size() > longest) {
        text.resize(longest - 3);
        text += "...";
    }
    return text;
}

} // namespace utilities
