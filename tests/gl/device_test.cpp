/*
 * Tests the GL3 render device and its render contexts against a real GLFW window. It covers the
 * reported properties, driver strings, capability flags and init log, clears read back with
 * glReadPixels, and the scissor flip by display or render-target height. It also covers
 * redundant-state filtering counted by GL3CallCounter, context and device teardown, and rotation
 * of GPU buffer copies. The fixture makes one device and one context, sizes the window and the
 * current display to kSize square, presents, and sets a full viewport before each test. Tests that
 * need different driver settings run as child processes with Mesa override variables, started from
 * ChildScenarios.
 */
#include "gl_call_counter.h"
#include "gl_test_support.h"

#include "v/v_Buffer.h"
#include "v/v_Display.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"
#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using v::gl3::GL;

// A window of a given height for the viewport and scissor flip.
class TestDisplay : public v::Display {
public:
    TestDisplay(int w, int h) : v::Display(w, h) {}
};

// One GL3 device with one render context whose window is resized for read-back.
class GL3Device : public ::testing::Test {
protected:
    // Side of the square window, display and viewport in pixels; Pixel uses it to turn top-down y
    // into GL's bottom-up rows.
    static constexpr int kSize = 64;

    void SetUp() override {
        ASSERT_TRUE(gltest::InitGlfw());
        device.reset(new v::gl3::PdrRenderDevice());
        context.reset(static_cast<v::gl3::PdrRenderContext*>(device->CreateRenderContext({})));
        // The display is made current before any Clear, so scissor rectangles are flipped by its
        // height of kSize until a test swaps it.
        display.reset(new TestDisplay(kSize, kSize));
        v::Display::SetCurrent(display.get());
        // Sizing the window to kSize keeps read-back coordinates in step with the display and
        // viewport of the same size.
        glfwSetWindowSize(context->nativeContext->window, kSize, kSize);
        context->Present();
        context->viewport = v::Rectangle<int>(0, 0, kSize, kSize);
    }

    // The current display is cleared first, and the context is destroyed before the device that
    // created it.
    void TearDown() override {
        v::Display::SetCurrent(nullptr);
        context.reset();
        device.reset();
    }

    // RGBA of one pixel, x from the left and y from the top.
    std::vector<int> Pixel(int x, int y) {
        unsigned char rgba[4] = {};
        // GL counts rows from the bottom, so y = 0 reads row 63 and y = 63 reads row 0 for kSize
        // 64.
        GL.glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // Opaque 0.1 grey clear with depth 1, stencil 0 and depth writes off; each test takes a copy
    // and edits only what it needs.
    static v::ClearState Grey() {
        v::ClearState clear;
        clear.clearMask = 7;
        clear.clearColor[0] = 0.1f;
        clear.clearColor[1] = 0.1f;
        clear.clearColor[2] = 0.1f;
        clear.clearColor[3] = 1.0f;
        clear.clearDepth = 1.0;
        clear.clearStencil = 0;
        clear.depthWriteEnabled = false;
        return clear;
    }

    std::unique_ptr<v::gl3::PdrRenderDevice> device;
    std::unique_ptr<v::gl3::PdrRenderContext> context;
    std::unique_ptr<TestDisplay> display;
};

} // namespace

