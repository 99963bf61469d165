/*
 * Tests how the renderer measures, hit-tests, fits, lays out and draws text, mostly in the
 * monospaced font so that every expected length is a multiple of its advance a. Markup is a
 * command between two ESC bytes: c with eight hex digits sets the colour, c alone restores it, s
 * with a signed number changes the pixel size, s alone restores it, and i toggles italic. Markup
 * takes no width. LayoutText fills a vertex vector with four vertices per glyph and reports the
 * advance width. The DrawText forms append the same quads to batches, which Flush sends to the
 * recording context.
 */
#include "graphics2d_fakes.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_FallbackFontIds.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_TextureAtlas.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"

#include <gtest/gtest.h>

#include <utf8.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace MQ_TEST_FILE {

namespace {

const std::string kEsc(1, '\x1b');

// A bare ESC with no closing ESC is also built from kEsc, to test unclosed markup.
std::string Cmd(const std::string& command) { return kEsc + command + kEsc; }

using Bytes = std::array<uint8_t, 4>;
Bytes ColorOf(const v::Graphics2DVertex& v) { return {v.r, v.g, v.b, v.a}; }

class Graphics2DTextTest : public g2dfakes::Graphics2DFixture {
protected:
    void SetUp() override {
        Graphics2DFixture::SetUp();
        // SetUp stops if the base fixture already failed. It then measures "M" at size 16, and a
        // must be positive or every expected width below would be zero.
        if (HasFatalFailure()) return;
        a = g->MeasureText(16, "M", mono);
        ASSERT_GT(a, 0.0f);
    }

    std::vector<v::Graphics2DVertex> Layout(const std::string& text, float& width, int direction = 0,
                                            float maxWidth = 0.0f, int font = -2) {
        std::vector<v::Graphics2DVertex> out;
        // The width is preset to −1 so a test can tell whether LayoutText wrote it. The font
        // default of −2 stands for mono, so any other id, including the unknown 999, is passed
        // through unchanged.
        width = -1.0f;
        g->LayoutText(out, width, 16, v::Color(1, 1, 1, 1), text, maxWidth, font == -2 ? mono : font, direction);
        return out;
    }

    float a = 0.0f;  // advance of every glyph of the monospaced font at size 16
};

} // namespace

TEST_F(Graphics2DTextTest, MeasureSkipsMarkupAndFailsSoftly) {
    EXPECT_FLOAT_EQ(g->MeasureText(16, "abc", mono), 3 * a);
    // Both colour and size markup add nothing, leaving three glyph advances.
    EXPECT_FLOAT_EQ(g->MeasureText(16, Cmd("cFF0000FF") + "ab" + Cmd("s10") + "c", mono), 3 * a);
    EXPECT_FLOAT_EQ(g->MeasureText(16, "ab" + kEsc + "cdef", mono), 2 * a);  // unclosed ESC
    EXPECT_EQ(g->MeasureText(16, Cmd("i") + Cmd("c"), mono), 0.0f);
    EXPECT_EQ(g->MeasureText(16, "", mono), 0.0f);
    EXPECT_EQ(g->MeasureText(16, "abc", 999), 0.0f);
    // One invalid byte makes the whole measurement 0, not the width of the two valid glyphs before
    // it.
    EXPECT_EQ(g->MeasureText(16, "ab\xff", mono), 0.0f);
    // Scale: glyphs at twice the pixels, lengths back in UI units.
    g->SetScale(2.0f);
    const v::Graphics2DGlyph* at32 = store->GetGlyph(store->FindFont(mono), 32, 'a');
    ASSERT_NE(at32, nullptr);
    // At scale 2, the text is measured with the size-32 glyphs and the advance is halved.
    EXPECT_FLOAT_EQ(g->MeasureText(16, "abc", mono), 3 * at32->advanceX / 2);
}

