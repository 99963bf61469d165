// Strokes of the 2D renderer: lines, arcs, ellipse outlines, rounded outlines, dashed frames,
// joined lines, polylines, segmented ellipses and cubic curves.

#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DGeometry.h"

#include "v/v_Buffer.h"

#include <algorithm>
#include <cmath>

namespace v {

using g2d::Put;
using g2d::Tri;

namespace {

using P = Graphics2DPoint;

P Add(const P& a, const P& b) { return {a.x + b.x, a.y + b.y}; }
P Sub(const P& a, const P& b) { return {a.x - b.x, a.y - b.y}; }
P Mul(const P& a, float k) { return {a.x * k, a.y * k}; }
float Length(const P& a) { return std::sqrt(a.x * a.x + a.y * a.y); }
P Mid(const P& a, const P& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }
// Result is in degrees in the range atan2 gives, -180 to 180, so the arc calls below take it
// directly as a start angle.
float AngleOf(float x, float y) { return g2d::kRadToDeg * std::atan2(y, x); }

// The 18-index band between two rings of four vertices (inner fringe, inner edge, outer edge,
// outer fringe) starting at shape-local vertices k and k2.
void Band(uint16_t*& out, uint16_t base, int k, int k2) {
    // Each pair of triangles covers the quad between vertices j and j+1 of ring k and the same two
    // of ring k2: j = 0 is the transparent inner fringe, j = 1 the solid core, j = 2 the
    // transparent outer fringe.
    Tri(out, base, k + 1, k2 + 1, k + 0);
    Tri(out, base, k + 0, k2 + 1, k2 + 0);
    Tri(out, base, k + 2, k2 + 2, k + 1);
    Tri(out, base, k + 1, k2 + 2, k2 + 1);
    Tri(out, base, k + 3, k2 + 3, k + 2);
    Tri(out, base, k + 2, k2 + 3, k2 + 2);
}

// Ellipse polygons and cubic curves beyond this many points are cut to it.
constexpr int kMaxPathPoints = 1 << 16;

} // namespace

// --- lines -----------------------------------------------------------------------------------

void Graphics2D::DrawLine(const Graphics2DPoint& from, const Graphics2DPoint& to, const Color& color, int endMode,
                          float w) {
    // Round caps thinner than 0.3 fall back to the feathered square ends of mode 1.
    if (endMode == 2 && w < 0.3f) endMode = 1;
    uint32_t nv, ni;
    // Modes 0 and 2 need one band of two rings (8 vertices, 18 indices); mode 1 adds 4 end
    // vertices and 8 triangles (24 indices, 42 in all); any other mode draws nothing.
    if (endMode == 0 || endMode == 2) {
        nv = 8;
        ni = 18;
    } else if (endMode == 1) {
        nv = 12;
        ni = 42;
    } else {
        return;
    }
    uint8_t c[4];
    ColorToRGBA8(c, color);
    uint16_t* indices = nullptr;
    // If BeginShape yields no vertex memory, nothing is drawn.
    Graphics2DVertex* v = BeginShape(nv, ni, indices);
    if (v == nullptr) return;

    // p is one device pixel, the width of every feathered fringe in this file.
    const float p = inverseScale;
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float inv = ApproxInvSqrt(dx * dx + dy * dy);
    // Unit normal to the line, (dy, -dx) scaled by the inverse length.
    const P n{dy * inv, -dx * inv};
    const float hw = w / 2.0f;
    // Solid vertices sit hw either side of the axis, transparent ones q = hw + p out; for w = 4
    // and p = 1 the offsets are -3, -2, 2, 3.
    const float q = hw + p;
    const P a{from.x + translation.x, from.y + translation.y};
    const P b{to.x + translation.x, to.y + translation.y};
    const float u = whiteUV[0], tv = whiteUV[1];
    // Each end lists its four vertices in Band's ring order: outer fringe on the -n side, solid
    // edge, solid edge, outer fringe on the +n side.
    const P pts[8] = {Sub(a, Mul(n, q)), Sub(a, Mul(n, hw)), Add(a, Mul(n, hw)), Add(a, Mul(n, q)),
                      Sub(b, Mul(n, q)), Sub(b, Mul(n, hw)), Add(b, Mul(n, hw)), Add(b, Mul(n, q))};
    // Vertices 0, 3, 4 and 7 are the fringes and get alpha 0, so the edge fades across one pixel.
    for (int i = 0; i < 8; ++i) Put(v[i], pts[i].x, pts[i].y, c, (i % 4 == 0 || i % 4 == 3) ? 0 : c[3], u, tv);
    // Indices are absolute: vertexCount before EndShape is where this shape's vertices begin.
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    uint16_t* out = indices;
    Band(out, base, 0, 4);
    if (endMode == 1) {
        // d is one pixel along the line, used to push the fringe corners past both ends.
        const P d{dx * p * inv, dy * p * inv};
        const P ext[4] = {Sub(pts[0], d), Sub(pts[3], d), Add(pts[4], d), Add(pts[7], d)};
        for (int i = 0; i < 4; ++i) Put(v[8 + i], ext[i].x, ext[i].y, c, 0, u, tv);
        // Four triangles feather the fringe corners at the ends, four fade the solid end faces (1
        // to 2 and 5 to 6) out to the pushed vertices.
        static const uint8_t kEnds[24] = {0, 8, 1, 2, 9, 3, 4, 5, 10, 6, 7, 11, 8, 9, 1, 1, 9, 2, 10, 5, 11, 5, 11, 6};
        for (uint8_t k : kEnds) *out++ = static_cast<uint16_t>(base + k);
    }
    EndShape(nv, ni, nullptr, nullptr);

    // Round caps are separate half-disc fans of radius hw; the start one begins at the -n side,
    // the end one half a turn later, so the two face opposite ways.
    if (endMode == 2) {
        const float angle = AngleOf(-hw * n.x, -hw * n.y);
        FillArcGradient(from, color, color, hw, angle, 180.0f);
        FillArcGradient(to, color, color, hw, angle + 180.0f, 180.0f);
    }
}

// --- arcs and ellipse outlines ---------------------------------------------------------------

void Graphics2D::DrawArc(const Graphics2DPoint& centre, const Color& color, bool featherEnds, float r, float w,
                         float startAngle, float sweep) {
    const float sweepRad = sweep * g2d::kDegToRad;
    // Ring count grows with the square root of r and with the sweep: r = 100 and sweep 90 give 10
    // * 10 * 0.25 = 25 rings; under 2 becomes 2.
    const float a = ApproxSqrt(r) * (10.0f * sweepRad / g2d::kTwoPi);
    int n = a > 2.0f ? g2d::ToCount(a) : 2;
    // Rings that fit the empty buffers, with the 18 indices of margin of the flush test.
    const uint32_t fit = featherEnds ? MaxShapeUnits(8, 4, 36, 18) : MaxShapeUnits(0, 4, 0, 18);
    // The count is capped by what the buffers can hold, but never drops below 2, since a band
    // needs two rings.
    n = std::max(2, static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), fit)));
    // m is the number of bands between consecutive rings.
    const int m = n - 1;
    // Feathered ends add one cap ring before and one after, so n + 2 rings joined by n + 1 bands.
    const uint32_t nv = featherEnds ? 4u * static_cast<uint32_t>(n + 2) : 4u * static_cast<uint32_t>(n);
    const uint32_t ni = featherEnds ? 18u * static_cast<uint32_t>(n + 1) : 18u * static_cast<uint32_t>(m);

    uint8_t c[4];
    ColorToRGBA8(c, color);
    uint16_t* indices = nullptr;
    // The trailing 18 is the flush margin that MaxShapeUnits allowed for above.
    Graphics2DVertex* v = BeginShape(nv, ni, indices, 18);
    if (v == nullptr) return;

    const float p = inverseScale;
    const float hw = w / 2.0f;
    const float mx = centre.x + translation.x, my = centre.y + translation.y;
    const float start = startAngle * g2d::kDegToRad;
    float dc = std::cos(start), ds = std::sin(start);
    // Dividing by m, not n, puts the first ring at startAngle and the last exactly at startAngle +
    // sweep.
    const float step = sweepRad / static_cast<float>(m);
    // Directions advance by rotating with the fixed cosine and sine of the step instead of calling
    // cos and sin per ring.
    const float cs = std::cos(step), sn = std::sin(step);
    // With feathered ends vertices 0 to 3 are kept for the start cap ring.
    const int first = featherEnds ? 4 : 0;
    // The solid part runs from r - hw out to r, so the stroke lies inside radius r; r = 10, w = 4,
    // p = 1 give rings at 7, 8, 10, 11.
    const float radii[4] = {r - p - hw, r - hw, r, r + p};
    const float u = whiteUV[0], tv = whiteUV[1];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 4; ++j)
            Put(v[first + 4 * i + j], mx + radii[j] * dc, my + radii[j] * ds, c, (j == 0 || j == 3) ? 0 : c[3], u, tv);
        g2d::Rotate(dc, ds, cs, sn);
    }
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    uint16_t* out = indices;
    if (featherEnds) {
        // The cap rings: the end rings moved one device pixel along the arc's tangent.
        auto tangent = [&](int ring) {
            // The tangent is taken at each end ring's inner fringe vertex; if that vertex sits on
            // the centre it is zero and the cap ring collapses onto the end ring.
            const Graphics2DVertex& k0 = v[first + 4 * ring];
            const P d{k0.x - mx, k0.y - my};
            const float len = Length(d);
            return len > 0.0f ? P{-d.y / len, d.x / len} : P{0.0f, 0.0f};
        };
        // The start cap goes one pixel backwards along the arc, the end cap one pixel forwards;
        // all cap vertices are transparent.
        const P t0 = Mul(tangent(0), -p);
        const P t1 = Mul(tangent(n - 1), p);
        const int last = first + 4 * (n - 1);
        const int endCap = first + 4 * n;
        for (int j = 0; j < 4; ++j) {
            const Graphics2DVertex& s = v[first + j];
            Put(v[j], s.x + t0.x, s.y + t0.y, c, 0, u, tv);
            const Graphics2DVertex& e = v[last + j];
            Put(v[endCap + j], e.x + t1.x, e.y + t1.y, c, 0, u, tv);
        }
        // Band from the start cap ring (vertex 0) to the first real ring.
        Band(out, base, 0, first);
    }
    // Rings 4 apart in vertex order, each band joining ring i to ring i + 1.
    for (int i = 0; i < m; ++i) Band(out, base, first + 4 * i, first + 4 * (i + 1));
    if (featherEnds) Band(out, base, first + 4 * (n - 1), first + 4 * n);
    EndShape(nv, ni, nullptr, nullptr);
}

