/*
 * Implements the core of the batched 2D renderer: it builds the GPU buffers, vertex format, shader
 * parameter sets and an alpha-blended pipeline state, and keeps the frame state (viewport
 * projection, scale, clip and translation stacks). Primitives lock both buffers at the current
 * counts, write their vertices and indices, unlock, and then call AddBatch, which extends the
 * previous batch when clip, texture and shader match. Flush draws each batch with its own scissor
 * rectangle, texture and fragment set, then sets the counts back to zero. Drawing therefore relies
 * on MakeRoom or BeginShape flushing before a threshold is reached. Reset throws the queued
 * batches away without drawing them, and the font queries go through the shared font store and its
 * fallback fonts.
 */
#include "v/v_Graphics2D.h"

#include "v/v_Buffer.h"
#include "v/v_FallbackFontIds.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_Log.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"
#include "v/v_Texture.h"
#include "v/v_TextureAtlas.h"
#include "v/v_Time.h"

#include <Poco/Format.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace v {

// Indexed by ShaderSet; the constructor creates the parameter sets by index, so this order must
// match the enum.
const char* const Graphics2D::kShaderIds[kShaderSetCount] = {
    "v.Internal.G2D.Shader.Vertex",
    "v.Internal.G2D.Shader.Fragment",
    "v.Internal.G2D.Shader.Fragment.Image",
    "v.Internal.G2D.Shader.Fragment.Image.Depth",
    "v.Internal.G2D.Shader.Fragment.Image.Alpha",
    "v.Internal.G2D.Shader.Fragment.ColorSpace",
    "v.Internal.G2D.Shader.Fragment.CheckerBoard",
    "v.Internal.G2D.Shader.Fragment.Grid",
};

const Color Graphics2D::kTransparent{0.0f, 0.0f, 0.0f, 0.0f};

namespace {

// The vertex set's matrix parameter, uploaded by the constructor and by SetViewport; Flush sets
// the texture parameter on each batch's fragment set.
const char* const kProjectionParameter = "vs_pcs.mvp";
const char* const kTextureParameter = "texture0";

// Used only to tell instances apart in the debug log.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

} // namespace

