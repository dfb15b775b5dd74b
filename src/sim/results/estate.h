#pragma once

#include <vector>

struct SummaryResults;

// What the household leaves at the end of a run, after the tax its heirs owe on the pre-tax
// holdings: after-tax, Roth and real estate count in full, the pre-tax holdings less the heirs'
// rate. Every amount is in the run's plot mode (real or nominal), as the summary shows it.
namespace estate {

// The heirs' rate as a fraction: the setting's percentage when it is 0 or more; otherwise the
// last year's federal marginal rate (the last entry of the "tax_bracket" series), 0 when the run
// has none.
double heirs_rate(double heirs_tax_rate_pct, const std::vector<double>& tax_bracket);

double after_tax_value(double post_tax, double roth, double real_estate, double pre_tax,
                       double heirs_rate);

struct Estate {
    double post_tax = 0.0;
    double roth = 0.0;
    double real_estate = 0.0;
    double pre_tax = 0.0;
    double heirs_rate = 0.0; // fraction
    double value = 0.0;      // after the heirs' tax
};

// The estate at the last entry of a run's summary series.
Estate final_estate(const SummaryResults& results, double heirs_tax_rate_pct);

// The run's taxes summed over its simulated years (entry 0, the starting state, pays none).
double lifetime_taxes(const std::vector<double>& taxes);

} // namespace estate
