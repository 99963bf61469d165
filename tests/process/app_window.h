#pragma once

// The application run in the test's own process on the test's X server (a child of a death
// test), its window driven with xdotool while its frames go on. HOME is a fresh temporary
// directory; a fake xdg-open first on PATH writes its arguments to "opened" there, a fake zenity
// those of each message box to "shown".

#include "FrameLoop.h"
#include "Moniquor.h"

#include "child_check.h"
#include "child_process.h"

#include "v/v_GUI.h"
#include "v/v_GUIAnimator.h"
#include "v/v_GUIView.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "fresh_directory.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <stb_image.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mqtest {

inline std::string AppPNGPath(const std::string& name) {
    const std::string dir = std::string(MQ_BINARY_DIR) + "/app_png";
    Poco::File(dir).createDirectories();
    return dir + "/" + name;
}

// A screenshot read back as RGB, top row first.
struct RGBPicture {
    explicit RGBPicture(const std::string& path) {
        int channels = 0;
        pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    }
    ~RGBPicture() { stbi_image_free(pixels); }
    RGBPicture(const RGBPicture&) = delete;
    RGBPicture& operator=(const RGBPicture&) = delete;
    const unsigned char* At(int x, int y) const { return pixels + (static_cast<std::size_t>(y) * width + x) * 3; }

    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

class WindowApp {
public:
    explicit WindowApp(std::vector<std::string> args) {
        home = mqtest::FreshDirectory();
        setenv("HOME", home.c_str(), 1);
        const std::string bin = home + "/bin";
        Poco::File(bin).createDirectories();
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << home << "/opened'\n";
        chmod((bin + "/xdg-open").c_str(), 0755);
        std::ofstream(bin + "/zenity") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << home << "/shown'\n";
        chmod((bin + "/zenity").c_str(), 0755);
        setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
        app = new Moniquor();
        v::gl3::CheckAndRegisterRenderDevice(false);
        g_moniquor = app;
        app->SetSetting("donationServer", std::string("http://127.0.0.1:9"));
        app->SetNotificationQueue(receiver.GetNotificationQueue());
        args.insert(args.begin(), "moniquor");
        app->Init(args);
        gui = app->GetMainDisplay()->GetGUI();
        CHILD_CHECK(FramesUntil(
            [&] {
                window = FirstLine(Run({"xdotool", "search", "--onlyvisible", "--name", "^Moniquor$"}));
                return !window.empty();
            },
            std::chrono::seconds(60)));
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            receiver.GetNotificationQueue()->Dispatch();
            app->Update();
            app->Render();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    bool FramesUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Frames(1);
            if (condition()) return true;
        }
        return false;
    }
    static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
    // Runs a program to its end while frames go on (it may talk to this window); its output.
    std::string Run(const std::vector<std::string>& args) {
        const std::string out = home + "/tool.out";
        ChildProcess tool;
        if (!tool.Start(args, out)) return std::string();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!tool.Wait(std::chrono::milliseconds(0)) && std::chrono::steady_clock::now() < end) {
            if (app && gui) Frames(1);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        tool.Stop();
        return ReadWholeFile(out);
    }
    // The middle of a view of any tree, in window coordinates.
    static v::GUIPoint Centre(v::GUIView* view) {
        const v::Rectangle<float>& f = view->GetFrame();
        return view->ConvertPointToWindow(v::GUIPoint(f.x + f.width / 2, f.y + f.height / 2));
    }
    // A click at a window point, then a few frames.
    void ClickAt(float x, float y) {
        Run({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(x)),
             std::to_string(static_cast<int>(y)), "click", "1"});
        Frames(3);
    }
    // The view a press at a window point reaches now, picked as the GUI picks it.
    v::GUIView* ViewAt(const v::GUIPoint& p) {
        if (v::GUIView* hit = gui->GetPopupLayer()->HitTest(p, v::GUIView::PointerTarget)) return hit;
        v::GUIView* target = gui->GetModalView() ? gui->GetModalView() : gui;
        return target->HitTest(p, v::GUIView::PointerTarget);
    }
    static bool Related(const v::GUIView* a, const v::GUIView* b) {
        for (const v::GUIView* v = a; v; v = v->GetParent())
            if (v == b) return true;
        for (const v::GUIView* v = b; v; v = v->GetParent())
            if (v == a) return true;
        return false;
    }
    // A click in the middle of a view, sent once the frames have laid the view out under that
    // point and nothing slides: a window that has just been shown, switched or resized may not
    // have yet, a tab bar slides for a while, and on a busy machine a click computed from the old
    // layout lands on another view. After the limit the click goes where the view is then.
    void Click(v::GUIView* view) {
        const auto settled = [&] {
            return v::GUIAnimator::GetInstance()->GetAnimations().empty() && Related(ViewAt(Centre(view)), view);
        };
        if (!FramesUntil(settled, std::chrono::seconds(30)))
            std::fprintf(stderr, "click: the view is not under its centre after 30 s; clicking anyway\n");
        const v::GUIPoint p = Centre(view);
        ClickAt(p.x, p.y);
    }
    // Whether the window holds the keyboard focus: keys sent to it without are synthetic
    // events, and the program does not take them as typed (see xdotool.h).
    bool Focused() { return FirstLine(Run({"xdotool", "getwindowfocus"})) == window; }
    // Key chords sent to the window, in order, once it holds the focus; with a delay, that many
    // milliseconds between them (xdotool's own is 12).
    void Keys(const std::vector<std::string>& chords, int delayMilliseconds = -1) {
        CHILD_CHECK(FramesUntil([&] { return Focused(); }, std::chrono::seconds(60)));
        std::vector<std::string> args{"xdotool", "key", "--window", window};
        if (delayMilliseconds >= 0) {
            args.push_back("--delay");
            args.push_back(std::to_string(delayMilliseconds));
        }
        args.insert(args.end(), chords.begin(), chords.end());
        Run(args);
    }
    // Key chords sent while the program runs no frame, as to a program busy for a moment: all
    // of them wait for the same frame, and one drain delivers them.
    void KeysAtOnce(const std::vector<std::string>& chords) {
        CHILD_CHECK(FramesUntil([&] { return Focused(); }, std::chrono::seconds(60)));
        // 5 ms apart: GLFW drops a second press of one key within the same millisecond.
        std::vector<std::string> args{"xdotool", "key", "--window", window, "--delay", "5"};
        args.insert(args.end(), chords.begin(), chords.end());
        ChildProcess tool;
        CHILD_CHECK(tool.Start(args));
        CHILD_CHECK(tool.Wait(std::chrono::milliseconds(20000)));
        CHILD_CHECK(tool.ExitCode() == 0);
    }
    // Text typed into the window, once it holds the focus.
    void Type(const std::string& text) {
        CHILD_CHECK(FramesUntil([&] { return Focused(); }, std::chrono::seconds(60)));
        Run({"xdotool", "type", "--window", window, text});
    }
    // The window's size in pixels from xdotool.
    void WindowSize(int& width, int& height) {
        std::istringstream lines(Run({"xdotool", "getwindowgeometry", "--shell", window}));
        std::string line;
        width = height = 0;
        while (std::getline(lines, line)) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
    }
    // A screenshot of the screen kept as app_png/name; gives its path.
    std::string Picture(const std::string& name) {
        Frames(10);
        const std::string png = AppPNGPath(name);
        Run({"import", "-window", "root", png});
        CHILD_CHECK(Poco::File(png).exists());
        return png;
    }
    // A screenshot of the window alone, kept as app_png/name; gives its path.
    std::string WindowPicture(const std::string& name) {
        Frames(10);
        const std::string png = AppPNGPath(name);
        Run({"import", "-window", window, png});
        CHILD_CHECK(Poco::File(png).exists());
        return png;
    }
    std::string Opened() const {
        return Poco::File(home + "/opened").exists() ? ReadWholeFile(home + "/opened") : std::string();
    }
    // The arguments of the message boxes shown, one a line.
    std::string Shown() const {
        return Poco::File(home + "/shown").exists() ? ReadWholeFile(home + "/shown") : std::string();
    }

    std::string home;
    std::string window;
    NotificationHelperImpl receiver;
    Moniquor* app = nullptr;
    v::GUI* gui = nullptr;
};

// Runs each scenario in a death-test child; skipped without a display or one of the tools.
class WindowAppTest : public ::testing::Test {
protected:
    explicit WindowAppTest(std::vector<std::string> tools) : tools(std::move(tools)) {}
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        for (const std::string& tool : tools) {
            const std::string probe = "command -v " + tool + " >/dev/null";
            if (std::system(probe.c_str()) != 0) GTEST_SKIP() << tool << " missing";
        }
    }

    std::vector<std::string> tools;
};

} // namespace mqtest