// The maxima are clamped into 0..buffer size, so a request of 20000 vertices gives a threshold of
// 16384.
Graphics2D::Graphics2D(int width, int height, int maxVertices_, int maxIndices_)
    : viewport(0, 0, width, height),
      // Thresholds beyond the buffers would let primitives write past them.
      maxVertices(std::min(static_cast<uint32_t>(std::max(maxVertices_, 0)), kBufferVertices)),
      maxIndices(std::min(static_cast<uint32_t>(std::max(maxIndices_, 0)), kBufferIndices)),
      clock(&GetElapsedMilliseconds),
      logger(GetLogger("v.Graphics2D")) {
    V_LOG_DEBUG(logger, Poco::format("CONSTRUCT: ID[%?d]", Address(this)));

    // Untextured primitives use the atlas texture at the font store's white coordinates, so the
    // sampled texel leaves the vertex colour unchanged.
    Resources& resources = Resources::GetInstance();
    fontStore = Graphics2DResources::GetInstance();
    whiteTexture = fontStore->GetAtlas()->GetTexture();
    whiteUV[0] = fontStore->GetWhiteU();
    whiteUV[1] = fontStore->GetWhiteV();

    // The viewport comes from the initialiser list, so the matrix can be built before any
    // parameter set exists.
    UpdateProjection();
    inverseScale = 1.0f / scale;

    // A set that comes back null is tolerated throughout; the projection is uploaded only when the
    // vertex set exists.
    for (int set = SetFragment; set < kShaderSetCount; ++set)
        shaderSets[set] = resources.CreateShaderParameters(kShaderIds[set]);
    shaderSets[SetVertex] = resources.CreateShaderParameters(kShaderIds[SetVertex]);
    if (shaderSets[SetVertex] != nullptr) shaderSets[SetVertex]->SetFloatMat44(kProjectionParameter, projection);

    // The attribute layout must match Graphics2DVertex, whose size is used as the stride; Finalize
    // follows the last attribute.
    vertexFormat = new VertexFormat();
    vertexFormat->AddAttribute("a_position", VertexAttributeType::Float2, 0, 0, false);
    vertexFormat->AddAttribute("a_color", VertexAttributeType::UByte4, 5, 0, false);
    vertexFormat->AddAttribute("a_texcoord", VertexAttributeType::Float2, 4, 0, false);
    vertexFormat->Finalize();

    // Indices are 2 bytes because primitives write uint16_t; the index buffer takes 65536 x 2 =
    // 131072 bytes.
    const uint32_t stride = sizeof(Graphics2DVertex);
    V_LOG_DEBUG(logger, Poco::format("VERTEX BUFFER: %?d bytes", kBufferVertices * stride));
    V_LOG_DEBUG(logger, Poco::format("INDEX  BUFFER: %?d bytes", kBufferIndices * 2u));
    vertexBuffer = new VertexBuffer(static_cast<int32_t>(kBufferVertices), static_cast<int32_t>(stride),
                                    BufferUsage::Dynamic, 3);
    indexBuffer = new IndexBuffer(static_cast<int32_t>(kBufferIndices), 2, BufferUsage::Dynamic, 3);

    // The colour is blended by source alpha, while the alpha channel adds (One, One). There is no
    // depth test, depth write or culling. Flush switches the scissor on for every batch and
    // replaces shader slot 4 per batch.
    PipelineState& ps = pipelineState;
    ps.blendEnabled = true;
    ps.srcColorFactor = BlendFactor::SrcAlpha;
    ps.dstColorFactor = BlendFactor::OneMinusSrcAlpha;
    ps.srcAlphaFactor = BlendFactor::One;
    ps.dstAlphaFactor = BlendFactor::One;
    ps.colorBlendOperation = BlendOperation::Add;
    ps.alphaBlendOperation = BlendOperation::Add;
    ps.depthTestEnabled = false;
    ps.depthCompareFunction = CompareFunction::Less;
    ps.cullEnabled = false;
    ps.cullBackFaces = true;
    ps.scissorTestEnabled = false;
    ps.scissorRect = Rectangle<int>();
    ps.polygonOffsetEnabled = false;
    ps.polygonOffsetFactor = 0.0f;
    ps.polygonOffsetUnits = 0.0f;
    ps.stencilTestEnabled = false;
    ps.stencilFront = StencilFace();
    ps.stencilBack = StencilFace();
    for (bool& mask : ps.colorWriteMask) mask = true;
    ps.depthWriteEnabled = false;
    ps.depthRange[0] = 0.0;
    ps.depthRange[1] = 1.0;
    ps.indexBuffer = indexBuffer;
    ps.vertexFormat = vertexFormat;
    ps.vertexBuffers[0] = vertexBuffer;
    ps.shaders[0] = shaderSets[SetVertex];
    ps.shaders[4] = shaderSets[SetFragment];
}

// Only the parameter sets, the vertex format and the buffers are deleted here; the font store and
// the white texture are not deleted by this class.
Graphics2D::~Graphics2D() {
    V_LOG_DEBUG(logger, Poco::format("Destruct: ID[%?d]", Address(this)));
    for (ShaderParameters*& set : shaderSets) {
        delete set;
        set = nullptr;
    }
    delete vertexFormat;
    delete vertexBuffer;
    delete indexBuffer;
}

// Keeps inverseScale in step with the scale; the projection and conversionFactor are not touched.
void Graphics2D::SetScale(float scale_) {
    scale = scale_;
    inverseScale = 1.0f / scale_;
}

// The matrix is in column-major order, with the translation in elements 12 and 13. It maps 0..w to
// -1..1 and 0..h to 1..-1, which puts y downwards. For w = 800, x = 400 gives 400 x 2/800 - 1 = 0.
// For h = 600, y = 0 gives 1. The viewport's x and y are not used.
void Graphics2D::UpdateProjection() {
    const float w = static_cast<float>(viewport.width);
    const float h = static_cast<float>(viewport.height);
    std::fill(std::begin(projection), std::end(projection), 0.0f);
    projection[0] = 2.0f / w;
    projection[5] = 2.0f / (0.0f - h);
    projection[10] = -10.0f;
    projection[12] = -(w + 0.0f) / w;
    projection[13] = -(h + 0.0f) / (0.0f - h);
    projection[14] = -0.0f;
    projection[15] = 1.0f;
}

// An unchanged rectangle returns early, so there is no needless upload to the vertex set.
void Graphics2D::SetViewport(const Rectangle<int>& rect) {
    if (rect == viewport) return;
    viewport = rect;
    UpdateProjection();
    if (shaderSets[SetVertex] != nullptr) shaderSets[SetVertex]->SetFloatMat44(kProjectionParameter, projection);
}

