// Images, filled shapes and the line-intersection helpers of the 2D renderer.

#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DGeometry.h"

#include "v/v_Buffer.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_ShaderParameters.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace v {

// Builds a first guess for 1/sqrt(x) by integer arithmetic on the float's bits, then refines it
// with one Newton step, y*(1.5 - 0.5*x*y*y). It is meant for positive x; the result is
// approximate.
float ApproxInvSqrt(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = 0x5F375A86u - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    return y * (1.5f - 0.5f * x * y * y);
}

// Square root as the reciprocal of the approximate inverse; used only to pick segment counts,
// where a small error does not matter.
float ApproxSqrt(float x) { return 1.0f / ApproxInvSqrt(x); }

namespace g2d {

int ToCount(float value) {
    // The negated comparison also sends NaN to 0; in range, the cast truncates, e.g. 3.9 gives 3.
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(kCountCap)) return kCountCap;
    return static_cast<int>(value);
}

// Screen directions with y growing downward, so quadrant 2 (s = 1) points to the bottom.
void StartDirection(int quadrant, float& c, float& s) {
    switch (quadrant) {
    case 1: c = 1.0f, s = 0.0f; break;
    case 2: c = 0.0f, s = 1.0f; break;
    case 3: c = -1.0f, s = 0.0f; break;
    default: c = 0.0f, s = -1.0f; break;
    }
}

} // namespace g2d

using g2d::Put;

// --- line intersection -----------------------------------------------------------------------

namespace {

const float kEps = 1e-6f;

// The tolerance is absolute, so it is the same for small and large coordinates.
bool NearZero(float x) { return x + kEps >= 0.0f && x - kEps <= 0.0f; }

// 0 crossing (Na, Nb and D filled), 1 coincident, 2 parallel.
int Classify(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& q0,
             const Graphics2DPoint& q1, float& d, float& na, float& nb) {
    // d is the cross product of the two direction vectors. na and nb are the numerators of the
    // parameters along p and along q. For example, p from (0,0) to (2,0) and q from (1,-1) to
    // (1,1) give d = 4 and na = nb = 2, so t = u = 0.5 at (1,0).
    d = (q1.y - q0.y) * (p1.x - p0.x) - (q1.x - q0.x) * (p1.y - p0.y);
    na = (q1.x - q0.x) * (p0.y - q0.y) - (q1.y - q0.y) * (p0.x - q0.x);
    nb = (p1.x - p0.x) * (p0.y - q0.y) - (p1.y - p0.y) * (p0.x - q0.x);
    // Coincident must be tested first; on coincident lines d is near zero too, and they would
    // otherwise count as merely parallel.
    if (NearZero(na) && NearZero(nb) && NearZero(d)) return 1;
    if (NearZero(d)) return 2;
    return 0;
}

Graphics2DPoint Midpoint(const Graphics2DPoint& a, const Graphics2DPoint& b) {
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

} // namespace

bool IntersectLines(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& q0,
                    const Graphics2DPoint& q1, Graphics2DPoint& out) {
    float d, na, nb;
    switch (Classify(p0, p1, q0, q1, d, na, nb)) {
    // For coincident or parallel lines the output is the midpoint of p0 and p1; only the return
    // value tells the two cases apart.
    case 1: out = Midpoint(p0, p1); return true;
    case 2: out = Midpoint(p0, p1); return false;
    default: break;
    }
    // t is measured along p only, so the result lies on the infinite line through p0 and p1 even
    // outside the segment.
    const float t = na / d;
    out = {p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)};
    return true;
}

bool IntersectSegments(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& q0,
                       const Graphics2DPoint& q1, Graphics2DPoint& out) {
    float d, na, nb;
    switch (Classify(p0, p1, q0, q1, d, na, nb)) {
    case 1: out = Midpoint(p0, p1); return true;
    case 2: out = Midpoint(p0, p1); return false;
    default: break;
    }
    const float t = na / d;
    const float u = nb / d;
    // Both parameters must fall in [0, 1] for the crossing to lie on both segments; otherwise out
    // is zeroed.
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) {
        out = {0.0f, 0.0f};
        return false;
    }
    out = {p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)};
    return true;
}

