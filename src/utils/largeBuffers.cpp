#include "utils/largeBuffers.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

void* largeBuffers::allocate(std::size_t bytes) {
    if (bytes < kLargePageBytes) {
        return ::operator new(bytes);
    }
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    void* block = rounded >= bytes ? std::aligned_alloc(kLargePageBytes, rounded) : nullptr;
    if (block == nullptr) {
        throw std::bad_alloc();
    }
#ifdef __linux__
    // Only advice: where the system has no 2 MiB pages to give, the block keeps small ones.
    static_cast<void>(madvise(block, rounded, MADV_HUGEPAGE));
#endif
    return block;
}

void largeBuffers::release(void* block, std::size_t bytes) noexcept {
    if (bytes < kLargePageBytes) {
        ::operator delete(block);
    } else {
        std::free(block);
    }
}