void Graphics2D::DrawEllipse(const Rectangle<float>& rect, const Color& color, int segments, int startQuadrant,
                             float w) {
    const float x = rect.x + translation.x;
    const float y = rect.y + translation.y;
    // Shapes wholly outside the clip are skipped before any buffer space is taken.
    if (IsOutsideClip(x, y, rect.width, rect.height)) return;
    const float rx = rect.width / 2.0f, ry = rect.height / 2.0f;
    const float mx = x + rx, my = y + ry;
    const float hw = w / 2.0f;
    // A segment count of 0 asks for about 10 times the square root of the larger radius: rx = 25
    // gives 50.
    int n = segments != 0 ? segments : g2d::ToCount(std::round(10.0f * ApproxSqrt(std::max(rx, ry))));
    if (n <= 0) return;
    // Negative counts have already returned; the count is capped at what fits, and a capacity of
    // zero draws nothing.
    n = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), MaxShapeUnits(0, 4, 0, 18)));
    if (n <= 0) return;
    // The outline is closed, so there are as many bands as rings.
    const uint32_t nv = 4u * static_cast<uint32_t>(n);
    const uint32_t ni = 18u * static_cast<uint32_t>(n);

    uint8_t c[4];
    ColorToRGBA8(c, color);
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(nv, ni, indices);
    if (v == nullptr) return;
    const float p = inverseScale;
    float dc, ds;
    g2d::StartDirection(startQuadrant, dc, ds);
    const float step = g2d::kTwoPi / static_cast<float>(n);
    const float cs = std::cos(step), sn = std::sin(step);
    // The insets are taken separately along each axis of the ellipse and scaled by the direction's
    // components, not along the curve's normal.
    const float ox[4] = {rx - p - hw, rx - hw, rx, rx + p};
    const float oy[4] = {ry - p - hw, ry - hw, ry, ry + p};
    for (int k = 0; k < n; ++k) {
        for (int j = 0; j < 4; ++j)
            Put(v[4 * k + j], mx + ox[j] * dc, my + oy[j] * ds, c, (j == 0 || j == 3) ? 0 : c[3], whiteUV[0],
                whiteUV[1]);
        g2d::Rotate(dc, ds, cs, sn);
    }
    const uint16_t base = static_cast<uint16_t>(vertexCount);
    uint16_t* out = indices;
    // The modulo joins the last ring back to the first, closing the outline.
    for (int k = 0; k < n; ++k) Band(out, base, 4 * k, 4 * ((k + 1) % n));
    EndShape(nv, ni, nullptr, nullptr);
}

