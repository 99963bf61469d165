// The watch for windows destroyed by another program, on real windows of the test's own X server:
// only that is reported; the windows the program destroys itself never are.
#include "display_test_support.h"

#include <gtest/gtest.h>

#include "v/native/v_X11Errors.h"
#include "v/native/v_X11WindowWatch.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <X11/Xlib.h>

#include <memory>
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

} // namespace
