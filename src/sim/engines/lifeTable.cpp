/*
 * Reads a table of yearly death probabilities and answers survival and age-at-death questions from
 * it. Parsing is strict because the lookups do no range checks of their own: a vector position is
 * an age, and the last age must end every life. A drawn lifespan joins two independent parts, a
 * uniform number from the seeded stream and the table's inversion of it, so the numbers can be
 * made once per run and applied to the persons later.
 */
#include "sim/engines/lifeTable.h"

#include "utils/io_utils.h"
#include "utils/randomStream.h"
#include "utils/utilities.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <optional>
#include <random>
#include <stdexcept>

namespace lifeTable {

namespace {

// The columns the reader takes, by position in the row it returns.
constexpr std::array<std::string_view, 3> kColumns = {"age", "male_death_prob",
                                                      "female_death_prob"};

// Empty parts are kept, so "a,,b" gives three and an empty text gives one. That keeps later
// columns at their header positions. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// A cell of digits and at most one point (no sign, no exponent), read whole; otherwise none.
template <class Number>
std::optional<Number> unsigned_number(std::string_view cell) {
    cell = utilities::trimmed(cell);
    Number value{};
    // This check comes first because from_chars alone would also take forms such as "inf" or
    // "1e-3" for a double.
    if (!utilities::scan_decimal(cell, false)) {
        return std::nullopt;
    }
    // The end must be the cell's end: read as an int, "1.5" stops at the point and is refused.
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (error != std::errc() || end != cell.data() + cell.size()) {
        return std::nullopt;
    }
    return value;
}

[[noreturn]] void fail(const std::string& file_path, std::size_t line, const std::string& what) {
    throw std::invalid_argument(fmt::format("Row {} of {}: {}", line, file_path, what));
}

} // namespace

double LifeTable::survival(Sex sex, int from_age, int to_age) const {
    double alive = 1.0;
    // The chance of living from 65 to 67 is (1 - q(65)) * (1 - q(66)). An empty range leaves 1,
    // and a negative start age counts as 0.
    for (int x = std::max(from_age, 0); x < to_age; ++x) {
        // Tested before q is read, which would otherwise index past the table.
        if (x > oldest()) {
            return 0.0;
        }
        alive *= 1.0 - q(sex, x);
    }
    return alive;
}

int LifeTable::age_at_death(Sex sex, int age, double u) const {
    double alive = 1.0;
    // The last age is left out of the loop, since whoever reaches it dies there whatever u is.
    for (int x = std::clamp(age, 0, oldest()); x < oldest(); ++x) {
        alive *= 1.0 - q(sex, x);
        // With q = 0.1 and then 0.2, the chance of having died is 0.1 and then 0.28, so u = 0.2
        // passes the first age and returns the second.
        if (1.0 - alive > u) {
            return x;
        }
    }
    return oldest();
}

LifeTable parse_life_table(std::string_view text, const std::string& file_path) {
    std::vector<std::string_view> lines;
    for (std::string_view line : split(text, '\n')) {
        line = utilities::trimmed(line);
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    if (lines.empty()) {
        throw std::invalid_argument("The life table is empty: " + file_path);
    }
    const std::vector<std::string_view> header = split(lines.front(), ',');
    std::array<std::size_t, kColumns.size()> index{};
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const auto found = std::find_if(header.begin(), header.end(), [&](std::string_view cell) {
            return utilities::trimmed(cell) == kColumns[c];
        });
        if (found == header.end()) {
            throw std::invalid_argument(
                fmt::format("The life table {} has no column \"{}\"", file_path, kColumns[c]));
        }
        // Positions are looked up by name, so the columns may stand in any order.
        index[c] = static_cast<std::size_t>(found - header.begin());
    }
    const std::size_t widest = *std::max_element(index.begin(), index.end());

    LifeTable table{.file_path = file_path, .death_probability = {}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Rows are numbered from 1 with the header as row 1; blank lines were dropped above and
        // are not counted.
        const std::size_t line = i + 1;
        const std::vector<std::string_view> cells = split(lines[i], ',');
        if (cells.size() <= widest) {
            fail(file_path, line, "it does not have enough columns");
        }
        const std::optional<int> age = unsigned_number<int>(cells[index[0]]);
        // The first data row must be age 0 and each further one the next age, because the vectors
        // store no ages and rely on position.
        if (!age || *age != static_cast<int>(i - 1)) {
            fail(file_path, line,
                 fmt::format("the age should be {}, one more than the row before", i - 1));
        }
        for (std::size_t s = 0; s < 2; ++s) {
            const std::string_view cell = cells[index[s + 1]];
            const std::optional<double> q = unsigned_number<double>(cell);
            if (!q || *q > 1.0) {
                fail(file_path, line,
                     fmt::format("\"{}\" is not a probability between 0 and 1", cell));
            }
            // Both sexes gain one entry per row, so oldest(), which measures the first vector,
            // holds for both.
            table.death_probability[s].push_back(*q);
        }
    }
    if (table.death_probability[0].empty()) {
        throw std::invalid_argument("The life table has no ages: " + file_path);
    }
    for (const Sex sex : {Sex::male, Sex::female}) {
        // An exact 1 is required because age_at_death assigns the remaining lives to the last age
        // without reading its probability.
        if (table.q(sex, table.oldest()) != 1.0) {
            throw std::invalid_argument(fmt::format(
                "The life table {} ends at age {}, where the probability of dying must be 1",
                file_path, table.oldest()));
        }
    }
    return table;
}

const LifeTable& shipped() {
    // Initialized on the first call, also when threads race for it. If loading throws, nothing is
    // kept and the next call tries again.
    static const LifeTable table = [] {
        const std::string path = io_utils::get_data_file_path(std::string(kShippedFile));
        return parse_life_table(io_utils::read_data_file(path), path);
    }();
    return table;
}

std::vector<double> lifetime_uniforms(std::uint64_t seed, std::size_t paths, std::size_t persons) {
    // Seeded apart from the market stream (which takes the seed alone), so that drawing
    // lifespans leaves the market paths of the seed as they were.
    constexpr std::uint32_t kLifetimeStream = 0x4c494645; // "LIFE"
    // The seed is split into two 32-bit words because seed_seq keeps 32 bits of each value;
    // passing it whole would drop its upper half.
    std::seed_seq seeds{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                        kLifetimeStream};
    randomStream::MersenneTwister64 engine;
    engine.seed(seeds);
    // For two persons, path p (from 0) has entries 2p and 2p + 1, so path 3 reads 6 and 7.
    std::vector<double> uniforms(paths * persons);
    for (double& u : uniforms) {
        // The top 53 bits, as a multiple of 2^-53 in [0, 1).
        u = static_cast<double>(engine() >> 11) * 0x1.0p-53;
    }
    return uniforms;
}

} // namespace lifeTable