void Graphics2D::DrawCircle(const Graphics2DPoint& centre, const Color& color, int segments, int startQuadrant,
                            float radius, float width) {
    // The bounding square of the circle, with the stroke width passed through.
    DrawEllipse(Rectangle<float>(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius), color, segments,
                startQuadrant, width);
}

// --- rounded outlines and dashed frames ------------------------------------------------------

void Graphics2D::DrawRoundedRect(const Rectangle<float>& rect, const Color& color, float lw, float r) {
    if (IsOutsideClip(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height)) return;
    // A zero radius is an ordinary rectangle outline.
    if (r == 0.0f) {
        DrawRect(rect, color, lw);
        return;
    }
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // DrawLine's solid band is w wide, so passing lw / 2 matches the lw / 2 solid band DrawArc
    // gives with w = lw (r - lw/2 to r).
    const float half = lw / 2.0f;
    DrawLine({x + r, y}, {x + w - r, y}, color, 0, half);
    DrawLine({x + r, y + h}, {x + w - r, y + h}, color, 0, half);
    DrawLine({x, y + r}, {x, y + h - r}, color, 0, half);
    DrawLine({x + w, y + r}, {x + w, y + h - r}, color, 0, half);
    // Pushing the arc radius out centres its band on the edge: lw = 2 gives a band from r - 0.5 to
    // r + 0.5, like the straight edges at 0.5 either side.
    const float ar = lw > 1.0f ? r + 0.5f : r + 0.33f;
    DrawArc({x + r, y + r}, color, false, ar, lw, 180.0f, 90.0f);
    DrawArc({x + r, y + h - r}, color, false, ar, lw, 90.0f, 90.0f);
    DrawArc({x + w - r, y + r}, color, false, ar, lw, 270.0f, 90.0f);
    DrawArc({x + w - r, y + h - r}, color, false, ar, lw, 0.0f, 90.0f);
}

