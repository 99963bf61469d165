/*
 * Implements the OSC tab: the constructor reads its config keys, builds the port and address
 * fields and the log widget, and resolves the forward destination. Reconnect then opens the UDP
 * socket, joins any multicast group and starts ZeroConf advertising. Each received message goes
 * through OnMessageQueued into the widget's queue, and FlushLines writes the queued lines at the
 * end of a drain and hands the messages back to the socket. Forwarding runs on the socket's
 * delivery thread through MQOSCForwarder, whose destination the main thread swaps under a mutex.
 * Config notifications drive every later change, mostly by calling Reconnect, which always closes
 * the old socket first.
 */
#include "MQOSCLogView.h"

#include "MQConfigKeys.h"
#include "MQPortRules.h"
#include "Moniquor.h"

#include "v/v_GUI.h"
#include "v/v_GUILabel.h"
#include "v/v_GUILayout.h"
#include "v/v_GUITextField.h"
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
using FieldHandler = v::EventHandler<MQOSCLogView, v::VoidEventArg>;

v::Config& Config() { return g_moniquor->GetConfig(); }

// Open means both the UDP socket wrapper and its underlying socket exist; the CONNECT and
// DISCONNECT lines are written only in that case.
bool IsOpen(const v::OSCUDPSocket* s) { return s->GetUDPSocket() && s->GetUDPSocket()->GetSocket(); }

// The lines of a drain's messages go into the log together at its end.
MessageHandler ReceiveHandler(MQOSCLogView* tab) {
    // The same construction is used both to add the handler in Reconnect and to remove it in
    // CloseSocket.
    return MessageHandler(tab, &MQOSCLogView::OnMessageQueued, &MQOSCLogView::FlushLines);
}
} // namespace

// Names are matched case-insensitively, but "true" and "false" only exactly; anything else, empty
// included, gives 1. Example: "custom" gives 2, while "False" matches nothing and so gives 1.
int MQOSCLogView::ParseAdvertiseMode(const std::string& text) {
    if (Poco::icompare(text, "DISABLED") == 0 || text == "false") return 0;
    if (Poco::icompare(text, "DEFAULT") == 0 || text == "true") return 1;
    if (Poco::icompare(text, "CUSTOM") == 0) return 2;
    return 1;
}

MQOSCForwarder::MQOSCForwarder(Poco::Logger& logger) : log(logger) {}

// The copy is made before the lock is taken. Holding it in a shared_ptr lets a Forward already in
// progress keep its old destination after it is replaced here.
void MQOSCForwarder::SetDestination(const Poco::Net::SocketAddress* to, bool sayFailuresAgain) {
    std::shared_ptr<const Poco::Net::SocketAddress> next;
    if (to) next = std::make_shared<const Poco::Net::SocketAddress>(*to);
    Poco::FastMutex::ScopedLock lock(mutex);
    destination = std::move(next);
    if (sayFailuresAgain) failures.clear();
}

// Copies the destination pointer under the lock and sends without the lock held. On success the
// message records where it went, which OnMessageQueued later turns into a SEND line. Exceptions
// are swallowed so that the delivery thread keeps going.
void MQOSCForwarder::Forward(v::UDPSocket& socket, const v::OSCReceivedMessage& m) {
    try {
        std::shared_ptr<const Poco::Net::SocketAddress> to;
        {
            Poco::FastMutex::ScopedLock lock(mutex);
            to = destination;
        }
        if (!to) return;
        std::string reason;
        if (socket.SendTo(*to, m.GetData(), static_cast<unsigned int>(m.GetSize()), reason)) {
            m.SetForwardedTo(std::move(to));
            return;
        }
        // Once per cause (a few at most) until the forward keys change; no SEND line for it.
        {
            Poco::FastMutex::ScopedLock lock(mutex);
            // At most 16 distinct reasons are remembered; a repeated reason, or a new one once the
            // list is full, is not logged.
            if (failures.size() >= 16 || std::find(failures.begin(), failures.end(), reason) != failures.end()) return;
            failures.push_back(reason);
        }
        V_LOG_WARNING(log, Poco::format("OSC forwarding to %s failed: %s", to->toString(), reason));
    } catch (const std::exception&) {
    }
}

