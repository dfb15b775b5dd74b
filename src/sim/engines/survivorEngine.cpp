/*
 * Turns the lifespan settings into ages at death and, for a couple, works out who is left alone,
 * from which year and with what Social Security. The length of the list from death_ages carries
 * meaning: empty, one shared entry or one entry per path, which is how path_death_ages reads it.
 * One path's entry then goes to survivorship, which compares the two deaths as simulation years
 * and asks survivor_benefit for the amount on the record of whoever dies first.
 */
#include "sim/engines/survivorEngine.h"

#include "sim/engines/lifeTable.h"
#include "sim/engines/socialSecurity.h"

#include <algorithm>

namespace survivorEngine {

namespace {

// The share of the PIA that the survivor receives at least when the deceased claimed early.
constexpr double kSurvivorFloorShare = 0.825;

bool has_second_person(const Simulation& sim_config, const Person* wife) {
    return sim_config.second_person_enabled && wife != nullptr;
}

Sex sex_of(const Person& person, std::size_t index) {
    return person.sex.value_or(index == 0 ? Sex::male : Sex::female);
}

} // namespace

std::vector<DeathAges> death_ages(const Simulation& sim_config, const Person& husband,
                                  const Person* wife, std::size_t paths) {
    // With the pointer cleared, the null tests below are enough to leave a disabled second person
    // at kLivesThrough.
    if (!has_second_person(sim_config, wife)) {
        wife = nullptr;
    }
    const std::array<const Person*, kMaxPersons> persons{&husband, wife};
    if (sim_config.lifespans == lifeTable::LIFESPANS_ENTERED) {
        DeathAges ages{kLivesThrough, kLivesThrough};
        for (std::size_t p = 0; p < kMaxPersons; ++p) {
            // A person without an entered age keeps kLivesThrough.
            if (persons[p] != nullptr && persons[p]->death_age) {
                ages[p] = *persons[p]->death_age;
            }
        }
        return {ages};
    }
    // An empty list must not reach path_death_ages, which would index into it.
    if (sim_config.lifespans != lifeTable::LIFESPANS_DRAWN) {
        return {};
    }
    const lifeTable::LifeTable& table = lifeTable::shipped();
    // The numbers lie path by path, kMaxPersons to a path, and are requested for the second person
    // even when there is none, so the first person's positions do not depend on a spouse.
    const std::vector<double> u = lifeTable::lifetime_uniforms(
        static_cast<std::uint64_t>(sim_config.lifespan_seed), paths, kMaxPersons);
    std::vector<DeathAges> ages(paths, DeathAges{kLivesThrough, kLivesThrough});
    for (std::size_t s = 0; s < paths; ++s) {
        for (std::size_t p = 0; p < kMaxPersons; ++p) {
            if (persons[p] != nullptr) {
                ages[s][p] = table.age_at_death(sex_of(*persons[p], p), persons[p]->age,
                                                u[s * kMaxPersons + p]);
            }
        }
    }
    return ages;
}

std::optional<Survivorship> survivorship(std::span<const Person* const> persons,
                                         const DeathAges& ages, int years, int start_year) {
    if (persons.size() < 2) {
        return std::nullopt;
    }
    const int husband_dies = death_year(*persons[0], ages[0]);
    const int wife_dies = death_year(*persons[1], ages[1]);
    // Years are compared, not ages: a husband of 70 dying at 85 (year 15) goes before a wife of 60
    // dying at 80 (year 20), and she is single from year 16.
    if (husband_dies == wife_dies) {
        return std::nullopt;
    }
    const std::size_t deceased = husband_dies < wife_dies ? 0 : 1;
    const int first_single_year = std::min(husband_dies, wife_dies) + 1;
    if (first_single_year > years) {
        return std::nullopt;
    }
    return Survivorship{.deceased = deceased,
                        .survivor = 1 - deceased,
                        .first_single_year = first_single_year,
                        .survivor_benefit =
                            survivor_benefit(*persons[deceased], ages[deceased], start_year)};
}

double survivor_benefit(const Person& deceased, int death_age, int start_year) {
    if (!deceased.ss_pia) {
        return deceased.ss;
    }
    const double pia = *deceased.ss_pia;
    const int fra = socialSecurity::full_retirement_age_months(start_year - deceased.age);
    const int claim = socialSecurity::claim_months(deceased);
    // A claim whose first month lies after the year of death was never made.
    const int died_by = 12 * (death_age + 1);
    // Claim and death are compared in months of age: a death at 70 gives 852, so a claim at 840
    // counts and one at 852 does not.
    double monthly = 0.0;
    if (claim < died_by) {
        monthly = pia * socialSecurity::own_benefit_factor(claim, fra);
    } else {
        // The lower bound of 1.0 undoes an early-claim reduction that the deceased never took,
        // while credits for delay still raise the amount.
        monthly = pia * std::max(1.0, socialSecurity::own_benefit_factor(12 * death_age, fra));
    }
    // The floor works on the monthly amount: a PIA of 2,000 gives at least 1,650 a month, 19,800 a
    // year.
    return 12.0 * std::max(monthly, kSurvivorFloorShare * pia);
}

} // namespace survivorEngine
