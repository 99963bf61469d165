/*
 * Exercises the GUI view layer with GoogleTest. It covers the theme singleton's colour table,
 * layout objects and their scaling, and which view changes invalidate the view's own layout or its
 * parent's and raise frameChangedEvent. It also covers tree edits, flags, the horizontal,
 * vertical, wrapping and stack layouts, hit testing, point conversion, the factories and drawing.
 * Views live on the heap under reference counts: Ref releases the test's one reference at scope
 * end, and AddChild leaves the parent as sole owner, so child pointers stay usable only while
 * their parent lives. Layout tests set or clear valid by hand and then call
 * LayoutIfNeededRecursive; drawing tests render into the fixture's fake Graphics2D and read the
 * recorded vertices back as quads.
 */
#include "graphics2d_fakes.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUILayout.h"
#include "v/v_GUITheme.h"
#include "v/v_GUIView.h"
#include "v/v_Graphics2D.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using v::GUIPoint;
using v::GUIView;
using R = v::Rectangle<float>;

// Owns one reference to a view for the length of a test.
struct Ref {
    explicit Ref(GUIView* v) : view(v) {}
    // Releases the one reference taken by new, so a Ref must wrap a freshly created view and must
    // never be copied, or the view would be released twice.
    ~Ref() { view->release(); }
    GUIView* operator->() const { return view; }
    GUIView* get() const { return view; }
    GUIView* view;
};

// Adds a new plain child with the frame and hands the reference to the parent.
GUIView* AddChild(GUIView* parent, const R& frame) {
    auto* child = new GUIView(frame, v::Color(0, 0, 0, 0));
    parent->AddView(child);
    // After AddView the parent holds its own reference (TreeOperations sees a count of 2 after
    // InsertView), so releasing here leaves the parent as the only owner; the returned pointer is
    // borrowed and valid only while the child stays in the tree.
    child->release();
    return child;
}

// A layout that counts its runs.
class CountingLayout : public v::GUILayout {
public:
    explicit CountingLayout(int* runs) : runs(runs) {}
    // Ignores the view and only counts, so a test can see exactly how often a layout pass ran this
    // layout.
    void Layout(GUIView*) override { ++*runs; }
    int* runs;
};

} // namespace

// ---- theme

TEST(GUITheme, DefaultsAndUnknownKeys) {
    v::GUITheme* theme = v::GUITheme::GetInstance();
    // The same object comes back on every call, so colours read or added here persist for later
    // tests in the process.
    EXPECT_EQ(theme, v::GUITheme::GetInstance());
    EXPECT_EQ(theme->GetColor("button.background.on"), v::Color(0.8f, 0.8f, 0.8f, 1));
    EXPECT_EQ(theme->GetColor("default.background"), v::Color(0, 0, 0, 0));
    EXPECT_EQ(theme->GetColor("default.highlight"), v::Color(0.22f, 0.22f, 0.66f, 0.66f));
    EXPECT_EQ(theme->GetColor("menu.background"), v::Color(0.1f, 0.1f, 0.1f, 0.97f));
    EXPECT_EQ(theme->GetColor("rotary.foreground"), v::Color(1, 1, 1, 1));
    EXPECT_EQ(theme->GetColor("panelList.header.icon"), v::Color(1, 1, 1, 0.6f));
    // Every default is there before anything else was asked.
    const char* keys[] = {"default.foreground", "default.hover", "default.outline", "default.highlight.outline",
                          "menubar.background", "icon.color", "textField.selection", "scrollbar.cursor.off",
                          "stepper.button.text.on", "tabPanel.header.text.off", "multiSlider.value"};
    // Presence is checked with count on the table rather than with GetColor, since GetColor stores
    // any key it does not know, as the lines below show.
    for (const char* k : keys) EXPECT_EQ(theme->GetColors().count(k), 1u) << k;

    const size_t before = theme->GetColors().size();
    EXPECT_GE(before, 57u);
    // An unknown key yields transparent black and is stored: the table grows by one on the first
    // lookup and not on the second, which only holds while the key is not already present.
    EXPECT_EQ(theme->GetColor("button.text.on"), v::Color(0, 0, 0, 0));
    EXPECT_EQ(theme->GetColors().size(), before + 1);
    EXPECT_EQ(theme->GetColor("button.text.on"), v::Color(0, 0, 0, 0));
    EXPECT_EQ(theme->GetColors().size(), before + 1);
}

// ---- layout object

TEST(GUILayoutObject, ScaleRoundsPaddingAndSpacing) {
    auto* l = new v::GUILayout();
    l->SetPadding(3, 3, 5, 5);
    l->SetSpacing(1, 1);
    // Marked valid by hand after the first settings, so the repeated identical calls below show
    // they leave the layout valid; only a real scale change clears it.
    l->valid = true;
    l->SetPadding(3, 3, 5, 5);
    l->SetSpacing(1, 1);
    l->SetSizing(v::GUILayoutSizing{0, 0, 1, 1});
    l->SetAlignment(v::GUILayoutAlignment{1, 1});
    l->SetScale(1.0f);
    EXPECT_TRUE(l->valid);
    // Padding arguments go top, bottom, left, right. At 1.5 each value is scaled and rounded: 3 x
    // 1.5 = 4.5 gives 5 for top and bottom, 5 x 1.5 = 7.5 gives 8 for left and right, and spacing
    // 1 x 1.5 = 1.5 gives 2.
    l->SetScale(1.5f);
    EXPECT_FALSE(l->valid);
    EXPECT_EQ(l->paddingTop, 5);
    EXPECT_EQ(l->paddingBottom, 5);
    EXPECT_EQ(l->paddingLeft, 8);
    EXPECT_EQ(l->paddingRight, 8);
    EXPECT_EQ(l->spacingX, 2);
    EXPECT_EQ(l->spacingY, 2);
    EXPECT_EQ(l->scale, 1.5f);
    l->release();
}

