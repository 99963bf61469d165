#pragma once

#include "v/v_Color.h"
#include "v/v_Display.h"
#include "v/v_Event.h"
#include "v/v_GUILayout.h"
#include "v/v_GUILayoutTypes.h"
#include "v/v_Rectangle.h"
#include "v/v_RefCounted.h"

#include <Poco/Dynamic/Var.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class GUI;
class Graphics2D;
class RenderContext;
class Texture2D;

// A point of the view tree's coordinate spaces.
struct GUIPoint {
    float x = 0.0f;
    float y = 0.0f;

    constexpr GUIPoint() = default;
    constexpr GUIPoint(float x_, float y_) : x(x_), y(y_) {}
    bool operator==(const GUIPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const GUIPoint& o) const { return !(*this == o); }
};

// Space a parent's layout keeps around a view.
struct GUIMargins {
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;

    bool operator==(const GUIMargins& o) const {
        return top == o.top && bottom == o.bottom && left == o.left && right == o.right;
    }
    bool operator!=(const GUIMargins& o) const { return !(*this == o); }
};

// A rectangle of the window with an ordered list of child views, drawn and hit-tested by the
// GUI root. Reference counted: a parent holds one reference to each child. Main thread only.
class GUIView : public RefCounted {
public:
    // Bit positions of the flag set.
    enum Flag {
        Visible = 0,
        Enabled = 1,
        Outline = 2,
        Rounded = 3,
        Gloss = 4,
        GlossInverted = 5,
        Highlight = 6,
        HighlightOutline = 7,
        ClipChildren = 8,
        PointerTarget = 9,
        ScrollTarget = 10,
        Focusable = 11,
        TextInput = 12,
        HoverTarget = 13,
        HoverHighlight = 14,
        FocusScope = 15,
        Reserved16 = 16,
        Reserved17 = 17,
    };
    static constexpr uint32_t kDefaultFlags = 0x24803;
    static constexpr unsigned kFlagCount = 18;
    // Hit-test position that accepts any view.
    static constexpr unsigned kAnyView = 18;

    GUIView();
    GUIView(const Rectangle<float>& frame, const Color& background);

    GUIView(const GUIView&) = delete;
    GUIView& operator=(const GUIView&) = delete;

    // Flags. SetFlag throws std::out_of_range above position 17.
    virtual void SetFlag(int position, bool value);
    bool HasFlag(int position) const { return (flags >> position) & 1u; }
    uint32_t GetFlags() const { return flags; }
    void SetVisible(bool visible);
    void SetEnabled(bool enabled);
    void ResetFlags();
    bool IsVisibleInHierarchy() const;

    // Hit testing: p in the parent's coordinates; position 0-17 names the flag the found view
    // must have, 18 accepts any view.
    virtual GUIView* HitTest(const GUIPoint& p, unsigned flagPosition);
    virtual bool IsMenu() const { return false; }

    // Pointer input; positions in window coordinates.
    virtual void HandlePointers(const std::vector<Pointer>& pointers);
    virtual void OnPointerDown(int id, float x, float y, int button);
    virtual void OnPointerHover(int id, float x, float y, int button);
    virtual void OnPointerDrag(int id, float x, float y, int button);
    virtual void OnPointerUp(int id, float x, float y, int button);
    virtual void OnPointerCancel(int id, float x, float y, int button);
    virtual void OnScroll(float x, float y, float deltaX, float deltaY);
    virtual void OnPointerEnter() {}
    virtual void OnPointerLeave() {}
    virtual void OnRemovedFromParent() {}
    virtual void OnAddedToParent() {}
    virtual void OnLayout() {}

    // Keys and text; OnKeyDown answers whether it consumed the key.
    virtual bool OnKeyDown(const Display::KeyEventData& key);
    virtual void InsertText(const std::string& text);
    // InsertText with a text the caller gives up: a view may keep its storage instead of a copy.
    virtual void InsertTakenText(std::string&& text) { InsertText(text); }
    virtual void SetMarkedText(const std::string& text, int start, int length);
    virtual void OnFocusGained() {}
    virtual void OnFocusLost() {}

    // Drawing.
    virtual void Draw(Graphics2D& g);
    virtual void DrawContent(Graphics2D& g);
    virtual void DrawChildren(Graphics2D& g);
    virtual void SetScale(float scale);

    // Frame.
    const Rectangle<float>& GetFrame() const { return frame; }
    void SetPosition(const GUIPoint& p);
    void SetX(float x);
    void SetY(float y);
    void SetFrame(const Rectangle<float>& r);
    void SetSize(float width, float height);
    void SetWidth(float width);
    void SetHeight(float height);
    float GetScale() const { return scale; }

    // Layout parameters. The layout is adopted with the caller's reference; never null.
    void SetLayout(GUILayout* layout);
    GUILayout* GetLayout() const { return layout; }
    void SetMargins(float top, float bottom, float left, float right);
    void SetSizing(const GUILayoutSizing& sizing);
    void SetAlignment(const GUILayoutAlignment& alignment);
    const GUIMargins& GetMargins() const { return margins; }
    const GUILayoutSizing& GetSizing() const { return sizing; }
    const GUILayoutAlignment& GetAlignment() const { return alignment; }

    // Tree.
    void AddView(GUIView* child);
    void InsertView(size_t index, GUIView* child);
    void AddViewFirst(GUIView* child);
    void RemoveView(GUIView* child);
    void RemoveView(size_t index);
    void RemoveAllViews();
    GUIView* FindView(const std::string& name) const;
    void FindViewsWithProperty(std::vector<GUIView*>& out, const std::string& key) const;
    GUI* GetGUI();
    GUIView* GetParent() const { return parent; }
    const std::vector<GUIView*>& GetChildren() const { return children; }

    // Runs every pending layout of the visible subtree, deepest first.
    void LayoutIfNeededRecursive();

    // Coordinate conversions; "frame space" is the parent's space.
    GUIPoint ConvertPointFromParent(const GUIPoint& p) const;
    GUIPoint ConvertPointToParent(const GUIPoint& p) const;
    GUIPoint ConvertPointFromWindow(const GUIPoint& p) const;
    GUIPoint ConvertPointToWindow(const GUIPoint& p) const;

    // Draws the view into the texture; with fit, at the texture's size without its parent.
    void RenderToTexture(Texture2D* texture, bool fit, RenderContext* context, Graphics2D* g);

    // Marks the own layout and the parent's layout for the next pass.
    void InvalidateLayout();

    // The process-wide hovered view, or null.
    static GUIView* GetHoveredView();
    static void SetHoveredView(GUIView* view);

    std::unordered_map<std::string, Poco::Dynamic::Var> properties;
    Event<VoidEventArg> frameChangedEvent;
    std::string name;
    Color backgroundColor;
    Color foregroundColor;
    Color hoverColor;
    Color outlineColor;
    Color highlightColor;
    Color highlightOutlineColor;

protected:
    ~GUIView() override;

    void MarkOwnLayout();
    void MarkParentLayout();
    void AnnounceFrameChanged();
    bool Attach(size_t index, GUIView* child);

    Rectangle<float> frame;
    GUIView* parent = nullptr;
    std::vector<GUIView*> children;
    GUILayout* layout = nullptr;
    GUIMargins margins;
    GUILayoutSizing sizing{0, 0, 1.0f, 1.0f};
    GUILayoutAlignment alignment{0, 0};
    float scale = 1.0f;
    uint32_t flags = kDefaultFlags;
};

} // namespace v
