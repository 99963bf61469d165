// The OSC tab end to end: the application object with its window under a display (Xvfb), the
// OSC tab enabled on a loopback port, and a sender thread at fixed rates. Counts the lines that
// reached the tab's log (through its frame loop), and in the same run the lines Debian's oscdump
// (liblo-tools) prints for the same sender and rates. Then prints the process's resident memory
// after 10,000 and after 10,000,000 messages at the default line limit.
//
// Arguments (optional): seconds per rate (default 3), messages of the memory run (default
// 10,000,000), and a mode: "free" (the default: the above), "paced" (each frame waits for the
// next 1/60 s after drawing, as a 60 Hz monitor's swap does) or "shared" (paced, and the program
// kept on two cores with two threads spinning on them). The paced modes print, per offered rate,
// the share logged, frames per second and the 99th percentile of the frame time.

#include "bench_app.h"
#include "bench_support.h"

#include "FrameLoop.h"
#include "MQConfigKeys.h"
#include "MQOSCLogView.h"
#include "Moniquor.h"

#include "v/v_Event.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_OSC.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using mqbench::FreeUdpPort;
using mqbench::ResidentKiB;
using mqbench::SocketDrops;
using mqbench::SendPaced;

// Four kinds of message, as a show sends them: a fader, a button, a name, a blob.
std::vector<std::string> MakeMessages() {
    auto pad = [](std::string& s) {
        do s.push_back('\0');
        while (s.size() % 4);
    };
    auto be32 = [](std::string& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
    };
    std::vector<std::string> out;
    std::string m;
    m = "/mixer/1/fader";
    pad(m);
    m += ",f";
    pad(m);
    uint32_t f;
    const float half = 0.5f;
    std::memcpy(&f, &half, 4);
    be32(m, f);
    out.push_back(m);
    m = "/button/7";
    pad(m);
    m += ",iT";
    pad(m);
    be32(m, 42);
    out.push_back(m);
    m = "/scene/name";
    pad(m);
    m += ",s";
    pad(m);
    m += "opening";
    pad(m);
    out.push_back(m);
    m = "/data/blob";
    pad(m);
    m += ",b";
    pad(m);
    be32(m, 16);
    m += "0123456789ABCDEF";
    out.push_back(m);
    return out;
}

using mqbench::LineCounter;

class Bench {
public:
    Bench(Moniquor& app, NotificationHelperImpl& receiver, v::GUILogView* log)
        : app(app), receiver(receiver), log(log) {
        log->lineAppendedEvent.AddHandler(v::EventHandler<LineCounter, uint64_t>(&counter, &LineCounter::OnLines));
    }
    void Frame() {
        const auto start = Clock::now();
        if (lastStart != Clock::time_point())
            frameTimes.push_back(std::chrono::duration<double, std::milli>(start - lastStart).count());
        lastStart = start;
        receiver.GetNotificationQueue()->Dispatch();
        app.Update();
        app.Render();
        if (paced) mqbench::WaitForVerticalBlank();
        ++frames;
    }
    // Runs frames while work runs on another thread, then until no line came for half a second.
    void FramesWhile(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            work();
            done = true;
        });
        while (!done) Frame();
        t.join();
        Drain();
    }
    void Drain() {
        long last = counter.lines;
        auto quietSince = Clock::now();
        while (Clock::now() - quietSince < std::chrono::milliseconds(500)) {
            Frame();
            if (counter.lines != last) {
                last = counter.lines;
                quietSince = Clock::now();
            }
        }
    }
    Moniquor& app;
    NotificationHelperImpl& receiver;
    v::GUILogView* log;
    MQOSCLogView* tab = nullptr;
    LineCounter counter;
    long frames = 0;
    bool paced = false;
    Clock::time_point lastStart;
    // Start-to-start frame times (milliseconds) since the last clear.
    std::vector<double> frameTimes;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[i];
}