// Swapping with empty deques also frees their storage. clipRect keeps its old value, but nothing
// reads it while clipping is false.
void Graphics2D::Reset() {
    vertexCount = 0;
    indexCount = 0;
    batches.clear();
    std::deque<Rectangle<int>>().swap(clipStack);
    std::deque<Graphics2DPoint>().swap(translationStack);
    translation = Graphics2DPoint();
    clipping = false;
}

// Empty batches return early. This is consistent because the counts only grow through AddBatch,
// which always leaves a batch behind.
void Graphics2D::Flush() {
    if (batches.empty()) return;
    RenderContext* context = RenderContext::GetCurrent();
    if (context != nullptr) {
        context->viewport = viewport;
        for (const Graphics2DBatch& batch : batches) {
            pipelineState.scissorTestEnabled = true;
            // A batch recorded without clipping is scissored to the whole viewport.
            pipelineState.scissorRect = batch.clipping ? batch.clipRect : viewport;
            ShaderParameters* fragment = batch.shader != nullptr ? batch.shader : shaderSets[SetFragment];
            pipelineState.shaders[4] = fragment;
            if (fragment != nullptr)
                fragment->SetTexture(kTextureParameter, batch.texture != nullptr ? batch.texture : whiteTexture);
            context->Draw(PrimitiveType::Triangles, batch.firstIndex, batch.indexCount, &pipelineState, 1);
        }
    } else {
        V_LOG_ERROR(logger, "Flush: no current render context; batches dropped");
    }
    // The counts are reset even when the batches were dropped, so the next primitive writes from
    // the start of the buffers.
    batches.clear();
    vertexCount = 0;
    indexCount = 0;
}

// --- clip and translation -------------------------------------------------------------------

void Graphics2D::PushClipRectAbsolute(const Rectangle<int>& r) {
    // The first push starts from the viewport and saves nothing, so the stack holds only the
    // rectangles beneath the current one.
    if (clipping) {
        clipStack.push_back(clipRect);
    } else {
        clipping = true;
        clipRect = viewport;
    }
    const Rectangle<int> c = clipRect;
    // Intersection example: clip (0,0,100,100) and r (50,50,100,100) give (50,50,50,50).
    // Rectangles that only touch edges count as disjoint.
    if (c.x < r.x + r.width && r.x < c.x + c.width && c.y < r.y + r.height && r.y < c.y + c.height) {
        const int x = std::max(c.x, r.x);
        const int y = std::max(c.y, r.y);
        clipRect = Rectangle<int>(x, y, std::min(c.x + c.width, r.x + r.width) - x,
                                  std::min(c.y + c.height, r.y + r.height) - y);
    } else {
        // Clipping stays on with the empty rectangle, so later pushes intersect with nothing.
        clipRect = Rectangle<int>(0, 0, 0, 0);
    }
}

// The translation is truncated to int before adding, so 10.7 shifts the rectangle by 10.
void Graphics2D::PushClipRect(const Rectangle<int>& rect) {
    Rectangle<int> r = rect;
    r.x += static_cast<int>(translation.x);
    r.y += static_cast<int>(translation.y);
    PushClipRectAbsolute(r);
}

void Graphics2D::PopClipRect() {
    if (!clipping) return;
    // An empty stack means the current rectangle came from the first push, so popping it ends
    // clipping. A pop without clipping is ignored.
    if (clipStack.empty()) {
        clipping = false;
        clipRect = viewport;
        return;
    }
    clipRect = clipStack.back();
    clipStack.pop_back();
}

void Graphics2D::PushTranslation() { translationStack.push_back(translation); }

void Graphics2D::PopTranslation() {
    // Callers pair pushes and pops; an unpaired pop keeps the translation.
    if (translationStack.empty()) return;
    translation = translationStack.back();
    translationStack.pop_back();
}

// Accumulates onto the current offset; PushTranslation and PopTranslation save and restore it.
void Graphics2D::Translate(const Graphics2DPoint& delta) {
    translation.x += delta.x;
    translation.y += delta.y;
}

// The translation is added first and the result is then multiplied by conversionFactor. With the
// initial factor 0.5, the point (10, 20) under translation (4, 0) gives (7, 10).
Graphics2DPoint Graphics2D::TransformPoint(const Graphics2DPoint& p) const {
    return {(p.x + translation.x) * conversionFactor, (p.y + translation.y) * conversionFactor};
}

Rectangle<float> Graphics2D::TransformRect(const Rectangle<float>& r) const {
    return Rectangle<float>((r.x + translation.x) * conversionFactor, (r.y + translation.y) * conversionFactor,
                            r.width * conversionFactor, r.height * conversionFactor);
}

