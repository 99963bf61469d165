/*
 * Draws through a real GL3 device that is registered as the default, with test shaders kept as
 * resources and their GL3 sources placed in the resources' source table. The fixture builds a
 * kSize square window and an mvp that maps pixels to clip space with y downward. It also makes a
 * one-texel A8 coverage texture of 128, six vertices forming two triangles, sixteen-bit indices,
 * and a pipeline state that ties them together. Tests read pixels back and count GL calls to check
 * colours, redundant-state filtering, sampler unit limits, compile and link error logs, and the
 * built-in 2D shaders. TearDown releases the buffers on the device before the default device goes,
 * then removes every test resource and source.
 */
#include "gl_call_counter.h"
#include "gl_test_support.h"

#include "v/v_Buffer.h"
#include "v/v_Display.h"
#include "v/v_RenderContext.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"
#include "v/v_BuiltinResourcePack.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"
#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using v::gl3::GL;

// The colour attribute arrives as 0..255 values, so dividing by 255 gives 0..1; an input of 255
// reads back as exactly 255.
const char* const kVertexSource = R"(#version 150
uniform mat4 mvp;
in vec4 a_position;
in vec4 a_color;
in vec2 a_texcoord;
out vec4 v_color;
out vec2 v_texcoord;
void main() {
    v_color = a_color / 255.0;
    v_texcoord = a_texcoord;
    gl_Position = mvp * a_position;
}
)";

// The alpha channel of the texture is the coverage.
const char* const kFragmentSource = R"(#version 150
uniform sampler2D texture0;
in vec4 v_color;
in vec2 v_texcoord;
out vec4 fragColor;
void main() {
    fragColor = vec4(v_color.rgb, v_color.a * texture(texture0, v_texcoord).a);
}
)";

class TestDisplay : public v::Display {
public:
    TestDisplay(int w, int h) : v::Display(w, h) {}
};

#pragma pack(push, 1)
// Packed to 20 bytes, matching the stride passed to the vertex buffer: 8 bytes of position, 4 of
// colour, 8 of texcoord.
struct Vertex {
    float x, y;
    uint8_t r, g, b, a;
    float u, v;
};
#pragma pack(pop)
static_assert(sizeof(Vertex) == 20, "the 2D vertex is 20 bytes");

