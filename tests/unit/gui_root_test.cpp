#include "graphics2d_fakes.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUITextField.h"
#include "v/v_GUITextResponder.h"
#include "v/v_GUIView.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"

#include "capture_channel.h"

#include <Poco/AutoPtr.h>
#include <Poco/Message.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using v::GUIPoint;
using v::GUIView;
namespace PointerPhase = v::PointerPhase;
using R = v::Rectangle<float>;

// A display without a window, for driving the root's handlers directly.
class TestDisplay : public v::Display {
public:
    TestDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
    void SetFocusedForTest(bool f) { focused = f; }
    // The root the display's own calls reach (DropPastes); the test owns it.
    void SetGUIForTest(v::GUI* root) { gui = root; }
    void SetCursorForTest(float x, float y) {
        cursorX = x;
        cursorY = y;
    }
};

// Records what the root hands it.
class Probe : public v::GUITextResponder {
public:
    Probe(const R& frame, std::vector<std::string>* log, const std::string& tag)
        : v::GUITextResponder(frame, v::Color(0, 0, 0, 0)), log(log), tag(tag) {}

    void OnPointerDown(int, float x, float y, int) override { Log("down", x, y); }
    void OnPointerHover(int, float x, float y, int) override { Log("hover", x, y); }
    void OnPointerDrag(int, float x, float y, int) override { Log("drag", x, y); }
    void OnPointerUp(int, float x, float y, int) override { Log("up", x, y); }
    void OnPointerCancel(int, float x, float y, int) override { Log("cancel", x, y); }
    void OnScroll(float, float, float, float) override { log->push_back(tag + ":scroll"); }
    void OnPointerEnter() override { log->push_back(tag + ":enter"); }
    void OnPointerLeave() override { log->push_back(tag + ":leave"); }
    void OnFocusGained() override { log->push_back(tag + ":focus"); }
    void OnFocusLost() override { log->push_back(tag + ":blur"); }
    void OnAddedToParent() override { log->push_back(tag + ":added"); }
    void OnRemovedFromParent() override { log->push_back(tag + ":removed"); }
    bool OnKeyDown(const v::Display::KeyEventData& k) override {
        log->push_back(tag + ":key" + std::to_string(k.key));
        return consumeKeys;
    }
    void InsertText(const std::string& t) override { log->push_back(tag + ":text " + t); }
    bool AcceptsTab() const override { return acceptsTab; }

    void Log(const char* what, float x, float y) {
        log->push_back(tag + ":" + what + " " + std::to_string(static_cast<int>(x)) + "," +
                       std::to_string(static_cast<int>(y)));
    }

    std::vector<std::string>* log;
    std::string tag;
    bool consumeKeys = false;
    bool acceptsTab = false;
};

v::Pointer Sample(int phase, float x, float y, int id = 0) {
    v::Pointer p;
    p.id = id;
    p.x = x;
    p.y = y;
    p.phase = phase;
    p.tapCount = 1;
    return p;
}

v::Display::KeyEventData Key(int key, int state, int modifiers = 0) {
    v::Display::KeyEventData k;
    k.key = key;
    k.state = state;
    k.modifiers = modifiers;
    return k;
}

class GUIRootTest : public g2dfakes::Graphics2DFixture {
protected:
    void SetUp() override {
        g2dfakes::Graphics2DFixture::SetUp();
        display = std::make_unique<TestDisplay>(800, 600);
        gui = new v::GUI(display.get());
    }
    void TearDown() override {
        delete gui;
        GUIView::SetHoveredView(nullptr);
        v::Display::SetCurrent(nullptr);
        display.reset();
        g2dfakes::Graphics2DFixture::TearDown();
    }

    // A new probe added to the parent (the root when null); the parent holds the only reference.
    Probe* Add(const R& frame, const std::string& tag, GUIView* parent = nullptr, bool pointerTarget = true) {
        auto* p = new Probe(frame, &log, tag);
        p->SetFlag(GUIView::PointerTarget, pointerTarget);
        (parent ? parent : gui)->AddView(p);
        p->release();
        log.pop_back();  // its "added" line
        return p;
    }
    // A new probe that is in no tree; the caller owns the reference.
    Probe* Loose(const R& frame, const std::string& tag) {
        auto* p = new Probe(frame, &log, tag);
        p->SetFlag(GUIView::PointerTarget, true);
        return p;
    }

    void Pointers(std::vector<v::Pointer> samples) { gui->OnDisplayPointers(display.get(), &samples); }
    void Press(float x, float y, int id = 0) { Pointers({Sample(PointerPhase::DOWN, x, y, id)}); }
    void Release(float x, float y, int id = 0) { Pointers({Sample(PointerPhase::UP, x, y, id)}); }
    bool KeyEvent(int key, int state, int mods = 0) {
        auto k = Key(key, state, mods);
        return gui->OnDisplayKey(display.get(), &k);
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    std::unique_ptr<TestDisplay> display;
    v::GUI* gui = nullptr;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(GUIRootTest, ConstructionAndDispatchOrder) {
    EXPECT_EQ(gui->GetFrame(), R(0, 0, 800, 600));
    EXPECT_TRUE(gui->HasFlag(GUIView::FocusScope));
    EXPECT_EQ(gui->GetGraphics()->GetViewport(), v::Rectangle<int>(0, 0, 800, 600));

    Probe* p = Loose(R(0, 0, 10, 10), "p");
    p->HandlePointers({Sample(PointerPhase::DOWN, 1, 1), Sample(PointerPhase::MOVED, 2, 2),
                       Sample(PointerPhase::MOVED, 3, 3), Sample(PointerPhase::UP, 4, 4),
                       Sample(7, 5, 5), Sample(PointerPhase::HOVER, 6, 6), Sample(PointerPhase::CANCELLED, 7, 7)});
    EXPECT_EQ(TakeLog(), (Log{"p:down 1,1", "p:drag 2,2", "p:drag 3,3", "p:up 4,4", "p:hover 6,6", "p:cancel 7,7"}));
    p->release();
}

TEST_F(GUIRootTest, CaptureAndFocusOnPress) {
    Probe* panel = Add(R(100, 100, 300, 200), "panel", nullptr, false);
    Probe* button = Add(R(10, 10, 50, 20), "button", panel);
    Probe* plain = Add(R(100, 10, 50, 20), "plain", panel);
    plain->SetFlag(GUIView::Focusable, false);

    Press(115, 115);
    EXPECT_EQ(gui->GetFocusedView(), button);
    EXPECT_EQ(gui->GetCapturedView(0), button);
    // Drags and the release go to the captured view wherever the pointer is.
    Pointers({Sample(PointerPhase::MOVED, 700, 500)});
    Release(700, 500);
    EXPECT_EQ(gui->GetCapturedView(0), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"button:focus", "button:down 115,115", "button:drag 700,500", "button:up 700,500"}));

    // A press on a view without Focusable keeps the focus while it captures.
    Press(205, 115);
    EXPECT_EQ(gui->GetFocusedView(), button);
    EXPECT_EQ(gui->GetCapturedView(0), plain);
    Release(205, 115);
    // A second pointer is held independently.
    Press(115, 115, 3);
    EXPECT_EQ(gui->GetCapturedView(3), button);
    Release(115, 115, 3);
    TakeLog();

    // A press on empty space clears the focus; a move with nothing held does too.
    Press(5, 5);
    EXPECT_EQ(gui->GetFocusedView(), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"button:blur"}));
}

TEST_F(GUIRootTest, ModalFitAndCentring) {
    struct Case {
        float ww, wh, vw, vh;
        R want;
        int hMode, vMode;
    };
    const Case cases[] = {
        {500, 300, 600, 400, R(0, 0, 500, 300), 1, 1},
        {1000, 700, 200, 100, R(400, 300, 200, 100), 0, 0},
        {1001, 700, 200, 100, R(401, 300, 200, 100), 0, 0},
        {500, 300, 600, 100, R(0, 100, 500, 100), 1, 0},
    };
    for (const Case& tc : cases) {
        gui->SetSize(tc.ww, tc.wh);
        Probe* m = Loose(R(0, 0, tc.vw, tc.vh), "m");
        gui->PresentModal(m, false, true);
        gui->Render();
        EXPECT_EQ(m->GetFrame(), tc.want) << tc.ww << "x" << tc.wh;
        EXPECT_EQ(m->GetSizing().horizontalMode, tc.hMode);
        EXPECT_EQ(m->GetSizing().verticalMode, tc.vMode);
        gui->DismissModal(m);
        m->release();
    }
    // A stretching modal view follows the window on a resize.
    Probe* m = Loose(R(0, 0, 100, 100), "m");
    m->SetSizing(v::GUILayoutSizing{2, 0, 1, 1});
    gui->PresentModal(m, false, true);
    gui->SetSize(640, 480);
    EXPECT_EQ(m->GetFrame(), R(0, 190, 640, 100));
    gui->DismissModal(nullptr);
    m->release();
}

TEST_F(GUIRootTest, ModalQueueIsFirstInFirstOut) {
    Probe* a = Loose(R(0, 0, 10, 10), "a");
    Probe* b = Loose(R(0, 0, 10, 10), "b");
    Probe* c = Loose(R(0, 0, 10, 10), "c");
    gui->PresentModal(a, false, true);
    gui->PresentModal(b, true, true);
    gui->PresentModal(c, false, false);
    EXPECT_EQ(gui->GetModalView(), a);
    gui->DismissModal(b);  // not the shown one: ignored
    EXPECT_EQ(gui->GetModalView(), a);
    gui->DismissModal(nullptr);
    EXPECT_EQ(gui->GetModalView(), b);
    gui->DismissModal(b);
    EXPECT_EQ(gui->GetModalView(), c);
    gui->DismissModal(c);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"a:added", "a:focus", "a:removed", "a:blur", "b:added", "b:focus", "b:removed", "b:blur",
                              "c:added", "c:focus", "c:removed", "c:blur"}));
    a->release();
    b->release();
    c->release();
}

