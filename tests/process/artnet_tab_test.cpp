// The Art-Net tab inside the application object (so in the process binary, which has a
// display): as a real node on port 6454 inside network namespaces the tests make, and its
// menus, keys, universe stepper and channel pop-up.
#include "MQArtNetLogView.h"
#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "../net/net_test_util.h"
#include "artnet_bytes.h"

#include "v/v_Config.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUIMenu.h"
#include "v/v_Notification.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using mqtest::ArtDmx;

const std::string kRx = "\xE2\x86\x90 RECEIVE  | ";
const std::string kTx = "SEND \xE2\x86\x92     | ";

std::vector<std::string> Lines(MQArtNetLogView* tab) {
    std::vector<std::string> lines;
    std::istringstream in(tab->GetLogView()->GetText());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

bool HasLine(MQArtNetLogView* tab, const std::string& line) {
    for (const auto& l : Lines(tab))
        if (l == line) return true;
    return false;
}

// Drains the queue (as the frame loop does) until the condition holds.
bool DrainUntil(v::EventQueue& queue, const std::function<bool()>& condition) {
    return mqtest::WaitUntil([&] {
        queue.Dispatch();
        return condition();
    });
}

std::string ArtPoll() {
    Poco::Buffer<char> b(0);
    v::WriteArtPoll(b);
    return std::string(b.begin(), b.end());
}

// The application object with its defaults (every filter on) and notifications on. Tabs made
// inside a namespace send the controller's events to the test's own queue.
struct App {
    Moniquor* app;
    App() : app(new Moniquor()) {
        g_moniquor = app;
        MQSetConfigDefaults(app->GetConfig());
        app->GetConfig().SetNotificationsEnabled(true);
    }
    ~App() {
        app->GetNotificationQueue()->Clear();
        g_moniquor = nullptr;
        delete app;
    }
    v::Config& Config() { return app->GetConfig(); }
    // What the frame loop does with the configuration notifications.
    void Notify() { app->GetNotificationQueue()->Dispatch(); }
};

MQArtNetLogView* MakeTab(App& a, v::EventQueue& queue, const std::string& interfaceName) {
    a.Config().Set<std::string>(MQConfigKeys::kArtnetUdpReceiveInterface, interfaceName);
    auto* tab = new MQArtNetLogView(-1, &queue);
    a.Notify();
    return tab;
}

void Enable(App& a, bool on) {
    a.Config().Set<bool>(MQConfigKeys::kArtnetEnable, on);
    a.Notify();
}

#define MQ_IN_NAMESPACE(...)                                                                             \
    do {                                                                                                 \
        std::string reason;                                                                              \
        if (!mqtest::RunInNetworkNamespace(__VA_ARGS__, reason))                                                \
            GTEST_SKIP() << "network namespaces not allowed here (" << reason << "); Art-Net tab untested"; \
    } while (0)

} // namespace

