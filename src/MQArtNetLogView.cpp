/*
 * Builds and runs the Art-Net tab. The constructor reads the "artnet.*" settings and builds the
 * toolbar, the Messages menu, and a split view with the log above and a universe stepper over a
 * 512-cell DMX grid below. Reconnect replaces the v::ArtNetController and subscribes
 * OnPacketQueued and FlushLines to its packet event, and Update sends a poll each kPollInterval. A
 * received packet reaches the log only if it passes both eventFilter (bit flags) and opcodeFilter
 * (a per-opcode map), while DMX packets for selectedUniverse also drive the cells. OnConfig
 * applies configuration notifications, rereading filters, font size, universe or interface and
 * reconnecting when the enabled state or interface changes.
 */
#include "MQArtNetLogView.h"

#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "v/v_Config.h"
#include "v/v_Display.h"
#include "v/v_GUI.h"
#include "v/v_GUIButton.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUISplitView.h"
#include "v/v_Graphics2D.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"

#include <algorithm>

// Rows appear in the Messages menu in this order; key is both the menu item id and the
// configuration key ReadMessages reads, and opcode is the opcodeFilter key IsOn looks up.
const MQArtNetMessageRow kMQArtNetMessageRows[37] = {
    {"artnet.messages.poll", 0x2000, "POLL"},
    {"artnet.messages.poll_reply", 0x2100, "POLL_REPLY"},
    {"artnet.messages.diag_data", 0x2300, "DIAG_DATA"},
    {"artnet.messages.command", 0x2400, "COMMAND"},
    {"artnet.messages.data_request", 0x2700, "DATA_REQUEST"},
    {"artnet.messages.data_reply", 0x2800, "DATA_REPLY"},
    {"artnet.messages.dmx", 0x5000, "DMX"},
    {"artnet.messages.nzs", 0x5100, "NZS"},
    {"artnet.messages.sync", 0x5200, "SYNC"},
    {"artnet.messages.address", 0x6000, "ADDRESS"},
    {"artnet.messages.input", 0x7000, "INPUT"},
    {"artnet.messages.tod_request", 0x8000, "TOD_REQUEST"},
    {"artnet.messages.tod_data", 0x8100, "TOD_DATA"},
    {"artnet.messages.tod_control", 0x8200, "TOD_CONTROL"},
    {"artnet.messages.rdm", 0x8300, "RDM"},
    {"artnet.messages.rdm_sub", 0x8400, "RDM_SUB"},
    {"artnet.messages.video_setup", 0xA010, "VIDEO_SETUP"},
    {"artnet.messages.video_palette", 0xA020, "VIDEO_PALETTE"},
    {"artnet.messages.video_data", 0xA040, "VIDEO_DATA"},
    {"artnet.messages.mac_master", 0xF000, "MAC_MASTER"},
    {"artnet.messages.mac_slave", 0xF100, "MAC_SLAVE"},
    {"artnet.messages.firmware_master", 0xF200, "FIRMWARE_MASTER"},
    {"artnet.messages.firmware_reply", 0xF300, "FIRMWARE_REPLY"},
    {"artnet.messages.file_tn_master", 0xF400, "FILE_TN_MASTER"},
    {"artnet.messages.file_fm_master", 0xF500, "FILE_FN_MASTER"},
    {"artnet.messages.file_fn_reply", 0xF600, "FILE_FN_REPLY"},
    {"artnet.messages.ip_prog", 0xF800, "IP_PROG"},
    {"artnet.messages.ip_prog_reply", 0xF900, "IP_PROG_REPLY"},
    {"artnet.messages.media", 0x9000, "MEDIA"},
    {"artnet.messages.media_patch", 0x9100, "MEDIA_PATCH"},
    {"artnet.messages.media_control", 0x9200, "MEDIA_CONTROL"},
    {"artnet.messages.media_control_reply", 0x9300, "MEDIA_CONTROL_REPLY"},
    {"artnet.messages.time_code", 0x9700, "TIME_CODE"},
    {"artnet.messages.time_sync", 0x9800, "TIME_SYNC"},
    {"artnet.messages.trigger", 0x9900, "TRIGGER"},
    {"artnet.messages.directory", 0x9A00, "DIRECTORY"},
    {"artnet.messages.directory_reply", 0x9B00, "DIRECTORY_REPLY"},
};

