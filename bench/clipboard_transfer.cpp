// What a copy and a paste of a large text cost through the program's clipboard: for a copy, the
// time from SetClipboardText until a real reader (xclip, then xsel) has the whole text; for a
// paste of a text xclip owns, the time from ReadClipboardTextAsync until the text is in hand,
// beside the time xclip alone takes to read it. Each with the peak resident memory it took and
// the copies of the text that stands for (the caller's own text counted as one).
//
// Runs on $DISPLAY, for example: tests/with-xvfb.sh out/release/bench/clipboard_transfer [MB]
// (77 MB by default).
#include "v/v_Platform.h"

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
    v::CloseClipboard();
    Run({"rm", "-rf", dir}, "/dev/null");
    return 0;
}
