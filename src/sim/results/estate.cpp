/*
 * Values what a run leaves behind from the last entries of its summary series, an empty series
 * counting as 0. The heirs' rate is settled first and then reduces the pre-tax holdings alone.
 */
#include "sim/results/estate.h"

#include "sim/runs/simulation.h"

#include <cmath>
#include <numeric>

namespace estate {

double heirs_rate(double heirs_tax_rate_pct, const std::vector<double>& tax_bracket) {
    // The setting is a percentage while the series holds fractions: 25 gives 0.25, and -1 with a
    // last entry of 0.22 gives 0.22. A setting of 0 counts as entered, so the heirs then owe
    // nothing.
    if (heirs_tax_rate_pct >= 0.0) {
        return heirs_tax_rate_pct / 100.0;
    }
    if (tax_bracket.empty() || std::isnan(tax_bracket.back())) {
        return 0.0;
    }
    return tax_bracket.back();
}

double after_tax_value(double post_tax, double roth, double real_estate, double pre_tax,
                       double heirs_rate) {
    return post_tax + roth + real_estate + pre_tax * (1.0 - heirs_rate);
}

Estate final_estate(const SummaryResults& results, double heirs_tax_rate_pct) {
    const auto last = [](const std::vector<double>& series) {
        return series.empty() ? 0.0 : series.back();
    };
    Estate e;
    e.post_tax = last(results.post_tax_assets);
    e.roth = last(results.roth_assets);
    e.real_estate = last(results.real_estate);
    e.pre_tax = last(results.pre_tax_assets);
    e.heirs_rate = heirs_rate(heirs_tax_rate_pct, results.tax_bracket);
    e.value = after_tax_value(e.post_tax, e.roth, e.real_estate, e.pre_tax, e.heirs_rate);
    return e;
}

double lifetime_taxes(const std::vector<double>& taxes) {
    return std::accumulate(taxes.begin(), taxes.end(), 0.0);
}

} // namespace estate
