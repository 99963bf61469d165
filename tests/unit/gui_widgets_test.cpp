/*
 * Unit tests for the GUI widgets. They cover the name registry, label measuring and clipping, the
 * hyperlink opener, the default font size, standard icon geometry, button and check box pointer
 * phases, the animator and image scaling. Drawing tests go through WidgetDraw, which empties the
 * fake context, draws one view and flushes, and Bounds then reduces the recorded vertices to one
 * box. Own releases each view when the test scope ends. Global state is put back before a test
 * returns: icon and animator clocks go back to nullptr, and GUIDefaultFontSize and PATH are
 * restored.
 */
#include "graphics2d_fakes.h"
#include "gui_widget_helpers.h"
#include "scratch_dir.h"
#include "wait_until.h"

#include "v/v_File.h"
#include "v/v_GUIAnimator.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIPopup.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextField.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"
#include "v/v_GUIView.h"

#include <Poco/Environment.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace MQ_TEST_FILE {

namespace {

using R = v::Rectangle<float>;
using widgettest::Recorder;

// Holds one reference to a view and calls release on it at scope end. It must not be copied,
// because each copy would call release again on the same view.
template <class T>
struct Own {
    explicit Own(T* p) : view(p) {}
    ~Own() { view->release(); }
    T* operator->() const { return view; }
    T* get() const { return view; }
    T* view;
};

// Bounds of every vertex drawn with a colour of this alpha.
struct Box {
    // The start values are inverted extremes, so the first vertex replaces all four. With no
    // vertices (n == 0) the box stays inverted, with x0 > x1, which is why tests check n before
    // they trust the bounds.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    int n = 0;
};

// Takes every vertex of every recorded draw, whatever its colour or alpha. The result therefore
// covers the whole view as last drawn by DrawView.
Box Bounds(const g2dfakes::Context* context) {
    Box b;
    for (const auto& d : context->draws)
        for (const auto& vtx : d.vertices) {
            b.x0 = std::min(b.x0, vtx.x);
            b.y0 = std::min(b.y0, vtx.y);
            b.x1 = std::max(b.x1, vtx.x);
            b.y1 = std::max(b.y1, vtx.y);
            ++b.n;
        }
    return b;
}

class WidgetDraw : public g2dfakes::Graphics2DFixture {
protected:
    // Clearing draws first makes Bounds and the loops see only this view's output. Flush comes
    // after Draw so that anything g still holds reaches context->draws before the test reads it.
    void DrawView(v::GUIView* view) {
        context->draws.clear();
        g->Reset();
        view->Draw(*g);
        g->Flush();
    }
};

} // namespace

// ---- registry

TEST(GUIWidgets, EveryWidgetIsRegisteredByName) {
    // The factory creates each name, and NameOf on the created view's dynamic type (typeid of
    // *view) must give back the same name. Together these check both directions of the registry.
    const char* names[] = {"button", "checkBox", "label", "hyperlink", "image", "standardIcon", "scrollbar",
                           "scrollPanel", "menu", "menubar", "popup", "tabBar", "tabPanel"};
    for (const char* name : names) {
        v::GUIView* view = v::GUIViewFactories::Create(name);
        ASSERT_NE(view, nullptr) << name;
        EXPECT_EQ(v::GUIViewFactories::NameOf(std::type_index(typeid(*view))), name);
        view->release();
    }
}

// ---- labels

