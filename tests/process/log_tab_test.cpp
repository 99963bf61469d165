// Runs in the process binary: the application object needs a display.
// The common log tab: auto-marker timing on an injected clock, filter-menu marks and their
// selection handler, the rate label, the toolbar button styles, the OSC port field and saving a
// log through a fake save dialog.
#include "env_override.h"
#include "MQConfigKeys.h"
#include "MQLogView.h"
#include "MQOSCLogView.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_Event.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_GUITextField.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"
#include "v/v_OSC.h"
#include "v/v_OSCMessage.h"

#include "capture_channel.h"
#include "osc_bytes.h"
#include "tab_app.h"
#include "wait_until.h"

#include <Poco/Environment.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

double g_now = 0.0;
double FakeNow() { return g_now; }

struct ClockGuard {
    ClockGuard() { MQLogView::SetClock(&FakeNow); }
    ~ClockGuard() { MQLogView::SetClock(nullptr); }
};

// A tab with no widgets: enable state, last-line time and markers under the test's control.
class FakeTab : public MQLogView {
public:
    bool enabled = true;
    double last = 0.0;
    std::vector<double> markers;
    bool IsEnabled() override { return enabled; }
    void SetEnabled(bool on) override { enabled = on; }
    void Clear() override {}
    void AddMarker() override {
        markers.push_back(g_now);
        last = g_now;
    }
    double GetLastLogTime() override { return last; }
    v::GUILogView* GetLogView() override { return nullptr; }
};

struct AutoMarkerCase {
    const char* name;
    bool autoMarker;
    double timeout;
    std::vector<double> lines;                   // times of new lines
    std::vector<std::pair<double, double>> off;  // [from, to) with the tab disabled
    double end;
    std::vector<double> expected;                // times of the markers
};

using mqtest::EnvOverride;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The application object with defaults and one OSC tab (no socket: the tab stays disabled).
struct OSCTabFixture : ::testing::Test, mqtest::TabApp<MQOSCLogView> {
    // Switches the tab on with an IPv4 socket on a free loopback port, without advertising;
    // the socket opens at the next dispatch. Gives the port.
    unsigned int EnableOnAFreePort() {
        unsigned int port = 0;
        {
            Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
            port = probe.address().port();
        }
        v::Config& config = Config();
        config.Set<unsigned int>(MQConfigKeys::kOscIpVersion, 0u);
        config.Set<std::string>(MQConfigKeys::kOscAdvertise, "DISABLED");
        config.Set<unsigned int>(MQConfigKeys::kOscUdpReceivePort, port);
        config.Set<bool>(MQConfigKeys::kOscEnable, true);
        return port;
    }
};

} // namespace

TEST(LogTabAutoMarker, MarkerTimingTable) {
    ClockGuard clock;
    const std::vector<AutoMarkerCase> cases = {
        {"burst then silence gives one marker", true, 5000, {100, 200, 300}, {}, 15000, {5300}},
        {"no traffic: one marker a timeout after enabling", true, 5000, {}, {}, 15000, {5000}},
        {"timeout 0: a marker after each frame with new lines", true, 0, {100, 300}, {}, 600, {0, 100, 300}},
        {"off and on restarts the wait", true, 5000, {100}, {{3000, 4000}}, 15000, {9000}},
        {"auto-marker off writes nothing", false, 5000, {100}, {}, 15000, {}},
        {"a line after the marker gives another marker", true, 2000, {100, 4000}, {}, 10000, {2100, 6000}},
    };
    for (const AutoMarkerCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tab = new FakeTab();
        tab->autoMarker = c.autoMarker;
        tab->autoMarkerTimeout = c.timeout;
        for (g_now = 0; g_now <= c.end; g_now += 100) {
            bool off = false;
            for (const auto& r : c.off) off = off || (g_now >= r.first && g_now < r.second);
            tab->enabled = !off;
            for (double t : c.lines)
                if (t == g_now) tab->last = t;
            tab->Update();
        }
        EXPECT_EQ(tab->markers, c.expected);
        tab->release();
    }
}

