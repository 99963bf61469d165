/*
 * Unit tests for the scroll panel, tab bar and tab panel widgets, driven through direct pointer,
 * scroll and layout calls instead of a window. Each widget is made with new and wrapped in Own,
 * which releases it when the test ends. Clocks swaps the animator's and tab bar's time sources for
 * one the test advances, so slides and arrow repeats can be checked at exact moments. Settle and
 * TenTabBar run the layout passes that real frames would run before any geometry is compared.
 */
#include "graphics2d_fakes.h"
#include "gui_widget_helpers.h"

#include "v/v_GUIAnimator.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace MQ_TEST_FILE {

namespace {

using R = v::Rectangle<float>;
using widgettest::Recorder;

// Holds one reference to a view made with new and releases it on scope exit, so a failed assertion
// still frees the widget.
template <class T>
struct Own {
    explicit Own(T* p) : view(p) {}
    ~Own() { view->release(); }
    T* operator->() const { return view; }
    T* get() const { return view; }
    T* view;
};

// Injected clocks for the slide (milliseconds) and the arrow repeat (microseconds).
struct Clocks {
    // Both clocks read the same ms field: the animator gets milliseconds, the tab bar gets the
    // same time in microseconds, so one Advance moves both.
    Clocks() {
        v::GUIAnimator::SetClock([this] { return ms; });
        v::GUITabBar::SetClock([this] { return static_cast<int64_t>(ms * 1000.0); });
    }
    // Resetting to nullptr keeps later tests from reading a captured this after the Clocks object
    // is gone.
    ~Clocks() {
        v::GUIAnimator::SetClock(nullptr);
        v::GUITabBar::SetClock(nullptr);
    }
    void Advance(double d) {
        ms += d;
        // Update runs the animator once at the new time, so frames read right after Advance
        // already show the moved rows.
        v::GUIAnimator::GetInstance()->Update(0);
    }
    double ms = 5000.0;
};

// Ten tabs of 110 with 1 between them give a row of 10 * 110 + 9 = 1109. The caller owns the
// returned reference.
v::GUITabBar* TenTabBar(float width) {
    auto* bar = new v::GUITabBar();
    for (int i = 0; i < 10; ++i) bar->AddTab("Tab " + std::to_string(i));
    bar->SetFrame(R(0, 0, width, 30));
    bar->LayoutIfNeededRecursive();
    bar->LayoutIfNeededRecursive();
    return bar;
}

// Runs the layout passes a frame would until nothing is pending.
void Settle(v::GUIView* view) {
    for (int i = 0; i < 4; ++i) view->LayoutIfNeededRecursive();
}

} // namespace

// ---- scroll panel

TEST(GUIScrollPanel, OverflowTable) {
    // Content size, whether each bar should show, and whether the container clips and the panel
    // takes scroll input.
    struct Case {
        float cw, ch;
        bool showV, showH, clip;
    };
    const Case cases[] = {
        {100, 100, false, false, false},  // exactly as tall as the container
        {50, 400, true, false, true},
        {400, 50, false, true, true},
        {400, 400, true, true, true},
    };
    for (const Case& c : cases) {
        // Before any content is set the container fills the whole 100 by 100 panel.
        Own<v::GUIScrollPanel> panel(new v::GUIScrollPanel());
        panel->SetFrame(R(0, 0, 100, 100));
        Settle(panel.get());
        EXPECT_EQ(panel->container->GetFrame(), R(0, 0, 100, 100));
        auto* content = new v::GUIView(R(0, 0, c.cw, c.ch), v::Color(0, 0, 0, 0));
        panel->SetContentView(content);
        content->release();
        Settle(panel.get());
        EXPECT_EQ(panel->verticalBar->HasFlag(v::GUIView::Visible), c.showV) << c.cw << "x" << c.ch;
        EXPECT_EQ(panel->horizontalBar->HasFlag(v::GUIView::Visible), c.showH) << c.cw << "x" << c.ch;
        EXPECT_EQ(panel->corner->HasFlag(v::GUIView::Visible), c.showV && c.showH);
        EXPECT_EQ(panel->container->HasFlag(v::GUIView::ClipChildren), c.clip);
        EXPECT_EQ(panel->HasFlag(v::GUIView::ScrollTarget), c.clip);
        // With both bars shown, each bar and the container give up 13 at the shared corner so that
        // nothing overlaps.
        if (c.showV && c.showH) {
            EXPECT_EQ(panel->verticalBar->GetMargins().bottom, 13);
            EXPECT_EQ(panel->horizontalBar->GetMargins().right, 13);
            EXPECT_EQ(panel->container->GetMargins().right, 13);
            EXPECT_EQ(panel->container->GetMargins().bottom, 13);
        }
        // A hidden vertical bar leaves no thumb and keeps the content at the top.
        if (!c.showV) {
            EXPECT_EQ(panel->verticalBar->thumbSize, 0);
            EXPECT_EQ(content->GetFrame().y, 0);
        }
    }
}