TEST_F(WidgetDraw, LabelMeasuresLazilyAndSizesItsWidth) {
    // Before the first draw nothing has been measured, so textWidth is still 0.
    Own<v::GUILabel> label(new v::GUILabel("Hello label"));
    label->SetFrame(R(10, 10, 20, 30));
    EXPECT_EQ(label->textWidth, 0.0f);
    label->automaticWidth = true;
    DrawView(label.get());
    const float measured = g->MeasureText(12, "Hello label", 1);
    ASSERT_GT(measured, 20.0f);
    EXPECT_EQ(label->textWidth, measured);
    // With automaticWidth the frame width becomes the measured text plus an inset of 2 on each
    // side.
    EXPECT_EQ(label->GetFrame().width, 2 + measured + 2);
    EXPECT_FALSE(label->widthUpdatePending);

    // A larger font: the width follows at the next draw.
    label->SetFontSize(20);
    // SetFontSize alone leaves the width as it was. The new width is applied only at the next
    // draw, so the test draws again before checking it.
    EXPECT_EQ(label->GetFrame().width, 2 + measured + 2);
    DrawView(label.get());
    EXPECT_EQ(label->GetFrame().width, 2 + g->MeasureText(20, "Hello label", 1) + 2);
}

TEST_F(WidgetDraw, LabelClipsOnlyWhenTheTextDoesNotFit) {
    struct Case {
        float width;
        int orientation;
        bool clipToBounds;
        bool clipped;
    };
    // Orientation 1 gets a frame 400 high, so the text is measured against the height. The width
    // of 10 then fails the line-height check and clips.
    const Case cases[] = {
        {400, 0, true, false},
        {30, 0, true, true},
        {30, 0, false, false},
        {30, 1, true, false},  // a quarter turn compares the text width with the height (400)
        {10, 1, true, true},   // ... and the line height with the width
    };
    // Draws are treated as unclipped when their scissor rectangle equals the full 800 x 600
    // viewport. Any other scissor counts as clipping.
    const v::Rectangle<int> viewport(0, 0, 800, 600);
    for (const Case& c : cases) {
        Own<v::GUILabel> label(new v::GUILabel("Some wide text here"));
        label->backgroundColor = v::Color(0, 0, 0, 0);
        label->SetFrame(R(10.7f, 5, c.width, c.orientation == 1 ? 400.0f : 30.0f));
        label->orientation = c.orientation;
        label->clipToBounds = c.clipToBounds;
        DrawView(label.get());
        ASSERT_FALSE(context->draws.empty());
        bool clipped = false;
        for (const auto& d : context->draws) {
            if (d.scissorRect == viewport) continue;
            clipped = true;
            if (c.orientation == 0) {
                EXPECT_EQ(d.scissorRect.x, 12);  // 12.7 truncated
                // 26 is the frame width of 30 less the 2-unit inset on each side.
                EXPECT_EQ(d.scissorRect.width, 26);
            }
        }
        EXPECT_EQ(clipped, c.clipped) << c.width << " " << c.orientation;
    }
}

TEST(GUIWidgets, LabelScaleTruncatesFontSize) {
    // Font 13 at scale 1.5 is 19.5, truncated to 19. The left inset of 2 becomes 3.
    Own<v::GUILabel> label(new v::GUILabel("x", 13, v::GUILayoutAlignment{1, 2}));
    label->SetScale(1.5f);
    EXPECT_EQ(label->GetFontSize(), 19);
    EXPECT_EQ(label->insetLeft, 3.0f);
    label->SetScale(1.0f);
    // Going back to scale 1.0 does not restore the 13 the label began with: the result is 12.
    EXPECT_EQ(label->GetFontSize(), 12);
    EXPECT_EQ(label->insetLeft, 2.0f);
}

TEST_F(WidgetDraw, DisabledLabelHalvesTextAlphaNotShadow) {
    Own<v::GUILabel> label(new v::GUILabel("Shadow"));
    label->SetFrame(R(0, 0, 200, 30));
    label->backgroundColor = v::Color(0, 0, 0, 0);
    label->shadow = true;
    label->shadowColor = v::Color(0, 0, 0, 0.5f);
    label->SetEnabled(false);
    DrawView(label.get());
    bool sawShadow = false, sawText = false;
    for (const auto& d : context->draws)
        for (const auto& vtx : d.vertices) {
            // The shadow asked for alpha 0.5, which shows as 128, and it is not halved again to
            // 64. The white text at full alpha drops to 128 because the label is disabled.
            if (vtx.r == 0 && vtx.a == 128) sawShadow = true;
            if (vtx.r == 255 && vtx.a == 128) sawText = true;
        }
    EXPECT_TRUE(sawShadow);
    EXPECT_TRUE(sawText);
}

