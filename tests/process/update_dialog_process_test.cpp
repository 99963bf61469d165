// The program's update notice and dialog in its real window: the feed on a loopback server, the
// window seen through screenshots and driven with xdotool.
#include "loopback_http_server.h"
#include "moniquor_program.h"
#include "wait_until.h"
#include "xdotool.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <gtest/gtest.h>

#include <stb_image.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

namespace MQ_TEST_FILE {

namespace {

// Runs a program to its end with an argument vector; gives its standard output.
std::string RunTool(const std::string& command, const std::vector<std::string>& args) {
    Poco::Pipe out;
    Poco::ProcessHandle handle = Poco::Process::launch(command, args, nullptr, &out, nullptr);
    Poco::PipeInputStream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    handle.wait();
    return text;
}

using Program = mqtest::MoniquorProgram;


// Starts the program and waits until it has initialised.
std::unique_ptr<Program> Start(const std::string& home, const std::string& server) {
    std::unique_ptr<Program> app(new Program(home, {{"MQ_TEST_UPDATE_SERVER", server}}, {"--general.debug=true"}));
    app->WaitFor("Init... DONE!", 60);
    return app;
}

// The main window as xdotool sees it.
struct Window {
    std::string id;
    int width = 0, height = 0;
};

Window FindMainWindow() {
    Window w;
    w.id = mqtest::ShownWindow("Moniquor");
    if (w.id.empty()) return w;
    std::istringstream geometry(RunTool("xdotool", {"getwindowgeometry", "--shell", w.id}));
    std::string line;
    while (std::getline(geometry, line)) {
        if (line.rfind("WIDTH=", 0) == 0) w.width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0) w.height = std::stoi(line.substr(7));
    }
    return w;
}

void Click(const Window& w, int x, int y) {
    RunTool("xdotool", {"mousemove", "--window", w.id, std::to_string(x), std::to_string(y), "click", "1"});
}

// A screenshot of the window, kept under the build folder and read back as RGB.
class Picture {
public:
    Picture(const Window& w, const std::string& name) {
        const std::string dir = std::string(MQ_BINARY_DIR) + "/app_png";
        Poco::File(dir).createDirectories();
        path = dir + "/" + name;
        RunTool("import", {"-window", w.id, path});
        int channels = 0;
        pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    }
    ~Picture() { stbi_image_free(pixels); }
    // Pixels in [x0, x1) x [y0, y1) for which the test holds.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& test) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
                if (test(p[0], p[1], p[2])) ++n;
            }
        return n;
    }
    std::string path;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
};

bool Cyan(int r, int g, int b) { return r < 90 && g > 150 && b > 150; }
bool Light(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }

// Takes the picture again until it shows what the test checks.
std::unique_ptr<Picture> PictureShowing(const Window& w, const std::string& name,
                                        const std::function<bool(const Picture&)>& condition) {
    std::unique_ptr<Picture> p;
    mqtest::WaitUntil(
        [&] {
            p.reset(new Picture(w, name));
            return p->pixels && condition(*p);
        },
        std::chrono::seconds(30));
    return p;
}
bool Gray(int r, int g, int b, int level) {
    return std::abs(r - level) <= 3 && std::abs(g - level) <= 3 && std::abs(b - level) <= 3;
}

std::string Feed(const std::string& version, const std::string& notesLink) {
    return "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"s\"><channel><title>Moniquor</title><item><title>Moniquor " + version +
           "</title><sparkle:releaseNotesLink>" + notesLink + "</sparkle:releaseNotesLink><enclosure sparkle:version=\"" +
           version + "\"/></item></channel></rss>";
}

const char* const kNotes =
    "<html><body>\n<h2>Moniquor 99.0</h2>\n<p>What changed:</p>\n<ul>\n<li>Faster OSC log</li>\n"
    "<li>Art-Net sliders follow the universe</li>\n<li>Fixes for game pads</li>\n</ul>\n</body></html>\n";

// The "Help" title of the menubar and the "Check for Updates..." row of its menu, in window
// coordinates (built-in font, no UI scale).
const int kHelpX = 391;
const int kCheckRowY = 113;

std::string FreshHome() {
    std::string home = mqtest::FreshDirectory();
    return home;
}

} // namespace

