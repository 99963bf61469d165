#include "MQOSCLogView.h"

#include "MQConfigKeys.h"
#include "MQPortRules.h"
#include "Moniquor.h"

#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"
#include "v/v_OSC.h"
#include "v/v_OSCLogLine.h"
#include "v/v_OSCMessage.h"
#include "v/v_UDPSocket.h"
#include "v/v_ZeroConf.h"

#include <Poco/Format.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/String.h>
#include <Poco/Timestamp.h>

#include <algorithm>

namespace {
using MessageHandler = v::EventHandler<MQOSCLogView, Poco::SharedPtr<v::OSCReceivedMessage>>;
using ConfigHandler = v::NotificationHandler<MQOSCLogView, v::ConfigNotification>;

v::Config& Config() { return g_moniquor->GetConfig(); }

bool IsOpen(const v::OSCUDPSocket* s) { return s->GetUDPSocket() && s->GetUDPSocket()->GetSocket(); }
} // namespace

int MQOSCLogView::ParseAdvertiseMode(const std::string& text) {
    if (Poco::icompare(text, "DISABLED") == 0 || text == "false") return 0;
    if (Poco::icompare(text, "DEFAULT") == 0 || text == "true") return 1;
    if (Poco::icompare(text, "CUSTOM") == 0) return 2;
    return 1;
}

MQOSCLogView::MQOSCLogView(int fontId) : log(v::GetLogger("mq")) {
    using namespace MQConfigKeys;
    auto* layout = new v::GUILayoutVertical();
    layout->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(layout);
    v::Config& config = Config();
    port = static_cast<int>(std::min(config.Get<unsigned int>(kOscUdpReceivePort, 0u), 65536u));
    ipv6 = config.Get<unsigned int>(kOscIpVersion, 0u) != 0;
    multicastGroup = config.Get<std::string>(kOscUdpMulticastGroup, "");
    advertiseMode = ParseAdvertiseMode(config.Get<std::string>(kOscAdvertise, ""));

    widget = new v::GUIOSCLogView(false);
    if (fontId != -1) widget->GetLogView()->SetFont(fontId);
    widget->GetLogView()->SetMaxLines(ConfiguredMaxLines());
    AddView(widget);
    widget->release();
    widget->SetShowTimestamp(config.Get<bool>(kOscDisplayTimestamp, false));
    const char* events[] = {kOscEventsConnect, kOscEventsDisconnect, kOscEventsReceive, kOscEventsSend};
    for (unsigned bit = 0; bit < 4; ++bit) widget->SetEventFilter(bit, config.Get<bool>(events[bit], true));
    UpdateForward();
    g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQOSCLogView::OnConfig));
}

MQOSCLogView::~MQOSCLogView() {
    if (g_moniquor) g_moniquor->GetNotificationQueue()->RemoveHandler(ConfigHandler(this, &MQOSCLogView::OnConfig));
    CloseSocket();
}

bool MQOSCLogView::IsEnabled() { return Config().Get<bool>(MQConfigKeys::kOscEnable, false); }

void MQOSCLogView::SetEnabled(bool on) { Config().Set<bool>(MQConfigKeys::kOscEnable, on); }

v::GUILogView* MQOSCLogView::GetLogView() { return widget->GetLogView(); }

void MQOSCLogView::AppendConnectionLine(const std::string& head, const std::string& suffix) {
    std::string line = head + "ENDPOINT(";
    v::AppendOSCLogEndpoint(line, socket->GetUDPSocket()->GetSocket()->address());
    line += ")" + suffix;
    widget->GetLogView()->AppendLine(line, Poco::Timestamp());
}

void MQOSCLogView::CloseSocket() {
    if (socket) {
        socket->messageReceivedEvent.RemoveHandler(MessageHandler(this, &MQOSCLogView::OnMessage));
        if (IsOpen(socket) && (widget->eventFilter & 2u)) AppendConnectionLine("DISCONNECT | ", "");
        delete socket;
        socket = nullptr;
    }
    delete advertiser;
    advertiser = nullptr;
}

