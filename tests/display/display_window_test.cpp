/*
 * Drives real windows through GLFW and xdotool and checks what a v::Display reports. The
 * DisplayWindow fixture makes one 320x240 display per suite and attaches one shared Recorder to
 * it. Before each test it refocuses that display, parks the cursor at (10, 10) and empties the
 * recorder, so each test sees only the notices its own input produced. Some tests call
 * PdrDisplay's static GLFW callbacks directly instead of sending input. The DisplaySize tests make
 * displays of their own and expect a single 1280x1024 monitor; screenshots are taken with
 * ImageMagick's import and read back with stb_image.
 */
#include "display_test_support.h"

#include "v/native/v_GLFWTouch.h"
#include "v/v_Monitors.h"
#include "v/v_RenderContext.h"

#include <Poco/Exception.h>

#include <GLFW/glfw3.h>

#include <Poco/Process.h>

#include <gtest/gtest.h>

#include <stb_image.h>

#include <memory>

namespace {

// Declared ahead because Paint, defined first, calls it.
void PaintOnce(v::Display* display, float r, float g, float b);

using dtest::Pump;
using dtest::PumpUntil;
using dtest::Xdo;

// Clears the display's window to a colour and shows it, twice: the drawable takes the window's
// new size at a swap.
void Paint(v::Display* display, float r, float g, float b) {
    for (int i = 0; i < 2; ++i) PaintOnce(display, r, g, b);
}

// An ASSERT failing here returns from this helper only, not from the calling test, so the caller
// keeps running and the failure shows up in its later checks.
void PaintOnce(v::Display* display, float r, float g, float b) {
    v::RenderContext* context = display->GetRenderContext();
    ASSERT_NE(context, nullptr);
    // The context is made current before the frame, so the clear lands in this display's drawable
    // even while other displays exist.
    context->MakeCurrent();
    v::ClearState clear;
    clear.clearMask = 7;
    clear.clearColor[0] = r;
    clear.clearColor[1] = g;
    clear.clearColor[2] = b;
    clear.clearColor[3] = 1.0f;
    context->BeginFrame();
    context->Clear(&clear);
    context->EndFrame();
    context->Present();
}

// A screenshot of the whole screen; the RGB of one pixel through the callback.
struct Screenshot {
    // Set by the last successful load; a failed Take leaves them, and rgb, as they were before.
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool Take(const std::string& path) {
        // "-window root" captures the whole X screen into path; a non-zero exit status means there
        // is no picture to read.
        Poco::ProcessHandle h = Poco::Process::launch("/usr/bin/import", {"-window", "root", path});
        if (h.wait() != 0) return false;
        // Keeps window events flowing while callers retry Take inside PumpUntil.
        Pump(10);
        int channels = 0;
        // Asking for 3 channels makes stb_image return RGB whatever the file holds, so the buffer
        // is exactly width * height * 3 bytes.
        unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
        if (!data) return false;
        // Copied before stbi_image_free releases the loader's buffer.
        rgb.assign(data, data + width * height * 3);
        stbi_image_free(data);
        return true;
    }
    // x and y must lie inside the last picture taken. On a 1280-wide picture, At(260, 220) reads
    // bytes from (220 * 1280 + 260) * 3 = 845580 on.
    std::vector<int> At(int x, int y) const {
        const unsigned char* p = &rgb[static_cast<size_t>((y * width + x) * 3)];
        return {p[0], p[1], p[2]};
    }
};

// The display and recorder are static, so every test of the suite shares one window and one log of
// its notices.
class DisplayWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // When no window can be made, display stays null and every SetUp skips its test.
        if (!dtest::InitWindowSystem()) return;
        display = v::Display::Create(320, 240);
        display->Show();
        // The result is not checked here; SetUp asserts focus before each test.
        PumpUntil([] { return display->IsFocused(); });
        // Attached once for the whole suite; tests call Clear to start from an empty log.
        recorder = new dtest::Recorder();
        recorder->Attach(*display);
    }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
        delete recorder;
        recorder = nullptr;
    }
    void SetUp() override {
        // window() is also null when the display has no GLFW window.
        if (!display || !window()) GTEST_SKIP() << "no window";
        // An earlier test, such as FocusChanges, may leave another window focused.
        if (!display->IsFocused()) {
            glfwFocusWindow(window());
            PumpUntil([] { return display->IsFocused(); });
        }
        ASSERT_TRUE(display->IsFocused());
        // The wait lets the move's events arrive before Clear below, so they never land in the
        // test's own recording.
        Xdo({"mousemove", "--window", dtest::XId(window()), "10", "10"}, [] { return CursorAt(10, 10); });
        recorder->Clear();
    }
    static GLFWwindow* window() { return display ? display->GetWindow() : nullptr; }
    // Exact comparison: xdotool places the cursor on whole pixels, which compare equal as floats.
    static bool CursorAt(float x, float y) {
        float cx = 0, cy = 0;
        display->GetCursorPosition(cx, cy);
        return cx == x && cy == y;
    }
    // An unchecked cast; it holds only while the display Create returned is a PdrDisplay.
    static v::PdrDisplay* pdr() { return static_cast<v::PdrDisplay*>(display); }

    static v::Display* display;
    static dtest::Recorder* recorder;
};

