#pragma once

#include "v/v_Color.h"
#include "v/v_Graphics2DTypes.h"
#include "v/v_Rectangle.h"
#include "v/v_RenderContext.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace v {

class Graphics2DFont;
class Graphics2DResources;
struct Graphics2DGlyph;
class IndexBuffer;
class Resources;
class ShaderParameters;
class Texture2D;
class VertexBuffer;
class VertexFormat;

// A run of indices drawn with one state. Null texture means the white texture, null shader the
// Fragment set.
struct Graphics2DBatch {
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    bool clipping = false;
    Rectangle<int> clipRect;
    Texture2D* texture = nullptr;
    ShaderParameters* shader = nullptr;
};

// The batched immediate-mode 2D renderer of one window. Coordinates are UI units, x to the right
// and y downwards; the scale is device pixels per UI unit. Main thread only.
class Graphics2D {
public:
    // The buffers always hold this many entries; the constructor's maxima only set when to flush.
    static constexpr uint32_t kBufferVertices = 16384;
    static constexpr uint32_t kBufferIndices = 65536;

    // The built-in shaders, in the order of the parameter sets.
    enum ShaderSet {
        SetVertex = 0,
        SetFragment,
        SetImage,
        SetImageDepth,
        SetImageAlpha,
        SetColorSpace,
        SetCheckerBoard,
        SetGrid,
        kShaderSetCount
    };
    static const char* const kShaderIds[kShaderSetCount];

    // Transparent black.
    static const Color kTransparent;

    Graphics2D(int width, int height, int maxVertices, int maxIndices);
    ~Graphics2D();

    Graphics2D(const Graphics2D&) = delete;
    Graphics2D& operator=(const Graphics2D&) = delete;

    // Frame state.
    void SetScale(float scale);
    float GetScale() const { return scale; }
    void SetViewport(const Rectangle<int>& rect);
    const Rectangle<int>& GetViewport() const { return viewport; }
    void Reset();
    void Flush();

    // Clip and translation.
    void PushClipRectAbsolute(const Rectangle<int>& rect);
    void PushClipRect(const Rectangle<int>& rect);
    void PopClipRect();
    void PushTranslation();
    void PopTranslation();
    void Translate(const Graphics2DPoint& delta);
    Graphics2DPoint TransformPoint(const Graphics2DPoint& point) const;
    Rectangle<float> TransformRect(const Rectangle<float>& rect) const;

    // Batching: every primitive ends with this after writing n vertices and m indices.
    void AddBatch(uint32_t vertexCountAdded, uint32_t indexCountAdded, Texture2D* texture,
                  ShaderParameters* shader);

    // Rectangles.
    void FillRectGradient(const Rectangle<float>& rect, const Color& topLeft, const Color& topRight,
                          const Color& bottomLeft, const Color& bottomRight);
    void FillRect(const Rectangle<float>& rect, const Color& color);
    void DrawRectGradient(const Rectangle<float>& rect, const Color& topLeft, const Color& topRight,
                          const Color& bottomLeft, const Color& bottomRight, float lineWidth);
    void DrawRect(const Rectangle<float>& rect, const Color& color, float lineWidth);
    void DrawCornerMarks(const Rectangle<float>& rect, const Color& color, float thickness, float length);

    // Font queries; sizes in UI units, results in UI units.
    bool IsFontMonospaced(int font) const;
    float GetFontLineHeight(int size, int font);
    float GetFontLineGap(int size, int font);
    float GetFontAscender(int size, int font);
    float GetFontDescender(int size, int font);
    bool HasGlyph(uint32_t codePoint, int font, bool useFallbacks) const;
    Graphics2DGlyph* GetGlyph(Graphics2DFont* font, int pixelSize, uint32_t codePoint);

    // Text (UTF-8, inline commands between ESC characters).
    float MeasureText(int size, const std::string& text, int font);
    size_t GetTextIndexAtX(int size, const std::string& text, int font, float x);
    void FitText(int size, const std::string& text, size_t& count, float& width, bool& cut, float maxWidth,
                 int mode, int font);
    void LayoutText(std::vector<Graphics2DVertex>& vertices, float& width, int size, const Color& color,
                    const std::string& text, float maxWidth, int font, int direction);
    int DrawText(const Graphics2DPoint& position, int size, const Color& color, const std::string& text,
                 int font, float maxWidth, int direction);
    int DrawTextShadowed(const Graphics2DPoint& position, int size, const Color& color, const std::string& text,
                         int font, float maxWidth, int direction, const Graphics2DPoint& shadowOffset,
                         const Color& shadowColor);
    void DrawTextInRect(const Rectangle<float>& rect, int size, const Color& color, int alignAlong,
                        int alignAcross, const std::string& text, int font, int direction);
    void DrawTextInRectShadowed(const Rectangle<float>& rect, int size, const Color& color, int alignAlong,
                                int alignAcross, const std::string& text, int font, int direction,
                                const Graphics2DPoint& shadowOffset, const Color& shadowColor);

    // Read by tests and by the primitives of other files.
    uint32_t GetVertexCount() const { return vertexCount; }
    uint32_t GetIndexCount() const { return indexCount; }
    const std::vector<Graphics2DBatch>& GetBatches() const { return batches; }
    bool IsClipping() const { return clipping; }
    const Rectangle<int>& GetClipRect() const { return clipRect; }
    const Graphics2DPoint& GetTranslation() const { return translation; }
    const float* GetProjection() const { return projection; }
    ShaderParameters* GetShaderParameters(int set) const { return shaderSets[set]; }
    Texture2D* GetWhiteTexture() const { return whiteTexture; }
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer; }
    IndexBuffer* GetIndexBuffer() const { return indexBuffer; }
    const PipelineState& GetPipelineState() const { return pipelineState; }

private:
    void UpdateProjection();
    // Flushes when n more vertices or m more indices would reach a threshold.
    void MakeRoom(uint32_t n, uint32_t m);
    bool IsOutsideClip(float x, float y, float width, float height) const;
    // The glyph for a code point with the fallback chain of the text operations, copied out.
    bool LookupGlyph(Graphics2DFont* font, int pixelSize, uint32_t codePoint, Graphics2DGlyph& out);
    // Copies laid-out quads into the buffers at the origin, in chunks that never overrun them.
    void CopyGlyphQuads(const std::vector<Graphics2DVertex>& quads, float originX, float originY,
                        bool skipLeftOfClip, float skipOriginX, const uint8_t* colorOverride);
    // DrawTextInRect's baseline origin for the laid-out width; false when nothing was laid out.
    bool LayoutTextInRect(const Rectangle<float>& rect, int size, const Color& color, int alignAlong,
                          int alignAcross, const std::string& text, int font, int direction, float& originX,
                          float& originY);

    Rectangle<int> viewport;
    Graphics2DPoint translation;
    std::deque<Graphics2DPoint> translationStack;
    bool clipping = false;
    Rectangle<int> clipRect;
    std::deque<Rectangle<int>> clipStack;
    float conversionFactor = 0.5f;
    float inverseScale = 1.0f;
    Graphics2DResources* fontStore = nullptr;
    Texture2D* whiteTexture = nullptr;
    PipelineState pipelineState;
    float projection[16] = {};
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    ShaderParameters* shaderSets[kShaderSetCount] = {};
    VertexFormat* vertexFormat = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    std::vector<Graphics2DVertex> glyphQuads;
    float scale = 1.0f;
    float whiteUV[2] = {0.0f, 0.0f};
    std::vector<Graphics2DBatch> batches;
    Poco::Logger& logger;
};

} // namespace v
