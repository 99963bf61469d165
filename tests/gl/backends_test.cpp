// The four GL back-ends on real Mesa contexts: device facts, render targets with several
// attachments, texture transfers, timing, compute, release and shader validation, and the 2D
// renderer's pixels compared across back-ends. Tests named VersionDependent check exact versions
// when CTest runs them again under Mesa's version overrides.

#include "gl_test_support.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_Graphics2D.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"
#include "v_renderer_es2/v_GLFunctions_ES2.h"
#include "v_renderer_es2/v_RenderDeviceFactory_ES2.h"
#include "v_renderer_es2/v_RenderDevice_ES2.h"
#include "v_renderer_es3/v_GLFunctions_ES3.h"
#include "v_renderer_es3/v_RenderDeviceFactory_ES3.h"
#include "v_renderer_es3/v_RenderDevice_ES3.h"
#include "v_renderer_gl2/v_GLFunctions_GL2.h"
#include "v_renderer_gl2/v_RenderDeviceFactory_GL2.h"
#include "v_renderer_gl2/v_RenderDevice_GL2.h"
#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/File.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each back-end trait bundles its device key, its device and context types, its GL entry-point
// table and its registration call. This lets the templates below run the same code against all
// four back-ends.
struct ES2 {
    static constexpr const char* kKey = "ES2";
    using Device = v::es2::PdrRenderDevice;
    using Context = v::es2::PdrRenderContext;
    static v::es2::GLEntryPoints& GL() { return v::es2::GL; }
    static bool Register() { return v::es2::CheckAndRegisterRenderDevice(false); }
};
struct ES3 {
    static constexpr const char* kKey = "ES3";
    using Device = v::es3::PdrRenderDevice;
    using Context = v::es3::PdrRenderContext;
    static v::es3::GLEntryPoints& GL() { return v::es3::GL; }
    static bool Register() { return v::es3::CheckAndRegisterRenderDevice(false); }
};
struct GL2 {
    static constexpr const char* kKey = "GL2";
    using Device = v::gl2::PdrRenderDevice;
    using Context = v::gl2::PdrRenderContext;
    static v::gl2::GLEntryPoints& GL() { return v::gl2::GL; }
    static bool Register() { return v::gl2::CheckAndRegisterRenderDevice(false); }
};
struct GL3 {
    static constexpr const char* kKey = "GL3";
    using Device = v::gl3::PdrRenderDevice;
    using Context = v::gl3::PdrRenderContext;
    static v::gl3::GLEntryPoints& GL() { return v::gl3::GL; }
    static bool Register() { return v::gl3::CheckAndRegisterRenderDevice(false); }
};

// An unset variable reads as an empty string, which is how the tests tell that no Mesa version
// override is in force.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class TestDisplay : public v::Display {
public:
    TestDisplay(int w, int h) : v::Display(w, h) {}
};

void LoadBuiltinPackOnce() {
    // The function-local static runs the lambda once per process. Every BackEnd that opens, shared
    // or not, therefore loads the built-in resource pack only once.
    static const bool loaded = [] {
        v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(),
                                                            v::GetBuiltinResourcePackSize());
        return true;
    }();
    (void)loaded;
}

// Clear state with mask 7 and the given colour; depth writes are left off.
v::ClearState ClearTo(float r, float g, float b, float a) {
    v::ClearState clear;
    clear.clearMask = 7;
    clear.clearColor[0] = r;
    clear.clearColor[1] = g;
    clear.clearColor[2] = b;
    clear.clearColor[3] = a;
    clear.depthWriteEnabled = false;
    return clear;
}

// The default device of one back-end with one render context on a window of kWidth x kHeight.
template <class B>
class BackEnd {
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 80;

    // False when the back-end cannot be registered on this machine.
    bool Open() {
        // Steps run in this order: GLFW, registration, the resource pack, the device looked up by
        // key, then its context. The dynamic_cast yields null, and Open returns false, when the
        // default device is not of this back-end's type.
        if (!gltest::InitGlfw() || !B::Register()) return false;
        LoadBuiltinPackOnce();
        device = dynamic_cast<typename B::Device*>(v::RenderDevice::CreateDefaultRenderDevice(B::kKey));
        if (!device) return false;
        context.reset(static_cast<typename B::Context*>(device->CreateRenderContext({})));
        display.reset(new TestDisplay(kWidth, kHeight));
        v::Display::SetCurrent(display.get());
        glfwSetWindowSize(context->nativeContext->window, kWidth, kHeight);
        context->Present();
        context->MakeCurrent();
        context->viewport = v::Rectangle<int>(0, 0, kWidth, kHeight);
        return true;
    }

    ~BackEnd() {
        // Teardown runs in reverse. The display stops being current, and the context is destroyed
        // before the default device is released.
        v::Display::SetCurrent(nullptr);
        context.reset();
        v::RenderDevice::ReleaseDefaultRenderDevice();
    }

    // The window's back buffer, row 0 at the top.
    std::vector<uint8_t> ReadWindow() {
        // Alignment 1 packs rows tightly. glReadPixels fills the buffer bottom row first, so row y
        // is copied from row kHeight - 1 - y; for example, row 0 comes from row 79.
        B::GL().glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<uint8_t> bottomUp(static_cast<size_t>(kWidth * kHeight * 4));
        B::GL().glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        std::vector<uint8_t> topDown(bottomUp.size());
        const size_t row = static_cast<size_t>(kWidth * 4);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&topDown[static_cast<size_t>(y) * row], &bottomUp[static_cast<size_t>(kHeight - 1 - y) * row],
                        row);
        return topDown;
    }

    // RGBA8 texels of a texture resource's GL texture through a framebuffer of the test's own, as
    // GL stores them (row 0 first). The context's framebuffer binding is restored afterwards.
    std::vector<uint8_t> ReadTexture(v::TextureResource* resource) {
        auto& gl = B::GL();
        // The tests call ReadTexture right after creating a resource, which makes the device's GL
        // texture exist before anything is uploaded to it.
        auto* texture = device->GetTexture2D(resource);
        GLuint fb = 0;
        gl.glGenFramebuffers(1, &fb);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
        std::vector<uint8_t> texels(static_cast<size_t>(resource->GetWidth() * resource->GetHeight() * 4));
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glReadPixels(0, 0, resource->GetWidth(), resource->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        gl.glDeleteFramebuffers(1, &fb);
        // The binding goes back to the context's own framebuffer, or to the default one when none
        // is bound, so the context's record matches GL again.
        const GLuint restore = context->boundFramebuffer ? context->boundFramebuffer->name : 0;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, restore);
        return texels;
    }

    typename B::Device* device = nullptr;
    std::unique_ptr<typename B::Context> context;
    std::unique_ptr<TestDisplay> display;
};

