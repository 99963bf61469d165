// What a copy and a paste of a large text cost through the program's clipboard: for a copy, the
// time from SetClipboardText until a real reader (xclip, then xsel) has the whole text; for a
// paste of a text xclip owns, the time from ReadClipboardTextAsync until the text is in hand,
// beside the time xclip alone takes to read it. Each with the peak resident memory it took and
// the copies of the text that stands for (the caller's own text counted as one). Last, the time
// the close takes to hand the text to a clipboard manager that takes each piece 5 ms after the
// last, against the hand-over's limit.
//
// Runs on $DISPLAY, for example: tests/with-xvfb.sh out/release/bench/clipboard_transfer [MB]
// (77 MB by default).
#include "v/native/v_Clipboard_X11.h"
#include "v/v_Platform.h"

#include <X11/Xlib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
long StatusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1) * 1024;
    }
    return 0;
}

// The peak starts again from what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs a program to its end, its output to a file; its exit status.
int Run(const std::vector<std::string>& args, const std::string& output) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(output.c_str(), "w", stdout)) _exit(127);
        if (!freopen("/dev/null", "w", stderr)) _exit(127);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : -1;
}

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Lines(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    char line[64];
    for (unsigned i = 0; text.size() < bytes; ++i) {
        std::snprintf(line, sizeof line, "/mixer/channel/%02u/fader %.4f #%07u\n", i % 48, (i * 37 % 1000) / 1000.0, i);
        text += line;
    }
    return text;
}

void Report(const char* what, double ms, long baseline, long peak, std::size_t size, const char* extra = "") {
    std::printf("%-34s %9.1f ms   peak %7.1f MB above the start   %.2f copies of the text%s\n", what, ms,
                (peak - baseline) / 1048576.0, static_cast<double>(peak - baseline) / static_cast<double>(size), extra);
}

// A clipboard manager: it owns CLIPBOARD_MANAGER and, asked to save the clipboard, takes its text
// in pieces, waiting delay before each, then answers. The bytes it took; -1 when not asked.
class Manager {
public:
    explicit Manager(std::chrono::milliseconds delay) : delay(delay) {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        XSetSelectionOwner(display, Atom("CLIPBOARD_MANAGER"), window, CurrentTime);
        XSync(display, False);
        thread = std::thread([this] { taken = Serve(); });
    }
    ~Manager() {
        if (thread.joinable()) thread.join();
        if (display) XCloseDisplay(display);
    }
    long Taken() {
        if (thread.joinable()) thread.join();
        return taken;
    }

private:
    ::Atom Atom(const char* name) { return XInternAtom(display, name, False); }
    // The next event of the type, waiting at most a minute.
    bool Next(int type, XEvent& event) {
        const Clock::time_point end = Clock::now() + std::chrono::minutes(1);
        while (!XCheckTypedWindowEvent(display, window, type, &event)) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // The property's value, deleted; its type in type.
    long Take(::Atom property, ::Atom& type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after,
                           &data);
        if (data) XFree(data);
        return static_cast<long>(count);
    }
    long Serve() {
        XEvent request = {};
        if (!Next(SelectionRequest, request)) return -1;
        const ::Atom saved = Atom("MQ_SAVED");
        XConvertSelection(display, Atom("CLIPBOARD"), Atom("UTF8_STRING"), saved, window, CurrentTime);
        XEvent e = {};
        long bytes = 0;
        if (Next(SelectionNotify, e) && e.xselection.property == saved) {
            // The announcement's own notice.
            while (XCheckTypedWindowEvent(display, window, PropertyNotify, &e)) {
            }
            ::Atom type = None;
            std::this_thread::sleep_for(delay);
            bytes = Take(saved, type);
            if (type == Atom("INCR")) {
                bytes = 0;
                for (;;) {
                    if (!Next(PropertyNotify, e)) break;
                    if (e.xproperty.atom != saved || e.xproperty.state != PropertyNewValue) continue;
                    std::this_thread::sleep_for(delay);
                    const long piece = Take(saved, type);
                    if (type == None) continue;
                    if (piece == 0) break;
                    bytes += piece;
                }
            }
        }
        XEvent answer = {};
        answer.xselection.type = SelectionNotify;
        answer.xselection.requestor = request.xselectionrequest.requestor;
        answer.xselection.selection = request.xselectionrequest.selection;
        answer.xselection.target = request.xselectionrequest.target;
        answer.xselection.property = request.xselectionrequest.property;
        answer.xselection.time = request.xselectionrequest.time;
        XSendEvent(display, answer.xselection.requestor, False, NoEventMask, &answer);
        XSync(display, False);
        return bytes;
    }

