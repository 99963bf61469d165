/*
 * Tests the desktop dialog and browser-opening calls by putting fake shell scripts first on PATH
 * and giving DISPLAY a value. Each call then runs a script that appends its arguments, one
 * bracketed line each, to a log file instead of showing a real dialog. Message boxes and openers
 * run on their own, so checks poll the log through ShownAs until it holds the expected text. The
 * save dialog's async form reports through a shared Answers object. A hold file lets a fake stay
 * open until the test creates it, which shows whether a call waited. The last tests cover the
 * locale language and the logging stubs.
 */
#include "env_override.h"
#include "v/v_File.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"

#include "capture_channel.h"
#include "scratch_dir.h"
#include "wait_until.h"

#include <Poco/Environment.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using mqtest::EnvOverride;

// A fake dialog program that records each argument in brackets and prints an answer. With a
// hold path it stays open until that file exists (or its folder has gone), then leaves
// hold + ".closed" behind before it answers.
void WriteFakeZenity(const std::string& dir, const std::string& log, const std::string& answer, int status,
                     const std::string& hold = std::string()) {
    const std::string path = dir + "/zenity";
    std::string wait;
    // Without a hold path the fake answers at once.
    if (!hold.empty())
        wait = "while [ ! -e '" + hold + "' ] && [ -d '" + dir + "' ]; do sleep 0.05; done\n: > '" + hold +
               ".closed'\n";
    // Bracketing each argument keeps empty arguments and ones with spaces visible in the record.
    // The answer goes to stdout and status becomes the exit code. The log, answer and hold paths
    // are placed inside single quotes, so none of them may contain a single quote.
    v::WriteFile("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + log + "'; done\n" + wait +
                     "printf '%s\\n' '" + answer + "'\nexit " + std::to_string(status) + "\n",
                 path);
    // The script must be executable to be found on PATH; the chmod result is not checked, so a
    // failure shows up later as an empty record.
    chmod(path.c_str(), 0755);
}

// The fake's record once it equals the expected text (boxes run on their own), else as it is.
std::string ShownAs(const std::string& log, const std::string& expected) {
    // A missing log reads as empty text, since the fake may not have started yet.
    const auto read = [&] { return Poco::File(log).exists() ? v::ReadFile(log) : std::string(); };
    // The wait's result is ignored: on time-out the current record is returned, so the caller's
    // EXPECT_EQ prints what was actually recorded.
    mqtest::WaitUntil([&] { return read() == expected; });
    return read();
}

// The answers a save dialog gave, kept beyond the test in case one comes late.
struct Answers {
    // Guards paths, since the callback runs on the dialog's own thread while the test reads.
    std::mutex mutex;
    std::vector<std::string> paths;
    // Returns a copy taken under the lock, so the caller can index it while late answers are still
    // added.
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> lock(mutex);
        return paths;
    }
};

// The callback holds the shared_ptr by value, so the Answers object outlives the test if a dialog
// answers after it ends.
std::function<void(const std::string&)> Collect(const std::shared_ptr<Answers>& answers) {
    return [answers](const std::string& path) {
        std::lock_guard<std::mutex> lock(answers->mutex);
        answers->paths.push_back(path);
    };
}

} // namespace

TEST(PlatformDialogs, FileDialogArguments) {
    ScratchDir dir;
    const std::string log = dir.File("argv");
    WriteFakeZenity(dir.Path(), log, "/home/u/chosen file.txt", 0);
    // PATH holds only the scratch folder, so the fake is the only dialog program that can be
    // found.
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");

    v::FileDialogOptions options;
    options.fileName = "log.txt";
    EXPECT_EQ(v::ShowSaveFileDialog(options), "/home/u/chosen file.txt");
    // Save adds --save and, with no directory set, passes the bare file name.
    EXPECT_EQ(v::ReadFile(log), "[--file-selection]\n[--save]\n[--title=Save File]\n[--filename=log.txt]\n");

    Poco::File(log).remove();
    options.directory = "/tmp";
    options.filters = {{"txt", "Text"}, {"log", "Log"}};
    // With a directory the filename becomes directory + '/' + name, so /tmp and log.txt give
    // /tmp/log.txt. Both filters merge into one --file-filter of space-separated *.ext patterns,
    // and their labels are not passed.
    EXPECT_EQ(v::ShowOpenFileDialog(options), "/home/u/chosen file.txt");
    EXPECT_EQ(v::ReadFile(log),
              "[--file-selection]\n[--title=Open File]\n[--filename=/tmp/log.txt]\n[--file-filter=*.txt *.log]\n");

    Poco::File(log).remove();
    options.fileName.clear();
    options.filters.clear();
    v::ShowSaveFileDialog(options);
    // With no file name only the directory is passed, without a trailing slash. With no filters,
    // no filter option appears at all.
    EXPECT_EQ(v::ReadFile(log), "[--file-selection]\n[--save]\n[--title=Save File]\n[--filename=/tmp]\n");
}

