#pragma once

#include <cstddef>
#include <optional>

// A household has one or two persons. Wherever persons are keyed or indexed, the first is
// "husband" (index 0) and the second "wife" (index 1).
inline constexpr std::size_t kMaxPersons = 2;

// The sex whose death rates a person's lifespan is drawn from.
enum class Sex { male, female };

// One member of the household: ages, work income, Social Security, pension, annuity and 401(k)
// settings. Amounts are yearly dollars in start-year terms unless noted.
struct Person {
    Person(int age, int retire_age, double income, double ss, int ss_age, double pension,
           int pension_age, double annuity, int annuity_age, double annual_401k_contribution = 0.0,
           double annual_employer_match = 0.0, double pension_inflation_adjustment_pct = 0.0)
        : age(age)
        , retire_age(retire_age)
        , income(income)
        , ss(ss)
        , ss_age(ss_age)
        , pension(pension)
        , pension_age(pension_age)
        , annuity(annuity)
        , annuity_age(annuity_age)
        , annual_401k_contribution(annual_401k_contribution)
        , annual_employer_match(annual_employer_match)
        , pension_inflation_adjustment_pct(pension_inflation_adjustment_pct) {}

    int age;        // age in the start year (simulation year 0)
    int retire_age; // wages and 401(k) contributions stop in the year the age reaches it
    double income;  // gross wages, grown with inflation
    double ss;      // Social Security benefit, grown with inflation
    int ss_age;     // Social Security start age; ages above 70 count as 70
    double pension; // grown by a share of inflation
    int pension_age;
    double annuity; // nominal, never adjusted for inflation
    int annuity_age;
    double annual_401k_contribution;
    double annual_employer_match;            // paid only in years with an employee contribution
    double pension_inflation_adjustment_pct; // percent of inflation the pension follows
    // The monthly benefit at full retirement age in start-year dollars. Absent: the yearly `ss`
    // from `ss_age` is paid instead; present (0 too): the benefit follows from it, the claiming
    // age and, for a couple where both have one, the spouse's benefit.
    std::optional<double> ss_pia;
    // The claiming age in months (744 to 840) with a PIA; absent: ss_age x 12.
    std::optional<int> ss_claim_months;
    // Percent of the employee's 401(k) contribution that goes to Roth: taxed as wages, deposited
    // into the Roth buckets. The employer match stays pre-tax.
    double roth_401k_pct = 0.0;
    // The age in whose year the person dies (absent: lives through the horizon); it counts only
    // when the plan's lifespans are "Ages entered".
    std::optional<int> death_age;
    // Absent: male for the first person, female for the second.
    std::optional<Sex> sex;
    // Percent of the pension and of the annuity that the spouse receives after the person's
    // death (0: a single-life pension).
    double pension_survivor_pct = 0.0;
    double annuity_survivor_pct = 0.0;

    // Written by the income engine on the copies a run works with: min(ss_age, 70).
    std::optional<int> _ss_start_age;
};
