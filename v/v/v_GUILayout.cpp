/*
 * Places a view's visible children for the layout types declared in the header. The base setters
 * store padding, spacing, sizing and alignment, and clear valid only when a value changes; Update
 * runs the type's Layout, sets valid, then calls the view's OnLayout. Rows and columns share
 * LayoutLine, which reads each child's frame through an Axis that maps "along" and "across" to x
 * or y. Wrapping rows either break children into rows at the inner width or, past maxRows, slide
 * them in one row by an offset. Stacks align each child on both axes with the same helper that
 * columns use across.
 */
#include "v/v_GUILayout.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUIView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace v {

// ---- base

void GUILayout::SetPadding(float top, float bottom, float left, float right) {
    // Equal values return early, so valid keeps its state and no relayout is forced.
    if (paddingTop == top && paddingBottom == bottom && paddingLeft == left && paddingRight == right) return;
    paddingTop = top;
    paddingBottom = bottom;
    paddingLeft = left;
    paddingRight = right;
    valid = false;
}

void GUILayout::SetSpacing(float x, float y) {
    if (spacingX == x && spacingY == y) return;
    spacingX = x;
    spacingY = y;
    valid = false;
}

void GUILayout::SetSizing(const GUILayoutSizing& s) {
    if (s == sizing) return;
    sizing = s;
    valid = false;
}

void GUILayout::SetAlignment(const GUILayoutAlignment& a) {
    if (a == alignment) return;
    alignment = a;
    valid = false;
}

void GUILayout::SetScale(float s) {
    if (s == scale) return;
    // The ratio is taken to the stored scale, so scale must be updated only after this step. For
    // example, going from 2 to 3 gives r 1.5, and a padding of 5 becomes round(7.5) = 8.
    const float r = s / scale;
    paddingTop = std::round(paddingTop * r);
    paddingBottom = std::round(paddingBottom * r);
    paddingLeft = std::round(paddingLeft * r);
    paddingRight = std::round(paddingRight * r);
    spacingX = std::round(spacingX * r);
    spacingY = std::round(spacingY * r);
    valid = false;
    scale = s;
}

// The base layout moves nothing; Update still marks it valid and calls OnLayout.
void GUILayout::Layout(GUIView*) {}

void GUILayout::Update(GUIView* view) {
    Layout(view);
    // Valid is set before OnLayout runs, so a setter called from OnLayout that clears valid is not
    // overwritten afterwards.
    valid = true;
    view->OnLayout();
}

// ---- row and column

namespace {

// One axis of a line layout: "along" is the axis the children follow, "across" the other.
struct Axis {
    bool horizontal;

