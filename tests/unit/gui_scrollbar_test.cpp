/*
 * Tests the scrollbar widget: flags and colour, factory registration, thumb geometry, clamping
 * setters, relative dragging and drawing. GetThumbRect insets the track one unit per side, so a 10
 * x 100 bar has an 8 x 98 track. Setters clamp without firing changeEvent, while each drag call
 * fires it once. The drag and draw tests nest the bar in a parent, so pointers and vertices are in
 * window coordinates shifted by the parent's origin.
 */
#include "graphics2d_fakes.h"
#include "gui_widget_helpers.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUIView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeindex>

namespace MQ_TEST_FILE {

namespace {

using R = v::Rectangle<float>;

// Holds the one reference to a scrollbar built outside any tree and releases it when the scope
// ends.
struct Bar {
    Bar(const R& frame) : bar(new v::GUIScrollbar()) { bar->SetFrame(frame); }
    ~Bar() { bar->release(); }
    v::GUIScrollbar* operator->() const { return bar; }
    v::GUIScrollbar* bar;
};

} // namespace

TEST(GUIScrollbar, FlagsColoursAndFactory) {
    Bar b(R(0, 0, 10, 100));
    EXPECT_TRUE(b->HasFlag(v::GUIView::PointerTarget));
    EXPECT_TRUE(b->HasFlag(v::GUIView::HoverTarget));
    EXPECT_FALSE(b->HasFlag(v::GUIView::Focusable));
    EXPECT_TRUE(b->HasFlag(v::GUIView::HoverHighlight));
    EXPECT_EQ(b->backgroundColor, v::Color(0.1f, 0.1f, 0.1f, 1));
    v::GUIView* made = v::GUIViewFactories::Create("scrollbar");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<v::GUIScrollbar*>(made), nullptr);
    made->release();
    EXPECT_EQ(v::GUIViewFactories::NameOf(std::type_index(typeid(v::GUIScrollbar))), "scrollbar");
}

TEST(GUIScrollbar, ThumbGeometryTable) {
    struct Case {
        R frame;
        float thumb;
        float position;
        R expected;
        bool vertical;
    };
    // Thumb length is the thumb size times the 98-unit track, in whole units (0.1 gives 9.8,
    // expected 9). Its start is 1 + position x (98 - length), so 0.25 at 0.5 gives length 24 and a
    // start of 1 + 37 = 38. A square frame counts as horizontal.
    const Case cases[] = {
        {R(0, 0, 10, 100), 0.1f, 0.0f, R(1, 1, 8, 9), true},
        {R(0, 0, 10, 100), 0.1f, 1.0f, R(1, 90, 8, 9), true},
        {R(0, 0, 10, 100), 0.25f, 0.5f, R(1, 38, 8, 24), true},
        {R(5, 7, 100, 100), 0.1f, 0.0f, R(1, 1, 9, 98), false},  // square is horizontal
        {R(0, 0, 200, 12), 0.5f, 1.0f, R(100, 1, 99, 10), false},
        {R(0, 0, 10, 100), 1.0f, 0.5f, R(1, 1, 8, 98), true},
    };
    for (const Case& c : cases) {
        Bar b(c.frame);
        b->SetThumbSize(c.thumb);
        b->SetPosition(c.position);
        EXPECT_EQ(b->IsVertical(), c.vertical);
        EXPECT_EQ(b->GetThumbRect(), c.expected) << c.frame.width << "x" << c.frame.height << " " << c.position;
    }
}

// Positions clamp into 0..1, NaN leaves the position at 0, and the thumb size clamps to 1; none of
// these calls fires.
TEST(GUIScrollbar, SettersClampAndFireNothing) {
    Bar b(R(0, 0, 10, 100));
    widgettest::Recorder<v::VoidEventArg> changes;
    changes.Listen(b->changeEvent);
    b->SetPosition(-0.2f);
    EXPECT_EQ(b->position, 0.0f);
    b->SetThumbSize(3.0f);
    EXPECT_EQ(b->thumbSize, 1.0f);
    b->SetPosition(NAN);
    EXPECT_EQ(b->position, 0.0f);
    b->SetPosition(0.4f);
    EXPECT_EQ(b->position, 0.4f);
    EXPECT_EQ(changes.Count(), 0u);
}