MQOSCLogView::MQOSCLogView(int fontId) : forwarder(v::GetLogger("mq")), log(v::GetLogger("mq")) {
    using namespace MQConfigKeys;
    v::Config& config = Config();
    // Clamping to 65536 keeps the int conversion in range, so every larger value reads as 65536.
    // Reconnect opens no socket unless MQIsUsablePort accepts the port.
    port = static_cast<int>(std::min(config.Get<unsigned int>(kOscUdpReceivePort, 0u), 65536u));
    // Any nonzero IP version selects IPv6, which is passed to the socket as 1.
    ipv6 = config.Get<unsigned int>(kOscIpVersion, 0u) != 0;
    multicastGroup = config.Get<std::string>(kOscUdpMulticastGroup, "");
    advertiseMode = ParseAdvertiseMode(config.Get<std::string>(kOscAdvertise, ""));

    // The port box: "PORT" on the left, the field on the right.
    auto* portBox = new v::GUIView();
    portBox->name = "port";
    portBox->backgroundColor = v::Color(0, 0, 0, 0);
    portBox->SetSize(90, 23);
    auto* stack = new v::GUILayoutStack();
    stack->SetSizing(v::GUILayoutSizing{1, 1, 1.0f, 1.0f});
    portBox->SetLayout(stack);
    auto* portLabel = new v::GUILabel("PORT");
    portLabel->backgroundColor = v::Color(0, 0, 0, 0);
    portLabel->automaticWidth = true;
    portLabel->SetHeight(23);
    portLabel->SetAlignment(v::GUILayoutAlignment{1, 2});
    portBox->AddView(portLabel);
    portLabel->release();
    portField = new v::GUITextField();
    portField->name = "portField";
    portField->SetSize(53, 23);
    portField->SetAlignment(v::GUILayoutAlignment{3, 2});
    portField->textAlignment = v::GUILayoutAlignment{2, 2};
    portField->SetText(std::to_string(port));
    portField->commitEvent.AddHandler(FieldHandler(this, &MQOSCLogView::OnFieldCommit));
    portBox->AddView(portField);
    portField->release();

    addressField = new v::GUITextField();
    addressField->name = "addressField";
    // Room for the whole placeholder.
    addressField->SetSize(100, 23);
    addressField->placeholder = "Address Filter";
    addressField->commitEvent.AddHandler(FieldHandler(this, &MQOSCLogView::OnFieldCommit));

    BuildToolbar("osc", true, {"CONNECT", "DISCONNECT", "RECEIVE", "SEND"}, {portBox}, {addressField}, {});

    widget = new v::GUIOSCLogView(false);
    // -1 keeps the widget's default font.
    if (fontId != -1) widget->GetLogView()->SetFont(fontId);
    widget->GetLogView()->SetMaxLines(ConfiguredMaxLines());
    AddView(widget);
    widget->release();
    CountLinesOf(widget->GetLogView());
    widget->SetShowTimestamp(config.Get<bool>(kOscDisplayTimestamp, false));
    const char* events[] = {kOscEventsConnect, kOscEventsDisconnect, kOscEventsReceive, kOscEventsSend};
    // Bits 0 to 3 are connect, disconnect, receive and send, and each defaults to on. Reconnect
    // tests bit 0 with mask 1u and CloseSocket tests bit 1 with mask 2u.
    for (unsigned bit = 0; bit < 4; ++bit) widget->SetEventFilter(bit, config.Get<bool>(events[bit], true));
    // There is no socket yet, so UpdateForward runs with receiving false and checks against
    // receive port 0.
    ResolveForward();
    g_moniquor->GetNotificationQueue()->AddHandler(ConfigHandler(this, &MQOSCLogView::OnConfig));
}

MQOSCLogView::~MQOSCLogView() {
    // g_moniquor may already be null when the tab is destroyed. The handler is removed before the
    // socket is closed.
    if (g_moniquor) g_moniquor->GetNotificationQueue()->RemoveHandler(ConfigHandler(this, &MQOSCLogView::OnConfig));
    CloseSocket();
}

bool MQOSCLogView::IsEnabled() { return Config().Get<bool>(MQConfigKeys::kOscEnable, false); }

void MQOSCLogView::SetEnabled(bool on) { Config().Set<bool>(MQConfigKeys::kOscEnable, on); }

v::GUILogView* MQOSCLogView::GetLogView() { return widget->GetLogView(); }

// Builds "head ENDPOINT(address)suffix" from the socket's bound address, so the socket must be
// open; both callers check IsOpen first.
void MQOSCLogView::AppendConnectionLine(const std::string& head, const std::string& suffix) {
    std::string line = head + "ENDPOINT(";
    v::AppendOSCLogEndpoint(line, socket->GetUDPSocket()->GetSocket()->address());
    line += ")" + suffix;
    widget->GetLogView()->AppendLine(line, Poco::Timestamp());
}

// Drops of sockets already closed are added to those of the live socket, so the total does not
// fall back when the tab reconnects.
uint64_t MQOSCLogView::GetDroppedMessages() {
    return droppedByClosedSockets + (socket ? socket->messageReceivedEvent.GetDroppedCount() : 0);
}

