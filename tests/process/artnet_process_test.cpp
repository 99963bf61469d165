// The moniquor executable with its Art-Net tab switched on from the command line on 127.0.0.1,
// inside a network namespace of the test's own (the machine's loopback where namespaces are not
// allowed): a UDP peer polls it and gets its ArtPollReply, sends DMX and sees the grid, the rate
// label and a cell's pop-up follow in pictures of the window.
#include "../net/net_test_util.h"
#include "artnet_bytes.h"
#include "child_process.h"
#include "program_start.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/Timespan.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using mqtest::ArtDmx;

struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb; // 3 bytes a pixel, rows from the top
    bool Near(int x, int y, int r, int g, int b, int tolerance) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        return std::abs(static_cast<unsigned char>(rgb[i]) - r) <= tolerance &&
               std::abs(static_cast<unsigned char>(rgb[i + 1]) - g) <= tolerance &&
               std::abs(static_cast<unsigned char>(rgb[i + 2]) - b) <= tolerance;
    }
    int Count(int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) n += Near(x, y, r, g, b, tolerance) ? 1 : 0;
        return n;
    }
};

// The screen as a PNG under the build folder, and its pixels.
Picture Screenshot(const std::string& name) {
    const std::string dir = std::string(MQ_BINARY_DIR) + "/app_png";
    Poco::File(dir).createDirectories();
    const std::string png = dir + "/" + name;
    Picture p;
    if (mqtest::RunProgram({"import", "-window", "root", png}) &&
        mqtest::RunProgram({"convert", png, "-depth", "8", "rgb:" + png + ".rgb"})) {
        p.rgb = mqtest::ReadWholeFile(png + ".rgb");
        Poco::File(png + ".rgb").remove();
        p.width = 1280;
        p.height = static_cast<int>(p.rgb.size() / (3 * 1280));
    }
    return p;
}