namespace {

// Bit positions of eventFilter; ReadEvents sets bit i from keys[i], so this order must match that
// array (connect, disconnect, receive, send).
const unsigned kConnectBit = 1u << 0;
const unsigned kDisconnectBit = 1u << 1;
const unsigned kReceiveBit = 1u << 2;
const unsigned kSendBit = 1u << 3;
// Compared with the difference of two Now() values in Update.
const double kPollInterval = 2600.0;

using PacketHandler = v::EventHandler<MQArtNetLogView, Poco::SharedPtr<v::ArtNetPacket>>;

// The lines of a drain's packets go into the log together at its end.
PacketHandler Packets(MQArtNetLogView* tab) {
    // Built in one place so that AddHandler in Reconnect and RemoveHandler in CloseEndpoint are
    // given the same target and the same pair of methods.
    return PacketHandler(tab, &MQArtNetLogView::OnPacketQueued, &MQArtNetLogView::FlushLines);
}
using ConfigHandler = v::NotificationHandler<MQArtNetLogView, v::ConfigNotification>;
using SelectionHandler = v::EventHandler<MQArtNetLogView, v::VoidEventArg>;

// Needs g_moniquor to be set; IsEnabled checks it before calling.
v::Config& Config() { return g_moniquor->GetConfig(); }

// rfind starting at position 0 can only match at the start, so this is a prefix test:
// "artnet.events.send" starts with "artnet.events.".
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Limits a configured size to 8..100: 0 (the default when unset) gives 8, and 250 gives 100.
int ClampFontSize(unsigned size) { return static_cast<int>(std::min(std::max(size, 8u), 100u)); }

// The GUI pop-ups open in: the main window's, else the one the view is in.
v::GUI* PopupGUI(v::GUIView* view) {
    if (g_moniquor && g_moniquor->GetMainDisplay()) return g_moniquor->GetMainDisplay()->GetGUI();
    return view->GetGUI();
}

} // namespace