void MQOSCLogView::CloseSocket() {
    if (socket) {
        // Removing the handler first stops further deliveries to this tab. Lines already queued
        // are then written, and the pending messages are cleared without being retired to the
        // socket about to be deleted.
        socket->messageReceivedEvent.RemoveHandler(ReceiveHandler(this));
        widget->FlushLines();
        handled.clear();
        // The drop count is read before the delete, while the event still exists.
        droppedByClosedSockets += socket->messageReceivedEvent.GetDroppedCount();
        if (IsOpen(socket) && (widget->eventFilter & 2u)) AppendConnectionLine("DISCONNECT | ", "");
        delete socket;
        socket = nullptr;
    }
    // The advertiser is stopped even when no socket existed.
    delete advertiser;
    advertiser = nullptr;
}

void MQOSCLogView::Reconnect() {
    CloseSocket();
    // When the tab is disabled or the port is unusable, the socket stays null and no advertising
    // starts.
    if (!IsEnabled() || !MQIsUsablePort(static_cast<unsigned int>(port))) return;
    // The forward target may have become this tab's own endpoint: settled before the socket
    // receives, as the socket forwards from its first message on.
    UpdateForward(true);
    // The forwarder goes to the socket, so every message is forwarded on the delivery thread
    // before it reaches OnMessageQueued.
    socket = new v::OSCUDPSocket(static_cast<unsigned short>(port), ipv6 ? 1 : 0, &forwarder);
    socket->messageReceivedEvent.AddHandler(ReceiveHandler(this));
    if (IsOpen(socket)) {
        std::string suffix;
        if (!multicastGroup.empty()) {
            try {
                socket->GetUDPSocket()->GetSocket()->joinGroup(Poco::Net::IPAddress(multicastGroup));
                V_LOG_DEBUG(v::GetFrameworkLogger(), Poco::format("Joined multicast group: '%s'", multicastGroup));
                suffix = " MULTICAST(" + multicastGroup + ")";
            } catch (const Poco::Exception& e) {
                // A failed join is logged only at debug level; the CONNECT line is still written,
                // just without the MULTICAST suffix.
                V_LOG_DEBUG(v::GetFrameworkLogger(), Poco::format("Join multicast group failed: '%s'", e.displayText()));
            }
        }
        if (widget->eventFilter & 1u) AppendConnectionLine("CONNECT    | ", suffix);
    }
    // Advertising starts whether or not the socket opened. Mode 2 advertises the custom name, and
    // mode 1 passes an empty name.
    if (advertiseMode != 0) {
        std::string name = advertiseMode == 2 ? Config().Get<std::string>(MQConfigKeys::kOscAdvertiseCustom, "") : "";
        advertiser = new v::ZeroConfAdvertiser("_osc._udp.", port, name, "", {});
        advertiser->Start();
    }
}

// Resolved here, when a forward key changes, never per message or per reconnect.
void MQOSCLogView::ResolveForward() {
    using namespace MQConfigKeys;
    v::Config& config = Config();
    const bool on = config.Get<bool>(kOscForwardEnable, false);
    const std::string host = config.Get<std::string>(kOscForwardSendHost, "");
    const unsigned int sendPort = config.Get<unsigned int>(kOscForwardSendPort, 0u);
    // When the keys are unchanged, nothing is resolved again, so forwardLookups counts only real
    // resolutions.
    if (forwardKeysRead && on == forwardOn && host == forwardHost && sendPort == forwardPort) return;
    forwardKeysRead = true;
    forwardOn = on;
    forwardHost = host;
    forwardPort = sendPort;
    resolvedForward.reset();
    // Failures are said again for the new keys.
    forwarder.SetDestination(nullptr, true);
    if (on) {
        ++forwardLookups;
        Poco::Net::SocketAddress address;
        std::string reason;
        if (MQResolveForwardAddress(host, sendPort, address, reason))
            resolvedForward.reset(new Poco::Net::SocketAddress(address));
        else
            V_LOG_WARNING(log, "OSC forwarding off: " + reason);
    }
    // The own-endpoint check uses the configured port only while a socket exists.
    UpdateForward(socket != nullptr);
}

void MQOSCLogView::UpdateForward(bool receiving) {
    // Both the local record and the forwarder's destination are cleared first, so each early
    // return leaves forwarding off.
    forwardAddress.reset();
    forwarder.SetDestination(nullptr, false);
    if (!resolvedForward) return;
    // Example: with the resolved destination on port 8000 and receiving on port 8000,
    // MQIsOwnReceiveEndpoint decides whether it is this tab's own endpoint; when not receiving,
    // port 0 is checked instead.
    const unsigned int receivePort = receiving ? static_cast<unsigned int>(port) : 0u;
    if (MQIsOwnReceiveEndpoint(*resolvedForward, receivePort)) {
        V_LOG_WARNING(log, "OSC forwarding off: it is this tab's own receive endpoint " + resolvedForward->toString());
        return;
    }
    // forwardAddress backs IsForwarding; SetDestination takes its own copy of the address.
    forwardAddress.reset(new Poco::Net::SocketAddress(*resolvedForward));
    forwarder.SetDestination(forwardAddress.get(), false);
}

