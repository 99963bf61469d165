// Images, filled shapes, strokes, joined lines and curves of the 2D renderer on the recording
// context: vertex and index counts, the geometry that decides what is seen, and shapes too large
// for the buffers.

#include "graphics2d_fakes.h"

#include "v/v_Buffer.h"
#include "v/v_Graphics2D.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using P = v::Graphics2DPoint;
using R = v::Rectangle<float>;

const v::Color kWhite(1, 1, 1, 1);

class Graphics2DShapes : public g2dfakes::Graphics2DFixture {
protected:
    // Vertices and indices one drawing adds to an empty renderer.
    std::pair<uint32_t, uint32_t> Counts(const std::function<void()>& draw) {
        g->Reset();
        draw();
        return {g->GetVertexCount(), g->GetIndexCount()};
    }

    const v::Graphics2DVertex& Vtx(uint32_t i) const {
        return reinterpret_cast<const v::Graphics2DVertex*>(g->GetVertexBuffer()->data)[i];
    }
    uint16_t Idx(uint32_t i) const { return reinterpret_cast<const uint16_t*>(g->GetIndexBuffer()->data)[i]; }

    v::Texture2D* MakeTexture(const std::string& id, int32_t format, int w, int h, int channels) {
        v::Resources::GetInstance().CreateTextureResource(id, format, w, h, channels, true, 0);
        textures.emplace_back(new v::Texture2D(v::Resources::GetInstance().GetTextureResource(id)));
        return textures.back().get();
    }

    void TearDown() override {
        textures.clear();
        g2dfakes::Graphics2DFixture::TearDown();
    }

    std::vector<std::unique_ptr<v::Texture2D>> textures;
};

struct CountCase {
    const char* name;
    std::function<void(v::Graphics2D&)> draw;
    uint32_t vertices;
    uint32_t indices;
};

void ExpectCounts(Graphics2DShapes* t, v::Graphics2D& g, const std::vector<CountCase>& cases) {
    for (const CountCase& c : cases) {
        g.Reset();
        c.draw(g);
        EXPECT_EQ(g.GetVertexCount(), c.vertices) << c.name;
        EXPECT_EQ(g.GetIndexCount(), c.indices) << c.name;
        // Every index of the shape names a vertex it wrote.
        for (uint32_t i = 0; i < g.GetIndexCount(); ++i)
            ASSERT_LT(reinterpret_cast<const uint16_t*>(g.GetIndexBuffer()->data)[i], g.GetVertexCount()) << c.name;
    }
    (void)t;
}

// The vertex count of a sector fan with this many rim points.
constexpr uint32_t FanV(uint32_t n) { return 2 * n + 1; }
constexpr uint32_t FanI(uint32_t n) { return 9 * (n - 1); }

} // namespace

TEST(Graphics2DMath, ApproximateRootsGiveTheSegmentCounts) {
    EXPECT_EQ(static_cast<int>(10.0f * v::ApproxSqrt(10.0f)), 31);
    EXPECT_EQ(static_cast<int>(10.0f * v::ApproxSqrt(16.0f)), 40);
    EXPECT_NEAR(10.0f * v::ApproxSqrt(50.0f), 70.743f, 0.001f);
    EXPECT_NEAR(v::ApproxSqrt(225.0f), 15.0034f, 0.0001f);
    EXPECT_NEAR(v::ApproxSqrt(285.0f), 16.885f, 0.001f);
    EXPECT_NEAR(v::ApproxInvSqrt(4.0f), 0.5f, 0.001f);
}

TEST(Graphics2DMath, IntersectLinesAndSegments) {
    struct Case {
        P p0, p1, q0, q1;
        bool lines;
        P linesOut;
        bool segments;
        P segmentsOut;
    };
    const Case cases[] = {
        // Crossing inside both segments.
        {{0, 0}, {2, 0}, {1, -1}, {1, 1}, true, {1, 0}, true, {1, 0}},
        // Parallel: the midpoint of the first, false.
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, {1, 0}, false, {1, 0}},
        // Coincident: the midpoint, true.
        {{0, 0}, {2, 0}, {3, 0}, {5, 0}, true, {1, 0}, true, {1, 0}},
        // The lines cross beyond the first segment's end.
        {{0, 0}, {2, 0}, {3, -1}, {3, 1}, true, {3, 0}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        P out{-7, -7};
        EXPECT_EQ(v::IntersectLines(c.p0, c.p1, c.q0, c.q1, out), c.lines);
        EXPECT_FLOAT_EQ(out.x, c.linesOut.x);
        EXPECT_FLOAT_EQ(out.y, c.linesOut.y);
        out = {-7, -7};
        EXPECT_EQ(v::IntersectSegments(c.p0, c.p1, c.q0, c.q1, out), c.segments);
        EXPECT_FLOAT_EQ(out.x, c.segmentsOut.x);
        EXPECT_FLOAT_EQ(out.y, c.segmentsOut.y);
    }
}

TEST_F(Graphics2DShapes, FilledShapeCounts) {
    ExpectCounts(this, *g, {
        {"circle r10 auto: 31 segments", [](v::Graphics2D& g) { g.FillCircle({50, 50}, kWhite, 0, 0, 10); }, 63, 279},
        {"circle r16 auto: 40 segments", [](v::Graphics2D& g) { g.FillCircle({50, 50}, kWhite, 0, 0, 16); }, 81, 360},
        {"ellipse 12 segments", [](v::Graphics2D& g) { g.FillEllipse({0, 0, 30, 10}, kWhite, 12, 1); }, 25, 108},
        {"ellipse of no size: centre only", [](v::Graphics2D& g) { g.FillEllipse({5, 5, 0, 0}, kWhite, 0, 0); }, 1, 0},
        {"ellipse negative count", [](v::Graphics2D& g) { g.FillEllipse({5, 5, 9, 9}, kWhite, -3, 0); }, 0, 0},
        {"arc r3 90: 6 rim points", [](v::Graphics2D& g) { g.FillArcGradient({9, 9}, kWhite, kWhite, 3, 0, 90); }, 13, 45},
        {"arc r100 90: 25", [](v::Graphics2D& g) { g.FillArcGradient({9, 9}, kWhite, kWhite, 100, 0, 90); }, FanV(25), FanI(25)},
        {"arc r100 180: 50", [](v::Graphics2D& g) { g.FillArcGradient({9, 9}, kWhite, kWhite, 100, 0, 180); }, FanV(50), FanI(50)},
        {"arc gradient r0 still a dot", [](v::Graphics2D& g) { g.FillArcGradient({9, 9}, kWhite, kWhite, 0, 0, 90); }, 13, 45},
        {"FillArc r0", [](v::Graphics2D& g) { g.FillArc({9, 9}, kWhite, 0, 0, 90); }, 0, 0},
        {"FillArc r-1", [](v::Graphics2D& g) { g.FillArc({9, 9}, kWhite, kWhite, -1, 0, 90); }, 0, 0},
        {"FillArc r3", [](v::Graphics2D& g) { g.FillArc({9, 9}, kWhite, 3, 0, 90); }, 13, 45},
        {"rounded rect r0 is a quad", [](v::Graphics2D& g) { g.FillRoundedRect({0, 0, 40, 20}, kWhite, 0); }, 4, 6},
        {"rounded rect r4", [](v::Graphics2D& g) { g.FillRoundedRect({0, 0, 40, 20}, kWhite, 4); }, 20 + 4 * 13, 42 + 4 * 45},
        {"shadow r0: four bars", [](v::Graphics2D& g) { g.DrawRectShadow({10, 10, 40, 20}, 0); }, 16, 24},
        {"shadow r3", [](v::Graphics2D& g) { g.DrawRectShadow({10, 10, 40, 20}, 3); }, 4 * 13 + 16, 4 * 45 + 24},
        {"triangle", [](v::Graphics2D& g) { g.FillTriangle({0, 0}, {10, 0}, {0, 10}, kWhite); }, 6, 21},
        {"quad", [](v::Graphics2D& g) { g.FillQuad({0, 0}, {10, 0}, {10, 10}, {0, 10}, kWhite); }, 4, 6},
        {"colour space", [](v::Graphics2D& g) { g.FillColorSpace({0, 0, 10, 10}); }, 4, 6},
        {"grid", [](v::Graphics2D& g) { g.FillGrid({0, 0, 10, 10}, {5, 5}, {1, 1}, kWhite, {10, 10}, {1, 1}, kWhite, {0, 0}); }, 4, 6},
    });
}

