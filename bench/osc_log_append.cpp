// Formats and appends OSC lines into the OSC log widget at 100,000 messages per second, in
// batches of one 60 Hz frame (1,667 messages), then draws the frame on a real GL3 context, with
// line limits of 250 and 100,000 (both filled before timing). Prints the cost per frame of the
// appends and of the frame pass. Then appends one long blob line (16, 32, 48 and 64 KB of blob,
// about 2 hex characters a byte) to a filled log and prints what its append, its first frame
// (wrapping, highlighting and drawing it) and the save text cost. Run under a display (Xvfb). A
// limit given as argument runs that limit alone, once; "long" runs the long lines alone.

#include "bench_support.h"
#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_OSCMessage.h"
#include "v/v_RenderDevice.h"
#include "v/v_SyntaxHighlighting.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMessagesPerSecond = 100000;
constexpr int kBatch = (kMessagesPerSecond + 59) / 60;
constexpr int kFrames = 240;

class BenchDisplay : public v::Display {
public:
    BenchDisplay(int w, int h) : v::Display(w, h) {}
    void RecreateRenderContext() override {}
};

// Counts lines at the drain, as a tab's rate label does.
using mqbench::LineCounter;

// A show's worth of different messages: faders, buttons, strings, blobs.
std::vector<std::unique_ptr<v::OSCReceivedMessage>> MakeMessages() {
    std::vector<std::unique_ptr<v::OSCReceivedMessage>> out;
    const Poco::Net::SocketAddress peer("192.168.1.20", 53000);
    for (int i = 0; i < 256; ++i) {
        char buffer[512];
        osc::OutboundPacketStream p(buffer, sizeof buffer);
        const std::string address = "/mixer/" + std::to_string(i % 32) + (i % 3 ? "/fader" : "/mute");
        p << osc::BeginMessage(address.c_str());
        switch (i % 4) {
        case 0: p << static_cast<float>(i) / 255.0f; break;
        case 1: p << i << true << 0.5; break;
        case 2: p << "scene name" << osc::Symbol("go") << osc::int64(i) * 1000000007; break;
        default: {
            static const char blob[] = "0123456789ABCDEF";
            p << osc::Blob(blob, 16) << osc::RgbaColor(0xFF8800FFu) << osc::OscNil;
        }
        }
        p << osc::EndMessage;
        out.push_back(std::make_unique<v::OSCReceivedMessage>(p.Data(), p.Size(), peer));
    }
    return out;
}

struct Figures {
    double cpuMedian = 0, layoutMedian = 0, appendMedian = 0, appendMax = 0, frameMedian = 0, frameMax = 0, totalMedian = 0;
    size_t rows = 0;
};

// CPU time of this thread in ms: less disturbed by other load on the machine than the wall clock.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An OSC log widget filling the window, with the line limit, time stamps on.
v::GUIOSCLogView* AddWidget(v::GUI* gui, int monoFont, size_t limit) {
    auto* widget = new v::GUIOSCLogView(false);
    widget->SetFrame(v::Rectangle<float>(0, 0, 1280, 800));
    gui->AddView(widget);
    widget->release();
    v::GUILogView* log = widget->logView;
    log->SetFont(monoFont);
    log->SetFontSize(12);
    log->SetMaxLines(limit);
    widget->SetActive(true);
    widget->SetShowTimestamp(true);
    return widget;
}