// --- images ----------------------------------------------------------------------------------

ShaderParameters* Graphics2D::ImageShaderFor(const Texture2D* texture) const {
    // A null texture or resource falls through to the plain image shader.
    const TextureResource* resource = texture != nullptr ? texture->GetResource() : nullptr;
    if (resource != nullptr) {
        const int32_t format = resource->GetPixelFormat();
        // Depth formats get their own set ahead of the channel test, and one-channel textures get
        // the alpha set; everything else uses SetImage.
        if (format == PixelFormat::Depth16 || format == PixelFormat::Depth24 || format == PixelFormat::Depth32)
            return shaderSets[SetImageDepth];
        if (resource->GetChannelCount() == 1) return shaderSets[SetImageAlpha];
    }
    return shaderSets[SetImage];
}

void Graphics2D::WriteTexturedQuad(float x, float y, float w, float h, const uint8_t* color, const float* uv,
                                   Texture2D* texture, ShaderParameters* shader) {
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(4, 6, indices);
    if (v == nullptr) return;
    // Corners are ordered top-left, top-right, bottom-left, bottom-right, matching the pairs in
    // uv.
    const float px[4] = {x, x + w, x, x + w};
    const float py[4] = {y, y, y + h, y + h};
    // Vertex alpha comes from the colour's fourth byte.
    for (int i = 0; i < 4; ++i) Put(v[i], px[i], py[i], color, color[3], uv[2 * i], uv[2 * i + 1]);
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    // Two triangles sharing the diagonal from vertex 1 to vertex 2.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    // Shape-local numbers 0 to 3 are offset by vertexCount to index the shared buffer.
    for (int i = 0; i < 6; ++i) indices[i] = static_cast<uint16_t>(base + order[i]);
    EndShape(4, 6, texture, shader);
}

void Graphics2D::DrawImage(const Rectangle<float>& rect, const Color& tint, Texture2D* texture, bool mirror,
                           bool flip, int scaleMode, const Graphics2DPoint& uvMin, const Graphics2DPoint& uvMax,
                           int alignH, int alignV) {
    if (texture == nullptr) return;
    uint8_t c[4];
    ColorToRGBA8(c, tint);
    float x = rect.x + translation.x;
    float y = rect.y + translation.y;
    float w = rect.width;
    float h = rect.height;
    // The absolute size of the UV region, so reversed uvMin and uvMax still give a positive pixel
    // size.
    const float du = std::fabs(uvMax.x - uvMin.x);
    const float dv = std::fabs(uvMax.y - uvMin.y);
    // Modes 2 and 3 scale to cover or to fit, mode 4 keeps the natural size; any other mode
    // stretches the image to rect.
    if (scaleMode == 2 || scaleMode == 3 || scaleMode == 4) {
        const float pw = du * static_cast<float>(texture->GetWidth());
        const float ph = dv * static_cast<float>(texture->GetHeight());
        // An empty region has no size to fit (and would divide by zero).
        if (!(pw > 0.0f) || !(ph > 0.0f)) return;
        if (scaleMode == 4) {
            // Mode 4 centres on whole pixels, e.g. a 50x50 region in a 200x100 rect moves by 75
            // and 25.
            x += std::floor((w - pw) * 0.5f);
            y += std::floor((h - ph) * 0.5f);
            w = pw;
            h = ph;
        } else {
            // Mode 3 (fit) takes the smaller ratio and mode 2 (cover) the larger. For a 50x50
            // region in a 200x100 rect, fit gives 100x100 and cover gives 200x200.
            const float s = scaleMode == 3 ? std::min(h / ph, w / pw) : std::max(h / ph, w / pw);
            const float dw = s * pw;
            const float dh = s * ph;
            // Alignment 2 centres and 3 aligns right or bottom; any other value keeps the left or
            // top edge. Centred cover in the example above moves y by -50.
            if (alignH == 2) x += (w - dw) * 0.5f;
            else if (alignH == 3) x += w - dw;
            if (alignV == 2) y += (h - dh) * 0.5f;
            else if (alignV == 3) y += h - dh;
            w = dw;
            h = dh;
        }
    }
    // Mirroring swaps the u ends and flipping swaps the v ends, so the quad geometry stays the
    // same.
    const float left = mirror ? uvMax.x : uvMin.x;
    const float right = mirror ? uvMin.x : uvMax.x;
    const float top = flip ? uvMax.y : uvMin.y;
    const float bottom = flip ? uvMin.y : uvMax.y;
    const float uv[8] = {left, top, right, top, left, bottom, right, bottom};
    WriteTexturedQuad(x, y, w, h, c, uv, texture, ImageShaderFor(texture));
}

