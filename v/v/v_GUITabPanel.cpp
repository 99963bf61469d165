/*
 * Pairs a GUITabBar with a content view that holds one page per tab, in the same order, and shows
 * only the page of the selected tab. Each tab operation edits the bar and the content view's
 * children together, so index i in the bar and child i of the content view name the same tab. The
 * bar reports clicks through its selectionEvent and middleClickEvent, which OnBarSelection and
 * OnBarMiddleClick pass on as the panel's own events. SetTabPosition rebuilds the panel's layout
 * to put the bar before or after the content, in a column or a row.
 */
#include "v/v_GUITabPanel.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITheme.h"
#include "v/v_Log.h"

#include <algorithm>
#include <cmath>

namespace v {

// The column stacks the bar, given a fixed height below, above the content; SetTabPosition
// replaces this layout when the tabs move.
GUITabPanel::GUITabPanel() {
    auto* column = new GUILayoutVertical();
    column->SetSizing(GUILayoutSizing{2, 0, 1, 1});
    column->SetSpacing(1, 1);
    SetLayout(column);

    tabBar = new GUITabBar();
    tabBar->SetFlag(Reserved17, false);
    // The bar's events carry the tab index; the panel's handlers turn them into a selection change
    // and into its own middleClickEvent.
    tabBar->selectionEvent.AddHandler(EventHandler<GUITabPanel, unsigned long>(this, &GUITabPanel::OnBarSelection));
    tabBar->middleClickEvent.AddHandler(
        EventHandler<GUITabPanel, unsigned long>(this, &GUITabPanel::OnBarMiddleClick));
    AddView(tabBar);
    tabBar->release();
    tabBar->SetHeight(25);

    content = new GUIView();
    content->SetFlag(Reserved17, false);
    content->SetSizing(GUILayoutSizing{2, 2, 1, 1});
    content->backgroundColor = GUITheme::GetInstance()->GetColor("tabPanel.content.background");
    // A stack layout gives every page the whole content area, so visibility alone decides which
    // page shows.
    auto* stack = new GUILayoutStack();
    stack->SetSizing(GUILayoutSizing{2, 2, 1, 1});
    content->SetLayout(stack);
    AddView(content);
    content->release();
}

unsigned long GUITabPanel::TabCount() const { return tabBar->GetTabButtons().size(); }

// A page must be non-null and have no parent; AddTab and InsertTab check it before touching the
// bar, so a refused page adds no tab.
bool GUITabPanel::AcceptPage(GUIView* page) const {
    if (page && !page->GetParent()) return true;
    // Adding the tab alone would leave tabs and pages out of step.
    V_LOG_WARNING(GetFrameworkLogger(), "GUITabPanel: refused a page that " +
                                            std::string(page ? "already has a parent" : "is null"));
    return false;
}

bool GUITabPanel::AddTab(const std::string& title, GUIView* page) {
    if (!AcceptPage(page)) return false;
    tabBar->AddTab(title);
    // Pages start hidden and as focus scopes; only SetSelectedIndex shows one, so adding a tab
    // never changes what is visible.
    page->SetFlag(FocusScope, true);
    page->SetVisible(false);
    content->AddView(page);
    return true;
}

bool GUITabPanel::InsertTab(unsigned long index, const std::string& title, GUIView* page) {
    // An index at or past the end appends, so InsertTab at the tab count behaves as AddTab.
    if (index >= TabCount()) return AddTab(title, page);
    if (!AcceptPage(page)) return false;
    tabBar->InsertTab(index, title);
    page->SetFlag(FocusScope, true);
    page->SetVisible(false);
    content->InsertView(static_cast<size_t>(index), page);
    // The selection follows the tab it was on. Example: tabs A B C with B (1) selected, a tab
    // inserted at 1 pushes B to 2 and the selection to 2; the hide and show in SetSelectedIndex
    // then touch only pages already in those states.
    if (selectedIndex >= 0 && static_cast<unsigned long>(selectedIndex) >= index) SetSelectedIndex(selectedIndex + 1);
    return true;
}

void GUITabPanel::RemoveTab(unsigned long index) {
    if (index >= TabCount()) return;
    tabBar->RemoveTab(index);
    content->RemoveView(static_cast<size_t>(index));
    // Removing the selected tab or one before it moves the selection one left; removing tab 0
    // while it is selected leaves -1, with no page showing.
    if (selectedIndex >= 0 && static_cast<unsigned long>(selectedIndex) >= index) SetSelectedIndex(selectedIndex - 1);
}

void GUITabPanel::RemoveAllTabs() {
    selectedIndex = -1;
    tabBar->RemoveAllTabs();
    content->RemoveAllViews();
}

void GUITabPanel::SwapTabs(unsigned long a, unsigned long b) {
    const unsigned long n = TabCount();
    if (a == b || a >= n || b >= n) return;
    tabBar->SwapTabs(a, b);
    const unsigned long lo = a < b ? a : b;
    const unsigned long hi = a < b ? b : a;
    // Example: pages A B C D, swap 1 and 3: first is B and second D; removing D then B leaves A C,
    // inserting D at 1 gives A D C, inserting B at 3 gives A D C B.
    GUIView* first = content->GetChildren()[lo];
    GUIView* second = content->GetChildren()[hi];
    // The extra reference keeps each page alive while it is out of the content view.
    first->duplicate();
    second->duplicate();
    content->RemoveView(second);
    content->RemoveView(first);
    content->InsertView(lo, second);
    content->InsertView(hi, first);
    first->release();
    second->release();
    content->InvalidateLayout();
    tabBar->InvalidateLayout();
    // The selection follows the swapped tab, not the index.
    if (selectedIndex == static_cast<int>(a))
        SetSelectedIndex(static_cast<int>(b));
    else if (selectedIndex == static_cast<int>(b))
        SetSelectedIndex(static_cast<int>(a));
}

GUIView* GUITabPanel::GetPage(unsigned long index) const {
    const auto& pages = content->GetChildren();
    return index < pages.size() ? pages[index] : nullptr;
}

bool GUITabPanel::IsTabVisible(unsigned long index) const { return tabBar->IsTabVisible(index); }

void GUITabPanel::SetTabVisible(unsigned long index, bool visible) {
    if (index >= TabCount()) return;
    tabBar->SetTabVisible(index, visible);
    // Hiding the selected tab hides its page too; showing the tab again brings the page back.
    if (static_cast<int>(index) == selectedIndex) {
        if (GUIView* page = GetPage(index)) page->SetVisible(visible);
    }
}

void GUITabPanel::SetSelectedIndex(int index) {
    const long n = static_cast<long>(TabCount());
    // The old index is checked against the count because, after RemoveTab has shrunk the list, it
    // can lie past the end.
    if (selectedIndex >= 0 && selectedIndex < n) {
        if (GUIView* page = GetPage(static_cast<unsigned long>(selectedIndex))) page->SetVisible(false);
    }
    selectedIndex = index;
    tabBar->SetSelectedIndex(index);
    // A selected tab that is hidden keeps its page hidden.
    if (index >= 0 && index < n && tabBar->IsTabVisible(static_cast<unsigned long>(index))) {
        if (GUIView* page = GetPage(static_cast<unsigned long>(index))) page->SetVisible(true);
    }
}

void GUITabPanel::SetTabPosition(int p) {
    // A repeated position returns at once; a position outside 0 to 3 is stored but changes nothing
    // else.
    if (p == tabPosition) return;
    tabPosition = p;
    if (p < 0 || p > 3) return;
    // Positions 0 and 2 put bar and content in a column, 1 and 3 in a row; 0 and 3 place the bar
    // first.
    const bool vertical = p == 0 || p == 2;
    GUILayout* l = vertical ? static_cast<GUILayout*>(new GUILayoutVertical())
                            : static_cast<GUILayout*>(new GUILayoutHorizontal());
    l->SetSpacing(1, 1);
    SetLayout(l);
    tabBar->SetOrientation(p);
    if (vertical) {
        // In a column the bar is one tab high; in a row it is one tab wide, and OnLayout may
        // narrow it further.
        tabBar->SetHeight(tabBar->GetTabHeight());
        tabBar->SetSizing(GUILayoutSizing{2, 0, 1, 1});
    } else {
        tabBar->SetWidth(tabBar->GetTabWidth());
        tabBar->SetSizing(GUILayoutSizing{0, 2, 1, 1});
    }
    // The bar is removed and added back to move it to the start or the end of the child list; the
    // extra reference keeps it alive in between.
    tabBar->duplicate();
    RemoveView(tabBar);
    if (p == 0 || p == 3)
        AddViewFirst(tabBar);
    else
        AddView(tabBar);
    tabBar->release();
}

GUIView* GUITabPanel::HitTest(const GUIPoint& p, unsigned flagPosition) {
    if (!HasFlag(Visible) || !HasFlag(Enabled)) return nullptr;
    // Children are tested in panel-local coordinates before the panel itself; the panel then
    // matches only inside its frame, and only when flagPosition is kAnyView or above or names a
    // flag it has.
    const GUIPoint local(p.x - frame.x, p.y - frame.y);
    for (GUIView* child : children)
        if (GUIView* hit = child->HitTest(local, flagPosition)) return hit;
    const bool inside = frame.x <= p.x && p.x <= frame.x + frame.width && frame.y <= p.y &&
                        p.y <= frame.y + frame.height;
    if (!inside) return nullptr;
    if (flagPosition >= kAnyView || HasFlag(static_cast<int>(flagPosition))) return this;
    return nullptr;
}

void GUITabPanel::OnLayout() {
    // Only with the bar at a side. Example: tab width 110, scale 1, a frame 300 wide and
    // sideBarShare 0.25 give min(110, floor(75)) = 75.
    if (tabPosition != 1 && tabPosition != 3) return;
    float width = tabBar->GetTabWidth() * scale;
    if (sideBarShare > 0.0f) width = std::min(width, std::floor(frame.width * sideBarShare));
    // Placed again with the new width in the same settling of the frame.
    if (width != tabBar->GetFrame().width) tabBar->SetWidth(width);
}

bool GUITabPanel::OnBarSelection(void*, unsigned long* index) {
    // A click on the tab that is already selected changes nothing and fires nothing.
    if (static_cast<long>(*index) != selectedIndex) {
        SetSelectedIndex(static_cast<int>(*index));
        selectionChangedEvent.Notify(this, VoidEventArg());
    }
    return true;
}

bool GUITabPanel::OnBarMiddleClick(void*, unsigned long* index) {
    middleClickEvent.Notify(this, *index);
    return true;
}

V_GUI_VIEW_FACTORY(tabPanel, GUITabPanel)

void LinkGUITabPanelUnit() {}

} // namespace v
