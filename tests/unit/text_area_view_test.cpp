// The text area inside a GUI root: scroll bars, scrolling to the caret, wheel and pointer input
// through the root's handlers, and drawing through the recording renderer.

#include "graphics2d_fakes.h"
#include "text_area_fakes.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUITextArea.h"
#include "v/v_Graphics2D.h"
#include "v/v_SyntaxHighlighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using tafakes::Dump;
using tafakes::FakeMeasurer;
using tafakes::Settle;
using P = v::GUITextPosition;
using R = v::Rectangle<float>;
namespace PointerPhase = v::PointerPhase;

class AreaDisplay : public v::Display {
public:
    AreaDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
    void HoldShift(bool held) { keyStates[340] = held ? 2 : 0; }
};

class ScrollProbe : public v::GUIView {
public:
    ScrollProbe(const R& frame) : v::GUIView(frame, v::Color(0, 0, 0, 0)) { SetFlag(ScrollTarget, true); }
    void OnScroll(float, float, float, float) override { ++scrolls; }
    int scrolls = 0;
};

// Remembers the rows it was given and colours the word "KEY".
class RecordingHighlighter : public v::SyntaxHighlighting {
public:
    int Apply(std::string& text) override {
        seen.push_back(text);
        const size_t at = text.find("KEY");
        if (at != std::string::npos) text.replace(at, 3, "\x1b" "cFF0000FF\x1b" "KEY\x1b" "c\x1b");
        return at != std::string::npos ? 1 : 0;
    }
    std::vector<std::string> seen;
};

std::string Lines(int n, const std::string& prefix = "line ") {
    std::string out;
    for (int i = 0; i < n; ++i) out += prefix + std::to_string(i) + "\n";
    return out;
}

class TextAreaViewTest : public g2dfakes::Graphics2DFixture {
protected:
    void SetUp() override {
        g2dfakes::Graphics2DFixture::SetUp();
        display = std::make_unique<AreaDisplay>(800, 600);
        v::Display::SetCurrent(display.get());
        gui = display->GetGUI();
        panel = new ScrollProbe(R(0, 0, 800, 600));
        gui->AddView(panel);
        panel->release();
    }
    void TearDown() override {
        v::Display::SetCurrent(nullptr);
        display.reset();
        v::GUIView::SetHoveredView(nullptr);
        g2dfakes::Graphics2DFixture::TearDown();
    }
    // An area at (10, 20) whose text rectangle is width x height units.
    v::GUITextArea* AddArea(float width, float height, const std::string& text) {
        auto* a = new v::GUITextArea();
        a->SetFrame(R(10, 20, width + 8, height + 8));
        a->SetMeasurer(&m);
        panel->AddView(a);
        a->release();
        a->OnLayout();
        a->SetText(text);
        Frame(a);
        return a;
    }
    void Frame(v::GUITextArea* a) {
        a->LayoutIfNeededRecursive();
        Settle(*a, m);
        a->LayoutIfNeededRecursive();
        Settle(*a, m);
    }
    void Pointers(std::vector<v::Pointer> samples) { gui->OnDisplayPointers(display.get(), &samples); }
    static v::Pointer Sample(int phase, float x, float y, int taps = 1) {
        v::Pointer p;
        p.phase = phase;
        p.x = x;
        p.y = y;
        p.tapCount = taps;
        return p;
    }
    void Click(float x, float y, int taps = 1) {
        Pointers({Sample(PointerPhase::DOWN, x, y, taps)});
        Pointers({Sample(PointerPhase::UP, x, y, taps)});
    }

    FakeMeasurer m;
    std::unique_ptr<AreaDisplay> display;
    v::GUI* gui = nullptr;
    ScrollProbe* panel = nullptr;
};

TEST_F(TextAreaViewTest, RegisteredByName) {
    v::GUIView* view = v::GUIViewFactories::Create("textArea");
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<v::GUITextArea*>(view), nullptr);
    view->release();
}

