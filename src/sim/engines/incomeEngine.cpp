/*
 * Turns the amounts entered for each person into a year's nominal income, split by class and by
 * person. Factor lists held in PathContext carry the inflation, with index y belonging to
 * simulation year y. They describe one path and must be rebuilt for the next, while the Social
 * Security start ages are kept on the Person for the whole run. The yearly breakdown builds
 * missing lists itself; the survivor's income and the 401(k) amounts take a const path and throw
 * instead. Employee contributions are worked out separately and then subtracted from a finished
 * record.
 */
#include "sim/engines/incomeEngine.h"

#include "sim/engines/socialSecurity.h"
#include "sim/engines/survivorEngine.h"
#include "utils/textFormat.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace incomeEngine {

namespace {

// Benefits claimed later than 70 grow no further, so they count as claimed at 70.
constexpr int LATEST_SS_START_AGE = 70;

// A claim age of 72 gives 70, one of 67 stays 67.
int ss_start_age(const Person& person) {
    return std::min(person.ss_age, LATEST_SS_START_AGE);
}

// The share p / 100 is formed first so that a pension with full adjustment follows exactly the
// cumulative inflation factors.
void build_pension_factors(const Simulation& sim_config, const PathInflation& inflation,
                           double adjustment_pct, std::vector<double>& factors) {
    // A negative horizon counts as 0, which leaves a list holding just the 1.0 of the start year.
    const int n = std::max(sim_config.years_to_simulate, 0);
    const double share = adjustment_pct / 100.0;
    factors.resize(static_cast<std::size_t>(n) + 1);
    factors[0] = 1.0;
    for (int y = 1; y <= n; ++y) {
        // With an adjustment of 50 and inflation of 4 %, the share is 0.5 and the pension grows by
        // 1.02 that year. An adjustment of 0 keeps the factor at 1.0 throughout.
        factors[y] = factors[y - 1] * (1.0 + inflation.rate(y) * share);
    }
}

void build_into(std::optional<std::vector<double>>& cache, const Simulation& sim_config,
                const PathInflation& inflation, double adjustment_pct) {
    // The vector is created once and then refilled, so later paths on the same PathContext can
    // reuse its storage.
    if (!cache) {
        cache.emplace();
    }
    build_pension_factors(sim_config, inflation, adjustment_pct, *cache);
}

// Both conditions are needed: the setting may be on without a Person, and a Person may be passed
// while the setting is off. Callers dereference `wife` only after this returns true.
bool has_second_person(const Simulation& sim_config, const Person* wife) {
    return sim_config.second_person_enabled && wife != nullptr;
}

// The person's Social Security of the year in start-year dollars: from a PIA, the own and
// spousal benefits of the months paid; otherwise the yearly amount from the start age on.
[[gnu::always_inline]] inline double
social_security_today(const Person& person, const Person* other, int current_age, int start_year) {
    // A PIA takes precedence over the entered yearly amount `ss`, which is then ignored.
    if (person.ss_pia) {
        return socialSecurity::yearly_benefit(
            socialSecurity::entitlement(person, other, start_year), current_age);
    }
    // The prepared start age is used when there is one; the fallback applies the same cap at 70,
    // so both routes agree as long as ss_age has not changed since preparation.
    return current_age >= person._ss_start_age.value_or(ss_start_age(person)) ? person.ss : 0.0;
}

// Adds one person's wages, Social Security, pension and annuity of the year to the classes and
// returns that person's own income including the RMD. `other` is the spouse, null for a single
// person.
// Inlined into both the couple's and the survivor's income, as it was while the couple's was its
// only caller: a call per person and year costs the year loop more than its size.
[[gnu::always_inline]] inline double add_person_income(IncomeByClass& by_class,
                                                       const Person& person, const Person* other,
                                                       int current_age, int start_year,
                                                       double inflation_factor,
                                                       double pension_factor, double rmd) {
    double work = 0.0;
    double pension = 0.0;
    double annuity = 0.0;
    // Wages stop in the year the retirement age is reached: with retire_age 65, age 64 still earns
    // and age 65 does not.
    if (current_age < person.retire_age) {
        work = person.income * inflation_factor;
    }
    const double ss =
        social_security_today(person, other, current_age, start_year) * inflation_factor;
    if (current_age >= person.pension_age) {
        pension = person.pension * pension_factor;
    }
    if (current_age >= person.annuity_age) {
        // No factor is applied, so the annuity stays at its entered nominal amount.
        annuity = person.annuity;
    }
    by_class.work += work;
    by_class.ss += ss;
    by_class.pension += pension;
    by_class.annuity += annuity;
    // The RMD is part of the returned sum but is not added to by_class here; the callers set that
    // class themselves, once for the household.
    return rmd + work + ss + pension + annuity;
}

} // namespace

