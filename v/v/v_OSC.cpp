#include "v/v_OSC.h"

#include "v/v_App.h"
#include "v/v_Log.h"
#include "v/v_LogText.h"
#include "v/v_OSCLogLine.h"

#include <Poco/Format.h>

namespace v {

namespace {

// The message object, its parsed view and its sender beside the copy of its bytes.
const std::size_t kMessageOverhead = 256;

} // namespace

OSCSocket::OSCSocket() {
    App* app = App::GetInstance();
    messageReceivedEvent.SetEventQueue(app ? app->GetEventQueue() : nullptr);
    messageReceivedEvent.SetPendingLimit(kMaxPendingMessages, kMaxPendingBytes, "OSC messages");
}

OSCSocket::~OSCSocket() = default;

void OSCSocket::Deliver(const Poco::SharedPtr<OSCReceivedMessage>& message) {
    BeforeDeliver(*message);
    // The log line is written here, on the delivering thread: the main thread only appends it.
    thread_local std::string raw;
    FormatOSCLogLine(raw, *message, true);
    std::string line;
    line.reserve(raw.size());
    AppendEscapedLogLineText(line, raw);
    const std::size_t bytes = message->GetSize() + line.capacity() + kMessageOverhead;
    message->SetLogLine(std::move(line));
    messageReceivedEvent.Notify(this, message, bytes);
}

void OSCSocket::ProcessBundle(const osc::ReceivedBundle& bundle, const Poco::Net::SocketAddress& peer) {
    WalkOSCBundle(
        bundle, peer, [this, &peer](const osc::ReceivedBundle& inner) { ProcessBundle(inner, peer); },
        [this](const Poco::SharedPtr<OSCReceivedMessage>& message) { Deliver(message); });
}

// Datagrams are parsed on the socket's delivery thread; only the messages go through the queue.
OSCUDPSocket::OSCUDPSocket(unsigned short port, int ipVersion, OSCMessageForwarder* messageForwarder)
    : forwarder(messageForwarder) {
    udpSocket = new UDPSocket(port, ipVersion, this);
    udpSocket->Start();
}

OSCUDPSocket::~OSCUDPSocket() {
    // Joins the socket's threads: no handler call runs or follows.
    delete udpSocket;
    udpSocket = nullptr;
}

void OSCUDPSocket::Retire(std::vector<Poco::SharedPtr<OSCReceivedMessage>>& messages) {
    if (messages.empty()) return;
    Poco::ScopedLock<Poco::FastMutex> lock(retiredMutex);
    if (!retired.empty()) return;
    retired.swap(messages);
    retiredWaiting.store(true, std::memory_order_release);
    // A delivery thread that waits for datagrams frees them now, not with the next one.
    udpSocket->WakeReceiver();
}

void OSCUDPSocket::FreeRetired() {
    {
        Poco::ScopedLock<Poco::FastMutex> lock(retiredMutex);
        freeing.swap(retired);
        retiredWaiting.store(false, std::memory_order_relaxed);
    }
    freeing.clear();
}

void OSCUDPSocket::OnDatagram(const char* data, std::size_t size,
                              const std::shared_ptr<const Poco::Net::SocketAddress>& sender, const Poco::Timestamp& time) {
    if (retiredWaiting.load(std::memory_order_acquire)) FreeRetired();
    // Nobody to tell and nothing to forward: not even parsed.
    if (!forwarder && !messageReceivedEvent.HasHandlers()) {
        return;
    }
    try {
        ParseOSCPacket(
            data, size, sender, time,
            [this, &sender](const osc::ReceivedBundle& bundle) { ProcessBundle(bundle, *sender); },
            [this](const Poco::SharedPtr<OSCReceivedMessage>& message) { Deliver(message); });
    } catch (const osc::Exception& e) {
        LogMalformed(e);
    }
}

void OSCUDPSocket::OnDrained() {
    if (retiredWaiting.load(std::memory_order_acquire)) FreeRetired();
}

void OSCUDPSocket::BeforeDeliver(const OSCReceivedMessage& message) {
    if (forwarder) forwarder->Forward(*udpSocket, message);
}

void OSCUDPSocket::LogMalformed(const osc::Exception& e) {
    V_LOG_RECEIVED(&receivedLines, GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION,
                   Poco::format("v::OSCUDPSocket::OnReceiveEvent: Exception: '%s'", std::string(e.what())));
}

void OSCUDPSocket::Send(const Poco::Net::SocketAddress& to, const OSCOutboundPacket& packet) {
    const osc::OutboundPacketStream& stream = packet.GetStream();
    udpSocket->SendTo(to, stream.Data(), static_cast<unsigned int>(stream.Size()));
}

void OSCUDPSocket::Send(const std::string& host, unsigned short port, const OSCOutboundPacket& packet) {
    const osc::OutboundPacketStream& stream = packet.GetStream();
    udpSocket->SendTo(host, port, stream.Data(), static_cast<unsigned int>(stream.Size()));
}

} // namespace v