TEST_F(OSCTabFixture, ToolbarHoldsItsItemsInOrder) {
    v::GUIView* toolbar = tab->GetToolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->name, "toolbar");
    std::vector<std::string> names;
    for (v::GUIView* child : toolbar->GetChildren()) names.push_back(child->name);
    // Then the controls that show while items lie hidden at an end.
    EXPECT_EQ(names, (std::vector<std::string>{"enabled", "port", "Marker", "Clear", "Options", "addressField", "rate",
                                               "moreBefore", "moreAfter"}));
    EXPECT_EQ(tab->GetChildren().size(), 2u);
    EXPECT_EQ(tab->GetPortField()->GetText(), "8000");
    EXPECT_EQ(tab->GetAddressField()->placeholder, "Address Filter");
    EXPECT_EQ(tab->GetRateLabel()->GetText(), "0.00 \x1b" "cffffff55\x1bm/s\x1b" "c\x1b");
    v::GUIMenu* options = tab->GetOptionsMenu();
    ASSERT_EQ(options->GetItemCount(), 3);
    EXPECT_EQ(options->GetItemText(0), "Display");
    EXPECT_EQ(options->GetItemText(1), "Events");
    EXPECT_EQ(options->GetItemId(2), "more");
    EXPECT_EQ(tab->GetEventsMenu()->GetItemId(3), "osc.events.send");
}

