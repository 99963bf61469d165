#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"

#include <string>

namespace v {

class GUITabBar;

// A tab bar and a content view whose children are the pages; only the selected page shows.
class GUITabPanel : public GUIView {
public:
    GUITabPanel();

    // Both refuse a page that already has a parent (nothing is added; logged).
    bool AddTab(const std::string& title, GUIView* page);
    bool InsertTab(unsigned long index, const std::string& title, GUIView* page);
    void RemoveTab(unsigned long index);
    void RemoveAllTabs();
    void SwapTabs(unsigned long a, unsigned long b);
    GUIView* GetPage(unsigned long index) const;
    bool IsTabVisible(unsigned long index) const;
    void SetTabVisible(unsigned long index, bool visible);
    void SetSelectedIndex(int index);
    int GetSelectedIndex() const { return selectedIndex; }
    void SetTabPosition(int position);
    int GetTabPosition() const { return tabPosition; }
    GUITabBar* GetTabBar() const { return tabBar; }
    GUIView* GetContentView() const { return content; }

    GUIView* HitTest(const GUIPoint& p, unsigned flagPosition) override;
    void OnLayout() override;

    // With the tabs at a side: the largest share of the panel's width the bar takes (0: its tab
    // width always).
    float sideBarShare = 0.0f;

    bool OnBarSelection(void* sender, unsigned long* index);
    bool OnBarMiddleClick(void* sender, unsigned long* index);

    Event<VoidEventArg> selectionChangedEvent;
    Event<unsigned long> middleClickEvent;

private:
    unsigned long TabCount() const;
    bool AcceptPage(GUIView* page) const;

    int selectedIndex = -1;
    int tabPosition = 0;
    GUITabBar* tabBar = nullptr;
    GUIView* content = nullptr;
};

} // namespace v
