#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// A bracket list: ascending (upper limit, rate) pairs whose last upper limit is infinite. It
// holds at most eight brackets in place, so inflating and walking it never allocates.
struct Bracket {
    double upper;
    double rate;

    bool operator==(const Bracket&) const = default;
};

struct BracketList {
    static constexpr std::size_t capacity = 8;
    std::array<Bracket, capacity> items{};
    std::size_t count = 0;

    const Bracket* begin() const { return items.data(); }
    const Bracket* end() const { return items.data() + count; }
    Bracket* begin() { return items.data(); }
    Bracket* end() { return items.data() + count; }
    std::size_t size() const { return count; }
    const Bracket& operator[](std::size_t i) const { return items[i]; }

    bool operator==(const BracketList& other) const {
        if (count != other.count) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!(items[i] == other.items[i])) {
                return false;
            }
        }
        return true;
    }
};

// The tax tables of one simulated year, already inflated to that year.
struct TaxYearCache {
    double ordinary_standard_deduction = 0.0;
    BracketList ordinary_brackets;
    BracketList qd_brackets;                   // limits of the 0 %, 15 % and 20 % bands
    std::optional<BracketList> state_brackets; // only for a state with progressive brackets
};

namespace taxEngine {

// How the federal tax counts Social Security benefits (the setting ss_taxation): all of them as
// ordinary income, or the taxable part by the federal worksheet, at most 85 %.
inline constexpr std::string_view SS_TAXATION_SIMPLIFIED = "Ordinary income (simplified)";
inline constexpr std::string_view SS_TAXATION_FEDERAL = "Federal rules (up to 85 %)";
inline constexpr std::string_view SS_TAXATION_CHOICES[] = {SS_TAXATION_SIMPLIFIED,
                                                           SS_TAXATION_FEDERAL};

// The federal worksheet's base and adjusted base amounts of provisional income, fixed by law and
// never inflated.
struct SocialSecurityThresholds {
    double base;
    double adjusted_base;
};
inline constexpr SocialSecurityThresholds SS_THRESHOLDS_SINGLE{25'000.0, 34'000.0};
inline constexpr SocialSecurityThresholds SS_THRESHOLDS_JOINT{32'000.0, 44'000.0};

} // namespace taxEngine
