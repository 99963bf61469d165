// The moniquor executable under a flood: OSC and Art-Net senders fill its receive paths far faster
// than it can show, then the window's close button is pressed. The program still answers (how soon
// is measured by bench/hostile_flood), saves its settings, and its log says what it dropped. Art-Net takes port 6454 of the namespace
// the test runs in (run process tests inside a network namespace of their own).
#include "../net/net_test_util.h"
#include "artnet_bytes.h"
#include "child_process.h"
#include "osc_bytes.h"
#include "program_start.h"
#include "window_close.h"
#include "fresh_directory.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Clock = std::chrono::steady_clock;

// The port's socket is bound once /proc/net/udp lists it.
bool Bound(unsigned short port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X ", port);
    return mqtest::ReadWholeFile("/proc/net/udp").find(hex) != std::string::npos;
}

} // namespace

TEST(FloodProcess, CloseButtonAnsweredAtOnceAfterAFlood) {
    const std::string home = mqtest::FreshDirectory();
    Poco::File(home + "/.Moniquor").createDirectories();
    unsigned short port = 0;
    {
        Poco::Net::DatagramSocket probe = mqtest::PeerSocket("127.0.0.1");
        port = probe.address().port();
    }
    mqtest::ChildProcess app;
    const std::vector<std::string> argv = {MQ_MONIQUOR_EXE,
                                           "--osc.enable=true",
                                           "--osc.ip.version=0",
                                           "--osc.udp.receive.port=" + std::to_string(port),
                                           "--osc.advertise=DISABLED",
                                           "--artnet.enable=true",
                                           "--artnet.udp.receive.interface=lo"};
    ASSERT_TRUE(mqtest::StartAndWaitForInit(
        app, [&] { return app.Start(argv, home + "/out.txt", {{"HOME", home}, {"ASAN_OPTIONS", "detect_leaks=0"}}); }))
        << app.Output();
    ASSERT_TRUE(mqtest::WaitUntil([&] { return Bound(port) && Bound(6454); }, std::chrono::seconds(60))) << app.Output();

    // Bundles of 4,000 OSC messages; Art-Net DMX and polls (each answered); as fast as they go.
    mqtest::OSCBytes bundle;
    bundle.Bundle();
    for (int i = 0; i < 4000; ++i) bundle.Element(mqtest::OSCBytes::Message("/f", i));
    const std::string dmx = mqtest::ArtDmx(0, std::vector<unsigned char>(512, 0x80));
    const std::string poll("Art-Net\0\x00\x20\x00\x0E\x00\x00", 14);
    const Poco::Net::SocketAddress osc("127.0.0.1", port), node("127.0.0.1", 6454);
    std::atomic<bool> stop{false};
    const auto floodStart = Clock::now();
    std::thread oscSender([&] {
        Poco::Net::DatagramSocket s = mqtest::PeerSocket("127.0.0.1");
        while (!stop) s.sendTo(bundle.data(), static_cast<int>(bundle.size()), osc);
    });
    std::thread artnetSender([&] {
        Poco::Net::DatagramSocket s = mqtest::PeerSocket("127.0.0.1");
        for (int i = 0; !stop; ++i) {
            const std::string& d = i % 2 ? poll : dmx;
            s.sendTo(d.data(), static_cast<int>(d.size()), node);
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(5));
    stop = true;
    oscSender.join();
    artnetSender.join();

    // The close button, pressed right after the flood.
    ASSERT_TRUE(mqtest::CloseWhenShown("Moniquor", 30)) << app.Output();
    const auto pressed = Clock::now();
    // Without bounds the backlog of such a flood kept the program from its window for a minute
    // and more; the limit here only catches a hang.
    const bool ended = app.Wait(std::chrono::seconds(120));
    const auto end = Clock::now();
    const double seconds = std::chrono::duration<double>(end - pressed).count();
    ASSERT_TRUE(ended) << app.Output();
    std::printf("closed %.2f s after the request\n", seconds);
    EXPECT_EQ(app.ExitCode(), 0) << app.Output();
    // The drops are reported, at most once a second: no more reports than seconds begun between
    // the flood's start and the program's end. (The times in the log are taken after the frame
    // decided to report, a little later each time, so their gaps may be shorter than a second.)
    const std::string log = mqtest::ReadWholeFile(home + "/.Moniquor/app.log");
    const std::string report = "][W][v.App] Incoming data faster than it can be shown, dropped: ";
    std::size_t reports = 0;
    for (std::size_t p = log.find(report); p != std::string::npos; p = log.find(report, p + 1)) ++reports;
    const auto span = std::chrono::duration_cast<std::chrono::seconds>(end - floodStart).count();
    EXPECT_GE(reports, 1u) << log;
    EXPECT_LE(reports, static_cast<std::size_t>(span) + 1) << log;
    EXPECT_NE(log.find("Exit... DONE!"), std::string::npos);
    EXPECT_TRUE(Poco::File(home + "/.Moniquor/app.cfg").exists());
}

}  // namespace MQ_TEST_FILE