// --- batching ------------------------------------------------------------------------------

void Graphics2D::AddBatch(uint32_t n, uint32_t m, Texture2D* texture, ShaderParameters* shader) {
    // The new run begins where the caller has just written its indices, at the current indexCount.
    Graphics2DBatch batch;
    batch.firstIndex = static_cast<int32_t>(indexCount);
    batch.indexCount = static_cast<int32_t>(m);
    batch.clipping = clipping;
    batch.clipRect = clipRect;
    batch.texture = texture;
    batch.shader = shader;
    if (!batches.empty()) {
        Graphics2DBatch& last = batches.back();
        // The clip rectangles are compared only while clipping, so two unclipped batches merge
        // whatever clipRect holds.
        if (last.clipping == clipping && (!clipping || last.clipRect == clipRect) && last.shader == shader &&
            last.texture == texture) {
            last.indexCount += static_cast<int32_t>(m);
            vertexCount += n;
            indexCount += m;
            return;
        }
    }
    batches.push_back(batch);
    vertexCount += n;
    indexCount += m;
}

void Graphics2D::MakeRoom(uint32_t n, uint32_t m) {
    // The >= test keeps both counts strictly below the thresholds. For example, 16380 vertices
    // plus 4 reaches 16384 and flushes first.
    if (vertexCount + n >= maxVertices || indexCount + m >= maxIndices) Flush();
}

uint32_t Graphics2D::MaxShapeUnits(uint32_t fixedVertices, uint32_t verticesPerUnit, uint32_t fixedIndices,
                                   uint32_t indicesPerUnit) const {
    // Strictly below the thresholds, like the flush rule; never more than the buffers hold.
    const uint64_t vLimit = std::min(maxVertices, kBufferVertices);
    // Example: fixed 2 and 2 per unit against 16384 gives (16384 - 2 - 1) / 2 = 8190 units, which
    // is 16382 vertices. A per-unit count of 0 leaves that limit out, and a fixed part at or over
    // the limit gives 0.
    const uint64_t iLimit = std::min(maxIndices, kBufferIndices);
    uint64_t units = UINT32_MAX;
    if (verticesPerUnit > 0)
        units = std::min<uint64_t>(units, vLimit > fixedVertices ? (vLimit - fixedVertices - 1) / verticesPerUnit : 0);
    if (indicesPerUnit > 0)
        units = std::min<uint64_t>(units, iLimit > fixedIndices ? (iLimit - fixedIndices - 1) / indicesPerUnit : 0);
    return static_cast<uint32_t>(units);
}

Graphics2DVertex* Graphics2D::BeginShape(uint32_t n, uint32_t m, uint16_t*& indices, uint32_t indexMargin) {
    // Larger than the buffers themselves, no flush can help, so the shape is logged and refused.
    if (n > kBufferVertices || m > kBufferIndices) {
        V_LOG_ERROR(logger, "Shape of " + std::to_string(n) + " vertices and " + std::to_string(m) +
                                " indices does not fit the buffers");
        return nullptr;
    }
    MakeRoom(n, m + indexMargin);
    // A shape at least as large as a threshold still fits the buffers once they are empty.
    if (vertexCount + n > kBufferVertices || indexCount + m > kBufferIndices) Flush();
    // Still short after the flush, nothing is locked and the caller gets null.
    if (vertexCount + n > kBufferVertices || indexCount + m > kBufferIndices) return nullptr;
    auto* vertices = reinterpret_cast<Graphics2DVertex*>(vertexBuffer->Lock(BufferLockMode::Write));
    indices = reinterpret_cast<uint16_t*>(indexBuffer->Lock(BufferLockMode::Write));
    // A half-successful lock is undone, so no buffer stays locked when null is returned; callers
    // call EndShape only after a non-null result.
    if (vertices == nullptr || indices == nullptr) {
        if (vertices != nullptr) vertexBuffer->Unlock();
        if (indices != nullptr) indexBuffer->Unlock();
        return nullptr;
    }
    // Both pointers start at the current counts, so the shape's indices must be absolute vertex
    // numbers.
    indices += indexCount;
    return vertices + vertexCount;
}

void Graphics2D::EndShape(uint32_t n, uint32_t m, Texture2D* texture, ShaderParameters* shader) {
    // Unlocks before registering the shape; n and m must be the counts actually written.
    vertexBuffer->Unlock();
    indexBuffer->Unlock();
    AddBatch(n, m, texture, shader);
}