// Null until SetUpTestSuite runs and again after TearDownTestSuite.
v::Display* DisplayWindow::display = nullptr;
dtest::Recorder* DisplayWindow::recorder = nullptr;

} // namespace

TEST_F(DisplayWindow, NewDisplayIsPlacedAndNumbered) {
    EXPECT_EQ(v::Display::GetCurrent(), display);
    // A new display opens at (100, 100), and the GLFW window agrees.
    EXPECT_EQ(display->GetX(), 100);
    EXPECT_EQ(display->GetY(), 100);
    EXPECT_EQ(display->GetWidth(), 320);
    EXPECT_EQ(display->GetHeight(), 240);
    int x = 0, y = 0;
    glfwGetWindowPos(window(), &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    // Each display takes a number from displayCounter; the newest one holds the counter's current
    // value.
    const int number = display->properties.at("displayNumber").convert<int>();
    EXPECT_GE(number, 1);
    EXPECT_LE(number, v::Display::displayCounter.load());

    std::unique_ptr<v::Display> second(v::Display::Create(64, 48));
    EXPECT_EQ(second->properties.at("displayNumber").convert<int>(), v::Display::displayCounter.load());
    // Creating a display makes it the current one, and destroying it leaves no current display
    // until Show makes the first one current again.
    EXPECT_EQ(v::Display::GetCurrent(), second.get());
    second.reset();
    EXPECT_EQ(v::Display::GetCurrent(), nullptr);
    display->Show();
    EXPECT_EQ(v::Display::GetCurrent(), display);

    Paint(display, 0.2f, 0.4f, 0.8f);
    Screenshot shot;
    // Retried until the compositor shows the frame: the window's centre is (100 + 160, 100 + 120)
    // on screen, and 0.2, 0.4 and 0.8 times 255 give 51, 102 and 204.
    EXPECT_TRUE(PumpUntil([&] {
        return shot.Take(dtest::OutputDir() + "/window.png") && shot.At(100 + 160, 100 + 120) == std::vector<int>{51, 102, 204};
    }));
    // Guards At when PumpUntil timed out without ever loading a picture.
    ASSERT_FALSE(shot.rgb.empty());
    EXPECT_EQ(shot.At(100 + 160, 100 + 120), (std::vector<int>{51, 102, 204}));
}

TEST_F(DisplayWindow, KeysWithModifiersAndShortcuts) {
    // A second recorder takes only the shortcut notices, through one handler registered for all
    // three shortcuts.
    dtest::Recorder shortcuts;
    const v::EventHandler<dtest::Recorder, v::Shortcut> handler(&shortcuts, &dtest::Recorder::OnShortcut);
    // The first flag is Control and the third Shift, as the KeyNames cases' texts also show.
    const v::Shortcut ctrlA(true, false, false, v::Key::A);
    const v::Shortcut shiftA(false, false, true, v::Key::A);
    const v::Shortcut f5(false, false, false, v::Key::F5);
    for (const v::Shortcut& s : {ctrlA, shiftA, f5}) display->AddShortcutHandler(s, handler);

    // ctrl+a makes four key events: Control and A, each pressed and released. State 2 is a press
    // and 0 a release.
    Xdo({"key", "ctrl+a"}, [] { return recorder->keys.size() >= 4; });
    auto a = recorder->KeysOf(v::Key::A);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].state, 2);
    EXPECT_EQ(a[0].modifiers, v::KeyModifier::CONTROL);
    // The release of A carries no modifiers although Control is still down, and Ctrl+A types no
    // text and fires only ctrlA.
    EXPECT_EQ(a[1].state, 0);
    EXPECT_EQ(a[1].modifiers, 0);
    EXPECT_TRUE(recorder->texts.empty());
    EXPECT_EQ(shortcuts.shortcuts, std::vector<v::Shortcut>{ctrlA});

    recorder->Clear();
    shortcuts.Clear();
    // Shift+A types "A" and fires no shortcut, although shiftA is registered.
    Xdo({"keydown", "shift", "key", "a", "keyup", "shift"}, [] { return recorder->keys.size() >= 4; });
    a = recorder->KeysOf(v::Key::A);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].modifiers, v::KeyModifier::SHIFT);
    EXPECT_EQ(a[1].modifiers, 0); // released while Shift is held
    EXPECT_EQ(recorder->texts, std::vector<std::string>{"A"});
    EXPECT_TRUE(shortcuts.shortcuts.empty());
    const auto shift = recorder->KeysOf(v::Key::LEFT_SHIFT);
    ASSERT_EQ(shift.size(), 2u);
    EXPECT_EQ(shift[0].modifiers, v::KeyModifier::SHIFT); // the key's own press counts

    recorder->Clear();
    // Eight events: F5 pressed and released, then Alt, Super and X each pressed and released;
    // Super is reported as COMMAND.
    Xdo({"key", "F5", "alt+super+x"}, [] { return recorder->keys.size() >= 8; });
    const auto f = recorder->KeysOf(v::Key::F5);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].modifiers, 0);
    EXPECT_EQ(shortcuts.shortcuts, std::vector<v::Shortcut>{f5});
    const auto x = recorder->KeysOf(v::Key::X);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].modifiers, v::KeyModifier::ALT | v::KeyModifier::COMMAND);

    // After each combination every key is up again, so no held state leaks into later tests.
    for (int key = 0; key < v::Display::kKeyCount; ++key) ASSERT_EQ(display->GetKeyState(key), 0) << key;
    for (const v::Shortcut& s : {ctrlA, shiftA, f5}) display->RemoveShortcutHandler(s, handler);
    // Once every handler is removed, ctrlA's code has no shortcut event left.
    EXPECT_EQ(display->GetShortcutEvent(ctrlA.code), nullptr);
}