TEST(PlatformDialogs, CancelGivesEmptyText) {
    ScratchDir dir;
    WriteFakeZenity(dir.Path(), dir.File("argv"), "/not/this", 1);
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");
    // Exit status 1 makes both calls return empty text, even though the fake printed a path.
    EXPECT_EQ(v::ShowSaveFileDialog(v::FileDialogOptions()), "");
    EXPECT_EQ(v::ShowOpenFileDialog(v::FileDialogOptions()), "");
}

TEST(PlatformDialogs, MessageBoxTextReachesTheDialogUnchanged) {
    ScratchDir dir;
    const std::string log = dir.File("argv");
    WriteFakeZenity(dir.Path(), log, "", 0);
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");
    // The message mixes quotes, markup and shell substitutions. It must reach the fake as one
    // unchanged argument, and the file named in it must never be created, which shows no shell
    // parsed it.
    const std::string message = "it's <b>bold</b> $(touch " + dir.File("pwned") + ") `id`";
    v::ShowMessageBox("Error", message);
    // --no-markup keeps the tags literal, and the title Error selects --error.
    const std::string error = "[--error]\n[--title=Error]\n[--text=" + message + "]\n[--no-markup]\n[--ok-label=ok]\n";
    EXPECT_EQ(ShownAs(log, error), error);
    EXPECT_FALSE(Poco::File(dir.File("pwned")).exists());
    // Any other title is an information box.
    Poco::File(log).remove();
    v::ShowMessageBox("Moniquor Help", "No address");
    const std::string info = "[--info]\n[--title=Moniquor Help]\n[--text=No address]\n[--no-markup]\n[--ok-label=ok]\n";
    EXPECT_EQ(ShownAs(log, info), info);
}

// The box runs on its own: the call returns while it is still open, after logging both lines.
TEST(PlatformDialogs, MessageBoxDoesNotWaitForTheBox) {
    ScratchDir dir;
    const std::string log = dir.File("argv"), release = dir.File("release");
    // The fake blocks until the release file exists, so the box stays open while the checks run.
    WriteFakeZenity(dir.Path(), log, "", 0, release);
    // /usr/bin and /bin are added because the holding fake runs sleep.
    EnvOverride path("PATH", dir.Path() + ":/usr/bin:/bin");
    EnvOverride display("DISPLAY", ":77");
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);
    v::ShowMessageBox("Moniquor test", "Still open");
    // .closed is written only after release, so its absence shows the box is still open after
    // ShowMessageBox returned.
    EXPECT_FALSE(Poco::File(release + ".closed").exists());
    // The title and the text are logged as two separate lines.
    EXPECT_EQ(capture->Lines(), (std::vector<std::string>{"Moniquor test", "Still open"}));
    const std::string shown = "[--info]\n[--title=Moniquor test]\n[--text=Still open]\n[--no-markup]\n[--ok-label=ok]\n";
    EXPECT_EQ(ShownAs(log, shown), shown);
    // Releasing lets the fake finish, and waiting for .closed keeps it from outliving the test.
    v::WriteFile("", release);
    EXPECT_TRUE(mqtest::WaitUntil([&] { return Poco::File(release + ".closed").exists(); }));
}

