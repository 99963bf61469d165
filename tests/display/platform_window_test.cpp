#include "display_test_support.h"

#include "v/v_File.h"
#include "v/v_Monitors.h"
#include "v/v_Platform.h"
#include "fresh_directory.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/TemporaryFile.h>

#include <stb_image.h>

#include <future>
#include <iterator>
#include <memory>
#include <set>

namespace {

// Whether a picture of the window ("root": the whole screen), kept at path, holds many colours:
// a mapped window shows black until it has drawn its widgets.
bool Colourful(const std::string& window, const std::string& path) {
    if (Poco::Process::launch("/usr/bin/import", {"-window", window, path}).wait() != 0) return false;
    int width = 0, height = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (!data) return false;
    std::set<unsigned> colours;
    for (int i = 0; i < width * height && colours.size() <= 16; ++i)
        colours.insert(data[i * 3] << 16 | data[i * 3 + 1] << 8 | data[i * 3 + 2]);
    stbi_image_free(data);
    return colours.size() > 16;
}

// Whether the shown window titled so has drawn its widgets.
bool Drawn(const std::string& title, const std::string& scratch) {
    Poco::Pipe out;
    Poco::ProcessHandle search =
        Poco::Process::launch("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}, nullptr, &out, nullptr);
    Poco::PipeInputStream in(out);
    std::string id;
    std::getline(in, id);
    search.wait();
    return !id.empty() && Colourful(id, scratch);
}

// Runs a blocking dialog call on a thread while xdotool answers it on this one with the given
// commands.
template <typename F>
auto Answer(F call, const std::string& title, const std::vector<std::string>& keys, const std::string& picture) {
    auto result = std::async(std::launch::async, call);
    dtest::Xdo({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync", "%1"});
    const std::string scratch = Poco::TemporaryFile::tempName() + ".png";
    EXPECT_TRUE(dtest::PumpUntil([&] { return Drawn(title, scratch); }));
    if (Poco::File(scratch).exists()) Poco::File(scratch).remove();
    // The dialog may lay itself out again after it first drew: the screen's picture waits too.
    if (!picture.empty()) EXPECT_TRUE(dtest::PumpUntil([&] { return Colourful("root", picture); }));
    std::vector<std::string> args = {"search", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "%1"};
    args.insert(args.end(), keys.begin(), keys.end());
    // The chooser may still be loading its folder when the first key arrives: repeat the answer
    // until the dialog has returned.
    for (int i = 0; i < 10; ++i) {
        dtest::Xdo(args);
        if (result.wait_for(std::chrono::seconds(3)) == std::future_status::ready) break;
    }
    return result.get();
}

// Whether a window with exactly this title is shown.
bool Shown(const std::string& title) {
    Poco::Pipe out;
    Poco::ProcessHandle h = Poco::Process::launch("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"},
                                                  nullptr, &out, nullptr);
    Poco::PipeInputStream in(out);
    const std::string ids((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    h.wait();
    return !ids.empty();
}

class ScratchPath {
public:
    ScratchPath() : path(mqtest::FreshDirectory()) {}
    ~ScratchPath() {
        try {
            Poco::File(path).remove(true);
        } catch (...) {
        }
    }
    std::string path;
};

} // namespace

TEST(PlatformWindow, SaveDialogThroughZenity) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    ScratchPath dir;
    v::FileDialogOptions options;
    options.directory = dir.path;
    options.fileName = "log.txt";
    const std::string saved = Answer([&] { return v::ShowSaveFileDialog(options); }, "Save File", {"key", "Return"},
                                     dtest::OutputDir() + "/save_dialog.png");
    EXPECT_EQ(saved, dir.path + "/log.txt");

    const std::string cancelled =
        Answer([&] { return v::ShowSaveFileDialog(options); }, "Save File", {"key", "Escape"}, std::string());
    EXPECT_EQ(cancelled, "");

}

// The box runs on its own: the call returns while it is shown, and Return closes it.
TEST(PlatformWindow, MessageBoxThroughZenity) {
    if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
    const std::string title = "Moniquor test";
    v::ShowMessageBox(title, "Line one\n<b>not bold</b> & 'quoted' $(id)");
    ASSERT_TRUE(dtest::PumpUntil([&] { return Shown(title); }, 30000));
    dtest::Xdo({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync", "%1"});
    // Mapped is not yet drawn: a fixed pause gave a black picture on a loaded machine.
    EXPECT_TRUE(dtest::PumpUntil([&] { return Colourful("root", dtest::OutputDir() + "/message_box.png"); }, 30000)) << system("xwininfo -root -tree | grep -v 'has no name' >&2; import -window root /tmp/again.png; identify -format '%k' /tmp/again.png >&2");
    // The box may still be laying itself out when the first key arrives: repeat until it is gone.
    for (int i = 0; i < 10 && Shown(title); ++i) {
        dtest::Xdo({"search", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "%1", "key", "Return"});
        dtest::PumpUntil([&] { return !Shown(title); }, 3000);
    }
    EXPECT_FALSE(Shown(title));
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
