#pragma once

#include "v/v_GUILayoutTypes.h"
#include "v/v_RefCounted.h"

namespace v {

class GUIView;

// Places a view's visible children. The base places nothing: children keep the frames their
// owner gives them.
class GUILayout : public RefCounted {
public:
    GUILayout() = default;

    void SetPadding(float top, float bottom, float left, float right);
    void SetSpacing(float x, float y);
    void SetSizing(const GUILayoutSizing& sizing);
    void SetAlignment(const GUILayoutAlignment& alignment);
    // Rescales padding and spacing by the ratio to the stored scale, rounding half away from zero.
    virtual void SetScale(float scale);

    // Arranges the view's visible children.
    virtual void Layout(GUIView* view);
    // Layout, then valid, then the view's OnLayout.
    void Update(GUIView* view);

    bool valid = false;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;
    float paddingLeft = 0.0f;
    float paddingRight = 0.0f;
    float spacingX = 0.0f;
    float spacingY = 0.0f;
    GUILayoutSizing sizing;
    GUILayoutAlignment alignment{1, 1};
    float scale = 1.0f;

protected:
    ~GUILayout() override = default;
};

// Children in a row along x.
class GUILayoutHorizontal : public GUILayout {
public:
    void Layout(GUIView* view) override;
};

// Children in a column along y.
class GUILayoutVertical : public GUILayout {
public:
    void Layout(GUIView* view) override;
};

// Children in rows along x that wrap at the inner width. With a row limit, children that would
// need more rows stay in one row instead, shifted left by the offset (clamped to what overflows).
// While that row slides, each end where children lie hidden keeps edgeRoom of the inner width
// free, for a control that says so.
class GUILayoutRows : public GUILayout {
public:
    void Layout(GUIView* view) override;
    // Whether the last layout put the children in one row wider than the inner width.
    bool Overflows() const { return overflow > 0.0f; }
    // The largest offset: the row's end then meets the inner width's end.
    float GetOverflow() const { return overflow; }
    // Whether children lie hidden before the window or after it.
    bool HidesBefore() const { return hidesBefore; }
    bool HidesAfter() const { return hidesAfter; }
    // The part of the view where the sliding row shows, in the view's own coordinates.
    float WindowStart() const { return windowStart; }
    float WindowEnd() const { return windowEnd; }
    // Where the row's start lies, in the view's own coordinates.
    float RowOrigin() const { return origin; }
    // The offset nearest to the current one that shows the span of the row (from its start)
    // whole, or its start when it is longer than the window.
    float OffsetShowing(float start, float length) const;

    // 0: as many rows as the children need.
    int maxRows = 0;
    float offset = 0.0f;
    float edgeRoom = 0.0f;

protected:
    // Whether the child is one of the row's; by default every visible child is.
    virtual bool Places(const GUIView* child) const;

private:
    float overflow = 0.0f;
    float inner = 0.0f;
    float windowStart = 0.0f;
    float windowEnd = 0.0f;
    float origin = 0.0f;
    bool hidesBefore = false;
    bool hidesAfter = false;
};

// Children on top of each other, each aligned on both axes.
class GUILayoutStack : public GUILayout {
public:
    void Layout(GUIView* view) override;
};

} // namespace v
