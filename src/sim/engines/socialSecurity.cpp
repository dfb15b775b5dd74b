/*
 * Turns claiming ages and PIAs into monthly benefits, then into yearly totals. entitlement does
 * the work that depends on the household, using the factor functions for the reductions and
 * credits; yearly_benefit then needs only its result and an age. Every function is free of stored
 * state.
 */
#include "sim/engines/socialSecurity.h"

#include <algorithm>

namespace socialSecurity {

namespace {

constexpr int kReducedMonthsAtFirstRate = 36;

// The reduction for `early` months before full retirement age: `first_rate` per month for the
// first 36, 5/12 of 1 % for each further one.
double early_reduction(int early, double first_rate) {
    // Sixty months early at 5/900 gives 36 x 5/900 + 24 x 5/1200 = 0.2 + 0.1 = 0.3, so 70 % is
    // left.
    const int first = std::min(early, kReducedMonthsAtFirstRate);
    const int further = std::max(0, early - kReducedMonthsAtFirstRate);
    return first * first_rate + further * (5.0 / 1200.0);
}

} // namespace

int full_retirement_age_months(int birth_year) {
    const int year = std::max(birth_year, 1943);
    if (year <= 1954) {
        return 66 * 12;
    }
    if (year >= 1960) {
        return 67 * 12;
    }
    // Birth year 1957 gives 792 + 6 = 798 months, or 66 years and 6 months.
    return 66 * 12 + 2 * (year - 1954);
}

double own_benefit_factor(int claim_months, int fra_months) {
    const int claim = clamped_claim_months(claim_months);
    if (claim >= fra_months) {
        // The clamp above ends the credits at 70: from 804 months to 840 the factor is 1.24.
        return 1.0 + (claim - fra_months) * (2.0 / 300.0);
    }
    return 1.0 - early_reduction(fra_months - claim, 5.0 / 900.0);
}

double spousal_benefit_factor(int entitlement_months, int fra_months) {
    if (entitlement_months >= fra_months) {
        return 1.0;
    }
    return 1.0 - early_reduction(fra_months - entitlement_months, 25.0 / 3600.0);
}

int clamped_claim_months(int claim_months) {
    return std::clamp(claim_months, EARLIEST_CLAIM_MONTHS, LATEST_CLAIM_MONTHS);
}

int claim_months(const Person& person) {
    return clamped_claim_months(person.ss_claim_months.value_or(person.ss_age * 12));
}

Entitlement entitlement(const Person& person, const Person* other, int start_year) {
    const double pia = person.ss_pia.value_or(0.0);
    const int fra = full_retirement_age_months(start_year - person.age);
    const int claim = claim_months(person);
    Entitlement result{.own_monthly = pia * own_benefit_factor(claim, fra),
                       .own_start_months = claim};
    // The spousal fields keep their zeros, so yearly_benefit adds nothing for them.
    if (other == nullptr || !other->ss_pia) {
        return result;
    }
    // PIAs of 800 and 2,000 leave an excess of 200; an own PIA of half the other's or more leaves
    // 0.
    const double excess = std::max(0.0, 0.5 * *other->ss_pia - pia);
    // The other's claim at the person's own age: the other is (other.age - person.age) years
    // older.
    const int other_claim = claim_months(*other) - 12 * (other->age - person.age);
    // For a person of 60 whose spouse is 63 and claims at 804 months, other_claim is 804 - 36 =
    // 768, so an own claim at 744 still waits until 768 for the spousal part.
    const int start = std::max(claim, other_claim);
    result.spousal_monthly = excess * spousal_benefit_factor(start, fra);
    result.spousal_start_months = start;
    return result;
}

int months_paid(int age, int start_months) {
    // A start at 749 months pays 756 - 749 = 7 months at age 62.
    return std::clamp(12 * (age + 1) - start_months, 0, 12);
}

double yearly_benefit(const Entitlement& entitlement, int age) {
    // Each part is prorated from its own start, so one year can hold twelve own payments and fewer
    // spousal ones.
    return entitlement.own_monthly * months_paid(age, entitlement.own_start_months) +
           entitlement.spousal_monthly * months_paid(age, entitlement.spousal_start_months);
}

} // namespace socialSecurity
