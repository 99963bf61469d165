#include "v/v_UDPSocket.h"

#include "v/v_RecentAddresses.h"

#include "v/v_App.h"
#include "v/v_Log.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Net/NetException.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace v {

namespace {

Poco::Net::SocketAddress WildcardAddress(unsigned short port, int ipVersion) {
    switch (ipVersion) {
    case 0:
        return Poco::Net::SocketAddress(Poco::Net::IPAddress::wildcard(Poco::Net::IPAddress::IPv4), port);
    case 1:
        return Poco::Net::SocketAddress(Poco::Net::IPAddress::wildcard(Poco::Net::IPAddress::IPv6), port);
    default:
        throw Poco::InvalidArgumentException("ipVersion must be 0 (IPv4) or 1 (IPv6)");
    }
}

// A burst of small datagrams overflows the system's default receive buffer (about 208 KB) before
// the receive thread catches up. The system caps the size at its limit; a refusal is not an error.
void SetLargeReceiveBuffer(Poco::Net::MulticastSocket& socket) {
    try {
        socket.setReceiveBufferSize(UDPSocket::RECEIVE_QUEUE_BYTES);
    } catch (const Poco::Exception&) {
    }
}

// The packet object and its sender beside the copy of the bytes.
const std::size_t kDatagramOverhead = 128;

// The sender objects of the last few senders; one is made again only for a sender not among them.
class SenderCache {
public:
    // Raises Poco::Exception for an address of an unknown family.
    const std::shared_ptr<const Poco::Net::SocketAddress>& Get(const sockaddr* address, socklen_t length) {
        if (auto* kept = recent.Find(address, length)) return *kept;
        return recent.Keep(address, length, std::make_shared<const Poco::Net::SocketAddress>(address, length));
    }

private:
    RecentAddresses<std::shared_ptr<const Poco::Net::SocketAddress>> recent;
};

// The layout of sched_setattr(2) and sched_getattr(2); the C library has no wrapper here.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
};

// Asks the scheduler to run the calling thread soon after it wakes, in short turns: it only moves
// datagrams, and the system's buffer holds a flood of small ones for some 20 ms. Takes no more of
// the processor than before. Only a thread under the normal policy is changed, and only in its
// slice: any other policy the program was started with (real-time, batch, idle) stays. A system
// without per-thread slices, or one that refuses the calls, keeps its default.
void RequestShortTimeSlice() {
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, 0, &attr, static_cast<unsigned int>(sizeof attr), 0u) != 0) return;
    if (attr.sched_policy != SCHED_OTHER) return;
    SchedAttr slice{};
    slice.size = sizeof slice;
    slice.sched_policy = SCHED_OTHER;
    slice.sched_flags = attr.sched_flags & 0x01;  // SCHED_FLAG_RESET_ON_FORK, kept
    slice.sched_nice = attr.sched_nice;
    slice.sched_runtime = 100 * 1000;  // nanoseconds: the shortest slice allowed
    ::syscall(SYS_sched_setattr, 0, &slice, 0u);
}

int SystemReceiveCall(int fd, mmsghdr* headers, unsigned int count, int flags, timespec* timeout) {
    return ::recvmmsg(fd, headers, count, flags, timeout);
}

std::atomic<UDPSocket::ReceiveCall> g_receiveCall{&SystemReceiveCall};

// Errors that say the system is short of memory for the moment: the read is tried again.
bool IsPassingShortage(int error) { return error == ENOMEM || error == ENOBUFS; }

EventQueue* ApplicationEventQueue() {
    App* app = App::GetInstance();
    return app ? app->GetEventQueue() : nullptr;
}

} // namespace

UDPSocket::UDPSocket(const Poco::Net::SocketAddress& bindAddress) { Open(bindAddress); }

UDPSocket::UDPSocket(unsigned short port, int ipVersion) : UDPSocket(WildcardAddress(port, ipVersion)) {}

UDPSocket::UDPSocket(unsigned short port, int ipVersion, DatagramReceiver* datagramReceiver)
    : receiver(datagramReceiver) {
    Open(WildcardAddress(port, ipVersion));
}