TEST_F(OSCTabFixture, MenuMarksFollowTheKeysAndSelectionTogglesThem) {
    Config().Set<bool>(MQConfigKeys::kOscEventsReceive, false);
    Dispatch();
    v::GUIMenu* events = tab->GetEventsMenu();
    EXPECT_EQ(mqtest::MenuChecks(events), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(tab->GetWidget()->eventFilter, 0xBu);

    // Choosing an item flips its key; the mark follows only through the notification.
    events->SetHighlightedIndex(0);
    tab->OnMenuSelect(events, nullptr);
    EXPECT_FALSE(Config().Get<bool>(MQConfigKeys::kOscEventsConnect, true));
    EXPECT_TRUE(events->IsItemChecked(0));
    Dispatch();
    EXPECT_EQ(mqtest::MenuChecks(events), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(tab->GetWidget()->eventFilter, 0xAu);

    v::GUIMenu* display = tab->GetDisplayMenu();
    display->SetHighlightedIndex(0);
    tab->OnMenuSelect(display, nullptr);
    Dispatch();
    EXPECT_TRUE(display->IsItemChecked(0));
    EXPECT_TRUE(tab->GetLogView()->showTimestamp);
}

TEST_F(OSCTabFixture, EnableAllAndDisableAllTouchOnlyExistingKeys) {
    auto* menu = new v::GUIMenu();
    menu->AddItemWithShortcut("Enable All", "", "enable_all");
    menu->AddItemWithShortcut("Disable All", "", "disable_all");
    menu->AddSeparator("");
    menu->AddItemWithShortcut("Connect", "", MQConfigKeys::kOscEventsConnect);
    menu->AddItemWithShortcut("Unknown", "", "osc.events.unknown");
    menu->AddItemWithShortcut("Plain", "", "");
    menu->SetItemChecked(4, true, 8);
    menu->SetItemChecked(5, true, 8);
    menu->SetHighlightedIndex(1);
    tab->OnMenuSelect(menu, nullptr);
    EXPECT_FALSE(Config().Get<bool>(MQConfigKeys::kOscEventsConnect, true));
    EXPECT_FALSE(Config().Has("osc.events.unknown"));
    EXPECT_FALSE(Config().Has("enable_all"));
    MQLogView::UpdateMenuChecks(menu);
    EXPECT_EQ(mqtest::MenuChecks(menu), (std::vector<bool>{false, false, false, false, true, true}));
    menu->SetHighlightedIndex(0);
    tab->OnMenuSelect(menu, nullptr);
    MQLogView::UpdateMenuChecks(menu);
    EXPECT_EQ(mqtest::MenuChecks(menu), (std::vector<bool>{false, false, false, true, true, true}));
    menu->release();
}

TEST_F(OSCTabFixture, RateLabelShowsLinesPerSecond) {
    ClockGuard clock;
    g_now = 0;
    tab->rateWindowStart = 0;
    tab->Update();
    for (int i = 0; i < 25; ++i) tab->GetLogView()->AppendLine("line", Poco::Timestamp());
    Dispatch();
    g_now = 999;
    tab->Update();
    EXPECT_EQ(tab->GetRateLabel()->GetText().substr(0, 5), "0.00 ");
    g_now = 2000;
    tab->Update();
    EXPECT_EQ(tab->GetRateLabel()->GetText(), "12.50 \x1b" "cffffff55\x1bm/s\x1b" "c\x1b");
    EXPECT_EQ(tab->rateCount, 0u);
    EXPECT_EQ(tab->rateWindowStart, 2000);
    g_now = 3000;
    tab->Update();
    EXPECT_EQ(tab->GetRateLabel()->GetText().substr(0, 5), "0.00 ");
}

TEST_F(OSCTabFixture, ToolbarButtonStyles) {
    struct Case {
        int style;
        float width;
        bool icon;
        bool text;
    };
    for (const Case& c : {Case{1, 40, true, false}, Case{2, 90, false, true}, Case{0, 90, true, true}, Case{7, 90, true, true}}) {
        SCOPED_TRACE(c.style);
        Config().Set<int>(MQConfigKeys::kGeneralUiToolbarButtons, c.style);
        Dispatch();
        for (v::GUIButton* b : {tab->GetMarkerButton(), tab->GetClearButton(), tab->GetOptionsButton()}) {
            EXPECT_EQ(b->GetFrame().width, c.width);
            EXPECT_EQ(b->FindView("icon")->HasFlag(v::GUIView::Visible), c.icon);
            EXPECT_EQ(b->label->HasFlag(v::GUIView::Visible), c.text);
        }
    }
}

TEST_F(OSCTabFixture, PortFieldCommits) {
    struct Case {
        const char* typed;
        unsigned int stored;
        const char* shown;
    };
    for (const Case& c : {Case{"9,000", 9000, "9000"}, Case{" +9100", 9100, "9100"}, Case{"abc", 9100, "9100"},
                          Case{"70000", 9100, "9100"}, Case{"-5", 9100, "9100"}, Case{"0", 0, "0"}}) {
        SCOPED_TRACE(c.typed);
        tab->GetPortField()->SetText(c.typed);
        tab->OnFieldCommit(tab->GetPortField(), nullptr);
        Dispatch();
        EXPECT_EQ(Config().Get<unsigned int>(MQConfigKeys::kOscUdpReceivePort, 1), c.stored);
        EXPECT_EQ(tab->GetPortField()->GetText(), c.shown);
    }
    tab->GetAddressField()->SetText("/mixer");
    tab->OnFieldCommit(tab->GetAddressField(), nullptr);
    EXPECT_EQ(tab->GetWidget()->addressFilter, "/mixer");
}

TEST_F(OSCTabFixture, AutoClearOnEnableAndMarkerButton) {
    bool pressed = false;
    tab->OnToolbarButton(tab->GetMarkerButton(), &pressed);
    EXPECT_EQ(tab->GetText(), "MARKER\n");
    Config().Set<bool>(MQConfigKeys::kOscAutoClearEnable, true);
    Config().Set<unsigned int>(MQConfigKeys::kOscUdpReceivePort, 0u);
    Config().Set<bool>(MQConfigKeys::kOscEnable, true);
    Dispatch();
    EXPECT_EQ(tab->GetText().find("MARKER"), std::string::npos);
    EXPECT_TRUE(tab->GetEnabledBox()->checked);
    tab->OnToolbarButton(tab->GetMarkerButton(), &pressed);
    EXPECT_NE(tab->GetText().find("MARKER"), std::string::npos);
    tab->OnToolbarButton(tab->GetClearButton(), &pressed);
    EXPECT_EQ(tab->GetText().find("MARKER"), std::string::npos);
}

// The dialog runs on its own: the request returns at once, a second one is refused while the
// dialog is open, and the text written is the one asked for.
TEST_F(OSCTabFixture, SavesTheLogThroughTheSaveDialog) {
    Poco::TemporaryFile dir;
    dir.createDirectories();
    const std::string chosen = dir.path() + "/saved log.txt";
    const std::string release = dir.path() + "/release", answered = dir.path() + "/answered";
    const std::string zenity = dir.path() + "/zenity";
    {
        std::ofstream script(zenity);
        script << "#!/bin/sh\nwhile [ ! -e '" << release << "' ] && [ -d '" << dir.path() << "' ]; do sleep 0.05; done\n"
               << "if [ -f '" << dir.path() << "/cancel' ]; then : > '" << answered << "'; exit 1; fi\nprintf '%s\\n' '"
               << chosen << "'\n";
    }
    Poco::File(zenity).setExecutable(true);
    EnvOverride path("PATH", dir.path() + ":/usr/bin:/bin");
    const auto saved = [&] { return Poco::File(chosen).exists() ? ReadAll(chosen) : std::string(); };

    tab->AddMarker();
    tab->GetLogView()->AppendLine("RECEIVE    | ENDPOINT(127.0.0.1:9) ADDRESS(/a)", Poco::Timestamp());
    ASSERT_TRUE(tab->SaveToFile());
    EXPECT_FALSE(tab->SaveToFile());
    tab->GetLogView()->AppendLine("RECEIVE    | ENDPOINT(127.0.0.1:9) ADDRESS(/later)", Poco::Timestamp());
    EXPECT_FALSE(Poco::File(chosen).exists());
    std::ofstream(release).put('x');
    const std::string expected = "MARKER\nRECEIVE    | ENDPOINT(127.0.0.1:9) ADDRESS(/a)\n";
    EXPECT_TRUE(mqtest::WaitUntil([&] { return saved() == expected; })) << saved();

    // Cancelled: nothing written.
    Poco::File(chosen).remove();
    std::ofstream(dir.path() + "/cancel").put('x');
    ASSERT_TRUE(mqtest::WaitUntil([&] { return tab->SaveToFile(); }));
    EXPECT_TRUE(mqtest::WaitUntil([&] { return Poco::File(answered).exists(); }));
    EXPECT_FALSE(Poco::File(chosen).exists());
}

namespace {
struct PageCatcher {
    std::vector<std::string> pages;
    void OnPreferences(v::PreferencesNotification* n) { pages.push_back(n->GetPage()); }
};
} // namespace

TEST_F(OSCTabFixture, MoreOpensTheTabsPreferencesPage) {
    PageCatcher catcher;
    using Handler = v::NotificationHandler<PageCatcher, v::PreferencesNotification>;
    app->GetNotificationQueue()->AddHandler(Handler(&catcher, &PageCatcher::OnPreferences));
    v::GUIMenu* options = tab->GetOptionsMenu();
    options->SetHighlightedIndex(options->IndexOfItem("more"));
    tab->OnMenuSelect(options, nullptr);
    app->GetNotificationQueue()->Dispatch();
    app->GetNotificationQueue()->RemoveHandler(Handler(&catcher, &PageCatcher::OnPreferences));
    EXPECT_EQ(catcher.pages, std::vector<std::string>{"osc"});
}

namespace {
// Sends a datagram to the tab's socket and waits until its message waits for the drain.
void SendToTab(MQOSCLogView* tab, Poco::Net::DatagramSocket& from, const mqtest::OSCBytes& bytes) {
    v::OSCUDPSocket* socket = tab->GetSocket();
    const std::size_t before = socket->messageReceivedEvent.GetPendingCount() + socket->messageReceivedEvent.GetDroppedCount();
    from.sendTo(bytes.data(), static_cast<int>(bytes.size()),
                Poco::Net::SocketAddress("127.0.0.1", socket->GetUDPSocket()->GetSocket()->address().port()));
    ASSERT_TRUE(mqtest::WaitUntil([&] {
        return socket->messageReceivedEvent.GetPendingCount() + socket->messageReceivedEvent.GetDroppedCount() > before;
    }));
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}
} // namespace

// A forward the socket refuses (an IPv6 target from an IPv4-only socket) writes no SEND line but
// a warning, once per target and cause and again after a change of the forward keys; one that
// goes out writes it and the peer gets the datagram.
TEST_F(OSCTabFixture, SendLineOnlyForAForwardThatWentOut) {
    mqtest::ScopedCapture capture(v::GetLogger("mq"), Poco::Message::PRIO_INFORMATION);
    Poco::Net::DatagramSocket peer(Poco::Net::SocketAddress("127.0.0.1", 0));
    peer.setReceiveTimeout(Poco::Timespan(5, 0));
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0));
    EnableOnAFreePort();
    v::Config& config = Config();
    config.Set<bool>(MQConfigKeys::kOscForwardEnable, true);
    config.Set<std::string>(MQConfigKeys::kOscForwardSendHost, "::1");
    config.Set<unsigned int>(MQConfigKeys::kOscForwardSendPort, peer.address().port());
    Dispatch();
    ASSERT_NE(tab->GetSocket(), nullptr);
    ASSERT_TRUE(tab->IsForwarding());

    mqtest::OSCBytes bytes;
    bytes.Str("/fwd").Str(",i").Int(7);
    SendToTab(tab, sender, bytes);
    SendToTab(tab, sender, bytes);
    Dispatch();
    std::string text = tab->GetText();
    EXPECT_EQ(Occurrences(text, "RECEIVE    | "), 2u) << text;
    EXPECT_EQ(text.find("SEND       | "), std::string::npos) << text;
    const std::string target = "[::1]:" + std::to_string(peer.address().port());
    const std::string warning = "OSC forwarding to " + target + " failed: Address family not supported by protocol";
    EXPECT_EQ(capture->Lines(), std::vector<std::string>({warning}));
    EXPECT_EQ(capture->Priorities(), std::vector<int>({Poco::Message::PRIO_WARNING}));
    // Said again after the forward keys change.
    config.Set<bool>(MQConfigKeys::kOscForwardEnable, false);
    Dispatch();
    config.Set<bool>(MQConfigKeys::kOscForwardEnable, true);
    Dispatch();
    SendToTab(tab, sender, bytes);
    Dispatch();
    EXPECT_EQ(capture->Lines(), std::vector<std::string>({warning, warning}));

    config.Set<std::string>(MQConfigKeys::kOscForwardSendHost, "127.0.0.1");
    Dispatch();
    SendToTab(tab, sender, bytes);
    Dispatch();
    text = tab->GetText();
    EXPECT_NE(text.find("SEND       | ENDPOINT(127.0.0.1:" + std::to_string(peer.address().port()) + ")"), std::string::npos)
        << text;
    char buffer[64];
    Poco::Net::SocketAddress from;
    EXPECT_EQ(peer.receiveFrom(buffer, sizeof buffer, from), static_cast<int>(bytes.bytes.size()));
}

