#pragma once

#include "v/v_GUIView.h"

namespace v {

// The handle between the panes of a split view: a black bar with a grey grip dot that shows a
// resize cursor while hovered.
class GUISplitViewSplitter : public GUIView {
public:
    GUISplitViewSplitter();

    void OnPointerEnter() override;
    void OnPointerLeave() override;
    void DrawContent(Graphics2D& g) override;

protected:
    ~GUISplitViewSplitter() override = default;
};

// Two panes, side by side (orientation 0) or stacked (any other value), with a draggable
// splitter between them. The ratio is the first pane's share of the length left beside the
// splitter. Callers fill the panes and never replace them.
class GUISplitView : public GUIView {
public:
    GUISplitView();

    void SetOrientation(int orientation);
    int GetOrientation() const { return orientation; }
    void SetRatio(float ratio);
    float GetRatio() const { return ratio; }

    GUIView* GetFirstPane() const { return firstPane; }
    GUIView* GetSecondPane() const { return secondPane; }
    GUISplitViewSplitter* GetSplitter() const { return splitter; }
    bool IsDragging() const { return dragging; }

    GUIView* HitTest(const GUIPoint& p, unsigned flagPosition) override;
    void HandlePointers(const std::vector<Pointer>& pointers) override;
    void OnPointerDown(int id, float x, float y, int button) override;
    void OnPointerDrag(int id, float x, float y, int button) override;
    void OnPointerUp(int id, float x, float y, int button) override;
    void OnPointerCancel(int id, float x, float y, int button) override;
    void OnLayout() override;

    // The least length of the first pane while both show, as far as the view allows; 0 none.
    void SetMinimumFirstPane(float length);

    float ratio = 0.5f;
    // The ratio before the last collapse by double click; restores to an even split before any.
    float savedRatio = 0.5f;
    GUIView* firstPane = nullptr;
    GUIView* secondPane = nullptr;
    GUISplitViewSplitter* splitter = nullptr;
    GUILayoutSizing firstPaneSizing{2, 2, 50.0f, 50.0f};
    GUILayoutSizing secondPaneSizing{2, 2, 50.0f, 50.0f};
    bool dragging = false;
    int orientation = 0;
    float minimumFirstPane = 0.0f;

protected:
    ~GUISplitView() override = default;

private:
    // p in window coordinates; whether it lies on the splitter, edges included.
    bool OnSplitter(float x, float y) const;
};

} // namespace v
