/*
 * Tests the native GLFW contexts of the ES2, ES3, GL2 and GL3 back-ends. Inspect builds one
 * context on the stack, reads its window attributes through GLFW while it lives, and destroys it
 * on return, so each test also sees what teardown leaves behind. ChildScenarios reruns the
 * NativeContextChild tests in child processes with Mesa version overrides, which cap what the
 * driver grants. MQ_CHILD_ONLY keeps those tests from running in the parent.
 */
#include "gl_test_support.h"

#include "v/v_Log.h"
#include "v_renderer_es2/v_NativeRenderContext_GLFW_ES2.h"
#include "v_renderer_es3/v_NativeRenderContext_GLFW_ES3.h"
#include "v_renderer_gl2/v_NativeRenderContext_GLFW_GL2.h"
#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_NativeRenderContext_GLFW_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using Options = v::gl3::PdrNativeRenderContext::Options;

// Defaults that differ from a good result, such as visible true and framebuffer -1, make a failed
// inspection show up in the checks rather than pass silently.
struct NativeInfo {
    bool window = false;
    bool current = false;
    int clientApi = 0;
    int major = 0;
    int minor = 0;
    int profile = 0;
    bool visible = true;
    bool decorated = false;
    int width = 0;
    int height = 0;
    int framebuffer = -1;
    int loggerLevelName = 0;
    std::string logger;
};

// The context lives only inside this call, so callers can check afterwards that no context is left
// current. Without a window it returns early, with framebuffer and logger filled in and every
// window field still at its default.
template <class Native>
NativeInfo Inspect(const Options& options) {
    NativeInfo info;
    Native native(options, nullptr);
    info.framebuffer = native.framebuffer;
    info.logger = native.logger->name();
    if (!native.window) return info;
    info.window = true;
    // True only if the constructor left its own window's context current on this thread.
    info.current = glfwGetCurrentContext() == native.window;
    info.clientApi = glfwGetWindowAttrib(native.window, GLFW_CLIENT_API);
    info.major = glfwGetWindowAttrib(native.window, GLFW_CONTEXT_VERSION_MAJOR);
    info.minor = glfwGetWindowAttrib(native.window, GLFW_CONTEXT_VERSION_MINOR);
    info.profile = glfwGetWindowAttrib(native.window, GLFW_OPENGL_PROFILE);
    info.visible = glfwGetWindowAttrib(native.window, GLFW_VISIBLE) == GLFW_TRUE;
    info.decorated = glfwGetWindowAttrib(native.window, GLFW_DECORATED) == GLFW_TRUE;
    glfwGetWindowSize(native.window, &info.width, &info.height);
    return info;
}

} // namespace