TEST_F(GUIRootTest, OneEscapeKeystrokeDismissesOneModalView) {
    Probe* a = Loose(R(0, 0, 10, 10), "a");
    Probe* b = Loose(R(0, 0, 10, 10), "b");
    gui->PresentModal(a, false, true);
    gui->PresentModal(b, false, true);
    EXPECT_TRUE(KeyEvent(256, 2));
    EXPECT_EQ(gui->GetModalView(), b);
    EXPECT_TRUE(KeyEvent(256, 2));  // auto-repeat
    EXPECT_TRUE(KeyEvent(256, 0));  // release
    EXPECT_EQ(gui->GetModalView(), b);
    EXPECT_TRUE(KeyEvent(256, 2));
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_TRUE(KeyEvent(256, 0));
    // With nothing shown Escape reaches the focused view again.
    Probe* f = Add(R(0, 0, 10, 10), "f");
    gui->SetFocus(f);
    TakeLog();
    EXPECT_FALSE(KeyEvent(256, 2));
    EXPECT_EQ(TakeLog(), (Log{"f:key256"}));
    // A modal view that ignores Escape lets it through.
    gui->PresentModal(a, false, false);
    KeyEvent(256, 0);
    EXPECT_FALSE(KeyEvent(256, 2));
    EXPECT_EQ(gui->GetModalView(), a);
    gui->DismissModal(a);
    a->release();
    b->release();
}

TEST_F(GUIRootTest, ModalPointerRoutingAndOutsidePress) {
    Probe* under = Add(R(0, 0, 800, 600), "under");
    Probe* m = Loose(R(0, 0, 200, 100), "m");
    Add(R(10, 10, 20, 20), "inner", m);
    gui->PresentModal(m, true, true);
    gui->Render();  // centres at (300, 250)
    TakeLog();
    Press(315, 265);
    Release(315, 265);
    EXPECT_EQ(TakeLog(), (Log{"m:blur", "inner:focus", "inner:down 315,265", "inner:up 315,265"}));
    m->SetFlag(GUIView::PointerTarget, false);
    Press(450, 300);  // inside the modal view's frame, on nothing: stays
    EXPECT_EQ(gui->GetModalView(), m);
    Press(5, 5);  // outside: dismissed; the tree under it got nothing
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"inner:blur", "m:removed"}));
    (void)under;
    m->release();
}

TEST_F(GUIRootTest, PopupPlacement) {
    struct Case {
        const char* name;
        R anchor;
        int placement;
        float w, h;
        GUIPoint want;
    };
    const Case cases[] = {
        {"below, no room: above", R(10, 680, 80, 20), 1, 150, 200, GUIPoint(10, 480)},
        {"below, fits", R(10, 10, 80, 20), 1, 150, 200, GUIPoint(10, 30)},
        {"below, right edges aligned", R(950, 10, 40, 20), 1, 150, 200, GUIPoint(840, 30)},
        {"below, taller than the window", R(0, 0, 60, 25), 1, 60, 900, GUIPoint(0, -200)},
        {"beside, no room right: left", R(900, 100, 150, 25), 0, 150, 300, GUIPoint(750, 100)},
        {"beside, right", R(10, 100, 100, 25), 0, 150, 300, GUIPoint(110, 100)},
        {"beside, bottoms aligned", R(10, 600, 100, 25), 0, 150, 300, GUIPoint(110, 325)},
        {"other placement", R(500, 500, 10, 10), 7, 150, 300, GUIPoint(0, 0)},
    };
    gui->SetSize(1000, 700);
    Probe* owner = Add(R(0, 0, 10, 10), "owner");
    for (const Case& tc : cases) {
        Probe* p = Loose(R(0, 0, tc.w, tc.h), "p");
        gui->ShowPopup(p, owner, tc.anchor, tc.placement, false);
        EXPECT_EQ(GUIPoint(p->GetFrame().x, p->GetFrame().y), tc.want) << tc.name;
        gui->CloseAllPopups();
        p->release();
    }
}

TEST_F(GUIRootTest, PopupStackAndOwner) {
    Probe* owner = Add(R(10, 10, 100, 20), "owner");
    Probe* other = Add(R(300, 300, 100, 20), "other");
    Probe* popup = Loose(R(0, 0, 100, 100), "popup");
    Probe* item = Add(R(0, 0, 100, 20), "item", popup);
    // The press that opens the pop-up is held by the owner: it is cancelled.
    Press(20, 20);
    EXPECT_EQ(gui->GetCapturedView(0), owner);
    gui->ShowPopup(popup, owner, R(10, 10, 100, 20), 1, false);
    gui->ShowPopup(popup, owner, R(10, 10, 100, 20), 1, false);  // already on top
    EXPECT_EQ(gui->GetPopupStack().size(), 1u);
    EXPECT_EQ(gui->GetCapturedView(0), nullptr);
    EXPECT_EQ(popup->GetFrame(), R(10, 30, 100, 100));
    EXPECT_EQ(TakeLog(), (Log{"owner:focus", "owner:down 20,20", "popup:added", "popup:cancel 0,0", "owner:cancel 0,0"}));

    // The release over the owner keeps it open; the next press on the owner closes it.
    Release(20, 20);
    EXPECT_EQ(gui->GetPopupStack().size(), 1u);
    Press(20, 20);
    EXPECT_TRUE(gui->GetPopupStack().empty());
    TakeLog();

    // A non-menu pop-up view first reached by a move gets a press first and holds the pointer.
    gui->ShowPopup(popup, owner, R(10, 10, 100, 20), 1, false);
    TakeLog();
    Pointers({Sample(PointerPhase::MOVED, 20, 35)});
    EXPECT_EQ(gui->GetCapturedView(0), item);
    EXPECT_EQ(gui->GetFocusedView(), item);
    Release(20, 35);
    EXPECT_EQ(TakeLog(), (Log{"item:focus", "item:down 20,35", "item:drag 20,35", "item:up 20,35"}));

    // A press elsewhere closes every pop-up.
    Press(350, 310);
    EXPECT_TRUE(gui->GetPopupStack().empty());
    EXPECT_NE(gui->GetFocusedView(), other);
    EXPECT_EQ(TakeLog(), (Log{"popup:cancel 0,0", "item:blur", "popup:removed"}));

    // Resizing the window closes the pop-ups.
    gui->ShowPopup(popup, owner, R(10, 10, 100, 20), 1, true);
    gui->SetSize(640, 480);
    EXPECT_TRUE(gui->GetPopupStack().empty());
    popup->release();
}

TEST_F(GUIRootTest, ScrollGoesToScrollTargets) {
    Probe* a = Add(R(0, 0, 100, 100), "a");
    Probe* b = Add(R(10, 10, 10, 10), "b", a);
    a->SetFlag(GUIView::ScrollTarget, true);
    v::Display::ScrollEventData d;
    d.x = 15;
    d.y = 15;
    d.deltaX = 0;
    d.deltaY = 1;
    gui->OnDisplayScroll(display.get(), &d);
    b->SetFlag(GUIView::ScrollTarget, true);
    gui->OnDisplayScroll(display.get(), &d);
    EXPECT_EQ(TakeLog(), (Log{"a:scroll", "b:scroll"}));
}

TEST_F(GUIRootTest, TabMovesInsideTheFocusScope) {
    Probe* outside = Add(R(0, 0, 10, 10), "outside");
    Probe* page = Add(R(0, 100, 400, 400), "page");
    page->SetFlag(GUIView::FocusScope, true);
    Probe* first = Add(R(0, 0, 10, 10), "first", page);
    Probe* box = Add(R(0, 20, 100, 100), "box", page);  // not a candidate; its child is
    Probe* second = Add(R(0, 0, 10, 10), "second", box);
    Probe* third = Add(R(0, 40, 10, 10), "third", page);
    Probe* disabled = Add(R(0, 60, 10, 10), "disabled", page);
    for (Probe* p : {outside, first, second, third, disabled}) p->SetFlag(GUIView::TextInput, true);
    disabled->SetFlag(GUIView::Enabled, false);

    gui->SetFocus(first);
    EXPECT_TRUE(KeyEvent(258, 2));
    EXPECT_EQ(gui->GetFocusedView(), second);
    EXPECT_TRUE(KeyEvent(258, 2));
    EXPECT_EQ(gui->GetFocusedView(), third);
    EXPECT_TRUE(KeyEvent(258, 2));
    EXPECT_EQ(gui->GetFocusedView(), first);  // wraps inside the page
    EXPECT_TRUE(KeyEvent(258, 2, 1));
    EXPECT_EQ(gui->GetFocusedView(), third);
    EXPECT_TRUE(KeyEvent(258, 2, 1));
    EXPECT_EQ(gui->GetFocusedView(), second);
    // The release reaches the focused view.
    TakeLog();
    EXPECT_FALSE(KeyEvent(258, 0));
    EXPECT_EQ(TakeLog(), (Log{"second:key258"}));

    // A focused view that stopped being a candidate: the first candidate forward, the last backward.
    second->SetFlag(GUIView::TextInput, false);
    EXPECT_TRUE(KeyEvent(258, 2));
    EXPECT_EQ(gui->GetFocusedView(), first);
    second->SetFlag(GUIView::TextInput, true);
    first->SetFlag(GUIView::Enabled, false);
    EXPECT_TRUE(KeyEvent(258, 2, 1));
    EXPECT_EQ(gui->GetFocusedView(), third);
    first->SetFlag(GUIView::Enabled, true);

    // A view that takes Tab gets the key instead.
    third->acceptsTab = true;
    third->consumeKeys = true;
    TakeLog();
    EXPECT_TRUE(KeyEvent(258, 2));
    EXPECT_EQ(gui->GetFocusedView(), third);
    EXPECT_EQ(TakeLog(), (Log{"third:key258"}));

    // The only candidate of its scope: consumed, nothing moves.
    gui->SetFocus(outside);
    page->SetVisible(false);
    EXPECT_TRUE(KeyEvent(258, 2));
    EXPECT_EQ(gui->GetFocusedView(), outside);
}