// The save dialog runs on a thread of its own, one at a time, and hands over its answer.
TEST(PlatformDialogs, SaveDialogAnswersFromItsOwnThreadOneAtATime) {
    ScratchDir dir;
    const std::string log = dir.File("argv"), release = dir.File("release");
    WriteFakeZenity(dir.Path(), log, "/home/u/chosen file.txt", 0, release);
    EnvOverride path("PATH", dir.Path() + ":/usr/bin:/bin");
    EnvOverride display("DISPLAY", ":77");
    v::FileDialogOptions options;
    options.fileName = "log.txt";
    auto answers = std::make_shared<Answers>();
    // True means the dialog started; the chosen path arrives later through the callback.
    ASSERT_TRUE(v::ShowSaveFileDialogAsync(options, Collect(answers)));
    const std::string args = "[--file-selection]\n[--save]\n[--title=Save File]\n[--filename=log.txt]\n";
    EXPECT_EQ(ShownAs(log, args), args);
    {
        mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);
        // A second request while the first is open is refused with false and a logged line. Its
        // callback never receives an answer, as the later answer counts of 1 and then 2 show.
        EXPECT_FALSE(v::ShowSaveFileDialogAsync(options, Collect(answers)));
        EXPECT_TRUE(capture->Contains("A save dialog is already open."));
    }
    // Nothing is answered before the release.
    EXPECT_TRUE(answers->Get().empty());
    EXPECT_FALSE(Poco::File(release + ".closed").exists());
    v::WriteFile("", release);
    ASSERT_TRUE(mqtest::WaitUntil([&] { return answers->Get().size() == 1; }));
    EXPECT_EQ(answers->Get()[0], "/home/u/chosen file.txt");

    // Once answered, the next one may open; a cancelled one answers with empty text.
    WriteFakeZenity(dir.Path(), log, "/not/this", 1);
    // Without a hold path this fake answers at once with status 1.
    ASSERT_TRUE(v::ShowSaveFileDialogAsync(options, Collect(answers)));
    ASSERT_TRUE(mqtest::WaitUntil([&] { return answers->Get().size() == 2; }));
    EXPECT_EQ(answers->Get()[1], "");
}

TEST(PlatformDialogs, NoOpenerShowsTheErrorBox) {
    ScratchDir dir;
    const std::string log = dir.File("argv");
    WriteFakeZenity(dir.Path(), log, "", 0);
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");
    // Neither opener exists on PATH, so the call ends in the error box. The quote inside the
    // address appears unchanged within the quotes of the message.
    v::OpenURL("http://127.0.0.1/x'y");
    const std::string shown =
        "[--error]\n[--title=Error]\n[--text=Cannot open web-browser for URL 'http://127.0.0.1/x'y']\n[--no-markup]\n"
        "[--ok-label=ok]\n";
    EXPECT_EQ(ShownAs(log, shown), shown);
}

// An opener that starts and then fails shows the same box as one that cannot start, from the
// thread that reaps it, and the log names the opener, the address and how it ended. The
// fallback is not tried then; an opener that succeeds shows nothing.
TEST(PlatformDialogs, OpenerThatFailsShowsTheErrorBox) {
    // A nonzero exit is logged as its status, and a kill by signal 9 is logged as that signal.
    const struct {
        const char* ending;
        const char* logged;
    } cases[] = {{"exit 3", "status 3"}, {"kill -9 $$", "signal 9"}};
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string log = dir.File("argv"), opener = dir.File("xdg-open"), ended = dir.File("ended");
        WriteFakeZenity(dir.Path(), log, "", 0);
        // The opener writes its id to a temporary file and moves it into place, so the test never
        // reads a half-written id. Only addresses containing fail run the case's ending.
        v::WriteFile("#!/bin/sh\necho \"$$\" > '" + ended + ".tmp'\n/bin/mv '" + ended + ".tmp' '" + ended +
                         "'\ncase \"$1\" in *fail*) " + c.ending + " ;; esac\nexit 0\n",
                     opener);
        chmod(opener.c_str(), 0755);
        // The fallback leaves a marker file, which would prove it was tried after the first opener
        // had started.
        v::WriteFile("#!/bin/sh\n: > '" + dir.File("fallback") + "'\n", dir.File("sensible-browser"));
        chmod(dir.File("sensible-browser").c_str(), 0755);
        EnvOverride path("PATH", dir.Path());
        EnvOverride display("DISPLAY", ":77");
        mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);

        // Succeeds: once it is reaped, nothing was logged or shown.
        v::OpenURL("https://127.0.0.1/ok");
        ASSERT_TRUE(mqtest::WaitUntil([&] { return Poco::File(ended).exists(); })) << c.ending;
        const pid_t ok = std::stoi(v::ReadFile(ended));
        // Waiting until kill(pid, 0) fails with ESRCH means the opener has been reaped, not just
        // exited: a zombie still accepts signal 0.
        ASSERT_TRUE(mqtest::WaitUntil([&] { return ::kill(ok, 0) != 0 && errno == ESRCH; })) << c.ending;
        Poco::File(ended).remove();

        // The quotes in the query check that the address is shown and logged unchanged.
        const std::string url = "https://127.0.0.1/fail?a='b'";
        v::OpenURL(url);
        const std::string box = "[--error]\n[--title=Error]\n[--text=Cannot open web-browser for URL '" + url +
                                "']\n[--no-markup]\n[--ok-label=ok]\n";
        EXPECT_EQ(ShownAs(log, box), box) << c.ending;
        // The log names the opener by its full path.
        const std::string line = "'" + opener + "' failed to open '" + url + "': it ended with " + c.logged + ".";
        EXPECT_TRUE(mqtest::WaitUntil([&] { return capture->Contains(line); })) << line;
        EXPECT_TRUE(capture->Contains("Cannot open web-browser for URL '" + url + "'")) << c.ending;
        // The successful call logged no error.
        EXPECT_FALSE(capture->Contains("Cannot open web-browser for URL 'https://127.0.0.1/ok'")) << c.ending;
        EXPECT_FALSE(Poco::File(dir.File("fallback")).exists()) << c.ending;
    }
}

