/*
 * Implements a scrolling tab bar: the tabs live in a row view inside a strip view, and the strip
 * sits between a previous arrow and a next arrow in the bar's own line layout. The row slides
 * along the strip by animating its frame to a position derived from scrollPosition, a fraction
 * from 0 to 1. Arrow clicks, wheel scrolling and revealing the selected tab all change that
 * fraction and call UpdateScroll. Holding an arrow repeats, timed in the drawing pass with a
 * microsecond clock shared by every bar. OnLayout sizes the arrows, shortens tabs longer than the
 * strip and queues a reveal of the selection.
 */
#include "v/v_GUITabBar.h"

#include "v/v_GUIAnimator.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITheme.h"

#include <Poco/Clock.h>

#include <algorithm>
#include <cmath>

namespace v {

namespace {

// A single clock is shared by every bar and set through SetClock. While it is empty, NowMicros
// reads Poco::Clock, which counts microseconds and does not follow changes to wall time.
std::function<int64_t()>& Clock() {
    static std::function<int64_t()> clock;
    return clock;
}

int64_t NowMicros() { return Clock() ? Clock()() : Poco::Clock().microseconds(); }

// Arrows start hidden until UpdateScroll shows them, and OnLayout and SetOrientation replace the
// width 30.
GUIButton* MakeArrow(int kind, const GUILayoutAlignment& alignment) {
    auto* arrow = new GUIButton();
    arrow->SetVisible(false);
    arrow->SetWidth(30);
    arrow->SetSizing(GUILayoutSizing{1, 2, 1, 1});
    arrow->SetAlignment(alignment);
    auto* icon = new GUIStandardIcon(kind);
    icon->name = "icon";
    icon->SetSizing(GUILayoutSizing{1, 1, 1, 1});
    icon->SetSize(3, 4);
    arrow->AddView(icon);
    icon->release();
    return arrow;
}

// Finds the child that MakeArrow named icon; dynamic_cast gives null if that view is not a
// GUIStandardIcon.
GUIStandardIcon* IconOf(GUIButton* arrow) { return dynamic_cast<GUIStandardIcon*>(arrow->FindView("icon")); }

GUILayout* LineLayout(bool horizontal, const GUILayoutSizing& sizing) {
    GUILayout* l = horizontal ? static_cast<GUILayout*>(new GUILayoutHorizontal())
                              : static_cast<GUILayout*>(new GUILayoutVertical());
    l->SetSizing(sizing);
    l->SetSpacing(1, 1);
    return l;
}

} // namespace

// ---- tab button

void GUITabBarButton::OnPointerUp(int id, float x, float y, int button) {
    // Button 1 is ended through the cancel path instead of the normal button release, and
    // middleClickEvent is raised in its place.
    if (button == 1) {
        OnPointerCancel(id, x, y, button);
        middleClickEvent.Notify(this, VoidEventArg());
        return;
    }
    GUIButton::OnPointerUp(id, x, y, button);
}

// ---- bar

void GUITabBar::SetClock(std::function<int64_t()> clock) { Clock() = std::move(clock); }

// The arrows and the strip are added as previous, strip, next, which is their order in the bar's
// line. The row goes into the strip's stack layout, and UpdateScroll then settles arrow visibility
// once all parts exist.
GUITabBar::GUITabBar() : pressTime(NowMicros()) {
    GUITheme* theme = GUITheme::GetInstance();
    tabBackgroundOff = theme->GetColor("tabPanel.header.background.off");
    tabBackgroundOn = theme->GetColor("tabPanel.header.background.on");
    tabTextOff = theme->GetColor("tabPanel.header.text.off");
    tabTextOn = theme->GetColor("tabPanel.header.text.on");
    SetFlag(ScrollTarget, true);
    SetLayout(LineLayout(true, GUILayoutSizing{0, 2, 1, 1}));

    row = new GUIView();
    row->SetLayout(LineLayout(true, GUILayoutSizing{0, 2, 1, 1}));
    row->SetSizing(GUILayoutSizing{3, 2, 1, 1});
    row->frameChangedEvent.AddHandler(EventHandler<GUITabBar, VoidEventArg>(this, &GUITabBar::OnRowFrameChanged));

    previousArrow = MakeArrow(GUIStandardIcon::TRIANGLE_LEFT, GUILayoutAlignment{1, 2});
    previousArrow->event.AddHandler(EventHandler<GUITabBar, bool>(this, &GUITabBar::OnArrow));
    AddView(previousArrow);
    previousArrow->release();

    strip = new GUIView();
    auto* stack = new GUILayoutStack();
    stack->SetSizing(GUILayoutSizing{0, 2, 1, 1});
    stack->SetAlignment(GUILayoutAlignment{0, 0});
    strip->SetLayout(stack);
    strip->SetSizing(GUILayoutSizing{2, 2, 1, 1});
    AddView(strip);
    strip->release();

    nextArrow = MakeArrow(GUIStandardIcon::TRIANGLE_RIGHT, GUILayoutAlignment{3, 2});
    nextArrow->event.AddHandler(EventHandler<GUITabBar, bool>(this, &GUITabBar::OnArrow));
    AddView(nextArrow);
    nextArrow->release();

    strip->AddView(row);
    row->release();
    UpdateScroll();
}

GUITabBar::~GUITabBar() {
    // Finish a slide still running so the animator holds no pointer to the row.
    GUIAnimator::ForgetView(row);
}

// An index past the end gives nullptr. The static_cast relies on every row child being a tab
// button; in this file only InsertTab and SwapTabs put views into the row.
GUITabBarButton* GUITabBar::Tab(unsigned long index) const {
    const auto& tabs = row->GetChildren();
    return index < tabs.size() ? static_cast<GUITabBarButton*>(tabs[index]) : nullptr;
}

void GUITabBar::AddTab(const std::string& title) { InsertTab(row->GetChildren().size(), title); }

void GUITabBar::InsertTab(unsigned long index, const std::string& title) {
    auto* tab = new GUITabBarButton();
    tab->heldState = true;
    tab->label->shadow = true;
    tab->SetSize(tabWidth, tabHeight);
    tab->label->SetText(title);
    tab->SetBackgroundColorOff(tabBackgroundOff);
    tab->SetBackgroundColorOn(tabBackgroundOn);
    tab->SetForegroundColorOff(tabTextOff);
    tab->SetForegroundColorOn(tabTextOn);
    tab->event.AddHandler(EventHandler<GUITabBar, bool>(this, &GUITabBar::OnTab));
    tab->middleClickEvent.AddHandler(EventHandler<GUITabBar, VoidEventArg>(this, &GUITabBar::OnTabMiddleClick));
    row->InsertView(static_cast<size_t>(index), tab);
    tab->release();
}

void GUITabBar::RemoveTab(unsigned long index) {
    GUITabBarButton* tab = Tab(index);
    if (!tab) return;
    // The cut record goes with the tab. Removing the selected tab switches it off and leaves no
    // selection (-1).
    cutTabs.erase(tab);
    if (static_cast<long>(index) == selectedIndex) {
        tab->SetOn(false);
        selectedIndex = -1;
    }
    row->RemoveView(tab);
}

void GUITabBar::RemoveAllTabs() {
    selectedIndex = -1;
    cutTabs.clear();
    row->RemoveAllViews();
}

// Each tab gets an extra reference so neither is freed while it is out of the row, and the higher
// index is removed first so the lower one stays valid. Example with A B C D, a 1 and b 3: removing
// D then B leaves A C, inserting D at 1 gives A D C, and inserting B at 3 gives A D C B.
void GUITabBar::SwapTabs(unsigned long a, unsigned long b) {
    const size_t n = row->GetChildren().size();
    if (a == b || a >= n || b >= n) return;
    GUIView* first = Tab(std::min(a, b));
    GUIView* second = Tab(std::max(a, b));
    first->duplicate();
    second->duplicate();
    row->RemoveView(second);
    row->RemoveView(first);
    row->InsertView(std::min(a, b), second);
    row->InsertView(std::max(a, b), first);
    first->release();
    second->release();
    if (row->GetLayout()) row->GetLayout()->valid = false;
}

GUIView* GUITabBar::GetTabButton(unsigned long index) const { return Tab(index); }

const std::vector<GUIView*>& GUITabBar::GetTabButtons() const { return row->GetChildren(); }

std::string GUITabBar::GetTabTitle(unsigned long index) const {
    GUITabBarButton* tab = Tab(index);
    return tab ? tab->label->GetText() : std::string();
}

void GUITabBar::SetTabTitle(unsigned long index, const std::string& text) {
    if (GUITabBarButton* tab = Tab(index)) tab->label->SetText(text);
}

bool GUITabBar::IsTabVisible(unsigned long index) const {
    GUITabBarButton* tab = Tab(index);
    return tab && tab->HasFlag(Visible);
}

void GUITabBar::SetTabVisible(unsigned long index, bool visible) {
    if (GUITabBarButton* tab = Tab(index)) tab->SetVisible(visible);
}

// An index outside the tabs, such as -1, switches the old tab off and is stored without selecting
// anything. No selectionEvent is sent here; only OnTab sends it.
void GUITabBar::SetSelectedIndex(int index) {
    const long n = static_cast<long>(row->GetChildren().size());
    if (selectedIndex >= 0 && selectedIndex < n) Tab(static_cast<unsigned long>(selectedIndex))->SetOn(false);
    selectedIndex = index;
    if (index >= 0 && index < n) Tab(static_cast<unsigned long>(index))->SetOn(true);
    // Done at the next drawing, when the tabs have their places.
    revealPending = index >= 0 && index < n;
}

void GUITabBar::RevealSelected() {
    if (!layout->valid || !row->GetLayout()->valid || !strip->GetLayout()->valid) return;
    revealPending = false;
    GUITabBarButton* tab = selectedIndex >= 0 ? Tab(static_cast<unsigned long>(selectedIndex)) : nullptr;
    if (!tab || !tab->HasFlag(Visible) || !previousArrow->HasFlag(Visible)) return;
    const bool h = Horizontal();
    const float R = h ? row->GetFrame().width : row->GetFrame().height;
    const float S = h ? strip->GetFrame().width : strip->GetFrame().height;
    if (!(R > S)) return;
    const float start = h ? tab->GetFrame().x : tab->GetFrame().y;
    const float end = start + (h ? tab->GetFrame().width : tab->GetFrame().height);
    // Example: a row of 500 in a strip of 200 at scrollPosition 0.5 shows the row from 150 to 350.
    // A tab from 400 to 480 ends past 350, so offset becomes 280 and scrollPosition becomes 280 /
    // 300, about 0.93, which just brings the tab's end into view.
    float offset = (R - S) * scrollPosition;
    if (start < offset)
        offset = start;
    else if (end > offset + S)
        offset = end - S;
    else
        return;
    scrollPosition = std::min(1.0f, std::max(0.0f, offset / (R - S)));
    UpdateScroll();
}

// tabWidth is also what InsertTab gives to later tabs.
void GUITabBar::SetTabWidth(float width) {
    if (width == tabWidth) return;
    tabWidth = width;
    for (GUIView* tab : row->GetChildren()) tab->SetWidth(width);
}

void GUITabBar::SetTabHeight(float height) {
    if (height == tabHeight) return;
    tabHeight = height;
    for (GUIView* tab : row->GetChildren()) tab->SetHeight(height);
}

// The four colour setters share this helper. Each also stores its colour, so tabs inserted later
// get it too.
void GUITabBar::ApplyTabColors(const std::function<void(GUITabBarButton*)>& apply) {
    for (GUIView* tab : row->GetChildren()) apply(static_cast<GUITabBarButton*>(tab));
}

void GUITabBar::SetTabBackgroundColorOff(const Color& c) {
    if (c == tabBackgroundOff) return;
    tabBackgroundOff = c;
    ApplyTabColors([&c](GUITabBarButton* t) { t->SetBackgroundColorOff(c); });
}

void GUITabBar::SetTabBackgroundColorOn(const Color& c) {
    if (c == tabBackgroundOn) return;
    tabBackgroundOn = c;
    ApplyTabColors([&c](GUITabBarButton* t) { t->SetBackgroundColorOn(c); });
}

void GUITabBar::SetTabTextColorOff(const Color& c) {
    if (c == tabTextOff) return;
    tabTextOff = c;
    ApplyTabColors([&c](GUITabBarButton* t) { t->SetForegroundColorOff(c); });
}

void GUITabBar::SetTabTextColorOn(const Color& c) {
    if (c == tabTextOn) return;
    tabTextOn = c;
    ApplyTabColors([&c](GUITabBarButton* t) { t->SetForegroundColorOn(c); });
}

void GUITabBar::SetOrientation(int o) {
    if (o == orientation) return;
    orientation = o;
    // Orientations 1 and 3 are vertical and every other value is horizontal. For vertical, the
    // arrows switch to up and down triangles and their icon sizes swap.
    const bool horizontal = o != 1 && o != 3;
    if (horizontal) {
        SetLayout(LineLayout(true, GUILayoutSizing{0, 2, 1, 1}));
        row->SetSizing(GUILayoutSizing{3, 2, 1, 1});
        for (GUIButton* arrow : {previousArrow, nextArrow}) {
            arrow->SetSizing(GUILayoutSizing{1, 2, 1, 1});
            arrow->SetWidth(tabHeight);
        }
        IconOf(previousArrow)->kind = GUIStandardIcon::TRIANGLE_LEFT;
        IconOf(nextArrow)->kind = GUIStandardIcon::TRIANGLE_RIGHT;
        IconOf(previousArrow)->SetSize(3, 4);
        IconOf(nextArrow)->SetSize(3, 4);
    } else {
        SetLayout(LineLayout(false, GUILayoutSizing{2, 0, 1, 1}));
        row->SetSizing(GUILayoutSizing{2, 3, 1, 1});
        for (GUIButton* arrow : {previousArrow, nextArrow}) {
            arrow->SetSizing(GUILayoutSizing{2, 1, 1, 1});
            arrow->SetHeight(tabHeight);
        }
        IconOf(previousArrow)->kind = GUIStandardIcon::TRIANGLE_UP;
        IconOf(nextArrow)->kind = GUIStandardIcon::TRIANGLE_DOWN;
        IconOf(previousArrow)->SetSize(4, 3);
        IconOf(nextArrow)->SetSize(4, 3);
    }
    // The row's own layout is replaced only for orientations 0 to 3; any other value leaves it as
    // it was.
    if (o == 0 || o == 2)
        row->SetLayout(LineLayout(true, GUILayoutSizing{0, 2, 1, 1}));
    else if (o == 1 || o == 3)
        row->SetLayout(LineLayout(false, GUILayoutSizing{2, 0, 1, 1}));
    UpdateScroll();
}

void GUITabBar::SetArrowMode(int mode) {
    if (mode == arrowMode) return;
    arrowMode = mode;
    UpdateScroll();
}

void GUITabBar::UpdateScroll() {
    const bool h = Horizontal();
    const Rectangle<float>& rf = row->GetFrame();
    const float R = h ? rf.width : rf.height;
    const float S = h ? strip->GetFrame().width : strip->GetFrame().height;
    const float B = h ? frame.width : frame.height;
    // arrowMode 0 shows the arrows only when the row is longer than the bar, 1 always shows them,
    // and any other value never does.
    const bool shown = arrowMode == 0 ? R > B : arrowMode == 1;
    previousArrow->SetVisible(shown);
    nextArrow->SetVisible(shown);
    strip->SetFlag(ClipChildren, shown);
    float target = 0.0f;
    // Hiding the arrows resets the position, so the row slides back to 0. Example: a row of 500, a
    // strip of 200 and scrollPosition 0.5 give a target of -150.
    if (!shown)
        scrollPosition = 0.0f;
    else
        target = -(R - S) * scrollPosition;
    const float current = h ? rf.x : rf.y;
    if (target == current) return;
    Rectangle<float> end = rf;
    if (h)
        end.x = target;
    else
        end.y = target;
    // The row slides from its current frame to end, and the distance to travel is passed as
    // AnimationInfo's first value.
    GUIAnimator::GetInstance()->Animate(
        row, GUIAnimator::AnimationInfo(std::fabs(target - current), end, rf, &GUIAnimator::Linear));
}

void GUITabBar::ScrollStep(bool towardsStart) {
    const bool h = Horizontal();
    const float R = h ? row->GetFrame().width : row->GetFrame().height;
    const float S = h ? strip->GetFrame().width : strip->GetFrame().height;
    // Three quarters of a tab as shown at the bar's scale.
    const float L = (h ? tabWidth : tabHeight) * scale;
    // Example: tabWidth 100 at scale 1, a row of 500 and a strip of 200 give a step of 100 / 300 ×
    // 0.75 = 0.25 of the range.
    const float step = L / (R - S) * 0.75f;
    scrollPosition += towardsStart ? -step : step;
    // Also catches a row that fits the strip (no range to step through).
    if (!(scrollPosition > 0.0f)) scrollPosition = 0.0f;
    if (scrollPosition > 1.0f) scrollPosition = 1.0f;
    UpdateScroll();
}

GUIView* GUITabBar::HitTest(const GUIPoint& p, unsigned flagPosition) {
    // The arrows are tested first, with the point made local to the bar, so they take a point over
    // any other child.
    if (!HasFlag(Visible) || !HasFlag(Enabled)) return nullptr;
    const GUIPoint local(p.x - frame.x, p.y - frame.y);
    if (previousArrow->HitTest(local, flagPosition)) return previousArrow;
    if (nextArrow->HitTest(local, flagPosition)) return nextArrow;
    return GUIView::HitTest(p, flagPosition);
}

// A positive deltaY scrolls towards the start, and the horizontal deltas are ignored.
void GUITabBar::OnScroll(float, float, float, float deltaY) { ScrollStep(deltaY > 0.0f); }

void GUITabBar::OnLayout() {
    const bool h = Horizontal();
    // The arrows take at most a quarter of the bar each.
    const float arrow = std::min(tabHeight * scale, std::floor((h ? frame.width : frame.height) / 4.0f));
    for (GUIButton* a : {previousArrow, nextArrow}) {
        if (h)
            a->SetWidth(arrow);
        else
            a->SetHeight(arrow);
    }
    // A tab longer than the strip between the arrows gets the strip's length while it is longer.
    const float strip = h ? this->strip->GetFrame().width : this->strip->GetFrame().height;
    const bool arrows = previousArrow->HasFlag(Visible);
    for (GUIView* tab : row->GetChildren()) {
        const float along = h ? tab->GetFrame().width : tab->GetFrame().height;
        auto cut = cutTabs.find(tab);
        // cutTabs maps a shortened tab to its length before the cut, and cutLength is the strip
        // length it was cut to. Example: with a strip of 150, a tab of 200 becomes 150 and 200 is
        // stored. When the strip grows to 300, the stored 200 is wanted again, it fits, the tab is
        // restored and the record is dropped.
        float want = cut != cutTabs.end() ? cut->second : along;
        if (cut != cutTabs.end() && along != cutLength) {
            // Sized anew by its owner since the cut.
            want = along;
            cutTabs.erase(cut);
            cut = cutTabs.end();
        }
        float next = want;
        if (arrows && strip > 0.0f && want > strip) {
            next = strip;
            cutTabs[tab] = want;
        } else if (cut != cutTabs.end()) {
            cutTabs.erase(cut);
        }
        if (next != along) {
            if (h)
                tab->SetWidth(next);
            else
                tab->SetHeight(next);
        }
    }
    // -1 when the arrows are hidden; in that case this pass has already dropped every cut record
    // and restored those tabs.
    cutLength = arrows ? strip : -1.0f;
    UpdateScroll();
    // A new size (a resize or a new scale) may have moved the selected tab out of the strip.
    const float length = Horizontal() ? frame.width : frame.height;
    if (length != laidOutLength) {
        laidOutLength = length;
        const long n = static_cast<long>(row->GetChildren().size());
        if (selectedIndex >= 0 && selectedIndex < n) revealPending = true;
    }
}

// The drawing pass serves as the per-frame tick for both the pending reveal and arrow repeating.
void GUITabBar::DrawContent(Graphics2D&) {
    if (revealPending) RevealSelected();
    RepeatArrow();
}

// The first drawing after 300 ms only sets repeating, the next drawing steps at once, and later
// steps come more than 80 ms apart. If neither arrow is on, the hold ends.
void GUITabBar::RepeatArrow() {
    if (!arrowHeld) return;
    const int64_t now = NowMicros();
    if (!repeating) {
        if (now - pressTime > 300000) repeating = true;
        return;
    }
    if (now - pressTime <= 80000) return;
    pressTime = now;
    if (previousArrow->IsOn())
        ScrollStep(true);
    else if (nextArrow->IsOn())
        ScrollStep(false);
    else {
        arrowHeld = false;
        repeating = false;
    }
}

bool GUITabBar::OnTab(void* sender, bool* value) {
    // Only a release acts. The old selection is switched off and the clicked tab on, and
    // selectionEvent fires even if that tab was already selected.
    if (*value) return true;
    const auto& tabs = row->GetChildren();
    auto it = std::find(tabs.begin(), tabs.end(), static_cast<GUIView*>(static_cast<GUITabBarButton*>(sender)));
    if (it == tabs.end()) return true;
    const long i = it - tabs.begin();
    const long n = static_cast<long>(tabs.size());
    if (selectedIndex >= 0 && selectedIndex < n) Tab(static_cast<unsigned long>(selectedIndex))->SetOn(false);
    selectedIndex = static_cast<int>(i);
    Tab(static_cast<unsigned long>(i))->SetOn(true);
    unsigned long index = static_cast<unsigned long>(i);
    selectionEvent.Notify(this, index);
    return true;
}

bool GUITabBar::OnTabMiddleClick(void* sender, VoidEventArg*) {
    const auto& tabs = row->GetChildren();
    auto it = std::find(tabs.begin(), tabs.end(), static_cast<GUIView*>(static_cast<GUITabBarButton*>(sender)));
    if (it != tabs.end()) {
        unsigned long index = static_cast<unsigned long>(it - tabs.begin());
        middleClickEvent.Notify(this, index);
    }
    return true;
}

bool GUITabBar::OnArrow(void* sender, bool* value) {
    pressTime = NowMicros();
    arrowHeld = *value;
    // A press only records the time and hold state. A release that ends a repeat adds no step; any
    // other release steps once, towards the start for previousArrow.
    if (*value) return false;
    if (repeating) {
        repeating = false;
        return true;
    }
    ScrollStep(sender == static_cast<void*>(previousArrow));
    return true;
}

bool GUITabBar::OnRowFrameChanged(void*, VoidEventArg*) {
    const Rectangle<float>& f = row->GetFrame();
    // Only size changes count. A slide moves the row without resizing it, so the animation's own
    // frame changes return here.
    if (f.width == rowWidth && f.height == rowHeight) return false;
    rowWidth = f.width;
    rowHeight = f.height;
    // A slide under way would bring back the old size: the new one starts from here.
    GUIAnimator::ForgetView(row);
    UpdateScroll();
    return false;
}

V_GUI_VIEW_FACTORY(tabBar, GUITabBar)

void LinkGUITabBarUnit() {}

} // namespace v
