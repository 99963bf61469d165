/*
 * Checks the GL3 function loader. With no current context, LoadFunctions fails and glGetString
 * stays null. With a GLFW core context, every entry point in V_GL3_ENTRY_POINTS resolves, the
 * reported version matches the window's context attributes, and each extension flag matches the
 * names the context lists. The last test relies on GL3CallCounter replacing table entries while it
 * is alive, counting calls made through the table and putting the original pointers back when it
 * is destroyed.
 */
#include "gl_call_counter.h"
#include "gl_test_support.h"

#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_NativeRenderContext_GLFW_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

// Without a current context the loader finds nothing and reports failure.
TEST(GL3Loader, FailsWithoutCurrentContext) {
    ASSERT_TRUE(gltest::InitGlfw());
    // Detaching any context first makes the failure case hold even if an earlier test left one
    // current.
    glfwMakeContextCurrent(nullptr);
    EXPECT_FALSE(v::gl3::sys::LoadFunctions());
    EXPECT_EQ(v::gl3::GL.glGetString, nullptr);
}

// With a core context every entry point resolves and the version and extensions are those of
// the context.
TEST(GL3Loader, LoadsEveryEntryPointAndReadsTheContext) {
    ASSERT_TRUE(gltest::InitGlfw());
    v::gl3::PdrNativeRenderContext native({}, nullptr);
    ASSERT_NE(native.window, nullptr);
    ASSERT_TRUE(v::gl3::sys::LoadFunctions());
// MQ_CHECK expands once for each entry point in the list, so every entry point is checked by name
// without editing this test.
#define MQ_CHECK(type, name) EXPECT_NE(v::gl3::GL.name, nullptr) << #name;
    V_GL3_ENTRY_POINTS(MQ_CHECK)
#undef MQ_CHECK
    EXPECT_EQ(v::gl3::sys::GetMajorVersion(), glfwGetWindowAttrib(native.window, GLFW_CONTEXT_VERSION_MAJOR));
    EXPECT_EQ(v::gl3::sys::GetMinorVersion(), glfwGetWindowAttrib(native.window, GLFW_CONTEXT_VERSION_MINOR));

    std::set<std::string> names;
    GLint count = 0;
    // Extensions are read one index at a time with glGetStringi, the core-profile way, and
    // collected in a set so that count() == 1 tests membership.
    v::gl3::GL.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        names.insert(reinterpret_cast<const char*>(v::gl3::GL.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
    }
    const v::gl3::sys::Extensions& ext = v::gl3::sys::GetExtensions();
    EXPECT_EQ(ext.ARB_texture_swizzle, names.count("GL_ARB_texture_swizzle") == 1);
    EXPECT_EQ(ext.ARB_sampler_objects, names.count("GL_ARB_sampler_objects") == 1);
    EXPECT_EQ(ext.ARB_buffer_storage, names.count("GL_ARB_buffer_storage") == 1);
    EXPECT_EQ(ext.ARB_timer_query, names.count("GL_ARB_timer_query") == 1);
    EXPECT_EQ(ext.KHR_debug, names.count("GL_KHR_debug") == 1);
    EXPECT_EQ(ext.ARB_gl_spirv, names.count("GL_ARB_gl_spirv") == 1);
}

// The counting shim sees calls made through the table and forwards them.
TEST(GL3Loader, CountingShimForwardsCalls) {
    ASSERT_TRUE(gltest::InitGlfw());
    v::gl3::PdrNativeRenderContext native({}, nullptr);
    ASSERT_TRUE(v::gl3::sys::LoadFunctions());
    auto* original = v::gl3::GL.glClearColor;
    {
        gltest::GL3CallCounter counter;
        EXPECT_NE(v::gl3::GL.glClearColor, original);
        v::gl3::GL.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        v::gl3::GL.glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        GLfloat color[4] = {};
        v::gl3::GL.glGetIntegerv(GL_MAX_TEXTURE_SIZE, reinterpret_cast<GLint*>(color));
        EXPECT_EQ(counter.Count(v::gl3::kGL_glClearColor), 2);
        // Two recorded calls, both glClearColor: the glGetIntegerv call does not show up in
        // Calls().
        EXPECT_EQ(counter.Calls().size(), 2u);
        counter.Reset();
        EXPECT_TRUE(counter.Calls().empty());
    }
    // Once the counter's scope ends the original pointer is back, and the clear colour read back
    // (blue 0.75) shows the counted calls reached the driver.
    EXPECT_EQ(v::gl3::GL.glClearColor, original);
    GLfloat color[4] = {};
    v::gl3::GL.glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
}