MQArtNetLogView::MQArtNetLogView(int fontId, v::EventQueue* queue)
    : eventQueue(queue), logger(v::GetLogger("mq")) {
    using namespace MQConfigKeys;
    v::Config& config = Config();
    // Read before the log view exists and applied to it once it is built.
    const size_t maxLines = ConfiguredMaxLines();
    interfaceName = config.Get<std::string>(kArtnetUdpReceiveInterface, "");
    // With no stored interface the automatic choice is written back, so later reads and OnConfig
    // compare against the same name.
    if (interfaceName.empty()) {
        const std::string name = FindInterface("").name();
        if (name != interfaceName) {
            interfaceName = name;
            config.Set<std::string>(kArtnetUdpReceiveInterface, name);
        }
    }
    selectedUniverse = config.Get<unsigned int>(kArtnetDmxUniverse, 0u);
    percentDisplay = config.Get<bool>(kArtnetDisplayDmxPercent, false);

    // The Messages menu: "Enable All", "Disable All", then one item per opcode.
    messagesMenu = new v::GUIMenu();
    messagesMenu->SetWidth(185);
    messagesMenu->AddItemWithShortcut("Enable All", "", "enable_all");
    messagesMenu->AddItemWithShortcut("Disable All", "", "disable_all");
    messagesMenu->AddSeparator("");
    for (const MQArtNetMessageRow& row : kMQArtNetMessageRows) messagesMenu->AddItemWithShortcut(row.label, "", row.key);
    BuildToolbar("artnet", false, {"CONNECT", "DISCONNECT", "RECEIVE", "SEND"}, {}, {}, {{"Messages", messagesMenu}});

    const int f = ClampFontSize(config.Get<unsigned int>(kGeneralLogFontSize, 0u));
    split = new v::GUISplitView();
    split->SetOrientation(1);
    split->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    AddView(split);
    split->release();

    // Lower pane: the universe row over the scrolling grid of 512 cells.
    v::GUIView* lower = split->GetSecondPane();
    auto* lowerColumn = new v::GUILayoutVertical();
    lowerColumn->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    lower->SetLayout(lowerColumn);

    auto* universeRow = new v::GUIView();
    universeRow->name = "universe";
    universeRow->backgroundColor = v::Color(0.22f, 0.22f, 0.22f, 1.0f);
    universeRow->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* universeRows = new v::GUILayoutRows();
    universeRows->SetSizing(v::GUILayoutSizing{0, 1, 1.0f, 1.0f});
    universeRows->SetPadding(4, 4, 10, 10);
    universeRows->SetSpacing(10, 5);
    universeRow->SetLayout(universeRows);
    lower->AddView(universeRow);
    universeRow->release();
    auto* universeLabel = new v::GUILabel("UNIVERSE");
    universeLabel->automaticWidth = true;
    universeLabel->SetHeight(23);
    universeLabel->backgroundColor = v::Color(0, 0, 0, 0);
    universeLabel->insetTop = universeLabel->insetBottom = universeLabel->insetLeft = universeLabel->insetRight = 0.0f;
    universeLabel->SetAlignment(v::GUILayoutAlignment{1, 2});
    universeRow->AddView(universeLabel);
    universeLabel->release();
    universeStepper = new v::GUIStepper<int>();
    universeStepper->name = "universeStepper";
    universeStepper->SetSize(110, 23);
    universeStepper->minimum = 0;
    universeStepper->maximum = 32767;
    // The stepper is limited to 0..32767, but selectedUniverse keeps the stored value, so a stored
    // 40000 shows 32767 while DMX is still matched against 40000.
    universeStepper->SetValue(static_cast<int>(std::min(selectedUniverse, 32767u)));
    // The stepper only writes the configuration; the universe actually changes when OnConfig sees
    // kArtnetDmxUniverse.
    universeStepper->changedEvent.AddHandler(SelectionHandler(this, &MQArtNetLogView::OnSelection));
    universeRow->AddView(universeStepper);
    universeStepper->release();

    auto* panel = new v::GUIScrollPanel();
    panel->backgroundColor = v::Color(0, 0, 0, 1);
    panel->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    lower->AddView(panel);
    panel->release();
    cellGrid = new v::GUIView();
    cellGrid->name = "cells";
    cellGrid->backgroundColor = v::Color(0, 0, 0, 1);
    cellGrid->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* rows = new v::GUILayoutRows();
    rows->SetPadding(2, 2, 2, 2);
    rows->SetSpacing(2, 2);
    rows->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    cellGrid->SetLayout(rows);
    const float scale = GetScale();
    // The cell side is four times the clamped font size, scaled: with f = 12 and scale 1.0, cells
    // are 48 by 48 with 12-point labels.
    const float side = 4.0f * static_cast<float>(f) * scale;
    const int labelSize = static_cast<int>(static_cast<float>(f) * scale);
    cells.reserve(512);
    // Cells are pushed in channel order, so cells[i] is channel i + 1; MQApplyDMXToCells relies on
    // this to give data[i] to cells[i].
    for (int ch = 1; ch <= 512; ++ch) {
        auto* cell = new MQArtNetSliderView(this, ch, side, labelSize, percentDisplay);
        cellGrid->AddView(cell);
        cell->release();
        cells.push_back(cell);
    }
    panel->SetContentView(cellGrid);
    cellGrid->release();

    // Upper pane: the log.
    v::GUIView* upper = split->GetFirstPane();
    upper->RemoveAllViews();
    auto* upperStack = new v::GUILayoutStack();
    upperStack->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    upper->SetLayout(upperStack);
    logView = new v::GUILogView();
    logView->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    // Points at a member of this object; the destructor clears it before that member is destroyed.
    logView->highlighter = &highlighter;
    // -1 leaves the log view's own font in place.
    if (fontId != -1) logView->SetFont(fontId);
    logView->SetFontSize(f);
    logView->SetMaxLines(maxLines);
    upper->AddView(logView);
    logView->release();

    logView->showTimestamp = config.Get<bool>(kArtnetDisplayTimestamp, false);
    // Only the filters are read here; the constructor opens no endpoint, so there is no controller
    // until Reconnect runs.
    ReadEvents();
    ReadMessages();

    channelInfoView = new MQArtNetChannelInfoView();
    // Registered last, once every view it touches exists; the destructor removes a matching
    // handler first.
    g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQArtNetLogView::OnConfig));
}

