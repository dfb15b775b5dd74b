/*
 * Builds texts from numbers and strings without keeping any state between calls. The number
 * functions let the library produce correctly rounded digits and then only rearrange them:
 * shortest_decimal places the point itself, grouped_whole_number inserts commas, and csv_rounded
 * reads its digits back into a double. Lists are assembled item by item through quoted.
 */
#include "utils/textFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <system_error>

namespace textFormat {

std::string shortest_decimal(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Scientific form gives the shortest round-trip digits and the decimal exponent.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc{}) {
        return fmt::format("{}", value);
    }
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto e_pos = text.find('e');
    std::string_view mantissa = text.substr(0, e_pos);
    // The copy gives atoi the terminating null that a string_view lacks; atoi accepts the sign in
    // "+16" and "-05".
    const int exponent = std::atoi(std::string(text.substr(e_pos + 1)).c_str());

    // The text is assembled by appending to one string: GCC 12 at -O3 reports a false -Wrestrict
    // overlap for chains of std::string operator+ here.
    const bool negative = !mantissa.empty() && mantissa.front() == '-';
    if (negative) {
        mantissa.remove_prefix(1);
    }
    // The digits without their point: 1234.5 arrives as 1.2345e+03 and leaves "12345" with
    // exponent 3.
    std::string digits;
    digits.reserve(mantissa.size());
    for (const char c : mantissa) {
        if (c != '.') {
            digits.push_back(c);
        }
    }

    std::string out;
    out.reserve(digits.size() + 24);
    if (negative) {
        out.push_back('-');
    }
    if (exponent < -4 || exponent >= 16) {
        out.push_back(digits.front());
        // A single digit gets no point, hence 1e-05 but 1.5e+16.
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.append(exponent < 0 ? "e-" : "e+");
        out.append(fmt::format("{:02d}", std::abs(exponent)));
        return out;
    }
    const int point = exponent + 1; // digits before the decimal point
    if (point <= 0) {
        // 0.00015 has digits "15" and exponent -4, so point is -3 and three zeros go between "0."
        // and "15".
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits);
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // 75000 has digits "75" and point 5, so three zeros fill up the whole part before ".0".
        out.append(digits);
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out.append(".0");
    } else {
        // 1234.5 has point 4, which splits "12345" into "1234" and "5".
        const auto split = static_cast<std::size_t>(point);
        out.append(digits, 0, split);
        out.push_back('.');
        out.append(digits, split);
    }
    return out;
}

std::string grouped_whole_number(double whole) {
    if (std::isnan(whole)) {
        return "nan";
    }
    if (std::isinf(whole)) {
        return whole < 0 ? "-inf" : "inf";
    }
    const std::string digits = fmt::format("{:.0f}", std::fabs(whole));
    // The sign is decided after rounding, so -0.3 gives "0" and not "-0".
    const bool negative = whole < 0.0 && digits != "0";
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) {
        grouped.push_back('-');
    }
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: in 1234567 before the
        // 2 (six left) and the 5 (three left). The test on i keeps 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

double csv_rounded(double value) {
    if (!std::isfinite(value) || value == 0.0) {
        return value;
    }
    // Eleven digits after the point of the scientific form are twelve significant digits.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 11);
    double rounded = value;
    if (error == std::errc{}) {
        // If reading back fails, from_chars leaves rounded as it was, so the caller gets the value
        // unrounded.
        std::from_chars(buffer, end, rounded, std::chars_format::scientific);
    }
    return rounded;
}

std::string fixed_decimal(double value, int decimals) {
    // Unlike grouped_whole_number, this keeps the sign of a negative value that rounds to zero:
    // -0.001 with 2 decimals gives "-0.00".
    return fmt::format("{:.{}f}", value, decimals);
}

std::string quoted(std::string_view text) {
    const char quote = text.find('\'') == std::string_view::npos ? '\'' : '"';
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    out.append(text);
    out.push_back(quote);
    return out;
}

std::string quoted_list(const std::vector<std::string>& items) {
    // An empty list gives "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += quoted(items[i]);
    }
    out += "]";
    return out;
}

} // namespace textFormat
