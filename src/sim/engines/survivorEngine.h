#pragma once

#include "dataClasses/person.h"
#include "sim/config/simulationObject.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Deaths in the plan: each person's age at death on every path, and what the survivor of a couple
// keeps once the other has died.
//
// A person is alive in every simulated year up to and including the year of the age at death
// (year y is age + y); the death changes the household's money from the next year on. Only a
// death that the spouse outlives changes it: the survivor then files single, receives the
// survivor's Social Security, a share of the deceased's pension and annuity, and the deceased's
// holdings, and spends a share of what the household spent. The plan runs on through the horizon
// as the last survivor would live it, so the years after the last death still show what the
// money would have done; they only count in the measures that ask whether the money lasted
// while anyone lived.
namespace survivorEngine {

// An age at death beyond every horizon: the person lives through it.
inline constexpr int kLivesThrough = 1'000;

using DeathAges = std::array<int, kMaxPersons>;

// The persons' ages at death on each of the run's paths 0 ... paths - 1: one entry for every path
// (the same ages on all) when the ages are entered, one per path when they are drawn from the
// shipped life table with the run's lifespan seed (each person's sex as entered, otherwise male
// for the first and female for the second), none when everyone lives through the horizon. A
// single person's second entry is kLivesThrough.
std::vector<DeathAges> death_ages(const Simulation& sim_config, const Person& husband,
                                  const Person* wife, std::size_t paths);

// The ages at death of path `path` from death_ages' list.
inline const DeathAges& path_death_ages(const std::vector<DeathAges>& ages, std::size_t path) {
    return ages.size() == 1 ? ages[0] : ages[path];
}

// The simulation year of a person's death: the year whose age is the age at death.
inline int death_year(const Person& person, int death_age) {
    return death_age - person.age;
}

// A couple's first death that the other person outlives, as the year step applies it.
struct Survivorship {
    std::size_t deceased = 0;
    std::size_t survivor = 1;
    // The first year the survivor lives alone: the year after the death.
    int first_single_year = 0;
    // The survivor's Social Security on the deceased's record, yearly in start-year dollars.
    double survivor_benefit = 0.0;
};

// The survivorship of a path, none when nobody dies within the horizon before the other or when
// both die in the same year.
std::optional<Survivorship> survivorship(std::span<const Person* const> persons,
                                         const DeathAges& ages, int years, int start_year);

// What the survivor may receive on the deceased's record, yearly in start-year dollars, for a
// death at `death_age`. With a PIA: what the deceased received (the reduction of an early claim
// or the credits of a late one included; a death before claiming counts as a claim at the age of
// death, the PIA before full retirement age), but at least 82.5 % of the PIA. With the yearly
// amount: that amount.
double survivor_benefit(const Person& deceased, int death_age, int start_year);

// The earliest age at which a survivor is paid on the deceased's record.
inline constexpr int kEarliestSurvivorAge = 60;

} // namespace survivorEngine
