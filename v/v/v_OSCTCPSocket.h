#pragma once

#include "v/v_OSC.h"
#include "v/v_OSCStream.h"
#include "v/v_TCPSocket.h"

#include <Poco/FIFOBuffer.h>
#include <Poco/Mutex.h>
#include <Poco/Net/SocketAddress.h>

#include <string>
#include <vector>

namespace v {

// OSC packets over a TCP stream, one packet per frame in the chosen framing (OSCFrameMode).
// Received messages are delivered as by the UDP socket; the OSC socket's events are bound to the
// application's event queue.
class OSCTCPSocket : public OSCSocket {
public:
    using FrameMode = int32_t;

    explicit OSCTCPSocket(FrameMode frameMode);

    FrameMode GetFrameMode() const { return frameMode; }

    // Cuts every complete frame out of the FIFO and delivers it with the peer.
    void OnReceiveEvent(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& peer);
    // The TCP socket's disconnect handler: notifies disconnectEvent.
    bool OnSocketDisconnectEvent(void* sender, VoidEventArg* value);

    Event<VoidEventArg> disconnectEvent;

protected:
    ~OSCTCPSocket();

    // Frames the packet into this socket's send buffer and hands it to send; serialised per
    // socket.
    template <class Send>
    void SendFramed(const OSCOutboundPacket& packet, Send send) {
        const osc::OutboundPacketStream& stream = packet.GetStream();
        if (stream.Size() == 0) return;
        Poco::ScopedLock<Poco::Mutex> lock(sendMutex);
        FrameOSCPacket(frameMode, stream.Data(), stream.Size(), sendBuffer);
        send(sendBuffer.data(), static_cast<unsigned int>(sendBuffer.size()));
    }

    // A new connection starts with an empty FIFO and decoder: bytes of a frame cut off by the
    // previous connection are not read as the start of this one.
    void StartStream(Poco::FIFOBuffer& fifo) {
        Poco::ScopedLock<Poco::Mutex> lock(fifo.mutex());
        fifo.drain();
        decoder.Reset();
    }

private:
    FrameMode frameMode;
    OSCStreamDecoder decoder;
    Poco::Mutex sendMutex;
    std::vector<char> sendBuffer;
};

// An OSC-over-TCP client: connects to one server through a TCP client socket.
class OSCTCPClientSocket : public OSCTCPSocket {
public:
    // ipVersion 0: IPv4, 1: IPv6. Does not connect.
    OSCTCPClientSocket(int ipVersion, FrameMode frameMode);
    // Disconnects (disconnectEvent) and joins the TCP socket's thread.
    ~OSCTCPClientSocket();

    void Connect(const Poco::Net::SocketAddress& destination);
    void Connect(const std::string& host, unsigned short port);
    void Disconnect();
    // Sends one framed packet; an empty packet sends nothing.
    void Send(const OSCOutboundPacket& packet);

    TCPClientSocket* GetTCPSocket() const { return tcp; }

    bool OnSocketReceiveEvent(void* sender, VoidEventArg* value);
    bool OnSocketConnectEvent(void* sender, VoidEventArg* value);

    Event<VoidEventArg> connectEvent;

private:
    TCPClientSocket* tcp = nullptr;
};

// An OSC-over-TCP server: listens on a port from construction on and serves one client at a
// time.
class OSCTCPServerSocket : public OSCTCPSocket {
public:
    OSCTCPServerSocket(unsigned short port, int ipVersion, FrameMode frameMode);
    ~OSCTCPServerSocket();

    // Sends one framed packet to the current client; nothing without one.
    void Send(const OSCOutboundPacket& packet);

    TCPServerSocket* GetTCPSocket() const { return tcp; }

    bool OnSocketReceiveEvent(void* sender, VoidEventArg* value);
    bool OnSocketConnectEvent(void* sender, Poco::Net::SocketAddress* address);

    Event<Poco::Net::SocketAddress> connectEvent;

private:
    TCPServerSocket* tcp = nullptr;
};

} // namespace v
