/*
 * Implements the base node of a reference-counted view tree: flags, frame, layout invalidation,
 * the child list, drawing, hit testing, pointer dispatch, coordinate conversion and drawing into a
 * texture. Setters change state only when the value differs, then mark this view's layout, its
 * parent's layout or both as invalid. LayoutIfNeededRecursive and Draw later run GUILayout::Update
 * lazily for any layout still marked. A parent holds one reference to each child: Attach takes it
 * with duplicate, and removal or destruction gives it back with release. The hovered view is a
 * file-wide pointer that the destructor clears, and the GUI and animator are told to forget a view
 * as it dies.
 */
#include "v/v_GUIView.h"

#include "v/v_GUI.h"
#include "v/v_GUIAnimator.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"
#include "v/v_Log.h"
#include "v/v_RenderContext.h"
#include "v/v_Texture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace v {

namespace {

// Holds no reference to the view; the destructor clears it so the pointer never outlives its view.
GUIView* g_hovered = nullptr;

// The gloss gradient's two ends: white at 5% alpha, and fully transparent.
const Color kGlossWhite(1, 1, 1, 0.05f);
const Color kGlossClear(0, 0, 0, 0);

// Keeps the factory units in every program that uses views.
[[gnu::used]] void (*const g_keepFactories)() = &KeepGUIFactories;

} // namespace

GUIView* GUIView::GetHoveredView() { return g_hovered; }
void GUIView::SetHoveredView(GUIView* view) { g_hovered = view; }

// A 100 by 10 frame at the origin, filled with the theme's default background.
GUIView::GUIView() : GUIView(Rectangle<float>(0, 0, 100, 10), GUITheme::GetInstance()->GetColor("default.background")) {}

// The remaining colours are copied from the theme, which adds any missing key as transparent
// black. The new layout's reference belongs to this view and is released in the destructor or by
// SetLayout.
GUIView::GUIView(const Rectangle<float>& frame_, const Color& background) : backgroundColor(background), frame(frame_) {
    GUITheme* theme = GUITheme::GetInstance();
    foregroundColor = theme->GetColor("default.foreground");
    hoverColor = theme->GetColor("default.hover");
    outlineColor = theme->GetColor("default.outline");
    highlightColor = theme->GetColor("default.highlight");
    highlightOutlineColor = theme->GetColor("default.highlight.outline");
    layout = new GUILayout();
}

// Each child's parent is cleared before its release, so a child destroyed here cannot walk back
// into this half-destroyed view.
GUIView::~GUIView() {
    if (g_hovered == this) {
        g_hovered = nullptr;
        GUI::ClearCursorsOfCurrentDisplay();
    }
    GUI::ForgetView(this);
    GUIAnimator::ForgetView(this);
    for (GUIView* child : children) {
        child->parent = nullptr;
        child->release();
    }
    children.clear();
    if (layout) layout->release();
}

// ---- flags

void GUIView::SetFlag(int position, bool value) {
    // Only positions 0 to 17 are valid; shifting 1u by 32 or more would be undefined.
    if (position < 0 || position >= static_cast<int>(kFlagCount))
        throw std::out_of_range("GUIView::SetFlag: flag position out of range");
    if (value)
        flags |= (1u << position);
    else
        flags &= ~(1u << position);
}

void GUIView::SetVisible(bool visible) {
    // Returning early skips the parent relayout when nothing changes. Visibility only affects how
    // the parent places this view, so its own layout stays valid.
    if (HasFlag(Visible) == visible) return;
    SetFlag(Visible, visible);
    MarkParentLayout();
}

void GUIView::SetEnabled(bool enabled) {
    // There is no early return, and the value is pushed to every descendant, overwriting any
    // enabled state they had of their own.
    SetFlag(Enabled, enabled);
    for (GUIView* child : children) child->SetEnabled(enabled);
}

// Restores kDefaultFlags but keeps the current Highlight and HighlightOutline bits (0xC0).
// Example: flags 0xC5 keeps 0xC0, giving 0x24803 | 0xC0 = 0x248C3.
void GUIView::ResetFlags() {
    const uint32_t keep = flags & ((1u << Highlight) | (1u << HighlightOutline));
    const uint32_t defaults = kDefaultFlags & ~((1u << Highlight) | (1u << HighlightOutline));
    flags = defaults | keep;
}