void Graphics2D::DrawImageUV(const Rectangle<float>& rect, const Color& tint, Texture2D* texture,
                             const Graphics2DPoint& tl, const Graphics2DPoint& tr, const Graphics2DPoint& bl,
                             const Graphics2DPoint& br, ShaderParameters* shader) {
    if (texture == nullptr) return;
    uint8_t c[4];
    ColorToRGBA8(c, tint);
    // The caller gives one UV per corner, which allows sheared or rotated sampling of the texture.
    const float uv[8] = {tl.x, tl.y, tr.x, tr.y, bl.x, bl.y, br.x, br.y};
    WriteTexturedQuad(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height, c, uv, texture,
                      shader != nullptr ? shader : ImageShaderFor(texture));
}

void Graphics2D::DrawAtlasImage(const Rectangle<float>& rect, const Color& color, int imageId) {
    const float x = rect.x + translation.x;
    const float y = rect.y + translation.y;
    // Clipping is tested before the image lookup; an unknown id draws nothing.
    if (IsOutsideClip(x, y, rect.width, rect.height)) return;
    uint8_t c[4];
    ColorToRGBA8(c, color);
    const Graphics2DAtlasImage* image = fontStore->FindAtlasImage(imageId);
    if (image == nullptr) return;
    const float uv[8] = {image->uMin, image->vMin, image->uMax, image->vMin,
                         image->uMin, image->vMax, image->uMax, image->vMax};
    // No texture and no shader are passed, so the quad uses the defaults chosen by EndShape.
    WriteTexturedQuad(x, y, rect.width, rect.height, c, uv, nullptr, nullptr);
}

// --- filled shapes ---------------------------------------------------------------------------