TEST_F(DisplayWindow, HeldKeyState) {
    // A held key reads 2 until its release arrives.
    Xdo({"keydown", "Tab"}, [] { return display->GetKeyState(v::Key::TAB) == 2; });
    EXPECT_EQ(display->GetKeyState(v::Key::TAB), 2);
    Xdo({"keyup", "Tab"}, [] { return display->GetKeyState(v::Key::TAB) == 0; });
    EXPECT_EQ(display->GetKeyState(v::Key::TAB), 0);
}

TEST_F(DisplayWindow, KeypadFollowsNumLock) {
    struct Case {
        bool numLock;
        const char* keysym;
        int expected;
    } cases[] = {
        {false, "KP_Up", v::Key::UP},         {false, "KP_End", v::Key::END},
        {false, "KP_Down", v::Key::DOWN},     {false, "KP_Next", v::Key::PAGE_DOWN},
        {false, "KP_Left", v::Key::LEFT},     {false, "KP_Right", v::Key::RIGHT},
        {false, "KP_Home", v::Key::HOME},     {false, "KP_Prior", v::Key::PAGE_UP},
        {false, "KP_Delete", v::Key::DELETE}, {false, "KP_Begin", v::Key::KP_5},
        {false, "KP_Insert", v::Key::KP_0},   {true, "KP_Up", v::Key::KP_8},
        {true, "KP_End", v::Key::KP_1},       {true, "KP_Begin", v::Key::KP_5},
        {true, "KP_Insert", v::Key::KP_0},    {true, "KP_Delete", v::Key::KP_DECIMAL},
    };
    for (const Case& c : cases) {
        dtest::SetNumLock(c.numLock); // taken by the server before it returns
        recorder->Clear();
        // Waits until the key the case expects is down.
        Xdo({"keydown", c.keysym}, [&] { return display->GetKeyState(c.expected) == 2; });
        std::vector<int> pressed;
        // Num Lock's own presses, made by SetNumLock, are left out; exactly one other press must
        // remain.
        for (const auto& k : recorder->keys)
            if (k.state == 2 && k.key != v::Key::NUM_LOCK) pressed.push_back(k.key);
        // With Num Lock off the keypad gives navigation keys, except Begin and Insert, which stay
        // KP_5 and KP_0; with it on they give digits and the decimal key.
        EXPECT_EQ(pressed, std::vector<int>{c.expected}) << c.keysym << " num lock " << c.numLock;
        EXPECT_EQ(display->GetKeyState(c.expected), 2) << c.keysym;
        Xdo({"keyup", c.keysym}, [&] { return display->GetKeyState(c.expected) == 0; });
        EXPECT_EQ(display->GetKeyState(c.expected), 0) << c.keysym;
    }
    // Num Lock is left off for the tests that follow.
    dtest::SetNumLock(false);
}

TEST_F(DisplayWindow, TypedTextIsUTF8) {
    dtest::BindKeysyms({"eacute", "EuroSign"});
    // Each typed character arrives as one text notice holding its UTF-8 bytes: three characters
    // give three notices, and multi-byte characters stay whole.
    Xdo({"type", "a\xC3\xA9\xE2\x82\xAC"}, [] { return recorder->texts.size() >= 3; });
    EXPECT_EQ(recorder->texts, (std::vector<std::string>{"a", "\xC3\xA9", "\xE2\x82\xAC"}));
}