// Every back-end's native context opens a hidden, decorated 2 x 2 window with a context of its
// API, current on the calling thread.
TEST(NativeContext, EachBackendOpensItsApi) {
    ASSERT_TRUE(gltest::InitGlfw());
    // Each case pairs an Inspect instantiation with the client API, the lowest acceptable version
    // and the logger name expected from that back-end.
    struct Case {
        const char* name;
        NativeInfo (*inspect)(const Options&);
        int clientApi;
        int minMajor;
        int minMinor;
        const char* logger;
    };
    const Case cases[] = {
        {"ES2", Inspect<v::es2::PdrNativeRenderContext>, GLFW_OPENGL_ES_API, 2, 0, "v.es2.PdrNativeRenderContext"},
        {"ES3", Inspect<v::es3::PdrNativeRenderContext>, GLFW_OPENGL_ES_API, 3, 0, "v.es3.PdrNativeRenderContext"},
        {"GL2", Inspect<v::gl2::PdrNativeRenderContext>, GLFW_OPENGL_API, 2, 1, "v.gl2.PdrNativeRenderContext"},
        {"GL3", Inspect<v::gl3::PdrNativeRenderContext>, GLFW_OPENGL_API, 3, 2, "v.gl3.PdrNativeRenderContext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeInfo info = c.inspect(Options());
        ASSERT_TRUE(info.window);
        EXPECT_TRUE(info.current);
        EXPECT_EQ(info.clientApi, c.clientApi);
        // Versions are compared as major * 10 + minor: 3.2 gives 32 and a granted 4.6 gives 46, so
        // a newer version passes. This holds while minor versions stay below 10.
        EXPECT_GE(info.major * 10 + info.minor, c.minMajor * 10 + c.minMinor);
        EXPECT_FALSE(info.visible);
        EXPECT_TRUE(info.decorated);
        EXPECT_EQ(info.width, 2);
        EXPECT_EQ(info.height, 2);
        EXPECT_EQ(info.framebuffer, 0);
        EXPECT_EQ(info.logger, c.logger);
        // The destroyed window's context is no longer current.
        EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    }
    // GL3 asks for a core profile and gets the newest version the driver grants.
    NativeInfo gl3 = Inspect<v::gl3::PdrNativeRenderContext>(Options());
    EXPECT_EQ(gl3.profile, GLFW_OPENGL_CORE_PROFILE);
    // This expects a driver that grants 4.x; the child scenarios cover drivers capped at 3.3 and
    // 3.2.
    EXPECT_GE(gl3.major, 4);
}

// Options are converted from any dynamic type; the window stays hidden and 2 x 2 whatever they say.
TEST(NativeContext, OptionsAreConverted) {
    ASSERT_TRUE(gltest::InitGlfw());
    // The same option keys come as strings in some entries and as ints in others, so the
    // constructor must convert both.
    Options options{{"undecorated", std::string("true")},
                    {"stencil", std::string("8")},
                    {"depth", 24},
                    {"multisample", 0}};
    NativeInfo info = Inspect<v::gl3::PdrNativeRenderContext>(options);
    ASSERT_TRUE(info.window);
    EXPECT_FALSE(info.decorated);
    EXPECT_FALSE(info.visible);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 2);

    // A value that cannot be converted throws before any window exists.
    Options bad{{"depth", std::string("deep")}};
    // The temporary's constructor throws, so no window or context outlives the check.
    EXPECT_THROW(v::gl3::PdrNativeRenderContext(bad, nullptr), Poco::Exception);
}

// The lifecycle lines are logged with the object's address.
TEST(NativeContext, LogsLifecycle) {
    ASSERT_TRUE(gltest::InitGlfw());
    Poco::Logger& logger = v::GetLogger("v.gl3.PdrNativeRenderContext");
    // The level is saved and restored so raising it to debug for the lifecycle lines does not leak
    // into later tests. Clearing the capture first keeps earlier output out of the count.
    const int level = logger.getLevel();
    logger.setLevel(Poco::Message::PRIO_DEBUG);
    gltest::Capture().Clear();
    std::uintptr_t id = 0;
    {
        v::gl3::PdrNativeRenderContext native(Options(), nullptr);
        // The destructor runs at the closing brace, while the level is still debug, so the
        // DESTRUCT line is captured with the same address.
        id = reinterpret_cast<std::uintptr_t>(&native);
    }
    logger.setLevel(level);
    const auto lines = gltest::Capture().OfLogger("v.gl3.PdrNativeRenderContext");
    // Exactly four lines in this order: construct, both init lines, destruct.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "CONSTRUCT: ID[" + std::to_string(id) + "]");
    EXPECT_EQ(lines[0].priority, 'D');
    EXPECT_EQ(lines[1].text, "Init...");
    EXPECT_EQ(lines[1].priority, 'N');
    EXPECT_EQ(lines[2].text, "Init... DONE!");
    EXPECT_EQ(lines[3].text, "DESTRUCT: ID[" + std::to_string(id) + "]");
}

