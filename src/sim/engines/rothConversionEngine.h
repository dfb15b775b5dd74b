#pragma once

#include "dataClasses/portfolioState.h"
#include "sim/config/simulationObject.h"
#include "sim/engines/taxTypes.h"

#include <span>
#include <string_view>

// Roth conversions: how much pre-tax money a year moves into the Roth buckets, and the move. A
// conversion is ordinary income of its year; it comes after the year's RMDs and withdrawal, which
// it never replaces.
namespace rothConversionEngine {

enum class ConversionMode { off, fixed_amount, fill_bracket };

// The mode of a roth_conversion_mode text ("Off", "Fixed amount each year", "Fill the bracket").
// Fails with std::invalid_argument for any other text.
ConversionMode conversion_mode_of(std::string_view text);

// The first Medicare premium surcharge threshold of 2026 on the modified adjusted gross income:
// single filers, and married couples filing jointly.
inline constexpr double IRMAA_FIRST_THRESHOLD_SINGLE_2026 = 109'000.0;
inline constexpr double IRMAA_FIRST_THRESHOLD_JOINT_2026 = 218'000.0;

// The ordinary income that fills the federal brackets up to the top of the one taxed at `rate`
// (its upper limit plus the standard deduction) in the year of `cache`. Fails with
// std::invalid_argument when no bracket has that rate.
double bracket_top_income(const TaxYearCache& cache, double rate);

// What the year's conversion is worked out from.
struct ConversionYear {
    // The first person's age in the year.
    int age;
    // The year's ordinary income and qualified dividends before the conversion.
    double ordinary;
    double qualified_dividends;
    // The household's pre-tax holdings left after the year's RMDs and withdrawal.
    double pre_tax;
    // The price level of the year (1 in the first simulated year's money): the fixed amount and
    // the surcharge threshold are inflated by it, as the tax tables are.
    double price_level;
    const TaxYearCache& tax_year;
};

// The amount converted in the year: 0 outside the ages; the fixed amount in the year's money, or
// the room left under the top of the chosen bracket; at most the income that keeps the modified
// adjusted gross income (ordinary income plus dividends) at the surcharge threshold when the cap
// is on; never more than the pre-tax holdings.
double conversion_amount(const Simulation& sim_config, ConversionMode mode,
                         const ConversionYear& year);

// Moves `amount` out of the persons' pre-tax buckets, each person giving in proportion to his or
// her pre-tax holdings and each bucket the same fraction, into the same person's matching Roth
// buckets; `withheld` of it (the tax withheld from the conversion) leaves the household instead,
// from every person and bucket alike. `amount` must not exceed the pre-tax holdings.
void convert(std::span<PortfolioState* const> persons, double amount, double withheld);

} // namespace rothConversionEngine