void Graphics2D::FillEllipse(const Rectangle<float>& rect, const Color& color, int segments, int startQuadrant) {
    const float x = rect.x + translation.x;
    const float y = rect.y + translation.y;
    if (IsOutsideClip(x, y, rect.width, rect.height)) return;
    const float rx = 0.5f * rect.width;
    const float ry = 0.5f * rect.height;
    const float mx = x + rx;
    const float my = y + ry;
    // With segments 0 the count grows with the square root of the larger radius, e.g. radius 25
    // gives 10*5 = 50 segments. A negative segments value draws nothing.
    int n = segments != 0 ? segments : g2d::ToCount(10.0f * ApproxSqrt(std::max(rx, ry)));
    if (n < 0) return;
    // Caps the count by what MaxShapeUnits reports for this shape's per-segment vertex and index
    // counts.
    n = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), MaxShapeUnits(1, 2, 0, 9)));

    uint8_t c[4];
    ColorToRGBA8(c, color);
    // One centre vertex plus a rim and a fringe vertex per segment, with three triangles each; n =
    // 4 gives 9 vertices and 36 indices.
    const uint32_t nv = 2u * static_cast<uint32_t>(n) + 1u;
    const uint32_t ni = 9u * static_cast<uint32_t>(n);
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(nv, ni, indices);
    if (v == nullptr) return;
    const float p = inverseScale;
    // The centre is written even when n is 0, so BeginShape and EndShape still match.
    Put(v[0], mx, my, c, c[3], whiteUV[0], whiteUV[1]);
    if (n > 0) {
        float dc, ds;
        g2d::StartDirection(startQuadrant, dc, ds);
        // Each step turns the direction by one segment through Rotate, so cos and sin are computed
        // only once.
        const float step = 6.2831855f / static_cast<float>(n);
        const float cs = std::cos(step), sn = std::sin(step);
        for (int k = 0; k < n; ++k) {
            Put(v[1 + 2 * k], mx + rx * dc, my + ry * ds, c, c[3], whiteUV[0], whiteUV[1]);
            // The fringe vertex sits inverseScale further out with alpha 0, giving a soft edge
            // that fades to transparent.
            Put(v[2 + 2 * k], mx + (rx + p) * dc, my + (ry + p) * ds, c, 0, whiteUV[0], whiteUV[1]);
            g2d::Rotate(dc, ds, cs, sn);
        }
        const uint16_t base = static_cast<uint16_t>(vertexCount);
        uint16_t* out = indices;
        for (int k = 0; k < n; ++k) {
            const int r = 1 + 2 * k, f = r + 1;
            // The modulo wraps the last segment back to the first rim vertex, which closes the
            // ellipse.
            const int r2 = 1 + 2 * ((k + 1) % n), f2 = r2 + 1;
            g2d::Tri(out, base, 0, r, r2);
            // The last two triangles form the fringe quad between this rim pair and its outer
            // pair.
            g2d::Tri(out, base, f, f2, r);
            g2d::Tri(out, base, r, f2, r2);
        }
    }
    EndShape(nv, ni, nullptr, nullptr);
}

void Graphics2D::FillCircle(const Graphics2DPoint& centre, const Color& color, int segments, int startQuadrant,
                            float radius) {
    FillEllipse(Rectangle<float>(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius), color, segments,
                startQuadrant);
}

void Graphics2D::FillArcGradient(const Graphics2DPoint& centre, const Color& inner, const Color& outer, float radius,
                                 float startAngle, float sweep) {
    const float sweepRad = sweep * g2d::kDegToRad;
    // Counts grow with sqrt(radius) and the swept fraction of a turn. For radius 100 and a
    // 90-degree sweep, a = 10*2.5 = 25, which gives 24 segments and 25 rim points.
    const float a = ApproxSqrt(radius) * (10.0f * sweepRad / g2d::kTwoPi);
    int n = a > 6.0f ? g2d::ToCount(a) : 6;
    // At least the six rim points of the smallest fan, which always fit the empty buffers.
    const int m = std::max(5, static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n - 1),
                                                                  MaxShapeUnits(3, 2, 0, 9))));
    // m is the segment count and n = m + 1 is the number of rim points, because an open arc has no
    // wrap-around.
    n = m + 1;

    uint8_t ci[4], co[4];
    ColorToRGBA8(ci, inner);
    ColorToRGBA8(co, outer);
    const uint32_t nv = 2u * static_cast<uint32_t>(n) + 1u;
    // Example: m = 24 gives 51 vertices and 216 indices.
    const uint32_t ni = 9u * static_cast<uint32_t>(m);
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(nv, ni, indices);
    if (v == nullptr) return;
    const float p = inverseScale;
    const float mx = centre.x + translation.x;
    const float my = centre.y + translation.y;
    // The centre takes the inner colour and the rim the outer colour, so the fill is a radial
    // gradient.
    Put(v[0], mx, my, ci, ci[3], whiteUV[0], whiteUV[1]);
    const float start = startAngle * g2d::kDegToRad;
    float dc = std::cos(start), ds = std::sin(start);
    // The angle step divides the sweep among m segments, so the last of the n rim points lands
    // exactly on startAngle + sweep.
    const float step = sweepRad / static_cast<float>(m);
    const float cs = std::cos(step), sn = std::sin(step);
    for (int k = 0; k < n; ++k) {
        Put(v[1 + 2 * k], mx + radius * dc, my + radius * ds, co, co[3], whiteUV[0], whiteUV[1]);
        Put(v[2 + 2 * k], mx + (radius + p) * dc, my + (radius + p) * ds, co, 0, whiteUV[0], whiteUV[1]);
        g2d::Rotate(dc, ds, cs, sn);
    }
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    uint16_t* out = indices;
    for (int k = 0; k < m; ++k) {
        // Neighbours are simply the next pair (r + 2, r + 3); there is no modulo as in
        // FillEllipse.
        const int r = 1 + 2 * k, f = r + 1, r2 = r + 2, f2 = r + 3;
        g2d::Tri(out, base, 0, r, r2);
        g2d::Tri(out, base, f, f2, r);
        g2d::Tri(out, base, r, f2, r2);
    }
    EndShape(nv, ni, nullptr, nullptr);
}

