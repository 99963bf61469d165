/*
 * Runs an Art-Net node over one UDP socket. The constructor opens the socket and hooks
 * OnSocketReceive to its receive event. That handler decodes each datagram on the receive thread
 * and hands any packet to packetReceivedEvent. SendPoll and SendPollReply each rebuild the one
 * send buffer before sending it.
 */
#include "v/v_ArtNet.h"

#include "v/v_App.h"
#include "v/v_Log.h"

namespace v {

namespace {

// The largest UDP payload over IPv4; every write empties the buffer and appends to it, so this
// only sets its starting allocation.
const std::size_t kSendBufferSize = 65507;

// A decoded packet holds at most twice the datagram's bytes (two texts may run to its end),
// beside the packet object and its sender.
std::size_t PendingBytes(std::size_t datagramSize) { return 2 * datagramSize + 256; }

} // namespace

ArtNetController::ArtNetController(const Poco::Net::SocketAddress& local,
                                   const Poco::Net::IPAddress& broadcast,
                                   const std::vector<unsigned char>& mac,
                                   const std::string& shortName, const std::string& longName,
                                   int style)
    : localAddress(local),
      broadcastAddress(broadcast),
      mac(mac),
      shortName(shortName),
      longName(longName),
      style(style),
      sendBuffer(kSendBufferSize),
      logger(GetLogger("v.ArtNetController")) {
    App* app = App::GetInstance();
    // Without an application object the event is given a null queue.
    packetReceivedEvent.SetEventQueue(app ? app->GetEventQueue() : nullptr);
    // Beyond either limit the oldest packets are dropped; bytes are counted with PendingBytes
    // estimates.
    packetReceivedEvent.SetPendingLimit(kMaxPendingPackets, kMaxPendingBytes, "Art-Net packets");

    if (local.host().isLoopback()) {
        udpSocket = new UDPSocket(local);
    } else {
        udpSocket = new UDPSocket(local.port(), 0);
    }
    // Datagrams are decoded on the receive thread; only the packets go through the queue.
    udpSocket->receiveEvent.SetEventQueue(nullptr);
    udpSocket->receiveEvent.AddHandler(EventHandler<ArtNetController, Poco::SharedPtr<UDPReceivedPacket>>(
        this, &ArtNetController::OnSocketReceive));
}

ArtNetController::~ArtNetController() {
    // Joins the receive thread: no handler call runs or follows.
    delete udpSocket;
    udpSocket = nullptr;
}

bool ArtNetController::SendPoll() {
    // A wildcard broadcast address gives no destination to poll.
    if (!udpSocket || !udpSocket->GetSocket() || broadcastAddress.isWildcard()) {
        return false;
    }
    WriteArtPoll(sendBuffer);
    const Poco::Net::SocketAddress destination(broadcastAddress, ARTNET_PORT);
    const unsigned int size = static_cast<unsigned int>(sendBuffer.size());
    if (localAddress.host().isLoopback() || localAddress.host().isWildcard())
        return udpSocket->SendTo(destination, sendBuffer.begin(), size);
    return udpSocket->SendFrom(localAddress.host(), destination, sendBuffer.begin(), size);
}

bool ArtNetController::SendPollReply(const Poco::Net::SocketAddress& to) {
    if (!udpSocket || !udpSocket->GetSocket()) {
        return false;
    }
    WriteArtPollReply(sendBuffer, localAddress, mac, shortName, longName, style);
    return udpSocket->SendTo(to, sendBuffer.begin(), static_cast<unsigned int>(sendBuffer.size()));
}

bool ArtNetController::OnSocketReceive(void* /*sender*/, Poco::SharedPtr<UDPReceivedPacket>* packet) {
    Poco::SharedPtr<ArtNetPacket> decoded;
    // Whether handlers exist decides whether a packet object is built; with none, the datagram is
    // still checked and logged but nothing is allocated.
    const bool handled =
        DecodeArtNetPacket(**packet, logger, packetReceivedEvent.HasHandlers(), decoded, &receivedLines);
    if (decoded) {
        // Counted as twice the datagram plus 256, e.g. 1456 bytes for a 600-byte datagram.
        packetReceivedEvent.Notify(this, decoded, PendingBytes((*packet)->GetSize()));
    }
    // True for any datagram with the Art-Net header, even one too short to decode.
    return handled;
}

Poco::Net::IPAddress ArtNetPollAddress(const Poco::Net::IPAddress& local, const Poco::Net::IPAddress& broadcast) {
    if (local.isLoopback()) return local;
    if (broadcast.isWildcard() || broadcast == local) return Poco::Net::IPAddress("255.255.255.255");
    return broadcast;
}

} // namespace v