TEST_F(DisplayWindow, ButtonsMapToPointerButtons) {
    const std::string w = dtest::XId(window());
    // The clicks come apart by more than a double click's time: pauses of the input itself.
    Xdo({"mousemove", "--window", w, "40", "30", "click", "1", "sleep", "0.6", "click", "3", "sleep", "0.6", "click", "2",
         "sleep", "0.6", "click", "8"},
        [] { return recorder->Samples(v::PointerPhase::UP).size() >= 3; });
    const auto down = recorder->Samples(v::PointerPhase::DOWN);
    const auto up = recorder->Samples(v::PointerPhase::UP);
    ASSERT_EQ(down.size(), 3u);
    ASSERT_EQ(up.size(), 3u);
    const int buttons[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(down[i].button, buttons[i]);
        EXPECT_EQ(up[i].button, buttons[i]);
        EXPECT_EQ(down[i].x, 40.0f);
        EXPECT_EQ(down[i].y, 30.0f);
        // The mouse always reports pointer id 0.
        EXPECT_EQ(down[i].id, 0);
        EXPECT_EQ(down[i].tapCount, 1);
        EXPECT_EQ(up[i].tapCount, 1);
    }
    // Nothing is held once every release has arrived, and plain clicks make no scroll notices.
    EXPECT_EQ(pdr()->GetHeldButtons(), 0u);
    EXPECT_TRUE(recorder->scrolls.empty());

    // The wait also covers Control's release, so no held key is left for the next step or test.
    Xdo({"keydown", "ctrl", "click", "1", "keyup", "ctrl"},
        [] { return recorder->Samples(v::PointerPhase::UP).size() >= 4 && display->GetKeyState(v::Key::LEFT_CONTROL) == 0; });
    const auto withCtrl = recorder->Samples(v::PointerPhase::DOWN);
    ASSERT_EQ(withCtrl.size(), 4u);
    EXPECT_EQ(withCtrl[3].modifiers, v::KeyModifier::CONTROL);
}

// The second of two presses, and of two releases, is a double click's only when it comes more
// than 0.001 s and less than 0.5 s after the first, less than 3 units from it; the test drives the
// check's clock and clicks for real.
TEST_F(DisplayWindow, DoubleClicksByTimeAndDistance) {
    const std::string w = dtest::XId(window());
    // Lives for the whole test, so only Set moves the time the double-click check sees.
    dtest::ClickClock clock;
    struct Case {
        double gap;          // seconds between the two clicks
        const char* secondX; // the first is at 50
        int expected;
    } cases[] = {
        {0.3, "52", 2}, {0.49, "52", 2}, {0.5, "50", 1},  {0.51, "52", 1}, {0.6, "50", 1},
        {0.3, "53", 1}, {0.3, "54", 1},  {0.49, "54", 1}, {0.0005, "50", 1},
    };
    double start = 1000.0;
    for (const Case& c : cases) {
        // Ten seconds past the previous case's second click, so each case's first click always
        // counts as a single one.
        start += 10.0; // far from the last case's clicks
        clock.Set(start);
        recorder->Clear();
        Xdo({"mousemove", "--window", w, "50", "50", "click", "1"},
            [] { return recorder->Samples(v::PointerPhase::UP).size() >= 1; });
        // The clock moves here, between the two clicks; the real time xdotool takes does not
        // matter.
        clock.Set(start + c.gap);
        Xdo({"mousemove", "--window", w, c.secondX, "50", "click", "1"},
            [] { return recorder->Samples(v::PointerPhase::UP).size() >= 2; });
        const auto down = recorder->Samples(v::PointerPhase::DOWN);
        const auto up = recorder->Samples(v::PointerPhase::UP);
        ASSERT_EQ(down.size(), 2u) << c.gap << " " << c.secondX;
        ASSERT_EQ(up.size(), 2u) << c.gap << " " << c.secondX;
        EXPECT_EQ(down[0].tapCount, 1) << c.gap << " " << c.secondX;
        EXPECT_EQ(up[0].tapCount, 1) << c.gap << " " << c.secondX;
        EXPECT_EQ(down[1].tapCount, c.expected) << c.gap << " " << c.secondX;
        EXPECT_EQ(up[1].tapCount, c.expected) << c.gap << " " << c.secondX;
    }
}

