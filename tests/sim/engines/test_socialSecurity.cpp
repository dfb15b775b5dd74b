/*
 * Checks Social Security amounts against values worked out by hand: the full retirement age for a
 * birth year, the monthly own and spousal benefits, and what is paid in one year of age. The cases
 * build people with claimant() and pass them to entitlement(), with the other spouse as a pointer
 * that is null when there is none. The Entitlement it returns then feeds yearly_benefit(), which
 * turns monthly amounts and start months into a yearly sum. A person's age is in whole years in
 * kStartYear, while claiming ages are counted in months.
 */
#include "sim/engines/socialSecurity.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using socialSecurity::entitlement;
using socialSecurity::full_retirement_age_months;
using socialSecurity::months_paid;
using socialSecurity::yearly_benefit;

// The birth year follows as this year minus the age, so 64 means born 1962. Changing it shifts the
// full retirement ages and with them the amounts expected in the tables.
constexpr int kStartYear = 2026;
// Amounts are kept unrounded, so 1,733.33... is checked to the hundredth of a cent.
constexpr double kCents = 1e-4;

// A person of `age` in 2026 with a PIA (monthly) and a claiming age in years and months.
Person claimant(int age, double pia, int claim_years, int claim_extra_months = 0) {
    Person person(age, 65, 0.0, 0.0, 67, 0.0, 65, 0.0, 65);
    person.ss_pia = pia;
    // Years and months are merged into one count: 62 years and 6 months become 62 x 12 + 6 = 750.
    person.ss_claim_months = claim_years * 12 + claim_extra_months;
    return person;
}

