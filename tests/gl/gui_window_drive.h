// A real window with a GUI root under Xvfb, driven by xdotool.
#pragma once

#include "gl_test_support.h"
#include "xdotool.h"

#include "v/v_BuiltinResourcePack.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gltest {

class GUIWindowDrive : public ::testing::Test {
protected:
    explicit GUIWindowDrive(std::string title) : title(std::move(title)) {}

    void SetUp() override {
        if (mqtest::RunToEnd({"xdotool", "version"}, std::string()) != 0) GTEST_SKIP() << "xdotool missing";
        ASSERT_TRUE(InitGlfw());
        ASSERT_TRUE(v::gl3::CheckAndRegisterRenderDevice(true));
        v::Resources::GetInstance().LoadResourcesFromMemory(v::GetBuiltinResourcePack(),
                                                            v::GetBuiltinResourcePackSize());
        display = std::make_unique<v::PdrDisplay>(480, 320);
        display->SetTitle(title);
        display->Show();
        gui = display->GetGUI();
        gui->SetSize(480, 320);
        gui->backgroundColor = v::Color(0.16f, 0.16f, 0.18f, 1);
        ASSERT_TRUE(FramesUntil([&] {
            window = mqtest::XdotoolLine({"search", "--onlyvisible", "--name", "^" + title + "$"});
            return !window.empty();
        }));
        // The window takes the keyboard focus as it shows; losing it later would close the
        // menus a test opens, and keys reach it only while it holds it (see xdotool.h).
        ASSERT_TRUE(FramesUntil([&] { return display->IsFocused() && mqtest::HasFocus(window); }));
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
    // Frames until the condition holds, for at most thirty seconds.
    bool FramesUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
        mqtest::XdotoolLine(args);
    }
    // Key chords, once the window holds the keyboard focus.
    void Keys(const std::vector<std::string>& chords) {
        if (!FramesUntil([&] { return mqtest::HasFocus(window); })) ADD_FAILURE() << "the window has not the keyboard focus";
        std::vector<std::string> args{"key", "--window", window};
        args.insert(args.end(), chords.begin(), chords.end());
        mqtest::XdotoolLine(args);
    }

    std::string title;
    std::unique_ptr<v::PdrDisplay> display;
    v::GUI* gui = nullptr;
    std::string window;
};

} // namespace gltest
