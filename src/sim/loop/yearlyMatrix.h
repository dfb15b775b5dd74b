#pragma once

#include "utils/largeBuffers.h"

#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

// A rows × cols matrix of doubles in contiguous row-major storage: one row per simulated path,
// one column per simulation year (column 0 is the starting state).
class YearlyMatrix {
public:
    YearlyMatrix() = default;
    YearlyMatrix(std::size_t rows, std::size_t cols, double fill = 0.0)
        : rows_(rows)
        , cols_(cols)
        , values_(rows * cols, fill) {}

    // A matrix whose entries are left as the allocator gives them, for a writer that sets every
    // entry before anything reads it. The year loop's paths write their own rows on their own
    // threads, so a large matrix's memory is first touched there, in parallel, instead of being
    // zeroed on the thread that starts the run.
    static YearlyMatrix unfilled(std::size_t rows, std::size_t cols) {
        YearlyMatrix matrix;
        matrix.rows_ = rows;
        matrix.cols_ = cols;
        matrix.values_ = Storage(rows * cols);
        return matrix;
    }

    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }

    double& operator()(std::size_t row, std::size_t col) { return values_[row * cols_ + col]; }
    double operator()(std::size_t row, std::size_t col) const { return values_[row * cols_ + col]; }

    std::span<double> row(std::size_t r) { return {values_.data() + r * cols_, cols_}; }
    std::span<const double> row(std::size_t r) const { return {values_.data() + r * cols_, cols_}; }

    bool operator==(const YearlyMatrix&) const = default;

private:
    // Value-initialises only when given a value: a bare size leaves the doubles unset. A large
    // matrix is laid out for 2 MiB pages.
    template <typename T>
    struct DefaultInitAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = DefaultInitAllocator<U>;
        };
        T* allocate(std::size_t n) {
            if (n > std::allocator_traits<std::allocator<T>>::max_size(*this)) {
                throw std::bad_array_new_length();
            }
            return static_cast<T*>(largeBuffers::allocate(n * sizeof(T)));
        }
        void deallocate(T* p, std::size_t n) noexcept { largeBuffers::release(p, n * sizeof(T)); }
        template <typename U>
        void construct(U* p) {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            std::allocator_traits<std::allocator<T>>::construct(
                static_cast<std::allocator<T>&>(*this), p, std::forward<Args>(args)...);
        }
    };
    using Storage = std::vector<double, DefaultInitAllocator<double>>;

    std::size_t rows_ = 0;
    std::size_t cols_ = 0;
    Storage values_;
};