    float Pos(const GUIView* v) const { return horizontal ? v->GetFrame().x : v->GetFrame().y; }
    float Size(const GUIView* v) const { return horizontal ? v->GetFrame().width : v->GetFrame().height; }
    float MarginStart(const GUIView* v) const { return horizontal ? v->GetMargins().left : v->GetMargins().top; }
    float MarginEnd(const GUIView* v) const { return horizontal ? v->GetMargins().right : v->GetMargins().bottom; }
    float Outer(const GUIView* v) const { return Size(v) + MarginStart(v) + MarginEnd(v); }
    int Mode(const GUILayoutSizing& s) const { return horizontal ? s.horizontalMode : s.verticalMode; }
    float Weight(const GUILayoutSizing& s) const { return horizontal ? s.horizontalWeight : s.verticalWeight; }
    int Align(const GUILayoutAlignment& a) const { return horizontal ? a.horizontal : a.vertical; }
    float PadStart(const GUILayout* l) const { return horizontal ? l->paddingLeft : l->paddingTop; }
    float PadEnd(const GUILayout* l) const { return horizontal ? l->paddingRight : l->paddingBottom; }
    float Spacing(const GUILayout* l) const { return horizontal ? l->spacingX : l->spacingY; }
    float Inner(const GUIView* v, const GUILayout* l) const { return Size(v) - PadStart(l) - PadEnd(l); }
    void SetPos(GUIView* v, float p) const {
        if (horizontal)
            v->SetX(p);
        else
            v->SetY(p);
    }
    void SetSize(GUIView* v, float s) const {
        if (horizontal)
            v->SetWidth(s);
        else
            v->SetHeight(s);
    }
    Axis Other() const { return Axis{!horizontal}; }
};

// A child mode of 0 defers to the layout's own mode on that axis, which may itself be 0.
int ResolvedMode(const Axis& a, const GUIView* child, const GUILayout* l) {
    const int m = a.Mode(child->GetSizing());
    return m != 0 ? m : a.Mode(l->sizing);
}

int ResolvedAlign(const Axis& a, const GUIView* child, const GUILayout* l) {
    const int m = a.Align(child->GetAlignment());
    return m != 0 ? m : a.Align(l->alignment);
}

// Places the child on one axis inside the padded area: stretched by mode 2, else by alignment.
void PlaceAcross(const Axis& a, GUIView* child, const GUILayout* l, float inner) {
    const float start = a.PadStart(l);
    if (ResolvedMode(a, child, l) == 2) {
        a.SetPos(child, start + a.MarginStart(child));
        a.SetSize(child, inner - a.MarginStart(child) - a.MarginEnd(child));
        return;
    }
    switch (ResolvedAlign(a, child, l)) {
    // Centres the child's outer box. For example, start 10, inner 100, and a child of 20 with
    // margins 2 and 3 (outer 25) gives 10 + 2 + 0.5 * 75 = 49.5.
    case 2: a.SetPos(child, start + a.MarginStart(child) + 0.5f * (inner - a.Outer(child))); break;
    case 3: a.SetPos(child, inner + start - a.Size(child) - a.MarginEnd(child)); break;
    case 1: a.SetPos(child, start + a.MarginStart(child)); break;
    // With alignment 0 on both the child and the layout, the position on this axis stays as it
    // was.
    default: break;
    }
}

void LayoutLine(const Axis& along, GUILayout* l, GUIView* view) {
    const Axis across = along.Other();
    const int viewAlongMode = along.Mode(view->GetSizing());
    const int viewAcrossMode = across.Mode(view->GetSizing());
    // Iterates over a copy of the children list, taken once for both passes.
    const std::vector<GUIView*> children = view->GetChildren();

    int n = 0;
    float freeSpace = along.Inner(view, l);
    float sum = 0.0f;
    int stretchCount = 0;
    float totalWeight = 0.0f;
    float tallest = 0.0f;
    for (GUIView* child : children) {
        if (!child->HasFlag(GUIView::Visible)) continue;
        ++n;
        // When the view fits its content along the axis, children are only summed and never
        // stretched.
        if (viewAlongMode == 3) {
            sum += along.Outer(child);
        } else if (ResolvedMode(along, child, l) == 2) {
            ++stretchCount;
            freeSpace -= along.MarginStart(child) + along.MarginEnd(child);
            totalWeight += along.Weight(child->GetSizing());
        } else {
            freeSpace -= along.Outer(child);
        }
        if (viewAcrossMode == 3) tallest = std::max(tallest, across.Outer(child));
    }
    const int gaps = n > 0 ? n - 1 : 0;
    // The view's cross size is set before innerAcross is read, so stretched children fill the new
    // size.
    if (viewAcrossMode == 3) across.SetSize(view, across.PadStart(l) + tallest + across.PadEnd(l));
    const float innerAcross = across.Inner(view, l);
    // For example, inner 200, two fixed children of outer 50 and one stretched child without
    // margins, with spacing 10, leaves 200 - 100 - 20 = 80.
    freeSpace -= static_cast<float>(gaps) * along.Spacing(l);

    float pos = along.PadStart(l);
    if (viewAlongMode == 3) {
        along.SetSize(view, sum + along.PadStart(l) + along.PadEnd(l) + static_cast<float>(gaps) * along.Spacing(l));
    } else if (stretchCount == 0) {
        // Only the layout's alignment shifts the line along the axis, and only when no child
        // stretches to take the free space.
        const int a = along.Align(l->alignment);
        if (a == 2)
            pos += freeSpace / 2.0f;
        else if (a == 3)
            pos += freeSpace;
    }

    for (GUIView* child : children) {
        if (!child->HasFlag(GUIView::Visible)) continue;
        PlaceAcross(across, child, l, innerAcross);
        // A weight total of zero (the view fits itself along the axis) keeps the child's size.
        if (along.Mode(l->sizing) != 3 && ResolvedMode(along, child, l) == 2 && totalWeight != 0.0f)
            along.SetSize(child, std::round(along.Weight(child->GetSizing()) / totalWeight * freeSpace));
        pos += along.MarginStart(child);
        along.SetPos(child, pos);
        pos += along.MarginEnd(child) + along.Size(child) + along.Spacing(l);
    }
}

} // namespace

void GUILayoutHorizontal::Layout(GUIView* view) { LayoutLine(Axis{true}, this, view); }
void GUILayoutVertical::Layout(GUIView* view) { LayoutLine(Axis{false}, this, view); }

// ---- wrapping rows

bool GUILayoutRows::Places(const GUIView* child) const { return child->HasFlag(GUIView::Visible); }