// Content 400 tall in a 100 tall container leaves a range of 300: position 0.5 puts the content at
// y -150, and the thumb is 100 / 400 = 0.25 of the track.
TEST(GUIScrollPanel, PositionWheelAndContentReplacement) {
    Own<v::GUIScrollPanel> panel(new v::GUIScrollPanel());
    panel->SetFrame(R(0, 0, 100, 100));
    auto* content = new v::GUIView(R(0, 0, 50, 400), v::Color(0, 0, 0, 0));
    panel->SetContentView(content);
    content->release();
    Settle(panel.get());
    EXPECT_EQ(panel->container->GetFrame().height, 100);
    panel->verticalBar->SetPosition(0.5f);
    panel->UpdateScrollbars();
    EXPECT_EQ(content->GetFrame().y, -150);
    EXPECT_EQ(panel->verticalBar->thumbSize, 0.25f);
    // A wheel delta of 0.1 moves the position from 0.5 to 0.475, that is 7.5 of the 300 pixel
    // range; at 0 the same scroll is clamped and nothing changes.
    panel->OnScroll(0, 0, 0, 0.1f);
    EXPECT_FLOAT_EQ(panel->verticalBar->position, 0.475f);
    panel->verticalBar->SetPosition(0);
    panel->OnScroll(0, 0, 0, 0.1f);
    EXPECT_EQ(panel->verticalBar->position, 0);

    // Scrolled-out content cannot be hit.
    panel->verticalBar->SetPosition(1);
    // At position 1 the content spans y -300 to 100, so y 150 is content that lies below the
    // panel's 100 high frame and gives no hit.
    panel->UpdateScrollbars();
    EXPECT_EQ(panel->HitTest(v::GUIPoint(10, 150), v::GUIView::kAnyView), nullptr);

    // A bar drag moves the content through the change event.
    panel->verticalBar->OnPointerDown(0, 95, 50, 0);
    // The thumb is 25 of the 100 track, leaving 75 to travel; dragging 37.5 up from the end takes
    // position 1 to 0.5, and the content returns to y -150.
    panel->verticalBar->OnPointerDrag(0, 95, 50 - 37.5f, 0);  // half the range of 75
    EXPECT_EQ(content->GetFrame().y, -150);

    // Replaced content: the old one no longer moves anything.
    content->duplicate();
    auto* other = new v::GUIView(R(0, 0, 400, 50), v::Color(0, 0, 0, 0));
    panel->SetContentView(other);
    other->release();
    Settle(panel.get());
    panel->OnScroll(0, 0, 0, -1.0f);  // only wider: the wheel scrolls sideways
    EXPECT_GT(panel->horizontalBar->position, 0);
    const float x = other->GetFrame().x;
    // Growing the old content must neither move the new one nor show the vertical bar, so the
    // panel no longer follows the replaced view.
    content->SetSize(10, 900);
    EXPECT_EQ(other->GetFrame().x, x);
    EXPECT_FALSE(panel->verticalBar->HasFlag(v::GUIView::Visible));
    content->release();
}

// ---- tab bar

