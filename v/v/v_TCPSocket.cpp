#include "v/v_TCPSocket.h"

#include "v/v_App.h"
#include "v/v_UDPSocket.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace v {

namespace {

EventQueue* ApplicationEventQueue() {
    App* app = App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}

std::size_t FreeSpace(Poco::FIFOBuffer& fifo) {
    Poco::ScopedLock<Poco::Mutex> lock(fifo.mutex());
    return fifo.available();
}

} // namespace

int ReadIntoFIFO(Poco::Net::StreamSocket& connection, Poco::FIFOBuffer& fifo) {
    const int fd = connection.impl()->sockfd();
    for (;;) {
        // A full FIFO reads as a closed connection.
        if (FreeSpace(fifo) == 0) return 0;
        // Wait without holding the FIFO, so that users can drain it meanwhile. A shutdown of the
        // connection from another thread wakes the wait; the descriptor stays open until the
        // caller lets go of its handle.
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            throw Poco::IOException("poll failed", errno);
        }
        Poco::ScopedLock<Poco::Mutex> lock(fifo.mutex());
        const std::size_t free = std::min<std::size_t>(fifo.available(), INT_MAX);
        if (free == 0) return 0;
        const ssize_t n = ::recv(fd, fifo.next(), free, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            if (errno == ECONNRESET) throw Poco::Net::ConnectionResetException(errno);
            throw Poco::IOException("recv failed", errno);
        }
        if (n > 0) fifo.advance(static_cast<std::size_t>(n));
        return static_cast<int>(n);
    }
}

// ---------------------------------------------------------------------------------------------

TCPClientSocket::TCPClientSocket(int ipVersion)
    : thread(new Poco::Thread()), fifo(FIFO_SIZE, false), ipVersion(ipVersion) {
    EventQueue* queue = ApplicationEventQueue();
    connectEvent.SetEventQueue(queue);
    disconnectEvent.SetEventQueue(queue);
    receiveEvent.SetEventQueue(queue);
}

TCPClientSocket::~TCPClientSocket() {
    Disconnect();
    Poco::ScopedLock<Poco::Mutex> lock(connectMutex);
    if (threadStarted) thread->join();
    delete thread;
    thread = nullptr;
}

void TCPClientSocket::Connect(const std::string& host, unsigned short port) {
    try {
        Connect(Poco::Net::SocketAddress(host, port));
    } catch (const Poco::Exception&) {
        disconnectEvent.Notify(this, VoidEventArg());
    }
}

void TCPClientSocket::Connect(const Poco::Net::SocketAddress& destination) {
    Poco::ScopedLock<Poco::Mutex> connectLock(connectMutex);
    Disconnect();
    // Wait for the previous connection's thread to end, so that the thread object can run the
    // next one. A handler on that thread itself cannot wait for it: starting then fails below.
    if (threadStarted && Poco::Thread::current() != thread) {
        thread->join();
        delete thread;
        thread = new Poco::Thread();
        threadStarted = false;
    }

    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    std::unique_ptr<Poco::Net::StreamSocket> made(new Poco::Net::StreamSocket(
        ipVersion == 1 ? Poco::Net::SocketAddress::IPv6 : Poco::Net::SocketAddress::IPv4));
    if (ipVersion == 1) made->setOption(IPPROTO_IPV6, IPV6_V6ONLY, 0);
    socket = made.release();
    try {
        const Poco::Timespan timeout(CONNECT_TIMEOUT_SECONDS, 0);
        if (ipVersion == 1 && destination.family() == Poco::Net::SocketAddress::IPv4) {
            socket->connect(ToIPv6Address(destination), timeout);
        } else {
            socket->connect(destination, timeout);
        }
        connectEvent.Notify(this, VoidEventArg());
        thread->start(*this);
        threadStarted = true;
    } catch (const Poco::Exception&) {
        delete socket;
        socket = nullptr;
        disconnectEvent.Notify(this, VoidEventArg());
    }
}

void TCPClientSocket::Disconnect() { EndConnection(nullptr); }

void TCPClientSocket::EndConnection(const Poco::Net::SocketImpl* only) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (!socket || (only && socket->impl() != only)) return;
    try {
        socket->shutdown();
    } catch (const Poco::Exception&) {
    }
    // Only this handle goes: a reading thread keeps its own until it has left the connection,
    // and the descriptor is closed when the last handle goes.
    delete socket;
    socket = nullptr;
    disconnectEvent.Notify(this, VoidEventArg());
}

