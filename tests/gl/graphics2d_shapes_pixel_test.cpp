// Shapes of the 2D renderer on a real GL3 context: circle and triangle coverage, and the
// checker-board, colour-space and grid fills against the shaders' arithmetic computed here.
// One picture of every primitive is kept under the build folder.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<int, 4>;
using Rgbaf = std::array<float, 4>;

// A display of the picture's size, made current in SetUp for the whole test and cleared in
// TearDown.
class ShapeDisplay : public v::Display {
public:
    ShapeDisplay(int w, int h) : v::Display(w, h) {}
};

// The shaders' arithmetic in single precision.
float Mod(float a, float b) { return a - b * std::floor(a / b); }

// Hue comes from u and lightness l from v. Each channel is clamp(|mod(6h + offset, 6) - 3| - 1, 0,
// 1), pulled towards l by the factor (1 - |2l - 1|). At v = 0 the factor is 0 and every channel is
// 0, at v = 1 every channel is 1, and at v = 0.5 the pure hue is returned; alpha is always 1.
Rgbaf ColorSpace(float u, float v) {
    const float h = u * 3.0f / 3.1415927f;
    const float l = v;
    const float offsets[3] = {0.0f, 4.0f, 2.0f};
    Rgbaf out{0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        const float rgb = std::min(std::max(std::fabs(Mod(6.0f * h + offsets[i], 6.0f) - 3.0f) - 1.0f, 0.0f), 1.0f);
        out[i] = l + (rgb - 0.5f) * 1.0f * (1.0f - std::fabs(2.0f * l - 1.0f));
    }
    return out;
}

// res holds width, height and cell side in pixels, so u and 1 - v become cell coordinates. Cells
// whose column plus row is even are grey 0.5 and odd ones 0.4, with alpha equal to the grey.
Rgbaf CheckerBoard(float u, float v, const float res[3]) {
    const float x = u * (res[0] / res[2]);
    const float y = (1.0f - v) * (res[1] / res[2]);
    const float c = Mod(std::floor(x) + std::floor(y), 2.0f) == 0.0f ? 0.5f : 0.4f;
    return {c, c, c, c};
}

// The grid's uniforms in groups of four: resolution x, y and offset x, y; then, for minor and
// major lines, line size x, y and spacing x, y, each followed by its colour.
struct GridUniforms {
    float resOffset[4];
    float minorSizeSpace[4];
    Rgbaf minorColor;
    float majorSizeSpace[4];
    Rgbaf majorColor;
};

// A pixel is on a line when mod(ceil(p) + size / 2, spacing) < size on either axis. Mod floors as
// the shader's mod does, so negative positions wrap to a positive remainder. Major lines are
// tested first and win where both match; everywhere else is fully transparent. With offset 3, u *
// 120 = 2.5 gives p = -0.5 and ceil 0, so mod(0.5, 5) and mod(0.5, 20) are both below 1, and that
// column is red.
Rgbaf Grid(float u, float v, const GridUniforms& g) {
    const float px = u * g.resOffset[0] - g.resOffset[2];
    const float py = (1.0f - v) * g.resOffset[1] - g.resOffset[3];
    auto hit = [&](const float* ss) {
        return Mod(std::ceil(px) + ss[0] / 2.0f, ss[2]) < ss[0] || Mod(std::ceil(py) + ss[1] / 2.0f, ss[3]) < ss[1];
    };
    if (hit(g.majorSizeSpace)) return g.majorColor;
    if (hit(g.minorSizeSpace)) return g.minorColor;
    return {0, 0, 0, 0};
}

// The renderer's blending over an opaque background: colour by source alpha, alpha added.
Rgba Over(const Rgbaf& src, const Rgba& background) {
    // The source colour is scaled by its own alpha before the background's share (1 - alpha) is
    // added, and alpha is the sum of both alphas capped at 255. Grey 0.5 with alpha 0.5 over black
    // gives 255 * 0.25 = 63.75, rounded to 64, and alpha 128 + 255, capped to 255.
    Rgba out;
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<int>(std::lround(255.0f * (src[i] * src[3]) + background[i] * (1.0f - src[3])));
    out[3] = std::min(255, static_cast<int>(std::lround(255.0f * src[3])) + background[3]);
    return out;
}

