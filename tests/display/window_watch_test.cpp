// The watch for windows destroyed by another program, on real windows of the test's own X server:
// only that is reported; the windows the program destroys itself never are.
#include "display_test_support.h"

#include "capture_channel.h"
#include "child_check.h"

#include <gtest/gtest.h>

#include "v/native/v_X11Errors.h"
#include "v/native/v_X11WindowWatch.h"
#include "v/v_Log.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <X11/Xlib.h>

#include <Poco/Message.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(WindowWatch, ReportsOnlyWhatAnotherProgramDestroyed) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    // GLFW's teardown of a window that is gone fails: logged, not fatal.
    v::x11::InstallErrorHandlers();
    std::unique_ptr<v::Display> kept(v::Display::Create(200, 150));
    std::unique_ptr<v::Display> deleted(v::Display::Create(200, 150));
    ASSERT_NE(kept->GetWindow(), nullptr);
    ASSERT_NE(deleted->GetWindow(), nullptr);
    kept->Show();
    deleted->Show();
    // The program's own destructions: a new window for a display, and a display deleted.
    kept->Hide();
    kept->RecreateRenderContext();
    kept->Show();
    deleted.reset();
    GLFWwindow* window = kept->GetWindow();
    ASSERT_NE(window, nullptr);
    // The server has handled them before xdotool's request comes, so their notices reach the
    // watch first.
    XSync(glfwGetX11Display(), False);

    std::vector<GLFWwindow*> reported;
    dtest::Xdo({"windowclose", dtest::XId(window)}, [&] {
        for (GLFWwindow* w : v::x11::TakeDestroyedWindows()) reported.push_back(w);
        return !reported.empty();
    });
    EXPECT_EQ(reported, std::vector<GLFWwindow*>{window});
    kept.reset();
}

// A DestroyNotify that another client sends about a window that still exists (SendEvent, to
// the window's structure listeners) is not taken for its destruction; the window's real
// destruction later still is.
TEST(WindowWatch, ForgedDestroyNoticeIsNotReported) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    v::x11::InstallErrorHandlers();
    std::unique_ptr<v::Display> forged(v::Display::Create(200, 150));
    std::unique_ptr<v::Display> other(v::Display::Create(200, 150));
    ASSERT_NE(forged->GetWindow(), nullptr);
    ASSERT_NE(other->GetWindow(), nullptr);
    forged->Show();
    other->Show();
    XSync(glfwGetX11Display(), False);
    ::Display* forger = XOpenDisplay(nullptr);
    ASSERT_NE(forger, nullptr);
    const Window target = glfwGetX11Window(forged->GetWindow());
    XEvent event = {};
    event.xdestroywindow.type = DestroyNotify;
    event.xdestroywindow.event = target;
    event.xdestroywindow.window = target;
    ASSERT_NE(XSendEvent(forger, target, False, StructureNotifyMask, &event), 0);
    // Handled by the server before xdotool's request: its notice reaches the watch first.
    XSync(forger, False);
    XCloseDisplay(forger);

    std::vector<GLFWwindow*> reported;
    const auto take = [&](GLFWwindow* awaited) {
        return [&reported, awaited] {
            for (GLFWwindow* w : v::x11::TakeDestroyedWindows()) reported.push_back(w);
            return std::find(reported.begin(), reported.end(), awaited) != reported.end();
        };
    };
    GLFWwindow* otherWindow = other->GetWindow();
    dtest::Xdo({"windowclose", dtest::XId(otherWindow)}, take(otherWindow));
    EXPECT_EQ(reported, std::vector<GLFWwindow*>{otherWindow});
    reported.clear();
    GLFWwindow* forgedWindow = forged->GetWindow();
    dtest::Xdo({"windowclose", dtest::XId(forgedWindow)}, take(forgedWindow));
    EXPECT_EQ(reported, std::vector<GLFWwindow*>{forgedWindow});
    forged.reset();
    other.reset();
}

// The watch's own connection cannot be opened (no descriptor is left for it): app.log says so
// once, however many windows are watched and frames read, and nothing else fails.
int WatchWithoutAConnection() {
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION);
    CHILD_CHECK(dtest::InitWindowSystem());
    v::x11::CloseWindowWatch();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* first = glfwCreateWindow(100, 100, "first", nullptr, nullptr);
    GLFWwindow* second = glfwCreateWindow(100, 100, "second", nullptr, nullptr);
    CHILD_CHECK(first && second);
    const rlimit few = {256, 256};
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &few) == 0);
    std::vector<int> filling;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filling.push_back(fd);
    CHILD_CHECK(!filling.empty());
    for (int i = 0; i < 3; ++i) {
        v::x11::WatchWindow(first);
        v::x11::WatchWindow(second);
        CHILD_CHECK(v::x11::TakeDestroyedWindows().empty());
    }
    for (int fd : filling) close(fd);
    const std::string line = "the window watch's connection to the X server could not be opened";
    int count = 0;
    for (const std::string& l : capture->Lines()) count += l.find(line) != std::string::npos;
    if (count != 1) std::fprintf(stderr, "%d lines about the watch's connection\n", count);
    CHILD_CHECK(count == 1);
    return 0;
}

TEST(WindowWatch, ConnectionThatCannotBeOpenedIsLoggedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(WatchWithoutAConnection()), ::testing::ExitedWithCode(0), "");
}

} // namespace