void Graphics2D::DrawRoundedCornerMarks(const Rectangle<float>& rect, const Color& color, float lw, float r,
                                        float L) {
    if (IsOutsideClip(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height)) return;
    if (r == 0.0f) {
        DrawCornerMarks(rect, color, lw, 6.0f);
        return;
    }
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // Straight stubs are drawn only when they reach past the arc; each of the eight runs from the
    // arc's end to L along its edge.
    const bool stubs = L > r;
    if (stubs) {
        const float half = lw / 2.0f;
        DrawLine({x + r, y}, {x + L, y}, color, 0, half);
        DrawLine({x + r, y + h}, {x + L, y + h}, color, 0, half);
        DrawLine({x + w - L, y}, {x + w - r, y}, color, 0, half);
        DrawLine({x + w - L, y + h}, {x + w - r, y + h}, color, 0, half);
        DrawLine({x, y + r}, {x, y + L}, color, 0, half);
        DrawLine({x + w, y + r}, {x + w, y + L}, color, 0, half);
        DrawLine({x, y + h - L}, {x, y + h - r}, color, 0, half);
        DrawLine({x + w, y + h - L}, {x + w, y + h - r}, color, 0, half);
    }
    const float ar = lw > 1.0f ? r + 0.5f : r + 0.33f;
    // Without stubs the arcs stand alone and get feathered ends; with stubs they meet the lines
    // with plain ends.
    DrawArc({x + r, y + r}, color, !stubs, ar, lw, 180.0f, 90.0f);
    DrawArc({x + r, y + h - r}, color, !stubs, ar, lw, 90.0f, 90.0f);
    DrawArc({x + w - r, y + r}, color, !stubs, ar, lw, 270.0f, 90.0f);
    DrawArc({x + w - r, y + h - r}, color, !stubs, ar, lw, 0.0f, 90.0f);
}

void Graphics2D::DrawRectDashed(const Rectangle<float>& rect, const Color& outline, const Color& dash, float lw) {
    DrawRect(rect, outline, lw);
    // The dash pattern moves with the process clock; phase is the fraction of the current period,
    // in [0, 1).
    const double ticks = 0.002 * clock();
    const double phase = ticks - std::floor(ticks);
    // s0 = 10 * phase - 5 lies in [-5, 5): dashes are 5 long every 10, so the pattern shifts by
    // one whole period per clock period.
    const float s0 = static_cast<float>(2.0 * (5.0 * phase) - 5.0);
    const float w = rect.width, h = rect.height;

    // Dashes are laid out from the rectangle's corner, so edge positions run from 0 to the edge
    // length.
    PushTranslation();
    Translate({rect.x, rect.y});
    // The part of each edge the viewport or the clip can show, in the rectangle's coordinates:
    // dashes outside it are not visited, so a frame of any size costs at most a screenful.
    const float visX0 = static_cast<float>(clipping ? clipRect.x : 0) - translation.x;
    const float visX1 = static_cast<float>(clipping ? clipRect.x + clipRect.width : viewport.width) - translation.x;
    const float visY0 = static_cast<float>(clipping ? clipRect.y : 0) - translation.y;
    const float visY1 = static_cast<float>(clipping ? clipRect.y + clipRect.height : viewport.height) - translation.y;
    // Dashes at s = s0 + 10k while s < length, calling put(start, length) for each; a dash never
    // reaches past the edge.
    auto dashes = [&](float length, float visible0, float visible1, auto&& put) {
        // Dashes past the edge's end or the visible end are never produced.
        const double end = std::min<double>(length, visible1);
        // Nothing is drawn if every dash would start beyond the end, or if the visible start is
        // not finite.
        if (!(end > s0) || !std::isfinite(visible0)) return;
        // First period whose dash can still reach into view, never before the edge start: s0 = 2,
        // visible0 = 47 give period 4, the dash from 42 to 47.
        const double first = std::max(0.0, std::floor((static_cast<double>(visible0) - 5.0 - s0) / 10.0));
        const double last = std::ceil((end - s0) / 10.0);
        if (!(last >= first)) return;
        // The loop is capped at a million and one dashes whatever the range works out to.
        const long long steps = static_cast<long long>(std::min(last - first, 1e6)) + 1;
        for (long long i = 0; i < steps; ++i) {
            const float s = static_cast<float>(s0 + 10.0 * (first + static_cast<double>(i)));
            if (!(s < length)) break;
            // A dash starting before 0 is cut to begin at 0: s = -3 gives the piece from 0 to 2.
            const float start = s < 0.0f ? 0.0f : s;
            float len = s < 0.0f ? s + 5.0f : 5.0f;
            if (start + len > length) len = length - start;
            put(start, len);
        }
    };
    // Top and bottom dashes lie inside the rectangle, lw thick; left and right follow in the same
    // way along the height.
    dashes(w, visX0, visX1, [&](float start, float len) {
        FillRect(Rectangle<float>(start, 0.0f, len, lw), dash);
        FillRect(Rectangle<float>(start, h - lw, len, lw), dash);
    });
    dashes(h, visY0, visY1, [&](float start, float len) {
        FillRect(Rectangle<float>(0.0f, start, lw, len), dash);
        FillRect(Rectangle<float>(w - lw, start, lw, len), dash);
    });
    PopTranslation();
}

