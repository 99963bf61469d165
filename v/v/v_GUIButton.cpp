/*
 * Defines two pointer-driven widgets. GUIButton holds a label child in a stack layout; a press
 * turns it on and fires event(true), dragging tracks whether the pointer is still inside, and a
 * release inside fires event(false). With heldState set, the pointer no longer changes the on
 * state and only the events fire. GUICheckbox holds a check icon whose frame OnLayout derives from
 * the box side, and a release inside toggles it. Its Draw paints the box, a caption that fits,
 * wraps or is elided, the children, then the highlight layers.
 */
#include "v/v_GUIButton.h"

#include "v/v_GUI.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"

#include <algorithm>
#include <string>
#include <vector>

namespace v {

namespace {

// The window point is converted into the view's own coordinates and compared with its frame, edges
// included, so a point exactly on the right or bottom edge counts as inside.
bool InsideFrame(const GUIView* view, float x, float y) {
    const GUIPoint p = view->ConvertPointFromWindow(GUIPoint(x, y));
    const Rectangle<float>& f = view->GetFrame();
    return p.x >= f.x && p.x <= f.x + f.width && p.y >= f.y && p.y <= f.y + f.height;
}

} // namespace

// ---- button

GUIButton::GUIButton() {
    // The four colours are read from the theme once, here; the setters below replace them one at a
    // time.
    GUITheme* theme = GUITheme::GetInstance();
    backgroundOff = theme->GetColor("button.background.off");
    backgroundOn = theme->GetColor("button.background.on");
    foregroundOn = theme->GetColor("button.foreground.on");
    foregroundColor = theme->GetColor("button.foreground.off");
    backgroundColor = backgroundOff;
    flags |= (1u << Gloss) | (1u << PointerTarget) | (1u << HoverTarget);
    auto* stack = new GUILayoutStack();
    stack->SetSizing(GUILayoutSizing{2, 2, 1, 1});
    stack->SetAlignment(GUILayoutAlignment{2, 2});
    SetLayout(stack);
    // The label starts with empty text. After AddView, release drops the reference from new and
    // the button's child list holds the label.
    label = new GUILabel(std::string(), GUIDefaultFontSize, GUILayoutAlignment{2, 2});
    label->name = "label";
    label->backgroundColor = Color(0, 0, 0, 0);
    label->foregroundColor = foregroundColor;
    AddView(label);
    label->release();
}

// Unlike SetOn, this does no equality check. Hover highlighting is switched off while the button
// is on.
void GUIButton::ChangeOn(bool value) {
    on = value;
    SetFlag(HoverHighlight, !value);
    UpdateColors();
}

// Setting the current value does nothing, so the colours and flag are not touched.
void GUIButton::SetOn(bool value) {
    if (value == on) return;
    ChangeOn(value);
}

// The foreground is applied to every child, not only the label. The foregroundColor field itself
// keeps the off colour.
void GUIButton::UpdateColors() {
    backgroundColor = on ? backgroundOn : backgroundOff;
    const Color fg = on ? foregroundOn : foregroundColor;
    for (GUIView* child : children) child->foregroundColor = fg;
}

void GUIButton::SetBackgroundColorOff(const Color& c) {
    backgroundOff = c;
    UpdateColors();
}

void GUIButton::SetBackgroundColorOn(const Color& c) {
    backgroundOn = c;
    UpdateColors();
}

void GUIButton::SetForegroundColorOff(const Color& c) {
    foregroundColor = c;
    UpdateColors();
}

void GUIButton::SetForegroundColorOn(const Color& c) {
    foregroundOn = c;
    UpdateColors();
}

bool GUIButton::Inside(float x, float y) const { return InsideFrame(this, x, y); }

// With heldState set, or when the button is already on, the press leaves the state alone;
// event(true) fires in every case.
void GUIButton::OnPointerDown(int, float, float, int) {
    if (!heldState && !on) ChangeOn(true);
    event.Notify(this, true);
}

// Leaving the frame while dragging turns the button off and coming back turns it on, so the
// colours show whether a release would count.
void GUIButton::OnPointerDrag(int, float x, float y, int) {
    if (heldState) return;
    const bool inside = Inside(x, y);
    if (inside != on) ChangeOn(inside);
}

// A release outside turns the button off but fires nothing.
void GUIButton::OnPointerUp(int, float x, float y, int) {
    if (!heldState && on) ChangeOn(false);
    if (Inside(x, y)) event.Notify(this, false);
}

// A cancel turns the button off without firing any event.
void GUIButton::OnPointerCancel(int, float, float, int) {
    if (!heldState && on) ChangeOn(false);
}

// ---- check box

GUICheckbox::GUICheckbox() : GUICheckbox(false) {}

GUICheckbox::GUICheckbox(bool checked_) : fontSize(GUIDefaultFontSize), fontId(DefaultFont::id) {
    backgroundColor = GUITheme::GetInstance()->GetColor("button.background.off");
    flags |= (1u << Gloss) | (1u << PointerTarget) | (1u << HoverTarget);
    icon = new GUIStandardIcon(GUIStandardIcon::CHECK);
    icon->name = "icon";
    AddView(icon);
    icon->release();
    // Sizes the icon for the frame as it is now; later layouts size it again when the frame
    // changes.
    OnLayout();
    SetChecked(checked_);
}

void GUICheckbox::SetChecked(bool value) {
    checked = value;
    icon->SetVisible(value);
}

// A positive boxSize is capped at the frame's height. For example, boxSize 30 with height 20 gives
// 20, and boxSize 0 gives the height.
float GUICheckbox::BoxSide() const { return boxSize > 0.0f ? std::min(boxSize, frame.height) : frame.height; }

// Uses boxSize without the cap, because the frame height is what is being worked out. For example,
// box 20, scale 1 and width 200 leave 175 for text; three wrapped lines at line height 14 give 20
// + 2 × 14 = 48.
float GUICheckbox::WrappedHeight(Graphics2D& g, float width) {
    const float box = boxSize > 0.0f ? boxSize : frame.height;
    if (text.empty()) return box;
    const float room = width - box - 5.0f * scale;
    const size_t lines = wrap ? WrapText(g, fontSize, fontId, text, room).size() : 1;
    return box + static_cast<float>(lines - 1) * g.GetFontLineHeight(fontSize, fontId);
}

void GUICheckbox::OnLayout() {
    // The mark is inset 30% of the side on each edge. For example, side 20 gives inset 6 and size
    // 8. Below a side of about 3.3 the inset is held at 1 and the size becomes side − 2.
    const float h = BoxSide();
    float i = 0.3f * h;
    float s = h - 2.0f * i;
    if (i < 1.0f) {
        i = 1.0f;
        s = h - 2.0f;
    }
    icon->SetFrame(Rectangle<float>(i, i, s, s));
}

// A release outside does nothing. With heldState set, checked stays as the owner sets it, but the
// event still fires.
void GUICheckbox::OnPointerUp(int, float x, float y, int) {
    if (!InsideFrame(this, x, y)) return;
    if (!heldState) SetChecked(!checked);
    event.Notify(this, VoidEventArg());
}

void GUICheckbox::Draw(Graphics2D& g) {
    if (!HasFlag(Visible)) return;
    // The layout is brought up to date before the frame and box are read.
    if (!layout->valid) layout->Update(this);
    Color box;
    // The hover colour replaces the box colour whole; only the non-hover colour is dimmed when
    // disabled.
    if (GetHoveredView() == this && HasFlag(HoverHighlight)) {
        box = hoverColor;
    } else {
        box = backgroundColor;
        if (!HasFlag(Enabled)) box.a *= 0.5f;
    }
    const float h = BoxSide();
    const Rectangle<float> square(frame.x, frame.y, h, h);
    const bool rounded = HasFlag(Rounded);
    if (rounded)
        g.FillRoundedRect(square, box, 3);
    else
        g.FillRect(square, box);
    if (HasFlag(Gloss))
        g.FillRectGradient(square, Color(1, 1, 1, 0.05f), Color(1, 1, 1, 0.05f), Color(0, 0, 0, 0), Color(0, 0, 0, 0));
    if (!text.empty()) {
        const float gap = h + 5.0f * scale;
        Color fg = foregroundColor;
        if (!HasFlag(Enabled)) fg.a *= 0.5f;
        const float room = frame.width - gap;
        // The first line beside the box, each further one a line lower.
        std::vector<std::string> lines;
        // Text that fits takes one line. Otherwise wrap breaks it into lines, or it is elided to
        // the room beside the box.
        if (g.MeasureText(fontSize, text, fontId) <= room)
            lines.push_back(text);
        else if (wrap)
            lines = WrapText(g, fontSize, fontId, text, room);
        else
            lines.push_back(ElideText(g, fontSize, fontId, text, room));
        const float lineHeight = g.GetFontLineHeight(fontSize, fontId);
        // Line i is drawn in a rectangle at frame.y + i × lineHeight, each one box-side tall,
        // beside the box.
        for (size_t i = 0; i < lines.size(); ++i)
            g.DrawTextInRect(Rectangle<float>(frame.x + gap, frame.y + static_cast<float>(i) * lineHeight, room, h),
                             fontSize, fg, 1, 2, lines[i], fontId, 0);
    }
    DrawChildren(g);
    if (HasFlag(Highlight)) {
        if (rounded)
            g.FillRoundedRect(frame, highlightColor, 3);
        else
            g.FillRect(frame, highlightColor);
    }
    if (HasFlag(HighlightOutline)) {
        if (rounded)
            g.DrawRoundedRect(frame, highlightOutlineColor, 1, 3);
        else
            g.DrawRect(frame, highlightOutlineColor, 1);
    }
}

void GUICheckbox::SetScale(float newScale) {
    if (newScale != scale) {
        // Font size and box size are rescaled by the ratio of the new scale to the old before the
        // base class stores the new scale. For example, font 12 going from scale 1 to 2 becomes
        // 24. The int cast truncates, so repeated changes can lose a point.
        fontSize = static_cast<int>(static_cast<float>(fontSize) * newScale / scale);
        boxSize *= newScale / scale;
    }
    GUIView::SetScale(newScale);
}

// Registers both widgets with the view factory under the names given.
V_GUI_VIEW_FACTORY(button, GUIButton)
V_GUI_VIEW_FACTORY(checkBox, GUICheckbox)

void LinkGUIButtonUnit() {}

} // namespace v
