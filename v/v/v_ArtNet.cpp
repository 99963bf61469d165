#include "v/v_ArtNet.h"

#include "v/v_App.h"
#include "v/v_Log.h"

namespace v {

namespace {

const std::size_t kSendBufferSize = 65507;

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
    packetReceivedEvent.SetEventQueue(app ? app->GetEventQueue() : nullptr);

    if (local.host().isLoopback()) {
        udpSocket = new UDPSocket(local);
    } else {
        udpSocket = new UDPSocket(local.port(), 0);
    }
    udpSocket->receiveEvent.AddHandler(EventHandler<ArtNetController, Poco::SharedPtr<UDPReceivedPacket>>(
        this, &ArtNetController::OnSocketReceive));
}

ArtNetController::~ArtNetController() {
    // Joins the receive thread; datagrams still queued are dropped with the socket's event.
    delete udpSocket;
    udpSocket = nullptr;
}

bool ArtNetController::SendPoll() {
    if (!udpSocket || !udpSocket->GetSocket() || broadcastAddress.isWildcard()) {
        return false;
    }
    WriteArtPoll(sendBuffer);
    return udpSocket->SendTo(Poco::Net::SocketAddress(broadcastAddress, ARTNET_PORT), sendBuffer.begin(),
                             static_cast<unsigned int>(sendBuffer.size()));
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
    const bool handled =
        DecodeArtNetPacket(**packet, logger, packetReceivedEvent.HasHandlers(), decoded);
    if (decoded) {
        packetReceivedEvent.Notify(this, decoded);
    }
    return handled;
}

} // namespace v