bool GUIView::IsVisibleInHierarchy() const {
    for (const GUIView* v = this; v; v = v->parent)
        if (!v->HasFlag(Visible)) return false;
    return true;
}

// ---- invalidation

void GUIView::MarkOwnLayout() { layout->valid = false; }

// This view's placement belongs to the parent's layout, so the parent must run again. At the root
// there is nothing to mark.
void GUIView::MarkParentLayout() {
    if (parent) parent->layout->valid = false;
}

void GUIView::InvalidateLayout() {
    MarkOwnLayout();
    MarkParentLayout();
}

void GUIView::AnnounceFrameChanged() { frameChangedEvent.Notify(this, VoidEventArg()); }

// ---- frame

void GUIView::SetPosition(const GUIPoint& p) {
    // Unlike SetFrame, a move alone does not send frameChangedEvent.
    if (frame.x == p.x && frame.y == p.y) return;
    frame.x = p.x;
    frame.y = p.y;
    InvalidateLayout();
}

void GUIView::SetX(float x) { SetPosition(GUIPoint(x, frame.y)); }
void GUIView::SetY(float y) { SetPosition(GUIPoint(frame.x, y)); }

void GUIView::SetFrame(const Rectangle<float>& r) {
    if (frame == r) return;
    frame = r;
    AnnounceFrameChanged();
    InvalidateLayout();
}

void GUIView::SetSize(float width, float height) {
    SetFrame(Rectangle<float>(frame.x, frame.y, width, height));
}
void GUIView::SetWidth(float width) { SetSize(width, frame.height); }
void GUIView::SetHeight(float height) { SetSize(frame.width, height); }

// Frame and margins are multiplied by the ratio of new to old scale. Example: going from 1 to 2
// turns the frame (10,20,100,30) into (20,40,200,60). Children and the layout receive the scale
// even when it is unchanged, so calling it again re-applies it down the tree.
void GUIView::SetScale(float s) {
    if (s != scale) {
        const float r = s / scale;
        const Rectangle<float> scaled(frame.x * r, frame.y * r, frame.width * r, frame.height * r);
        if (scaled != frame) {
            frame = scaled;
            AnnounceFrameChanged();
            InvalidateLayout();
        }
        const GUIMargins m{margins.top * r, margins.bottom * r, margins.left * r, margins.right * r};
        if (m != margins) {
            margins = m;
            InvalidateLayout();
        }
        scale = s;
    }
    for (GUIView* child : children) child->SetScale(s);
    layout->SetScale(s);
}

// ---- layout parameters

void GUIView::SetLayout(GUILayout* l) {
    // Null and the current layout are both ignored. The old layout is released and the new one is
    // adopted with the caller's reference. Only this view's layout is marked, not its parent's.
    if (!l || l == layout) return;
    if (layout) layout->release();
    layout = l;
    layout->SetScale(scale);
    layout->valid = false;
}

void GUIView::SetMargins(float top, float bottom, float left, float right) {
    const GUIMargins m{top, bottom, left, right};
    if (m == margins) return;
    margins = m;
    InvalidateLayout();
}

void GUIView::SetSizing(const GUILayoutSizing& s) {
    if (s == sizing) return;
    sizing = s;
    InvalidateLayout();
}

// Alignment is read only by the parent's layout, so this view's own layout stays valid.
void GUIView::SetAlignment(const GUILayoutAlignment& a) {
    if (a == alignment) return;
    alignment = a;
    MarkParentLayout();
}

// ---- tree

bool GUIView::Attach(size_t index, GUIView* child) {
    // Null children and children that already have a parent are refused. The child first takes
    // this view's scale, so its frame and margins are rescaled before it is inserted. An index
    // past the end is clamped: index 5 with 3 children appends. The result tells whether the child
    // was added, but the public wrappers below ignore it.
    if (!child) return false;
    if (child->parent) {
        V_LOG_DEBUG(GetFrameworkLogger(), "v::GUIView::AddView: Adding view that already has parent!");
        return false;
    }
    child->SetScale(scale);
    if (index > children.size()) index = children.size();
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->duplicate();
    child->parent = this;
    child->OnAddedToParent();
    MarkParentLayout();
    MarkOwnLayout();
    return true;
}

void GUIView::AddView(GUIView* child) { Attach(children.size(), child); }
void GUIView::InsertView(size_t index, GUIView* child) { Attach(index, child); }
void GUIView::AddViewFirst(GUIView* child) { Attach(0, child); }

