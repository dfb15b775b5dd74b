/*
 * Keeps one process-wide stream pointer, null meaning std::cout; each Use swaps in its target and
 * later restores the previous one, so uses must nest.
 */
#include "utils/consoleSink.h"

#include <atomic>
#include <iostream>

namespace {

std::atomic<std::ostream*> sink{nullptr};

} // namespace

namespace consoleSink {

std::ostream& out() {
    std::ostream* chosen = sink.load(std::memory_order_acquire);
    return chosen != nullptr ? *chosen : std::cout;
}

Use::Use(std::ostream& target)
    : previous_(sink.exchange(&target, std::memory_order_acq_rel)) {}

Use::~Use() {
    sink.store(previous_, std::memory_order_release);
}

} // namespace consoleSink
