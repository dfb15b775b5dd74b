#include "sim/engines/statsCollector.h"

#include "utils/largeBuffers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace statsCollector {
namespace {

// Moves every value below `pivot` to the front without branching on the comparison, which
// random data would mispredict half the time; returns the end of that front part.
template <class T>
T* partition_below(T* first, T* last, T pivot) {
    T* store = first;
    for (T* it = first; it != last; ++it) {
        const T x = *it;
        const bool below = x < pivot;
        *it = *store;
        *store = x;
        store += below;
    }
    return store;
}

template <class T>
T* partition_not_above(T* first, T* last, T pivot) {
    T* store = first;
    for (T* it = first; it != last; ++it) {
        const T x = *it;
        const bool not_above = x <= pivot;
        *it = *store;
        *store = x;
        store += not_above;
    }
    return store;
}

// Quickselect with median-of-three pivots and branch-free partitions (NaN-free values): puts at
// `nth` the value a full sort would put there, nothing larger before it and nothing smaller
// after it. After too many rounds it hands over to std::nth_element, whose worst case is bounded.
// A `guess` of the value (NaN for none) is the first pivot: close to it, the first round leaves
// little of the range.
template <class T>
void select_nth(T* first, T* last, T* nth, double guess) {
    constexpr std::ptrdiff_t kSmall = 24;
    int rounds_left = 2 * static_cast<int>(std::bit_width(static_cast<std::size_t>(last - first)));
    bool guessed = !std::isnan(guess);
    while (last - first > kSmall) {
        if (rounds_left-- == 0) {
            std::nth_element(first, nth, last);
            return;
        }
        T pivot = static_cast<T>(guess);
        if (!guessed) {
            const T a = *first;
            const T b = first[(last - first) / 2];
            const T c = *(last - 1);
            pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        }
        guessed = false;
        T* split = partition_below(first, last, pivot);
        if (nth < split) {
            last = split;
        } else if (split != first) {
            first = split;
        } else {
            // Nothing is below the pivot: set the values equal to it apart. This shrinks the
            // range when the pivot is among the values; a guess may not be, and then the next
            // round takes a pivot from the range.
            split = partition_not_above(first, last, pivot);
            if (nth < split) {
                return;
            }
            first = split;
        }
    }
    std::sort(first, last);
}

// Puts the order statistic of every wanted position (ascending, distinct) where a full sort
// would put it: select the middle wanted position, then the wanted positions on each side within
// that side only. This costs a few passes over the values instead of one per position. A wanted
// position at either end of the range holds its smallest or largest value, which one scan finds;
// the percentiles ask for neighbouring positions, so after each selection the neighbour is such
// an end. `guesses` holds a guess of the value of each wanted position (see select_nth).
template <class T>
void select_positions(T* first, T* last, std::size_t first_index, const std::size_t* wanted_begin,
                      const std::size_t* wanted_end, const double* guesses) {
    while (wanted_begin != wanted_end) {
        if (*wanted_begin == first_index) {
            std::iter_swap(first, std::min_element(first, last));
            ++first;
            ++first_index;
            ++wanted_begin;
            ++guesses;
            continue;
        }
        if (*(wanted_end - 1) == first_index + static_cast<std::size_t>(last - first) - 1) {
            std::iter_swap(last - 1, std::max_element(first, last));
            --last;
            --wanted_end;
            continue;
        }
        const auto middle = (wanted_end - wanted_begin) / 2;
        T* nth = first + (wanted_begin[middle] - first_index);
        select_nth(first, last, nth, guesses[middle]);
        select_positions(first, nth, first_index, wanted_begin, wanted_begin + middle, guesses);
        first = nth + 1;
        first_index = wanted_begin[middle] + 1;
        wanted_begin += middle + 1;
        guesses += middle + 1;
    }
}

// The values a column had at its wanted positions: the next year's column of the same paths
// moves little, so they are good first pivots for it.
struct PositionGuesses {
    std::size_t numbers = 0; // how many values were numbers; no guesses while 0
    std::array<double, 2 * PercentileRecord::size> values{};
};

// Fills `out[k]` with percentile k of `values` (which it reorders), then leaves in `guesses` the
// values at its wanted positions. NaN values order after every number; they are moved to the end
// first, so that selection can use the plain numeric order.
template <class T>
void column_percentiles(std::span<T> values, std::array<double, PercentileRecord::size>& out,
                        PositionGuesses& guesses) {
    const std::size_t count = values.size();
    const auto numbers_end =
        std::partition(values.begin(), values.end(), [](T v) { return !std::isnan(v); });
    const auto numbers = static_cast<std::size_t>(numbers_end - values.begin());

    std::array<std::size_t, PercentileRecord::size> lower{};
    std::array<double, PercentileRecord::size> fraction{};
    std::array<std::size_t, 2 * PercentileRecord::size> wanted{};
    std::size_t wanted_count = 0;
    const auto want = [&](std::size_t position) {
        if (position < numbers && (wanted_count == 0 || wanted[wanted_count - 1] < position)) {
            wanted[wanted_count++] = position;
        }
    };
    for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
        const double h = static_cast<double>(count - 1) * PercentileRecord::levels[k] / 100.0;
        lower[k] = static_cast<std::size_t>(h);
        fraction[k] = h - static_cast<double>(lower[k]);
        want(lower[k]);
        if (fraction[k] != 0.0) {
            want(lower[k] + 1);
        }
    }
    // A short column (the historical windows) is sorted faster than its positions are selected.
    constexpr std::size_t kSortUpTo = 160;
    if (numbers <= kSortUpTo) {
        std::sort(values.begin(), numbers_end);
    } else {
        // The wanted positions depend only on the counts, so the column before wanted the same
        // ones when it had as many numbers.
        if (guesses.numbers != numbers) {
            guesses.values.fill(std::numeric_limits<double>::quiet_NaN());
        }
        select_positions(values.data(), values.data() + numbers, 0, wanted.data(),
                         wanted.data() + wanted_count, guesses.values.data());
    }
    guesses.numbers = numbers;
    for (std::size_t i = 0; i < wanted_count; ++i) {
        guesses.values[i] = static_cast<double>(values[wanted[i]]);
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto value_at = [&](std::size_t position) {
        return position < numbers ? static_cast<double>(values[position]) : nan;
    };
    for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
        const double vi = value_at(lower[k]);
        if (fraction[k] == 0.0 || lower[k] + 1 >= count) {
            out[k] = vi;
        } else {
            out[k] = vi + fraction[k] * (value_at(lower[k] + 1) - vi);
        }
    }
}

