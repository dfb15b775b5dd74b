/*
 * Computes a year's household income tax from tables that are chosen once per run and inflated per
 * path and year. The order of calls matters: prepare_tax_tables fills the run context,
 * initialize_tax_engine_for_simulation sets the path's inflation factors, and
 * prepare_tax_year_cache then builds a year's tables when first asked. Those tables feed
 * calculate_total_income_tax_split, which adds up the federal and state parts, and
 * grossed_up_draw, which calls it repeatedly to find the draw that covers its own tax. Only the
 * path's cache and a per-thread buffer of factors change after the run is prepared.
 */
#include "sim/engines/taxEngine.h"

#include "utils/textFormat.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace taxEngine {

namespace {

struct BracketTax {
    double tax;
    double marginal_rate;
};

// Progressive tax on `amount`. An amount exactly at an upper limit stays in the lower bracket;
// the last bracket, whose limit is infinite, takes whatever is left.
BracketTax walk_brackets(double amount, const BracketList& brackets) {
    double tax = 0.0;
    double lower = 0.0;
    // The list must not be empty, or this unsigned subtraction wraps around. Example with the
    // single table of year 0: 60,000 is taxed 1,240 + 4,560 + 9,600 × 0.22 = 7,912, with a
    // marginal rate of 0.22.
    const std::size_t last = brackets.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        const Bracket& bracket = brackets[i];
        if (amount <= bracket.upper) {
            return {tax + (amount - lower) * bracket.rate, bracket.rate};
        }
        tax += (bracket.upper - lower) * bracket.rate;
        lower = bracket.upper;
    }
    return {tax + (amount - lower) * brackets[last].rate, brackets[last].rate};
}

// Works on a copy, so the run's base tables stay at year 0 for the other years and paths; the
// rates do not change.
BracketList inflate_limits(const BracketList& base, double factor) {
    BracketList inflated = base;
    for (Bracket& bracket : inflated) {
        // The open last bracket is left alone: infinity times a factor of zero would be NaN, and
        // no amount would compare correctly with it.
        if (std::isfinite(bracket.upper)) {
            bracket.upper *= factor;
        }
    }
    return inflated;
}

} // namespace

// The match is exact, including case. The pointer refers to the constant table, so it stays valid
// for the whole program.
const StateTaxRule* find_state_tax_rule(std::string_view code) {
    const auto* rule = std::find_if(STATE_TAX_RULES.begin(), STATE_TAX_RULES.end(),
                                    [code](const StateTaxRule& r) { return r.code == code; });
    return rule == STATE_TAX_RULES.end() ? nullptr : rule;
}

void prepare_tax_tables(const Simulation& sim_config, RunContext& run) {
    const bool single = sim_config.tax_filing_status == "Single";
    const FederalTaxTables& federal =
        single ? FEDERAL_TAX_TABLES_SINGLE_2026 : FEDERAL_TAX_TABLES_OTHER_2026;
    const StateTaxRule* rule = find_state_tax_rule(sim_config.state_of_residence);
    // An unknown code is treated like a state without income tax, and `rule` is not dereferenced
    // for it below.
    const StateTaxType type = rule == nullptr ? StateTaxType::none : rule->type;

    run._tax_filing_key.emplace(federal.filing_key);
    run._federal_standard_deduction_base = federal.standard_deduction;
    run._federal_ordinary_brackets_base = federal.ordinary_brackets;
    run._federal_qd_brackets_base = federal.qd_brackets;
    run._state_tax_enabled = type != StateTaxType::none;
    run._state_tax_type.emplace(state_tax_type_name(type));
    run._state_tax_rate = type == StateTaxType::flat ? rule->rate : 0.0;
    // Cleared first because calculate_state_income_tax prefers brackets over the flat rate:
    // leftovers from an earlier preparation would override a flat state's rate.
    run._state_tax_brackets_base.reset();
    if (type == StateTaxType::progressive) {
        run._state_tax_brackets_base = single ? rule->single_brackets : rule->other_brackets;
    }
    // Whether thresholds are present is itself the switch: without them the federal tax counts all
    // benefits as income.
    run._ss_thresholds.reset();
    if (sim_config.ss_taxation == SS_TAXATION_FEDERAL) {
        run._ss_thresholds = single ? SS_THRESHOLDS_SINGLE : SS_THRESHOLDS_JOINT;
    }
}