void UDPSocket::Open(const Poco::Net::SocketAddress& bindAddress) {
    family = bindAddress.family() == Poco::Net::SocketAddress::IPv6 ? 1 : 0;
    receiveEvent.SetEventQueue(ApplicationEventQueue());
    receiveEvent.SetPendingLimit(kMaxPendingDatagrams, kMaxPendingBytes, "UDP datagrams");
    try {
        socket = new Poco::Net::MulticastSocket(bindAddress.family());
        if (family == 1) {
            socket->setOption(IPPROTO_IPV6, IPV6_V6ONLY, 0);
        }
        socket->setReusePort(true);
        socket->setBroadcast(true);
        SetLargeReceiveBuffer(*socket);
        socket->bind(bindAddress, false);
        if (receiver) {
            buffer.reset(new DatagramBuffer(kDeliveryBufferBytes));
            return;  // Start begins receiving.
        }
        thread = new Poco::Thread();
        thread->start(*this);
    } catch (const Poco::Exception& e) {
        // A taken port leaves the owner's tab empty: say why where the user can look it up.
        V_LOG_WARNING(GetLogger("v.UDPSocket"), Poco::format("Cannot open UDP port %?d at '%s': %s",
                                                             static_cast<int>(bindAddress.port()),
                                                             bindAddress.toString(), e.displayText()));
        delete socket;
        socket = nullptr;
    }
}

void UDPSocket::Start() {
    if (!socket || !buffer || thread) return;
    try {
        deliveryThread = new Poco::Thread();
        deliveryThread->startFunc([this] { Deliver(); });
        thread = new Poco::Thread();
        thread->start(*this);
    } catch (const Poco::Exception& e) {
        // Out of threads: the socket stays open and silent, and says why.
        V_LOG_WARNING(GetLogger("v.UDPSocket"), Poco::format("Cannot receive on UDP '%s': %s",
                                                             socket->address().toString(), e.displayText()));
    }
}

void UDPSocket::WakeReceiver() {
    if (buffer) buffer->Wake();
}

void UDPSocket::SetReceiveCall(ReceiveCall call) { g_receiveCall.store(call ? call : &SystemReceiveCall); }

UDPSocket::~UDPSocket() {
    // The loop checks the flag after every receive; the shutdown wakes a receive that is
    // blocked (and makes later ones return at once), and the descriptor is closed only after
    // the thread has ended, so the thread never uses a closed descriptor.
    stopping = true;
    if (socket) {
        try {
            socket->impl()->shutdown();
        } catch (const Poco::Exception&) {
        }
    }
    if (buffer) {
        buffer->Stop();
    }
    if (thread) {
        thread->join();
    }
    if (deliveryThread) {
        deliveryThread->join();
    }
    delete deliveryThread;
    deliveryThread = nullptr;
    if (socket) {
        try {
            socket->close();
        } catch (const Poco::Exception&) {
        }
    }
    delete socket;
    socket = nullptr;
    delete thread;
    thread = nullptr;
}