void GUIView::RemoveView(GUIView* child) {
    auto it = std::find(children.begin(), children.end(), child);
    // The match is by pointer identity; a view that is not a child leaves the tree untouched.
    if (it == children.end()) return;
    RemoveView(static_cast<size_t>(it - children.begin()));
}

void GUIView::RemoveView(size_t index) {
    // An out-of-range index is ignored.
    if (index >= children.size()) return;
    GUIView* child = children[index];
    // A focus inside it goes first; the handlers that hear of it may change this list.
    GUI::ViewLeavingTree(child);
    // The child is searched for again because handlers of ViewLeavingTree may have moved or
    // removed it. If it is gone, its reference was already dealt with.
    auto at = std::find(children.begin(), children.end(), child);
    if (at == children.end()) return;
    index = static_cast<size_t>(at - children.begin());
    child->parent = nullptr;
    child->OnRemovedFromParent();
    // Leave the list before the release: the child's destructor may reach this view's tree.
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    child->release();
    MarkParentLayout();
    MarkOwnLayout();
}

void GUIView::RemoveAllViews() {
    // The GUI hears of every child before any is detached.
    for (size_t i = 0; i < children.size(); ++i) GUI::ViewLeavingTree(children[i]);
    std::vector<GUIView*> old;
    // Swapping the list out means callbacks and destructors that run during the releases see an
    // empty child list. Unlike RemoveView, there is no re-check after the notifications.
    old.swap(children);
    for (GUIView* child : old) {
        child->parent = nullptr;
        child->OnRemovedFromParent();
        child->release();
    }
    MarkParentLayout();
    MarkOwnLayout();
}

GUIView* GUIView::FindView(const std::string& n) const {
    // Only direct children are searched, and the first name match wins.
    for (GUIView* child : children)
        if (child->name == n) return child;
    return nullptr;
}

void GUIView::FindViewsWithProperty(std::vector<GUIView*>& out, const std::string& key) const {
    // Pre-order and depth-first over every descendant, visible or not. Matches are appended to
    // out, which is never cleared here.
    for (GUIView* child : children) {
        if (child->properties.count(key)) out.push_back(child);
        child->FindViewsWithProperty(out, key);
    }
}

GUI* GUIView::GetGUI() {
    GUIView* top = this;
    while (top->parent) top = top->parent;
    // Null when the topmost ancestor is not a GUI, as for a detached subtree.
    return dynamic_cast<GUI*>(top);
}

// ---- layout pass

void GUIView::LayoutIfNeededRecursive() {
    // A hidden view skips its whole subtree. Children are laid out before their parent, so the
    // parent's Update sees their finished sizes.
    if (!HasFlag(Visible)) return;
    for (size_t i = 0; i < children.size(); ++i) {
        GUIView* child = children[i];
        if (child->HasFlag(Visible)) child->LayoutIfNeededRecursive();
    }
    if (!layout->valid) layout->Update(this);
}

// ---- drawing