TEST_F(Graphics2DShapes, StrokeCounts) {
    ExpectCounts(this, *g, {
        {"line plain", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 5}, kWhite, 0, 2); }, 8, 18},
        {"line feathered", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 5}, kWhite, 1, 2); }, 12, 42},
        {"line round below 0.3 is feathered", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 5}, kWhite, 2, 0.2f); }, 12, 42},
        {"line round w2: two half-discs of radius 1", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 5}, kWhite, 2, 2); }, 8 + 2 * 13, 18 + 2 * 45},
        {"line mode 3", [](v::Graphics2D& g) { g.DrawLine({0, 0}, {10, 5}, kWhite, 3, 2); }, 0, 0},
        {"arc r1 90: 2 rings", [](v::Graphics2D& g) { g.DrawArc({9, 9}, kWhite, false, 1, 1, 0, 90); }, 8, 18},
        {"arc r1 90 feathered", [](v::Graphics2D& g) { g.DrawArc({9, 9}, kWhite, true, 1, 1, 0, 90); }, 16, 54},
        {"arc r10 360: 31 rings", [](v::Graphics2D& g) { g.DrawArc({9, 9}, kWhite, false, 10, 1, 0, 360); }, 124, 540},
        {"ellipse 20x20 auto: 32 segments", [](v::Graphics2D& g) { g.DrawEllipse({0, 0, 20, 20}, kWhite, 0, 0, 2); }, 128, 576},
        {"circle 7 segments", [](v::Graphics2D& g) { g.DrawCircle({20, 20}, kWhite, 7, 2, 5, 2); }, 28, 126},
        {"rounded outline r0 is DrawRect", [](v::Graphics2D& g) { g.DrawRoundedRect({0, 0, 40, 20}, kWhite, 2, 0); }, 16, 24},
        // Four lines and four arcs of radius 4.5 (5 rings each).
        {"rounded outline r4 w2", [](v::Graphics2D& g) { g.DrawRoundedRect({0, 0, 40, 20}, kWhite, 2, 4); }, 4 * 8 + 4 * 20, 4 * 18 + 4 * 72},
        {"corner marks r0: eight bars", [](v::Graphics2D& g) { g.DrawRoundedCornerMarks({0, 0, 40, 20}, kWhite, 2, 0, 99); }, 32, 48},
        {"corner marks L <= r: feathered arcs only", [](v::Graphics2D& g) { g.DrawRoundedCornerMarks({0, 0, 40, 20}, kWhite, 2, 4, 3); }, 4 * 28, 4 * 108},
        {"corner marks L > r: stubs and arcs", [](v::Graphics2D& g) { g.DrawRoundedCornerMarks({0, 0, 40, 20}, kWhite, 2, 4, 8); }, 8 * 8 + 4 * 20, 8 * 18 + 4 * 72},
    });
}

TEST_F(Graphics2DShapes, JoinAndPolylineCounts) {
    const P a{0, 0}, b{20, 0}, e{20, 20};
    // A quarter turn with round join: the wedge fan of radius 1 has 6 rim points.
    ExpectCounts(this, *g, {
        {"miter, feathered ends", [&](v::Graphics2D& g) { g.DrawJoinedLines(a, b, e, kWhite, 1, 2, 1, 0); }, 20, 78},
        {"miter, plain ends", [&](v::Graphics2D& g) { g.DrawJoinedLines(a, b, e, kWhite, 0, 2, 0, 0); }, 16, 54},
        {"bevel, plain ends", [&](v::Graphics2D& g) { g.DrawJoinedLines(a, b, e, kWhite, 0, 2, 0, 1); }, 17, 51},
        {"round join, plain ends", [&](v::Graphics2D& g) { g.DrawJoinedLines(a, b, e, kWhite, 0, 2, 0, 2); }, 15 + 13, 42 + 45},
        {"round join, round ends", [&](v::Graphics2D& g) { g.DrawJoinedLines(a, b, e, kWhite, 2, 2, 2, 2); }, 15 + 3 * 13, 42 + 3 * 45},
        {"bevel, feathered start only", [&](v::Graphics2D& g) { g.DrawJoinedLines(a, b, e, kWhite, 1, 2, 0, 1); }, 19, 63},
        {"polyline of none", [](v::Graphics2D& g) { g.DrawPolyline({}, kWhite, 1, 0, 2); }, 0, 0},
        {"polyline of one", [](v::Graphics2D& g) { g.DrawPolyline({{1, 1}}, kWhite, 1, 0, 2); }, 0, 0},
        {"polyline of two is a line", [](v::Graphics2D& g) { g.DrawPolyline({{1, 1}, {9, 9}}, kWhite, 1, 0, 2); }, 12, 42},
        {"polyline of three: one joint", [](v::Graphics2D& g) { g.DrawPolyline({{0, 0}, {20, 0}, {20, 20}}, kWhite, 1, 0, 2); }, 20, 78},
        // Four points: the outer ends feathered, the inner ends at the midpoint plain.
        {"polyline of four: two joints", [](v::Graphics2D& g) { g.DrawPolyline({{0, 0}, {20, 0}, {20, 20}, {40, 20}}, kWhite, 1, 1, 2); }, 2 * 17 + 4, 2 * 51 + 24},
        {"round polyline of two, thin", [](v::Graphics2D& g) { g.DrawRoundPolyline({{0, 0}, {9, 0}}, kWhite, 0.2f); }, 12, 42},
    });
}

TEST_F(Graphics2DShapes, SegmentedEllipseAndCubicCounts) {
    ExpectCounts(this, *g, {
        // 100 x 100 automatic: 71 edges, each a thin line (width 0.2: feathered ends).
        {"ellipse segments 100x100 auto", [](v::Graphics2D& g) { g.DrawEllipseSegments({0, 0, 100, 100}, kWhite, 0, 0, 0.4f, 1); }, 71 * 12, 71 * 42},
        {"ellipse segments 5", [](v::Graphics2D& g) { g.DrawEllipseSegments({0, 0, 100, 60}, kWhite, 5, 1, 0.4f, 1); }, 5 * 12, 5 * 42},
        // Each joint: three points, round ends and round join (three fans of 6 rim points).
        {"ellipse joints 5", [](v::Graphics2D& g) { g.DrawEllipseJoints({0, 0, 100, 60}, kWhite, 5, 1, 2, 4); }, 5 * (15 + 3 * 13), 5 * (42 + 3 * 45)},
        // Control polygon 200 long: 17 segments, 18 points, 16 bevel joints.
        {"cubic 200 long", [](v::Graphics2D& g) { g.DrawCubicCurve({0, 0}, {50, 0}, {150, 0}, {200, 0}, kWhite, 2, 0); }, 16 * 17, 16 * 51},
        // A short control polygon: 16 segments, 15 joints.
        {"cubic 12.4 long", [](v::Graphics2D& g) { g.DrawCubicCurve({0, 0}, {3, 0}, {6, 0}, {10, 5}, kWhite, 2, 0); }, 15 * 17, 15 * 51},
        // All four points equal: still 16 segments; each piece has no length and is a plain line.
        {"cubic of one point", [](v::Graphics2D& g) { g.DrawCubicCurve({5, 5}, {5, 5}, {5, 5}, {5, 5}, kWhite, 2, 0); }, 15 * 8, 15 * 18},
        {"cubic of infinite length", [](v::Graphics2D& g) { g.DrawCubicCurve({0, 0}, {INFINITY, 0}, {5, 5}, {5, 5}, kWhite, 2, 0); }, 0, 0},
    });
}