TEST_F(GUIRootTest, HiddenFocusIsDroppedAndHiddenRootEatsText) {
    Probe* f = Add(R(0, 0, 10, 10), "f");
    f->SetFlag(GUIView::TextInput, true);
    gui->SetFocus(f);
    std::string text = "x";
    gui->OnDisplayText(display.get(), &text);
    f->SetVisible(false);
    EXPECT_FALSE(KeyEvent(65, 2));
    EXPECT_EQ(gui->GetFocusedView(), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"f:focus", "f:text x", "f:blur"}));

    f->SetVisible(true);
    gui->SetFocus(f);
    gui->SetVisible(false);
    EXPECT_TRUE(gui->OnDisplayText(display.get(), &text));
    EXPECT_EQ(TakeLog(), (Log{"f:focus"}));
    gui->SetVisible(true);
}

TEST_F(GUIRootTest, HoverFollowsTheCursorOnlyWithFocus) {
    Probe* a = Add(R(10, 10, 50, 50), "a");
    a->SetFlag(GUIView::HoverTarget, true);
    display->SetCursorForTest(20, 20);
    display->SetFocusedForTest(false);
    gui->Render();
    EXPECT_EQ(GUIView::GetHoveredView(), nullptr);
    display->SetFocusedForTest(true);
    gui->Render();
    EXPECT_EQ(GUIView::GetHoveredView(), a);
    display->SetCursorForTest(200, 200);
    gui->Render();
    EXPECT_EQ(GUIView::GetHoveredView(), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"a:enter", "a:leave"}));
}

// ---- lifetime: the root never reaches a destroyed view

TEST_F(GUIRootTest, ViewDestroyedWhileCaptured) {
    Probe* a = Add(R(0, 0, 50, 50), "a");
    Press(10, 10);
    gui->SetFocus(nullptr);
    gui->RemoveView(a);  // destroys it
    Pointers({Sample(PointerPhase::MOVED, 20, 20)});
    Release(20, 20);
    EXPECT_EQ(gui->GetCapturedView(0), nullptr);
    Press(10, 10, 1);
    Probe* b = Add(R(0, 0, 50, 50), "b");
    Press(10, 10, 2);
    gui->RemoveView(b);
    gui->CancelPointers();
}

TEST_F(GUIRootTest, ViewDestroyedWhileHovered) {
    Probe* a = Add(R(0, 0, 50, 50), "a");
    a->SetFlag(GUIView::HoverTarget, true);
    display->SetFocusedForTest(true);
    display->SetCursorForTest(10, 10);
    gui->Render();
    ASSERT_EQ(GUIView::GetHoveredView(), a);
    gui->RemoveView(a);
    EXPECT_EQ(GUIView::GetHoveredView(), nullptr);
    gui->Render();
}

TEST_F(GUIRootTest, ViewDestroyedWhileModalOrQueued) {
    Probe* a = Loose(R(0, 0, 10, 10), "a");
    Probe* b = Loose(R(0, 0, 10, 10), "b");
    Probe* c = Loose(R(0, 0, 10, 10), "c");
    // Views that take no focus: the root holds no reference to them.
    for (Probe* p : {a, b, c}) p->SetFlag(GUIView::Focusable, false);
    gui->PresentModal(a, true, true);
    gui->PresentModal(b, true, true);
    gui->PresentModal(c, true, true);
    b->release();  // queued and destroyed: never shown
    a->release();  // shown and destroyed: the next request is shown
    EXPECT_EQ(gui->GetModalView(), c);
    EXPECT_TRUE(gui->GetModalQueue().empty());
    gui->Render();
    KeyEvent(256, 2);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"a:added", "c:added", "c:removed"}));
    c->release();

    // A modal view that holds the focus outlives its owner's reference until it is dismissed.
    KeyEvent(256, 0);
    Probe* d = Loose(R(0, 0, 10, 10), "d");
    gui->PresentModal(d, true, true);
    d->release();
    EXPECT_EQ(gui->GetFocusedView(), d);
    KeyEvent(256, 2);
    KeyEvent(256, 0);
    EXPECT_EQ(gui->GetModalView(), nullptr);
    EXPECT_EQ(gui->GetFocusedView(), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"d:added", "d:focus", "d:removed", "d:blur"}));
}

TEST_F(GUIRootTest, ViewDestroyedWhileOwningAPopup) {
    Probe* owner = Loose(R(10, 10, 100, 20), "owner");
    gui->AddView(owner);
    Probe* popup = Loose(R(0, 0, 100, 100), "popup");
    gui->ShowPopup(popup, owner, R(10, 10, 100, 20), 1, true);
    popup->release();
    gui->RemoveView(owner);
    owner->release();
    EXPECT_EQ(gui->GetPopupOwner(), nullptr);
    Press(600, 500);  // misses the pop-up: would be forwarded to the owner
    Release(600, 500);
    EXPECT_TRUE(gui->GetPopupStack().empty());
}

TEST_F(GUIRootTest, RootDestroyedWithEverythingOpen) {
    Probe* a = Add(R(0, 0, 50, 50), "a");
    a->SetFlag(GUIView::TextInput, true);
    Probe* m = Loose(R(0, 0, 10, 10), "m");
    Probe* q = Loose(R(0, 0, 10, 10), "q");
    gui->PresentModal(m, true, true);
    gui->PresentModal(q, true, true);
    gui->SetFocus(a);
    Probe* popup = Loose(R(0, 0, 100, 100), "popup");
    gui->ShowPopup(popup, a, R(10, 10, 100, 20), 1, true);
    popup->release();
    delete gui;
    gui = nullptr;
    // The views outlive the root and can go afterwards.
    m->release();
    q->release();
    gui = new v::GUI(display.get());
}

namespace {

// A responder with a selection and pending composition text that records its editing calls.
class Editor : public v::GUITextResponder {
public:
    explicit Editor(std::vector<std::string>* log) : v::GUITextResponder(R(0, 0, 100, 20), v::Color()), log(log) {
        SetFlag(TextInput, true);
        editable = true;
    }
    std::string GetMarkedText() const override { return marked; }
    std::string GetSelectedText() const override {
        if (outOfMemory) throw std::bad_alloc();
        return selected;
    }
    void InsertText(const std::string& t) override {
        if (outOfMemory) throw std::bad_alloc();
        log->push_back("insert " + t);
    }
    void SetMarkedText(const std::string& t, int, int) override {
        marked = t;
        log->push_back("marked " + t);
    }
    void DeleteBackward() override { log->push_back("delete"); }
    void SelectWord() override { log->push_back("word"); }
    void SelectAll() override { log->push_back("all"); }
    void Undo() override { log->push_back("undo"); }
    void Redo() override { log->push_back("redo"); }
    void OnFocusLost() override { log->push_back("blur"); }
    void OnPointerCancel(int id, float, float, int) override { log->push_back("cancel " + std::to_string(id)); }

    std::vector<std::string>* log;
    std::string marked;
    std::string selected;
    bool outOfMemory = false;
};

} // namespace

TEST_F(GUIRootTest, WindowFocusLossThroughTheDisplay) {
    // The display's own root, made on first request and deleted with the display.
    TestDisplay other(400, 300);
    v::GUI* root = other.GetGUI();
    EXPECT_EQ(other.GetGUI(), root);
    auto* editor = new Editor(&log);
    root->AddView(editor);
    editor->release();
    editor->SetFlag(GUIView::PointerTarget, true);
    auto down = std::vector<v::Pointer>{Sample(PointerPhase::DOWN, 5, 5, 4)};
    root->OnDisplayPointers(&other, &down);
    ASSERT_EQ(root->GetFocusedView(), editor);
    editor->marked = "ka";
    EXPECT_TRUE(root->HasMarkedText());
    Press(0, 0);  // a capture on the fixture's root is not touched
    other.SetFocusedForTest(true);
    log.clear();
    other.OnFocus(false);
    EXPECT_EQ(root->GetFocusedView(), nullptr);
    EXPECT_EQ(root->GetCapturedView(4), nullptr);
    EXPECT_EQ(log, (Log{"cancel 4", "insert ka", "marked ", "blur"}));

    Probe* popup = Loose(R(0, 0, 50, 50), "popup");
    root->ShowPopup(popup, editor, R(0, 0, 10, 10), 1, false);
    popup->release();
    other.SetFocusedForTest(true);
    other.OnFocus(false);
    EXPECT_TRUE(root->GetPopupStack().empty());
    v::Display::SetCurrent(nullptr);
}

