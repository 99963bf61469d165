// Pastes 130 KB, 1.3 MB and 13 MB of text (lines of about 33 bytes) into a one-line text field
// and into an editable text area, through the GUI root's paste path (a paste begun on the root,
// ended by the clipboard's answer), on a real GL3 context. For each it prints the time from the
// paste to its first drawn frame, the time from a key to its drawn frame (typing, moving,
// deleting, median and slowest of 30 keys), the memory the process holds, and the peak memory
// above the start of the paste in copies of the text, the clipboard's own copy counted: up to
// the end of the insertion, and up to the first frame. Each case runs in a process of its own,
// so that its peak memory is its own. "paste_field --one-line" pastes the same texts with blanks
// for the line breaks; "paste_field --copies [MB]" pastes 77 MB (or MB) into each widget and
// prints only its time and copies. Run under a display (Xvfb).

#include "bench_support.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUITextArea.h"
#include "v/v_GUITextField.h"
#include "v/v_Graphics2D.h"
#include "v/v_Notification.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Poco/AutoPtr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class BenchDisplay : public v::Display {
public:
    BenchDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string Lines(size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    for (long n = 0; text.size() < bytes; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "/mixer/channel/%02ld/fader %.4f #%06ld\n", n % 48, (n * 37 % 1000) / 1000.0,
                      n);
        text += line;
    }
    text.resize(bytes);
    return text;
}

// The peak resident memory starts again from what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The frame drawn and rasterised.
void Frame(v::GUI* gui) {
    static auto finish = reinterpret_cast<void (*)()>(glfwGetProcAddress("glFinish"));
    gui->Render();
    gui->GetGraphics()->Flush();
    if (finish) finish();
}

// One case: the widget (0 field, 1 area), the text's size and whether it is one line; prints one
// line. With copiesOnly no keys follow the paste.
int RunCase(int widget, size_t bytes, bool oneLine, bool copiesOnly) {
    if (!glfwInit() || !v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "paste_field: no display or no GL3 device (run it under Xvfb)\n");
        return 1;
    }
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    std::unique_ptr<v::RenderContext> context(device->CreateRenderContext({}));
    context->MakeCurrent();
    v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(), v::GetBuiltinResourcePackSize());
    {
        BenchDisplay display(800, 600);
        v::Display::SetCurrent(&display);
        v::GUI* gui = display.GetGUI();
        v::GUIView* view = nullptr;
        if (widget == 0) {
            auto* field = new v::GUITextField();
            field->SetFrame(v::Rectangle<float>(20, 20, 300, 23));
            view = field;
        } else {
            auto* area = new v::GUITextArea();
            area->SetFrame(v::Rectangle<float>(0, 0, 640, 560));
            view = area;
        }
        gui->AddView(view);
        view->release();
        gui->SetFocus(view);
        Frame(gui);
        ResetPeak();
        const long start = mqbench::ResidentKiB();
        std::string text = Lines(bytes);
        if (oneLine) std::replace(text.begin(), text.end(), '\n', ' ');
        const long before = mqbench::ResidentKiB();

        // The clipboard's answer moves its text into its notification, as the application's does.
        const auto t0 = Clock::now();
        Poco::AutoPtr<v::ClipboardNotification> paste(new v::ClipboardNotification(1, std::move(text)));
        paste->SetPasteId(gui->BeginPaste());
        gui->HandleNotification(paste.get());
        const double insertMs = Ms(t0, Clock::now());
        const long insertPeak = mqbench::ResidentKiB("VmHWM");
        Frame(gui);
        const double pasteMs = Ms(t0, Clock::now());
        const long framePeak = mqbench::ResidentKiB("VmHWM");
        const auto copies = [&](long peak) {
            return static_cast<double>(peak - start) * 1024.0 / static_cast<double>(bytes);
        };
        if (copiesOnly) {
            std::printf("%-5s %9zu bytes%s: insertion %8.1f ms, peak %.2f copies of the text; first frame %8.1f ms, "
                        "peak %.2f copies\n",
                        widget == 0 ? "field" : "area", bytes, oneLine ? " in one line" : "", insertMs,
                        copies(insertPeak), pasteMs, copies(framePeak));
            std::fflush(stdout);
        }

        // Keys at the end of the pasted text: a typed character, a move left, a deletion.
        std::vector<double> keys;
        v::Display::KeyEventData left;
        left.key = 263;
        left.state = 2;
        v::Display::KeyEventData backspace = left;
        backspace.key = 259;
        for (int i = 0; i < (copiesOnly ? 0 : 30); ++i) {
            const auto k0 = Clock::now();
            switch (i % 3) {
            case 0: view->InsertText("x"); break;
            case 1: view->OnKeyDown(left); break;
            default: view->OnKeyDown(backspace); break;
            }
            Frame(gui);
            keys.push_back(Ms(k0, Clock::now()));
        }
        std::sort(keys.begin(), keys.end());
        const long after = mqbench::ResidentKiB();
        const long peak = mqbench::ResidentKiB("VmHWM");
        if (!copiesOnly) {
            std::printf("%-5s %9zu bytes%s: paste %9.1f ms; key to frame median %8.2f ms, slowest %8.2f ms; "
                        "memory %6ld MB held after (%6ld MB before), peak %6ld MB; paste peak %.2f copies, "
                        "with its frame %.2f\n",
                        widget == 0 ? "field" : "area", bytes, oneLine ? " in one line" : "", pasteMs,
                        keys[keys.size() / 2], keys.back(), after / 1024, before / 1024, peak / 1024,
                        copies(insertPeak), copies(framePeak));
            std::fflush(stdout);
        }
        gui->RemoveView(view);
        v::Display::SetCurrent(nullptr);
    }
    context.reset();
    v::RenderDevice::ReleaseDefaultRenderDevice();
    glfwTerminate();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // "paste_field field|area BYTES one-line|lines [copies]" runs one case; otherwise every case,
    // each in a child.
    if (argc >= 4 && argv[1][0] != '-')
        return RunCase(std::string(argv[1]) == "area" ? 1 : 0, std::stoul(argv[2]), std::string(argv[3]) == "one-line",
                       argc > 4);
    const bool oneLine = argc > 1 && std::string(argv[1]) == "--one-line";
    const bool copies = argc > 1 && std::string(argv[1]) == "--copies";
    std::vector<std::string> sizes{"130000", "1300000", "13000000"};
    if (copies) sizes = {std::to_string((argc > 2 ? std::stoul(argv[2]) : 77ul) * 1000000ul)};
    std::printf(copies ? "Paste into a text field and a text area: the peak memory above the start in copies of "
                         "the text; GL3 on this display\n"
                       : "Paste into a text field and a text area, then keys; GL3 on this display\n");
    std::fflush(stdout);
    int failed = 0;
    for (const char* widget : {"field", "area"}) {
        for (const std::string& bytes : sizes) {
            const pid_t pid = fork();
            if (pid == 0) {
                execl("/proc/self/exe", argv[0], widget, bytes.c_str(), oneLine ? "one-line" : "lines",
                      copies ? "copies" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
