// Times the frames of a text area used as a log: before each frame a batch of lines is appended
// and as many of the oldest lines removed (the log view's steps, with the undo history off), then
// the GUI root draws the frame on a real GL3 context. The area holds 100, 10,000 and 100,000
// lines; the cost per frame should not depend on that. Run under a display (Xvfb).

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUITextArea.h"
#include "v/v_Graphics2D.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

class BenchDisplay : public v::Display {
public:
    BenchDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

long g_serial = 0;

std::string LogLine() {
    const long n = g_serial++;
    return "RECEIVE    | ENDPOINT(127.0.0.1:" + std::to_string(9000 + n % 7) + ") ADDRESS(/mixer/channel/" +
           std::to_string(n % 32) + "/fader) FLOAT32(" + std::to_string((n * 37) % 1000 / 1000.0) + ") INT32(" +
           std::to_string(n) + ")";
}

// The log view's append: drop the first line, then a line break and the new line at the end.
void Append(v::GUITextArea* area) {
    area->ClearSelection();
    area->MoveToBeginningOfDocument();
    area->DeleteToEndOfLine(true);
    area->DeleteForward();
    area->MoveToEndOfDocument();
    area->InsertNewline();
    area->InsertString(LogLine());
}

double MicrosPerFrame(v::GUI* gui, v::GUITextArea* area, int frames, int linesPerFrame) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        for (int k = 0; k < linesPerFrame; ++k) Append(area);
        gui->Render();
        gui->GetGraphics()->Flush();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / frames;
}

} // namespace

int main() {
    if (!glfwInit()) {
        std::fprintf(stderr, "text_area_frames: no display (run it under Xvfb)\n");
        return 1;
    }
    if (!v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "text_area_frames: no GL3 device\n");
        return 1;
    }
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    std::unique_ptr<v::RenderContext> context(device->CreateRenderContext({}));
    context->MakeCurrent();
    v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(), v::GetBuiltinResourcePackSize());
    const int mono = v::Graphics2DResources::GetInstance()->OpenFontFile(
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    {
        BenchDisplay display(1280, 800);
        v::Display::SetCurrent(&display);
        v::GUI* gui = display.GetGUI();
        const int frames = 200;
        const int linesPerFrame = 5;
        const int rounds = 7;
        std::printf("Text area as a log: %d lines appended and removed before each frame, best of %d rounds of %d frames\n",
                    linesPerFrame, rounds, frames);
        // The three areas take turns, round by round, so that a change of the machine's load
        // touches every size alike; the best round of each counts.
        const int sizes[3] = {100, 10000, 100000};
        v::GUITextArea* areas[3] = {};
        double wrapMs[3] = {};
        double best[3] = {1e30, 1e30, 1e30};
        for (int s = 0; s < 3; ++s) {
            auto* area = new v::GUITextArea();
            area->SetFrame(v::Rectangle<float>(0, 0, 640, 800));  // lines wrap into two rows
            if (mono > 0) area->SetFont(mono);
            area->undoManager.enabled = false;
            area->editable = false;
            gui->AddView(area);
            area->release();
            std::string text;
            for (int i = 0; i < sizes[s]; ++i) text += LogLine() + (i + 1 < sizes[s] ? "\n" : "");
            area->SetText(text);
            area->MoveToEndOfDocument();
            for (int o = 0; o < 3; ++o)
                if (areas[o]) areas[o]->SetVisible(false);
            const auto wrapStart = std::chrono::steady_clock::now();
            gui->Render();  // lays out and wraps every line once
            gui->Render();
            const auto wrapEnd = std::chrono::steady_clock::now();
            wrapMs[s] = std::chrono::duration<double, std::milli>(wrapEnd - wrapStart).count();
            areas[s] = area;
            MicrosPerFrame(gui, area, frames, linesPerFrame);  // warm-up: glyphs, caches, allocator
        }
        for (int r = 0; r < rounds; ++r) {
            for (int s = 0; s < 3; ++s) {
                for (int o = 0; o < 3; ++o) areas[o]->SetVisible(o == s);
                best[s] = std::min(best[s], MicrosPerFrame(gui, areas[s], frames, linesPerFrame));
            }
        }
        for (int s = 0; s < 3; ++s) {
            std::printf("%6d lines (%6zu rows): %8.1f us/frame (%.2f x the 100-line area); first wrap %.1f ms\n",
                        sizes[s], areas[s]->GetRows().size(), best[s], best[s] / best[0], wrapMs[s]);
        }
        for (auto* area : areas) gui->RemoveView(area);
        v::Display::SetCurrent(nullptr);
    }
    context.reset();
    v::RenderDevice::ReleaseDefaultRenderDevice();
    glfwTerminate();
    return 0;
}