// One picture of the 2D renderer (defined below).
template <class B>
std::vector<uint8_t> Draw2D(BackEnd<B>& backEnd, v::Graphics2D& g);

// The static inline member exists once per instantiation, so each back-end keeps its own shared
// BackEnd across all its tests. A failed Open leaves it null, and every test of that back-end is
// then skipped.
template <class B>
class BackEndTest : public ::testing::Test {
protected:
    // One device and context per back-end for the whole suite: making them dominates the time.
    static void SetUpTestSuite() {
        shared.reset(new BackEnd<B>());
        if (!shared->Open()) shared.reset();
    }
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override {
        // Suites of other back-ends may have run in between. The display, the current context and
        // the full-window viewport are therefore set again before each test.
        if (!shared) GTEST_SKIP() << B::kKey << " is not offered by this driver";
        backEnd = shared.get();
        v::Display::SetCurrent(backEnd->display.get());
        backEnd->context->MakeCurrent();
        backEnd->context->viewport = v::Rectangle<int>(0, 0, BackEnd<B>::kWidth, BackEnd<B>::kHeight);
    }

    typename B::Device* Device() { return backEnd->device; }
    typename B::Context* Context() { return backEnd->context.get(); }

    static inline std::unique_ptr<BackEnd<B>> shared;
    BackEnd<B>* backEnd = nullptr;
};

using AllBackEnds = ::testing::Types<ES2, ES3, GL2, GL3>;
// Test names use the back-end key, e.g. BackEndTest/GL3, instead of the type index.
struct BackEndNames {
    template <class T>
    static std::string GetName(int) {
        return T::kKey;
    }
};
TYPED_TEST_SUITE(BackEndTest, AllBackEnds, BackEndNames);

// A texture resource without pixels, removed again by the owner.
struct ScopedTexture {
    ScopedTexture(const std::string& id, int32_t format, int width, int height, int channels, int32_t flags = 0)
        : id(id) {
        // The resource is made without pixel data, then wrapped in a Texture2D that the tests can
        // attach or bind.
        v::Resources::GetInstance().CreateTextureResource(id, format, width, height, channels, true, flags);
        resource = v::Resources::GetInstance().GetTextureResource(id);
        texture.reset(new v::Texture2D(resource));
    }
    ~ScopedTexture() {
        // The Texture2D refers to the resource, so it goes first and the resource is removed after
        // it.
        texture.reset();
        v::Resources::GetInstance().RemoveResource(id);
    }
    std::string id;
    v::TextureResource* resource = nullptr;
    std::unique_ptr<v::Texture2D> texture;
};

// Counts the calls of a few entries of a back-end's table while it lives.
template <class B, auto Member, class F>
struct Shim;
// The specialisation splits the entry's function-pointer type into its return and argument types.
// Because Member is a template argument, each entry of each back-end gets its own original pointer
// and its own count.
template <class B, auto Member, class R, class... A>
struct Shim<B, Member, R(KHRONOS_APIENTRY*)(A...)> {
    static inline R(KHRONOS_APIENTRY* original)(A...) = nullptr;
    static inline int count = 0;
    static R KHRONOS_APIENTRY Call(A... args) {
        // Counts the call, then forwards it to the entry that was in the table when the shim was
        // installed.
        ++count;
        return original(args...);
    }
};

template <class B>
class CallCounter {
public:
    using Table = std::remove_reference_t<decltype(B::GL())>;
    // The whole table is copied before any entry is replaced, so the destructor puts back all four
    // originals at once.
    CallCounter() : saved_(B::GL()) {
        Install<&Table::glTexSubImage2D>();
        Install<&Table::glPixelStorei>();
        Install<&Table::glDrawElementsInstanced>();
        Install<&Table::glDrawArraysInstanced>();
    }
    ~CallCounter() { B::GL() = saved_; }
    template <auto Member>
    static int Count() {
        // The count is static, so it stays readable after the counter is destroyed. It is reset to
        // 0 when the counter installs the shim.
        return Shim<B, Member, std::remove_reference_t<decltype(std::declval<Table&>().*Member)>>::count;
    }

private:
    template <auto Member>
    void Install() {
        auto& slot = B::GL().*Member;
        using S = Shim<B, Member, std::remove_reference_t<decltype(slot)>>;
        // The current entry is saved as the shim's target, and the table slot is then pointed at
        // the shim.
        S::original = slot;
        S::count = 0;
        slot = &S::Call;
    }
    Table saved_;
};

std::array<int, 4> Texel(const std::vector<uint8_t>& texels, int width, int x, int y) {
    // Texels are four bytes each, stored row by row. For width 16, texel (15, 7) starts at (7 * 16
    // + 15) * 4 = 508.
    const size_t i = static_cast<size_t>((y * width + x) * 4);
    return {texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
}

} // namespace