TEST_F(Graphics2DTextTest, TextIndexAtXUsesTheFortyNinePercentRule) {
    const std::string text = "abcd";
    struct Case {
        float x;
        size_t index;
    } cases[] = {
        {0.0f, 0},
        {-5.0f, 0},
        {0.49f * a, 0},
        {0.49f * a + 0.01f, 1},
        {a, 1},
        {a + 0.49f * a, 1},
        {a + 0.49f * a + 0.01f, 2},
        {3 * a + 0.49f * a + 0.01f, 4},
        {1000.0f, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(g->GetTextIndexAtX(16, text, mono, c.x), c.index) << c.x;

    // Indices count every code point, markup included.
    const std::string marked = "a" + Cmd("c") + "b";  // a ESC c ESC b
    // The markup's three code points (ESC, c, ESC) count as indices but take no width. So x = a +
    // 0.1, inside the first half of b, gives index 4 (before b), and x = 2a gives 5.
    EXPECT_EQ(g->GetTextIndexAtX(16, marked, mono, a + 0.1f), 4u);
    EXPECT_EQ(g->GetTextIndexAtX(16, marked, mono, 2 * a), 5u);
    // The two-byte é is one code point, so its far side is index 1.
    EXPECT_EQ(g->GetTextIndexAtX(16, "\xc3\xa9" "b", mono, a + 0.1f), 1u);
    EXPECT_EQ(g->GetTextIndexAtX(16, "ab\xff", mono, 100.0f), 0u);
    EXPECT_EQ(g->GetTextIndexAtX(16, "abc", 999, 10.0f), 0u);
}

TEST_F(Graphics2DTextTest, FitTextModesAtExactBoundaries) {
    const std::string text = "abcdef";
    struct Case {
        int mode;
        float max;
        size_t count;
        bool cut;
    } cases[] = {
        // Longest prefix that fits.
        {0, 3 * a, 3, true},
        {0, 3 * a - 0.01f, 2, true},
        {0, 6 * a, 6, false},
        {0, 0.0f, 0, true},
        // Shortest prefix that reaches the maximum.
        {1, 3 * a, 3, true},
        {1, 2 * a + 0.01f, 3, true},
        {1, 6 * a, 6, true},
        {1, 100 * a, 6, false},
        // Nearest boundary; an exact tie leaves the glyph out.
        {2, 2.5f * a, 2, true},
        {2, 2.5f * a + 0.01f, 3, true},
        {2, 3 * a, 3, true},
        {2, 7 * a, 6, false},
        // Any other mode takes nothing.
        {3, 100 * a, 0, false},
        {-1, 100 * a, 0, false},
    };
    for (const auto& c : cases) {
        // The outputs are preset to 99, −1 and true to show that FitText overwrites all three.
        size_t count = 99;
        float width = -1;
        bool cut = true;
        g->FitText(16, text, count, width, cut, c.max, c.mode, mono);
        EXPECT_EQ(count, c.count) << "mode " << c.mode << " max " << c.max;
        EXPECT_FLOAT_EQ(width, static_cast<float>(c.count) * a) << "mode " << c.mode << " max " << c.max;
        EXPECT_EQ(cut, c.cut) << "mode " << c.mode << " max " << c.max;
    }

    // Markup is not counted; invalid text keeps what was accumulated.
    size_t count = 0;
    float width = 0;
    bool cut = false;
    g->FitText(16, Cmd("cFFFFFFFF") + "ab", count, width, cut, 100 * a, 0, mono);
    EXPECT_EQ(count, 2u);
    g->FitText(16, "ab\xff" "cd", count, width, cut, 100 * a, 0, mono);
    EXPECT_EQ(count, 2u);
    EXPECT_FLOAT_EQ(width, 2 * a);
    // An unknown font gives count 0 and cut false.
    g->FitText(16, "ab", count, width, cut, 100 * a, 0, 999);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(cut);
}

TEST_F(Graphics2DTextTest, MarkupTable) {
    const Bytes white{255, 255, 255, 255};
    struct Case {
        std::string text;
        size_t glyphs;
        Bytes lastColor;
    } cases[] = {
        {Cmd("cFF000080") + "x", 1, {255, 0, 0, 128}},
        {Cmd("cFF000080") + "x" + Cmd("c") + "y", 2, white},
        {Cmd("cFF00008") + "x", 1, white},          // seven characters: ignored
        {Cmd("cFF0000800") + "x", 1, white},        // nine characters: ignored
        {Cmd("cFF0000G0") + "x", 1, {0, 0, 0, 0}},  // not hexadecimal: transparent black
        {Cmd("") + "x", 1, white},
        {Cmd("zzz") + "x", 1, white},
        {"ab" + kEsc + "cFF0000FFcd", 2, white},     // unclosed ESC ends the text
        {Cmd("i") + Cmd("c") + Cmd("s"), 0, white},  // only markup
    };
    for (const auto& c : cases) {
        float width = 0;
        auto quads = Layout(c.text, width);
        ASSERT_EQ(quads.size(), 4 * c.glyphs) << c.text;
        if (c.glyphs > 0) {
            EXPECT_EQ(ColorOf(quads.back()), c.lastColor) << c.text;
            EXPECT_FLOAT_EQ(width, static_cast<float>(c.glyphs) * a) << c.text;
        } else {
            EXPECT_EQ(width, 0.0f);
        }
    }
    // DrawText returns the number of glyphs laid out, and with only markup it appends nothing.
    EXPECT_EQ(g->DrawText({10, 10}, 16, v::Color(1, 1, 1, 1), Cmd("i") + Cmd("c"), mono, 0, 0), 0);
    EXPECT_EQ(g->GetVertexCount(), 0u);
}

TEST_F(Graphics2DTextTest, SizeAndItalicMarkup) {
    float width = 0;
    const auto plain = Layout("M", width);
    // Vertex 2 is the bottom-left and vertex 0 the top-left, so their y difference is the glyph
    // height.
    const float plainHeight = plain[2].y - plain[0].y;

    // "s4" adds four pixels, "s-2" removes two, a letter changes nothing, "s" restores.
    struct Case {
        std::string command;
        int pixelDelta;
    } cases[] = {{"s4", 4}, {"s-2", -2}, {"sx", 0}, {"s", 0}, {"s+10", 10}};
    for (const auto& c : cases) {
        const auto quads = Layout(Cmd(c.command) + "M", width);
        ASSERT_EQ(quads.size(), 4u) << c.command;
        // Each case is checked against the glyph stored at the shifted pixel size, for example 16
        // + 4 = 20 for "s4".
        const v::Graphics2DGlyph* glyph = store->GetGlyph(store->FindFont(mono), 16 + c.pixelDelta, 'M');
        ASSERT_NE(glyph, nullptr);
        EXPECT_FLOAT_EQ(quads[2].y - quads[0].y, static_cast<float>(glyph->height)) << c.command;
        EXPECT_FLOAT_EQ(width, glyph->advanceX) << c.command;
    }
    const auto restored = Layout(Cmd("s8") + "M" + Cmd("s") + "M", width);
    // Bare "s" returns the second glyph (vertices 4–7) to the size-16 height.
    EXPECT_FLOAT_EQ(restored[6].y - restored[4].y, plainHeight);

    // Size commands are clamped: nothing drops to zero or below, nothing grows past the atlas.
    for (const char* cmd : {"s-16", "s-1000", "s-2147483647", "s99999", "s2147483647"}) {
        const auto quads = Layout(Cmd(cmd) + "M", width);
        ASSERT_EQ(quads.size(), 4u) << cmd;
        EXPECT_GT(width, 0.0f) << cmd;
        EXPECT_LE(quads[2].y - quads[0].y, static_cast<float>(store->GetAtlas()->GetHeight())) << cmd;
    }

    // Italic shears the top edge by height x tan 10 degrees in the direction of travel.
    const auto italic = Layout(Cmd("i") + "M" + Cmd("i") + "M", width);
    const float h = italic[2].y - italic[0].y;
    // The top corners 0 and 1 sit right of the bottom corners 2 and 3 by h × tan 10° ≈ 0.17633h.
    // The second "i" turns italic off, so the second M is upright.
    EXPECT_NEAR(italic[0].x - italic[2].x, h * 0.17633049f, 1e-4f);
    EXPECT_NEAR(italic[1].x - italic[3].x, h * 0.17633049f, 1e-4f);
    EXPECT_FLOAT_EQ(italic[4].x, italic[6].x);
}

// Directions 0 to 3 turn the quad in quarter turns. In 0 the pen runs along +x, in 1 along +y with
// the glyph's top toward +x, in 2 along −x upside down, and in 3 along −y. Any other direction
// leaves x and u at zero.
TEST_F(Graphics2DTextTest, DirectionsAndMaxWidth) {
    const v::Graphics2DGlyph glyph = *store->GetGlyph(store->FindFont(mono), 16, 'M');
    const float bx = glyph.bearingX, by = glyph.bearingY, w = glyph.width, h = glyph.height;
    float width = 0;
    for (int dir = 0; dir <= 4; ++dir) {
        const auto q = Layout("MM", width, dir);
        ASSERT_EQ(q.size(), 8u) << dir;
        EXPECT_FLOAT_EQ(width, 2 * a) << dir;  // always the advance x
        const float p = a;                    // the second glyph's pen offset along the line
        switch (dir) {
        case 0:
            EXPECT_FLOAT_EQ(q[4].x, p + bx);
            EXPECT_FLOAT_EQ(q[4].y, -by);
            EXPECT_FLOAT_EQ(q[7].x, p + bx + w);
            EXPECT_FLOAT_EQ(q[7].y, h - by);
            break;
        case 1:
            EXPECT_FLOAT_EQ(q[4].x, by);
            EXPECT_FLOAT_EQ(q[4].y, p + bx);
            EXPECT_FLOAT_EQ(q[7].x, -(h - by));
            EXPECT_FLOAT_EQ(q[7].y, p + bx + w);
            // In direction 1, vertex 1 carries (uMin, vMax), while corners 0 and 3 keep the same
            // texture coordinates in every turned direction.
            EXPECT_FLOAT_EQ(q[5].u, glyph.uMin);
            EXPECT_FLOAT_EQ(q[5].v, glyph.vMax);
            break;
        case 2:
            EXPECT_FLOAT_EQ(q[4].x, -p - bx);
            EXPECT_FLOAT_EQ(q[4].y, by);
            EXPECT_FLOAT_EQ(q[7].x, -p - bx - w);
            EXPECT_FLOAT_EQ(q[7].y, -(h - by));
            break;
        case 3:
            EXPECT_FLOAT_EQ(q[4].x, -by);
            EXPECT_FLOAT_EQ(q[4].y, -p - bx);
            EXPECT_FLOAT_EQ(q[7].x, h - by);
            EXPECT_FLOAT_EQ(q[7].y, -p - bx - w);
            break;
        default:
            for (const auto& v : q) {
                EXPECT_EQ(v.x, 0.0f);
                EXPECT_EQ(v.u, 0.0f);
            }
            break;
        }
        if (dir <= 3) {
            EXPECT_FLOAT_EQ(q[4].u, glyph.uMin);
            EXPECT_FLOAT_EQ(q[4].v, glyph.vMin);
            EXPECT_FLOAT_EQ(q[7].u, glyph.uMax);
            EXPECT_FLOAT_EQ(q[7].v, glyph.vMax);
        }
    }
    // A maximum equal to the width so far plus the next advance keeps that glyph.
    EXPECT_EQ(Layout("MMMM", width, 0, 2 * a).size(), 8u);
    EXPECT_EQ(Layout("MMMM", width, 0, 2 * a - 0.01f).size(), 4u);
    EXPECT_EQ(Layout("MMMM", width, 0, -1.0f).size(), 16u);

    // Unknown font or empty text leave everything untouched; invalid text throws first.
    EXPECT_TRUE(Layout("MM", width, 0, 0, 999).empty());
    EXPECT_EQ(width, -1.0f);
    EXPECT_TRUE(Layout("", width).empty());
    EXPECT_EQ(width, -1.0f);
    std::vector<v::Graphics2DVertex> out;
    // The lone lead byte throws before any vertex is appended, so out stays empty.
    EXPECT_THROW(g->LayoutText(out, width, 16, v::Color(1, 1, 1, 1), "MM\xc3", 0, mono, 0), utf8::exception);
    EXPECT_TRUE(out.empty());
}

TEST_F(Graphics2DTextTest, FallbackChainAndQuestionMark) {
    float width = 0;
    const uint32_t onlyMono = 0x2312;
    std::string text;
    utf8::append(onlyMono, std::back_inserter(text));
    const v::Graphics2DGlyph question = *store->GetGlyph(store->FindFont(1), 16, '?');
    // Without fallbacks: the built-in font's '?'.
    auto q = Layout(text, width, 0, 0, 1);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[0].u, question.uMin);
    EXPECT_FLOAT_EQ(width, question.advanceX);
    // With the monospaced font as fallback: its glyph.
    v::FallbackFontIds.push_back(999);
    v::FallbackFontIds.push_back(mono);
    q = Layout(text, width, 0, 0, 1);
    v::FallbackFontIds.clear();
    const v::Graphics2DGlyph fromMono = *store->GetGlyph(store->FindFont(mono), 16, onlyMono);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[0].u, fromMono.uMin);
}

