// Floods the Art-Net tab with 256 universes of 512 channels at 44 Hz on loopback port 6454
// (inside a private network namespace) and prints packets sent, packets counted by the tab,
// lines logged and the cost of the frame pass (event drain and tab update) beside an idle one.
// Drawing is not part of the measured pass. The application object needs a display: run it
// under tests/with-xvfb.sh.
#include "MQArtNetLogView.h"
#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "v/v_Config.h"

#include "v/v_Event.h"

#include <Poco/Net/DatagramSocket.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the command and waits for it. It is true only when the spawn succeeds and the child exits
// normally with status 0, so a command that is not found or is killed by a signal counts as a
// failure.
bool Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers in argv point into the strings of args, which this function holds by value, so
    // they stay valid until it returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // `environ` is passed so the child inherits this process's environment, including the PATH
    // that posix_spawnp searches for argv[0].
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sums the line counts that the log view's line-appended events carry.
struct LineCounter {
    std::uint64_t lines = 0;
    bool OnLine(void*, uint64_t* n) {
        lines += static_cast<long>(*n);
        return false;
    }
};

struct FrameStats {
    double meanMs = 0, maxMs = 0, p99Ms = 0;
};

// Repeats the frame pass (drain the queue, then update the tab) for the given seconds, starting
// one pass every 8,333 µs (about 120 per second). It returns the mean, maximum and 99th percentile
// of the pass costs in milliseconds, or all zeros when no pass ran.
FrameStats Frames(v::EventQueue& queue, MQArtNetLogView* tab, double seconds) {
    std::vector<double> costs;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto next = Clock::now();
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        queue.Dispatch();
        tab->Update();
        costs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // Each deadline advances from the previous one rather than from now, so after a pass that
        // overruns, the next sleep returns at once and the pace catches up.
        next += std::chrono::microseconds(8333);
        std::this_thread::sleep_until(next);
    }
    FrameStats s;
    if (costs.empty()) return s;
    for (double c : costs) s.meanMs += c;
    s.meanMs /= static_cast<double>(costs.size());
    std::sort(costs.begin(), costs.end());
    s.maxMs = costs.back();
    // The index size*99/100 is always below size, so it stays in range. For example, about 120
    // passes in 1 s give index 118, the second-highest cost.
    s.p99Ms = costs[costs.size() * 99 / 100];
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // "--no-lines": received-packet lines off, to separate the log view's share.
    const bool lines = !(argc > 1 && std::string(argv[1]) == "--no-lines");
    // Without the right to make a private network namespace, the bench says so and exits with 0
    // rather than flooding the shared loopback.
    if (unshare(CLONE_NEWNET) != 0 || !Run({"ip", "link", "set", "lo", "up"})) {
        std::printf("artnet_flood: needs a private network namespace (unshare -n); not run\n");
        return 0;
    }
    auto* app = new Moniquor();
    g_moniquor = app;
    v::Config& config = app->GetConfig();
    MQSetConfigDefaults(config);
    config.SetNotificationsEnabled(true);
    config.Set<std::string>(MQConfigKeys::kArtnetUdpReceiveInterface, "lo");
    // The tab's packets and its log's line events go through the application's queue.
    v::EventQueue& queue = *app->GetEventQueue();
    // The tab is made before the two Art-Net settings below. The dispatch of the notification
    // queue then delivers those changes before the tab's endpoint is checked.
    auto* tab = new MQArtNetLogView(-1);
    config.Set<bool>(MQConfigKeys::kArtnetEventsReceive, lines);
    config.Set<bool>(MQConfigKeys::kArtnetEnable, true);
    app->GetNotificationQueue()->Dispatch();
    if (!tab->artNetController || !tab->artNetController->GetUDPSocket()->GetSocket()) {
        std::printf("artnet_flood: the tab's endpoint did not open\n");
        return 1;
    }
    // The idle baseline runs before the line counter is attached and before the sender starts, so
    // no flood traffic is in it.
    const FrameStats idle = Frames(queue, tab, 1.0);
    LineCounter lineCounter;
    tab->GetLogView()->lineAppendedEvent.AddHandler(
        v::EventHandler<LineCounter, uint64_t>(&lineCounter, &LineCounter::OnLine));

    std::uint64_t counted = 0;
    // At 44 ticks per second for 5 s, the sender makes 220 ticks of 256 packets each, 56,320
    // packets in all.
    const int universes = 256, rate = 44, seconds = 5;
    std::uint64_t sent = 0;
    std::thread sender([&] {
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        const Poco::Net::SocketAddress to("127.0.0.1", 6454);
        // The packet is 8 + 6 + 2 + 2 + 512 = 530 bytes. On each send, bytes 12 and 18 (18 is the
        // first of the 512 channel bytes) take the tick's low byte, and bytes 14 and 15 take the
        // universe's low and high bytes, so universe 300 gives 44 and 1.
        std::string packet = std::string("Art-Net\0", 8) + std::string("\x00\x50\x00\x0E\x00\x00", 6);
        packet += std::string(2, '\0');
        packet += std::string("\x02\x00", 2);
        packet += std::string(512, '\x40');
        auto next = Clock::now();
        for (int tick = 0; tick < rate * seconds; ++tick) {
            for (int u = 0; u < universes; ++u) {
                packet[12] = static_cast<char>(tick);
                packet[14] = static_cast<char>(u & 0xFF);
                packet[15] = static_cast<char>(u >> 8);
                packet[18] = static_cast<char>(tick);
                socket.sendTo(packet.data(), static_cast<int>(packet.size()), to);
                ++sent;
            }
            // In integer division, 1,000,000 / 44 is 22,727 µs. The deadline advances from the
            // last one, so the ticks keep their pace after a slow send.
            next += std::chrono::microseconds(1000000 / rate);
            std::this_thread::sleep_until(next);
        }
    });
    // Sum the packet counter before each rate update resets it.
    std::uint64_t lastCount = 0;
    std::vector<double> costs;
    // The pass runs 2 s past the sender's 5 s, so packets still queued after the last send are
    // drained and counted.
    const auto end = Clock::now() + std::chrono::seconds(seconds + 2);
    auto next = Clock::now();
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        queue.Dispatch();
        // A rateCount below lastCount means the counter restarted from zero, so its whole value is
        // new. For example, with lastCount 1,000, a dispatch that raises rateCount to 1,500 adds
        // 500. If Update then resets it to 0, the check after Update sets lastCount to 0, and the
        // next 300 are added in full.
        if (tab->rateCount < lastCount) lastCount = 0;
        counted += tab->rateCount - lastCount;
        lastCount = tab->rateCount;
        tab->Update();
        if (tab->rateCount < lastCount) lastCount = tab->rateCount;
        costs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        next += std::chrono::microseconds(8333);
        std::this_thread::sleep_until(next);
    }
    // Only the sender thread writes sent; after this join it is read without a race.
    sender.join();
    std::sort(costs.begin(), costs.end());
    double mean = 0;
    for (double c : costs) mean += c;
    mean /= static_cast<double>(costs.size());
    const std::uint64_t own = 2; // our poll and the answer to it may arrive during the flood
    std::printf("artnet_flood: %d universes x %d Hz for %d s\n", universes, rate, seconds);
    std::printf("  packets sent            %llu\n", static_cast<unsigned long long>(sent));
    std::printf("  packets counted by tab  %llu (own polls and replies included, up to %llu per 2.6 s)\n",
                static_cast<unsigned long long>(counted), static_cast<unsigned long long>(own));
    std::printf("  lines logged            %llu\n",
                static_cast<unsigned long long>(lineCounter.lines));
    std::printf("  frame pass, idle        mean %.3f ms  p99 %.3f ms  max %.3f ms\n", idle.meanMs, idle.p99Ms,
                idle.maxMs);
    std::printf("  frame pass, flood       mean %.3f ms  p99 %.3f ms  max %.3f ms  (budget 8.3 ms)\n", mean,
                costs[costs.size() * 99 / 100], costs.back());
    // The handler is removed, using an equal handler object, before the tab is released, because
    // lineCounter is a local of main.
    tab->GetLogView()->lineAppendedEvent.RemoveHandler(
        v::EventHandler<LineCounter, uint64_t>(&lineCounter, &LineCounter::OnLine));
    tab->release();
    g_moniquor = nullptr;
    delete app;
    return 0;
}
