// The whole program object with its window (under Xvfb) against hostile senders on loopback, in a
// network namespace of its own: OSC (bundles of 5,400 messages, nested bundles, 64 KB blobs, huge
// size fields, unterminated strings) on the OSC tab's port and Art-Net (DMX, polls, poll replies
// and diagnostics with 64 KB texts, random opcodes and lengths) on port 6454, each from a thread
// sending as fast as it can. Prints resident memory before and after, frame times during the
// flood, messages counted by the tabs (dropped ones included) against messages sent, and the time
// from a window close request, sent one second after the flood, to the end of the frame loop and
// of the process.
//
// Arguments (optional): flood seconds (default 60), bytes of the big OSC blob and of the long
// Art-Net texts (default 65,000), and a mode: "all" (default, both floods, the MIDI tab shown),
// "osc-hidden" or "osc-shown" (OSC alone, with random and control-character strings, blobs up to
// the big blob's size and many type tags, the OSC tab hidden behind the MIDI tab or shown; resident
// memory printed every 10 s).

#include "bench_app.h"
#include "bench_support.h"

#include "FrameLoop.h"
#include "MQArtNetLogView.h"
#include "MQOSCLogView.h"
#include "Moniquor.h"

#include "v/v_ArtNet.h"
#include "v/v_Event.h"
#include "v/v_GUILogView.h"
#include "v/v_OSC.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include "artnet_bytes.h"
#include "osc_bytes.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros must not meet the program's headers.
#include "window_close.h"