TEST_F(Graphics2DTextTest, DrawTextOriginClipAndShadow) {
    g->Translate({0.3f, 0.6f});
    // The origin plus the translation is (10.5, 20.8), and it is rounded before the glyph bearings
    // are applied. The return value counts glyphs, and 2 glyphs give 8 vertices.
    EXPECT_EQ(g->DrawText({10.2f, 20.2f}, 16, v::Color(1, 0, 0, 1), "MM", mono, 0, 0), 2);
    EXPECT_EQ(g->GetVertexCount(), 8u);
    g->Flush();
    ASSERT_EQ(context->draws.size(), 1u);
    const v::Graphics2DGlyph glyph = *store->GetGlyph(store->FindFont(mono), 16, 'M');
    // Baseline origin on whole units: (round(10.5), round(20.8)).
    EXPECT_FLOAT_EQ(context->draws[0].vertices[0].x, 11 + static_cast<float>(glyph.bearingX));
    EXPECT_FLOAT_EQ(context->draws[0].vertices[0].y, 21 - static_cast<float>(glyph.bearingY));
    g->Reset();
    context->draws.clear();

    // With clipping, left-to-right quads entirely left of the clip are not copied.
    g->PushClipRectAbsolute({100, 0, 100, 100});
    // All five glyphs are still laid out and counted. The loop below keeps glyph i only if its
    // right edge, i·a + bearingX + width from the start, reaches the clip's left side at 3a.
    const int laid = g->DrawText({100 - 3 * a, 50}, 16, v::Color(1, 1, 1, 1), "MMMMM", mono, 0, 0);
    EXPECT_EQ(laid, 5);
    uint32_t kept = 0;
    for (int i = 0; i < 5; ++i)
        if (static_cast<float>(i) * a + static_cast<float>(glyph.bearingX + glyph.width) >= 3 * a) ++kept;
    EXPECT_LT(kept, 5u);
    EXPECT_EQ(g->GetVertexCount(), 4 * kept);

    // The shadow goes first, in its own colour, moved by the offset; markup colours do not reach it.
    g->Reset();
    g->DrawTextShadowed({10, 30}, 16, v::Color(1, 1, 1, 1), Cmd("c00FF00FF") + "M", mono, 0, 0, {2, 3},
                        v::Color(0, 0, 0, 0.5f));
    g->Flush();
    ASSERT_EQ(context->draws.size(), 1u);
    const auto& v = context->draws[0].vertices;
    // 12 vertices are the shadow quad followed by the text quad. The shadow alpha of 0.5 becomes
    // 128, and the green from the markup colours only the text.
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(ColorOf(v[0]), (Bytes{0, 0, 0, 128}));
    EXPECT_EQ(ColorOf(v[6]), (Bytes{0, 255, 0, 255}));
    EXPECT_FLOAT_EQ(v[0].x - v[6].x, 2.0f);
    EXPECT_FLOAT_EQ(v[0].y - v[6].y, 3.0f);
}