void initialize_tax_engine_for_simulation(const Simulation& sim_config, const RunContext& run,
                                          PathContext& path) {
    // Each historical window has its own inflation, so factors and year tables are per path.
    // Outside the windows every path of a run inflates alike: when the factors are those the
    // year caches were built from, the caches are still right and are kept.
    thread_local std::vector<double> factors;
    build_cumulative_inflation_factors(sim_config, run, path, factors);
    // The factors must be equal to the last bit. On a fresh path the empty optional compares
    // unequal to any vector, so the setup below runs.
    if (path._inflation_factors == factors && path._tax_year_cache &&
        path._tax_year_cache->size() == factors.size()) {
        return;
    }
    if (!path._inflation_factors) {
        path._inflation_factors.emplace();
    }
    path._inflation_factors->assign(factors.begin(), factors.end());
    if (!path._tax_year_cache) {
        path._tax_year_cache.emplace();
    }
    // Every year's table was scaled with the old factors, so all are dropped;
    // prepare_tax_year_cache rebuilds those that are requested.
    path._tax_year_cache->assign(factors.size(), std::nullopt);
}

// The returned reference points into the path's cache and must not be used after
// initialize_tax_engine_for_simulation has reset that cache.
const TaxYearCache& prepare_tax_year_cache(int year, const RunContext& run, PathContext& path) {
    if (!path._tax_year_cache) {
        throw std::runtime_error(
            "Tax year cache requested before initialize_tax_engine_for_simulation");
    }
    std::vector<std::optional<TaxYearCache>>& caches = *path._tax_year_cache;
    if (year < 0 || static_cast<std::size_t>(year) >= caches.size()) {
        throw std::out_of_range("Tax year " + std::to_string(year) +
                                " is outside the simulated years 0 to " +
                                std::to_string(static_cast<long>(caches.size()) - 1));
    }
    std::optional<TaxYearCache>& entry = caches[static_cast<std::size_t>(year)];
    if (entry) {
        return *entry;
    }
    // The deduction stands for all the base tables, since prepare_tax_tables sets them together.
    if (!run._federal_standard_deduction_base) {
        throw std::runtime_error("Tax year cache requested before prepare_tax_tables");
    }
    // The bounds check above covers this access too, because the factors and the cache are given
    // the same length.
    const double factor = (*path._inflation_factors)[static_cast<std::size_t>(year)];
    TaxYearCache& cache = entry.emplace();
    cache.ordinary_standard_deduction = *run._federal_standard_deduction_base * factor;
    cache.ordinary_brackets = inflate_limits(*run._federal_ordinary_brackets_base, factor);
    cache.qd_brackets = inflate_limits(*run._federal_qd_brackets_base, factor);
    if (run._state_tax_brackets_base) {
        cache.state_brackets = inflate_limits(*run._state_tax_brackets_base, factor);
    }
    return cache;
}

double taxable_social_security(double benefits, double other_income,
                               const SocialSecurityThresholds& thresholds) {
    // Written this way so that NaN benefits also give 0.
    if (!(benefits > 0.0)) {
        return 0.0;
    }
    const double half_benefits = 0.5 * benefits;
    const double provisional = other_income + half_benefits;
    if (provisional <= thresholds.base) {
        return 0.0;
    }
    const double over_base = provisional - thresholds.base;
    const double band = thresholds.adjusted_base - thresholds.base;
    const double over_adjusted = std::max(0.0, over_base - band);
    const double half_of_band_part = 0.5 * std::min(over_base, band);
    // Example with bases 25,000 and 34,000, benefits of 20,000 and other income of 30,000:
    // provisional income is 40,000, which is 6,000 over the adjusted base, so the worksheet gives
    // 4,500 + 5,100 = 9,600, below the cap of 17,000.
    const double worksheet = std::min(half_benefits, half_of_band_part) + 0.85 * over_adjusted;
    return std::min(worksheet, 0.85 * benefits);
}