// --- joined lines and polylines --------------------------------------------------------------

void Graphics2D::DrawJoinedLines(const Graphics2DPoint& A, const Graphics2DPoint& B, const Graphics2DPoint& E,
                                 const Color& color, int startMode, float w, int endMode, int joinMode) {
    // Joins: 0 is a mitre, 1 a bevel, 2 round; values outside are clamped.
    joinMode = std::min(std::max(joinMode, 0), 2);
    const P e1 = Sub(B, A), e2 = Sub(E, B);
    const float l1 = Length(e1), l2 = Length(e2);
    // The negated tests also catch NaN lengths; a plain line has a single end mode, so unequal
    // modes become 0.
    if (!(l1 > 0.0f) || !(l2 > 0.0f)) {
        // A zero-length half has no direction: the rest is a plain line.
        DrawLine(A, E, color, startMode == endMode ? startMode : 0, w);
        return;
    }
    const float p = inverseScale;
    const float hw = w / 2.0f;
    const float q = hw + p;
    P n1, n2;
    // The sign of the cross product picks normals that point to the outside of the turn at B:
    // A(0,0), B(1,0), E(1,1) give n1 = (0,-1) and n2 = (1,0).
    if ((B.x - A.x) * (E.y - A.y) - (B.y - A.y) * (E.x - A.x) > 0.0f) {
        n1 = {e1.y / l1, -e1.x / l1};
        n2 = {e2.y / l2, -e2.x / l2};
    } else {
        n1 = {-e1.y / l1, e1.x / l1};
        n2 = {-e2.y / l2, e2.x / l2};
    }
    const P o1 = Mul(n1, hw), o2 = Mul(n2, hw);
    const P qn1 = Mul(n1, q), qn2 = Mul(n2, q);
    P k1, k2;
    // k1 is where the two outer solid edges meet, k2 where the two outer fringes meet; the inner
    // corner is B - m1 by symmetry.
    IntersectLines(Add(A, o1), Add(B, o1), Add(B, o2), Add(E, o2), k1);
    IntersectLines(Add(A, qn1), Add(B, qn1), Add(B, qn2), Add(E, qn2), k2);
    const P m1 = Sub(k1, B), m2 = Sub(k2, B);

    // Fifteen shared vertices plus the mitre tip (mitre), two bevel fringe points (bevel) or none
    // (round); index counts are the matching triangle lists below.
    const uint32_t joinVertices[3] = {16, 17, 15};
    const uint32_t joinIndices[3] = {54, 51, 42};
    uint32_t nv = joinVertices[joinMode], ni = joinIndices[joinMode];
    if (startMode == 1) nv += 2, ni += 12;
    if (endMode == 1) nv += 2, ni += 12;

    uint8_t c[4];
    ColorToRGBA8(c, color);
    uint16_t* indices = nullptr;
    Graphics2DVertex* v = BeginShape(nv, ni, indices);
    if (v == nullptr) return;

    // At most 17 join vertices plus 2 for each feathered end.
    P pts[21];
    uint8_t alpha[21];
    int count = 0;
    // Records a point and its alpha (solid or transparent) and returns its index for the triangle
    // lists.
    auto add = [&](const P& pt, bool solid) {
        pts[count] = pt;
        alpha[count] = solid ? c[3] : 0;
        return count++;
    };
    // Solid vertices: 0 and 1 at A, 2 the inner corner, 3 and 4 the outer edges of the two halves
    // at B, 5 and 6 at E, 7 the mitre tip or B itself; 8 to 14 are the fringes.
    add(Add(A, o1), true);
    add(Sub(A, o1), true);
    add(Sub(B, m1), true);
    add(Add(B, o1), true);
    add(Add(B, o2), true);
    add(Add(E, o2), true);
    add(Sub(E, o2), true);
    add(joinMode == 2 ? B : Add(B, m1), true);
    add(Sub(A, qn1), false);
    add(Sub(B, m2), false);
    add(Sub(E, qn2), false);
    add(Add(A, qn1), false);
    add(Add(B, qn1), false);
    add(Add(B, qn2), false);
    add(Add(E, qn2), false);
    if (joinMode == 0) {
        add(Add(B, m2), false);
    } else if (joinMode == 1) {
        const float lm = Length(m2);
        const P u = lm > 0.0f ? P{m2.x / lm, m2.y / lm} : P{0.0f, 0.0f};
        add(Add(pts[3], Mul(u, p)), false);
        add(Add(pts[4], Mul(u, p)), false);
    }

    const uint16_t base = static_cast<uint16_t>(vertexCount);
    uint16_t* out = indices;
    // Two triangles for the first half, (2, 3, 4) across the join and two for the second half.
    static const uint8_t kCommon[15] = {0, 1, 2, 0, 3, 2, 2, 3, 4, 2, 4, 5, 2, 5, 6};
    // The inner fringe runs along 1, 2, 6 against 8, 9, 10; the outer fringes pair 11, 12 with 0,
    // 3 and 13, 14 with 4, 5.
    static const uint8_t kFringes[24] = {1, 9, 8, 1, 2, 9, 2, 6, 9, 9, 6, 10, 11, 12, 0, 0, 12, 3, 13, 14, 5, 13, 5, 4};
    if (joinMode == 2) {
        // The outer corner goes through B; the round fan fills the wedge.
        static const uint8_t kRound[18] = {0, 1, 2, 0, 3, 2, 2, 3, 7, 2, 7, 4, 2, 4, 5, 2, 5, 6};
        for (uint8_t k : kRound) *out++ = static_cast<uint16_t>(base + k);
    } else {
        for (uint8_t k : kCommon) *out++ = static_cast<uint16_t>(base + k);
        // The mitre tip triangle fills the corner out to k1.
        if (joinMode == 0) Tri(out, base, 3, 7, 4);
    }
    for (int i = 0; i < 24; ++i) *out++ = static_cast<uint16_t>(base + kFringes[i]);
    // Vertex 15 is the fringe mitre tip B + m2, so the tip fades outwards like the edges.
    if (joinMode == 0) {
        Tri(out, base, 3, 12, 15);
        Tri(out, base, 3, 15, 7);
        Tri(out, base, 7, 15, 4);
        Tri(out, base, 4, 15, 13);
    } else if (joinMode == 1) {
        // Vertices 15 and 16 are the bevel corners 3 and 4 pushed one pixel along the mitre
        // direction, feathering the bevel edge.
        Tri(out, base, 3, 12, 15);
        Tri(out, base, 3, 15, 4);
        Tri(out, base, 4, 15, 16);
        Tri(out, base, 4, 16, 13);
    }
    if (startMode == 1) {
        // A unit vector pointing back from A; the two new vertices sit one pixel behind the start
        // fringe corners, and four triangles fade the end face out to them.
        const P a = Mul(e1, -1.0f / l1);
        const int s0 = add(Add(pts[11], Mul(a, p)), false);
        const int s1 = add(Add(pts[8], Mul(a, p)), false);
        Tri(out, base, 8, s1, 1);
        Tri(out, base, 1, s1, s0);
        Tri(out, base, 1, s0, 0);
        Tri(out, base, 0, s0, 11);
    }
    if (endMode == 1) {
        // Same for the end, one pixel beyond E along the second half.
        const P b = Mul(e2, 1.0f / l2);
        const int t0 = add(Add(pts[10], Mul(b, p)), false);
        const int t1 = add(Add(pts[14], Mul(b, p)), false);
        Tri(out, base, 14, t1, 5);
        Tri(out, base, 5, t1, t0);
        Tri(out, base, 5, t0, 6);
        Tri(out, base, 6, t0, 10);
    }
    // Geometry above is in untranslated coordinates; translation is added only here, and the arc
    // fans below receive untranslated points as well.
    for (int i = 0; i < count; ++i)
        Put(v[i], pts[i].x + translation.x, pts[i].y + translation.y, c, alpha[i], whiteUV[0], whiteUV[1]);
    EndShape(nv, ni, nullptr, nullptr);

    // Round pieces are added only for a positive width.
    if (hw > 0.0f) {
        if (joinMode == 2) {
            // The wedge between the outer normals: a1 = 170 and a2 = -170 give a difference of
            // 340, so the fan starts at 170 and sweeps 20.
            const float a1 = AngleOf(o1.x, o1.y), a2 = AngleOf(o2.x, o2.y);
            float start = std::min(a1, a2);
            float sweep = std::fabs(a1 - a2);
            // The wedge between the two outer normals is the turn, never more than half a circle.
            if (sweep > 180.0f) {
                start = std::max(a1, a2);
                sweep = 360.0f - sweep;
            }
            FillArcGradient(B, color, color, hw, start, sweep);
        }
        // Half-discs at the free ends, each starting at a perpendicular of its half.
        if (startMode == 2) FillArcGradient(A, color, color, hw, AngleOf(-e1.y, e1.x), 180.0f);
        if (endMode == 2) FillArcGradient(E, color, color, hw, AngleOf(e2.y, -e2.x), 180.0f);
    }
}

