#pragma once

#include "sim/config/simulationObject.h"
#include "sim/engines/taxTypes.h"
#include "sim/loop/runContext.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

// Yearly income tax of the household: federal tax on ordinary income, federal tax on qualified
// dividends stacked on top of it, and state income tax. The tables are those of tax year 2026,
// taken as the values of simulation year 0 and inflated along the path's own inflation, so
// brackets and the standard deduction keep pace with the inflation the simulation assumes.
namespace taxEngine {

inline constexpr double NO_UPPER_LIMIT = std::numeric_limits<double>::infinity();

// A bracket list from its (upper limit, rate) pairs; the last limit must be NO_UPPER_LIMIT.
template <std::size_t N>
constexpr BracketList make_brackets(const Bracket (&brackets)[N]) {
    static_assert(N > 0 && N <= BracketList::capacity);
    BracketList list{};
    for (std::size_t i = 0; i < N; ++i) {
        list.items[i] = brackets[i];
    }
    list.count = N;
    return list;
}

// The 2026 federal tables of one filing key. The dividend list holds the upper limits of the
// 0 %, 15 % and 20 % bands of taxable income (ordinary income plus dividends).
struct FederalTaxTables {
    std::string_view filing_key;
    double standard_deduction;
    BracketList ordinary_brackets;
    BracketList qd_brackets;
};

// "Single" applies only to the filing status "Single"; every other status uses "Other".
inline constexpr FederalTaxTables FEDERAL_TAX_TABLES_SINGLE_2026{
    "Single",
    16'100.0,
    make_brackets({{12'400.0, 0.10},
                   {50'400.0, 0.12},
                   {105'700.0, 0.22},
                   {201'775.0, 0.24},
                   {256'225.0, 0.32},
                   {640'600.0, 0.35},
                   {NO_UPPER_LIMIT, 0.37}}),
    make_brackets({{48'350.0, 0.0}, {533'400.0, 0.15}, {NO_UPPER_LIMIT, 0.20}}),
};

inline constexpr FederalTaxTables FEDERAL_TAX_TABLES_OTHER_2026{
    "Other",
    32'200.0,
    make_brackets({{24'800.0, 0.10},
                   {100'800.0, 0.12},
                   {211'400.0, 0.22},
                   {403'550.0, 0.24},
                   {512'450.0, 0.32},
                   {768'700.0, 0.35},
                   {NO_UPPER_LIMIT, 0.37}}),
    make_brackets({{96'700.0, 0.0}, {600'050.0, 0.15}, {NO_UPPER_LIMIT, 0.20}}),
};

inline constexpr double QUALIFIED_DIVIDEND_RATE_MIDDLE = 0.15;
inline constexpr double QUALIFIED_DIVIDEND_RATE_TOP = 0.20;

enum class StateTaxType { none, flat, progressive };

// The text stored in `_state_tax_type`: "none", "flat" or "progressive".
constexpr std::string_view state_tax_type_name(StateTaxType type) {
    switch (type) {
    case StateTaxType::flat:
        return "flat";
    case StateTaxType::progressive:
        return "progressive";
    case StateTaxType::none:
        break;
    }
    return "none";
}

// A state's income tax. State taxable income is ordinary income plus dividends, with no state
// deduction; a flat rate applies to all of it, progressive brackets per filing key.
struct StateTaxRule {
    std::string_view code;
    StateTaxType type;
    double rate;
    BracketList single_brackets;
    BracketList other_brackets;
};

constexpr StateTaxRule no_income_tax(std::string_view code) {
    return {code, StateTaxType::none, 0.0, {}, {}};
}

constexpr StateTaxRule flat_income_tax(std::string_view code, double rate) {
    return {code, StateTaxType::flat, rate, {}, {}};
}

constexpr StateTaxRule progressive_income_tax(std::string_view code, BracketList single,
                                              BracketList other) {
    return {code, StateTaxType::progressive, 0.0, single, other};
}

// A state whose brackets do not depend on the filing key.
constexpr StateTaxRule progressive_income_tax(std::string_view code, BracketList brackets) {
    return progressive_income_tax(code, brackets, brackets);
}

// Keyed by two-letter code in ascending order. A code without a rule ("", "NH", "OH", "OK", ...)
// means no state income tax.
inline constexpr std::array STATE_TAX_RULES = {
    no_income_tax("AK"),
    progressive_income_tax(
        "AL", make_brackets({{500.0, 0.02}, {3'000.0, 0.04}, {NO_UPPER_LIMIT, 0.05}}),
        make_brackets({{1'000.0, 0.02}, {6'000.0, 0.04}, {NO_UPPER_LIMIT, 0.05}})),
    progressive_income_tax(
        "AR", make_brackets({{4'300.0, 0.02}, {8'400.0, 0.04}, {NO_UPPER_LIMIT, 0.055}})),
    flat_income_tax("AZ", 0.025),
    progressive_income_tax("CA",
                           make_brackets({{10'099.0, 0.01},
                                          {23'942.0, 0.02},
                                          {37'788.0, 0.04},
                                          {52'455.0, 0.06},
                                          {66'295.0, 0.08},
                                          {338'639.0, 0.093},
                                          {NO_UPPER_LIMIT, 0.123}}),
                           make_brackets({{20'198.0, 0.01},
                                          {47'884.0, 0.02},
                                          {75'576.0, 0.04},
                                          {104'910.0, 0.06},
                                          {132'590.0, 0.08},
                                          {677'278.0, 0.093},
                                          {NO_UPPER_LIMIT, 0.123}})),
    flat_income_tax("CO", 0.044),
    progressive_income_tax(
        "CT",
        make_brackets(
            {{10'000.0, 0.03}, {50'000.0, 0.05}, {100'000.0, 0.055}, {NO_UPPER_LIMIT, 0.0699}}),
        make_brackets(
            {{20'000.0, 0.03}, {100'000.0, 0.05}, {200'000.0, 0.055}, {NO_UPPER_LIMIT, 0.0699}})),
    progressive_income_tax("DC",
                           make_brackets({{10'000.0, 0.04},
                                          {40'000.0, 0.06},
                                          {60'000.0, 0.065},
                                          {250'000.0, 0.085},
                                          {NO_UPPER_LIMIT, 0.0975}}),
                           make_brackets({{20'000.0, 0.04},
                                          {80'000.0, 0.06},
                                          {120'000.0, 0.065},
                                          {250'000.0, 0.085},
                                          {NO_UPPER_LIMIT, 0.0975}})),
    progressive_income_tax("DE", make_brackets({{2'000.0, 0.022},
                                                {5'000.0, 0.039},
                                                {10'000.0, 0.048},
                                                {20'000.0, 0.052},
                                                {NO_UPPER_LIMIT, 0.066}})),
    no_income_tax("FL"),
    flat_income_tax("GA", 0.0549),
    progressive_income_tax(
        "HI",
        make_brackets(
            {{2'400.0, 0.014}, {4'800.0, 0.032}, {9'600.0, 0.055}, {NO_UPPER_LIMIT, 0.11}}),
        make_brackets(
            {{4'800.0, 0.014}, {9'600.0, 0.032}, {19'200.0, 0.055}, {NO_UPPER_LIMIT, 0.11}})),
    progressive_income_tax(
        "IA", make_brackets({{6'000.0, 0.044}, {30'000.0, 0.0575}, {NO_UPPER_LIMIT, 0.06}}),
        make_brackets({{12'000.0, 0.044}, {60'000.0, 0.0575}, {NO_UPPER_LIMIT, 0.06}})),
    progressive_income_tax(
        "ID", make_brackets({{1'600.0, 0.01}, {4'800.0, 0.03}, {NO_UPPER_LIMIT, 0.058}}),
        make_brackets({{3'200.0, 0.01}, {9'600.0, 0.03}, {NO_UPPER_LIMIT, 0.058}})),
    flat_income_tax("IL", 0.0495),
    flat_income_tax("IN", 0.0323),
    progressive_income_tax(
        "KS", make_brackets({{15'000.0, 0.031}, {30'000.0, 0.0525}, {NO_UPPER_LIMIT, 0.057}}),
        make_brackets({{30'000.0, 0.031}, {60'000.0, 0.0525}, {NO_UPPER_LIMIT, 0.057}})),
    flat_income_tax("KY", 0.045),
    progressive_income_tax(
        "LA", make_brackets({{12'500.0, 0.0185}, {50'000.0, 0.035}, {NO_UPPER_LIMIT, 0.0425}}),
        make_brackets({{25'000.0, 0.0185}, {100'000.0, 0.035}, {NO_UPPER_LIMIT, 0.0425}})),
    flat_income_tax("MA", 0.05),
    progressive_income_tax(
        "MD", make_brackets(
                  {{1'000.0, 0.02}, {2'000.0, 0.03}, {3'000.0, 0.04}, {NO_UPPER_LIMIT, 0.0575}})),
    progressive_income_tax(
        "ME", make_brackets({{23'000.0, 0.058}, {54'450.0, 0.0675}, {NO_UPPER_LIMIT, 0.0715}}),
        make_brackets({{46'000.0, 0.058}, {108'900.0, 0.0675}, {NO_UPPER_LIMIT, 0.0715}})),
    flat_income_tax("MI", 0.0425),
    progressive_income_tax(
        "MN", make_brackets({{30'000.0, 0.0535}, {100'000.0, 0.068}, {NO_UPPER_LIMIT, 0.0985}}),
        make_brackets({{60'000.0, 0.0535}, {200'000.0, 0.068}, {NO_UPPER_LIMIT, 0.0985}})),
    progressive_income_tax(
        "MO",
        make_brackets(
            {{1'000.0, 0.015}, {3'000.0, 0.02}, {5'000.0, 0.025}, {NO_UPPER_LIMIT, 0.0495}}),
        make_brackets(
            {{2'000.0, 0.015}, {6'000.0, 0.02}, {10'000.0, 0.025}, {NO_UPPER_LIMIT, 0.0495}})),
    progressive_income_tax("MS", make_brackets({{5'000.0, 0.04}, {NO_UPPER_LIMIT, 0.05}}),
                           make_brackets({{10'000.0, 0.04}, {NO_UPPER_LIMIT, 0.05}})),
    progressive_income_tax(
        "MT",
        make_brackets(
            {{3'600.0, 0.01}, {6'800.0, 0.02}, {10'400.0, 0.03}, {NO_UPPER_LIMIT, 0.0675}}),
        make_brackets(
            {{7'200.0, 0.01}, {13'600.0, 0.02}, {20'800.0, 0.03}, {NO_UPPER_LIMIT, 0.0675}})),
    flat_income_tax("NC", 0.0475),
    progressive_income_tax("ND", make_brackets({{40'000.0, 0.011}, {NO_UPPER_LIMIT, 0.029}}),
                           make_brackets({{80'000.0, 0.011}, {NO_UPPER_LIMIT, 0.029}})),
    progressive_income_tax(
        "NE", make_brackets({{3'600.0, 0.0246}, {19'000.0, 0.0351}, {NO_UPPER_LIMIT, 0.0684}}),
        make_brackets({{7'200.0, 0.0246}, {38'000.0, 0.0351}, {NO_UPPER_LIMIT, 0.0684}})),
    progressive_income_tax("NJ", make_brackets({{20'000.0, 0.014},
                                                {35'000.0, 0.0175},
                                                {40'000.0, 0.035},
                                                {75'000.0, 0.05525},
                                                {NO_UPPER_LIMIT, 0.1075}})),
    progressive_income_tax(
        "NM", make_brackets({{5'500.0, 0.017}, {11'000.0, 0.032}, {NO_UPPER_LIMIT, 0.059}}),
        make_brackets({{8'000.0, 0.017}, {16'000.0, 0.032}, {NO_UPPER_LIMIT, 0.059}})),
    no_income_tax("NV"),
    progressive_income_tax("NY",
                           make_brackets({{8'500.0, 0.04},
                                          {11'700.0, 0.045},
                                          {13'900.0, 0.0525},
                                          {21'400.0, 0.059},
                                          {NO_UPPER_LIMIT, 0.109}}),
                           make_brackets({{17'150.0, 0.04},
                                          {23'600.0, 0.045},
                                          {27'900.0, 0.0525},
                                          {43'000.0, 0.059},
                                          {NO_UPPER_LIMIT, 0.109}})),
    progressive_income_tax(
        "OR", make_brackets({{3'750.0, 0.0475}, {9'450.0, 0.0675}, {NO_UPPER_LIMIT, 0.099}}),
        make_brackets({{7'500.0, 0.0475}, {18'900.0, 0.0675}, {NO_UPPER_LIMIT, 0.099}})),
    flat_income_tax("PA", 0.0307),
    progressive_income_tax(
        "RI", make_brackets({{68'200.0, 0.0375}, {155'050.0, 0.0475}, {NO_UPPER_LIMIT, 0.0599}})),
    progressive_income_tax(
        "SC", make_brackets({{3'200.0, 0.03}, {16'040.0, 0.065}, {NO_UPPER_LIMIT, 0.07}}),
        make_brackets({{6'400.0, 0.03}, {32'080.0, 0.065}, {NO_UPPER_LIMIT, 0.07}})),
    no_income_tax("SD"),
    no_income_tax("TN"),
    no_income_tax("TX"),
    flat_income_tax("UT", 0.0485),
    progressive_income_tax(
        "VA",
        make_brackets(
            {{3'000.0, 0.02}, {5'000.0, 0.03}, {17'000.0, 0.05}, {NO_UPPER_LIMIT, 0.0575}}),
        make_brackets(
            {{6'000.0, 0.02}, {10'000.0, 0.03}, {34'000.0, 0.05}, {NO_UPPER_LIMIT, 0.0575}})),
    progressive_income_tax(
        "VT", make_brackets({{40'950.0, 0.0335}, {99'200.0, 0.066}, {NO_UPPER_LIMIT, 0.0875}}),
        make_brackets({{81'850.0, 0.0335}, {198'400.0, 0.066}, {NO_UPPER_LIMIT, 0.0875}})),
    no_income_tax("WA"),
    progressive_income_tax(
        "WI", make_brackets({{13'810.0, 0.0354}, {27'630.0, 0.0465}, {NO_UPPER_LIMIT, 0.0765}}),
        make_brackets({{27'630.0, 0.0354}, {55'260.0, 0.0465}, {NO_UPPER_LIMIT, 0.0765}})),
    progressive_income_tax(
        "WV", make_brackets({{10'000.0, 0.03}, {25'000.0, 0.04}, {NO_UPPER_LIMIT, 0.065}}),
        make_brackets({{20'000.0, 0.03}, {50'000.0, 0.04}, {NO_UPPER_LIMIT, 0.065}})),
    no_income_tax("WY"),
};

// The rule of a state code, or null when the code has none.
const StateTaxRule* find_state_tax_rule(std::string_view code);

// The results of a year's tax, in dollars of the simulated year; the marginal rate is the
// federal ordinary one. The taxable Social Security is the part of the benefits the federal tax
// counts as ordinary income: all of them in the simplified way (and whenever federal taxes are
// off).
struct TaxSplit {
    double federal_ordinary_tax = 0.0;
    double federal_qualified_dividend_tax = 0.0;
    double state_income_tax = 0.0;
    double total_tax = 0.0;
    double federal_marginal_rate = 0.0;
    double taxable_social_security = 0.0;
};

// The taxable part of a year's Social Security `benefits` by the federal worksheet. Provisional
// income is `other_income` (the income other than benefits, dividends included) plus half the
// benefits. Nothing below the base amount; between the base and the adjusted base, half of the
// excess, at most half the benefits; above it, 85 % of the excess over the adjusted base plus the
// lesser of half the benefits and half the band between the bases (4,500 single, 6,000 joint);
// never more than 85 % of the benefits.
double taxable_social_security(double benefits, double other_income,
                               const SocialSecurityThresholds& thresholds);

// Sets the filing key, the 2026 tables of the filing status, the state rule and, under the
// federal rules for Social Security, the worksheet's thresholds of the filing status on the run
// context. Runs once per run, before the first path.
void prepare_tax_tables(const Simulation& sim_config, RunContext& run);

// Sets the path's cumulative inflation factors and an empty year cache. Called at the start of
// every path, after the year loop has set `_active_historical_sim_index`; reuses the caches'
// storage across paths, and keeps the year tables when the factors are those they were built from.
void initialize_tax_engine_for_simulation(const Simulation& sim_config, const RunContext& run,
                                          PathContext& path);

// The tables of simulation year `year` (0 ... years_to_simulate) inflated to that year, built on
// the first request of the path and kept. Fails with std::out_of_range for any other year.
const TaxYearCache& prepare_tax_year_cache(int year, const RunContext& run, PathContext& path);

// Federal tax on ordinary income and on qualified dividends when federal taxes are on, state tax
// on both together when state taxes are on. Negative inputs are a std::runtime_error.
// `social_security` is the part of the ordinary income that is Social Security benefits: under
// the federal rules (RunContext::_ss_thresholds present) the federal tax counts only its taxable
// part (taxable_social_security over the rest of the income); the state tax counts it all.
TaxSplit calculate_total_income_tax_split(double ordinary_income, double qualified_dividends,
                                          const TaxYearCache& year_cache,
                                          const Simulation& sim_config, const RunContext& run,
                                          double social_security = 0.0);

// The pre-tax draw G that leaves `net` dollars once it has paid the extra tax it causes on top of
// the year's ordinary income and qualified dividends: G - (tax(ordinary + G) - tax(ordinary)) =
// net, to a millionth of a dollar. The tax is piecewise linear in the draw, so Newton's steps on
// the marginal rate reach the draw in a few steps; where the taxable part of `social_security`
// (as in calculate_total_income_tax_split) makes the marginal rate fall again, a step that would
// pass the draw is replaced by halving the interval known to hold it. 0 for a net of 0 or less;
// when the marginal rate leaves nothing of a further dollar, the draw found so far.
double grossed_up_draw(double net, double ordinary_income, double qualified_dividends,
                       const TaxYearCache& year_cache, const Simulation& sim_config,
                       const RunContext& run, double social_security = 0.0);

// (tax, marginal rate) on the income less the year's standard deduction; (0.0, 0.0) when nothing
// is taxable. Taxable income exactly at an upper limit stays in the lower bracket.
std::pair<double, double> calculate_us_federal_income_tax(double total_income,
                                                          const TaxYearCache& year_cache);

// Dividends stacked on top of taxable ordinary income; a standard deduction larger than ordinary
// income does not shelter the dividends.
double calculate_us_federal_qualified_dividend_tax(double ordinary_income,
                                                   double qualified_dividends,
                                                   const TaxYearCache& year_cache);

double calculate_state_income_tax(double total_income, const TaxYearCache& year_cache,
                                  const RunContext& run);

// (husband's tax, wife's tax) in proportion to income; the two add up exactly to the tax.
std::pair<double, double>
allocate_tax_proportionally_couple(double total_tax, double husband_income, double wife_income);

} // namespace taxEngine
