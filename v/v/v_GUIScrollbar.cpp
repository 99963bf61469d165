/*
 * Draws a scroll bar and turns drags into a position. The track is the frame less its insets: the
 * thumb's length is the thumb size's share of the track, and its place is the position's share of
 * the room left over. A press saves the pointer's offset from the frame and the position at that
 * moment. Each drag step turns the pointer's travel since the press into a new position, measured
 * from the saved one, and fires changeEvent. Release clears the dragging flag, which picks the
 * thumb colour.
 */
#include "v/v_GUIScrollbar.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

// Pins a value into 0 to 1: -0.2 gives 0, 1.5 gives 1, 0.3 stays.
float Clamp01(float value) {
    if (!(value > 0.0f)) return 0.0f;  // also NaN
    return value > 1.0f ? 1.0f : value;
}

} // namespace

GUIScrollbar::GUIScrollbar() {
    GUITheme* theme = GUITheme::GetInstance();
    backgroundColor = theme->GetColor("scrollbar.background");
    thumbColorOn = theme->GetColor("scrollbar.cursor.on");
    thumbColorOff = theme->GetColor("scrollbar.cursor.off");
    // Takes pointer and hover input but never keyboard focus; each flag is a bit indexed by its
    // number.
    flags |= (1u << PointerTarget) | (1u << HoverTarget);
    flags &= ~(1u << Focusable);
}

void GUIScrollbar::SetPosition(float value) { position = Clamp01(value); }

void GUIScrollbar::SetThumbSize(float value) { thumbSize = Clamp01(value); }

// Worked vertical case: height 100, insets 1, thumb size 0.25, position 0.5. The track is 98 and
// the length floor(24.5) = 24. p = floor(min(75, max(1, 74 × 0.5 + 1))) = 38, so the thumb spans
// 38 to 62.
Rectangle<float> GUIScrollbar::GetThumbRect() const {
    const float w = frame.width;
    const float h = frame.height;
    if (IsVertical()) {
        const float track = h - insetTop - insetBottom;
        const float length = std::floor(thumbSize * track);
        // The min and max keep the thumb between the insets, and floor puts its edge on a whole
        // unit.
        const float p = std::floor(std::min(h - length - insetBottom,
                                            std::max(insetTop, (track - length) * position + insetTop)));
        return Rectangle<float>(insetLeft, p, w - insetLeft - insetRight, length);
    }
    const float track = w - insetLeft - insetRight;
    const float length = std::floor(thumbSize * track);
    const float p = std::floor(std::min(w - length - insetRight,
                                        std::max(insetLeft, (track - length) * position + insetLeft)));
    return Rectangle<float>(p, insetTop, length, h - insetTop - insetBottom);
}

void GUIScrollbar::DrawContent(Graphics2D& g) {
    g.PushTranslation();
    // The thumb rectangle is relative to the bar, so the origin moves to the frame's corner before
    // filling.
    g.Translate(Graphics2DPoint{frame.x, frame.y});
    g.FillRect(GetThumbRect(), dragging ? thumbColorOn : thumbColorOff);
    g.PopTranslation();
}

void GUIScrollbar::OnPointerDown(int, float x, float y, int) {
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
    dragging = true;
    // Offsets from the frame's corner, so a drag measures travel from the press point, not from
    // the thumb's edge.
    pressOffsetX = p.x - frame.x;
    pressOffsetY = p.y - frame.y;
    positionAtPress = position;
}

void GUIScrollbar::OnPointerDrag(int, float x, float y, int) {
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
    float track;
    float moved;
    if (IsVertical()) {
        track = frame.height - insetTop - insetBottom;
        moved = p.y - frame.y - pressOffsetY;
    } else {
        track = frame.width - insetLeft - insetRight;
        moved = p.x - frame.x - pressOffsetX;
    }
    // Room the thumb travels through, using its unfloored length. Track 98 with size 0.25 gives
    // 73.5, so moving 36.75 units adds 0.5 to the position at press.
    const float range = track - thumbSize * track;
    // A thumb that fills the track leaves no range to drag through: the position stays.
    if (range > 0.0f) position = Clamp01(moved / range + positionAtPress);
    // Fires on every drag step, even when the position is held.
    changeEvent.Notify(this, VoidEventArg());
}

void GUIScrollbar::OnPointerUp(int, float, float, int) { dragging = false; }

void GUIScrollbar::OnPointerCancel(int, float, float, int) {}

V_GUI_VIEW_FACTORY(scrollbar, GUIScrollbar)

void LinkGUIScrollbarUnit() {}

} // namespace v
