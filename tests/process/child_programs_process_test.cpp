// The program's dialogs never hold up its window: the save dialog and the message boxes run on
// their own. Fake dialog programs first on PATH, the test's X server, HOME in a fresh temporary
// directory.
#include "../net/net_test_util.h"
#include "child_process.h"
#include "moniquor_program.h"
#include "wait_until.h"
#include "xdotool.h"
#include "fresh_directory.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using mqtest::ReadWholeFile;
using mqtest::WaitUntil;

constexpr std::chrono::seconds kLimit(60);

std::string FreshHome() {
    std::string home = mqtest::FreshDirectory();
    return home;
}

std::string ReadIfThere(const std::string& path) {
    return Poco::File(path).exists() ? ReadWholeFile(path) : std::string();
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadIfThere(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Writes over a file at once, so that a reader never sees it half written.
void WriteWhole(const std::string& path, const std::string& text) {
    std::ofstream(path + ".tmp") << text;
    std::rename((path + ".tmp").c_str(), path.c_str());
}

// A fake zenity in dir: it adds its arguments to "calls" and then its id to "pids", stays open until
// `release` exists (or dir has gone; ten minutes at most, should a failed test leave it behind),
// adds its id to "closed" and prints the text of `release`.
void WriteFakeDialog(const std::string& dir, const std::string& release) {
    const std::string path = dir + "/zenity";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << dir << "/calls'\necho $$ >> '" << dir
                        << "/pids'\ni=0\nwhile [ ! -e '" << release
                        << "' ] && [ -d '" << dir << "' ] && [ $i -lt 12000 ]; do sleep 0.05; i=$((i+1)); done\necho $$ >> '" << dir
                        << "/closed'\n[ -e '" << release << "' ] && cat '" << release << "'\n";
    ::chmod(path.c_str(), 0755);
}

std::string PathWith(const std::string& dir) {
    const char* path = std::getenv("PATH");
    return dir + ":" + (path ? path : "/usr/bin:/bin");
}

// Gone, or ended and waiting only to be reaped.
bool ProcessGone(const std::string& pid) {
    const std::string stat = ReadIfThere("/proc/" + pid + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
}

std::string Tool(const std::string& home, const std::vector<std::string>& args) {
    std::string out;
    mqtest::RunToEnd(args, home + "/tool.out", &out);
    return out;
}

} // namespace

// Ctrl+S opens the save dialog and the frames go on: while it is open the window still takes
// keys (a second Ctrl+S is refused and logged) and the program still receives. The log is written
// where the dialog answers, and quitting with a dialog open neither waits for it nor leaves it.
TEST(ChildPrograms, SaveDialogLeavesTheFramesRunning) {
    const std::string home = FreshHome(), fakes = home + "/fakes", answer = fakes + "/answer";
    const std::string saved = home + "/saved log.txt";
    Poco::File(fakes).createDirectories();
    WriteFakeDialog(fakes, answer);
    const std::string port = std::to_string(mqtest::FreeUdpPort());
    mqtest::MoniquorProgram app(home, {{"PATH", PathWith(fakes)}},
                                {"--osc.enable=true", "--osc.udp.receive.port=" + port, "--osc.advertise=DISABLED",
                                 "--general.log.active=1"});
    ASSERT_TRUE(app.WaitFor("Init... DONE!", 60)) << app.Stderr();
    const std::string window = mqtest::ShownWindow("Moniquor");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(mqtest::WaitForFocus(window));
    const auto key = [&](const char* keys) { Tool(home, {"xdotool", "key", "--window", window, keys}); };

    key("ctrl+s");
    ASSERT_TRUE(WaitUntil([&] { return Lines(fakes + "/pids").size() == 1; }, kLimit)) << app.Stderr();
    EXPECT_EQ(ReadIfThere(fakes + "/calls"), "--file-selection\n--save\n--title=Save File\n--filename=log.txt\n");
    key("ctrl+s");
    EXPECT_TRUE(app.WaitFor("][I][v] A save dialog is already open.", 60)) << app.Stderr();
    EXPECT_EQ(Lines(fakes + "/pids").size(), 1u);
    EXPECT_TRUE(Lines(fakes + "/closed").empty());
    Tool(home, {"oscsend", "127.0.0.1", port, "/while/open", "i", "7"});
    WriteWhole(answer, saved + "\n");
    // The line was sent while the dialog was open; a save that came before it was drained (or
    // before the port was open) is asked for again, now answered at once.
    const std::string line = "ADDRESS(/while/open) INT32(7)\n";
    const bool found = WaitUntil([&] {
        if (!Poco::File(saved).exists()) return false;
        if (ReadIfThere(saved).find(line) != std::string::npos) return true;
        Poco::File(saved).remove();
        Tool(home, {"oscsend", "127.0.0.1", port, "/while/open", "i", "7"});
        key("ctrl+s");
        return false;
    }, kLimit);
    EXPECT_TRUE(found) << ReadIfThere(saved) << app.Stderr();

    // Quitting with the dialog open.
    Poco::File(answer).remove();
    if (Poco::File(saved).exists()) Poco::File(saved).remove();
    const std::size_t opened = Lines(fakes + "/pids").size(), closed = Lines(fakes + "/closed").size();
    key("ctrl+s");
    ASSERT_TRUE(WaitUntil([&] { return Lines(fakes + "/pids").size() == opened + 1; }, kLimit)) << app.Stderr();
    const std::string pid = Lines(fakes + "/pids").back();
    EXPECT_EQ(app.Stop(), 0) << app.Stderr();
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }, kLimit));
    // Closed by the program, not ended by itself.
    EXPECT_EQ(Lines(fakes + "/closed").size(), closed);
    EXPECT_FALSE(Poco::File(saved).exists());
    Poco::File(home).remove(true);
}

// The box of a failed start runs on its own: the process ends with status 1 at once and the box
// stays until the user closes it.
TEST(ChildPrograms, FailedStartBoxOutlivesTheProcess) {
    const std::string home = FreshHome(), fakes = home + "/fakes", release = fakes + "/release";
    Poco::File(fakes).createDirectories();
    WriteFakeDialog(fakes, release);
    mqtest::MoniquorProgram app(
        home, {{"MESA_GLES_VERSION_OVERRIDE", "1.1"}, {"MESA_GL_VERSION_OVERRIDE", "2.0"}, {"PATH", PathWith(fakes)}}, {});
    ASSERT_TRUE(app.WaitForExit(60)) << app.Stderr();
    EXPECT_EQ(app.Stop(), 1) << app.Stderr();
    EXPECT_NE(app.Stderr().find("][I][v] Failed to initialize renderer!"), std::string::npos) << app.Stderr();
    const std::string box = "--error\n--title=Error\n--text=Failed to initialize renderer!";
    ASSERT_TRUE(WaitUntil([&] { return ReadIfThere(fakes + "/calls").find(box) != std::string::npos; }, kLimit))
        << ReadIfThere(fakes + "/calls");
    EXPECT_NE(ReadIfThere(fakes + "/calls").find("--no-markup\n--ok-label=ok\n"), std::string::npos);
    ASSERT_EQ(Lines(fakes + "/pids").size(), 1u);
    EXPECT_FALSE(ProcessGone(Lines(fakes + "/pids")[0]));
    EXPECT_TRUE(Lines(fakes + "/closed").empty());
    WriteWhole(release, "");
    EXPECT_TRUE(WaitUntil([&] { return Lines(fakes + "/closed").size() == 1; }, kLimit));
    Poco::File(home).remove(true);
}

}  // namespace MQ_TEST_FILE