// Under a burst that the queue to the main thread cannot hold, every received message is still
// forwarded, in the order received; the messages shown get their SEND lines after their own.
TEST_F(OSCTabFixture, ForwardsEveryMessageAlsoThoseTheLogDrops) {
    Poco::Net::DatagramSocket peer(Poco::Net::SocketAddress("127.0.0.1", 0));
    peer.setReceiveTimeout(Poco::Timespan(20, 0));
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0));
    EnableOnAFreePort();
    v::Config& config = Config();
    config.Set<bool>(MQConfigKeys::kOscForwardEnable, true);
    config.Set<std::string>(MQConfigKeys::kOscForwardSendHost, "127.0.0.1");
    config.Set<unsigned int>(MQConfigKeys::kOscForwardSendPort, peer.address().port());
    Dispatch();
    ASSERT_NE(tab->GetSocket(), nullptr);
    ASSERT_TRUE(tab->IsForwarding());
    // A small queue, so that a short burst overflows it.
    tab->GetSocket()->messageReceivedEvent.SetPendingLimit(100, 1 << 24, "OSC messages");
    const int kSent = 1000;
    std::vector<char> buffer(256);
    Poco::Net::SocketAddress from;
    for (int i = 0; i < kSent; ++i) {
        const mqtest::OSCBytes bytes = mqtest::OSCBytes::Message("/n", i);
        sender.sendTo(bytes.data(), static_cast<int>(bytes.size()),
                      Poco::Net::SocketAddress("127.0.0.1", tab->GetSocket()->GetUDPSocket()->GetSocket()->address().port()));
        // One at a time: no system buffer overflows, and the forward's order is checked.
        const int n = peer.receiveFrom(buffer.data(), static_cast<int>(buffer.size()), from);
        ASSERT_EQ(std::string(buffer.data(), static_cast<std::size_t>(n)), std::string(bytes.data(), bytes.size()))
            << "forward " << i;
    }
    // Forwarded first, then queued: the last one may still be on its way to the queue.
    v::Event<Poco::SharedPtr<v::OSCReceivedMessage>>& event = tab->GetSocket()->messageReceivedEvent;
    ASSERT_TRUE(mqtest::WaitUntil([&] { return event.GetPendingCount() + event.GetDroppedCount() == static_cast<uint64_t>(kSent); }));
    EXPECT_EQ(event.GetDroppedCount(), static_cast<uint64_t>(kSent - 100));
    Dispatch();
    const std::string text = tab->GetText();
    EXPECT_EQ(Occurrences(text, "RECEIVE    | "), 100u);
    EXPECT_EQ(Occurrences(text, "SEND       | "), 100u);
    // The newest hundred, each RECEIVE line followed by its SEND line.
    std::istringstream lines(text);
    std::string line, previous;
    int shown = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("SEND       | ", 0) == 0) {
            EXPECT_EQ(previous.rfind("RECEIVE    | ", 0), 0u) << line;
            EXPECT_EQ(previous.substr(previous.find("ADDRESS(")), line.substr(line.find("ADDRESS(")));
            ++shown;
        }
        previous = line;
    }
    EXPECT_EQ(shown, 100);
    EXPECT_NE(text.find("ADDRESS(/n) INT32(900)"), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(text.find("ADDRESS(/n) INT32(899)"), std::string::npos);
}

