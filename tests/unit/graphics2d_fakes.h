#pragma once

// A recording context for the 2D renderer's CPU tests: every draw call with the vertices its
// indices reach, on top of the shared fake device and context.

#include "render_fakes.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Buffer.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_Graphics2DTypes.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace g2dfakes {

// One draw call, with the vertices its indices reach copied out of the buffers in index order.
struct DrawCall {
    int32_t primitive = 0;
    int first = 0;
    int count = 0;
    int instances = 0;
    bool scissor = false;
    v::Rectangle<int> scissorRect;
    v::Rectangle<int> viewport;
    v::ShaderParameters* fragment = nullptr;
    v::ShaderParameters* vertex = nullptr;
    // The texture bound to the fragment set's "texture0" when the call was made.
    v::Texture* texture0 = nullptr;
    std::vector<v::Graphics2DVertex> vertices;
};

class Context : public fakes::FakeContext {
public:
    explicit Context(v::RenderDevice* device) : fakes::FakeContext(device, v::RenderOptions()) {}

    void Draw(int32_t primitive, int first, int count, const v::PipelineState* state, int instances) override {
        DrawCall call;
        call.primitive = primitive;
        call.first = first;
        call.count = count;
        call.instances = instances;
        call.scissor = state->scissorTestEnabled;
        call.scissorRect = state->scissorRect;
        call.viewport = viewport;
        call.fragment = state->shaders[4];
        call.vertex = state->shaders[0];
        if (call.fragment != nullptr) {
            if (const v::ShaderParameterValue* value =
                    call.fragment->Find("texture0", v::ShaderParameterType::Sampler))
                call.texture0 = value->GetTexture();
        }
        const v::IndexBuffer* ib = state->indexBuffer;
        const v::VertexBuffer* vb = state->vertexBuffers[0];
        const auto* indices = reinterpret_cast<const uint16_t*>(ib->data);
        const auto* vertices = reinterpret_cast<const v::Graphics2DVertex*>(vb->data);
        const uint64_t indexCapacity = ib->size / 2;
        const uint64_t vertexCapacity = vb->size / sizeof(v::Graphics2DVertex);
        // Reading only inside the buffers: a range beyond them is recorded as a fault.
        inRange = inRange && first >= 0 && count >= 0 &&
                  static_cast<uint64_t>(first) + static_cast<uint64_t>(count) <= indexCapacity;
        if (inRange) {
            for (int i = first; i < first + count; ++i) {
                if (indices[i] >= vertexCapacity) {
                    inRange = false;
                    break;
                }
                call.vertices.push_back(vertices[indices[i]]);
            }
        }
        draws.push_back(std::move(call));
    }

    std::vector<DrawCall> draws;
    bool inRange = true;
};

// A fresh fake device whose textures are at most maxTextureSize wide, and a recording context
// made current on this thread.
inline Context* MakeDeviceAndContext(int maxTextureSize) {
    fakes::FakeDevice* device = fakes::MakeDevice();
    device->capabilities.MAX_TEXTURE_SIZE = maxTextureSize;
    auto* context = new Context(device);
    context->MakeCurrent();
    return context;
}

inline void DestroyDeviceAndContext(Context* context) {
    fakes::FakeContext::ClearCurrent();
    delete context;
    fakes::ResetDevices();
}

// Lines of the capture with exactly this text and, when given, this priority.
inline int Count(const std::vector<fakes::LogLine>& lines, const std::string& text, int priority = -1) {
    int n = 0;
    for (const auto& line : lines)
        if (line.text == text && (priority < 0 || line.priority == priority)) ++n;
    return n;
}

// A 2D renderer of 800x600 on the recording context, with the built-in pack and the monospaced
// font opened.
class Graphics2DFixture : public ::testing::Test {
protected:
    static constexpr const char* kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

    void SetUp() override {
        context = MakeDeviceAndContext(1024);
        v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(),
                                                            v::GetBuiltinResourcePackSize());
        g = std::make_unique<v::Graphics2D>(800, 600, 16384, 65536);
        store = v::Graphics2DResources::GetInstance();
        mono = store->OpenFontFile(kMonoFont);
        ASSERT_GT(mono, 1);
    }
    void TearDown() override {
        g.reset();
        DestroyDeviceAndContext(context);
    }

    Context* context = nullptr;
    std::unique_ptr<v::Graphics2D> g;
    v::Graphics2DResources* store = nullptr;
    int mono = -1;
};

} // namespace g2dfakes
