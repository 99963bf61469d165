// Times the GUI root's frame pass over a tree of 2,000 views on a real GL3 context: with the tree
// unchanged, and with one view changed before each frame. Run under a display (Xvfb).

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIView.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// A display whose render-context recreation does nothing; it is enough for the GUI root to be
// built and rendered on the context made in main.
class BenchDisplay : public v::Display {
public:
    BenchDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

// Counts the Layout calls of both counted layouts. Main sets it to 0 before each measured run, and
// the runs per frame are this count divided by the frame count.
long g_layoutRuns = 0;

// Layouts that count their runs.
class CountedColumn : public v::GUILayoutVertical {
public:
    // Counts the run, then lays out exactly as the plain vertical layout does, so the counting
    // changes nothing in the tree.
    void Layout(v::GUIView* view) override {
        ++g_layoutRuns;
        v::GUILayoutVertical::Layout(view);
    }
};
class CountedRows : public v::GUILayoutRows {
public:
    void Layout(v::GUIView* view) override {
        ++g_layoutRuns;
        v::GUILayoutRows::Layout(view);
    }
};

// Returns the average microseconds per Render over the given frames. When changed is given, its
// width alternates 10, 11, 10, … before each frame, so every frame sees a width that differs from
// the last frame's.
double MicrosPerFrame(v::GUI* gui, int frames, v::GUIView* changed) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        if (changed) changed->SetWidth(10.0f + static_cast<float>(i % 2));
        gui->Render();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / frames;
}

} // namespace

int main() {
    if (!glfwInit()) {
        std::fprintf(stderr, "gui_frame: no display (run it under Xvfb)\n");
        return 1;
    }
    if (!v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "gui_frame: no GL3 device\n");
        return 1;
    }
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    // The context is made current before the built-in resources are loaded and before any view is
    // rendered.
    std::unique_ptr<v::RenderContext> context(device->CreateRenderContext({}));
    context->MakeCurrent();
    v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(), v::GetBuiltinResourcePackSize());
    {
        BenchDisplay display(1280, 800);
        v::Display::SetCurrent(&display);
        auto* gui = new v::GUI(&display);
        gui->SetLayout(new CountedColumn());
        // 40 panels of 49 cells each, plus the panels: 2,000 views under the root.
        v::GUIView* someCell = nullptr;
        // 40 panels of 49 cells each give 40 × 49 = 1,960 cells; with the 40 panels that makes
        // 2,000 views.
        for (int p = 0; p < 40; ++p) {
            auto* panel = new v::GUIView(v::Rectangle<float>(0, 0, 1280, 20), v::Color(0.2f, 0.2f, 0.2f, 1));
            panel->SetLayout(new CountedRows());
            panel->SetSizing(v::GUILayoutSizing{2, 3, 1, 1});
            for (int c = 0; c < 49; ++c) {
                auto* cell = new v::GUIView(v::Rectangle<float>(0, 0, 10, 8), v::Color(0.5f, 0.1f * (c % 10), 0.3f, 1));
                panel->AddView(cell);
                // someCell is still used after this release, which relies on the panel holding the
                // cell.
                cell->release();
                // The view changed in the second run is cell 24 of panel 20, a cell in the middle
                // of the tree.
                if (p == 20 && c == 24) someCell = cell;
            }
            gui->AddView(panel);
            panel->release();
        }
        gui->Render();  // first frame lays everything out
        const int frames = 500;
        // The counter is cleared after the first frame, so its full layout is left out of both
        // results.
        g_layoutRuns = 0;
        const double unchanged = MicrosPerFrame(gui, frames, nullptr);
        const long unchangedRuns = g_layoutRuns;
        g_layoutRuns = 0;
        const double oneChanged = MicrosPerFrame(gui, frames, someCell);
        const long changedRuns = g_layoutRuns;
        std::printf("GUI frame pass, 2000 views, %d frames each\n", frames);
        std::printf("unchanged tree:   %8.1f us/frame, %.2f layout runs/frame\n", unchanged,
                    static_cast<double>(unchangedRuns) / frames);
        std::printf("one view changed: %8.1f us/frame, %.2f layout runs/frame\n", oneChanged,
                    static_cast<double>(changedRuns) / frames);
        // The GUI is deleted while the display is still current, and before the context is reset
        // and the device is released.
        delete gui;
        v::Display::SetCurrent(nullptr);
    }
    context.reset();
    v::RenderDevice::ReleaseDefaultRenderDevice();
    glfwTerminate();
    return 0;
}