TEST(Platform, LanguageIsTheLocalesFirstTwoLettersOrC) {
    struct Case {
        const char* lang;
        const char* want;
    } cases[] = {
        {"de_DE.UTF-8", "de"}, {"en_US", "en"}, {"FR", "fr"}, {"C", "C"},
        {"C.UTF-8", "C"},      {"POSIX", "C"},  {"C.utf8", "C"},
    };
    // LANGUAGE and LC_CTYPE are emptied so that LANG is what each case varies.
    EnvOverride language("LANGUAGE", "");
    EnvOverride ctype("LC_CTYPE", "");
    for (const Case& c : cases) {
        EnvOverride lang("LANG", c.lang);
        // For example, de_DE.UTF-8 gives de, FR is lowercased to fr, and C, POSIX and C with
        // either encoding suffix all give C.
        EXPECT_EQ(v::GetOSLanguage(), c.want) << c.lang;
    }
}

// A fallback opener that is there but cannot be started is a failure, shown as such.
TEST(PlatformDialogs, FallbackOpenerThatCannotStartShowsTheErrorBox) {
    ScratchDir dir;
    const std::string log = dir.File("argv");
    WriteFakeZenity(dir.Path(), log, "", 0);
    // The fallback exists but is plain text without an execute bit, so it cannot be started.
    v::WriteFile("not a program", dir.File("sensible-browser"));
    EnvOverride path("PATH", dir.Path());
    EnvOverride display("DISPLAY", ":77");
    v::OpenURL("https://127.0.0.1/");
    const std::string box = "[--error]\n[--title=Error]\n[--text=Cannot open web-browser for URL 'https://127.0.0.1/']\n"
                            "[--no-markup]\n[--ok-label=ok]\n";
    const std::string shown = ShownAs(log, box);
    // Only the error title and text, in that order, are required to appear in the record, which is
    // printed on failure.
    EXPECT_NE(shown.find("[--title=Error]\n[--text=Cannot open web-browser for URL 'https://127.0.0.1/']\n"),
              std::string::npos)
        << shown;
}

TEST(PlatformDialogs, StubsOnlyLog) {
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);
    v::SetPreventSleep(false);
    // Turning prevention off logs nothing, while turning it on logs a warning.
    EXPECT_TRUE(capture->Lines().empty());
    v::SetPreventSleep(true);
    v::PromptForReview();
    v::Vibrate();
    EXPECT_EQ(capture->Lines(), (std::vector<std::string>{"WARNING: 'SetPreventSleep': Function not implemented on platform!",
                                                          "PromptForReview", "Vibrate"}));
    // In Poco, 6 is information and 7 is debug, so the warning text is logged at information
    // priority.
    EXPECT_EQ(capture->Priorities(), (std::vector<int>{6, 7, 7}));
    EXPECT_EQ(v::GetPlatformType(), 5);
    EXPECT_TRUE(v::PlatformQueryTrue());
    EXPECT_FALSE(v::PlatformQueryFalse());
    EXPECT_NO_THROW(v::PlatformHookNoOp());
}

}  // namespace MQ_TEST_FILE
