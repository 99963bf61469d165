/*
 * A two-pane split view and its splitter handle. The panes and splitter sit in a horizontal or
 * vertical layout, and the length beside the splitter is shared out by layout weight. SetRatio
 * hides one pane at 0 or 1 and otherwise sets percent weights. OnLayout raises the first pane's
 * weight when a minimum length would be missed. HitTest claims the splitter's area for the view
 * itself. A press there starts a drag that maps the pointer to a ratio, and a double click
 * collapses to the nearer side or restores the saved ratio.
 */
#include "v/v_GUISplitView.h"

#include "v/v_Display.h"
#include "v/v_GUIFactory.h"
#include "v/v_Graphics2D.h"

#include <algorithm>

namespace v {

namespace {

constexpr float kSplitterThickness = 9.0f;
const Color kSplitterBackground(0, 0, 0, 1);
const Color kGrip(0.5f, 0.5f, 0.5f, 1);

// The rectangle is in the view's own coordinates, and the edges count as on it.
bool OnRect(const Rectangle<float>& r, float x, float y) {
    return r.x <= x && x <= r.x + r.width && r.y <= y && y <= r.y + r.height;
}

// Each pane stacks its children to fill it; the caller's sizing decides the pane's share.
GUIView* MakePane(const GUILayoutSizing& sizing) {
    auto* pane = new GUIView();
    auto* stack = new GUILayoutStack();
    stack->SetSizing(GUILayoutSizing{2, 2, 1.0f, 1.0f});
    pane->SetLayout(stack);
    pane->SetSizing(sizing);
    return pane;
}

} // namespace

// ---- splitter

GUISplitViewSplitter::GUISplitViewSplitter() {
    // Only hover is enabled here, for the cursor; presses over the splitter are claimed by the
    // split view's HitTest.
    SetFlag(HoverTarget, true);
    auto* stack = new GUILayoutStack();
    stack->SetAlignment(GUILayoutAlignment{2, 2});
    SetLayout(stack);
    backgroundColor = kSplitterBackground;
    SetWidth(kSplitterThickness);
    SetSizing(GUILayoutSizing{1, 2, 1.0f, 1.0f});
}

void GUISplitViewSplitter::OnPointerEnter() {
    // A wide splitter, between stacked panes, shows the vertical resize cursor. Each enter pushes
    // and each leave pops, so the two stay paired.
    if (Display* display = Display::GetCurrent())
        display->PushCursor(frame.width > frame.height ? DisplayCursor::RESIZE_NS : DisplayCursor::RESIZE_EW);
}

void GUISplitViewSplitter::OnPointerLeave() {
    if (Display* display = Display::GetCurrent()) display->PopCursor();
}

void GUISplitViewSplitter::DrawContent(Graphics2D& g) {
    // The grip dot's radius is 0.3 of the thinner side, so a 9 by 200 splitter gets 2.7. It is
    // drawn at half the grip's alpha.
    const float radius = 0.3f * std::min(frame.width, frame.height);
    g.FillCircle(Graphics2DPoint{frame.x + frame.width * 0.5f, frame.y + frame.height * 0.5f},
                 Color(kGrip.r, kGrip.g, kGrip.b, kGrip.a * 0.5f), 0, 0, radius);
}

// ---- split view

GUISplitView::GUISplitView() {
    SetFlag(PointerTarget, true);
    SetLayout(new GUILayoutHorizontal());

    // The pane sizing fields are initialised before the constructor body, so both panes start at
    // weight 50.
    firstPane = MakePane(firstPaneSizing);
    AddView(firstPane);
    firstPane->release();

    splitter = new GUISplitViewSplitter();
    AddView(splitter);
    splitter->release();

    secondPane = MakePane(secondPaneSizing);
    AddView(secondPane);
    secondPane->release();
}

// Swaps the layout and turns the splitter across the new axis, using the scale current at the time
// of the call.
void GUISplitView::SetOrientation(int o) {
    if (o == orientation) return;
    orientation = o;
    if (o == 0) {
        SetLayout(new GUILayoutHorizontal());
        splitter->SetWidth(kSplitterThickness * scale);
        splitter->SetSizing(GUILayoutSizing{1, 2, 1.0f, 1.0f});
    } else {
        SetLayout(new GUILayoutVertical());
        splitter->SetHeight(kSplitterThickness * scale);
        splitter->SetSizing(GUILayoutSizing{2, 1, 1.0f, 1.0f});
    }
}

// Values below 0 or above 1 snap to the end and hide a pane. An unchanged ratio returns early,
// leaving visibility as it is.
void GUISplitView::SetRatio(float r) {
    if (r < 0.0f) {
        if (ratio == 0.0f) return;
        ratio = 0.0f;
        firstPane->SetVisible(false);
        secondPane->SetVisible(true);
        return;
    }
    if (r > 1.0f) {
        if (ratio == 1.0f) return;
        ratio = 1.0f;
        firstPane->SetVisible(true);
        secondPane->SetVisible(false);
        return;
    }
    if (r == ratio) return;
    ratio = r;
    if (r == 0.0f) {
        firstPane->SetVisible(false);
        secondPane->SetVisible(true);
    } else if (r == 1.0f) {
        firstPane->SetVisible(true);
        secondPane->SetVisible(false);
    } else {
        // Weights are in percent, so 0.3 gives 30 and 70. Both axis weights are set, so they stay
        // right after an orientation change.
        firstPaneSizing.horizontalWeight = firstPaneSizing.verticalWeight = r * 100.0f;
        secondPaneSizing.horizontalWeight = secondPaneSizing.verticalWeight = 100.0f - r * 100.0f;
        firstPane->SetSizing(firstPaneSizing);
        secondPane->SetSizing(secondPaneSizing);
        firstPane->SetVisible(true);
        secondPane->SetVisible(true);
    }
}

void GUISplitView::SetMinimumFirstPane(float length) {
    if (length == minimumFirstPane) return;
    minimumFirstPane = length;
    MarkOwnLayout();
}

// With one pane hidden, the visible one takes the whole length and no reweighting is needed.
void GUISplitView::OnLayout() {
    if (!firstPane->HasFlag(Visible) || !secondPane->HasFlag(Visible)) return;
    // The panes share the length by weight: the first's weight grows to give it its least length.
    const float length = (orientation == 0 ? frame.width : frame.height) - kSplitterThickness * scale;
    if (!(length > 0.0f)) return;
    // Worked case: width 409, scale 1, so the length is 400. Ratio 0.1 gives 40, short of a
    // minimum of 100, so the weights become 25 and 75. The stored ratio and sizing fields stay
    // unchanged.
    float first = ratio * 100.0f;
    if (minimumFirstPane > 0.0f && ratio * length < minimumFirstPane)
        first = std::min(minimumFirstPane / length, 1.0f) * 100.0f;
    GUILayoutSizing a = firstPaneSizing;
    GUILayoutSizing b = secondPaneSizing;
    a.horizontalWeight = a.verticalWeight = first;
    b.horizontalWeight = b.verticalWeight = 100.0f - first;
    firstPane->SetSizing(a);
    secondPane->SetSizing(b);
}

bool GUISplitView::OnSplitter(float x, float y) const {
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
    return OnRect(splitter->GetFrame(), p.x - frame.x, p.y - frame.y);
}

// The splitter area goes to this view only when the filter is kAnyView or names a flag this view
// has; otherwise the children are tested.
GUIView* GUISplitView::HitTest(const GUIPoint& p, unsigned n) {
    if (!HasFlag(Visible) || !HasFlag(Enabled)) return nullptr;
    if (splitter->HasFlag(Visible) && OnRect(splitter->GetFrame(), p.x - frame.x, p.y - frame.y) &&
        (n == kAnyView || (n < kFlagCount && HasFlag(static_cast<int>(n)))))
        return this;
    return GUIView::HitTest(p, n);
}

void GUISplitView::HandlePointers(const std::vector<Pointer>& pointers) {
    if (!splitter->HasFlag(Visible) || pointers.empty()) return;
    const Pointer& first = pointers.front();
    // A release with a tap count of 2 over the splitter counts as a double click.
    if (first.phase == PointerPhase::UP && first.tapCount == 2 && OnSplitter(first.x, first.y)) {
        // The release ends any drag that the double click's press began.
        dragging = false;
        // Ratio 0.3 is saved and collapses to 0, hiding the first pane; the next double click
        // restores 0.3.
        if (ratio != 0.0f && ratio != 1.0f) {
            savedRatio = ratio;
            SetRatio(ratio < 0.5f ? 0.0f : 1.0f);
        } else {
            SetRatio(savedRatio);
        }
        return;
    }
    // Every other pointer event takes the base class's handling.
    GUIView::HandlePointers(pointers);
}

void GUISplitView::OnPointerDown(int, float x, float y, int) {
    // Each press decides anew: only a press on the splitter drags.
    dragging = OnSplitter(x, y);
}

void GUISplitView::OnPointerDrag(int, float x, float y, int) {
    if (!dragging) return;
    const float s = scale;
    const GUIPoint p = ConvertPointFromWindow(GUIPoint(x, y));
    const float length = (orientation == 0 ? frame.width : frame.height) - kSplitterThickness * s;
    // No room beside the splitter: there is no ratio to follow.
    if (!(length > 0.0f)) return;
    const float along = orientation == 0 ? p.x - frame.x : p.y - frame.y;
    // The splitter's centre follows the pointer: at 204.5 of width 409, (204.5 - 4.5) / 400 = 0.5.
    const float r = (along - 0.5f * kSplitterThickness * s) / length;
    // Clamping means a drag past either end reaches 0 or 1, hiding a pane.
    SetRatio(std::min(1.0f, std::max(0.0f, r)));
}

// Release and cancel both end the drag, so a later move without a press changes nothing.
void GUISplitView::OnPointerUp(int, float, float, int) { dragging = false; }

void GUISplitView::OnPointerCancel(int, float, float, int) { dragging = false; }

V_GUI_VIEW_FACTORY(splitview, GUISplitView)

void LinkGUISplitViewUnit() {}

} // namespace v
