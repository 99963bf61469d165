#pragma once

#include "v/v_GUIView.h"

namespace v {

class GUIScrollbar;

// Shows a content view through a window of the panel's size, with bars while it overflows.
class GUIScrollPanel : public GUIView {
public:
    GUIScrollPanel();

    void SetContentView(GUIView* view);
    GUIView* GetContentView() const { return content; }
    void SetScrollbarModes(int vertical, int horizontal);
    void SetScrollbarSize(float size);
    void UpdateScrollbars();
    bool CanScrollVertically() const;
    bool CanScrollHorizontally() const;
    void ScrollToPoint(const GUIPoint& point);
    // Scrolls the least distance that shows the rectangle (in the content's coordinates) whole;
    // one larger than the visible window shows its top left corner.
    void ScrollToRect(const Rectangle<float>& rect);
    // Scrolls every panel around the view, innermost first, so that the view is shown whole.
    static void RevealView(GUIView* view);

    GUIView* HitTest(const GUIPoint& p, unsigned flagPosition) override;
    void OnScroll(float x, float y, float deltaX, float deltaY) override;

    bool OnContentFrameChanged(void* sender, VoidEventArg* value);
    bool OnScrollbarChanged(void* sender, VoidEventArg* value);

    GUIView* content = nullptr;
    GUIView* container = nullptr;
    GUIScrollbar* verticalBar = nullptr;
    GUIScrollbar* horizontalBar = nullptr;
    GUIView* corner = nullptr;
    int verticalMode = 0;
    int horizontalMode = 0;
    // The least distance a wheel notch (a delta of 0.1) moves the content, in units; 0: the
    // bar's thumb size times the delta of the range alone.
    float wheelLine = 0.0f;

protected:
    ~GUIScrollPanel() override;
};

} // namespace v
