#pragma once

#include <array>
#include <cstddef>

// The Medicare premium surcharge (the income-related monthly adjustment of Part B and Part D):
// from 65, each person pays the surcharge of the tier that the household's modified adjusted
// gross income of two years earlier falls in. The 2026 tables; a run inflates the thresholds and
// the amounts with its path, as it does the tax tables.
namespace medicareSurcharge {

inline constexpr int FIRST_AGE = 65;
// The surcharge is set by the income of this many years earlier.
inline constexpr int LOOK_BACK_YEARS = 2;

struct Tier {
    // The tier applies to an income above these (single filers, married filing jointly) ...
    double single_above;
    double joint_above;
    // ... and adds this much a month to the standard Part B premium and to Part D.
    double part_b;
    double part_d;
};

// Above the last threshold the tier starts at the threshold itself (500,000 / 750,000 or more).
inline constexpr std::array<Tier, 5> TIERS_2026 = {{
    {109'000.0, 218'000.0, 81.20, 14.50},
    {137'000.0, 274'000.0, 202.90, 37.50},
    {171'000.0, 342'000.0, 324.60, 60.40},
    {205'000.0, 410'000.0, 446.30, 83.30},
    {500'000.0, 750'000.0, 487.00, 91.00},
}};

// One person's surcharge for a year, in the year's money: the monthly Part B and Part D amounts
// of the tier `magi` falls in, times twelve; 0 at or below the first threshold. `price_level`
// inflates the 2026 thresholds and amounts to the year.
inline double yearly_surcharge(double magi, bool joint, double price_level) {
    const Tier* found = nullptr;
    for (std::size_t i = 0; i < TIERS_2026.size(); ++i) {
        const Tier& tier = TIERS_2026[i];
        const double threshold = (joint ? tier.joint_above : tier.single_above) * price_level;
        const bool last = i + 1 == TIERS_2026.size();
        if (last ? magi >= threshold : magi > threshold) {
            found = &tier;
        }
    }
    return found == nullptr ? 0.0 : 12.0 * (found->part_b + found->part_d) * price_level;
}

} // namespace medicareSurcharge
