// The application object and the frame loop, each scenario in a process of its own with HOME in
// a fresh temporary directory.
#include "child_check.h"
#include "FrameLoop.h"
#include "QuitSignal.h"

#include "v/v_App.h"
#include "v/v_Event.h"
#include "v/v_Notification.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"

#include "wait_until.h"
#include "fresh_directory.h"

#include <GLFW/glfw3.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Reads the whole file into a string, byte for byte.
std::string ReadFile(const std::string& path) {
    Poco::FileInputStream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh HOME for the child process of a death test.
std::string FreshHome() {
    // The environment is changed for the whole process, so this is only called inside death-test
    // children, where the change ends with the child.
    std::string home = mqtest::FreshDirectory();
    setenv("HOME", home.c_str(), 1);
    return home;
}

// Counts Update calls. The interval and lastRun it inherits from v::Updateable are set directly by
// Child3.
class CountingUpdateable : public v::Updateable {
public:
    void Update(double) override { ++runs; }
    int runs = 0;
};

class AppProcessTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary again for each death test, so every child begins
    // in a fresh process before changing HOME, PATH or signal handlers.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

namespace {

// On the first start in an empty HOME, the config directory ".Moniquor" is created and holds the
// log, and FIRST_RUN is set. With no Documents directory, the doc path falls back to the resource
// path.
void Child1() {
    const std::string home = FreshHome();
    const std::string conf = Poco::Path(Poco::Path::forDirectory(home), ".Moniquor").toString();
    {
        v::App app;
        // The config path may be reported with or without a trailing separator, so both forms
        // pass.
        CHILD_CHECK(app.GetConfPath() == Poco::Path::forDirectory(conf).toString() ||
                    app.GetConfPath() == conf);
        CHILD_CHECK(app.GetLogPath() == app.GetConfPath());
        CHILD_CHECK(app.GetDocPath() == app.GetResPath());
        CHILD_CHECK(app.GetAppName() == "Moniquor");
        CHILD_CHECK(app.GetAppVersionString() == "0.6.5.136");
        CHILD_CHECK(app.GetInstanceID().size() == 36);
        CHILD_CHECK(app.GetSetting<bool>("FIRST_RUN", false));
        CHILD_CHECK(Poco::File(conf).isDirectory());
        std::string log = ReadFile(Poco::Path(Poco::Path::forDirectory(conf), "app.log").toString());
        CHILD_CHECK(log.find("][N][v.App] APP NAME         : 'Moniquor'") != std::string::npos);
        CHILD_CHECK(log.find("][I][v.App] Creating instance... DONE!") != std::string::npos);
        CHILD_CHECK(log.find("CPU COUNT        : ") != std::string::npos);
    }
    {
        // The second start in the same HOME finds the settings saved by the first, so FIRST_RUN is
        // gone. Once Documents exists, the doc path moves to Documents/Moniquor and that directory
        // is created.
        Poco::File(Poco::Path(Poco::Path::forDirectory(home), "Documents").toString()).createDirectories();
        v::App again;
        CHILD_CHECK(!again.HasSetting("FIRST_RUN"));
        CHILD_CHECK(again.GetDocPath() ==
                    Poco::Path(Poco::Path::forDirectory(home + "/Documents"), "Moniquor").toString());
        CHILD_CHECK(Poco::File(again.GetDocPath()).isDirectory());
    }
    // std::_Exit ends the child at once with status 0, skipping static destructors and atexit
    // handlers. EXPECT_EXIT in the parent checks that status.
    std::_Exit(0);
}

void Child2() {
    const std::string dir = FreshHome();
    CHILD_CHECK(chdir(dir.c_str()) == 0);
    // With HOME unset, the config path is the relative ".Moniquor", created in the directory set
    // by chdir.
    unsetenv("HOME");
    v::App app;
    CHILD_CHECK(app.GetConfPath() == ".Moniquor");
    CHILD_CHECK(Poco::File(dir + "/.Moniquor").isDirectory());
    std::_Exit(0);
}

void Child3() {
    FreshHome();
    v::App app;
    app.Init({"moniquor"});
    CountingUpdateable everyFrame, slow;
    slow.interval = 100000.0;
    app.AddUpdateable(&everyFrame);
    // Adding the same object twice keeps a single entry: two updates give two runs, not four.
    app.AddUpdateable(&everyFrame);
    app.AddUpdateable(&slow);
    app.Update();
    app.Update();
    CHILD_CHECK(everyFrame.runs == 2);
    // Last run 0 at a clock far below the interval: it has not yet been due.
    CHILD_CHECK(slow.runs == 0);
    int before = slow.runs;
    // Moving lastRun back by one interval makes slow due on the next update only; the update after
    // that finds it not due again.
    slow.lastRun -= 100000.0;
    app.Update();
    CHILD_CHECK(slow.runs == before + 1);
    app.Update();
    CHILD_CHECK(slow.runs == before + 1);
    app.RemoveUpdateable(&everyFrame);
    // Removing twice is harmless. everyFrame stays at 4: two runs from the first two updates plus
    // two from the later ones.
    app.RemoveUpdateable(&everyFrame);
    app.Update();
    CHILD_CHECK(everyFrame.runs == 4);
    std::_Exit(0);
}

void Child4() {
    FreshHome();
    v::App app;
    NotificationHelperImpl receiver;
    // The application posts to the receiver's queue, where the frame loop reads the quit.
    app.SetNotificationQueue(receiver.GetNotificationQueue());
    app.Init({"moniquor"});
    CountingUpdateable frames;
    app.AddUpdateable(&frames);
    app.GetNotificationQueue()->Post(new v::QuitNotification());
    // The quit posted before the loop ends it after two frames. The loop reports 2, which matches
    // the updateable's two runs.
    long run = RunFrameLoop(app, receiver, false);
    CHILD_CHECK(run == 2);
    CHILD_CHECK(frames.runs == 2);
    std::_Exit(0);
}

void Child5() {
    FreshHome();
    v::App app;
    app.Init({"moniquor"});
    // Without SetNotificationQueue there is no external queue. Update still drains the quit,
    // leaving the queue empty.
    app.GetNotificationQueue()->Post(new v::QuitNotification());
    app.Update();
    CHILD_CHECK(app.GetNotificationQueue()->IsEmpty());
    std::_Exit(0);
}

void Child6() {
    FreshHome();
    // The application is never deleted because Exit ends the process. The parent expects status 0
    // and "Calling exit()..." on stderr.
    v::App* app = new v::App();
    app->Init({"moniquor"});
    std::atomic<bool> started{false};
    for (int i = 0; i < 4; ++i) {
        // Each detached thread logs at debug level every 50 microseconds and keeps looking up two
        // shared logger names, so Exit runs while other threads are logging and fetching loggers.
        std::thread([&started, i] {
            Poco::Logger& l = v::GetLogger("v.ExitTest");
            l.setLevel(Poco::Message::PRIO_DEBUG);
            for (;;) {
                started = true;
                V_LOG_DEBUG(l, "still running " + std::to_string(i));
                v::GetLogger("v.ExitTest" + std::to_string(i % 2));
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }).detach();
    }
    while (!started) std::this_thread::yield();
    // Exit is called only after at least one thread has set started, so logging is already under
    // way.
    app->Exit();
}

// A termination signal is answered like the window's close button: the loop ends after the
// frame that delivers the quit.
void Child7() {
    FreshHome();
    v::App app;
    NotificationHelperImpl receiver;
    app.SetNotificationQueue(receiver.GetNotificationQueue());
    app.Init({"moniquor"});
    // The handlers are installed before SIGTERM is raised, so the signal is recorded before the
    // loop starts.
    InstallQuitSignalHandlers();
    CHILD_CHECK(!TakeQuitSignal());
    CHILD_CHECK(raise(SIGTERM) == 0);
    // The loop takes the signal, answers it with a quit and runs 2 frames as in Child4. The flag
    // is consumed, so the next take finds nothing.
    long run = RunFrameLoop(app, receiver, false);
    CHILD_CHECK(run == 2);
    CHILD_CHECK(!TakeQuitSignal());
    std::_Exit(0);
}

// A second signal before the first was taken ends the process by that signal.
void Child8() {
    // Two SIGINTs arrive with no loop to take the first, so the second must kill the process by
    // SIGINT. Reaching _Exit(0) would fail the test.
    InstallQuitSignalHandlers();
    raise(SIGINT);
    raise(SIGINT);
    std::_Exit(0);
}

// Without a contact page set in the build, a contact request opens nothing and a message box
// says which address is missing.
void Child9() {
    const std::string home = FreshHome();
    const std::string opened = home + "/opened", shown = home + "/shown";
    // Both fake programs append their arguments one per line. PATH is then set to HOME alone, so
    // only these two programs can be found.
    std::ofstream(home + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened << "'\n";
    std::ofstream(home + "/zenity") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << shown << "'\n";
    CHILD_CHECK(chmod((home + "/xdg-open").c_str(), 0755) == 0);
    CHILD_CHECK(chmod((home + "/zenity").c_str(), 0755) == 0);
    setenv("PATH", home.c_str(), 1);
    v::App app;
    app.Init({"moniquor"});
    // The notification carries a message, yet nothing is opened: no opener record appears, the box
    // names the missing contact page address, and the same sentence reaches the log at information
    // level.
    app.GetNotificationQueue()->Post(new v::ContactNotification("hello"));
    app.Update();
    // The box runs on its own.
    const std::string box = "--info\n--title=Contact Us\n--text=This build of Moniquor has no address for the contact page.\n"
                            "--no-markup\n--ok-label=ok\n";
    // The box program starts on its own, so the file is polled until it exists and holds exactly
    // one box.
    CHILD_CHECK(mqtest::WaitUntil([&] { return Poco::File(shown).exists() && ReadFile(shown) == box; }));
    CHILD_CHECK(!Poco::File(opened).exists());
    const std::string log = ReadFile(home + "/.Moniquor/app.log");
    CHILD_CHECK(log.find("][I][v] This build of Moniquor has no address for the contact page.") != std::string::npos);
    std::_Exit(0);
}

// A key, and what it asks for through the notification queue (a tab), are answered in the frame
// that reads the key: at its start, or after the received data it drained.
struct ProbeNotification : v::Notification {};

// Records the order in which data, keys and probe notifications reach their handlers within one
// update. Both event handlers return false.
struct InputProbe {
    v::App* app = nullptr;
    v::Event<int> data, key;
    std::vector<std::string> seen;
    bool OnData(void*, int* v) {
        seen.push_back("data " + std::to_string(*v));
        // The key comes while the frame drains received data.
        if (*v == 2) key.Notify(nullptr, 3);
        return false;
    }
    bool OnKey(void*, int* v) {
        seen.push_back("key " + std::to_string(*v));
        app->GetNotificationQueue()->Post(new ProbeNotification());
        return false;
    }
    void OnProbe(ProbeNotification*) { seen.push_back("probe"); }
};

void Child10() {
    FreshHome();
    v::App app;
    app.Init({"moniquor"});
    InputProbe probe;
    probe.app = &app;
    // Only key is marked as user input. Both events use the app's event queue, so their handlers
    // are expected to run during Update, after seen was cleared.
    probe.key.SetUserInput(true);
    probe.data.SetEventQueue(app.GetEventQueue());
    probe.key.SetEventQueue(app.GetEventQueue());
    probe.data.AddHandler(v::EventHandler<InputProbe, int>(&probe, &InputProbe::OnData));
    probe.key.AddHandler(v::EventHandler<InputProbe, int>(&probe, &InputProbe::OnKey));
    app.GetNotificationQueue()->AddHandler(
        v::NotificationHandler<InputProbe, ProbeNotification>(&probe, &InputProbe::OnProbe));
    // In frame 0, key 1 is handled at the start of the frame and its probe follows before data 1.
    // In frame 1, data 2 fires key 3 during the drain, and its probe is still answered in that
    // same frame.
    const std::vector<std::vector<std::string>> frames{
        {"key 1", "probe", "data 1"},
        {"data 2", "key 3", "probe"},
    };
    for (int frame = 0; frame < 2; ++frame) {
        probe.seen.clear();
        if (frame == 0) probe.key.Notify(nullptr, 1);
        probe.data.Notify(nullptr, frame + 1);
        app.Update();
        CHILD_CHECK(probe.seen == frames[frame]);
    }
    // seen is not cleared here, so still matching frames[1] shows that the third update delivered
    // nothing more.
    app.Update();
    CHILD_CHECK(probe.seen == frames[1]);
    std::_Exit(0);
}

} // namespace

// Each test runs its Child function in a separate process and requires exit status 0. The last
// argument is a regex over the child's stderr; an empty one lets any output pass.
TEST_F(AppProcessTest, InputAndWhatItAsksAnsweredInTheFrameThatReadsIt) {
    EXPECT_EXIT(Child10(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppProcessTest, ContactWithoutAContactPageSaysSo) {
    EXPECT_EXIT(Child9(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppProcessTest, TerminationSignalPostsTheQuit) {
    EXPECT_EXIT(Child7(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppProcessTest, SecondSignalBeforeTheLoopEndsTheProcess) {
    EXPECT_EXIT(Child8(), ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(AppProcessTest, DirectoriesLogFileAndFirstRun) {
    EXPECT_EXIT(Child1(), ::testing::ExitedWithCode(0), "APP NAME         : 'Moniquor'");
}

TEST_F(AppProcessTest, HomeUnsetUsesCurrentDirectory) {
    EXPECT_EXIT(Child2(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppProcessTest, UpdateablesRunAtTheirIntervals) {
    EXPECT_EXIT(Child3(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppProcessTest, QuitEndsTheLoopAfterTheNextFrame) {
    EXPECT_EXIT(Child4(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppProcessTest, OnQuitWithoutExternalQueueDropsTheNotification) {
    EXPECT_EXIT(Child5(), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppProcessTest, ExitEndsWithStatusZeroWhileThreadsStillLog) {
    EXPECT_EXIT(Child6(), ::testing::ExitedWithCode(0), "Calling exit\\(\\)\\.\\.\\.");
}

// With the limiter on and not waiting, a frame that took at most 8333 microseconds sleeps, and one
// of 8334 or more does not. With the limiter off, or while waiting, no frame sleeps.
TEST(FrameLoop, LimiterThresholds) {
    struct Case {
        bool limiter;
        long micros;
        bool waiting;
        bool sleeps;
    } cases[] = {{true, 0, false, true},    {true, 8333, false, true}, {true, 8334, false, false},
                 {true, 50000, false, false}, {false, 0, false, false}, {false, 8333, false, false},
                 {true, 0, true, false},    {true, 8333, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameLimiterSleeps(c.limiter, c.micros, c.waiting), c.sleeps) << c.micros << " " << c.waiting;
}

// Only the first matching argument is removed and the rest keep their order. The call reports
// whether it found one and leaves a list without it unchanged.
TEST(FrameLoop, NoProbeArgumentRemovedOnce) {
    std::vector<std::string> args = {"moniquor", "--general.renderer.noprobe=true", "--osc.port=9000",
                                      "--general.renderer.noprobe=true"};
    EXPECT_TRUE(TakeNoProbeArgument(args));
    EXPECT_EQ(args, (std::vector<std::string>{"moniquor", "--osc.port=9000", "--general.renderer.noprobe=true"}));
    std::vector<std::string> none = {"moniquor"};
    EXPECT_FALSE(TakeNoProbeArgument(none));
    EXPECT_EQ(none.size(), 1u);
}

// Each posted quit is dispatched at once. Type 1 sets the receiver's quit flag, and type 0 clears
// it, even when it is already clear.
TEST(FrameLoop, ReceiverQuitFlagFollowsType) {
    NotificationHelperImpl receiver;
    auto post = [&](int type) {
        auto* n = new v::QuitNotification(type);
        receiver.GetNotificationQueue()->Post(n);
        receiver.GetNotificationQueue()->Dispatch();
    };
    post(1);
    EXPECT_TRUE(receiver.quit);
    post(0);
    EXPECT_FALSE(receiver.quit);
    post(0);
    EXPECT_FALSE(receiver.quit);
}

TEST(FrameLoop, EmptyClipboardNotificationLeavesClipboard) {
    // GLFW is initialised first, because the clipboard calls need it.
    ASSERT_TRUE(glfwInit());
    v::SetClipboardText("before");
    NotificationHelperImpl receiver;
    // A notification built without text leaves "before" in place, while one carrying text replaces
    // the clipboard contents.
    auto* empty = new v::ClipboardNotification();
    receiver.GetNotificationQueue()->Post(empty);
    receiver.GetNotificationQueue()->Dispatch();
    std::string text;
    ASSERT_TRUE(v::GetClipboardText(text));
    EXPECT_EQ(text, "before");
    auto* copy = new v::ClipboardNotification(0, "copied line");
    receiver.GetNotificationQueue()->Post(copy);
    receiver.GetNotificationQueue()->Dispatch();
    ASSERT_TRUE(v::GetClipboardText(text));
    EXPECT_EQ(text, "copied line");
}

}  // namespace MQ_TEST_FILE