TEST_F(Graphics2DTextTest, DrawTextInRectAlignment) {
    const v::Graphics2DFontSize* metrics = store->GetFontSize(store->FindFont(mono), 16);
    const float A = metrics->ascender, L = metrics->lineHeight;
    const v::Graphics2DGlyph glyph = *store->GetGlyph(store->FindFont(mono), 16, 'M');
    const float W = 2 * a;
    struct Case {
        int along, across;
        float x, y;  // expected baseline origin for the rectangle (10, 20, 200, 50)
    } cases[] = {
        {1, 1, 10, 20 + A},
        {0, 0, 10, 20 + A},
        {2, 1, 10 + (200 - W) / 2, 20 + A},
        {3, 1, 10 + 200 - W, 20 + A},
        {1, 2, 10, 20 + A + (50 - L) / 2},
        {3, 3, 10 + 200 - W, 20 + A + 50 - L},
    };
    for (const auto& c : cases) {
        context->draws.clear();
        g->DrawTextInRect({10, 20, 200, 50}, 16, v::Color(1, 1, 1, 1), c.along, c.across, "MM", mono, 0);
        g->Flush();
        ASSERT_EQ(context->draws.size(), 1u);
        const auto& v0 = context->draws[0].vertices[0];
        EXPECT_FLOAT_EQ(v0.x, std::roundf(c.x) + glyph.bearingX) << c.along << "/" << c.across;
        EXPECT_FLOAT_EQ(v0.y, std::roundf(c.y) - glyph.bearingY) << c.along << "/" << c.across;
    }
    // Outside the clip: nothing at all.
    g->PushClipRectAbsolute({0, 0, 10, 10});
    // A rectangle wholly outside the clip adds no vertices at all.
    g->DrawTextInRect({10, 20, 200, 50}, 16, v::Color(1, 1, 1, 1), 1, 1, "MM", mono, 0);
    EXPECT_EQ(g->GetVertexCount(), 0u);
    g->PopClipRect();
    g->DrawTextInRectShadowed({10, 20, 200, 50}, 16, v::Color(1, 1, 1, 1), 1, 1, "MM", mono, 0, {1, 1},
                              v::Color(0, 0, 0, 1));
    // Two glyphs drawn twice (shadow and text) at four vertices each gives 16.
    EXPECT_EQ(g->GetVertexCount(), 16u);
}

