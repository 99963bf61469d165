// The moniquor executable as a user starts it: HOME in a fresh temporary directory, the test's
// own X server.
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/TemporaryFile.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <vector>
#include <cstdlib>
#include <iterator>
#include <thread>

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include "osc_bytes.h"
#include "window_close.h"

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
    std::string home = Poco::TemporaryFile::tempName();
    Poco::File(home).createDirectories();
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
    Moniquor second(FreshHome());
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
    EXPECT_NE(err.find("][E][v.Config] Loading Config: FAILED: '"), std::string::npos) << err;
    EXPECT_NE(err.find("][E][v.Config] Saving Config: FAILED: '"), std::string::npos) << err;
    EXPECT_NE(err.find("][N][v.Config] Saving Config: DONE!"), std::string::npos) << err;
    EXPECT_TRUE(Poco::File(cfg).isDirectory());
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
unsigned short FreeUdpPort() {
    Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    return socket.address().port();
}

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
std::string ShownMainWindow() {
    for (int i = 0; i < 100; ++i) {
        const std::string ids = RunTool("xdotool", {"search", "--onlyvisible", "--name", "^Moniquor$"});
        if (!ids.empty()) return ids.substr(0, ids.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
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
    std::this_thread::sleep_for(std::chrono::seconds(2));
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
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string png = std::string(MQ_BINARY_DIR) + "/app_png/osc_tab_receive_forward.png";
    Poco::File(std::string(MQ_BINARY_DIR) + "/app_png").createDirectories();
    RunTool("import", {"-window", "root", png});
    EXPECT_TRUE(Poco::File(png).exists());
    const std::string window = ShownMainWindow();
    ASSERT_FALSE(window.empty());
    RunTool("xdotool", {"key", "--window", window, "ctrl+s"});
    for (int i = 0; i < 100 && !(Poco::File(saved).exists() && ReadFile(saved).find("/bundle/b") != std::string::npos); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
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
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(app.Signal(SIGTERM));
    EXPECT_EQ(app.Wait(), 0) << app.Stderr();
    const std::string cfg = ReadFile(home + "/.Moniquor/app.cfg");
    for (const char* line : {"general.ui.fullscreen: false\n", "general.debug: false\n", "general.log.active: 0\n",
                             "run.count.0.6.5: 1\n", "general.ui.window.position.x: 130\n", "general.ui.window.position.y: 70\n",
                             "general.ui.window.size.width: 900\n", "general.ui.window.size.height: 480\n"})
        EXPECT_NE(cfg.find(line), std::string::npos) << line << cfg;
    EXPECT_EQ(app.Stderr().find("Disabled debug logging."), std::string::npos);
}

// Keyboard shortcuts of the menubar: a tab switch, the font size twice bigger and quit.
TEST(MoniquorProcess, ShortcutsSwitchTabGrowFontAndQuit) {
    const std::string home = FreshHome();
    Moniquor app(home);
    ASSERT_TRUE(app.WaitForStderr("Init... DONE!", 60)) << app.Stderr();
    const std::string window = ShownMainWindow();
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const char* chord : {"ctrl+2", "ctrl+equal", "ctrl+equal"}) {
        RunTool("xdotool", {"key", "--window", window, chord});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    RunTool("xdotool", {"key", "--window", window, "ctrl+q"});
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
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Titles: File, Edit, Format, Actions, View, Help; each 20 px inset both sides.
    RunTool("xdotool", {"mousemove", "--window", window, "30", "12", "click", "1"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string png = std::string(MQ_BINARY_DIR) + "/app_png/menubar_file_menu_open.png";
    Poco::File(std::string(MQ_BINARY_DIR) + "/app_png").createDirectories();
    RunTool("import", {"-window", "root", png});
    EXPECT_TRUE(Poco::File(png).exists());
    // "Exit", the last row of the open menu (rows 25 px high below the 25 px bar), ends the program.
    RunTool("xdotool", {"mousemove", "--window", window, "40", "140", "click", "1"});
    EXPECT_EQ(app.Wait(30), 0) << app.Stderr();
    EXPECT_TRUE(SavedWithRunCounted(home));
}