// ---- invalidation

TEST(GUIViewTree, InvalidationTable) {
    // One row per setter: how many frameChangedEvent calls it should cause, and whether it should
    // clear the child's own layout and the parent's. Each case starts from a fresh parent and a
    // child at (10, 20, 100, 50), so the "same" cases pass exactly these values and expect no
    // change.
    struct Case {
        const char* name;
        std::function<void(GUIView*)> op;
        int events;
        bool own;
        bool parent;
    };
    // Only size changes (frame size, width, height, scale) raise the event. Position, margins,
    // sizing and adding or removing children clear both layouts. Alignment and visibility clear
    // only the parent's, a new layout is invalid on its own, and enabling or an out-of-range
    // RemoveView touch nothing.
    const Case cases[] = {
        {"SetPosition", [](GUIView* c) { c->SetPosition(GUIPoint(1, 2)); }, 0, true, true},
        {"SetX", [](GUIView* c) { c->SetX(3); }, 0, true, true},
        {"SetY", [](GUIView* c) { c->SetY(3); }, 0, true, true},
        {"SetPosition same", [](GUIView* c) { c->SetPosition(GUIPoint(10, 20)); }, 0, false, false},
        {"SetFrame", [](GUIView* c) { c->SetFrame(R(10, 20, 5, 5)); }, 1, true, true},
        {"SetFrame same", [](GUIView* c) { c->SetFrame(R(10, 20, 100, 50)); }, 0, false, false},
        {"SetSize", [](GUIView* c) { c->SetSize(1, 1); }, 1, true, true},
        {"SetWidth", [](GUIView* c) { c->SetWidth(1); }, 1, true, true},
        {"SetWidth same", [](GUIView* c) { c->SetWidth(100); }, 0, false, false},
        {"SetHeight", [](GUIView* c) { c->SetHeight(1); }, 1, true, true},
        {"SetHeight same", [](GUIView* c) { c->SetHeight(50); }, 0, false, false},
        {"SetScale", [](GUIView* c) { c->SetScale(2); }, 1, true, true},
        {"SetMargins", [](GUIView* c) { c->SetMargins(1, 0, 0, 0); }, 0, true, true},
        {"SetMargins same", [](GUIView* c) { c->SetMargins(0, 0, 0, 0); }, 0, false, false},
        {"SetSizing", [](GUIView* c) { c->SetSizing(v::GUILayoutSizing{2, 0, 1, 1}); }, 0, true, true},
        {"SetAlignment", [](GUIView* c) { c->SetAlignment(v::GUILayoutAlignment{2, 0}); }, 0, false, true},
        {"SetVisible", [](GUIView* c) { c->SetVisible(false); }, 0, false, true},
        {"SetVisible same", [](GUIView* c) { c->SetVisible(true); }, 0, false, false},
        {"SetEnabled", [](GUIView* c) { c->SetEnabled(false); }, 0, false, false},
        {"SetLayout", [](GUIView* c) { c->SetLayout(new v::GUILayoutStack()); }, 0, true, false},
        {"AddView", [](GUIView* c) { AddChild(c, R(0, 0, 1, 1)); }, 0, true, true},
        {"RemoveAllViews", [](GUIView* c) { c->RemoveAllViews(); }, 0, true, true},
        {"RemoveView missing", [](GUIView* c) { c->RemoveView(size_t(3)); }, 0, false, false},
    };
    struct Counter {
        bool On(void*, v::VoidEventArg*) {
            ++n;
            return false;
        }
        int n = 0;
    };
    for (const Case& tc : cases) {
        Ref p(new GUIView(R(0, 0, 300, 200), v::Color()));
        GUIView* c = AddChild(p.get(), R(10, 20, 100, 50));
        Counter counter;
        c->frameChangedEvent.AddHandler(v::EventHandler<Counter, v::VoidEventArg>(&counter, &Counter::On));
        // Both layouts are forced valid after setup, because adding the child already invalidated
        // them, so only the operation under test can clear them.
        c->GetLayout()->valid = true;
        p->GetLayout()->valid = true;
        tc.op(c);
        EXPECT_EQ(counter.n, tc.events) << tc.name;
        EXPECT_EQ(!c->GetLayout()->valid, tc.own) << tc.name;
        EXPECT_EQ(!p->GetLayout()->valid, tc.parent) << tc.name;
    }
}

