/*
 * Supplies fixed start-up figures and a divisor table as compile-time constants, with no code that
 * runs. Being inline constexpr, each has one definition however many sources include the header.
 * Both persons start at 55 with a retirement age of 65, so the defaults begin ten years before
 * retirement. For a required distribution, RMD_START_AGE decides first, then the table by age,
 * then the single divisor for the ages above it.
 */
#pragma once

#include <array>

// The default household (the start-up values of both persons and their holdings) and the
// required-minimum-distribution table. The same identifiers name the members of scenario files.
namespace constants {

inline constexpr int DEFAULT_HUSBAND_AGE = 55;
inline constexpr int DEFAULT_WIFE_AGE = 55;
inline constexpr int DEFAULT_HUSBAND_RETIRE = 65;
inline constexpr int DEFAULT_WIFE_RETIRE = 65;
inline constexpr double DEFAULT_HUSBAND_INCOME = 65000;
inline constexpr double DEFAULT_WIFE_INCOME = 50000;
inline constexpr double DEFAULT_HUSBAND_SOC = 19000;
inline constexpr double DEFAULT_WIFE_SOC = 17000;
inline constexpr int DEFAULT_HUSBAND_SOC_AGE = 65;
inline constexpr int DEFAULT_WIFE_SOC_AGE = 65;
// One pension and one annuity are non-zero: 15000 a person, from different sources, both starting
// at the retirement age of 65.
inline constexpr double DEFAULT_HUSBAND_PENSION = 15000;
inline constexpr double DEFAULT_WIFE_PENSION = 0;
inline constexpr int DEFAULT_HUSBAND_PENSION_AGE = 65;
inline constexpr int DEFAULT_WIFE_PENSION_AGE = 65;
inline constexpr double DEFAULT_HUSBAND_PENSION_INFLATION_ADJ = 0;
inline constexpr double DEFAULT_WIFE_PENSION_INFLATION_ADJ = 0;
inline constexpr double DEFAULT_HUSBAND_ANNUITY = 0;
inline constexpr double DEFAULT_WIFE_ANNUITY = 15000;
inline constexpr int DEFAULT_HUSBAND_ANNUITY_AGE = 65;
inline constexpr int DEFAULT_WIFE_ANNUITY_AGE = 65;
inline constexpr double DEFAULT_HUSBAND_401K_CONTRIB = 3000;
inline constexpr double DEFAULT_WIFE_401K_CONTRIB = 0;
inline constexpr double DEFAULT_HUSBAND_401K_MATCH = 2000;
inline constexpr double DEFAULT_WIFE_401K_MATCH = 0;

// Together the holdings come to 204000: 100000 in the three PRE_H entries, 4000 in the two cash
// POST entries and 100000 in real estate.
inline constexpr double DEFAULT_EQUITY_PRE_H = 50000;
inline constexpr double DEFAULT_EQUITY_PRE_W = 0;
inline constexpr double DEFAULT_EQUITY_POST_H = 0;
inline constexpr double DEFAULT_EQUITY_POST_W = 0;
inline constexpr double DEFAULT_BOND_PRE_H = 25000;
inline constexpr double DEFAULT_BOND_PRE_W = 0;
inline constexpr double DEFAULT_BOND_POST_H = 0;
inline constexpr double DEFAULT_BOND_POST_W = 0;
inline constexpr double DEFAULT_CASH_PRE_H = 25000;
inline constexpr double DEFAULT_CASH_PRE_W = 0;
inline constexpr double DEFAULT_CASH_POST_H = 2000;
inline constexpr double DEFAULT_CASH_POST_W = 2000;
inline constexpr double DEFAULT_REAL_ESTATE_H = 50000;
inline constexpr double DEFAULT_REAL_ESTATE_W = 50000;

// No required minimum distribution is due below this age.
inline constexpr int RMD_START_AGE = 73;

// Uniform Lifetime Table divisors for ages 73 to 120 (divisor 26.5 at 73); every age above 120
// uses 2.0.
inline constexpr int UNIFORM_LIFETIME_TABLE_FIRST_AGE = 73;
// Indexed by age minus the first age: 75 gives index 2 and the divisor 24.6. The 48 entries end at
// 73 + 47 = 120, so an older age must not be used as an index.
inline constexpr std::array<double, 48> UNIFORM_LIFETIME_TABLE = {
    26.5, 25.5, 24.6, 23.7, 22.9, 22.0, 21.1, 20.2, 19.4, 18.5, 17.7, 16.8, // 73 - 84
    16.0, 15.2, 14.4, 13.7, 12.9, 12.2, 11.5, 10.8, 10.1, 9.5,  8.9,  8.4,  // 85 - 96
    7.8,  7.3,  6.8,  6.4,  6.0,  5.6,  5.2,  4.9,  4.6,  4.3,  4.1,  3.9,  // 97 - 108
    3.7,  3.5,  3.4,  3.3,  3.1,  3.0,  2.9,  2.8,  2.7,  2.5,  2.3,  2.0,  // 109 - 120
};
// Equals the table's last entry, so the divisor does not jump between 120 and 121.
inline constexpr double UNIFORM_LIFETIME_DIVISOR_ABOVE_TABLE = 2.0;

} // namespace constants
