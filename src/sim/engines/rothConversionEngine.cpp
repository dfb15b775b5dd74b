/*
 * Sizes a year's move of pre-tax money into the Roth buckets and carries it out. The mode text
 * becomes an enum, conversion_amount weighs that mode against the year's figures, and convert
 * applies the result to the portfolios. No state is kept between calls; only convert changes its
 * arguments, through the persons' pointers.
 */
#include "sim/engines/rothConversionEngine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace rothConversionEngine {

ConversionMode conversion_mode_of(std::string_view text) {
    if (text == "Off") {
        return ConversionMode::off;
    }
    if (text == "Fixed amount each year") {
        return ConversionMode::fixed_amount;
    }
    if (text == "Fill the bracket") {
        return ConversionMode::fill_bracket;
    }
    throw std::invalid_argument("Unsupported roth_conversion_mode: " + std::string(text));
}

double bracket_top_income(const TaxYearCache& cache, double rate) {
    for (const Bracket& bracket : cache.ordinary_brackets) {
        // The tolerance absorbs rounding in a rate derived from a whole percentage. A bracket
        // without a finite upper limit cannot be filled, so its rate ends in the exception.
        if (std::fabs(bracket.rate - rate) < 1e-12 && std::isfinite(bracket.upper)) {
            return bracket.upper + cache.ordinary_standard_deduction;
        }
    }
    throw std::invalid_argument("No federal bracket is taxed at " + std::to_string(rate * 100.0) +
                                " %");
}

double conversion_amount(const Simulation& sim_config, ConversionMode mode,
                         const ConversionYear& year) {
    // Both age limits are inclusive. The negated comparison also stops a NaN holding.
    if (mode == ConversionMode::off || year.age < sim_config.roth_conversion_from_age ||
        year.age > sim_config.roth_conversion_to_age || !(year.pre_tax > 0.0)) {
        return 0.0;
    }
    double amount = 0.0;
    if (mode == ConversionMode::fixed_amount) {
        amount = sim_config.roth_conversion_amount * year.price_level;
    } else {
        const double rate = static_cast<double>(sim_config.roth_conversion_bracket_pct) / 100.0;
        // Negative once income is already past the bracket's top; the final clamp turns that into
        // 0.
        amount = bracket_top_income(year.tax_year, rate) - year.ordinary;
    }
    if (sim_config.roth_conversion_irmaa_cap) {
        const double threshold = sim_config.tax_filing_status == "Married filing jointly"
                                     ? IRMAA_FIRST_THRESHOLD_JOINT_2026
                                     : IRMAA_FIRST_THRESHOLD_SINGLE_2026;
        // Dividends use up room here but not under the bracket: at price level 1, a single filer
        // with 90,000 ordinary income and 5,000 dividends can convert at most 14,000.
        amount = std::min(amount,
                          threshold * year.price_level - year.ordinary - year.qualified_dividends);
    }
    return std::clamp(amount, 0.0, year.pre_tax);
}

void convert(std::span<PortfolioState* const> persons, double amount, double withheld) {
    double pre_tax = 0.0;
    for (const PortfolioState* port : persons) {
        pre_tax += port->total_value_pre();
    }
    // Keeps both divisions below away from a zero divisor.
    if (!(amount > 0.0) || !(pre_tax > 0.0)) {
        return;
    }
    // The same fraction of every pre-tax bucket of the household; all of it when the amount is
    // the whole, so that no rounding residue stays behind.
    const bool all = amount >= pre_tax;
    const double moved = all ? 1.0 : amount / pre_tax;
    // Converting 20,000 of 100,000 with 5,000 withheld gives moved 0.2 and kept 0.75: a 50,000
    // bucket loses 10,000 and its Roth counterpart gains 7,500.
    const double kept = 1.0 - std::clamp(withheld / amount, 0.0, 1.0);
    for (PortfolioState* port : persons) {
        const GroupBuckets<double> from = port->group(TaxGroup::pre_tax);
        const GroupBuckets<double> to = port->group(TaxGroup::roth);
        const double eq = from.eq * moved;
        const double bd = from.bd * moved;
        const double cs = from.cs * moved;
        from.eq = all ? 0.0 : from.eq - eq;
        from.bd = all ? 0.0 : from.bd - bd;
        from.cs = all ? 0.0 : from.cs - cs;
        to.eq += eq * kept;
        to.bd += bd * kept;
        to.cs += cs * kept;
    }
}

} // namespace rothConversionEngine
