/*
 * Implements the gltest helpers for tests that draw through a GUI root on a hidden GL3 window and
 * keep PNGs. PictureWindow::Open builds the default device, a render context sized to the request,
 * the built-in resources and a PictureDisplay made current. Draw and Picture then render frames
 * through that display's GUI, read the last one back with ReadPixels, and Picture stores it with
 * WritePicture. Close undoes Open, and Pointer and Click feed pointer samples to the same GUI
 * root.
 */
#include "picture_fixture.h"

#include "gl_test_support.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIScrollbar.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/File.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>

namespace gltest {

using v::gl3::GL;

std::vector<uint8_t> ReadPixels(int w, int h) {
    // GL fills rows bottom-up; the result is flipped so row 0 is the top of the window.
    std::vector<uint8_t> bottomUp(static_cast<size_t>(w * h * 4));
    // Rows are read tightly packed at w*4 bytes, matching the buffer's size.
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GL.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> pixels(bottomUp.size());
    const size_t row = static_cast<size_t>(w * 4);
    // Output row y takes GL row h-1-y: with h = 220, the top row comes from GL row 219.
    for (int y = 0; y < h; ++y)
        std::copy_n(&bottomUp[static_cast<size_t>(h - 1 - y) * row], row, &pixels[static_cast<size_t>(y) * row]);
    return pixels;
}

void WritePicture(const std::string& file, int w, int h, const std::vector<uint8_t>& pixels) {
    const std::string dir = std::string(MQ_BINARY_DIR) + "/gl_output";
    // Creates the folder first so that the first picture in a fresh build folder can be written.
    Poco::File(dir).createDirectories();
    const std::string path = dir + "/" + file;
    // stbi_write_png returns 0 on failure; that is reported as a non-fatal test failure naming the
    // path.
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4), 0) << path;
}

std::vector<std::string> MenuRowFaults(v::GUIMenu* menu) {
    std::vector<std::string> faults;
    const float s = menu->GetScale();
    // Rows may use the menu's width minus a visible vertical bar: a 220-wide menu with a 12-wide
    // bar leaves 208.
    const float edge = menu->GetFrame().width - (menu->verticalBar->HasFlag(v::GUIView::Visible)
                                                     ? menu->verticalBar->GetFrame().width
                                                     : 0.0f);
    for (const v::GUIMenu::Item& item : menu->GetItems()) {
        if (item.separator || !item.row->HasFlag(v::GUIView::Visible)) continue;
        const v::GUILabel* text = item.text;
        const v::GUILabel* shortcut = item.shortcut;
        const std::string name = "\"" + text->GetText() + "\" ";
        const float textEnd = text->GetFrame().x + text->insetLeft + text->textWidth;
        // The half-unit slack absorbs float rounding in label widths.
        if (text->insetLeft + text->textWidth + text->insetRight > text->GetFrame().width + 0.5f)
            faults.push_back(name + "cut: " + std::to_string(text->textWidth) + " in " +
                             std::to_string(text->GetFrame().width));
        float end = edge;
        if (!shortcut->GetText().empty()) {
            // Where the right-aligned shortcut text starts; without a shortcut the limit stays at
            // the edge.
            end = shortcut->GetFrame().x + shortcut->GetFrame().width - shortcut->insetRight - shortcut->textWidth;
            if (shortcut->GetFrame().x + shortcut->GetFrame().width > edge + 0.5f)
                faults.push_back(name + "shortcut past the edge");
        }
        // The gap scales with the UI: at scale 2 it must be at least 14.
        if (end - textEnd < 7.0f * s)
            faults.push_back(name + "leaves " + std::to_string(end - textEnd) + " before its shortcut or the edge");
    }
    const v::Rectangle<float>& f = menu->GetFrame();
    const v::GUIPoint o = menu->ConvertPointToWindow(v::GUIPoint(f.x, f.y));
    // Checked only while a display is current, against its GUI root's width.
    if (v::Display* d = v::Display::GetCurrent())
        if (o.x < 0 || o.x + f.width > d->GetGUI()->GetFrame().width + 0.5f) faults.push_back("menu leaves the window");
    return faults;
}

int CountNear(const std::vector<uint8_t>& rgba, int r, int g, int b, int tolerance) {
    int n = 0;
    // Only whole RGBA pixels are visited; alpha is ignored.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (std::abs(rgba[i] - r) <= tolerance && std::abs(rgba[i + 1] - g) <= tolerance &&
            std::abs(rgba[i + 2] - b) <= tolerance)
            ++n;
    return n;
}

bool PictureWindow::Open(int w, int h) {
    if (!InitGlfw() || !v::gl3::CheckAndRegisterRenderDevice(true)) return false;
    auto* device = dynamic_cast<v::gl3::PdrRenderDevice*>(v::RenderDevice::GetDefaultRenderDevice(true));
    if (!device) return false;
    width = w;
    height = h;
    context.reset(static_cast<v::gl3::PdrRenderContext*>(device->CreateRenderContext({})));
    glfwSetWindowSize(context->nativeContext->window, w, h);
    context->Present();
    context->MakeCurrent();
    v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(), v::GetBuiltinResourcePackSize());
    display = std::make_unique<PictureDisplay>(w, h);
    // The display only borrows the context; Close clears this pointer before the context is freed.
    display->renderContext = context.get();
    v::Display::SetCurrent(display.get());
    gui = display->GetGUI();
    return true;
}

void PictureWindow::Close() {
    // Returns early when nothing is open, so calling it again, as the destructor does, is
    // harmless.
    if (!context) return;
    v::GUIView::SetHoveredView(nullptr);
    v::Display::SetCurrent(nullptr);
    if (display) display->renderContext = nullptr;
    display.reset();
    gui = nullptr;
    context.reset();
    v::RenderDevice::ReleaseDefaultRenderDevice();
}

std::vector<uint8_t> PictureWindow::Draw(int frames) {
    std::vector<uint8_t> pixels;
    for (int frame = 0; frame < frames; ++frame) {
        context->BeginFrame();
        gui->Render();
        // Earlier frames let layout settle; only the last is read, before its EndFrame.
        if (frame == frames - 1) pixels = ReadPixels(width, height);
        context->EndFrame();
    }
    return pixels;
}

std::vector<uint8_t> PictureWindow::Picture(const std::string& file, int frames) {
    std::vector<uint8_t> pixels = Draw(frames);
    WritePicture(file, width, height, pixels);
    return pixels;
}

void PictureWindow::Pointer(int phase, const v::GUIPoint& p) {
    v::Pointer sample;
    sample.x = p.x;
    sample.y = p.y;
    sample.phase = phase;
    std::vector<v::Pointer> samples{sample};
    // Delivered as a single-sample batch, as if from the display.
    gui->OnDisplayPointers(display.get(), &samples);
}

void PictureWindow::Click(const v::GUIPoint& p) {
    Pointer(v::PointerPhase::DOWN, p);
    Pointer(v::PointerPhase::UP, p);
}

} // namespace gltest
