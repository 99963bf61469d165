/*
 * Checks how Version parses dotted text into four numeric parts, prints it back, orders it and is
 * held in a Poco::Dynamic::Var.
 */
#include "v/v_Version.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>

#include <gtest/gtest.h>

namespace MQ_TEST_FILE {

// Missing parts read as 0, except the fourth, which becomes 1 even when it is empty after a
// trailing dot. Parts past the fourth, surrounding whitespace and text after a space are dropped.
// Commas vanish, a part that starts with neither a digit nor a plus reads 0, and 4294967296 comes
// out as 0.
TEST(Version, ParseTable) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "0.0.0.1"},
        {"2", "2.0.0.1"},
        {"1.2.3", "1.2.3.1"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"  1.2.3.4 \t\n", "1.2.3.4"},
        {"1.2.3.4 (beta)", "1.2.3.4"},
        {"0.6.5.136 beta", "0.6.5.136"},
        {"1..3", "1.0.3.1"},
        {"1.x.3.4", "1.0.3.4"},
        {"-1.2.3.4", "0.2.3.4"},
        {"1,000.2.3.4", "1000.2.3.4"},
        {"+7.0.0.0", "7.0.0.0"},
        {"4294967296.1.1.1", "0.1.1.1"},
        {"4294967295.0.0.0", "4294967295.0.0.0"},
        {"1.2.3.", "1.2.3.1"},
        {"...", "0.0.0.1"},
        {"10.0.0.0", "10.0.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::Version::Parse(c.text).ToString(), c.expected) << "text '" << c.text << "'";
    }
}

TEST(Version, DefaultAndTextForm) {
    v::Version def;
    EXPECT_EQ(def.ToString(), "0.0.0.1");
    EXPECT_EQ(v::Version(10, 0, 0, 0).ToString(), "10.0.0.0");
}

// Parts compare as numbers from left to right, so 10 beats 9 in the second place.
TEST(Version, Ordering) {
    v::Version a = v::Version::Parse("0.6.5.136");
    EXPECT_LT(a, v::Version::Parse("0.6.10.0"));
    EXPECT_GT(a, v::Version::Parse("0.6.5.99"));
    EXPECT_GT(v::Version::Parse("1.10.0.0"), v::Version::Parse("1.9.9.9"));
    EXPECT_EQ(a, v::Version(0, 6, 5, 136));
    EXPECT_NE(a, v::Version(0, 6, 5, 137));
    EXPECT_LE(a, a);
    EXPECT_GE(a, a);
}

// The var extracts as the exact Version, but converting it to int or to string throws
// BadCastException.
TEST(Version, HeldInDynamicVar) {
    Poco::Dynamic::Var var = v::Version(0, 6, 5, 136);
    EXPECT_EQ(var.extract<v::Version>(), v::Version(0, 6, 5, 136));
    EXPECT_THROW(var.convert<int>(), Poco::BadCastException);
    EXPECT_THROW(var.convert<std::string>(), Poco::BadCastException);
}

}  // namespace MQ_TEST_FILE