// Draws two triangles through a real GL3 device: the top-left half red, the bottom-right green.
class GL3Draw : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    // Shader resources and their sources are registered before the default device is created.
    void SetUp() override {
        ASSERT_TRUE(gltest::InitGlfw());
        auto& res = v::Resources::GetInstance();
        res.CreateShaderResource("test.draw.vertex", v::ShaderType::Vertex);
        res.CreateShaderResource("test.draw.fragment", v::ShaderType::Fragment);
        vertexShader = res.GetShaderResource("test.draw.vertex");
        fragmentShader = res.GetShaderResource("test.draw.fragment");
        vertexShader->ClearParameters();
        fragmentShader->ClearParameters();
        // The parameter names must match the uniform names in the sources above.
        vertexShader->AddParameter("mvp", "ModelViewProjection Matrix", v::ShaderParameterType::FloatMat44, 1);
        fragmentShader->AddParameter("texture0", "Texture", v::ShaderParameterType::Sampler, 1);
        res.sources["test.draw.vertex"]["GL3"] = kVertexSource;
        res.sources["test.draw.fragment"]["GL3"] = kFragmentSource;

        // Shader sources are looked up through the current device.
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        // dynamic_cast yields null if the default device is not the GL3 class, which the next
        // assert catches.
        device = dynamic_cast<v::gl3::PdrRenderDevice*>(v::RenderDevice::GetDefaultRenderDevice(true));
        ASSERT_NE(device, nullptr);
        context.reset(static_cast<v::gl3::PdrRenderContext*>(device->CreateRenderContext({})));
        display.reset(new TestDisplay(kSize, kSize));
        v::Display::SetCurrent(display.get());
        glfwSetWindowSize(context->nativeContext->window, kSize, kSize);
        context->Present();
        context->viewport = v::Rectangle<int>(0, 0, kSize, kSize);

        // A one-texel A8 coverage texture of 128.
        res.CreateTextureResource("test.draw.coverage", v::PixelFormat::A8, 1, 1, 1, true, 0);
        coverageResource = res.GetTextureResource("test.draw.coverage");
        uint8_t texel = 128;
        v::TextureData block;
        block.size = 1;
        block.pixels = &texel;
        coverageResource->SetData(block, true);
        coverage.reset(new v::Texture2D(coverageResource));

        vertexParameters.reset(new v::ShaderParameters(vertexShader));
        fragmentParameters.reset(new v::ShaderParameters(fragmentShader));
        // Column-major: x' = 2x/64 - 1 and y' = 1 - 2y/64, so pixel (0, 0) maps to (-1, 1) at the
        // top left and (64, 64) to (1, -1).
        const float mvp[16] = {2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        vertexParameters->SetFloatMat44("mvp", mvp);
        fragmentParameters->SetTexture("texture0", coverage.get());

        format.reset(new v::VertexFormat());
        format->AddAttribute("a_position", v::VertexAttributeType::Float2, 0, 0, false);
        format->AddAttribute("a_color", v::VertexAttributeType::UByte4, 1, 0, false);
        format->AddAttribute("a_texcoord", v::VertexAttributeType::Float2, 2, 0, false);

        // Six vertices of 20 bytes with three GPU copies, so each changed upload rotates to the
        // next copy.
        vertices.reset(new v::VertexBuffer(6, 20, v::BufferUsage::Dynamic, 3));
        const float s = kSize;
        // The first triangle (0,0), (s,0), (0,s) is red and covers the top-left half; the second
        // is green and covers the bottom-right; texcoord 0 samples the single texel.
        const Vertex data[6] = {{0, 0, 255, 0, 0, 255, 0, 0}, {s, 0, 255, 0, 0, 255, 0, 0}, {0, s, 255, 0, 0, 255, 0, 0},
                                {s, 0, 0, 255, 0, 255, 0, 0}, {s, s, 0, 255, 0, 255, 0, 0}, {0, s, 0, 255, 0, 255, 0, 0}};
        std::memcpy(vertices->Lock(1), data, sizeof(data));
        vertices->Unlock();
        // Six 16-bit indices, 2 bytes each, drawn in order.
        indices.reset(new v::IndexBuffer(6, 2, v::BufferUsage::Dynamic, 3));
        const uint16_t order[6] = {0, 1, 2, 3, 4, 5};
        std::memcpy(indices->Lock(1), order, sizeof(order));
        indices->Unlock();

        state.vertexFormat = format.get();
        state.indexBuffer = indices.get();
        state.vertexBuffers[0] = vertices.get();
        state.shaders[0] = vertexParameters.get();
        // Slot 0 holds the vertex stage and slot 4 the fragment stage, the same slots used in the
        // six-entry stage array below.
        state.shaders[4] = fragmentParameters.get();
        state.scissorTestEnabled = true;
        // The scissor covers the whole window, so it clips nothing.
        state.scissorRect = v::Rectangle<int>(0, 0, kSize, kSize);
        state.depthWriteEnabled = false;
    }

    // Buffers are released through the device while it still exists, and the context is destroyed
    // before the default device is released.
    void TearDown() override {
        v::Display::SetCurrent(nullptr);
        device->ReleaseVertexBuffer(vertices.get());
        device->ReleaseIndexBuffer(indices.get());
        context.reset();
        v::RenderDevice::ReleaseDefaultRenderDevice();
        device = nullptr;
        vertexParameters.reset();
        fragmentParameters.reset();
        coverage.reset();
        auto& res = v::Resources::GetInstance();
        res.RemoveResource("test.draw.coverage");
        res.RemoveResource("test.draw.vertex");
        res.RemoveResource("test.draw.fragment");
        // The test sources are erased so that a later device finds none of them.
        res.sources.erase("test.draw.vertex");
        res.sources.erase("test.draw.fragment");
    }

    std::vector<int> Pixel(int x, int y) {
        unsigned char rgba[4] = {};
        GL.glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    v::ShaderResource* vertexShader = nullptr;
    v::ShaderResource* fragmentShader = nullptr;
    v::TextureResource* coverageResource = nullptr;
    v::gl3::PdrRenderDevice* device = nullptr;
    std::unique_ptr<v::gl3::PdrRenderContext> context;
    std::unique_ptr<TestDisplay> display;
    std::unique_ptr<v::Texture2D> coverage;
    std::unique_ptr<v::ShaderParameters> vertexParameters;
    std::unique_ptr<v::ShaderParameters> fragmentParameters;
    std::unique_ptr<v::VertexFormat> format;
    std::unique_ptr<v::VertexBuffer> vertices;
    std::unique_ptr<v::IndexBuffer> indices;
    v::PipelineState state;
};

} // namespace