TYPED_TEST(BackEndTest, DeviceFactsFollowTheContext) {
    auto* device = this->Device();
    GLFWwindow* window = device->nativeContext->window;
    // ES2 and ES3 are the only keys that start with E.
    const bool es = std::string(TypeParam::kKey).front() == 'E';
    EXPECT_EQ(device->name, TypeParam::kKey);
    EXPECT_EQ(device->properties["api"].toString(), es ? "ES" : "GL");
    EXPECT_EQ(device->properties["majorversion"].template convert<int>(),
              glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR));
    EXPECT_EQ(device->properties["minorversion"].template convert<int>(),
              glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR));
    const std::string shading = device->info["SHADING_LANGUAGE_VERSION"];
    if (std::string(TypeParam::kKey) == "ES2") {
        EXPECT_EQ(device->properties.count("shadingversion"), 0u);
    } else {
        // "4.50 ..." or "OpenGL ES GLSL ES 3.20".
        const std::string number = es ? shading.substr(18) : shading;
        ASSERT_GE(number.size(), 4u) << shading;
        EXPECT_EQ(device->properties["shadingversion"].template convert<int>(),
                  std::stoi(number.substr(0, 1)) * 100 + std::stoi(number.substr(2, 2)))
            << shading;
    }
    const std::string extensions = device->info["EXTENSIONS"];
    EXPECT_FALSE(extensions.empty());

    const v::RenderDeviceCaps& caps = device->capabilities;
    EXPECT_TRUE(caps.FRAMEBUFFER_OBJECT);
    EXPECT_GT(caps.MAX_TEXTURE_UNITS_FRAGMENT, 0);
    EXPECT_GT(caps.MAX_VERTEX_ATTRIBUTES, 0);
    if (es) {
        EXPECT_EQ(caps.MAX_TEXTURE_UNITS, caps.MAX_TEXTURE_UNITS_FRAGMENT);
        EXPECT_FALSE(caps.TIMER_QUERY);
    } else {
        EXPECT_GE(caps.MAX_TEXTURE_UNITS, caps.MAX_TEXTURE_UNITS_FRAGMENT);
    }
    const std::string key = TypeParam::kKey;
    // Splits the extension string at whitespace and matches whole words, so a name that is only a
    // prefix of a listed one does not count.
    auto listed = [&extensions](const std::string& name) {
        std::istringstream in(extensions);
        std::string word;
        while (in >> word)
            if (word == name) return true;
        return false;
    };
    if (key == "ES2") {
        // ES2 has one draw buffer and no multisampling, samplers, texture arrays or compute. Depth
        // textures and instancing follow the listed extensions.
        EXPECT_EQ(caps.MAX_DRAW_BUFFERS, 1);
        EXPECT_EQ(caps.MAX_SAMPLES, 0);
        EXPECT_FALSE(caps.TEXTURE_SAMPLER);
        EXPECT_FALSE(caps.TEXTURE_ARRAY);
        EXPECT_FALSE(caps.SHADER_COMPUTE);
        EXPECT_EQ(caps.MAX_TEXTURE_UNITS_COMPUTE, 0);
        EXPECT_EQ(caps.TEXTURE_DEPTH, listed("GL_OES_depth_texture"));
        EXPECT_EQ(caps.INSTANCING_DRAW, listed("GL_EXT_draw_instanced"));
    } else if (key == "ES3") {
        // Compute and shader storage buffers come with ES 3.1; geometry and tessellation are
        // checked only from 3.2 on.
        const int minor = device->properties["minorversion"].template convert<int>();
        EXPECT_TRUE(caps.TEXTURE_SAMPLER);
        EXPECT_TRUE(caps.TEXTURE_SWIZZLE);
        EXPECT_EQ(caps.SHADER_COMPUTE, minor >= 1);
        EXPECT_EQ(caps.BUFFER_SHADER_STORE, minor >= 1);
        if (minor >= 2) {
            EXPECT_TRUE(caps.SHADER_GEOMETRY);
            EXPECT_TRUE(caps.SHADER_TESSELLATION);
        }
        EXPECT_GE(caps.MAX_DRAW_BUFFERS, 4);
    } else if (key == "GL2") {
        EXPECT_EQ(caps.TEXTURE_ARRAY, listed("GL_EXT_texture_array"));
        EXPECT_EQ(caps.TIMER_QUERY, listed("GL_EXT_timer_query"));
        EXPECT_EQ(caps.INSTANCING_DRAW, listed("GL_ARB_draw_instanced"));
        EXPECT_FALSE(caps.SHADER_COMPUTE);
        EXPECT_GE(caps.MAX_DRAW_BUFFERS, 4);
    }
}

// Exact versions and the version-dependent fields, when a Mesa override pins the version.
TYPED_TEST(BackEndTest, VersionDependentFields) {
    auto* device = this->Device();
    const std::string key = TypeParam::kKey;
    const int major = device->properties["majorversion"].template convert<int>();
    const int minor = device->properties["minorversion"].template convert<int>();
    const v::RenderDeviceCaps& caps = device->capabilities;
    // Each branch checks only when its override pins the version, except ES3 at 3.2 or later,
    // which needs no override. Every other case skips.
    const std::string gles = Env("MESA_GLES_VERSION_OVERRIDE");
    const std::string gl = Env("MESA_GL_VERSION_OVERRIDE");
    if (key == "ES2" && gles == "2.0") {
        EXPECT_EQ(major, 2);
        EXPECT_EQ(minor, 0);
        EXPECT_EQ(caps.TEXTURE_STORAGE, device->info["EXTENSIONS"].find("GL_EXT_texture_storage") != std::string::npos);
        EXPECT_EQ(caps.MAX_DRAW_BUFFERS, 1);
    } else if (key == "GL2" && gl == "2.1") {
        EXPECT_EQ(major, 2);
        EXPECT_EQ(minor, 1);
        // Mesa keeps its own shading-language version unless that is pinned too.
        const std::string glsl = Env("MESA_GLSL_VERSION_OVERRIDE");
        if (!glsl.empty()) {
            EXPECT_EQ(device->properties["shadingversion"].template convert<int>(), std::stoi(glsl));
        }
    } else if (key == "GL3" && gl == "3.2") {
        EXPECT_EQ(major, 3);
        EXPECT_EQ(minor, 2);
        // Version 3.2 pairs with GLSL 1.50, reported as 150.
        EXPECT_EQ(device->properties["shadingversion"].template convert<int>(), 150);
        EXPECT_TRUE(caps.SHADER_GEOMETRY);
        EXPECT_EQ(caps.TEXTURE_SWIZZLE,
                  device->info["EXTENSIONS"].find("GL_ARB_texture_swizzle") != std::string::npos);
    } else if (key == "ES3" && major == 3 && minor >= 2) {
        EXPECT_TRUE(caps.SHADER_GEOMETRY);
        EXPECT_TRUE(caps.SHADER_TESSELLATION);
        EXPECT_TRUE(caps.SHADER_COMPUTE);
        EXPECT_TRUE(caps.TEXTURE_STORAGE);
        EXPECT_TRUE(caps.TEXTURE_SHADER_STORE);
        EXPECT_TRUE(caps.BUFFER_SHADER_STORE);
    } else {
        GTEST_SKIP() << "no pinned version for " << key;
    }
}

