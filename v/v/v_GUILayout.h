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
class GUILayoutRows : public GUILayout {
public:
    void Layout(GUIView* view) override;
    // Whether the last layout put the children in one row wider than the inner width.
    bool Overflows() const { return overflow > 0.0f; }
    // How far that row reaches past the inner width.
    float GetOverflow() const { return overflow; }

    // 0: as many rows as the children need.
    int maxRows = 0;
    float offset = 0.0f;

private:
    float overflow = 0.0f;
};

// Children on top of each other, each aligned on both axes.
class GUILayoutStack : public GUILayout {
public:
    void Layout(GUIView* view) override;
};

} // namespace v
