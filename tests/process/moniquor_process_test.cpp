// The moniquor executable as a user starts it: HOME in a fresh temporary directory, the test's
// own X server.
#include <Poco/DirectoryIterator.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <mutex>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include "../net/net_test_util.h"
#include "osc_bytes.h"
#include "screen_picture.h"
#include "wait_until.h"
#include "window_close.h"
#include "xdotool.h"
#include "fresh_directory.h"

namespace MQ_TEST_FILE {

namespace {

std::string ReadFile(const std::string& path) {
    Poco::FileInputStream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A started moniquor whose standard error is collected on a thread of its own.
class Moniquor {
public:
    Moniquor(const std::string& home, const Poco::Process::Env& extraEnv = {}, std::vector<std::string> args = {},
             const std::string& command = MQ_MONIQUOR_EXE) {
        Poco::Process::Env env = extraEnv;
        env["HOME"] = home;
        // The GL driver keeps a few allocations after the window system unloads it at exit.
        env["ASAN_OPTIONS"] = "detect_leaks=0";
        handle_.reset(new Poco::ProcessHandle(
            Poco::Process::launch(command, args, home, nullptr, nullptr, &err_, env)));
        reader_ = std::thread([this] {
            Poco::PipeInputStream in(err_);
            std::string line;
            while (std::getline(in, line)) {
                std::lock_guard<std::mutex> lock(mutex_);
                stderr_ += line + "\n";
            }
        });
    }
    ~Moniquor() {
        if (!waited_ || reader_.joinable()) Wait(0);
    }
    // The exit status; a process still running after the time is killed and gives -1.
    int Wait(int seconds = 60) {
        if (!waited_) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (Running() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!waited_) {
                Poco::Process::kill(*handle_);
                handle_->wait();
                rc_ = -1;
                waited_ = true;
            }
        }
        // The process may have been reaped by Running(); the reader still has to end.
        if (reader_.joinable()) reader_.join();
        return rc_;
    }
    bool Running() {
        if (waited_) return false;
        const int rc = handle_->tryWait();
        if (rc == -1) return true;
        rc_ = rc;
        waited_ = true;
        return false;
    }
    bool Signal(int signal) { return Running() && ::kill(handle_->id(), signal) == 0; }
    std::string Stderr() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stderr_;
    }
    bool WaitForStderr(const std::string& text, int seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Stderr().find(text) != std::string::npos) return true;
            if (!Running()) return Stderr().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::unique_ptr<Poco::ProcessHandle> handle_;
    Poco::Pipe err_;
    std::thread reader_;
    std::mutex mutex_;
    std::string stderr_;
    bool waited_ = false;
    int rc_ = -1;
};

std::string FreshHome() {
    std::string home = mqtest::FreshDirectory();
    return home;
}

// The configuration directory of a fresh home, made before the program starts.
std::string ConfDir(const std::string& home) {
    const std::string conf = home + "/.Moniquor";
    Poco::File(conf).createDirectories();
    return conf;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

bool SavedWithRunCounted(const std::string& home) {
    const std::string cfg = home + "/.Moniquor/app.cfg";
    return Poco::File(cfg).exists() && ReadFile(cfg).find("run.count.0.6.5: 1\n") != std::string::npos;
}

} // namespace

using mqtest::CloseWhenShown;

TEST(MoniquorProcess, StartsLogsAndQuitsOnWindowClose) {
    const std::string home = FreshHome();
    Moniquor app(home);
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    const std::string err = app.Stderr();
    EXPECT_NE(err.find("][N][v.App] APP NAME         : 'Moniquor'"), std::string::npos) << err;
    EXPECT_NE(err.find("][N][v.App] Calling exit()..."), std::string::npos) << err;
    const std::string log = ReadFile(home + "/.Moniquor/app.log");
    EXPECT_NE(log.find("APP VERSION      : '0.6.5.136'"), std::string::npos);
    EXPECT_NE(log.find("Exit... DONE!"), std::string::npos);
    // The settings were saved at exit, with this run counted.
    const std::string cfg = ReadFile(home + "/.Moniquor/app.cfg");
    EXPECT_NE(cfg.find("run.count.0.6.5: 1\n"), std::string::npos) << cfg;
}

TEST(MoniquorProcess, SecondInstanceExitsAtOnce) {
    const std::string home = FreshHome();
    Moniquor first(home);
    ASSERT_TRUE(first.WaitForStderr("Init... DONE!", 60)) << first.Stderr();
    Moniquor second(home);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_NE(second.Stderr().find("][I][v] Another process is locking named mutex 'Moniquor'. Exiting..."),
              std::string::npos)
        << second.Stderr();
    EXPECT_EQ(second.Stderr().find("Creating instance"), std::string::npos);
    EXPECT_TRUE(first.Running());
    ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
    EXPECT_EQ(first.Wait(), 0);
}

TEST(MoniquorProcess, NoDisplayExitsWithStatusOne) {
    const std::string home = FreshHome();
    Moniquor app(home, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(app.Wait(), 1);
    EXPECT_NE(app.Stderr().find("][F][v.App] ERROR: glfwInit() failed!"), std::string::npos) << app.Stderr();
    // Without a contact page set in the build, the message ends with its first line.
    EXPECT_NE(app.Stderr().find("][I][v] Failed to initialize application!\n"), std::string::npos) << app.Stderr();
    EXPECT_EQ(app.Stderr().find("contact"), std::string::npos) << app.Stderr();
    // The log file is opened only after the window system.
    EXPECT_FALSE(Poco::File(home + "/.Moniquor/app.log").exists());
}

TEST(MoniquorProcess, NoRendererMessageNamesNoContactPage) {
    // Every back-end probe fails; no dialog program on the path, so the message box only logs.
    const std::string home = FreshHome();
    Moniquor app(home, {{"MESA_GLES_VERSION_OVERRIDE", "1.1"}, {"MESA_GL_VERSION_OVERRIDE", "2.0"}, {"PATH", "/nonexistent"}});
    EXPECT_EQ(app.Wait(), 1);
    const std::string err = app.Stderr();
    EXPECT_NE(err.find("][F][mq] ERROR: RenderDevice::GetDefaultRenderDevice() failed!"), std::string::npos) << err;
    EXPECT_NE(err.find("][I][v] Failed to initialize renderer!\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("contact"), std::string::npos) << err;
}

TEST(MoniquorProcess, TerminationSignalsQuitAndSave) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string home = FreshHome();
        Moniquor app(home);
        ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
        ASSERT_TRUE(app.Signal(signal));
        EXPECT_EQ(app.Wait(), 0) << signal << app.Stderr();
        EXPECT_NE(app.Stderr().find("][N][v.Config] Saving Config: DONE!"), std::string::npos) << app.Stderr();
        EXPECT_TRUE(SavedWithRunCounted(home)) << signal;
    }
}

TEST(MoniquorProcess, ConfigFileThatIsADirectory) {
    const std::string home = FreshHome();
    const std::string cfg = ConfDir(home) + "/app.cfg";
    Poco::File(cfg).createDirectories();
    Moniquor app(home);
    // Before, loading read the directory forever.
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    const std::string err = app.Stderr();
    // The failures name the file and the reason.
    EXPECT_NE(err.find("][E][v.Config] Loading Config: FAILED: 'File access error: " + cfg + ": not a regular file'"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("][E][v.Config] Saving Config: FAILED: 'File access error: " + cfg + ": not a regular file'"),
              std::string::npos)
        << err;
    // A failed save is never said to be done.
    EXPECT_EQ(err.find("][N][v.Config] Saving Config: DONE!"), std::string::npos) << err;
    EXPECT_TRUE(Poco::File(cfg).isDirectory());
}

// Forged values in app.cfg and on the command line neither forge log lines nor carry raw control
// bytes or a megabyte into app.log; the file is kept as app.cfg.bad before it is replaced.
TEST(MoniquorProcess, ForgedSettingsGiveNoForgedLogLine) {
    const std::string home = FreshHome();
    const std::string cfg = ConfDir(home) + "/app.cfg";
    const std::string forged = "general.log.max: 1\\n[00:00:00.000][F][v] forged line\x1b\n"
                               "general.log.font.size: " + std::string(1 << 20, '7') + "x\n";
    {
        Poco::FileOutputStream out(cfg);
        out << forged;
    }
    Moniquor app(home, {}, {"--general.lang=2\n[00:00:00.000][F][v] forged argument\x1b"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();

    const std::string log = ReadFile(home + "/.Moniquor/app.log");
    const std::string err = app.Stderr();
    for (const std::string* text : {&log, &err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos);
        std::istringstream lines(*text);
        std::string line;
        std::size_t count = 0;
        while (std::getline(lines, line)) {
            ++count;
            EXPECT_EQ(line.rfind("[00:00:00.000]", 0), std::string::npos) << line;
            EXPECT_LT(line.size(), 2048u) << line.substr(0, 200);
        }
        EXPECT_GT(count, 5u);
    }
    EXPECT_NE(log.find("][E][v.Config] Processing Config: FAILED: 'general.log.max': Syntax error: Not a valid unsigned "
                       "integer: 1\\x0A[00:00:00.000][F][v] forged line\\x1B\n"),
              std::string::npos)
        << log;
    // The megabyte value's line is cut; the count is that of the whole message text.
    const std::string longFailure = "Processing Config: FAILED: 'general.log.font.size': Syntax error: Not a valid "
                                    "unsigned integer: ";
    EXPECT_NE(log.find("][E][v.Config] " + longFailure + "7777"), std::string::npos);
    EXPECT_NE(log.find("7777\xe2\x80\xa6 (" + std::to_string(longFailure.size() + (1 << 20) + 1) + " bytes)\n"),
              std::string::npos);
    EXPECT_NE(log.find("][W][v.Config] Saving Config: '" + cfg +
                       "' could not be used in full (line 1: the value of 'general.log.max' does not convert); it was "
                       "kept as '" + cfg + ".bad'.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(cfg + ".bad"), forged);
    EXPECT_TRUE(SavedWithRunCounted(home));
    EXPECT_NE(ReadFile(cfg).find("general.log.max: 250\n"), std::string::npos);
}

// The single-instance lock belongs to the configuration directory: another user's copy runs
// beside this one, and a second copy on the same directory exits at once.
TEST(MoniquorProcess, CopiesOfTwoUsersRunSideBySide) {
    if (geteuid() != 0) GTEST_SKIP() << "running a copy as another user needs a root test run";
    const std::string rootHome = FreshHome();
    const std::string otherHome = FreshHome();
    ASSERT_EQ(chown(otherHome.c_str(), 65534, 65534), 0);  // nobody
    Moniquor mine(rootHome);
    ASSERT_TRUE(mine.WaitForStderr("Init... DONE!", 60)) << mine.Stderr();
    Moniquor other(otherHome, {},
                   {"--reuid=65534", "--regid=65534", "--clear-groups", "--", MQ_MONIQUOR_EXE}, "/usr/bin/setpriv");
    ASSERT_TRUE(other.WaitForStderr("Init... DONE!", 60)) << other.Stderr();
    EXPECT_EQ(other.Stderr().find("locking named mutex"), std::string::npos) << other.Stderr();
    // A second copy on the first one's directory.
    Moniquor again(rootHome);
    EXPECT_EQ(again.Wait(), 0);
    EXPECT_NE(again.Stderr().find("][I][v] Another process is locking named mutex 'Moniquor'. Exiting..."),
              std::string::npos)
        << again.Stderr();
    EXPECT_EQ(again.Stderr().find("Creating instance"), std::string::npos);
    EXPECT_TRUE(mine.Running());
    EXPECT_TRUE(other.Running());
    // Both windows get the close request, whenever each is shown.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((mine.Running() || other.Running()) && std::chrono::steady_clock::now() < end) {
        mqtest::RequestClose("Moniquor");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(mine.Wait(), 0) << mine.Stderr();
    EXPECT_EQ(other.Wait(), 0) << other.Stderr();
    EXPECT_TRUE(SavedWithRunCounted(rootHome));
    EXPECT_TRUE(SavedWithRunCounted(otherHome));
    struct stat st;
    ASSERT_EQ(stat((otherHome + "/.Moniquor/app.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
}

TEST(MoniquorProcess, LockThatCannotBeTakenIsLoggedAndTheProgramRuns) {
    const std::string home = FreshHome();
    const std::string lock = ConfDir(home) + "/app.lock";
    Poco::File(lock).createDirectories();
    Moniquor app(home);
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    EXPECT_NE(app.Stderr().find("][W][v] Cannot take the single-instance lock: " + lock +
                                ": Is a directory. Running without it."),
              std::string::npos)
        << app.Stderr();
    EXPECT_TRUE(SavedWithRunCounted(home));
}

// Saves killed midway leave their temporary files; the next start removes those of its own
// naming and nothing else.
TEST(MoniquorProcess, UnfinishedSavesAreRemovedAtStart) {
    const std::string home = FreshHome();
    const std::string conf = ConfDir(home);
    const std::vector<std::string> ours = {"app.cfg.tmp-k3Jd9Q", "midi.cfg.tmp-000aZz", "app.dat.tmp-Qq1234"};
    const std::vector<std::string> kept = {"app.cfg.tmp-k3Jd9", "notes.cfg.tmp-k3Jd9Q", "app.cfg.tmp-k3Jd9Q.bak"};
    for (const std::string& name : ours) Poco::FileOutputStream(conf + "/" + name) << "general.debug: true\n";
    for (const std::string& name : kept) Poco::FileOutputStream(conf + "/" + name) << "mine\n";
    Moniquor app(home);
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    for (const std::string& name : ours) {
        EXPECT_FALSE(Poco::File(conf + "/" + name).exists()) << name;
        EXPECT_EQ(Count(app.Stderr(), "][I][v] Removed the unfinished save '" + conf + "/" + name + "'."), 1u)
            << name << app.Stderr();
        // Logged before app.log opens, and still there once it does.
        EXPECT_EQ(Count(ReadFile(conf + "/app.log"), "][I][v] Removed the unfinished save '" + conf + "/" + name + "'."), 1u)
            << name;
    }
    for (const std::string& name : kept) EXPECT_EQ(ReadFile(conf + "/" + name), "mine\n") << name;
    EXPECT_TRUE(SavedWithRunCounted(home));
}

// A FIFO where the MIDI set-up belongs, with MIDI on: before, the program waited for a writer
// for good, without a window and deaf to close.
TEST(MoniquorProcess, MIDISetupThatIsAFIFO) {
    const std::string home = FreshHome();
    const std::string midi = ConfDir(home) + "/midi.cfg";
    ASSERT_EQ(mkfifo(midi.c_str(), 0600), 0);
    Moniquor app(home, {}, {"--midi.enable=true"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    const std::string err = app.Stderr();
    EXPECT_NE(err.find("][E][mq] Cannot read the MIDI set-up: File access error: " + midi + ": not a regular file"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("][E][mq] Cannot save the MIDI set-up: File access error: " + midi + ": not a regular file"),
              std::string::npos)
        << err;
    struct stat st;
    ASSERT_EQ(lstat(midi.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(SavedWithRunCounted(home));
}

TEST(MoniquorProcess, LogFileThatCannotBeWritten) {
    struct Case {
        const char* name;
        void (*prepare)(const std::string& conf);
    } cases[] = {
        {"full disk", [](const std::string& conf) { ASSERT_EQ(symlink("/dev/full", (conf + "/app.log").c_str()), 0); }},
        {"rotation into a directory",
         [](const std::string& conf) {
             // A full log whose rotated name is an older directory that cannot be removed.
             Poco::FileOutputStream(conf + "/app.log") << std::string(300 * 1024, 'x');
             Poco::File(conf + "/app.log.0/keep").createDirectories();
             Poco::File(conf + "/app.log.0").setLastModified(Poco::Timestamp(0));
         }},
    };
    for (const Case& c : cases) {
        const std::string home = FreshHome();
        c.prepare(ConfDir(home));
        Moniquor app(home);
        ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << c.name << app.Stderr();
        ASSERT_TRUE(CloseWhenShown("Moniquor", 30)) << c.name;
        EXPECT_EQ(app.Wait(), 0) << c.name << app.Stderr();
        const std::string err = app.Stderr();
        EXPECT_EQ(Count(err, "][E][v.App] Cannot access log file at '" + home + "/.Moniquor/app.log': "), 1u)
            << c.name << err;
        EXPECT_NE(err.find("][N][v.App] Exit... DONE!"), std::string::npos) << c.name << err;
        EXPECT_TRUE(SavedWithRunCounted(home)) << c.name;
    }
}

TEST(MoniquorProcess, StartsInADeletedWorkingDirectory) {
    const std::string home = FreshHome();
    const std::string gone = home + "/gone";
    Poco::File(gone).createDirectories();
    // The shell only changes into the directory, removes it and starts the program.
    Moniquor app(home, {}, {"-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\"", "sh", gone, MQ_MONIQUOR_EXE}, "/bin/sh");
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    const std::string err = app.Stderr();
    EXPECT_NE(err.find("][E][v.App] Cannot read the current directory: "), std::string::npos) << err;
    EXPECT_NE(err.find("RES DIRECTORY    : './'"), std::string::npos) << err;
    EXPECT_TRUE(SavedWithRunCounted(home));
    EXPECT_FALSE(Poco::File(gone).exists());
}

TEST(MoniquorProcess, NoStatisticsServerSendsNothing) {
    const std::string home = FreshHome();
    Moniquor app(home, {}, {"--general.usage=true"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    EXPECT_EQ(Count(app.Stderr(), "][N][mq] Usage statistics are off: no statistics server is set."), 1u) << app.Stderr();
    // The client never started: no device identifier was made.
    EXPECT_FALSE(Poco::File(home + "/.Moniquor/app.dat").exists());
    EXPECT_NE(ReadFile(home + "/.Moniquor/app.cfg").find("general.usage: true\n"), std::string::npos);
}

// "--general.renderer=NAME" runs the program on that back-end, and a driver that offers only one
// API version gets the back-end that fits it without being told.
TEST(MoniquorProcess, RunsOnEachBackEnd) {
    struct Case {
        std::vector<std::string> args;
        Poco::Process::Env env;
        const char* word;
    };
    const Case cases[] = {
        {{"--general.renderer=ES2"}, {}, "es2"},
        {{"--general.renderer=ES3"}, {}, "es3"},
        {{"--general.renderer=GL2"}, {}, "gl2"},
        {{"--general.renderer=GL3"}, {}, "gl3"},
        // OpenGL ES 2.0 only: every desktop probe and the ES3 probe fail.
        {{}, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}, {"MESA_GL_VERSION_OVERRIDE", "2.0"}}, "es2"},
        // OpenGL 2.1 and no OpenGL ES.
        {{}, {{"MESA_GLES_VERSION_OVERRIDE", "1.1"}, {"MESA_GL_VERSION_OVERRIDE", "2.1"}}, "gl2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.args.empty() ? " chosen by the probes" : " asked for"));
        const std::string home = FreshHome();
        Moniquor app(home, c.env, c.args);
        const std::string ready = std::string("][N][v.") + c.word + ".PdrRenderContext] Init... DONE!";
        ASSERT_TRUE(app.WaitForStderr(ready, 60)) << app.Stderr();
        ASSERT_TRUE(app.WaitForStderr("][N][v.App] Init... DONE!", 60)) << app.Stderr();
        ASSERT_TRUE(CloseWhenShown("Moniquor", 30));
        EXPECT_EQ(app.Wait(), 0) << app.Stderr();
        const std::string err = app.Stderr();
        EXPECT_NE(err.find(std::string("][N][v.") + c.word + ".PdrRenderDevice] Init... DONE!"), std::string::npos);
        EXPECT_EQ(err.find("Failed to initialize renderer!"), std::string::npos) << err;
        EXPECT_EQ(err.find("][F]"), std::string::npos) << err;
    }
}

// GL2 cannot draw without framebuffer objects: one fatal line and status 1.
TEST(MoniquorProcess, GL2WithoutFramebufferObjectsExits) {
    const std::string home = FreshHome();
    Moniquor app(home, {{"MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_object"}}, {"--general.renderer=GL2"});
    EXPECT_EQ(app.Wait(), 1);
    const std::string err = app.Stderr();
    EXPECT_NE(err.find("][F][v.gl2.PdrRenderDevice] FRAMEBUFFER OBJECT NOT SUPPORTED!"), std::string::npos) << err;
    EXPECT_EQ(err.find("v.gl2.PdrRenderDevice] Init... DONE!"), std::string::npos) << err;
}

namespace {
using mqtest::FreeUdpPort;
using mqtest::WaitForFocus;

// Runs a program to its end with an argument vector; gives its standard output.
std::string RunTool(const std::string& command, const std::vector<std::string>& args) {
    Poco::Pipe out;
    Poco::ProcessHandle handle = Poco::Process::launch(command, args, nullptr, &out, nullptr);
    Poco::PipeInputStream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    handle.wait();
    return text;
}
} // namespace

namespace {
// The shown main window's id, as xdotool names it; empty when none shows in time.
std::string ShownMainWindow() { return mqtest::ShownWindow("Moniquor"); }

// Whether a UDP socket of this network namespace is bound to the port.
bool UdpPortBound(unsigned short port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X ", port);
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            if ((local + " ").find(hex) != std::string::npos) return true;
        }
    }
    return false;
}

// The main window drawn: its menubar shows the light text of its titles.
bool MenubarDrawn(const mqtest::ScreenPicture& p) {
    return p.Count(0, 0, 300, 25, [](const unsigned char* c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; }) > 30;
}
} // namespace

// A real OSC sender and receiver around the OSC tab: messages of several types and a bundle
// arrive as lines (seen in the window picture and in the log saved with Ctrl+S through a fake
// save dialog) and are forwarded one datagram per message.
TEST(MoniquorProcess, OSCTabReceivesAndForwards) {
    const std::string home = FreshHome();
    const unsigned short port = FreeUdpPort(), forward = FreeUdpPort();
    Poco::Pipe dumpOut;
    Poco::ProcessHandle dump = Poco::Process::launch("oscdump", {"-L", std::to_string(forward)}, nullptr, &dumpOut, nullptr);
    // A failed assertion must not leave the receiver running.
    struct StopAtEnd {
        Poco::ProcessHandle& handle;
        bool stopped = false;
        void Stop() {
            if (stopped) return;
            stopped = true;
            Poco::Process::kill(handle);
            handle.wait();
        }
        ~StopAtEnd() { Stop(); }
    } dumpStop{dump};
    // The save dialog answers with this path.
    const std::string fakes = home + "/fakes", saved = home + "/saved osc.txt";
    Poco::File(fakes).createDirectories();
    Poco::FileOutputStream(fakes + "/zenity") << "#!/bin/sh\nprintf '%s\\n' '" << saved << "'\n";
    ::chmod((fakes + "/zenity").c_str(), 0755);
    const char* path = std::getenv("PATH");
    Moniquor app(home, {{"PATH", fakes + ":" + (path ? path : "/usr/bin:/bin")}}, {"--osc.enable=true", "--osc.udp.receive.port=" + std::to_string(port), "--osc.advertise=DISABLED",
                            "--general.log.active=1", "--osc.forward.enable=true", "--osc.forward.send.host=127.0.0.1",
                            "--osc.forward.send.port=" + std::to_string(forward)});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(mqtest::WaitUntil([&] { return UdpPortBound(port); }, std::chrono::seconds(30))) << app.Stderr();
    const std::string p = std::to_string(port);
    RunTool("oscsend", {"127.0.0.1", p, "/test/one", "ifs", "42", "3.5", "hello"});
    RunTool("oscsend", {"127.0.0.1", p, "/mixer/fader", "f", "0.75"});
    RunTool("oscsend", {"127.0.0.1", p, "/flag", "T"});
    RunTool("oscsend", {"127.0.0.1", p, "/wide", "hdS", "1234567890123", "2.25", "sym"});
    mqtest::OSCBytes bundle;
    mqtest::OSCBytes first, second;
    first.Str("/bundle/a").Str(",i").Int(1);
    second.Str("/bundle/b").Str(",i").Int(2);
    bundle.Str("#bundle").Int(0).Int(1).Int(static_cast<std::uint32_t>(first.bytes.size())).Raw(std::string(first.bytes.begin(), first.bytes.end()))
        .Int(static_cast<std::uint32_t>(second.bytes.size())).Raw(std::string(second.bytes.begin(), second.bytes.end()));
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0));
    sender.sendTo(bundle.bytes.data(), static_cast<int>(bundle.bytes.size()), Poco::Net::SocketAddress("127.0.0.1", port));
    const std::string window = ShownMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForFocus(window));
    // Saved again until the log holds the last message as received and as forwarded.
    auto lastSave = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    EXPECT_TRUE(mqtest::WaitUntil(
        [&] {
            if (std::chrono::steady_clock::now() - lastSave > std::chrono::seconds(3)) {
                RunTool("xdotool", {"key", "--window", window, "ctrl+s"});
                lastSave = std::chrono::steady_clock::now();
            }
            return Poco::File(saved).exists() && Count(ReadFile(saved), "ADDRESS(/bundle/b) INT32(2)\n") == 2;
        },
        std::chrono::seconds(60)))
        << app.Stderr();
    mqtest::ScreenPicture shot;
    EXPECT_TRUE(shot.Take(mqtest::PictureDir() + "/osc_tab_receive_forward.png"));
    ASSERT_TRUE(Poco::File(saved).exists()) << app.Stderr();
    const std::string text = ReadFile(saved);
    // Each message once as received (from the sender's own port) and once as forwarded.
    const std::string sent = "SEND       | ENDPOINT(127.0.0.1:" + std::to_string(forward) + ") ";
    for (const char* tail : {"ADDRESS(/test/one) INT32(42) FLOAT(3.5) STRING(hello)\n", "ADDRESS(/mixer/fader) FLOAT(0.75)\n",
                             "ADDRESS(/flag) BOOL(TRUE)\n", "ADDRESS(/wide) INT64(1234567890123) DOUBLE(2.25) SYMBOL(sym)\n",
                             "ADDRESS(/bundle/a) INT32(1)\n", "ADDRESS(/bundle/b) INT32(2)\n"}) {
        const std::size_t at = text.find(std::string(") ") + tail);
        ASSERT_NE(at, std::string::npos) << tail << text;
        const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        EXPECT_EQ(text.compare(start, 22, "RECEIVE    | ENDPOINT("), 0) << tail << text;
        EXPECT_EQ(Count(text, std::string(") ") + tail), 2u) << tail << text;
        EXPECT_NE(text.find(sent + tail), std::string::npos) << tail << text;
    }
    EXPECT_EQ(Count(text, "RECEIVE    | "), 6u) << text;
    EXPECT_EQ(text.find("#bundle"), std::string::npos) << text;
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    dumpStop.Stop();
    Poco::PipeInputStream in(dumpOut);
    const std::string dumped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"/test/one ifs 42 3.500000 \"hello\"", "/mixer/fader f 0.750000", "/flag T", "/bundle/a i 1", "/bundle/b i 2"})
        EXPECT_NE(dumped.find(line), std::string::npos) << line << "\n" << dumped;
    EXPECT_EQ(dumped.find("#bundle"), std::string::npos) << dumped;
    const std::string cfg = ReadFile(home + "/.Moniquor/app.cfg");
    EXPECT_EQ(Count(cfg, "\n"), 168u) << cfg;
    EXPECT_NE(cfg.find("general.log.active: 1\n"), std::string::npos);
    EXPECT_NE(cfg.find("osc.enable: true\n"), std::string::npos);
}


// One OSC datagram of 64 KB of blob (a line of about 130,000 characters) and a short message
// after it: both lines reach the saved log at once, the long line whole.
TEST(MoniquorProcess, LongBlobLineDoesNotHoldUpTheLog) {
    const std::string home = FreshHome();
    const unsigned short port = FreeUdpPort();
    const std::string fakes = home + "/fakes", saved = home + "/saved osc.txt";
    Poco::File(fakes).createDirectories();
    Poco::FileOutputStream(fakes + "/zenity") << "#!/bin/sh\nprintf '%s\\n' '" << saved << "'\n";
    ::chmod((fakes + "/zenity").c_str(), 0755);
    const char* path = std::getenv("PATH");
    Moniquor app(home, {{"PATH", fakes + ":" + (path ? path : "/usr/bin:/bin")}},
                 {"--osc.enable=true", "--osc.udp.receive.port=" + std::to_string(port), "--osc.advertise=DISABLED",
                  "--general.log.active=1"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    const std::string window = ShownMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForFocus(window));
    // A first save, so that the timed one below finds the save path and the window warm.
    RunTool("xdotool", {"key", "--window", window, "ctrl+s"});
    for (int i = 0; i < 600 && !Poco::File(saved).exists(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Poco::File(saved).exists()) << app.Stderr();
    Poco::File(saved).remove();
    ASSERT_TRUE(mqtest::WaitUntil([&] { return UdpPortBound(port); }, std::chrono::seconds(60))) << app.Stderr();

    std::string blob(65024, '\0'), hex;
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < blob.size(); ++i) {
        blob[i] = static_cast<char>(i * 131 + 7);
        hex += kHex[static_cast<unsigned char>(blob[i]) >> 4];
        hex += kHex[static_cast<unsigned char>(blob[i]) & 15];
    }
    mqtest::OSCBytes big;
    big.Str("/blob").Str(",b").Blob(blob);
    const mqtest::OSCBytes after = mqtest::OSCBytes::Message("/after", 7);
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0));
    const Poco::Net::SocketAddress to("127.0.0.1", port);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(sender.sendTo(big.data(), static_cast<int>(big.size()), to), static_cast<int>(big.size()));
    sender.sendTo(after.data(), static_cast<int>(after.size()), to);
    RunTool("xdotool", {"key", "--window", window, "ctrl+s"});
    // A save that came before the lines were drained is asked for again.
    std::string text;
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < sent + std::chrono::seconds(60)) {
        if (Poco::File(saved).exists()) {
            text = ReadFile(saved);
            found = text.find("ADDRESS(/after) INT32(7)\n") != std::string::npos;
            if (found) break;
            Poco::File(saved).remove();
            RunTool("xdotool", {"key", "--window", window, "ctrl+s"});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Formatting, wrapping and drawing a line this long once froze the program for over a minute
    // under the sanitizers; what it costs now is measured by bench/osc_log_append ("long").
    ASSERT_TRUE(found) << app.Stderr();
    const std::string line = "ADDRESS(/blob) BLOB(" + hex + ")\n";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text.size();
    EXPECT_LT(at, text.find("ADDRESS(/after) INT32(7)\n"));
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
}

// Forwarding to the tab's own receive port would send every message back to itself forever.
TEST(MoniquorProcess, OSCForwardToOwnPortIsRefused) {
    const std::string home = FreshHome();
    const unsigned short port = FreeUdpPort();
    Moniquor app(home, {}, {"--osc.enable=true", "--osc.udp.receive.port=" + std::to_string(port), "--osc.advertise=DISABLED",
                            "--osc.forward.enable=true", "--osc.forward.send.host=127.0.0.1",
                            "--osc.forward.send.port=" + std::to_string(port)});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    EXPECT_TRUE(app.WaitForStderr("OSC forwarding off: it is this tab's own receive endpoint", 30)) << app.Stderr();
    RunTool("oscsend", {"127.0.0.1", std::to_string(port), "/loop", "i", "1"});
    // A short while for an endless loop to show, which must not happen: nothing to wait for.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
}

// 30,000 malformed datagrams: the lines about them are summarised, so the run's start-up lines
// stay in app.log or app.log.0 and standard error gets at most ten of them in any second.
TEST(MoniquorProcess, JunkDatagramsCannotPushTheLogOut) {
    const std::string home = FreshHome();
    const unsigned short port = FreeUdpPort();
    Moniquor app(home, {}, {"--osc.enable=true", "--osc.ip.version=0", "--osc.udp.receive.port=" + std::to_string(port),
                            "--osc.advertise=DISABLED"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(mqtest::WaitUntil([&] { return UdpPortBound(port); }, std::chrono::seconds(30))) << app.Stderr();
    // A bundle whose element length runs past its end.
    mqtest::OSCBytes junk;
    junk.Str("#bundle").Int(0).Int(1).Int(4096).Str("/x");
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0));
    const Poco::Net::SocketAddress to("127.0.0.1", port);
    const std::string about = "v::OSCUDPSocket::OnReceiveEvent: Exception";
    const auto firstSent = std::chrono::steady_clock::now();
    for (int i = 0; i < 30000; ++i) {
        sender.sendTo(junk.bytes.data(), static_cast<int>(junk.bytes.size()), to);
        // Now and then a pause, so that the receive buffer never overflows.
        if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The summary of what was left out follows within a second or two.
    const std::string summary = "][W][v.App] Too many lines, left out: ";
    EXPECT_TRUE(app.WaitForStderr(summary, 60)) << Count(app.Stderr(), about);
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0);
    // Lines about the junk were written only between the first datagram and the program's end:
    // ten for each second begun in that span, at most, however long the machine took.
    const auto span = std::chrono::steady_clock::now() - firstSent;
    const std::size_t most = 10u * (static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(span).count()) + 1);
    const std::string conf = home + "/.Moniquor";
    std::string log = ReadFile(conf + "/app.log");
    if (Poco::File(conf + "/app.log.0").exists()) log = ReadFile(conf + "/app.log.0") + log;
    EXPECT_NE(log.find("Init... DONE!"), std::string::npos);
    EXPECT_NE(log.find("][N][v.App] APP NAME         : 'Moniquor'"), std::string::npos);
    const std::size_t lines = Count(log, about);
    EXPECT_GE(lines, 10u);
    EXPECT_LE(lines, most);
    EXPECT_LE(Count(app.Stderr(), about), most);
    EXPECT_NE(log.find(summary), std::string::npos);
    // Every datagram is written or counted.
    uint64_t leftOut = 0;
    for (std::size_t p = log.find(summary); p != std::string::npos; p = log.find(summary, p + 1))
        leftOut += std::strtoull(log.c_str() + p + summary.size(), nullptr, 10);
    std::printf("lines about the junk in app.log: %zu written, %llu left out\n", lines,
                static_cast<unsigned long long>(leftOut));
    EXPECT_GT(leftOut, 0u);
    EXPECT_LE(lines + leftOut, 30000u);
    EXPECT_NE(log.find(" lines about OSC datagrams"), std::string::npos);
}

// A forward that cannot be sent (an IPv4 socket, an IPv6 target) is said once per cause, with the
// address and the system's reason, on the standard log stream and in app.log. (The log view's
// lines and the warning again after a change of the forward keys: SendLineOnlyForAForwardThatWentOut.)
TEST(MoniquorProcess, FailedForwardIsLogged) {
    const std::string home = FreshHome();
    const unsigned short port = FreeUdpPort();
    Moniquor app(home, {}, {"--osc.enable=true", "--osc.ip.version=0", "--osc.udp.receive.port=" + std::to_string(port),
                            "--osc.advertise=DISABLED", "--osc.forward.enable=true", "--osc.forward.send.host=::1",
                            "--osc.forward.send.port=9"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    ASSERT_TRUE(mqtest::WaitUntil([&] { return UdpPortBound(port); }, std::chrono::seconds(30))) << app.Stderr();
    const std::string warning = "][W][mq] OSC forwarding to [::1]:9 failed: Address family not supported by protocol";
    for (int i = 0; i < 5; ++i) RunTool("oscsend", {"127.0.0.1", std::to_string(port), "/fwd", "i", std::to_string(i)});
    EXPECT_TRUE(app.WaitForStderr(warning, 30)) << app.Stderr();
    // The later messages of the same cause say nothing more.
    for (int i = 0; i < 5; ++i) RunTool("oscsend", {"127.0.0.1", std::to_string(port), "/fwd", "i", std::to_string(i)});
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    EXPECT_EQ(Count(app.Stderr(), warning), 1u) << app.Stderr();
    const std::string log = ReadFile(home + "/.Moniquor/app.log");
    EXPECT_EQ(Count(log, warning), 1u) << log;
}

// Ports held by another socket without port reuse: the tabs stay closed and app.log says why.
TEST(MoniquorProcess, TakenPortsAreLoggedAsWarnings) {
    const std::string home = FreshHome();
    const unsigned short port = FreeUdpPort();
    Poco::Net::DatagramSocket oscHolder(Poco::Net::SocketAddress("0.0.0.0", port), false);
    Poco::Net::DatagramSocket artNetHolder(Poco::Net::SocketAddress("0.0.0.0", 6454), false);
    Moniquor app(home, {}, {"--osc.enable=true", "--osc.udp.receive.port=" + std::to_string(port), "--osc.advertise=DISABLED",
                            "--artnet.enable=true"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    const std::string osc = "][W][v.UDPSocket] Cannot open UDP port " + std::to_string(port) + " at '";
    const std::string artNet = "][W][v.UDPSocket] Cannot open UDP port 6454 at '";
    EXPECT_TRUE(app.WaitForStderr(osc, 30)) << app.Stderr();
    EXPECT_TRUE(app.WaitForStderr(artNet, 30)) << app.Stderr();
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    const std::string log = ReadFile(home + "/.Moniquor/app.log");
    const std::size_t at = log.find(osc);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("Address already in use", at), std::string::npos) << log;
    EXPECT_NE(log.find(artNet), std::string::npos) << log;
}

// Every file and folder a start and a regular quit write under the home folder is named in the
// privacy policy, also from a folder with a full log, an unreadable midi.cfg and an unusable
// app.cfg; the folder made in Documents stays empty.
TEST(MoniquorProcess, PrivacyPolicyNamesWhatIsWritten) {
    const std::string policy = ReadFile(std::string(MQ_SOURCE_DIR) + "/resources/about/privacy.html");
    EXPECT_NE(policy.find("Documents folder, Moniquor creates an empty folder Moniquor"), std::string::npos);
    for (const char* name : {"app.cfg.bad", "midi.cfg.bad", "app.log.0", ".tmp-"})
        EXPECT_NE(policy.find(name), std::string::npos) << name;
    for (const bool prepared : {false, true}) {
        const std::string home = FreshHome();
        Poco::File(home + "/Documents").createDirectories();
        std::vector<std::string> args;
        if (prepared) {
            const std::string conf = ConfDir(home);
            Poco::FileOutputStream(conf + "/app.log") << std::string(300 * 1024, 'x') << "\n";
            Poco::FileOutputStream(conf + "/midi.cfg") << "<deviceSetup><input name=\"Keys\" enabled=";
            Poco::FileOutputStream(conf + "/app.cfg") << "general.ui.window.size.width=wide\n";
            args = {"--midi.enable=true"};
        }
        Moniquor app(home, {}, args);
        ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
        ASSERT_TRUE(app.Signal(SIGTERM));
        EXPECT_EQ(app.Wait(), 0) << app.Stderr();
        std::vector<std::string> written;
        const std::function<void(const std::string&)> walk = [&](const std::string& dir) {
            for (Poco::DirectoryIterator it(dir), end; it != end; ++it) {
                written.push_back(it.path().getFileName());
                if (it->isDirectory()) walk(it->path());
            }
        };
        walk(home + "/.Moniquor");
        written.push_back(".Moniquor");
        if (prepared) {
            EXPECT_NE(std::find(written.begin(), written.end(), "app.log.0"), written.end());
            EXPECT_NE(std::find(written.begin(), written.end(), "midi.cfg.bad"), written.end());
        }
        ASSERT_TRUE(Poco::File(home + "/Documents/Moniquor").isDirectory());
        std::vector<std::string> documents;
        Poco::File(home + "/Documents/Moniquor").list(documents);
        EXPECT_TRUE(documents.empty());
        for (const std::string& name : written)
            EXPECT_NE(policy.find(name), std::string::npos) << name << " is written but not named in the privacy policy";
        Poco::File(home).remove(true);
    }
}

// The acknowledgements name the Debian package of every library ldd lists for the program.
TEST(MoniquorProcess, AcknowledgementsCoverEveryLinkedLibrary) {
    if (RunTool("dpkg", {"--version"}).empty()) GTEST_SKIP() << "no dpkg";
    const std::string acknowledgements = ReadFile(std::string(MQ_SOURCE_DIR) + "/resources/about/acknowledgements.html");
    std::set<std::string> listed;
    const std::string head = "\nDebian package: ";
    for (std::size_t at = acknowledgements.find(head); at != std::string::npos; at = acknowledgements.find(head, at + 1)) {
        std::istringstream packages(acknowledgements.substr(at + head.size(), acknowledgements.find('\n', at + 1) - at - head.size()));
        for (std::string package; std::getline(packages >> std::ws, package, ',');) listed.insert(package);
    }
    std::istringstream ldd(RunTool("ldd", {MQ_MONIQUOR_EXE}));
    int libraries = 0;
    for (std::string line; std::getline(ldd, line);) {
        const std::size_t slash = line.find(" /");
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash + 1, line.find(' ', slash + 1) - slash - 1);
        const std::string name = Poco::Path(path).getFileName();
        if (name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0 || name.rfind("libtsan", 0) == 0) continue;
        std::string owner = RunTool("dpkg", {"-S", path});
        if (owner.empty()) owner = RunTool("dpkg", {"-S", "/usr" + path});
        ASSERT_FALSE(owner.empty()) << path;
        const std::string package = owner.substr(0, owner.find(':'));
        ++libraries;
        EXPECT_NE(acknowledgements.find(name), std::string::npos) << name << " (" << package << ") is not acknowledged";
        EXPECT_EQ(listed.count(package), 1u) << package;
    }
    EXPECT_GT(libraries, 10);
}

// Full screen and debug logging last one run; an active-tab index out of range selects tab 0. A
// start in full screen saves the windowed frame it was given (its height raised to the minimum).
TEST(MoniquorProcess, ExitResetsFullscreenAndDebug) {
    const std::string home = FreshHome();
    Moniquor app(home, {}, {"--general.ui.fullscreen=true", "--general.debug=true", "--general.ui.window.size.width=900",
                            "--general.ui.window.size.height=300", "--general.ui.window.position.x=130",
                            "--general.ui.window.position.y=70", "--general.log.active=7"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    EXPECT_NE(app.Stderr().find("Enabled debug logging."), std::string::npos);
    ASSERT_FALSE(ShownMainWindow().empty());
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    const std::string cfg = ReadFile(home + "/.Moniquor/app.cfg");
    for (const char* line : {"general.ui.fullscreen: false\n", "general.debug: false\n", "general.log.active: 0\n",
                             "run.count.0.6.5: 1\n", "general.ui.window.position.x: 130\n", "general.ui.window.position.y: 70\n",
                             "general.ui.window.size.width: 900\n", "general.ui.window.size.height: 480\n"})
        EXPECT_NE(cfg.find(line), std::string::npos) << line << cfg;
    EXPECT_EQ(app.Stderr().find("Disabled debug logging."), std::string::npos);
}

// Another program destroys the window (xdotool windowclose: XDestroyWindow, no close request):
// the program quits as a close does, says so once in app.log, saves its settings and exits with
// status 0, without a flood of X errors about the window that is gone.
TEST(MoniquorProcess, WindowDestroyedByAnotherProgramQuitsAndSaves) {
    const std::string home = FreshHome();
    Moniquor app(home, {}, {"--general.log.active=1"});
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    const std::string window = ShownMainWindow();
    ASSERT_FALSE(window.empty());
    RunTool("xdotool", {"windowclose", window});
    EXPECT_EQ(app.Wait(60), 0) << app.Stderr();
    const std::string log = ReadFile(home + "/.Moniquor/app.log");
    EXPECT_EQ(Count(log, "][W][v.App] The window 'Moniquor' was destroyed by another program; quitting.\n"), 1u) << log;
    EXPECT_NE(log.find("][N][v.App] Exit... DONE!"), std::string::npos) << log;
    // A frame drawn before the loss was seen fails, a few lines; drawing on into the window that
    // is gone wrote ten a second and summaries of more. GLFW's own teardown of it fails too, as
    // expected, and says nothing.
    EXPECT_LE(Count(log, "] X error "), 10u) << log;
    EXPECT_EQ(log.find("lines about X errors"), std::string::npos) << log;
    // Once the exit has begun, nothing asks anything of the window that is gone.
    const std::size_t exitAt = log.find("][N][v.App] Exit...\n");
    ASSERT_NE(exitAt, std::string::npos) << log;
    EXPECT_EQ(log.find("] X error ", exitAt), std::string::npos) << log.substr(exitAt);
    ASSERT_TRUE(SavedWithRunCounted(home));
    const std::string cfg = ReadFile(home + "/.Moniquor/app.cfg");
    EXPECT_NE(cfg.find("general.log.active: 1\n"), std::string::npos) << cfg;
}

// Keyboard shortcuts of the menubar: a tab switch, the font size twice bigger and quit.
TEST(MoniquorProcess, ShortcutsSwitchTabGrowFontAndQuit) {
    const std::string home = FreshHome();
    Moniquor app(home);
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    const std::string window = ShownMainWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitForFocus(window));
    // The keys are taken in order.
    RunTool("xdotool", {"key", "--window", window, "ctrl+2", "ctrl+equal", "ctrl+equal", "ctrl+q"});
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    const std::string cfg = ReadFile(home + "/.Moniquor/app.cfg");
    EXPECT_NE(cfg.find("general.log.active: 1\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("general.log.font.size: 14\n"), std::string::npos) << cfg;
}

// A click on the "File" title opens its menu in the real window (picture kept); its "Exit" quits.
TEST(MoniquorProcess, MenubarOpensAMenuOnClick) {
    const std::string home = FreshHome();
    Moniquor app(home);
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    const std::string window = ShownMainWindow();
    ASSERT_FALSE(window.empty());
    const std::string png = mqtest::PictureDir() + "/menubar_file_menu_open.png";
    mqtest::ScreenPicture closed, open;
    ASSERT_TRUE(mqtest::WaitForPicture(closed, window, png, MenubarDrawn));
    // Titles: File, Edit, Format, Actions, View, Help; each 20 px inset both sides.
    RunTool("xdotool", {"mousemove", "--window", window, "30", "12", "click", "1"});
    EXPECT_TRUE(mqtest::WaitForPicture(open, window, png, [&](const mqtest::ScreenPicture& p) {
        return p.Differences(closed, 0, 30, 150, 150) > 2000;
    }));
    // "Exit", the last row of the open menu (rows 25 px high below the 25 px bar), ends the program.
    RunTool("xdotool", {"mousemove", "--window", window, "40", "140", "click", "1"});
    EXPECT_EQ(app.Wait(30), 0) << app.Stderr();
    EXPECT_TRUE(SavedWithRunCounted(home));
}

// A port setting that the port fields would refuse, from the command line or app.cfg, is not
// taken: app.log says so once with the key and the value, the key keeps its default or the value
// it had, the OSC socket is bound to the port in effect, and app.cfg is saved with that. A port
// the fields take is taken and saved.
TEST(MoniquorProcess, PortSettingsTheFieldsRefuseAreNotTaken) {
    const std::string good = std::to_string(FreeUdpPort());
    struct Case {
        const char* name;
        std::string cfg;
        std::vector<std::string> args;
        unsigned short bound;
        std::vector<std::string> saved;
        std::vector<std::string> refused;
    } cases[] = {
        {"command line",
         "",
         {"--osc.enable=true", "--osc.advertise=DISABLED", "--osc.udp.receive.port=70000", "--osc.forward.send.port=65536"},
         8000,
         {"osc.udp.receive.port: 8000", "osc.forward.send.port: 0"},
         {"osc.udp.receive.port=70000 is not a port number the program takes (0 to 65535); it stays 8000.",
          "osc.forward.send.port=65536 is not a port number the program takes (0 to 65535); it stays 0."}},
        {"app.cfg",
         "osc.enable: true\nosc.advertise: DISABLED\nosc.udp.receive.port: 70000\nartnet.udp.receive.port: 99999\n",
         {},
         8000,
         {"osc.udp.receive.port: 8000", "artnet.udp.receive.port: 0"},
         {"osc.udp.receive.port=70000 is not a port number the program takes (0 to 65535); it stays 8000.",
          "artnet.udp.receive.port=99999 is not a port number the program takes (0 to 65535); it stays 0."}},
        {"command line over a good value in app.cfg",
         "osc.enable: true\nosc.advertise: DISABLED\nosc.udp.receive.port: " + good + "\n",
         {"--osc.udp.receive.port=70000"},
         static_cast<unsigned short>(std::stoi(good)),
         {"osc.udp.receive.port: " + good},
         {"osc.udp.receive.port=70000 is not a port number the program takes (0 to 65535); it stays " + good + "."}},
        {"a good port on the command line",
         "",
         {"--osc.enable=true", "--osc.advertise=DISABLED", "--osc.udp.receive.port=" + good},
         static_cast<unsigned short>(std::stoi(good)),
         {"osc.udp.receive.port: " + good},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = FreshHome();
        const std::string conf = ConfDir(home);
        if (!c.cfg.empty()) Poco::FileOutputStream(conf + "/app.cfg") << c.cfg;
        Moniquor app(home, {}, c.args);
        ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
        EXPECT_TRUE(mqtest::WaitUntil([&] { return UdpPortBound(c.bound); }, std::chrono::seconds(30))) << app.Stderr();
        ASSERT_TRUE(app.Signal(SIGTERM));
        EXPECT_EQ(app.Wait(), 0) << app.Stderr();
        const std::string log = ReadFile(conf + "/app.log");
        for (const std::string& line : c.refused)
            EXPECT_EQ(Count(log, "][W][v.Config] The setting " + line + "\n"), 1u) << line << "\n" << log;
        EXPECT_EQ(Count(log, "The setting "), c.refused.size()) << log;
        EXPECT_FALSE(Poco::File(conf + "/app.cfg.bad").exists());
        const std::string cfg = ReadFile(conf + "/app.cfg");
        for (const std::string& line : c.saved) EXPECT_NE(cfg.find("\n" + line + "\n"), std::string::npos) << line << "\n" << cfg;
    }
}

// Without a usable X display the program says why, as the window system reports it, and ends with
// status 1. The log file is not open yet at that point, so only standard error has it.
TEST(MoniquorProcess, NoDisplaySaysWhy) {
    int absent = 199;
    while (Poco::File("/tmp/.X" + std::to_string(absent) + "-lock").exists() ||
           Poco::File("/tmp/.X11-unix/X" + std::to_string(absent)).exists())
        ++absent;
    const std::string display = ":" + std::to_string(absent);
    struct Case {
        const char* name;
        std::string command;
        std::vector<std::string> args;
        Poco::Process::Env env;
        std::string cause;
    } cases[] = {
        {"DISPLAY unset", "/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", MQ_MONIQUOR_EXE}, {},
         "X11: The DISPLAY environment variable is missing"},
        {"no such display", MQ_MONIQUOR_EXE, {}, {{"DISPLAY", display}}, "X11: Failed to open display " + display},
        {"DISPLAY empty", MQ_MONIQUOR_EXE, {}, {{"DISPLAY", ""}}, "X11: Failed to open display (DISPLAY is set but empty)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = FreshHome();
        Moniquor app(home, c.env, c.args, c.command);
        EXPECT_EQ(app.Wait(), 1) << app.Stderr();
        const std::string err = app.Stderr();
        EXPECT_NE(err.find("][F][v.App] ERROR: glfwInit() failed!\n"), std::string::npos) << err;
        EXPECT_EQ(Count(err, "][F][v.App] The window system cannot start: " + c.cause + "\n"), 1u) << err;
        EXPECT_FALSE(Poco::File(home + "/.Moniquor/app.log").exists());
    }
}

}  // namespace MQ_TEST_FILE
