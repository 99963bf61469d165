// The moniquor executable with a log tab's filter menu opened by clicks, as a user does it: an
// item clicked in the menu writes its key, and the menu opened again shows the mark taken off.
// The pictures of the open menus are kept under the build folder.
#include "child_process.h"
#include "program_start.h"
#include "wait_until.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

std::string Tool(const std::vector<std::string>& args, const std::string& scratch) {
    std::string out;
    mqtest::RunToEnd(args, scratch, &out);
    return out;
}

// One started program with its own HOME, its shown main window and the clicks on it.
class ClickedApp {
public:
    // Starts the program and finds its window.
    bool Start(const std::vector<std::string>& options) {
        const auto start = [&] {
            home = Poco::TemporaryFile::tempName();
            Poco::File(home).createDirectories();
            std::vector<std::string> args{MQ_MONIQUOR_EXE};
            args.insert(args.end(), options.begin(), options.end());
            // The GL driver keeps a few allocations after the window system unloads it at exit.
            return app.Start(args, home + "/output.txt", {{"HOME", home}, {"ASAN_OPTIONS", "detect_leaks=0"}});
        };
        return mqtest::StartAndWaitForInit(app, start) && FindWindow();
    }
    // Clicks, then waits (bounded) until the rectangle of the window shows something else: the
    // menu the click opens or closes has been drawn.
    void Click(int x, int y, int rx, int ry, int rw, int rh) {
        const std::string shot = home + "/wait.png";
        Picture(shot);
        const double before = Mean(shot, rx, ry, rw, rh);
        Tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"},
             home + "/tool.txt");
        double last = before;
        mqtest::WaitUntil(
            [&] {
                Picture(shot);
                last = Mean(shot, rx, ry, rw, rh);
                return std::abs(last - before) > 0.01;
            },
            std::chrono::seconds(30));
        // Then until the menu is drawn whole: two pictures in a row alike.
        mqtest::WaitUntil(
            [&] {
                Picture(shot);
                const double now = Mean(shot, rx, ry, rw, rh);
                const bool settled = std::abs(now - last) < 0.001;
                last = now;
                return settled;
            },
            std::chrono::seconds(30));
    }
    void Picture(const std::string& path) { Tool({"import", "-window", window, path}, home + "/tool.txt"); }
    // The brightest and the mean value (0 to 1) of a rectangle of a picture.
    double Brightest(const std::string& png, int x, int y, int w, int h) { return Measure(png, x, y, w, h, "maxima"); }
    double Mean(const std::string& png, int x, int y, int w, int h) { return Measure(png, x, y, w, h, "mean"); }
    // Ends the program as a window manager's session end would and gives its saved settings.
    std::string QuitAndSettings() {
        app.Stop();
        return mqtest::ReadWholeFile(home + "/.Moniquor/app.cfg");
    }
    std::string Output() const { return app.Output(); }

private:
    double Measure(const std::string& png, int x, int y, int w, int h, const std::string& what) {
        const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                                     std::to_string(y);
        const std::string out = Tool({"convert", png, "-crop", geometry, "+repage", "-format", "%[fx:" + what + "]", "info:"},
                                     home + "/tool.txt");
        try {
            return std::stod(out);
        } catch (const std::exception&) {
            return -1.0;
        }
    }
    bool FindWindow() {
        for (int i = 0; i < 100; ++i) {
            const std::string ids = Tool({"xdotool", "search", "--onlyvisible", "--name", "^Moniquor$"}, home + "/tool.txt");
            if (!ids.empty() && ids[0] >= '0' && ids[0] <= '9') {
                window = ids.substr(0, ids.find('\n'));
                // Drawn once the menubar shows its light titles.
                const std::string shot = home + "/wait.png";
                return mqtest::WaitUntil(
                    [&] {
                        Picture(shot);
                        return Brightest(shot, 0, 0, 300, 25) > 0.7;
                    },
                    std::chrono::seconds(30));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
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

// Opens the "Options" menu and the submenu of its third row.
void OpenThirdSubmenu(ClickedApp& app) {
    app.Click(kOptionsX, kOptionsY, 320, 85, 100, 100);
    app.Click(360, kThirdRowY, 470, 130, 100, 40);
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
    OpenThirdSubmenu(app);
    app.Click(530, ItemY(12), 320, 85, 100, 100);
    OpenThirdSubmenu(app);
    const std::string png = PicturePath("midi_tab_messages_menu.png");
    app.Picture(png);
    // The mark column of the submenu: "CLOCK" bare, "TUNEREQUEST" and "START" around it marked.
    EXPECT_LT(app.Brightest(png, 462, ItemY(12) - 8, 14, 17), 0.5);
    EXPECT_GT(app.Brightest(png, 462, ItemY(11) - 8, 14, 17), 0.7);
    EXPECT_GT(app.Brightest(png, 462, ItemY(13) - 8, 14, 17), 0.7);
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
    OpenThirdSubmenu(app);
    app.Click(510, kThirdRowY, 620, 200, 100, 200);
    app.Click(690, ItemY(10), 320, 85, 100, 100);
    OpenThirdSubmenu(app);
    app.Click(510, kThirdRowY, 620, 200, 100, 200);
    const std::string png = PicturePath("gamepad_tab_mapped_menu.png");
    app.Picture(png);
    EXPECT_LT(app.Brightest(png, 612, ItemY(10) - 8, 14, 17), 0.5);
    EXPECT_GT(app.Brightest(png, 612, ItemY(9) - 8, 14, 17), 0.7);
    EXPECT_GT(app.Brightest(png, 612, ItemY(11) - 8, 14, 17), 0.7);
    const std::string cfg = app.QuitAndSettings();
    EXPECT_NE(cfg.find("gamepad.inputs.mapped.button.a: false\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("gamepad.inputs.mapped.button.b: true\n"), std::string::npos) << cfg;
}

}  // namespace MQ_TEST_FILE
