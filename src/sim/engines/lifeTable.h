#pragma once

#include "dataClasses/person.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The national period life table: by sex and single year of age, the probability q(x) that a
// person of exact age x dies before reaching x + 1. A period table gives the death rates of one
// calendar year (2022 for the shipped one); people who are 65 today will on average live somewhat
// longer than it says, as death rates keep falling. Lifespans drawn from it are an illustration,
// not a forecast.
namespace lifeTable {

using Sex = ::Sex;

// How a run's lifespans are set (the setting lifespans): everyone lives through the horizon, the
// persons' entered ages at death, or ages drawn from the table for every path.
inline constexpr std::string_view LIFESPANS_HORIZON = "Through the horizon";
inline constexpr std::string_view LIFESPANS_ENTERED = "Ages entered";
inline constexpr std::string_view LIFESPANS_DRAWN = "Drawn from the life table";
inline constexpr std::string_view LIFESPANS_CHOICES[] = {LIFESPANS_HORIZON, LIFESPANS_ENTERED,
                                                         LIFESPANS_DRAWN};

// The file the program ships, in the data folder.
inline constexpr std::string_view kShippedFile = "ssa_period_life_table_2022.csv";

struct LifeTable {
    std::string file_path;
    // death_probability[sex][age], ages 0 to oldest(); the last age's probability is 1.
    std::array<std::vector<double>, 2> death_probability;

    int oldest() const { return static_cast<int>(death_probability[0].size()) - 1; }
    double q(Sex sex, int age) const {
        return death_probability[static_cast<std::size_t>(sex)][static_cast<std::size_t>(age)];
    }

    // The probability that a person of `sex` alive at exact age `from_age` is still alive at
    // exact age `to_age` (1 when to_age <= from_age, 0 beyond the table's last age).
    double survival(Sex sex, int from_age, int to_age) const;

    // The age at death of a person of `sex` alive at `age`, for a uniform number u in [0, 1):
    // the first age x from `age` on by which the probability of having died exceeds u, so that
    // a small u dies young and the ages drawn follow the table. At most oldest().
    int age_at_death(Sex sex, int age, double u) const;
};

// Reads a table with the header columns "age", "male_death_prob" and "female_death_prob" (other
// columns are ignored): one row per age from 0, ages consecutive, each probability between 0 and
// 1, the last age's exactly 1. Fails with std::invalid_argument naming `file_path`, the row and
// what is wrong.
LifeTable parse_life_table(std::string_view text, const std::string& file_path);

// The last age of the shipped table: the oldest age at death a plan may enter.
inline constexpr int kOldestAgeAtDeath = 119;

// The shipped table, read from the data folder on first use (std::runtime_error when it is
// missing or unreadable, std::invalid_argument when it is malformed).
const LifeTable& shipped();

// The uniform numbers behind drawn lifespans: `persons` per path for `paths` paths, path by path,
// from a stream of their own seeded by `seed`, apart from the market's. The same seed gives the
// same numbers whatever else a run changes, so runs and success-map cells that share a seed
// compare the same lifetimes; path p's numbers do not depend on how many paths are drawn.
std::vector<double> lifetime_uniforms(std::uint64_t seed, std::size_t paths, std::size_t persons);

} // namespace lifeTable