void MQArtNetLogView::OnLayout() {
    v::Graphics2D* g = v::GUI::GraphicsOfCurrentDisplay();
    if (!split || !logView || !g) return;
    // Uses the log's fixed row height when set, otherwise the font's line gap plus line height,
    // rounded up.
    const float row = logView->rowHeight > 0.0f
                          ? logView->rowHeight
                          : std::ceil(g->GetFontLineGap(logView->GetFontSize(), logView->GetFont()) +
                                      g->GetFontLineHeight(logView->GetFontSize(), logView->GetFont()));
    // Room for three rows plus insets plus one: with a 16-pixel row and 4-pixel top and bottom
    // insets, the first pane keeps at least ceil(48 + 8 + 1) = 57 pixels.
    split->SetMinimumFirstPane(std::ceil(3.0f * row + logView->insetTop + logView->insetBottom + 1.0f));
}

MQArtNetLogView::~MQArtNetLogView() {
    // Removed first so that no configuration notification reaches the view while it is being torn
    // down.
    if (g_moniquor) g_moniquor->GetNotificationQueue()->RemoveHandler(ConfigHandler(this, &MQArtNetLogView::OnConfig));
    // false: shutting down writes no DISCONNECT line.
    CloseEndpoint(false);
    if (channelInfoView) channelInfoView->release();
    logView->highlighter = nullptr;
}

bool MQArtNetLogView::IsEnabled() { return g_moniquor && Config().Get<bool>(MQConfigKeys::kArtnetEnable, false); }

void MQArtNetLogView::SetEnabled(bool on) { Config().Set<bool>(MQConfigKeys::kArtnetEnable, on); }

void MQArtNetLogView::ReadEvents() {
    using namespace MQConfigKeys;
    const char* keys[] = {kArtnetEventsConnect, kArtnetEventsDisconnect, kArtnetEventsReceive, kArtnetEventsSend};
    eventFilter = 0;
    // When all four keys are false or absent, eventFilter is 0 and no connect, disconnect, receive
    // or send lines are written.
    for (unsigned bit = 0; bit < 4; ++bit)
        if (Config().Get<bool>(keys[bit], false)) eventFilter |= 1u << bit;
}

void MQArtNetLogView::ReadMessages() {
    v::Config& config = Config();
    // operator[] creates an entry for each of the 37 opcodes; an absent key reads as false, which
    // turns that opcode off.
    for (const MQArtNetMessageRow& row : kMQArtNetMessageRows) opcodeFilter[row.opcode] = config.Get<bool>(row.key, false);
}

bool MQArtNetLogView::IsOn(int opcode) const {
    auto it = opcodeFilter.find(opcode);
    // Opcodes missing from the table have no entry and count as off, so packets that would get the
    // UNKNOWN line are never queued.
    return it != opcodeFilter.end() && it->second;
}

void MQArtNetLogView::Clear() {
    logView->Clear();
    // Also zeroes every cell and its history, not just the text.
    ResetCells();
}

void MQArtNetLogView::AddMarker() { logView->AppendLine("MARKER", Poco::Timestamp()); }

std::string MQArtNetLogView::GetText() { return logView->GetText(); }

double MQArtNetLogView::GetLastLogTime() { return logView->lastLineTime; }

bool MQArtNetLogView::OnSelection(void* sender, v::VoidEventArg*) {
    // Ignores senders other than the stepper; the return value is true in every case.
    if (sender == universeStepper && universeStepper)
        Config().Set<int>(MQConfigKeys::kArtnetDmxUniverse, universeStepper->GetValue());
    return true;
}