    std::chrono::milliseconds delay;
    ::Display* display = nullptr;
    Window window = 0;
    std::thread thread;
    long taken = -1;
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "clipboard_transfer: needs an X display ($DISPLAY)\n");
        return 2;
    }
    const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 77;
    const std::size_t bytes = megabytes * 1000 * 1000;
    const std::string dir = "/tmp/clipboard_transfer." + std::to_string(getpid());
    if (Run({"mkdir", "-p", dir}, "/dev/null") != 0) return 2;
    std::printf("clipboard_transfer: %zu bytes of 39-byte lines\n", bytes);

    // The clipboard's connection and thread exist before the start is measured.
    v::SetClipboardText("start");
    Run({"xclip", "-o", "-selection", "clipboard"}, "/dev/null");

    // Copy: the caller's text is one copy; whatever else is held on the way counts too.
    {
        const long baseline = StatusBytes("VmRSS:");
        std::string text = Lines(bytes);
        const std::size_t size = text.size();
        ResetPeak();
        const Clock::time_point start = Clock::now();
        v::SetClipboardText(std::move(text));
        std::string out = dir + "/xclip.out";
        // Until the whole text reaches the reader.
        while (Run({"xclip", "-o", "-selection", "clipboard"}, out) != 0 || FileSize(out) != static_cast<long>(size)) {
        }
        const double ms = Milliseconds(Clock::now() - start);
        Report("copy, read whole by xclip", ms, baseline, StatusBytes("VmHWM:"), size);
        const Clock::time_point xselStart = Clock::now();
        out = dir + "/xsel.out";
        Run({"xsel", "--clipboard", "--output"}, out);
        const double xselMs = Milliseconds(Clock::now() - xselStart);
        Report("then read whole by xsel", xselMs, baseline, StatusBytes("VmHWM:"), size,
               FileSize(out) == static_cast<long>(size) ? "" : "   (xsel got less)");
        const Clock::time_point latin1Start = Clock::now();
        out = dir + "/latin1.out";
        Run({"xclip", "-o", "-selection", "clipboard", "-t", "STRING"}, out);
        Report("then as Latin-1 (STRING) by xclip", Milliseconds(Clock::now() - latin1Start), baseline,
               StatusBytes("VmHWM:"), size, FileSize(out) == static_cast<long>(size) ? "" : "   (short)");
    }

    // Paste of a text that xclip owns.
    {
        const std::string file = dir + "/owned.txt";
        // Written in blocks: the copy's text may still be held.
        std::size_t size = 0;
        {
            std::ofstream out(file, std::ios::binary);
            const std::string block = Lines(1000000);
            for (; size < bytes; size += block.size()) out << block;
        }
        std::fflush(stdout);
        const pid_t owner = fork();
        if (owner == 0) {
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
            execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-i", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string out = dir + "/paste.out";
        Clock::time_point start = Clock::now();
        while (Run({"xclip", "-o", "-selection", "clipboard"}, out) != 0 || FileSize(out) != static_cast<long>(size)) {
            start = Clock::now();
        }
        const double xclipMs = Milliseconds(Clock::now() - start);

        const long baseline = StatusBytes("VmRSS:");
        ResetPeak();
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        v::ClipboardContent content;
        start = Clock::now();
        v::ReadClipboardTextAsync([&](v::ClipboardContent&& c) {
            std::lock_guard<std::mutex> lock(mutex);
            content = std::move(c);
            done = true;
            cv.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return done; });
        }
        const double ms = Milliseconds(Clock::now() - start);
        char extra[96];
        std::snprintf(extra, sizeof extra, "   (xclip alone: %.1f ms)%s", xclipMs,
                      content.status == v::ClipboardContent::Text && content.text.size() == size ? "" : "   (FAILED)");
        Report("paste of what xclip owns", ms, baseline, StatusBytes("VmHWM:"), size, extra);
        kill(owner, SIGTERM);
        waitpid(owner, nullptr, 0);
    }

    // The close hands the text to a clipboard manager.
    {
        std::string text = Lines(bytes);
        const std::size_t size = text.size();
        v::SetClipboardText(std::move(text));
        // Owned once a program asking for the targets finds them.
        const std::string out = dir + "/targets.out";
        while (Run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, out) != 0 || FileSize(out) <= 0) {
        }
        const auto delay = std::chrono::milliseconds(5);
        Manager manager(delay);
        const Clock::time_point start = Clock::now();
        v::CloseClipboard();
        const double ms = Milliseconds(Clock::now() - start);
        const long taken = manager.Taken();
        std::printf("%-34s %9.1f ms   limit %lld ms   the manager took %ld of %zu bytes%s\n",
                    "close, hand-over to a manager", ms,
                    static_cast<long long>(std::chrono::milliseconds(v::x11::Clipboard::kHandOverLimit).count()), taken,
                    size, taken == static_cast<long>(size) ? "" : "   (FAILED)");
        std::printf("(the manager takes each piece %lld ms after the last)\n", static_cast<long long>(delay.count()));
    }
    Run({"rm", "-rf", dir}, "/dev/null");
    return 0;
}