void Graphics2D::DrawPolyline(const std::vector<Graphics2DPoint>& pts, const Color& color, int endMode,
                              int joinMode, float width) {
    // Both ends take the same mode.
    StrokePath(pts, color, endMode, endMode, joinMode, width);
}

void Graphics2D::StrokePath(const std::vector<Graphics2DPoint>& pts, const Color& color, int startMode,
                            int endMode, int joinMode, float width) {
    const size_t k = pts.size();
    // Fewer than two points draw nothing.
    if (k < 2) return;
    if (k == 2) {
        // DrawLine has one mode for both ends.
        if (startMode == endMode) {
            DrawLine(pts[0], pts[1], color, endMode, width);
        } else {
            // Unequal modes split the segment at its midpoint so each half carries its own end
            // mode.
            const P m = Mid(pts[0], pts[1]);
            DrawLine(pts[0], m, color, startMode, width);
            DrawLine(m, pts[1], color, endMode, width);
        }
        return;
    }
    // Each inner point is one joined piece from the previous segment's midpoint to the next one's;
    // with 4 points: pts0, pts1, mid(1,2) then mid(1,2), pts2, pts3. The pieces meet with plain
    // ends on straight parts, and only the outer pieces get the caller's end modes.
    for (size_t i = 1; i + 1 < k; ++i) {
        const bool first = i == 1, last = i == k - 2;
        const P s = first ? pts[0] : Mid(pts[i - 1], pts[i]);
        const P t = last ? pts[k - 1] : Mid(pts[i], pts[i + 1]);
        DrawJoinedLines(s, pts[i], t, color, first ? startMode : 0, width, last ? endMode : 0, joinMode);
    }
}