TEST_F(Graphics2DTextTest, LongLineIsCopiedInChunks) {
    // 5000 glyphs: more than one buffer can hold. Every quad is drawn, no draw reaches past the
    // buffers, and each flush stays under the thresholds.
    const std::string line(5000, 'x');
    // The fill makes the total 5001 quads, so the text has to join an already-open batch.
    g->FillRect({0, 0, 1, 1}, v::Color(1, 1, 1, 1));
    // The return value still counts all 5000 glyphs, even though their quads are copied across
    // several flushes.
    EXPECT_EQ(g->DrawText({0, 100}, 16, v::Color(1, 1, 1, 1), line, mono, 0, 0), 5000);
    EXPECT_LT(g->GetVertexCount(), v::Graphics2D::kBufferVertices);
    g->Flush();
    EXPECT_TRUE(context->inRange);
    size_t indices = 0;
    for (const auto& d : context->draws) {
        // No draw holds more than 4095 quads, which is the buffer limit from the buffer test.
        EXPECT_LE(d.count, 6 * 4095);
        indices += static_cast<size_t>(d.count);
    }
    EXPECT_EQ(indices, 6u * 5001u);
    EXPECT_GE(context->draws.size(), 2u);

    // The shadowed form and the rectangle form as well.
    context->draws.clear();
    EXPECT_EQ(g->DrawTextShadowed({0, 100}, 16, v::Color(1, 1, 1, 1), line, mono, 0, 0, {1, 1},
                                  v::Color(0, 0, 0, 1)),
              5000);
    // The rectangle only places the text. With no clip pushed, all 5000 quads are copied, which
    // brings the total to 10000 shadowed quads plus 5000, or 15000.
    g->DrawTextInRect({0, 0, 100, 20}, 16, v::Color(1, 1, 1, 1), 1, 1, line, mono, 0);
    g->Flush();
    EXPECT_TRUE(context->inRange);
    indices = 0;
    for (const auto& d : context->draws) indices += static_cast<size_t>(d.count);
    EXPECT_EQ(indices, 6u * 15000u);
}

}  // namespace MQ_TEST_FILE