TEST_F(GL3Device, PropertiesAndInfo) {
    EXPECT_EQ(device->name, "GL3");
    EXPECT_EQ(device->properties["api"].toString(), "GL");
    const int major = device->properties["majorversion"].convert<int>();
    const int minor = device->properties["minorversion"].convert<int>();
    // The reported major and minor versions must match what GLFW says the window's context
    // actually is.
    EXPECT_EQ(major, glfwGetWindowAttrib(device->nativeContext->window, GLFW_CONTEXT_VERSION_MAJOR));
    EXPECT_EQ(minor, glfwGetWindowAttrib(device->nativeContext->window, GLFW_CONTEXT_VERSION_MINOR));
    // Mesa's text starts with the version number, such as 4.50.
    const std::string shading = device->info["SHADING_LANGUAGE_VERSION"];
    // At least four characters, so that substr(2, 2) below has two digits after the dot.
    ASSERT_GE(shading.size(), 4u);
    // First digit times 100 plus the two digits after the dot: "4.50" gives 4 * 100 + 50 = 450.
    const int expected = std::stoi(shading.substr(0, 1)) * 100 + std::stoi(shading.substr(2, 2));
    EXPECT_EQ(device->properties["shadingversion"].convert<int>(), expected);
    // The window property holds the GLFW window pointer as an integer.
    EXPECT_EQ(device->properties["window"].convert<Poco::Int64>(),
              static_cast<Poco::Int64>(reinterpret_cast<std::intptr_t>(device->nativeContext->window)));
    EXPECT_FALSE(device->info["VERSION"].empty());
    EXPECT_FALSE(device->info["RENDERER"].empty());
    EXPECT_FALSE(device->info["VENDOR"].empty());
    const std::string extensions = device->info["EXTENSIONS"];
    EXPECT_NE(extensions.find("GL_ARB_"), std::string::npos);
    // The extension list is joined by single spaces, with no space at either end and no doubled
    // space.
    EXPECT_NE(extensions.front(), ' ');
    EXPECT_NE(extensions.back(), ' ');
    EXPECT_EQ(extensions.find("  "), std::string::npos);

    const v::RenderDeviceCaps& caps = device->capabilities;
    EXPECT_TRUE(caps.FRAMEBUFFER_OBJECT);
    EXPECT_TRUE(caps.INSTANCING_DRAW);
    EXPECT_TRUE(caps.TEXTURE_ARRAY);
    EXPECT_GT(caps.TEXTURE_ARRAY_MAX_LAYERS, 0);
    // The total unit count may not be below the fragment stage's count.
    EXPECT_GE(caps.MAX_TEXTURE_UNITS, caps.MAX_TEXTURE_UNITS_FRAGMENT);
    EXPECT_GT(caps.MAX_TEXTURE_UNITS_FRAGMENT, 0);
    EXPECT_GT(caps.MAX_VERTEX_ATTRIBUTES, 0);
    EXPECT_EQ(caps.TEXTURE_SWIZZLE, true);
    // The render context copies the final record.
    EXPECT_EQ(context->capabilities.MAX_TEXTURE_UNITS, caps.MAX_TEXTURE_UNITS);
    // A context reports its own window, not the device's.
    EXPECT_EQ(context->properties["window"].convert<Poco::Int64>(),
              static_cast<Poco::Int64>(reinterpret_cast<std::intptr_t>(context->nativeContext->window)));
}

// The device logs the driver strings between slash lines, then every capability line.
TEST(GL3DeviceLog, LogsDriverFactsAndCapabilities) {
    ASSERT_TRUE(gltest::InitGlfw());
    // The capture is emptied first so only lines from this device's construction are checked.
    gltest::Capture().Clear();
    std::unique_ptr<v::gl3::PdrRenderDevice> device(new v::gl3::PdrRenderDevice());
    const auto lines = gltest::Capture().OfLogger("v.gl3.PdrRenderDevice");
    std::vector<std::string> texts;
    for (const auto& l : lines) texts.push_back(l.text);
    // Ten is the smallest count that holds the fixed lines checked at both ends.
    ASSERT_GE(texts.size(), 10u);
    const std::string slash(80, '/');
    EXPECT_EQ(texts.front(), "Init...");
    EXPECT_EQ(texts[1], slash);
    EXPECT_EQ(texts[2], "VERSION                  : " + device->info["VERSION"]);
    EXPECT_EQ(texts[3], "VENDOR                   : " + device->info["VENDOR"]);
    EXPECT_EQ(texts[4], "RENDERER                 : " + device->info["RENDERER"]);
    EXPECT_EQ(texts[5], "SHADING_LANGUAGE_VERSION : " + device->info["SHADING_LANGUAGE_VERSION"]);
    EXPECT_EQ(texts[6], slash);
    EXPECT_EQ(texts[7], "MAX_VIEWPORT_DIMS              : " +
                            std::to_string(device->capabilities.MAX_VIEWPORT_DIMS[0]) + "x" +
                            std::to_string(device->capabilities.MAX_VIEWPORT_DIMS[1]));
    // rfind with position 0 is a prefix test: the third line from the end must begin with the
    // DEBUG_OUTPUT label.
    EXPECT_EQ(texts[texts.size() - 3].rfind("DEBUG_OUTPUT                   : ", 0), 0u);
    EXPECT_EQ(texts[texts.size() - 2], slash);
    EXPECT_EQ(texts.back(), "Init... DONE!");
    // Every init line, including the capability lines, is logged at priority 'N'.
    for (const auto& l : lines) EXPECT_EQ(l.priority, 'N') << l.text;
}

