#pragma once

#include "v/v_DatagramBuffer.h"
#include "v/v_Event.h"
#include "v/v_Log.h"
#include "v/v_UDPPacket.h"

#include <Poco/Mutex.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Runnable.h>
#include <Poco/SharedPtr.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include <sys/socket.h>
#include <time.h>

namespace v {

// Takes every datagram of a UDP socket in place of its receiveEvent, on the socket's delivery
// thread: the receive thread only moves datagrams from the system into a buffer of the socket's
// own, so a slow receiver does not make the system drop them.
class DatagramReceiver {
public:
    // The bytes are valid only during the call. A sender whose address is the same as the
    // previous datagram's is passed as the same shared object.
    virtual void OnDatagram(const char* data, std::size_t size,
                            const std::shared_ptr<const Poco::Net::SocketAddress>& sender,
                            const Poco::Timestamp& time) = 0;
    // After the datagrams present have been handed over, and when the socket's WakeReceiver is
    // called: the delivery thread is about to wait.
    virtual void OnDrained() {}

protected:
    ~DatagramReceiver() = default;
};

// A datagram socket bound to one local address and port, with a receive thread of its own that
// hands every datagram to the users of receiveEvent. The event is bound to the application's
// event queue; an owner that wants to handle datagrams on the receive thread unbinds it.
class UDPSocket : public Poco::Runnable {
public:
    // The largest datagram read; longer ones are cut.
    static const int RECEIVE_BUFFER_SIZE = 65536;
    // Datagrams taken with one system call.
    static const int kReceiveBatch = 16;
    // The system receive buffer asked for (SO_RCVBUF), so that bursts are not dropped.
    static const int RECEIVE_QUEUE_BYTES = 4 * 1024 * 1024;
    // What may wait for the main thread while receiveEvent is bound: beyond it the oldest
    // datagrams are dropped (and counted).
    static const std::size_t kMaxPendingDatagrams = 20000;
    static const std::size_t kMaxPendingBytes = 16 * 1024 * 1024;
    // The buffer between the receive and the delivery thread of a socket with a receiver: a
    // small datagram takes a few dozen bytes of it, where the system's buffer spends about a
    // kilobyte on each. When it is full the receive thread waits. Any datagram that fits it goes
    // in, and the largest one read fits many times.
    static const std::size_t kDeliveryBufferBytes = 4 * 1024 * 1024;
    static_assert(kDeliveryBufferBytes >= 2 * RECEIVE_BUFFER_SIZE, "every datagram read fits the delivery buffer");
    // How long the receive thread pauses when the system is short of memory for a read.
    static const int kReceiveRetryMilliseconds = 10;

    // The system call the receive thread reads with (recvmmsg's form). Tests put a stand-in here
    // to see how the thread takes the system's errors; null sets the system's own back.
    using ReceiveCall = int (*)(int fd, mmsghdr* headers, unsigned int count, int flags, timespec* timeout);
    static void SetReceiveCall(ReceiveCall call);

    // Opens, binds and starts receiving. A failure leaves the socket closed (GetSocket returns
    // null) and never leaves the constructor.
    explicit UDPSocket(const Poco::Net::SocketAddress& bindAddress);
    // Binds the wildcard address of the IP version (0: IPv4, 1: IPv6 dual-stack) with the port.
    // Any other version raises Poco::InvalidArgumentException before anything is opened.
    UDPSocket(unsigned short port, int ipVersion);
    // As above, every datagram going to the receiver (which outlives the socket) instead of
    // receiveEvent, on a delivery thread. Only opens and binds: Start begins receiving, so that
    // the receiver can finish its own construction first.
    UDPSocket(unsigned short port, int ipVersion, DatagramReceiver* receiver);
    // Starts the receive and delivery threads of a socket made with a receiver, once; otherwise
    // does nothing.
    void Start();
    // Makes the delivery thread call the receiver's OnDrained soon, also while no datagram comes.
    // Any thread.
    void WakeReceiver();
    // Stops and joins the socket's threads, then closes the socket.
    virtual ~UDPSocket();

    UDPSocket(const UDPSocket&) = delete;
    UDPSocket& operator=(const UDPSocket&) = delete;

    // Sends the bytes as one datagram. True when the whole datagram was handed to the system;
    // false when the socket is not open or the send failed.
    bool SendTo(const Poco::Net::SocketAddress& destination, const char* bytes, unsigned int size);
    // As above; on failure reason is set to the system's reason.
    bool SendTo(const Poco::Net::SocketAddress& destination, const char* bytes, unsigned int size, std::string& reason);
    // As above, from the given local IPv4 address of a socket bound to the wildcard: the
    // datagram leaves through the interface that holds it, also to the limited broadcast
    // address, which no route may lead to.
    bool SendFrom(const Poco::Net::IPAddress& source, const Poco::Net::SocketAddress& destination, const char* bytes,
                  unsigned int size);
    // As above, to a host given as a numeric address or a name to resolve; false when the
    // address cannot be made.
    bool SendTo(const std::string& host, unsigned short port, const char* bytes, unsigned int size);

    // The socket, or null when it is not open.
    Poco::Net::MulticastSocket* GetSocket() const { return socket; }

    // The receive loop, on the socket's thread.
    void run() override;

    Event<Poco::SharedPtr<UDPReceivedPacket>> receiveEvent;

private:
    void Open(const Poco::Net::SocketAddress& bindAddress);
    // The delivery thread's loop: the buffered datagrams to the receiver.
    void Deliver();
    bool Send(const Poco::Net::SocketAddress& destination, const char* bytes, unsigned int size, std::string* reason);

    Poco::Mutex mutex;
    Poco::Thread* thread = nullptr;
    Poco::Net::MulticastSocket* socket = nullptr;
    DatagramReceiver* receiver = nullptr;
    std::unique_ptr<DatagramBuffer> buffer;
    Poco::Thread* deliveryThread = nullptr;
    // Lines about datagrams the receiver failed on.
    ReceivedDataLog deliveryLines{"about UDP datagrams"};
    int family = 0;
    std::atomic<bool> stopping{false};
};

// The IPv4-mapped IPv6 form of an IPv4 address; an IPv6 address unchanged.
Poco::Net::IPAddress ToIPv6Address(const Poco::Net::IPAddress& address);
// The same for the host part of a socket address; the port is kept.
Poco::Net::SocketAddress ToIPv6Address(const Poco::Net::SocketAddress& address);

} // namespace v