TEST(GUIViewTree, ScaleFrameMarginsAndChildren) {
    Ref p(new GUIView(R(10, 20, 100, 50), v::Color()));
    p->SetMargins(1, 2, 3, 4);
    GUIView* c = AddChild(p.get(), R(1, 1, 3, 3));
    int events = 0;
    struct H {
        bool On(void*, v::VoidEventArg*) {
            ++*n;
            return false;
        }
        int* n;
    } h{&events};
    p->frameChangedEvent.AddHandler(v::EventHandler<H, v::VoidEventArg>(&h, &H::On));
    // Scaling by 2 doubles the frame including its origin, (10, 20, 100, 50) to (20, 40, 200,
    // 100). It also doubles the margins, passes the scale to children and to the layout, and
    // raises one event.
    p->SetScale(2);
    EXPECT_EQ(p->GetFrame(), R(20, 40, 200, 100));
    EXPECT_EQ(p->GetMargins(), (v::GUIMargins{2, 4, 6, 8}));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(c->GetScale(), 2);
    EXPECT_EQ(c->GetFrame(), R(2, 2, 6, 6));
    EXPECT_EQ(p->GetLayout()->scale, 2);
    p->GetLayout()->valid = true;
    // Setting the scale it already has is a no-op: no event, and the layout stays valid.
    p->SetScale(2);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(p->GetLayout()->valid);

    // A view of size zero announces nothing but takes the scale.
    Ref z(new GUIView(R(0, 0, 0, 0), v::Color()));
    int zEvents = 0;
    H hz{&zEvents};
    z->frameChangedEvent.AddHandler(v::EventHandler<H, v::VoidEventArg>(&hz, &H::On));
    z->SetScale(3);
    EXPECT_EQ(zEvents, 0);
    EXPECT_EQ(z->GetScale(), 3);

    // A child added to a scaled parent takes its scale first.
    Ref q(new GUIView(R(0, 0, 10, 10), v::Color()));
    q->SetScale(2);
    auto* late = new GUIView(R(1, 2, 3, 4), v::Color());
    late->SetMargins(1, 1, 1, 1);
    q->AddView(late);
    late->release();
    // The frame and margins are multiplied on insertion: (1, 2, 3, 4) becomes (2, 4, 6, 8) and
    // each margin of 1 becomes 2.
    EXPECT_EQ(late->GetFrame(), R(2, 4, 6, 8));
    EXPECT_EQ(late->GetMargins(), (v::GUIMargins{2, 2, 2, 2}));
}

TEST(GUIViewTree, ScaleRounding) {
    // Frame and margins are not rounded; padding and spacing are.
    Ref p(new GUIView(R(1, 1, 3, 5), v::Color()));
    p->SetMargins(1, 1, 1, 1);
    p->GetLayout()->SetPadding(1, 1, 3, 3);
    p->GetLayout()->SetSpacing(5, 1);
    // Frame (1, 1, 3, 5) x 1.5 keeps its fractions. Padding top 1 x 1.5 = 1.5 rounds to 2 and left
    // 3 x 1.5 = 4.5 to 5; spacing 5 x 1.5 = 7.5 rounds to 8 and 1 x 1.5 = 1.5 to 2, so halves
    // round up.
    p->SetScale(1.5f);
    EXPECT_EQ(p->GetFrame(), R(1.5f, 1.5f, 4.5f, 7.5f));
    EXPECT_EQ(p->GetMargins().top, 1.5f);
    EXPECT_EQ(p->GetLayout()->paddingTop, 2);
    EXPECT_EQ(p->GetLayout()->paddingLeft, 5);
    EXPECT_EQ(p->GetLayout()->spacingX, 8);
    EXPECT_EQ(p->GetLayout()->spacingY, 2);
}

TEST(GUIViewTree, TreeOperations) {
    Ref p(new GUIView());
    // A default view has a 100 by 10 frame at the origin, a fixed flag set and only the caller's
    // single reference.
    EXPECT_EQ(p->GetFrame(), R(0, 0, 100, 10));
    EXPECT_EQ(p->GetFlags(), 0x24803u);
    EXPECT_EQ(p->referenceCount(), 1);
    GUIView* a = AddChild(p.get(), R());
    GUIView* b = AddChild(p.get(), R());
    a->name = "a";
    auto* c = new GUIView();
    // An index past the end (5 with two children) appends rather than failing, and the parent
    // takes its own reference, making the count 2.
    p->InsertView(5, c);
    EXPECT_EQ(p->GetChildren().back(), c);
    EXPECT_EQ(c->referenceCount(), 2);
    c->release();
    // FindView returns the first matching child in order: a has been renamed, so b, added before
    // c, is the first whose name is still empty.
    EXPECT_EQ(p->FindView(""), b);
    EXPECT_EQ(p->FindView("a"), a);
    EXPECT_EQ(p->FindView("x"), nullptr);

    // A child that has a parent is refused.
    Ref other(new GUIView());
    other->AddView(a);
    other->AddViewFirst(a);
    other->InsertView(0, a);
    EXPECT_TRUE(other->GetChildren().empty());
    EXPECT_EQ(a->GetParent(), p.get());
    EXPECT_EQ(p->GetChildren().size(), 3u);

    auto* first = new GUIView();
    p->AddViewFirst(first);
    first->release();
    EXPECT_EQ(p->GetChildren().front(), first);

    a->properties["id"] = 7;
    GUIView* grand = AddChild(b, R());
    grand->properties["id"] = 8;
    c->properties["id"] = 9;
    std::vector<GUIView*> found;
    // The search goes depth first in child order and descends into b before reaching c, so grand
    // lies between a and c; first, which has no id, is left out.
    p->FindViewsWithProperty(found, "id");
    EXPECT_EQ(found, (std::vector<GUIView*>{a, grand, c}));

    p->RemoveView(b);
    EXPECT_EQ(p->GetChildren(), (std::vector<GUIView*>{first, a, c}));
    // An index past the end is ignored.
    p->RemoveView(size_t(9));
    EXPECT_EQ(p->GetChildren().size(), 3u);
    // A tree that was never attached to a GUI reports none.
    EXPECT_EQ(p->GetGUI(), nullptr);
}