TEST(FullRetirementAge, FollowsTheYearOfBirth) {
    // From 1955 the age rises by two months per birth year, so 1957 gives 66 x 12 + 6 = 798
    // months, until it settles at 67 from 1960.
    const struct {
        int birth_year;
        int years;
        int months;
    } cases[] = {
        {1930, 66, 0},  {1943, 66, 0}, {1954, 66, 0}, {1955, 66, 2}, {1957, 66, 6},
        {1959, 66, 10}, {1960, 67, 0}, {1962, 67, 0}, {1990, 67, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(full_retirement_age_months(c.birth_year), c.years * 12 + c.months)
            << c.birth_year;
    }
}

// PIA $2,000 a month: born 1962 (64 in 2026, full retirement age 67), born 1954 (72 in 2026,
// full retirement age 66) and born 1958 (68 in 2026, 66 and 8 months: 56 months early at 62).
TEST(OwnBenefit, ReducedBeforeAndRaisedAfterFullRetirementAge) {
    // Claiming early costs 5/9 of a percent for each of the first 36 months and 5/12 for each
    // further one. Born 1962 and claiming at 62 is 60 months early: 20% + 10% off leaves 1,400.
    // Waiting adds 2/3 of a percent a month, so 70 gives 24% more, or 2,480; for the person born
    // 1954 the count starts at 66, and 48 months give 32%, or 2,640.
    const struct {
        int age_2026;
        int claim_years;
        int claim_months;
        double monthly;
    } cases[] = {
        {64, 62, 0, 1400.0}, {64, 62, 6, 1450.0},       {64, 63, 0, 1500.0},
        {64, 64, 0, 1600.0}, {64, 65, 0, 5200.0 / 3.0}, {64, 66, 0, 5600.0 / 3.0},
        {64, 67, 0, 2000.0}, {64, 68, 0, 2160.0},       {64, 69, 0, 2320.0},
        {64, 70, 0, 2480.0}, {72, 62, 0, 1500.0},       {72, 63, 0, 1600.0},
        {72, 66, 0, 2000.0}, {72, 70, 0, 2640.0},       {68, 62, 0, 4300.0 / 3.0},
    };
    for (const auto& c : cases) {
        const Person person = claimant(c.age_2026, 2000.0, c.claim_years, c.claim_months);
        EXPECT_NEAR(entitlement(person, nullptr, kStartYear).own_monthly, c.monthly, kCents)
            << "age " << c.age_2026 << " claiming at " << c.claim_years << "y" << c.claim_months;
    }
}

TEST(OwnBenefit, AClaimingAgeOutsideSixtyTwoToSeventyCountsAsTheNearestEnd) {
    Person person = claimant(64, 2000.0, 0);
    // The limits are 744 and 840 months, so 700 is paid like a claim at 62 and 900 like one at 70.
    for (const auto& [months, monthly] : {std::pair{700, 1400.0}, std::pair{900, 2480.0}}) {
        person.ss_claim_months = months;
        EXPECT_NEAR(entitlement(person, nullptr, kStartYear).own_monthly, monthly, kCents);
    }
    // Without a claiming age in months the yearly way's start age is used.
    person.ss_claim_months.reset();
    // The start age is in years, so 70 has to act as 840 months to give the same 2,480.
    person.ss_age = 70;
    EXPECT_NEAR(entitlement(person, nullptr, kStartYear).own_monthly, 2480.0, kCents);
}

// The spouse (born 1962 unless said) of a worker with a PIA of $2,000.
TEST(SpousalBenefit, HalfTheWorkersPiaReducedForTheAgeItStarts) {
    // The base is half the worker's PIA less the spouse's own PIA, with zero as the floor: 1,000 -
    // 600 = 400. Each of the first 36 early months takes 25/36 of a percent and each further one
    // 5/12, so 60 months take 35% and leave 650 of 1,000 or 260 of 400. Payment starts at the
    // later of the two claims, expressed as the spouse's age: a worker aged 67 claiming at 67 puts
    // a spouse aged 64 at 64.
    const struct {
        const char* name;
        int spouse_age_2026;
        double spouse_pia;
        int spouse_claim_years;
        int worker_age_2026;
        int worker_claim_years;
        double own;
        double spousal;
        int spousal_start_years;
    } cases[] = {
        {"no own record, 62", 64, 0.0, 62, 64, 62, 0.0, 650.0, 62},
        {"no own record, 63", 64, 0.0, 63, 64, 62, 0.0, 700.0, 63},
        {"no own record, 64", 64, 0.0, 64, 64, 62, 0.0, 750.0, 64},
        {"no own record, 65", 64, 0.0, 65, 64, 62, 0.0, 2500.0 / 3.0, 65},
        {"no own record, 66", 64, 0.0, 66, 64, 62, 0.0, 2750.0 / 3.0, 66},
        {"no own record, 67", 64, 0.0, 67, 64, 62, 0.0, 1000.0, 67},
        {"no credits after full retirement age", 64, 0.0, 70, 64, 62, 0.0, 1000.0, 70},
        {"full retirement age 66, 62", 72, 0.0, 62, 72, 62, 0.0, 700.0, 62},
        {"worker claims later: paid from then, less reduced", 64, 0.0, 62, 64, 67, 0.0, 1000.0, 67},
        {"older worker claims when the spouse is 64", 64, 0.0, 62, 67, 67, 0.0, 750.0, 64},
        {"own record of 600, both at 62: own and excess", 64, 600.0, 62, 64, 62, 420.0, 260.0, 62},
        {"own record of 600 at 67", 64, 600.0, 67, 64, 62, 600.0, 400.0, 67},
        {"own PIA above half the worker's: no excess", 64, 1200.0, 67, 64, 62, 1200.0, 0.0, 67},
    };
    for (const auto& c : cases) {
        const Person spouse = claimant(c.spouse_age_2026, c.spouse_pia, c.spouse_claim_years);
        const Person worker = claimant(c.worker_age_2026, 2000.0, c.worker_claim_years);
        const socialSecurity::Entitlement e = entitlement(spouse, &worker, kStartYear);
        EXPECT_NEAR(e.own_monthly, c.own, kCents) << c.name;
        EXPECT_NEAR(e.spousal_monthly, c.spousal, kCents) << c.name;
        // The start month is checked even where the amount is zero: the last case still expects
        // 67.
        EXPECT_EQ(e.spousal_start_months, c.spousal_start_years * 12) << c.name;
    }
}

TEST(SpousalBenefit, NoneWhenTheOtherPersonHasNoPiaOrThereIsNoOther) {
    const Person spouse = claimant(64, 0.0, 67);
    Person yearly_way = claimant(64, 2000.0, 62);
    // With the PIA left in place this spouse would get 1,000 from 67, so the zero below comes from
    // the cleared PIA.
    yearly_way.ss_pia.reset();
    EXPECT_EQ(entitlement(spouse, &yearly_way, kStartYear).spousal_monthly, 0.0);
    EXPECT_EQ(entitlement(spouse, nullptr, kStartYear).spousal_monthly, 0.0);
}

TEST(YearlyBenefit, TheFirstYearPaysTheMonthsFromTheClaimOn) {
    // A start at 62 years and 5 months leaves 12 - 5 = 7 paid months at age 62, none before and 12
    // in later years. A start exactly on a birthday pays that whole year.
    const struct {
        int age;
        int start_months;
        int months;
    } cases[] = {
        {61, 62 * 12 + 5, 0}, {62, 62 * 12 + 5, 7}, {63, 62 * 12 + 5, 12},
        {62, 62 * 12, 12},    {69, 70 * 12, 0},     {70, 70 * 12, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(months_paid(c.age, c.start_months), c.months)
            << "age " << c.age << " from month " << c.start_months;
    }

    // Born 1966: own benefit from 62 and 6 months (600 x 0.725 = 435), spousal excess from the
    // claim of the worker, three years older, at 67 and 3 months, when the spouse is 64 and 3
    // months (33 months early: 400 x (1 - 33 x 25/3600) = 308.33).
    const Person spouse = claimant(60, 600.0, 62, 6);
    const Person worker = claimant(63, 2000.0, 67, 3);
    const socialSecurity::Entitlement e = entitlement(spouse, &worker, kStartYear);
    const double own = 435.0;
    const double excess = 400.0 * (1.0 - 33.0 * 25.0 / 3600.0);
    EXPECT_NEAR(e.own_monthly, own, kCents);
    EXPECT_NEAR(e.spousal_monthly, excess, kCents);
    // At 64 the own benefit runs all year, but the excess starts 3 months in and is paid for 9: 12
    // x 435 + 9 x 308.33 = 7,995.
    const struct {
        int age;
        double amount;
    } years[] = {{61, 0.0},
                 {62, 6 * own},
                 {63, 12 * own},
                 {64, 12 * own + 9 * excess},
                 {65, 12 * (own + excess)}};
    for (const auto& y : years) {
        EXPECT_NEAR(yearly_benefit(e, y.age), y.amount, kCents) << y.age;
    }
}

} // namespace
