#pragma once

#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"
#include "sim/loop/runContext.h"
#include "sim/results/incomeClasses.h"

#include <cstddef>
#include <string_view>
#include <utility>

// Yearly income of the household by class and by person, and each person's 401(k) contributions.
// Wages, Social Security and 401(k) amounts follow the path's inflation, a pension a chosen share
// of it, an annuity none of it.
namespace incomeEngine {

// Writes each person's Social Security start age, min(ss_age, 70). Runs once per run, before the
// first path. `wife` may be null for a single person; a null second person counts as no second
// person.
void prepare_social_security_start_ages(Person& husband, Person* wife,
                                        const Simulation& sim_config);

// Builds the path's income and pension factors. Runs at the start of every path, after the
// active historical window has been set.
void initialize_income_engine_for_simulation(const Person& husband, const Person* wife,
                                             const Simulation& sim_config, const RunContext& run,
                                             PathContext& path);

// The income record of simulation year `year` (1 ... N) for the persons' ages of that year and
// the RMDs already worked out for them. Investment income and the withdrawal are left at 0.0 for
// the year loop to fill in. Initialises the path's factors first when they are missing; a person
// without a prepared Social Security start age claims at min(ss_age, 70).
IncomeRecord calculate_income_breakdown(const Person& husband, const Person* wife,
                                        int curr_husband_age, int curr_wife_age, double rmd_h,
                                        double rmd_w, int year, const Simulation& sim_config,
                                        const RunContext& run, PathContext& path);

// The income record of a year after the first death of a couple: the survivor's (at index
// `survivor_index`) wages, pension, annuity and RMD; as Social Security the larger of the own
// benefit (without the spouse's benefit) and, from 60, `survivor_benefit` (yearly, start-year
// dollars, inflated like every benefit); and the deceased's pension and annuity at their
// survivor's shares from the ages the deceased (`deceased_age` as if alive) would have received
// them. Everything is the survivor's income. Fails with std::runtime_error when the path's
// factors of a couple are missing.
IncomeRecord calculate_survivor_income(const Person& survivor, std::size_t survivor_index,
                                       const Person& deceased, int survivor_age, int deceased_age,
                                       double survivor_benefit, double rmd, int year,
                                       const Simulation& sim_config, const PathContext& path);

// (employee, employer) pre-tax contributions of one person in one year. The employee share never
// exceeds the year's wage and the employer match is paid only alongside an employee share.
// Fails with std::runtime_error when the engine has not been initialised.
std::pair<double, double> calculate_pre_tax_401k_contributions(const Person& person,
                                                               int current_age, int year,
                                                               const PathContext& path);

// Takes an employee contribution out of the year's wages, the person's income and the total.
// `person_key` is "husband" or "wife"; any other key fails with std::out_of_range and leaves the
// record unchanged.
void apply_employee_401k_to_income(IncomeRecord& income, double employee_contribution,
                                   std::string_view person_key);

// As above for the person at index `person` (0 the husband, 1 the wife).
void apply_employee_401k_to_income(IncomeRecord& income, double employee_contribution,
                                   std::size_t person);

} // namespace incomeEngine