TEST_F(Graphics2DShapes, EllipseStartQuadrants) {
    struct Case {
        int quadrant;
        float x, y;
    };
    const Case cases[] = {{0, 50, 40}, {4, 50, 40}, {7, 50, 40}, {1, 60, 50}, {2, 50, 60}, {3, 40, 50}};
    for (const Case& c : cases) {
        g->Reset();
        g->FillCircle({50, 50}, kWhite, 8, c.quadrant, 10);
        EXPECT_FLOAT_EQ(Vtx(1).x, c.x) << c.quadrant;
        EXPECT_FLOAT_EQ(Vtx(1).y, c.y) << c.quadrant;
        // The next rim point follows clockwise on the screen (increasing angle, y down).
        const float angle0 = std::atan2(Vtx(1).y - 50, Vtx(1).x - 50);
        const float angle1 = std::atan2(Vtx(3).y - 50, Vtx(3).x - 50);
        EXPECT_NEAR(std::remainder(angle1 - angle0, 6.2831855f), 6.2831855f / 8, 1e-4f) << c.quadrant;
        // The fringe one pixel out with alpha 0; the last segment closes on the first rim vertex.
        EXPECT_NEAR(std::hypot(Vtx(2).x - 50, Vtx(2).y - 50), 11.0f, 1e-4f);
        EXPECT_EQ(Vtx(2).a, 0);
        EXPECT_EQ(Vtx(1).a, 255);
        EXPECT_EQ(Idx(7 * 9 + 2), 1);
    }
    // The outline: ring of four radii (r - 1 - w/2, r - w/2, r, r + 1) from the top.
    g->Reset();
    g->DrawCircle({50, 50}, kWhite, 0, 0, 5, 2);
    const float radii[4] = {3, 4, 5, 6};
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(Vtx(j).x, 50) << j;
        EXPECT_FLOAT_EQ(Vtx(j).y, 50 - radii[j]) << j;
        EXPECT_EQ(Vtx(j).a, j == 0 || j == 3 ? 0 : 255) << j;
    }
}

TEST_F(Graphics2DShapes, ShapesCullAgainstTheClipButFansAndTrianglesDoNot) {
    EXPECT_EQ(Counts([&] {
                  g->PushClipRectAbsolute({0, 0, 100, 100});
                  g->FillRoundedRect({200, 200, 40, 20}, kWhite, 4);
                  g->FillEllipse({100, 0, 10, 10}, kWhite, 0, 0);
                  g->DrawEllipse({0, 100, 10, 10}, kWhite, 0, 0, 1);
                  g->DrawRoundedRect({200, 0, 10, 10}, kWhite, 1, 2);
                  g->DrawRoundedCornerMarks({200, 0, 10, 10}, kWhite, 1, 2, 5);
                  g->FillCheckerBoard({300, 0, 10, 10}, 2);
                  g->FillGrid({300, 0, 10, 10}, {5, 5}, {1, 1}, kWhite, {10, 10}, {1, 1}, kWhite, {0, 0});
                  g->FillColorSpace({300, 0, 10, 10});
                  g->DrawEllipseSegments({300, 0, 10, 10}, kWhite, 0, 0, 1, 1);
                  g->DrawEllipseJoints({300, 0, 10, 10}, kWhite, 0, 0, 1, 1);
              }),
              (std::pair<uint32_t, uint32_t>(0, 0)));
    EXPECT_EQ(Counts([&] {
                  g->PushClipRectAbsolute({0, 0, 100, 100});
                  g->FillArcGradient({300, 300}, kWhite, kWhite, 3, 0, 90);
                  g->FillTriangle({300, 300}, {310, 300}, {300, 310}, kWhite);
              }),
              (std::pair<uint32_t, uint32_t>(13 + 6, 45 + 21)));
}

TEST_F(Graphics2DShapes, RoundedRectAndShadowGeometry) {
    g->Translate({100, 200});
    g->FillRoundedRect({0, 0, 40, 20}, v::Color(1, 0, 0, 0.5f), 0);
    // Radius 0: exactly FillRect's quad, translated.
    EXPECT_FLOAT_EQ(Vtx(0).x, 100);
    EXPECT_FLOAT_EQ(Vtx(3).x, 140);
    EXPECT_FLOAT_EQ(Vtx(3).y, 220);
    EXPECT_EQ(Vtx(0).a, 128);
    g->Reset();
    g->DrawRectShadow({10, 10, 40, 20}, 3);
    // The first fan: centre alpha 0.45 (115), rim fading to transparent.
    EXPECT_EQ(Vtx(0).a, 115);
    EXPECT_EQ(Vtx(1).a, 0);
    // The left bar after the four fans: inner edge 0.5 (128), outer edge 0.
    const uint32_t bar = 4 * 13;
    EXPECT_FLOAT_EQ(Vtx(bar).x, 7);
    EXPECT_EQ(Vtx(bar).a, 0);
    EXPECT_EQ(Vtx(bar + 1).a, 128);
    EXPECT_EQ(Vtx(bar + 3).a, 128);
}

TEST_F(Graphics2DShapes, TriangleFringeFacesOutwardForBothWindings) {
    const P p0{10, 10}, p1{60, 10}, p2{10, 50};
    auto fringe = [&](const P& a, const P& b, const P& c) {
        g->Reset();
        g->FillTriangle(a, b, c, kWhite);
        std::vector<std::pair<float, float>> out;
        for (uint32_t i = 3; i < 6; ++i) {
            EXPECT_EQ(Vtx(i).a, 0);
            out.push_back({Vtx(i).x, Vtx(i).y});
        }
        // Ordered by position rounded to a hundredth, so that float noise cannot swap two.
        std::sort(out.begin(), out.end(), [](const auto& p, const auto& q) {
            return std::make_pair(std::lround(p.first * 100), std::lround(p.second * 100)) <
                   std::make_pair(std::lround(q.first * 100), std::lround(q.second * 100));
        });
        return out;
    };
    const auto ccw = fringe(p0, p1, p2);
    const auto cw = fringe(p0, p2, p1);
    const auto sortedByY = [](std::vector<std::pair<float, float>> v) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return v;
    };
    ASSERT_EQ(ccw.size(), cw.size());
    for (size_t i = 0; i < cw.size(); ++i) {
        EXPECT_NEAR(ccw[i].first, cw[i].first, 1e-4f);
        EXPECT_NEAR(ccw[i].second, cw[i].second, 1e-4f);
    }
    // The right-angle corner at p0 (the topmost fringe point) is mitred one pixel out on both edges.
    EXPECT_NEAR(sortedByY(ccw)[0].first, 9.0f, 1e-4f);
    EXPECT_NEAR(sortedByY(ccw)[0].second, 9.0f, 1e-4f);
}