void Graphics2D::DrawRoundPolyline(const std::vector<Graphics2DPoint>& points, const Color& color, float width) {
    // Round ends and round joins.
    DrawPolyline(points, color, 2, 2, width);
}

// --- quadratic curves and smooth polylines -----------------------------------------------------

void Graphics2D::AppendQuadraticPoints(const Graphics2DPoint& s, const Graphics2DPoint& c, const Graphics2DPoint& e,
                                       std::vector<Graphics2DPoint>& out) const {
    // About one piece per three device pixels of the control polygon: smooth at any scale,
    // few vertices for small icons.
    const float length = (Length(Sub(c, s)) + Length(Sub(e, c))) / std::max(inverseScale, 1e-6f);
    // A non-finite length appends nothing, not even e.
    if (!std::isfinite(length)) return;
    // Between 2 and 64 pieces: a control polygon 30 pixels long gives 10.
    const int n = std::max(2, std::min(64, static_cast<int>(std::ceil(length / 3.0f))));
    // s is not appended; the caller already holds it. Points for t = 1/n to (n-1)/n use the
    // quadratic Bernstein weights, then e exactly.
    for (int i = 1; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float mt = 1.0f - t;
        const float a = mt * mt, b = 2.0f * mt * t, d = t * t;
        out.push_back({a * s.x + b * c.x + d * e.x, a * s.y + b * c.y + d * e.y});
    }
    out.push_back(e);
}

void Graphics2D::DrawQuadraticCurve(const Graphics2DPoint& start, const Graphics2DPoint& control,
                                    const Graphics2DPoint& end, const Color& color, int startMode, float width,
                                    int endMode, int joinMode) {
    // The path is seeded with start, since AppendQuadraticPoints does not add it.
    std::vector<P> pts{start};
    AppendQuadraticPoints(start, control, end, pts);
    // Only start remains when the curve's length was not finite.
    if (pts.size() < 2) return;
    StrokePath(pts, color, startMode, endMode, joinMode, width);
}

void Graphics2D::DrawSmoothPolyline(const std::vector<Graphics2DPoint>& points, const Color& color, int endMode,
                                    int curve, float width) {
    // Consecutive equal points make no segment.
    std::vector<P> in;
    in.reserve(points.size());
    for (const P& p : points)
        if (in.empty() || p.x != in.back().x || p.y != in.back().y) in.push_back(p);
    const size_t k = in.size();
    if (k < 2) return;
    if (k == 2) {
        DrawLine(in[0], in[1], color, endMode, width);
        return;
    }
    // curve 0 to 4 maps to the share 0 to 1 of each corner that is rounded off: curve 2 gives 0.5.
    const float share = std::min(std::max(static_cast<float>(curve), 0.0f) / 4.0f, 1.0f);
    std::vector<P> path{in[0]};
    for (size_t i = 1; i + 1 < k; ++i) {
        const P& corner = in[i];
        const P s = i == 1 ? in[0] : Mid(in[i - 1], corner);
        const P t = i == k - 2 ? in[k - 1] : Mid(corner, in[i + 1]);
        const float ls = Length(Sub(s, corner)), lt = Length(Sub(t, corner));
        // The curve reaches the same distance along both sides, a share of the shorter distance to
        // the neighbouring midpoints.
        const float reach = share * std::min(ls, lt);
        // A zero reach, from share 0 or a zero-length side, keeps the sharp corner.
        if (!(reach > 0.0f)) {
            path.push_back(corner);
            continue;
        }
        const P a = Add(corner, Mul(Sub(s, corner), reach / ls));
        const P b = Add(corner, Mul(Sub(t, corner), reach / lt));
        // With share 1 the curve starts at the midpoint the previous curve ended on, so that point
        // is not repeated.
        if (a.x != path.back().x || a.y != path.back().y) path.push_back(a);
        // The corner is the control point of the rounding curve from a to b.
        AppendQuadraticPoints(a, corner, b, path);
    }
    if (in[k - 1].x != path.back().x || in[k - 1].y != path.back().y) path.push_back(in[k - 1]);
    // Sharp corners mitred; bevels between the short pieces of the curves, where no spike can
    // grow however tight the bend.
    StrokePath(path, color, endMode, endMode, share > 0.0f ? 1 : 0, width);
}

// --- segmented ellipses and cubic curves -----------------------------------------------------