TEST(GUITabBar, NewBarAndTenTabGeometry) {
    Clocks clocks;
    Own<v::GUITabBar> empty(new v::GUITabBar());
    EXPECT_EQ(empty->GetTabButtons().size(), 0u);
    EXPECT_FALSE(empty->previousArrow->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(empty->scrollPosition, 0);
    EXPECT_EQ(empty->GetSelectedIndex(), -1);

    Own<v::GUITabBar> bar(TenTabBar(600));
    // The strip is what remains of the 600 wide bar beside the two arrows; the scroll range is
    // 1109 - 538 = 571.
    EXPECT_EQ(bar->row->GetFrame().width, 1109);
    EXPECT_TRUE(bar->previousArrow->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(bar->strip->GetFrame().width, 538);
    // A step is three quarters of a 110 tab: 82.5 / 571 of the range.
    bar->ScrollStep(false);
    EXPECT_FLOAT_EQ(bar->scrollPosition, 110.0f / 571.0f * 0.75f);
    // At twice the scale a step is three quarters of a tab as wide as shown.
    Own<v::GUITabBar> scaled(TenTabBar(600));
    scaled->SetScale(2.0f);
    Settle(scaled.get());
    const float range = scaled->row->GetFrame().width - scaled->strip->GetFrame().width;
    ASSERT_GT(range, 0.0f);
    scaled->ScrollStep(false);
    EXPECT_FLOAT_EQ(scaled->scrollPosition, 220.0f / range * 0.75f);
    // Position 1 slides the row to -571, its full range, once the animation ends.
    bar->scrollPosition = 1.0f;
    bar->UpdateScroll();
    clocks.Advance(10000);
    EXPECT_EQ(bar->row->GetFrame().x, -571);
    bar->ScrollStep(false);  // at the end: nothing moves
    EXPECT_EQ(bar->scrollPosition, 1.0f);
    EXPECT_FALSE(v::GUIAnimator::GetInstance()->IsAnimating(bar->row));

    // Wide enough: the arrows go and the row returns to 0.
    bar->SetWidth(1109);
    bar->LayoutIfNeededRecursive();
    clocks.Advance(10000);
    EXPECT_FALSE(bar->nextArrow->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(bar->scrollPosition, 0);
    EXPECT_EQ(bar->row->GetFrame().x, 0);
}

// A slide of 300 pixels takes 300 ms, so the row reaches -100 and -200 at 100 ms steps and ends
// exactly at -300.
TEST(GUITabBar, SlideMovesOneUnitPerMillisecond) {
    Clocks clocks;
    Own<v::GUITabBar> bar(TenTabBar(600));
    bar->scrollPosition = 300.0f / 571.0f;
    bar->UpdateScroll();
    ASSERT_TRUE(v::GUIAnimator::GetInstance()->IsAnimating(bar->row));
    EXPECT_EQ(v::GUIAnimator::GetInstance()->GetAnimations().at(bar->row).duration, 300);
    clocks.Advance(100);
    EXPECT_NEAR(bar->row->GetFrame().x, -100, 0.01);
    clocks.Advance(100);
    EXPECT_NEAR(bar->row->GetFrame().x, -200, 0.01);
    clocks.Advance(150);
    EXPECT_EQ(bar->row->GetFrame().x, -300);
    // Selecting alone does not move the row: the strip follows the selection when it is drawn.
    bar->SetSelectedIndex(0);
    clocks.Advance(100);
    EXPECT_EQ(bar->row->GetFrame().x, -300);
}

// Releasing the last reference must also remove the row's animation from the animator; advancing
// afterwards then touches no freed row.
TEST(GUITabBar, DestroyedBarLeavesNoSlideBehind) {
    Clocks clocks;
    v::GUITabBar* bar = TenTabBar(600);
    bar->ScrollStep(false);
    ASSERT_TRUE(v::GUIAnimator::GetInstance()->IsAnimating(bar->row));
    bar->release();
    EXPECT_EQ(v::GUIAnimator::GetInstance()->GetAnimations().size(), 0u);
    clocks.Advance(1000);  // reaches nothing freed (ASan)
}

// Pressing does not step; after 100 ms, still under the hold delay, RepeatArrow adds nothing, and
// the release makes the single step.
TEST(GUITabBar, ArrowClickStepsOnceAndHoldRepeats) {
    Clocks clocks;
    Own<v::GUITabBar> bar(TenTabBar(600));
    v::GUIButton* next = bar->nextArrow;
    const float x = next->GetFrame().x + 5;
    // A short click: one step at the release.
    next->OnPointerDown(0, x, 5, 0);
    EXPECT_EQ(bar->scrollPosition, 0);
    clocks.Advance(100);
    bar->RepeatArrow();
    next->OnPointerUp(0, x, 5, 0);
    const float step = 110.0f / 571.0f * 0.75f;
    EXPECT_FLOAT_EQ(bar->scrollPosition, step);

    // A hold: nothing for 300 ms, then a step at the first frame after each 80 ms; none at the release.
    next->OnPointerDown(0, x, 5, 0);
    int steps = 0;
    float last = bar->scrollPosition;
    // Holding for 640 ms gives no step until 300 ms and then one per 80 ms, so 3 or 4 steps
    // depending on where frame boundaries fall.
    for (int frame = 0; frame < 40; ++frame) {  // 40 frames of 16 ms = 640 ms
        clocks.ms += 16;
        bar->RepeatArrow();
        if (bar->scrollPosition != last) {
            ++steps;
            last = bar->scrollPosition;
            if (steps == 1) {
                EXPECT_GT(frame * 16 + 16, 300);
            }
        }
    }
    EXPECT_GE(steps, 3);
    EXPECT_LE(steps, 4);
    next->OnPointerUp(0, x, 5, 0);
    // Releasing after a hold adds no step and clears the repeating state.
    EXPECT_EQ(bar->scrollPosition, last);
    EXPECT_FALSE(bar->repeating);
}

// Button 0 is the left button, 1 the middle and 2 the right, as the test's own comments label
// them.
TEST(GUITabBar, ClicksSelectAndMiddleClicksDoNot) {
    Own<v::GUITabBar> bar(new v::GUITabBar());
    bar->SetFrame(R(0, 0, 800, 30));
    for (const char* t : {"MIDI", "OSC", "GAMEPAD"}) bar->AddTab(t);
    bar->LayoutIfNeededRecursive();
    Recorder<unsigned long> selections, middles;
    selections.Listen(bar->selectionEvent);
    middles.Listen(bar->middleClickEvent);
    auto* tab = static_cast<v::GUITabBarButton*>(bar->GetTabButton(1));
    const float tx = tab->GetFrame().x + 10;
    tab->OnPointerDown(0, tx, 10, 0);
    EXPECT_FALSE(tab->IsOn());  // a press does not change the look
    tab->OnPointerUp(0, tx, 10, 0);
    EXPECT_EQ(selections.values, std::vector<unsigned long>{1});
    EXPECT_TRUE(tab->IsOn());
    // The bar fires selectionEvent on every release inside a tab, even for the tab already
    // selected.
    tab->OnPointerDown(0, tx, 10, 2);
    tab->OnPointerUp(0, tx, 10, 2);  // right click, already selected: fires again
    EXPECT_EQ(selections.Count(), 2u);
    auto* first = static_cast<v::GUITabBarButton*>(bar->GetTabButton(0));
    first->OnPointerDown(0, 5, 10, 0);
    // A left release at x 500, outside the first tab, neither selects nor fires.
    first->OnPointerUp(0, 500, 10, 0);  // released outside: nothing
    EXPECT_EQ(bar->GetSelectedIndex(), 1);
    // A middle release fires middleClickEvent with the tab index wherever the pointer is released,
    // and never selects.
    first->OnPointerDown(0, 5, 10, 1);
    first->OnPointerUp(0, 500, 10, 1);  // middle: anywhere
    EXPECT_EQ(middles.values, std::vector<unsigned long>{0});
    EXPECT_EQ(bar->GetSelectedIndex(), 1);
    EXPECT_EQ(selections.Count(), 2u);

    // The on colour reaches only the selected tab's label.
    bar->SetTabTextColorOn(v::Color(1, 0, 0, 1));
    EXPECT_EQ(tab->label->foregroundColor, v::Color(1, 0, 0, 1));
    EXPECT_NE(first->label->foregroundColor, v::Color(1, 0, 0, 1));
    EXPECT_EQ(bar->GetTabTitle(2), "GAMEPAD");
    // An index past the last tab gives an empty title.
    EXPECT_EQ(bar->GetTabTitle(9), "");
}

// Five tabs make a row of 5 * 110 + 4 = 554, more than a 400 wide bar shows, so the strip clips
// the row and hit testing must follow the clipping.
TEST(GUITabBar, TabsOutsideTheStripCannotBeHit) {
    Clocks clocks;
    // Five tabs (554 long) in a bar 400 wide: arrows shown, the strip clips the row.
    Own<v::GUITabBar> bar(new v::GUITabBar());
    for (int i = 0; i < 5; ++i) bar->AddTab("Tab " + std::to_string(i));
    bar->SetFrame(R(0, 0, 400, 30));
    Settle(bar.get());
    ASSERT_TRUE(bar->strip->HasFlag(v::GUIView::ClipChildren));
    const unsigned pointer = v::GUIView::PointerTarget;
    struct Case {
        const char* name;
        float position;
        float x;
        v::GUIView* want;
    };
    const Case cases[] = {
        {"start: a tab in the strip", 0.0f, 40, bar->GetTabButton(0)},
        {"start: the fifth tab lies right of the bar", 0.0f, 520, nullptr},
        {"start: the fourth tab under the next arrow", 0.0f, 390, bar->nextArrow},
        {"end: the first tab lies left of the bar", 1.0f, -100, nullptr},
        {"end: the fifth tab in the strip", 1.0f, 330, bar->GetTabButton(4)},
    };
    for (const Case& c : cases) {
        bar->scrollPosition = c.position;
        bar->UpdateScroll();
        clocks.Advance(10000);
        // A tab covered by the next arrow hits the arrow, and a tab scrolled outside the strip
        // hits nothing.
        EXPECT_EQ(bar->HitTest(v::GUIPoint(c.x, 15), pointer), c.want) << c.name;
    }
}

// ---- tab panel

TEST(GUITabPanel, InsertRemoveSwapKeepTheSelectedPage) {
    // A new panel has a 25 high bar and no pages.
    Own<v::GUITabPanel> panel(new v::GUITabPanel());
    EXPECT_EQ(panel->GetTabBar()->GetFrame().height, 25);
    EXPECT_EQ(panel->GetContentView()->GetChildren().size(), 0u);
    std::vector<v::GUIView*> pages;
    for (const char* t : {"MIDI", "OSC", "GAMEPAD", "ARTNET"}) {
        auto* page = new v::GUIView();
        page->name = t;
        EXPECT_TRUE(panel->AddTab(t, page));
        page->release();
        pages.push_back(page);
    }
    // Pages stay hidden until one is selected.
    for (v::GUIView* p : pages) EXPECT_FALSE(p->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(panel->GetSelectedIndex(), -1);
    panel->SetSelectedIndex(1);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pages[i]->HasFlag(v::GUIView::Visible), i == 1);
        EXPECT_EQ(static_cast<v::GUIButton*>(panel->GetTabBar()->GetTabButton(i))->IsOn(), i == 1);
    }

    auto* extra = new v::GUIView();
    extra->name = "extra";
    // Inserting before the selected page moves the selection with it, from 1 to 2, and removing at
    // 0 moves it back.
    panel->InsertTab(0, "EXTRA", extra);
    extra->release();
    EXPECT_EQ(panel->GetSelectedIndex(), 2);
    EXPECT_EQ(panel->GetPage(2)->name, "OSC");
    panel->RemoveTab(0);
    EXPECT_EQ(panel->GetSelectedIndex(), 1);
    EXPECT_EQ(panel->GetPage(1)->name, "OSC");
    // After the swap the order is MIDI, ARTNET, GAMEPAD, OSC and the selection follows OSC to
    // index 3.
    panel->SwapTabs(1, 3);
    EXPECT_EQ(panel->GetSelectedIndex(), 3);
    EXPECT_EQ(panel->GetPage(3)->name, "OSC");
    EXPECT_EQ(panel->GetTabBar()->GetTabTitle(3), "OSC");
    EXPECT_TRUE(panel->GetPage(3)->HasFlag(v::GUIView::Visible));
    // Removing the selected last page selects the one before it, GAMEPAD at 2.
    panel->RemoveTab(3);
    EXPECT_EQ(panel->GetSelectedIndex(), 2);
    EXPECT_TRUE(panel->GetPage(2)->HasFlag(v::GUIView::Visible));
    panel->SetSelectedIndex(0);
    // Removing the selected first page leaves nothing selected and every page hidden.
    panel->RemoveTab(0);
    EXPECT_EQ(panel->GetSelectedIndex(), -1);
    for (v::GUIView* p : panel->GetContentView()->GetChildren()) EXPECT_FALSE(p->HasFlag(v::GUIView::Visible));

    // Hidden tabs hide their page.
    panel->SetSelectedIndex(0);
    // Hiding the selected tab hides its page; showing the tab again shows the page because it is
    // still selected.
    panel->SetTabVisible(0, false);
    EXPECT_FALSE(panel->GetPage(0)->HasFlag(v::GUIView::Visible));
    panel->SetTabVisible(0, true);
    EXPECT_TRUE(panel->GetPage(0)->HasFlag(v::GUIView::Visible));
}

// A page that already has a parent, or a null page, is refused without adding a tab button or a
// page, and the page keeps its parent.
TEST(GUITabPanel, PageWithAParentIsRefusedWhole) {
    Own<v::GUITabPanel> panel(new v::GUITabPanel());
    Own<v::GUIView> elsewhere(new v::GUIView());
    auto* page = new v::GUIView();
    elsewhere->AddView(page);
    page->release();
    EXPECT_FALSE(panel->AddTab("A", page));
    EXPECT_FALSE(panel->InsertTab(0, "B", page));
    EXPECT_FALSE(panel->AddTab("C", nullptr));
    EXPECT_EQ(panel->GetTabBar()->GetTabButtons().size(), 0u);
    EXPECT_EQ(panel->GetContentView()->GetChildren().size(), 0u);
    EXPECT_EQ(page->GetParent(), elsewhere.get());
}

TEST(GUITabPanel, ClicksFireOnceAndPositionsMoveTheBar) {
    Own<v::GUITabPanel> panel(new v::GUITabPanel());
    panel->SetFrame(R(0, 0, 800, 400));
    for (const char* t : {"MIDI", "OSC"}) {
        auto* page = new v::GUIView();
        panel->AddTab(t, page);
        page->release();
    }
    panel->LayoutIfNeededRecursive();
    Recorder<v::VoidEventArg> changed;
    changed.Listen(panel->selectionChangedEvent);
    Recorder<unsigned long> middles;
    middles.Listen(panel->middleClickEvent);
    auto* tab = static_cast<v::GUIButton*>(panel->GetTabBar()->GetTabButton(1));
    // The tab sits inside the panel, so its point is converted to window coordinates before
    // pointer events are sent.
    const v::GUIPoint p = tab->ConvertPointToWindow(v::GUIPoint(tab->GetFrame().x + 5, tab->GetFrame().y + 5));
    for (int i = 0; i < 2; ++i) {
        tab->OnPointerDown(0, p.x, p.y, 0);
        tab->OnPointerUp(0, p.x, p.y, 0);
    }
    // Two clicks on the same tab change the selection once, so the panel's event fires once,
    // unlike the bar's selectionEvent.
    EXPECT_EQ(changed.Count(), 1u);
    EXPECT_EQ(panel->GetSelectedIndex(), 1);
    tab->OnPointerDown(0, p.x, p.y, 1);
    tab->OnPointerUp(0, p.x, p.y, 1);
    EXPECT_EQ(middles.values, std::vector<unsigned long>{1});
    EXPECT_EQ(panel->GetSelectedIndex(), 1);

    // With position 2 the bar becomes the last child of the panel.
    panel->SetTabPosition(2);
    EXPECT_EQ(panel->GetChildren().back(), panel->GetTabBar());

    // A fresh panel with its bar on the left: tabs stacked, 30 high, as wide as the bar.
    Own<v::GUITabPanel> left(new v::GUITabPanel());
    left->SetFrame(R(0, 0, 800, 400));
    for (const char* t : {"MIDI", "OSC"}) {
        auto* page = new v::GUIView();
        left->AddTab(t, page);
        page->release();
    }
    // With position 3 the bar becomes the first child and stacks its tabs vertically: each is 110
    // wide and 30 high, with 1 between them, so the second starts at y 31.
    left->SetTabPosition(3);
    for (int i = 0; i < 4; ++i) left->LayoutIfNeededRecursive();
    EXPECT_EQ(left->GetChildren().front(), left->GetTabBar());
    EXPECT_EQ(left->GetTabBar()->GetFrame().width, 110);
    EXPECT_EQ(left->GetTabBar()->GetTabButton(0)->GetFrame().height, 30);
    EXPECT_EQ(left->GetTabBar()->GetTabButton(0)->GetFrame().width, 110);
    EXPECT_EQ(left->GetTabBar()->GetTabButton(1)->GetFrame().y, 31);
}


}  // namespace MQ_TEST_FILE
