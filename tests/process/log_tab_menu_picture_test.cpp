// The moniquor executable with a log tab's filter menu opened by clicks, as a user does it: an
// item clicked in the menu writes its key, and the menu opened again shows the mark taken off.
// The pictures of the open menus are kept under the build folder.
#include "child_process.h"
#include "program_start.h"
#include "screen_picture.h"
#include "wait_until.h"
#include "xdotool.h"
#include "fresh_directory.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Picture = mqtest::ScreenPicture;

constexpr std::chrono::seconds kLimit(60);

// Light pixels in a rectangle: texts, marks and arrows on the dark menus and log.
int Light(const Picture& p, int x, int y, int w, int h) {
    return p.Count(x, y, x + w, y + h, [](const unsigned char* c) { return c[0] > 178 && c[1] > 178 && c[2] > 178; });
}

// The brightest channel value (0 to 1) in a rectangle.
double Brightest(const Picture& p, int x, int y, int w, int h) {
    int brightest = 0;
    p.Count(x, y, x + w, y + h, [&](const unsigned char* c) {
        brightest = std::max({brightest, static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])});
        return false;
    });
    return brightest / 255.0;
}

// One started program with its own HOME, its shown main window and the clicks on it.
class ClickedApp {
public:
    // Starts the program and finds its window, drawn.
    bool Start(const std::vector<std::string>& options) {
        const auto start = [&] {
            home = mqtest::FreshDirectory();
            std::vector<std::string> args{MQ_MONIQUOR_EXE};
            args.insert(args.end(), options.begin(), options.end());
            // The GL driver keeps a few allocations after the window system unloads it at exit.
            return app.Start(args, home + "/output.txt", {{"HOME", home}, {"ASAN_OPTIONS", "detect_leaks=0"}});
        };
        return mqtest::StartAndWaitForInit(app, start) && FindWindow();
    }
    // Clicks, then takes pictures of the window until one shows what the click brings: the
    // program draws in its own time, and a click sent before the menu it aims at is on screen
    // could meet the window as it was. False when nothing showed it within the limit.
    bool Click(int x, int y, const std::function<bool(const Picture&)>& shows) {
        mqtest::RunToEnd({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"},
                         std::string());
        return Shows(home + "/wait.png", shows);
    }
    // Takes pictures into path until one shows what the condition checks; it stays in picture.
    bool Shows(const std::string& path, const std::function<bool(const Picture&)>& shows) {
        return mqtest::WaitForPicture(picture, window, path, shows, kLimit);
    }
    // Ends the program as a window manager's session end would and gives its saved settings.
    std::string QuitAndSettings() {
        app.Stop();
        return mqtest::ReadWholeFile(home + "/.Moniquor/app.cfg");
    }
    std::string Output() const { return app.Output(); }

    Picture picture; // the last one taken

private:
    bool FindWindow() {
        window = mqtest::ShownWindow("Moniquor", kLimit);
        // Drawn once the menubar shows its light titles.
        return !window.empty() && Shows(home + "/wait.png", [](const Picture& p) { return Light(p, 0, 0, 300, 25) > 30; });
    }

    mqtest::ChildProcess app;
    std::string home;
    std::string window;
};

std::string PicturePath(const std::string& name) {
    const std::string dir = std::string(MQ_BINARY_DIR) + "/app_png";
    Poco::File(dir).createDirectories();
    return dir + "/" + name;
}

// Window layout at 900 x 760: menubar and tab titles 25 high each, the toolbar's buttons from
// y 54 to 77 with "Options" at x 310 to 400; a menu opens 150 wide (rows 25 high, separators 1)
// below the button, a submenu to the right of its row, top aligned with it.
const std::vector<std::string> kWindow{"--general.ui.window.size.width=900", "--general.ui.window.size.height=760"};
const int kOptionsX = 355, kOptionsY = 66;
const int kThirdRowY = 140;  // the "Options" menu's third row: "Messages" or "Inputs"

// What each click brings, in the window's pictures: the "Options" menu with its rows drawn, a
// submenu's first two rows drawn to the right of the row that opens it, and, after an item's
// click, every menu gone from over the empty log.
bool OptionsMenuShown(const Picture& p) { return Light(p, 320, 85, 140, 110) > 100; }
bool ThirdRowSubmenuShown(const Picture& p) { return Light(p, 470, 130, 100, 40) > 40; }
bool MappedSubmenuShown(const Picture& p) { return Light(p, 620, 130, 100, 40) > 40; }
bool MenusClosed(const Picture& p) { return Light(p, 320, 85, 140, 110) == 0; }

// Opens the "Options" menu and the submenu of its third row.
bool OpenThirdSubmenu(ClickedApp& app) {
    return app.Click(kOptionsX, kOptionsY, OptionsMenuShown) && app.Click(360, kThirdRowY, ThirdRowSubmenuShown);
}

// The y of row i after "Enable All", "Disable All" and the separator of a submenu at y 127.
int ItemY(int i) { return 127 + 2 * 25 + 1 + 25 * i + 12; }

} // namespace

