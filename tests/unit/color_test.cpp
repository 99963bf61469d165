/*
 * Checks v::Color's hex conversion both ways. FromHex takes an optional '#' and 2, 4, 6 or 8 hex
 * digits, with 2 or 4 digits read as gray plus optional alpha; any other length or any non-hex
 * pair yields all zeros. ToHex writes each channel times 255 as uppercase digits.
 */
#include "v/v_Color.h"

#include <gtest/gtest.h>

namespace MQ_TEST_FILE {

namespace {
void ExpectColor(const v::Color& c, float r, float g, float b, float a, const std::string& what) {
    EXPECT_FLOAT_EQ(c.r, r) << what;
    EXPECT_FLOAT_EQ(c.g, g) << what;
    EXPECT_FLOAT_EQ(c.b, b) << what;
    EXPECT_FLOAT_EQ(c.a, a) << what;
}
} // namespace

TEST(Color, FromHexTable) {
    // 0x80 and 0x40 as channel fractions, for example 128/255.
    const float h80 = 128.0f / 255.0f, h40 = 64.0f / 255.0f;
    struct Case {
        const char* text;
        float r, g, b, a;
    } cases[] = {
        {"#FF000080", 1, 0, 0, h80},
        {"FF000080", 1, 0, 0, h80},
        {"#80", h80, h80, h80, 1},
        {"8040", h80, h80, h80, h40},
        {"#ff8000", 1, h80, 0, 1},
        {"00000000", 0, 0, 0, 0},
        {"FFFFFFFF", 1, 1, 1, 1},
        // Lengths that are not 2, 4, 6 or 8 digits.
        {"", 0, 0, 0, 0},
        {"#", 0, 0, 0, 0},
        {"F", 0, 0, 0, 0},
        {"#FFF", 0, 0, 0, 0},
        {"FFFFF", 0, 0, 0, 0},
        {"FFFFFFF", 0, 0, 0, 0},
        {"FFFFFFFFF", 0, 0, 0, 0},
        {"##FF", 0, 0, 0, 0},
        // Pairs that are not hexadecimal.
        {"#GG0000", 0, 0, 0, 0},
        {"FF00ZZ", 0, 0, 0, 0},
        {"FF0000-1", 0, 0, 0, 0},
    };
    // The input text labels each failure, so the failing row can be found.
    for (const Case& c : cases) ExpectColor(v::Color::FromHex(c.text), c.r, c.g, c.b, c.a, c.text);
}

TEST(Color, ToHex) {
    EXPECT_EQ(v::Color::ToHex(v::Color(1, 0.5f, 0, 1)), "FF8000FF");
    EXPECT_EQ(v::Color::ToHex(v::Color(0, 0, 0, 0)), "00000000");
    EXPECT_EQ(v::Color::ToHex(v::Color(1, 1, 1, 1)), "FFFFFFFF");
    // Channels above 1 are not clamped: 2 times 255 is 510, which is 0x1FE, so this output has
    // nine characters.
    EXPECT_EQ(v::Color::ToHex(v::Color(2, 0, 0, 1)), "1FE0000FF");
}

TEST(Color, RoundTripWithinOneStep) {
    const v::Color samples[] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.999f, 0.001f, 0.5f, 1.0f}, {0.25f, 0.75f, 0.6f, 0.0f}};
    for (const v::Color& c : samples) {
        v::Color back = v::Color::FromHex(v::Color::ToHex(c));
        // ToHex keeps 8 bits per channel, so one step of 1/255 is the allowed loss; for example
        // 0.1 times 255 is 25.5.
        EXPECT_NEAR(back.r, c.r, 1.0 / 255);
        EXPECT_NEAR(back.g, c.g, 1.0 / 255);
        EXPECT_NEAR(back.b, c.b, 1.0 / 255);
        EXPECT_NEAR(back.a, c.a, 1.0 / 255);
    }
}

}  // namespace MQ_TEST_FILE