// The program's clear colour reads back as that grey.
TEST_F(GL3Device, ClearReadsBackAsGrey) {
    v::ClearState clear = Grey();
    context->BeginFrame();
    context->Clear(&clear);
    // 0.1 * 255 + 0.5 = 26.0, so 26; each channel may differ by 1 for driver rounding.
    const int grey = static_cast<int>(0.1f * 255.0f + 0.5f);
    // Two opposite corners and one inner pixel cover the whole window.
    for (const auto& p : {Pixel(0, 0), Pixel(kSize - 1, kSize - 1), Pixel(31, 17)}) {
        EXPECT_NEAR(p[0], grey, 1);
        EXPECT_NEAR(p[1], grey, 1);
        EXPECT_NEAR(p[2], grey, 1);
        EXPECT_EQ(p[3], 255);
    }
    // The clear alone counts as one draw call.
    EXPECT_EQ(context->drawCallCounter, 1u);
    context->EndFrame();
}

// A scissor rectangle is flipped by the window height: a clear limited to it leaves the rest.
TEST_F(GL3Device, ScissorIsFlippedByWindowHeight) {
    v::ClearState clear = Grey();
    context->Clear(&clear);
    v::ClearState red = Grey();
    red.clearColor[0] = 1.0f;
    red.clearColor[1] = 0.0f;
    red.clearColor[2] = 0.0f;
    red.scissorTestEnabled = true;
    // The rectangle is x, y from the top, width, height; GL's box y becomes 64 - 20 - 8 = 36.
    red.scissorRect = v::Rectangle<int>(10, 20, 30, 8);
    context->Clear(&red);
    GLint box[4] = {};
    GL.glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[1], kSize - 20 - 8);
    EXPECT_EQ(box[2], 30);
    EXPECT_EQ(box[3], 8);
    // (10, 20) and (39, 27) are the top-left and bottom-right pixels inside the rectangle and must
    // be red.
    EXPECT_EQ(Pixel(10, 20)[0], 255);
    EXPECT_EQ(Pixel(39, 27)[0], 255);
    // Pixels just above, just below and just right of the rectangle keep the grey of about 26,
    // below 30.
    EXPECT_LT(Pixel(10, 19)[0], 30);
    EXPECT_LT(Pixel(10, 28)[0], 30);
    EXPECT_LT(Pixel(40, 20)[0], 30);

    // The reference height is the display's: 600 high gives 10, 530, 100, 50.
    TestDisplay tall(800, 600);
    // A display of height 600 gives box y = 600 - 20 - 50 = 530, though the window stays kSize
    // high.
    v::Display::SetCurrent(&tall);
    red.scissorRect = v::Rectangle<int>(10, 20, 100, 50);
    context->Clear(&red);
    GL.glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[1], 530);
    // Restores the fixture display before the local one goes out of scope, so no dangling display
    // stays current.
    v::Display::SetCurrent(display.get());
}

// With a render target the reference height is the target's.
TEST_F(GL3Device, ScissorIsFlippedByRenderTargetHeight) {
    // A 128 by 256 render target, so its height of 256 is the flip reference while it is pushed.
    v::Resources::GetInstance().CreateRenderTargetTexture("test.rt256", v::PixelFormat::RGBA8, 128, 256, 4);
    v::TextureResource* resource = v::Resources::GetInstance().GetTextureResource("test.rt256");
    ASSERT_NE(resource, nullptr);
    v::Texture2D texture(resource);
    v::RenderTarget target;
    target.SetColorAttachment(0, &texture, true);
    context->PushRenderTarget(&target);
    v::ClearState clear = Grey();
    clear.scissorTestEnabled = true;
    clear.scissorRect = v::Rectangle<int>(10, 20, 100, 50);
    context->Clear(&clear);
    GLint box[4] = {};
    GL.glGetIntegerv(GL_SCISSOR_BOX, box);
    // 256 - 20 - 50 = 186.
    EXPECT_EQ(box[1], 186);
    context->PopRenderTarget();
    context->Clear(&clear);
    GL.glGetIntegerv(GL_SCISSOR_BOX, box);
    // After the pop the display height applies again: 64 - 20 - 50 = -6.
    EXPECT_EQ(box[1], kSize - 70);
    // Removed so the id can be made again by a later test.
    v::Resources::GetInstance().RemoveResource("test.rt256");
}

// A second identical clear sends only the clear itself.
TEST_F(GL3Device, RepeatedClearSendsOnlyTheClear) {
    v::ClearState clear = Grey();
    context->Clear(&clear);
    // The counter is made after the first clear, so only the repeated clear is counted: glClear
    // and one glDisable, with no state calls.
    gltest::GL3CallCounter counter;
    context->Clear(&clear);
    EXPECT_EQ(counter.Calls(), (std::map<std::string, int>{{"glClear", 1}, {"glDisable", 1}}));
}

