/*
 * Scrolls one content view inside a clipping container. The panel stacks the container, two
 * scrollbars and a corner square, and the content's offset is each bar's position (0..1) times the
 * overflow. UpdateScrollbars is the single recompute of visibility, thumb sizes, offsets, margins
 * and clipping; frame changes of the panel, container or content, and every scrollbar change, run
 * it. The scroll methods only move bar positions before calling it, and RevealView walks up the
 * tree to scroll each enclosing panel.
 */
#include "v/v_GUIScrollPanel.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUIScrollbar.h"

#include <algorithm>
#include <cmath>

namespace v {

namespace {

using Handler = EventHandler<GUIScrollPanel, VoidEventArg>;

} // namespace

GUIScrollPanel::GUIScrollPanel() {
    SetFlag(ScrollTarget, false);
    SetFlag(Focusable, false);
    SetFlag(TextInput, false);
    SetLayout(new GUILayoutStack());

    container = new GUIView();
    container->name = "container";
    container->SetSizing(GUILayoutSizing{2, 2, 1, 1});
    auto* containerLayout = new GUILayoutStack();
    containerLayout->SetAlignment(GUILayoutAlignment{0, 0});
    container->SetLayout(containerLayout);

    verticalBar = new GUIScrollbar();
    verticalBar->name = "scrollbarV";
    verticalBar->SetWidth(13);
    verticalBar->SetSizing(GUILayoutSizing{1, 2, 1, 1});
    verticalBar->SetAlignment(GUILayoutAlignment{3, 1});
    // The margin keeps the bar clear of the corner square; UpdateScrollbars drops it when only one
    // bar shows.
    verticalBar->SetMargins(0, 13, 0, 0);
    verticalBar->insetTop = 0;
    verticalBar->insetBottom = 0;
    verticalBar->insetLeft = 1;
    verticalBar->insetRight = 1;

    horizontalBar = new GUIScrollbar();
    horizontalBar->name = "scrollbarH";
    horizontalBar->SetHeight(13);
    horizontalBar->SetSizing(GUILayoutSizing{2, 1, 1, 1});
    horizontalBar->SetAlignment(GUILayoutAlignment{1, 3});
    horizontalBar->SetMargins(0, 0, 0, 13);
    horizontalBar->insetTop = 1;
    horizontalBar->insetBottom = 1;
    horizontalBar->insetLeft = 0;
    horizontalBar->insetRight = 0;

    corner = new GUIView();
    corner->name = "corner";
    corner->SetSize(13, 13);
    corner->SetAlignment(GUILayoutAlignment{3, 3});
    corner->backgroundColor = verticalBar->backgroundColor;

    for (GUIView* child : {container, static_cast<GUIView*>(verticalBar), static_cast<GUIView*>(horizontalBar), corner}) {
        AddView(child);
        // The panel's view tree holds the four children after AddView.
        child->release();
    }
    frameChangedEvent.AddHandler(Handler(this, &GUIScrollPanel::OnContentFrameChanged));
    container->frameChangedEvent.AddHandler(Handler(this, &GUIScrollPanel::OnContentFrameChanged));
    verticalBar->changeEvent.AddHandler(Handler(this, &GUIScrollPanel::OnScrollbarChanged));
    horizontalBar->changeEvent.AddHandler(Handler(this, &GUIScrollPanel::OnScrollbarChanged));
}

GUIScrollPanel::~GUIScrollPanel() {
    if (content) content->frameChangedEvent.RemoveHandler(Handler(this, &GUIScrollPanel::OnContentFrameChanged));
}

void GUIScrollPanel::SetContentView(GUIView* view) {
    if (content) {
        content->frameChangedEvent.RemoveHandler(Handler(this, &GUIScrollPanel::OnContentFrameChanged));
        GUIView* old = content;
        // content is cleared before the old view leaves the container, so any UpdateScrollbars run
        // meanwhile no longer reads it.
        content = nullptr;
        container->RemoveView(old);
    }
    content = view;
    if (!view) {
        UpdateScrollbars();
        return;
    }
    // Removing first keeps a single registration even when the view already carries this handler.
    view->frameChangedEvent.RemoveHandler(Handler(this, &GUIScrollPanel::OnContentFrameChanged));
    view->frameChangedEvent.AddHandler(Handler(this, &GUIScrollPanel::OnContentFrameChanged));
    const Rectangle<float>& hf = container->GetFrame();
    const Rectangle<float>& cf = view->GetFrame();
    // Example: a 100-high container over 400-high content gives a vertical thumb of 0.25.
    verticalBar->SetThumbSize(hf.height / cf.height);
    horizontalBar->SetThumbSize(hf.width / cf.width);
    container->AddView(view);
    UpdateScrollbars();
}

void GUIScrollPanel::SetScrollbarModes(int vertical, int horizontal) {
    verticalMode = vertical;
    horizontalMode = horizontal;
    UpdateScrollbars();
}

void GUIScrollPanel::SetScrollbarSize(float size) {
    // The corner's width stands for the current bar thickness, which UpdateScrollbars also uses to
    // make room.
    if (size == corner->GetFrame().width) return;
    corner->SetSize(size, size);
    horizontalBar->SetHeight(size);
    horizontalBar->SetMargins(0, 0, 0, size);
    verticalBar->SetWidth(size);
    verticalBar->SetMargins(0, size, 0, 0);
}

bool GUIScrollPanel::CanScrollVertically() const {
    const float ch = content ? content->GetFrame().height : 0.0f;
    return ch > container->GetFrame().height;
}

bool GUIScrollPanel::CanScrollHorizontally() const {
    const float cw = content ? content->GetFrame().width : 0.0f;
    return cw > container->GetFrame().width;
}

void GUIScrollPanel::UpdateScrollbars() {
    const float cw = content ? content->GetFrame().width : 0.0f;
    const float ch = content ? content->GetFrame().height : 0.0f;
    const float hw = container->GetFrame().width;
    const float hh = container->GetFrame().height;
    // Mode 0 shows a bar only when the content overflows that way, 1 always shows it, and any
    // other value hides it.
    const bool showV = verticalMode == 0 ? ch > hh : verticalMode == 1;
    const bool showH = horizontalMode == 0 ? cw > hw : horizontalMode == 1;
    verticalBar->SetVisible(showV);
    horizontalBar->SetVisible(showH);
    corner->SetVisible(showV && showH);
    const float cs = corner->GetFrame().width;
    if (showV && showH) {
        verticalBar->SetMargins(0, cs, 0, 0);
        horizontalBar->SetMargins(0, 0, 0, cs);
    } else {
        verticalBar->SetMargins(0, 0, 0, 0);
        horizontalBar->SetMargins(0, 0, 0, 0);
    }
    if (ch > hh) {
        verticalBar->SetThumbSize(hh / ch);
        // Example: container 100, content 400 and bar position 0.5 put the content at round(-300 *
        // 0.5) = -150, so position 0 shows the top and 1 the bottom.
        if (content) content->SetY(std::round((hh - ch) * verticalBar->position));
    } else {
        // Without overflow the position resets, so content that grows again starts at its top.
        verticalBar->SetPosition(0);
        verticalBar->SetThumbSize(0);
        if (content) content->SetY(0);
    }
    if (cw > hw) {
        horizontalBar->SetThumbSize(hw / cw);
        if (content) content->SetX(std::round((hw - cw) * horizontalBar->position));
    } else {
        horizontalBar->SetPosition(0);
        horizontalBar->SetThumbSize(0);
        if (content) content->SetX(0);
    }
    // The container gives up the bar thickness on each side where a bar shows.
    container->SetMargins(0, showH ? cs : 0, 0, showV ? cs : 0);
    const bool overflow = cw > hw || ch > hh;
    container->SetFlag(ClipChildren, overflow);
    // Clipping and wheel scrolling are on only while something overflows.
    SetFlag(ScrollTarget, overflow);
    InvalidateLayout();
}

void GUIScrollPanel::ScrollToPoint(const GUIPoint& point) {
    if (!content) return;
    float cw = content->GetFrame().width;
    const float ch = content->GetFrame().height;
    // Points outside the content's own rectangle are ignored.
    if (point.x < 0 || point.x > cw || point.y < 0 || point.y > ch) return;
    const float hh = container->GetFrame().height;
    if (ch > hh) {
        const float offset = std::fabs(content->GetFrame().y);
        // Example: a 100 window over content 400 at offset 0 and point y 150 adds (100 - 150) /
        // (100 - 400) = 1/6 to the position, moving the content to -50 and putting the point on
        // the bottom edge.
        if (point.y > offset + hh)
            verticalBar->SetPosition(verticalBar->position + (offset + hh - point.y) / (hh - ch));
        else if (point.y < offset)
            verticalBar->SetPosition(verticalBar->position + (offset - point.y) / (hh - ch));
        UpdateScrollbars();
    }
    cw = content->GetFrame().width;
    const float hw = container->GetFrame().width;
    if (cw > hw) {
        const float offset = std::fabs(content->GetFrame().x);
        if (point.x > offset + hw)
            horizontalBar->SetPosition(horizontalBar->position + (offset + hw - point.x) / (hw - cw));
        else if (point.x < offset)
            horizontalBar->SetPosition(horizontalBar->position + (offset - point.x) / (hw - cw));
        UpdateScrollbars();
    }
}

namespace {

// The new offset of a window of the size visible over content of the size total that shows the
// span [start, start + length) whole, or its start when it is longer than the window.
float OffsetShowing(float offset, float visible, float total, float start, float length) {
    // Example: offset 0, visible 100, total 400 and span 150..180 give 180 - 100 = 80. The clamp
    // to 0..total - visible needs total above visible, as both callers ensure.
    if (length >= visible || start < offset)
        offset = start;
    else if (start + length > offset + visible)
        offset = start + length - visible;
    return std::min(std::max(offset, 0.0f), total - visible);
}

} // namespace

void GUIScrollPanel::ScrollToRect(const Rectangle<float>& r) {
    if (!content) return;
    const float ch = content->GetFrame().height;
    const float hh = container->GetFrame().height;
    if (ch > hh) {
        const float offset = OffsetShowing(-content->GetFrame().y, hh, ch, r.y, r.height);
        // Turns the pixel offset back into a bar position: 80 over an overflow of 300 gives about
        // 0.267, and UpdateScrollbars rounds the content back to y -80.
        verticalBar->SetPosition(offset / (ch - hh));
        UpdateScrollbars();
    }
    const float cw = content->GetFrame().width;
    const float hw = container->GetFrame().width;
    if (cw > hw) {
        const float offset = OffsetShowing(-content->GetFrame().x, hw, cw, r.x, r.width);
        horizontalBar->SetPosition(offset / (cw - hw));
        UpdateScrollbars();
    }
}

void GUIScrollPanel::RevealView(GUIView* view) {
    if (!view) return;
    // r is in the coordinates of the children of at.
    Rectangle<float> r = view->GetFrame();
    // The walk stops below the root view, and each step leaves r in holder's child coordinates for
    // the next at.
    for (GUIView* at = view->GetParent(); at && at->GetParent(); at = at->GetParent()) {
        // A row of items that slides sideways under its clip slides the rectangle into sight.
        auto* rows = dynamic_cast<GUILayoutRows*>(at->GetLayout());
        if (rows && rows->Overflows()) {
            // start is r's place along the row, kept so that r.x can be rebuilt from the new
            // origin after Update.
            const float start = r.x - rows->RowOrigin();
            const float before = rows->offset;
            rows->offset = rows->OffsetShowing(start, r.width);
            if (rows->offset != before) {
                rows->Update(at);
                r.x = rows->RowOrigin() + start;
            }
        }
        GUIView* holder = at->GetParent();
        // at is a panel's content exactly when its parent is that panel's container.
        auto* panel = holder->GetParent() ? dynamic_cast<GUIScrollPanel*>(holder->GetParent()) : nullptr;
        if (panel && panel->container == holder && panel->content == at) {
            panel->ScrollToRect(r);
            // What the panel's window shows of it, in the container's coordinates.
            const Rectangle<float>& cf = at->GetFrame();
            const Rectangle<float>& hf = holder->GetFrame();
            const float x0 = std::max(r.x + cf.x, 0.0f);
            const float y0 = std::max(r.y + cf.y, 0.0f);
            const float x1 = std::min(r.x + cf.x + r.width, hf.width);
            const float y1 = std::min(r.y + cf.y + r.height, hf.height);
            // A fully clipped rectangle ends with zero size at the window's edge, which the panels
            // further up then bring into sight.
            r = Rectangle<float>(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
        } else {
            r.x += at->GetFrame().x;
            r.y += at->GetFrame().y;
        }
    }
}

GUIView* GUIScrollPanel::HitTest(const GUIPoint& p, unsigned flagPosition) {
    // Points outside the panel's frame reach no child, so content scrolled past the panel's edges
    // cannot be hit.
    if (p.x < frame.x || p.x > frame.x + frame.width || p.y < frame.y || p.y > frame.y + frame.height)
        return nullptr;
    return GUIView::HitTest(p, flagPosition);
}

void GUIScrollPanel::OnScroll(float, float, float, float deltaY) {
    if (!content) return;
    GUIScrollbar* bar = nullptr;
    // Only deltaY is used: it scrolls vertically when the height overflows, else horizontally when
    // only the width does.
    if (content->GetFrame().height > container->GetFrame().height)
        bar = verticalBar;
    else if (content->GetFrame().width > container->GetFrame().width)
        bar = horizontalBar;
    if (!bar) return;
    // One wheel unit moves by the thumb size, one window's share of the content.
    float step = deltaY * bar->thumbSize;
    if (wheelLine > 0.0f) {
        const float range = bar == verticalBar ? content->GetFrame().height - container->GetFrame().height
                                               : content->GetFrame().width - container->GetFrame().width;
        // wheelLine sets a least step of 10 * wheelLine * scale pixels per unit, turned into a
        // position change over the overflow range. Example: container 30 over content 60 gives
        // thumb 0.5 and range 30; with wheelLine 2 and scale 1, least = 20 / 30 ≈ 0.67 replaces
        // the step of 0.5.
        const float least = std::fabs(deltaY) * 10.0f * wheelLine * scale / range;
        if (std::fabs(step) < least) step = std::copysign(least, deltaY);
    }
    // A positive deltaY lowers the position, moving toward the content's start.
    bar->SetPosition(bar->position - step);
    UpdateScrollbars();
}

bool GUIScrollPanel::OnContentFrameChanged(void*, VoidEventArg*) {
    UpdateScrollbars();
    return false;
}

bool GUIScrollPanel::OnScrollbarChanged(void*, VoidEventArg*) {
    UpdateScrollbars();
    return false;
}

V_GUI_VIEW_FACTORY(scrollPanel, GUIScrollPanel)

void LinkGUIScrollPanelUnit() {}

} // namespace v