TEST(GUIViewTree, FlagsEnabledAndReset) {
    Ref p(new GUIView());
    GUIView* c = AddChild(p.get(), R());
    GUIView* g = AddChild(c, R());
    g->SetEnabled(false);
    // Disabling a parent disables every descendant, and enabling it again re-enables all of them,
    // g included, though g had been disabled on its own before.
    p->SetEnabled(false);
    EXPECT_FALSE(c->HasFlag(GUIView::Enabled));
    EXPECT_FALSE(g->HasFlag(GUIView::Enabled));
    p->SetEnabled(true);
    EXPECT_TRUE(g->HasFlag(GUIView::Enabled));

    p->SetFlag(GUIView::Highlight, true);
    p->SetFlag(GUIView::Outline, true);
    p->SetFlag(16, true);
    p->SetFlag(17, false);
    // After the reset Highlight and 17 are set while Outline and 16 are cleared; 17 was cleared
    // and 16 set just before, so the reset neither keeps nor simply clears the bits.
    p->ResetFlags();
    EXPECT_TRUE(p->HasFlag(GUIView::Highlight));
    EXPECT_FALSE(p->HasFlag(GUIView::Outline));
    EXPECT_FALSE(p->HasFlag(16));
    EXPECT_TRUE(p->HasFlag(17));
    // SetFlag rejects index 18 with std::out_of_range.
    EXPECT_THROW(p->SetFlag(18, true), std::out_of_range);

    c->SetVisible(false);
    // Hiding c makes every view below it invisible in the hierarchy, while its parent stays
    // visible.
    EXPECT_FALSE(g->IsVisibleInHierarchy());
    EXPECT_TRUE(p->IsVisibleInHierarchy());
}

// ---- layouts

namespace {

struct LayoutFixture {
    // Hands the layout to a new view with the given frame; children made by Add start at the
    // origin, so only the layout decides where they end up.
    explicit LayoutFixture(v::GUILayout* layout, const R& frame = R(0, 0, 300, 100)) : view(new GUIView(frame, v::Color())) {
        view->SetLayout(layout);
    }
    GUIView* Add(float w, float h) { return AddChild(view.get(), R(0, 0, w, h)); }
    // Lays out only what is invalid, so tests that change a layout field directly clear valid
    // first.
    void Run() { view->LayoutIfNeededRecursive(); }
    Ref view;
};

} // namespace

TEST(GUILayouts, RowStretchByWeight) {
    auto* l = new v::GUILayoutHorizontal();
    l->SetPadding(0, 0, 7, 0);
    LayoutFixture f(l, R(0, 0, 307, 100));
    l->SetSpacing(10, 0);
    GUIView* a = f.Add(50, 10);
    GUIView* b = f.Add(1, 10);
    b->SetSizing(v::GUILayoutSizing{2, 0, 1, 1});
    GUIView* c = f.Add(1, 10);
    c->SetSizing(v::GUILayoutSizing{2, 0, 2, 1});
    l->SetAlignment(v::GUILayoutAlignment{2, 1});  // ignored while something stretches
    f.Run();
    // Room left along the row is 307 - 7 - 50 - 2 x 10 = 230, split 1 to 2 between b and c by
    // their third sizing values. b gets 230 / 3 = 76.7 rounded to 77 and c the remaining 153, so
    // the widths stay whole and fill the row. With spacing 10, a sits at 7, b at 7 + 50 + 10 = 67
    // and c at 67 + 77 + 10 = 154.
    EXPECT_EQ(b->GetFrame().width, 77);
    EXPECT_EQ(c->GetFrame().width, 153);
    EXPECT_EQ(a->GetFrame().x, 7);
    EXPECT_EQ(b->GetFrame().x, 67);
    EXPECT_EQ(c->GetFrame().x, 154);
    EXPECT_EQ(a->GetFrame().y, 0);
}

TEST(GUILayouts, RowAlignmentAndFit) {
    struct Case {
        int align;
        float firstX;
    };
    // The inner width 110 - 5 - 5 = 100 holds 60 of children, leaving 40. Alignment 1 puts the
    // first child at 5, 2 at 5 + 20 = 25 and 3 at 5 + 40 = 45.
    for (const Case tc : {Case{1, 5}, Case{2, 25}, Case{3, 45}}) {
        auto* l = new v::GUILayoutHorizontal();
        LayoutFixture f(l, R(0, 0, 110, 50));
        l->SetPadding(0, 0, 5, 5);
        l->SetAlignment(v::GUILayoutAlignment{tc.align, 1});
        GUIView* a = f.Add(30, 10);
        f.Add(30, 10);
        f.Run();
        EXPECT_EQ(a->GetFrame().x, tc.firstX) << tc.align;
    }
    // Fit on both axes, children centred across.
    auto* l = new v::GUILayoutHorizontal();
    LayoutFixture f(l, R(0, 0, 10, 10));
    l->SetPadding(5, 5, 2, 3);
    l->SetSpacing(4, 0);
    f.view->SetSizing(v::GUILayoutSizing{3, 3, 1, 1});
    GUIView* a = f.Add(10, 20);
    GUIView* b = f.Add(15, 30);
    GUIView* hidden = f.Add(100, 100);
    hidden->SetVisible(false);
    a->SetAlignment(v::GUILayoutAlignment{0, 2});
    b->SetMargins(0, 0, 1, 1);
    // Height is 5 + 30 + 5 = 40 from the taller b, and width adds left padding, a, spacing, b with
    // its side margins of 1, and right padding. a is centred across the inner height of 30, so y =
    // 5 + (30 - 20) / 2 = 10. The hidden child is neither measured nor moved.
    f.Run();
    EXPECT_EQ(f.view->GetFrame().height, 40);
    EXPECT_EQ(f.view->GetFrame().width, 2 + 10 + 4 + 17 + 3);
    EXPECT_EQ(a->GetFrame().y, 10);
    EXPECT_EQ(b->GetFrame().x, 2 + 10 + 4 + 1);
    EXPECT_EQ(hidden->GetFrame(), R(0, 0, 100, 100));
}

