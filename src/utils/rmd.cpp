/*
 * Divides a balance by the divisor for the age.
 */
#include "utils/rmd.h"

#include "utils/constants.h"

#include <cstddef>

namespace rmd {

double calculate_rmd(double balance, int age) {
    if (age < constants::RMD_START_AGE) {
        return 0.0;
    }
    // Relies on RMD_START_AGE not lying below the table's first age: a negative difference would
    // wrap to a huge row.
    const auto row = static_cast<std::size_t>(age - constants::UNIFORM_LIFETIME_TABLE_FIRST_AGE);
    if (row >= constants::UNIFORM_LIFETIME_TABLE.size()) {
        return balance / constants::UNIFORM_LIFETIME_DIVISOR_ABOVE_TABLE;
    }
    return balance / constants::UNIFORM_LIFETIME_TABLE[row];
}

} // namespace rmd
