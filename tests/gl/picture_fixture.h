#pragma once

// A hidden GL3 window with a display and its GUI root for tests that draw and keep PNGs.

#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIView.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gltest {

class PictureDisplay : public v::Display {
public:
    PictureDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

// Adds child to parent and drops the creator's reference.
template <class T>
T* Add(v::GUIView* parent, T* child) {
    parent->AddView(child);
    child->release();
    return child;
}

// The current frame buffer's w x h pixels as RGBA, top row first.
std::vector<uint8_t> ReadPixels(int w, int h);

// Keeps the pixels as MQ_BINARY_DIR/gl_output/file (a test failure when it cannot).
void WritePicture(const std::string& file, int w, int h, const std::vector<uint8_t>& pixels);

// Rows of a menu drawn at least once whose text is cut, runs into its shortcut or ends closer
// than 7 units to the right edge, and a menu that leaves the window; one line per fault.
std::vector<std::string> MenuRowFaults(v::GUIMenu* menu);

// Pixels within tolerance of an RGB colour.
int CountNear(const std::vector<uint8_t>& rgba, int r, int g, int b, int tolerance);

class PictureWindow {
public:
    PictureWindow() = default;
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;
    ~PictureWindow() { Close(); }

    // Creates the default GL3 device, a window of w x h, loads the built-in resources and makes
    // a display with the GUI root current. False when there is no GL3 device.
    bool Open(int w, int h);
    // Releases everything Open made, in reverse order.
    void Close();

    // Draws frames through the GUI root and gives the last one's pixels, top row first.
    std::vector<uint8_t> Draw(int frames = 1);
    // Draw, then keeps the last frame as gl_output/file.
    std::vector<uint8_t> Picture(const std::string& file, int frames = 1);
    // A pointer sample of the phase through the GUI root, in window coordinates.
    void Pointer(int phase, const v::GUIPoint& p);
    // A press and a release there.
    void Click(const v::GUIPoint& p);

    int width = 0;
    int height = 0;
    std::unique_ptr<v::gl3::PdrRenderContext> context;
    std::unique_ptr<PictureDisplay> display;
    v::GUI* gui = nullptr;
};

} // namespace gltest
