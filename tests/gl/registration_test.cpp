#include "gl_test_support.h"

#include "v_renderer_es2/v_RenderDeviceFactory_ES2.h"
#include "v_renderer_es3/v_RenderDeviceFactory_ES3.h"
#include "v_renderer_gl2/v_RenderDeviceFactory_GL2.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Backend {
    const char* word;
    const char* key;
    bool (*check)(bool);
};

const Backend kBackends[] = {
    {"es2", "ES2", v::es2::CheckAndRegisterRenderDevice},
    {"es3", "ES3", v::es3::CheckAndRegisterRenderDevice},
    {"gl2", "GL2", v::gl2::CheckAndRegisterRenderDevice},
    {"gl3", "GL3", v::gl3::CheckAndRegisterRenderDevice},
};

std::string Prefix(const Backend& b) {
    return std::string("v.") + b.word + ".CheckAndRegisterRenderDevice...";
}

} // namespace

// With a display every back-end probes, registers once and logs the start and success lines.
TEST(Registration, ProbesAndRegistersEveryBackend) {
    ASSERT_TRUE(gltest::InitGlfw());
    gltest::Capture().Clear();
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.key);
        EXPECT_TRUE(b.check(false));
        auto& map = v::GetRenderDeviceFactoryMap();
        ASSERT_EQ(map.count(b.key), 1u);
        v::FactoryBase<v::RenderDevice>* first = map[b.key];
        ASSERT_NE(first, nullptr);

        // A second call probes again but keeps the factory made by the first.
        EXPECT_TRUE(b.check(false));
        EXPECT_EQ(v::GetRenderDeviceFactoryMap()[b.key], first);
    }
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.key);
        const std::string prefix = Prefix(b);
        EXPECT_EQ(gltest::Capture().Matching(prefix).size(), 4u);
        EXPECT_EQ(gltest::Capture().Matching(prefix + " SUCCESS!").size(), 2u);
        EXPECT_TRUE(gltest::Capture().Matching("Not probing!").empty());
    }
    // The GL2 probe sets its own profile, so the core-profile hint the GL3 probe left does not
    // make it fail.
    EXPECT_TRUE(v::gl2::CheckAndRegisterRenderDevice(false));
    // No probe window is left behind.
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
}

// The probe windows stay hidden: a window made with the hints the probe leaves behind is hidden.
TEST(Registration, ProbeLeavesWindowsHidden) {
    ASSERT_TRUE(gltest::InitGlfw());
    ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
    GLFWwindow* window = glfwCreateWindow(2, 2, "", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_VISIBLE), GLFW_FALSE);
    EXPECT_EQ(glfwGetWindowAttrib(window, GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
    glfwDestroyWindow(window);
}

// With noprobe every back-end registers without opening a window, even without a display.
TEST(RegistrationChild, NoProbeRegistersWithoutDisplay) {
    MQ_CHILD_ONLY();
    unsetenv("DISPLAY");
    gltest::Capture();
    EXPECT_FALSE(gltest::InitGlfw());
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.key);
        EXPECT_TRUE(b.check(true));
        EXPECT_EQ(v::GetRenderDeviceFactoryMap().count(b.key), 1u);
        const std::string prefix = Prefix(b);
        const auto lines = gltest::Capture().Matching(prefix);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], prefix);
        EXPECT_EQ(lines[1], prefix + " Not probing!");
        EXPECT_EQ(lines[2], prefix + " SUCCESS!");
    }
}

// Without a display every probe fails: nothing is registered and only the start line is logged.
TEST(RegistrationChild, EveryProbeFailsWithoutDisplay) {
    MQ_CHILD_ONLY();
    unsetenv("DISPLAY");
    gltest::Capture();
    EXPECT_FALSE(gltest::InitGlfw());
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.key);
        EXPECT_FALSE(b.check(false));
        EXPECT_EQ(v::GetRenderDeviceFactoryMap().count(b.key), 0u);
        const auto lines = gltest::Capture().Matching(Prefix(b));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], Prefix(b));
    }
    EXPECT_TRUE(v::GetRenderDeviceFactoryMap().empty());
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
}

// A failed probe after a registration keeps the back-end registered; with the window system
// shut down the probe fails, and a later probe that passes registers nothing new.
TEST(RegistrationChild, FailedProbeKeepsEarlierRegistration) {
    MQ_CHILD_ONLY();
    ASSERT_TRUE(gltest::InitGlfw());
    ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
    auto* factory = v::GetRenderDeviceFactoryMap()["GL3"];
    glfwTerminate();
    EXPECT_FALSE(v::gl3::CheckAndRegisterRenderDevice(false));
    EXPECT_EQ(v::GetRenderDeviceFactoryMap()["GL3"], factory);
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    EXPECT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
    EXPECT_EQ(v::GetRenderDeviceFactoryMap()["GL3"], factory);
}

// Mesa without OpenGL ES 2 and 3: the ES probes fail while the desktop ones pass.
TEST(RegistrationChild, DesktopOnlyDriver) {
    MQ_CHILD_ONLY();
    ASSERT_TRUE(gltest::InitGlfw());
    EXPECT_FALSE(v::es2::CheckAndRegisterRenderDevice(false));
    EXPECT_FALSE(v::es3::CheckAndRegisterRenderDevice(false));
    EXPECT_TRUE(v::gl2::CheckAndRegisterRenderDevice(false));
    EXPECT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
    auto& map = v::GetRenderDeviceFactoryMap();
    EXPECT_EQ(map.count("ES2"), 0u);
    EXPECT_EQ(map.count("ES3"), 0u);
    EXPECT_EQ(map.count("GL2"), 1u);
    EXPECT_EQ(map.count("GL3"), 1u);
}

// Each child scenario runs in a fresh process.
TEST(Registration, ChildScenarios) {
    if (gltest::IsChild()) GTEST_SKIP();
    struct Case {
        const char* test;
        std::map<std::string, std::string> env;
    };
    const Case cases[] = {
        {"RegistrationChild.NoProbeRegistersWithoutDisplay", {}},
        {"RegistrationChild.EveryProbeFailsWithoutDisplay", {}},
        // glfwTerminate unloads the GL library with a few strings of its own still allocated.
        {"RegistrationChild.FailedProbeKeepsEarlierRegistration", {{"ASAN_OPTIONS", "detect_leaks=0"}}},
        {"RegistrationChild.DesktopOnlyDriver", {{"MESA_GLES_VERSION_OVERRIDE", "1.1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        gltest::ChildResult r = gltest::RunChild(c.test, c.env);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    }
}
