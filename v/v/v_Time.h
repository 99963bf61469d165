#pragma once

namespace v {

// Time since the first call of either function in this process, on a monotonic clock: a change
// of the system time does not move it.
double GetElapsedMicroseconds();
double GetElapsedMilliseconds();

} // namespace v