void Graphics2D::SetClock(std::function<double()> clock_) {
    // An empty function brings the framework clock back, so clock is never empty when the dashes
    // call it.
    clock = clock_ ? std::move(clock_) : std::function<double()>(&GetElapsedMilliseconds);
}

// --- rectangles ----------------------------------------------------------------------------

bool Graphics2D::IsOutsideClip(float x, float y, float width, float height) const {
    // A rough rejection test that compares the translated rectangle with the clip rectangle.
    // Without clipping, nothing is rejected. The comparisons are strict, so a rectangle starting
    // exactly at the clip's right edge counts as outside.
    if (!clipping) return false;
    const float cx = static_cast<float>(clipRect.x), cy = static_cast<float>(clipRect.y);
    const float cw = static_cast<float>(clipRect.width), ch = static_cast<float>(clipRect.height);
    return x >= cx + cw || cx >= x + width || y >= cy + ch || cy >= y + height;
}

void Graphics2D::FillRectGradient(const Rectangle<float>& rect, const Color& topLeft, const Color& topRight,
                                  const Color& bottomLeft, const Color& bottomRight) {
    const float x = rect.x + translation.x;
    const float y = rect.y + translation.y;
    if (IsOutsideClip(x, y, rect.width, rect.height)) return;

    uint8_t c[4][4];
    ColorToRGBA8(c[0], topLeft);
    ColorToRGBA8(c[1], topRight);
    ColorToRGBA8(c[2], bottomLeft);
    ColorToRGBA8(c[3], bottomRight);
    // Writes directly through the locks instead of BeginShape, relying on MakeRoom for the space
    // of 4 vertices and 6 indices.
    MakeRoom(4, 6);

    auto* vertices = reinterpret_cast<Graphics2DVertex*>(vertexBuffer->Lock(BufferLockMode::Write)) + vertexCount;
    auto* indices = reinterpret_cast<uint16_t*>(indexBuffer->Lock(BufferLockMode::Write)) + indexCount;
    // The corners are in the order of c: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    const float px[4] = {x, x + rect.width, x, x + rect.width};
    const float py[4] = {y, y, y + rect.height, y + rect.height};
    for (int i = 0; i < 4; ++i) {
        Graphics2DVertex& vtx = vertices[i];
        vtx.x = px[i];
        vtx.y = py[i];
        vtx.r = c[i][0];
        vtx.g = c[i][1];
        vtx.b = c[i][2];
        vtx.a = c[i][3];
        vtx.u = whiteUV[0];
        vtx.v = whiteUV[1];
    }
    // Indices are absolute vertex numbers. The 16384-entry vertex buffer fits 16 bits.
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    // Two triangles, 0-1-2 and 2-1-3, sharing the diagonal from top-right to bottom-left.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) indices[i] = static_cast<uint16_t>(base + order[i]);
    vertexBuffer->Unlock();
    indexBuffer->Unlock();
    // A null texture and a null shader mean the white texture and the Fragment set at flush time.
    AddBatch(4, 6, nullptr, nullptr);
}

void Graphics2D::FillRect(const Rectangle<float>& rect, const Color& color) {
    FillRectGradient(rect, color, color, color, color);
}

void Graphics2D::DrawRectGradient(const Rectangle<float>& r, const Color& tl, const Color& tr, const Color& bl,
                                  const Color& br, float lw) {
    // Builds the outline from four strips: the side strips run the full height and the top and
    // bottom strips lie between them, so no corner is covered twice. For r (0,0,100,50) and lw 2
    // the strips are (0,0,2,50), (98,0,2,50), (2,0,96,2) and (2,48,96,2).
    if (IsOutsideClip(r.x + translation.x, r.y + translation.y, r.width, r.height)) return;
    FillRectGradient(Rectangle<float>(r.x, r.y, lw, r.height), tl, tl, bl, bl);
    FillRectGradient(Rectangle<float>(r.x + r.width - lw, r.y, lw, r.height), tr, tr, br, br);
    FillRectGradient(Rectangle<float>(r.x + lw, r.y, r.width - 2 * lw, lw), tl, tr, tl, tr);
    FillRectGradient(Rectangle<float>(r.x + lw, r.y + r.height - lw, r.width - 2 * lw, lw), bl, br, bl, br);
}

void Graphics2D::DrawRect(const Rectangle<float>& rect, const Color& color, float lineWidth) {
    DrawRectGradient(rect, color, color, color, color, lineWidth);
}