void MQArtNetLogView::OnConfig(v::ConfigNotification* notification) {
    using namespace MQConfigKeys;
    // Exact keys are tested before the two prefix branches, so a key matching both is handled by
    // its exact branch.
    if (!notification) return;
    const std::string& key = notification->GetKey();
    v::Config& config = Config();
    if (key == kArtnetEnable) {
        const bool on = config.Get<bool>(key, false);
        // Auto-clear applies only when the tab is being enabled, not disabled.
        if (on && config.Get<bool>(kArtnetAutoClearEnable, false)) Clear();
        ApplyCommonConfig(key);
        // Runs in both directions: when disabled, CloseEndpoint(true) writes the DISCONNECT line
        // and Reconnect returns without opening anything.
        Reconnect();
    } else if (key == kArtnetUdpReceiveInterface) {
        const std::string name = config.Get<std::string>(key, "");
        // Reconnect sets interfaceName before it writes this key, so the notification it triggers
        // matches here and causes no second reconnect.
        if (name != interfaceName) {
            interfaceName = name;
            Reconnect();
        }
    } else if (key == kArtnetDmxUniverse) {
        SelectUniverse(config.Get<unsigned int>(key, 0u));
    } else if (key == kGeneralLogMax) {
        const unsigned int lines = config.Get<unsigned int>(key, 250u);
        // A limit of 0 becomes 1 line; an unset key gives 250.
        logView->SetMaxLines(lines == 0 ? 1 : lines);
    } else if (key == kGeneralLogFontSize) {
        ApplyFontSize(config.Get<unsigned int>(key, 0u));
    } else if (key == kGeneralUiToolbarButtons || key == kArtnetAutoMarker || key == kArtnetAutoTimeout) {
        ApplyCommonConfig(key);
    } else if (key == kArtnetDisplayTimestamp) {
        ApplyCommonConfig(key);
        logView->showTimestamp = config.Get<bool>(key, false);
    } else if (key == kArtnetDisplayDmxPercent) {
        percentDisplay = config.Get<bool>(key, false);
        UpdateMenuChecks(displayMenu);
        ApplyPercentDisplay();
    } else if (StartsWith(key, "artnet.events.")) {
        ApplyCommonConfig(key);
        ReadEvents();
    } else if (StartsWith(key, "artnet.messages.")) {
        // Menu checks come from the configuration first, then opcodeFilter is rebuilt from the
        // same keys.
        UpdateMenuChecks(messagesMenu);
        ReadMessages();
    }
}

void MQArtNetLogView::ApplyFontSize(unsigned size) {
    // Closes open pop-ups, such as the channel pop-up, which was placed against the old cell
    // frame.
    if (v::GUI* gui = PopupGUI(this)) gui->CloseAllPopups();
    const int f = ClampFontSize(size);
    logView->SetFontSize(f);
    const float scale = GetScale();
    // The same sizing rule as the constructor, so resized cells match newly built ones.
    const float side = 4.0f * static_cast<float>(f) * scale;
    const int labelSize = static_cast<int>(static_cast<float>(f) * scale);
    for (MQArtNetSliderView* cell : cells) cell->SetCellSize(side, labelSize);
}

uint64_t MQArtNetLogView::GetDroppedMessages() {
    // Adds the counts of controllers that have already been deleted to the live controller's
    // count.
    return droppedByClosedEndpoints + (artNetController ? artNetController->packetReceivedEvent.GetDroppedCount() : 0);
}

void MQArtNetLogView::CloseEndpoint(bool writeLine) {
    if (!artNetController) return;
    // Detached first so no more packets are queued, then the queued lines are flushed so they come
    // before the DISCONNECT line.
    artNetController->packetReceivedEvent.RemoveHandler(Packets(this));
    logView->FlushLines();
    // Read before delete, since the count lives on the controller's event.
    droppedByClosedEndpoints += artNetController->packetReceivedEvent.GetDroppedCount();
    // The DISCONNECT line requires an open socket and the disconnect bit; a controller that never
    // opened its socket writes nothing.
    if (writeLine && artNetController->GetUDPSocket()->GetSocket() && (eventFilter & kDisconnectBit))
        logView->AppendLine("DISCONNECT | ENDPOINT(" + artNetController->GetLocalAddress().toString() + ")",
                            Poco::Timestamp());
    delete artNetController;
    artNetController = nullptr;
}

Poco::Net::NetworkInterface MQArtNetLogView::ChooseInterface(const Poco::Net::NetworkInterface::List& list,
                                                             const std::string& name) {
    auto qualifies = [](const Poco::Net::NetworkInterface& iface) {
        // Only the first address counts: an interface whose first address is IPv6 does not qualify
        // even if it also has an IPv4 address.
        return !iface.addressList().empty() && iface.address(0).family() == Poco::Net::IPAddress::IPv4;
    };
    if (!name.empty())
        for (const auto& iface : list)
            if (qualifies(iface) && iface.name() == name) return iface;
    Poco::Net::NetworkInterface choice;
    bool chosen = false;
    // Example with no name: the list [lo, eth0, wlan0] picks lo, then eth0 replaces it, then wlan0
    // replaces it, giving wlan0. For [eth0, lo], lo is skipped because a choice already exists. An
    // empty or non-qualifying list returns the default-constructed interface, which Reconnect then
    // rejects.
    for (const auto& iface : list) {
        if (!qualifies(iface)) continue;
        if (chosen && iface.isLoopback()) continue;
        choice = iface;
        chosen = true;
    }
    return choice;
}