// The forward host is resolved when the tab is made and again only when a forward key changes;
// reconnects (enabling, port, IP version) only check the resolved address against the receive
// port again.
TEST(OSCTabForward, HostIsResolvedOnlyWhenAForwardKeyChanges) {
    using namespace MQConfigKeys;
    const auto freePort = [] {
        Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        return static_cast<unsigned int>(probe.address().port());
    };
    const unsigned int receive = freePort(), other = freePort();
    Moniquor* app = new Moniquor();
    g_moniquor = app;
    v::Config& config = app->GetConfig();
    MQSetConfigDefaults(config);
    config.SetNotificationsEnabled(true);
    // As loaded from app.cfg: the keys are set before the tab exists, their notifications follow.
    config.Set<std::string>(kOscAdvertise, "DISABLED");
    config.Set<unsigned int>(kOscUdpReceivePort, receive);
    config.Set<bool>(kOscForwardEnable, true);
    config.Set<std::string>(kOscForwardSendHost, "localhost");
    config.Set<unsigned int>(kOscForwardSendPort, 9999u);
    config.Set<bool>(kOscEnable, true);
    auto* tab = new MQOSCLogView(-1);
    const auto dispatch = [&] {
        app->GetNotificationQueue()->Dispatch();
        app->GetEventQueue()->Dispatch();
    };
    dispatch();
    ASSERT_NE(tab->GetSocket(), nullptr);
    EXPECT_EQ(tab->GetForwardLookups(), 1u);
    EXPECT_TRUE(tab->IsForwarding());

    struct Step {
        const char* what;
        std::function<void()> change;
        unsigned lookups;
        bool forwarding;
    } steps[] = {
        {"receive port", [&] { config.Set<unsigned int>(kOscUdpReceivePort, other); }, 1, true},
        {"IP version", [&] { config.Set<unsigned int>(kOscIpVersion, 0u); }, 1, true},
        {"off and on", [&] { config.Set<bool>(kOscEnable, false); config.Set<bool>(kOscEnable, true); }, 1, true},
        {"timestamps", [&] { config.Set<bool>(kOscDisplayTimestamp, true); }, 1, true},
        {"forward host", [&] { config.Set<std::string>(kOscForwardSendHost, "127.0.0.1"); }, 2, true},
        {"forward port", [&] { config.Set<unsigned int>(kOscForwardSendPort, 9998u); }, 3, true},
        {"forward off", [&] { config.Set<bool>(kOscForwardEnable, false); }, 3, false},
        {"forward on", [&] { config.Set<bool>(kOscForwardEnable, true); }, 4, true},
        // The own receive port is refused; moving the receive port away needs no new look-up.
        {"forward to the own port", [&] { config.Set<unsigned int>(kOscForwardSendPort, other); }, 5, false},
        {"receive port moves away", [&] { config.Set<unsigned int>(kOscUdpReceivePort, receive); }, 5, true},
    };
    for (const Step& step : steps) {
        step.change();
        dispatch();
        EXPECT_EQ(tab->GetForwardLookups(), step.lookups) << step.what;
        EXPECT_EQ(tab->IsForwarding(), step.forwarding) << step.what;
    }
    tab->release();
    app->GetNotificationQueue()->Clear();
    g_moniquor = nullptr;
    delete app;
}

