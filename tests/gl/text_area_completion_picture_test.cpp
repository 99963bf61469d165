// Draws a text area with a search match selected and the word-completion menu open on a real GL3
// context and keeps the picture as a PNG under the build folder.

#include "gl_test_support.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_GUITextArea.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v/v_GUIMenu.h"
#include "v/v_Trie.h"
#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/File.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using v::gl3::GL;
using R = v::Rectangle<float>;

class PictureDisplay : public v::Display {
public:
    PictureDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

} // namespace

TEST(TextAreaPicture, SearchMatchSelectedAndCompletionMenuOpen) {
    constexpr int kWidth = 360;
    constexpr int kHeight = 220;
    ASSERT_TRUE(gltest::InitGlfw());
    ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
    auto* device = dynamic_cast<v::gl3::PdrRenderDevice*>(v::RenderDevice::GetDefaultRenderDevice(true));
    ASSERT_NE(device, nullptr);
    std::unique_ptr<v::gl3::PdrRenderContext> context(
        static_cast<v::gl3::PdrRenderContext*>(device->CreateRenderContext({})));
    glfwSetWindowSize(context->nativeContext->window, kWidth, kHeight);
    context->Present();
    context->MakeCurrent();
    v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(), v::GetBuiltinResourcePackSize());
    const int mono = v::Graphics2DResources::GetInstance()->OpenFontFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_GT(mono, 0);
    auto display = std::make_unique<PictureDisplay>(kWidth, kHeight);
    display->renderContext = context.get();
    v::Display::SetCurrent(display.get());
    v::GUI* gui = display->GetGUI();
    gui->backgroundColor = v::Color(0.3f, 0.3f, 0.35f, 1);

    v::TextCompletionSource source;
    for (const char* w : {"fader", "faders", "fade", "fallback"}) source.trie.Insert(w);
    auto* area = new v::GUITextArea();
    area->SetFrame(R(20, 20, 320, 180));
    area->SetFont(mono);
    area->caretBlink = false;
    area->editable = true;
    area->completionSource = &source;
    gui->AddView(area);
    area->release();
    area->SetText("/mixer/1/fader 0.5\n/mixer/2/fader 0.25\n/mixer/3/mute 1");
    gui->SetFocus(area);
    auto frame = [&] {
        context->BeginFrame();
        gui->Render();
        context->EndFrame();
    };
    for (int i = 0; i < 3; ++i) frame();
    // The second match of "fader" is the selected search result.
    area->searchStartIndex = 20;
    area->Search("fader");
    ASSERT_EQ(area->searchResults.size(), 2u);
    EXPECT_EQ(area->searchCurrent, 1u);
    auto capture = [&](const std::string& name) {
        context->BeginFrame();
        gui->Render();
        std::vector<uint8_t> bottomUp(static_cast<size_t>(kWidth * kHeight * 4));
        GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        GL.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        context->EndFrame();
        std::vector<uint8_t> pixels(bottomUp.size());
        const size_t row = static_cast<size_t>(kWidth * 4);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&bottomUp[static_cast<size_t>(kHeight - 1 - y) * row], row,
                        &pixels[static_cast<size_t>(y) * row]);
        const std::string dir = std::string(MQ_BINARY_DIR) + "/gl_output";
        Poco::File(dir).createDirectories();
        const std::string path = dir + "/" + name;
        EXPECT_NE(stbi_write_png(path.c_str(), kWidth, kHeight, 4, pixels.data(), kWidth * 4), 0) << path;
    };
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_EQ(area->GetSelectedText(), "fader");
    EXPECT_EQ(area->GetSelection().start.row, 1u);
    capture("text_area_search_match.png");

    // Typing "fad" at the end of the last line opens the completion menu under the word.
    area->MoveToEndOfDocument();
    area->InsertString(" fad");
    v::GUIMenu* menu = area->GetCompletionMenu();
    ASSERT_TRUE(menu->HasFlag(v::GUIView::Visible));
    EXPECT_EQ(menu->GetItemCount(), 3);  // fader, faders, fade
    EXPECT_TRUE(area->searchResults.empty());
    for (int i = 0; i < 2; ++i) frame();
    capture("text_area_completion_menu.png");
    EXPECT_TRUE(menu->HasFlag(v::GUIView::Visible));

    // The menu lies inside the area, below the caret's line, and shows its items.
    const R mf = menu->GetFrame();
    EXPECT_GT(mf.y, area->caretY);
    EXPECT_GT(mf.height, 0.0f);
    area->completionSource = nullptr;
}