TaxSplit calculate_total_income_tax_split(double ordinary_income, double qualified_dividends,
                                          const TaxYearCache& year_cache,
                                          const Simulation& sim_config, const RunContext& run,
                                          double social_security) {
    // Written as "not at least zero" so that a NaN income fails here too instead of spreading
    // through the tax into the buckets.
    if (!(ordinary_income >= 0.0) || !(qualified_dividends >= 0.0)) {
        throw std::runtime_error(
            "Tax engine received negative income inputs: ordinary_income=" +
            textFormat::shortest_decimal(ordinary_income) +
            ", qualified_dividends=" + textFormat::shortest_decimal(qualified_dividends));
    }
    TaxSplit split;
    // Stays at the full benefits unless the worksheet below replaces it.
    split.taxable_social_security = social_security;
    if (sim_config.calculate_income_taxes) {
        double federal_ordinary = ordinary_income;
        if (run._ss_thresholds && social_security > 0.0) {
            // The benefits are already inside the ordinary income, so they are taken out before
            // the taxable part is put back: 50,000 with 20,000 of benefits, 9,600 of them taxable,
            // becomes 39,600.
            const double other = ordinary_income - social_security;
            split.taxable_social_security = taxable_social_security(
                social_security, other + qualified_dividends, *run._ss_thresholds);
            federal_ordinary = other + split.taxable_social_security;
        }
        const auto [ordinary_tax, marginal_rate] =
            calculate_us_federal_income_tax(federal_ordinary, year_cache);
        split.federal_ordinary_tax = ordinary_tax;
        split.federal_marginal_rate = marginal_rate;
        // Uses the same reduced income as the ordinary tax, so untaxed benefits do not push the
        // dividends into a higher band.
        split.federal_qualified_dividend_tax = calculate_us_federal_qualified_dividend_tax(
            federal_ordinary, qualified_dividends, year_cache);
    }
    // For the state, dividends are ordinary income; it is taxed whether or not the federal
    // tax is computed.
    if (sim_config.calculate_state_taxes) {
        split.state_income_tax =
            calculate_state_income_tax(ordinary_income + qualified_dividends, year_cache, run);
    }
    // A part that is switched off is still at its initial zero.
    split.total_tax =
        split.federal_ordinary_tax + split.federal_qualified_dividend_tax + split.state_income_tax;
    return split;
}

double grossed_up_draw(double net, double ordinary_income, double qualified_dividends,
                       const TaxYearCache& year_cache, const Simulation& sim_config,
                       const RunContext& run, double social_security) {
    if (!(net > 0.0)) {
        return 0.0;
    }
    // The draw counts as ordinary income other than benefits, so it can also make more of the
    // benefits taxable; the slope measured below includes that effect.
    const auto tax_with = [&](double draw) {
        return calculate_total_income_tax_split(ordinary_income + draw, qualified_dividends,
                                                year_cache, sim_config, run, social_security)
            .total_tax;
    };
    const double base_tax = tax_with(0.0);
    // What a draw leaves after its own tax, and its slope over the next cent.
    const auto leaves = [&](double draw) { return draw - (tax_with(draw) - base_tax); };
    constexpr double kTolerance = 1e-6;
    constexpr double kSlopeStep = 0.01;
    constexpr int kMaxSteps = 100;
    // The draw lies above `low` (which leaves too little) and at most `high` (which leaves
    // enough) once such a draw has been seen. Where the tax is convex in the draw, Newton's steps
    // from below stay below and the interval never takes part.
    double low = 0.0;
    double high = NO_UPPER_LIMIT;
    // The first guess ignores the tax. If all of the draw falls in a 22 % bracket, a net of 7,800
    // leaves 6,084; the missing 1,716 divided by the slope 0.78 adds 2,200, and 10,000 is the
    // answer.
    double draw = net;
    for (int step = 0; step < kMaxSteps; ++step) {
        const double left = leaves(draw);
        const double missing = net - left;
        if (std::abs(missing) <= kTolerance) {
            break;
        }
        if (missing > 0.0) {
            low = std::max(low, draw);
        } else {
            high = std::min(high, draw);
        }
        // Measured over a cent rather than taken from the marginal rate in the split, which covers
        // only the federal ordinary tax.
        const double slope = (leaves(draw + kSlopeStep) - left) / kSlopeStep;
        // Stops before dividing by a slope that is zero, negative or NaN.
        if (!(slope > 1e-9)) {
            break;
        }
        const double next = draw + missing / slope;
        // Halving needs a finite `high`. Until a draw has left too much, each step goes upward
        // from `low` and is accepted as it is.
        draw = next > low && next < high ? next : 0.5 * (low + high);
    }
    // When the steps run out, this is the last draw tried, which may miss the tolerance.
    return draw;
}