// Under a pinned version the back-ends the driver cannot offer are not registered.
TEST(BackEndRegistration, VersionDependentProbes) {
    ASSERT_TRUE(gltest::InitGlfw());
    const std::string gles = Env("MESA_GLES_VERSION_OVERRIDE");
    const std::string gl = Env("MESA_GL_VERSION_OVERRIDE");
    // Registration is probed only under an override. ES2 and GL2 must register under any pinned
    // version, while ES3 and GL3 follow the pinned one.
    if (gles.empty() && gl.empty()) GTEST_SKIP() << "no pinned version";
    const bool es3 = v::es3::CheckAndRegisterRenderDevice(false);
    const bool gl3 = v::gl3::CheckAndRegisterRenderDevice(false);
    EXPECT_TRUE(v::es2::CheckAndRegisterRenderDevice(false));
    EXPECT_TRUE(v::gl2::CheckAndRegisterRenderDevice(false));
    if (gles == "2.0") {
        EXPECT_FALSE(es3);
    }
    if (gl == "2.1") {
        EXPECT_FALSE(gl3);
    }
    if (gl == "3.2") {
        EXPECT_TRUE(gl3);
    }
}

// Two colour attachments: a clear reaches the attachments whose draw buffers are enabled.
TYPED_TEST(BackEndTest, RenderTargetWithTwoAttachments) {
    auto* context = this->Context();
    // MAX_DRAW_BUFFERS decides whether the second attachment can be checked.
    const int slots = this->Device()->capabilities.MAX_DRAW_BUFFERS;
    ScopedTexture color0("rt-color-0", v::PixelFormat::RGBA8, 16, 8, 4);
    ScopedTexture color1("rt-color-1", v::PixelFormat::RGBA8, 16, 8, 4);
    {
        v::RenderTarget target;
        target.SetColorAttachment(0, color0.texture.get(), true);
        target.SetColorAttachment(1, color1.texture.get(), true);
        context->PushRenderTarget(&target);
        context->viewport = v::Rectangle<int>(0, 0, 16, 8);
        // The blue clear reaches both attachments. After draw buffer 1 is turned off, the red
        // clear reaches only attachment 0, so attachment 0 reads red and attachment 1 keeps blue.
        v::ClearState blue = ClearTo(0, 0, 1, 1);
        context->Clear(&blue);
        target.SetDrawBufferEnabled(1, false);
        v::ClearState red = ClearTo(1, 0, 0, 1);
        context->Clear(&red);

        const std::vector<uint8_t> first = this->backEnd->ReadTexture(color0.resource);
        EXPECT_EQ(Texel(first, 16, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ(Texel(first, 16, 15, 7), (std::array<int, 4>{255, 0, 0, 255}));
        if (slots >= 2) {
            // Attached, but left out of the draw buffers by the second clear.
            const std::vector<uint8_t> second = this->backEnd->ReadTexture(color1.resource);
            EXPECT_EQ(Texel(second, 16, 3, 3), (std::array<int, 4>{0, 0, 255, 255}));
        }
        context->PopRenderTarget();
        // Back on the window, the 0.5 grey is stored as 128, which the window read checks once the
        // target is gone.
        context->viewport = v::Rectangle<int>(0, 0, BackEnd<TypeParam>::kWidth, BackEnd<TypeParam>::kHeight);
        v::ClearState grey = ClearTo(0.5f, 0.5f, 0.5f, 1);
        context->Clear(&grey);
        EXPECT_EQ(context->boundFramebuffer, nullptr);
        // The target goes: its framebuffer record goes with it.
    }
    // Destroying the target at the end of the block must also remove its framebuffer from the
    // context.
    EXPECT_TRUE(context->framebuffers.empty());
    const std::vector<uint8_t> window = this->backEnd->ReadWindow();
    EXPECT_EQ(window[0], 128);
}

// A region of a full image reaches the texture at its place on every back-end.
TYPED_TEST(BackEndTest, UpdateRegionFromFullImage) {
    auto* context = this->Context();
    ScopedTexture image("region-image", v::PixelFormat::RGBA8, 32, 16, 4);
    this->backEnd->ReadTexture(image.resource);  // makes the GL texture with empty storage
    std::vector<uint8_t> full(32 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &full[static_cast<size_t>((y * 32 + x) * 4)];
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = 7;
            p[3] = 255;
        }
    // Zeros are uploaded first, so every texel outside the region reads 0.
    context->UpdateTexture2D(image.resource, 0, 0, 0, 32, 16, v::PixelFormat::RGBA8,
                             std::vector<uint8_t>(32 * 16 * 4, 0).data());
    // The 10 by 4 region at (5, 7) takes the same coordinates of the 32-wide source. So (5, 7)
    // holds x * 8 = 40 and y * 16 = 112, and (14, 10) holds 112 and 160. The texels (4, 7), (15,
    // 10) and (5, 11) lie just outside it.
    context->UpdateTexture2DRegion(image.resource, 0, 5, 7, 10, 4, v::PixelFormat::RGBA8, full.data());
    const std::vector<uint8_t> texels = this->backEnd->ReadTexture(image.resource);
    EXPECT_EQ(Texel(texels, 32, 5, 7), (std::array<int, 4>{40, 112, 7, 255}));
    EXPECT_EQ(Texel(texels, 32, 14, 10), (std::array<int, 4>{112, 160, 7, 255}));
    EXPECT_EQ(Texel(texels, 32, 4, 7), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Texel(texels, 32, 15, 10), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Texel(texels, 32, 5, 11), (std::array<int, 4>{0, 0, 0, 0}));
}

// ES sends a region row by row; GL sends it in one call with the unpack skips and row length,
// reset afterwards.
TYPED_TEST(BackEndTest, RegionUpdateCalls) {
    auto* context = this->Context();
    ScopedTexture image("region-calls", v::PixelFormat::RGBA8, 256, 16, 4);
    // The 256-wide texture makes the source row length differ from the 10-texel region width.
    this->backEnd->ReadTexture(image.resource);
    std::vector<uint8_t> full(256 * 16 * 4, 9);
    using Table = typename CallCounter<TypeParam>::Table;
    CallCounter<TypeParam> counter;
    context->UpdateTexture2DRegion(image.resource, 0, 5, 7, 10, 4, v::PixelFormat::RGBA8, full.data());
    const bool es = std::string(TypeParam::kKey).front() == 'E';
    // Four region rows give four upload calls on ES. GL makes one call, plus six pixel-store calls
    // to set and then reset the unpack state.
    EXPECT_EQ(counter.template Count<&Table::glTexSubImage2D>(), es ? 4 : 1);
    EXPECT_EQ(counter.template Count<&Table::glPixelStorei>(), es ? 0 : 6);
    // The -1 start shows whether the query wrote at all; only GL is checked for the row length
    // being back at 0.
    GLint rowLength = -1;
    TypeParam::GL().glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    if (!es) {
        EXPECT_EQ(rowLength, 0);
    }
}

// Instanced draw calls where the device has them; plain ones (instance count ignored) where not.
TYPED_TEST(BackEndTest, VersionDependentDrawEntryPoints) {
    auto* context = this->Context();
    std::unique_ptr<v::Graphics2D> g(
        new v::Graphics2D(BackEnd<TypeParam>::kWidth, BackEnd<TypeParam>::kHeight, 16384, 65536));
    using Table = typename CallCounter<TypeParam>::Table;
    uint64_t draws = 0;
    int instanced = 0;
    {
        // The counter's scope covers exactly one frame; the counts stay readable afterwards
        // because they are static.
        CallCounter<TypeParam> counter;
        Draw2D(*this->backEnd, *g);
        draws = context->drawCallCounter - 1;  // the clear counts too
        instanced = counter.template Count<&Table::glDrawElementsInstanced>() +
                    counter.template Count<&Table::glDrawArraysInstanced>();
    }
    ASSERT_GT(draws, 0u);
    // With INSTANCING_DRAW every draw of the frame must use an instanced entry; without it, none
    // may.
    EXPECT_EQ(static_cast<uint64_t>(instanced), context->capabilities.INSTANCING_DRAW ? draws : 0u);
    g.reset();
}

// GL2 and GL3 read level 0 back with the rows flipped; the buffer holds exactly what GL wrote,
// also for 2-byte formats, and nothing comes back for formats GL cannot read as bytes. The ES
// back-ends read nothing.
TYPED_TEST(BackEndTest, ReadTexture2D) {
    auto* context = this->Context();
    const bool reads = std::string(TypeParam::kKey).front() == 'G';
    {
        v::Resources::GetInstance().CreateTextureResource("read-rgba", v::PixelFormat::RGBA8, 2, 2, 4, true, 0);
        v::TextureResource* resource = v::Resources::GetInstance().GetTextureResource("read-rgba");
        // Two red texels, then two blue ones. GL2 and GL3 return the rows flipped, so byte 2 (blue
        // of the first texel) and byte 8 (red of the third) are both 255.
        uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
        v::TextureData block;
        block.size = sizeof(pixels);
        block.pixels = pixels;
        resource->SetData(block, true);
        std::unique_ptr<v::TextureData> read(context->ReadTexture2D(resource));
        if (reads) {
            ASSERT_NE(read, nullptr);
            ASSERT_EQ(read->size, 16u);
            EXPECT_EQ(read->pixels[2], 255);  // first row: blue
            EXPECT_EQ(read->pixels[8], 255);  // second row: red
            // The caller owns the returned pixels and frees them with delete[].
            delete[] read->pixels;
        } else {
            EXPECT_EQ(read, nullptr);
        }
        v::Resources::GetInstance().RemoveResource("read-rgba");
    }
    struct Case {
        int32_t format;
        uint64_t bytes;  // for a 5 x 3 texture; 0: nothing comes back
    };
    // For a 5 by 3 texture: four bytes per texel give 60, and A8 gives 15 with 5-byte rows.
    // Depth-stencil and DXT1 give nothing.
    const Case cases[] = {
        {v::PixelFormat::RGB5A1, 5 * 3 * 4}, {v::PixelFormat::RGBA4, 5 * 3 * 4},
        {v::PixelFormat::A8, 5 * 3 * 1},     {v::PixelFormat::Depth24Stencil8, 0},
        {v::PixelFormat::DXT1, 0},           {v::PixelFormat::RGBA32F, 5 * 3 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ScopedTexture odd("read-odd", c.format, 5, 3, 4);
        std::unique_ptr<v::TextureData> read(context->ReadTexture2D(odd.resource));
        if (!reads || c.bytes == 0) {
            EXPECT_EQ(read, nullptr);
            continue;
        }
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->size, c.bytes);
        delete[] read->pixels;
    }
}

// The GPU timer runs on GL2 and GL3 when the flag is on: each frame reads the other query.
TYPED_TEST(BackEndTest, GpuTimerAlternatesQueries) {
    auto* context = this->Context();
    // Without timer queries, the first query name stays 0.
    if (!context->capabilities.TIMER_QUERY) {
        EXPECT_EQ(context->queries[0], 0u);
        GTEST_SKIP() << "no timer queries";
    }
    context->gpuTimingEnabled = true;
    v::ClearState clear = ClearTo(0, 0, 0, 1);
    for (int frame = 0; frame < 3; ++frame) {
        const int before = context->currentQuery;
        context->BeginFrame();
        context->Clear(&clear);
        context->EndFrame();
        // The query index flips between 0 and 1 each frame, and the time read back must lie
        // between 0 and 10000.
        EXPECT_EQ(context->currentQuery, before ^ 1);
        EXPECT_GE(context->gpuFrameTime, 0.0);
        EXPECT_LT(context->gpuFrameTime, 10000.0);
    }
    // The context is shared by the whole suite, so timing is turned off again.
    context->gpuTimingEnabled = false;
}

// ES3 and GL3 dispatch a compute shader that writes an image; the others do nothing.
TYPED_TEST(BackEndTest, ComputeWritesAnImage) {
    auto* context = this->Context();
    const std::string key = TypeParam::kKey;
    // Images need immutable storage on OpenGL ES.
    ScopedTexture image("compute-image", v::PixelFormat::RGBA8, 8, 8, 4, v::TextureFlags::ImmutableStorage);
    image.texture->imageAccess = v::ImageAccess::WriteOnly;
    // Reading the texture once makes its GL texture before the shader parameters bind it.
    this->backEnd->ReadTexture(image.resource);
    v::Resources& resources = v::Resources::GetInstance();
    resources.CreateShaderResource("test.compute", v::ShaderType::Compute);
    // One 8 by 8 work group writes green into each texel of the 8 by 8 image.
    const char* body =
        "layout(local_size_x = 8, local_size_y = 8) in;\n"
        "layout(rgba8, binding = 0) uniform writeonly highp image2D target;\n"
        "void main() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(0.0, 1.0, 0.0, 1.0)); }\n";
    // Sources are given only for ES3 and GL3; the other back-ends get no compute source.
    resources.SetShaderSourceById("test.compute", std::string("#version 310 es\n") + body, "ES3");
    resources.SetShaderSourceById("test.compute", std::string("#version 430\n") + body, "GL3");
    resources.GetShaderResource("test.compute")->AddParameter("target", "target", v::ShaderParameterType::Image, 1);
    std::unique_ptr<v::ShaderParameters> parameters(resources.CreateShaderParameters("test.compute"));
    ASSERT_TRUE(parameters->SetTexture("target", image.texture.get()));
    v::ComputeState state;
    state.groupsX = 1;
    state.groupsY = 1;
    state.groupsZ = 1;
    state.shader = parameters.get();
    context->DispatchCompute(&state);
    // glFinish waits for the dispatch to finish before the texels are read.
    TypeParam::GL().glFinish();
    const std::vector<uint8_t> texels = this->backEnd->ReadTexture(image.resource);
    const bool computes = (key == "ES3" || key == "GL3") && context->capabilities.SHADER_COMPUTE &&
                          context->capabilities.TEXTURE_SHADER_STORE;
    // Texel (7, 7) is the last one the group writes. Its green channel is 255 only where compute
    // and image stores are offered.
    EXPECT_EQ(Texel(texels, 8, 7, 7)[1], computes ? 255 : 0);
    parameters.reset();
    resources.RemoveResource("test.compute");
}

// The validation texts, per stage support.
TYPED_TEST(BackEndTest, ShaderValidation) {
    auto* device = this->Device();
    const std::string key = TypeParam::kKey;
    std::string log = "untouched";
    // An empty source fails with a fixed message, which replaces the log's old text.
    EXPECT_FALSE(device->ValidateShaderStage(0, "", log));
    EXPECT_EQ(log, "ERROR: 0:0: empty source string!");
    log.clear();
    // Stage indices follow the messages: 0 vertex, 1 tessellation, 3 geometry, 4 fragment and 5
    // compute.
    const bool geometry = device->ValidateShaderStage(3, "void main() {}", log);
    if (!device->capabilities.SHADER_GEOMETRY) {
        EXPECT_FALSE(geometry);
        EXPECT_EQ(log, "ERROR: 0:0: geometry shader stage not supported!");
    }
    log.clear();
    if (!device->capabilities.SHADER_COMPUTE) {
        EXPECT_FALSE(device->ValidateShaderStage(5, "void main() {}", log));
        EXPECT_EQ(log, "ERROR: 0:0: compute shader stage not supported!");
    }
    if (!device->capabilities.SHADER_TESSELLATION) {
        EXPECT_FALSE(device->ValidateShaderStage(1, "void main() {}", log));
        EXPECT_EQ(log, "ERROR: 0:0: tessellation shader stages not supported!");
    }

    // GL2 keeps gl_FragColor, attribute and no precision line, and ES2 adds only a precision line.
    // ES3 and GL3 declare an out colour and use in.
    std::string version, out = "gl_FragColor", in = "attribute", precision;
    if (key == "ES2") {
        version = "#version 100\n";
        precision = "precision mediump float;\n";
    } else if (key == "ES3") {
        version = "#version 300 es\n";
        precision = "precision mediump float;\nout vec4 color;\n";
        out = "color";
        in = "in";
    } else if (key == "GL2") {
        version = "#version 120\n";
    } else {
        version = "#version 150\n";
        precision = "out vec4 color;\n";
        out = "color";
        in = "in";
    }
    const std::string vertex = version + in + " vec4 position;\nvoid main() { gl_Position = position; }\n";
    const std::string fragment = version + precision + "void main() { " + out + " = vec4(1.0); }\n";
    log = "kept on success";
    // A successful validation leaves the log as it was; a failing one writes a non-empty log.
    EXPECT_TRUE(device->ValidateShaderStage(0, vertex, log)) << log;
    EXPECT_EQ(log, "kept on success");
    EXPECT_FALSE(device->ValidateShaderStage(4, version + "void main() { nonsense; }\n", log));
    EXPECT_NE(log, "kept on success");
    EXPECT_FALSE(log.empty());

    // Slots follow the stage indices. The empty tessellation, geometry and compute slots are
    // accepted.
    std::array<std::string, 6> sources{vertex, "", "", "", fragment, ""};
    std::array<std::string, 6> logs;
    std::string linkLog;
    EXPECT_TRUE(device->ValidateShaderProgram(sources, logs, linkLog)) << linkLog;
    sources[3] = "void main() {}";
    if (!device->capabilities.SHADER_GEOMETRY) {
        EXPECT_FALSE(device->ValidateShaderProgram(sources, logs, linkLog));
        EXPECT_EQ(logs[3], "ERROR: 0:0: geometry shader stage not supported!");
    }
    sources[3].clear();
    sources[4].clear();
    // With the fragment slot empty, the program fails and that slot's log holds the empty-source
    // message, while the other empty slots still pass.
    EXPECT_FALSE(device->ValidateShaderProgram(sources, logs, linkLog));
    EXPECT_EQ(logs[4], "ERROR: 0:0: empty source string!");
}

namespace {

// One picture of the 2D renderer: bars, translucent overlap, a gradient and text.
template <class B>
std::vector<uint8_t> Draw2D(BackEnd<B>& backEnd, v::Graphics2D& g) {
    // Each call is a full frame of its own. Geometry is flushed before the window is read, and the
    // read comes before EndFrame.
    auto* context = backEnd.context.get();
    context->BeginFrame();
    v::ClearState clear = ClearTo(0.1f, 0.1f, 0.1f, 1.0f);
    context->Clear(&clear);
    g.Reset();
    g.FillRect(v::Rectangle<float>(6, 6, 100, 20), v::Color(0.2f, 0.6f, 0.8f, 1.0f));
    g.FillRect(v::Rectangle<float>(60, 12, 80, 24), v::Color(1.0f, 0.5f, 0.0f, 0.5f));
    g.FillRectGradient(v::Rectangle<float>(150, 6, 84, 30), v::Color(1, 0, 0, 1), v::Color(0, 1, 0, 1),
                       v::Color(0, 0, 1, 1), v::Color(1, 1, 1, 1));
    g.DrawRect(v::Rectangle<float>(4, 40, 146, 34), v::Color(0.9f, 0.9f, 0.2f, 1.0f), 1.5f);
    g.DrawText({10, 64}, 18, v::Color(1, 1, 1, 1), "OSC /mixer 42", 1, 0, 0);
    g.DrawText({160, 64}, 14, v::Color(1, 1, 1, 1), "\x1b" "cFF8040FF\x1b" "MIDI \x1b" "i\x1b" "pad", 1, 0, 0);
    g.Flush();
    std::vector<uint8_t> pixels = backEnd.ReadWindow();
    context->EndFrame();
    return pixels;
}

template <class B>
bool Draw2DOn(std::vector<uint8_t>& pixels, std::vector<uint8_t>* afterReleaseAll) {
    // Uses its own BackEnd rather than the suite's shared one, and returns false when the back-end
    // is not offered.
    BackEnd<B> backEnd;
    if (!backEnd.Open()) return false;
    std::unique_ptr<v::Graphics2D> g(new v::Graphics2D(BackEnd<B>::kWidth, BackEnd<B>::kHeight, 16384, 65536));
    pixels = Draw2D(backEnd, *g);
    if (afterReleaseAll) {
        // Everything goes from the GPU; the next frame makes it again and looks the same.
        backEnd.device->ReleaseAll();
        *afterReleaseAll = Draw2D(backEnd, *g);
    }
    g.reset();
    return true;
}

} // namespace

// Releasing one shader drops exactly the programs that use it and releasing a bound texture
// unbinds it, in every back-end; the next frame makes them again and looks the same.
TYPED_TEST(BackEndTest, ReleasedObjectsAreMadeAgain) {
    auto* device = this->Device();
    auto* context = this->Context();
    std::unique_ptr<v::Graphics2D> g(
        new v::Graphics2D(BackEnd<TypeParam>::kWidth, BackEnd<TypeParam>::kHeight, 16384, 65536));
    const std::vector<uint8_t> before = Draw2D(*this->backEnd, *g);

    // The 2D renderer's vertex shader is looked up in the device's cache, then every cached
    // program that uses it is counted.
    v::ShaderResource* vertex = g->GetPipelineState().shaders[0]->GetShaderResource();
    ASSERT_EQ(device->shaders.count(vertex), 1u);
    auto* shader = device->shaders[vertex];
    size_t users = 0;
    for (const auto& kv : device->programs)
        for (auto* stage : kv.first.stages) users += stage == shader ? 1 : 0;
    ASSERT_GT(users, 0u);
    const size_t programs = device->programs.size();
    // Releasing the shader must drop exactly the counted programs and leave no program current.
    device->ReleaseShader(vertex);
    EXPECT_EQ(device->shaders.count(vertex), 0u);
    EXPECT_EQ(device->programs.size(), programs - users);
    EXPECT_EQ(context->currentProgram, nullptr);

    size_t unit = 0;
    while (unit < context->unitTextures.size() && !context->unitTextures[unit]) ++unit;
    ASSERT_LT(unit, context->unitTextures.size());
    // The unit entry is cast to the device's own 2D texture type, taken from GetTexture2D's return
    // type.
    auto* bound = static_cast<decltype(device->GetTexture2D(nullptr))>(context->unitTextures[unit]);
    v::TextureResource* resource = bound->resource.GetTarget();
    ASSERT_NE(resource, nullptr);
    device->ReleaseTexture(resource);
    EXPECT_EQ(context->unitTextures[unit], nullptr);
    EXPECT_EQ(device->textures2D.count(resource), 0u);

    // The next frame must make the shader again and give the same pixels as before.
    EXPECT_EQ(Draw2D(*this->backEnd, *g), before);
    EXPECT_EQ(device->shaders.count(vertex), 1u);
    g.reset();
}

// The same drawing gives the same pixels on every back-end the driver offers, within one unit
// per channel; the pictures are kept side by side.
TEST(BackEndPixels, Graphics2DAcrossBackEnds) {
    ASSERT_TRUE(gltest::InitGlfw());
    const int w = BackEnd<GL3>::kWidth;
    const int h = BackEnd<GL3>::kHeight;
    const char* names[4] = {"ES2", "ES3", "GL2", "GL3"};
    std::vector<uint8_t> pictures[4];
    std::vector<uint8_t> again[4];
    // Each back-end opens and closes its own device here, one after another. drawn stays false
    // wherever a back-end is not offered.
    bool drawn[4] = {Draw2DOn<ES2>(pictures[0], &again[0]), Draw2DOn<ES3>(pictures[1], &again[1]),
                     Draw2DOn<GL2>(pictures[2], &again[2]), Draw2DOn<GL3>(pictures[3], &again[3])};

    const std::string dir = std::string(MQ_BINARY_DIR) + "/gl_output";
    Poco::File(dir).createDirectories();
    std::string suffix;
    // The pinned versions go into the file names, so pictures from different override runs are
    // kept apart.
    if (!Env("MESA_GLES_VERSION_OVERRIDE").empty()) suffix += "_gles" + Env("MESA_GLES_VERSION_OVERRIDE");
    if (!Env("MESA_GL_VERSION_OVERRIDE").empty()) suffix += "_gl" + Env("MESA_GL_VERSION_OVERRIDE");
    // Four columns with a 4-pixel gap; a back-end that is not offered stays transparent.
    const int gap = 4;
    // Four 240-pixel columns with three 4-pixel gaps give 4 * 240 + 3 * 4 = 972. Column b starts
    // at b * 244, e.g. 732 for GL3.
    const int sideWidth = 4 * w + 3 * gap;
    std::vector<uint8_t> side(static_cast<size_t>(sideWidth * h * 4), 0);
    int reference = -1;
    for (int b = 0; b < 4; ++b) {
        if (!drawn[b]) continue;
        const std::string path = dir + "/backend_" + names[b] + suffix + ".png";
        EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, pictures[b].data(), w * 4), 0) << path;
        for (int y = 0; y < h; ++y)
            std::memcpy(&side[static_cast<size_t>((y * sideWidth + b * (w + gap)) * 4)],
                        &pictures[b][static_cast<size_t>(y * w * 4)], static_cast<size_t>(w * 4));
        EXPECT_EQ(pictures[b], again[b]) << names[b] << ": a frame after ReleaseAll differs";
        // The first back-end drawn becomes the reference; later ones may differ from it by at most
        // one per channel value.
        if (reference < 0) {
            reference = b;
            continue;
        }
        int worst = 0, differing = 0;
        for (size_t i = 0; i < pictures[b].size(); ++i) {
            const int d = std::abs(int(pictures[b][i]) - int(pictures[reference][i]));
            worst = std::max(worst, d);
            if (d > 1) ++differing;
        }
        EXPECT_LE(worst, 1) << names[b] << " against " << names[reference] << ": " << differing
                            << " channel values differ by more than one";
    }
    const std::string sidePath = dir + "/backends_side_by_side" + suffix + ".png";
    EXPECT_NE(stbi_write_png(sidePath.c_str(), sideWidth, h, 4, side.data(), sideWidth * 4), 0);
    ASSERT_GE(reference, 0);
    // The picture holds what was drawn: the opaque bar's exact colour.
    const std::vector<uint8_t>& p = pictures[reference];
    // Pixel (20, 10) lies in the opaque bar (x 6 to 106, y 6 to 26) and left of the translucent
    // one, which starts at x 60. The colour 0.2, 0.6, 0.8 gives 51, 153, 204.
    const size_t bar = static_cast<size_t>((10 * w + 20) * 4);
    EXPECT_EQ((std::array<int, 4>{p[bar], p[bar + 1], p[bar + 2], p[bar + 3]}), (std::array<int, 4>{51, 153, 204, 255}));
}