// A destroyed context leaves neither the thread's current slot nor a GL context current.
TEST_F(GL3Device, DestroyedContextIsNoLongerCurrent) {
    context->MakeCurrent();
    EXPECT_EQ(v::RenderContext::GetCurrent(), context.get());
    // The device tracks every context it created.
    EXPECT_EQ(device->contexts.size(), 1u);
    // Destroying the current context clears the thread's slot, leaves no GLFW context current and
    // drops it from the device's list.
    context.reset();
    EXPECT_EQ(v::RenderContext::GetCurrent(), nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    EXPECT_TRUE(device->contexts.empty());

    // Destroying another context keeps the caller's context current.
    std::unique_ptr<v::RenderContext> first(device->CreateRenderContext({}));
    std::unique_ptr<v::RenderContext> second(device->CreateRenderContext({}));
    first->MakeCurrent();
    GLFWwindow* firstWindow = glfwGetCurrentContext();
    // The destroyed context was not current, so the caller's context and its GLFW window stay
    // current.
    second.reset();
    EXPECT_EQ(v::RenderContext::GetCurrent(), first.get());
    EXPECT_EQ(glfwGetCurrentContext(), firstWindow);
}

// The GPU objects go with the device's own context current; no context is left dangling.
TEST_F(GL3Device, DeviceReleasesWithItsOwnContext) {
    // Three GPU copies, all deleted on release.
    v::VertexBuffer vertices(3, 20, v::BufferUsage::Dynamic, 3);
    // The first upload gives the device one entry for this buffer.
    context->UploadVertexBuffer(&vertices);
    EXPECT_EQ(device->buffers.size(), 1u);
    // The fixture context is gone before the release, so the deletes rely on the device's own
    // context.
    context.reset();
    std::unique_ptr<v::gl3::PdrRenderContext> other(
        static_cast<v::gl3::PdrRenderContext*>(device->CreateRenderContext({})));
    gltest::GL3CallCounter counter;
    device->ReleaseVertexBuffer(&vertices);
    // One glDeleteBuffers per GPU copy, three in all.
    EXPECT_EQ(counter.Count(v::gl3::kGL_glDeleteBuffers), 3);
    EXPECT_TRUE(device->buffers.empty());
    other.reset();
    device.reset();
    // After both the context and the device are gone, no GLFW context is left current.
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
}

// GetBuffer rotates through a buffer's GPU copies on each changed upload.
TEST_F(GL3Device, BufferCopiesRotateOnChangedUploads) {
    // The last argument is the number of GPU copies: three for the dynamic buffer, one for the
    // static buffer.
    v::VertexBuffer three(4, 20, v::BufferUsage::Dynamic, 3);
    v::VertexBuffer one(4, 20, v::BufferUsage::Static, 1);
    std::vector<v::gl3::PdrBuffer*> seen;
    for (int i = 0; i < 5; ++i) {
        // Locking and unlocking marks the buffer changed, so the next GetBuffer moves on to
        // another copy.
        three.Lock(1);
        three.Unlock();
        seen.push_back(device->GetBuffer(&three));
        seen.back()->Upload(&three, GL_ARRAY_BUFFER);
    }
    EXPECT_EQ(seen[0], device->buffers[&three].buffers[0].get());
    EXPECT_EQ(seen[1], device->buffers[&three].buffers[1].get());
    EXPECT_EQ(seen[2], device->buffers[&three].buffers[2].get());
    // Five changed uploads over three copies go 0, 1, 2, 0, 1.
    EXPECT_EQ(seen[3], seen[0]);
    EXPECT_EQ(seen[4], seen[1]);
    // Clean: the copy last filled.
    EXPECT_EQ(device->GetBuffer(&three), seen[4]);
    v::gl3::PdrBuffer* single = device->GetBuffer(&one);
    one.Lock(1);
    one.Unlock();
    // With a single copy, a change still returns that same copy.
    EXPECT_EQ(device->GetBuffer(&one), single);
    device->ReleaseVertexBuffer(&three);
    device->ReleaseVertexBuffer(&one);
}

// Deleting the device while its own context is current leaves no context current, and a new
// device can be made afterwards.
TEST(GL3DeviceLifetime, DeletedWhileItsContextIsCurrent) {
    ASSERT_TRUE(gltest::InitGlfw());
    std::unique_ptr<v::gl3::PdrRenderDevice> device(new v::gl3::PdrRenderDevice());
    // Constructing a device leaves its own context current.
    EXPECT_EQ(glfwGetCurrentContext(), device->nativeContext->window);
    device.reset();
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    // A second device can be built after the first is gone and gets its own window.
    device.reset(new v::gl3::PdrRenderDevice());
    EXPECT_NE(device->nativeContext->window, nullptr);
}

// On a true 3.2 core context the version properties and the extension-decided features follow
// the context.
TEST(GL3DeviceChild, Core32Context) {
    // Runs only as a child process started by ChildScenarios, which sets the Mesa overrides this
    // test depends on.
    MQ_CHILD_ONLY();
    ASSERT_TRUE(gltest::InitGlfw());
    std::unique_ptr<v::gl3::PdrRenderDevice> device(new v::gl3::PdrRenderDevice());
    EXPECT_EQ(device->properties["majorversion"].convert<int>(), 3);
    EXPECT_EQ(device->properties["minorversion"].convert<int>(), 2);
    // 150 matches the 3.2 context that the GLSL override requests.
    EXPECT_EQ(device->properties["shadingversion"].convert<int>(), 150);
    EXPECT_TRUE(device->capabilities.SHADER_GEOMETRY);
    const bool swizzle = device->info["EXTENSIONS"].find("GL_ARB_texture_swizzle") != std::string::npos;
    EXPECT_EQ(device->capabilities.TEXTURE_SWIZZLE, swizzle);
    // The scenario sets this to 1 normally and to 0 when the Mesa extension override removes
    // GL_ARB_texture_swizzle.
    const char* expectSwizzle = std::getenv("MQ_EXPECT_SWIZZLE");
    ASSERT_NE(expectSwizzle, nullptr);
    EXPECT_EQ(device->capabilities.TEXTURE_SWIZZLE, std::string(expectSwizzle) == "1");
}

// Registered GL3 is what the default device request creates.
TEST(GL3DeviceChild, DefaultDeviceIsGL3) {
    MQ_CHILD_ONLY();
    ASSERT_TRUE(gltest::InitGlfw());
    ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(false));
    // The default device must be the registered GL3 device, checked both by name and by type.
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, "GL3");
    EXPECT_NE(dynamic_cast<v::gl3::PdrRenderDevice*>(device), nullptr);
    v::RenderDevice::ReleaseDefaultRenderDevice();
}