TEST(ArtNetTab, ConnectsPollsAnswersAndFeedsTheGrid) {
    App a;
    MQ_IN_NAMESPACE([&] {
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(a, queue, "lo");
        // The Enabled box writes the key; switching on with auto-clear empties the log first.
        a.Config().Set<bool>(MQConfigKeys::kArtnetAutoClearEnable, true);
        tab->AddMarker();
        tab->GetEnabledBox()->checked = true;
        tab->OnEnabledToggle(tab->GetEnabledBox(), nullptr);
        EXPECT_TRUE(a.Config().Get<bool>(MQConfigKeys::kArtnetEnable, false));
        EXPECT_EQ(tab->artNetController, nullptr);
        a.Notify();
        EXPECT_TRUE(tab->GetEnabledBox()->checked);
        ASSERT_NE(tab->artNetController, nullptr);
        EXPECT_EQ(Lines(tab).at(0), "CONNECT    | ENDPOINT(127.0.0.1:6454)");
        EXPECT_EQ(Lines(tab).at(1), kTx + "ENDPOINT(127.0.0.1:6454) OPCODE(POLL)");
        // On loopback the poll reaches the node itself, which answers itself.
        ASSERT_TRUE(DrainUntil(queue, [&] {
            return HasLine(tab, kRx + "ENDPOINT(127.0.0.1:6454) OPCODE(POLL)") &&
                   HasLine(tab, kTx + "ENDPOINT(127.0.0.1:6454) OPCODE(POLL_REPLY)");
        }));

        // A peer's poll is written, answered at the peer's address and port, and the answer written.
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        const std::string endpoint = peer.address().toString();
        const std::string poll = ArtPoll();
        peer.sendTo(poll.data(), static_cast<int>(poll.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        ASSERT_TRUE(DrainUntil(queue, [&] { return HasLine(tab, kTx + "ENDPOINT(" + endpoint + ") OPCODE(POLL_REPLY)"); }));
        EXPECT_TRUE(HasLine(tab, kRx + "ENDPOINT(" + endpoint + ") OPCODE(POLL)"));
        std::string reply;
        do {
            reply = mqtest::Receive(peer);
        } while (reply.size() > 10 && static_cast<unsigned char>(reply[9]) == 0x20); // our own broadcasts
        ASSERT_EQ(reply.size(), 239u);
        EXPECT_EQ(reply.substr(0, 8), std::string("Art-Net\0", 8));
        EXPECT_EQ(static_cast<unsigned char>(reply[8]), 0x00);
        EXPECT_EQ(static_cast<unsigned char>(reply[9]), 0x21);
        EXPECT_EQ(reply.substr(26, 8), "Moniquor");

        // 24 channels of the selected universe change cells 1-24; another universe changes none.
        std::vector<unsigned char> data(24);
        for (int i = 0; i < 24; ++i) data[i] = static_cast<unsigned char>(i * 11);
        const std::string other = ArtDmx(9, std::vector<unsigned char>(512, 200));
        peer.sendTo(other.data(), static_cast<int>(other.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        const std::string dmx = ArtDmx(0, data);
        peer.sendTo(dmx.data(), static_cast<int>(dmx.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        ASSERT_TRUE(DrainUntil(queue, [&] { return tab->cells[23]->valueLabel->GetText() == "99%"; }));
        EXPECT_TRUE(HasLine(tab, kRx + "ENDPOINT(" + endpoint + ") OPCODE(DMX) SEQUENCE(1) PHYSICAL(0) UNIVERSE(9) DATA(" +
                                     [] { std::string s; for (int i = 0; i < 512; ++i) s += i ? " 200" : "200"; return s; }() + ")"));
        EXPECT_EQ(tab->cells[1]->valueLabel->GetText(), "4%");
        EXPECT_EQ(tab->cells[24]->valueLabel->GetText(), "0%");
        EXPECT_EQ(tab->cells[100]->cellValue, 0.0f);

        // Filters decide only about lines: polls off means neither written nor answered.
        a.Config().Set<bool>(MQConfigKeys::kArtnetMessagesPoll, false);
        a.Config().Set<bool>(MQConfigKeys::kArtnetMessagesDmx, false);
        a.Notify();
        const std::size_t before = Lines(tab).size();
        peer.sendTo(poll.data(), static_cast<int>(poll.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        const std::string full = ArtDmx(0, std::vector<unsigned char>(3, 255));
        peer.sendTo(full.data(), static_cast<int>(full.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        ASSERT_TRUE(DrainUntil(queue, [&] { return tab->cells[0]->valueLabel->GetText() == "100%"; }));
        EXPECT_EQ(Lines(tab).size(), before);

        a.Config().Set<unsigned int>(MQConfigKeys::kArtnetDmxUniverse, 9u);
        a.Notify();
        EXPECT_EQ(tab->selectedUniverse, 9u);
        EXPECT_EQ(tab->GetUniverseStepper()->GetValue(), 9);
        EXPECT_EQ(tab->cells[0]->cellValue, 0.0f);

        Enable(a, false);
        EXPECT_EQ(tab->artNetController, nullptr);
        EXPECT_EQ(Lines(tab).back(), "DISCONNECT | ENDPOINT(127.0.0.1:6454)");
        tab->release();
    });
}

// ArtTimeCode datagrams from a peer socket: a short one writes nothing, whole ones their fields.
TEST(ArtNetTab, TimeCodeDatagramsFromAPeer) {
    App a;
    MQ_IN_NAMESPACE([&] {
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(a, queue, "lo");
        Enable(a, true);
        ASSERT_NE(tab->artNetController, nullptr);
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        const std::string endpoint = peer.address().toString();
        const auto timeCode = [](std::size_t length, unsigned char frames) {
            std::string b = std::string("Art-Net\0\x00\x97\x00\x0E\x00\x00", 14);
            b += std::string({static_cast<char>(frames), 30, 20, 10, 3});
            b.resize(length, '\0');
            return b;
        };
        for (const std::string& datagram : {timeCode(18, 1), timeCode(19, 2), timeCode(24, 3)})
            peer.sendTo(datagram.data(), static_cast<int>(datagram.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        const std::string head = kRx + "ENDPOINT(" + endpoint + ") OPCODE(TIME_CODE) FRAMES(";
        const std::string tail = ") SECONDS(30) MINUTES(20) HOURS(10) TYPE(3)";
        ASSERT_TRUE(DrainUntil(queue, [&] { return HasLine(tab, head + "3" + tail); })) << tab->GetLogView()->GetText();
        EXPECT_TRUE(HasLine(tab, head + "2" + tail));
        EXPECT_EQ(tab->GetLogView()->GetText().find(head + "1"), std::string::npos);
        tab->release();
    });
}

TEST(ArtNetTab, PollThatDidNotGoOutWritesNoLine) {
    App a;
    MQ_IN_NAMESPACE([&] {
        // The port is held without reuse: the node's socket stays closed.
        Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("127.0.0.1", 6454), false);
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(a, queue, "lo");
        Enable(a, true);
        ASSERT_NE(tab->artNetController, nullptr);
        tab->Poll();
        tab->lastPollTime = -1e9;
        tab->Update();
        EXPECT_TRUE(Lines(tab).empty()) << tab->GetLogView()->GetText();
        Enable(a, false);
        EXPECT_TRUE(Lines(tab).empty()) << tab->GetLogView()->GetText();
        tab->release();
    });
}

TEST(ArtNetTab, InterfaceChoiceAndNoIPv4Interface) {
    App a;
    MQ_IN_NAMESPACE([&] {
        v::EventQueue queue;
        // No name: the non-loopback interface is chosen and its name kept.
        MQArtNetLogView* tab = MakeTab(a, queue, "");
        Enable(a, true);
        ASSERT_NE(tab->artNetController, nullptr);
        EXPECT_EQ(tab->interfaceName, "mq0");
        EXPECT_EQ(tab->artNetController->GetLocalAddress(), Poco::Net::SocketAddress("10.77.0.1:6454"));
        // mq0's address was added without a broadcast address: the poll goes to the limited one.
        EXPECT_EQ(tab->artNetController->GetBroadcastAddress().toString(), "255.255.255.255");
        Enable(a, false);
        // An unknown name falls back to the automatic choice.
        // While disabled a new name is only stored; on enabling, an unknown name falls back to
        // the automatic choice, which is written back.
        a.Config().Set<std::string>(MQConfigKeys::kArtnetUdpReceiveInterface, "nonexistent0");
        a.Notify();
        EXPECT_EQ(tab->interfaceName, "nonexistent0");
        EXPECT_EQ(tab->artNetController, nullptr);
        Enable(a, true);
        EXPECT_EQ(tab->interfaceName, "mq0");
        EXPECT_EQ(a.Config().Get<std::string>(MQConfigKeys::kArtnetUdpReceiveInterface, ""), "mq0");
        Enable(a, false);

        // With every interface down there is no IPv4 address: the endpoint stays closed.
        ASSERT_TRUE(mqtest::RunProgram({"ip", "link", "set", "mq0", "down"}));
        ASSERT_TRUE(mqtest::RunProgram({"ip", "link", "set", "lo", "down"}));
        const std::size_t before = Lines(tab).size();
        Enable(a, true);
        EXPECT_EQ(tab->artNetController, nullptr);
        tab->Poll();
        tab->Update();
        EXPECT_EQ(Lines(tab).size(), before);
        tab->release();
    });
}

namespace {

// Starts a program from an argument vector with its output in outPath; returns its pid or 0.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Wireshark's Art-Net dissector reads our ArtPoll and ArtPollReply from a capture.
TEST(ArtNetTab, TsharkDecodesOurPollAndReply) {
    if (!mqtest::RunProgram({"tshark", "-v"})) GTEST_SKIP() << "tshark is not installed";
    App a;
    MQ_IN_NAMESPACE([&] {
        char dirTemplate[] = "/tmp/mq-artnet-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        const std::string dir = dirTemplate;
        const std::string capture = dir + "/artnet.pcap";
        // Four datagrams: our poll, heard by ourselves, and our answer, twice.
        const pid_t tshark = Spawn({"tshark", "-i", "lo", "-f", "udp port 6454", "-c", "4", "-a", "duration:30",
                                    "-w", capture}, dir + "/capture.out");
        ASSERT_NE(tshark, 0);
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(a, queue, "lo");
        Enable(a, true);
        ASSERT_NE(tab->artNetController, nullptr);
        int status = 0;
        const bool done = mqtest::WaitUntil([&] {
            queue.Dispatch();
            if (waitpid(tshark, &status, WNOHANG) == tshark) return true;
            static int n = 0;
            if (++n % 200 == 0) tab->Poll(); // until the capture has started and caught its four
            return false;
        }, std::chrono::seconds(40));
        tab->release();
        ASSERT_TRUE(done);
        const pid_t reader = Spawn({"tshark", "-r", capture, "-V"}, dir + "/decoded.txt");
        ASSERT_NE(reader, 0);
        ASSERT_EQ(waitpid(reader, &status, 0), reader);
        const std::string decoded = ReadFile(dir + "/decoded.txt");
        EXPECT_NE(decoded.find("OpCode: ArtPoll (0x2000)"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("OpCode: ArtPollReply (0x2100)"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("Moniquor Art-Net Monitor"), std::string::npos) << decoded;
        EXPECT_EQ(decoded.find("Malformed"), std::string::npos) << decoded;
        EXPECT_EQ(decoded.find("Expert Info (Error"), std::string::npos) << decoded;
        Poco::File(dir).remove(true);
    });
}

namespace {

// OLA's Art-Net node (olad) in a second namespace behind the veth pair, at 10.77.0.2; the test's
// own side gets 10.77.0.1 with its broadcast address. Runs inside MQ_IN_NAMESPACE.
class OlaPeer {
public:
    OlaPeer() {
        char dirTemplate[] = "/tmp/mq-ola-XXXXXX";
        if (!mkdtemp(dirTemplate)) return;
        dir = dirTemplate;
        chmod(dir.c_str(), 0777);
        {
            std::ofstream conf(dir + "/ola-artnet.conf");
            conf << "enabled = true\nip = 10.77.0.2\nshort_name = OLA Peer\nlong_name = OLA Peer (test)\n";
        }
        chmod((dir + "/ola-artnet.conf").c_str(), 0666);
        // The peer's namespace: held by a sleeping process, mq1 moved into it.
        holder = Spawn({"unshare", "-n", "sleep", "600"}, dir + "/holder.log");
        if (holder == 0) return;
        target = std::to_string(holder);
        // The holder is in a namespace of its own only once unshare has run.
        const auto netns = [](const std::string& path) {
            char link[128] = {};
            return readlink(path.c_str(), link, sizeof link - 1) > 0 ? std::string(link) : std::string();
        };
        if (!mqtest::WaitUntil([&] {
                const std::string theirs = netns("/proc/" + target + "/ns/net");
                return !theirs.empty() && theirs != netns("/proc/thread-self/ns/net");
            }, std::chrono::seconds(10)))
            return;
        if (!mqtest::WaitUntil([&] { return mqtest::RunProgram({"ip", "link", "set", "mq1", "netns", target}); },
                               std::chrono::seconds(10)))
            return;
        if (!mqtest::RunProgram({"ip", "addr", "flush", "dev", "mq0"}) ||
            !mqtest::RunProgram({"ip", "addr", "add", "10.77.0.1/24", "brd", "+", "dev", "mq0"}) ||
            !mqtest::RunProgram(Peer({"ip", "addr", "add", "10.77.0.2/24", "brd", "+", "dev", "mq1"})) ||
            !mqtest::RunProgram(Peer({"ip", "link", "set", "mq1", "up"})) ||
            !mqtest::RunProgram(Peer({"ip", "link", "set", "lo", "up"})))
            return;
        olad = Spawn(AsUser(Peer({"olad", "-c", dir, "--no-http", "-l", "3"})), dir + "/olad.log");
        if (olad == 0) return;
        started = mqtest::WaitUntil([&] { return Log().find("Started ArtNet") != std::string::npos; });
    }
    ~OlaPeer() {
        int status = 0;
        if (olad) {
            kill(olad, SIGTERM);
            waitpid(olad, &status, 0);
        }
        if (holder) {
            kill(holder, SIGTERM);
            waitpid(holder, &status, 0);
        }
        if (!dir.empty()) Poco::File(dir).remove(true);
    }
    OlaPeer(const OlaPeer&) = delete;
    OlaPeer& operator=(const OlaPeer&) = delete;

    // True once olad runs with its Art-Net node started.
    bool Started() const { return started; }
    std::string Log() const { return ReadFile(dir + "/olad.log"); }

    // Runs one of OLA's client programs against olad in the peer's namespace; true when it ends
    // with status 0.
    bool RunClient(const std::vector<std::string>& args) {
        const pid_t pid = Spawn(AsUser(Peer(args)), dir + "/client.log");
        int status = 0;
        return pid != 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::string ClientLog() const { return ReadFile(dir + "/client.log"); }

private:
    std::vector<std::string> Peer(std::vector<std::string> args) const {
        args.insert(args.begin(), {"nsenter", "-t", target, "-n"});
        return args;
    }
    // olad refuses to run as root; its clients run as the same user.
    static std::vector<std::string> AsUser(std::vector<std::string> args) {
        if (geteuid() == 0) args.insert(args.begin() + 4, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        return args;
    }

    std::string dir, target;
    pid_t holder = 0, olad = 0;
    bool started = false;
};

} // namespace

// OLA's Art-Net node answers the tab's poll.
TEST(ArtNetTab, OlaNodeAnswersOurPoll) {
    if (access("/usr/bin/olad", X_OK) != 0) GTEST_SKIP() << "olad is not installed (Debian package ola)";
    App a;
    MQ_IN_NAMESPACE([&] {
        OlaPeer ola;
        ASSERT_TRUE(ola.Started()) << ola.Log();
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(a, queue, "mq0");
        Enable(a, true);
        ASSERT_NE(tab->artNetController, nullptr);
        int n = 0;
        const bool answered = mqtest::WaitUntil([&] {
            queue.Dispatch();
            if (++n % 500 == 0) tab->Poll();
            return tab->GetLogView()->GetText().find("LONG_NAME(OLA Peer (test))") != std::string::npos;
        });
        const std::string text = tab->GetLogView()->GetText();
        tab->release();
        EXPECT_TRUE(answered) << text;
        EXPECT_NE(text.find("CONNECT    | ENDPOINT(10.77.0.1:6454)"), std::string::npos) << text;
        EXPECT_NE(text.find("ENDPOINT(10.77.0.2:6454) OPCODE(POLL_REPLY) IP_ADDRESS(10.77.0.2) "), std::string::npos)
            << text;
    });
}

// ola_timecode makes olad broadcast an ArtTimeCode, which the tab writes with its fields.
TEST(ArtNetTab, OlaTimeCodeIsWritten) {
    if (access("/usr/bin/ola_timecode", X_OK) != 0) GTEST_SKIP() << "ola_timecode is not installed (Debian package ola)";
    App a;
    MQ_IN_NAMESPACE([&] {
        OlaPeer ola;
        ASSERT_TRUE(ola.Started()) << ola.Log();
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(a, queue, "mq0");
        Enable(a, true);
        ASSERT_NE(tab->artNetController, nullptr);
        // SMPTE is type 3 on the wire, EBU type 1.
        const std::string smpte =
            kRx + "ENDPOINT(10.77.0.2:6454) OPCODE(TIME_CODE) FRAMES(15) SECONDS(30) MINUTES(20) HOURS(10) TYPE(3)";
        const std::string ebu =
            kRx + "ENDPOINT(10.77.0.2:6454) OPCODE(TIME_CODE) FRAMES(24) SECONDS(59) MINUTES(59) HOURS(23) TYPE(1)";
        ASSERT_TRUE(ola.RunClient({"ola_timecode", "10:20:30:15"})) << ola.ClientLog();
        ASSERT_TRUE(ola.RunClient({"ola_timecode", "-f", "EBU", "23:59:59:24"})) << ola.ClientLog();
        const bool written = DrainUntil(queue, [&] { return HasLine(tab, smpte) && HasLine(tab, ebu); });
        const std::string text = tab->GetLogView()->GetText();
        tab->release();
        EXPECT_TRUE(written) << text << ola.Log();
    });
}

namespace {

std::vector<bool> Checks(v::GUIMenu* menu) {
    std::vector<bool> out;
    for (int i = 0; i < menu->GetItemCount(); ++i) out.push_back(menu->IsItemChecked(i));
    return out;
}

struct MenuRow {
    std::string text;
    std::string id;
};

std::vector<MenuRow> Rows(v::GUIMenu* menu) {
    std::vector<MenuRow> rows;
    for (int i = 0; i < menu->GetItemCount(); ++i) rows.push_back({menu->GetItemText(i), menu->GetItemId(i)});
    return rows;
}

// The tab without an endpoint (disabled), for its menus, keys and grid.
struct ArtNetTabFixture : ::testing::Test {
    App a;
    v::EventQueue queue;
    MQArtNetLogView* tab = nullptr;
    void SetUp() override { tab = MakeTab(a, queue, ""); }
    void TearDown() override { tab->release(); }
    void Choose(v::GUIMenu* menu, int index) {
        menu->SetHighlightedIndex(index);
        tab->OnMenuSelect(menu, nullptr);
        a.Notify();
    }
};

} // namespace

TEST_F(ArtNetTabFixture, MenusNameTheirKeys) {
    EXPECT_EQ(tab->GetToolbar()->name, "");
    std::vector<std::string> names;
    for (v::GUIView* child : tab->GetToolbar()->GetChildren()) names.push_back(child->name);
    EXPECT_EQ(names, (std::vector<std::string>{"enabled", "Marker", "Clear", "Options", "rate", "moreBefore", "moreAfter"}));

    const std::vector<std::pair<v::GUIMenu*, std::vector<std::pair<std::string, std::string>>>> menus = {
        {tab->GetOptionsMenu(), {{"Display", ""}, {"Events", ""}, {"Messages", ""}, {"More...", "more"}}},
        {tab->GetDisplayMenu(), {{"Timestamp", "artnet.display.timestamp"}}},
        {tab->GetEventsMenu(),
         {{"CONNECT", "artnet.events.connect"}, {"DISCONNECT", "artnet.events.disconnect"},
          {"RECEIVE", "artnet.events.receive"}, {"SEND", "artnet.events.send"}}},
    };
    for (const auto& m : menus) {
        const auto rows = Rows(m.first);
        ASSERT_EQ(rows.size(), m.second.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].text, m.second[i].first);
            EXPECT_EQ(rows[i].id, m.second[i].second);
        }
    }
    v::GUIMenu* messages = tab->GetMessagesMenu();
    EXPECT_EQ(messages->GetFrame().width, 185.0f);
    ASSERT_EQ(messages->GetItemCount(), 3 + 37);
    EXPECT_EQ(messages->GetItemId(0), "enable_all");
    EXPECT_EQ(messages->GetItemText(0), "Enable All");
    EXPECT_EQ(messages->GetItemId(1), "disable_all");
    EXPECT_EQ(messages->GetItemText(1), "Disable All");
    EXPECT_EQ(messages->GetItemId(2), "");
    const std::vector<std::pair<std::string, std::string>> some = {
        {"POLL", "artnet.messages.poll"}, {"DMX", "artnet.messages.dmx"},
        {"FILE_FN_MASTER", "artnet.messages.file_fm_master"}, {"DIRECTORY_REPLY", "artnet.messages.directory_reply"}};
    for (const auto& row : some) {
        const int i = messages->IndexOfItem(row.second);
        ASSERT_GE(i, 3) << row.second;
        EXPECT_EQ(messages->GetItemText(i), row.first);
    }
    for (int i = 3; i < messages->GetItemCount(); ++i) {
        EXPECT_EQ(messages->GetItemText(i), kMQArtNetMessageRows[i - 3].label);
        EXPECT_EQ(messages->GetItemId(i), kMQArtNetMessageRows[i - 3].key);
        // Every default is on, so every item starts checked.
        EXPECT_TRUE(messages->IsItemChecked(i)) << messages->GetItemId(i);
    }
}

// Choosing an item writes its key; the mark and the filter follow only through the notification.
TEST_F(ArtNetTabFixture, ChoicesWriteKeysAndTheTabFollows) {
    struct Case {
        v::GUIMenu* menu;
        const char* key;
        std::function<bool()> state;
    };
    const std::vector<Case> cases = {
        {tab->GetEventsMenu(), "artnet.events.receive", [&] { return (tab->eventFilter & 4u) != 0; }},
        {tab->GetEventsMenu(), "artnet.events.connect", [&] { return (tab->eventFilter & 1u) != 0; }},
        {tab->GetDisplayMenu(), "artnet.display.timestamp", [&] { return tab->GetLogView()->showTimestamp; }},
        {tab->GetMessagesMenu(), "artnet.messages.sync", [&] { return tab->opcodeFilter[0x5200]; }},
        {tab->GetMessagesMenu(), "artnet.messages.file_fm_master", [&] { return tab->opcodeFilter[0xF500]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int index = c.menu->IndexOfItem(c.key);
        ASSERT_GE(index, 0);
        const bool before = a.Config().Get<bool>(c.key, false);
        EXPECT_EQ(c.menu->IsItemChecked(index), before);
        EXPECT_EQ(c.state(), before);
        c.menu->SetHighlightedIndex(index);
        tab->OnMenuSelect(c.menu, nullptr);
        EXPECT_EQ(a.Config().Get<bool>(c.key, before), !before);
        EXPECT_EQ(c.menu->IsItemChecked(index), before);
        a.Notify();
        EXPECT_EQ(c.menu->IsItemChecked(index), !before);
        EXPECT_EQ(c.state(), !before);
    }

    // "Disable All": no mark and no opcode left on; "Enable All" turns them all on again.
    v::GUIMenu* messages = tab->GetMessagesMenu();
    Choose(messages, 1);
    EXPECT_EQ(Checks(messages), std::vector<bool>(40, false));
    for (const auto& entry : tab->opcodeFilter) EXPECT_FALSE(entry.second) << entry.first;
    EXPECT_EQ(tab->opcodeFilter.size(), 37u);
    Choose(messages, 0);
    std::vector<bool> all(40, true);
    all[0] = all[1] = all[2] = false;
    EXPECT_EQ(Checks(messages), all);
    for (const auto& entry : tab->opcodeFilter) EXPECT_TRUE(entry.second) << entry.first;
    EXPECT_FALSE(a.Config().Has("enable_all"));
}

TEST_F(ArtNetTabFixture, KeysReachTheTab) {
    using namespace MQConfigKeys;
    v::Config& config = a.Config();
    config.Set<int>(kArtnetAutoTimeout, 7);
    config.Set<bool>(kArtnetAutoMarker, true);
    config.Set<unsigned int>(kGeneralLogMax, 0u);
    config.Set<bool>(kArtnetDisplayDmxPercent, false);
    a.Notify();
    EXPECT_EQ(tab->autoMarkerTimeout, 7000.0);
    EXPECT_TRUE(tab->autoMarker);
    EXPECT_FALSE(tab->percentDisplay);
    EXPECT_EQ(tab->cells[0]->valueLabel->GetText(), "0");
    tab->GetLogView()->AppendLine("one", Poco::Timestamp());
    tab->GetLogView()->AppendLine("two", Poco::Timestamp());
    EXPECT_EQ(tab->GetText(), "two\n");

    // Font size: the log and the cells follow, clamped to 8..100.
    struct FontCase {
        unsigned key;
        float side;
    };
    for (const FontCase& c : {FontCase{12, 48}, FontCase{200, 400}, FontCase{4, 32}}) {
        config.Set<unsigned int>(kGeneralLogFontSize, c.key);
        a.Notify();
        EXPECT_EQ(tab->cells[5]->GetFrame().width, c.side) << c.key;
        EXPECT_EQ(tab->cells[5]->GetFrame().height, c.side) << c.key;
        EXPECT_EQ(tab->GetLogView()->GetFontSize(), static_cast<int>(c.side / 4)) << c.key;
    }

    // Disabled, the tab keeps its endpoint closed whatever the interface.
    config.Set<std::string>(kArtnetUdpReceiveInterface, "lo");
    a.Notify();
    EXPECT_EQ(tab->interfaceName, "lo");
    EXPECT_EQ(tab->artNetController, nullptr);
}

TEST_F(ArtNetTabFixture, UniverseStepperAndClear) {
    v::GUIStepper<int>* stepper = tab->GetUniverseStepper();
    EXPECT_EQ(stepper->minimum, 0);
    EXPECT_EQ(stepper->maximum, 32767);
    const unsigned char bytes[] = {255, 128};
    Poco::SharedPtr<v::ArtNetPacket> shared(
        new v::ArtNetDMXPacket(Poco::Net::SocketAddress("10.0.0.3", 6454), Poco::Timestamp(), 0, 0, 0, bytes, 2));
    tab->OnPacket(nullptr, &shared);
    EXPECT_EQ(tab->cells[0]->valueLabel->GetText(), "100%");
    EXPECT_EQ(tab->rateCount, 1u);

    // The stepper writes the key; the notification selects the universe and resets the cells.
    stepper->SetValue(4);
    tab->OnSelection(stepper, nullptr);
    EXPECT_EQ(a.Config().Get<unsigned int>(MQConfigKeys::kArtnetDmxUniverse, 0u), 4u);
    EXPECT_EQ(tab->cells[0]->cellValue, 1.0f);
    a.Notify();
    EXPECT_EQ(tab->selectedUniverse, 4u);
    EXPECT_EQ(tab->cells[0]->cellValue, 0.0f);
    EXPECT_EQ(tab->cells[0]->historyGraph->GetValue(99), 0.0f);

    // The Clear button empties the log and resets the cells.
    a.Config().Set<unsigned int>(MQConfigKeys::kArtnetDmxUniverse, 0u);
    a.Notify();
    tab->OnPacket(nullptr, &shared);
    tab->AddMarker();
    bool released = false;
    EXPECT_NE(tab->GetText().find("MARKER"), std::string::npos);
    tab->OnToolbarButton(tab->GetClearButton(), &released);
    EXPECT_EQ(tab->GetText().find("MARKER"), std::string::npos);
    EXPECT_EQ(tab->cells[1]->cellValue, 0.0f);

    // Without a window a click opens nothing and keeps the pop-up empty.
    tab->cells[6]->OnPointerUp(0, 5, 5, 0);
    EXPECT_TRUE(tab->channelInfoView->GetChildren().empty());
}

}  // namespace MQ_TEST_FILE