TEST(GUILayouts, ColumnMirrorsRow) {
    auto* l = new v::GUILayoutVertical();
    LayoutFixture f(l, R(0, 0, 100, 307));
    l->SetPadding(7, 0, 0, 0);
    l->SetSpacing(0, 10);
    GUIView* a = f.Add(10, 50);
    GUIView* b = f.Add(10, 1);
    b->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    GUIView* c = f.Add(10, 1);
    c->SetSizing(v::GUILayoutSizing{0, 2, 1, 2});
    c->SetAlignment(v::GUILayoutAlignment{3, 0});
    // The row arithmetic on the y axis: b and c split 230 as 77 and 153. b also fills the width of
    // 100 across, and c, aligned 3 across, ends at the right edge: x = 100 - 10 = 90.
    f.Run();
    EXPECT_EQ(b->GetFrame(), R(0, 67, 100, 77));
    EXPECT_EQ(c->GetFrame(), R(90, 154, 10, 153));
    EXPECT_EQ(a->GetFrame().y, 7);
}

TEST(GUILayouts, WrappingRows) {
    auto* l = new v::GUILayoutRows();
    LayoutFixture f(l, R(0, 0, 104, 10));
    l->SetPadding(2, 3, 2, 2);
    l->SetSpacing(10, 5);
    f.view->SetSizing(v::GUILayoutSizing{0, 3, 1, 1});
    GUIView* a = f.Add(45, 10);
    GUIView* b = f.Add(45, 20);
    GUIView* c = f.Add(45, 10);
    GUIView* wide = f.Add(200, 10);
    // The inner width is 104 - 2 - 2 = 100, ending at x 102. a at 2 and b at 2 + 45 + 10 = 57 fit
    // the first row. c would start at 112, so it begins a new row at y = 2 + 20 + 5 = 27, the
    // first row being as tall as b. wide is longer than the inner width yet is still placed, on a
    // row of its own at 27 + 10 + 5 = 42. The fitted height then adds the bottom padding of 3.
    f.Run();
    EXPECT_EQ(a->GetFrame().x, 2);
    EXPECT_EQ(b->GetFrame().x, 57);
    EXPECT_EQ(b->GetFrame().y, 2);
    EXPECT_EQ(c->GetFrame().x, 2);
    EXPECT_EQ(c->GetFrame().y, 27);
    EXPECT_EQ(wide->GetFrame().y, 42);
    EXPECT_EQ(f.view->GetFrame().height, 42 + 10 + 3);

    auto* empty = new v::GUILayoutRows();
    LayoutFixture e(empty);
    empty->SetPadding(4, 6, 0, 0);
    empty->SetSpacing(0, 3);
    e.view->SetSizing(v::GUILayoutSizing{0, 3, 1, 1});
    e.Run();
    EXPECT_EQ(e.view->GetFrame().height, 7);
}

// Five children of 30 that need more than the one row allowed slide in it: each end where
// children lie hidden keeps the edge room, the window between shows the row from the offset, and
// the offset that shows a child moves the least.
TEST(GUILayouts, SlidingRowKeepsRoomAtHiddenEnds) {
    auto* l = new v::GUILayoutRows();
    LayoutFixture f(l, R(0, 0, 100, 10));
    l->SetPadding(0, 0, 10, 10);
    l->SetSpacing(5, 0);
    l->maxRows = 1;
    l->edgeRoom = 8;
    std::vector<GUIView*> items;
    for (int i = 0; i < 5; ++i) items.push_back(f.Add(30, 10));
    // The row is 170 long in an inner width of 80: at the largest offset the start keeps its room.
    const float most = 170.0f - (80.0f - 8.0f);
    // The row is 5 x 30 + 4 x 5 = 170 long, so the largest offset is 170 - 72 = 98. The window
    // runs from 10 to 100 - 10 = 90, each end giving 8 of edge room where children lie hidden: 10
    // to 82 at offset 0, 18 to 82 in the middle, 18 to 90 at 98. Offsets outside the range clamp
    // (500 to 98, -5 to 0). The first child sits at start - offset and the fifth 4 x (30 + 5) =
    // 140 further.
    struct Case {
        float offset;
        float kept;
        bool before;
        bool after;
        float start;
        float end;
    } cases[] = {{0, 0, false, true, 10, 82}, {50, 50, true, true, 18, 82}, {most, most, true, false, 18, 90},
                 {500, most, true, false, 18, 90}, {-5, 0, false, true, 10, 82}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        l->offset = c.offset;
        l->valid = false;
        f.Run();
        ASSERT_TRUE(l->Overflows());
        EXPECT_EQ(l->GetOverflow(), most);
        EXPECT_EQ(l->offset, c.kept);
        EXPECT_EQ(l->HidesBefore(), c.before);
        EXPECT_EQ(l->HidesAfter(), c.after);
        EXPECT_EQ(l->WindowStart(), c.start);
        EXPECT_EQ(l->WindowEnd(), c.end);
        EXPECT_EQ(l->RowOrigin(), c.start - c.kept);
        EXPECT_EQ(items[0]->GetFrame().x, c.start - c.kept);
        EXPECT_EQ(items[4]->GetFrame().x, c.start - c.kept + 140.0f);
    }
    // From offset 50 (window 50 to 114 of the row): a child in sight stays, one before comes to the
    // start, one after to the end, the last to the largest offset.
    l->offset = 50;
    l->valid = false;
    f.Run();
    // The window is 82 - 18 = 64 long, covering the row from 50 to 114. 70 to 100 lies inside, so
    // 50 stays; 35 and 0 start before it and become the offset. 105 to 135 ends 21 past, giving
    // 135 - 64 = 71; 140 to 170 would need 106, which clamps to 98.
    EXPECT_EQ(l->OffsetShowing(70, 30), 50);
    EXPECT_EQ(l->OffsetShowing(35, 30), 35);
    EXPECT_EQ(l->OffsetShowing(0, 30), 0);
    EXPECT_EQ(l->OffsetShowing(105, 30), 105.0f + 30.0f - 64.0f);
    EXPECT_EQ(l->OffsetShowing(140, 30), most);
    // Longer than the window: its start.
    EXPECT_EQ(l->OffsetShowing(60, 70), 60);

    // Room for all in the inner width: no sliding, no room kept.
    f.view->SetWidth(300);
    // SetWidth invalidates the layout, so Run lays it out again, and the kept offset goes back to
    // 0.
    f.Run();
    EXPECT_FALSE(l->Overflows());
    EXPECT_FALSE(l->HidesBefore());
    EXPECT_FALSE(l->HidesAfter());
    EXPECT_EQ(l->offset, 0);
    EXPECT_EQ(items[0]->GetFrame().x, 10);
}