TEST_F(GUIRootTest, DestroyingTheHoveredViewRestoresTheArrow) {
    Probe* a = Add(R(0, 0, 50, 50), "a");
    v::Display::SetCurrent(display.get());
    display->PushCursor(v::DisplayCursor::HAND);
    GUIView::SetHoveredView(a);
    gui->RemoveView(a);
    EXPECT_EQ(GUIView::GetHoveredView(), nullptr);
    EXPECT_EQ(display->GetCurrentCursor(), v::DisplayCursor::ARROW);
    EXPECT_TRUE(display->GetCursorStack().empty());
}

TEST_F(GUIRootTest, EditingNotifications) {
    auto* editor = new Editor(&log);
    gui->AddView(editor);
    editor->release();
    std::vector<v::Notification*> held;
    auto make = [&held](v::Notification* n) {
        held.push_back(n);
        return n;
    };
    v::Notification* undo = make(new v::UndoNotification());
    EXPECT_FALSE(gui->HandleNotification(undo));  // nothing focused
    gui->SetFocus(editor);
    auto* nothingPasted = new v::ClipboardNotification(1);
    nothingPasted->SetHasText(false);
    for (v::Notification* n :
         {undo, make(new v::RedoNotification()), make(new v::SelectNotification()), make(new v::SelectAllNotification()),
          make(new v::DeleteNotification()), make(new v::ClipboardNotification(1, "pasted")), make(nothingPasted),
          make(new v::ClipboardNotification(0)), make(new v::ClipboardNotification(9))})
        EXPECT_TRUE(gui->HandleNotification(n));
    EXPECT_FALSE(gui->HandleNotification(make(new v::HelpNotification())));
    EXPECT_FALSE(gui->HandleNotification(nullptr));
    // Cut deletes only with a selection and only in an editable responder.
    v::Notification* cut = make(new v::ClipboardNotification(2));
    EXPECT_TRUE(gui->HandleNotification(cut));
    editor->selected = "sel";
    EXPECT_TRUE(gui->HandleNotification(cut));
    editor->editable = false;
    EXPECT_TRUE(gui->HandleNotification(cut));
    for (v::Notification* n : held) n->release();
    EXPECT_EQ(log, (Log{"undo", "redo", "word", "all", "delete", "insert pasted", "delete"}));
}

// A selection too large for the memory left is neither copied nor cut, and a pasted text too
// large for it is not inserted: a message says so, and the program goes on with the text as it
// was and the input no longer held.
TEST_F(GUIRootTest, CopyAndPasteWithoutMemoryForTheTextSaySoAndGoOn) {
    mqtest::ScopedCapture lines(v::GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION);
    auto* editor = new Editor(&log);
    gui->AddView(editor);
    editor->release();
    gui->SetFocus(editor);
    editor->selected = "sel";
    editor->outOfMemory = true;
    for (int type : {0, 2}) {
        Poco::AutoPtr<v::Notification> n(new v::ClipboardNotification(type));
        EXPECT_TRUE(gui->HandleNotification(n.get()));
    }
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(lines->Contains("Copy"));
    EXPECT_TRUE(lines->Contains("Cut"));
    EXPECT_TRUE(lines->Contains("There was not enough memory to copy the selected text; nothing was copied."));

    const uint64_t id = gui->BeginPaste();
    Poco::AutoPtr<v::ClipboardNotification> paste(new v::ClipboardNotification(1, "pasted"));
    paste->SetPasteId(id);
    EXPECT_TRUE(gui->HandleNotification(paste.get()));
    EXPECT_EQ(log, Log{});
    EXPECT_TRUE(lines->Contains("Paste"));
    EXPECT_TRUE(lines->Contains("There was not enough memory to paste the clipboard's text; nothing was pasted."));
}

// ---- focus and modal views

namespace {

// A text-taking probe: a stop of Tab traversal.
Probe* Field(Probe* p) {
    p->SetFlag(GUIView::TextInput, true);
    return p;
}

} // namespace

TEST_F(GUIRootTest, ModalViewTakesTheKeyboardAndGivesItBack) {
    Probe* field = Field(Add(R(0, 0, 100, 20), "field"));
    Probe* dialog = Loose(R(0, 0, 300, 200), "dialog");
    Probe* first = Field(Add(R(10, 70, 50, 20), "first", dialog));
    Probe* second = Field(Add(R(10, 100, 50, 20), "second", dialog));
    gui->SetFocus(field);
    TakeLog();

    // Presenting moves the focus into the modal view (here the view itself); keys reach only it.
    gui->PresentModal(dialog, false, true);
    EXPECT_EQ(gui->GetFocusedView(), dialog);
    gui->SetFocus(field);  // outside the modal view: refused
    EXPECT_EQ(gui->GetFocusedView(), dialog);
    KeyEvent(65, 2);
    std::string text = "z";
    gui->OnDisplayText(display.get(), &text);  // the dialog takes no text
    gui->Render();
    const GUIPoint at = first->ConvertPointToWindow(GUIPoint(15, 75));
    Press(at.x, at.y);
    EXPECT_TRUE(KeyEvent(258, 2));
    EXPECT_EQ(gui->GetFocusedView(), second);
    EXPECT_EQ(TakeLog(), (Log{"dialog:added", "field:blur", "dialog:focus", "dialog:key65", "dialog:blur", "first:focus",
                              "first:down " + std::to_string(static_cast<int>(at.x)) + "," +
                                  std::to_string(static_cast<int>(at.y)),
                              "first:blur", "second:focus"}));

    // Escape dismisses it: the focus inside goes and the field gets it back.
    EXPECT_TRUE(KeyEvent(256, 2));
    EXPECT_TRUE(KeyEvent(256, 0));
    EXPECT_EQ(gui->GetFocusedView(), field);
    EXPECT_EQ(TakeLog(), (Log{"dialog:removed", "second:blur", "field:focus"}));
    KeyEvent(66, 2);
    EXPECT_EQ(TakeLog(), (Log{"field:key66"}));

    // The first view that can take the focus, in order; hidden and disabled ones are passed over.
    Probe* box = Loose(R(0, 0, 300, 200), "box");
    box->SetFlag(GUIView::Focusable, false);
    Probe* hidden = Add(R(0, 0, 10, 10), "hidden", box);
    hidden->SetVisible(false);
    Probe* disabled = Add(R(0, 20, 10, 10), "disabled", box);
    disabled->SetEnabled(false);
    Probe* plain = Add(R(0, 40, 10, 10), "plain", box);
    gui->PresentModal(box, false, true);
    EXPECT_EQ(gui->GetFocusedView(), plain);
    gui->DismissModal(box);
    TakeLog();

    // A modal view with nothing to take the focus holds none: keys reach nothing.
    Probe* bare = Loose(R(0, 0, 100, 100), "bare");
    bare->SetFlag(GUIView::Focusable, false);
    gui->PresentModal(bare, false, true);
    EXPECT_EQ(gui->GetFocusedView(), nullptr);
    EXPECT_FALSE(KeyEvent(67, 2));
    gui->OnDisplayText(display.get(), &text);
    EXPECT_EQ(TakeLog(), (Log{"bare:added", "field:blur"}));
    gui->DismissModal(bare);
    EXPECT_EQ(gui->GetFocusedView(), field);
    TakeLog();

    // Through a queue: the focus goes back once the last of them goes.
    gui->PresentModal(bare, false, true);
    gui->PresentModal(dialog, false, true);
    gui->DismissModal(bare);
    EXPECT_EQ(gui->GetFocusedView(), dialog);
    gui->DismissModal(dialog);
    EXPECT_EQ(gui->GetFocusedView(), field);
    EXPECT_EQ(TakeLog(), (Log{"bare:added", "field:blur", "bare:removed", "dialog:added", "dialog:focus", "dialog:removed",
                              "dialog:blur", "field:focus"}));

    // A view that left the tree or was hidden meanwhile does not get it back.
    for (bool hide : {true, false}) {
        gui->PresentModal(bare, false, true);
        if (hide) {
            field->SetVisible(false);
        } else {
            field->duplicate();
            gui->RemoveView(field);
        }
        gui->DismissModal(bare);
        EXPECT_EQ(gui->GetFocusedView(), nullptr) << hide;
        if (hide) {
            field->SetVisible(true);
            gui->SetFocus(field);
        } else {
            field->release();
        }
    }
    box->release();
    bare->release();
    dialog->release();
}

