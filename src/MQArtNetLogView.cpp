#include "MQArtNetLogView.h"

#include "v/v_GUILayout.h"
#include "v/v_GUIScrollPanel.h"
#include "v/v_GUISplitView.h"
#include "v/v_Log.h"
#include "v/v_Time.h"

#include <Poco/NumberFormatter.h>

#include <algorithm>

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

const unsigned kReceiveBit = 1u << 2;
const unsigned kSendBit = 1u << 3;
const unsigned kConnectBit = 1u << 0;
const unsigned kDisconnectBit = 1u << 1;
const double kPollInterval = 2600.0;

} // namespace

MQArtNetLogView::MQArtNetLogView(v::EventQueue* queue, int fontSize, float scale)
    : eventQueue(queue), logger(v::GetLogger("MQArtNetLogView")) {
    auto* column = new v::GUILayoutVertical();
    column->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(column);
    for (const MQArtNetMessageRow& row : kMQArtNetMessageRows) opcodeFilter[row.opcode] = false;

    const int f = std::clamp(fontSize, 8, 100);
    auto* split = new v::GUISplitView();
    split->SetOrientation(1);
    split->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    AddView(split);
    split->release();

    // Lower pane: the scrolling grid of 512 cells.
    v::GUIView* lower = split->GetSecondPane();
    auto* lowerColumn = new v::GUILayoutVertical();
    lowerColumn->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    lower->SetLayout(lowerColumn);
    auto* panel = new v::GUIScrollPanel();
    panel->backgroundColor = v::Color(0, 0, 0, 1);
    panel->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    lower->AddView(panel);
    panel->release();
    cellGrid = new v::GUIView();
    cellGrid->backgroundColor = v::Color(0, 0, 0, 1);
    cellGrid->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    auto* rows = new v::GUILayoutRows();
    rows->SetPadding(2, 2, 2, 2);
    rows->SetSpacing(2, 2);
    rows->SetSizing(v::GUILayoutSizing{2, 3, 1.0f, 1.0f});
    cellGrid->SetLayout(rows);
    const float side = 4.0f * static_cast<float>(f) * scale;
    const int labelSize = static_cast<int>(static_cast<float>(f) * scale);
    cells.reserve(512);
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
    auto* upperStack = new v::GUILayoutStack();
    upperStack->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    upper->SetLayout(upperStack);
    logView = new v::GUILogView();
    logView->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    logView->highlighter = &highlighter;
    logView->SetFontSize(f);
    logView->SetMaxLines(250);
    upper->AddView(logView);
    logView->release();

    channelInfoView = new MQArtNetChannelInfoView();
}

MQArtNetLogView::~MQArtNetLogView() {
    CloseEndpoint(false);
    if (channelInfoView) channelInfoView->release();
    logView->highlighter = nullptr;
}

void MQArtNetLogView::SetEnabled(bool on) {
    if (on == enabled) return;
    enabled = on;
    Reconnect();
}

void MQArtNetLogView::SetAllMessages(bool on) {
    for (auto& entry : opcodeFilter) entry.second = on;
}

bool MQArtNetLogView::IsOn(int opcode) const {
    auto it = opcodeFilter.find(opcode);
    return it != opcodeFilter.end() && it->second;
}

void MQArtNetLogView::Clear() {
    logView->Clear();
    ResetCells();
}

void MQArtNetLogView::AddMarker() { logView->AppendLine("MARKER", Poco::Timestamp()); }

void MQArtNetLogView::CloseEndpoint(bool writeLine) {
    if (!artNetController) return;
    artNetController->packetReceivedEvent.RemoveHandler(
        v::EventHandler<MQArtNetLogView, Poco::SharedPtr<v::ArtNetPacket>>(this, &MQArtNetLogView::OnPacket));
    if (writeLine && artNetController->GetUDPSocket()->GetSocket() && (eventFilter & kDisconnectBit))
        logView->AppendLine("DISCONNECT | ENDPOINT(" + artNetController->GetLocalAddress().toString() + ")",
                            Poco::Timestamp());
    delete artNetController;
    artNetController = nullptr;
}

Poco::Net::NetworkInterface MQArtNetLogView::ChooseInterface(const Poco::Net::NetworkInterface::List& list,
                                                             const std::string& name) {
    auto qualifies = [](const Poco::Net::NetworkInterface& iface) {
        return !iface.addressList().empty() && iface.address(0).family() == Poco::Net::IPAddress::IPv4;
    };
    if (!name.empty())
        for (const auto& iface : list)
            if (qualifies(iface) && iface.name() == name) return iface;
    Poco::Net::NetworkInterface choice;
    bool chosen = false;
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
        list = Poco::Net::NetworkInterface::list(true, true);
    } catch (const Poco::Exception&) {
    }
    return ChooseInterface(list, name);
}