void Graphics2D::FillArc(const Graphics2DPoint& centre, const Color& color, float radius, float startAngle,
                         float sweep) {
    // A radius that is zero, negative or NaN draws nothing.
    if (!(radius > 0.0f)) return;
    FillArcGradient(centre, color, color, radius, startAngle, sweep);
}

void Graphics2D::FillArc(const Graphics2DPoint& centre, const Color& inner, const Color& outer, float radius,
                         float startAngle, float sweep) {
    if (!(radius > 0.0f)) return;
    FillArcGradient(centre, inner, outer, radius, startAngle, sweep);
}

void Graphics2D::FillRoundedRect(const Rectangle<float>& rect, const Color& color, float r) {
    const float X = rect.x + translation.x;
    const float Y = rect.y + translation.y;
    const float W = rect.width;
    const float H = rect.height;
    if (IsOutsideClip(X, Y, W, H)) return;
    // r == 0 draws a plain FillRect. Negative r still builds the band mesh but skips the corner
    // arcs.
    if (r == 0.0f) {
        FillRect(rect, color);
        return;
    }
    uint8_t c[4];
    ColorToRGBA8(c, color);
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(20, 42, indices);
    if (v == nullptr) return;
    const float p = inverseScale;
    // Vertices 0-3 form the central vertical band, 4-7 the left band and 8-11 the right band, all
    // inset by r. Vertices 12-19 are the outer fringe, moved out by inverseScale.
    const float pos[20][2] = {
        {X + r, Y},         {X + W - r, Y},     {X + W - r, Y + H},     {X + r, Y + H},
        {X, Y + r},         {X + r, Y + r},     {X, Y + H - r},         {X + r, Y + H - r},
        {X + W - r, Y + r}, {X + W, Y + r},     {X + W - r, Y + H - r}, {X + W, Y + H - r},
        {X + r, Y - p},     {X + W - r, Y - p}, {X + W + p, Y + r},     {X + W + p, Y + H - r},
        {X + W - r, Y + H + p}, {X + r, Y + H + p}, {X - p, Y + H - r}, {X - p, Y + r},
    };
    // Only the first 12 vertices are opaque; the fringe fades to alpha 0.
    for (int i = 0; i < 20; ++i) Put(v[i], pos[i][0], pos[i][1], c, i < 12 ? c[3] : 0, whiteUV[0], whiteUV[1]);
    // Three band quads, then four fringe quads along the top, right, bottom and left edges.
    static const uint8_t kTriangles[42] = {0, 1, 3,  1, 2, 3,  4, 5, 7,   4, 7, 6,   8, 9, 10,  9, 11, 10,
                                           0, 12, 13, 0, 13, 1, 9, 14, 15, 9, 15, 11, 2, 16, 17, 2, 17, 3,
                                           4, 6, 18,  19, 4, 18};
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    for (int i = 0; i < 42; ++i) indices[i] = static_cast<uint16_t>(base + kTriangles[i]);
    EndShape(20, 42, nullptr, nullptr);

    if (r > 0.0f) {
        // Untranslated coordinates are used here because FillArcGradient adds the translation
        // itself.
        const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
        // Angles follow y-down screen axes: 180 to 270 covers the top-left corner, 90 to 180 the
        // bottom-left, 270 to 360 the top-right and 0 to 90 the bottom-right.
        FillArcGradient({x + r, y + r}, color, color, r, 180.0f, 90.0f);
        FillArcGradient({x + r, y + h - r}, color, color, r, 90.0f, 90.0f);
        FillArcGradient({x + w - r, y + r}, color, color, r, 270.0f, 90.0f);
        FillArcGradient({x + w - r, y + h - r}, color, color, r, 0.0f, 90.0f);
    }
}

