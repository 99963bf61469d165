#include "env_override.h"
#include "v/v_File.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"

#include "capture_channel.h"
#include "scratch_dir.h"

#include <Poco/Environment.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using mqtest::EnvOverride;

// A fake dialog program that records each argument in brackets and prints an answer.
void WriteFakeZenity(const std::string& dir, const std::string& log, const std::string& answer, int status) {
    const std::string path = dir + "/zenity";
    v::WriteFile("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + log + "'; done\nprintf '%s\\n' '" +
                     answer + "'\nexit " + std::to_string(status) + "\n",
                 path);
    chmod(path.c_str(), 0755);
}

} // namespace

TEST(PlatformDialogs, FileDialogArguments) {
    ScratchDir dir;
    const std::string log = dir.File("argv");
    WriteFakeZenity(dir.Path(), log, "/home/u/chosen file.txt", 0);
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");

    v::FileDialogOptions options;
    options.fileName = "log.txt";
    EXPECT_EQ(v::ShowSaveFileDialog(options), "/home/u/chosen file.txt");
    EXPECT_EQ(v::ReadFile(log), "[--file-selection]\n[--save]\n[--title=Save File]\n[--filename=log.txt]\n");

    Poco::File(log).remove();
    options.directory = "/tmp";
    options.filters = {{"txt", "Text"}, {"log", "Log"}};
    EXPECT_EQ(v::ShowOpenFileDialog(options), "/home/u/chosen file.txt");
    EXPECT_EQ(v::ReadFile(log),
              "[--file-selection]\n[--title=Open File]\n[--filename=/tmp/log.txt]\n[--file-filter=*.txt *.log]\n");

    Poco::File(log).remove();
    options.fileName.clear();
    options.filters.clear();
    v::ShowSaveFileDialog(options);
    EXPECT_EQ(v::ReadFile(log), "[--file-selection]\n[--save]\n[--title=Save File]\n[--filename=/tmp]\n");
}

TEST(PlatformDialogs, CancelGivesEmptyText) {
    ScratchDir dir;
    WriteFakeZenity(dir.Path(), dir.File("argv"), "/not/this", 1);
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");
    EXPECT_EQ(v::ShowSaveFileDialog(v::FileDialogOptions()), "");
    EXPECT_EQ(v::ShowOpenFileDialog(v::FileDialogOptions()), "");
}

TEST(PlatformDialogs, MessageBoxTextReachesTheDialogUnchanged) {
    ScratchDir dir;
    const std::string log = dir.File("argv");
    WriteFakeZenity(dir.Path(), log, "", 0);
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");
    const std::string message = "it's <b>bold</b> $(touch " + dir.File("pwned") + ") `id`";
    v::ShowMessageBox("Error", message);
    EXPECT_EQ(v::ReadFile(log), "[--error]\n[--title=Error]\n[--text=" + message + "]\n[--no-markup]\n[--ok-label=ok]\n");
    EXPECT_FALSE(Poco::File(dir.File("pwned")).exists());
    // Any other title is an information box.
    Poco::File(log).remove();
    v::ShowMessageBox("Moniquor Help", "No address");
    EXPECT_EQ(v::ReadFile(log), "[--info]\n[--title=Moniquor Help]\n[--text=No address]\n[--no-markup]\n[--ok-label=ok]\n");
}

TEST(PlatformDialogs, NoOpenerShowsTheErrorBox) {
    ScratchDir dir;
    const std::string log = dir.File("argv");
    WriteFakeZenity(dir.Path(), log, "", 0);
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");
    v::OpenURL("http://127.0.0.1/x'y");
    EXPECT_EQ(v::ReadFile(log),
              "[--error]\n[--title=Error]\n[--text=Cannot open web-browser for URL 'http://127.0.0.1/x'y']\n[--no-markup]\n"
              "[--ok-label=ok]\n");
}

TEST(Platform, LanguageIsTheLocalesFirstTwoLettersOrC) {
    struct Case {
        const char* lang;
        const char* want;
    } cases[] = {
        {"de_DE.UTF-8", "de"}, {"en_US", "en"}, {"FR", "fr"}, {"C", "C"},
        {"C.UTF-8", "C"},      {"POSIX", "C"},  {"C.utf8", "C"},
    };
    EnvOverride language("LANGUAGE", "");
    EnvOverride ctype("LC_CTYPE", "");
    for (const Case& c : cases) {
        EnvOverride lang("LANG", c.lang);
        EXPECT_EQ(v::GetOSLanguage(), c.want) << c.lang;
    }
}

// A fallback opener that is there but cannot be started is a failure, shown as such.
TEST(PlatformDialogs, FallbackOpenerThatCannotStartShowsTheErrorBox) {
    ScratchDir dir;
    const std::string log = dir.File("argv");
    WriteFakeZenity(dir.Path(), log, "", 0);
    v::WriteFile("not a program", dir.File("sensible-browser"));
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");
    v::OpenURL("https://127.0.0.1/");
    const std::string shown = Poco::File(log).exists() ? v::ReadFile(log) : std::string();
    EXPECT_NE(shown.find("[--title=Error]\n[--text=Cannot open web-browser for URL 'https://127.0.0.1/']\n"),
              std::string::npos)
        << shown;
}

TEST(PlatformDialogs, StubsOnlyLog) {
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);
    v::SetPreventSleep(false);
    EXPECT_TRUE(capture->Lines().empty());
    v::SetPreventSleep(true);
    v::PromptForReview();
    v::Vibrate();
    EXPECT_EQ(capture->Lines(), (std::vector<std::string>{"WARNING: 'SetPreventSleep': Function not implemented on platform!",
                                                          "PromptForReview", "Vibrate"}));
    EXPECT_EQ(capture->Priorities(), (std::vector<int>{6, 7, 7}));
    EXPECT_EQ(v::GetPlatformType(), 5);
    EXPECT_TRUE(v::PlatformQueryTrue());
    EXPECT_FALSE(v::PlatformQueryFalse());
    EXPECT_NO_THROW(v::PlatformHookNoOp());
}