// Each triangle shows its exact vertex colour; the A8 texel reads back as alpha 128 through the
// swizzle.
TEST_F(GL3Draw, TwoTrianglesGiveExactVertexColours) {
    context->BeginFrame();
    v::ClearState clear;
    clear.clearMask = 7;
    // Only the alpha of the clear colour is set here, so the background is opaque.
    clear.clearColor[3] = 1.0f;
    context->Clear(&clear);
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    // Six vertices are drawn; the draw-call counter also holds the clear, giving 2.
    EXPECT_EQ(context->vertexCounter, 6u);
    EXPECT_EQ(context->drawCallCounter, 2u);
    // (5, 5) and (20, 10) have x + y below 64 and lie in the red triangle; (58, 58) and (40, 50)
    // lie above 64 and are green.
    EXPECT_EQ(Pixel(5, 5), (std::vector<int>{255, 0, 0, 128}));
    EXPECT_EQ(Pixel(20, 10), (std::vector<int>{255, 0, 0, 128}));
    EXPECT_EQ(Pixel(58, 58), (std::vector<int>{0, 255, 0, 128}));
    EXPECT_EQ(Pixel(40, 50), (std::vector<int>{0, 255, 0, 128}));
    context->EndFrame();
}

// A second identical draw sends the draw call and nothing else.
TEST_F(GL3Draw, SecondIdenticalDrawSendsOnlyTheDrawCall) {
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    // The first draw sets every state; the counter then sees only the second, identical draw.
    gltest::GL3CallCounter counter;
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    // The sRGB switch is turned off before every draw; it is a state call of the render-target step.
    EXPECT_EQ(counter.Calls(), (std::map<std::string, int>{{"glDisable", 1}, {"glDrawElementsInstanced", 1}}));

    // A changed vertex buffer is uploaded to its next GPU copy; nothing else changes.
    vertices->Lock(1);
    vertices->Unlock();
    counter.Reset();
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    auto calls = counter.Calls();
    EXPECT_EQ(calls["glDrawElementsInstanced"], 1);
    EXPECT_EQ(calls["glBindBuffer"], 1);
    EXPECT_EQ(calls["glVertexAttribPointer"], 3);
    EXPECT_EQ(calls.count("glUseProgram"), 0u);
    EXPECT_EQ(calls.count("glBindTexture"), 0u);
    EXPECT_EQ(calls.count("glUniformMatrix4fv"), 0u);
}

// A draw without a fragment stage changes nothing and counts nothing.
TEST_F(GL3Draw, DrawWithoutFragmentStageBails) {
    // Without slot 4 the draw returns before any GL call or count.
    state.shaders[4] = nullptr;
    gltest::GL3CallCounter counter;
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    EXPECT_TRUE(counter.Calls().empty());
    EXPECT_EQ(context->drawCallCounter, 0u);
}