void Graphics2D::DrawRectShadow(const Rectangle<float>& rect, float r) {
    static const Color kShadow(0.0f, 0.0f, 0.0f, 0.5f);
    static const Color kCorner(0.0f, 0.0f, 0.0f, 0.45f);
    const Color& T = kTransparent;
    const Color& S = kShadow;
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // The corner arcs are centred on the rectangle's corners, fading from kCorner to transparent
    // over r.
    if (r > 0.0f) {
        FillArcGradient({x, y}, kCorner, T, r, 180.0f, 90.0f);
        FillArcGradient({x + w, y}, kCorner, T, r, 270.0f, 90.0f);
        FillArcGradient({x + w, y + h}, kCorner, T, r, 0.0f, 90.0f);
        FillArcGradient({x, y + h}, kCorner, T, r, 90.0f, 90.0f);
    }
    // Four strips of width r along the left, right, top and bottom sides, each graded between
    // kShadow and transparent.
    FillRectGradient(Rectangle<float>(x - r, y, r, h), T, S, T, S);
    FillRectGradient(Rectangle<float>(x + w, y, r, h), S, T, S, T);
    FillRectGradient(Rectangle<float>(x, y - r, w, r), T, T, S, S);
    FillRectGradient(Rectangle<float>(x, y + h, w, r), S, S, T, T);
}

void Graphics2D::FillTriangle(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& p2,
                              const Color& color) {
    uint8_t c[4];
    ColorToRGBA8(c, color);
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(6, 21, indices);
    if (v == nullptr) return;
    const float p = inverseScale;
    // Returns the edge normal (-dy, dx) scaled to length inverseScale.
    auto offset = [p](const Graphics2DPoint& a, const Graphics2DPoint& b) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        return Graphics2DPoint{-dy * p / len, dx * p / len};
    };
    Graphics2DPoint nA = offset(p0, p1), nB = offset(p1, p2), nC = offset(p2, p0);
    // A positive cross product means one winding; negating the normals then makes all three point
    // away from the triangle for either winding.
    if ((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x) > 0.0f) {
        for (Graphics2DPoint* n : {&nA, &nB, &nC}) *n = {-n->x, -n->y};
    }
    auto add = [](const Graphics2DPoint& a, const Graphics2DPoint& b) { return Graphics2DPoint{a.x + b.x, a.y + b.y}; };
    Graphics2DPoint q0, q1, q2;
    // Each outer corner is where the two neighbouring edges, each moved outward, cross. q1 sits at
    // p1 (edges A and B), q2 at p2 and q0 at p0.
    IntersectLines(add(p0, nA), add(p1, nA), add(p1, nB), add(p2, nB), q1);
    IntersectLines(add(p1, nB), add(p2, nB), add(p0, nC), add(p2, nC), q2);
    IntersectLines(add(p0, nA), add(p1, nA), add(p0, nC), add(p2, nC), q0);
    // Order: the three opaque corners, then the outer corners q1, q2 and q0 as vertices 3, 4 and
    // 5.
    const Graphics2DPoint pts[6] = {p0, p1, p2, q1, q2, q0};
    for (int i = 0; i < 6; ++i)
        Put(v[i], pts[i].x + translation.x, pts[i].y + translation.y, c, i < 3 ? c[3] : 0, whiteUV[0], whiteUV[1]);
    // The core triangle, then two triangles per edge for a fringe that fades to alpha 0.
    static const uint8_t kTriangles[21] = {0, 1, 2, 0, 3, 1, 3, 4, 1, 1, 4, 2, 4, 5, 2, 2, 5, 0, 5, 3, 0};
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    for (int i = 0; i < 21; ++i) indices[i] = static_cast<uint16_t>(base + kTriangles[i]);
    EndShape(6, 21, nullptr, nullptr);
}

