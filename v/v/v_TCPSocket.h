#pragma once

#include "v/v_Event.h"

#include <Poco/FIFOBuffer.h>
#include <Poco/Mutex.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace v {

// Counts the sends under way on a socket, so that its destructor can wait for them to leave.
class ActiveSends {
public:
    void Enter();
    void Leave();
    void WaitForNone();

private:
    std::mutex mutex;
    std::condition_variable none;
    int count = 0;
};

// A TCP connection to one server at a time, with a thread per connection that reads incoming
// bytes into the FIFO and notifies receiveEvent. The three events are bound to the application's
// event queue; an owner may unbind them to have its handlers run on the notifying thread.
class TCPClientSocket : public Poco::Runnable {
public:
    static const int FIFO_SIZE = 65536;
    // Seconds a connection attempt may take.
    static const int CONNECT_TIMEOUT_SECONDS = 1;
    // Seconds a send may wait for a peer that does not read.
    static const int SEND_TIMEOUT_SECONDS = 2;

    // ipVersion 0: IPv4, 1: IPv6 (IPv4 destinations are reached through their mapped address).
    // Does not connect.
    explicit TCPClientSocket(int ipVersion);
    // Disconnects, waits for sends under way on other threads to leave, and joins the thread.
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
    // Sends all the bytes; a failure, or a peer that has not taken them all within
    // SEND_TIMEOUT_SECONDS, ends the connection (disconnectEvent). Nothing when not connected.
    // Sends are serialised, but never hold up Disconnect or the destructor: those wake a send
    // that waits.
    void Send(const void* bytes, unsigned int size);
    // Sends as many of the bytes as the connection takes without waiting and returns their count:
    // 0 when its buffer is full, another send is under way, or not connected. A failure ends the
    // connection.
    unsigned int SendWithoutWaiting(const void* bytes, unsigned int size);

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

    // Takes a handle of the current connection; false when not connected.
    bool TakeConnection(Poco::Net::StreamSocket& connection);

    Poco::Mutex mutex;
    // Serialises connecting, and the start and join of the reading thread.
    Poco::Mutex connectMutex;
    // Serialises sends; no other lock is taken while it is held.
    Poco::FastMutex sendMutex;
    ActiveSends sends;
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
    // Seconds a send may wait for a client that does not read.
    static const int SEND_TIMEOUT_SECONDS = 2;

    // Binds the wildcard address of the IP version (0: IPv4, 1: IPv6 accepting IPv4 too) with
    // address and port reuse, listens and starts the thread. A failure leaves the server silent.
    TCPServerSocket(unsigned short port, int ipVersion);
    // Stops listening, ends the current client's connection (disconnectEvent), waits for sends
    // under way on other threads to leave, and joins.
    virtual ~TCPServerSocket();

    TCPServerSocket(const TCPServerSocket&) = delete;
    TCPServerSocket& operator=(const TCPServerSocket&) = delete;

    // Sends all the bytes to the current client. A failure, or a client that has not taken them
    // all within SEND_TIMEOUT_SECONDS, ends that client's connection (disconnectEvent from the
    // server's thread). Nothing without a client.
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
    // Serialises sends, as for the client.
    Poco::FastMutex sendMutex;
    ActiveSends sends;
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

// Sends all the bytes, waiting at most the time-out for the peer to take more. Returns false on
// a failure or when the time-out passed; a shutdown of the connection from another thread ends
// a wait at once.
bool SendWithin(Poco::Net::StreamSocket& connection, const void* bytes, std::size_t size,
                const Poco::Timespan& timeout);

} // namespace v
