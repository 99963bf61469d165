#pragma once

#include "v/v_ArtNetPacket.h"
#include "v/v_Event.h"
#include "v/v_UDPSocket.h"

#include <Poco/Buffer.h>
#include <Poco/Logger.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>

#include <cstddef>
#include <string>
#include <vector>

namespace v {

// An Art-Net node on one interface: owns a UDP socket on the local address's port, sends ArtPoll
// and ArtPollReply, and decodes every received datagram on the socket's receive thread into a
// packet that goes out through packetReceivedEvent (bound to the application's event queue).
class ArtNetController {
public:
    // What may wait for the main thread: beyond it the oldest packets are dropped (and counted).
    static const std::size_t kMaxPendingPackets = 100000;
    static const std::size_t kMaxPendingBytes = 16 * 1024 * 1024;

    // A loopback local address is bound as it is; any other binds the IPv4 wildcard on its port.
    ArtNetController(const Poco::Net::SocketAddress& local, const Poco::Net::IPAddress& broadcast,
                     const std::vector<unsigned char>& mac, const std::string& shortName,
                     const std::string& longName, int style);
    ~ArtNetController();

    ArtNetController(const ArtNetController&) = delete;
    ArtNetController& operator=(const ArtNetController&) = delete;

    // Sends ArtPoll to the broadcast address on the Art-Net port, from the local address (so
    // through its interface) when the socket is bound to the wildcard. False when the socket is
    // not open, the broadcast address is the wildcard or the send failed.
    bool SendPoll();
    // Sends ArtPollReply to the given address and port. False when the socket is not open or the
    // send failed.
    bool SendPollReply(const Poco::Net::SocketAddress& to);

    // The handler of the UDP socket's receive event, on its receive thread: false when the
    // datagram is not Art-Net.
    bool OnSocketReceive(void* sender, Poco::SharedPtr<UDPReceivedPacket>* packet);

    UDPSocket* GetUDPSocket() const { return udpSocket; }
    const Poco::Net::SocketAddress& GetLocalAddress() const { return localAddress; }
    const Poco::Net::IPAddress& GetBroadcastAddress() const { return broadcastAddress; }

    Event<Poco::SharedPtr<ArtNetPacket>> packetReceivedEvent;

private:
    UDPSocket* udpSocket = nullptr;
    Poco::Net::SocketAddress localAddress;
    Poco::Net::IPAddress broadcastAddress;
    std::vector<unsigned char> mac;
    std::string shortName;
    std::string longName;
    int style;
    Poco::Buffer<char> sendBuffer;
    Poco::Logger& logger;
    // Lines about received datagrams.
    ReceivedDataLog receivedLines{"about Art-Net packets"};
};

// Where a node at this interface address sends ArtPoll, given the interface's broadcast address
// (the wildcard when it has none): the address itself on loopback; the limited broadcast
// 255.255.255.255 when there is no broadcast address or it is the node's own address (an
// address added without one reports itself); else the broadcast address.
Poco::Net::IPAddress ArtNetPollAddress(const Poco::Net::IPAddress& local, const Poco::Net::IPAddress& broadcast);

} // namespace v