void Graphics2D::FillQuad(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& p2,
                          const Graphics2DPoint& p3, const Color& color) {
    uint8_t c[4];
    ColorToRGBA8(c, color);
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(4, 6, indices);
    if (v == nullptr) return;
    const Graphics2DPoint pts[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        Put(v[i], pts[i].x + translation.x, pts[i].y + translation.y, c, c[3], whiteUV[0], whiteUV[1]);
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    // A fan from p0, so the quad should be convex for a correct fill.
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) indices[i] = static_cast<uint16_t>(base + order[i]);
    EndShape(4, 6, nullptr, nullptr);
}

void Graphics2D::WriteShaderQuad(const Rectangle<float>& rect, ShaderParameters* shader) {
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(4, 6, indices);
    if (v == nullptr) return;
    const float x = rect.x + translation.x, y = rect.y + translation.y;
    const float px[4] = {x, x + rect.width, x, x + rect.width};
    const float py[4] = {y, y, y + rect.height, y + rect.height};
    // v is 1 at the top corners and 0 at the bottom, so shaders see v growing upward.
    const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    // These shaders read no vertex colour.
    const uint8_t none[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) Put(v[i], px[i], py[i], none, 0, uv[2 * i], uv[2 * i + 1]);
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) indices[i] = static_cast<uint16_t>(base + order[i]);
    EndShape(4, 6, nullptr, shader);
}

void Graphics2D::FillColorSpace(const Rectangle<float>& rect) {
    if (IsOutsideClip(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height)) return;
    WriteShaderQuad(rect, shaderSets[SetColorSpace]);
}

void Graphics2D::FillCheckerBoard(const Rectangle<float>& rect, float cellSize) {
    if (IsOutsideClip(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height)) return;
    ShaderParameters* set = shaderSets[SetCheckerBoard];
    if (set != nullptr) {
        const float resSize[3] = {rect.width, rect.height, cellSize};
        // Packs width, height and cell size into one vec3 uniform.
        set->SetFloat3("fs_pcs.res_size", resSize);
    }
    WriteShaderQuad(rect, set);
    // Each board keeps its own uniform.
    Flush();
}

void Graphics2D::FillGrid(const Rectangle<float>& rect, const Graphics2DPoint& minorSpacing,
                          const Graphics2DPoint& minorSize, const Color& minorColor,
                          const Graphics2DPoint& majorSpacing, const Graphics2DPoint& majorSize,
                          const Color& majorColor, const Graphics2DPoint& offset) {
    if (IsOutsideClip(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height)) return;
    ShaderParameters* set = shaderSets[SetGrid];
    if (set != nullptr) {
        const float resOffset[4] = {rect.width, rect.height, offset.x, offset.y};
        const float minorC[4] = {minorColor.r, minorColor.g, minorColor.b, minorColor.a};
        // Each size-and-spacing vector holds the line size first and the spacing second, for x and
        // then y.
        const float minorSS[4] = {minorSize.x, minorSize.y, minorSpacing.x, minorSpacing.y};
        const float majorC[4] = {majorColor.r, majorColor.g, majorColor.b, majorColor.a};
        const float majorSS[4] = {majorSize.x, majorSize.y, majorSpacing.x, majorSpacing.y};
        // Colours reach the shader as floats, not as the RGBA8 bytes used for vertices.
        set->SetFloat4("fs_pcs.res_offset", resOffset);
        set->SetFloat4("fs_pcs.minor_color", minorC);
        set->SetFloat4("fs_pcs.minor_size_space", minorSS);
        set->SetFloat4("fs_pcs.major_color", majorC);
        set->SetFloat4("fs_pcs.major_size_space", majorSS);
    }
    WriteShaderQuad(rect, set);
}

} // namespace v
