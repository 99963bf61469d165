// Draws a filled bar and a line of text through the 2D renderer on a real GL3 context, keeps the
// picture as a PNG under the build folder, and checks the bar's exact colour and that the text's
// ink lies inside its measured box.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A display of the picture's size; SetUp makes it current before the window is sized and the
// renderer is built.
class TestDisplay : public v::Display {
public:
    TestDisplay(int w, int h) : v::Display(w, h) {}
};

using Rgba = std::array<int, 4>;

class Graphics2DPixels : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 96;

    // Steps run in a fixed order: GLFW and the GL3 device, a context from the default device, the
    // display made current and the window sized to the picture, then the built-in resources, and
    // the 2D renderer last, after the context is current. A failed assertion ends SetUp and the
    // test.
    void SetUp() override {
        ASSERT_TRUE(gltest::InitGlfw());
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        device = dynamic_cast<v::gl3::PdrRenderDevice*>(v::RenderDevice::GetDefaultRenderDevice(true));
        ASSERT_NE(device, nullptr);
        context.reset(static_cast<v::gl3::PdrRenderContext*>(device->CreateRenderContext({})));
        display.reset(new TestDisplay(kWidth, kHeight));
        v::Display::SetCurrent(display.get());
        glfwSetWindowSize(context->nativeContext->window, kWidth, kHeight);
        context->Present();
        context->MakeCurrent();
        v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(),
                                                            v::GetBuiltinResourcePackSize());
        g.reset(new v::Graphics2D(kWidth, kHeight, 16384, 65536));
    }

    // Undoes SetUp in reverse order: the 2D renderer goes while its context still exists, and the
    // default device is released last.
    void TearDown() override {
        g.reset();
        v::Display::SetCurrent(nullptr);
        context.reset();
        v::RenderDevice::ReleaseDefaultRenderDevice();
        device = nullptr;
    }

    // The back buffer, row 0 at the top.
    std::vector<uint8_t> ReadPixels() { return gltest::ReadPixels(kWidth, kHeight); }

    // Pixels are four bytes each in rows of kWidth, so (x, y) = (1, 2) starts at byte (2 * 320 +
    // 1) * 4 = 2564.
    static Rgba At(const std::vector<uint8_t>& pixels, int x, int y) {
        const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    v::gl3::PdrRenderDevice* device = nullptr;
    std::unique_ptr<v::gl3::PdrRenderContext> context;
    std::unique_ptr<TestDisplay> display;
    std::unique_ptr<v::Graphics2D> g;
};

} // namespace

TEST_F(Graphics2DPixels, BarAndTextLine) {
    const v::Color barColor(0.2f, 0.6f, 0.8f, 1.0f);  // bytes 51, 153, 204
    const v::Rectangle<float> bar(10, 10, 300, 16);
    const std::string text = "Moniquor 0.6 OSC /mixer";
    const int size = 24;
    const float baselineX = 12, baselineY = 70;

    context->BeginFrame();
    v::ClearState clear;
    clear.clearMask = 7;
    clear.clearColor[0] = clear.clearColor[1] = clear.clearColor[2] = 0.1f;
    clear.clearColor[3] = 1.0f;
    clear.depthWriteEnabled = false;
    context->Clear(&clear);
    g->Reset();
    g->FillRect(bar, barColor);
    // The glyph count is compared with the byte length of the text, which equals its character
    // count here because every character is ASCII.
    const int glyphs = g->DrawText({baselineX, baselineY}, size, v::Color(1, 1, 1, 1), text, 1, 0, 0);
    g->Flush();
    EXPECT_EQ(glyphs, static_cast<int>(text.size()));
    // Read after Flush, so every queued draw has reached the back buffer, and before EndFrame.
    const std::vector<uint8_t> pixels = ReadPixels();
    context->EndFrame();

    gltest::WritePicture("graphics2d_bar_and_text.png", kWidth, kHeight, pixels);

    // The bottom-right corner lies outside both the bar and the text, so it holds the clear colour
    // as written, and the later checks compare with it exactly.
    const Rgba background = At(pixels, kWidth - 1, kHeight - 1);
    // The bar: exactly its colour over its whole area, background right outside it.
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 310; ++x) ASSERT_EQ(At(pixels, x, y), (Rgba{51, 153, 204, 255})) << x << "," << y;
    // One pixel past each edge of the bar (x 9 and 310, y 9 and 26) must be untouched, so the fill
    // neither bleeds nor falls short.
    EXPECT_EQ(At(pixels, 9, 15), background);
    EXPECT_EQ(At(pixels, 310, 15), background);
    EXPECT_EQ(At(pixels, 100, 9), background);
    EXPECT_EQ(At(pixels, 100, 26), background);

    // The text: ink only inside the measured box (advance width by ascender to descender).
    const float width = g->MeasureText(size, text, 1);
    const float ascender = g->GetFontAscender(size, 1);
    const float descender = g->GetFontDescender(size, 1);
    ASSERT_GT(width, 100.0f);
    // The box is widened to whole pixels: left and top round down, right and bottom round up.
    // Bottom is baselineY minus the descender, which lies below the baseline when the descender is
    // negative.
    const int left = static_cast<int>(std::floor(baselineX));
    const int right = static_cast<int>(std::ceil(baselineX + width));
    const int top = static_cast<int>(std::floor(baselineY - ascender));
    const int bottom = static_cast<int>(std::ceil(baselineY - descender));
    int inkInside = 0, inkOutside = 0, white = 0;
    // The scan starts at row 30, below the bar's last row 25, so only the text can differ from the
    // background there.
    for (int y = 30; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba p = At(pixels, x, y);
            if (p == background) continue;
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            if (inside) {
                ++inkInside;
                if (p == Rgba{255, 255, 255, 255}) ++white;
            } else {
                ++inkOutside;
                ADD_FAILURE() << "ink outside the text box at " << x << "," << y;
                // After eleven stray pixels the test returns to keep the failure list short,
                // skipping the closing checks.
                if (inkOutside > 10) return;
            }
        }
    EXPECT_EQ(inkOutside, 0);
    // More than 400 inked pixels inside the box shows that the text was drawn at all, not just
    // that nothing leaked.
    EXPECT_GT(inkInside, 400);
    // Glyph stems are solid: fully covered pixels take the exact text colour.
    EXPECT_GT(white, 50);
}
