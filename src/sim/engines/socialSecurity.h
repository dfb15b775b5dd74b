#pragma once

#include "dataClasses/person.h"

// Social Security benefits worked out from a person's benefit at full retirement age (the PIA,
// monthly, in start-year dollars) and claiming age: the full retirement age by year of birth,
// the own benefit's reduction before it and credits after it, and the spouse's benefit.
//
// Ages are counted in months. A person of age A in the start year was born in start year - A
// and turns each age in January, so a claim at 62 years and 5 months pays from June of the
// year the person turns 62. Amounts are the unrounded rates: a $2,000 PIA claimed 24 months
// early pays 1,733.33... a month here, not the 1,733.30 of the agency's rounding down to the
// dime (nor the whole dollar it pays).
namespace socialSecurity {

inline constexpr int EARLIEST_CLAIM_MONTHS = 62 * 12;
inline constexpr int LATEST_CLAIM_MONTHS = 70 * 12;

// 66 years for births 1943-1954, two months more for each year 1955-1959, 67 for 1960 and
// later. Earlier births count as born in 1943 (a claim that would lie before the start year).
int full_retirement_age_months(int birth_year);

// The share of the PIA paid on the own record for a claim at `claim_months`: 5/9 of 1 % less
// for each of the first 36 months before full retirement age, 5/12 of 1 % for each further
// month; 2/3 of 1 % more for each month after it, up to 70.
double own_benefit_factor(int claim_months, int fra_months);

// The share of the spouse's benefit paid from `entitlement_months`: 25/36 of 1 % less for each
// of the first 36 months before full retirement age, 5/12 of 1 % for each further month, and
// no credits after it.
double spousal_benefit_factor(int entitlement_months, int fra_months);

// A claiming age kept within 62 and 70.
int clamped_claim_months(int claim_months);

// The person's claiming age in months: the one entered, or else ss_age x 12, within 62 and 70.
int claim_months(const Person& person);

// What a person with a PIA receives, monthly in start-year dollars, and from which age in
// months: the own benefit from the claim, and the spousal excess (up to half the other's PIA
// less the own PIA, reduced for the age it starts at) from the later of the own claim and the
// other's claim, as deemed filing makes a claim for one a claim for both.
struct Entitlement {
    double own_monthly = 0.0;
    int own_start_months = 0;
    double spousal_monthly = 0.0;
    int spousal_start_months = 0;
};

// The entitlement of `person` in a household starting in `start_year`; `other` is the spouse
// (null for a single person). There is a spousal part only when both have a PIA. The person
// must have one.
Entitlement entitlement(const Person& person, const Person* other, int start_year);

// Months of the year in which a person of age `age` (in whole years) is paid something starting
// at `start_months`: 0 before the year of the start, the months from it on in that year, 12
// after it.
int months_paid(int age, int start_months);

// The benefits of a year in which the person is `age`, in start-year dollars.
double yearly_benefit(const Entitlement& entitlement, int age);

} // namespace socialSecurity