Poco::Net::NetworkInterface MQArtNetLogView::FindInterface(const std::string& name) {
    Poco::Net::NetworkInterface::List list;
    try {
        // Poco's list(ipOnly, upOnly): only up interfaces that have IP addresses. If listing
        // fails, the list stays empty and the default interface results.
        list = Poco::Net::NetworkInterface::list(true, true);
    } catch (const Poco::Exception&) {
    }
    return ChooseInterface(list, name);
}

void MQArtNetLogView::Reconnect() {
    // Any current controller is closed first, so at most one exists at a time.
    CloseEndpoint(true);
    if (!IsEnabled()) return;
    const Poco::Net::NetworkInterface iface = FindInterface(interfaceName);
    // Without an up interface holding an IPv4 address there is no local address to bind.
    if (iface.addressList().empty() || iface.address(0).family() != Poco::Net::IPAddress::IPv4) {
        logger.warning("No network interface with an IPv4 address: the Art-Net endpoint stays closed");
        return;
    }
    // When the stored name was unavailable, the automatic choice is saved, with interfaceName
    // updated first (see OnConfig).
    if (iface.name() != interfaceName) {
        interfaceName = iface.name();
        Config().Set<std::string>(MQConfigKeys::kArtnetUdpReceiveInterface, interfaceName);
    }
    const Poco::Net::IPAddress local = iface.address(0);
    Poco::Net::IPAddress broadcast;
    try {
        // If the broadcast address cannot be read, it stays default-constructed before
        // ArtNetPollAddress derives the poll target.
        broadcast = iface.broadcastAddress(0);
    } catch (const Poco::Exception&) {
    }
    broadcast = v::ArtNetPollAddress(local, broadcast);
    std::vector<unsigned char> mac;
    try {
        // A MAC that cannot be read is passed on as an empty vector.
        mac = iface.macAddress();
    } catch (const Poco::Exception&) {
    }
    artNetController = new v::ArtNetController(Poco::Net::SocketAddress(local, v::ARTNET_PORT), broadcast, mac,
                                               "Moniquor", "Moniquor Art-Net Monitor", 0);
    // The constructor's queue wins; with neither queue, no event queue is set on the event.
    v::EventQueue* queue = eventQueue ? eventQueue : g_moniquor->GetEventQueue();
    if (queue) artNetController->packetReceivedEvent.SetEventQueue(queue);
    artNetController->packetReceivedEvent.AddHandler(Packets(this));
    // With no open socket, the controller and handler remain but no CONNECT line is written and no
    // first poll is sent.
    if (artNetController->GetUDPSocket()->GetSocket()) {
        if (eventFilter & kConnectBit)
            logView->AppendLine("CONNECT    | ENDPOINT(" + artNetController->GetLocalAddress().toString() + ")",
                                Poco::Timestamp());
        // Reset before the immediate poll, so Update's next poll comes a full interval later.
        lastPollTime = Now();
        Poll();
    }
}

void MQArtNetLogView::Poll() {
    // A poll that did not go out writes no line.
    if (!artNetController || !artNetController->SendPoll()) return;
    // A send line needs both the send bit and the POLL opcode turned on.
    if ((eventFilter & kSendBit) && IsOn(0x2000))
        logView->AppendLine(MQArtNetPollSentLine(artNetController->GetBroadcastAddress(), v::ARTNET_PORT),
                            Poco::Timestamp());
}

void MQArtNetLogView::ReplyToPoll(const Poco::Net::SocketAddress& peer) {
    if (!artNetController || !artNetController->SendPollReply(peer)) return;
    // Written only if the reply was sent and both the send bit and POLL_REPLY are on.
    if ((eventFilter & kSendBit) && IsOn(0x2100)) logView->AppendLine(MQArtNetPollReplySentLine(peer), Poco::Timestamp());
}