Figures Run(v::GUI* gui, int monoFont, size_t limit, const std::vector<std::unique_ptr<v::OSCReceivedMessage>>& messages) {
    auto* widget = AddWidget(gui, monoFont, limit);
    v::GUILogView* log = widget->logView;
    v::EventQueue queue;
    LineCounter counter;
    log->lineAppendedEvent.SetEventQueue(&queue);
    log->lineAppendedEvent.AddHandler(v::EventHandler<LineCounter, uint64_t>(&counter, &LineCounter::OnLines));

    // Fill to the limit, frame by frame, so that the view holds its full history.
    size_t next = 0;
    while (log->lineCount < limit) {
        for (int i = 0; i < kBatch * 4; ++i) widget->LogMessage(*messages[next++ % messages.size()], true);
        queue.Dispatch();
        gui->Render();
    }
    v::gl3::GL.glFinish();

    std::vector<double> appendTimes, layoutTimes, frameTimes, totals, cpuTimes;
    v::GUITextMeasurerG2D measurer(gui->GetGraphics());
    for (int f = 0; f < kFrames; ++f) {
        const double c0 = ThreadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) widget->LogMessage(*messages[next++ % messages.size()], true);
        const auto t1 = std::chrono::steady_clock::now();
        queue.Dispatch();
        // The frame's update steps of the log view (wrapping, scroll bars, caret), then the draw.
        log->UpdateLayoutState(measurer);
        const auto tLayout = std::chrono::steady_clock::now();
        gui->Render();
        v::gl3::GL.glFinish();
        const auto t2 = std::chrono::steady_clock::now();
        cpuTimes.push_back(ThreadCpuMs() - c0);
        layoutTimes.push_back(std::chrono::duration<double, std::milli>(tLayout - t1).count());
        appendTimes.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        frameTimes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        totals.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    Figures fig;
    fig.appendMedian = Median(appendTimes);
    fig.appendMax = *std::max_element(appendTimes.begin(), appendTimes.end());
    fig.frameMedian = Median(frameTimes);
    fig.frameMax = *std::max_element(frameTimes.begin(), frameTimes.end());
    fig.totalMedian = Median(totals);
    fig.layoutMedian = Median(layoutTimes);
    fig.cpuMedian = Median(cpuTimes);
    fig.rows = log->GetRows().size();
    if (log->lineCount != limit || counter.lines != static_cast<long>(next))
        std::fprintf(stderr, "osc_log_append: %zu lines kept, %ld of %zu counted\n", static_cast<size_t>(log->lineCount),
                     counter.lines, next);
    gui->RemoveView(widget);
    return fig;
}


// One OSC message with a blob of the given size.
std::unique_ptr<v::OSCReceivedMessage> BlobMessage(size_t size) {
    std::vector<char> blob(size);
    for (size_t i = 0; i < size; ++i) blob[i] = static_cast<char>(i * 131 + 7);
    std::vector<char> buffer(size + 256);
    osc::OutboundPacketStream p(buffer.data(), buffer.size());
    p << osc::BeginMessage("/blob") << osc::Blob(blob.data(), static_cast<osc::osc_bundle_element_size_t>(size))
      << osc::EndMessage;
    return std::make_unique<v::OSCReceivedMessage>(p.Data(), p.Size(), Poco::Net::SocketAddress("192.168.1.20", 53000));
}

double MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// A log of 100 lines, then one blob line and a short line after it, as a frame loop sees them.
// Medians of five runs.
void RunLong(v::GUI* gui, int monoFont, const std::vector<std::unique_ptr<v::OSCReceivedMessage>>& messages) {
    constexpr int kRuns = 5;
    std::printf("\nOne long line: a blob message appended to a full log of 100 lines (1280x800, time stamps on), "
                "medians of %d runs\n", kRuns);
    std::printf("%-8s %9s %7s %10s %15s %14s %13s %10s %18s\n", "blob KB", "chars", "rows", "append ms",
                "first frame ms", "next frame ms", "next line ms", "save ms", "highlight line ms");
    for (const size_t kb : {16, 32, 48, 64}) {
        // As large as one UDP datagram can carry at 64 KB.
        const size_t size = kb * 1024 - 128;
        const auto blob = BlobMessage(size);
        std::vector<double> append, first, next, line, save, highlight;
        size_t chars = 0, rows = 0;
        for (int run = 0; run < kRuns; ++run) {
            auto* widget = AddWidget(gui, monoFont, 100);
            v::GUILogView* log = widget->logView;
            for (size_t i = 0; i < 100; ++i) widget->LogMessage(*messages[i % messages.size()], true);
            gui->Render();
            v::gl3::GL.glFinish();

            auto t = std::chrono::steady_clock::now();
            widget->LogMessage(*blob, true);
            append.push_back(MsSince(t));
            t = std::chrono::steady_clock::now();
            gui->Render();
            v::gl3::GL.glFinish();
            first.push_back(MsSince(t));
            // Saving the log reads the whole text; the blob line is its last line.
            t = std::chrono::steady_clock::now();
            const std::string text = log->GetText();
            save.push_back(MsSince(t));
            const size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
            const size_t start = text.rfind('\n', end - 1) + 1;
            std::string copy = text.substr(start, end - start);
            chars = copy.size();
            rows = log->GetRows().size();
            t = std::chrono::steady_clock::now();
            gui->Render();
            v::gl3::GL.glFinish();
            next.push_back(MsSince(t));
            t = std::chrono::steady_clock::now();
            widget->LogMessage(*messages[0], true);
            gui->Render();
            v::gl3::GL.glFinish();
            line.push_back(MsSince(t));
            // The whole logical line through the highlighter at once.
            v::SyntaxHighlightingOSCLog highlighter;
            t = std::chrono::steady_clock::now();
            highlighter.Apply(copy);
            highlight.push_back(MsSince(t));
            gui->RemoveView(widget);
        }
        std::printf("%-8zu %9zu %7zu %10.3f %15.3f %14.3f %13.3f %10.3f %18.3f\n", kb, chars, rows, Median(append),
                    Median(first), Median(next), Median(line), Median(save), Median(highlight));
    }
}

} // namespace