// All four channels, alpha included, must lie within the tolerance.
bool Near(const Rgba& a, const Rgba& b, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::string Str(const Rgba& c) {
    return "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]) + ")";
}

// Each test opens a frame with Begin, queues its draws and takes the pixels from Finish; textures
// made with MakeTexture live until TearDown.
class Graphics2DShapePixels : public ::testing::Test {
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 360;
    // The clear colour that Begin's default grey 0 with alpha 1 reads back as.
    const Rgba kBackground{0, 0, 0, 255};

    // Starts GLFW and the GL3 device, makes a context, makes the display current and sizes the
    // window to the picture, loads the built-in resources, and only then builds the 2D renderer. A
    // failed assertion ends the test here.
    void SetUp() override {
        ASSERT_TRUE(gltest::InitGlfw());
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        device = dynamic_cast<v::gl3::PdrRenderDevice*>(v::RenderDevice::GetDefaultRenderDevice(true));
        ASSERT_NE(device, nullptr);
        context.reset(static_cast<v::gl3::PdrRenderContext*>(device->CreateRenderContext({})));
        display.reset(new ShapeDisplay(kWidth, kHeight));
        v::Display::SetCurrent(display.get());
        glfwSetWindowSize(context->nativeContext->window, kWidth, kHeight);
        context->Present();
        context->MakeCurrent();
        v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(),
                                                            v::GetBuiltinResourcePackSize());
        g.reset(new v::Graphics2D(kWidth, kHeight, 16384, 65536));
    }

    // The renderer goes first and the test textures next, both while the context still exists; the
    // display, the context and the device follow.
    void TearDown() override {
        g.reset();
        textures.clear();
        v::Display::SetCurrent(nullptr);
        context.reset();
        v::RenderDevice::ReleaseDefaultRenderDevice();
        device = nullptr;
    }

    // Opens a frame and clears it to an opaque grey of the given level, where 0 gives kBackground,
    // then resets the 2D renderer before any draw.
    void Begin(float grey = 0.0f) {
        context->BeginFrame();
        v::ClearState clear;
        clear.clearMask = 7;
        clear.clearColor[0] = clear.clearColor[1] = clear.clearColor[2] = grey;
        clear.clearColor[3] = 1.0f;
        clear.depthWriteEnabled = false;
        context->Clear(&clear);
        g->Reset();
    }

    // Flushes and reads the back buffer, row 0 at the top.
    std::vector<uint8_t> Finish() {
        // Flush comes first, so every queued draw reaches the buffer before it is read; EndFrame
        // comes only after the read.
        g->Flush();
        std::vector<uint8_t> topDown = gltest::ReadPixels(kWidth, kHeight);
        context->EndFrame();
        return topDown;
    }

    // Four bytes per pixel in rows of kWidth, so (2, 1) starts at byte (1 * 480 + 2) * 4 = 1928.
    static Rgba At(const std::vector<uint8_t>& pixels, int x, int y) {
        const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    static void Save(const std::vector<uint8_t>& pixels, const std::string& name) {
        gltest::WritePicture(name, kWidth, kHeight, pixels);
    }

    // A texture of the given pixels, kept until the test ends.
    v::Texture2D* MakeTexture(const std::string& id, int32_t format, int w, int h, int channels,
                              std::vector<uint8_t> pixels) {
        // Creates the resource under id and hands it the pixels through a TextureData that points
        // into the vector while the vector is still alive. The result is wrapped in a Texture2D
        // that textures owns.
        v::Resources& res = v::Resources::GetInstance();
        res.CreateTextureResource(id, format, w, h, channels, true, 0);
        v::TextureResource* resource = res.GetTextureResource(id);
        v::TextureData block;
        block.size = pixels.size();
        block.pixels = pixels.data();
        resource->SetData(block, true);
        textures.emplace_back(new v::Texture2D(resource));
        return textures.back().get();
    }

    // Compares a rectangle of pixels against a reference of (u, v) as the shader quads map them.
    template <class F>
    void ExpectField(const std::vector<uint8_t>& pixels, int x0, int y0, int w, int h, F reference, int tolerance,
                     const char* what) {
        // Each pixel's centre becomes (u, v), with v near 1 on the top row, is run through the
        // reference and blended over kBackground. For w = 200, the first column gives u = 0.5 /
        // 200 = 0.0025. Only the first five misses are reported, but all of them are counted.
        int bad = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const float u = (static_cast<float>(x - x0) + 0.5f) / static_cast<float>(w);
                const float v = 1.0f - (static_cast<float>(y - y0) + 0.5f) / static_cast<float>(h);
                const Rgba want = Over(reference(u, v), kBackground);
                const Rgba got = At(pixels, x, y);
                if (!Near(got, want, tolerance) && ++bad <= 5)
                    ADD_FAILURE() << what << " at " << x << "," << y << ": " << Str(got) << " want " << Str(want);
            }
        EXPECT_EQ(bad, 0) << what;
    }

    v::gl3::PdrRenderDevice* device = nullptr;
    std::unique_ptr<v::gl3::PdrRenderContext> context;
    std::unique_ptr<ShapeDisplay> display;
    std::unique_ptr<v::Graphics2D> g;
    std::vector<std::unique_ptr<v::Texture2D>> textures;
};

} // namespace