TEST_F(GUIRootTest, FocusGoesWhenItsViewLeavesTheTree) {
    // Each case focuses a text probe and takes it (or an ancestor) away; keys then reach nothing.
    struct Case {
        const char* name;
        std::function<Probe*()> focus;
        std::function<void(Probe*)> leave;
        bool eager;  // the focus is gone at once, not at the next key
    };
    // A field in a shown modal view.
    GUIView* dialog = nullptr;
    auto inDialog = [&] {
        auto* d = Loose(R(0, 0, 200, 100), "dialog");
        dialog = d;
        Probe* f = Field(Add(R(10, 10, 50, 20), "in", d));
        gui->PresentModal(d, false, true);
        gui->Render();
        return f;
    };
    const Case cases[] = {
        {"dismissed modal view", inDialog, [&](Probe*) { gui->DismissModal(nullptr); }, true},
        {"closed by a press inside",
         [&] {
             Probe* f = inDialog();
             const GUIPoint at = f->ConvertPointToWindow(GUIPoint(15, 15));
             Press(at.x, at.y);
             return f;
         },
         [&](Probe*) { gui->DismissModal(dialog); }, true},
        {"ancestor removed",
         [&] {
             Probe* box = Add(R(0, 0, 200, 100), "box");
             return Field(Add(R(10, 10, 50, 20), "in", box));
         },
         [&](Probe* f) { gui->RemoveView(f->GetParent()); }, true},
        {"siblings removed all at once",
         [&] {
             Probe* box = Add(R(0, 0, 200, 100), "box");
             return Field(Add(R(10, 10, 50, 20), "in", box));
         },
         [&](Probe* f) { f->GetParent()->RemoveAllViews(); }, true},
        {"pop-up closed",
         [&] {
             Probe* owner = Add(R(0, 0, 20, 20), "owner");
             Probe* popup = Loose(R(0, 0, 100, 100), "popup");
             Probe* f = Field(Add(R(10, 10, 50, 20), "in", popup));
             gui->ShowPopup(popup, owner, R(0, 0, 20, 20), 1, false);
             popup->release();
             gui->SetFocus(f);
             return f;
         },
         [&](Probe*) { gui->CloseTopPopup(); }, true},
        {"hidden", [&] { return Field(Add(R(0, 0, 50, 20), "in")); }, [&](Probe* f) { f->SetVisible(false); }, false},
    };
    for (const Case& tc : cases) {
        Probe* f = tc.focus();
        gui->SetFocus(f);
        ASSERT_EQ(gui->GetFocusedView(), f) << tc.name;
        f->duplicate();  // alive after it leaves, to see what reaches it
        TakeLog();
        tc.leave(f);
        EXPECT_EQ(gui->GetFocusedView() == nullptr, tc.eager) << tc.name;
        std::string text = "9";
        EXPECT_FALSE(KeyEvent(57, 2)) << tc.name;
        gui->OnDisplayText(display.get(), &text);
        EXPECT_EQ(gui->GetFocusedView(), nullptr) << tc.name;
        Log got = TakeLog();
        EXPECT_EQ(std::count(got.begin(), got.end(), "in:blur"), 1) << tc.name;
        EXPECT_EQ(std::count(got.begin(), got.end(), "in:key57") + std::count(got.begin(), got.end(), "in:text 9"), 0)
            << tc.name;
        f->release();
        if (dialog) {
            dialog->release();
            dialog = nullptr;
        }
        gui->RemoveAllViews();
    }
}

// ---- pastes

namespace {

// The display's input through a queue, as the application's displays have it.
class PasteTest : public GUIRootTest {
protected:
    void SetUp() override {
        GUIRootTest::SetUp();
        display->keyEvent.SetEventQueue(&queue);
        display->textEvent.SetEventQueue(&queue);
        display->pointerEvent.SetEventQueue(&queue);
        display->focusEvent.SetEventQueue(&queue);
        for (v::AbstractEvent* e : std::initializer_list<v::AbstractEvent*>{&display->keyEvent, &display->textEvent,
                                                                            &display->pointerEvent, &display->focusEvent})
            e->SetUserInput(true);
    }
    void TearDown() override {
        display->SetGUIForTest(nullptr);
        GUIRootTest::TearDown();
    }
    // The clipboard's answer as the main thread gets it; answered false: its owner gave no
    // text in time.
    bool Answer(uint64_t id, const char* text, bool answered = true) {
        auto* n = new v::ClipboardNotification(1, text ? text : "");
        n->SetPasteId(id);
        n->SetHasText(text != nullptr);
        n->SetOwnerAnswered(answered);
        const bool handled = gui->HandleNotification(n);
        n->release();
        return handled;
    }
    // A text-taking probe that can be edited: a paste's target.
    static Probe* Editable(Probe* p) {
        Field(p)->editable = true;
        return p;
    }

    // Outlives the display, which the base's TearDown destroys.
    v::EventQueue queue;
};

} // namespace

// The keys, clicks and text that come after a paste has begun wait for its text, which goes to
// the field focused when it began, and then reach their views in the order they came.
TEST_F(PasteTest, InputAfterAPasteWaitsForItsText) {
    Probe* a = Editable(Add(R(0, 0, 100, 20), "a"));
    Probe* b = Editable(Add(R(0, 40, 100, 20), "b"));
    gui->SetFocus(a);
    TakeLog();
    const uint64_t id = gui->BeginPaste();
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(queue.IsHoldingUserInput());
    display->textEvent.Notify(display.get(), std::string("x"));
    display->pointerEvent.Notify(display.get(), std::vector<v::Pointer>{Sample(PointerPhase::DOWN, 10, 50)});
    display->pointerEvent.Notify(display.get(), std::vector<v::Pointer>{Sample(PointerPhase::UP, 10, 50)});
    display->textEvent.Notify(display.get(), std::string("y"));
    display->keyEvent.Notify(display.get(), Key(v::Key::Z, 2));
    EXPECT_EQ(queue.DispatchUserInput(), 0u);
    EXPECT_EQ(TakeLog(), Log{});
    EXPECT_TRUE(Answer(id, "pasted"));
    EXPECT_FALSE(queue.IsHoldingUserInput());
    EXPECT_EQ(TakeLog(), Log{"a:text pasted"});
    EXPECT_EQ(queue.DispatchUserInput(), 5u);
    EXPECT_EQ(TakeLog(), (Log{"a:text x", "a:blur", "b:focus", "b:down 10,50", "b:up 10,50", "b:text y",
                              "b:key" + std::to_string(v::Key::Z)}));
    EXPECT_EQ(gui->GetFocusedView(), b);

    // A root that goes with a paste waiting lets the input go.
    gui->BeginPaste();
    EXPECT_TRUE(queue.IsHoldingUserInput());
    delete gui;
    EXPECT_FALSE(queue.IsHoldingUserInput());
    gui = new v::GUI(display.get());
}

