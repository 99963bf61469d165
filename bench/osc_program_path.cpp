// The main thread's cost per received OSC line on the program's own path: the application object
// with its window under a display (Xvfb, GL3), the OSC tab on a loopback port with its default
// settings (no address filter, forwarding off), "/flood ,i N" datagrams from a loopback sender.
// Each line goes: the socket's delivery thread (parse, line written), the tab's bounded event, the
// application's event queue drained in Update under the frame's event budget, the tab's handler
// (filters, forward check, queued line), the log view's batch append with its trim, the line
// counts and the tab's rate label; Render then lays out and draws one frame (lazy wrap,
// highlighting, visible rows).
//
// Times are CPU time of the main thread (CLOCK_THREAD_CPUTIME_ID): a busy machine moves them less
// than wall time, but shared caches and cores still do. Per line: the CPU time of all Update calls
// divided by the lines logged. Per frame: the CPU time of Render. For counts that do not move,
// run the backlog alone under callgrind and divide Update's instructions by the lines logged:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='v::App::Update()'
//            --dump-after='*RunBacklog*' osc_program_path 0 15000
// Two parts:
// - backlog (two rounds): N messages wait in the tab's queue (no frame runs while they are sent;
//   keep N under the queue's limit of 16 MB, about 45,000 of these), then frames run unpaced
//   until all are logged: the cost of the drain alone;
// - rates: the sender at each rate for the given seconds while frames are paced to 60 Hz, as a
//   monitor's swap paces them; also the share logged and the frames per second.
// The sender is a thread of this process at the default priority that sleeps between its bursts,
// so the shares logged here are not end-to-end figures: for those, with separate senders and
// the program as users run it, see osc_program_flood.sh.
//
// usage: osc_program_path [seconds per rate (3)] [backlog messages (30000)] [rate ...]
//        (rates default to 100000 200000 300000; seconds 0: the backlog alone)

#include "bench_app.h"
#include "bench_support.h"

#include "FrameLoop.h"
#include "MQOSCLogView.h"
#include "Moniquor.h"

#include "v/v_Event.h"
#include "v/v_GUILogView.h"
#include "v/v_OSC.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// "/flood ,i N" as osc-flood sends it, for N up to count.
std::vector<std::string> FloodMessages(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string m("/flood\0\0,i\0\0", 12);
        for (int shift = 24; shift >= 0; shift -= 8) m.push_back(static_cast<char>(static_cast<uint32_t>(i) >> shift));
        out.push_back(m);
    }
    return out;
}

using mqbench::LineCounter;

struct Totals {
    double update = 0.0, render = 0.0;
    long frames = 0;
};

class Bench {
public:
    Bench(Moniquor& app, NotificationHelperImpl& receiver, MQOSCLogView* tab) : app(app), receiver(receiver), tab(tab) {
        tab->GetLogView()->lineAppendedEvent.AddHandler(
            v::EventHandler<LineCounter, uint64_t>(&counter, &LineCounter::OnLines));
    }

    void Frame(bool paced) {
        const double t0 = ThreadSeconds();
        receiver.GetNotificationQueue()->Dispatch();
        app.Update();
        const double t1 = ThreadSeconds();
        app.Render();
        const double t2 = ThreadSeconds();
        totals.update += t1 - t0;
        totals.render += t2 - t1;
        ++totals.frames;
        if (!paced) return;
        mqbench::WaitForVerticalBlank();
    }

    // Paced frames until no line came for half a second.
    void Drain() {
        long last = counter.lines;
        auto quietSince = Clock::now();
        while (Clock::now() - quietSince < std::chrono::milliseconds(500)) {
            Frame(true);
            if (counter.lines != last) {
                last = counter.lines;
                quietSince = Clock::now();
            }
        }
    }

    uint64_t QueueDrops() { return tab->GetSocket()->messageReceivedEvent.GetDroppedCount(); }
    std::size_t Pending() { return tab->GetSocket()->messageReceivedEvent.GetPendingCount(); }

    Moniquor& app;
    NotificationHelperImpl& receiver;
    MQOSCLogView* tab;
    LineCounter counter;
    Totals totals;
};

// updateAll: Update's CPU time for every line logged; during: the frames while the load ran.
void PrintRow(const std::string& what, long sent, long logged, long kernelDrops, long queueDrops, double updateAll,
              const Totals& during, double wall) {
    std::printf("%-10s %9ld %9ld %7.2f%% %8ld %8ld %10.0f %14.3f %10.1f %9.1f%%\n", what.c_str(), sent, logged,
                sent ? 100.0 * static_cast<double>(logged) / static_cast<double>(sent) : 0.0, kernelDrops, queueDrops,
                logged ? 1e9 * updateAll / static_cast<double>(logged) : 0.0,
                during.frames ? 1e3 * during.render / static_cast<double>(during.frames) : 0.0,
                wall > 0 ? static_cast<double>(during.frames) / wall : 0.0,
                wall > 0 ? 100.0 * (during.update + during.render) / wall : 0.0);
    std::fflush(stdout);
}