void TCPClientSocket::Send(const void* bytes, unsigned int size) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (!socket) return;
    try {
        socket->sendBytes(bytes, static_cast<int>(std::min<unsigned int>(size, INT_MAX)), MSG_NOSIGNAL);
    } catch (const Poco::Exception&) {
        Disconnect();
    }
}

bool TCPClientSocket::IsConnected() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return socket != nullptr;
}

Poco::Net::SocketAddress TCPClientSocket::GetPeerAddress() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (!socket) return Poco::Net::SocketAddress();
    try {
        return socket->peerAddress();
    } catch (const Poco::Exception&) {
        return Poco::Net::SocketAddress();
    }
}

void TCPClientSocket::run() {
    Poco::Net::StreamSocket connection;
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        if (!socket) return; // disconnected before the thread got here
        connection = *socket;
    }
    try {
        while (ReadIntoFIFO(connection, fifo) > 0) {
            receiveEvent.Notify(this, VoidEventArg());
        }
    } catch (const Poco::Exception&) {
    }
    EndConnection(connection.impl());
}

// ---------------------------------------------------------------------------------------------

TCPServerSocket::TCPServerSocket(unsigned short port, int ipVersion)
    : fifo(FIFO_SIZE, false), ipVersion(ipVersion) {
    EventQueue* queue = ApplicationEventQueue();
    connectEvent.SetEventQueue(queue);
    disconnectEvent.SetEventQueue(queue);
    receiveEvent.SetEventQueue(queue);
    try {
        listener = new Poco::Net::ServerSocket();
        if (ipVersion == 0) {
            listener->bind(Poco::Net::SocketAddress(
                               Poco::Net::IPAddress::wildcard(Poco::Net::IPAddress::IPv4), port),
                           true, true);
        } else if (ipVersion == 1) {
            listener->bind6(Poco::Net::SocketAddress(
                                Poco::Net::IPAddress::wildcard(Poco::Net::IPAddress::IPv6), port),
                            true, true, false);
        }
        // Listening before the constructor returns: a client may connect right away.
        listener->listen(BACKLOG);
        thread = new Poco::Thread();
        thread->start(*this);
    } catch (const Poco::Exception&) {
        delete listener;
        listener = nullptr;
    }
}

TCPServerSocket::~TCPServerSocket() {
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        stopping = true;
        // Shutting the listener down wakes a blocked accept and fails later ones; it is closed
        // only after the thread has ended.
        if (listener) {
            try {
                listener->impl()->shutdown();
            } catch (const Poco::Exception&) {
            }
        }
        if (client) {
            try {
                client->shutdownReceive();
            } catch (const Poco::Exception&) {
            }
        }
    }
    if (thread) thread->join();
    delete thread;
    thread = nullptr;
    delete listener;
    listener = nullptr;
}

void TCPServerSocket::Send(const void* bytes, unsigned int size) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (!client) return;
    try {
        client->sendBytes(bytes, static_cast<int>(std::min<unsigned int>(size, INT_MAX)), MSG_NOSIGNAL);
    } catch (const Poco::Exception&) {
    }
}

Poco::Net::SocketAddress TCPServerSocket::GetClientPeerAddress() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return client ? clientAddress : Poco::Net::SocketAddress();
}

void TCPServerSocket::run() {
    for (;;) {
        Poco::Net::SocketAddress address;
        Poco::Net::StreamSocket connection;
        try {
            connection = listener->acceptConnection(address);
        } catch (const Poco::Exception&) {
            return;
        }
        {
            Poco::ScopedLock<Poco::Mutex> lock(mutex);
            if (stopping) return;
            client = new Poco::Net::StreamSocket(connection);
            clientAddress = address;
        }
        connectEvent.Notify(this, address);
        try {
            while (ReadIntoFIFO(connection, fifo) > 0) {
                receiveEvent.Notify(this, VoidEventArg());
            }
        } catch (const Poco::Exception&) {
        }
        {
            Poco::ScopedLock<Poco::Mutex> lock(mutex);
            delete client;
            client = nullptr;
        }
        disconnectEvent.Notify(this, VoidEventArg());
    }
}

} // namespace v
