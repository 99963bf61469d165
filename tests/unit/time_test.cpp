#include "v/v_Time.h"

#include <gtest/gtest.h>

namespace MQ_TEST_FILE {

TEST(Time, ElapsedClockGrowsAndUnitsAgree) {
    const double first = v::GetElapsedMilliseconds();
    EXPECT_GE(first, 0.0);
    double previous = v::GetElapsedMicroseconds();
    for (int i = 0; i < 1000; ++i) {
        const double us1 = v::GetElapsedMicroseconds();
        const double ms = v::GetElapsedMilliseconds();
        const double us2 = v::GetElapsedMicroseconds();
        EXPECT_LE(previous, us1);
        // Milliseconds are microseconds / 1000 in doubles: back in microseconds they may be off
        // by a rounding step once the clock has run a while.
        EXPECT_LE(us1, ms * 1000.0 + 1e-3);
        EXPECT_LE(ms * 1000.0, us2 + 1e-3);
        previous = us2;
    }
}

}  // namespace MQ_TEST_FILE