TEST_F(Graphics2DShapes, ImageFitModes) {
    v::Texture2D* wide = MakeTexture("test.g2d.wide", v::PixelFormat::RGBA8, 200, 100, 4);
    v::Texture2D* small = MakeTexture("test.g2d.small", v::PixelFormat::RGBA8, 30, 30, 4);
    struct Case {
        const char* name;
        v::Texture2D* texture;
        R rect;
        int mode, alignH, alignV;
        R quad;
    };
    const Case cases[] = {
        {"contain, centred", wide, {0, 0, 100, 100}, 3, 2, 2, {0, 25, 100, 50}},
        {"contain, end", wide, {0, 0, 100, 100}, 3, 3, 3, {0, 50, 100, 50}},
        {"contain, start", wide, {0, 0, 100, 100}, 3, 1, 1, {0, 0, 100, 50}},
        {"cover, centred", wide, {0, 0, 100, 100}, 2, 2, 2, {-50, 0, 200, 100}},
        {"cover, end", wide, {0, 0, 100, 100}, 2, 3, 3, {-100, 0, 200, 100}},
        {"natural, centred and floored", small, {0, 0, 101, 101}, 4, 1, 1, {35, 35, 30, 30}},
        {"stretch", small, {5, 6, 7, 8}, 0, 2, 2, {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        g->Reset();
        g->DrawImage(c.rect, kWhite, c.texture, false, false, c.mode, {0, 0}, {1, 1}, c.alignH, c.alignV);
        ASSERT_EQ(g->GetVertexCount(), 4u) << c.name;
        EXPECT_FLOAT_EQ(Vtx(0).x, c.quad.x) << c.name;
        EXPECT_FLOAT_EQ(Vtx(0).y, c.quad.y) << c.name;
        EXPECT_FLOAT_EQ(Vtx(3).x, c.quad.x + c.quad.width) << c.name;
        EXPECT_FLOAT_EQ(Vtx(3).y, c.quad.y + c.quad.height) << c.name;
    }

    // Mirror and flip swap the corners' texture coordinates.
    g->Reset();
    g->DrawImage({0, 0, 10, 10}, kWhite, small, true, true, 0, {0, 0}, {1, 1}, 1, 1);
    EXPECT_FLOAT_EQ(Vtx(0).u, 1);
    EXPECT_FLOAT_EQ(Vtx(0).v, 1);
    EXPECT_FLOAT_EQ(Vtx(3).u, 0);
    EXPECT_FLOAT_EQ(Vtx(3).v, 0);
    EXPECT_FLOAT_EQ(Vtx(1).u, 0);
    EXPECT_FLOAT_EQ(Vtx(1).v, 1);

    // Nothing to fit: a region of no width or height, or a texture without a resource.
    v::Texture2D empty(nullptr);
    for (int mode : {2, 3, 4}) {
        EXPECT_EQ(Counts([&] { g->DrawImage({0, 0, 10, 10}, kWhite, wide, false, false, mode, {0.5f, 0}, {0.5f, 1}, 2, 2); }),
                  (std::pair<uint32_t, uint32_t>(0, 0))) << mode;
        EXPECT_EQ(Counts([&] { g->DrawImage({0, 0, 10, 10}, kWhite, wide, false, false, mode, {0, 0.3f}, {1, 0.3f}, 2, 2); }),
                  (std::pair<uint32_t, uint32_t>(0, 0))) << mode;
        EXPECT_EQ(Counts([&] { g->DrawImage({0, 0, 10, 10}, kWhite, &empty, false, false, mode, {0, 0}, {1, 1}, 2, 2); }),
                  (std::pair<uint32_t, uint32_t>(0, 0))) << mode;
    }
    // Stretching needs no size.
    EXPECT_EQ(Counts([&] { g->DrawImage({0, 0, 10, 10}, kWhite, &empty, false, false, 0, {0, 0}, {1, 1}, 2, 2); }),
              (std::pair<uint32_t, uint32_t>(4, 6)));
    EXPECT_EQ(Counts([&] { g->DrawImage({0, 0, 10, 10}, kWhite, nullptr, false, false, 0, {0, 0}, {1, 1}, 2, 2); }),
              (std::pair<uint32_t, uint32_t>(0, 0)));
    EXPECT_TRUE(g->GetBatches().empty());
}

TEST_F(Graphics2DShapes, ImageShaderByPixelFormatAndBatching) {
    v::Texture2D* rgba = MakeTexture("test.g2d.rgba", v::PixelFormat::RGBA8, 4, 4, 4);
    v::Texture2D* a8 = MakeTexture("test.g2d.a8", v::PixelFormat::A8, 4, 4, 1);
    v::Texture2D* d16 = MakeTexture("test.g2d.d16", v::PixelFormat::Depth16, 4, 4, 1);
    v::Texture2D* d24 = MakeTexture("test.g2d.d24", v::PixelFormat::Depth24, 4, 4, 1);
    v::Texture2D* d32 = MakeTexture("test.g2d.d32", v::PixelFormat::Depth32, 4, 4, 1);
    v::Texture2D* ds1 = MakeTexture("test.g2d.ds1", v::PixelFormat::Depth24Stencil8, 4, 4, 1);
    v::Texture2D* ds2 = MakeTexture("test.g2d.ds2", v::PixelFormat::Depth24Stencil8, 4, 4, 2);
    using G = v::Graphics2D;
    const std::pair<v::Texture2D*, int> cases[] = {{rgba, G::SetImage},      {a8, G::SetImageAlpha},
                                                   {d16, G::SetImageDepth},  {d24, G::SetImageDepth},
                                                   {d32, G::SetImageDepth},  {ds1, G::SetImageAlpha},
                                                   {ds2, G::SetImage}};
    for (const auto& c : cases) EXPECT_EQ(g->ImageShaderFor(c.first), g->GetShaderParameters(c.second));

    g->Reset();
    g->DrawImage({0, 0, 10, 10}, kWhite, rgba, false, false, 0, {0, 0}, {1, 1}, 1, 1);
    g->DrawImage({20, 0, 10, 10}, kWhite, rgba, false, false, 3, {0, 0}, {1, 1}, 1, 1);
    ASSERT_EQ(g->GetBatches().size(), 1u);
    EXPECT_EQ(g->GetBatches()[0].indexCount, 12);
    g->DrawImage({40, 0, 10, 10}, kWhite, a8, false, false, 0, {0, 0}, {1, 1}, 1, 1);
    // The caller's set wins; without one the table decides.
    g->DrawImageUV({0, 0, 5, 5}, kWhite, d16, {0, 0}, {1, 0}, {0, 1}, {1, 1}, g->GetShaderParameters(G::SetImage));
    g->DrawImageUV({0, 0, 5, 5}, kWhite, d16, {0, 0}, {1, 0}, {0, 1}, {1, 1});
    ASSERT_EQ(g->GetBatches().size(), 4u);
    EXPECT_EQ(g->GetBatches()[1].shader, g->GetShaderParameters(G::SetImageAlpha));
    EXPECT_EQ(g->GetBatches()[2].shader, g->GetShaderParameters(G::SetImage));
    EXPECT_EQ(g->GetBatches()[2].texture, d16);
    EXPECT_EQ(g->GetBatches()[3].shader, g->GetShaderParameters(G::SetImageDepth));
    g->Flush();
    ASSERT_EQ(context->draws.size(), 4u);
    EXPECT_EQ(context->draws[0].texture0, rgba);
    EXPECT_EQ(context->draws[0].fragment, g->GetShaderParameters(G::SetImage));

    // An atlas image: a coverage mask in the white texture's batch, with its own corners.
    const uint8_t pixels[4] = {255, 0, 0, 255};
    const int id = store->AddAtlasImage(pixels, 2, 2);
    ASSERT_GT(id, 0);
    const v::Graphics2DAtlasImage* image = store->FindAtlasImage(id);
    g->Reset();
    g->DrawAtlasImage({1, 2, 3, 4}, kWhite, id);
    g->DrawAtlasImage({1, 2, 3, 4}, kWhite, id + 1000);
    ASSERT_EQ(g->GetVertexCount(), 4u);
    EXPECT_EQ(g->GetBatches()[0].texture, nullptr);
    EXPECT_EQ(g->GetBatches()[0].shader, nullptr);
    EXPECT_FLOAT_EQ(Vtx(0).u, image->uMin);
    EXPECT_FLOAT_EQ(Vtx(3).v, image->vMax);
    EXPECT_FLOAT_EQ(Vtx(3).x, 4);
}

TEST_F(Graphics2DShapes, ShaderFillsAndTheirUniforms) {
    v::ShaderParameters* checker = g->GetShaderParameters(v::Graphics2D::SetCheckerBoard);
    v::ShaderParameters* grid = g->GetShaderParameters(v::Graphics2D::SetGrid);
    auto float4 = [](v::ShaderParameters* set, const char* id, int i) {
        const v::ShaderParameterValue* value = set->Find(id, v::ShaderParameterType::Float4);
        return value == nullptr ? NAN : reinterpret_cast<const float*>(value->GetData())[i];
    };
    // Each checker board is flushed with its own cell size.
    g->FillCheckerBoard({0, 0, 100, 50}, 10);
    EXPECT_TRUE(g->GetBatches().empty());
    ASSERT_EQ(context->draws.size(), 1u);
    EXPECT_EQ(context->draws[0].fragment, checker);
    const v::ShaderParameterValue* resSize = checker->Find("fs_pcs.res_size", v::ShaderParameterType::Float3);
    ASSERT_NE(resSize, nullptr);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(resSize->GetData())[2], 10);
    g->FillCheckerBoard({0, 0, 100, 50}, 4);
    EXPECT_EQ(context->draws.size(), 2u);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(resSize->GetData())[2], 4);
    // Texture coordinates: v is 1 at the top.
    ASSERT_EQ(context->draws[1].vertices.size(), 6u);
    EXPECT_FLOAT_EQ(context->draws[1].vertices[0].v, 1);
    EXPECT_FLOAT_EQ(context->draws[1].vertices[2].v, 0);

    // Grids are not flushed: both quads share the uniforms set last.
    g->FillGrid({0, 0, 10, 10}, {5, 5}, {1, 1}, v::Color(1, 0, 0, 1), {10, 10}, {2, 2}, kWhite, {3, 4});
    g->FillGrid({0, 0, 20, 30}, {6, 7}, {1, 2}, v::Color(0, 1, 0, 1), {12, 14}, {2, 3}, kWhite, {5, 6});
    ASSERT_EQ(g->GetBatches().size(), 1u);
    EXPECT_EQ(g->GetBatches()[0].indexCount, 12);
    EXPECT_FLOAT_EQ(float4(grid, "fs_pcs.res_offset", 1), 30);
    EXPECT_FLOAT_EQ(float4(grid, "fs_pcs.res_offset", 3), 6);
    EXPECT_FLOAT_EQ(float4(grid, "fs_pcs.minor_color", 1), 1);
    EXPECT_FLOAT_EQ(float4(grid, "fs_pcs.minor_size_space", 3), 7);
    EXPECT_FLOAT_EQ(float4(grid, "fs_pcs.major_size_space", 0), 2);
    EXPECT_FLOAT_EQ(float4(grid, "fs_pcs.major_size_space", 2), 12);
    g->FillColorSpace({0, 0, 10, 10});
    ASSERT_EQ(g->GetBatches().size(), 2u);
    EXPECT_EQ(g->GetBatches()[1].shader, g->GetShaderParameters(v::Graphics2D::SetColorSpace));
}

