/*
 * Adapts TCP client and server sockets to OSC. Each OSC socket owns its TCP socket, subscribes to
 * its receive, connect and disconnect events, and handles them on the notifying thread. A receive
 * runs the shared decoder over the TCP socket's FIFO. A connect first empties that FIFO and the
 * decoder, then notifies the OSC socket's own connectEvent, which, like disconnectEvent, is bound
 * to the application's event queue. Sending frames the packet under the send mutex and passes it
 * to the TCP socket.
 */
#include "v/v_OSCTCPSocket.h"

#include "v/v_App.h"

namespace v {

namespace {

// Null when no App instance exists, which leaves the events without a queue.
EventQueue* ApplicationEventQueue() {
    App* app = App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}

// The TCP socket's events run the OSC socket's handlers on the notifying thread.
template <class T, class R>
void Subscribe(Event<T>& event, R* receiver, bool (R::*method)(void*, T*)) {
    event.SetEventQueue(nullptr);
    event.AddHandler(EventHandler<R, T>(receiver, method));
}

} // namespace

OSCTCPSocket::OSCTCPSocket(FrameMode frameMode) : frameMode(frameMode), decoder(frameMode) {
    // Bound in the base class, so client and server share one disconnect path.
    disconnectEvent.SetEventQueue(ApplicationEventQueue());
}

OSCTCPSocket::~OSCTCPSocket() = default;

void OSCTCPSocket::OnReceiveEvent(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& peer) {
    // The lambdas capture peer by reference; they run only inside Decode, while peer is still
    // valid.
    decoder.Decode(
        fifo, peer, [this, &peer](const osc::ReceivedBundle& bundle) { ProcessBundle(bundle, peer); },
        [this](const Poco::SharedPtr<OSCReceivedMessage>& message) { Deliver(message); });
}

bool OSCTCPSocket::OnSocketDisconnectEvent(void* /*sender*/, VoidEventArg* /*value*/) {
    disconnectEvent.Notify(this, VoidEventArg());
    return true;
}

// ---------------------------------------------------------------------------------------------

OSCTCPClientSocket::OSCTCPClientSocket(int ipVersion, FrameMode frameMode) : OSCTCPSocket(frameMode) {
    connectEvent.SetEventQueue(ApplicationEventQueue());
    // Created and subscribed in the constructor, so the handlers are in place before Connect can
    // be called.
    tcp = new TCPClientSocket(ipVersion);
    Subscribe(tcp->receiveEvent, this, &OSCTCPClientSocket::OnSocketReceiveEvent);
    Subscribe(tcp->connectEvent, this, &OSCTCPClientSocket::OnSocketConnectEvent);
    // The cast gives receiver and member pointer the same class, so Subscribe can deduce R as
    // OSCTCPSocket.
    Subscribe(tcp->disconnectEvent, static_cast<OSCTCPSocket*>(this), &OSCTCPSocket::OnSocketDisconnectEvent);
}

OSCTCPClientSocket::~OSCTCPClientSocket() {
    // Disconnects and joins: no handler runs afterwards.
    delete tcp;
    tcp = nullptr;
}

void OSCTCPClientSocket::Connect(const Poco::Net::SocketAddress& destination) { tcp->Connect(destination); }

void OSCTCPClientSocket::Connect(const std::string& host, unsigned short port) { tcp->Connect(host, port); }

void OSCTCPClientSocket::Disconnect() { tcp->Disconnect(); }

void OSCTCPClientSocket::Send(const OSCOutboundPacket& packet) {
    // The framed size is narrowed to unsigned int for the TCP socket's Send.
    SendFramed(packet, [this](const char* data, unsigned int size) { tcp->Send(data, size); });
}

bool OSCTCPClientSocket::OnSocketReceiveEvent(void* /*sender*/, VoidEventArg* /*value*/) {
    // Decode takes the FIFO's mutex itself.
    OnReceiveEvent(tcp->GetFIFO(), tcp->GetPeerAddress());
    return true;
}

bool OSCTCPClientSocket::OnSocketConnectEvent(void* /*sender*/, VoidEventArg* /*value*/) {
    // Runs before the connection's reading thread starts.
    StartStream(tcp->GetFIFO());
    connectEvent.Notify(this, VoidEventArg());
    return true;
}

// ---------------------------------------------------------------------------------------------

OSCTCPServerSocket::OSCTCPServerSocket(unsigned short port, int ipVersion, FrameMode frameMode)
    : OSCTCPSocket(frameMode) {
    connectEvent.SetEventQueue(ApplicationEventQueue());
    tcp = new TCPServerSocket(port, ipVersion);
    Subscribe(tcp->receiveEvent, this, &OSCTCPServerSocket::OnSocketReceiveEvent);
    Subscribe(tcp->connectEvent, this, &OSCTCPServerSocket::OnSocketConnectEvent);
    Subscribe(tcp->disconnectEvent, static_cast<OSCTCPSocket*>(this), &OSCTCPSocket::OnSocketDisconnectEvent);
}

OSCTCPServerSocket::~OSCTCPServerSocket() {
    delete tcp;
    tcp = nullptr;
}

void OSCTCPServerSocket::Send(const OSCOutboundPacket& packet) {
    SendFramed(packet, [this](const char* data, unsigned int size) { tcp->Send(data, size); });
}

bool OSCTCPServerSocket::OnSocketReceiveEvent(void* /*sender*/, VoidEventArg* /*value*/) {
    // Frames are delivered with the current client's address as their peer.
    OnReceiveEvent(tcp->GetFIFO(), tcp->GetClientPeerAddress());
    return true;
}

bool OSCTCPServerSocket::OnSocketConnectEvent(void* /*sender*/, Poco::Net::SocketAddress* address) {
    // Runs on the server's thread before it reads from the new client.
    StartStream(tcp->GetFIFO());
    connectEvent.Notify(this, *address);
    return true;
}

} // namespace v