// Whatever happens while a paste waits, its text goes to the field focused when it began or
// nowhere, and its end lets the input go once: ending it again lets go of nothing.
TEST_F(PasteTest, TextGoesToTheFieldThePasteBeganInOrNowhere) {
    struct Case {
        const char* name;
        bool focused;  // a has the focus when the paste begins
        std::function<void(Probe* a, Probe* b)> meanwhile;
        const char* text;
        Log expected;
    };
    Probe* kept = nullptr;
    const Case cases[] = {
        {"the focus stays", true, [](Probe*, Probe*) {}, "pasted", {"a:text pasted"}},
        {"the focus moved to another field", true, [&](Probe*, Probe* b) { gui->SetFocus(b); }, "pasted",
         {"a:blur", "b:focus", "a:text pasted"}},
        {"the focus dropped", true, [&](Probe*, Probe*) { gui->SetFocus(nullptr); }, "pasted",
         {"a:blur", "a:text pasted"}},
        {"no text", true, [](Probe*, Probe*) {}, nullptr, {}},
        {"the field destroyed", true, [&](Probe* a, Probe*) { a->GetParent()->RemoveView(a); }, "pasted",
         {"a:blur", "a:removed"}},
        {"the field out of the tree", true,
         [&](Probe* a, Probe*) {
             kept = a;
             kept->duplicate();
             a->GetParent()->RemoveView(a);
         },
         "pasted", {"a:blur", "a:removed"}},
        {"its panel destroyed", true, [&](Probe* a, Probe*) { gui->RemoveView(a->GetParent()); }, "pasted",
         {"a:blur", "box:removed"}},
        {"its panel destroyed, the field alive", true,
         [&](Probe* a, Probe*) {
             kept = a;
             kept->duplicate();
             gui->RemoveView(a->GetParent());
         },
         "pasted", {"a:blur", "box:removed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* box = Add(R(0, 0, 200, 30), "box");
        box->SetFlag(GUIView::Focusable, false);
        Probe* a = Editable(Add(R(0, 0, 100, 20), "a", box));
        Probe* b = Editable(Add(R(0, 40, 100, 20), "b"));
        if (c.focused) gui->SetFocus(a);
        TakeLog();
        const uint64_t id = gui->BeginPaste();
        EXPECT_TRUE(queue.IsHoldingUserInput());
        c.meanwhile(a, b);
        EXPECT_TRUE(Answer(id, c.text));
        EXPECT_FALSE(queue.IsHoldingUserInput());
        EXPECT_EQ(TakeLog(), c.expected);
        queue.HoldUserInput();
        EXPECT_TRUE(Answer(id, "again"));
        EXPECT_TRUE(queue.IsHoldingUserInput());
        queue.ReleaseUserInput();
        EXPECT_EQ(TakeLog(), Log{});
        if (kept) {
            kept->release();
            kept = nullptr;
        }
        gui->SetFocus(nullptr);
        gui->RemoveAllViews();
        TakeLog();
    }
}

// Where no view could take the text, no paste begins and nothing waits.
TEST_F(PasteTest, NothingWaitsWhereNoFieldCanTakeTheText) {
    Probe* readOnly = Field(Add(R(0, 0, 100, 20), "log"));
    Probe* plain = Add(R(0, 40, 100, 20), "button");
    const struct Case {
        const char* name;
        GUIView* focus;
    } cases[] = {{"nothing focused", nullptr}, {"a text view that cannot be edited", readOnly}, {"a view of no text", plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui->SetFocus(c.focus);
        ASSERT_EQ(gui->GetFocusedView(), c.focus);
        EXPECT_EQ(gui->BeginPaste(), 0u);
        EXPECT_FALSE(queue.IsHoldingUserInput());
        EXPECT_FALSE(gui->HasPastes());
    }
}

namespace {

double g_pasteNow = 0.0;
double PasteNow() { return g_pasteNow; }

// The menubar's part: key V asks for a paste, as Ctrl+V does.
struct PasteKey {
    v::GUI* gui = nullptr;
    std::vector<uint64_t> ids;
    bool OnKey(void*, v::Display::KeyEventData* k) {
        if (k->key == v::Key::V && k->state == 2) ids.push_back(gui->BeginPaste());
        return false;
    }
};

} // namespace

// The input waits for one owner that does not answer once, whatever the number of pastes asked
// meanwhile: a paste asked by input that waited behind it shares its time. A paste whose answer
// never comes ends by its own time. An owner that answered gives the next paste a time of its own.
TEST_F(PasteTest, InputWaitsForAnOwnerThatDoesNotAnswerOnce) {
    g_pasteNow = 1000.0;
    gui->SetPasteClock(&PasteNow);
    Probe* a = Editable(Add(R(0, 0, 100, 20), "a"));
    gui->SetFocus(a);
    PasteKey pasteKey;
    pasteKey.gui = gui;
    display->keyEvent.AddHandler(v::EventHandler<PasteKey, v::Display::KeyEventData>(&pasteKey, &PasteKey::OnKey));
    auto typeV = [&] { display->keyEvent.Notify(display.get(), Key(v::Key::V, 2)); };
    TakeLog();

    typeV();
    typeV();
    typeV();
    display->textEvent.Notify(display.get(), std::string("x"));
    queue.DispatchUserInput();
    ASSERT_EQ(pasteKey.ids.size(), 1u);
    EXPECT_NE(pasteKey.ids[0], 0u);
    EXPECT_TRUE(queue.IsHoldingUserInput());

    // Just before its time is up the owner gives up: the next V waits for what is left of it.
    g_pasteNow = 1000.0 + v::GUI::kPasteWaitMilliseconds - 1000.0;
    gui->ExpirePastes();
    EXPECT_TRUE(queue.IsHoldingUserInput());
    EXPECT_TRUE(Answer(pasteKey.ids[0], nullptr, false));
    queue.DispatchUserInput();
    ASSERT_EQ(pasteKey.ids.size(), 2u);
    EXPECT_NE(pasteKey.ids[1], 0u);
    EXPECT_TRUE(queue.IsHoldingUserInput());

    // Its time up, and a little more, with no answer at all: the third V waited as long as a
    // paste may take.
    g_pasteNow = 1000.0 + v::GUI::kPasteWaitMilliseconds;
    gui->ExpirePastes();
    EXPECT_TRUE(queue.IsHoldingUserInput());
    g_pasteNow += v::GUI::kPasteAnswerGraceMilliseconds;
    gui->ExpirePastes();
    EXPECT_FALSE(queue.IsHoldingUserInput());
    queue.DispatchUserInput();
    ASSERT_EQ(pasteKey.ids.size(), 3u);
    EXPECT_EQ(pasteKey.ids[2], 0u);
    EXPECT_FALSE(queue.IsHoldingUserInput());
    EXPECT_EQ(TakeLog(), (Log{"a:key" + std::to_string(v::Key::V), "a:key" + std::to_string(v::Key::V),
                              "a:key" + std::to_string(v::Key::V), "a:text x"}));
    // A late answer to an ended paste goes nowhere.
    EXPECT_TRUE(Answer(pasteKey.ids[1], "late"));
    EXPECT_EQ(TakeLog(), Log{});

    // A V typed now waits a time of its own; one typed while that owner answers, after 25 s,
    // gets a whole time too.
    typeV();
    queue.DispatchUserInput();
    ASSERT_EQ(pasteKey.ids.size(), 4u);
    EXPECT_NE(pasteKey.ids[3], 0u);
    typeV();
    queue.DispatchUserInput();
    g_pasteNow += 25000.0;
    gui->ExpirePastes();
    EXPECT_TRUE(Answer(pasteKey.ids[3], "first"));
    queue.DispatchUserInput();
    ASSERT_EQ(pasteKey.ids.size(), 5u);
    EXPECT_NE(pasteKey.ids[4], 0u);
    g_pasteNow += v::GUI::kPasteWaitMilliseconds - 1.0;
    gui->ExpirePastes();
    EXPECT_TRUE(queue.IsHoldingUserInput());
    EXPECT_TRUE(Answer(pasteKey.ids[4], "second"));
    EXPECT_FALSE(queue.IsHoldingUserInput());
    EXPECT_EQ(TakeLog(), (Log{"a:key" + std::to_string(v::Key::V), "a:text first", "a:key" + std::to_string(v::Key::V),
                              "a:text second"}));
    display->keyEvent.RemoveHandler(v::EventHandler<PasteKey, v::Display::KeyEventData>(&pasteKey, &PasteKey::OnKey));
}

// A paste's time left is what the clipboard's read for it is given: the read ends then and
// answers. The root ends the paste itself only when that answer has not come a little later.
TEST_F(PasteTest, TimeLeftGoesToTheReadAndTheRootWaitsALittleLongerForItsAnswer) {
    g_pasteNow = 1000.0;
    gui->SetPasteClock(&PasteNow);
    Probe* a = Editable(Add(R(0, 0, 100, 20), "a"));
    gui->SetFocus(a);
    const uint64_t id = gui->BeginPaste();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(gui->GetPasteTimeLeft(id), v::GUI::kPasteWaitMilliseconds);
    EXPECT_EQ(gui->GetPasteTimeLeft(id + 1), 0.0);
    g_pasteNow += 1000.0;
    EXPECT_EQ(gui->GetPasteTimeLeft(id), v::GUI::kPasteWaitMilliseconds - 1000.0);
    g_pasteNow = 1000.0 + v::GUI::kPasteWaitMilliseconds;
    EXPECT_EQ(gui->GetPasteTimeLeft(id), 0.0);
    gui->ExpirePastes();
    EXPECT_TRUE(gui->HasPastes());
    g_pasteNow += v::GUI::kPasteAnswerGraceMilliseconds - 1.0;
    gui->ExpirePastes();
    EXPECT_TRUE(gui->HasPastes());
    g_pasteNow += 1.0;
    gui->ExpirePastes();
    EXPECT_FALSE(gui->HasPastes());
    EXPECT_FALSE(queue.IsHoldingUserInput());
    EXPECT_EQ(gui->GetPasteTimeLeft(id), 0.0);
}

// Closing ends every paste at once: the input they held goes on, and asks for no paste.
TEST_F(PasteTest, DroppedPastesLetTheInputGoAndTakeNoText) {
    Probe* a = Editable(Add(R(0, 0, 100, 20), "a"));
    gui->SetFocus(a);
    PasteKey pasteKey;
    pasteKey.gui = gui;
    display->keyEvent.AddHandler(v::EventHandler<PasteKey, v::Display::KeyEventData>(&pasteKey, &PasteKey::OnKey));
    for (int i = 0; i < 2; ++i) display->keyEvent.Notify(display.get(), Key(v::Key::V, 2));
    display->textEvent.Notify(display.get(), std::string("x"));
    queue.DispatchUserInput();
    ASSERT_EQ(pasteKey.ids.size(), 1u);
    ASSERT_NE(pasteKey.ids[0], 0u);
    TakeLog();
    gui->DropPastes();
    EXPECT_FALSE(queue.IsHoldingUserInput());
    EXPECT_FALSE(gui->HasPastes());
    EXPECT_TRUE(Answer(pasteKey.ids[0], "pasted"));
    queue.DispatchUserInput();
    ASSERT_EQ(pasteKey.ids.size(), 2u);
    EXPECT_EQ(pasteKey.ids[1], 0u);
    EXPECT_FALSE(queue.IsHoldingUserInput());
    EXPECT_EQ(TakeLog(), (Log{"a:key" + std::to_string(v::Key::V), "a:text x"}));
    display->keyEvent.RemoveHandler(v::EventHandler<PasteKey, v::Display::KeyEventData>(&pasteKey, &PasteKey::OnKey));
}

namespace {

// The menubar's part: Ctrl+V asks for a paste and Ctrl+Q quits, each through its shortcut's
// event in the queue with the keys, as the application's display has them.
struct Shortcuts {
    v::GUI* gui = nullptr;
    std::vector<uint64_t> ids;
    int quits = 0;
    bool On(void*, v::Shortcut* s) {
        if (s->code == Paste().code) ids.push_back(gui->BeginPaste());
        if (s->code == Quit().code) ++quits;
        return true;
    }
    static v::Shortcut Paste() { return v::Shortcut(true, false, false, false, v::Key::V); }
    static v::Shortcut Quit() { return v::Shortcut(true, false, false, false, v::Key::Q); }

    void Attach(v::Display& d, v::EventQueue& q) {
        for (const v::Shortcut& s : {Paste(), Quit()}) {
            d.AddShortcutHandler(s, v::EventHandler<Shortcuts, v::Shortcut>(this, &Shortcuts::On));
            v::Event<v::Shortcut>* e = d.GetShortcutEvent(s.code);
            e->SetEventQueue(&q);
            e->SetUserInput(true);
            e->SetEndsInputDrain(true);
        }
        d.SetClosingShortcut(Quit().code);
    }
    void Detach(v::Display& d) {
        for (const v::Shortcut& s : {Paste(), Quit()})
            d.RemoveShortcutHandler(s, v::EventHandler<Shortcuts, v::Shortcut>(this, &Shortcuts::On));
    }
};

// Drains the user's input as the application's frame does: on after each shortcut.
void DrainInput(v::EventQueue& q) {
    for (bool more = true; more;)
        if (q.DispatchUserInput(more) == 0) break;
}

} // namespace

// A close or Ctrl+Q that comes while the Ctrl+V before it still waits for its drain ends that
// paste too: none begins, and nothing holds the close. A Ctrl+V after the close still pastes.
TEST_F(PasteTest, ACloseEndsThePastesAskedBeforeItThatWaitForTheirDrain) {
    display->SetGUIForTest(gui);
    Shortcuts shortcuts;
    shortcuts.gui = gui;
    shortcuts.Attach(*display, queue);
    Probe* a = Editable(Add(R(0, 0, 100, 20), "a"));
    gui->SetFocus(a);
    const struct Case {
        const char* name;
        std::function<void()> close;
        int quits;
    } cases[] = {
        {"Ctrl+Q", [&] { display->OnKeyDown(v::Key::Q, v::KeyModifier::CONTROL); }, 1},
        // As the window's close callback does before it notifies the close.
        {"the window's close", [&] { display->DropPastes(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shortcuts.ids.clear();
        shortcuts.quits = 0;
        display->OnKeyDown(v::Key::V, v::KeyModifier::CONTROL);
        c.close();
        DrainInput(queue);
        ASSERT_EQ(shortcuts.ids.size(), 1u);
        EXPECT_EQ(shortcuts.ids[0], 0u);
        EXPECT_FALSE(gui->HasPastes());
        EXPECT_FALSE(queue.IsHoldingUserInput());
        EXPECT_EQ(shortcuts.quits, c.quits);

        display->OnKeyDown(v::Key::V, v::KeyModifier::CONTROL);
        DrainInput(queue);
        ASSERT_EQ(shortcuts.ids.size(), 2u);
        EXPECT_NE(shortcuts.ids[1], 0u);
        EXPECT_TRUE(queue.IsHoldingUserInput());
        gui->DropPastes();
        EXPECT_FALSE(queue.IsHoldingUserInput());
    }
    shortcuts.Detach(*display);
}

namespace {

// Logs whether Shift was held at a press, as a Shift+click that extends a selection reads it.
class ShiftProbe : public Probe {
public:
    using Probe::Probe;
    void OnPointerDown(int, float x, float y, int) override {
        v::Display* d = v::Display::GetCurrent();
        Log(d && d->GetKeyState(v::Key::LEFT_SHIFT) == 2 ? "shift-down" : "down", x, y);
    }
};

struct Commits {
    int count = 0;
    bool On(void*, v::VoidEventArg*) {
        ++count;
        return false;
    }
};

} // namespace

// Input that waited for a paste acts as it would have when it came: a click made with Shift held
// still has Shift held when it is delivered, though Shift was released before.
TEST_F(PasteTest, InputThatWaitedKeepsTheKeysHeldWhenItCame) {
    Probe* a = Editable(Add(R(0, 0, 100, 20), "a"));
    auto* b = new ShiftProbe(R(0, 40, 100, 20), &log, "b");
    b->SetFlag(GUIView::PointerTarget, true);
    gui->AddView(b);
    b->release();
    gui->SetFocus(a);
    const uint64_t id = gui->BeginPaste();
    ASSERT_NE(id, 0u);
    display->OnKeyDown(v::Key::LEFT_SHIFT, v::KeyModifier::SHIFT);
    display->pointerEvent.Notify(display.get(), std::vector<v::Pointer>{Sample(PointerPhase::DOWN, 10, 50)});
    display->pointerEvent.Notify(display.get(), std::vector<v::Pointer>{Sample(PointerPhase::UP, 10, 50)});
    display->OnKeyUp(v::Key::LEFT_SHIFT);
    display->pointerEvent.Notify(display.get(), std::vector<v::Pointer>{Sample(PointerPhase::DOWN, 10, 50)});
    EXPECT_EQ(display->GetKeyState(v::Key::LEFT_SHIFT), 0);
    TakeLog();
    EXPECT_TRUE(Answer(id, "p"));
    queue.DispatchUserInput();
    const Log got = TakeLog();
    EXPECT_NE(std::find(got.begin(), got.end(), "b:shift-down 10,50"), got.end());
    EXPECT_EQ(got.back(), "b:down 10,50");
    EXPECT_EQ(display->GetKeyState(v::Key::LEFT_SHIFT), 0);
}

// A field that loses the focus before its paste's text comes takes the text where its caret was
// and commits it, as a field that loses the focus commits what was typed into it.
TEST_F(PasteTest, TextForAFieldThatLostTheFocusIsCommitted) {
    auto* field = new v::GUITextField();
    field->SetFrame(R(0, 0, 200, 20));
    gui->AddView(field);
    field->release();
    field->SetText("abc");
    Commits commits;
    field->commitEvent.AddHandler(v::EventHandler<Commits, v::VoidEventArg>(&commits, &Commits::On));
    gui->SetFocus(field);
    field->Select(3, 0);
    const uint64_t id = gui->BeginPaste();
    ASSERT_NE(id, 0u);
    // The window loses the focus, and with it the field.
    gui->ClearFocus();
    EXPECT_EQ(commits.count, 0);
    EXPECT_TRUE(Answer(id, "xyz"));
    EXPECT_EQ(field->GetText(), "abcxyz");
    EXPECT_EQ(commits.count, 1);
    // Focused again and left unchanged: nothing more to commit.
    gui->SetFocus(field);
    gui->ClearFocus();
    EXPECT_EQ(commits.count, 1);
    field->commitEvent.RemoveHandler(v::EventHandler<Commits, v::VoidEventArg>(&commits, &Commits::On));
}

// Keys typed after Ctrl+V and before the window lost the focus wait with the paste, and then
// reach the field they were typed into, after its text; the loss then commits the field.
TEST_F(PasteTest, KeysTypedBeforeTheWindowLostTheFocusReachTheirField) {
    auto* field = new v::GUITextField();
    field->SetFrame(R(0, 0, 200, 20));
    gui->AddView(field);
    field->release();
    Commits commits;
    field->commitEvent.AddHandler(v::EventHandler<Commits, v::VoidEventArg>(&commits, &Commits::On));
    gui->SetFocus(field);
    display->SetGUIForTest(gui);
    Shortcuts shortcuts;
    shortcuts.gui = gui;
    shortcuts.Attach(*display, queue);
    display->SetFocusedForTest(true);
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) display->textEvent.Notify(display.get(), std::string(1, *c));
    };
    type("abc");
    display->OnKeyDown(v::Key::V, v::KeyModifier::CONTROL);
    DrainInput(queue);
    ASSERT_EQ(shortcuts.ids.size(), 1u);
    ASSERT_NE(shortcuts.ids[0], 0u);
    type("xyz");
    display->OnFocus(false);
    EXPECT_FALSE(display->IsFocused());
    DrainInput(queue);
    EXPECT_EQ(field->GetText(), "abc");
    EXPECT_TRUE(Answer(shortcuts.ids[0], "PASTED"));
    DrainInput(queue);
    EXPECT_EQ(field->GetText(), "abcPASTEDxyz");
    EXPECT_EQ(gui->GetFocusedView(), nullptr);
    EXPECT_EQ(commits.count, 1);
    shortcuts.Detach(*display);
    field->commitEvent.RemoveHandler(v::EventHandler<Commits, v::VoidEventArg>(&commits, &Commits::On));
}

TEST_F(GUIRootTest, PresentingAModalViewEndsCapturesOutsideIt) {
    Add(R(0, 0, 20, 400), "bar");
    Probe* dialog = Loose(R(0, 0, 200, 100), "dialog");
    Probe* inner = Add(R(10, 10, 20, 20), "inner", dialog);
    Press(5, 5);
    Pointers({Sample(PointerPhase::MOVED, 5, 50)});
    gui->PresentModal(dialog, false, true);
    EXPECT_EQ(gui->GetCapturedView(0), nullptr);
    // The drag goes on: nothing reaches the view behind (a drag over nothing clears the focus).
    Pointers({Sample(PointerPhase::MOVED, 5, 90)});
    Release(5, 90);
    EXPECT_EQ(TakeLog(), (Log{"bar:focus", "bar:down 5,5", "bar:drag 5,50", "dialog:added", "bar:cancel 0,0", "bar:blur",
                              "dialog:focus", "dialog:blur"}));

    // A capture inside the next modal view stays; one inside the old one ends.
    gui->Render();
    const GUIPoint at = inner->ConvertPointToWindow(GUIPoint(15, 15));
    Press(at.x, at.y, 1);
    ASSERT_EQ(gui->GetCapturedView(1), inner);
    Probe* next = Loose(R(0, 0, 50, 50), "next");
    gui->PresentModal(next, false, true);
    EXPECT_EQ(gui->GetCapturedView(1), inner);  // queued: nothing changes yet
    gui->DismissModal(dialog);
    EXPECT_EQ(gui->GetCapturedView(1), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"inner:focus", "inner:down " + std::to_string(static_cast<int>(at.x)) + "," +
                                                 std::to_string(static_cast<int>(at.y)),
                              "dialog:removed", "inner:blur", "next:added", "inner:cancel 0,0", "next:focus"}));
    gui->DismissModal(next);
    next->release();
    dialog->release();
}

TEST_F(GUIRootTest, EscapeClosesTheTopPopupFirst) {
    Probe* field = Field(Add(R(0, 0, 100, 20), "field"));
    Probe* dialog = Loose(R(0, 0, 300, 200), "dialog");
    Probe* selector = Add(R(10, 10, 80, 20), "selector", dialog);
    Probe* menu = Loose(R(0, 0, 100, 100), "menu");
    Probe* submenu = Loose(R(0, 0, 100, 100), "submenu");
    gui->PresentModal(dialog, false, true);
    gui->ShowPopup(menu, selector, R(10, 10, 80, 20), 1, false);
    gui->ShowPopup(submenu, menu, R(10, 30, 80, 20), 0, false);
    TakeLog();
    // One keystroke, one pop-up: repeats and the release close nothing more.
    EXPECT_TRUE(KeyEvent(256, 2));
    EXPECT_TRUE(KeyEvent(256, 2));
    EXPECT_TRUE(KeyEvent(256, 0));
    EXPECT_EQ(gui->GetPopupStack(), std::vector<GUIView*>{menu});
    EXPECT_TRUE(KeyEvent(256, 2));
    EXPECT_TRUE(KeyEvent(256, 0));
    EXPECT_TRUE(gui->GetPopupStack().empty());
    EXPECT_EQ(gui->GetModalView(), dialog);
    EXPECT_EQ(TakeLog(), (Log{"submenu:removed", "menu:removed"}));
    EXPECT_TRUE(KeyEvent(256, 2));
    EXPECT_TRUE(KeyEvent(256, 0));
    EXPECT_EQ(gui->GetModalView(), nullptr);

    // Without a modal view too: the pop-up goes and the focused view hears nothing.
    gui->SetFocus(field);
    gui->ShowPopup(menu, field, R(0, 0, 100, 20), 1, false);
    TakeLog();
    EXPECT_TRUE(KeyEvent(256, 2));
    EXPECT_TRUE(KeyEvent(256, 0));
    EXPECT_TRUE(gui->GetPopupStack().empty());
    EXPECT_EQ(TakeLog(), (Log{"menu:removed"}));
    EXPECT_FALSE(KeyEvent(256, 2));
    EXPECT_EQ(TakeLog(), (Log{"field:key256"}));
    menu->release();
    submenu->release();
    dialog->release();
}

TEST_F(GUIRootTest, ModalViewShrinksToTheWindowAndGrowsBack) {
    struct Step {
        float ww, wh;
        R want;
        int hMode, vMode;
    };
    struct Case {
        const char* name;
        v::GUILayoutSizing sizing;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"both axes", {0, 0, 1, 1},
         {{500, 300, R(0, 0, 500, 300), 1, 1},
          {560, 350, R(5, 0, 550, 350), 0, 1},
          {1000, 700, R(225, 150, 550, 400), 0, 0},
          {400, 700, R(0, 150, 400, 400), 1, 0},
          {800, 600, R(125, 100, 550, 400), 0, 0}}},
        {"a height that follows its children keeps its mode", {0, 3, 1, 1},
         {{800, 300, R(125, 0, 550, 300), 0, 1}, {800, 600, R(125, 100, 550, 400), 0, 3}}},
    };
    for (const Case& tc : cases) {
        gui->SetSize(800, 600);
        Probe* m = Loose(R(0, 0, 550, 400), "m");
        m->SetSizing(tc.sizing);
        m->SetLayout(new v::GUILayoutVertical());
        Add(R(0, 0, 100, 400), "content", m, false);
        gui->PresentModal(m, false, true);
        for (const Step& s : tc.steps) {
            gui->SetSize(s.ww, s.wh);
            gui->Render();
            gui->Render();
            EXPECT_EQ(m->GetFrame(), s.want) << tc.name << " " << s.ww << "x" << s.wh;
            EXPECT_EQ(m->GetSizing().horizontalMode, s.hMode) << tc.name << " " << s.ww << "x" << s.wh;
            EXPECT_EQ(m->GetSizing().verticalMode, s.vMode) << tc.name << " " << s.ww << "x" << s.wh;
        }
        gui->DismissModal(m);
        m->release();
    }

    // Closed while shrunk, it comes back at its own size; a size its owner sets while it is
    // shrunk becomes its own.
    gui->SetSize(400, 300);
    Probe* m = Loose(R(0, 0, 550, 400), "m");
    gui->PresentModal(m, false, true);
    gui->Render();
    gui->DismissModal(m);
    EXPECT_EQ(m->GetFrame().width, 550);
    EXPECT_EQ(m->GetFrame().height, 400);
    EXPECT_EQ(m->GetSizing().horizontalMode, 0);
    gui->PresentModal(m, false, true);
    gui->Render();
    m->SetSize(350, 250);
    gui->Render();
    gui->SetSize(1000, 700);
    gui->Render();
    EXPECT_EQ(m->GetFrame(), R(325, 225, 350, 250));
    EXPECT_EQ(m->GetSizing().horizontalMode, 0);
    gui->DismissModal(m);
    m->release();
}

// ---- fields scrolled into sight

namespace {

// The view's frame in window coordinates.
R InWindow(const GUIView* view) {
    const R& f = view->GetFrame();
    const GUIPoint o = view->ConvertPointToWindow(GUIPoint(f.x, f.y));
    return R(o.x, o.y, f.width, f.height);
}

bool Contains(const R& outer, const R& inner) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
           inner.x + inner.width <= outer.x + outer.width + 0.5f && inner.y + inner.height <= outer.y + outer.height + 0.5f;
}

// A 100 x 100 scroll panel at the frame's place holding content of the size; the parent holds it.
v::GUIScrollPanel* Panel(GUIView* parent, const R& frame, float contentWidth, float contentHeight, GUIView** content) {
    auto* panel = new v::GUIScrollPanel();
    panel->SetFrame(frame);
    *content = new GUIView(R(0, 0, contentWidth, contentHeight), v::Color(0, 0, 0, 0));
    panel->SetContentView(*content);
    (*content)->release();
    parent->AddView(panel);
    panel->release();
    return panel;
}

} // namespace