// A context made with a share context sees the objects made in the other one.
TEST(NativeContext, SharesObjects) {
    ASSERT_TRUE(gltest::InitGlfw());
    v::gl3::PdrNativeRenderContext first(Options(), nullptr);
    // Function loading needs a current context, which the first context's constructor provides.
    ASSERT_TRUE(v::gl3::sys::LoadFunctions());
    GLuint buffer = 0;
    v::gl3::GL.glGenBuffers(1, &buffer);
    v::gl3::GL.glFlush();

    // Passing &first asks for sharing. The third context has none and serves as the control.
    v::gl3::PdrNativeRenderContext shared(Options(), &first);
    v::gl3::PdrNativeRenderContext alone(Options(), nullptr);
    shared.MakeCurrent();
    // Pending errors are drained so the following check sees only the bind's result.
    while (v::gl3::GL.glGetError() != GL_NO_ERROR) {}
    v::gl3::GL.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    EXPECT_EQ(v::gl3::GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    v::gl3::GL.glBindBuffer(GL_ARRAY_BUFFER, 0);

    // A core context without sharing does not know the name.
    alone.MakeCurrent();
    while (v::gl3::GL.glGetError() != GL_NO_ERROR) {}
    v::gl3::GL.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // A core context rejects binding a name it never generated, so an error here shows that the
    // control context does not share the first one's names.
    EXPECT_NE(v::gl3::GL.glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    first.MakeCurrent();
    // The buffer is deleted in the context that created it, which is current again.
    v::gl3::GL.glDeleteBuffers(1, &buffer);
}

// With GL 4.x unavailable the GL3 context falls back through the list to the newest it can get.
TEST(NativeContextChild, FallsBackToOlderCoreVersion) {
    MQ_CHILD_ONLY();
    ASSERT_TRUE(gltest::InitGlfw());
    const char* expected = std::getenv("MQ_EXPECT_VERSION");
    ASSERT_NE(expected, nullptr);
    // Errors are counted from here, so earlier GLFW errors in the process don't shift the result.
    const int failuresBefore = gltest::GlfwErrorCount();
    v::gl3::PdrNativeRenderContext native(Options(), nullptr);
    ASSERT_NE(native.window, nullptr);
    const int major = glfwGetWindowAttrib(native.window, GLFW_CONTEXT_VERSION_MAJOR);
    const int minor = glfwGetWindowAttrib(native.window, GLFW_CONTEXT_VERSION_MINOR);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor), expected);
    EXPECT_EQ(glfwGetWindowAttrib(native.window, GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
    // One refused attempt per version above the one granted.
    const int attempts = std::string(expected) == "3.3" ? 7 : 8;
    EXPECT_EQ(gltest::GlfwErrorCount() - failuresBefore, attempts);
}

// Without any usable version the window is null and the error is logged.
TEST(NativeContextChild, NoWindowWhenNothingCanBeCreated) {
    MQ_CHILD_ONLY();
    ASSERT_TRUE(gltest::InitGlfw());
    gltest::Capture().Clear();
    v::gl3::PdrNativeRenderContext native(Options(), nullptr);
    EXPECT_EQ(native.window, nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    const auto lines = gltest::Capture().OfLogger("v.gl3.PdrNativeRenderContext");
    // With every version refused, only the error and the closing init line are checked, at indices
    // 1 and 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].text, "ERROR: glfwCreateWindow() failed!");
    EXPECT_EQ(lines[1].priority, 'E');
    EXPECT_EQ(lines[2].text, "Init... DONE!");
    // The loader finds nothing without a current context.
    EXPECT_FALSE(v::gl3::sys::LoadFunctions());
}

TEST(NativeContext, ChildScenarios) {
    // A child process skips this test so it does not start children of its own.
    if (gltest::IsChild()) GTEST_SKIP();
    struct Case {
        const char* test;
        std::map<std::string, std::string> env;
    };
    const Case cases[] = {
        {"NativeContextChild.FallsBackToOlderCoreVersion",
         {{"MESA_GL_VERSION_OVERRIDE", "3.3"}, {"MESA_GLSL_VERSION_OVERRIDE", "330"}, {"MQ_EXPECT_VERSION", "3.3"}}},
        {"NativeContextChild.FallsBackToOlderCoreVersion",
         {{"MESA_GL_VERSION_OVERRIDE", "3.2"}, {"MESA_GLSL_VERSION_OVERRIDE", "150"}, {"MQ_EXPECT_VERSION", "3.2"}}},
        {"NativeContextChild.NoWindowWhenNothingCanBeCreated", {{"MESA_GL_VERSION_OVERRIDE", "2.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        gltest::ChildResult r = gltest::RunChild(c.test, c.env);
        EXPECT_EQ(r.status, 0) << r.output;
        // Exit status 0 alone would also pass if the filter matched nothing. The summary line
        // shows that the named test really ran and passed.
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    }
}