// A white disc of radius 40 at (100, 90) with a red ring inside; pixels are sorted by the distance
// of their centres from the circle's centre.
TEST_F(Graphics2DShapePixels, CircleIsSolidInsideAndClearOutside) {
    const float cx = 100, cy = 90, r = 40;
    Begin();
    g->FillCircle({cx, cy}, v::Color(1, 1, 1, 1), 0, 0, r);
    // An outline ring from radius 24 to 26 inside it, in red.
    g->DrawCircle({cx, cy}, v::Color(1, 0, 0, 1), 0, 0, 26, 4);
    const std::vector<uint8_t> pixels = Finish();
    Save(pixels, "graphics2d_circle.png");
    // The bands between the classes stay unchecked: 22.5 to 24.5 and 25.5 to 27.5 around the ring,
    // and r - 1 to r + 1.5 at the rim, where edges blend.
    int inside = 0, outside = 0, band = 0;
    for (int y = 40; y < 140; ++y)
        for (int x = 50; x < 150; ++x) {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
            const Rgba p = At(pixels, x, y);
            // Only centres within half a pixel of radius 25, the ring's middle, must be pure red.
            if (d > 24.5f && d < 25.5f) {
                ASSERT_EQ(p, (Rgba{255, 0, 0, 255})) << x << "," << y;
                ++band;
            } else if ((d < 22.5f) || (d > 27.5f && d < r - 1)) {
                ASSERT_EQ(p, (Rgba{255, 255, 255, 255})) << x << "," << y;
                ++inside;
            } else if (d > r + 1.5f) {
                ASSERT_EQ(p, kBackground) << x << "," << y;
                ++outside;
            }
        }
    EXPECT_GT(inside, 3000);
    EXPECT_GT(outside, 2000);
    EXPECT_GT(band, 100);
    // The fringe fades: a pixel on the rim is neither background nor full white.
    const Rgba rim = At(pixels, static_cast<int>(cx + r), static_cast<int>(cy));
    EXPECT_GT(rim[0], 0);
    EXPECT_LT(rim[0], 255);
}