TEST(GUIScrollbar, DragIsRelativeAndClamped) {
    // The bar sits inside a parent at (100, 50): pointer positions arrive in window coordinates.
    v::GUIView* parent = new v::GUIView(R(100, 50, 300, 300), v::Color(0, 0, 0, 0));
    auto* bar = new v::GUIScrollbar();
    bar->SetFrame(R(20, 0, 10, 100));
    parent->AddView(bar);
    bar->release();
    bar->SetThumbSize(0.25f);
    widgettest::Recorder<v::VoidEventArg> changes;
    changes.Listen(bar->changeEvent);

    // Window (125, 110) is local y 60 for a bar at window origin (120, 50). A press off the thumb
    // records that offset and leaves the position where it was.
    bar->OnPointerDown(0, 125, 110, 0);  // on the track below the thumb: no jump
    EXPECT_TRUE(bar->dragging);
    EXPECT_EQ(bar->position, 0.0f);
    EXPECT_EQ(bar->pressOffsetY, 60.0f);
    bar->OnPointerDrag(0, 125, 110, 0);  // not moved: still fires
    EXPECT_EQ(changes.Count(), 1u);
    EXPECT_EQ(bar->position, 0.0f);
    // The drag range uses the unrounded thumb, 98 x 0.75 = 73.5, so 36.75 units give 0.5. The next
    // two calls clamp at each end.
    bar->OnPointerDrag(0, 125, 110 + 36.75f, 0);
    EXPECT_FLOAT_EQ(bar->position, 0.5f);
    bar->OnPointerDrag(0, 125, 400, 0);
    EXPECT_EQ(bar->position, 1.0f);
    bar->OnPointerDrag(0, 125, -400, 0);
    EXPECT_EQ(bar->position, 0.0f);
    EXPECT_EQ(changes.Count(), 4u);
    bar->OnPointerCancel(0, 0, 0, 0);
    EXPECT_TRUE(bar->dragging);
    bar->OnPointerUp(0, 0, 0, 0);
    EXPECT_FALSE(bar->dragging);

    // A thumb filling the whole track: the drag has no range and the position stays a number.
    bar->SetThumbSize(1.0f);
    bar->SetPosition(0.3f);
    // Thumb size 1 leaves no range, so the drag keeps 0.3 and yields no NaN, yet still fires.
    bar->OnPointerDown(0, 125, 60, 0);
    bar->OnPointerDrag(0, 125, 90, 0);
    EXPECT_FALSE(std::isnan(bar->position));
    EXPECT_EQ(bar->position, 0.3f);
    EXPECT_EQ(changes.Count(), 5u);

    // A horizontal bar drags along x.
    bar->SetFrame(R(0, 0, 110, 10));
    bar->SetThumbSize(0.0f);
    bar->SetPosition(0.0f);
    bar->OnPointerDown(0, 150, 55, 0);
    // An empty thumb on a 110-wide horizontal bar has a 108-unit range, so 54 units along x give
    // 0.5.
    bar->OnPointerDrag(0, 150 + 54, 80, 0);
    EXPECT_FLOAT_EQ(bar->position, 0.5f);
    parent->release();
}

class GUIScrollbarDraw : public g2dfakes::Graphics2DFixture {};

TEST_F(GUIScrollbarDraw, TrackThenThumbInDragColour) {
    v::GUIView* parent = new v::GUIView(R(10, 20, 300, 300), v::Color(0, 0, 0, 0));
    auto* bar = new v::GUIScrollbar();
    bar->SetFrame(R(5, 5, 10, 100));
    parent->AddView(bar);
    bar->release();
    bar->SetThumbSize(0.25f);
    bar->SetPosition(0.5f);
    // The first pass draws the idle bar and the second a dragging one. The thumb quad starts at
    // vertex 6, at parent (10, 20) plus frame (5, 5) plus thumb rect (1, 38, 8, 24).
    for (int pass = 0; pass < 2; ++pass) {
        context->draws.clear();
        g->Reset();
        parent->Draw(*g);
        g->Flush();
        ASSERT_EQ(context->draws.size(), 1u);
        const auto& vs = context->draws[0].vertices;
        ASSERT_EQ(vs.size(), 12u);  // track and thumb
        EXPECT_EQ(vs[6].x, 10 + 5 + 1);
        EXPECT_EQ(vs[6].y, 20 + 5 + 38);
        EXPECT_EQ(vs[11].y, 20 + 5 + 38 + 24);
        EXPECT_EQ(vs[6].r, pass == 0 ? 102 : 204);  // off 0.4, while dragging 0.8
        // Window (20, 30) falls inside the bar at window origin (15, 25), so this press starts a
        // drag for the second pass.
        bar->OnPointerDown(0, 20, 30, 0);
    }
    EXPECT_EQ(g->GetTranslation().x, 0);
    parent->release();
}

}  // namespace MQ_TEST_FILE
