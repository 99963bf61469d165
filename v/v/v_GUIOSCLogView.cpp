/*
 * Turns OSC traffic into log lines in the embedded log view. Messages arrive through LogMessage,
 * QueueMessage and QueueOwnedMessage, or through the sockets' received-message events; each is
 * checked against the active state, the eventFilter bits and the address filter, then written at
 * once or queued. SetActive is the one switch: the socket-list methods turn it off and back on, so
 * every change takes the same unsubscribe and subscribe path. In own-socket mode, Reconnect
 * rebuilds the socket and advertiser.
 */
#include "v/v_GUIOSCLogView.h"

#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"
#include "v/v_OSC.h"
#include "v/v_OSCLogLine.h"
#include "v/v_SyntaxHighlighting.h"
#include "v/v_ZeroConf.h"

#include <Poco/Timestamp.h>

#include <algorithm>
#include <cstring>

namespace v {

namespace {

// A socket counts as open only when both the UDP socket wrapper and its underlying socket exist.
bool IsOpen(const OSCUDPSocket* s) { return s->GetUDPSocket() && s->GetUDPSocket()->GetSocket(); }

using MessageHandler = EventHandler<GUIOSCLogView, Poco::SharedPtr<OSCReceivedMessage>>;

// The lines of a drain's messages go into the log together at its end.
MessageHandler Handler(GUIOSCLogView* view) {
    // Every call passes the same view and member functions, so RemoveHandler receives a handler
    // matching the one AddHandler registered.
    return MessageHandler(view, &GUIOSCLogView::OnMessageEvent, &GUIOSCLogView::FlushLines);
}

} // namespace

GUIOSCLogView::GUIOSCLogView(bool own) : ownSocket(own) {
    GUILayout* layout = new GUILayoutVertical();
    layout->SetSizing(GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(layout);
    logView = new GUILogView();
    highlighter = new SyntaxHighlightingOSCLog();
    logView->highlighter = highlighter;
    AddView(logView);
    // After AddView the view tree holds the log view; this widget keeps only the pointer.
    logView->release();
}

GUIOSCLogView::~GUIOSCLogView() {
    // Switching off first unsubscribes every attached socket and, in own-socket mode, lets
    // Reconnect drop the socket while its disconnect line can still be written.
    SetActive(false);
    delete advertiser;
    advertiser = nullptr;
    if (socket) {
        socket->messageReceivedEvent.RemoveHandler(Handler(this));
        delete socket;
        socket = nullptr;
    }
    // The log view may outlive this widget in the view tree: it must not draw with a freed highlighter.
    logView->highlighter = nullptr;
    delete highlighter;
}

void GUIOSCLogView::SetShowTimestamp(bool on) { logView->showTimestamp = on; }

void GUIOSCLogView::SetEventFilter(unsigned bit, bool on) {
    // Example: bit 66 lands on bit 2, the received-messages bit.
    const uint64_t mask = uint64_t(1) << (bit % 64);
    eventFilter = on ? (eventFilter | mask) : (eventFilter & ~mask);
}

void GUIOSCLogView::LogMessage(const OSCReceivedMessage& message, bool received) {
    if (!active) return;
    if (!(eventFilter & (received ? 4u : 8u))) return;
    if (!addressFilter.empty() && !std::strstr(message.GetMessage().AddressPattern(), addressFilter.c_str())) return;
    FormatOSCLogLine(line, message, received);
    // Sent messages are stamped with the current time, received ones with their own time.
    logView->AppendLine(line, received ? message.GetTime() : Poco::Timestamp());
}

bool GUIOSCLogView::Passes(const OSCReceivedMessage& message, bool received) const {
    if (!active) return false;
    if (!(eventFilter & (received ? 4u : 8u))) return false;
    return addressFilter.empty() || std::strstr(message.GetMessage().AddressPattern(), addressFilter.c_str());
}

void GUIOSCLogView::QueueOwnedMessage(OSCReceivedMessage& message) {
    if (!Passes(message, true)) return;
    std::string& ownLine = message.LogLineStorage();
    // An empty stored line means the receiving thread wrote none, so the line is formatted here
    // instead.
    if (ownLine.empty()) {
        QueueMessage(message, true);
        return;
    }
    logView->QueueLine(std::move(ownLine), message.GetTime(), true);
    // The log may hand back an old buffer of its own in exchange.
    ownLine.clear();
}

void GUIOSCLogView::QueueMessage(const OSCReceivedMessage& message, bool received) {
    if (!Passes(message, received)) return;
    if (received && !message.GetLogLine().empty()) {
        logView->QueueLine(message.GetLogLine(), message.GetTime(), true);
        return;
    }
    FormatOSCLogLine(line, message, received);
    logView->QueueLine(line, received ? message.GetTime() : Poco::Timestamp(), false);
}

void GUIOSCLogView::FlushLines() { logView->FlushLines(); }

void GUIOSCLogView::AppendConnectionLine(const char* direction, OSCUDPSocket* s) {
    line = direction;
    line += "ENDPOINT(";
    AppendOSCLogEndpoint(line, s->GetUDPSocket()->GetSocket()->address());
    line += ')';
    logView->AppendLine(line, Poco::Timestamp());
}

void GUIOSCLogView::Subscribe(OSCUDPSocket* s) {
    s->messageReceivedEvent.AddHandler(Handler(this));
    // A connect line is written only for an open socket and only while bit 0 is set.
    if (IsOpen(s) && (eventFilter & 1u)) AppendConnectionLine("CONNECT    | ", s);
}

void GUIOSCLogView::Unsubscribe(OSCUDPSocket* s) {
    s->messageReceivedEvent.RemoveHandler(Handler(this));
    // Flushing first puts the socket's queued message lines before its disconnect line.
    logView->FlushLines();
    if (IsOpen(s) && (eventFilter & 2u)) AppendConnectionLine("DISCONNECT | ", s);
}

void GUIOSCLogView::SetActive(bool on) {
    if (on == active) return;
    active = on;
    // Reconnect opens the own socket when switching on and only closes it when switching off,
    // because it stops after the teardown while inactive.
    if (ownSocket) Reconnect();
    for (OSCUDPSocket* s : sockets) {
        if (on)
            Subscribe(s);
        else
            Unsubscribe(s);
    }
    activeEvent.Notify(this, on);
}

void GUIOSCLogView::AddSocket(OSCUDPSocket* s) {
    const bool was = active;
    // Switching off and back on subscribes the new socket like the others when logging is active,
    // and leaves it unsubscribed otherwise.
    SetActive(false);
    sockets.push_back(s);
    SetActive(was);
}

void GUIOSCLogView::RemoveSocket(OSCUDPSocket* s) {
    const bool was = active;
    // The socket is unsubscribed, with its disconnect line, before it leaves the list.
    SetActive(false);
    auto it = std::find(sockets.begin(), sockets.end(), s);
    if (it != sockets.end()) sockets.erase(it);
    SetActive(was);
}

void GUIOSCLogView::RemoveAllSockets() {
    const bool was = active;
    SetActive(false);
    sockets.clear();
    SetActive(was);
}

void GUIOSCLogView::SetPort(int p) {
    if (p == port) return;
    port = p;
    Reconnect();
}

void GUIOSCLogView::SetAdvertise(bool on) {
    if (on == advertise) return;
    advertise = on;
    Reconnect();
}

void GUIOSCLogView::Reconnect() {
    if (!ownSocket) return;
    if (socket) {
        socket->messageReceivedEvent.RemoveHandler(Handler(this));
        if (IsOpen(socket) && (eventFilter & 2u)) AppendConnectionLine("DISCONNECT | ", socket);
    }
    delete advertiser;
    advertiser = nullptr;
    delete socket;
    socket = nullptr;
    // An inactive view, or a port outside 1..65535, leaves no socket open after the teardown
    // above.
    if (!active || port < 1 || port > 65535) return;
    socket = new OSCUDPSocket(static_cast<unsigned short>(port), 1);
    socket->messageReceivedEvent.AddHandler(Handler(this));
    if (advertise) {
        advertiser = new ZeroConfAdvertiser("_osc._udp.", port, "", "", {});
        advertiser->Start();
    }
    if (IsOpen(socket) && (eventFilter & 1u)) AppendConnectionLine("CONNECT    | ", socket);
}

bool GUIOSCLogView::OnMessageEvent(void*, Poco::SharedPtr<OSCReceivedMessage>* message) {
    // Null or empty shared pointers are skipped.
    if ((eventFilter & 4u) && message && !message->isNull()) QueueMessage(**message, true);
    return false;
}

} // namespace v