// The second copy sits 220 pixels to the right with p1 and p2 swapped, so its vertices run the
// other way round; both copies must cover the same pixels.
TEST_F(Graphics2DShapePixels, TriangleCoversTheSamePixelsForBothWindings) {
    const v::Graphics2DPoint p0{20, 20}, p1{180, 40}, p2{60, 160};
    const float dx = 220;
    Begin();
    g->FillTriangle(p0, p1, p2, v::Color(0.2f, 0.8f, 0.4f, 1));
    g->FillTriangle({p0.x + dx, p0.y}, {p2.x + dx, p2.y}, {p1.x + dx, p1.y}, v::Color(0.2f, 0.8f, 0.4f, 1));
    const std::vector<uint8_t> pixels = Finish();
    Save(pixels, "graphics2d_triangles.png");
    // Signed distance of a pixel centre to the edge a-b, positive on the side of c.
    auto distance = [](float x, float y, const v::Graphics2DPoint& a, const v::Graphics2DPoint& b,
                       const v::Graphics2DPoint& c) {
        // (nx, ny) is the edge direction turned a quarter turn. side flips it so the third vertex
        // lies on the positive side, and dividing by its length gives the distance in pixels. The
        // smallest of the three distances is positive inside the triangle and negative outside.
        const float nx = -(b.y - a.y), ny = b.x - a.x;
        const float len = std::hypot(nx, ny);
        const float side = (c.x - a.x) * nx + (c.y - a.y) * ny > 0 ? 1.0f : -1.0f;
        return side * ((x - a.x) * nx + (y - a.y) * ny) / len;
    };
    // The fill colour 0.2, 0.8, 0.4 as bytes: 51, 204, 102.
    const Rgba fill{51, 204, 102, 255};
    int inside = 0, outside = 0, differ = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float d = std::min({distance(px, py, p0, p1, p2), distance(px, py, p1, p2, p0),
                                      distance(px, py, p2, p0, p1)});
            const Rgba a = At(pixels, x, y), b = At(pixels, x + static_cast<int>(dx), y);
            // Every pixel, fringe included, is compared between the two windings, allowing 2 per
            // channel.
            if (!Near(a, b, 2)) ++differ;
            // Pixels more than 0.75 inside every edge must be solid fill, and pixels more than
            // 1.75 outside must be background. The band between is held only to the comparison
            // above.
            if (d > 0.75f) {
                ASSERT_EQ(a, fill) << x << "," << y;
                ASSERT_EQ(b, fill) << x << "," << y;
                ++inside;
            } else if (d < -1.75f) {
                ASSERT_EQ(a, kBackground) << x << "," << y;
                ASSERT_EQ(b, kBackground) << x << "," << y;
                ++outside;
            }
        }
    EXPECT_GT(inside, 8000);
    EXPECT_GT(outside, 20000);
    EXPECT_EQ(differ, 0);
}

// Each fill is drawn into its own rectangle and compared pixel by pixel with the matching
// reference above, within 2 per channel.
TEST_F(Graphics2DShapePixels, ShaderFillsMatchTheirArithmetic) {
    // Width, height and cell side: 96 by 64 with 8-pixel cells gives 12 by 8 cells, and 64 by 64
    // with 5 gives 12.8 by 12.8, ending in partial cells.
    const float checker1[3] = {96, 64, 8};
    const float checker2[3] = {64, 64, 5};
    GridUniforms grid{{120, 100, 3, 2}, {1, 1, 5, 5}, {0, 1, 0, 1}, {1, 1, 20, 20}, {1, 0, 0, 1}};
    Begin();
    g->FillColorSpace({10, 10, 200, 100});
    g->FillCheckerBoard({230, 10, checker1[0], checker1[1]}, checker1[2]);
    g->FillCheckerBoard({340, 10, checker2[0], checker2[1]}, checker2[2]);
    // Two grids before a flush are both drawn with the uniforms set last.
    g->FillGrid({10, 130, 120, 100}, {9, 9}, {2, 2}, v::Color(0, 0, 1, 1), {30, 30}, {3, 3}, v::Color(1, 1, 0, 1),
                {0, 0});
    // FillGrid takes spacing before line size for both minor and major lines, so the packed pairs
    // are passed in swapped order.
    g->FillGrid({10, 130, 120, 100}, {grid.minorSizeSpace[2], grid.minorSizeSpace[3]},
                {grid.minorSizeSpace[0], grid.minorSizeSpace[1]}, v::Color(0, 1, 0, 1),
                {grid.majorSizeSpace[2], grid.majorSizeSpace[3]}, {grid.majorSizeSpace[0], grid.majorSizeSpace[1]},
                v::Color(1, 0, 0, 1), {grid.resOffset[2], grid.resOffset[3]});
    // Its arguments equal the packed grid values, so the same reference must match here too.
    g->FillGrid({150, 130, 120, 100}, {5, 5}, {1, 1}, v::Color(0, 1, 0, 1), {20, 20}, {1, 1}, v::Color(1, 0, 0, 1),
                {3, 2});
    const std::vector<uint8_t> pixels = Finish();
    Save(pixels, "graphics2d_shader_fills.png");

    ExpectField(pixels, 10, 10, 200, 100, ColorSpace, 2, "colour space");
    ExpectField(pixels, 230, 10, 96, 64, [&](float u, float v) { return CheckerBoard(u, v, checker1); }, 2, "checker 8");
    ExpectField(pixels, 340, 10, 64, 64, [&](float u, float v) { return CheckerBoard(u, v, checker2); }, 2, "checker 5");
    ExpectField(pixels, 10, 130, 120, 100, [&](float u, float v) { return Grid(u, v, grid); }, 2, "grid");
    ExpectField(pixels, 150, 130, 120, 100, [&](float u, float v) { return Grid(u, v, grid); }, 2, "second grid");
    // Spot values: the top-left checker cell is the lighter grey, its right neighbour darker.
    EXPECT_TRUE(Near(At(pixels, 230, 10), Over({0.5f, 0.5f, 0.5f, 0.5f}, kBackground), 2));
    EXPECT_TRUE(Near(At(pixels, 238, 10), Over({0.4f, 0.4f, 0.4f, 0.4f}, kBackground), 2));
}

