#pragma once

#include <array>
#include <cstddef>

// The nine income classes of a year, in their fixed order. The same keys name the core results'
// "breakdown_by_class" series, the cash-flow chart's bars and the cash-flow CSV columns.
struct IncomeByClass {
    double work = 0.0;
    double pension = 0.0;
    double annuity = 0.0;
    double ss = 0.0;
    double rmd = 0.0;
    double withdrawal = 0.0;
    double bond_interest = 0.0;
    double cash_interest = 0.0;
    double qualified_dividends = 0.0;

    static constexpr std::size_t size = 9;
    static constexpr std::array<const char*, size> keys = {"work",
                                                           "pension",
                                                           "annuity",
                                                           "ss",
                                                           "rmd",
                                                           "withdrawal",
                                                           "bond_interest",
                                                           "cash_interest",
                                                           "qualified_dividends"};

    double& operator[](std::size_t i) { return this->*members[i]; }
    double operator[](std::size_t i) const { return this->*members[i]; }

private:
    static constexpr std::array<double IncomeByClass::*, size> members = {
        &IncomeByClass::work,
        &IncomeByClass::pension,
        &IncomeByClass::annuity,
        &IncomeByClass::ss,
        &IncomeByClass::rmd,
        &IncomeByClass::withdrawal,
        &IncomeByClass::bond_interest,
        &IncomeByClass::cash_interest,
        &IncomeByClass::qualified_dividends};
};

// Each person's own income of a year, keyed "husband" and "wife" wherever persons are keyed.
struct IncomeByPerson {
    double husband = 0.0;
    double wife = 0.0;

    // Index 0 is the husband's, 1 the wife's.
    double& operator[](std::size_t person) { return person == 0 ? husband : wife; }
};

// The income record of one simulated year.
struct IncomeRecord {
    double total = 0.0; // work + pension + annuity + ss + rmd (+ investment income, added later)
    IncomeByClass by_class;
    IncomeByPerson by_person;
    // Each person's Social Security benefit, the two adding up to by_class.ss.
    IncomeByPerson social_security;
};
