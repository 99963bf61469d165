/*
 * Tests the split view: two panes around a 9-unit splitter, and a ratio in 0..1 that sets the
 * panes' sizing weights. It covers dragging and double-click collapse on the splitter, orientation
 * and cursors, and routing through the GUI root. The Split helper keeps the view outside any tree,
 * so window and frame coordinates agree. It re-runs layout after each pointer sample, so frames
 * follow the ratio before the next sample is built. A pane whose share reaches an end is hidden,
 * and it is shown again once the ratio leaves that end.
 */
#include "graphics2d_fakes.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUIMultiSlider.h"
#include "v/v_GUISplitView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using R = v::Rectangle<float>;
namespace PointerPhase = v::PointerPhase;

// A display whose render-context hook does nothing, so tests can build one for cursor and GUI-root
// checks.
class TestDisplay : public v::Display {
public:
    TestDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

// Builds one pointer sample. taps becomes tapCount, which the double click sets to 2 on its second
// press and release.
v::Pointer Sample(int phase, float x, float y, int taps = 1) {
    v::Pointer p;
    p.x = x;
    p.y = y;
    p.phase = phase;
    p.tapCount = taps;
    return p;
}

// A split view of the given size, laid out, outside any tree (window and frame space agree).
struct Split {
    explicit Split(float w, float h = 50.0f) : view(new v::GUISplitView()) {
        view->SetFrame(R(0, 0, w, h));
        Layout();
    }
    ~Split() { view->release(); }
    void Layout() { view->LayoutIfNeededRecursive(); }
    void Send(int phase, float x, float y, int taps = 1) {
        view->HandlePointers({Sample(phase, x, y, taps)});
        Layout();
    }
    void DoubleClick(float x, float y) {
        Send(PointerPhase::DOWN, x, y);
        Send(PointerPhase::UP, x, y);
        Send(PointerPhase::DOWN, x, y, 2);
        Send(PointerPhase::UP, x, y, 2);
    }
    v::GUISplitView* view;
};

TEST(GUISplitView, NewViewSplitsEvenlyAroundANineUnitSplitter) {
    // 309 = 150 + 9 + 150: the units beside the splitter split at the default ratio 0.5, which
    // shows as a first-pane weight of 50.
    Split s(309);
    EXPECT_EQ(s.view->GetFirstPane()->GetFrame(), R(0, 0, 150, 50));
    EXPECT_EQ(s.view->GetSplitter()->GetFrame(), R(150, 0, 9, 50));
    EXPECT_EQ(s.view->GetSecondPane()->GetFrame(), R(159, 0, 150, 50));
    // Children in order first pane, splitter, second pane.
    ASSERT_EQ(s.view->GetChildren().size(), 3u);
    EXPECT_EQ(s.view->GetChildren()[1], s.view->GetSplitter());
    EXPECT_FLOAT_EQ(s.view->firstPaneSizing.horizontalWeight, 50.0f);
    EXPECT_EQ(s.view->GetSplitter()->backgroundColor, v::Color(0, 0, 0, 1));
}

TEST(GUISplitView, DraggingTheSplitterFollowsThePointerAndClampsAtTheEnds) {
    Split s(109);
    // The splitter spans 50..59 of the 109-unit width, so 54.5 is its centre and the press starts
    // a drag.
    s.Send(PointerPhase::DOWN, 54.5f, 10);
    EXPECT_TRUE(s.view->IsDragging());
    struct Case {
        float x;
        float ratio;
        bool firstShown;
        bool secondShown;
    };
    // Moves are relative to the press and scaled by the 100 units beside the splitter: 29.5 is 25
    // left of 54.5, giving 0.25. The moves to -20 and 400 clamp to 0 and 1, hiding the first or
    // the second pane.
    const Case cases[] = {
        {54.5f, 0.5f, true, true},   {29.5f, 0.25f, true, true}, {-20.0f, 0.0f, false, true},
        {54.5f, 0.5f, true, true},   {400.0f, 1.0f, true, false}, {79.5f, 0.75f, true, true},
    };
    for (const Case& c : cases) {
        s.Send(PointerPhase::MOVED, c.x, 10);
        EXPECT_FLOAT_EQ(s.view->GetRatio(), c.ratio) << c.x;
        EXPECT_EQ(s.view->GetFirstPane()->HasFlag(v::GUIView::Visible), c.firstShown) << c.x;
        EXPECT_EQ(s.view->GetSecondPane()->HasFlag(v::GUIView::Visible), c.secondShown) << c.x;
    }
    // At 0.75 the first pane gets three quarters of the 100 units beside the splitter.
    EXPECT_FLOAT_EQ(s.view->GetFirstPane()->GetFrame().width, 75.0f);
    EXPECT_FLOAT_EQ(s.view->GetSecondPane()->GetFrame().width, 25.0f);
    s.Send(PointerPhase::UP, 79.5f, 10);
    EXPECT_FALSE(s.view->IsDragging());
    // After the release, a move no longer changes the ratio.
    s.Send(PointerPhase::MOVED, 20.0f, 10);
    EXPECT_FLOAT_EQ(s.view->GetRatio(), 0.75f);
}

TEST(GUISplitView, SetRatioTable) {
    Split s(109);
    // The first pane's weights are ratio x 100 in both directions and the second pane's are (1 -
    // ratio) x 100. The first pane's sizing matches the stored field.
    s.view->SetRatio(0.25f);
    EXPECT_FLOAT_EQ(s.view->firstPaneSizing.horizontalWeight, 25.0f);
    EXPECT_FLOAT_EQ(s.view->firstPaneSizing.verticalWeight, 25.0f);
    EXPECT_FLOAT_EQ(s.view->secondPaneSizing.horizontalWeight, 75.0f);
    EXPECT_EQ(s.view->GetFirstPane()->GetSizing(), s.view->firstPaneSizing);

    // Out of range clamps; at an end, a further push beyond it changes nothing.
    s.view->SetRatio(-3.0f);
    EXPECT_EQ(s.view->GetRatio(), 0.0f);
    EXPECT_FALSE(s.view->GetFirstPane()->HasFlag(v::GUIView::Visible));
    s.view->GetFirstPane()->SetVisible(true);  // a change SetRatio must not undo when at 0 already
    // Clamping to an end the ratio already holds is no change, so visibility and the last weights
    // are left as they are.
    s.view->SetRatio(-1.0f);
    EXPECT_TRUE(s.view->GetFirstPane()->HasFlag(v::GUIView::Visible));
    s.view->SetRatio(2.0f);
    EXPECT_EQ(s.view->GetRatio(), 1.0f);
    EXPECT_FALSE(s.view->GetSecondPane()->HasFlag(v::GUIView::Visible));
    // The weights stay at 0 and 1.
    EXPECT_FLOAT_EQ(s.view->firstPaneSizing.horizontalWeight, 25.0f);
    // Leaving the end restores weights from the new ratio and shows the second pane again;
    // repeating the same value is harmless.
    s.view->SetRatio(0.4f);
    s.view->SetRatio(0.4f);
    EXPECT_FLOAT_EQ(s.view->firstPaneSizing.horizontalWeight, 40.0f);
    EXPECT_TRUE(s.view->GetSecondPane()->HasFlag(v::GUIView::Visible));
}

TEST(GUISplitView, DoubleClickCollapsesTheSmallerSideAndRestores) {
    struct Case {
        float ratio;
        float collapsed;
    };
    // The smaller side collapses: 0.3 goes to 0, 0.7 to 1, and a tie at 0.5 collapses the second
    // pane. savedRatio keeps the old ratio, so a second double click restores it and shows both
    // panes.
    for (const Case& c : {Case{0.3f, 0.0f}, Case{0.7f, 1.0f}, Case{0.5f, 1.0f}}) {
        Split s(109);
        s.view->SetRatio(c.ratio);
        s.Layout();
        // Four units into the 9-unit splitter, read after layout so that it follows the ratio just
        // set.
        const float x = s.view->GetSplitter()->GetFrame().x + 4;
        s.DoubleClick(x, 10);
        EXPECT_FLOAT_EQ(s.view->GetRatio(), c.collapsed) << c.ratio;
        EXPECT_FLOAT_EQ(s.view->savedRatio, c.ratio);
        const float x2 = s.view->GetSplitter()->GetFrame().x + 4;
        s.DoubleClick(x2, 10);
        EXPECT_FLOAT_EQ(s.view->GetRatio(), c.ratio) << c.ratio;
        EXPECT_TRUE(s.view->GetFirstPane()->HasFlag(v::GUIView::Visible));
        EXPECT_TRUE(s.view->GetSecondPane()->HasFlag(v::GUIView::Visible));
    }
    // A double click off the splitter is an ordinary release.
    Split s(109);
    s.DoubleClick(10, 10);
    EXPECT_FLOAT_EQ(s.view->GetRatio(), 0.5f);
}

// The double click's release and a cancel both end the drag: a later press elsewhere does not
// move the splitter.
TEST(GUISplitView, NoDragSurvivesADoubleClickOrACancel) {
    Split s(109);
    // The tie at 0.5 collapses to 1, which moves the splitter to x 100..109; that is why the
    // restore clicks at 104.
    s.DoubleClick(54.5f, 10);
    EXPECT_FLOAT_EQ(s.view->GetRatio(), 1.0f);
    EXPECT_FALSE(s.view->IsDragging());
    s.DoubleClick(104.0f, 10);  // restore; the splitter now sits at the right end
    EXPECT_FLOAT_EQ(s.view->GetRatio(), 0.5f);
    // A press at x 10 misses the splitter, so the move that follows must not act as a drag left
    // over from the double click.
    s.Send(PointerPhase::DOWN, 10, 10);
    s.Send(PointerPhase::MOVED, 20, 10);
    EXPECT_FLOAT_EQ(s.view->GetRatio(), 0.5f);

    s.Send(PointerPhase::DOWN, 54.5f, 10);
    EXPECT_TRUE(s.view->IsDragging());
    s.Send(PointerPhase::CANCELLED, 0, 0);
    EXPECT_FALSE(s.view->IsDragging());
    s.Send(PointerPhase::MOVED, 20, 10);
    EXPECT_FLOAT_EQ(s.view->GetRatio(), 0.5f);
}

TEST(GUISplitView, HiddenSplitterIgnoresPointers) {
    Split s(109);
    s.view->GetSplitter()->SetVisible(false);
    s.Layout();
    s.Send(PointerPhase::DOWN, 54.5f, 10);
    s.Send(PointerPhase::MOVED, 20, 10);
    EXPECT_FALSE(s.view->IsDragging());
    EXPECT_FLOAT_EQ(s.view->GetRatio(), 0.5f);
}

TEST(GUISplitView, StackedOrientationScalesTheSplitterAndShowsTheVerticalCursor) {
    TestDisplay display(800, 600);
    // Cursor changes go to the current display, so the test installs its own and clears it at the
    // end.
    v::Display::SetCurrent(&display);
    for (float scale : {1.0f, 2.0f}) {
        auto* view = new v::GUISplitView();
        view->SetScale(scale);
        // Frames and pointer positions scale together. 209 x scale holds 100 x scale for each pane
        // plus a 9 x scale splitter, and the drag from centre 104.5 to 54.5 moves 50 of 200 units,
        // giving 0.25 at either scale.
        view->SetFrame(R(0, 0, 100 * scale, 209 * scale));
        view->SetOrientation(1);
        view->LayoutIfNeededRecursive();
        const R sp = view->GetSplitter()->GetFrame();
        EXPECT_FLOAT_EQ(sp.height, 9 * scale);
        EXPECT_FLOAT_EQ(sp.width, 100 * scale);
        EXPECT_FLOAT_EQ(view->GetFirstPane()->GetFrame().height, 100 * scale);
        view->GetSplitter()->OnPointerEnter();
        EXPECT_EQ(display.GetCurrentCursor(), v::DisplayCursor::RESIZE_NS);
        view->GetSplitter()->OnPointerLeave();
        EXPECT_EQ(display.GetCurrentCursor(), v::DisplayCursor::ARROW);
        // Dragging down the stacked view moves the ratio along y.
        view->HandlePointers({Sample(PointerPhase::DOWN, 50 * scale, 104.5f * scale)});
        view->HandlePointers({Sample(PointerPhase::MOVED, 50 * scale, 54.5f * scale)});
        EXPECT_FLOAT_EQ(view->GetRatio(), 0.25f);
        view->release();
    }
    auto* side = new v::GUISplitView();
    side->SetFrame(R(0, 0, 109, 50));
    side->LayoutIfNeededRecursive();
    side->GetSplitter()->OnPointerEnter();
    EXPECT_EQ(display.GetCurrentCursor(), v::DisplayCursor::RESIZE_EW);
    side->GetSplitter()->OnPointerLeave();
    side->release();
    v::Display::SetCurrent(nullptr);
}

// Through the GUI root: the splitter's pointer input reaches the split view; a pointer target
// inside a pane takes its own presses.
class GUISplitViewRootTest : public g2dfakes::Graphics2DFixture {
protected:
    void SetUp() override {
        g2dfakes::Graphics2DFixture::SetUp();
        display = std::make_unique<TestDisplay>(800, 600);
        gui = new v::GUI(display.get());
    }
    // The GUI is deleted before the display it was given, and the current display is cleared so
    // nothing points at the destroyed one.
    void TearDown() override {
        delete gui;
        v::Display::SetCurrent(nullptr);
        display.reset();
        g2dfakes::Graphics2DFixture::TearDown();
    }
    // Feeds one sample through the root's pointer entry, then lays out so frames follow any ratio
    // change.
    void Pointer(int phase, float x, float y) {
        std::vector<v::Pointer> samples{Sample(phase, x, y)};
        gui->OnDisplayPointers(display.get(), &samples);
        gui->LayoutIfNeededRecursive();
    }
    std::unique_ptr<TestDisplay> display;
    v::GUI* gui = nullptr;
};

// A pointer target that counts the presses it receives.
class Target : public v::GUIView {
public:
    Target() { SetFlag(PointerTarget, true); }
    void OnPointerDown(int, float, float, int) override { ++downs; }
    int downs = 0;
};

TEST_F(GUISplitViewRootTest, SplitterPressesReachTheSplitViewAndPaneContentKeepsItsOwn) {
    auto* split = new v::GUISplitView();
    split->SetFrame(R(100, 50, 109, 60));
    gui->AddView(split);
    split->release();
    auto* content = new Target();
    split->GetFirstPane()->AddView(content);
    content->release();
    // Twice: the panes get their size after their own layout ran in the first pass.
    gui->LayoutIfNeededRecursive();
    gui->LayoutIfNeededRecursive();

    // Window (120, 70) is local (20, 20) in the split, inside the first pane, where the content
    // takes the press. No drag starts, so the later move leaves the ratio unchanged.
    Pointer(PointerPhase::DOWN, 120, 70);
    EXPECT_EQ(content->downs, 1);
    EXPECT_FALSE(split->IsDragging());
    Pointer(PointerPhase::MOVED, 180, 70);
    Pointer(PointerPhase::UP, 180, 70);
    EXPECT_FLOAT_EQ(split->GetRatio(), 0.5f);

    // 154.5 is the window x of local 54.5, the splitter's centre. Moving 25 left gives 0.25 and a
    // first pane 25 units wide after the release.
    Pointer(PointerPhase::DOWN, 154.5f, 70);
    EXPECT_TRUE(split->IsDragging());
    Pointer(PointerPhase::MOVED, 129.5f, 70);
    EXPECT_FLOAT_EQ(split->GetRatio(), 0.25f);
    Pointer(PointerPhase::UP, 129.5f, 70);
    EXPECT_FALSE(split->IsDragging());
    EXPECT_EQ(split->GetFirstPane()->GetFrame().width, 25.0f);
}

TEST(GUISplitView, FactoriesCreateSplitViewsAndMultiSliders) {
    // The factory names "splitview" and "multiSlider" must build views of the matching types.
    v::GUIView* a = v::GUIViewFactories::Create("splitview");
    v::GUIView* b = v::GUIViewFactories::Create("multiSlider");
    EXPECT_NE(dynamic_cast<v::GUISplitView*>(a), nullptr);
    EXPECT_NE(dynamic_cast<v::GUIMultiSlider*>(b), nullptr);
    if (a) a->release();
    if (b) b->release();
}

} // namespace

}  // namespace MQ_TEST_FILE