// Every sampler of a stage up to its unit limit gets a unit of its own.
TEST_F(GL3Draw, BindsSamplersUpToTheStageLimit) {
    const int limit = context->capabilities.MAX_TEXTURE_UNITS_FRAGMENT;
    ASSERT_GT(limit, 1);
    ASSERT_LE(limit, context->capabilities.MAX_TEXTURE_UNITS);
    auto& res = v::Resources::GetInstance();
    // limit + 1 extra samplers plus texture0 makes limit + 2 samplers, two more than the stage has
    // units.
    for (int i = 0; i <= limit; ++i) {
        fragmentShader->AddParameter("extra" + std::to_string(i), "", v::ShaderParameterType::Sampler, 1);
    }
    v::ShaderParameters parameters(fragmentShader);
    std::vector<std::unique_ptr<v::Texture2D>> textures;
    for (int i = 0; i <= limit; ++i) {
        const std::string id = "test.draw.extra" + std::to_string(i);
        res.CreateTextureResource(id, v::PixelFormat::RGBA8, 1, 1, 4, true, 0);
        textures.emplace_back(new v::Texture2D(res.GetTextureResource(id)));
        parameters.SetTexture("extra" + std::to_string(i), textures.back().get());
    }
    parameters.SetTexture("texture0", coverage.get());
    state.shaders[4] = &parameters;
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    int bound = 0;
    // Counts units holding a texture; exactly limit shows the extra samplers beyond the limit were
    // left unbound.
    for (auto* t : context->unitTextures) bound += t ? 1 : 0;
    EXPECT_EQ(bound, limit);
    // Restores the fixture's fragment stage and its single texture0 parameter so later tests and
    // TearDown see the original setup.
    state.shaders[4] = fragmentParameters.get();
    fragmentShader->ClearParameters();
    fragmentShader->AddParameter("texture0", "Texture", v::ShaderParameterType::Sampler, 1);
    textures.clear();
    for (int i = 0; i <= limit; ++i) res.RemoveResource("test.draw.extra" + std::to_string(i));
}

// Compile and link failures report the driver's log once, at error priority.
TEST_F(GL3Draw, CompileFailureLogsTheDriverLog) {
    // A source that cannot compile replaces the fragment source.
    v::Resources::GetInstance().sources["test.draw.fragment"]["GL3"] = "#version 150\nvoid main() { nonsense; }\n";
    // Drops the cached compiled shader so the next draw compiles the new source.
    device->ReleaseShader(fragmentShader);
    gltest::Capture().Clear();
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    // Drawing twice still yields only two errors, one compile and one link, so the failure is not
    // logged again on the second draw.
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    std::vector<gltest::LogLine> errors;
    for (const auto& l : gltest::Capture().Lines()) {
        if (l.priority == 'E') errors.push_back(l);
    }
    ASSERT_EQ(errors.size(), 2u);
    // The errors go to the logger named "v", with the class name inside the text.
    EXPECT_EQ(errors[0].logger, "v");
    EXPECT_EQ(errors[0].text.rfind("v.gl.PdrShader: Compile failed RES['test.draw.fragment']: ", 0), 0u);
    EXPECT_NE(errors[0].text.find("nonsense"), std::string::npos);
    EXPECT_EQ(errors[1].text.rfind("v.gl.PdrProgram: Link failed: ", 0), 0u);
}

namespace {

// Loads the built-in pack once per process.
void LoadBuiltinPack() {
    // The static local initialiser runs once, so the pack is loaded only by the first caller in
    // the process.
    static const bool loaded = [] {
        v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(),
                                                            v::GetBuiltinResourcePackSize());
        return true;
    }();
    (void)loaded;
}

// Every built-in 2D fragment shader id that is paired with the built-in 2D vertex shader below.
const char* const kG2DFragments[] = {
    "v.Internal.G2D.Shader.Fragment",
    "v.Internal.G2D.Shader.Fragment.Image",
    "v.Internal.G2D.Shader.Fragment.Image.Depth",
    "v.Internal.G2D.Shader.Fragment.Image.Alpha",
    "v.Internal.G2D.Shader.Fragment.ColorSpace",
    "v.Internal.G2D.Shader.Fragment.CheckerBoard",
    "v.Internal.G2D.Shader.Fragment.Grid",
};

} // namespace