// N messages queued while no frame runs, then drained by unpaced frames. Not inlined: under
// callgrind, --dump-after=RunBacklog gives each round its own count.
__attribute__((noinline)) void RunBacklog(Bench& bench, unsigned short port, long backlog,
                                          const std::vector<std::string>& messages, int round) {
    const long before = bench.counter.lines, kernelBefore = mqbench::SocketDrops(port);
    const uint64_t queueBefore = bench.QueueDrops();
    const long sent = mqbench::SendPaced(port, 100000, backlog, messages);
    // Every datagram sent is queued or dropped before the drain starts.
    auto arrived = [&] {
        return static_cast<long>(bench.Pending()) + static_cast<long>(bench.QueueDrops() - queueBefore) +
               (mqbench::SocketDrops(port) - kernelBefore);
    };
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (arrived() < sent && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long expected = static_cast<long>(bench.Pending());
    bench.totals = Totals();
    const auto start = Clock::now();
    // The counts come with the drain after the lines went in.
    while (bench.counter.lines - before < expected && Clock::now() - start < std::chrono::seconds(60))
        bench.Frame(false);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    PrintRow("backlog " + std::to_string(round), sent, bench.counter.lines - before,
             mqbench::SocketDrops(port) - kernelBefore, static_cast<long>(bench.QueueDrops() - queueBefore),
             bench.totals.update, bench.totals, wall);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const long backlog = argc > 2 ? std::atol(argv[2]) : 30000L;
    std::vector<long> rates;
    for (int i = 3; i < argc; ++i) rates.push_back(std::atol(argv[i]));
    if (rates.empty()) rates = {100000L, 200000L, 300000L};

    const std::string home = mqbench::FreshHome();
    const unsigned short port = mqbench::FreeUdpPort();
    NotificationHelperImpl receiver;
    if (!mqbench::StartApp("osc_program_path", receiver, mqbench::OSCTabShownArgs(port)))
        return 1;
    Moniquor& app = *g_moniquor;
    MQOSCLogView* tab = mqbench::OSCTab(app);
    if (!tab) return 1;
    Bench bench(app, receiver, tab);
    // The settings reach the tab at the first dispatch: it opens its socket then.
    for (int i = 0; i < 30; ++i) bench.Frame(true);
    if (!tab->GetSocket()) {
        std::fprintf(stderr, "osc_program_path: the OSC tab did not open its socket\n");
        return 1;
    }
    const auto messages = FloodMessages(4096);
    // A full log first: every later line trims one.
    mqbench::SendPaced(port, 100000, static_cast<long>(tab->GetLogView()->maxLines) + 1000, messages);
    bench.Drain();

    std::printf("OSC lines on the program's path, main thread CPU time; line limit %llu.\n\n",
                static_cast<unsigned long long>(tab->GetLogView()->maxLines));
    std::printf("%-10s %9s %9s %8s %8s %8s %10s %14s %10s %10s\n", "offered", "sent", "logged", "share", "k-drops",
                "q-drops", "ns/line", "ms/frame drawn", "frames/s", "main busy");

    // The backlog, twice: the first round also grows the buffers the log keeps for later lines.
    for (int round = 1; round <= 2; ++round) RunBacklog(bench, port, backlog, messages, round);

    // Seconds 0: the backlog alone (e.g. under callgrind).
    if (seconds <= 0) rates.clear();
    for (long rate : rates) {
        const long count = static_cast<long>(static_cast<double>(rate) * seconds);
        const long before = bench.counter.lines, kernelBefore = mqbench::SocketDrops(port);
        const uint64_t queueBefore = bench.QueueDrops();
        std::atomic<bool> done{false};
        long sent = 0;
        std::thread sender([&] {
            sent = mqbench::SendPaced(port, rate, count, messages);
            done = true;
        });
        bench.totals = Totals();
        const auto start = Clock::now();
        while (!done) bench.Frame(true);
        sender.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        Totals during = bench.totals;
        bench.Drain();
        const long logged = bench.counter.lines - before;
        // Lines drained after the sender stopped count in the time per line.
        PrintRow(std::to_string(rate), sent, logged, mqbench::SocketDrops(port) - kernelBefore,
                 static_cast<long>(bench.QueueDrops() - queueBefore), bench.totals.update, during, wall);
    }
    std::printf("\nLines logged in all (the filling of the log included): %ld.\n", bench.counter.lines);
    std::printf("\nns/line: Update's CPU time (event drain, tab handler, log append, counts, rate label) per line\n"
                "logged; ms/frame drawn: Render's CPU time per frame; main busy: the main thread's CPU time over\n"
                "the wall time (backlog: until drained; rates: while the sender ran).\n");
    receiver.quit = true;
    app.Exit();
}