// A newer version found by the silent check at start shows "Update available" at the right end of
// the menubar; the button opens the dialog with the release notes.
TEST(UpdateDialogProcess, UpdateAvailableButtonOpensTheDialog) {
    mqtest::LoopbackHttpServer server;
    server.Set("/moniquor/appcast/linux/", 200, Feed("99.0.0.0", server.Base() + "/notes.html"));
    server.Set("/notes.html", 200, kNotes);
    const std::string home = FreshHome();
    std::unique_ptr<Program> started = Start(home, server.Base());
    Program& app = *started;
    const std::string found = "Moniquor version 99.0.0.0 is now available - you have 0.6.5.136.";
    ASSERT_TRUE(app.WaitFor(found, 60)) << app.Stderr();
    const Window w = FindMainWindow();
    ASSERT_FALSE(w.id.empty());
    ASSERT_GT(w.width, 200);
    {
        const std::unique_ptr<Picture> shown = PictureShowing(w, "update_available_button.png", [&](const Picture& p) {
            return p.Count(w.width - 130, 0, w.width, 25, Cyan) > 40;
        });
        const Picture& bar = *shown;
        ASSERT_NE(bar.pixels, nullptr) << bar.path;
        // The cyan title sits in the last 130 pixels of the 25 px bar, nowhere else in it.
        EXPECT_GT(bar.Count(w.width - 130, 0, w.width, 25, Cyan), 40) << bar.path;
        EXPECT_EQ(bar.Count(0, 0, w.width - 130, 25, Cyan), 0) << bar.path;
    }

    Click(w, w.width - 60, 12);
    ASSERT_TRUE(app.WaitFor(found, 60, 2)) << app.Stderr();
    {
        // The release-notes area (grey 0.25) 170 high inside the 400 wide dialog, with light text.
        const int x0 = w.width / 2 - 200, x1 = w.width / 2 + 200;
        const std::unique_ptr<Picture> shown = PictureShowing(w, "update_dialog_release_notes.png", [&](const Picture& p) {
            return p.Count(x0, 0, x1, w.height, [](int r, int g, int b) { return Gray(r, g, b, 64); }) > 300 * 120 &&
                   p.Count(x0, 0, x1, w.height, Light) > 200;
        });
        const Picture& dialog = *shown;
        ASSERT_NE(dialog.pixels, nullptr) << dialog.path;
        const int notes = dialog.Count(x0, 0, x1, w.height, [](int r, int g, int b) { return Gray(r, g, b, 64); });
        EXPECT_GT(notes, 300 * 120) << dialog.path;
        EXPECT_GT(dialog.Count(x0, 0, x1, w.height, [](int r, int g, int b) { return r > 180 && g > 180 && b > 180; }), 200)
            << dialog.path;
    }
    // The notes were fetched once, for the first check; the second used them again.
    EXPECT_EQ(server.RequestsTo("/notes.html").size(), 1u);
    EXPECT_EQ(server.RequestsTo("/moniquor/appcast/linux/").size(), 2u);

    // Escape closes the dialog; the button is back after the second report.
    RunTool("xdotool", {"key", "--window", w.id, "Escape"});
    {
        const std::unique_ptr<Picture> shown = PictureShowing(w, "update_dialog_closed.png", [&](const Picture& p) {
            return p.Count(0, 0, w.width, w.height, [](int r, int g, int b) { return Gray(r, g, b, 64); }) < 300 * 120;
        });
        const Picture& after = *shown;
        EXPECT_GT(after.Count(w.width - 130, 0, w.width, 25, Cyan), 40) << after.path;
        EXPECT_LT(after.Count(0, 0, w.width, w.height, [](int r, int g, int b) { return Gray(r, g, b, 64); }), 300 * 120)
            << after.path;
    }
    EXPECT_EQ(app.Stop(), 0) << app.Stderr();
    Poco::File(home).remove(true);
}

// With the running version offered, no button shows; "Check for Updates..." in the Help menu
// shows the dialog saying so.
TEST(UpdateDialogProcess, UpToDateFromTheHelpMenu) {
    mqtest::LoopbackHttpServer server;
    server.Set("/moniquor/appcast/linux/", 200, Feed("0.6.5.136", server.Base() + "/notes.html"));
    const std::string home = FreshHome();
    std::unique_ptr<Program> started = Start(home, server.Base());
    Program& app = *started;
    const std::string upToDate = "Moniquor 0.6.5.136 is currently the newest version available.";
    ASSERT_TRUE(app.WaitFor(upToDate, 60)) << app.Stderr();
    const Window w = FindMainWindow();
    ASSERT_FALSE(w.id.empty());
    {
        // The menubar drawn, its light titles and no button at its end.
        const std::unique_ptr<Picture> shown = PictureShowing(
            w, "update_no_button.png", [](const Picture& p) { return p.Count(0, 0, 400, 25, Light) > 30; });
        const Picture& bar = *shown;
        ASSERT_NE(bar.pixels, nullptr) << bar.path;
        EXPECT_EQ(bar.Count(0, 0, w.width, 25, Cyan), 0) << bar.path;
    }
    Click(w, kHelpX, 12);
    // The menu below the title.
    PictureShowing(w, "update_help_menu.png",
                   [](const Picture& p) { return p.Count(kHelpX, 30, kHelpX + 100, kCheckRowY + 10, Light) > 30; });
    Click(w, kHelpX + 40, kCheckRowY);
    ASSERT_TRUE(app.WaitFor(upToDate, 60, 2)) << app.Stderr();
    {
        // The dialog's own grey (0.3) fills its middle; no release notes.
        const int x0 = w.width / 2 - 200, x1 = w.width / 2 + 200;
        const std::unique_ptr<Picture> shown = PictureShowing(w, "update_dialog_up_to_date.png", [&](const Picture& p) {
            return p.Count(x0, 0, x1, w.height, [](int r, int g, int b) { return Gray(r, g, b, 77); }) > 350 * 80;
        });
        const Picture& dialog = *shown;
        ASSERT_NE(dialog.pixels, nullptr) << dialog.path;
        EXPECT_GT(dialog.Count(x0, 0, x1, w.height, [](int r, int g, int b) { return Gray(r, g, b, 77); }), 350 * 80)
            << dialog.path;
        EXPECT_LT(dialog.Count(x0, 0, x1, w.height, [](int r, int g, int b) { return Gray(r, g, b, 64); }), 1000)
            << dialog.path;
    }
    EXPECT_EQ(server.RequestsTo("/notes.html").size(), 0u);
    EXPECT_EQ(app.Stop(), 0) << app.Stderr();
    Poco::File(home).remove(true);
}

}  // namespace MQ_TEST_FILE