void UDPSocket::run() {
    if (!socket) {
        return;
    }
    // Several datagrams per system call: a flood of small ones costs the thread far less, so it
    // keeps ahead of the system's receive buffer.
    struct Slot {
        sockaddr_storage sender;
        iovec data;
    };
    std::vector<char> buffers(static_cast<std::size_t>(kReceiveBatch) * RECEIVE_BUFFER_SIZE);
    std::vector<Slot> slots(kReceiveBatch);
    std::vector<mmsghdr> headers(kReceiveBatch);
    const int fd = socket->impl()->sockfd();
    SenderCache senders;
    std::string address;
    try {
        address = socket->address().toString();
    } catch (const Poco::Exception&) {
    }
    for (int i = 0; i < kReceiveBatch; ++i) {
        slots[i].data.iov_base = buffers.data() + static_cast<std::size_t>(i) * RECEIVE_BUFFER_SIZE;
        slots[i].data.iov_len = RECEIVE_BUFFER_SIZE;
        std::memset(&headers[i], 0, sizeof headers[i]);
        headers[i].msg_hdr.msg_name = &slots[i].sender;
        headers[i].msg_hdr.msg_iov = &slots[i].data;
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    if (buffer) {
        RequestShortTimeSlice();
    }
    bool shortageSaid = false;
    while (!stopping) {
        // The system writes only the lengths and flags back.
        for (int i = 0; i < kReceiveBatch; ++i) {
            headers[i].msg_hdr.msg_namelen = sizeof slots[i].sender;
            headers[i].msg_len = 0;
        }
        // Waits for the first datagram, then takes what else is there without waiting.
        const int count = g_receiveCall.load(std::memory_order_relaxed)(fd, headers.data(), kReceiveBatch,
                                                                        MSG_WAITFORONE, nullptr);
        if (stopping) {
            break;
        }
        if (count < 0) {
            const int error = errno;
            // A connection reset reports an earlier send's refusal; the socket goes on.
            if (error == EINTR || error == ECONNRESET || error == ECONNREFUSED) {
                continue;
            }
            if (IsPassingShortage(error)) {
                // Said once per socket: under memory pressure it may come back many times.
                if (!shortageSaid) {
                    shortageSaid = true;
                    V_LOG_WARNING(GetLogger("v.UDPSocket"),
                                  Poco::format("Receiving on UDP '%s' paused: %s; trying again", address,
                                               std::string(std::strerror(error))));
                }
                Poco::Thread::sleep(kReceiveRetryMilliseconds);
                continue;
            }
            // The owner's tab shows nothing from here on: say why.
            V_LOG_WARNING(GetLogger("v.UDPSocket"), Poco::format("Receiving on UDP '%s' stopped: %s", address,
                                                                 std::string(std::strerror(error))));
            break;
        }
        if (buffer) {
            // Only moved on here: the delivery thread does the rest.
            // The buffer takes any datagram read; it refuses one only once the socket stops.
            const std::int64_t time = Poco::Timestamp().epochMicroseconds();
            for (int i = 0; i < count && !stopping; ++i) {
                if (headers[i].msg_len == 0) continue;
                buffer->Push(static_cast<const char*>(slots[i].data.iov_base), headers[i].msg_len,
                             reinterpret_cast<const sockaddr*>(&slots[i].sender), headers[i].msg_hdr.msg_namelen,
                             time);
            }
            buffer->Publish();
            continue;
        }
        for (int i = 0; i < count && !stopping; ++i) {
            const unsigned int n = headers[i].msg_len;
            if (n == 0 || !receiveEvent.HasHandlers()) {
                continue;
            }
            try {
                const char* data = static_cast<const char*>(slots[i].data.iov_base);
                const auto& sender =
                    senders.Get(reinterpret_cast<const sockaddr*>(&slots[i].sender), headers[i].msg_hdr.msg_namelen);
                Poco::SharedPtr<UDPReceivedPacket> packet(new UDPReceivedPacket(data, n, *sender));
                receiveEvent.Notify(this, packet, static_cast<std::size_t>(n) + kDatagramOverhead);
            } catch (const Poco::Exception&) {
                // A sender address of an unknown family: the datagram is skipped.
            }
        }
    }
}

void UDPSocket::Deliver() {
    SenderCache senders;
    std::string address;
    try {
        address = socket->address().toString();
    } catch (const Poco::Exception&) {
    }
    // Whatever the receiver throws costs only its datagram: the thread goes on, and says why.
    auto failed = [&](const char* what) {
        try {
            V_LOG_RECEIVED(&deliveryLines, GetLogger("v.UDPSocket"), Poco::Message::PRIO_WARNING,
                           Poco::format("A datagram on UDP '%s' was dropped: %s", address, std::string(what)));
        } catch (...) {
        }
    };
    auto deliver = [&](const DatagramBuffer::Datagram& d) {
        std::shared_ptr<const Poco::Net::SocketAddress> sender;
        try {
            sender = senders.Get(d.sender, d.senderLength);
        } catch (const Poco::Exception&) {
            // A sender address of an unknown family: the datagram is skipped.
            return;
        } catch (...) {
            failed("no memory for its sender's address");
            return;
        }
        try {
            receiver->OnDatagram(d.data, d.size, sender, Poco::Timestamp(d.time));
        } catch (const Poco::Exception& e) {
            failed(e.displayText().c_str());
        } catch (const std::exception& e) {
            failed(e.what());
        } catch (...) {
            failed("an unknown exception");
        }
    };
    while (buffer->Drain(deliver)) {
        try {
            receiver->OnDrained();
        } catch (...) {
        }
    }
}

bool UDPSocket::SendTo(const Poco::Net::SocketAddress& destination, const char* bytes,
                       unsigned int size) {
    return Send(destination, bytes, size, nullptr);
}

bool UDPSocket::SendTo(const Poco::Net::SocketAddress& destination, const char* bytes, unsigned int size,
                       std::string& reason) {
    return Send(destination, bytes, size, &reason);
}

bool UDPSocket::Send(const Poco::Net::SocketAddress& destination, const char* bytes, unsigned int size,
                     std::string* reason) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (!socket) {
        if (reason) *reason = "the socket is not open";
        return false;
    }
    if (size > static_cast<unsigned int>(INT_MAX)) {
        if (reason) *reason = std::strerror(EMSGSIZE);
        return false;
    }
    try {
        const int sent = socket->sendTo(bytes, static_cast<int>(size), destination);
        if (sent == static_cast<int>(size)) return true;
        if (reason) *reason = Poco::format("%?d of %?d bytes sent", sent, size);
    } catch (const Poco::Exception& e) {
        // The system's own words for the error number the library keeps.
        if (reason) *reason = e.code() > 0 ? std::string(std::strerror(e.code())) : e.displayText();
    }
    return false;
}