void GUILayoutRows::Layout(GUIView* view) {
    const Axis h{true};
    inner = h.Inner(view, this);
    std::vector<std::vector<GUIView*>> rows;
    float remaining = inner;
    // Starting at -spacingX makes oneRow the sum of outer widths plus one spacing fewer than the
    // number of children.
    float oneRow = -spacingX;
    for (GUIView* child : view->GetChildren()) {
        if (!Places(child)) continue;
        const float outer = h.Outer(child);
        // A child starts a new row when it overflows a non-empty row, so a child wider than inner
        // still gets a row of its own. For example, inner 100, spacing 10, children of 40: the
        // third child meets a remaining of 0 and wraps.
        if (rows.empty() || (outer > remaining && !rows.back().empty())) {
            rows.emplace_back();
            remaining = inner;
        }
        rows.back().push_back(child);
        remaining -= outer + spacingX;
        oneRow += outer + spacingX;
    }
    overflow = 0.0f;
    hidesBefore = false;
    hidesAfter = false;
    windowStart = paddingLeft;
    windowEnd = view->GetFrame().width - paddingRight;
    // More rows than the limit allows puts every placed child into one sliding row.
    if (maxRows > 0 && static_cast<int>(rows.size()) > maxRows) {
        std::vector<GUIView*> all;
        for (const auto& row : rows) all.insert(all.end(), row.begin(), row.end());
        rows.assign(1, all);
        // At the largest offset only the start keeps its room.
        overflow = std::max(0.0f, oneRow - (inner - edgeRoom));
        // The clamped offset is written back, so callers read a value within 0 to overflow.
        offset = std::min(std::max(offset, 0.0f), overflow);
        hidesBefore = offset > 0.0f;
        hidesAfter = offset < overflow;
        if (hidesBefore) windowStart += edgeRoom;
        if (hidesAfter) windowEnd -= edgeRoom;
        origin = windowStart - offset;
    } else {
        // Without sliding, the offset is reset to 0, so a later overflow starts at the row's
        // start.
        offset = 0.0f;
        origin = paddingLeft;
    }
    float y = paddingTop;
    for (const auto& row : rows) {
        float x = origin;
        float rowHeight = 0.0f;
        for (GUIView* child : row) {
            const GUIMargins& m = child->GetMargins();
            x += m.left;
            child->SetPosition(GUIPoint(x, y + m.top));
            // A row is as tall as its tallest child, margins included.
            rowHeight = std::max(rowHeight, child->GetFrame().height + m.top + m.bottom);
            x += m.right + child->GetFrame().width + spacingX;
        }
        y += rowHeight + spacingY;
    }
    // The last row's trailing spacingY is removed before the bottom padding is added.
    if (view->GetSizing().verticalMode == 3) view->SetHeight(y - spacingY + paddingBottom);
}

float GUILayoutRows::OffsetShowing(float start, float length) const {
    if (!Overflows()) return 0.0f;
    // The window is narrower by the room of each end that hides children.
    auto window = [this](float at) {
        // The window loses edgeRoom at each end where this offset would hide children.
        return inner - (at > 0.0f ? edgeRoom : 0.0f) - (at < overflow ? edgeRoom : 0.0f);
    };
    float at = offset;
    // A span already fully shown keeps the current offset, so nothing scrolls.
    if (start >= at && start + length <= at + window(at)) return at;
    if (start < at || length >= window(at))
        at = start;
    else
        at = start + length - (inner - 2.0f * edgeRoom);
    // Clamped to the range that Layout itself accepts.
    return std::min(std::max(at, 0.0f), overflow);
}

// ---- stack

void GUILayoutStack::Layout(GUIView* view) {
    const Axis h{true};
    const Axis v{false};
    const int hMode = view->GetSizing().horizontalMode;
    const int vMode = view->GetSizing().verticalMode;
    // Fitting uses the widest and tallest outer child, and runs before the inner sizes are read.
    if (hMode == 3 || vMode == 3) {
        float widest = 0.0f;
        float tallest = 0.0f;
        for (GUIView* child : view->GetChildren()) {
            if (!child->HasFlag(GUIView::Visible)) continue;
            widest = std::max(widest, h.Outer(child));
            tallest = std::max(tallest, v.Outer(child));
        }
        if (hMode == 3) view->SetWidth(paddingLeft + widest + paddingRight);
        if (vMode == 3) view->SetHeight(paddingTop + tallest + paddingBottom);
    }
    const float innerW = h.Inner(view, this);
    const float innerH = v.Inner(view, this);
    const std::vector<GUIView*> children = view->GetChildren();
    for (GUIView* child : children) {
        if (!child->HasFlag(GUIView::Visible)) continue;
        // Each child is aligned or stretched on both axes independently; children may overlap.
        PlaceAcross(h, child, this, innerW);
        PlaceAcross(v, child, this, innerH);
    }
}

// ---- factories

V_GUI_LAYOUT_FACTORY("layout", GUILayout)
V_GUI_LAYOUT_FACTORY("horizontal", GUILayoutHorizontal)
V_GUI_LAYOUT_FACTORY("rows", GUILayoutRows)
V_GUI_LAYOUT_FACTORY("stack", GUILayoutStack)
V_GUI_LAYOUT_FACTORY("vertical", GUILayoutVertical)

void LinkGUILayoutUnit() {}

} // namespace v
