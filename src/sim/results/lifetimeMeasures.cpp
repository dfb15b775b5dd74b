/*
 * Compares, path by path, how long the money lasts with how long the people live. One pass over
 * the paths finds the last death on each and counts, year by year, the paths with someone alive
 * and with money left; the counts then become percentages of all paths. The median comes from the
 * ages gathered in that pass. The path 0 figures are worked out at the end from that path's own
 * ages at death and taxes.
 */
#include "sim/results/lifetimeMeasures.h"

#include <algorithm>

LifetimeMeasures lifetime_measures(const YearlyMatrix& total_assets,
                                   std::span<const Person* const> persons,
                                   const std::vector<survivorEngine::DeathAges>& death_ages,
                                   std::size_t first_path, int start_year,
                                   const std::vector<double>& taxes) {
    const std::size_t paths = total_assets.rows();
    const std::size_t columns = total_assets.cols();
    const int years = static_cast<int>(columns) - 1;
    LifetimeMeasures m;
    m.someone_alive_pct.assign(columns, 0.0);
    m.money_left_pct.assign(columns, 0.0);
    std::size_t lasted = 0;
    std::size_t alive_at_horizon = 0;
    std::vector<double> last_ages;
    bool every_age_known = true;
    for (std::size_t s = 0; s < paths; ++s) {
        const survivorEngine::DeathAges& ages =
            survivorEngine::path_death_ages(death_ages, first_path + s);
        int last_year = -1;
        int last_age = 0;
        for (std::size_t p = 0; p < persons.size(); ++p) {
            // One open-ended age on a single path is enough to withhold the median for the whole
            // run.
            if (ages[p] >= survivorEngine::kLivesThrough) {
                every_age_known = false;
            }
            const int year = survivorEngine::death_year(*persons[p], ages[p]);
            if (year > last_year) {
                last_year = year;
                last_age = ages[p];
            }
        }
        last_ages.push_back(static_cast<double>(last_age));
        alive_at_horizon += last_year >= years ? 1 : 0;
        const auto row = total_assets.row(s);
        bool ran_out_while_alive = false;
        for (std::size_t t = 0; t < columns; ++t) {
            const bool alive = static_cast<int>(t) <= last_year;
            const bool money_left = row[t] > 0.0;
            m.someone_alive_pct[t] += alive ? 1.0 : 0.0;
            m.money_left_pct[t] += money_left ? 1.0 : 0.0;
            // The year of the last death still counts as alive, so having no money in that year
            // fails the path, while running out a year later does not.
            ran_out_while_alive = ran_out_while_alive || (alive && !money_left);
        }
        lasted += ran_out_while_alive ? 0 : 1;
    }
    const double share = 100.0 / static_cast<double>(paths);
    for (std::size_t t = 0; t < columns; ++t) {
        m.someone_alive_pct[t] *= share;
        m.money_left_pct[t] *= share;
    }
    m.success_while_alive_pct = static_cast<double>(lasted) * share;
    m.someone_alive_at_horizon_pct = static_cast<double>(alive_at_horizon) * share;
    if (every_age_known && !last_ages.empty()) {
        const auto middle = last_ages.begin() + static_cast<std::ptrdiff_t>(last_ages.size() / 2);
        std::nth_element(last_ages.begin(), middle, last_ages.end());
        double median = *middle;
        // nth_element leaves nothing larger before the middle, so the largest value there is the
        // lower of the two middle ages. Ages 80, 91, 85 and 95 put 91 at the middle and 85 as the
        // largest below it, giving 88.
        if (last_ages.size() % 2 == 0) {
            median = 0.5 * (median + *std::max_element(last_ages.begin(), middle));
        }
        m.median_age_at_last_death = median;
    }

    const survivorEngine::DeathAges& first =
        survivorEngine::path_death_ages(death_ages, first_path);
    for (std::size_t p = 0; p < persons.size(); ++p) {
        const int year = survivorEngine::death_year(*persons[p], first[p]);
        if (year <= years) {
            m.path0_death_year[p] = start_year + year;
        }
    }
    if (const auto widow = survivorEngine::survivorship(persons, first, years, start_year)) {
        const auto y = static_cast<std::size_t>(widow->first_single_year);
        m.path0_first_single_year = start_year + widow->first_single_year;
        // Entry 0 is the starting state and pays no tax, so a first year alone of 1 has no earlier
        // tax year to be compared with.
        if (y < taxes.size() && y >= 2) {
            m.path0_survivor_tax_change = taxes[y] - taxes[y - 1];
        }
    }
    return m;
}
