#pragma once

#include "v/v_Color.h"
#include "v/v_Event.h"
#include "v/v_GUIView.h"

namespace v {

// A track with a rectangular thumb; vertical when taller than wide. The owner sets the thumb size
// and position and listens to changeEvent, which fires on every drag step. Main thread only.
class GUIScrollbar : public GUIView {
public:
    GUIScrollbar();

    void SetPosition(float value);
    void SetThumbSize(float value);

    bool IsVertical() const { return frame.height > frame.width; }
    // The thumb in the bar's own coordinates, as drawn.
    Rectangle<float> GetThumbRect() const;

    void OnPointerDown(int id, float x, float y, int button) override;
    void OnPointerDrag(int id, float x, float y, int button) override;
    void OnPointerUp(int id, float x, float y, int button) override;
    void OnPointerCancel(int id, float x, float y, int button) override;
    void OnLayout() override {}
    void DrawContent(Graphics2D& g) override;

    Event<VoidEventArg> changeEvent;
    float position = 0.0f;
    float thumbSize = 0.1f;
    float pressOffsetX = 0.0f;
    float pressOffsetY = 0.0f;
    float positionAtPress = 0.0f;
    float insetTop = 1.0f;
    float insetBottom = 1.0f;
    float insetLeft = 1.0f;
    float insetRight = 1.0f;
    bool dragging = false;
    Color thumbColorOn;
    Color thumbColorOff;
};

} // namespace v
