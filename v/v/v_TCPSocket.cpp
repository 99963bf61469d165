#include "v/v_TCPSocket.h"

#include "v/v_App.h"
#include "v/v_UDPSocket.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// Marks a send under way for its scope.
class SendScope {
public:
    explicit SendScope(ActiveSends& sends) : sends(sends) { sends.Enter(); }
    ~SendScope() { sends.Leave(); }
    SendScope(const SendScope&) = delete;
    SendScope& operator=(const SendScope&) = delete;

private:
    ActiveSends& sends;
};

// A handle of the connection for one send. It is let go under the socket's mutex, as the
// socket's other handles are: whichever handle goes last closes the descriptor, and the reading
// thread takes that mutex after its last read.
class SendHandle {
public:
    explicit SendHandle(Poco::Mutex& mutex) : mutex(mutex) {}
    ~SendHandle() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        connection = Poco::Net::StreamSocket();
    }
    SendHandle(const SendHandle&) = delete;
    SendHandle& operator=(const SendHandle&) = delete;

    Poco::Net::StreamSocket connection;

private:
    Poco::Mutex& mutex;
};

} // namespace

void ActiveSends::Enter() {
    std::lock_guard<std::mutex> lock(mutex);
    ++count;
}

void ActiveSends::Leave() {
    // Notified under the lock: a waiting destructor goes on only after this has let go.
    std::lock_guard<std::mutex> lock(mutex);
    if (--count == 0) none.notify_all();
}

void ActiveSends::WaitForNone() {
    std::unique_lock<std::mutex> lock(mutex);
    none.wait(lock, [this] { return count == 0; });
}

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

bool SendWithin(Poco::Net::StreamSocket& connection, const void* bytes, std::size_t size,
                const Poco::Timespan& timeout) {
    const int fd = connection.impl()->sockfd();
    const char* at = static_cast<const char*>(bytes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout.totalMicroseconds());
    while (size > 0) {
        const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        // A shutdown from another thread makes the socket writable: the next send fails.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX))) < 0 && errno != EINTR) return false;
    }
    return true;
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
    Disconnect(); // wakes a send that waits for the peer
    sends.WaitForNone();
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

bool TCPClientSocket::TakeConnection(Poco::Net::StreamSocket& connection) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (!socket) return false;
    connection = *socket;
    return true;
}

void TCPClientSocket::Send(const void* bytes, unsigned int size) {
    // The send runs on a handle of its own, outside the mutex: Disconnect shuts the connection
    // down meanwhile, which ends the wait.
    SendScope scope(sends);
    SendHandle handle(mutex);
    if (!TakeConnection(handle.connection)) return;
    bool sent;
    {
        Poco::FastMutex::ScopedLock sendLock(sendMutex);
        sent = SendWithin(handle.connection, bytes, size, Poco::Timespan(SEND_TIMEOUT_SECONDS, 0));
    }
    if (!sent) EndConnection(handle.connection.impl());
}

unsigned int TCPClientSocket::SendWithoutWaiting(const void* bytes, unsigned int size) {
    SendScope scope(sends);
    SendHandle handle(mutex);
    if (!TakeConnection(handle.connection)) return 0;
    if (!sendMutex.tryLock()) return 0;
    ssize_t n;
    do {
        n = ::send(handle.connection.impl()->sockfd(), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    const int error = errno;
    sendMutex.unlock();
    if (n >= 0) return static_cast<unsigned int>(n);
    if (error != EAGAIN && error != EWOULDBLOCK) EndConnection(handle.connection.impl());
    return 0;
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
        // Both directions: a send waiting for a client that does not read ends too.
        if (client) {
            try {
                client->shutdown();
            } catch (const Poco::Exception&) {
            }
        }
    }
    sends.WaitForNone();
    if (thread) thread->join();
    delete thread;
    thread = nullptr;
    delete listener;
    listener = nullptr;
}

void TCPServerSocket::Send(const void* bytes, unsigned int size) {
    SendScope scope(sends);
    SendHandle handle(mutex);
    {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        if (!client) return;
        handle.connection = *client;
    }
    bool sent;
    {
        Poco::FastMutex::ScopedLock sendLock(sendMutex);
        sent = SendWithin(handle.connection, bytes, size, Poco::Timespan(SEND_TIMEOUT_SECONDS, 0));
    }
    if (sent) return;
    // The server's thread sees the connection end, lets the client go and notifies
    // disconnectEvent.
    try {
        handle.connection.shutdown();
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