void Graphics2D::DrawCornerMarks(const Rectangle<float>& r, const Color& color, float t, float n) {
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    // Each corner is an L shape: a bar t wide and n long, plus a bar n - t long and t thick beside
    // it. For t 2 and n 10, the top-left corner is (0,0,2,10) and (2,0,8,2).
    FillRect(Rectangle<float>(x, y, t, n), color);
    FillRect(Rectangle<float>(x + t, y, n - t, t), color);
    FillRect(Rectangle<float>(x, y + h - n, t, n), color);
    FillRect(Rectangle<float>(x + t, y + h - t, n - t, t), color);
    FillRect(Rectangle<float>(x + w - t, y, t, n), color);
    FillRect(Rectangle<float>(x + w - n, y, n - t, t), color);
    FillRect(Rectangle<float>(x + w - t, y + h - n, t, n), color);
    FillRect(Rectangle<float>(x + w - n, y + h - t, n - t, t), color);
}

// --- font queries --------------------------------------------------------------------------

bool Graphics2D::IsFontMonospaced(int font) const {
    const Graphics2DFont* f = fontStore->FindFont(font);
    // An unknown font answers false.
    return f != nullptr && f->IsFixedWidth();
}

namespace {

enum class FontMetric { LineHeight, LineGap, Ascender, Descender };

// Converts the UI size to a pixel size with the scale, truncating: size 12 at scale 1.5 asks for
// 18. The metric is then divided back into UI units. An unknown font or a missing size record
// gives 0.
float ReadMetric(Graphics2DResources* store, int size, int font, float scale, FontMetric metric) {
    Graphics2DFont* f = store->FindFont(font);
    if (f == nullptr) return 0.0f;
    const Graphics2DFontSize* record = store->GetFontSize(f, static_cast<int>(static_cast<float>(size) * scale));
    if (record == nullptr) return 0.0f;
    const float inverse = 1.0f / scale;
    switch (metric) {
    case FontMetric::LineHeight: return record->lineHeight * inverse;
    case FontMetric::LineGap: return record->lineGap * inverse;
    case FontMetric::Ascender: return record->ascender * inverse;
    case FontMetric::Descender: return record->descender * inverse;
    }
    return 0.0f;
}

} // namespace

float Graphics2D::GetFontLineHeight(int size, int font) {
    return ReadMetric(fontStore, size, font, scale, FontMetric::LineHeight);
}
float Graphics2D::GetFontLineGap(int size, int font) {
    return ReadMetric(fontStore, size, font, scale, FontMetric::LineGap);
}
float Graphics2D::GetFontAscender(int size, int font) {
    return ReadMetric(fontStore, size, font, scale, FontMetric::Ascender);
}
float Graphics2D::GetFontDescender(int size, int font) {
    return ReadMetric(fontStore, size, font, scale, FontMetric::Descender);
}

bool Graphics2D::HasGlyph(uint32_t codePoint, int font, bool useFallbacks) const {
    // Code points above U+10FFFF and surrogate code points never have glyphs. An unknown requested
    // font answers false even when fallbacks are allowed.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    Graphics2DFont* f = fontStore->FindFont(font);
    if (f == nullptr) return false;
    if (fontStore->HasGlyph(f, codePoint)) return true;
    if (!useFallbacks) return false;
    // Fallbacks are tried in list order, skipping the requested font, which was already checked.
    for (int id : FallbackFontIds) {
        if (id == font) continue;
        Graphics2DFont* fallback = fontStore->FindFont(id);
        if (fallback != nullptr && fontStore->HasGlyph(fallback, codePoint)) return true;
    }
    return false;
}

// Unlike HasGlyph, this checks no code point range and keeps the requested font in the fallback
// loop. It ends with whatever the requested font gives for '?', and that result is returned
// unchecked.
Graphics2DGlyph* Graphics2D::GetGlyph(Graphics2DFont* font, int pixelSize, uint32_t codePoint) {
    if (Graphics2DGlyph* glyph = fontStore->GetGlyph(font, pixelSize, codePoint)) return glyph;
    for (int id : FallbackFontIds) {
        Graphics2DFont* fallback = fontStore->FindFont(id);
        if (fallback == nullptr) continue;
        if (Graphics2DGlyph* glyph = fontStore->GetGlyph(fallback, pixelSize, codePoint)) return glyph;
    }
    return fontStore->GetGlyph(font, pixelSize, '?');
}

} // namespace v
