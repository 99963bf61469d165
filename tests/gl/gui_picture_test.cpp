// Draws a nested view tree with a modal box and a pop-up through the GUI root on a real GL3
// context, keeps the picture as a PNG under the build folder and checks a few exact colours.

#include "gl_test_support.h"
#include "picture_fixture.h"

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIView.h"
#include "v/v_Graphics2D.h"
#include "v/v_RenderContext.h"
#include "v/v_Resource.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"
#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using gltest::Add;
using v::gl3::GL;
using R = v::Rectangle<float>;
using Rgba = std::array<int, 4>;

// A box that writes its name in its top left corner.
class NamedBox : public v::GUIView {
public:
    NamedBox(const R& frame, const v::Color& color, const std::string& text) : v::GUIView(frame, color) { name = text; }
    void DrawContent(v::Graphics2D& g) override {
        g.DrawText({frame.x + 4, frame.y + 13}, 11, v::Color(1, 1, 1, 1), name, 1, 0, 0);
    }
};

} // namespace

TEST(GUIPicture, NestedTreeWithModalAndPopup) {
    constexpr int kWidth = 320;
    constexpr int kHeight = 200;
    gltest::PictureWindow window;
    ASSERT_TRUE(window.Open(kWidth, kHeight));
    v::GUI* gui = window.gui;
    gui->backgroundColor = v::Color(0.12f, 0.12f, 0.14f, 1);

    // A sidebar column and a content area of wrapping rows.
    auto* sidebar = Add(gui, new v::GUIView(R(0, 0, 100, 200), v::Color(0.2f, 0.2f, 0.25f, 1)));
    auto* column = new v::GUILayoutVertical();
    column->SetPadding(6, 6, 6, 6);
    column->SetSpacing(0, 6);
    sidebar->SetLayout(column);
    const char* names[] = {"OSC", "MIDI", "Art-Net", "Pads"};
    for (int i = 0; i < 4; ++i) {
        auto* item = Add(sidebar, new NamedBox(R(0, 0, 88, 20), v::Color(0.25f + 0.1f * i, 0.3f, 0.35f, 1), names[i]));
        item->SetFlag(v::GUIView::Outline, i == 0);
    }
    auto* content = Add(gui, new v::GUIView(R(100, 0, 220, 200), v::Color(0, 0, 0, 0)));
    auto* rows = new v::GUILayoutRows();
    rows->SetPadding(8, 8, 8, 8);
    rows->SetSpacing(6, 6);
    content->SetLayout(rows);
    for (int i = 0; i < 12; ++i)
        Add(content, new v::GUIView(R(0, 0, 40 + 8 * (i % 3), 30), v::Color(0.1f + 0.07f * i, 0.5f, 0.9f - 0.06f * i, 1)));

    // A rounded box over the sidebar: its corners show the sidebar through.
    auto* rounded = Add(gui, new v::GUIView(R(20, 150, 40, 30), v::Color(1, 0, 0, 1)));
    rounded->SetFlag(v::GUIView::Rounded, true);

    // A modal box with a button in its bottom right corner, and a pop-up above everything.
    auto* modal = new NamedBox(R(0, 0, 160, 80), v::Color(0.3f, 0.5f, 0.8f, 1), "Modal");
    modal->SetFlag(v::GUIView::Outline, true);
    auto* stack = new v::GUILayoutStack();
    stack->SetPadding(6, 6, 6, 6);
    modal->SetLayout(stack);
    auto* ok = Add(modal, new NamedBox(R(0, 0, 60, 20), v::Color(0.8f, 0.8f, 0.8f, 1), "OK"));
    ok->SetAlignment(v::GUILayoutAlignment{3, 3});
    gui->PresentModal(modal, false, true);
    auto* popup = new NamedBox(R(0, 0, 80, 60), v::Color(0.9f, 0.6f, 0.2f, 1), "Pop-up");
    gui->ShowPopup(popup, sidebar, R(10, 30, 88, 20), 1, false);

    const std::vector<uint8_t> pixels = window.Picture("gui_tree_modal_popup.png");

    auto at = [&](int x, int y) {
        const size_t i = static_cast<size_t>((y * kWidth + x) * 4);
        return Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    auto near = [](const Rgba& a, const Rgba& b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 2) return false;
        return true;
    };
    // The modal box is centred and drawn over the dimming; its button sits bottom right.
    EXPECT_EQ(modal->GetFrame(), R(80, 60, 160, 80));
    EXPECT_EQ(ok->GetFrame(), R(94, 54, 60, 20));
    EXPECT_TRUE(near(at(150, 100), Rgba{77, 128, 204, 255}));
    EXPECT_TRUE(near(at(225, 130), Rgba{204, 204, 204, 255}));
    EXPECT_TRUE(near(at(239, 100), Rgba{0, 0, 0, 255}));  // its outline
    // The pop-up below its anchor, above the modal's dimming.
    EXPECT_EQ(popup->GetFrame(), R(10, 50, 80, 60));
    EXPECT_TRUE(near(at(60, 100), Rgba{230, 153, 51, 255}));
    // The tree under the modal view is dimmed: 0.12 x 0.4 + 0.25 x 0.6 = 0.198.
    EXPECT_TRUE(near(at(316, 196), Rgba{50, 50, 53, 255}));
    // The rounded box: filled to the middle of its left edge, its top left corner pixel left out.
    EXPECT_TRUE(near(at(20, 165), at(40, 165)));
    EXPECT_FALSE(near(at(40, 165), at(15, 165)));
    EXPECT_LT(std::abs(at(20, 150)[0] - at(15, 150)[0]), std::abs(at(20, 150)[0] - at(40, 165)[0]));

    // A view drawn into a texture at the texture's size, away from its parent, then put back.
    v::gl3::PdrRenderContext* context = window.context.get();
    context->BeginFrame();
    // A plain texture without pixels: the back-end gives it storage on first use.
    auto* resource = new v::TextureResource("test.gui.thumb", v::PixelFormat::RGBA8, 64, 32, 4, false, false, false, 0);
    {
        v::Texture2D texture(resource);
        auto* thumb = Add(content, new v::GUIView(R(100, 150, 10, 10), v::Color(0.2f, 0.8f, 0.4f, 1)));
        thumb->SetSizing(v::GUILayoutSizing{1, 1, 1, 1});
        auto* mark = Add(thumb, new v::GUIView(R(8, 4, 16, 8), v::Color(1, 0, 0, 1)));
        const R before = thumb->GetFrame();
        const v::Rectangle<int> viewport = gui->GetGraphics()->GetViewport();
        thumb->RenderToTexture(&texture, true, nullptr, nullptr);
        EXPECT_EQ(thumb->GetFrame(), before);
        EXPECT_EQ(thumb->GetParent(), content);
        EXPECT_EQ(gui->GetGraphics()->GetViewport(), viewport);
        EXPECT_EQ(context->GetCurrentRenderTarget(), nullptr);
        // Read back through a target of our own with the texture as its colour attachment.
        v::RenderTarget reader;
        reader.SetColorAttachment(0, &texture, true);
        context->PushRenderTarget(&reader);
        context->BindRenderTarget();
        GL.glReadBuffer(GL_COLOR_ATTACHMENT0);
        std::vector<uint8_t> texels(64 * 32 * 4);
        GL.glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        context->PopRenderTarget();
        context->BindRenderTarget();
        // Rows as read: bottom row first.
        auto texel = [&](int x, int y) {
            const uint8_t* p = texels.data() + ((31 - y) * 64 + x) * 4;
            return Rgba{p[0], p[1], p[2], p[3]};
        };
        EXPECT_TRUE(near(texel(2, 2), Rgba{51, 204, 102, 255}));
        EXPECT_TRUE(near(texel(60, 30), Rgba{51, 204, 102, 255}));
        // The mark, at its place in either row order of the read-back.
        EXPECT_TRUE(near(texel(12, 6), Rgba{255, 0, 0, 255}) || near(texel(12, 25), Rgba{255, 0, 0, 255}));
        (void)mark;
        content->RemoveView(thumb);
    }
    context->EndFrame();
    resource->release();

    popup->release();
    gui->DismissModal(modal);
    modal->release();
}
