// Drives a focused text area in a real window under Xvfb with xdotool key chords.

#include "gl_test_support.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUITextArea.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using R = v::Rectangle<float>;

// Runs xdotool with an argument vector and returns its standard output.
std::string Xdotool(const std::vector<std::string>& args) {
    Poco::Pipe out;
    Poco::ProcessHandle handle = Poco::Process::launch("xdotool", args, nullptr, &out, nullptr);
    Poco::PipeInputStream stream(out);
    std::stringstream text;
    text << stream.rdbuf();
    handle.wait();
    return text.str();
}

class TextKeysDrive : public ::testing::Test {
protected:
    void SetUp() override {
        if (Poco::Process::launch("xdotool", {"version"}).wait() != 0) GTEST_SKIP() << "xdotool missing";
        ASSERT_TRUE(gltest::InitGlfw());
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(),
                                                            v::GetBuiltinResourcePackSize());
        display = std::make_unique<v::PdrDisplay>(480, 320);
        display->SetTitle("TextKeysDrive");
        display->Show();
        gui = display->GetGUI();
        gui->SetSize(480, 320);
        gui->backgroundColor = v::Color(0.16f, 0.16f, 0.18f, 1);
        Frames(5);
        std::string id = Xdotool({"search", "--sync", "--name", "^TextKeysDrive$"});
        window = id.substr(0, id.find('\n'));
        ASSERT_FALSE(window.empty());
    }
    void TearDown() override {
        gui = nullptr;
        display.reset();
        v::RenderDevice::ReleaseDefaultRenderDevice();
    }

    // One frame: window events, then the tree drawn.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            glfwPollEvents();
            v::RenderContext* rc = display->renderContext;
            rc->MakeCurrent();
            rc->BeginFrame();
            gui->Render();
            rc->EndFrame();
            rc->Present();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    // Frames until the condition holds, for at most ten seconds.
    bool FramesUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            Frames(1);
            if (condition()) return true;
        }
        return false;
    }
    void Mouse(const std::vector<std::string>& actions, float x, float y) {
        std::vector<std::string> args{"mousemove", "--window", window, std::to_string(static_cast<int>(x)),
                                      std::to_string(static_cast<int>(y))};
        args.insert(args.end(), actions.begin(), actions.end());
        Xdotool(args);
    }

    std::unique_ptr<v::PdrDisplay> display;
    v::GUI* gui = nullptr;
    std::string window;
    void Keys(const std::vector<std::string>& chords) {
        std::vector<std::string> args{"key", "--window", window};
        args.insert(args.end(), chords.begin(), chords.end());
        Xdotool(args);
    }
};

} // namespace

TEST_F(TextKeysDrive, KeyChordsEditAndMoveInAFocusedArea) {
    auto* area = new v::GUITextArea();
    area->SetFrame(R(20, 20, 440, 280));
    area->editable = true;
    area->caretBlink = false;
    gui->AddView(area);
    area->release();
    area->SetText("alpha beta\n    gamma\n");
    gui->SetFocus(area);
    Frames(3);
    // Click into the window so it has the keyboard focus.
    Mouse({"click", "1"}, 240, 250);
    Frames(3);
    area->SetCaretIndex(0, false);
    Keys({"ctrl+Right"});  // a word to the right
    ASSERT_TRUE(FramesUntil([&] { return area->GetCaretIndex() == 5u; }));
    Keys({"shift+End"});  // select to the end of the line
    ASSERT_TRUE(FramesUntil([&] { return area->GetSelectedText() == " beta"; }));
    Keys({"BackSpace"});
    ASSERT_TRUE(FramesUntil([&] { return area->GetText() == "alpha\n    gamma\n"; }));
    Keys({"Down", "shift+Tab"});  // outdent without a selection
    ASSERT_TRUE(FramesUntil([&] { return area->GetText() == "alpha\ngamma\n"; }));
    Keys({"ctrl+BackSpace"});
    // The word part before the caret goes.
    ASSERT_TRUE(FramesUntil([&] { return area->GetText() != "alpha\ngamma\n"; }));
    EXPECT_EQ(area->GetCaretPosition().column, 0u);
    EXPECT_EQ(area->GetText().substr(0, 6), "alpha\n");
    Keys({"ctrl+End", "Return"});
    ASSERT_TRUE(FramesUntil([&] { return area->GetRows().size() == 3u; }));
    // A read-only area ignores the same keys.
    area->editable = false;
    const std::string before = area->GetText();
    const uint64_t caret = area->GetCaretIndex();
    Keys({"ctrl+Home", "BackSpace", "Return", "alt+Left"});
    Frames(20);
    EXPECT_EQ(area->GetText(), before);
    EXPECT_EQ(area->GetCaretIndex(), caret);
}
