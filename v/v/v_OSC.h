#pragma once

#include "v/v_Event.h"
#include "v/v_Log.h"
#include "v/v_OSCMessage.h"
#include "v/v_UDPSocket.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>

#include <Poco/Mutex.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace v {

// Base of the OSC sockets: the received-message event (bound to the application's event queue)
// and the depth-first bundle walk.
class OSCSocket {
public:
    // What may wait for the main thread: beyond it the oldest messages are dropped (and counted).
    static const std::size_t kMaxPendingMessages = 100000;
    static const std::size_t kMaxPendingBytes = 16 * 1024 * 1024;

    OSCSocket();

    OSCSocket(const OSCSocket&) = delete;
    OSCSocket& operator=(const OSCSocket&) = delete;

    // Delivers every message of the bundle, nested bundles first where they stand, each with the
    // given peer. Catches nothing.
    virtual void ProcessBundle(const osc::ReceivedBundle& bundle, const Poco::Net::SocketAddress& peer);

    Event<Poco::SharedPtr<OSCReceivedMessage>> messageReceivedEvent;

protected:
    // Not virtual: owners delete the concrete socket.
    ~OSCSocket();

    // Notifies messageReceivedEvent with the message, counting what it holds against the limit.
    void Deliver(const Poco::SharedPtr<OSCReceivedMessage>& message);
    // Each message right before it is delivered, on the delivering thread.
    virtual void BeforeDeliver(const OSCReceivedMessage& /*message*/) {}
};

// Sees every message of an OSC UDP socket on the socket's delivery thread, in the order received,
// before the message waits for the main thread (where the queue's limit may drop it). Forwards it
// through the socket as it sees fit, and may record that on the message (SetForwardedTo). Must
// not throw.
class OSCMessageForwarder {
public:
    virtual void Forward(UDPSocket& socket, const OSCReceivedMessage& message) = 0;

protected:
    ~OSCMessageForwarder() = default;
};

// OSC over UDP: parses each datagram of its UDP socket on that socket's delivery thread and
// delivers one message per OSC message through messageReceivedEvent.
class OSCUDPSocket final : public OSCSocket, public DatagramReceiver {
public:
    // ipVersion 0: IPv4, 1: IPv6; any other raises Poco::InvalidArgumentException. The forwarder
    // (null: none) outlives the socket. Receiving begins once the socket is whole.
    OSCUDPSocket(unsigned short port, int ipVersion, OSCMessageForwarder* forwarder = nullptr);
    ~OSCUDPSocket();

    // Each datagram of the UDP socket, on its delivery thread.
    void OnDatagram(const char* data, std::size_t size, const std::shared_ptr<const Poco::Net::SocketAddress>& sender,
                    const Poco::Timestamp& time) override;
    // Frees what was retired, once the delivery thread has nothing more to do.
    void OnDrained() override;

    UDPSocket* GetUDPSocket() const { return udpSocket; }

    void Send(const Poco::Net::SocketAddress& to, const OSCOutboundPacket& packet);
    void Send(const std::string& host, unsigned short port, const OSCOutboundPacket& packet);

    // Hands back received messages their consumer is done with: the delivery thread that made them
    // frees them (far cheaper there than on another thread) after the datagrams it has, or at
    // once when it has none. Takes them all unless the previous ones still wait, and otherwise
    // none (the caller frees them). Any thread.
    void Retire(std::vector<Poco::SharedPtr<OSCReceivedMessage>>& messages);

private:
    void BeforeDeliver(const OSCReceivedMessage& message) override;
    // Frees the retired messages; on the delivery thread.
    void FreeRetired();
    // Says why a datagram was not OSC.
    void LogMalformed(const osc::Exception& e);

    // Made last, in the constructor's body: its threads see every other member built.
    UDPSocket* udpSocket = nullptr;
    OSCMessageForwarder* forwarder = nullptr;
    // Lines about malformed datagrams.
    ReceivedDataLog receivedLines{"about OSC datagrams"};
    Poco::FastMutex retiredMutex;
    std::vector<Poco::SharedPtr<OSCReceivedMessage>> retired;
    std::atomic<bool> retiredWaiting{false};
    // The delivery thread's own: what it frees, and keeps the storage of.
    std::vector<Poco::SharedPtr<OSCReceivedMessage>> freeing;
};

} // namespace v