void MQOSCLogView::Reconnect() {
    CloseSocket();
    if (!IsEnabled() || !MQIsUsablePort(static_cast<unsigned int>(port))) return;
    socket = new v::OSCUDPSocket(static_cast<unsigned short>(port), ipv6 ? 1 : 0);
    socket->messageReceivedEvent.AddHandler(MessageHandler(this, &MQOSCLogView::OnMessage));
    if (IsOpen(socket)) {
        std::string suffix;
        if (!multicastGroup.empty()) {
            try {
                socket->GetUDPSocket()->GetSocket()->joinGroup(Poco::Net::IPAddress(multicastGroup));
                V_LOG_DEBUG(v::GetFrameworkLogger(), Poco::format("Joined multicast group: '%s'", multicastGroup));
                suffix = " MULTICAST(" + multicastGroup + ")";
            } catch (const Poco::Exception& e) {
                V_LOG_DEBUG(v::GetFrameworkLogger(), Poco::format("Join multicast group failed: '%s'", e.displayText()));
            }
        }
        if (widget->eventFilter & 1u) AppendConnectionLine("CONNECT    | ", suffix);
    }
    if (advertiseMode != 0) {
        std::string name = advertiseMode == 2 ? Config().Get<std::string>(MQConfigKeys::kOscAdvertiseCustom, "") : "";
        advertiser = new v::ZeroConfAdvertiser("_osc._udp.", port, name, "", {});
        advertiser->Start();
    }
    // The forward target may have become this tab's own endpoint.
    UpdateForward();
}

// Resolved here, when a setting changes, never per message.
void MQOSCLogView::UpdateForward() {
    using namespace MQConfigKeys;
    forwardAddress.reset();
    v::Config& config = Config();
    if (!config.Get<bool>(kOscForwardEnable, false)) return;
    Poco::Net::SocketAddress address;
    std::string reason;
    const unsigned int receivePort = socket ? static_cast<unsigned int>(port) : 0u;
    if (MQMakeForwardAddress(config.Get<std::string>(kOscForwardSendHost, ""),
                             config.Get<unsigned int>(kOscForwardSendPort, 0u), receivePort, address, reason)) {
        forwardAddress.reset(new Poco::Net::SocketAddress(address));
    } else {
        V_LOG_WARNING(log, "OSC forwarding off: " + reason);
    }
}

bool MQOSCLogView::OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>* message) {
    if (!message || message->isNull()) return false;
    widget->LogMessage(**message, true);
    if (!socket || !forwardAddress || !socket->GetUDPSocket()) return false;
    try {
        const v::OSCReceivedMessage& m = **message;
        if (!socket->GetUDPSocket()->SendTo(*forwardAddress, m.GetData(), static_cast<unsigned int>(m.GetSize())))
            return false;
        v::OSCReceivedMessage sent(m.GetData(), m.GetSize(), *forwardAddress);
        widget->LogMessage(sent, false);
    } catch (const std::exception&) {
    }
    return false;
}

void MQOSCLogView::OnConfig(v::ConfigNotification* notification) {
    using namespace MQConfigKeys;
    const std::string& key = notification->GetKey();
    v::Config& config = Config();
    if (key == kGeneralLogMax) {
        unsigned int lines = config.Get<unsigned int>(key, 250u);
        widget->GetLogView()->SetMaxLines(lines == 0 ? 1 : lines);
    } else if (key == kGeneralLogFontSize) {
        widget->GetLogView()->SetFontSize(static_cast<int>(std::min(std::max(config.Get<unsigned int>(key, 0u), 8u), 100u)));
    } else if (key == kOscEnable) {
        const bool on = config.Get<bool>(key, false);
        if (on && config.Get<bool>(kOscAutoClearEnable, false)) Clear();
        widget->SetActive(on);
        Reconnect();
    } else if (key == kOscUdpReceivePort) {
        const int value = static_cast<int>(std::min(config.Get<unsigned int>(key, 0u), 65536u));
        if (value != port) {
            port = value;
            Reconnect();
        }
    } else if (key == kOscIpVersion) {
        const bool value = config.Get<unsigned int>(key, 0u) != 0;
        if (value != ipv6) {
            ipv6 = value;
            Reconnect();
        }
    } else if (key == kOscUdpMulticastGroup) {
        const std::string value = config.Get<std::string>(key, "");
        if (value != multicastGroup) {
            multicastGroup = value;
            Reconnect();
        }
    } else if (key == kOscAdvertise) {
        const int mode = ParseAdvertiseMode(config.Get<std::string>(key, ""));
        if (mode != advertiseMode) {
            advertiseMode = mode;
            Reconnect();
        }
    } else if (key == kOscAdvertiseCustom) {
        if (advertiseMode == 2) Reconnect();
    } else if (key == kOscForwardEnable || key == kOscForwardSendHost || key == kOscForwardSendPort) {
        UpdateForward();
    } else if (key == kOscDisplayTimestamp) {
        widget->SetShowTimestamp(config.Get<bool>(key, false));
    } else if (key.compare(0, 11, "osc.events.") == 0) {
        const char* events[] = {kOscEventsConnect, kOscEventsDisconnect, kOscEventsReceive, kOscEventsSend};
        for (unsigned bit = 0; bit < 4; ++bit) widget->SetEventFilter(bit, config.Get<bool>(events[bit], true));
    }
}