bool MQOSCLogView::OnMessageQueued(void*, Poco::SharedPtr<v::OSCReceivedMessage>* message) {
    if (!message || message->isNull()) return false;
    // Held by the event alone, the message's line can be handed over.
    if (message->referenceCount() == 1)
        widget->QueueOwnedMessage(**message);
    else
        widget->QueueMessage(**message, true);
    // Forwarded on arrival: its SEND line follows its own.
    if (const auto& to = (*message)->GetForwardedTo()) {
        try {
            // The SEND line is built from a copy carrying the forward destination. If building it
            // throws, only that line is lost and the message is still kept.
            v::OSCReceivedMessage sent((*message)->GetData(), (*message)->GetSize(), *to);
            widget->QueueMessage(sent, false);
        } catch (const std::exception&) {
        }
    }
    // Moving the message empties the event's pointer, which is the consumption the header
    // describes. The message stays alive until FlushLines retires it.
    handled.push_back(std::move(*message));
    return true;
}

void MQOSCLogView::FlushLines() {
    widget->FlushLines();
    // Messages go back to the socket only after their lines are written.
    if (socket) socket->Retire(handled);
    handled.clear();
}

void MQOSCLogView::OnConfig(v::ConfigNotification* notification) {
    using namespace MQConfigKeys;
    const std::string& key = notification->GetKey();
    ApplyCommonConfig(key);
    v::Config& config = Config();
    if (key == kGeneralLogMax) {
        unsigned int lines = config.Get<unsigned int>(key, 250u);
        // 0 is raised to 1, and the default is 250.
        widget->GetLogView()->SetMaxLines(lines == 0 ? 1 : lines);
    } else if (key == kGeneralLogFontSize) {
        // The size is clamped to 8..100, so 0 gives 8 and 120 gives 100.
        widget->GetLogView()->SetFontSize(static_cast<int>(std::min(std::max(config.Get<unsigned int>(key, 0u), 8u), 100u)));
    } else if (key == kOscEnable) {
        const bool on = config.Get<bool>(key, false);
        // Auto-clear applies only when the tab is being turned on.
        if (on && config.Get<bool>(kOscAutoClearEnable, false)) Clear();
        widget->SetActive(on);
        Reconnect();
    } else if (key == kOscUdpReceivePort) {
        const int value = static_cast<int>(std::min(config.Get<unsigned int>(key, 0u), 65536u));
        if (value != port) {
            port = value;
            Reconnect();
        }
        // The field is reset even when the port is unchanged, so an entry of 70000 shows as 65536.
        portField->SetText(std::to_string(port));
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
        // The custom name matters only in mode 2.
        if (advertiseMode == 2) Reconnect();
    } else if (key == kOscForwardEnable || key == kOscForwardSendHost || key == kOscForwardSendPort) {
        ResolveForward();
    } else if (key == kOscDisplayTimestamp) {
        widget->SetShowTimestamp(config.Get<bool>(key, false));
    } else if (key.compare(0, 11, "osc.events.") == 0) {
        const char* events[] = {kOscEventsConnect, kOscEventsDisconnect, kOscEventsReceive, kOscEventsSend};
        for (unsigned bit = 0; bit < 4; ++bit) widget->SetEventFilter(bit, config.Get<bool>(events[bit], true));
    }
}

bool MQOSCLogView::OnFieldCommit(void* sender, v::VoidEventArg*) {
    v::GUI* gui = GetGUI();
    if (sender == portField) {
        unsigned int value = 0;
        // A valid port is written to the config, and the resulting config notification applies it.
        // Invalid text restores the configured value in the field.
        if (MQParsePortText(portField->GetText(), value)) {
            Config().Set<unsigned int>(MQConfigKeys::kOscUdpReceivePort, value);
        } else {
            portField->SetText(std::to_string(Config().Get<unsigned int>(MQConfigKeys::kOscUdpReceivePort, 0u)));
        }
        if (gui) gui->SetFocus(this);
    } else if (sender == addressField) {
        // The address filter applies to the widget directly and is not stored in the config.
        widget->addressFilter = addressField->GetText();
        if (gui) gui->SetFocus(widget);
    }
    return false;
}