void MQArtNetLogView::Update() {
    const double now = Now();
    // lastPollTime becomes now rather than advancing by the interval, so a late Update shifts the
    // schedule: last 0, Update at 2700, next poll at 5300 or later. Poll returns at once when
    // there is no controller.
    if (now - lastPollTime >= kPollInterval) {
        Poll();
        lastPollTime = now;
    }
    MQLogView::Update();
}

bool MQArtNetLogView::OnPacket(void* sender, Poco::SharedPtr<v::ArtNetPacket>* value) {
    // For a single packet outside a drain, its line is written at once instead of waiting for the
    // drain's flush.
    OnPacketQueued(sender, value);
    FlushLines();
    return true;
}

void MQArtNetLogView::FlushLines() { logView->FlushLines(); }

bool MQArtNetLogView::OnPacketQueued(void*, Poco::SharedPtr<v::ArtNetPacket>* value) {
    // Counted before the null check, so null events are included in the rate.
    ++rateCount;
    if (!value || !*value) return true;
    const v::ArtNetPacket& packet = **value;
    const int opcode = packet.GetOpcode();
    const bool receiveLines = (eventFilter & kReceiveBit) != 0;
    std::string line;
    if (opcode == v::ARTNET_OP_POLL) {
        // With POLL turned off, an ArtPoll gets neither a line nor a reply; the receive bit
        // affects only the line.
        if (!IsOn(opcode)) return true;
        if (receiveLines && MQFormatArtNetPacketLine(line, packet)) logView->QueueLine(line, packet.GetTime(), false);
        ReplyToPoll(packet.GetPeer());
        return true;
    }
    // The cells are updated whatever the receive bit and DMX filter say; a packet with the DMX
    // opcode but another class is dropped with no line.
    if (opcode == v::ARTNET_OP_DMX) {
        auto* dmx = dynamic_cast<const v::ArtNetDMXPacket*>(&packet);
        if (!dmx) return true;
        MQApplyDMXToCells(cells, selectedUniverse, *dmx);
    }
    if (receiveLines && IsOn(opcode) && MQFormatArtNetPacketLine(line, packet))
        logView->QueueLine(line, packet.GetTime(), false);
    return true;
}

void MQArtNetLogView::ResetCells() {
    for (MQArtNetSliderView* cell : cells) {
        // Reapplies the percent mode before zeroing, so the zero is shown in the current format.
        cell->SetShowPercent(percentDisplay);
        cell->ResetValue();
    }
}

void MQArtNetLogView::ApplyPercentDisplay() {
    for (MQArtNetSliderView* cell : cells) {
        cell->SetShowPercent(percentDisplay);
        cell->UpdateValue();
    }
}

void MQArtNetLogView::SelectUniverse(unsigned universe) {
    // Selecting the same universe keeps the values; a different one zeroes the cells, since their
    // values belong to the old universe.
    if (universe == selectedUniverse) return;
    selectedUniverse = universe;
    if (universeStepper) universeStepper->SetValue(static_cast<int>(std::min(universe, 32767u)));
    ResetCells();
}

void MQArtNetLogView::ShowChannelInfo(MQArtNetSliderView* cell) {
    if (!cell || !channelInfoView) return;
    v::GUI* gui = PopupGUI(cell);
    if (!gui) return;
    // The single pop-up is reused: the previous cell's graph is removed and this cell's graph is
    // added.
    channelInfoView->RemoveAllViews();
    channelInfoView->AddView(cell->historyGraph);
    const v::Rectangle<float>& f = cell->GetFrame();
    v::GUIView* parentView = cell->GetParent();
    // The cell frame is in its parent's coordinates and is converted to window coordinates; it
    // grows by one pixel on each side, so a 48 by 48 cell at (50, 50) gives a 50 by 50 rectangle
    // at (49, 49) before conversion.
    const v::GUIPoint origin = parentView ? parentView->ConvertPointToWindow(v::GUIPoint{f.x - 1, f.y - 1})
                                          : v::GUIPoint{f.x - 1, f.y - 1};
    gui->ShowPopup(channelInfoView, cell, v::Rectangle<float>(origin.x, origin.y, f.width + 2, f.height + 2), 1, false);
}
