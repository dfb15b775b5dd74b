#pragma once

#include "sim/config/applicationState.h"
#include "sim/runs/sweep.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// The plan run four times, with Roth conversions off and filling the 12, 22 and 24 % federal
// brackets, side by side: what each costs in taxes over the run, what it leaves after the heirs'
// tax, and how often and how well the household's money lasts.
namespace conversionComparison {

// The brackets the comparison fills, after the row without conversions.
inline constexpr std::array<int, 3> kBrackets = {12, 22, 24};

struct Row {
    // Absent: conversions off.
    std::optional<int> bracket_pct;
    // The plan's summary run (the expected returns, one path), in its plot mode: the taxes summed
    // over the run and the after-tax estate at its end (results/estate.h).
    double lifetime_taxes = 0.0;
    double lifetime_conversions = 0.0;
    double estate = 0.0;
    // The plan over the market's paths, as a success map's cell.
    double success_rate = 0.0;
    double median_real_spending = 0.0;
};

struct Comparison {
    // The first person's ages the conversions run between.
    int from_age = 0;
    int to_age = 0;
    // Off, then the brackets in order; fewer when cancelled.
    std::vector<Row> rows;
    bool complete = false;
};

// "Off", "Fill 12 %", ...
std::string row_label(const Row& row);

// The plan with conversions off (no bracket) or filling the bracket, between the plan's
// conversion ages (the settings' from and to ages, also when the plan's conversions are off).
ApplicationState with_conversions(const ApplicationState& state, std::optional<int> bracket_pct);

// Runs the four rows one after the other; `control` is told the rows done (of four) and may
// cancel between rows. Fails like the plan's runs.
Comparison compare(const ApplicationState& state, const sweep::Market& market,
                   const sweep::Control& control = {});

} // namespace conversionComparison
