// The preferences dialog in the real program, driven with xdotool: Ctrl+, opens it, a click on
// the game-pad page's "CONNECT" filter box toggles "gamepad.events.connect", and the change is in
// "app.cfg" after quitting. A second Ctrl+, while the dialog is open does not queue it again.
// Pictures of the open dialog are kept under the build folder.
#include "child_process.h"
#include "program_start.h"
#include "screen_picture.h"
#include "xdotool.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

std::string Tool(const std::string& command, const std::vector<std::string>& args) {
    Poco::Pipe out;
    Poco::ProcessHandle handle = Poco::Process::launch(command, args, nullptr, &out, nullptr);
    Poco::PipeInputStream stream(out);
    std::stringstream text;
    text << stream.rdbuf();
    handle.wait();
    return text.str();
}

std::string ShownMainWindow() { return mqtest::ShownWindow("Moniquor"); }

// The window's size from "xdotool getwindowgeometry --shell".
bool WindowSize(const std::string& window, int& width, int& height) {
    std::istringstream lines(Tool("xdotool", {"getwindowgeometry", "--shell", window}));
    std::string line;
    width = height = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
    }
    return width > 0 && height > 0;
}

std::string PicturePath(const std::string& name) { return mqtest::PictureDir() + "/" + name + ".png"; }


} // namespace

TEST(PreferencesProcess, ShortcutOpensTheDialogAndAFilterBoxReachesTheSavedSettings) {
    if (Poco::Process::launch("xdotool", {"version"}).wait() != 0) GTEST_SKIP() << "xdotool missing";
    const std::string home = mqtest::FreshDirectory();
    mqtest::ChildProcess app;
    ASSERT_TRUE(mqtest::StartAndWaitForInit(
        app, [&] { return app.Start({MQ_MONIQUOR_EXE}, home + "/out.log", {{"HOME", home}, {"ASAN_OPTIONS", "detect_leaks=0"}}); }))
        << app.Output();
    const std::string window = ShownMainWindow();
    ASSERT_FALSE(window.empty());
    int width = 0, height = 0;
    ASSERT_TRUE(WindowSize(window, width, height));
    // The dialog (550 x 500) is centred in the window; its tabs run down the left side.
    const int left = (width - 550) / 2;
    const int top = (height - 500) / 2;
    mqtest::ScreenPicture before, after;
    // Each step waits until the window shows its outcome.
    auto shows = [&](const std::string& name, const std::function<bool(const mqtest::ScreenPicture&)>& condition) {
        before = after;
        return mqtest::WaitForPicture(after, window, PicturePath(name), condition);
    };
    ASSERT_TRUE(shows("preferences_main_window", [&](const mqtest::ScreenPicture& p) {
        return p.Count(0, 0, width, 25, [](const unsigned char* c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; }) > 30;
    })); // the main window drawn
    const mqtest::ScreenPicture mainWindow = after;
    auto covered = [&](const mqtest::ScreenPicture& p) { return p.Differences(mainWindow, left, top, left + 550, top + 500); };

    // Asked twice while it is open, the dialog is shown once: one Escape closes it below.
    Tool("xdotool", {"key", "--window", window, "ctrl+comma"});
    ASSERT_TRUE(shows("preferences_dialog", [&](const mqtest::ScreenPicture& p) { return covered(p) > 150000; }));
    Tool("xdotool", {"key", "--window", window, "ctrl+comma"});
    auto click = [&](int x, int y) {
        Tool("xdotool", {"mousemove", "--window", window, std::to_string(left + x), std::to_string(top + y), "click", "1"});
    };
    click(55, 138); // "GAMEPAD": its page replaces the first one
    EXPECT_TRUE(shows("preferences_gamepad_connect_off", [&](const mqtest::ScreenPicture& p) {
        return p.Differences(before, left + 110, top + 30, left + 550, top + 470) > 1000;
    }));
    click(150, 271); // the box of "CONNECT" in "Events"
    EXPECT_TRUE(shows("preferences_gamepad_connect_off", [&](const mqtest::ScreenPicture& p) {
        return p.Differences(before, left + 135, top + 256, left + 165, top + 286) > 10;
    }));
    Tool("xdotool", {"key", "--window", window, "Escape"});
    EXPECT_TRUE(shows("preferences_closed", [&](const mqtest::ScreenPicture& p) { return covered(p) < 5000; }));
    // Closed: the same click reaches no box.
    click(150, 271);

    Tool("xdotool", {"key", "--window", window, "ctrl+q"});
    ASSERT_TRUE(app.Wait(std::chrono::seconds(60))) << app.Output();
    EXPECT_EQ(app.ExitCode(), 0) << app.Output();
    const std::string cfg = mqtest::ReadWholeFile(home + "/.Moniquor/app.cfg");
    EXPECT_NE(cfg.find("gamepad.events.connect: false\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("gamepad.events.disconnect: true\n"), std::string::npos) << cfg;
    Poco::File(home).remove(true);
}

}  // namespace MQ_TEST_FILE