int main(int argc, char** argv) {
    // An optional argument runs that one limit once (for profiling).
    const bool longOnly = argc > 1 && std::strcmp(argv[1], "long") == 0;
    const size_t only = argc > 1 && !longOnly ? std::stoul(argv[1]) : 0;
    if (!glfwInit()) {
        std::fprintf(stderr, "osc_log_append: no display (run it under Xvfb)\n");
        return 1;
    }
    if (!v::gl3::CheckAndRegisterRenderDevice(true)) {
        std::fprintf(stderr, "osc_log_append: no GL3 device\n");
        return 1;
    }
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    std::unique_ptr<v::RenderContext> context(device->CreateRenderContext({}));
    context->MakeCurrent();
    v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(), v::GetBuiltinResourcePackSize());
    {
        BenchDisplay display(1280, 800);
        v::Display::SetCurrent(&display);
        auto* gui = new v::GUI(&display);
        gui->Render();
        const int mono =
            v::Graphics2DResources::GetInstance()->OpenFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
        const auto messages = MakeMessages();
        if (!longOnly) {
            std::printf("OSC log: %d messages per frame (%d per second at 60 Hz), %d frames, 1280x800, "
                        "time stamps on\n", kBatch, kMessagesPerSecond, kFrames);
            std::printf("%-8s %8s %26s %26s %18s %14s %20s\n", "limit", "rows", "format+append ms (med/max)",
                        "drain+frame ms (med/max)", "of it layout med", "total med ms", "main-thread cpu med");
        }
        // 2,000 holds a whole batch, so every line appended in a frame is still there to be wrapped
        // in the next one, as with 100,000; with 250 most lines go before they are ever wrapped.
        Figures results[3];
        const size_t limits[3] = {250, 2000, 100000};
        for (int round = 0; round < (only ? 1 : longOnly ? 0 : 2); ++round) {
            for (int k = 0; k < 3; ++k) {
                if (only && limits[k] != only) continue;
                const Figures f = Run(gui, mono, limits[k], messages);
                results[k] = f;
                std::printf("%-8zu %8zu %12.3f / %-11.3f %12.3f / %-11.3f %18.3f %14.3f %20.3f\n", limits[k], f.rows,
                            f.appendMedian, f.appendMax, f.frameMedian, f.frameMax, f.layoutMedian, f.totalMedian,
                            f.cpuMedian);
            }
        }
        if (!only && !longOnly)
            std::printf("ratio of the medians, last round: total 100000/250 %.3f, 100000/2000 %.3f; "
                        "cpu 100000/250 %.3f, 100000/2000 %.3f\n",
                        results[2].totalMedian / results[0].totalMedian, results[2].totalMedian / results[1].totalMedian,
                        results[2].cpuMedian / results[0].cpuMedian, results[2].cpuMedian / results[1].cpuMedian);
        if (!only) RunLong(gui, mono, messages);
        delete gui;
        v::Display::SetCurrent(nullptr);
    }
    context.reset();
    v::RenderDevice::ReleaseDefaultRenderDevice();
    glfwTerminate();
    return 0;
}
