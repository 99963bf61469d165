/*
 * Measures time from a start point fixed by a function-local static on the first call. Both
 * functions read the same steady_clock count in whole microseconds, so the milliseconds have three
 * decimals.
 */
#include "v/v_Time.h"

#include <chrono>

namespace v {

namespace {

std::chrono::steady_clock::time_point StartTime() {
    // Initialized once, on first use, even when threads race.
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

long long ElapsedMicroseconds() {
    const std::chrono::steady_clock::time_point start = StartTime();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

} // namespace

double GetElapsedMicroseconds() {
    return static_cast<double>(ElapsedMicroseconds());
}

double GetElapsedMilliseconds() {
    return static_cast<double>(ElapsedMicroseconds()) / 1000.0;
}

} // namespace v
