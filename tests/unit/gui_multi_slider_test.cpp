/*
 * Tests a slider that holds one value per cell. After layout, each cell's width comes from the
 * frame width, the cell count and the spacing. Values are clamped to 0..1, indices past the count
 * are ignored, and entries never set read 0. Each value is drawn as a bar whose height is that
 * fraction of the frame, starting from the top or bottom edge. Every test owns the slider it
 * creates and releases it at the end.
 */
#include "graphics2d_fakes.h"

#include "v/v_GUIMultiSlider.h"
#include "v/v_GUITheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using R = v::Rectangle<float>;

// Spacing and count are set before OnLayout, so GetCellWidth already reflects the frame when the
// slider is returned. The caller holds the only reference.
v::GUIMultiSlider* Slider(float w, float h, unsigned count, float spacing) {
    auto* s = new v::GUIMultiSlider();
    s->SetFrame(R(0, 0, w, h));
    s->spacing = spacing;
    s->SetCount(count);
    s->OnLayout();
    return s;
}

TEST(GUIMultiSlider, CellWidthFollowsFrameCountAndSpacing) {
    struct Case {
        float width;
        unsigned count;
        float spacing;
        float cell;
    };
    // Each cell's width is chosen so that count * (cell + spacing) fills the width. For example,
    // 10 * (9.9 + 1) = 109 and 4 * (8 + 2) = 40. A count of 0 gives a width of 0, so the fill
    // check below is skipped for it.
    const Case cases[] = {{109, 10, 1, 9.9f}, {200, 100, 0, 2.0f}, {40, 4, 2, 8.0f}, {50, 0, 1, 0.0f}};
    for (const Case& c : cases) {
        auto* s = Slider(c.width, 20, c.count, c.spacing);
        EXPECT_NEAR(s->GetCellWidth(), c.cell, 1e-5f) << c.width << " " << c.count;
        if (c.count) {
            EXPECT_NEAR(c.count * (s->GetCellWidth() + c.spacing), c.width, 1e-3f);
        }
        s->release();
    }
    // The cell width follows a new frame at the next layout.
    auto* s = Slider(109, 20, 10, 1);
    // SetWidth alone does not change the cell width; the next layout pass does. Here 10 * (20 + 1)
    // = 210.
    s->SetWidth(210);
    s->LayoutIfNeededRecursive();
    EXPECT_NEAR(s->GetCellWidth(), 20.0f, 1e-5f);
    s->release();
}

TEST(GUIMultiSlider, ValuesAreClampedAndOutOfRangeIndicesIgnored) {
    auto* s = new v::GUIMultiSlider();
    struct Case {
        unsigned index;
        float value;
        float stored;
    };
    // Values of 1.5 and -0.2 are clamped to 1 and 0, and NaN reads back as 0. Index 10 is past the
    // count, so a write to it is dropped and reads of it give 0.
    const Case cases[] = {{3, 1.5f, 1.0f}, {3, -0.2f, 0.0f}, {4, 0.25f, 0.25f}, {5, NAN, 0.0f}};
    for (const Case& c : cases) {
        s->SetValue(c.index, c.value);
        EXPECT_EQ(s->GetValue(c.index), c.stored) << c.index << " " << c.value;
    }
    s->SetValue(10, 0.5f);
    EXPECT_EQ(s->GetValue(10), 0.0f);
    EXPECT_EQ(s->GetValue(1000000), 0.0f);
    s->release();
}

// Entries never set read 0, after construction and after every growth, also when a shrink left
// old values in the storage beyond the count.
TEST(GUIMultiSlider, NewEntriesStartAtZero) {
    auto* s = new v::GUIMultiSlider();
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(s->GetValue(i), 0.0f) << i;
    for (unsigned i = 0; i < 10; ++i) s->SetValue(i, 0.1f * static_cast<float>(i + 1));
    s->SetCount(100);
    for (unsigned i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(s->GetValue(i), 0.1f * static_cast<float>(i + 1)) << i;
    for (unsigned i = 10; i < 100; ++i) EXPECT_EQ(s->GetValue(i), 0.0f) << i;
    s->SetCount(3);
    EXPECT_EQ(s->GetValue(5), 0.0f);
    s->SetCount(10);
    EXPECT_FLOAT_EQ(s->GetValue(2), 0.3f);
    for (unsigned i = 3; i < 10; ++i) EXPECT_EQ(s->GetValue(i), 0.0f) << i;
    s->release();
}

class GUIMultiSliderDrawTest : public g2dfakes::Graphics2DFixture {
protected:
    // The y extent of every vertex drawn in the colour.
    std::vector<std::pair<float, float>> Bars(const v::Color& color) {
        g->Flush();
        // Vertices store colour channels as bytes, so the red channel is scaled to 0..255 before
        // comparing. The flush puts the queued geometry into context->draws first.
        const uint8_t r = static_cast<uint8_t>(std::lround(color.r * 255));
        std::vector<std::pair<float, float>> bars;
        for (const auto& call : context->draws) {
            // Each group of six vertices is taken as one quad. A quad counts only if all six
            // vertices match the red value, and any trailing partial group is skipped.
            for (size_t i = 0; i + 6 <= call.vertices.size(); i += 6) {
                float lo = 1e9f, hi = -1e9f;
                bool match = true;
                for (size_t k = i; k < i + 6; ++k) {
                    match = match && call.vertices[k].r == r;
                    lo = std::min(lo, call.vertices[k].y);
                    hi = std::max(hi, call.vertices[k].y);
                }
                if (match) bars.emplace_back(lo, hi);
            }
        }
        return bars;
    }
};

TEST_F(GUIMultiSliderDrawTest, HalfValueDrawsHalfHeightFromTheChosenEdge) {
    for (bool fromTop : {false, true}) {
        context->draws.clear();
        auto* s = Slider(20, 40, 2, 0);
        // Moving the frame to y 100 with height 40 means a value of 0.5 draws 20 high. From the
        // top it spans 100..120; from the bottom it ends at 140. A value of 1 fills all 40.
        s->SetFrame(R(0, 100, 20, 40));
        s->backgroundColor = v::Color(0, 0, 0, 0);
        s->valueColor = v::Color(1, 0, 0, 1);
        s->fromTop = fromTop;
        s->SetValue(0, 0.5f);
        s->SetValue(1, 1.0f);
        s->Draw(*g);
        const auto bars = Bars(s->valueColor);
        ASSERT_GE(bars.size(), 2u);
        const auto half = bars[0];
        EXPECT_FLOAT_EQ(half.second - half.first, 20.0f);
        EXPECT_FLOAT_EQ(fromTop ? half.first : half.second, fromTop ? 100.0f : 140.0f);
        EXPECT_FLOAT_EQ(bars[1].second - bars[1].first, 40.0f);
        s->release();
    }
}

// With no cells, only the background quad is drawn. The blue background has red 0, so it cannot be
// mistaken for a value bar.
TEST_F(GUIMultiSliderDrawTest, NoValuesDrawOnlyTheBackground) {
    auto* s = Slider(20, 40, 0, 1);
    s->backgroundColor = v::Color(0, 0, 1, 1);
    s->valueColor = v::Color(1, 0, 0, 1);
    s->Draw(*g);
    EXPECT_TRUE(Bars(s->valueColor).empty());
    EXPECT_FALSE(Bars(s->backgroundColor).empty());
    s->release();
}

} // namespace

}  // namespace MQ_TEST_FILE
