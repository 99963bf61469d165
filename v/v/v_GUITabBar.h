#pragma once

#include "v/v_Event.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

// The button of one tab; a middle-button release fires middleClickEvent instead of the event.
class GUITabBarButton : public GUIButton {
public:
    void OnPointerUp(int id, float x, float y, int button) override;
    Event<VoidEventArg> middleClickEvent;
};

// A row of tab buttons sliding in a clipped strip between two arrow buttons.
class GUITabBar : public GUIView {
public:
    GUITabBar();

    void AddTab(const std::string& title);
    void InsertTab(unsigned long index, const std::string& title);
    void RemoveTab(unsigned long index);
    void RemoveAllTabs();
    void SwapTabs(unsigned long a, unsigned long b);
    GUIView* GetTabButton(unsigned long index) const;
    const std::vector<GUIView*>& GetTabButtons() const;
    std::string GetTabTitle(unsigned long index) const;
    void SetTabTitle(unsigned long index, const std::string& text);
    bool IsTabVisible(unsigned long index) const;
    void SetTabVisible(unsigned long index, bool visible);
    void SetSelectedIndex(int index);
    int GetSelectedIndex() const { return selectedIndex; }
    void SetTabWidth(float width);
    void SetTabHeight(float height);
    float GetTabWidth() const { return tabWidth; }
    float GetTabHeight() const { return tabHeight; }
    void SetTabBackgroundColorOff(const Color& c);
    void SetTabBackgroundColorOn(const Color& c);
    void SetTabTextColorOff(const Color& c);
    void SetTabTextColorOn(const Color& c);
    void SetOrientation(int orientation);
    int GetOrientation() const { return orientation; }
    void SetArrowMode(int mode);
    void UpdateScroll();
    void ScrollStep(bool towardsStart);

    GUIView* HitTest(const GUIPoint& p, unsigned flagPosition) override;
    void OnScroll(float x, float y, float deltaX, float deltaY) override;
    void OnLayout() override;
    void DrawContent(Graphics2D& g) override;
    // The held arrow's repetition; run once per drawn frame.
    void RepeatArrow();

    bool OnTab(void* sender, bool* value);
    bool OnTabMiddleClick(void* sender, VoidEventArg* value);
    bool OnArrow(void* sender, bool* value);
    bool OnRowFrameChanged(void* sender, VoidEventArg* value);

    // The clock in microseconds; Poco's timestamp unless replaced (tests).
    static void SetClock(std::function<int64_t()> clock);

    Event<unsigned long> selectionEvent;
    Event<unsigned long> middleClickEvent;
    GUIView* strip = nullptr;
    GUIView* row = nullptr;
    GUIButton* previousArrow = nullptr;
    GUIButton* nextArrow = nullptr;
    float scrollPosition = 0.0f;
    int64_t pressTime = 0;
    bool arrowHeld = false;
    bool repeating = false;

protected:
    ~GUITabBar() override;

private:
    bool Horizontal() const { return orientation != 1 && orientation != 3; }
    // Scrolls the strip so the selected tab shows whole, once the bar is laid out.
    void RevealSelected();
    GUITabBarButton* Tab(unsigned long index) const;
    void ApplyTabColors(const std::function<void(GUITabBarButton*)>& apply);

    int selectedIndex = -1;
    float tabWidth = 110.0f;
    float tabHeight = 30.0f;
    int arrowMode = 0;
    int orientation = 0;
    float rowWidth = 0.0f;
    float rowHeight = 0.0f;
    bool revealPending = false;
    // The bar's length along its tabs at the last layout.
    float laidOutLength = -1.0f;
    // Tabs cut to the strip's length, with the length they had; the strip's length then.
    std::unordered_map<GUIView*, float> cutTabs;
    float cutLength = -1.0f;
    Color tabBackgroundOff;
    Color tabBackgroundOn;
    Color tabTextOff;
    Color tabTextOn;
};

} // namespace v