// Every primitive once, for the eye: kept as gl_output/graphics2d_primitives.png.
TEST_F(Graphics2DShapePixels, PictureOfEveryPrimitive) {
    // A 16 by 16 RGBA picture: red rises with x and green with y in steps of 17, reaching 255 at
    // texel 15, and blue alternates between 255 and 60 in 4 by 4 blocks.
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>((y * 16 + x) * 4)];
            p[0] = static_cast<uint8_t>(x * 17);
            p[1] = static_cast<uint8_t>(y * 17);
            p[2] = (x / 4 + y / 4) % 2 ? 255 : 60;
            p[3] = 255;
        }
    v::Texture2D* image = MakeTexture("test.g2d.picture.rgba", v::PixelFormat::RGBA8, 16, 16, 4, rgba);
    std::vector<uint8_t> alpha(16 * 16);
    // A one-channel ramp: every row runs 0, 16, up to 240 from left to right.
    for (int i = 0; i < 256; ++i) alpha[static_cast<size_t>(i)] = static_cast<uint8_t>((i % 16) * 16);
    v::Texture2D* mask = MakeTexture("test.g2d.picture.a8", v::PixelFormat::A8, 16, 16, 1, alpha);
    std::vector<uint8_t> icon(12 * 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) icon[static_cast<size_t>(y * 12 + x)] = (x == y || x == 11 - y) ? 255 : 0;
    const int iconId = v::Graphics2DResources::GetInstance()->AddAtlasImage(icon.data(), 12, 12);

    const v::Color white(1, 1, 1, 1), red(0.9f, 0.2f, 0.2f, 1), green(0.3f, 0.85f, 0.4f, 1), blue(0.3f, 0.5f, 1, 1),
        yellow(1, 0.85f, 0.2f, 1), grey(0.6f, 0.6f, 0.6f, 1);
    // The renderer's clock reads now, which stays 0 for the whole frame.
    double now = 0;
    g->SetClock([&] { return now; });
    Begin(0.12f);
    // Row 1: images.
    g->DrawImage({10, 10, 60, 40}, white, image, false, false, 0, {0, 0}, {1, 1}, 1, 1);
    g->DrawRect({80, 10, 60, 40}, grey, 1);
    g->DrawImage({80, 10, 60, 40}, white, image, true, false, 3, {0, 0}, {1, 1}, 2, 2);
    g->DrawRect({150, 10, 60, 40}, grey, 1);
    // This image is drawn inside a clip rectangle equal to its own frame, which is popped straight
    // after.
    g->PushClipRectAbsolute({150, 10, 60, 40});
    g->DrawImage({150, 10, 60, 40}, white, image, false, true, 2, {0, 0}, {1, 1}, 2, 2);
    g->PopClipRect();
    g->DrawImageUV({220, 10, 26, 40}, white, image, {0, 1}, {0, 0}, {1, 1}, {1, 0});
    g->DrawImage({250, 10, 34, 40}, white, image, false, false, 4, {0, 0}, {1, 1}, 1, 1);
    g->DrawImage({290, 10, 40, 40}, red, mask, false, false, 0, {0, 0}, {1, 1}, 1, 1);
    g->DrawAtlasImage({340, 14, 24, 24}, yellow, iconId);
    g->DrawRectShadow({380, 14, 80, 32}, 8);
    g->FillRoundedRect({380, 14, 80, 32}, blue, 6);
    // Row 2: filled shapes.
    g->FillCircle({40, 90}, red, 0, 0, 28);
    g->FillEllipse({75, 70, 70, 40}, green, 0, 0);
    g->FillArc({180, 90}, yellow, 28, -60, 240);
    g->FillArcGradient({250, 90}, white, blue, 28, 0, 360);
    g->FillTriangle({290, 115}, {320, 62}, {350, 115}, green);
    g->FillQuad({360, 70}, {420, 62}, {410, 115}, {370, 110}, red);
    g->FillRoundedRect({430, 66, 40, 48}, grey, 12);
    // Row 3: shader fills.
    g->FillColorSpace({10, 130, 140, 60});
    g->FillCheckerBoard({160, 130, 140, 60}, 10);
    g->FillGrid({310, 130, 160, 60}, {5, 5}, {1, 1}, v::Color(0.3f, 0.3f, 0.3f, 1), {25, 25}, {1, 1}, blue, {0, 0});
    // Row 4: strokes.
    for (int i = 0; i < 3; ++i)
        g->DrawLine({10.0f, 210.0f + 12 * i}, {90.0f, 200.0f + 12 * i}, white, i, 4);
    g->DrawLine({10, 245}, {90, 245}, white, 1, 0.5f);
    g->DrawArc({130, 230}, yellow, true, 24, 4, 200, 220);
    g->DrawCircle({190, 230}, red, 0, 0, 24, 3);
    g->DrawEllipse({225, 208, 60, 44}, green, 0, 2, 2);
    g->DrawRoundedRect({295, 208, 70, 44}, blue, 2, 8);
    g->DrawRoundedCornerMarks({375, 208, 40, 44}, white, 2, 6, 14);
    g->DrawRoundedCornerMarks({425, 208, 44, 44}, yellow, 2, 10, 8);
    // Row 5: dashed frame, joins, polylines, segmented ellipse, cubic curve.
    g->DrawRectDashed({10, 270, 70, 80}, grey, white, 1);
    // join runs from 0 to 2, is passed as the last argument, and picks red, green or blue.
    for (int join = 0; join < 3; ++join) {
        const float x = 100.0f + 50 * join;
        g->DrawJoinedLines({x, 340}, {x + 18, 285}, {x + 36, 340}, join == 0 ? red : join == 1 ? green : blue, 1, 8,
                           2, join);
    }
    g->DrawPolyline({{260, 340}, {280, 290}, {300, 330}, {320, 280}}, yellow, 1, 0, 3);
    g->DrawRoundPolyline({{260, 300}, {290, 275}, {320, 300}}, white, 3);
    g->DrawEllipseSegments({335, 275, 60, 60}, white, 12, 0, 3, 2);
    g->DrawEllipseJoints({335, 275, 60, 60}, red, 12, 0, 3, 2);
    g->DrawCubicCurve({405, 340}, {405, 270}, {470, 345}, {470, 275}, green, 3, 2);
    const std::vector<uint8_t> pixels = Finish();
    Save(pixels, "graphics2d_primitives.png");

    // A few landmarks: the filled circle's centre, the image's first texel, the checker board.
    EXPECT_EQ(At(pixels, 40, 90), (Rgba{230, 51, 51, 255}));
    // Pixel (11, 11) lies in the image's first texel column, whose red is 0 * 17 = 0; 60 pixels
    // for 16 texels makes each texel 3.75 pixels wide.
    EXPECT_EQ(At(pixels, 11, 11)[0], 0);
    // With 10-pixel cells starting at x 160, column 165 falls in cell 0 and column 175 in cell 1.
    EXPECT_NE(At(pixels, 165, 135), At(pixels, 175, 135));
    // The one-channel image is grey from its alpha, opaque, whatever the tint: dark on the left,
    // light on the right.
    const Rgba left = At(pixels, 291, 30), right = At(pixels, 328, 30);
    EXPECT_LT(left[0], 20);
    EXPECT_GT(right[0], 200);
    for (const Rgba& p : {left, right}) {
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_EQ(p[3], 255);
    }
}