TEST(GUILayouts, Stack) {
    auto* l = new v::GUILayoutStack();
    LayoutFixture f(l, R(0, 0, 200, 100));
    l->SetPadding(1, 2, 3, 4);
    GUIView* fill = f.Add(5, 5);
    fill->SetSizing(v::GUILayoutSizing{2, 2, 1, 1});
    fill->SetMargins(1, 1, 1, 1);
    GUIView* corner = f.Add(20, 10);
    corner->SetAlignment(v::GUILayoutAlignment{3, 3});
    GUIView* centre = f.Add(20, 10);
    centre->SetAlignment(v::GUILayoutAlignment{2, 2});
    f.Run();
    // Padding top 1, bottom 2, left 3, right 4 leaves an inner area from (3, 1), 193 by 97. fill
    // spans it less its margins of 1, giving (4, 2, 191, 95). corner ends at the far inner corner:
    // 3 + 193 - 20 = 176 and 1 + 97 - 10 = 88. centre takes half the slack on each axis.
    EXPECT_EQ(fill->GetFrame(), R(4, 2, 191, 95));
    EXPECT_EQ(corner->GetFrame(), R(176, 88, 20, 10));
    EXPECT_EQ(centre->GetFrame(), R(3 + 0.5f * (193 - 20), 1 + 0.5f * (97 - 10), 20, 10));

    auto* fitLayout = new v::GUILayoutStack();
    LayoutFixture fit(fitLayout, R(0, 0, 1, 1));
    fitLayout->SetPadding(1, 1, 2, 2);
    fit.view->SetSizing(v::GUILayoutSizing{3, 3, 1, 1});
    fit.Add(30, 10)->SetMargins(0, 0, 5, 0);
    fit.Add(10, 40);
    // Fitting takes the largest child extent with its margins: width 2 + (30 + 5) + 2 = 39 and
    // height 1 + 40 + 1 = 42, while the origin stays put.
    fit.Run();
    EXPECT_EQ(fit.view->GetFrame(), R(0, 0, 39, 42));
}

TEST(GUILayouts, UnchangedTreeLaysNothingOut) {
    int rootRuns = 0;
    int childRuns = 0;
    Ref root(new GUIView(R(0, 0, 100, 100), v::Color()));
    root->SetLayout(new CountingLayout(&rootRuns));
    GUIView* child = AddChild(root.get(), R(0, 0, 10, 10));
    child->SetLayout(new CountingLayout(&childRuns));
    GUIView* hidden = AddChild(root.get(), R(0, 0, 10, 10));
    int hiddenRuns = 0;
    hidden->SetLayout(new CountingLayout(&hiddenRuns));
    hidden->SetVisible(false);
    // The first pass runs each visible layout once; the hidden child's layout never runs.
    root->LayoutIfNeededRecursive();
    EXPECT_EQ(rootRuns, 1);
    EXPECT_EQ(childRuns, 1);
    EXPECT_EQ(hiddenRuns, 0);
    root->LayoutIfNeededRecursive();
    root->LayoutIfNeededRecursive();
    EXPECT_EQ(rootRuns, 1);
    EXPECT_EQ(childRuns, 1);
    // Resizing the child clears both its own layout and its parent's, so the next pass runs each
    // of them once.
    child->SetWidth(20);
    root->LayoutIfNeededRecursive();
    EXPECT_EQ(rootRuns, 2);
    EXPECT_EQ(childRuns, 2);
    // An invisible view runs nothing, not even its children's layouts.
    child->SetWidth(30);
    root->SetVisible(false);
    root->LayoutIfNeededRecursive();
    EXPECT_EQ(childRuns, 2);
}

// ---- hit testing and conversions