// The text the CLIPBOARD selection's owner gives as UTF-8; empty when none answers in time.
std::string ReadClipboard() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return std::string();
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom property = XInternAtom(dpy, "MQ_TEST_CLIPBOARD", False);
    XConvertSelection(dpy, clipboard, utf8, property, w, CurrentTime);
    XFlush(dpy);
    std::string text;
    for (int i = 0; i < 500; ++i) {
        XEvent event;
        if (XCheckTypedWindowEvent(dpy, w, SelectionNotify, &event)) {
            if (event.xselection.property != None) {
                Atom type;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(dpy, w, property, 0, 1L << 24, True, AnyPropertyType, &type, &format, &count,
                                       &after, &data) == Success && data) {
                    text.assign(reinterpret_cast<char*>(data), count);
                    XFree(data);
                }
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    return text;
}

std::string ArtPoll() {
    std::string b = std::string("Art-Net\0", 8);
    b += std::string("\x00\x20\x00\x0E\x00\x00", 6);
    return b;
}

// Starts the program and waits until it has initialised.
bool StartProgram(mqtest::ChildProcess& app, const std::string& home, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {MQ_MONIQUOR_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return mqtest::StartAndWaitForInit(
        app, [&] { return app.Start(argv, home + "/out.txt", {{"HOME", home}, {"ASAN_OPTIONS", "detect_leaks=0"}}); });
}

void ArtNetTabInTheProgram() {
    const std::string home = mqtest::FreshDirectory();
    Poco::File(home + "/.Moniquor").createDirectories();
    mqtest::ChildProcess app;
    ASSERT_TRUE(StartProgram(app, home,
                             {"--artnet.enable=true", "--artnet.udp.receive.interface=lo", "--general.log.active=3",
                              "--general.ui.window.size.width=1100", "--general.ui.window.size.height=800",
                              "--general.ui.window.position.x=0", "--general.ui.window.position.y=0"}))
        << app.Output();

    // Poll until the node answers (its endpoint opens at the first frames).
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    peer.setReceiveTimeout(Poco::Timespan(0, 200000));
    const Poco::Net::SocketAddress node("127.0.0.1", 6454);
    const std::string poll = ArtPoll();
    std::string reply;
    Poco::Net::SocketAddress from;
    const bool answered = mqtest::WaitUntil(
        [&] {
            peer.sendTo(poll.data(), static_cast<int>(poll.size()), node);
            try {
                for (;;) {
                    reply = mqtest::Receive(peer, &from);
                    if (reply.size() > 10 && static_cast<unsigned char>(reply[9]) == 0x21) return true;
                }
            } catch (const Poco::TimeoutException&) {
            }
            return false;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(answered) << app.Output();
    EXPECT_EQ(from, node);
    ASSERT_EQ(reply.size(), 239u);
    EXPECT_EQ(reply.substr(0, 8), std::string("Art-Net\0", 8));
    EXPECT_EQ(reply.substr(10, 4), std::string("\x7F\x00\x00\x01", 4)); // IP address
    EXPECT_EQ(reply.substr(14, 2), std::string("\x36\x19", 2));         // port 6454, low byte first
    EXPECT_EQ(reply.substr(26, 9), std::string("Moniquor\0", 9));
    EXPECT_EQ(reply.substr(44, 25), std::string("Moniquor Art-Net Monitor\0", 25));

    // The tab drawn, before any DMX.
    Picture idle;
    ASSERT_TRUE(mqtest::WaitUntil(
        [&] {
            idle = Screenshot("artnet_tab_idle.png");
            return idle.height > 0 && idle.Count(0, 0, 1100, 800, 0, 0, 0, 30) < 1100 * 800 - 20000;
        },
        std::chrono::seconds(30)));

    // A second of DMX on universe 0 (a ramp over all 512 channels) and on universe 1.
    std::vector<unsigned char> ramp(512);
    for (int i = 0; i < 512; ++i) ramp[i] = static_cast<unsigned char>(255 - (i * 4) % 256);
    for (int n = 0; n < 100; ++n) {
        const std::string dmx = ArtDmx(n % 2, ramp, n + 1);
        peer.sendTo(dmx.data(), static_cast<int>(dmx.size()), node);
        // Spread over a second, as a console sends them; nothing to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // The value bars (418352) fill the grid; before there were none.
    Picture grid;
    EXPECT_TRUE(mqtest::WaitUntil(
        [&] {
            grid = Screenshot("artnet_tab_dmx_grid.png");
            return grid.Count(0, 0, 1100, 800, 0x41, 0x83, 0x52, 20) > 20000;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(grid.height, idle.height);
    EXPECT_LT(idle.Count(0, 0, 1100, 800, 0x41, 0x83, 0x52, 20), 200);
    int firstBarY = grid.height, firstBarX = 0;
    for (int y = 0; y < 800 && firstBarY == grid.height; ++y)
        for (int x = 20; x < 1100; ++x)
            if (grid.Near(x, y, 0x41, 0x83, 0x52, 6)) {
                firstBarY = y;
                firstBarX = x;
                break;
            }
    ASSERT_LT(firstBarY, 800);

    // The log's text, copied to the clipboard: the peer's poll, its answer and the DMX lines.
    // Asked again until the clipboard holds the last DMX line.
    const int logY = std::max(firstBarY / 3, 80);
    const std::string endpoint = "ENDPOINT(" + peer.address().toString() + ")";
    std::string text;
    EXPECT_TRUE(mqtest::WaitUntil(
        [&] {
            mqtest::RunProgram({"xdotool", "mousemove", "300", std::to_string(logY), "click", "1"});
            mqtest::RunProgram({"xdotool", "key", "ctrl+a", "ctrl+c"});
            text = ReadClipboard();
            return text.find(endpoint + " OPCODE(DMX) SEQUENCE(100)") != std::string::npos;
        },
        std::chrono::seconds(60)));
    EXPECT_NE(text.find("CONNECT    | ENDPOINT(127.0.0.1:6454)"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("\xE2\x86\x90 RECEIVE  | " + endpoint + " OPCODE(POLL)"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("SEND \xE2\x86\x92     | " + endpoint + " OPCODE(POLL_REPLY)"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find(endpoint + " OPCODE(DMX) SEQUENCE(100) PHYSICAL(0) UNIVERSE(1) DATA(255 251 247 "),
              std::string::npos) << text.substr(0, 2000);

    // A click on a cell opens its history pop-up (220 x 200) below the cell; nothing else in the
    // grid changes.
    ASSERT_TRUE(mqtest::RunProgram({"xdotool", "mousemove", std::to_string(firstBarX + 4), std::to_string(firstBarY + 4),
                                    "click", "1"}));
    Picture popup;
    int changedBelow = 0, changedAside = 0;
    EXPECT_TRUE(mqtest::WaitUntil(
        [&] {
            popup = Screenshot("artnet_channel_popup_app.png");
            if (popup.rgb.size() != grid.rgb.size()) return false;
            changedBelow = changedAside = 0;
            for (int y = firstBarY + 30; y < 800; ++y)
                for (int x = 0; x < 1100; ++x) {
                    const std::size_t i = (static_cast<std::size_t>(y) * 1280 + x) * 3;
                    if (popup.rgb.compare(i, 3, grid.rgb, i, 3) == 0) continue;
                    if (x < firstBarX + 260 && y < firstBarY + 280)
                        ++changedBelow;
                    else
                        ++changedAside;
                }
            return changedBelow > 20000;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(popup.height, grid.height);
    EXPECT_LT(changedAside, 500);

    // A click on the "Options" button (toolbar row below the 25-unit menubar and tab bar, fourth
    // item) opens the options menu, a click on "Messages" its submenu of 40 rows, which reaches
    // down over the grid beside the options menu.
    // Each click waits for what it opens or closes to be drawn.
    auto changes = [](const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * 1280 + x) * 3;
                if (a.rgb.size() == b.rgb.size() && a.rgb.compare(i, 3, b.rgb, i, 3) != 0) ++n;
            }
        return n;
    };
    Picture menu;
    mqtest::RunProgram({"xdotool", "mousemove", "30", std::to_string(firstBarY - 20), "click", "1"});
    EXPECT_TRUE(mqtest::WaitUntil( // the pop-up closed
        [&] {
            menu = Screenshot("artnet_options_menu_app.png");
            return menu.height == grid.height && changes(menu, grid, 0, firstBarY + 30, firstBarX + 260, 800) < 2000;
        },
        std::chrono::seconds(30)));
    const Picture closed = menu;
    mqtest::RunProgram({"xdotool", "mousemove", "355", "65", "click", "1"});
    EXPECT_TRUE(mqtest::WaitUntil( // the options menu open below its button
        [&] {
            menu = Screenshot("artnet_options_menu_app.png");
            return changes(menu, closed, 340, 75, 500, 160) > 2000;
        },
        std::chrono::seconds(30)));
    mqtest::RunProgram({"xdotool", "mousemove", "380", "140", "click", "1"});
    int overGrid = 0;
    EXPECT_TRUE(mqtest::WaitUntil(
        [&] {
            menu = Screenshot("artnet_options_menu_app.png");
            overGrid = changes(menu, popup, 470, firstBarY + 60, 640, 780);
            return overGrid > 10000;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(menu.height, popup.height);

    app.Stop();
    EXPECT_EQ(app.ExitCode(), 0);
    const std::string out = app.Output();
    EXPECT_EQ(out.find("No network interface with an IPv4 address"), std::string::npos) << out;
    Poco::File(home).remove(true);
}

} // namespace

TEST(ArtNetProcess, PollReplyDMXGridAndChannelPopup) {
    std::string reason;
    if (!mqtest::RunInNetworkNamespace(ArtNetTabInTheProgram, reason)) {
        std::printf("no network namespace (%s): running on the machine's loopback\n", reason.c_str());
        ArtNetTabInTheProgram();
    }
}

}  // namespace MQ_TEST_FILE