TEST_F(Graphics2DShapes, LineGeometryAndRoundEnds) {
    // The normal comes from the approximate inverse square root (about 0.2 % off).
    const float tol = 0.01f;
    g->Translate({1, 2});
    g->DrawLine({0, 0}, {10, 0}, kWhite, 1, 2);
    // Normal (0, -1): vertex 0 is the fringe below the line at A, 3 the fringe above.
    EXPECT_NEAR(Vtx(0).y, 2 + 2, tol);
    EXPECT_NEAR(Vtx(1).y, 2 + 1, tol);
    EXPECT_NEAR(Vtx(2).y, 2 - 1, tol);
    EXPECT_NEAR(Vtx(3).y, 2 - 2, tol);
    EXPECT_EQ(Vtx(0).a, 0);
    EXPECT_EQ(Vtx(1).a, 255);
    // Feathered ends one pixel beyond both end points.
    EXPECT_NEAR(Vtx(8).x, 1 - 1, tol);
    EXPECT_NEAR(Vtx(10).x, 11 + 1, tol);

    g->Reset();
    g->DrawLine({0, 0}, {10, 0}, kWhite, 2, 2);
    // The half-discs of radius 1 face away from the other end: the first from the bottom (90
    // degrees) over the left to the top, the second from the top over the right.
    const uint32_t fan1 = 8, fan2 = 8 + 13;
    EXPECT_NEAR(Vtx(fan1 + 1).y, 1, tol);
    EXPECT_NEAR(Vtx(fan1 + 11).y, -1, tol);
    EXPECT_NEAR(Vtx(fan2 + 1).y, -1, tol);
    EXPECT_NEAR(Vtx(fan2 + 11).y, 1, tol);
    for (uint32_t i = 1; i < 13; i += 2) {
        EXPECT_NEAR(std::hypot(Vtx(fan1 + i).x, Vtx(fan1 + i).y), 1, tol) << i;
        EXPECT_LE(Vtx(fan1 + i).x, tol) << i;
        EXPECT_GE(Vtx(fan2 + i).x, 10 - tol) << i;
    }
    // A line of no length in round mode is a full disc of the width.
    g->Reset();
    g->DrawLine({5, 5}, {5, 5}, kWhite, 2, 2);
    EXPECT_EQ(g->GetVertexCount(), 8u + 2 * 13);
    for (uint32_t i = 0; i < g->GetVertexCount(); ++i) {
        EXPECT_TRUE(std::isfinite(Vtx(i).x)) << i;
        EXPECT_TRUE(std::isfinite(Vtx(i).y)) << i;
    }
}

