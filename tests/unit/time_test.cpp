#include "v/v_Time.h"

#include <gtest/gtest.h>

TEST(Time, ElapsedClockGrowsAndUnitsAgree) {
    const double first = v::GetElapsedMilliseconds();
    EXPECT_GE(first, 0.0);
    double previous = v::GetElapsedMicroseconds();
    for (int i = 0; i < 1000; ++i) {
        const double us1 = v::GetElapsedMicroseconds();
        const double ms = v::GetElapsedMilliseconds();
        const double us2 = v::GetElapsedMicroseconds();
        EXPECT_LE(previous, us1);
        EXPECT_LE(us1, ms * 1000.0);
        EXPECT_LE(ms * 1000.0, us2);
        previous = us2;
    }
}
