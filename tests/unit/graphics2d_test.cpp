/*
 * Tests the 2D batching renderer through the shared fixture: g is the renderer, context records
 * each draw it receives (vertices listed per index, viewport, scissor, and whether every index
 * stayed inside the buffers), store holds the fonts and atlas, and mono is the monospaced font id.
 * Drawing calls only append quads to pending batches, and Flush turns each batch into one recorded
 * draw and then empties the batches and counters. Because of this, the tests read batch and vertex
 * counts before Flush and read vertex data from context after it. The clip stack, the translation
 * and the global fallback font list are state shared between calls, and each test restores any of
 * them it changes.
 */
#include "graphics2d_fakes.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_FallbackFontIds.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"
#include "v/v_Texture.h"
#include "v/v_TextureAtlas.h"

#include <gtest/gtest.h>

#include <utf8.h>

#include <cmath>
#include <memory>
#include <string>

namespace MQ_TEST_FILE {

namespace {

class Graphics2DTest : public g2dfakes::Graphics2DFixture {
protected:
    // The advance of one glyph of the monospaced font, in UI units.
    float MonoAdvance(int size) { return g->MeasureText(size, "M", mono); }

    size_t TotalIndices() const {
        size_t n = 0;
        for (const auto& d : context->draws) n += static_cast<size_t>(d.count);
        return n;
    }
};

} // namespace

TEST_F(Graphics2DTest, PipelineDefaultsAndProjection) {
    const v::PipelineState& ps = g->GetPipelineState();
    EXPECT_TRUE(ps.blendEnabled);
    EXPECT_EQ(ps.srcColorFactor, 4);
    EXPECT_EQ(ps.dstColorFactor, 5);
    EXPECT_EQ(ps.srcAlphaFactor, 1);
    EXPECT_EQ(ps.dstAlphaFactor, 1);
    EXPECT_FALSE(ps.depthTestEnabled);
    EXPECT_EQ(ps.depthCompareFunction, 2);
    EXPECT_FALSE(ps.depthWriteEnabled);
    EXPECT_FALSE(ps.scissorTestEnabled);
    EXPECT_EQ(ps.stencilFront.compareFunction, 1);
    EXPECT_EQ(ps.stencilBack.readMask, 255);
    EXPECT_EQ(ps.vertexBuffers[0], g->GetVertexBuffer());
    EXPECT_EQ(ps.indexBuffer, g->GetIndexBuffer());
    // 327680 bytes at the 20-byte stride checked below is room for 16384 vertices, which is the
    // limit the buffer test works against.
    EXPECT_EQ(g->GetVertexBuffer()->size, 327680u);
    EXPECT_EQ(g->GetIndexBuffer()->size, 131072u);
    EXPECT_EQ(g->GetVertexBuffer()->bufferCount, 3);
    ASSERT_NE(ps.vertexFormat, nullptr);
    // The colour sits at byte 8 and the texcoord at byte 12, so the colour takes four bytes; this
    // matches the r, g, b, a byte fields that later tests read back from the draws.
    EXPECT_EQ(ps.vertexFormat->strides[0], 20);
    EXPECT_EQ(ps.vertexFormat->FindAttribute("a_color")->offset, 8);
    EXPECT_EQ(ps.vertexFormat->FindAttribute("a_color")->usage, 5);
    EXPECT_EQ(ps.vertexFormat->FindAttribute("a_texcoord")->offset, 12);
    // Solid fills sample the atlas itself, at the white texel whose UV is checked in the fill
    // test.
    EXPECT_EQ(g->GetWhiteTexture(), store->GetAtlas()->GetTexture());

    // Column-major orthographic matrix. x' = x·2/800 − 1 and y' = −y·2/600 + 1, so pixel (0,0)
    // maps to (−1, 1) and (800,600) maps to (1, −1), with y growing downward.
    const float* m = g->GetProjection();
    EXPECT_FLOAT_EQ(m[0], 2.0f / 800);
    EXPECT_FLOAT_EQ(m[5], -2.0f / 600);
    EXPECT_FLOAT_EQ(m[10], -10.0f);
    EXPECT_FLOAT_EQ(m[12], -1.0f);
    EXPECT_FLOAT_EQ(m[13], 1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    // SetViewport rebuilds the projection from the new size, so the scale becomes 2/400 and
    // −2/200.
    g->SetViewport({0, 0, 400, 200});
    EXPECT_FLOAT_EQ(g->GetProjection()[0], 2.0f / 400);
    EXPECT_FLOAT_EQ(g->GetProjection()[5], -2.0f / 200);
}

TEST_F(Graphics2DTest, FlushWithoutBatchesTouchesNothing) {
    context->viewport = {1, 2, 3, 4};
    g->Flush();
    EXPECT_TRUE(context->draws.empty());
    // With nothing pending, Flush does not set the viewport either, so the value placed on the
    // context stays as it was.
    EXPECT_EQ(context->viewport, v::Rectangle<int>(1, 2, 3, 4));
}

TEST_F(Graphics2DTest, TwoFillsMakeOneBatch) {
    g->FillRect({10, 20, 30, 40}, v::Color(1, 0, 0, 1));
    g->FillRect({50, 60, 5, 5}, v::Color(0, 1, 0, 0.5f));
    // Both fills use the same texture and clip state, so they share one batch: 2 quads × 6 indices
    // = 12 indices and 2 × 4 = 8 vertices.
    ASSERT_EQ(g->GetBatches().size(), 1u);
    EXPECT_EQ(g->GetBatches()[0].indexCount, 12);
    EXPECT_EQ(g->GetVertexCount(), 8u);
    g->Flush();
    ASSERT_EQ(context->draws.size(), 1u);
    const auto& d = context->draws[0];
    EXPECT_EQ(d.primitive, 3);
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(d.count, 12);
    EXPECT_EQ(d.instances, 1);
    // The scissor is enabled even without a clip, and its rectangle is then the full viewport.
    EXPECT_TRUE(d.scissor);
    EXPECT_EQ(d.scissorRect, v::Rectangle<int>(0, 0, 800, 600));
    EXPECT_EQ(d.viewport, v::Rectangle<int>(0, 0, 800, 600));
    ASSERT_NE(d.fragment, nullptr);
    // An untextured batch is drawn with the SetFragment parameters and the white texture.
    EXPECT_EQ(d.fragment, g->GetShaderParameters(v::Graphics2D::SetFragment));
    EXPECT_EQ(d.vertex, g->GetShaderParameters(v::Graphics2D::SetVertex));
    EXPECT_EQ(d.texture0, g->GetWhiteTexture());
    // Quad 0 1 2 / 2 1 3 with the corner colours and the white UV.
    ASSERT_EQ(d.vertices.size(), 12u);
    // The first rectangle (10,20,30,40) fills entries 0–5: entry 1 is the top-right corner at x =
    // 10 + 30 = 40, entry 2 is the bottom-left at y = 20 + 40 = 60, and entry 5 is vertex 3 at
    // (40,60).
    EXPECT_FLOAT_EQ(d.vertices[0].x, 10);
    EXPECT_FLOAT_EQ(d.vertices[0].y, 20);
    EXPECT_FLOAT_EQ(d.vertices[1].x, 40);
    EXPECT_FLOAT_EQ(d.vertices[2].y, 60);
    EXPECT_FLOAT_EQ(d.vertices[5].x, 40);
    EXPECT_FLOAT_EQ(d.vertices[5].y, 60);
    // Colour channels become bytes: 1.0 gives 255 and 0.5 gives 128. Entry 6 is the first corner
    // of the second, green quad.
    EXPECT_EQ(d.vertices[0].r, 255);
    EXPECT_EQ(d.vertices[0].a, 255);
    EXPECT_EQ(d.vertices[6].g, 255);
    EXPECT_EQ(d.vertices[6].a, 128);
    EXPECT_FLOAT_EQ(d.vertices[0].u, store->GetWhiteU());
    EXPECT_FLOAT_EQ(d.vertices[0].v, store->GetWhiteV());
    // Flush leaves the renderer empty, ready for the next frame.
    EXPECT_TRUE(g->GetBatches().empty());
    EXPECT_EQ(g->GetVertexCount(), 0u);
    EXPECT_EQ(g->GetIndexCount(), 0u);
}

TEST_F(Graphics2DTest, FillBetweenImagesMakesThreeBatches) {
    v::Texture2D image(nullptr);
    g->DrawImage({0, 0, 10, 10}, v::Color(1, 1, 1, 1), &image, false, false, 0, {0, 0}, {1, 1}, 1, 1);
    g->FillRect({0, 0, 10, 10}, v::Color(1, 1, 1, 1));
    g->DrawImage({0, 0, 10, 10}, v::Color(1, 1, 1, 1), &image, false, false, 0, {0, 0}, {1, 1}, 1, 1);
    // Each change of texture closes the current batch, so image, fill, image gives three batches.
    // The fill batch records no texture, and the white texture is substituted only when the draw
    // is made.
    ASSERT_EQ(g->GetBatches().size(), 3u);
    EXPECT_EQ(g->GetBatches()[0].texture, &image);
    EXPECT_EQ(g->GetBatches()[1].texture, nullptr);
    EXPECT_EQ(g->GetBatches()[2].texture, &image);
    // Each batch starts where the previous one ended, at 6 indices per quad.
    EXPECT_EQ(g->GetBatches()[1].firstIndex, 6);
    EXPECT_EQ(g->GetBatches()[2].firstIndex, 12);
    g->Flush();
    ASSERT_EQ(context->draws.size(), 3u);
    EXPECT_EQ(context->draws[0].texture0, &image);
    // Image batches use the SetImage parameters and the fill batch uses SetFragment.
    EXPECT_EQ(context->draws[0].fragment, g->GetShaderParameters(v::Graphics2D::SetImage));
    EXPECT_EQ(context->draws[1].texture0, g->GetWhiteTexture());
    EXPECT_EQ(context->draws[1].fragment, g->GetShaderParameters(v::Graphics2D::SetFragment));
    EXPECT_EQ(context->draws[2].texture0, &image);
    EXPECT_EQ(context->draws[2].first, 12);
    EXPECT_EQ(context->draws[2].count, 6);
}

TEST_F(Graphics2DTest, FlushAtBufferLimit) {
    // 4095 quads fit; the 4096th flushes before it is written.
    for (int i = 0; i < 4095; ++i) g->FillRect({0, 0, 1, 1}, v::Color(1, 1, 1, 1));
    EXPECT_TRUE(context->draws.empty());
    // 4095 quads × 4 = 16380 vertices, and no draw has been made yet.
    EXPECT_EQ(g->GetVertexCount(), 16380u);
    g->FillRect({0, 0, 1, 1}, v::Color(1, 1, 1, 1));
    // The pending batch is flushed before the 4096th quad is written, so that quad is left alone
    // in the buffers with 4 vertices and 6 indices.
    ASSERT_EQ(context->draws.size(), 1u);
    EXPECT_EQ(context->draws[0].count, 4095 * 6);
    EXPECT_EQ(g->GetVertexCount(), 4u);
    EXPECT_EQ(g->GetIndexCount(), 6u);
    EXPECT_TRUE(context->inRange);

    // Lower thresholds flush earlier; thresholds above the buffers are held to them.
    v::Graphics2D small(100, 100, 9, 100);
    context->draws.clear();
    // Two quads give 8 vertices, which is still under this renderer's threshold of 9.
    small.FillRect({0, 0, 1, 1}, v::Color(1, 1, 1, 1));
    small.FillRect({0, 0, 1, 1}, v::Color(1, 1, 1, 1));
    EXPECT_TRUE(context->draws.empty());
    small.FillRect({0, 0, 1, 1}, v::Color(1, 1, 1, 1));  // 8 + 4 >= 9
    EXPECT_EQ(context->draws.size(), 1u);

    // Thresholds of 1 << 20 are held to the buffer size, so 5000 quads (20000 vertices) still
    // flush before the buffers overflow.
    v::Graphics2D big(100, 100, 1 << 20, 1 << 20);
    for (int i = 0; i < 5000; ++i) big.FillRect({0, 0, 1, 1}, v::Color(1, 1, 1, 1));
    EXPECT_LE(big.GetVertexCount(), v::Graphics2D::kBufferVertices);
    big.Flush();
    EXPECT_TRUE(context->inRange);
}

TEST_F(Graphics2DTest, ResetDropsPendingPrimitives) {
    g->Translate({5, 5});
    g->PushClipRect({0, 0, 10, 10});
    g->FillRect({0, 0, 1, 1}, v::Color(1, 1, 1, 1));
    // Reset clears the batches, the clip stack and the translation together, so the Flush that
    // follows has nothing to draw.
    g->Reset();
    EXPECT_TRUE(g->GetBatches().empty());
    EXPECT_FALSE(g->IsClipping());
    EXPECT_EQ(g->GetTranslation().x, 0.0f);
    g->Flush();
    EXPECT_TRUE(context->draws.empty());
}

TEST_F(Graphics2DTest, ClipStackCases) {
    // Clipping starts from the viewport and intersects.
    g->PushClipRectAbsolute({100, 100, 200, 100});
    EXPECT_TRUE(g->IsClipping());
    EXPECT_EQ(g->GetClipRect(), v::Rectangle<int>(100, 100, 200, 100));
    g->PushClipRectAbsolute({150, 50, 500, 100});
    // Worked example: x runs from max(100,150) = 150 to min(300,650) = 300, giving width 150; y
    // runs from max(100,50) = 100 to min(200,150) = 150, giving height 50.
    EXPECT_EQ(g->GetClipRect(), v::Rectangle<int>(150, 100, 150, 50));

    // A disjoint rectangle gives an empty clip.
    g->PushClipRectAbsolute({0, 0, 10, 10});
    // With no overlap, the clip becomes the zero rectangle rather than one with a negative size.
    EXPECT_EQ(g->GetClipRect(), v::Rectangle<int>(0, 0, 0, 0));
    // Each push keeps its own level, so every pop restores the exact previous rectangle.
    g->PopClipRect();
    EXPECT_EQ(g->GetClipRect(), v::Rectangle<int>(150, 100, 150, 50));
    g->PopClipRect();
    EXPECT_EQ(g->GetClipRect(), v::Rectangle<int>(100, 100, 200, 100));
    g->PopClipRect();
    EXPECT_FALSE(g->IsClipping());
    // With clipping off, GetClipRect reports the viewport.
    EXPECT_EQ(g->GetClipRect(), v::Rectangle<int>(0, 0, 800, 600));
    // More pops than pushes leave clipping off.
    g->PopClipRect();
    EXPECT_FALSE(g->IsClipping());

    // The translation is added, truncated toward zero.
    g->Translate({10.9f, -3.7f});
    g->PushClipRect({0, 10, 50, 50});
    // Each component of the translation is truncated on its own before it is added: 10.9 becomes
    // 10 and −3.7 becomes −3, so y = 10 − 3 = 7 (truncating the sum 6.3 would give 6).
    EXPECT_EQ(g->GetClipRect(), v::Rectangle<int>(10, 7, 50, 50));
    g->PopClipRect();
    // The translation is dropped so that the absolute cases below are not offset.
    g->Reset();

    // Touching the clip edge is outside; any overlap draws the whole rectangle.
    g->PushClipRectAbsolute({100, 100, 100, 100});
    struct Case {
        v::Rectangle<float> rect;
        bool drawn;
    } cases[] = {
        {{90, 120, 10, 10}, false},    // right edge on the clip's left edge
        {{200, 120, 10, 10}, false},   // left edge on the clip's right edge
        {{120, 90, 10, 10}, false},    // bottom on the top edge
        {{120, 200, 10, 10}, false},
        {{90.5f, 120, 10, 10}, true},  // overlaps by half a unit
        {{199.5f, 199.5f, 10, 10}, true},
        {{0, 0, 800, 600}, true},
    };
    for (const auto& c : cases) {
        const uint32_t before = g->GetVertexCount();
        g->FillRect(c.rect, v::Color(1, 1, 1, 1));
        // A rectangle is either dropped or written whole as 4 vertices. The geometry itself is
        // never cut, and the scissor trims the pixels.
        EXPECT_EQ(g->GetVertexCount() - before, c.drawn ? 4u : 0u) << c.rect.x << "," << c.rect.y;
    }
    // Every accepted rectangle joins the single clipped batch.
    ASSERT_EQ(g->GetBatches().size(), 1u);
    EXPECT_TRUE(g->GetBatches()[0].clipping);

    // A new clip rectangle starts a new batch; the scissor follows each batch.
    g->PushClipRectAbsolute({120, 120, 10, 10});
    g->FillRect({120, 120, 5, 5}, v::Color(1, 1, 1, 1));
    g->PopClipRect();
    g->PopClipRect();
    g->FillRect({0, 0, 5, 5}, v::Color(1, 1, 1, 1));
    g->Flush();
    ASSERT_EQ(context->draws.size(), 3u);
    EXPECT_EQ(context->draws[0].scissorRect, v::Rectangle<int>(100, 100, 100, 100));
    EXPECT_EQ(context->draws[1].scissorRect, v::Rectangle<int>(120, 120, 10, 10));
    EXPECT_EQ(context->draws[2].scissorRect, v::Rectangle<int>(0, 0, 800, 600));
}

TEST_F(Graphics2DTest, TranslationAndTransforms) {
    g->Translate({10, 20});
    const auto r = g->TransformRect({1, 2, 4, 6});
    // The results equal the translated values halved: (1+10)/2 = 5.5, (2+20)/2 = 11, and the sizes
    // 4 and 6 become 2 and 3.
    EXPECT_FLOAT_EQ(r.x, 5.5f);
    EXPECT_FLOAT_EQ(r.y, 11.0f);
    EXPECT_FLOAT_EQ(r.width, 2.0f);
    EXPECT_FLOAT_EQ(r.height, 3.0f);
    const auto p = g->TransformPoint({2, 4});
    EXPECT_FLOAT_EQ(p.x, 6.0f);
    EXPECT_FLOAT_EQ(p.y, 12.0f);

    // PushTranslation saves (10,20) and Translate adds (1,1), so the fill is written at (11,21).
    // Vertices already written keep the translation that was in effect when they were appended,
    // even after PopTranslation.
    g->PushTranslation();
    g->Translate({1, 1});
    g->FillRect({0, 0, 2, 2}, v::Color(1, 1, 1, 1));
    g->PopTranslation();
    EXPECT_FLOAT_EQ(g->GetTranslation().x, 10.0f);
    g->Flush();
    ASSERT_EQ(context->draws.size(), 1u);
    EXPECT_FLOAT_EQ(context->draws[0].vertices[0].x, 11.0f);
    EXPECT_FLOAT_EQ(context->draws[0].vertices[0].y, 21.0f);
}

TEST_F(Graphics2DTest, OutlinesAndCornerMarks) {
    g->DrawRect({10, 10, 100, 50}, v::Color(1, 1, 1, 1), 2);
    // An outline is four quads, which is 16 vertices.
    EXPECT_EQ(g->GetVertexCount(), 16u);
    g->DrawCornerMarks({0, 0, 40, 40}, v::Color(1, 1, 1, 1), 2, 8);
    // Corner marks are two bars per corner, so eight quads and 32 vertices.
    EXPECT_EQ(g->GetVertexCount(), 16u + 32u);
    g->Flush();
    ASSERT_EQ(context->draws.size(), 1u);
    const auto& v = context->draws[0].vertices;
    // Bars in order left, right, top, bottom.
    auto quad = [&](int i) { return v::Rectangle<float>(v[i * 6].x, v[i * 6].y, v[i * 6 + 5].x - v[i * 6].x,
                                                         v[i * 6 + 5].y - v[i * 6].y); };
    // The side bars span the full height. The right bar starts at 10 + 100 − 2 = 108, and the top
    // and bottom bars are inset by the thickness: x = 12 and width = 100 − 4 = 96, with the bottom
    // bar at 10 + 50 − 2 = 58.
    EXPECT_EQ(quad(0), v::Rectangle<float>(10, 10, 2, 50));
    EXPECT_EQ(quad(1), v::Rectangle<float>(108, 10, 2, 50));
    EXPECT_EQ(quad(2), v::Rectangle<float>(12, 10, 96, 2));
    EXPECT_EQ(quad(3), v::Rectangle<float>(12, 58, 96, 2));
    // Each vertical bar has length 8, and the horizontal bar starts after it (x = 2, width 6) so
    // the two do not overlap. Quad 11, at the bottom-right corner, sits at 40 − 8 = 32 and 40 − 2
    // = 38.
    EXPECT_EQ(quad(4), v::Rectangle<float>(0, 0, 2, 8));
    EXPECT_EQ(quad(5), v::Rectangle<float>(2, 0, 6, 2));
    EXPECT_EQ(quad(11), v::Rectangle<float>(32, 38, 6, 2));

    // An outline entirely outside the clip draws nothing.
    g->PushClipRectAbsolute({0, 0, 5, 5});
    // The earlier Flush emptied the buffers, so a count of 0 shows that all four bars were
    // dropped.
    g->DrawRect({10, 10, 100, 50}, v::Color(1, 1, 1, 1), 2);
    EXPECT_EQ(g->GetVertexCount(), 0u);
}

TEST_F(Graphics2DTest, FontQueries) {
    EXPECT_TRUE(g->IsFontMonospaced(mono));
    EXPECT_FALSE(g->IsFontMonospaced(1));
    EXPECT_FALSE(g->IsFontMonospaced(999));
    // An unknown font reports zero metrics instead of failing.
    EXPECT_EQ(g->GetFontLineHeight(16, 999), 0.0f);
    g->SetScale(2.0f);
    // At scale 2, the metrics are read from pixel size 32 and divided by 2 back into UI units.
    const v::Graphics2DFontSize* size32 = store->GetFontSize(store->FindFont(1), 32);
    EXPECT_FLOAT_EQ(g->GetFontLineHeight(16, 1), size32->lineHeight / 2);
    EXPECT_FLOAT_EQ(g->GetFontAscender(16, 1), size32->ascender / 2);
    EXPECT_FLOAT_EQ(g->GetFontDescender(16, 1), size32->descender / 2);
    EXPECT_FLOAT_EQ(g->GetFontLineGap(16, 1), size32->lineGap / 2);

    EXPECT_TRUE(g->HasGlyph('A', 1, false));
    // Surrogates and values above 0x10FFFF never count as glyphs.
    EXPECT_FALSE(g->HasGlyph(0xD800, 1, true));
    EXPECT_FALSE(g->HasGlyph(0x110000, 1, true));
    EXPECT_FALSE(g->HasGlyph('A', 999, true));
    // A technical symbol the monospaced font has and the built-in one lacks.
    const uint32_t onlyMono = 0x2312;
    ASSERT_FALSE(store->HasGlyph(store->FindFont(1), onlyMono));
    ASSERT_TRUE(store->HasGlyph(store->FindFont(mono), onlyMono));
    // The last argument of HasGlyph enables the global fallback list, so the glyph is found only
    // when that argument is true. The pop restores the list for later tests.
    v::FallbackFontIds.push_back(mono);
    EXPECT_TRUE(g->HasGlyph(onlyMono, 1, true));
    EXPECT_FALSE(g->HasGlyph(onlyMono, 1, false));
    v::FallbackFontIds.pop_back();
    EXPECT_FALSE(g->HasGlyph(onlyMono, 1, true));
}

}  // namespace MQ_TEST_FILE