void GUIView::Draw(Graphics2D& g) {
    if (!HasFlag(Visible)) return;
    // A layout still marked at draw time is brought up to date here, so drawing never uses a stale
    // layout.
    if (!layout->valid) layout->Update(this);

    Color fill;
    // The hover colour wins over the enabled state. A disabled view uses its background at half
    // alpha: 0.8 becomes 0.4.
    if (g_hovered == this && HasFlag(HoverHighlight))
        fill = hoverColor;
    else if (HasFlag(Enabled))
        fill = backgroundColor;
    else
        fill = Color(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a * 0.5f);
    const bool rounded = HasFlag(Rounded);
    const float radius = 3.0f;
    if (fill.a > 0.0f) {
        if (rounded)
            g.FillRoundedRect(frame, fill, radius);
        else
            g.FillRect(frame, fill);
    }

    // The clip is in window coordinates. The frame origin is in the parent's space, so every
    // ancestor's offset is added first. The int casts truncate the fractions.
    if (HasFlag(ClipChildren)) {
        GUIPoint origin = ConvertPointToWindow(GUIPoint(frame.x, frame.y));
        g.PushClipRectAbsolute(Rectangle<int>(static_cast<int>(origin.x), static_cast<int>(origin.y),
                                              static_cast<int>(frame.width), static_cast<int>(frame.height)));
        DrawContent(g);
        DrawChildren(g);
        g.PopClipRect();
    } else {
        DrawContent(g);
        DrawChildren(g);
    }

    // The overlays are drawn after the content and children, so they lie over them. GlossInverted
    // swaps which pair of colour arguments gets the white.
    if (HasFlag(Gloss)) {
        if (HasFlag(GlossInverted))
            g.FillRectGradient(frame, kGlossClear, kGlossClear, kGlossWhite, kGlossWhite);
        else
            g.FillRectGradient(frame, kGlossWhite, kGlossWhite, kGlossClear, kGlossClear);
    }
    if (HasFlag(Outline)) {
        if (rounded)
            g.DrawRoundedRect(frame, outlineColor, 1.0f, radius);
        else
            g.DrawRect(frame, outlineColor, 1.0f);
    }
    // The highlight is a fill over everything drawn before it, so the content shows through only
    // as far as highlightColor is translucent.
    if (HasFlag(Highlight)) {
        if (rounded)
            g.FillRoundedRect(frame, highlightColor, radius);
        else
            g.FillRect(frame, highlightColor);
    }
    if (HasFlag(HighlightOutline)) {
        if (rounded)
            g.DrawRoundedRect(frame, highlightOutlineColor, 1.0f, radius);
        else
            g.DrawRect(frame, highlightOutlineColor, 1.0f);
    }
}

void GUIView::DrawContent(Graphics2D&) {}

// The translation makes each child's frame relative to this view's origin. Later children paint
// over earlier ones.
void GUIView::DrawChildren(Graphics2D& g) {
    if (!HasFlag(Visible) || children.empty()) return;
    g.PushTranslation();
    g.Translate(Graphics2DPoint{frame.x, frame.y});
    for (size_t i = 0; i < children.size(); ++i) children[i]->Draw(g);
    g.PopTranslation();
}

// ---- hit testing

GUIView* GUIView::HitTest(const GUIPoint& p, unsigned n) {
    // A hidden or disabled view hides its whole subtree from hits. The inside test includes all
    // four edges.
    if (!HasFlag(Visible) || !HasFlag(Enabled)) return nullptr;
    const bool inside = frame.x <= p.x && p.x <= frame.x + frame.width && frame.y <= p.y &&
                        p.y <= frame.y + frame.height;
    // What the clipping hides cannot be hit.
    if (!inside && HasFlag(ClipChildren)) return nullptr;
    const GUIPoint local(p.x - frame.x, p.y - frame.y);
    // Children are tried in reverse drawing order, so the one drawn on top wins. A child outside
    // this frame can still be hit unless ClipChildren is set.
    for (size_t i = children.size(); i-- > 0;) {
        if (GUIView* hit = children[i]->HitTest(local, n)) return hit;
    }
    if (!inside) return nullptr;
    // The range check runs only once the children found nothing and the point is inside. Example:
    // n = PointerTarget (9) returns the deepest containing view with bit 9 set; a view without the
    // bit yields null and lets its ancestors answer.
    if (n > kAnyView) throw std::out_of_range("GUIView::HitTest: flag position out of range");
    if (n == kAnyView || HasFlag(static_cast<int>(n))) return this;
    return nullptr;
}

// ---- pointer dispatch

void GUIView::HandlePointers(const std::vector<Pointer>& pointers) {
    // Pointers are dispatched in list order. MOVED goes to OnPointerDrag, and unknown phases are
    // ignored.
    for (const Pointer& p : pointers) {
        switch (p.phase) {
        case PointerPhase::HOVER: OnPointerHover(p.id, p.x, p.y, p.button); break;
        case PointerPhase::DOWN: OnPointerDown(p.id, p.x, p.y, p.button); break;
        case PointerPhase::MOVED: OnPointerDrag(p.id, p.x, p.y, p.button); break;
        case PointerPhase::UP: OnPointerUp(p.id, p.x, p.y, p.button); break;
        case PointerPhase::CANCELLED: OnPointerCancel(p.id, p.x, p.y, p.button); break;
        default: break;
        }
    }
}