// A device whose context cannot be made ends the process with status 1 after the loader line.
TEST(GL3DeviceChild, LoaderFailureEndsTheProcess) {
    MQ_CHILD_ONLY();
    ASSERT_TRUE(gltest::InitGlfw());
    // Under a GL 2.0 override, constructing the device must end the process with status 1, so
    // ADD_FAILURE is reached only if construction returns.
    v::gl3::PdrRenderDevice device;
    ADD_FAILURE() << "the device was created";
}

TEST(GL3DeviceLifetime, ChildScenarios) {
    // The child process runs this same binary, so this driver test skips itself there to avoid
    // starting children in turn.
    if (gltest::IsChild()) GTEST_SKIP();
    struct Case {
        const char* test;
        std::map<std::string, std::string> env;
        int status;
        const char* output;
    };
    // Each case names one child test, its environment, the expected exit status and a substring
    // that must appear in its output.
    const Case cases[] = {
        {"GL3DeviceChild.Core32Context",
         {{"MESA_GL_VERSION_OVERRIDE", "3.2"}, {"MESA_GLSL_VERSION_OVERRIDE", "150"}, {"MQ_EXPECT_SWIZZLE", "1"}},
         0, "[  PASSED  ] 1 test"},
        {"GL3DeviceChild.Core32Context",
         {{"MESA_GL_VERSION_OVERRIDE", "3.2"},
          {"MESA_GLSL_VERSION_OVERRIDE", "150"},
          {"MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_swizzle"},
          {"MQ_EXPECT_SWIZZLE", "0"}},
         0, "[  PASSED  ] 1 test"},
        {"GL3DeviceChild.DefaultDeviceIsGL3", {}, 0, "[  PASSED  ] 1 test"},
        {"GL3DeviceChild.LoaderFailureEndsTheProcess", {{"MESA_GL_VERSION_OVERRIDE", "2.0"}}, 1,
         "[F][v.gl3.PdrRenderDevice] gl::sys::LoadFunctions failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        // SCOPED_TRACE tags any failure with the child test's name; the output is printed with
        // each failure.
        gltest::ChildResult r = gltest::RunChild(c.test, c.env);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    }
}