TEST(GUIViewHitTest, FlagsAndEdges) {
    Ref root(new GUIView(R(0, 0, 400, 300), v::Color()));
    GUIView* panel = AddChild(root.get(), R(10, 10, 200, 100));
    GUIView* a = AddChild(panel, R(0, 0, 50, 50));
    GUIView* b = AddChild(panel, R(25, 25, 50, 50));
    GUIView* outside = AddChild(panel, R(190, 90, 40, 40));
    a->SetFlag(GUIView::PointerTarget, true);
    outside->SetFlag(GUIView::PointerTarget, true);

    // In window coordinates the panel covers 10 to 210 by 10 to 110, a covers 10 to 60, and b
    // covers 35 to 85. outside covers 200 to 240 by 100 to 140, reaching past the panel. Only a
    // and outside carry PointerTarget.
    struct Case {
        const char* name;
        GUIPoint p;
        unsigned flag;
        GUIView* want;
    };
    const Case cases[] = {
        {"later sibling, any view", {40, 40}, 18, b},
        {"earlier sibling through the later one", {40, 40}, 9, a},
        {"right and bottom edges", {60, 60}, 9, a},
        {"left and top edges", {10, 10}, 9, a},
        {"just outside", {60.01f, 30}, 9, nullptr},
        {"child outside its parent", {235, 135}, 9, outside},
        {"parent under its children", {150, 20}, 18, panel},
        {"nothing has the flag", {150, 20}, 10, nullptr},
    };
    // Later siblings are tested first and win where they overlap, and a view that lacks the flag
    // lets the point through to the views under it. Edges count as inside, and with no clipping a
    // child is found even outside its parent.
    for (const Case& tc : cases) EXPECT_EQ(root->HitTest(tc.p, tc.flag), tc.want) << tc.name;

    // A parent that clips its children hides what lies outside it from hit testing too.
    panel->SetFlag(GUIView::ClipChildren, true);
    // The panel's rectangle now bounds its children, edge included: (235, 135) misses outside and
    // falls through to root, while (205, 105) and (210, 110) still reach it.
    const Case clipped[] = {
        {"clipped part of a child", {235, 135}, 9, nullptr},
        {"shown part of a child", {205, 105}, 9, outside},
        {"on the clipping edge", {210, 110}, 9, outside},
        {"outside, any view", {235, 135}, 18, root.get()},
    };
    for (const Case& tc : clipped) EXPECT_EQ(root->HitTest(tc.p, tc.flag), tc.want) << tc.name;
    panel->SetFlag(GUIView::ClipChildren, false);

    panel->SetEnabled(false);
    a->SetFlag(GUIView::Enabled, true);
    // A disabled panel hides its whole subtree, even a child whose Enabled flag was set again by
    // hand, and even for the any-view query, so root answers at (20, 20).
    EXPECT_EQ(root->HitTest(GUIPoint(20, 20), 9), nullptr);
    EXPECT_EQ(root->HitTest(GUIPoint(20, 20), 18), root.get());
    panel->SetEnabled(true);
    b->SetVisible(false);
    // The hidden b is skipped, so (70, 70) lands on the panel beneath it.
    EXPECT_EQ(root->HitTest(GUIPoint(70, 70), 18), panel);
    // HitTest rejects flag 19 with std::out_of_range.
    EXPECT_THROW(root->HitTest(GUIPoint(20, 20), 19), std::out_of_range);
}

TEST(GUIViewConversions, WindowParentOwn) {
    Ref root(new GUIView(R(5, 6, 400, 300), v::Color()));
    GUIView* mid = AddChild(root.get(), R(10, 20, 200, 100));
    GUIView* leaf = AddChild(mid, R(3, 4, 10, 10));
    // From window subtracts the origins of the view's ancestors, root included, but not its own:
    // 100 - 5 - 10 = 85 and 100 - 6 - 20 = 74. From parent subtracts the view's own origin: 5 - 3
    // = 2 and 5 - 4 = 1. A root has no ancestors, so its point is unchanged.
    EXPECT_EQ(leaf->ConvertPointFromWindow(GUIPoint(100, 100)), GUIPoint(85, 74));
    EXPECT_EQ(leaf->ConvertPointToWindow(GUIPoint(85, 74)), GUIPoint(100, 100));
    EXPECT_EQ(leaf->ConvertPointFromParent(GUIPoint(5, 5)), GUIPoint(2, 1));
    EXPECT_EQ(leaf->ConvertPointToParent(GUIPoint(2, 1)), GUIPoint(5, 5));
    EXPECT_EQ(root->ConvertPointFromWindow(GUIPoint(1, 2)), GUIPoint(1, 2));
    // The two window conversions undo each other, checked on points from -3 upward, including
    // negatives.
    for (int x = -3; x < 40; x += 7)
        EXPECT_EQ(mid->ConvertPointToWindow(mid->ConvertPointFromWindow(GUIPoint(x, 2 * x))), GUIPoint(x, 2 * x));
}

// ---- factories

TEST(GUIFactories, ViewAndLayoutsRegistered) {
    for (const char* n : {"layout", "horizontal", "vertical", "rows", "stack"}) {
        v::GUILayout* l = v::GUILayoutFactories::Create(n);
        ASSERT_NE(l, nullptr) << n;
        // NameOf maps the created type back to its registered name. Names match exactly, so the
        // capitalised form below finds nothing, and each fresh layout starts invalid.
        EXPECT_EQ(v::GUILayoutFactories::NameOf(typeid(*l)), n);
        EXPECT_FALSE(l->valid);
        l->release();
    }
    EXPECT_EQ(v::GUILayoutFactories::Create("Horizontal"), nullptr);
    GUIView* view = v::GUIViewFactories::Create("view");
    ASSERT_NE(view, nullptr);
    // A factory view matches the default constructor: a 100 by 10 frame, visible and enabled, with
    // one reference for the caller to release.
    EXPECT_EQ(view->GetFrame(), R(0, 0, 100, 10));
    EXPECT_TRUE(view->HasFlag(GUIView::Visible));
    EXPECT_TRUE(view->HasFlag(GUIView::Enabled));
    EXPECT_EQ(view->referenceCount(), 1);
    EXPECT_EQ(v::GUIViewFactories::NameOf(typeid(*view)), "view");
    view->release();
}