// These do nothing by default; OnKeyDown's false means the key was not consumed.
void GUIView::OnPointerDown(int, float, float, int) {}
void GUIView::OnPointerHover(int, float, float, int) {}
void GUIView::OnPointerDrag(int, float, float, int) {}
void GUIView::OnPointerUp(int, float, float, int) {}
void GUIView::OnPointerCancel(int, float, float, int) {}
void GUIView::OnScroll(float, float, float, float) {}
bool GUIView::OnKeyDown(const Display::KeyEventData&) { return false; }
void GUIView::InsertText(const std::string&) {}
void GUIView::SetMarkedText(const std::string&, int, int) {}

// ---- conversions

GUIPoint GUIView::ConvertPointFromParent(const GUIPoint& p) const { return GUIPoint(p.x - frame.x, p.y - frame.y); }
GUIPoint GUIView::ConvertPointToParent(const GUIPoint& p) const { return GUIPoint(p.x + frame.x, p.y + frame.y); }

// Only the ancestors' origins are subtracted, so the result is in this view's frame space.
// Example: a parent at (10,5) under a root at (0,0) turns the window point (30,30) into (20,25).
GUIPoint GUIView::ConvertPointFromWindow(const GUIPoint& p) const {
    GUIPoint r = p;
    for (const GUIView* a = parent; a; a = a->parent) {
        r.x -= a->frame.x;
        r.y -= a->frame.y;
    }
    return r;
}

GUIPoint GUIView::ConvertPointToWindow(const GUIPoint& p) const {
    GUIPoint r = p;
    for (const GUIView* a = parent; a; a = a->parent) {
        r.x += a->frame.x;
        r.y += a->frame.y;
    }
    return r;
}

// ---- render to texture

namespace {

// A single target is created on first use and reused by every RenderToTexture call; it is never
// deleted.
RenderTarget* SharedRenderTarget() {
    static RenderTarget* target = new RenderTarget();
    return target;
}

} // namespace

// A null texture, or no context or graphics even after falling back to the current display, draws
// nothing. Pending drawing is flushed first so it reaches the previous target, not the texture.
void GUIView::RenderToTexture(Texture2D* texture, bool fit, RenderContext* context, Graphics2D* g) {
    if (!texture) return;
    if (!context) context = GUI::RenderContextOfCurrentDisplay();
    if (!g) g = GUI::GraphicsOfCurrentDisplay();
    if (!context || !g) return;
    RenderTarget* target = SharedRenderTarget();
    g->Flush();
    target->SetColorAttachment(0, texture, true);

    const Rectangle<int> savedContextViewport = context->viewport;
    const Rectangle<int> savedViewport = g->GetViewport();
    const float savedScale = g->GetScale();
    context->PushRenderTarget(target);
    const int tw = texture->GetWidth();
    const int th = texture->GetHeight();
    context->viewport = Rectangle<int>(0, 0, tw, th);
    g->SetViewport(Rectangle<int>(0, 0, tw, th));
    g->SetScale(1.0f);
    g->Reset();

    // With the parent cleared, ConvertPointToWindow (used for clipping) treats this view as the
    // root. The frame becomes the texture's size, e.g. (0,0,256,128) for a 256 by 128 texture. The
    // event and the layout mark are repeated on restore so the layout is rebuilt for the real
    // frame. The parent's layout is not touched.
    if (fit) {
        GUIView* savedParent = parent;
        parent = nullptr;
        const Rectangle<float> savedFrame = frame;
        const Rectangle<float> full(0, 0, static_cast<float>(tw), static_cast<float>(th));
        const bool changed = frame != full;
        if (changed) {
            frame = full;
            AnnounceFrameChanged();
            MarkOwnLayout();
        }
        Draw(*g);
        if (changed) {
            frame = savedFrame;
            AnnounceFrameChanged();
            MarkOwnLayout();
        }
        parent = savedParent;
    } else {
        Draw(*g);
    }

    // The drawing is flushed into the texture before the viewports, scale and render target are
    // restored.
    g->Flush();
    g->SetViewport(savedViewport);
    g->SetScale(savedScale);
    context->viewport = savedContextViewport;
    context->PopRenderTarget();
    // The shared target keeps no pointer to a texture that may go away after this call.
    target->SetColorAttachment(0, nullptr, false);
}

// ---- factory

V_GUI_VIEW_FACTORY(view, GUIView)

} // namespace v

namespace v {
// Has no body; a reference to it keeps this unit, and the factory it registers, in a static link.
void LinkGUIViewUnit() {}
} // namespace v
