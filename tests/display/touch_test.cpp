/*
 * Tests the touch layer that turns X input touch events into the display's pointer samples. Calls
 * made before the window system is set up run in a fresh copy of this binary, where nothing has
 * been initialised yet; RunChild starts that copy with MQ_DISPLAY_CHILD=1, and the parent test
 * checks only its exit status. The TouchWindow fixture creates a display, attaches a recorder that
 * keeps every pointer sample the display delivers, and reads the server's event selection back as
 * a byte mask. Events built by Touch are fed to TranslateEvent, and the recorded samples are
 * checked for id, phase, position and tap count.
 */
#include "display_test_support.h"

#include "v/native/v_GLFWTouch.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <memory>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent's environment is copied from here into the child's, so the child sees the same
// display settings.
extern char** environ;

namespace {

// Any value other than exactly "1", including an unset variable, counts as the parent process.
bool IsChild() {
    const char* value = std::getenv("MQ_DISPLAY_CHILD");
    return value && std::string(value) == "1";
}

// Runs this binary again with one test; its exit status.
int RunChild(const std::string& filter) {
    // On Linux /proc/self/exe names the running executable, so the child is this same test binary
    // restricted by the filter to one test.
    std::string self = "/proc/self/exe", arg = "--gtest_filter=" + filter;
    // posix_spawn takes mutable char pointers; these point into self and arg, which stay alive
    // until the child has been waited for.
    std::vector<char*> argv = {&self[0], &arg[0], nullptr};
    std::vector<std::string> env;
    // envp is built only after env stops growing, because pushing onto env could move the strings
    // its pointers refer to.
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back("MQ_DISPLAY_CHILD=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    // A failed spawn returns -1, the same as an abnormal exit, so the parent's expectation of 0
    // fails in both cases.
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, such as a crash, yields -1; otherwise its exit code is returned,
    // which gtest sets to 0 when every selected test passed or skipped.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Filled by RecordError; the test that installs it clears the vector first.
std::vector<std::string> g_errors;
// Has the GLFWerrorfun signature; each entry is "<code> <text>", so a whole report compares as one
// string.
void RecordError(int code, const char* text) { g_errors.push_back(std::to_string(code) + " " + text); }

// Fills only the fields these tests depend on: the event type, the target X window, the touch id
// in detail, and the window-relative position.
v::touch::DeviceEvent Touch(unsigned long xwindow, int evtype, int id, double x, double y) {
    v::touch::DeviceEvent e;
    e.evtype = evtype;
    e.xwindow = xwindow;
    e.detail = id;
    e.eventX = x;
    e.eventY = y;
    return e;
}

// Used as evtype; TranslateEvent rejects any other type, as the check with 17 below shows.
const int kBegin = 18, kUpdate = 19, kEnd = 20;

} // namespace

// Before initialisation each call must fail with not-initialized, reported both as the layer's
// last error and as GLFW's error.
TEST(TouchChild, CallsBeforeInitialisationChangeNothing) {
    if (!IsChild()) GTEST_SKIP() << "runs in a child";
    // A non-null pointer that no window was created at; every call below has to bail out before
    // using it.
    GLFWwindow* fake = reinterpret_cast<GLFWwindow*>(0x10);
    glfwxSetInputMode(fake, GLFW_TOUCH_INPUT, 1);
    EXPECT_EQ(v::touch::GetLastError(), GLFW_NOT_INITIALIZED);
    // glfwGetError also clears GLFW's error, so the check after glfwSetTouchCallback reads only
    // the layer's own error state.
    EXPECT_EQ(glfwGetError(nullptr), GLFW_NOT_INITIALIZED);
    EXPECT_EQ(glfwSetTouchCallback(fake, nullptr), nullptr);
    EXPECT_EQ(v::touch::GetLastError(), GLFW_NOT_INITIALIZED);
    // Before initialisation support reads as 0 rather than raising a further error.
    EXPECT_EQ(glfwTouchInputSupported(), 0);
    EXPECT_EQ(glfwxGetInputMode(fake, GLFW_TOUCH_INPUT), 0);
}

TEST(Touch, CallsBeforeInitialisationReportNotInitialized) {
    if (IsChild()) GTEST_SKIP();
    // The child runs only the TouchChild test; any failed expectation there gives a nonzero exit
    // code.
    EXPECT_EQ(RunChild("TouchChild.CallsBeforeInitialisationChangeNothing"), 0);
}

TEST(Touch, VersionGating) {
    struct Case {
        int major, minor;
        bool supported;
    } cases[] = {{2, 0, false}, {2, 1, false}, {2, 2, true}, {2, 3, true}, {2, 4, true}, {3, 0, true}, {1, 5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(v::touch::VersionSupportsTouch(c.major, c.minor), c.supported) << c.major << "." << c.minor;
}

class TouchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped in the child, which runs only the TouchChild suite, and wherever no window
        // system can be brought up.
        if (IsChild() || !dtest::InitWindowSystem()) GTEST_SKIP();
        display.reset(v::Display::Create(200, 150));
        ASSERT_NE(display->GetWindow(), nullptr);
        // From here on every pointer sample the display receives is kept in recorder.pointers.
        recorder.Attach(*display);
    }
    void TearDown() override {
        // display stays null when SetUp skipped before Create, and then there is nothing to
        // detach.
        if (display) recorder.Detach(*display);
    }
    GLFWwindow* window() { return display->GetWindow(); }
    std::vector<unsigned char> Mask() {
        unsigned char bytes[8] = {};
        int length = 0;
        // Reads up to 8 bytes of the selection the X server holds for this window; length receives
        // how many bytes are valid.
        EXPECT_TRUE(v::touch::ReadSelectedMask(window(), bytes, 8, length));
        // The server pads masks to whole 4-byte units.
        while (length > 3 && bytes[length - 1] == 0) --length;
        // Trailing zero bytes are trimmed but never below 3 bytes, so a fully cleared 4-byte mask
        // still yields three zeros for the loops below to check.
        return std::vector<unsigned char>(bytes, bytes + length);
    }

    std::unique_ptr<v::Display> display;
    dtest::Recorder recorder;
};

TEST_F(TouchWindow, SelectionReadsBackFromTheServer) {
    EXPECT_EQ(glfwTouchInputSupported(), 1); // Xvfb speaks XInput 2.2 or newer
    // The display turned touch on when it installed its callbacks.
    EXPECT_EQ(glfwxGetInputMode(window(), GLFW_TOUCH_INPUT), 1);
    EXPECT_EQ(Mask(), (std::vector<unsigned char>{0x00, 0x00, 0x1C}));

    glfwxSetInputMode(window(), GLFW_TOUCH_INPUT, 0);
    EXPECT_EQ(glfwxGetInputMode(window(), GLFW_TOUCH_INPUT), 0);
    // Turning touch off clears every bit of the selection on the server, not just a local flag.
    for (unsigned char byte : Mask()) EXPECT_EQ(byte, 0);

    // Any nonzero value turns touch on; the mode reads back as 1 and the same mask is selected
    // again.
    glfwxSetInputMode(window(), GLFW_TOUCH_INPUT, 5);
    EXPECT_EQ(glfwxGetInputMode(window(), GLFW_TOUCH_INPUT), 1);
    EXPECT_EQ(Mask(), (std::vector<unsigned char>{0x00, 0x00, 0x1C}));

    // Other modes are GLFW's own.
    glfwxSetInputMode(window(), GLFW_STICKY_KEYS, GLFW_TRUE);
    EXPECT_EQ(glfwxGetInputMode(window(), GLFW_STICKY_KEYS), GLFW_TRUE);
    glfwxSetInputMode(window(), GLFW_STICKY_KEYS, GLFW_FALSE);
    // Clears any pending GLFW error, so the check on glfwGetError below sees only the error from
    // the unknown mode.
    glfwGetError(nullptr);
    // A mode that is neither the touch mode nor one of GLFW's own is handed on to GLFW, which
    // rejects it as an invalid enum.
    glfwxSetInputMode(window(), 0x33007, 1);
    EXPECT_EQ(glfwGetError(nullptr), GLFW_INVALID_ENUM);
}

TEST_F(TouchWindow, UnsupportedServerReportsAndSelectsNothing) {
    // Touch is turned off first, so that any bit left in the mask afterwards could only have come
    // from the forced attempt.
    glfwxSetInputMode(window(), GLFW_TOUCH_INPUT, 0);
    v::touch::SetSupportedOverride(0);
    g_errors.clear();
    GLFWerrorfun previous = glfwSetErrorCallback(RecordError);
    glfwxSetInputMode(window(), GLFW_TOUCH_INPUT, 1);
    glfwSetErrorCallback(previous);
    // The override goes back to -1 before any expectation runs, so a failing check cannot leave
    // touch forced off for later tests.
    v::touch::SetSupportedOverride(-1);
    EXPECT_EQ(v::touch::GetLastError(), GLFW_PLATFORM_ERROR);
    EXPECT_EQ(g_errors, std::vector<std::string>{std::to_string(GLFW_PLATFORM_ERROR) +
                                                 " Touch input is not supported on this system"});
    EXPECT_EQ(glfwxGetInputMode(window(), GLFW_TOUCH_INPUT), 0);
    for (unsigned char byte : Mask()) EXPECT_EQ(byte, 0);
}

TEST_F(TouchWindow, EventsBecomePointerSamples) {
    const unsigned long xw = v::touch::GetXWindow(window());
    // GetXWindow gives 0 for a window the layer does not know, which would make every event below
    // be dropped.
    ASSERT_NE(xw, 0u);
    float cx0, cy0;
    // Saved so the test can show afterwards that touches leave the cursor where it was.
    display->GetCursorPosition(cx0, cy0);
    // The current display is cleared so the check below can show that a touch does not make its
    // display current.
    v::Display::SetCurrent(nullptr);

    // One finger, then two at once.
    const v::touch::DeviceEvent events[] = {
        Touch(xw, kBegin, 7, 10.5, 20.25), Touch(xw, kUpdate, 7, 12, 22), Touch(xw, kEnd, 7, 12, 22),
        Touch(xw, kBegin, 1, 50, 50),      Touch(xw, kBegin, 2, 90, 40),  Touch(xw, kUpdate, 2, 91, 41),
        Touch(xw, kUpdate, 1, 51, 51),     Touch(xw, kEnd, 2, 91, 41),    Touch(xw, kEnd, 1, 51, 51),
    };
    // Each event reaches a known window and is a touch type, so TranslateEvent reports it as
    // handled.
    for (const auto& e : events) EXPECT_TRUE(v::touch::TranslateEvent(e));
    struct Expect {
        int id, phase;
        float x, y;
    } expected[] = {
        {7, v::PointerPhase::DOWN, 10.5f, 20.25f}, {7, v::PointerPhase::MOVED, 12, 22}, {7, v::PointerPhase::UP, 12, 22},
        {1, v::PointerPhase::DOWN, 50, 50},        {2, v::PointerPhase::DOWN, 90, 40},  {2, v::PointerPhase::MOVED, 91, 41},
        {1, v::PointerPhase::MOVED, 51, 51},       {2, v::PointerPhase::UP, 91, 41},    {1, v::PointerPhase::UP, 51, 51},
    };
    // Each of the 9 events yields its own callback carrying exactly one pointer, in event order.
    ASSERT_EQ(recorder.pointers.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        ASSERT_EQ(recorder.pointers[i].size(), 1u);
        const v::Pointer& p = recorder.pointers[i][0];
        EXPECT_EQ(p.id, expected[i].id) << i;
        EXPECT_EQ(p.phase, expected[i].phase) << i;
        EXPECT_EQ(p.x, expected[i].x) << i;
        EXPECT_EQ(p.y, expected[i].y) << i;
        EXPECT_EQ(p.button, 0);
        // The tap count of UP samples depends on the double-tap check tested separately, so only
        // DOWN and MOVED samples are held to 1 here.
        if (p.phase != v::PointerPhase::UP) {
            EXPECT_EQ(p.tapCount, 1) << i;
        }
    }
    // A touch moves neither the cursor nor the current display, and holds no button.
    float cx, cy;
    display->GetCursorPosition(cx, cy);
    EXPECT_EQ(cx, cx0);
    EXPECT_EQ(cy, cy0);
    EXPECT_EQ(v::Display::GetCurrent(), nullptr);
    EXPECT_EQ(static_cast<v::PdrDisplay*>(display.get())->GetHeldButtons(), 0u);

    // Not touch events, or windows the layer does not know: dropped.
    EXPECT_FALSE(v::touch::TranslateEvent(Touch(xw, 17, 3, 1, 1)));
    // The offset makes an X window id the layer has no window for; such an event is refused and
    // records nothing.
    EXPECT_FALSE(v::touch::TranslateEvent(Touch(xw + 12345, kBegin, 3, 1, 1)));
    EXPECT_EQ(recorder.pointers.size(), 9u);
    display->Show();
}

// The second of two ends is a double tap only when it comes more than 0.001 s and less than
// 0.5 s after the first, less than 15 units from it; the test drives the check's clock.
TEST_F(TouchWindow, DoubleTapByTimeAndDistance) {
    // Every case replays two complete taps with touch ids 4 and 5 at y 60, the first tap always at
    // x 100.
    const unsigned long xw = v::touch::GetXWindow(window());
    dtest::ClickClock clock;
    struct Case {
        double gap;    // seconds between the two ends
        double second; // x of the second tap; the first ends at 100
        int tapCount;
    } cases[] = {
        {0.3, 110, 2}, {0.49, 110, 2}, {0.5, 110, 1},  {0.51, 110, 1}, {0.6, 110, 1},
        {0.3, 114, 2}, {0.3, 115, 1},  {0.49, 120, 1}, {0.6, 120, 1},  {0.0005, 100, 1},
    };
    // Worked cases: {0.3, 114} is 0.3 s and 14 units apart, so it counts 2; {0.3, 115} is 15 units
    // apart, so it counts 1; {0.5, 110} is not under 0.5 s, so 1; {0.0005, 100} is not over 0.001
    // s, so 1.
    double start = 1000.0;
    for (const Case& c : cases) {
        // Moving each case 10 s past the last keeps the previous case's second tap far outside the
        // 0.5 s window of this case's first tap.
        start += 10.0; // far from the last case's taps
        clock.Set(start);
        recorder.Clear();
        v::touch::TranslateEvent(Touch(xw, kBegin, 4, 100, 60));
        v::touch::TranslateEvent(Touch(xw, kEnd, 4, 100, 60));
        // Both events of the second tap carry the later time, so the gap between the two ends is
        // exactly c.gap.
        clock.Set(start + c.gap);
        v::touch::TranslateEvent(Touch(xw, kBegin, 5, c.second, 60));
        v::touch::TranslateEvent(Touch(xw, kEnd, 5, c.second, 60));
        const auto up = recorder.Samples(v::PointerPhase::UP);
        ASSERT_EQ(up.size(), 2u);
        EXPECT_EQ(up[0].tapCount, 1) << c.gap << " " << c.second;
        // Only the second end can carry a count of 2; every DOWN sample stays at 1.
        EXPECT_EQ(up[1].tapCount, c.tapCount) << c.gap << " " << c.second;
        const auto down = recorder.Samples(v::PointerPhase::DOWN);
        ASSERT_EQ(down.size(), 2u);
        EXPECT_EQ(down[1].tapCount, 1);
    }
    // Actions other than begin, update and end hover.
    recorder.Clear();
    // The callback is invoked directly with action 9, which is none of begin, update or end; such
    // an action is reported as a hover sample.
    v::PdrDisplay::TouchCallback(window(), 9, 2, 5, 6);
    ASSERT_EQ(recorder.pointers.size(), 1u);
    EXPECT_EQ(recorder.pointers[0][0].phase, v::PointerPhase::HOVER);
}

// On GLFW's own clock, moved on by a second between them: two taps at one place are single taps.
TEST_F(TouchWindow, TapsFarApartInTimeAreSingleTaps) {
    const unsigned long xw = v::touch::GetXWindow(window());
    for (int id : {4, 5}) {
        // GLFW's own time moves on by a whole second before each tap, well past the 0.5 s limit,
        // so neither end counts as a double tap.
        glfwSetTime(glfwGetTime() + 1.0);
        v::touch::TranslateEvent(Touch(xw, kBegin, id, 100, 60));
        v::touch::TranslateEvent(Touch(xw, kEnd, id, 100, 60));
    }
    const auto up = recorder.Samples(v::PointerPhase::UP);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_EQ(up[0].tapCount, 1);
    EXPECT_EQ(up[1].tapCount, 1);
}

TEST_F(TouchWindow, WindowWithoutCallbackDropsTouches) {
    const unsigned long xw = v::touch::GetXWindow(window());
    // With no callback installed, TranslateEvent still reports the event as handled, but no sample
    // reaches the recorder.
    glfwSetTouchCallback(window(), nullptr);
    EXPECT_TRUE(v::touch::TranslateEvent(Touch(xw, kBegin, 1, 1, 1)));
    EXPECT_TRUE(recorder.pointers.empty());
    // glfwSetTouchCallback returns the callback it replaces: null after the removal, then the one
    // just installed.
    EXPECT_EQ(glfwSetTouchCallback(window(), &v::PdrDisplay::TouchCallback), nullptr);
    EXPECT_EQ(glfwSetTouchCallback(window(), &v::PdrDisplay::TouchCallback), &v::PdrDisplay::TouchCallback);
    glfwxPollTouchEvents(); // nothing waiting: returns at once
}