namespace {

using Clock = std::chrono::steady_clock;
using mqtest::OSCBytes;

// A network namespace of its own for the calling thread, with its loopback up. Sockets and
// threads made on it afterwards live there; connections made before (the display's) stay.
bool PrivateLoopback() {
    if (unshare(CLONE_NEWNET) != 0) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

// One datagram and the number of well-formed messages (or Art-Net packets) it carries.
struct Datagram {
    std::string bytes;
    long messages;
};

std::string Bytes(const OSCBytes& b) { return std::string(b.data(), b.size()); }

std::vector<Datagram> HostileOSC(std::size_t blobBytes) {
    std::vector<Datagram> out;
    // A bundle of 5,400 messages without arguments: 64,816 bytes.
    OSCBytes big;
    big.Bundle();
    for (int i = 0; i < 5400; ++i) {
        OSCBytes m;
        m.Str(std::string("/") + static_cast<char>('a' + i % 26)).Str(",");
        big.Element(m);
    }
    out.push_back({Bytes(big), 5400});
    // Bundles nested 32 deep, two messages on each level.
    OSCBytes nested;
    nested.Bundle().Element(OSCBytes::Message("/deep/32", 32)).Element(OSCBytes::Message("/deep/32b", 32));
    for (int depth = 31; depth > 0; --depth) {
        OSCBytes outer;
        outer.Bundle().Element(OSCBytes::Message("/deep/" + std::to_string(depth), depth)).Element(nested);
        outer.Element(OSCBytes::Message("/deep/after", depth));
        nested = outer;
    }
    out.push_back({Bytes(nested), 32 * 2 + 31});
    // One message with a big blob.
    OSCBytes blob;
    blob.Str("/blob").Str(",b").Blob(std::string(blobBytes, '\x5a'));
    out.push_back({Bytes(blob), 1});
    // Size fields that claim far more than the datagram holds, and an unterminated string.
    OSCBytes hugeBlob;
    hugeBlob.Str("/huge").Str(",b").Int(0x7FFFFFF0u).Raw(std::string(64, 'x'));
    out.push_back({Bytes(hugeBlob), 0});
    OSCBytes hugeElement;
    hugeElement.Bundle().Int(0x7FFFFFF0u).Raw(std::string(64, 'x'));
    out.push_back({Bytes(hugeElement), 0});
    OSCBytes unterminated;
    unterminated.Str("/text").Str(",s").Raw(std::string(4000, 'y'));
    out.push_back({Bytes(unterminated), 0});
    // Ordinary traffic between the attacks.
    for (int i = 0; i < 4; ++i) out.push_back({Bytes(OSCBytes::Message("/mixer/" + std::to_string(i), i)), 1});
    return out;
}

// Where a datagram's text changes before each send, so that no two sends carry the same strings.
struct Mutable {
    std::size_t datagram, offset, length;
};

// Messages with random type tags (every argument type), strings of random bytes (control
// characters and invalid UTF-8 too) and blobs of random sizes up to half of blobBytes, and one
// string of control characters as long as blobBytes.
std::vector<Datagram> RandomOSC(std::size_t blobBytes, std::vector<Mutable>& mutables) {
    std::vector<Datagram> out;
    std::mt19937 random(43);
    const char tags[] = "ifsSbhdtcrmTFNI";
    auto text = [&random](std::size_t n) {
        std::string t(n, ' ');
        for (auto& c : t) c = static_cast<char>(1 + random() % 255);
        return t;
    };
    for (int i = 0; i < 256; ++i) {
        OSCBytes m;
        m.Str("/" + text(1 + random() % 40));
        std::string typeTags(",");
        const int count = 1 + static_cast<int>(random() % 24);
        for (int a = 0; a < count; ++a) typeTags += tags[random() % (sizeof tags - 1)];
        m.Str(typeTags);
        std::size_t stringAt = 0, stringLength = 0;
        for (std::size_t a = 1; a < typeTags.size(); ++a) {
            switch (typeTags[a]) {
            case 's':
            case 'S': {
                const std::size_t n = random() % 8 == 0 ? random() % 4000 : random() % 200;
                if (n >= 8 && stringLength == 0) {
                    stringAt = m.size();
                    stringLength = n;
                }
                m.Str(text(n));
                break;
            }
            case 'b': {
                const std::size_t n = random() % 16 == 0 ? random() % (blobBytes / 2 + 1) : random() % 512;
                m.Blob(text(n));
                break;
            }
            case 'h':
            case 'd':
            case 't':
                m.Int(random()).Int(random());
                break;
            case 'T':
            case 'F':
            case 'N':
            case 'I':
                break;
            default:
                m.Int(random());
                break;
            }
        }
        if (m.size() > 65000) continue;
        if (stringLength > 0) mutables.push_back({out.size(), stringAt, std::min<std::size_t>(stringLength, 8)});
        out.push_back({Bytes(m), 1});
    }
    // A string as long as the big blob, of control characters alone: each shows as four.
    OSCBytes control;
    control.Str("/control").Str(",s");
    const std::size_t at = control.size();
    std::string c(std::min<std::size_t>(blobBytes, 64000), ' ');
    for (auto& b : c) b = static_cast<char>(1 + random() % 31);
    control.Str(c);
    mutables.push_back({out.size(), at, 8});
    out.push_back({Bytes(control), 1});
    return out;
}

std::string ArtNetHeader(int opcode) {
    std::string b("Art-Net\0", 8);
    b += static_cast<char>(opcode & 0xFF);
    b += static_cast<char>(opcode >> 8);
    b += std::string("\x00\x0E", 2);
    return b;
}

std::vector<Datagram> HostileArtNet(std::size_t textBytes) {
    std::vector<Datagram> out;
    std::mt19937 random(35);
    std::vector<unsigned char> channels(512);
    for (int u = 0; u < 4; ++u) {
        for (auto& c : channels) c = static_cast<unsigned char>(random());
        out.push_back({mqtest::ArtDmx(u == 0 ? 0 : static_cast<int>(random() % 32768), channels, u + 1), 1});
    }
    out.push_back({ArtNetHeader(0x2000) + std::string(2, '\0'), 1});
    // Poll reply, diagnostics and command whose texts run to the end of the datagram (64 KB).
    const std::size_t text = std::max<std::size_t>(textBytes, 239);
    out.push_back({ArtNetHeader(0x2100) + std::string(text, 'R'), 1});
    out.push_back({ArtNetHeader(0x2300) + std::string(text, 'D'), 1});
    out.push_back({ArtNetHeader(0x2400) + std::string(text, 'C'), 1});
    for (int i = 0; i < 4; ++i) {
        std::string junk = ArtNetHeader(static_cast<int>(random() & 0xFFFF));
        junk.resize(12 + random() % 65000);
        for (std::size_t j = 12; j < junk.size(); ++j) junk[j] = static_cast<char>(random());
        out.push_back({junk, 1});
    }
    return out;
}

// Sends the datagrams round and round until stop; counts datagrams and messages sent.
void Flood(unsigned short port, std::vector<Datagram> datagrams, const std::vector<Mutable>& mutables,
           const std::atomic<bool>& stop, std::atomic<long>& messages, std::atomic<long>& sent) {
    std::mt19937 random(7);
    std::vector<const Mutable*> at(datagrams.size(), nullptr);
    for (const Mutable& m : mutables) at[m.datagram] = &m;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    for (std::size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        Datagram& d = datagrams[i % datagrams.size()];
        if (const Mutable* m = at[i % datagrams.size()])
            for (std::size_t j = 0; j < m->length; ++j) d.bytes[m->offset + j] = static_cast<char>(1 + random() % 255);
        if (::sendto(fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(d.bytes.size())) {
            messages += d.messages;
            ++sent;
        }
    }
    ::close(fd);
}

struct Counter {
    long count = 0;
    bool OnLine(void*, uint64_t* n) {
        count += static_cast<long>(*n);
        return false;
    }
    bool OnPacket(void*, Poco::SharedPtr<v::ArtNetPacket>*) {
        ++count;
        return false;
    }
};

struct Percentiles {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t frames = 0;
};

Percentiles Of(std::vector<double> ms) {
    Percentiles p;
    p.frames = ms.size();
    if (ms.empty()) return p;
    std::sort(ms.begin(), ms.end());
    p.p50 = ms[ms.size() / 2];
    p.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    p.max = ms.back();
    return p;
}

Clock::time_point g_closeRequested;
std::string g_home;

void RemoveHome() {
    try {
        Poco::File(g_home).remove(true);
    } catch (const Poco::Exception&) {
    }
}

void PrintExitTime() {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_closeRequested).count();
    std::printf("  close request to the end of the process  %8.1f ms  (goal 1000 ms)\n", ms);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const double floodSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::size_t longBytes = argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : 65000;
    const std::string mode = argc > 3 ? argv[3] : "all";
    if (mode != "all" && mode != "osc-hidden" && mode != "osc-shown") {
        std::fprintf(stderr, "hostile_flood: mode is all, osc-hidden or osc-shown\n");
        return 2;
    }
    const bool oscOnly = mode != "all";
    const std::string home = mqbench::FreshHome();
    g_home = home;
    std::atexit(&RemoveHome);

    const unsigned short oscPort = mqbench::FreeUdpPort();
    NotificationHelperImpl receiver;
    // Tab 0 is MIDI, 1 OSC.
    if (!mqbench::StartApp("hostile_flood", receiver,
                           {mode == "osc-shown" ? "--general.log.active=1" : "--general.log.active=0", "--osc.enable=true",
                            "--osc.udp.receive.port=" + std::to_string(oscPort), "--osc.advertise=DISABLED",
                            "--osc.auto.marker=false", "--osc.forward.enable=false",
                            oscOnly ? "--artnet.enable=false" : "--artnet.enable=true", "--artnet.udp.receive.interface=lo"}))
        return 1;
    Moniquor& app = *g_moniquor;
    MQOSCLogView* osc = nullptr;
    MQArtNetLogView* artnet = nullptr;
    for (MQLogView* view : app.GetLogViews()) {
        if (auto* o = dynamic_cast<MQOSCLogView*>(view)) osc = o;
        if (auto* a = dynamic_cast<MQArtNetLogView*>(view)) artnet = a;
    }
    if (!osc || !artnet) return 1;
    // The close request's own connection to the display, made while its socket is in reach.
    ::Display* closer = XOpenDisplay(nullptr);
    // Port 6454 and the flood stay off the machine's loopback: the sockets, made at the first
    // frames, and the senders go in a network namespace of their own.
    if (!closer || !PrivateLoopback()) {
        std::printf("hostile_flood: no display connection or no private network namespace (needs root); not run\n");
        return 0;
    }

    std::vector<double> frameMs, updateMs;
    auto frame = [&] {
        const auto t0 = Clock::now();
        receiver.GetNotificationQueue()->Dispatch();
        app.Update();
        const auto t1 = Clock::now();
        app.Render();
        frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        updateMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    };
    // The settings reach the tabs at the first dispatch: they open their sockets then.
    for (int i = 0; i < 30; ++i) frame();
    if (!osc->GetSocket() ||
        (!oscOnly && (!artnet->artNetController || !artnet->artNetController->GetUDPSocket()->GetSocket()))) {
        std::fprintf(stderr, "hostile_flood: a tab did not open its socket\n");
        return 1;
    }
    Counter oscLines, artnetPackets;
    osc->GetLogView()->lineAppendedEvent.AddHandler(v::EventHandler<Counter, uint64_t>(&oscLines, &Counter::OnLine));
    // The tab consumes every packet: the counter goes in front of it.
    using TabHandler = v::EventHandler<MQArtNetLogView, Poco::SharedPtr<v::ArtNetPacket>>;
    const TabHandler tabHandler(artnet, &MQArtNetLogView::OnPacketQueued, &MQArtNetLogView::FlushLines);
    if (!oscOnly) {
        artnet->artNetController->packetReceivedEvent.RemoveHandler(tabHandler);
        artnet->artNetController->packetReceivedEvent.AddHandler(
            v::EventHandler<Counter, Poco::SharedPtr<v::ArtNetPacket>>(&artnetPackets, &Counter::OnPacket));
        artnet->artNetController->packetReceivedEvent.AddHandler(tabHandler);
    }
    for (int i = 0; i < 30; ++i) frame();
    frameMs.clear();
    updateMs.clear();
    const long oscLinesBefore = oscLines.count, artnetBefore = artnetPackets.count;
    const long rssStart = mqbench::ResidentKiB();

    std::vector<Mutable> oscMutables;
    auto oscDatagrams = HostileOSC(longBytes);
    if (oscOnly) {
        const auto random = RandomOSC(longBytes, oscMutables);
        for (Mutable& m : oscMutables) m.datagram += oscDatagrams.size();
        oscDatagrams.insert(oscDatagrams.end(), random.begin(), random.end());
    }
    const auto artnetDatagrams = HostileArtNet(longBytes);
    std::atomic<bool> stop{false};
    std::atomic<long> oscSent{0}, oscDatagramsSent{0}, artnetSent{0}, artnetDatagramsSent{0};
    std::thread oscSender([&] { Flood(oscPort, oscDatagrams, oscMutables, stop, oscSent, oscDatagramsSent); });
    std::thread artnetSender;
    if (!oscOnly) artnetSender = std::thread([&] { Flood(v::ARTNET_PORT, artnetDatagrams, {}, stop, artnetSent, artnetDatagramsSent); });
    const auto floodStart = Clock::now();
    const auto floodEnd = floodStart + std::chrono::duration<double>(floodSeconds);
    long rssMid = 0;
    bool midTaken = false;
    const auto mid = floodStart + std::chrono::duration<double>(floodSeconds / 2);
    // Resident memory every 10 s (OSC-only runs), for growth over the last 200 s.
    std::vector<std::pair<double, long>> rssSeries{{0.0, rssStart}};
    auto nextSample = floodStart + std::chrono::seconds(10);
    if (oscOnly) std::printf("hostile_flood %s: resident memory every 10 s\n", mode.c_str());
    while (Clock::now() < floodEnd) {
        frame();
        if (!midTaken && Clock::now() >= mid) {
            rssMid = mqbench::ResidentKiB();
            midTaken = true;
        }
        if (oscOnly && Clock::now() >= nextSample) {
            const double t = std::chrono::duration<double>(Clock::now() - floodStart).count();
            rssSeries.emplace_back(t, mqbench::ResidentKiB());
            std::printf("  %6.0f s  %8ld KiB  %+8ld KiB\n", t, rssSeries.back().second, rssSeries.back().second - rssStart);
            std::fflush(stdout);
            nextSample += std::chrono::seconds(10);
        }
    }
    stop = true;
    oscSender.join();
    if (artnetSender.joinable()) artnetSender.join();
    const Percentiles flood = Of(frameMs), floodUpdate = Of(updateMs);
    frameMs.clear();
    const auto closeAt = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < closeAt) frame();
    const Percentiles after = Of(frameMs);
    const long rssEnd = mqbench::ResidentKiB();

    const long oscDropped = static_cast<long>(osc->GetSocket()->messageReceivedEvent.GetDroppedCount());
    const long artnetDropped =
        oscOnly ? 0 : static_cast<long>(artnet->artNetController->packetReceivedEvent.GetDroppedCount());
    const long oscCounted = oscLines.count - oscLinesBefore + oscDropped;
    const long artnetCounted = artnetPackets.count - artnetBefore + artnetDropped;
    const long oscPending = static_cast<long>(osc->GetSocket()->messageReceivedEvent.GetPendingCount());
    const long artnetPending =
        oscOnly ? 0 : static_cast<long>(artnet->artNetController->packetReceivedEvent.GetPendingCount());

    std::printf("hostile_flood: %.0f s of hostile %s on loopback against the program and its window"
                " (long blob and texts %zu bytes; the OSC tab %s)\n",
                floodSeconds, oscOnly ? "OSC" : "OSC and Art-Net", longBytes,
                mode == "osc-shown" ? "shown" : "hidden");
    std::printf("  resident memory     start %ld KiB, mid-flood %ld KiB, end %ld KiB, growth %+ld KiB (goal < 100 MB),"
                " peak %ld KiB\n",
                rssStart, rssMid, rssEnd, rssEnd - rssStart, mqbench::ResidentKiB("VmHWM"));
    if (oscOnly) {
        // Growth over the last 200 s of the flood (or its second half when shorter).
        const double from = floodSeconds > 200.0 ? floodSeconds - 200.0 : floodSeconds / 2;
        long base = rssSeries.front().second;
        for (const auto& s : rssSeries)
            if (s.first <= from + 5.0) base = s.second;
        std::printf("  resident memory     growth over the last %.0f s %+ld KiB (goal < 15 MB over the last 200 s)\n",
                    floodSeconds - from, rssEnd - base);
    }
    std::printf("  frame time, flood   p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%zu frames; goal p99 <= 16 ms)\n", flood.p50,
                flood.p99, flood.max, flood.frames);
    std::printf("    of which update   p50 %.2f ms  p99 %.2f ms  max %.2f ms  (events, input, tabs; the rest draws)\n",
                floodUpdate.p50, floodUpdate.p99, floodUpdate.max);
    std::printf("  frame time, after   p50 %.2f ms  p99 %.2f ms  max %.2f ms  (%zu frames in the second after)\n", after.p50,
                after.p99, after.max, after.frames);
    std::printf("  OSC      sent %ld messages in %ld datagrams; counted by the tab %ld (%ld logged, %ld dropped before the"
                " log); still waiting %ld; dropped by the kernel %ld datagrams\n",
                oscSent.load(), oscDatagramsSent.load(), oscCounted, oscLines.count - oscLinesBefore, oscDropped, oscPending,
                mqbench::SocketDrops(oscPort));
    if (!oscOnly)
        std::printf("  Art-Net  sent %ld packets; counted by the tab %ld (%ld handled, %ld dropped before the tab); still"
                " waiting %ld; dropped by the kernel %ld datagrams\n",
                artnetSent.load(), artnetCounted, artnetPackets.count - artnetBefore, artnetDropped, artnetPending,
                mqbench::SocketDrops(v::ARTNET_PORT));
    // The log file alternates between two files of 256 KB.
    std::string appLog;
    for (const char* name : {"/.Moniquor/app.log", "/.Moniquor/app.log.0"}) {
        std::ifstream in(home + name);
        appLog.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto count = [&appLog](const char* text) {
        long n = 0;
        for (std::size_t p = appLog.find(text); p != std::string::npos; p = appLog.find(text, p + 1)) ++n;
        return n;
    };
    std::printf("  app.log (and .0)    %ld lines on dropped data, %ld on malformed OSC datagrams\n",
                count("shown, dropped: "), count("OnReceiveEvent: Exception"));
    std::fflush(stdout);

    // The close button: the window manager's request, then the program's own frame loop.
    g_closeRequested = Clock::now();
    if (!mqtest::RequestClose(closer, "Moniquor")) {
        std::fprintf(stderr, "hostile_flood: no window to close\n");
        return 1;
    }
    const long frames = RunFrameLoop(app, receiver, false);
    std::printf("  close request to the end of the frame loop %6.1f ms  (%ld frames)\n",
                std::chrono::duration<double, std::milli>(Clock::now() - g_closeRequested).count(), frames);
    std::fflush(stdout);
    std::atexit(&PrintExitTime);
    app.Exit();
}