TEST_F(DisplayWindow, WheelScrollsByATenthPerNotch) {
    const std::string w = dtest::XId(window());
    // Buttons 5 and 4 scroll vertically, 6 and 7 horizontally, at the cursor's position.
    Xdo({"mousemove", "--window", w, "70", "60", "click", "5", "click", "4", "click", "6", "click", "7"},
        [] { return recorder->scrolls.size() >= 4; });
    ASSERT_EQ(recorder->scrolls.size(), 4u);
    // Button 5 gives deltaY -0.1, 4 gives +0.1, 6 gives deltaX +0.1 and 7 gives -0.1: one tenth
    // per notch.
    const float expected[4][2] = {{0.0f, -0.1f}, {0.0f, 0.1f}, {0.1f, 0.0f}, {-0.1f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder->scrolls[i].x, 70.0f);
        EXPECT_EQ(recorder->scrolls[i].y, 60.0f);
        EXPECT_FLOAT_EQ(recorder->scrolls[i].deltaX, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(recorder->scrolls[i].deltaY, expected[i][1]) << i;
    }
    // Wheel buttons make scroll notices only, never pointer samples.
    EXPECT_TRUE(recorder->pointers.empty());
}

TEST_F(DisplayWindow, DragWithTwoButtonsAndHover) {
    const std::string w = dtest::XId(window());
    // Both buttons stay held through the move, so each move notice lists one sample per held
    // button.
    Xdo({"mousemove", "--window", w, "60", "60", "mousedown", "1", "mousedown", "3", "mousemove", "--window", w, "70",
         "65", "mouseup", "3", "mouseup", "1"},
        [] { return recorder->Samples(v::PointerPhase::UP).size() >= 2; });
    std::vector<std::vector<v::Pointer>> moves;
    // Only the lists starting with a MOVED sample are kept; press and release lists are skipped.
    for (const auto& list : recorder->pointers)
        if (!list.empty() && list[0].phase == v::PointerPhase::MOVED) moves.push_back(list);
    ASSERT_FALSE(moves.empty());
    for (const auto& list : moves) {
        // Each move list holds two samples, buttons 0 and 2, both MOVED.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].button, 0);
        EXPECT_EQ(list[1].button, 2);
        EXPECT_EQ(list[1].phase, v::PointerPhase::MOVED);
    }
    EXPECT_EQ(moves.back()[0].x, 70.0f);
    EXPECT_EQ(moves.back()[0].y, 65.0f);

    recorder->Clear();
    // Moving with no button held makes no pointer notices; only the cursor position follows.
    Xdo({"mousemove", "--window", w, "80", "90"}, [] { return CursorAt(80, 90); });
    EXPECT_TRUE(recorder->pointers.empty());
    float x = 0, y = 0;
    display->GetCursorPosition(x, y);
    EXPECT_EQ(x, 80.0f);
    EXPECT_EQ(y, 90.0f);
}

TEST_F(DisplayWindow, FocusChanges) {
    glfwDefaultWindowHints();
    // A window with no GL context that takes no focus when shown, so the display should keep it.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    GLFWwindow* other = glfwCreateWindow(100, 100, "other", nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    PumpUntil([&] { return glfwGetWindowAttrib(other, GLFW_VISIBLE) != 0; });
    // Whatever showing it brought about has arrived: the focus has not moved to it.
    dtest::Sync();
    ASSERT_TRUE(display->IsFocused());
    recorder->Clear();

    // Pushed so the focus loss below can be seen clearing the cursor stack back to the arrow.
    display->PushCursor(v::DisplayCursor::IBEAM);
    Xdo({"keydown", "shift"}, [] { return display->GetKeyState(v::Key::LEFT_SHIFT) == 2; });
    EXPECT_EQ(display->GetKeyState(v::Key::LEFT_SHIFT), 2);
    // Moving the focus away gives one focus notice, false, and resets the cursor.
    Xdo({"windowfocus", "--sync", dtest::XId(other)}, [] { return !display->IsFocused(); });
    EXPECT_EQ(recorder->focus, std::vector<bool>{false});
    EXPECT_EQ(display->GetCurrentCursor(), v::DisplayCursor::ARROW);
    EXPECT_TRUE(display->GetCursorStack().empty());
    // Keys still down are released when the focus goes.
    EXPECT_EQ(display->GetKeyState(v::Key::LEFT_SHIFT), 0);
    // Nothing is awaited: the display has already let go of Shift.
    Xdo({"keyup", "shift"});

    // Returning the focus adds a true notice after the false one.
    Xdo({"windowfocus", "--sync", dtest::XId(window())}, [] { return display->IsFocused(); });
    EXPECT_EQ(recorder->focus, (std::vector<bool>{false, true}));
    // The pump lets the destroyed window's events be handled before the next test's SetUp.
    glfwDestroyWindow(other);
    Pump(50);
}

TEST_F(DisplayWindow, CloseButtonNotifiesOnlyWhileEnabled) {
    // A close request gives a single close notice while closing is enabled.
    dtest::RequestClose(window());
    PumpUntil([] { return recorder->closes > 0; });
    EXPECT_EQ(recorder->closes, 1);
    // While disabled, a close request gives no notice at all.
    display->SetCloseEnabled(false);
    dtest::RequestClose(window());
    // The request has arrived and been handled: no second close notice.
    dtest::Sync();
    EXPECT_EQ(recorder->closes, 1);
    display->SetCloseEnabled(true);
    // A close notice does not hide the window.
    EXPECT_TRUE(glfwGetWindowAttrib(window(), GLFW_VISIBLE));
}

TEST_F(DisplayWindow, DropRunsHandlersAtOnce) {
    const char* paths[] = {"/tmp/a b.txt", "/x/y"};
    // Called directly with the GLFW window: the handlers have run by the time the call returns,
    // with no event pumping, and paths with spaces arrive unchanged.
    v::PdrDisplay::DropCallback(window(), 2, paths);
    ASSERT_EQ(recorder->drops.size(), 1u);
    EXPECT_EQ(recorder->drops[0], (std::vector<std::string>{"/tmp/a b.txt", "/x/y"}));
}

TEST_F(DisplayWindow, IconifiedIgnoresSizeReports) {
    // While iconified, an 11x12 size report leaves the width at 320, and the single resize notice
    // carries 320.
    v::PdrDisplay::WindowIconifyCallback(window(), 1);
    v::PdrDisplay::WindowSizeCallback(window(), 11, 12);
    v::PdrDisplay::WindowPosCallback(window(), 100, 100);
    EXPECT_EQ(display->GetWidth(), 320);
    ASSERT_EQ(recorder->resizes.size(), 1u);
    EXPECT_EQ(recorder->resizes[0].width, 320);
    // Restoring clears the iconified state, so later tests see a normal window.
    v::PdrDisplay::WindowIconifyCallback(window(), 0);
    EXPECT_FALSE(display->IsIconified());
}

TEST_F(DisplayWindow, CursorKinds) {
    // Clears any earlier GLFW error, so the check below sees only errors raised by the pushes.
    glfwGetError(nullptr);
    for (int kind = v::DisplayCursor::CROSSHAIR; kind <= v::DisplayCursor::RESIZE_NESW; ++kind) {
        // Each kind is pushed onto the stack and left there; none of them hides the cursor.
        display->PushCursor(kind);
        EXPECT_EQ(glfwGetInputMode(window(), GLFW_CURSOR), GLFW_CURSOR_NORMAL) << kind;
    }
    // Shapes this GLFW lacks fall back to the default cursor instead of an invalid request.
    EXPECT_EQ(glfwGetError(nullptr), GLFW_NO_ERROR);
    // HIDDEN hides the cursor; popping it brings back the normal mode and the last kind pushed,
    // RESIZE_NESW.
    display->PushCursor(v::DisplayCursor::HIDDEN);
    EXPECT_EQ(glfwGetInputMode(window(), GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    display->PopCursor();
    EXPECT_EQ(glfwGetInputMode(window(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    EXPECT_EQ(display->GetCurrentCursor(), v::DisplayCursor::RESIZE_NESW);
    // Clearing the stack leaves the arrow.
    display->ClearCursors();
    EXPECT_EQ(display->GetCurrentCursor(), v::DisplayCursor::ARROW);
}

TEST(DisplaySize, LimitsPositionFullScreenAndRecreate) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    std::unique_ptr<v::Display> d(v::Display::Create(1024, 768));
    ASSERT_NE(d->GetWindow(), nullptr);
    d->Show();
    PumpUntil([&] { return d->IsFocused(); });

    // A maximum below the current 1024x768 shrinks the window to it.
    d->SetMaximumSize(800, 600);
    EXPECT_TRUE(PumpUntil([&] { return d->GetWidth() == 800 && d->GetHeight() == 600; }));
    // A minimum below the current size changes nothing.
    d->SetMinimumSize(400, 300);
    // Whatever the hints brought about has arrived: no size change.
    dtest::Sync();
    EXPECT_EQ(d->GetWidth(), 800);
    d->SetMaximumSize(20000, 20000);
    // Raising the maximum and then setting the minimum to 1024x768 grows the window back.
    d->SetMinimumSize(1024, 768);
    EXPECT_TRUE(PumpUntil([&] { return d->GetWidth() == 1024 && d->GetHeight() == 768; }));
    d->SetPosition(120, 90);
    EXPECT_TRUE(PumpUntil([&] { return d->GetX() == 120 && d->GetY() == 90; }));
    d->SetPosition(100, 100);
    EXPECT_TRUE(PumpUntil([&] { return d->GetX() == 100 && d->GetY() == 100; }));

    // Centre (612, 484) lies on the only monitor of the 1280x1024 screen.
    d->SetFullscreen(true);
    EXPECT_TRUE(d->IsFullscreen());
    // Full screen takes the monitor's whole 1280x1024, and the windowed frame from before is kept
    // for the return.
    EXPECT_TRUE(PumpUntil([&] { return d->GetWidth() == 1280 && d->GetHeight() == 1024; }));
    int wx, wy, ww, wh;
    d->GetWindowedRect(wx, wy, ww, wh);
    EXPECT_EQ(std::vector<int>({wx, wy, ww, wh}), std::vector<int>({100, 100, 1024, 768}));
    Paint(d.get(), 0.8f, 0.2f, 0.2f);
    Screenshot shot;
    // Points two pixels in from opposite corners of the 1280x1024 screen; 0.8, 0.2 and 0.2 times
    // 255 give 204, 51 and 51.
    EXPECT_TRUE(PumpUntil([&] {
        return shot.Take(dtest::OutputDir() + "/fullscreen.png") && shot.At(2, 2) == std::vector<int>{204, 51, 51} &&
               shot.At(1277, 1021) == std::vector<int>{204, 51, 51};
    }));
    ASSERT_FALSE(shot.rgb.empty());
    EXPECT_EQ(shot.At(2, 2), (std::vector<int>{204, 51, 51}));
    EXPECT_EQ(shot.At(1277, 1021), (std::vector<int>{204, 51, 51}));
    d->SetFullscreen(true); // already: nothing
    d->SetFullscreen(false);
    EXPECT_FALSE(d->IsFullscreen());
    EXPECT_TRUE(PumpUntil([&] { return d->GetWidth() == 1024 && d->GetHeight() == 768 && d->GetX() == 100; }));

    // A frame whose centre is on no monitor goes to the primary monitor.
    d->SetPosition(5000, 5000);
    PumpUntil([&] { return d->GetX() == 5000; });
    d->SetFullscreen(true);
    EXPECT_TRUE(d->IsFullscreen());
    EXPECT_TRUE(PumpUntil([&] { return d->GetWidth() == 1280; }));
    d->SetFullscreen(false);
    // Leaving full screen returns to the off-screen frame.
    EXPECT_TRUE(PumpUntil([&] { return d->GetX() == 5000 && d->GetWidth() == 1024; }));
    d->SetPosition(100, 100);
    PumpUntil([&] { return d->GetX() == 100; });

    // Title, minimum size and display number must survive the recreation; full screen and
    // visibility do not.
    d->SetTitle("Recreated");
    d->SetMinimumSize(200, 100);
    const int number = d->properties.at("displayNumber").convert<int>();
    d->SetFullscreen(true);
    d->Hide();
    d->RecreateRenderContext();
    EXPECT_FALSE(d->IsFullscreen());
    EXPECT_EQ(v::Display::GetCurrent(), d.get());
    EXPECT_EQ(d->properties.at("displayNumber").convert<int>(), number);
    EXPECT_EQ(d->GetTitle(), "Recreated");
    int mw, mh;
    d->GetMinimumSize(mw, mh);
    EXPECT_EQ(std::vector<int>({mw, mh}), std::vector<int>({200, 100}));
    ASSERT_NE(d->GetWindow(), nullptr);
    // The new window points back to the same display and has touch input switched on.
    EXPECT_EQ(glfwGetWindowUserPointer(d->GetWindow()), d.get());
    EXPECT_EQ(glfwxGetInputMode(d->GetWindow(), GLFW_TOUCH_INPUT), 1);
    d->Show();
    PumpUntil([&] { return d->IsFocused(); });
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(d->GetWindow(), &x, &y);
    glfwGetWindowSize(d->GetWindow(), &w, &h);
    // Shown again, it takes the windowed frame that was in use before full screen.
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({100, 100, 1024, 768}));
    dtest::Recorder r;
    r.Attach(*d);
    // A recorder attached after the recreation gets the new window's text.
    Xdo({"key", "b"}, [&] { return !r.texts.empty(); });
    EXPECT_EQ(r.texts, std::vector<std::string>{"b"});
    r.Detach(*d);
}

TEST(KeyNames, FollowTheKeyboardLayout) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    EXPECT_EQ(v::GetKeyName(v::Key::N), "n");
    EXPECT_EQ(v::GetKeyName(v::Key::EQUAL), "=");
    EXPECT_EQ(v::GetKeyName(v::Key::KP_0), "0");
    // Keys without a printable character have empty names, while function keys are named.
    EXPECT_EQ(v::GetKeyName(v::Key::ESCAPE), "");
    EXPECT_EQ(v::GetKeyName(v::Key::UP), "");
    EXPECT_EQ(v::GetKeyName(v::Key::F12), "F12");
    EXPECT_EQ(v::GetKeyFromName("N", 0), 78);
    // The name's letter case does not matter for letters.
    EXPECT_EQ(v::GetKeyFromName("n", 0), 78);
    EXPECT_EQ(v::GetKeyFromName("0", -5), 48); // the main keyboard's key before the keypad's
    EXPECT_EQ(v::GetKeyFromName("/", 0), 47);
    EXPECT_EQ(v::GetKeyFromName("f3", 0), 0); // the name is lower-cased, "F3" is not
    EXPECT_EQ(v::GetKeyFromName("", 0), 32);
    // The second argument is what comes back for a name that matches no key.
    EXPECT_EQ(v::GetKeyFromName("no such key", -1), -1);
    // A non-ASCII name matches no key, so the fallback 7 comes back.
    EXPECT_EQ(v::GetKeyFromName("\xC3\x84", 7), 7);
    struct Case {
        v::Shortcut shortcut;
        const char* text;
    } cases[] = {
        {v::Shortcut(true, false, false, 78), "Ctrl+N"},
        {v::Shortcut(true, false, true, 292), "Shift+Ctrl+F3"},
        {v::Shortcut(false, false, false, 300), "F11"},
        {v::Shortcut(true, false, false, 61), "Ctrl+="},
        {v::Shortcut(true, false, false, 49), "Ctrl+1"},
        {v::Shortcut(true, true, true, true, 65), "Shift+Alt+Ctrl+Cmd+A"},
    };
    // Modifiers are written in the order Shift, Alt, Ctrl, Cmd, before the key's name.
    for (const Case& c : cases) EXPECT_EQ(c.shortcut.ToString(), c.text);
}

namespace {

// Monitors as a window system in trouble reports them.
class TroubledMonitors : public v::MonitorSource {
public:
    // Returned as they stand: empty means there is no monitor.
    std::vector<void*> handles;
    void* primary = nullptr;
    std::vector<void*> GetMonitorHandles() override { return handles; }
    std::string GetName(void*) override { return "gone"; }
    bool GetPosition(void*, int& x, int& y) override {
        x = y = 0;
        return true;
    }
    // Every monitor fails to report a video mode.
    bool GetVideoModeSize(void*, int&, int&) override { return false; }
    void* GetPrimaryMonitor() override { return primary; }
};

} // namespace

TEST(DisplaySize, FullScreenWithoutAUsableMonitorStaysWindowed) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    std::unique_ptr<v::Display> d(v::Display::Create(300, 200));
    d->Show();
    PumpUntil([&] { return glfwGetWindowAttrib(d->GetWindow(), GLFW_VISIBLE) != 0; });
    TroubledMonitors source;
    v::SetDisplayMonitorSource(&source);
    // With no monitor and no primary monitor, full screen is refused.
    d->SetFullscreen(true); // no monitor and no primary monitor
    EXPECT_FALSE(d->IsFullscreen());
    int dummy = 0;
    source.handles = {&dummy}; // a monitor that has just gone: no video mode
    source.primary = &dummy;
    // A monitor whose video mode cannot be read is refused as well.
    d->SetFullscreen(true);
    EXPECT_FALSE(d->IsFullscreen());
    // Unset while source, a local of this test, still exists.
    v::SetDisplayMonitorSource(nullptr);
    // Whatever the requests brought about has arrived: no size change.
    dtest::Sync();
    EXPECT_EQ(d->GetWidth(), 300);
    EXPECT_EQ(d->GetHeight(), 200);
    int w = 0, h = 0;
    glfwGetWindowSize(d->GetWindow(), &w, &h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({300, 200}));
}

TEST(DisplaySize, EmptyDisplayNumberThrowsOnRecreate) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    std::unique_ptr<v::Display> d(v::Display::Create(64, 64));
    // An empty Var in place of the number: converting it throws Poco's InvalidAccessException.
    d->properties["displayNumber"] = Poco::Dynamic::Var();
    try {
        d->RecreateRenderContext();
        FAIL() << "no exception";
    } catch (const Poco::InvalidAccessException& e) {
        EXPECT_EQ(e.message(), "Can not convert empty value.");
    }
    // The throw still leaves the display with a window.
    EXPECT_NE(d->GetWindow(), nullptr);
}

// Full screen asked for right after placing the window, before the window system has answered:
// the windowed frame is the one asked for, and leaving full screen goes back to it.
TEST(DisplaySize, FullScreenBeforeTheFirstAnswerKeepsTheAskedFrame) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    std::unique_ptr<v::Display> d(v::Display::Create(640, 480));
    ASSERT_NE(d->GetWindow(), nullptr);
    // Every request is made before Show and before any answer from the window system; the asked
    // frame is 900x700 at (130, 70).
    d->SetMinimumSize(640, 480);
    d->SetPosition(130, 70);
    d->SetSize(900, 700);
    d->Show();
    d->SetFullscreen(true);
    ASSERT_TRUE(d->IsFullscreen());
    EXPECT_TRUE(PumpUntil([&] { return d->GetWidth() == 1280 && d->GetHeight() == 1024; }));
    int wx, wy, ww, wh;
    d->GetWindowedRect(wx, wy, ww, wh);
    // The frame kept for leaving full screen is the one asked for, not the size the window was
    // created with.
    EXPECT_EQ(std::vector<int>({wx, wy, ww, wh}), std::vector<int>({130, 70, 900, 700}));
    d->SetFullscreen(false);
    EXPECT_TRUE(PumpUntil([&] { return d->GetWidth() == 900 && d->GetHeight() == 700 && d->GetX() == 130 && d->GetY() == 70; }));
}
