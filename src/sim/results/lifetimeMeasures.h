#pragma once

#include "dataClasses/person.h"
#include "sim/engines/survivorEngine.h"
#include "sim/loop/yearlyMatrix.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// How the money and the lives of a run's paths compare, when the lifespans are not everyone's
// through the horizon. A person is alive in each simulated year up to the year of the age at death;
// the money has run out in a year whose total assets are 0 or less, as for the shortfall rate.
struct LifetimeMeasures {
    // Percent of paths whose money never ran out in a year when at least one person was alive.
    double success_while_alive_pct = 0.0;
    // Percent of paths on which someone is alive in the horizon's last year.
    double someone_alive_at_horizon_pct = 0.0;
    // The median over the paths of the age at which the last person dies; none when someone's
    // age at death is not entered.
    std::optional<double> median_age_at_last_death;
    // By simulation year 0 ... N: percent of paths with someone alive, and with money left.
    std::vector<double> someone_alive_pct;
    std::vector<double> money_left_pct;
    // Path 0: each person's calendar year of death within the horizon, the survivor's first year
    // alone, and how the tax of that year differs from the year before (the year of the death).
    std::array<std::optional<int>, kMaxPersons> path0_death_year;
    std::optional<int> path0_first_single_year;
    std::optional<double> path0_survivor_tax_change;
};

// The measures of the run whose total assets are `total_assets` (P × (N + 1)), for the persons
// (one or two) and their ages at death by run path (survivorEngine::death_ages; path s of the
// matrix is run path first_path + s). `taxes` is path 0's yearly taxes.
LifetimeMeasures lifetime_measures(const YearlyMatrix& total_assets,
                                   std::span<const Person* const> persons,
                                   const std::vector<survivorEngine::DeathAges>& death_ages,
                                   std::size_t first_path, int start_year,
                                   const std::vector<double>& taxes);
