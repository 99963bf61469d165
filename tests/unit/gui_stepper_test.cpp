/*
 * Tests the templated stepper: a down button, a text field and an up button that move a value by
 * step within minimum and maximum. It covers hold repeat timed by the drawing clock, typed entry
 * with parsing and clamping, prefix, suffix and width formatting, and flags passed on to the
 * parts. The Stepper helper replaces the clock with one that reads its own now field, so tests
 * advance time through Frame, and it records each changedEvent. int, double and unsigned int cover
 * grid stepping, rejected input and limits at the type's ends.
 */
#include "graphics2d_fakes.h"
#include "gui_widget_helpers.h"

#include "v/v_GUIButton.h"
#include "v/v_GUIStepper.h"

#include <gtest/gtest.h>

#include <string>

namespace MQ_TEST_FILE {

namespace {

using widgettest::Recorder;
using R = v::Rectangle<float>;

// A stepper of 100 x 20 outside any tree, laid out, on a clock the test moves.
template <class T>
struct Stepper {
    Stepper() : s(new v::GUIStepper<T>()) {
        // The clock reads now through this helper, so time moves only when a test sets it.
        s->clock = [this] { return Poco::Timestamp(now); };
        s->SetFrame(R(0, 0, 100, 20));
        s->LayoutIfNeededRecursive();
        changed.Listen(s->changedEvent);
    }
    ~Stepper() { s->release(); }
    void Range(T lo, T hi, T step) {
        s->minimum = lo;
        s->maximum = hi;
        s->step = step;
        // Setting the current value again applies the new limits and refreshes the field text.
        s->SetValue(s->GetValue());
    }
    // A click inside a button: press and release.
    void Click(v::GUIButton* b) {
        const R f = b->GetFrame();
        b->OnPointerDown(0, f.x + 2, f.y + 2, 0);
        b->OnPointerUp(0, f.x + 2, f.y + 2, 0);
    }
    // One drawn frame at that time.
    void Frame(Poco::Timestamp::TimeVal at) {
        now = at;
        s->DrawContent(*graphics);
    }
    void TypeAndEnter(const std::string& text) {
        s->field->OnFocusGained();
        s->field->InsertText(text);
        v::Display::KeyEventData k;
        k.key = 257;
        k.state = 2;
        s->field->OnKeyDown(k);
    }
    Poco::Timestamp::TimeVal now = 1000000000;
    v::Graphics2D* graphics = nullptr;
    v::GUIStepper<T>* s;
    Recorder<v::VoidEventArg> changed;
};

class GUIStepperTest : public g2dfakes::Graphics2DFixture {};

TEST_F(GUIStepperTest, NewStepperAndClicks) {
    Stepper<int> t;
    t.graphics = g.get();
    EXPECT_EQ(t.s->field->GetText(), "0");
    EXPECT_EQ(t.s->minimum, 0);
    EXPECT_EQ(t.s->maximum, 1);
    // The default range is 0..1: the second click is at the limit and leaves 1, yet it still
    // fires.
    t.Click(t.s->buttonUp);
    t.Click(t.s->buttonUp);
    EXPECT_EQ(t.s->GetValue(), 1);
    EXPECT_EQ(t.changed.Count(), 2u);  // the click at the limit fires too
    EXPECT_EQ(t.changed.senders.back(), t.s);
    t.Click(t.s->buttonDown);
    EXPECT_EQ(t.s->GetValue(), 0);
    // Children: down button, field, up button.
    ASSERT_EQ(t.s->GetChildren().size(), 3u);
    EXPECT_EQ(t.s->GetChildren()[0]->name, "buttonDown");
    EXPECT_EQ(t.s->GetChildren()[1]->name, "value");
    EXPECT_EQ(t.s->GetChildren()[2]->name, "buttonUp");
    // The 100-unit width splits 25 / 50 / 25 across the down button, the field and the up button.
    EXPECT_EQ(t.s->buttonUp->GetFrame().width, 25.0f);
    EXPECT_EQ(t.s->field->GetFrame().width, 50.0f);

    // Released outside: nothing.
    const size_t before = t.changed.Count();
    const R f = t.s->buttonUp->GetFrame();
    t.s->buttonUp->OnPointerDown(0, f.x + 2, f.y + 2, 0);
    t.s->buttonUp->OnPointerDrag(0, f.x + 200, f.y + 2, 0);
    t.s->buttonUp->OnPointerUp(0, f.x + 200, f.y + 2, 0);
    EXPECT_EQ(t.changed.Count(), before);
    EXPECT_EQ(t.s->GetValue(), 0);
    // The hold ends at the first repeat check that finds no button on, without a step.
    t.Frame(t.now + 700000);
    t.Frame(t.now + 200000);
    EXPECT_FALSE(t.s->held);
    EXPECT_EQ(t.changed.Count(), before);
}

TEST_F(GUIStepperTest, HoldRepeatsOnTheDrawingClock) {
    Stepper<int> t;
    t.graphics = g.get();
    t.Range(0, 100, 1);
    const Poco::Timestamp::TimeVal start = t.now;
    const R f = t.s->buttonUp->GetFrame();
    t.s->buttonUp->OnPointerDown(0, f.x + 2, f.y + 2, 0);
    struct Tick {
        Poco::Timestamp::TimeVal at;  // microseconds after the press
        int value;
    };
    // Offsets are from the press. Nothing steps through 616000; the values 1, 2 and 3 first appear
    // at 700000, 820001 and 950000.
    const Tick ticks[] = {{100000, 0}, {600000, 0}, {616000, 0} /* repeating from here */, {700000, 1},
                          {800000, 1}, {820001, 2}, {900000, 2}, {950000, 3}, {1000000, 3}};
    for (const Tick& k : ticks) {
        t.Frame(start + k.at);
        EXPECT_EQ(t.s->GetValue(), k.value) << k.at;
    }
    t.s->buttonUp->OnPointerUp(0, f.x + 2, f.y + 2, 0);
    EXPECT_EQ(t.s->GetValue(), 3);  // no step on the release that ends the repeat
    EXPECT_EQ(t.changed.Count(), 3u);
    EXPECT_FALSE(t.s->repeating);
    t.Frame(start + 2000000);
    EXPECT_EQ(t.s->GetValue(), 3);
}

TEST(GUIStepper, TypedEntryTable) {
    Stepper<int> t;
    t.Range(1, 300, 1);
    t.s->SetValue(5);
    struct Case {
        const char* typed;
        int value;
        const char* shown;
        size_t events;
    };
    // Thousands separators are accepted, and results clamp into 1..300, firing only when the value
    // changes. Unparsable text, empty text and a value too large for int keep the old value and
    // restore its text.
    const Case cases[] = {
        {"1,000", 300, "300", 1}, {"12abc", 300, "300", 0}, {"300", 300, "300", 0},
        {"", 300, "300", 0},      {"-7", 1, "1", 1},        {"99999999999", 1, "1", 0},
    };
    for (const Case& c : cases) {
        const size_t before = t.changed.Count();
        t.TypeAndEnter(c.typed);
        EXPECT_EQ(t.s->GetValue(), c.value) << c.typed;
        EXPECT_EQ(t.s->field->GetText(), c.shown) << c.typed;
        EXPECT_EQ(t.changed.Count() - before, c.events) << c.typed;
        t.s->field->OnFocusLost();
    }
}

TEST(GUIStepper, PrefixSuffixAndFocus) {
    Stepper<int> t;
    t.Range(0, 32767, 1);
    t.s->prefix = "U ";
    t.s->suffix = " x";
    // Format 3 pads the number to three characters, "  7". While focused, the field shows and
    // selects only the padded number.
    t.s->format = 3;
    t.s->SetValue(7);
    EXPECT_EQ(t.s->field->GetText(), "U   7 x");
    t.s->field->OnFocusGained();
    EXPECT_EQ(t.s->field->GetText(), "  7");
    EXPECT_EQ(t.s->field->GetSelectedText(), "  7");
    t.s->field->InsertText("12");
    t.s->field->OnFocusLost();  // commit first, then the decoration
    EXPECT_EQ(t.s->GetValue(), 12);
    EXPECT_EQ(t.s->field->GetText(), "U  12 x");
    EXPECT_EQ(t.changed.Count(), 1u);
}

TEST(GUIStepper, DoubleStepsOnTheGridTypedValuesDoNot) {
    Stepper<double> t;
    t.Range(1.0, 5.0, 0.5);
    t.s->format = 2;
    // Clicks land on the 0.5 grid from minimum 1, so 1.2 goes up to 1.5 and down to 1.0, while a
    // typed 1.23 stays off the grid. Format 2 shows two decimals.
    t.s->SetValue(1.2);
    t.Click(t.s->buttonUp);
    EXPECT_DOUBLE_EQ(t.s->GetValue(), 1.5);
    t.s->SetValue(1.2);
    t.Click(t.s->buttonDown);
    EXPECT_DOUBLE_EQ(t.s->GetValue(), 1.0);
    EXPECT_EQ(t.s->field->GetText(), "1.00");
    t.TypeAndEnter("1.23");
    EXPECT_DOUBLE_EQ(t.s->GetValue(), 1.23);
    EXPECT_EQ(t.s->field->GetText(), "1.23");
    for (const char* bad : {"inf", "nan", "1.2.3", "x"}) {
        t.TypeAndEnter(bad);
        EXPECT_DOUBLE_EQ(t.s->GetValue(), 1.23) << bad;
    }
    t.TypeAndEnter("1,004.5");
    EXPECT_DOUBLE_EQ(t.s->GetValue(), 5.0);
}

TEST(GUIStepper, UnsignedBounds) {
    Stepper<unsigned int> t;
    t.Range(0u, 100u, 1u);
    // Stepping never wraps: down at 0 stays 0, up at 4294967295 stays there, and 5 down by 10
    // clamps to 1. Negative text and 4,294,967,296, one past the largest value, are rejected.
    t.Click(t.s->buttonDown);
    EXPECT_EQ(t.s->GetValue(), 0u);
    t.Range(1u, 4294967295u, 1u);
    t.s->SetValue(4294967295u);
    t.Click(t.s->buttonUp);
    EXPECT_EQ(t.s->GetValue(), 4294967295u);
    t.s->step = 10;
    t.s->SetValue(5u);
    t.Click(t.s->buttonDown);
    EXPECT_EQ(t.s->GetValue(), 1u);
    t.TypeAndEnter("-1");
    EXPECT_EQ(t.s->GetValue(), 1u);
    t.TypeAndEnter("4,294,967,296");
    EXPECT_EQ(t.s->GetValue(), 1u);
    t.TypeAndEnter("4,294,967,295");
    EXPECT_EQ(t.s->GetValue(), 4294967295u);
}

TEST(GUIStepper, RaisedMinimumMovesTheValueWithoutAnEvent) {
    Stepper<int> t;
    t.Range(0, 300, 1);
    t.s->SetValue(3);
    // Setting the value again after raising the minimum moves 3 to 10 without an event.
    t.s->minimum = 10;
    t.s->SetValue(t.s->GetValue());
    EXPECT_EQ(t.s->GetValue(), 10);
    EXPECT_EQ(t.changed.Count(), 0u);
    t.s->minimum = 20;
    t.s->maximum = 5;
    t.s->SetValue(7);
    EXPECT_EQ(t.s->GetValue(), 5);  // minimum above maximum: the maximum
}

TEST(GUIStepper, RoundedReachesThePartsGlossOnlyThem) {
    Stepper<int> t;
    t.s->SetFlag(v::GUIView::Rounded, true);
    EXPECT_TRUE(t.s->HasFlag(v::GUIView::Rounded));
    EXPECT_TRUE(t.s->field->HasFlag(v::GUIView::Rounded));
    EXPECT_TRUE(t.s->buttonUp->HasFlag(v::GUIView::Rounded));
    t.s->SetFlag(v::GUIView::Gloss, true);
    EXPECT_FALSE(t.s->HasFlag(v::GUIView::Gloss));
    EXPECT_TRUE(t.s->buttonDown->HasFlag(v::GUIView::Gloss));
    // The stepper drops Gloss for itself but passes it to the buttons; flag index 18 throws
    // out_of_range.
    EXPECT_THROW(t.s->SetFlag(18, true), std::out_of_range);
}

} // namespace

}  // namespace MQ_TEST_FILE