// Keeps the calling thread (and the threads it starts later) on the given cores.
void PinTo(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// oscdump on a port, its standard output counted line by line on a thread.
class OscDump {
public:
    explicit OscDump(unsigned short port) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string p = std::to_string(port);
        const char* argv[] = {"oscdump", "-L", p.c_str(), nullptr};
        if (posix_spawnp(&pid, "oscdump", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        readFd = fds[0];
        reader = std::thread([this] {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(readFd, buffer, sizeof buffer)) > 0)
                for (ssize_t i = 0; i < n; ++i)
                    if (buffer[i] == '\n') ++lines;
        });
    }
    ~OscDump() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (reader.joinable()) reader.join();
        if (readFd >= 0) ::close(readFd);
    }
    bool Started() const { return pid > 0; }
    std::atomic<long> lines{0};

private:
    pid_t pid = -1;
    int readFd = -1;
    std::thread reader;
};

} // namespace

// The paced modes: per rate, what reached the log while frames were paced to 60 Hz.
int RunPaced(Bench& bench, unsigned short port, double seconds, bool shared, const std::vector<int>& senderCores) {
    const auto messages = MakeMessages();
    std::atomic<bool> spinning{shared};
    std::vector<std::thread> spinners;
    if (shared)
        for (int i = 0; i < 2; ++i)
            spinners.emplace_back([&spinning] {
                volatile unsigned long n = 0;
                while (spinning.load(std::memory_order_relaxed)) n = n + 1;
            });
    std::printf("Frames paced to 60 Hz%s; %.1f s per rate, line limit %llu.\n\n",
                shared ? ", the program on two cores with two spinning threads" : "", seconds,
                static_cast<unsigned long long>(bench.log->maxLines));
    std::printf("%10s %10s %10s %8s %9s %9s %9s %10s\n", "rate/s", "sent", "logged", "share", "k-drops", "q-drops",
                "frames/s", "p99 frame");
    bench.paced = true;
    for (long rate : {100000L, 200000L, 300000L}) {
        const long count = static_cast<long>(static_cast<double>(rate) * seconds);
        long sent = 0;
        const long before = bench.counter.lines, framesBefore = bench.frames, dropsBefore = SocketDrops(port);
        const uint64_t queueBefore = bench.tab->GetSocket()->messageReceivedEvent.GetDroppedCount();
        bench.frameTimes.clear();
        const auto start = Clock::now();
        std::atomic<bool> done{false};
        std::thread sender([&] {
            if (!senderCores.empty()) PinTo(senderCores);
            sent = SendPaced(port, rate, count, messages);
            done = true;
        });
        while (!done) bench.Frame();
        sender.join();
        const double floodSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long floodFrames = bench.frames - framesBefore;
        const double p99 = Percentile(bench.frameTimes, 0.99);
        bench.Drain();
        const long logged = bench.counter.lines - before;
        std::printf("%10ld %10ld %10ld %7.2f%% %9ld %9llu %9.1f %8.1f ms\n", rate, sent, logged,
                    sent ? 100.0 * static_cast<double>(logged) / static_cast<double>(sent) : 0.0,
                    SocketDrops(port) - dropsBefore,
                    static_cast<unsigned long long>(bench.tab->GetSocket()->messageReceivedEvent.GetDroppedCount() - queueBefore),
                    static_cast<double>(floodFrames) / floodSeconds, p99);
        std::fflush(stdout);
    }
    spinning = false;
    for (std::thread& t : spinners) t.join();
    return 0;
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const long memoryMessages = argc > 2 ? std::atol(argv[2]) : 10000000L;
    const std::string mode = argc > 3 ? argv[3] : "free";
    std::vector<int> senderCores;
    if (mode == "shared") {
        // The program (and every thread it starts) on the first two cores; the sender elsewhere.
        cpu_set_t all;
        CPU_ZERO(&all);
        sched_getaffinity(0, sizeof all, &all);
        std::vector<int> cores;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) cores.push_back(c);
        if (cores.size() < 3) {
            std::fprintf(stderr, "osc_end_to_end: the shared mode needs three cores\n");
            return 1;
        }
        PinTo({cores[0], cores[1]});
        senderCores.assign(cores.begin() + 2, cores.end());
    }
    const std::string home = mqbench::FreshHome();

    const unsigned short port = FreeUdpPort();
    NotificationHelperImpl receiver;
    if (!mqbench::StartApp("osc_end_to_end", receiver, mqbench::OSCTabShownArgs(port)))
        return 1;
    Moniquor& app = *g_moniquor;
    MQOSCLogView* tab = mqbench::OSCTab(app);
    if (!tab) return 1;
    Bench bench(app, receiver, tab->GetLogView());
    bench.tab = tab;
    // The settings reach the tab at the first dispatch: it opens its socket then.
    for (int i = 0; i < 30; ++i) bench.Frame();
    if (!tab->GetSocket()) {
        std::fprintf(stderr, "osc_end_to_end: the OSC tab did not open its socket\n");
        return 1;
    }
    if (mode == "paced" || mode == "shared") {
        const int rc = RunPaced(bench, port, seconds, mode == "shared", senderCores);
        receiver.quit = true;
        app.Exit();
        return rc;
    }
    const auto messages = MakeMessages();

    std::printf("OSC end to end: loopback sender -> UDP socket -> OSC tab -> log view, frames on a real window;\n"
                "oscdump (liblo-tools) with the same sender. %.1f s per rate, line limit %llu.\n\n",
                seconds, static_cast<unsigned long long>(bench.log->maxLines));
    std::printf("(\"dropped\": of the lost, those the kernel dropped on the socket's full receive buffer.)\n\n");
    std::printf("%10s %10s | %10s %7s %8s %7s | %13s %7s %8s\n", "rate/s", "sent", "tab lines", "lost", "dropped", "frames",
                "oscdump lines", "lost", "dropped");
    for (long rate : {1000L, 10000L, 100000L}) {
        const long count = static_cast<long>(static_cast<double>(rate) * seconds);
        long sent = 0;
        const long before = bench.counter.lines, framesBefore = bench.frames, dropsBefore = SocketDrops(port);
        bench.FramesWhile([&] { sent = SendPaced(port, rate, count, messages); });
        const long ours = bench.counter.lines - before, ourDrops = SocketDrops(port) - dropsBefore;

        long dumped = -1, dumpSent = 0, dumpDrops = 0;
        {
            const unsigned short dumpPort = FreeUdpPort();
            OscDump dump(dumpPort);
            if (dump.Started()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                bench.FramesWhile([&] { dumpSent = SendPaced(dumpPort, rate, count, messages); });
                // oscdump's last lines after the sender stopped.
                long last = -1;
                while (dump.lines != last) {
                    last = dump.lines;
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                }
                dumped = dump.lines;
                dumpDrops = SocketDrops(dumpPort);
            }
        }
        std::printf("%10ld %10ld | %10ld %7ld %8ld %7ld | %13ld %7ld %8ld\n", rate, sent, ours, sent - ours, ourDrops,
                    bench.frames - framesBefore, dumped, dumped < 0 ? -1 : dumpSent - dumped, dumpDrops);
        std::fflush(stdout);
    }

    std::printf("\nResident memory at the default line limit (%llu lines):\n",
                static_cast<unsigned long long>(bench.log->maxLines));
    long total = 0;
    const long first = std::min(10000L, memoryMessages);
    const long memoryRate = 100000;
    bench.FramesWhile([&] { total += SendPaced(port, memoryRate, first, messages); });
    const long rssFirst = ResidentKiB();
    std::printf("  after %10ld messages: VmRSS %ld KiB\n", total, rssFirst);
    std::fflush(stdout);
    long step = 1000000;
    while (total < memoryMessages) {
        const long n = std::min(step - total % step, memoryMessages - total);
        const long linesBefore = bench.counter.lines, dropsBefore = SocketDrops(port);
        bench.FramesWhile([&] { total += SendPaced(port, memoryRate, n, messages); });
        if (total % step == 0 || total == memoryMessages)
            std::printf("  after %10ld messages: VmRSS %ld KiB (%ld of the last %ld logged, %ld dropped by the kernel)\n", total,
                        ResidentKiB(), bench.counter.lines - linesBefore, n, SocketDrops(port) - dropsBefore);
        std::fflush(stdout);
    }
    std::printf("  growth from %ld to %ld messages: %ld KiB\n", first, total, ResidentKiB() - rssFirst);

    receiver.quit = true;
    app.Exit();
}
