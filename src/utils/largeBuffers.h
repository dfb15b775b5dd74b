#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

// Memory for the large arrays of a run (the yearly balances of 100,000 paths fill about 25 MB).
// A large block is laid out on 2 MiB boundaries and offered to the system for 2 MiB pages, where
// the system has them: a virtual machine can spend ten microseconds or more on the first touch of
// each 4 KiB page, which made up a third of a large run. Small blocks come from the usual
// allocator.
namespace largeBuffers {

// The size of a large page, from which a block is laid out for large pages (and rounded up to a
// whole number of them).
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20U;

// Returns `bytes` bytes of uninitialised memory, aligned for any scalar; throws std::bad_alloc
// when there is not enough memory.
void* allocate(std::size_t bytes);

// Releases a block `allocate(bytes)` returned, with the same `bytes`.
void release(void* block, std::size_t bytes) noexcept;

// An owned block of `count` values of T, left uninitialised.
template <class T>
class Array {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);

public:
    explicit Array(std::size_t count)
        : values_(static_cast<T*>(allocate(bytes_for(count))))
        , bytes_(count * sizeof(T)) {}
    ~Array() { release(values_, bytes_); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    T* get() const { return values_; }
    T& operator[](std::size_t i) const { return values_[i]; }

private:
    static std::size_t bytes_for(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return count * sizeof(T);
    }

    T* values_;
    std::size_t bytes_;
};

} // namespace largeBuffers
