#pragma once

#include <string>
#include <string_view>
#include <vector>

// The few number and list texts that messages, CSV files and the command line share, each made
// one way so that the same value always reads the same.
namespace textFormat {

// Shortest decimal that reads back to the same double. Whole values keep ".0" (75000.0, -5.0);
// magnitudes below 1e-4 or from 1e16 upwards use an exponent with at least two digits (1e-05,
// 1.5e+16); "inf", "-inf" and "nan" for the special values.
std::string shortest_decimal(double value);

// The value rounded to 12 significant digits, for the numbers of CSV files: the last bits of
// arithmetic noise go (104000.00000000003 becomes 104000) while cents stay exact up to ten
// billion and small rates keep their digits. Infinities and NaN pass through.
double csv_rounded(double value);

// A whole number with its thousands separated by commas: 1,234,567 and -50,000. The caller
// rounds first (each display has its own rounding); a fraction left over is rounded by fixed
// notation. A zero never shows a sign; "inf", "-inf" and "nan" for the special values.
std::string grouped_whole_number(double whole);

// Fixed-point text with the given number of decimals ("-0.010000000000" for 12 decimals).
std::string fixed_decimal(double value, int decimals);

// One item of a list text: the text in single quotes, or in double quotes when it contains a
// single quote.
std::string quoted(std::string_view text);

// A list text: items quoted as above, separated by ", ", inside square brackets: ['a', 'b'].
std::string quoted_list(const std::vector<std::string>& items);

} // namespace textFormat
