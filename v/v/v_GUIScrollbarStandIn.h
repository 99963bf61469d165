/*
 * A header-only scroll bar. Position and thumb size are clamped to 0 to 1. The thumb is drawn
 * inside the frame's insets, in one colour while dragging and another otherwise. A press records
 * where the pointer sits relative to the frame and what the position was. Each drag step then sets
 * the position from the saved value plus the pointer's travel divided by the room the thumb can
 * move through, and fires changeEvent.
 */
#pragma once

// Stand-in for the toolkit's scroll bar until it lands: the same public members, no drawing of
// its own beyond the thumb, a relative drag.

#include "v/v_Event.h"
#include "v/v_GUIView.h"
#include "v/v_Graphics2D.h"

#include <algorithm>
#include <cmath>

namespace v {

class GUIScrollbar : public GUIView {
public:
    // Receives presses and hover but is never focusable.
    GUIScrollbar() {
        SetFlag(PointerTarget, true);
        SetFlag(HoverTarget, true);
        SetFlag(Focusable, false);
    }
    // Comparisons with NaN are false, so std::max returns 0 for a NaN input, and the result always
    // lies in 0 to 1.
    void SetPosition(float p) { position = std::min(1.0f, std::max(0.0f, p)); }
    void SetThumbSize(float s) { thumbSize = std::min(1.0f, std::max(0.0f, s)); }
    bool IsVertical() const { return frame.height > frame.width; }
    void DrawContent(Graphics2D& g) override {
        g.PushTranslation();
        g.Translate(Graphics2DPoint{frame.x, frame.y});
        const float H = frame.height, W = frame.width;
        if (IsVertical()) {
            const float T = H - insetTop - insetBottom;
            // Horizontal case: width 50, insets 1, size 0.4, position 1. T = 48 and L =
            // floor(19.2) = 19. p = floor(min(30, max(1, 29 + 1))) = 30, so the thumb ends flush
            // at the right inset.
            const float L = std::floor(thumbSize * T);
            const float p = std::floor(std::min(H - L - insetBottom, std::max(insetTop, (T - L) * position + insetTop)));
            g.FillRect(Rectangle<float>(insetLeft, p, W - insetLeft - insetRight, L), dragging ? colorOn : colorOff);
        } else {
            const float T = W - insetLeft - insetRight;
            const float L = std::floor(thumbSize * T);
            const float p = std::floor(std::min(W - L - insetRight, std::max(insetLeft, (T - L) * position + insetLeft)));
            g.FillRect(Rectangle<float>(p, insetTop, L, H - insetTop - insetBottom), dragging ? colorOn : colorOff);
        }
        g.PopTranslation();
    }
    void OnPointerDown(int, float x, float y, int) override {
        const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
        dragging = true;
        // Offsets from the frame's corner at the press, the reference for every later drag step.
        pressX = p.x - frame.x;
        pressY = p.y - frame.y;
        positionAtPress = position;
    }
    void OnPointerDrag(int, float x, float y, int) override {
        const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
        const bool v = IsVertical();
        const float T = v ? frame.height - insetTop - insetBottom : frame.width - insetLeft - insetRight;
        // Uses the unfloored thumb length, so the position can differ slightly from the drawn
        // thumb's travel.
        const float range = T - thumbSize * T;
        // A thumb filling the track leaves zero range: the position is held, but the event below
        // still fires.
        if (range > 0.0f) {
            const float d = v ? p.y - frame.y - pressY : p.x - frame.x - pressX;
            SetPosition(d / range + positionAtPress);
        }
        changeEvent.Notify(this, VoidEventArg());
    }
    // Ends the drag, so the thumb returns to colorOff.
    void OnPointerUp(int, float, float, int) override { dragging = false; }

    Event<VoidEventArg> changeEvent;
    float position = 0.0f;
    float thumbSize = 0.1f;
    float pressX = 0.0f;
    float pressY = 0.0f;
    float positionAtPress = 0.0f;
    float insetTop = 1.0f;
    float insetBottom = 1.0f;
    float insetLeft = 1.0f;
    float insetRight = 1.0f;
    bool dragging = false;
    // colorOn is drawn while dragging, colorOff otherwise.
    Color colorOn{0.7f, 0.7f, 0.7f, 1.0f};
    Color colorOff{0.5f, 0.5f, 0.5f, 1.0f};

protected:
    // A protected destructor keeps code outside the class hierarchy from deleting the bar
    // directly.
    ~GUIScrollbar() override = default;
};

} // namespace v
