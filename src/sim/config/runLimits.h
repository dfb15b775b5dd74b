#pragma once

// The values a run accepts beyond what the types of its configuration allow. A run refuses
// anything else before it starts (require_runnable, the Simulation constructor), and the readers
// of the application state refuse the same values when a file is read (check_run_limits), both
// from the bounds stated here.

// The longest horizon a run accepts. It bounds the memory of a run (a 100,000-path run keeps
// every path's yearly total assets) and lies well beyond any lifetime.
inline constexpr int MAX_YEARS_TO_SIMULATE = 200;

// Inflation and the real returns the variable-percentage withdrawals assume must lie above this
// rate (a fraction, not included): a price level that falls by 100 % or more cannot inflate or
// deflate any amount, and a real return of -100 % or less leaves no annuity to pay.
inline constexpr double LOWEST_RATE = -1.0;

// The largest fund expense, a share of the balance: more than all of it would turn the buckets
// negative.
inline constexpr double MAX_FUND_EXPENSE = 1.0;
