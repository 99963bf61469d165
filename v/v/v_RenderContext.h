#pragma once

#include "v/v_Rectangle.h"
#include "v/v_RenderDevice.h"

#include <Poco/Stopwatch.h>

#include <cstdint>
#include <deque>

namespace v {

class Buffer;
class IndexBuffer;
class VertexBuffer;
class VertexFormat;
class ShaderParameters;
class Texture2D;
class TextureResource;
struct TextureData;

// Draw-state codes, numbered from 0; the back-ends translate them through tables.
struct PrimitiveType {
    enum Value : int32_t { Points = 0, Lines, LineStrip, Triangles, TriangleStrip, TriangleFan, Patches };
};

// As a source factor / as a destination factor.
struct BlendFactor {
    enum Value : int32_t {
        Zero = 0,
        One,
        DstColor,         // destination colour / source colour
        OneMinusDstColor, // one minus destination colour / one minus source colour
        SrcAlpha,
        OneMinusSrcAlpha,
        DstAlpha,
        OneMinusDstAlpha,
        SrcAlphaSaturate // source only
    };
};

struct BlendOperation {
    enum Value : int32_t { Add = 0, Subtract, ReverseSubtract, Min, Max };
};

// Depth and stencil comparisons.
struct CompareFunction {
    enum Value : int32_t { Never = 0, Always, Less, LessEqual, Equal, GreaterEqual, Greater, NotEqual };
};

struct StencilOperation {
    enum Value : int32_t { Keep = 0, Zero, Replace, Increment, IncrementWrap, Decrement, DecrementWrap, Invert };
};

// Bits of ClearState::clearMask.
struct ClearMask {
    enum Value : int32_t { Color = 1, Depth = 2, Stencil = 4 };
};

// The stencil settings of one face.
struct StencilFace {
    int32_t stencilFailOperation = StencilOperation::Keep;
    int32_t depthFailOperation = StencilOperation::Keep;
    int32_t passOperation = StencilOperation::Keep;
    int32_t compareFunction = CompareFunction::Always;
    int32_t reference = 0;
    int32_t readMask = 255;
};

// Everything a draw needs besides the primitive range. Rectangles are in window units with the
// origin at the top left.
struct PipelineState {
    bool blendEnabled = false;
    int32_t srcColorFactor = BlendFactor::One;
    int32_t dstColorFactor = BlendFactor::Zero;
    int32_t srcAlphaFactor = BlendFactor::One;
    int32_t dstAlphaFactor = BlendFactor::Zero;
    int32_t colorBlendOperation = BlendOperation::Add;
    int32_t alphaBlendOperation = BlendOperation::Add;
    bool depthTestEnabled = false;
    int32_t depthCompareFunction = CompareFunction::Less;
    bool cullEnabled = false;
    bool cullBackFaces = true;
    bool scissorTestEnabled = false;
    Rectangle<int> scissorRect;
    bool polygonOffsetEnabled = false;
    float polygonOffsetFactor = 0.0f;
    float polygonOffsetUnits = 0.0f;
    bool stencilTestEnabled = false;
    StencilFace stencilFront;
    StencilFace stencilBack;
    bool colorWriteMask[4] = {true, true, true, true};
    bool depthWriteEnabled = true;
    double depthRange[2] = {0.0, 1.0};
    VertexFormat* vertexFormat = nullptr;
    // Null draws without indices.
    IndexBuffer* indexBuffer = nullptr;
    // Vertex, tessellation control, tessellation evaluation, geometry, fragment, compute.
    ShaderParameters* shaders[6] = {};
    // One per vertex stream 0-7.
    VertexBuffer* vertexBuffers[8] = {};
};

// The argument of RenderContext::Clear.
struct ClearState {
    bool scissorTestEnabled = false;
    Rectangle<int> scissorRect;
    // ClearMask bits.
    int32_t clearMask = 0;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    double clearDepth = 1.0;
    int32_t clearStencil = 0;
    // Applied before clearing.
    bool colorWriteMask[4] = {true, true, true, true};
    bool depthWriteEnabled = true;
};

// The argument of RenderContext::DispatchCompute.
struct ComputeState {
    int32_t groupsX = 0;
    int32_t groupsY = 0;
    int32_t groupsZ = 0;
    ShaderParameters* shader = nullptr;
    // Shader-storage buffers 0-7; null slots are skipped.
    Buffer* buffers[8] = {};
};

// An off-screen drawing destination made of textures it does not own.
class RenderTarget {
public:
    static const int kMaxAttachments = 16;