void prepare_social_security_start_ages(Person& husband, Person* wife,
                                        const Simulation& sim_config) {
    husband._ss_start_age = ss_start_age(husband);
    if (has_second_person(sim_config, wife)) {
        wife->_ss_start_age = ss_start_age(*wife);
    }
}

void initialize_income_engine_for_simulation(const Person& husband, const Person* wife,
                                             const Simulation& sim_config, const RunContext& run,
                                             PathContext& path) {
    // An existing list is kept and handed over for refilling, which saves an allocation per path.
    if (!path._income_inflation_factors) {
        path._income_inflation_factors.emplace();
    }
    build_cumulative_inflation_factors(sim_config, run, path, *path._income_inflation_factors);
    const PathInflation inflation(sim_config, run, path);
    build_into(path._husband_pension_factors, sim_config, inflation,
               husband.pension_inflation_adjustment_pct);
    if (has_second_person(sim_config, wife)) {
        build_into(path._wife_pension_factors, sim_config, inflation,
                   wife->pension_inflation_adjustment_pct);
    } else {
        // Dropping the wife's list keeps factors of an earlier couple from being taken for current
        // ones; calculate_survivor_income then throws.
        path._wife_pension_factors.reset();
    }
}

IncomeRecord calculate_income_breakdown(const Person& husband, const Person* wife,
                                        int curr_husband_age, int curr_wife_age, double rmd_h,
                                        double rmd_w, int year, const Simulation& sim_config,
                                        const RunContext& run, PathContext& path) {
    const bool couple = has_second_person(sim_config, wife);
    // Only the presence of the lists is tested, not which path they came from. A PathContext
    // reused for another path therefore has to be initialized explicitly, or the old factors stay
    // in use.
    if (!path._income_inflation_factors || !path._husband_pension_factors ||
        (couple && !path._wife_pension_factors)) {
        initialize_income_engine_for_simulation(husband, wife, sim_config, run, path);
    }
    // A single person's record must not carry a second RMD: by_class.rmd below adds both values
    // unconditionally.
    if (!couple) {
        rmd_w = 0.0;
    }

    // `year` indexes the lists without a bounds check, so it must lie within the horizon they were
    // built for.
    const double f = (*path._income_inflation_factors)[year];
    IncomeRecord income;
    const int start = sim_config.start_year;
    income.by_person.husband =
        add_person_income(income.by_class, husband, couple ? wife : nullptr, curr_husband_age,
                          start, f, (*path._husband_pension_factors)[year], rmd_h);
    // Read before the wife is added, while the class total still holds the husband's benefit
    // alone.
    income.social_security.husband = income.by_class.ss;
    if (couple) {
        income.by_person.wife =
            add_person_income(income.by_class, *wife, &husband, curr_wife_age, start, f,
                              (*path._wife_pension_factors)[year], rmd_w);
        // The wife's benefit is what the class total gained since the husband's was noted: 50,000
        // in total less his 30,000 leaves 20,000.
        income.social_security.wife = income.by_class.ss - income.social_security.husband;
    }

    IncomeByClass& c = income.by_class;
    c.rmd = rmd_h + rmd_w;
    // The total is summed from the classes, so the RMDs have to be in c.rmd first.
    income.total = c.work + c.pension + c.annuity + c.ss + c.rmd;
    return income;
}