// A device whose context cannot be made ends the process with status 1 after the loader line.
namespace {

template <class B>
void CreateDeviceWithoutContext() {
    // Constructing the device directly, with the GL version pinned too low, must end the process
    // inside the constructor. Reaching the next line fails the test.
    ASSERT_TRUE(gltest::InitGlfw());
    typename B::Device device;
    ADD_FAILURE() << "the device was created";
}

} // namespace

TEST(BackEndChild, ES2WithoutContext) {
    MQ_CHILD_ONLY();
    CreateDeviceWithoutContext<ES2>();
}
TEST(BackEndChild, ES3WithoutContext) {
    MQ_CHILD_ONLY();
    CreateDeviceWithoutContext<ES3>();
}
TEST(BackEndChild, GL2WithoutContext) {
    MQ_CHILD_ONLY();
    CreateDeviceWithoutContext<GL2>();
}

TEST(BackEndLoader, FailuresEndTheProcess) {
    // Inside a child this test skips, so it never starts children of its own. The parent runs each
    // child with an override below what its back-end loads, and expects status 1 and the fatal
    // loader line.
    if (gltest::IsChild()) GTEST_SKIP();
    struct Case {
        const char* test;
        std::map<std::string, std::string> env;
        const char* output;
    };
    const Case cases[] = {
        {"BackEndChild.ES2WithoutContext", {{"MESA_GLES_VERSION_OVERRIDE", "1.1"}},
         "[F][v.es2.PdrRenderDevice] LoadFunctions failed"},
        {"BackEndChild.ES3WithoutContext", {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}},
         "[F][v.es3.PdrRenderDevice] LoadFunctions failed"},
        {"BackEndChild.GL2WithoutContext", {{"MESA_GL_VERSION_OVERRIDE", "2.0"}},
         "[F][v.gl2.PdrRenderDevice] gl::sys::LoadFunctions failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        gltest::ChildResult r = gltest::RunChild(c.test, c.env);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    }
}

// Without a current context the loaders find nothing; with one, GL2's version and extension
// flags are those of the context's strings.
TEST(BackEndLoader, LoadersFollowTheContext) {
    ASSERT_TRUE(gltest::InitGlfw());
    // With no current context every loader fails, and GL2's glGetString stays unset.
    glfwMakeContextCurrent(nullptr);
    EXPECT_FALSE(v::es2::sys::LoadFunctions());
    EXPECT_FALSE(v::es3::sys::LoadFunctions());
    EXPECT_FALSE(v::gl2::sys::LoadFunctions());
    EXPECT_EQ(v::gl2::GL.glGetString, nullptr);

    // Making the native context gives the loader a current context, whose version it must report
    // just as GLFW does.
    v::gl2::PdrNativeRenderContext native({}, nullptr);
    ASSERT_NE(native.window, nullptr);
    ASSERT_TRUE(v::gl2::sys::LoadFunctions());
    EXPECT_EQ(v::gl2::sys::GetMajorVersion(), glfwGetWindowAttrib(native.window, GLFW_CONTEXT_VERSION_MAJOR));
    EXPECT_EQ(v::gl2::sys::GetMinorVersion(), glfwGetWindowAttrib(native.window, GLFW_CONTEXT_VERSION_MINOR));
    const std::string list = reinterpret_cast<const char*>(v::gl2::GL.glGetString(GL_EXTENSIONS));
    std::set<std::string> names;
    std::istringstream in(list);
    for (std::string name; in >> name;) names.insert(name);
    // Each extension flag must match whether its name is in the whole-word set.
    const v::gl2::sys::Extensions& ext = v::gl2::sys::GetExtensions();
    EXPECT_EQ(ext.EXT_framebuffer_object, names.count("GL_EXT_framebuffer_object") == 1);
    EXPECT_EQ(ext.EXT_timer_query, names.count("GL_EXT_timer_query") == 1);
    EXPECT_EQ(ext.ARB_draw_instanced, names.count("GL_ARB_draw_instanced") == 1);
    EXPECT_EQ(ext.EXT_texture_swizzle, names.count("GL_EXT_texture_swizzle") == 1);
    // A prefix of a listed name is not that name.
    EXPECT_FALSE(names.count("GL_EXT_framebuffer"));
    // These entries must be loaded; glGetQueryObjectui64v is expected whether or not the timer
    // extension is listed.
    EXPECT_NE(v::gl2::GL.glGenFramebuffers, nullptr);
    EXPECT_NE(v::gl2::GL.glGetQueryObjectui64v, nullptr);
}
