/*
 * Exercises the dialog widgets of the v GUI: the base dialog's layout, its buttons and modal
 * closing, the modal queue, the About and Preferences variants, and the section and HTML text area
 * views. Each fixture test builds an 800x600 test display, makes it current and drives its GUI
 * directly with synthetic pointer and key events. Frames are rendered before any hit test so the
 * modal view has been laid out. Views made with new are balanced by release, sometimes right after
 * they are handed to a parent that keeps them.
 */
#include "graphics2d_fakes.h"
#include "gui_widget_helpers.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIDialog.h"
#include "v/v_GUIFactory.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUISection.h"
#include "v/v_GUIStandardIcon.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextAreaHTML.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using widgettest::Recorder;
using R = v::Rectangle<float>;
namespace PointerPhase = v::PointerPhase;

// Overrides RecreateRenderContext with a no-op so a display can be built without any render
// context.
class TestDisplay : public v::Display {
public:
    TestDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

class GUIDialogTest : public g2dfakes::Graphics2DFixture {
protected:
    // The fake graphics are set up first, then the display is made current, and the GUI under test
    // is taken from that display.
    void SetUp() override {
        g2dfakes::Graphics2DFixture::SetUp();
        display = std::make_unique<TestDisplay>(800, 600);
        v::Display::SetCurrent(display.get());
        gui = display->GetGUI();
    }
    // The display is destroyed while the fake graphics still exist, and only then is the current
    // display cleared.
    void TearDown() override {
        display.reset();
        v::Display::SetCurrent(nullptr);
        g2dfakes::Graphics2DFixture::TearDown();
    }
    // OnDisplayPointers takes a batch, so a single sample is wrapped in a vector.
    void Pointer(int phase, float x, float y) {
        v::Pointer p;
        p.x = x;
        p.y = y;
        p.phase = phase;
        std::vector<v::Pointer> samples{p};
        gui->OnDisplayPointers(display.get(), &samples);
    }
    // A button only fires on a press followed by a release over it, so a click is those two events
    // at one point.
    void Click(float x, float y) {
        Pointer(PointerPhase::DOWN, x, y);
        Pointer(PointerPhase::UP, x, y);
    }
    // Sends key 256 with state 2 and then state 0; the tests rely on this closing the current
    // modal view as a cancel.
    void Escape() {
        v::Display::KeyEventData k;
        k.key = 256;
        k.state = 2;
        gui->OnDisplayKey(display.get(), &k);
        k.state = 0;
        gui->OnDisplayKey(display.get(), &k);
    }
    // Lays out the modal view as a frame would.
    void Frame() { gui->Render(); }
    // Frames are in the parent's coordinates, so the midpoint is converted to window coordinates
    // before pointer events use it. For example, a frame of (165, 0, 65, 25) gives (197.5, 12.5)
    // before the conversion.
    v::GUIPoint Centre(v::GUIView* view) {
        const R f = view->GetFrame();
        return view->ConvertPointToWindow(v::GUIPoint(f.x + f.width / 2, f.y + f.height / 2));
    }
    std::unique_ptr<TestDisplay> display;
    v::GUI* gui = nullptr;
};

// A default dialog is 400 by 210. Its buttons are 65 wide and 75 apart, and the OK button ends at
// 315 + 65 = 380, which is 20 in from the right edge, the same inset the content view has on the
// left.
TEST_F(GUIDialogTest, NewDialogLayout) {
    auto* d = new v::GUIDialog();
    d->LayoutIfNeededRecursive();
    d->LayoutIfNeededRecursive();
    EXPECT_EQ(d->GetFrame().width, 400.0f);
    EXPECT_EQ(d->GetFrame().height, 210.0f);
    EXPECT_FALSE(d->icon->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(d->titleLabel->GetText(), "Title");
    EXPECT_EQ(d->titleLabel->GetFontSize(), 13);
    struct Case {
        v::GUIButton* button;
        const char* name;
        const char* label;
        float x;
    };
    for (const Case& c : {Case{d->cancelButton, "cancel", "Cancel", 165}, Case{d->otherButton, "other", "Other", 240},
                          Case{d->okButton, "ok", "OK", 315}}) {
        EXPECT_EQ(c.button->name, c.name);
        EXPECT_EQ(c.button->label->GetText(), c.label);
        EXPECT_EQ(c.button->GetFrame(), R(c.x, 0, 65, 25)) << c.name;
    }
    // 170 + 25 button height + 15 = 210, the dialog's height.
    EXPECT_EQ(d->buttonRow->GetFrame().y, 170.0f);  // 15 above the bottom
    EXPECT_EQ(d->contentView->GetFrame(), R(20, 50, 360, 100));
    d->contentView->SetHeight(200);
    d->LayoutIfNeededRecursive();
    // The content view grew by 100, and the dialog grew with it: 210 + 100 = 310.
    EXPECT_EQ(d->GetFrame().height, 310.0f);
    // A nonzero icon kind shows the icon and stores the kind, while kind 0 hides it again.
    d->SetIcon(15);
    EXPECT_TRUE(d->icon->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(d->icon->kind, 15);
    d->SetIcon(0);
    EXPECT_FALSE(d->icon->HasFlag(v::GUIView::Visible));
    d->release();
}

// Each way of closing the dialog must fire exactly one button event, and only a completed click on
// a button counts.
TEST_F(GUIDialogTest, ButtonsFireOnceAndClose) {
    auto* d = new v::GUIDialog();
    Recorder<v::GUIDialogButton::Type> pressed;
    pressed.Listen(d->buttonEvent);
    d->Show();
    Frame();
    Frame();
    EXPECT_EQ(gui->GetModalView(), d);
    // A press released outside fires nothing.
    const v::GUIPoint ok = Centre(d->okButton);
    Pointer(PointerPhase::DOWN, ok.x, ok.y);
    Pointer(PointerPhase::MOVED, ok.x + 300, ok.y);
    Pointer(PointerPhase::UP, ok.x + 300, ok.y);
    EXPECT_EQ(pressed.Count(), 0u);
    EXPECT_EQ(gui->GetModalView(), d);
    // A click outside the dialog does nothing.
    Click(5, 5);
    EXPECT_EQ(gui->GetModalView(), d);
    Click(ok.x, ok.y);
    ASSERT_EQ(pressed.Count(), 1u);
    EXPECT_EQ(pressed.values[0], v::GUIDialogButton::OK);
    EXPECT_EQ(gui->GetModalView(), nullptr);

    // The same dialog can be shown again after it has closed; both the Other button and Escape
    // close it, and Escape reports Cancel.
    d->Show();
    Frame();
    const v::GUIPoint other = Centre(d->otherButton);
    Click(other.x, other.y);
    EXPECT_EQ(pressed.values.back(), v::GUIDialogButton::Other);
    d->Show();
    Frame();
    Escape();
    EXPECT_EQ(pressed.values.back(), v::GUIDialogButton::Cancel);
    EXPECT_EQ(pressed.Count(), 3u);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    d->release();
}

// Showing a dialog while another is modal queues it instead. Close only acts on the current modal
// view, and closing that view promotes the next one in the queue.
TEST_F(GUIDialogTest, QueuedDialogsAndClose) {
    auto* a = new v::GUIDialog();
    auto* b = new v::GUIDialog();
    a->Show();
    b->Show();
    EXPECT_EQ(gui->GetModalView(), a);
    b->Close();  // not the current modal view: nothing
    EXPECT_EQ(gui->GetModalView(), a);
    EXPECT_EQ(gui->GetModalQueue().size(), 1u);
    a->Close();
    EXPECT_EQ(gui->GetModalView(), b);
    Escape();
    EXPECT_EQ(gui->GetModalView(), nullptr);
    a->release();
    b->release();
}

// The About view closes on the press; the drag and release of the same pointer leave the
// dialog queued behind it alone.
TEST_F(GUIDialogTest, AboutClosesOnlyItself) {
    auto* about = new v::GUIDialogAbout();
    auto* queued = new v::GUIDialog();
    Recorder<v::GUIDialogButton::Type> pressed;
    pressed.Listen(queued->buttonEvent);
    about->Show();
    queued->Show();
    Frame();
    const v::GUIPoint c = Centre(about);
    // The About view closes on the press itself, so the queued dialog is already modal before the
    // move and release arrive. Those events must not press any of its buttons.
    Pointer(PointerPhase::DOWN, c.x, c.y);
    EXPECT_EQ(gui->GetModalView(), queued);
    Pointer(PointerPhase::MOVED, c.x + 3, c.y);
    Pointer(PointerPhase::UP, c.x + 3, c.y);
    EXPECT_EQ(gui->GetModalView(), queued);
    queued->Close();
    // Escape closes the About view without an event.
    about->Show();
    Escape();
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_EQ(pressed.Count(), 0u);
    // Its areas are found by name.
    v::GUIView* root = about->FindView("root");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->FindView("content"), nullptr);
    about->release();
    queued->release();
}

// An About view larger than the window, scrolled to its far corner and closed, shows its top
// left corner again when shown next.
TEST_F(GUIDialogTest, AboutReopensAtItsTop) {
    // A minimum root size of 1000 by 900 is larger than the 800 by 600 window, so the view scrolls
    // and shows its scrollbars.
    auto* about = new v::GUIDialogAbout();
    about->SetMinimumRootSize(1000, 900);
    about->Show();
    Frame();
    ASSERT_TRUE(about->verticalBar->HasFlag(v::GUIView::Visible));
    const v::GUIPoint c = Centre(about);
    // A wheel event with a vertical delta of -10 at the view's centre moves the root upward, and
    // setting the horizontal bar to 1.0 moves it to the far end.
    v::Display::ScrollEventData wheel{c.x, c.y, 0.0f, -10.0f};
    gui->OnDisplayScroll(display.get(), &wheel);
    about->horizontalBar->SetPosition(1.0f);
    Frame();
    EXPECT_LT(about->root->GetFrame().y, 0.0f);
    EXPECT_LT(about->root->GetFrame().x, 0.0f);
    // Closing and showing again resets both bars to 0 and puts the root back at the origin.
    about->Close();
    about->Show();
    Frame();
    EXPECT_EQ(about->verticalBar->position, 0.0f);
    EXPECT_EQ(about->horizontalBar->position, 0.0f);
    EXPECT_EQ(about->root->GetFrame().x, 0.0f);
    EXPECT_EQ(about->root->GetFrame().y, 0.0f);
    about->Close();
    about->release();
}

// The preferences dialog is 550 by 500. Only its OK button is visible, labelled Done.
TEST_F(GUIDialogTest, PreferencesDialog) {
    auto* p = new v::GUIDialogPreferences();
    EXPECT_EQ(p->GetFrame().width, 550.0f);
    EXPECT_EQ(p->GetFrame().height, 500.0f);
    EXPECT_FALSE(p->cancelButton->HasFlag(v::GUIView::Visible));
    EXPECT_FALSE(p->otherButton->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(p->okButton->label->GetText(), "Done");
    EXPECT_EQ(p->titleLabel->GetText(), "Preferences");
    auto* general = new v::GUIView();
    general->name = "general";
    auto* osc = new v::GUIView();
    osc->name = "osc";
    p->AddPage("General", general);
    p->AddPage("OSC", osc);
    // The dialog keeps the pages after the test releases its own references, and GetPage returns
    // null for indices outside 0..1.
    general->release();
    osc->release();
    EXPECT_EQ(p->GetPage(0), general);
    EXPECT_EQ(p->GetPage(1), osc);
    EXPECT_EQ(p->GetPage(-1), nullptr);
    EXPECT_EQ(p->GetPage(2), nullptr);
    const int selected = p->tabPanel->GetSelectedIndex();
    // SelectPage matches a page view's name. An empty or unknown name leaves the selected tab
    // unchanged, while "osc" selects tab 1.
    p->SelectPage("");
    p->SelectPage("midi");
    EXPECT_EQ(p->tabPanel->GetSelectedIndex(), selected);
    p->SelectPage("osc");
    EXPECT_EQ(p->tabPanel->GetSelectedIndex(), 1);

    Recorder<v::GUIDialogButton::Type> pressed;
    pressed.Listen(p->buttonEvent);
    p->Show();
    Frame();
    Frame();
    const v::GUIPoint done = Centre(p->okButton);
    Click(done.x, done.y);
    ASSERT_EQ(pressed.Count(), 1u);
    EXPECT_EQ(pressed.values[0], v::GUIDialogButton::OK);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    p->release();
}

// No display is needed here. Layout runs three times so sizes that follow the contents settle; an
// empty section at width 300 is 43 high.
TEST(GUISection, HeightFollowsContents) {
    auto* s = new v::GUISection();
    s->SetWidth(300);
    for (int i = 0; i < 3; ++i) s->LayoutIfNeededRecursive();
    EXPECT_EQ(s->GetFrame().height, 43.0f);
    EXPECT_EQ(s->GetTitleLabel()->GetText(), "Section");
    auto* a = new v::GUIView();
    a->SetHeight(20);
    auto* b = new v::GUIView();
    b->SetHeight(30);
    s->GetContentView()->AddView(a);
    s->GetContentView()->AddView(b);
    a->release();
    b->release();
    for (int i = 0; i < 3; ++i) s->LayoutIfNeededRecursive();
    // Children stack with a 10 inset and a 10 gap: a is at 10 and ends at 30, b starts at 40 and
    // ends at 70, and the content is 70 + 10 = 80 high.
    EXPECT_EQ(a->GetFrame().y, 10.0f);
    EXPECT_EQ(b->GetFrame().y, 40.0f);  // 10 apart
    EXPECT_EQ(a->GetFrame().x, 10.0f);
    EXPECT_EQ(s->GetContentView()->GetFrame().height, 80.0f);
    // 20 header + 3 + 80 content = 103.
    EXPECT_EQ(s->GetFrame().height, 20.0f + 3 + 80);
    s->GetHeader()->SetVisible(false);
    for (int i = 0; i < 3; ++i) s->LayoutIfNeededRecursive();
    // With the header hidden, the section is as high as its content, and the content moves to the
    // top.
    EXPECT_EQ(s->GetFrame().height, 80.0f);
    EXPECT_EQ(s->GetContentView()->GetFrame().y, 0.0f);
    s->release();
    // The factory name "section" must produce a GUISection.
    v::GUIView* made = v::GUIViewFactories::Create("section");
    EXPECT_NE(dynamic_cast<v::GUISection*>(made), nullptr);
    made->release();
}

// The HTML area is read-only and takes no focus. SetText stores the converted form of the markup,
// and InsertText leaves that text unchanged.
TEST(GUITextAreaHTML, ShowsTheConvertedDocument) {
    auto* h = new v::GUITextAreaHTML();
    EXPECT_FALSE(h->editable);
    EXPECT_FALSE(h->HasFlag(v::GUIView::Focusable));
    h->SetText("<h2>Title</h2><p>Text</p>");
    EXPECT_EQ(h->GetText(), "\n\x1bs+8\x1bTitle\x1bs\x1b\nText\n");
    h->InsertText("x");
    EXPECT_EQ(h->GetText(), "\n\x1bs+8\x1bTitle\x1bs\x1b\nText\n");
    // In preformatted mode the blank line between a and b is kept and the closing tag is dropped,
    // as the expected string shows.
    h->preformatted = true;
    h->SetText("a\n\nb</p>");
    EXPECT_EQ(h->GetText(), "\na\n\nb\n");
    h->release();
    v::GUIView* made = v::GUIViewFactories::Create("textAreaHTML");
    EXPECT_NE(dynamic_cast<v::GUITextAreaHTML*>(made), nullptr);
    made->release();
}

} // namespace

}  // namespace MQ_TEST_FILE