// Every built-in 2D fragment shader links with the built-in 2D vertex shader.
TEST_F(GL3Draw, EveryBuiltin2DProgramLinks) {
    LoadBuiltinPack();
    auto& res = v::Resources::GetInstance();
    v::ShaderResource* vertex = res.GetShaderResource("v.Internal.G2D.Shader.Vertex");
    ASSERT_NE(vertex, nullptr);
    gltest::Capture().Clear();
    for (const char* id : kG2DFragments) {
        SCOPED_TRACE(id);
        v::ShaderResource* fragment = res.GetShaderResource(id);
        ASSERT_NE(fragment, nullptr);
        // Six stage slots, with the vertex shader at 0 and the fragment shader at 4.
        v::gl3::PdrShader* stages[6] = {device->GetShader(vertex), nullptr, nullptr, nullptr,
                                        device->GetShader(fragment), nullptr};
        v::gl3::PdrProgram* program = device->GetProgram(stages);
        GLint linked = GL_FALSE;
        GL.glGetProgramiv(program->name, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        EXPECT_GE(program->GetAttribLocation("a_position"), 0);
        // The built-in vertex shader names its matrix vs_pcs.mvp, and the lookup must find it
        // after the link.
        EXPECT_GE(program->GetUniformLocation("vs_pcs.mvp"), 0);
    }
    // No line logged during the loop may be at error priority.
    for (const auto& line : gltest::Capture().Lines()) EXPECT_NE(line.priority, 'E') << line.text;
}

// Two triangles through the built-in 2D shaders give the exact vertex colours.
TEST_F(GL3Draw, TwoTrianglesThroughBuiltin2DShaders) {
    LoadBuiltinPack();
    auto& res = v::Resources::GetInstance();
    std::unique_ptr<v::ShaderParameters> vertex(res.CreateShaderParameters("v.Internal.G2D.Shader.Vertex"));
    std::unique_ptr<v::ShaderParameters> fragment(res.CreateShaderParameters("v.Internal.G2D.Shader.Fragment"));
    ASSERT_TRUE(vertex && fragment);
    // The same pixel-to-clip matrix as the fixture's.
    const float mvp[16] = {2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    ASSERT_TRUE(vertex->SetFloatMat44("vs_pcs.mvp", mvp));
    // Full coverage: an A8 texel of 255.
    res.CreateTextureResource("test.draw.white", v::PixelFormat::A8, 1, 1, 1, true, 0);
    uint8_t texel = 255;
    v::TextureData block;
    block.size = 1;
    block.pixels = &texel;
    res.GetTextureResource("test.draw.white")->SetData(block, true);
    std::unique_ptr<v::Texture2D> white(new v::Texture2D(res.GetTextureResource("test.draw.white")));
    ASSERT_TRUE(fragment->SetTexture("texture0", white.get()));
    state.shaders[0] = vertex.get();
    state.shaders[4] = fragment.get();

    v::ClearState clear;
    clear.clearMask = 7;
    clear.clearColor[3] = 1.0f;
    context->Clear(&clear);
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    // A coverage of 255 gives full alpha, where the fixture's texture gives 128.
    EXPECT_EQ(Pixel(5, 5), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(20, 10), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(58, 58), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(40, 50), (std::vector<int>{0, 255, 0, 255}));

    // The same draw again sends only the draw call.
    gltest::GL3CallCounter counter;
    context->Draw(v::PrimitiveType::Triangles, 0, 6, &state, 1);
    // With the built-in shaders too, a repeated draw sends only glDisable and the draw call.
    EXPECT_EQ(counter.Calls(), (std::map<std::string, int>{{"glDisable", 1}, {"glDrawElementsInstanced", 1}}));

    // The fixture's parameters are restored before the local ones are destroyed, so the state
    // never points at freed parameters.
    state.shaders[0] = vertexParameters.get();
    state.shaders[4] = fragmentParameters.get();
    vertex.reset();
    fragment.reset();
    white.reset();
    res.RemoveResource("test.draw.white");
}