// A field that takes the focus by Tab, Shift+Tab, a press or a call is scrolled into sight in
// every panel around it, the least distance; one taller than its panel shows its top.
TEST_F(GUIRootTest, FocusedFieldIsScrolledIntoEveryPanelAroundIt) {
    enum How { ByTab, ByShiftTab, ByCall, ByPress };
    struct Case {
        const char* what;
        R field;            // in the innermost content
        bool nested;        // inside a second panel at y 200 of the outer content
        float startOffset;  // of the outer panel, before
        How how;
        float outerOffset;  // after
        float innerOffset;
    };
    const Case cases[] = {
        {"below", R(10, 250, 20, 20), false, 0, ByTab, 170, 0},
        {"above", R(10, 30, 20, 20), false, 300, ByShiftTab, 30, 0},
        {"visible", R(10, 150, 20, 20), false, 100, ByCall, 100, 0},
        {"taller than the panel", R(10, 150, 20, 180), false, 0, ByTab, 150, 0},
        {"partly below, pressed", R(10, 90, 20, 20), false, 0, ByPress, 10, 0},
        {"nested, below both", R(10, 250, 20, 20), true, 0, ByTab, 200, 170},
        {"nested, above the outer window", R(10, 5, 20, 20), true, 300, ByShiftTab, 205, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe* before = Field(Add(R(0, 0, 10, 10), "before"));
        GUIView* outerContent = nullptr;
        v::GUIScrollPanel* outer = Panel(gui, R(100, 100, 100, 100), 50, 400, &outerContent);
        GUIView* holder = outerContent;
        v::GUIScrollPanel* inner = nullptr;
        if (c.nested) inner = Panel(outerContent, R(0, 200, 50, 100), 30, 300, &holder);
        Probe* field = Field(Add(c.field, "field", holder));
        Probe* after = Field(Add(R(0, 20, 10, 10), "after"));
        for (int i = 0; i < 4; ++i) gui->LayoutIfNeededRecursive();
        outer->ScrollToRect(R(0, c.startOffset, 1, 100));
        ASSERT_EQ(outerContent->GetFrame().y, -c.startOffset);
        switch (c.how) {
        case ByTab:
            gui->SetFocus(before);
            EXPECT_TRUE(KeyEvent(258, 2));
            break;
        case ByShiftTab:
            gui->SetFocus(after);
            EXPECT_TRUE(KeyEvent(258, 2, 1));
            break;
        case ByCall:
            gui->SetFocus(field);
            break;
        case ByPress: {
            const R at = InWindow(field);
            Press(at.x + 5, at.y + 5);
            Release(at.x + 5, at.y + 5);
            break;
        }
        }
        ASSERT_EQ(gui->GetFocusedView(), field);
        EXPECT_EQ(-outerContent->GetFrame().y, c.outerOffset);
        if (inner) {
            EXPECT_EQ(-holder->GetFrame().y, c.innerOffset);
        }
        const R window = InWindow(outer->container);
        const R shown = InWindow(field);
        if (c.field.height <= 100) {
            EXPECT_TRUE(Contains(window, shown)) << shown.y << " in " << window.y << "+" << window.height;
            if (inner) {
                EXPECT_TRUE(Contains(InWindow(inner->container), shown));
            }
        } else {
            EXPECT_EQ(shown.y, window.y);
        }
        gui->SetFocus(nullptr);
        gui->RemoveAllViews();
        TakeLog();
    }
}

}  // namespace MQ_TEST_FILE
