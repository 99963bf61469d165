/*
 * Tests the shared 2D types and text helpers without a renderer: the byte layout of a vertex,
 * float colour to RGBA8 conversion, parsing of single text markup commands, and clamping of the
 * final text pixel size. Each test runs a table of inputs and expected results in a loop, so a
 * failure names the case in its message.
 */
#include "v/v_Graphics2DTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace MQ_TEST_FILE {

namespace {

using Bytes = std::array<uint8_t, 4>;

// Converts through ColorToRGBA8 into a four-byte array, so whole colours compare with one
// EXPECT_EQ.
Bytes ToBytes(const v::Color& c) {
    Bytes b{};
    v::ColorToRGBA8(b.data(), c);
    return b;
}

} // namespace

TEST(Graphics2DTypes, VertexLayout) {
    // The offsets fix the packing: two position floats, four colour bytes at 8 to 11, then two
    // texture floats. Any padding or reordering of the fields fails here.
    EXPECT_EQ(sizeof(v::Graphics2DVertex), 20u);
    EXPECT_EQ(offsetof(v::Graphics2DVertex, x), 0u);
    EXPECT_EQ(offsetof(v::Graphics2DVertex, y), 4u);
    EXPECT_EQ(offsetof(v::Graphics2DVertex, r), 8u);
    EXPECT_EQ(offsetof(v::Graphics2DVertex, a), 11u);
    EXPECT_EQ(offsetof(v::Graphics2DVertex, u), 12u);
    EXPECT_EQ(offsetof(v::Graphics2DVertex, v), 16u);
}

TEST(Graphics2DTypes, ColorToRGBA8Table) {
    struct Case {
        v::Color in;
        Bytes out;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 1, 1, 1}, {255, 255, 255, 255}},
        {{0.5f, 0.25f, 0.75f, 1}, {128, 64, 191, 255}},  // 127.5 rounds away from zero
        {{2.0f / 255, 0.5f / 255, 1.49f / 255, 1}, {2, 1, 1, 255}},
        // No clamping: the low eight bits of the rounded value.
        {{2.0f, -1.0f / 255, 256.0f / 255, 1}, {254, 255, 0, 255}},
    };
    for (const auto& c : cases) {
        // The message prints the input channels, since a mismatch of the Bytes alone would not
        // show which case failed.
        EXPECT_EQ(ToBytes(c.in), c.out) << c.in.r << " " << c.in.g << " " << c.in.b << " " << c.in.a;
    }
    uint8_t out[4];
    // ColorToRGBA8 returns the buffer it wrote into, which is checked by pointer.
    EXPECT_EQ(v::ColorToRGBA8(out, v::Color(1, 0, 0, 1)), out);
}

TEST(Graphics2DTypes, MarkupCommandTable) {
    // A bare "c" resets the colour to base, and the 12 passed below is the size a bare "s" returns
    // to. The start colour and size 16 are the state before each command, so an ignored command
    // leaves both unchanged. A signed or unsigned number adds to it: "s-2" gives 16 - 2 = 14.
    const uint8_t base[4] = {10, 20, 30, 40};
    const Bytes baseBytes{10, 20, 30, 40};
    const Bytes start{1, 2, 3, 4};
    struct Case {
        const char* command;
        Bytes color;
        int pixelSize;
        bool italic;
    } cases[] = {
        // Colour.
        {"cFF800040", {255, 128, 0, 64}, 16, false},
        {"cff800040", {255, 128, 0, 64}, 16, false},
        {"c", baseBytes, 16, false},
        {"cFF80004", start, 16, false},     // seven characters: ignored
        {"cFF8000400", start, 16, false},   // nine characters: ignored
        {"cFF80ZZ40", {0, 0, 0, 0}, 16, false},  // a pair that is not hexadecimal
        {"c#FF80004", {0, 0, 0, 0}, 16, false},
        {"colour!!!", {0, 0, 0, 0}, 16, false},
        // Size, in pixels.
        {"s", start, 12, false},
        {"s4", start, 20, false},
        {"s+4", start, 20, false},
        {"s-2", start, 14, false},
        {"s 3", start, 19, false},
        {"s1,000", start, 1016, false},
        {"sx", start, 16, false},
        {"s4x", start, 16, false},
        {"s-", start, 16, false},
        {"s99999999999", start, 16, false},
        // Italic toggles; further characters are ignored.
        {"i", start, 16, true},
        {"italic", start, 16, true},
        // Ignored.
        {"", start, 16, false},
        {"x", start, 16, false},
        {"S4", start, 16, false},
        {"C", start, 16, false},
    };
    for (const auto& c : cases) {
        v::Graphics2DTextMarkup m;
        // Each case starts from a fresh markup, so no command's effect carries into the next case.
        for (int i = 0; i < 4; ++i) m.color[i] = start[static_cast<size_t>(i)];
        m.pixelSize = 16;
        v::ApplyTextMarkupCommand(c.command, m, base, 12);
        Bytes got{m.color[0], m.color[1], m.color[2], m.color[3]};
        EXPECT_EQ(got, c.color) << "'" << c.command << "'";
        EXPECT_EQ(m.pixelSize, c.pixelSize) << "'" << c.command << "'";
        EXPECT_EQ(m.italic, c.italic) << "'" << c.command << "'";
    }
}

TEST(Graphics2DTypes, ItalicTogglesBack) {
    const uint8_t base[4] = {0, 0, 0, 255};
    v::Graphics2DTextMarkup m;
    // Applying "i" twice restores false, which shows the command flips italic rather than setting
    // it.
    v::ApplyTextMarkupCommand("i", m, base, 10);
    v::ApplyTextMarkupCommand("i", m, base, 10);
    EXPECT_FALSE(m.italic);
}

TEST(Graphics2DTypes, EffectivePixelSizeIsClamped) {
    struct Case {
        // Per the table, the result is at least 1 and at most the larger of base and max, and a
        // base of 0 passes through as 0. For example, 2100 with base 2000 and max 1024 gives 2000.
        int markup, base, max, want;
    } cases[] = {
        {16, 16, 1024, 16},     // no size command: the base
        {0, 16, 1024, 1},       // driven to zero
        {-40, 16, 1024, 1},     // below zero
        {5000, 16, 1024, 1024}, // huge
        {1024, 16, 1024, 1024},
        {0, 0, 1024, 0},        // a base of 0 stays what the caller asked for
        {2000, 2000, 1024, 2000},
        {2100, 2000, 1024, 2000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(v::EffectiveTextPixelSize(c.markup, c.base, c.max), c.want)
            << c.markup << " " << c.base << " " << c.max;
    }
}

}  // namespace MQ_TEST_FILE
