#pragma once

#include "dataClasses/person.h"
#include "sim/incomeClasses.h"
#include "sim/simulationObject.h"

#include <string_view>
#include <utility>

// Yearly income of the household by class and by person, and each person's 401(k) contributions.
// Wages, Social Security and 401(k) amounts follow the path's inflation, a pension a chosen share
// of it, an annuity none of it.
namespace incomeEngine {

// Builds the path's income and pension factors and each person's Social Security start age.
// Runs at the start of every path, after the active historical window has been set. `wife` may be
// null for a single person; a null second person counts as no second person.
void initialize_income_engine_for_simulation(Person& husband, Person* wife, Simulation& sim_config);

// The income record of simulation year `year` (1 ... N) for the persons' ages of that year and
// the RMDs already worked out for them. Investment income and the withdrawal are left at 0.0 for
// the year loop to fill in. Initialises the engine first when the path's factors are missing.
IncomeRecord calculate_income_breakdown(Person& husband, Person* wife, int curr_husband_age,
                                        int curr_wife_age, double rmd_h, double rmd_w, int year,
                                        Simulation& sim_config);

// (employee, employer) pre-tax contributions of one person in one year. The employee share never
// exceeds the year's wage and the employer match is paid only alongside an employee share.
// Fails with std::runtime_error when the engine has not been initialised.
std::pair<double, double> calculate_pre_tax_401k_contributions(const Person& person,
                                                               int current_age, int year,
                                                               const Simulation& sim_config);

// Takes an employee contribution out of the year's wages, the person's income and the total.
// `person_key` is "husband" or "wife"; any other key fails with std::out_of_range and leaves the
// record unchanged.
void apply_employee_401k_to_income(IncomeRecord& income, double employee_contribution,
                                   std::string_view person_key);

} // namespace incomeEngine