TEST(LogTabMenuPicture, MIDIMessagesItemClickedWritesItsKeyAndLosesItsMark) {
    ClickedApp app;
    std::vector<std::string> options = kWindow;
    options.insert(options.end(), {"--general.log.active=0", "--midi.enable=true"});
    ASSERT_TRUE(app.Start(options)) << app.Output();
    // Options, Messages, then "CLOCK" (the thirteenth type) toggles its key.
    ASSERT_TRUE(OpenThirdSubmenu(app));
    ASSERT_TRUE(app.Click(530, ItemY(12), MenusClosed));
    ASSERT_TRUE(OpenThirdSubmenu(app));
    ASSERT_TRUE(app.Shows(PicturePath("midi_tab_messages_menu.png"), ThirdRowSubmenuShown));
    // The mark column of the submenu: "CLOCK" bare, "TUNEREQUEST" and "START" around it marked.
    EXPECT_LT(Brightest(app.picture, 462, ItemY(12) - 8, 14, 17), 0.5);
    EXPECT_GT(Brightest(app.picture, 462, ItemY(11) - 8, 14, 17), 0.7);
    EXPECT_GT(Brightest(app.picture, 462, ItemY(13) - 8, 14, 17), 0.7);
    const std::string cfg = app.QuitAndSettings();
    EXPECT_NE(cfg.find("midi.messages.clock: false\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("midi.messages.start: true\n"), std::string::npos) << cfg;
}

TEST(LogTabMenuPicture, GamePadMappedItemClickedWritesItsKeyAndLosesItsMark) {
    ClickedApp app;
    std::vector<std::string> options = kWindow;
    options.insert(options.end(), {"--general.log.active=2", "--gamepad.enable=true"});
    ASSERT_TRUE(app.Start(options)) << app.Output();
    // Options, Inputs, Mapped (a submenu of a submenu, 160 wide), then "BUTTON_A".
    ASSERT_TRUE(OpenThirdSubmenu(app));
    ASSERT_TRUE(app.Click(510, kThirdRowY, MappedSubmenuShown));
    ASSERT_TRUE(app.Click(690, ItemY(10), MenusClosed));
    ASSERT_TRUE(OpenThirdSubmenu(app));
    ASSERT_TRUE(app.Click(510, kThirdRowY, MappedSubmenuShown));
    ASSERT_TRUE(app.Shows(PicturePath("gamepad_tab_mapped_menu.png"), MappedSubmenuShown));
    EXPECT_LT(Brightest(app.picture, 612, ItemY(10) - 8, 14, 17), 0.5);
    EXPECT_GT(Brightest(app.picture, 612, ItemY(9) - 8, 14, 17), 0.7);
    EXPECT_GT(Brightest(app.picture, 612, ItemY(11) - 8, 14, 17), 0.7);
    const std::string cfg = app.QuitAndSettings();
    EXPECT_NE(cfg.find("gamepad.inputs.mapped.button.a: false\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("gamepad.inputs.mapped.button.b: true\n"), std::string::npos) << cfg;
}

}  // namespace MQ_TEST_FILE