IncomeRecord calculate_survivor_income(const Person& survivor, std::size_t survivor_index,
                                       const Person& deceased, int survivor_age, int deceased_age,
                                       double survivor_benefit, double rmd, int year,
                                       const Simulation& sim_config, const PathContext& path) {
    // The path is const here, so missing factors cannot be built on demand. Both pension lists are
    // needed, as the deceased's pension goes on growing by the deceased's own adjustment.
    if (!path._income_inflation_factors || !path._husband_pension_factors ||
        !path._wife_pension_factors) {
        throw std::runtime_error("Income engine not initialized before a survivor's income.");
    }
    const double f = (*path._income_inflation_factors)[year];
    // Index 0 is the husband and any other index selects the wife's list; the deceased's list is
    // picked the opposite way round.
    const std::vector<double>& own_factors =
        survivor_index == 0 ? *path._husband_pension_factors : *path._wife_pension_factors;
    const std::vector<double>& deceased_factors =
        survivor_index == 0 ? *path._wife_pension_factors : *path._husband_pension_factors;
    IncomeRecord income;
    IncomeByClass& c = income.by_class;
    // The survivor's own income, without the spouse's benefit, which ends with the death; the
    // Social Security is the larger of the own benefit and the survivor's benefit.
    double own = add_person_income(c, survivor, nullptr, survivor_age, sim_config.start_year, f,
                                   own_factors[year], rmd);
    if (survivor_age >= survivorEngine::kEarliestSurvivorAge) {
        // The benefit comes in start-year dollars and must be inflated before it is compared with
        // c.ss, which is already nominal.
        const double on_record = survivor_benefit * f;
        if (on_record > c.ss) {
            // Only the excess is added, because the own benefit is already in `own`. With 20,000
            // of their own and 30,000 on the record, `own` rises by 10,000 and c.ss becomes
            // 30,000.
            own += on_record - c.ss;
            c.ss = on_record;
        }
    }
    // The deceased's pension and annuity at their survivor's shares, from the ages at which the
    // deceased would have received them.
    if (deceased_age >= deceased.pension_age) {
        // A pension of 10,000 with a factor of 1.1 and a survivor's share of 50 pays 5,500.
        const double pension =
            deceased.pension * deceased_factors[year] * deceased.pension_survivor_pct / 100.0;
        c.pension += pension;
        own += pension;
    }
    if (deceased_age >= deceased.annuity_age) {
        const double annuity = deceased.annuity * deceased.annuity_survivor_pct / 100.0;
        c.annuity += annuity;
        own += annuity;
    }
    income.by_person[survivor_index] = own;
    c.rmd = rmd;
    income.total = c.work + c.pension + c.annuity + c.ss + c.rmd;
    return income;
}

std::pair<double, double> calculate_pre_tax_401k_contributions(const Person& person,
                                                               int current_age, int year,
                                                               const PathContext& path) {
    if (!path._income_inflation_factors) {
        throw std::runtime_error(
            "Income engine not initialized before 401(k) contribution calculation.");
    }
    // The same age test as for wages, so no contribution is made in a year without them.
    if (current_age >= person.retire_age) {
        return {0.0, 0.0};
    }
    const double f = (*path._income_inflation_factors)[year];
    // Negative products are cut to 0, which keeps both contributions from going below zero.
    const double wage = std::max(0.0, person.income * f);
    const double requested_employee = std::max(0.0, person.annual_401k_contribution * f);
    const double requested_employer = std::max(0.0, person.annual_employer_match * f);

    // With a wage of 15,000 and a requested 20,000, the employee contributes 15,000. The match is
    // not scaled down with it: an employer amount of 5,000 is still paid in full.
    const double employee = requested_employee <= wage ? requested_employee : wage;
    const double employer = employee > 0.0 ? requested_employer : 0.0;
    return {employee, employer};
}

void apply_employee_401k_to_income(IncomeRecord& income, double employee_contribution,
                                   std::size_t person) {
    // Zero or negative contributions change nothing, so callers need not test for them.
    if (employee_contribution <= 0.0) {
        return;
    }
    // The same amount leaves the total, the person and the wages, which keeps the three views of
    // the record in step. Calling this twice for one contribution would subtract it twice.
    income.total -= employee_contribution;
    income.by_person[person] -= employee_contribution;
    income.by_class.work -= employee_contribution;
}

void apply_employee_401k_to_income(IncomeRecord& income, double employee_contribution,
                                   std::string_view person_key) {
    // The key is checked before anything is subtracted, and an unknown one must not fall through
    // to the wife's index below.
    if (person_key != "husband" && person_key != "wife") {
        throw std::out_of_range(textFormat::quoted(person_key));
    }
    apply_employee_401k_to_income(income, employee_contribution, person_key == "husband" ? 0 : 1);
}

} // namespace incomeEngine