// ---- drawing

namespace {

// A quad of the recorded draws: its corners and the colour of its top left vertex.
struct Quad {
    float x0, y0, x1, y1;
    uint8_t r, g, b, a;
};

// Reads each run of six vertices in every recorded draw as one quad, taking its corners from the
// first and sixth vertex and its colour from the first; a trailing run shorter than six is
// skipped.
std::vector<Quad> Quads(const g2dfakes::Context* context) {
    std::vector<Quad> out;
    for (const auto& d : context->draws) {
        for (size_t i = 0; i + 6 <= d.vertices.size(); i += 6) {
            const auto& tl = d.vertices[i];
            const auto& br = d.vertices[i + 5];
            out.push_back(Quad{tl.x, tl.y, br.x, br.y, tl.r, tl.g, tl.b, tl.a});
        }
    }
    return out;
}

// Records the clip state while its content is drawn.
class ClipProbe : public GUIView {
public:
    ClipProbe(const R& frame) : GUIView(frame, v::Color(0, 0, 0, 0)) {}
    void DrawContent(v::Graphics2D& g) override {
        // Sampled while the content is drawn, because once Draw returns the test expects clipping
        // to be off again.
        clipping = g.IsClipping();
        clip = g.GetClipRect();
    }
    bool clipping = false;
    v::Rectangle<int> clip;
};

class GUIDrawTest : public g2dfakes::Graphics2DFixture {};

} // namespace

TEST_F(GUIDrawTest, BackgroundHoverDisabledAndDecorations) {
    Ref root(new GUIView(R(0, 0, 800, 600), v::Color(0, 0, 0, 0)));
    GUIView* box = AddChild(root.get(), R(10, 20, 100, 50));
    box->backgroundColor = v::Color(0.2f, 0.4f, 0.6f, 0.8f);
    box->SetEnabled(false);
    GUIView* inner = AddChild(box, R(5, 5, 10, 10));
    inner->backgroundColor = v::Color(1, 0, 0, 1);
    // Each pass resets, draws and flushes, and the recorded draws are cleared by hand between
    // passes, so Quads sees only one pass.
    g->Reset();
    root->Draw(*g);
    g->Flush();
    std::vector<Quad> q = Quads(context);
    ASSERT_EQ(q.size(), 2u);  // the transparent root draws nothing of its own
    EXPECT_EQ(q[0].x0, 10);
    EXPECT_EQ(q[0].y1, 70);
    EXPECT_EQ(q[0].a, 102);  // 0.8 x 0.5
    EXPECT_EQ(q[0].b, 153);
    EXPECT_EQ(q[1].x0, 15);  // children are translated by the parent's origin
    EXPECT_EQ(q[1].y0, 25);
    EXPECT_EQ(q[1].a, 255);  // added after the parent was disabled

    // Hovered with HoverHighlight: the hover colour unchanged, even while disabled.
    context->draws.clear();
    // The hovered view is set through a static call, so it is cleared afterwards to keep it from
    // reaching later tests.
    GUIView::SetHoveredView(box);
    g->Reset();
    root->Draw(*g);
    g->Flush();
    q = Quads(context);
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q[0].r, 38);  // 0.15
    EXPECT_EQ(q[0].a, 255);
    GUIView::SetHoveredView(nullptr);

    // Outline, highlight and highlight outline come after the children, in that order.
    context->draws.clear();
    box->SetEnabled(true);
    box->SetFlag(GUIView::Outline, true);
    box->SetFlag(GUIView::Highlight, true);
    box->SetFlag(GUIView::HighlightOutline, true);
    inner->SetVisible(false);
    g->Reset();
    root->Draw(*g);
    g->Flush();
    q = Quads(context);
    // One background, four outline sides, one highlight fill and four highlight outline sides; the
    // hidden inner adds nothing.
    ASSERT_EQ(q.size(), 1u + 4u + 1u + 4u);
    EXPECT_EQ(q[1].a, 255);  // outline, opaque black
    EXPECT_EQ(q[5].b, 168);  // highlight (0.66)
    EXPECT_EQ(q[6].r, 168);  // highlight outline (0.66, 0.66, 1)
}

TEST_F(GUIDrawTest, ClipChildrenUsesWholeWindowPixels) {
    Ref root(new GUIView(R(0, 0, 800, 600), v::Color(0, 0, 0, 0)));
    GUIView* parent = AddChild(root.get(), R(5, 5, 300, 300));
    // Its window origin is (5 + 10.7, 5 + 20.9) = (15.7, 25.9). The clip drops the fractions of
    // origin and size, giving (15, 25, 100, 50).
    auto* probe = new ClipProbe(R(10.7f, 20.9f, 100.5f, 50.9f));
    parent->AddView(probe);
    probe->release();
    g->Reset();
    root->Draw(*g);
    EXPECT_FALSE(probe->clipping);
    probe->SetFlag(GUIView::ClipChildren, true);
    root->Draw(*g);
    EXPECT_TRUE(probe->clipping);
    EXPECT_EQ(probe->clip, v::Rectangle<int>(15, 25, 100, 50));
    // After Draw, clipping is off and the translation is back at 0, so nothing carries over into
    // later drawing.
    EXPECT_FALSE(g->IsClipping());
    EXPECT_EQ(g->GetTranslation().x, 0);
}

}  // namespace MQ_TEST_FILE