TEST_F(Graphics2DShapes, ArcRingsAndFeatheredCaps) {
    g->DrawArc({0, 0}, kWhite, true, 10, 2, 0, 90);
    // A = sqrt~(10) x 2.5 = 7.9: 7 rings between the two cap rings.
    ASSERT_EQ(g->GetVertexCount(), 4u * 9);
    // The first arc ring lies at angle 0 with radii r - 1 - w/2 .. r + 1.
    const float radii[4] = {8, 9, 10, 11};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(Vtx(4 + j).x, radii[j], 1e-4f);
        EXPECT_NEAR(Vtx(4 + j).y, 0, 1e-4f);
        // The start cap one pixel back along the tangent, transparent.
        EXPECT_NEAR(Vtx(j).x, radii[j], 1e-4f);
        EXPECT_NEAR(Vtx(j).y, -1, 1e-4f);
        EXPECT_EQ(Vtx(j).a, 0);
    }
    // The last arc ring at 90 degrees, the end cap one pixel further around.
    EXPECT_NEAR(Vtx(4 * 7 + 2).x, 0, 1e-4f);
    EXPECT_NEAR(Vtx(4 * 7 + 2).y, 10, 1e-4f);
    EXPECT_NEAR(Vtx(4 * 8 + 2).x, -1, 1e-4f);
    EXPECT_NEAR(Vtx(4 * 8 + 2).y, 10, 1e-4f);
    // Without the flag a full turn stays open: first and last ring separate but equal.
    g->Reset();
    g->DrawArc({0, 0}, kWhite, false, 10, 2, 0, 360);
    ASSERT_EQ(g->GetVertexCount(), 124u);
    EXPECT_NEAR(Vtx(0).x, Vtx(120).x, 1e-3f);
    EXPECT_NEAR(Vtx(0).y, Vtx(120).y, 1e-3f);
}

