#include "display_test_support.h"

#include "v/v_File.h"
#include "v/v_Monitors.h"
#include "v/v_Platform.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <Poco/File.h>
#include <Poco/Process.h>
#include <Poco/TemporaryFile.h>

#include <future>
#include <memory>

namespace {

// Runs a blocking dialog call on a thread while xdotool answers it on this one.
template <typename F>
auto Answer(F call, const std::string& title, const std::vector<std::string>& keys, const std::string& picture) {
    auto result = std::async(std::launch::async, call);
    dtest::Xdo({"search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync", "%1", "sleep", "1"});
    if (!picture.empty()) {
        Poco::ProcessHandle h = Poco::Process::launch("/usr/bin/import", {"-window", "root", picture});
        h.wait();
    }
    std::vector<std::string> args = {"search", "--name", "^" + title + "$", "windowfocus", "--sync", "%1", "key"};
    args.insert(args.end(), keys.begin(), keys.end());
    dtest::Xdo(args);
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Close whatever is left so the thread can end.
        dtest::Xdo({"search", "--name", "^" + title + "$", "windowfocus", "%1", "key", "Escape"});
    }
    return result.get();
}

class ScratchPath {
public:
    ScratchPath() : path(Poco::TemporaryFile::tempName()) { Poco::File(path).createDirectories(); }
    ~ScratchPath() {
        try {
            Poco::File(path).remove(true);
        } catch (...) {
        }
    }
    std::string path;
};

} // namespace

TEST(PlatformWindow, SaveAndOpenDialogsThroughZenity) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    ScratchPath dir;
    v::FileDialogOptions options;
    options.directory = dir.path;
    options.fileName = "log.txt";
    const std::string saved = Answer([&] { return v::ShowSaveFileDialog(options); }, "Save File", {"Return"},
                                     dtest::OutputDir() + "/save_dialog.png");
    EXPECT_EQ(saved, dir.path + "/log.txt");

    const std::string cancelled =
        Answer([&] { return v::ShowSaveFileDialog(options); }, "Save File", {"Escape"}, std::string());
    EXPECT_EQ(cancelled, "");

    v::WriteFile("x", dir.path + "/in put.txt");
    options.fileName = "in put.txt";
    options.filters = {{"txt", "Text"}};
    const std::string opened = Answer([&] { return v::ShowOpenFileDialog(options); }, "Open File", {"Return"},
                                      dtest::OutputDir() + "/open_dialog.png");
    EXPECT_EQ(opened, dir.path + "/in put.txt");
}

TEST(PlatformWindow, MessageBoxThroughZenity) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    const bool closed = Answer(
        [] {
            v::ShowMessageBox("Moniquor test", "Line one\n<b>not bold</b> & 'quoted' $(id)");
            return true;
        },
        "Moniquor test", {"Return"}, dtest::OutputDir() + "/message_box.png");
    EXPECT_TRUE(closed);
}

TEST(PlatformWindow, ClipboardLineEndings) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    std::unique_ptr<v::Display> display(v::Display::Create(64, 64));
    std::string text = "unchanged";
    // Nothing owns the clipboard yet.
    EXPECT_FALSE(v::GetClipboardText(text));
    EXPECT_EQ(text, "unchanged");

    EXPECT_TRUE(v::SetClipboardText("a\r\nb\rc\nd"));
    ASSERT_TRUE(v::GetClipboardText(text));
    EXPECT_EQ(text, "a\nb\nc\nd");
    EXPECT_STREQ(glfwGetClipboardString(display->GetWindow()), "a\nb\nc\nd");

    glfwSetClipboardString(display->GetWindow(), "x\r\ny\r\r\nz\r");
    ASSERT_TRUE(v::GetClipboardText(text));
    EXPECT_EQ(text, "x\ny\n\nz\n");
}

TEST(PlatformWindow, MonitorListOnTheServer) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    v::PdrMonitors monitors;
    const auto list = monitors.GetMonitors();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetRect(), v::Rectangle<int>(0, 0, 1280, 1024));
    EXPECT_NE(list[0]->name, "Unknown");
    EXPECT_TRUE(monitors.IsVisible(v::Rectangle<int>(1270, 1000, 100, 100)));
    EXPECT_FALSE(monitors.IsVisible(v::Rectangle<int>(1280, 0, 100, 100)));
    monitors.Refresh();
    EXPECT_EQ(monitors.GetMonitors(), list);
}
