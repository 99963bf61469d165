#pragma once

#include "v/v_Event.h"

#include <Poco/FIFOBuffer.h>
#include <Poco/Mutex.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <string>

namespace v {

// A TCP connection to one server at a time, with a thread per connection that reads incoming
// bytes into the FIFO and notifies receiveEvent. The three events are bound to the application's
// event queue; an owner may unbind them to have its handlers run on the notifying thread.
class TCPClientSocket : public Poco::Runnable {
public:
    static const int FIFO_SIZE = 65536;
    // Seconds a connection attempt may take.
    static const int CONNECT_TIMEOUT_SECONDS = 1;

    // ipVersion 0: IPv4, 1: IPv6 (IPv4 destinations are reached through their mapped address).
    // Does not connect.
    explicit TCPClientSocket(int ipVersion);
    // Disconnects and joins the thread.
    virtual ~TCPClientSocket();

    TCPClientSocket(const TCPClientSocket&) = delete;
    TCPClientSocket& operator=(const TCPClientSocket&) = delete;

    // Ends a current connection (disconnectEvent), waits for its reading thread, then connects:
    // connectEvent on success, disconnectEvent on failure (refused, unreachable, timed out). An
    // exception making the socket itself leaves the call.
    void Connect(const Poco::Net::SocketAddress& destination);
    // As above for a host name or numeric address; every failure, an unresolvable host
    // included, is reported by disconnectEvent.
    void Connect(const std::string& host, unsigned short port);
    // Ends the connection and notifies disconnectEvent; nothing when not connected. May be
    // called on any thread, also while the reading thread waits for bytes.
    void Disconnect();
    // Sends the bytes; a failure ends the connection. Nothing when not connected.
    void Send(const void* bytes, unsigned int size);

    bool IsConnected();
    // The remote address of the connection, or an empty address when not connected.
    Poco::Net::SocketAddress GetPeerAddress();
    // The received bytes not yet taken out by the users; locked by its own mutex.
    Poco::FIFOBuffer& GetFIFO() { return fifo; }

    // The receive loop of one connection, on the socket's thread.
    void run() override;

    Event<VoidEventArg> connectEvent;
    Event<VoidEventArg> disconnectEvent;
    Event<VoidEventArg> receiveEvent;

private:
    // Ends the connection when it is still the one given (null: whichever is current).
    void EndConnection(const Poco::Net::SocketImpl* only);

    Poco::Mutex mutex;
    // Serialises connecting, and the start and join of the reading thread.
    Poco::Mutex connectMutex;
    Poco::Thread* thread = nullptr;
    bool threadStarted = false;
    Poco::Net::StreamSocket* socket = nullptr;
    Poco::FIFOBuffer fifo;
    int ipVersion = 0;
};

// A TCP listener that serves one client at a time: the next client is accepted after the
// current one has gone. One thread accepts and reads into the FIFO.
class TCPServerSocket : public Poco::Runnable {
public:
    static const int FIFO_SIZE = 65536;
    static const int BACKLOG = 64;

    // Binds the wildcard address of the IP version (0: IPv4, 1: IPv6 accepting IPv4 too) with
    // address and port reuse, listens and starts the thread. A failure leaves the server silent.
    TCPServerSocket(unsigned short port, int ipVersion);
    // Stops listening, ends the current client's connection (disconnectEvent) and joins.
    virtual ~TCPServerSocket();

    TCPServerSocket(const TCPServerSocket&) = delete;
    TCPServerSocket& operator=(const TCPServerSocket&) = delete;

    // Sends the bytes to the current client; failures are swallowed. Nothing without a client.
    void Send(const void* bytes, unsigned int size);
    Poco::FIFOBuffer& GetFIFO() { return fifo; }
    // The current client's remote address; for receiveEvent handlers on the server's thread.
    // Empty without a client.
    Poco::Net::SocketAddress GetClientPeerAddress();
    // The listening socket, or null when binding or listening failed.
    Poco::Net::ServerSocket* GetListener() const { return listener; }

    void run() override;

    Event<Poco::Net::SocketAddress> connectEvent;
    Event<VoidEventArg> disconnectEvent;
    Event<VoidEventArg> receiveEvent;

private:
    Poco::Mutex mutex;
    Poco::Thread* thread = nullptr;
    Poco::Net::ServerSocket* listener = nullptr;
    Poco::Net::StreamSocket* client = nullptr;
    Poco::Net::SocketAddress clientAddress;
    Poco::FIFOBuffer fifo;
    int ipVersion = 0;
    bool stopping = false;
};

// Waits for bytes on the connection and reads as many as are there, at most the FIFO's free
// space, into the FIFO. Returns the count, or 0 when the peer closed the connection, the
// connection was shut down, or the FIFO is full. The FIFO is not locked while waiting. Raises a
// Poco::Exception on a failed read.
int ReadIntoFIFO(Poco::Net::StreamSocket& connection, Poco::FIFOBuffer& fifo);

} // namespace v