// A record of `columns` entries per series, its columns' percentiles worked out by
// `work(first, last, record)` for columns [first, last) of `paths` values each. Many values are
// split by columns over the processor's cores; every column is computed the same way whichever
// thread does it.
template <class Work>
PercentileRecord by_columns(std::size_t paths, std::size_t columns, const Work& work) {
    if (paths == 0) {
        throw std::invalid_argument("Percentiles need at least one path of results");
    }
    PercentileRecord record;
    for (auto& series : record.series) {
        series.resize(columns);
    }
    constexpr std::size_t kValuesPerThread = 250000;
    const std::size_t wanted_threads = paths * columns / kValuesPerThread;
    const std::size_t threads = std::min<std::size_t>(
        {wanted_threads, std::max(1u, std::thread::hardware_concurrency()), columns});
    if (threads <= 1) {
        work(0, columns, record);
        return record;
    }
    std::vector<std::thread> workers;
    const std::size_t share = (columns + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t first = std::min(columns, t * share);
        const std::size_t last = std::min(columns, first + share);
        workers.emplace_back([&, first, last] { work(first, last, record); });
    }
    work(0, std::min(columns, share), record);
    for (auto& worker : workers) {
        worker.join();
    }
    return record;
}

// The percentiles of columns [first, last): gathered a few columns per pass over the rows, so
// that the matrix is read in its own order. A pass takes up to a cache line of each row (8
// columns) and no more than 4 MiB, two large pages.
void percentiles_of_columns(const YearlyMatrix& results, std::size_t first, std::size_t last,
                            PercentileRecord& record) {
    constexpr std::size_t kMaxColumnsPerPass = 8;
    constexpr std::size_t kMaxPassBytes = std::size_t{4} << 20U;
    const std::size_t paths = results.rows();
    const std::size_t per_pass =
        std::clamp<std::size_t>(kMaxPassBytes / (paths * sizeof(double)), 1, kMaxColumnsPerPass);
    // Left uninitialised: every value is written by the gathering before it is read.
    const largeBuffers::Array<double> columns(std::min(per_pass, last - first) * paths);
    std::array<double, PercentileRecord::size> picks{};
    PositionGuesses guesses;
    for (std::size_t c0 = first; c0 < last; c0 += per_pass) {
        const std::size_t width = std::min(per_pass, last - c0);
        for (std::size_t p = 0; p < paths; ++p) {
            const std::span<const double> row = results.row(p);
            for (std::size_t j = 0; j < width; ++j) {
                columns[j * paths + p] = row[c0 + j];
            }
        }
        for (std::size_t j = 0; j < width; ++j) {
            column_percentiles(std::span<double>(columns.get() + j * paths, paths), picks, guesses);
            for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
                record.series[k][c0 + j] = picks[k];
            }
        }
    }
}

} // namespace

const std::vector<double>& PercentileRecord::at(std::string_view key) const {
    for (std::size_t k = 0; k < size; ++k) {
        if (key == keys[k]) {
            return series[k];
        }
    }
    throw std::out_of_range("Unknown percentile key: " + std::string(key));
}

PercentileRecord compute_portfolio_statistics(const YearlyMatrix& total_results,
                                              std::span<const int> /*years*/,
                                              double /*inflation_rate*/) {
    return by_columns(total_results.rows(), total_results.cols(),
                      [&](std::size_t first, std::size_t last, PercentileRecord& record) {
                          percentiles_of_columns(total_results, first, last, record);
                      });
}

PercentileRecord
percentiles_of_float_columns(std::size_t paths, std::size_t columns,
                             const std::function<void(std::size_t, std::span<float>)>& gather) {
    return by_columns(paths, columns,
                      [&](std::size_t first, std::size_t last, PercentileRecord& record) {
                          // One column at a time, in a buffer of its own per thread.
                          const auto buffer = std::make_unique_for_overwrite<float[]>(paths);
                          const std::span<float> column(buffer.get(), paths);
                          std::array<double, PercentileRecord::size> picks{};
                          PositionGuesses guesses;
                          for (std::size_t c = first; c < last; ++c) {
                              gather(c, column);
                              column_percentiles(column, picks, guesses);
                              for (std::size_t k = 0; k < PercentileRecord::size; ++k) {
                                  record.series[k][c] = picks[k];
                              }
                          }
                      });
}

std::optional<std::vector<double>> optional_stats(const YearlyMatrix* results,
                                                  std::span<const int> years, double inflation_rate,
                                                  bool enabled) {
    if (!enabled || results == nullptr) {
        return std::nullopt;
    }
    return compute_portfolio_statistics(*results, years, inflation_rate).median();
}

} // namespace statsCollector