    RenderTarget();
    ~RenderTarget();

    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    void SetColorAttachment(int index, Texture2D* texture, bool enableDrawBuffer);
    void SetDepthAttachment(Texture2D* texture);
    Texture2D* GetColorAttachment(int index) const { return colorAttachments[index]; }
    Texture2D* GetDepthAttachment() const { return depthAttachment; }

    void SetDrawBufferEnabled(int index, bool enabled) { drawBuffers[index] = enabled; }
    void SetAllDrawBuffersEnabled(bool enabled);
    bool IsDrawBufferEnabled(int index) const { return drawBuffers[index]; }

    bool HasColorAttachment() const;
    bool HasDepthAttachment() const { return depthAttachment != nullptr; }

    // The smallest size of the attachments; 0 x 0 without any.
    void GetSize(int& width, int& height) const;

    Texture2D* depthAttachment = nullptr;
    Texture2D* colorAttachments[kMaxAttachments] = {};
    bool drawBuffers[kMaxAttachments] = {};
};

// The drawing interface of one window. Only back-ends construct contexts; each enters its
// device's context list at construction and leaves it at destruction.
class RenderContext {
public:
    RenderContext(RenderDevice* device, const RenderOptions& options);
    virtual ~RenderContext();

    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // Make the GPU copy current and bound, uploading while the buffer is marked changed.
    virtual void UploadVertexBuffer(VertexBuffer* buffer) = 0;
    virtual void UploadIndexBuffer(IndexBuffer* buffer) = 0;
    // A new pixel block read back from the texture, or null.
    virtual TextureData* ReadTexture2D(TextureResource* texture);
    // Pixels of exactly the rectangle.
    virtual void UpdateTexture2D(TextureResource* texture, int level, int x, int y, int width, int height,
                                 int32_t pixelFormat, const uint8_t* pixels) = 0;
    // Pixels of the whole image; the rectangle is taken from them.
    virtual void UpdateTexture2DRegion(TextureResource* texture, int level, int x, int y, int width,
                                       int height, int32_t pixelFormat, const uint8_t* pixels) = 0;
    // Makes this the calling thread's current context (back-ends call SetCurrent).
    virtual void MakeCurrent() {}
    // Binds the current render target, or the window's framebuffer.
    virtual void BindRenderTarget() {}
    virtual void Present() = 0;
    virtual void Draw(int32_t primitiveType, int first, int count, const PipelineState* state,
                      int instanceCount) = 0;
    virtual void ReservedOperation() {}
    virtual void Clear(const ClearState* state) = 0;
    virtual void DispatchCompute(const ComputeState* /*state*/) {}

    // Restarts the frame stopwatch, zeroes the counters and makes the context current.
    void BeginFrame();
    // Binds the render target and stores the CPU frame time.
    void EndFrame();

    // Null target changes nothing.
    void PushRenderTarget(RenderTarget* target);
    void PopRenderTarget();
    RenderTarget* GetCurrentRenderTarget() const { return currentRenderTarget; }

    // The calling thread's current context, or null.
    static RenderContext* GetCurrent();

    std::deque<RenderTarget*> renderTargetStack;
    int32_t defaultFramebuffer = 0;
    RenderDevice* device = nullptr;
    RenderDeviceCaps capabilities;
    RenderOptions options;
    // "window": the native window handle.
    RenderOptions properties;
    Rectangle<int> viewport;
    RenderTarget* currentRenderTarget = nullptr;
    uint64_t vertexCounter = 0;
    uint64_t drawCallCounter = 0;
    double cpuFrameTime = 0.0;
    bool gpuTimingEnabled = false;
    double gpuFrameTime = 0.0;
    Poco::Stopwatch frameStopwatch;

protected:
    // Stores context as the calling thread's current context.
    static void SetCurrent(RenderContext* context);
};

} // namespace v