namespace {

// Replaces PATH for one scope and puts back the earlier value, or an empty string if there was
// none, when the scope ends.
class PathOverride {
public:
    explicit PathOverride(const std::string& value) : old_(Poco::Environment::get("PATH", "")) {
        Poco::Environment::set("PATH", value);
    }
    ~PathOverride() { Poco::Environment::set("PATH", old_); }

private:
    std::string old_;
};

} // namespace

TEST(GUIWidgets, HyperlinkOpensItsURLOnReleaseInsideOnly) {
    ScratchDir dir;
    const std::string log = dir.File("log");
    const std::string opener = dir.File("xdg-open");
    // The fake xdg-open appends each argument it gets to the log, wrapped in brackets. The log
    // therefore shows exactly how many arguments arrived and what each one was.
    v::WriteFile("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + log + "'; done\n", opener);
    chmod(opener.c_str(), 0755);
    // With PATH narrowed to the scratch directory, the link's opener can only resolve to the
    // script above.
    PathOverride path(dir.Path());

    v::GUIView* parent = new v::GUIView(R(100, 100, 400, 400), v::Color(0, 0, 0, 0));
    // The quotes and $(...) in the URL show whether it reaches the opener as a single argument
    // with its text unaltered.
    const std::string url = "http://127.0.0.1/x?a='$(id)'";
    auto* link = new v::GUIHyperlink(url, 12, v::GUILayoutAlignment{1, 2});
    parent->AddView(link);
    // The parent keeps the link alive after this release, and parent->release at the end disposes
    // of both.
    link->release();
    EXPECT_EQ(link->url, url);
    EXPECT_TRUE(link->automaticWidth);
    EXPECT_FALSE(link->HasFlag(v::GUIView::HoverHighlight));
    link->SetFrame(R(10, 10, 50, 20));
    Recorder<v::VoidEventArg> clicks;
    clicks.Listen(link->clickEvent);

    // The parent sits at 100 and the link at 10 with width 50, so the link covers 110 to 160 in
    // these coordinates. 161 is just outside; 160 is on the edge and counts as inside.
    link->OnPointerUp(0, 100 + 61, 120, 0);  // one unit past the right edge
    EXPECT_EQ(clicks.Count(), 0u);
    link->OnPointerUp(0, 100 + 60, 120, 0);  // on the right edge
    EXPECT_EQ(clicks.Count(), 1u);
    // The opener runs on its own.
    EXPECT_TRUE(mqtest::WaitUntil([&] { return Poco::File(log).exists() && v::ReadFile(log) == "[" + url + "]\n"; }));

    // With an empty URL the click event still fires, but the log stays as it was, so nothing was
    // launched.
    link->url.clear();
    link->OnPointerUp(0, 115, 115, 0);
    EXPECT_EQ(clicks.Count(), 2u);
    EXPECT_EQ(v::ReadFile(log), "[" + url + "]\n");  // nothing opened
    parent->release();
}

// ---- default font size

TEST(GUIWidgets, ConstructorsReadTheDefaultFontSize) {
    // Constructors read GUIDefaultFontSize when they run. The value is set to 17 only while these
    // views are built, then put back before any assertion can fail and skip the restore.
    const int saved = v::GUIDefaultFontSize;
    v::GUIDefaultFontSize = 17;
    Own<v::GUILabel> label(new v::GUILabel());
    Own<v::GUIButton> button(new v::GUIButton());
    Own<v::GUICheckbox> checkbox(new v::GUICheckbox(false));
    Own<v::GUIMenu> menu(new v::GUIMenu());
    Own<v::GUIPopup> popup(new v::GUIPopup());
    Own<v::GUITextField> field(new v::GUITextField());
    Own<v::GUITextArea> area(new v::GUITextArea());
    v::GUIDefaultFontSize = saved;
    EXPECT_EQ(label->GetFontSize(), 17);
    EXPECT_EQ(button->label->GetFontSize(), 17);
    EXPECT_EQ(checkbox->fontSize, 17);
    EXPECT_EQ(menu->GetFontSize(), 17);
    EXPECT_EQ(popup->label->GetFontSize(), 17);
    EXPECT_EQ(popup->GetMenu()->GetFontSize(), 17);
    EXPECT_EQ(field->fontSize, 17);
    EXPECT_EQ(area->GetFontSize(), 17);
    // Views made after the change back keep to the default of their time.
    Own<v::GUILabel> later(new v::GUILabel());
    EXPECT_EQ(later->GetFontSize(), saved);
}

// ---- icons

TEST_F(WidgetDraw, IconDrawingRectangleFollowsInsetsAndScale) {
    Own<v::GUIStandardIcon> icon(new v::GUIStandardIcon(v::GUIStandardIcon::RECT_FILLED));
    EXPECT_EQ(icon->backgroundColor.a, 0.0f);
    // Insets of 2.5 at scale 2 become 5 on each side, so the 40 x 40 frame draws from 5 to 35 on
    // both axes.
    icon->insetTop = icon->insetBottom = icon->insetLeft = icon->insetRight = 2.5f;
    icon->SetScale(2.0f);
    icon->SetFrame(R(0, 0, 40, 40));
    DrawView(icon.get());
    Box b = Bounds(context);
    EXPECT_EQ(b.x0, 5);
    EXPECT_EQ(b.y0, 5);
    EXPECT_EQ(b.x1, 35);
    EXPECT_EQ(b.y1, 35);

    // Kinds 0, negative and above 36 draw nothing.
    for (int kind : {0, -3, 37}) {
        // The same icon is reused, and only its kind changes between draws.
        icon->kind = kind;
        DrawView(icon.get());
        EXPECT_EQ(Bounds(context).n, 0) << kind;
    }
}

TEST_F(WidgetDraw, CheckMarkStaysInItsSquareAndDisabledHalvesAlpha) {
    Own<v::GUIStandardIcon> icon(new v::GUIStandardIcon(v::GUIStandardIcon::CHECK));
    // In an 8 x 8 frame the mark may spill 2 units past the frame on three sides, which leaves
    // room for line width and feathering. Its lower edge must stay within 8.
    icon->SetFrame(R(0, 0, 8, 8));
    DrawView(icon.get());
    Box b = Bounds(context);
    ASSERT_GT(b.n, 0);
    // A curve from (0, 4) to (8, 0), width 0.8 with feathered ends.
    EXPECT_GE(b.x0, -2.0f);
    EXPECT_LE(b.x1, 10.0f);
    EXPECT_GE(b.y0, -2.0f);
    EXPECT_LE(b.y1, 8.0f);
    EXPECT_GE(b.y1, 5.0f);  // pulled down towards (4, 8)
    icon->SetEnabled(false);
    DrawView(icon.get());
    uint8_t maxAlpha = 0;
    for (const auto& d : context->draws)
        for (const auto& vtx : d.vertices) maxAlpha = std::max(maxAlpha, vtx.a);
    // Disabled halves the opaque mark to alpha 128.
    EXPECT_EQ(maxAlpha, 128);
}

// A tenth of a small icon is less than a pixel: the minus bar still covers whole pixel rows, at
// least one, around the middle.
TEST_F(WidgetDraw, MinusBarCoversWholePixelRows) {
    Own<v::GUIStandardIcon> icon(new v::GUIStandardIcon(v::GUIStandardIcon::MINUS));
    struct Case {
        float size;
        float rows;
    } cases[] = {{8, 1}, {12, 1}, {16, 2}, {24, 2}, {32, 3}, {7.5f, 1}};
    for (const Case& c : cases) {
        icon->SetFrame(R(3, 5, c.size, c.size));
        DrawView(icon.get());
        const Box b = Bounds(context);
        ASSERT_GT(b.n, 0) << c.size;
        EXPECT_FLOAT_EQ(b.y1 - b.y0, c.rows) << c.size;
        // The top edge lands on a whole pixel, and the bar's middle is within half a pixel of the
        // frame centre at 5 + size / 2. The bar spans the full width.
        EXPECT_FLOAT_EQ(b.y0, std::round(b.y0)) << c.size;
        EXPECT_LE(std::fabs((b.y0 + b.y1) / 2 - (5 + c.size / 2)), 0.5f) << c.size;
        EXPECT_FLOAT_EQ(b.x1 - b.x0, c.size) << c.size;
    }
}

TEST_F(WidgetDraw, SpinnerDotsFadeWithTheClock) {
    // A clock fixed at 0 makes the fade phase of every dot the same on every run.
    v::GUIStandardIcon::SetClock([] { return 0.0; });
    Own<v::GUIStandardIcon> icon(new v::GUIStandardIcon(v::GUIStandardIcon::SPINNER));
    icon->SetFrame(R(0, 0, 100, 100));
    DrawView(icon.get());
    // Dot 0 at (85, 50), fully opaque; dot 1 (45 degrees on) at alpha 0.125.
    bool opaqueAtRight = false;
    bool faintNext = false;
    for (const auto& d : context->draws)
        for (const auto& vtx : d.vertices) {
            if (vtx.a == 255 && vtx.x > 90) opaqueAtRight = true;
            // 0.125 of 255 is 31.875, which shows as 32. Dot 1 sits down and to the right of the
            // centre, beyond 70 on both axes.
            if (vtx.a == 32 && vtx.x > 70 && vtx.y > 70) faintNext = true;
        }
    EXPECT_TRUE(opaqueAtRight);
    EXPECT_TRUE(faintNext);
    v::GUIStandardIcon::SetClock(nullptr);
}

// ---- buttons

TEST(GUIWidgets, ButtonPhasesTable) {
    // In every case the button is 20 x 10 at the origin, and a recorder collects the bool each
    // event carries.
    struct Step {
        char phase;  // d down, m drag, u up, c cancel
        float x, y;
    };
    struct Case {
        const char* name;
        bool held;
        std::vector<Step> steps;
        std::vector<bool> events;
        bool endOn;
    };
    // Press gives true and a release inside gives false. A release outside, or a cancel, gives
    // nothing further. The edge at (20, 10) still counts as inside, and with heldState the events
    // are the same while IsOn stays false throughout.
    const Case cases[] = {
        {"press release inside", false, {{'d', 5, 5}, {'u', 5, 5}}, {true, false}, false},
        {"drag out release outside", false, {{'d', 5, 5}, {'m', 50, 5}, {'u', 50, 5}}, {true}, false},
        {"out and back in", false, {{'d', 5, 5}, {'m', 50, 5}, {'m', 10, 10}, {'u', 10, 10}}, {true, false}, false},
        {"cancel", false, {{'d', 5, 5}, {'c', 5, 5}}, {true}, false},
        {"held", true, {{'d', 5, 5}, {'u', 5, 5}}, {true, false}, false},
        {"edge counts", false, {{'d', 20, 10}, {'u', 20, 10}}, {true, false}, false},
    };
    for (const Case& c : cases) {
        Own<v::GUIButton> b(new v::GUIButton());
        b->SetFrame(R(0, 0, 20, 10));
        b->heldState = c.held;
        Recorder<bool> events;
        events.Listen(b->event);
        for (const Step& s : c.steps) {
            switch (s.phase) {
            case 'd': b->OnPointerDown(0, s.x, s.y, 0); break;
            case 'm': b->OnPointerDrag(0, s.x, s.y, 0); break;
            case 'u': b->OnPointerUp(0, s.x, s.y, 0); break;
            case 'c': b->OnPointerCancel(0, s.x, s.y, 0); break;
            }
            if (!c.held && s.phase == 'd') {
                EXPECT_TRUE(b->IsOn()) << c.name;
            }
            if (!c.held && s.phase == 'm') {
                // While dragging, the button is on only while the pointer is inside; x equal to 20
                // is still inside.
                EXPECT_EQ(b->IsOn(), s.x <= 20) << c.name;
            }
            if (c.held) {
                EXPECT_FALSE(b->IsOn()) << c.name;
            }
        }
        EXPECT_EQ(events.values, c.events) << c.name;
        EXPECT_EQ(b->IsOn(), c.endOn) << c.name;
        // Every case ends off, so the hover highlight is back on in each of them.
        EXPECT_TRUE(b->HasFlag(v::GUIView::HoverHighlight)) << c.name;
    }
}

TEST(GUIWidgets, ButtonColoursFollowTheState) {
    Own<v::GUIButton> b(new v::GUIButton());
    EXPECT_EQ(b->label->name, "label");
    EXPECT_TRUE(b->HasFlag(v::GUIView::Gloss));
    EXPECT_TRUE(b->HasFlag(v::GUIView::Focusable));
    // With heldState, turning the button on drops the hover highlight and switches to the on
    // colours.
    b->heldState = true;
    b->SetOn(true);
    EXPECT_FALSE(b->HasFlag(v::GUIView::HoverHighlight));
    EXPECT_EQ(b->backgroundColor, b->backgroundOn);
    EXPECT_EQ(b->label->foregroundColor, b->foregroundOn);
    // The off colour is stored while the button is on and shown only once SetOn(false) runs.
    b->SetBackgroundColorOff(v::Color(1, 0, 0, 1));  // nothing visible while on
    EXPECT_EQ(b->backgroundColor, b->backgroundOn);
    b->SetOn(false);
    EXPECT_EQ(b->backgroundColor, v::Color(1, 0, 0, 1));
    EXPECT_EQ(b->label->foregroundColor, b->foregroundColor);
}

// ---- check boxes

TEST(GUIWidgets, CheckboxMarkGeometryAndToggling) {
    struct Case {
        float height;
        R mark;
    };
    // For height 18 the mark is inset 0.3 of the height (5.4) and is 0.4 of the height wide (7.2).
    // For height 3 the expected values are 1 in every field.
    const Case cases[] = {{18, R(5.4f, 5.4f, 7.2f, 7.2f)}, {3, R(1, 1, 1, 1)}};
    for (const Case& c : cases) {
        Own<v::GUICheckbox> cb(new v::GUICheckbox());
        cb->SetFrame(R(0, 0, 100, c.height));
        cb->LayoutIfNeededRecursive();
        const R& f = cb->icon->GetFrame();
        EXPECT_NEAR(f.x, c.mark.x, 1e-4);
        EXPECT_NEAR(f.y, c.mark.y, 1e-4);
        EXPECT_NEAR(f.width, c.mark.width, 1e-4);
        EXPECT_NEAR(f.height, c.mark.height, 1e-4);
    }
    Own<v::GUICheckbox> cb(new v::GUICheckbox(true));
    EXPECT_TRUE(cb->checked);
    EXPECT_TRUE(cb->icon->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(cb->icon->kind, 8);
    cb->SetFrame(R(0, 0, 100, 18));
    Recorder<v::VoidEventArg> events;
    events.Listen(cb->event);
    // A release inside toggles the box, hides the mark and fires the event. A release at 101 is
    // outside the 100-wide frame and does nothing. SetChecked changes the state without firing.
    cb->OnPointerUp(0, 50, 9, 0);
    EXPECT_FALSE(cb->checked);
    EXPECT_FALSE(cb->icon->HasFlag(v::GUIView::Visible));
    cb->OnPointerUp(0, 101, 9, 0);  // outside
    EXPECT_EQ(events.Count(), 1u);
    cb->SetChecked(true);
    EXPECT_EQ(events.Count(), 1u);
    cb->heldState = true;
    // With heldState set, a release still toggles the box and fires the event.
    cb->OnPointerUp(0, 1, 1, 0);
    EXPECT_TRUE(cb->checked);
    EXPECT_EQ(events.Count(), 2u);

    cb->fontSize = 12;
    // Scale 2 doubles the font size from 12 to 24. Changing fontSize to 25 and then returning to
    // scale 1 gives 12.
    cb->SetScale(2.0f);
    EXPECT_EQ(cb->fontSize, 24);
    cb->fontSize = 25;
    cb->SetScale(1.0f);
    EXPECT_EQ(cb->fontSize, 12);
}

TEST_F(WidgetDraw, CheckboxWithoutTextDrawsBoxGlossAndMark) {
    Own<v::GUICheckbox> cb(new v::GUICheckbox(true));
    cb->SetFrame(R(10, 10, 200, 20));
    DrawView(cb.get());
    Box withoutText = Bounds(context);
    // The 20 x 20 box starts at 10 and ends at 30. The extra 0.5 leaves room for edge feathering.
    EXPECT_LE(withoutText.x1, 30.5f);  // nothing right of the 20 x 20 box
    cb->text = "Option";
    DrawView(cb.get());
    EXPECT_GT(Bounds(context).x1, 35.0f);  // the caption starts at 10 + 20 + 5
}

// ---- animator

TEST(GUIWidgets, AnimatorValuesAtFixedTimes) {
    double now = 1000.0;
    // The clock reads the local variable by reference, so each change to now is seen by the next
    // Update.
    v::GUIAnimator::SetClock([&now] { return now; });
    v::GUIAnimator* animator = v::GUIAnimator::GetInstance();
    EXPECT_EQ(animator, v::GUIAnimator::GetInstance());

    Own<v::GUIView> view(new v::GUIView(R(0, 0, 10, 10), v::Color(0, 0, 0, 0)));
    Own<v::GUIView> bystander(new v::GUIView(R(7, 7, 7, 7), v::Color(0, 0, 0, 0)));
    animator->Update(0);
    EXPECT_EQ(view->GetFrame(), R(0, 0, 10, 10));

    int completions = 0;
    // A duration of 100 with the Linear curve. The frame passed first is where the view ends up,
    // and the second is where it starts.
    animator->Animate(view.get(), v::GUIAnimator::AnimationInfo(100, R(100, 0, 10, 10), R(0, 0, 10, 10),
                                                                &v::GUIAnimator::Linear, [&] { ++completions; }));
    EXPECT_EQ(view->GetFrame(), R(0, 0, 10, 10));  // untouched until the first update
    now += 50;
    animator->Update(0);
    // 50 of 100 units have passed, so x is halfway from 0 to 100.
    EXPECT_EQ(view->GetFrame().x, 50);
    now += 70;
    animator->Update(0);
    // 120 units is past the end: x stays at 100, completion runs exactly once and the view is no
    // longer animating.
    EXPECT_EQ(view->GetFrame().x, 100);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(animator->IsAnimating(view.get()));
    EXPECT_EQ(bystander->GetFrame(), R(7, 7, 7, 7));

    // Replacing a running animation finishes the old one first.
    animator->Animate(view.get(), v::GUIAnimator::AnimationInfo(100, R(0, 0, 10, 10), R(100, 0, 10, 10),
                                                                &v::GUIAnimator::Linear, [&] { ++completions; }));
    animator->Animate(view.get(), v::GUIAnimator::AnimationInfo(10, R(0, 50, 10, 10), R(0, 0, 10, 10),
                                                                &v::GUIAnimator::Linear));
    // The second Animate first finishes the running one: its completion runs (count 2) and the
    // view jumps to that animation's end frame.
    EXPECT_EQ(view->GetFrame(), R(0, 0, 10, 10));
    EXPECT_EQ(completions, 2);
    now += 1000;
    animator->Update(0);
    EXPECT_EQ(view->GetFrame(), R(0, 50, 10, 10));

    // A destroyed view is forgotten: the next update reaches nothing.
    auto* doomed = new v::GUIView(R(0, 0, 1, 1), v::Color(0, 0, 0, 0));
    animator->Animate(doomed, v::GUIAnimator::AnimationInfo(100, R(9, 9, 1, 1), R(0, 0, 1, 1), &v::GUIAnimator::Linear));
    EXPECT_TRUE(animator->IsAnimating(doomed));
    doomed->release();
    // Releasing the view removes its animation from the animator's list, so the Update after it
    // has nothing to move.
    EXPECT_EQ(animator->GetAnimations().size(), 0u);
    animator->Update(0);
    v::GUIAnimator::SetClock(nullptr);
}

// ---- images

TEST_F(WidgetDraw, ImageStretchContainFlipAndLostTexture) {
    // The texture resource is 200 x 100, an aspect ratio of 2:1.
    auto* resource = new v::TextureResource("test.widgets.image", v::PixelFormat::RGBA8, 200, 100, 4, false, false,
                                            false, 0);
    auto* texture = new v::Texture2D(resource);
    Own<v::GUIImage> image(new v::GUIImage());
    image->SetFrame(R(0, 0, 100, 100));
    DrawView(image.get());
    EXPECT_EQ(Bounds(context).n, 0);  // no texture: nothing
    image->SetTexture(texture);

    struct Case {
        int mode;
        uint64_t flags;
        R bounds;
        float u0;  // u of the first vertex
        float v0;
    };
    const Case cases[] = {
        {0, 0, R(0, 0, 100, 100), 0, 0},   // stretched over the square
        {3, 0, R(0, 25, 100, 50), 0, 0},   // letter-boxed and centred
        {0, 1, R(0, 0, 100, 100), 1, 0},   // mirrored
        {0, 2, R(0, 0, 100, 100), 0, 1},   // flipped
        {0, 3, R(0, 0, 100, 100), 1, 1},   // both: half a turn
    };
    for (const Case& c : cases) {
        image->scaleMode = c.mode;
        image->imageFlags = c.flags;
        DrawView(image.get());
        Box b = Bounds(context);
        EXPECT_EQ(b.x0, c.bounds.x) << c.mode << " " << c.flags;
        EXPECT_EQ(b.y0, c.bounds.y) << c.mode << " " << c.flags;
        EXPECT_EQ(b.x1, c.bounds.x + c.bounds.width) << c.mode << " " << c.flags;
        EXPECT_EQ(b.y1, c.bounds.y + c.bounds.height) << c.mode << " " << c.flags;
        ASSERT_FALSE(context->draws.empty());
        // The image's quad is taken as the last draw recorded.
        const auto& first = context->draws.back().vertices.front();
        EXPECT_EQ(first.u, c.u0) << c.mode << " " << c.flags;
        EXPECT_EQ(first.v, c.v0) << c.mode << " " << c.flags;
    }
    // The texture goes away: the link empties and the image draws nothing.
    delete texture;
    // Deleting the texture clears the image's link to it, and drawing then produces no vertices.
    EXPECT_EQ(image->GetTexture(), nullptr);
    DrawView(image.get());
    EXPECT_EQ(Bounds(context).n, 0);
    resource->release();
}

}  // namespace MQ_TEST_FILE
