#pragma once

// Required minimum distributions from pre-tax savings.
namespace rmd {

// The distribution due on a pre-tax balance at an age: nothing below RMD_START_AGE, otherwise the
// balance over the Uniform Lifetime Table divisor (2.0 above the table's last age).
double calculate_rmd(double balance, int age);

} // namespace rmd