bool UDPSocket::SendFrom(const Poco::Net::IPAddress& source, const Poco::Net::SocketAddress& destination,
                         const char* bytes, unsigned int size) {
    if (source.family() != Poco::Net::IPAddress::IPv4 || destination.family() != Poco::Net::SocketAddress::IPv4)
        return SendTo(destination, bytes, size);
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    if (!socket || size > static_cast<unsigned int>(INT_MAX)) {
        return false;
    }
    struct iovec data;
    data.iov_base = const_cast<char*>(bytes);
    data.iov_len = size;
    // The source address in IP_PKTINFO picks the outgoing interface (no interface index given).
    union {
        char bytes[CMSG_SPACE(sizeof(struct in_pktinfo))];
        struct cmsghdr align;
    } control;
    std::memset(&control, 0, sizeof control);
    struct msghdr message;
    std::memset(&message, 0, sizeof message);
    message.msg_name = const_cast<sockaddr*>(destination.addr());
    message.msg_namelen = destination.length();
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof control.bytes;
    struct cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(struct in_pktinfo));
    struct in_pktinfo info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(&info.ipi_spec_dst, source.addr(), sizeof info.ipi_spec_dst);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    ssize_t sent;
    do {
        sent = ::sendmsg(socket->impl()->sockfd(), &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

bool UDPSocket::SendTo(const std::string& host, unsigned short port, const char* bytes,
                       unsigned int size) {
    Poco::Net::SocketAddress destination;
    try {
        destination = Poco::Net::SocketAddress(host, port);
    } catch (const Poco::Exception&) {
        return false;
    }
    return SendTo(destination, bytes, size);
}

Poco::Net::IPAddress ToIPv6Address(const Poco::Net::IPAddress& address) {
    if (address.family() == Poco::Net::IPAddress::IPv6) {
        return address;
    }
    return Poco::Net::IPAddress("::FFFF:" + address.toString());
}

Poco::Net::SocketAddress ToIPv6Address(const Poco::Net::SocketAddress& address) {
    if (address.family() == Poco::Net::SocketAddress::IPv6) {
        return address;
    }
    return Poco::Net::SocketAddress(ToIPv6Address(address.host()), address.port());
}

} // namespace v
