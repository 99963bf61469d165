#pragma once

#include "v/v_Color.h"
#include "v/v_Graphics2DTypes.h"
#include "v/v_Rectangle.h"
#include "v/v_RenderContext.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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

    // Images. Scale modes: 2 cover, 3 contain, 4 natural size, others stretch; alignment 2
    // centres, 3 aligns to the end, others to the start.
    void DrawImage(const Rectangle<float>& rect, const Color& tint, Texture2D* texture, bool mirror, bool flip,
                   int scaleMode, const Graphics2DPoint& uvMin, const Graphics2DPoint& uvMax, int alignH,
                   int alignV);
    void DrawImageUV(const Rectangle<float>& rect, const Color& tint, Texture2D* texture,
                     const Graphics2DPoint& uvTopLeft, const Graphics2DPoint& uvTopRight,
                     const Graphics2DPoint& uvBottomLeft, const Graphics2DPoint& uvBottomRight,
                     ShaderParameters* shader = nullptr);
    void DrawAtlasImage(const Rectangle<float>& rect, const Color& color, int imageId);
    // The parameter set an image of this texture is drawn with.
    ShaderParameters* ImageShaderFor(const Texture2D* texture) const;

    // Filled shapes. Segment count 0 means automatic; start quadrant 1 right, 2 bottom, 3 left,
    // others top. Angles in degrees, growing clockwise on the screen.
    void FillEllipse(const Rectangle<float>& rect, const Color& color, int segments, int startQuadrant);
    void FillCircle(const Graphics2DPoint& centre, const Color& color, int segments, int startQuadrant,
                    float radius);
    void FillArcGradient(const Graphics2DPoint& centre, const Color& inner, const Color& outer, float radius,
                         float startAngle, float sweep);
    void FillArc(const Graphics2DPoint& centre, const Color& color, float radius, float startAngle, float sweep);
    void FillArc(const Graphics2DPoint& centre, const Color& inner, const Color& outer, float radius,
                 float startAngle, float sweep);
    void FillRoundedRect(const Rectangle<float>& rect, const Color& color, float radius);
    void DrawRectShadow(const Rectangle<float>& rect, float radius);
    void FillTriangle(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& p2,
                      const Color& color);
    void FillQuad(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& p2,
                  const Graphics2DPoint& p3, const Color& color);
    void FillColorSpace(const Rectangle<float>& rect);
    void FillCheckerBoard(const Rectangle<float>& rect, float cellSize);
    void FillGrid(const Rectangle<float>& rect, const Graphics2DPoint& minorSpacing,
                  const Graphics2DPoint& minorSize, const Color& minorColor, const Graphics2DPoint& majorSpacing,
                  const Graphics2DPoint& majorSize, const Color& majorColor, const Graphics2DPoint& offset);

    // Strokes. End modes: 0 plain, 1 feathered, 2 round. Join modes: 0 miter, 1 bevel, 2 round.
    void DrawLine(const Graphics2DPoint& from, const Graphics2DPoint& to, const Color& color, int endMode,
                  float width);
    void DrawArc(const Graphics2DPoint& centre, const Color& color, bool featherEnds, float radius, float width,
                 float startAngle, float sweep);
    void DrawEllipse(const Rectangle<float>& rect, const Color& color, int segments, int startQuadrant, float width);
    void DrawCircle(const Graphics2DPoint& centre, const Color& color, int segments, int startQuadrant,
                    float radius, float width);
    void DrawRoundedRect(const Rectangle<float>& rect, const Color& color, float width, float radius);
    void DrawRoundedCornerMarks(const Rectangle<float>& rect, const Color& color, float width, float radius,
                                float markLength);
    // The dashes move with the clock (milliseconds; the framework clock unless replaced).
    void DrawRectDashed(const Rectangle<float>& rect, const Color& outline, const Color& dash, float width);
    void SetClock(std::function<double()> clock);

    void DrawJoinedLines(const Graphics2DPoint& start, const Graphics2DPoint& corner, const Graphics2DPoint& end,
                         const Color& color, int startMode, float width, int endMode, int joinMode);
    void DrawPolyline(const std::vector<Graphics2DPoint>& points, const Color& color, int endMode, int joinMode,
                      float width);
    void DrawRoundPolyline(const std::vector<Graphics2DPoint>& points, const Color& color, float width);
    // The quadratic curve from start to end pulled towards control, as a polyline of short pieces
    // with the start and end modes at its ends and joinMode (0 miter, 1 bevel, 2 round) between
    // the pieces.
    void DrawQuadraticCurve(const Graphics2DPoint& start, const Graphics2DPoint& control, const Graphics2DPoint& end,
                            const Color& color, int startMode, float width, int endMode, int joinMode);
    // A polyline whose corners are bent into quadratic curves; the path runs through the
    // midpoints of successive segments, as DrawPolyline's pieces meet there. Each corner's curve
    // starts and ends at the same distance from the corner on both legs: curve / 4 of the
    // shorter leg, at most all of it (a leg reaches the neighbouring midpoint, or the end point
    // for the first and last corner). Curve 0 keeps the corners sharp (mitred); 4 and more, with
    // legs of equal length, gives curves running from midpoint to midpoint. Fewer than two points
    // draw nothing, two points one line.
    void DrawSmoothPolyline(const std::vector<Graphics2DPoint>& points, const Color& color, int endMode, int curve,
                            float width);

    void DrawEllipseSegments(const Rectangle<float>& rect, const Color& color, int segments, int startQuadrant,
                             float width, float inset);
    void DrawEllipseJoints(const Rectangle<float>& rect, const Color& color, int segments, int startQuadrant,
                           float width, float armLength);
    void DrawCubicCurve(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& p2,
                        const Graphics2DPoint& p3, const Color& color, float width, int endMode);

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
    // The largest k for which a shape of fixed + k x perUnit vertices and indices stays below
    // both thresholds, so that it fits the empty buffers without a flush of its own.
    uint32_t MaxShapeUnits(uint32_t fixedVertices, uint32_t verticesPerUnit, uint32_t fixedIndices,
                           uint32_t indicesPerUnit) const;
    // Flush-before-overflow (the index test with a margin), then both buffers locked at the
    // current counts. Null (nothing locked) for a shape larger than the buffers themselves.
    Graphics2DVertex* BeginShape(uint32_t n, uint32_t m, uint16_t*& indices, uint32_t indexMargin = 0);
    // Unlocks both buffers and registers the shape.
    void EndShape(uint32_t n, uint32_t m, Texture2D* texture, ShaderParameters* shader);
    // The quad 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right with indices 0 1 2 2 1 3.
    void WriteTexturedQuad(float x, float y, float w, float h, const uint8_t* color, const float* uv,
                           Texture2D* texture, ShaderParameters* shader);
    // The quad of the shader fills.
    void WriteShaderQuad(const Rectangle<float>& rect, ShaderParameters* shader);
    // DrawPolyline with its own mode at each end.
    void StrokePath(const std::vector<Graphics2DPoint>& points, const Color& color, int startMode, int endMode,
                    int joinMode, float width);
    // Appends the points of the quadratic curve after start (start itself is not appended).
    void AppendQuadraticPoints(const Graphics2DPoint& start, const Graphics2DPoint& control,
                               const Graphics2DPoint& end, std::vector<Graphics2DPoint>& out) const;
    // The vertices of the ellipse polygon of the segmented outlines (no translation).
    bool EllipsePolygon(const Rectangle<float>& rect, int segments, int startQuadrant,
                        std::vector<Graphics2DPoint>& out) const;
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
    std::function<double()> clock;
    Poco::Logger& logger;
};

// The crossing of the line p0-p1 with the line q0-q1. Parallel lines give the midpoint of p0 and
// p1 and false; coincident lines the same midpoint and true.
bool IntersectLines(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& q0,
                    const Graphics2DPoint& q1, Graphics2DPoint& out);
// The same for the segments: true only when they cross or coincide; (0, 0) when they miss.
bool IntersectSegments(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& q0,
                       const Graphics2DPoint& q1, Graphics2DPoint& out);

// Single-precision square root and inverse square root with one Newton step from the bit trick
// (magic 0x5F375A86): the segment counts of the curved shapes are defined by them.
float ApproxInvSqrt(float x);
float ApproxSqrt(float x);

} // namespace v