// A burst the frame loop does not drain in time: beyond what may wait for the log the oldest
// messages are dropped unformatted, yet the rate label counts every message, and the log ends
// with the same lines it would have kept without the drop.
TEST_F(OSCTabFixture, RateCountsMessagesDroppedBeforeTheLog) {
    ClockGuard clock;
    g_now = 0;
    const unsigned int receivePort = EnableOnAFreePort();
    Dispatch();
    ASSERT_NE(tab->GetSocket(), nullptr);
    v::Event<Poco::SharedPtr<v::OSCReceivedMessage>>& received = tab->GetSocket()->messageReceivedEvent;
    // A small limit keeps the test quick; the program's own is far larger.
    received.SetPendingLimit(1000, 0, "OSC messages");
    Dispatch();
    tab->rateWindowStart = 0;
    tab->Update();
    const uint64_t before = tab->rateCount;

    Poco::Net::DatagramSocket peer(Poco::Net::SocketAddress("127.0.0.1", 0));
    const Poco::Net::SocketAddress to("127.0.0.1", static_cast<Poco::UInt16>(receivePort));
    const int bundles = 5, perBundle = 1000;
    for (int b = 0; b < bundles; ++b) {
        mqtest::OSCBytes bundle;
        bundle.Bundle();
        for (int i = 0; i < perBundle; ++i) bundle.Element(mqtest::OSCBytes::Message("/m/" + std::to_string(b * perBundle + i), i));
        peer.sendTo(bundle.data(), static_cast<int>(bundle.size()), to);
        // One at a time, so that the kernel's buffer drops nothing.
        const uint64_t expected = static_cast<uint64_t>((b + 1) * perBundle);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (received.GetPendingCount() + received.GetDroppedCount() < expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(received.GetPendingCount() + received.GetDroppedCount(), expected);
    }
    EXPECT_EQ(received.GetDroppedCount(), static_cast<uint64_t>(bundles * perBundle - 1000));
    Dispatch();  // the messages become lines
    Dispatch();  // the lines reach the rate count
    tab->Update();
    EXPECT_EQ(tab->rateCount - before, static_cast<uint64_t>(bundles * perBundle));

    const std::string text = tab->GetText();
    const int last = bundles * perBundle - 1;
    EXPECT_NE(text.find("ADDRESS(/m/" + std::to_string(last) + ")"), std::string::npos);
    EXPECT_NE(text.find("ADDRESS(/m/" + std::to_string(last - 249) + ")"), std::string::npos);
    EXPECT_EQ(text.find("ADDRESS(/m/" + std::to_string(last - 250) + ")"), std::string::npos);
}

}  // namespace MQ_TEST_FILE