bool Graphics2D::EllipsePolygon(const Rectangle<float>& rect, int segments, int startQuadrant,
                                std::vector<Graphics2DPoint>& out) const {
    // The output is cleared even when the call returns false.
    out.clear();
    // False when culled, or below when the count is negative; a zero count picks the automatic
    // count as DrawEllipse does.
    if (IsOutsideClip(rect.x + translation.x, rect.y + translation.y, rect.width, rect.height)) return false;
    const float rx = rect.width * 0.5f, ry = rect.height * 0.5f;
    const float cx = rect.x + rx, cy = rect.y + ry;
    int n = segments != 0 ? segments : g2d::ToCount(std::round(10.0f * ApproxSqrt(std::max(rx, ry))));
    if (n <= 0) return false;
    // Points are in untranslated coordinates, and rotate by a fixed step from the start direction.
    n = std::min(n, kMaxPathPoints);
    float dx, dy;
    g2d::StartDirection(startQuadrant, dx, dy);
    const float a = g2d::kTwoPi / static_cast<float>(n);
    const float cs = std::cos(a), sn = std::sin(a);
    out.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        out.push_back({cx + rx * dx, cy + ry * dy});
        const float nx = dx * cs - dy * sn;
        dy = dx * sn + dy * cs;
        dx = nx;
    }
    return true;
}

namespace {

P UnitToward(const P& from, const P& to) {
    const P d = Sub(to, from);
    const float len = Length(d);
    return len > 0.0f ? P{d.x / len, d.y / len} : P{0.0f, 0.0f};
}

} // namespace

void Graphics2D::DrawEllipseSegments(const Rectangle<float>& rect, const Color& color, int segments,
                                     int startQuadrant, float width, float inset) {
    std::vector<P> pts;
    // Nothing is drawn when the polygon could not be built.
    if (!EllipsePolygon(rect, segments, startQuadrant, pts)) return;
    const size_t n = pts.size();
    auto edge = [&](const P& a, const P& b) {
        const P u = UnitToward(a, b);
        // Each edge is shortened by inset at both ends and drawn with round caps; DrawLine is
        // handed half the width.
        DrawLine(Add(a, Mul(u, inset)), Sub(b, Mul(u, inset)), color, 2, width * 0.5f);
    };
    // The closing edge from the last point to the first, then the n - 1 others, one edge per
    // point.
    edge(pts[n - 1], pts[0]);
    for (size_t k = 1; k < n; ++k) edge(pts[k - 1], pts[k]);
}

void Graphics2D::DrawEllipseJoints(const Rectangle<float>& rect, const Color& color, int segments,
                                   int startQuadrant, float width, float armLength) {
    std::vector<P> pts;
    if (!EllipsePolygon(rect, segments, startQuadrant, pts)) return;
    const size_t n = pts.size();
    // The three-point joint is reused for every vertex.
    std::vector<P> joint(3);
    for (size_t k = 0; k < n; ++k) {
        const P& vk = pts[k];
        const P& prev = pts[k == 0 ? n - 1 : k - 1];
        const P& next = pts[k + 1 == n ? 0 : k + 1];
        // Arms of armLength toward both neighbours; equal neighbours give a zero arm.
        joint[0] = Add(vk, Mul(UnitToward(vk, prev), armLength));
        joint[1] = vk;
        joint[2] = Add(vk, Mul(UnitToward(vk, next), armLength));
        DrawRoundPolyline(joint, color, width * 0.5f);
    }
}

void Graphics2D::DrawCubicCurve(const Graphics2DPoint& p0, const Graphics2DPoint& p1, const Graphics2DPoint& p2,
                                const Graphics2DPoint& p3, const Color& color, float width, int endMode) {
    const float l = Length(Sub(p1, p0)) + Length(Sub(p2, p1)) + Length(Sub(p3, p2));
    if (!std::isfinite(l)) return;
    // s = sqrt(0.6 * (l / 20)^2 + 225) is at least 15 pieces: l = 2000 gives sqrt(6225), about 79.
    const float lp = l / 20.0f;
    const float s = ApproxSqrt(lp * lp * 0.6f + 225.0f);
    if (!std::isfinite(s)) return;
    // Capped at kMaxPathPoints pieces, and at least 1.
    const int n = std::max(1, std::min(static_cast<int>(std::ceil(std::min(s, static_cast<float>(kMaxPathPoints)))),
                                       kMaxPathPoints));
    std::vector<P> pts;
    pts.reserve(static_cast<size_t>(n) + 1);
    pts.push_back(p0);
    // t grows by repeated addition; p3 is appended exactly afterwards rather than taken from t =
    // 1.
    const float step = 1.0f / static_cast<float>(n);
    float t = 0.0f;
    for (int i = 1; i < n; ++i) {
        t += step;
        const float mt = 1.0f - t;
        const float a = mt * mt * mt, b = 3.0f * mt * mt * t, c = 3.0f * mt * t * t, d = t * t * t;
        pts.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    pts.push_back(p3);
    // Bevel joins between the short pieces.
    DrawPolyline(pts, color, endMode, 1, width);
}

} // namespace v