TEST_F(TextAreaViewTest, TextThatFitsHasNoBarsAndLetsTheWheelThrough) {
    auto* a = AddArea(100, 60, Lines(5, "r"));
    EXPECT_FALSE(a->GetVerticalScrollbar()->HasFlag(v::GUIView::Visible));
    EXPECT_FALSE(a->GetHorizontalScrollbar()->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(a->scrollOffsetY, 0.0f);
    EXPECT_FALSE(a->HasFlag(v::GUIView::ScrollTarget));
    v::Display::ScrollEventData wheel{};
    wheel.x = 50;
    wheel.y = 50;
    wheel.deltaY = -1;
    gui->OnDisplayScroll(display.get(), &wheel);
    EXPECT_EQ(panel->scrolls, 1);
}

TEST_F(TextAreaViewTest, OneRowTooManyShowsTheVerticalBar) {
    // 60 units hold five rows of 12; "aaaaaaaa b" is 95 wide and wraps once the bar takes 13.
    auto* a = AddArea(100, 60, Lines(5, "r") + "aaaaaaaa b");
    v::GUIScrollbar* bar = a->GetVerticalScrollbar();
    EXPECT_TRUE(bar->HasFlag(v::GUIView::Visible));
    EXPECT_FALSE(a->GetScrollCorner()->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(a->textRect.width, 100.0f - 13.0f);
    EXPECT_EQ(Dump(*a), "r0/r1/r2/r3/r4/aaaaaaaa >b/");
    EXPECT_FLOAT_EQ(bar->thumbSize, 60.0f / 84.0f);
    EXPECT_TRUE(a->HasFlag(v::GUIView::ScrollTarget));
    // The bar sits at the right edge, over the full height.
    EXPECT_EQ(bar->GetFrame(), R(100 + 8 - 13, 0, 13, 68));

    v::Display::ScrollEventData wheel{};
    wheel.x = 50;
    wheel.y = 50;
    wheel.deltaY = -1;
    gui->OnDisplayScroll(display.get(), &wheel);
    EXPECT_EQ(panel->scrolls, 0);
    EXPECT_FLOAT_EQ(bar->position, 60.0f / 84.0f);
    Frame(a);
    EXPECT_EQ(a->scrollOffsetY, std::round((60.0f - 84.0f) * 60.0f / 84.0f));

    a->SetText("short");
    Frame(a);
    EXPECT_FALSE(bar->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(a->textRect.width, 100.0f);
}

TEST_F(TextAreaViewTest, ScrollingToTheCaret) {
    auto* a = AddArea(100, 60, Lines(20));
    a->SetCaretPositionAndScroll(P(0, 15));
    Frame(a);
    // The caret row is the last visible row.
    EXPECT_EQ(a->scrollOffsetY + 15 * 12 + 12, 60.0f);
    a->SetCaretPositionAndScroll(P(0, 2));
    Frame(a);
    EXPECT_EQ(a->scrollOffsetY + 2 * 12, 0.0f);
    a->MoveToEndOfDocument();
    Frame(a);
    EXPECT_EQ(a->scrollOffsetY, 60.0f - 20 * 12);
}

TEST_F(TextAreaViewTest, ClicksPlaceTheCaret) {
    auto* a = AddArea(200, 60, "abc def\nxyz");
    const float left = 10 + 4, top = 20 + 4;
    Click(left + 200 - 5, top + 55);  // below the last row
    EXPECT_EQ(a->GetCaretPosition(), P(3, 1));
    Click(left - 3, top + 13);  // left of the text
    EXPECT_EQ(a->GetCaretPosition(), P(0, 1));
    Click(left + 26, top + 1);  // nearest boundary: 26 is past half of the third code point
    EXPECT_EQ(a->GetCaretPosition(), P(3, 0));
    EXPECT_FALSE(a->HasSelection());

    // A drag selects; dragging upwards leaves the caret at the start.
    Pointers({Sample(PointerPhase::DOWN, left + 30, top + 13)});
    Pointers({Sample(PointerPhase::MOVED, left + 10, top + 1)});
    Pointers({Sample(PointerPhase::UP, left + 10, top + 1)});
    EXPECT_EQ(a->GetSelectedText(), "bc def\nxyz");
    EXPECT_EQ(a->GetSelection().direction, 1);
}

TEST_F(TextAreaViewTest, ShiftClickKeepsTheFartherEnd) {
    auto* a = AddArea(300, 60, "0123456789abcdefghij");
    const float left = 14, y = 25;
    auto shiftClick = [&](float column) {
        display->HoldShift(true);
        Click(left + column * 10, y);
        display->HoldShift(false);
    };
    struct Case {
        uint64_t length;  // of the selection from column 4
        float press;
        const char* selected;
    } cases[] = {
        {5, 13, "456789abc"},  // after the end: the start stays
        {5, 8, "4567"},        // inside, nearer the end: the start stays
        {5, 5, "5678"},        // inside, nearer the start: the end stays
        {4, 6, "45"},          // exactly in the middle: the start stays
        {5, 2, "2345678"},     // before the start: the end stays
    };
    for (const auto& c : cases) {
        a->Select(4, c.length);
        shiftClick(c.press);
        EXPECT_EQ(a->GetSelectedText(), c.selected) << c.press;
    }
    a->ClearSelection();
    a->SetCaretPosition(P(3, 0), false);
    shiftClick(7);
    EXPECT_EQ(a->GetSelectedText(), "3456");
}

TEST_F(TextAreaViewTest, DoubleClickSelectsTheWordOnTheSecondRelease) {
    auto* a = AddArea(300, 60, "alpha beta gamma");
    const float x = 14 + 8 * 10 + 2, y = 25;
    Pointers({Sample(PointerPhase::DOWN, x, y)});
    Pointers({Sample(PointerPhase::UP, x, y)});
    EXPECT_FALSE(a->HasSelection());
    Pointers({Sample(PointerPhase::DOWN, x, y, 2)});
    EXPECT_FALSE(a->HasSelection());
    Pointers({Sample(PointerPhase::UP, x, y, 2)});
    EXPECT_EQ(a->GetSelectedText(), "beta");
}

TEST_F(TextAreaViewTest, OnlyVisibleRowsAreDrawnThroughTheHighlighter) {
    RecordingHighlighter highlighter;
    std::string text;
    for (int i = 0; i < 1000; ++i) text += (i == 42 ? "KEY row " : "row ") + std::to_string(i) + "\n";
    auto* a = AddArea(200, 60, text);
    a->highlighter = &highlighter;
    a->SetCaretPositionAndScroll(P(0, 45));
    Frame(a);
    const std::string before = a->GetText();
    const int measuresBefore = m.measureCalls;
    gui->Render();
    // Rows 41 to 45 fill the 60 units; row 46's top touches the rectangle's bottom edge.
    EXPECT_EQ(a->visibleRowCount, 6u);
    ASSERT_EQ(highlighter.seen.size(), 6u);
    EXPECT_EQ(highlighter.seen.front(), "row 41");
    EXPECT_EQ(highlighter.seen[1], "KEY row 42");
    EXPECT_EQ(a->GetText(), before);
    // Measuring per frame does not depend on the rows outside the view.
    EXPECT_LE(m.measureCalls - measuresBefore, 10);
}

// A row of a wrapped line is highlighted as a part of its line: a keyword that the wrap splits is
// coloured in both of its rows, and the highlighter sees the rows around the drawn one.
TEST_F(TextAreaViewTest, WrappedRowsAreHighlightedAsPartsOfTheirLine) {
    RecordingHighlighter highlighter;
    auto redVertices = [&] {
        context->draws.clear();
        gui->Render();
        gui->GetGraphics()->Flush();
        int n = 0;
        for (const auto& draw : context->draws)
            for (const auto& vtx : draw.vertices)
                if (vtx.r == 255 && vtx.g == 0 && vtx.b == 0 && vtx.a == 255) ++n;
        return n;
    };
    auto* whole = AddArea(100, 60, "KEY");
    whole->highlighter = &highlighter;
    const int keyVertices = redVertices();
    ASSERT_GT(keyVertices, 0);
    whole->highlighter = nullptr;
    panel->RemoveView(whole);

    // Ten cells a row: "xxxxxxxxKE" and "Yzzzzzzzz".
    auto* a = AddArea(100, 60, "xxxxxxxxKEYzzzzzzzz");
    ASSERT_EQ(a->GetRows().size(), 2u);
    ASSERT_EQ(a->GetRows()[0].text, "xxxxxxxxKE");
    a->highlighter = &highlighter;
    highlighter.seen.clear();
    EXPECT_EQ(redVertices(), keyVertices);
    ASSERT_EQ(highlighter.seen.size(), 2u);
    EXPECT_EQ(highlighter.seen[0], "xxxxxxxxKEYzzzzzzzz");
    EXPECT_EQ(highlighter.seen[1], "xxxxxxxxKEYzzzzzzzz");
    EXPECT_EQ(a->GetText(), "xxxxxxxxKEYzzzzzzzz\n");
}

// The caret colour appears in the recorded vertices exactly when the area is focused and editable.
TEST_F(TextAreaViewTest, CaretOnlyWhenFocusedAndEditable) {
    auto* a = AddArea(200, 60, "abc");
    a->caretColor = v::Color(0, 1, 0, 1);
    a->caretBlink = false;
    auto caretDrawn = [&] {
        context->draws.clear();
        gui->Render();
        gui->GetGraphics()->Flush();
        for (const auto& draw : context->draws)
            for (const auto& vtx : draw.vertices)
                if (vtx.r == 0 && vtx.g == 255 && vtx.b == 0 && vtx.a == 255) return true;
        return false;
    };
    EXPECT_FALSE(caretDrawn());
    gui->SetFocus(a);
    EXPECT_TRUE(a->focused);
    EXPECT_TRUE(caretDrawn());
    a->editable = false;
    EXPECT_FALSE(caretDrawn());
}

// A selection over three rows with an empty row in between marks the two rows with text only.
TEST_F(TextAreaViewTest, SelectionRectanglesSkipEmptyRows) {
    auto* a = AddArea(200, 60, "abcd\n\nefgh");
    a->selectionColor = v::Color(1, 0, 1, 1);
    a->Select(2, 6);  // "cd", the empty row, "ef"
    context->draws.clear();
    gui->Render();
    gui->GetGraphics()->Flush();
    std::vector<float> tops;
    float minX = 1e9f, maxX = -1e9f;
    for (const auto& draw : context->draws)
        for (const auto& vtx : draw.vertices)
            if (vtx.r == 255 && vtx.g == 0 && vtx.b == 255) {
                if (std::find(tops.begin(), tops.end(), vtx.y) == tops.end()) tops.push_back(vtx.y);
                minX = std::min(minX, vtx.x);
                maxX = std::max(maxX, vtx.x);
            }
    std::sort(tops.begin(), tops.end());
    // Rectangles of rows 0 and 2 only: tops 24 and 48, bottoms 36 and 60 (the frame at y 20).
    EXPECT_EQ(tops, (std::vector<float>{24, 36, 48, 60}));
    EXPECT_EQ(minX, 14.0f);       // row 2 from its start
    EXPECT_EQ(maxX, 14.0f + 40);  // row 0 to its end
}

} // namespace

namespace {

// The x range and green level of the caret's vertices (caret colour pure green), after one frame.
struct CaretMark {
    bool drawn = false;
    float minX = 1e9f;
    int green = 0;
};

// The caret's green level t microseconds after the last input: solid for 0.6 s, then a pulse,
// |cos((t - 0.6 s) x 4.5 per second)| x 0.66 + 0.33.
double BlinkGreen(double t) {
    return 255.0 * (t < 600000.0 ? 1.0 : std::fabs(std::cos((t - 600000.0) * 0.0000045)) * 0.66 + 0.33);
}

// Whether the green level is one the blink gives at some time in [from, to] (microseconds after
// the last input), give or take one for rounding: the frame reads the clock somewhere in there.
::testing::AssertionResult BlinkBetween(int green, double from, double to) {
    double low = BlinkGreen(from), high = low;
    for (double t = from; t <= to + 500.0; t += 500.0) {
        const double g = BlinkGreen(std::min(t, to));
        low = std::min(low, g);
        high = std::max(high, g);
    }
    if (green >= std::floor(low) - 1 && green <= std::ceil(high) + 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "green " << green << " outside [" << low << ", " << high << "] for "
                                         << from << " to " << to << " us";
}

} // namespace

TEST_F(TextAreaViewTest, CaretEdgeAndBlink) {
    auto* a = AddArea(100, 60, "abcdefghij");
    ASSERT_EQ(Dump(*a), "abcdefghij>/");
    a->caretColor = v::Color(0, 1, 0, 1);
    gui->SetFocus(a);
    a->SetCaretIndex(10, false);
    auto frame = [&] {
        CaretMark mark;
        context->draws.clear();
        gui->Render();
        gui->GetGraphics()->Flush();
        for (const auto& draw : context->draws)
            for (const auto& vtx : draw.vertices)
                if (vtx.r == 0 && vtx.b == 0 && vtx.g > 100 && vtx.a > 100) {
                    mark.drawn = true;
                    mark.minX = std::min(mark.minX, vtx.x);
                    mark.green = vtx.g;
                }
        return mark;
    };
    // The frame reads the clock between the two readings around it, however long it took.
    auto frameAt = [&](double& from, double& to) {
        from = static_cast<double>(a->lastInputTime.elapsed());
        const CaretMark mark = frame();
        to = static_cast<double>(a->lastInputTime.elapsed());
        return mark;
    };
    double from = 0, to = 0;
    a->lastInputTime.update();
    CaretMark solid = frameAt(from, to);
    ASSERT_TRUE(solid.drawn);
    // The row fills the rectangle: the caret is drawn one unit inside its right edge.
    EXPECT_EQ(a->GetCaretPosition(), P(10, 0));
    EXPECT_EQ(solid.minX, 14.0f + 100 - 1);
    EXPECT_TRUE(BlinkBetween(solid.green, from, to)); // 255 unless the frame took 0.6 s
    // 0.7 s after the last input the caret follows the pulse: |cos(0.45)| x 0.66 + 0.33 = 0.923,
    // green 235.
    a->lastInputTime = Poco::Timestamp() - 700000;
    const CaretMark pulsing = frameAt(from, to);
    EXPECT_TRUE(BlinkBetween(pulsing.green, from, to));
}

TEST_F(TextAreaViewTest, ClipsOnlyWhenTheTextOverflows) {
    auto* a = AddArea(200, 60, "fits");
    auto scissored = [&] {
        context->draws.clear();
        gui->Render();
        gui->GetGraphics()->Flush();
        bool any = false;
        // The renderer always scissors to its viewport; the text area's clip is the text rectangle.
        for (const auto& draw : context->draws)
            any = any || (draw.scissor && draw.scissorRect == v::Rectangle<int>(14, 24, 200 - 13, 60));
        return any;
    };
    EXPECT_FALSE(scissored());
    a->SetText(Lines(30));
    Frame(a);
    EXPECT_TRUE(scissored());
}

TEST_F(TextAreaViewTest, KeysReachTheFocusedAreaAndTabLeavesOnlyReadOnlyText) {
    auto* a = AddArea(200, 60, "abc\ndef");
    auto* other = new v::GUITextArea();
    other->SetFrame(R(300, 20, 100, 40));
    panel->AddView(other);
    other->release();
    auto key = [&](int code, int modifiers) {
        v::Display::KeyEventData k{};
        k.key = code;
        k.state = 2;
        k.modifiers = modifiers;
        return gui->OnDisplayKey(display.get(), &k);
    };
    // An editable area keeps Tab.
    gui->SetFocus(a);
    a->SetCaretPosition(P(1, 0), false);
    EXPECT_TRUE(key(258, 0));
    EXPECT_EQ(gui->GetFocusedView(), a);
    const std::string indented = a->GetText();
    EXPECT_NE(indented, "abc\ndef\n");
    // A read-only one consumes the moves but lets Tab and Shift+Tab move the focus on.
    a->editable = false;
    a->SetCaretPosition(P(1, 0), false);
    for (int code : {262, 264}) EXPECT_TRUE(key(code, 0));  // Right, Down
    EXPECT_EQ(a->GetCaretPosition(), P(1, 0));
    EXPECT_TRUE(key(258, 0));
    EXPECT_EQ(gui->GetFocusedView(), other);
    other->editable = false;
    EXPECT_TRUE(key(258, 1));
    EXPECT_EQ(gui->GetFocusedView(), a);
    EXPECT_EQ(a->GetText(), indented);
}

}  // namespace MQ_TEST_FILE