TEST_F(Graphics2DShapes, JoinGeometry) {
    const P a{0, 0}, b{20, 0}, e{20, 20};
    // Miter: the outer corner at B + o1 + o2, whichever way the corner is drawn.
    g->DrawJoinedLines(a, b, e, kWhite, 0, 4, 0, 0);
    EXPECT_NEAR(Vtx(7).x, 22, 1e-4f);
    EXPECT_NEAR(Vtx(7).y, -2, 1e-4f);
    EXPECT_NEAR(Vtx(2).x, 18, 1e-4f);  // inner miter point
    EXPECT_NEAR(Vtx(2).y, 2, 1e-4f);
    g->Reset();
    g->DrawJoinedLines(e, b, a, kWhite, 0, 4, 0, 0);
    EXPECT_NEAR(Vtx(7).x, 22, 1e-4f);
    EXPECT_NEAR(Vtx(7).y, -2, 1e-4f);
    // Bevel: the corner cut from B + o1 to B + o2; the cut's fringe one pixel beyond it.
    g->Reset();
    g->DrawJoinedLines(a, b, e, kWhite, 0, 4, 0, 1);
    EXPECT_NEAR(Vtx(3).x, 20, 1e-4f);
    EXPECT_NEAR(Vtx(3).y, -2, 1e-4f);
    EXPECT_NEAR(Vtx(4).x, 22, 1e-4f);
    EXPECT_NEAR(Vtx(4).y, 0, 1e-4f);
    EXPECT_NEAR(Vtx(15).x, 20 + std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(Vtx(15).y, -2 - std::sqrt(0.5f), 1e-4f);
    // Round: vertex 7 is B and a quarter fan of radius 2 fills the outer wedge (-90..0 degrees).
    g->Reset();
    g->DrawJoinedLines(a, b, e, kWhite, 0, 4, 0, 2);
    EXPECT_FLOAT_EQ(Vtx(7).x, 20);
    EXPECT_FLOAT_EQ(Vtx(7).y, 0);
    EXPECT_NEAR(Vtx(15 + 1).x, 20, 1e-4f);
    EXPECT_NEAR(Vtx(15 + 1).y, -2, 1e-4f);
    EXPECT_NEAR(Vtx(15 + 11).x, 22, 1e-3f);
    EXPECT_NEAR(Vtx(15 + 11).y, 0, 1e-3f);

    // Outer normals at 170 and -170 degrees: the wedge is the turn (20 degrees), not the rest.
    g->Reset();
    const P bb{-3.4730f, -19.6962f};
    g->DrawJoinedLines({0, 0}, bb, {0, -39.3923f}, kWhite, 0, 4, 0, 2);
    ASSERT_EQ(g->GetVertexCount(), 15u + 13);
    const float start = std::atan2(Vtx(16).y - bb.y, Vtx(16).x - bb.x);
    const float end = std::atan2(Vtx(26).y - bb.y, Vtx(26).x - bb.x);
    EXPECT_NEAR(std::fabs(start), 170 * 0.017453292f, 0.01f);
    EXPECT_NEAR(std::fabs(std::remainder(end - start, 6.2831855f)), 20 * 0.017453292f, 0.01f);

    // Three collinear points: an unbroken band, every vertex finite.
    g->Reset();
    g->DrawJoinedLines({0, 0}, {10, 0}, {20, 0}, kWhite, 1, 2, 1, 0);
    for (uint32_t i = 0; i < g->GetVertexCount(); ++i) {
        ASSERT_TRUE(std::isfinite(Vtx(i).x)) << i;
        ASSERT_TRUE(std::isfinite(Vtx(i).y)) << i;
        EXPECT_LE(std::fabs(Vtx(i).y), 2.0f + 1e-4f) << i;
    }
    // Join modes outside 0..2 are held to the nearest mode; a half of no length is a line.
    EXPECT_EQ(Counts([&] { g->DrawJoinedLines(a, b, e, kWhite, 0, 2, 0, 9); }), Counts([&] { g->DrawJoinedLines(a, b, e, kWhite, 0, 2, 0, 2); }));
    EXPECT_EQ(Counts([&] { g->DrawJoinedLines(a, b, e, kWhite, 0, 2, 0, -1); }), (std::pair<uint32_t, uint32_t>(16, 54)));
    EXPECT_EQ(Counts([&] { g->DrawJoinedLines(a, a, e, kWhite, 1, 2, 1, 0); }), (std::pair<uint32_t, uint32_t>(12, 42)));
    EXPECT_EQ(Counts([&] { g->DrawJoinedLines(a, b, b, kWhite, 1, 2, 0, 0); }), (std::pair<uint32_t, uint32_t>(8, 18)));
}

TEST_F(Graphics2DShapes, PolylinePiecesMeetAtMidpoints) {
    g->DrawPolyline({{0, 0}, {20, 0}, {20, 20}, {40, 20}}, kWhite, 0, 1, 2);
    // First joint ends at (20, 10) and the second starts there: vertex 5/6 and 0/1 of the pieces.
    ASSERT_EQ(g->GetVertexCount(), 34u);
    const float endX = (Vtx(5).x + Vtx(6).x) / 2, endY = (Vtx(5).y + Vtx(6).y) / 2;
    const float startX = (Vtx(17).x + Vtx(18).x) / 2, startY = (Vtx(17).y + Vtx(18).y) / 2;
    EXPECT_NEAR(endX, 20, 1e-4f);
    EXPECT_NEAR(endY, 10, 1e-4f);
    EXPECT_NEAR(startX, 20, 1e-4f);
    EXPECT_NEAR(startY, 10, 1e-4f);
}

namespace {

// A path as a dense list of points: straight legs and quadratic curves.
struct Path {
    std::vector<P> points;
    Path& Line(P a, P b) {
        for (int i = 0; i <= 200; ++i) points.push_back({a.x + (b.x - a.x) * i / 200.0f, a.y + (b.y - a.y) * i / 200.0f});
        return *this;
    }
    Path& Quad(P a, P c, P b) {
        for (int i = 0; i <= 400; ++i) {
            const float t = i / 400.0f, m = 1 - t;
            points.push_back({m * m * a.x + 2 * m * t * c.x + t * t * b.x, m * m * a.y + 2 * m * t * c.y + t * t * b.y});
        }
        return *this;
    }
    float Distance(float x, float y) const {
        float best = std::numeric_limits<float>::max();
        for (const P& p : points) best = std::min(best, std::hypot(p.x - x, p.y - y));
        return best;
    }
};

} // namespace

TEST_F(Graphics2DShapes, QuadraticCurvesAndSmoothPolylinesFollowTheirPaths) {
    const float w = 1.0f;
    struct Case {
        const char* name;
        std::function<void(v::Graphics2D&)> draw;
        Path path;
        float deepest; // the largest y of the stroke's solid edge
        bool sharp = false; // miter points stand off the path by up to the width
    } cases[] = {
        // The check mark of an 8 x 8 box: (0, 4) to (8, 0) pulled towards (4, 8), lowest at t = 1/3.
        {"quadratic", [&](v::Graphics2D& g) { g.DrawQuadraticCurve({0, 4}, {4, 8}, {8, 0}, kWhite, 1, w, 1, 0); },
         Path().Quad({0, 4}, {4, 8}, {8, 0}), 48.0f / 9.0f + 0.5f},
        {"chevron, curve 0: sharp", [&](v::Graphics2D& g) { g.DrawSmoothPolyline({{0, 0}, {10, 10}, {20, 0}}, kWhite, 0, 0, w); },
         Path().Line({0, 0}, {10, 10}).Line({10, 10}, {20, 0}), 10 + std::sqrt(0.5f), true},
        {"chevron, curve 2: bent over half of each leg", [&](v::Graphics2D& g) { g.DrawSmoothPolyline({{0, 0}, {10, 10}, {20, 0}}, kWhite, 0, 2, w); },
         Path().Line({0, 0}, {5, 5}).Quad({5, 5}, {10, 10}, {15, 5}).Line({15, 5}, {20, 0}), 8},
        {"chevron, curve 4: end to end", [&](v::Graphics2D& g) { g.DrawSmoothPolyline({{0, 0}, {10, 10}, {20, 0}}, kWhite, 0, 4, w); },
         Path().Quad({0, 0}, {10, 10}, {20, 0}), 5.5f},
        {"chevron, curve 9: as 4", [&](v::Graphics2D& g) { g.DrawSmoothPolyline({{0, 0}, {10, 10}, {20, 0}}, kWhite, 0, 9, w); },
         Path().Quad({0, 0}, {10, 10}, {20, 0}), 5.5f},
        // Unequal legs: the bend reaches the same distance (half the shorter leg, 5) on both.
        {"corner of unequal legs", [&](v::Graphics2D& g) { g.DrawSmoothPolyline({{0, 0}, {10, 0}, {10, 40}}, kWhite, 0, 2, w); },
         Path().Line({0, 0}, {5, 0}).Quad({5, 0}, {10, 0}, {10, 5}).Line({10, 5}, {10, 40}), 40},
        // Four points: two corners whose legs meet at the middle segment's midpoint (20, 10).
        {"two corners", [&](v::Graphics2D& g) { g.DrawSmoothPolyline({{0, 0}, {20, 0}, {20, 20}, {40, 20}}, kWhite, 0, 4, w); },
         Path().Line({0, 0}, {10, 0}).Quad({10, 0}, {20, 0}, {20, 10}).Quad({20, 10}, {20, 20}, {30, 20}).Line({30, 20}, {40, 20}), 20.5f},
    };
    for (const Case& c : cases) {
        g->Reset();
        c.draw(*g);
        ASSERT_GT(g->GetVertexCount(), 0u) << c.name;
        float deepest = -1e9f;
        for (uint32_t i = 0; i < g->GetVertexCount(); ++i) {
            const v::Graphics2DVertex& vtx = Vtx(i);
            ASSERT_TRUE(std::isfinite(vtx.x) && std::isfinite(vtx.y)) << c.name;
            if (vtx.a != 255) continue;
            // Solid vertices lie on the stroke's edges (sharp corners: on their miter points).
            const float limit = c.sharp ? w : 0.5f * w + 0.2f; // chords of about 3 units cut the bends
            EXPECT_LE(c.path.Distance(vtx.x, vtx.y), limit) << c.name << " at " << vtx.x << ", " << vtx.y;
            deepest = std::max(deepest, vtx.y);
        }
        // The stroke reaches as deep as its path allows, and no deeper.
        EXPECT_NEAR(deepest, c.deepest, 0.15f) << c.name;
    }
}

TEST_F(Graphics2DShapes, SmoothPolylineOfFewPoints) {
    ExpectCounts(this, *g, {
        {"none", [](v::Graphics2D& g) { g.DrawSmoothPolyline({}, kWhite, 1, 2, 2); }, 0, 0},
        {"one", [](v::Graphics2D& g) { g.DrawSmoothPolyline({{3, 3}}, kWhite, 1, 2, 2); }, 0, 0},
        {"two: a line", [](v::Graphics2D& g) { g.DrawSmoothPolyline({{1, 1}, {9, 9}}, kWhite, 1, 2, 2); }, 12, 42},
        // Repeated points make no segment.
        {"three with a repeat: a line", [](v::Graphics2D& g) { g.DrawSmoothPolyline({{1, 1}, {1, 1}, {9, 9}}, kWhite, 1, 2, 2); }, 12, 42},
        {"all the same point", [](v::Graphics2D& g) { g.DrawSmoothPolyline({{1, 1}, {1, 1}, {1, 1}}, kWhite, 1, 2, 2); }, 0, 0},
        // Curve 0: DrawPolyline with mitred joins.
        {"sharp corners", [](v::Graphics2D& g) { g.DrawSmoothPolyline({{0, 0}, {20, 0}, {20, 20}, {40, 20}}, kWhite, 1, 0, 2); }, 2 * 16 + 4, 2 * 54 + 24},
    });
}

TEST_F(Graphics2DShapes, EllipsePolygonAndSegmentsLeaveTheirGaps) {
    // Four segments from the right: vertices (60, 50), (50, 60), (40, 50), (50, 40); the closing
    // edge from the top vertex to the right one comes first, inset by 2 at both ends.
    g->DrawEllipseSegments({40, 40, 20, 20}, kWhite, 4, 1, 0.4f, 2);
    const float s = 2 / std::sqrt(2.0f);
    // Line vertex 1 and 2 straddle the start, 5 and 6 the end.
    EXPECT_NEAR((Vtx(1).x + Vtx(2).x) / 2, 50 + s, 1e-3f);
    EXPECT_NEAR((Vtx(1).y + Vtx(2).y) / 2, 40 + s, 1e-3f);
    EXPECT_NEAR((Vtx(5).x + Vtx(6).x) / 2, 60 - s, 1e-3f);
    EXPECT_NEAR((Vtx(5).y + Vtx(6).y) / 2, 50 - s, 1e-3f);
    // The next edge runs from the right vertex to the bottom one.
    EXPECT_NEAR((Vtx(12 + 1).x + Vtx(12 + 2).x) / 2, 60 - s, 1e-3f);
    EXPECT_NEAR((Vtx(12 + 1).y + Vtx(12 + 2).y) / 2, 50 + s, 1e-3f);
    // Nothing for a polygon of no vertex.
    EXPECT_EQ(Counts([&] { g->DrawEllipseSegments({0, 0, 0, 0}, kWhite, 0, 0, 1, 1); }), (std::pair<uint32_t, uint32_t>(0, 0)));
    EXPECT_EQ(Counts([&] { g->DrawEllipseJoints({0, 0, 10, 10}, kWhite, -4, 0, 1, 1); }), (std::pair<uint32_t, uint32_t>(0, 0)));
}

TEST_F(Graphics2DShapes, DashesMoveWithTheInjectedClock) {
    double now = 0;
    g->SetClock([&] { return now; });
    auto dashStarts = [&](double ms) {
        now = ms;
        g->Reset();
        g->Translate({3, 4});
        g->DrawRectDashed({10, 20, 40, 30}, kWhite, v::Color(1, 0, 0, 1), 1);
        EXPECT_FLOAT_EQ(g->GetTranslation().x, 3);
        EXPECT_FLOAT_EQ(g->GetTranslation().y, 4);
        // The outline's four bars, then pairs of quads: top and bottom dash (the bottom one at
        // y 20 + 4 + 30 - 1), then left and right dashes.
        std::vector<std::pair<float, float>> top;
        for (uint32_t q = 4; 4 * (q + 1) < g->GetVertexCount(); q += 2) {
            if (Vtx(4 * (q + 1)).y != 53) break;
            top.push_back({Vtx(4 * q).x - 13, Vtx(4 * q + 1).x - Vtx(4 * q).x});
        }
        return top;
    };
    const auto at0 = dashStarts(0);
    const auto at250 = dashStarts(250);
    const auto at500 = dashStarts(500);
    // At 0: s0 = -5, a dash of no length at 0, then 5..10, 15..20, ... 35..40.
    ASSERT_EQ(at0.size(), 5u);
    EXPECT_FLOAT_EQ(at0[0].second, 0);
    EXPECT_FLOAT_EQ(at0[1].first, 5);
    EXPECT_FLOAT_EQ(at0[4].first, 35);
    EXPECT_FLOAT_EQ(at0[4].second, 5);
    // 250 ms later the pattern has moved by 5: 0..5, 10..15, ... 30..35.
    ASSERT_EQ(at250.size(), 4u);
    EXPECT_FLOAT_EQ(at250[0].first, 0);
    EXPECT_FLOAT_EQ(at250[0].second, 5);
    EXPECT_FLOAT_EQ(at250[3].first, 30);
    // A full period later the picture repeats.
    ASSERT_EQ(at500.size(), at0.size());
    for (size_t i = 0; i < at0.size(); ++i) EXPECT_FLOAT_EQ(at500[i].first, at0[i].first);
    // A dash never reaches past the edge, also the one cut at the start (s0 = -1 here).
    now = 200;
    g->Reset();
    g->DrawRectDashed({0, 0, 3, 3}, kWhite, kWhite, 1);
    EXPECT_GT(g->GetVertexCount(), 16u);
    for (uint32_t q = 4; 4 * q < g->GetVertexCount(); ++q) {
        EXPECT_LE(Vtx(4 * q + 3).x, 3.0f) << q;
        EXPECT_LE(Vtx(4 * q + 3).y, 3.0f) << q;
    }
}

TEST_F(Graphics2DShapes, DashedFramesOfAnySizeEnd) {
    g->SetClock([] { return 1234.0; });
    // Huge or non-finite frames draw only what the viewport can show, and return.
    g->DrawRectDashed({-1e9f, -1e9f, 3e9f, 3e9f}, kWhite, kWhite, 1);
    EXPECT_TRUE(context->draws.empty());
    EXPECT_LT(g->GetVertexCount(), 4u * (4 + 2 * (80 + 3) + 2 * (60 + 3)));
    g->Reset();
    g->DrawRectDashed({0, 0, 1e30f, 50}, kWhite, kWhite, 1);
    g->DrawRectDashed({0, 0, NAN, NAN}, kWhite, kWhite, 1);
    g->DrawRectDashed({0, 0, INFINITY, 10}, kWhite, kWhite, 1);
    EXPECT_TRUE(context->inRange);
    // Without a clock of its own the renderer takes the framework's again.
    g->SetClock(nullptr);
    g->Reset();
    g->DrawRectDashed({0, 0, 40, 30}, kWhite, kWhite, 1);
    EXPECT_GT(g->GetVertexCount(), 16u);
}

TEST_F(Graphics2DShapes, ShapesLargerThanTheBuffersAreFittedToThem) {
    // With the GUI's thresholds: the largest shapes the empty buffers hold.
    ExpectCounts(this, *g, {
        {"ellipse fill: 7281 segments", [](v::Graphics2D& g) { g.FillEllipse({0, 0, 10, 10}, kWhite, 100000, 0); }, 2 * 7281 + 1, 9 * 7281},
        {"fan: 7282 rim points", [](v::Graphics2D& g) { g.FillArcGradient({0, 0}, kWhite, kWhite, 1e6f, 0, 1e6f); }, FanV(7282), FanI(7282)},
        {"fan of infinite sweep", [](v::Graphics2D& g) { g.FillArcGradient({0, 0}, kWhite, kWhite, 10, 0, INFINITY); }, FanV(7282), FanI(7282)},
        {"ellipse outline: 3640 segments", [](v::Graphics2D& g) { g.DrawEllipse({0, 0, 10, 10}, kWhite, 1 << 30, 0, 1); }, 4 * 3640, 18 * 3640},
        {"arc with caps: 3638 rings", [](v::Graphics2D& g) { g.DrawArc({0, 0}, kWhite, true, 1e6f, 1, 0, 1e6f); }, 4 * 3640, 18 * 3639},
        {"arc: 3640 rings", [](v::Graphics2D& g) { g.DrawArc({0, 0}, kWhite, false, 1e6f, 1, 0, 1e6f); }, 4 * 3640, 18 * 3639},
        {"circle of NaN radius", [](v::Graphics2D& g) { g.FillCircle({0, 0}, kWhite, 0, 0, NAN); }, 1, 0},
    });
    // A shape that fills the buffers flushes what came before it and is drawn whole.
    g->Reset();
    g->FillRect({0, 0, 1, 1}, kWhite);
    g->FillEllipse({0, 0, 10, 10}, kWhite, 100000, 0);
    g->DrawEllipse({0, 0, 10, 10}, kWhite, 100000, 0, 1);
    g->Flush();
    EXPECT_TRUE(context->inRange);
    // The quad and the fill share the first draw; the outline needed a flush of its own.
    ASSERT_EQ(context->draws.size(), 2u);
    EXPECT_EQ(context->draws[0].count, 6 + 9 * 7281);
    EXPECT_EQ(context->draws[1].count, 18 * 3640);

    // Lower thresholds fit the shapes to them.
    v::Graphics2D small(800, 600, 1000, 3000);
    small.FillEllipse({0, 0, 10, 10}, kWhite, 5000, 0);
    EXPECT_EQ(small.GetIndexCount(), 9u * 333);
    small.Reset();
    small.DrawEllipse({0, 0, 10, 10}, kWhite, 5000, 0, 1);
    EXPECT_EQ(small.GetIndexCount(), 18u * 166);
    small.Reset();
    small.FillArcGradient({0, 0}, kWhite, kWhite, 1e6f, 0, 1e6f);
    EXPECT_EQ(small.GetIndexCount(), 9u * 333);
    // Thresholds below the smallest fan still draw it whole, inside the buffers.
    v::Graphics2D tiny(800, 600, 8, 8);
    tiny.FillArcGradient({0, 0}, kWhite, kWhite, 3, 0, 90);
    EXPECT_EQ(tiny.GetVertexCount(), 13u);
    tiny.DrawArc({0, 0}, kWhite, true, 30, 1, 0, 360);
    EXPECT_EQ(tiny.GetVertexCount(), 16u);
    tiny.Flush();
    EXPECT_TRUE(context->inRange);
}

}  // namespace MQ_TEST_FILE
