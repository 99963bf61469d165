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

#include <chrono>
#include <mutex>
#include <cstdlib>
#include <iterator>
#include <thread>

namespace {

std::string ReadFile(const std::string& path) {
    Poco::FileInputStream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A started moniquor whose standard error is collected on a thread of its own.
class Moniquor {
public:
    Moniquor(const std::string& home, const Poco::Process::Env& extraEnv = {}, std::vector<std::string> args = {}) {
        Poco::Process::Env env = extraEnv;
        env["HOME"] = home;
        handle_.reset(new Poco::ProcessHandle(
            Poco::Process::launch(MQ_MONIQUOR_EXE, args, home, nullptr, nullptr, &err_, env)));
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
        if (!waited_) {
            if (Poco::Process::isRunning(*handle_)) Poco::Process::kill(*handle_);
            Wait();
        }
    }
    int Wait() {
        if (!waited_) {
            rc_ = handle_->wait();
            waited_ = true;
            reader_.join();
        }
        return rc_;
    }
    bool Running() const { return !waited_ && Poco::Process::isRunning(*handle_); }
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

Window FindWindowNamed(Display* dpy, Window w, const char* name) {
    char* wn = nullptr;
    if (XFetchName(dpy, w, &wn) && wn) {
        bool match = std::string(wn) == name;
        XFree(wn);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) found = FindWindowNamed(dpy, children[i], name);
        if (children) XFree(children);
    }
    return found;
}

// Sends the window manager's close request to the window titled name, as a close button does.
bool RequestClose(const char* name) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    Window w = FindWindowNamed(dpy, DefaultRootWindow(dpy), name);
    if (!w) {
        XCloseDisplay(dpy);
        return false;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return true;
}

bool CloseWhenShown(const char* name, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (RequestClose(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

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
    // The log file is opened only after the window system.
    EXPECT_FALSE(Poco::File(home + "/.Moniquor/app.log").exists());
}