void MQArtNetLogView::Reconnect() {
    CloseEndpoint(true);
    if (!IsEnabled()) return;
    const Poco::Net::NetworkInterface iface = FindInterface(interfaceName);
    // Without an up interface holding an IPv4 address there is no local address to bind.
    if (iface.addressList().empty() || iface.address(0).family() != Poco::Net::IPAddress::IPv4) {
        logger.warning("No network interface with an IPv4 address: the Art-Net endpoint stays closed");
        return;
    }
    if (iface.name() != interfaceName) interfaceName = iface.name();
    const Poco::Net::IPAddress local = iface.address(0);
    Poco::Net::IPAddress broadcast = local;
    if (!local.isLoopback()) {
        try {
            broadcast = iface.broadcastAddress(0);
        } catch (const Poco::Exception&) {
            broadcast = Poco::Net::IPAddress();
        }
    }
    if (broadcast.isWildcard()) broadcast = Poco::Net::IPAddress("255.255.255.255");
    std::vector<unsigned char> mac;
    try {
        mac = iface.macAddress();
    } catch (const Poco::Exception&) {
    }
    artNetController = new v::ArtNetController(Poco::Net::SocketAddress(local, v::ARTNET_PORT), broadcast, mac,
                                               "Moniquor", "Moniquor Art-Net Monitor", 0);
    if (eventQueue) artNetController->packetReceivedEvent.SetEventQueue(eventQueue);
    if (eventQueue) artNetController->GetUDPSocket()->receiveEvent.SetEventQueue(eventQueue);
    artNetController->packetReceivedEvent.AddHandler(
        v::EventHandler<MQArtNetLogView, Poco::SharedPtr<v::ArtNetPacket>>(this, &MQArtNetLogView::OnPacket));
    if (artNetController->GetUDPSocket()->GetSocket()) {
        if (eventFilter & kConnectBit)
            logView->AppendLine("CONNECT    | ENDPOINT(" + artNetController->GetLocalAddress().toString() + ")",
                                Poco::Timestamp());
        lastPollTime = v::GetElapsedMilliseconds();
        Poll();
    }
}

void MQArtNetLogView::Poll() {
    // A poll that did not go out writes no line.
    if (!artNetController || !artNetController->SendPoll()) return;
    if ((eventFilter & kSendBit) && IsOn(0x2000))
        logView->AppendLine(MQArtNetPollSentLine(artNetController->GetBroadcastAddress(), v::ARTNET_PORT),
                            Poco::Timestamp());
}

void MQArtNetLogView::ReplyToPoll(const Poco::Net::SocketAddress& peer) {
    if (!artNetController || !artNetController->SendPollReply(peer)) return;
    if ((eventFilter & kSendBit) && IsOn(0x2100)) logView->AppendLine(MQArtNetPollReplySentLine(peer), Poco::Timestamp());
}

void MQArtNetLogView::Update() {
    const double now = v::GetElapsedMilliseconds();
    if (now - lastRateTime >= 1000.0) {
        rateText = Poco::NumberFormatter::format(static_cast<double>(packetCount) / ((now - lastRateTime) * 0.001), 2);
        packetCount = 0;
        lastRateTime = now;
    }
    if (now - lastPollTime >= kPollInterval) {
        Poll();
        lastPollTime = now;
    }
}

bool MQArtNetLogView::OnPacket(void*, Poco::SharedPtr<v::ArtNetPacket>* value) {
    ++packetCount;
    if (!value || !*value) return true;
    const v::ArtNetPacket& packet = **value;
    const int opcode = packet.GetOpcode();
    const bool receiveLines = (eventFilter & kReceiveBit) != 0;
    std::string line;
    if (opcode == v::ARTNET_OP_POLL) {
        if (!IsOn(opcode)) return true;
        if (receiveLines && MQFormatArtNetPacketLine(line, packet)) logView->AppendLine(line, packet.GetTime());
        ReplyToPoll(packet.GetPeer());
        return true;
    }
    if (opcode == v::ARTNET_OP_DMX) {
        auto* dmx = dynamic_cast<const v::ArtNetDMXPacket*>(&packet);
        if (!dmx) return true;
        MQApplyDMXToCells(cells, selectedUniverse, *dmx);
    }
    if (receiveLines && IsOn(opcode) && MQFormatArtNetPacketLine(line, packet))
        logView->AppendLine(line, packet.GetTime());
    return true;
}

void MQArtNetLogView::ResetCells() {
    for (MQArtNetSliderView* cell : cells) {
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
    if (universe == selectedUniverse) return;
    selectedUniverse = universe;
    ResetCells();
}