std::pair<double, double> calculate_us_federal_income_tax(double total_income,
                                                          const TaxYearCache& year_cache) {
    // With the single table of year 0, an income of 76,100 leaves 60,000 taxable.
    const double taxable = total_income - year_cache.ordinary_standard_deduction;
    if (taxable <= 0.0) {
        return {0.0, 0.0};
    }
    const BracketTax result = walk_brackets(taxable, year_cache.ordinary_brackets);
    return {result.tax, result.marginal_rate};
}

double calculate_us_federal_qualified_dividend_tax(double ordinary_income,
                                                   double qualified_dividends,
                                                   const TaxYearCache& year_cache) {
    if (qualified_dividends <= 0.0) {
        return 0.0;
    }
    const double taxable_ordinary =
        std::max(0.0, ordinary_income - year_cache.ordinary_standard_deduction);

    // Ordinary income fills the bands first. Single, year 0: 40,000 of taxable ordinary income
    // leaves 8,350 of the zero band, so of 20,000 in dividends 11,650 are taxed at 15 %, which is
    // 1,747.50.
    const double zero_band_room = year_cache.qd_brackets[0].upper - taxable_ordinary;
    const double zero_taxed =
        zero_band_room <= 0.0 ? 0.0 : std::min(qualified_dividends, zero_band_room);
    const double remaining = qualified_dividends - zero_taxed;
    if (remaining <= 0.0) {
        return 0.0;
    }
    const double middle_band_room =
        year_cache.qd_brackets[1].upper - (taxable_ordinary + zero_taxed);
    const double middle_taxed =
        middle_band_room <= 0.0 ? 0.0 : std::min(remaining, middle_band_room);
    // The rates come from the constants, and the dividend list supplies only the limits, so a
    // change of rate has to be made in both places.
    return QUALIFIED_DIVIDEND_RATE_MIDDLE * middle_taxed +
           QUALIFIED_DIVIDEND_RATE_TOP * (remaining - middle_taxed);
}

double calculate_state_income_tax(double total_income, const TaxYearCache& year_cache,
                                  const RunContext& run) {
    // value() throws std::bad_optional_access if prepare_tax_tables has not set the flag.
    if (!run._state_tax_enabled.value()) {
        return 0.0;
    }
    // The year's tables carry state brackets exactly when the state is progressive.
    if (year_cache.state_brackets) {
        return walk_brackets(total_income, *year_cache.state_brackets).tax;
    }
    return total_income * run._state_tax_rate.value();
}

std::pair<double, double>
allocate_tax_proportionally_couple(double total_tax, double husband_income, double wife_income) {
    const double total_income = husband_income + wife_income;
    if (total_income <= 0.0 || total_tax <= 0.0) {
        return {0.0, 0.0};
    }
    // Multiplying first gives the usual result; for a tax of 9,000 on incomes of 60,000 and 30,000
    // the husband's share is 6,000.
    double husband_tax = total_tax * husband_income / total_income;
    if (!std::isfinite(husband_tax)) {
        // Tax and income both near the top of the double range: their product overflows, but
        // the share of the income does not.
        husband_tax = total_tax * (husband_income / total_income);
    }
    // The wife's share is the remainder, not a second rounded product, so rounding neither adds to
    // nor loses any of the tax.
    return {husband_tax, total_tax - husband_tax};
}

} // namespace taxEngine
