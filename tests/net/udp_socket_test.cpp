#include "v/v_Log.h"
#include "v/v_UDPSocket.h"

#include "capture_channel.h"
#include "net_test_util.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <sched.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Packet = Poco::SharedPtr<v::UDPReceivedPacket>;
using mqtest::Collector;

unsigned short PortOf(v::UDPSocket& s) { return s.GetSocket()->address().port(); }

std::string Text(const Packet& p) { return std::string(p->GetData(), p->GetSize()); }

// One datagram from a peer on each loopback family, and IPv4 into a dual-stack socket.
TEST(UDPSocket, DeliversDatagramsWithSenderAndTime) {
    struct Case {
        const char* name;
        const char* bindHost;
        int ipVersion;
        const char* peerHost;
        const char* expectedSenderHost;
    } cases[] = {
        {"IPv4", "127.0.0.1", 0, "127.0.0.1", "127.0.0.1"},
        {"IPv6", "::1", 1, "::1", "::1"},
        {"IPv4 into the IPv6 wildcard", nullptr, 1, "127.0.0.1", "::ffff:127.0.0.1"},
        {"IPv4 into the IPv4 wildcard", nullptr, 0, "127.0.0.1", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<v::UDPSocket> socket(c.bindHost ? new v::UDPSocket(Poco::Net::SocketAddress(c.bindHost, 0))
                                                        : new v::UDPSocket(0, c.ipVersion));
        ASSERT_NE(socket->GetSocket(), nullptr);
        Collector<Packet> received;
        socket->receiveEvent.SetEventQueue(nullptr);
        socket->receiveEvent.AddHandler(received.Handler());

        Poco::Net::DatagramSocket peer = mqtest::PeerSocket(c.peerHost);
        const Poco::Timestamp before;
        peer.sendTo("hello", 5, Poco::Net::SocketAddress(c.peerHost, PortOf(*socket)));
        ASSERT_TRUE(received.WaitForCount(1));
        const Poco::Timestamp after;

        const Packet p = received.Values()[0];
        EXPECT_EQ(Text(p), "hello");
        EXPECT_EQ(p->GetSender().host().toString(), c.expectedSenderHost);
        EXPECT_EQ(p->GetSender().port(), peer.address().port());
        EXPECT_GE(p->GetTime(), before);
        EXPECT_LE(p->GetTime(), after);
        EXPECT_EQ(received.Senders()[0], socket.get());
        EXPECT_NE(received.Threads()[0], std::this_thread::get_id()); // unbound: the receive thread
    }
}

TEST(UDPSocket, LargestIPv4DatagramArrivesWhole) {
    v::UDPSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    ASSERT_NE(socket.GetSocket(), nullptr);
    Collector<Packet> received;
    socket.receiveEvent.SetEventQueue(nullptr);
    socket.receiveEvent.AddHandler(received.Handler());

    std::string big(65507, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    ASSERT_EQ(peer.sendTo(big.data(), static_cast<int>(big.size()), socket.GetSocket()->address()), 65507);
    ASSERT_TRUE(received.WaitForCount(1));
    EXPECT_EQ(Text(received.Values()[0]), big);
}

TEST(UDPSocket, EmptyDatagramIsSkippedAndTheLoopGoesOn) {
    v::UDPSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    Collector<Packet> received;
    socket.receiveEvent.SetEventQueue(nullptr);
    socket.receiveEvent.AddHandler(received.Handler());
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    peer.sendTo("", 0, socket.GetSocket()->address());
    peer.sendTo("x", 1, socket.GetSocket()->address());
    peer.sendTo("", 0, socket.GetSocket()->address());
    peer.sendTo("y", 1, socket.GetSocket()->address());
    ASSERT_TRUE(received.WaitForCount(2));
    const auto values = received.Values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(Text(values[0]), "x");
    EXPECT_EQ(Text(values[1]), "y");
}

TEST(UDPSocket, DatagramsWithoutHandlersAreDropped) {
    v::UDPSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    socket.receiveEvent.SetEventQueue(nullptr);
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    for (int i = 0; i < 5; ++i) peer.sendTo("early", 5, socket.GetSocket()->address());
    // The loop has read them all once nothing is left in the receive queue; the last one may
    // still be between the read and the handler test, so make sure the thread went round once
    // more by sending one more datagram that is also dropped.
    ASSERT_TRUE(mqtest::WaitUntil([&] { return mqtest::NothingQueued(*socket.GetSocket()); }));

    Collector<Packet> received;
    socket.receiveEvent.AddHandler(received.Handler());
    peer.sendTo("late", 4, socket.GetSocket()->address());
    ASSERT_TRUE(received.WaitForCount(1));
    for (const Packet& p : received.Values()) {
        if (Text(p) == "early") {
            // Only possible for the datagram that was already read when the handler came.
            continue;
        }
        EXPECT_EQ(Text(p), "late");
    }
    EXPECT_LE(received.Count(), 2u);
}

TEST(UDPSocket, BoundEventDeliversOnTheDrainingThreadInOrder) {
    v::EventQueue queue;
    v::UDPSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    socket.receiveEvent.SetEventQueue(&queue);
    Collector<Packet> received;
    socket.receiveEvent.AddHandler(received.Handler());

    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    for (const char* text : {"1", "2", "3"}) peer.sendTo(text, 1, socket.GetSocket()->address());
    ASSERT_TRUE(mqtest::WaitUntil([&] { return socket.receiveEvent.GetPendingCount() == 3; }));
    EXPECT_EQ(received.Count(), 0u);
    queue.Dispatch();
    const auto values = received.Values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(Text(values[0]) + Text(values[1]) + Text(values[2]), "123");
    for (auto id : received.Threads()) EXPECT_EQ(id, std::this_thread::get_id());
}

// Takes datagrams as the OSC socket does, and can hold its thread until released.
class StallingReceiver : public v::DatagramReceiver {
public:
    void OnDatagram(const char* data, std::size_t size, const std::shared_ptr<const Poco::Net::SocketAddress>& sender,
                    const Poco::Timestamp& time) override {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return !stalled; });
        texts.emplace_back(data, size);
        ports.push_back(sender->port());
        times.push_back(time);
        threads.push_back(std::this_thread::get_id());
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        stalled = false;
        released.notify_all();
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.size();
    }

    std::mutex mutex;
    std::condition_variable released;
    bool stalled = true;
    std::vector<std::string> texts;
    std::vector<unsigned short> ports;
    std::vector<Poco::Timestamp> times;
    std::vector<std::thread::id> threads;
};

// A receiver that stalls does not make the system drop datagrams: the receive thread keeps
// taking them off the socket (its system queue empties after every burst) into the socket's
// own buffer, and once the receiver goes on it gets every one, in order, with its arrival time.
TEST(UDPSocket, StalledReceiverLosesNothing) {
    StallingReceiver receiver;
    {
        v::UDPSocket socket(0, 0, &receiver);
        // A failed check leaves the scope with the delivery thread held in the receiver: this
        // lets it go before the socket's end joins it.
        struct ReleaseAtEnd {
            StallingReceiver& receiver;
            ~ReleaseAtEnd() { receiver.Release(); }
        } releaseAtEnd{receiver};
        ASSERT_NE(socket.GetSocket(), nullptr);
        socket.Start();
        const Poco::Net::SocketAddress to("127.0.0.1", socket.GetSocket()->address().port());
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        // Many times what the system's buffer holds of such small datagrams, in bursts.
        const int kBurst = 200;
        const int kBursts = 100;
        const int kCount = kBurst * kBursts;
        // When each burst began to be sent. Once the system's queue is empty after a burst, the
        // receive thread has read all of it, and so has stamped every datagram of the burst
        // before: a datagram of burst b arrived between the starts of bursts b and b + 2.
        std::vector<Poco::Timestamp> burstStart;
        for (int b = 0; b < kBursts; ++b) {
            burstStart.emplace_back();
            for (int i = b * kBurst; i < (b + 1) * kBurst; ++i) {
                const std::string text = "datagram " + std::to_string(i);
                ASSERT_EQ(peer.sendTo(text.data(), static_cast<int>(text.size()), to), static_cast<int>(text.size()));
            }
            ASSERT_TRUE(mqtest::WaitUntil([&] { return mqtest::NothingQueued(*socket.GetSocket()); }))
                << "the receive thread stopped taking datagrams in burst " << b;
        }
        EXPECT_EQ(receiver.Count(), 0u);
        receiver.Release();
        ASSERT_TRUE(mqtest::WaitUntil([&] { return receiver.Count() == static_cast<std::size_t>(kCount); }))
            << receiver.Count();
        std::lock_guard<std::mutex> lock(receiver.mutex);
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(receiver.texts[i], "datagram " + std::to_string(i));
            ASSERT_EQ(receiver.ports[i], peer.address().port());
            const int b = i / kBurst;
            ASSERT_GE(receiver.times[i], burstStart[b]) << i;
            if (b + 2 < kBursts) {
                ASSERT_LE(receiver.times[i], burstStart[b + 2]) << i;
            }
        }
        EXPECT_NE(receiver.threads[0], std::this_thread::get_id());
    }
    // The socket's threads have ended with it.
    EXPECT_EQ(receiver.Count(), 20000u);
}

TEST(UDPSocket, SecondSocketOnTheSamePortOpens) {
    v::UDPSocket first(0, 0);
    ASSERT_NE(first.GetSocket(), nullptr);
    v::UDPSocket second(PortOf(first), 0);
    EXPECT_NE(second.GetSocket(), nullptr);
    v::UDPSocket first6(0, 1);
    ASSERT_NE(first6.GetSocket(), nullptr);
    v::UDPSocket second6(PortOf(first6), 1);
    EXPECT_NE(second6.GetSocket(), nullptr);
}

TEST(UDPSocket, FailedOpenLeavesAClosedSocket) {
    // A port held by a socket without port reuse, and an address that is not local.
    Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("127.0.0.1", 0), false);
    const Poco::Net::SocketAddress taken = holder.address();
    const Poco::Net::SocketAddress notLocal("192.0.2.1", 0);
    for (const Poco::Net::SocketAddress& address : {taken, notLocal}) {
        SCOPED_TRACE(address.toString());
        auto socket = std::make_unique<v::UDPSocket>(address);
        EXPECT_EQ(socket->GetSocket(), nullptr);
        Collector<Packet> received;
        socket->receiveEvent.AddHandler(received.Handler());
        EXPECT_FALSE(socket->SendTo(Poco::Net::SocketAddress("127.0.0.1", 9), "x", 1));
        EXPECT_FALSE(socket->SendTo("127.0.0.1", 9, "x", 1));
        socket.reset(); // returns at once
        EXPECT_EQ(received.Count(), 0u);
    }
}

TEST(UDPSocket, OtherIPVersionsAreRejected) {
    EXPECT_THROW(v::UDPSocket(0, 2), Poco::InvalidArgumentException);
    EXPECT_THROW(v::UDPSocket(0, -1), Poco::InvalidArgumentException);
}

TEST(UDPSocket, SendToReportsWhetherItSent) {
    v::UDPSocket socket(0, 1);
    ASSERT_NE(socket.GetSocket(), nullptr);
    Poco::Net::DatagramSocket peer4 = mqtest::PeerSocket("127.0.0.1");
    Poco::Net::DatagramSocket peer6 = mqtest::PeerSocket("::1");

    EXPECT_TRUE(socket.SendTo(peer6.address(), "six", 3));
    EXPECT_EQ(mqtest::Receive(peer6), "six");
    EXPECT_TRUE(socket.SendTo(v::ToIPv6Address(peer4.address()), "mapped", 6));
    EXPECT_EQ(mqtest::Receive(peer4), "mapped");
    EXPECT_TRUE(socket.SendTo("127.0.0.1", peer4.address().port(), "numeric", 7));
    EXPECT_EQ(mqtest::Receive(peer4), "numeric");
    EXPECT_TRUE(socket.SendTo("::1", peer6.address().port(), "numeric6", 8));
    EXPECT_EQ(mqtest::Receive(peer6), "numeric6");

    // Names that cannot be resolved (and are never sent to a name server) send nothing.
    EXPECT_FALSE(socket.SendTo("", peer4.address().port(), "x", 1));
    EXPECT_FALSE(socket.SendTo("bad host.invalid", peer4.address().port(), "x", 1));
    // Too large for one datagram.
    const std::string tooBig(70000, 'z');
    EXPECT_FALSE(socket.SendTo(peer6.address(), tooBig.data(), static_cast<unsigned int>(tooBig.size())));

    // Nothing else arrived.
    peer4.setReceiveTimeout(Poco::Timespan(0, 1000));
    char buffer[16];
    EXPECT_THROW(peer4.receiveBytes(buffer, sizeof(buffer)), Poco::TimeoutException);
}

TEST(UDPSocket, DestructionStopsABlockedReceiveThread) {
    // Right after start (the thread may not have reached its first receive yet), while blocked,
    // and after delivering: each destruction returns and no handler runs afterwards.
    for (int round = 0; round < 20; ++round) {
        auto socket = std::make_unique<v::UDPSocket>(Poco::Net::SocketAddress("127.0.0.1", 0));
        ASSERT_NE(socket->GetSocket(), nullptr);
        socket.reset();
    }
    Collector<Packet> received;
    const Poco::Net::SocketAddress address = [&] {
        v::UDPSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        socket.receiveEvent.SetEventQueue(nullptr);
        socket.receiveEvent.AddHandler(received.Handler());
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        peer.sendTo("a", 1, socket.GetSocket()->address());
        EXPECT_TRUE(received.WaitForCount(1));
        return socket.GetSocket()->address();
    }();
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    peer.sendTo("b", 1, address);
    EXPECT_EQ(received.Count(), 1u);
}

// The layout of sched_getattr(2).
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
};

std::set<long> Tasks() {
    std::set<long> tasks;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') tasks.insert(std::atol(entry->d_name));
        closedir(dir);
    }
    return tasks;
}

int PolicyOf(long tid) {
    SchedAttr attr{};
    if (syscall(SYS_sched_getattr, tid, &attr, static_cast<unsigned int>(sizeof attr), 0u) != 0) return -1;
    return static_cast<int>(attr.policy);
}

// The scheduler's own account of a thread's slice in nanoseconds; -1 where it shows none.
long long SliceOf(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/sched");
    std::string line;
    long long slice = -1;
    while (std::getline(in, line)) std::sscanf(line.c_str(), "se.slice : %lld", &slice);
    return slice;
}

// The thread that takes datagrams off the system asks for short turns (kernels from 6.12 on keep
// such a request) only under the normal policy; under any other policy the program was started
// with, both of the socket's threads keep it as they inherited it. SCHED_IDLE is not among the
// cases: its threads get no CPU while every core is busy, and the case then waited for minutes.
TEST(UDPSocket, ReceiveThreadChangesOnlyTheSliceOfTheNormalPolicy) {
    utsname name{};
    int major = 0, minor = 0;
    const bool kernelKeepsSlices = uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
                                   major * 100 + minor >= 612;
    struct Case {
        const char* name;
        int policy, priority;
        bool shortSlice;
    } cases[] = {
        {"normal", SCHED_OTHER, 0, true}, {"batch", SCHED_BATCH, 0, false},
        {"round robin", SCHED_RR, 5, false}, {"first in, first out", SCHED_FIFO, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StallingReceiver receiver;
        receiver.Release();
        std::unique_ptr<v::UDPSocket> socket;
        std::set<long> before;
        int refused = 0;
        // The socket's threads inherit the policy of the thread that starts them.
        std::thread starter([&] {
            sched_param param{};
            param.sched_priority = c.priority;
            refused = pthread_setschedparam(pthread_self(), c.policy, &param);
            if (refused) return;
            before = Tasks();
            socket.reset(new v::UDPSocket(0, 0, &receiver));
            socket->Start();
        });
        starter.join();
        if (refused) {
            std::printf("%s: not allowed here (%s), untested\n", c.name, std::strerror(refused));
            continue;
        }
        ASSERT_NE(socket->GetSocket(), nullptr);
        // Once a datagram has come through, the receive thread has made its request.
        mqtest::PeerSocket("127.0.0.1").sendTo("x", 1, Poco::Net::SocketAddress("127.0.0.1", PortOf(*socket)));
        ASSERT_TRUE(mqtest::WaitUntil([&] { return receiver.Count() == 1; }));
        std::vector<long> started;
        for (long tid : Tasks())
            if (!before.count(tid)) started.push_back(tid);
        ASSERT_EQ(started.size(), 2u);
        int shortSlices = 0;
        bool slicesShown = true;
        for (long tid : started) {
            EXPECT_EQ(PolicyOf(tid), c.policy) << tid;
            const long long slice = SliceOf(tid);
            if (slice < 0) slicesShown = false;
            if (slice == 100000) ++shortSlices;
        }
        if (kernelKeepsSlices && slicesShown)
            EXPECT_EQ(shortSlices, c.shortSlice ? 1 : 0);
        else
            std::printf("%s: this kernel keeps no per-thread slices; only the policy checked\n", c.name);
    }
}

std::atomic<int> g_failuresLeft{0};
std::atomic<int> g_failure{0};

// Fails the next calls with the given error, then reads as the system does.
int FailingReceive(int fd, mmsghdr* headers, unsigned int count, int flags, timespec* timeout) {
    if (g_failuresLeft.fetch_sub(1) > 0) {
        errno = g_failure.load();
        return -1;
    }
    return ::recvmmsg(fd, headers, count, flags, timeout);
}

// A read the system refuses for want of memory is tried again after a pause (said once), and the
// datagrams then arrive; any other error ends receiving, with the reason.
TEST(UDPSocket, ShortageOfMemoryPausesReceivingAndOtherErrorsEndIt) {
    struct Case {
        int error;
        const char* line;  // after the socket's address
        bool goesOn;
    } cases[] = {
        {ENOBUFS, "' paused: No buffer space available; trying again", true},
        {ENOMEM, "' paused: Cannot allocate memory; trying again", true},
        {EFAULT, "' stopped: Bad address", false},
    };
    struct Restore {
        ~Restore() { v::UDPSocket::SetReceiveCall(nullptr); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        mqtest::ScopedCapture capture(v::GetLogger("v.UDPSocket"), Poco::Message::PRIO_INFORMATION);
        g_failure = c.error;
        g_failuresLeft = 3;
        v::UDPSocket::SetReceiveCall(&FailingReceive);
        StallingReceiver receiver;
        receiver.Release();
        v::UDPSocket socket(0, 0, &receiver);
        ASSERT_NE(socket.GetSocket(), nullptr);
        socket.Start();
        const std::string line = "Receiving on UDP '" + socket.GetSocket()->address().toString() + c.line;
        ASSERT_TRUE(mqtest::WaitUntil([&] { return capture->Contains(line); })) << capture->Lines().size();
        mqtest::PeerSocket("127.0.0.1").sendTo("after", 5, Poco::Net::SocketAddress("127.0.0.1", PortOf(socket)));
        if (c.goesOn) {
            EXPECT_TRUE(mqtest::WaitUntil([&] { return receiver.Count() == 1; }));
            EXPECT_LE(g_failuresLeft.load(), 0);
        } else {
            // Nobody reads any more: the datagram stays with the system.
            EXPECT_TRUE(mqtest::WaitUntil([&] { return socket.GetSocket()->available() > 0; }));
            EXPECT_EQ(receiver.Count(), 0u);
        }
        EXPECT_EQ(capture->Lines(), std::vector<std::string>({line}));
        EXPECT_EQ(capture->Priorities(), std::vector<int>({Poco::Message::PRIO_WARNING}));
        v::UDPSocket::SetReceiveCall(nullptr);
    }
}

// Whatever a receiver throws costs only its own datagram: the delivery thread says why in one
// line and goes on with the next ones.
TEST(UDPSocket, ReceiverExceptionsCostOnlyTheirDatagram) {
    struct Thrower : v::DatagramReceiver {
        std::function<void()> fail;
        std::mutex mutex;
        std::vector<std::string> texts;
        void OnDatagram(const char* data, std::size_t size, const std::shared_ptr<const Poco::Net::SocketAddress>&,
                        const Poco::Timestamp&) override {
            const std::string text(data, size);
            if (text == "throw") fail();
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(text);
        }
        std::vector<std::string> Texts() {
            std::lock_guard<std::mutex> lock(mutex);
            return texts;
        }
    };
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* why;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"an int", [] { throw 7; }, "an unknown exception"},
        {"the library's own", [] { throw Poco::IOException("broken"); }, "I/O error: broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mqtest::ScopedCapture capture(v::GetLogger("v.UDPSocket"), Poco::Message::PRIO_INFORMATION);
        Thrower receiver;
        receiver.fail = c.fail;
        v::UDPSocket socket(0, 0, &receiver);
        ASSERT_NE(socket.GetSocket(), nullptr);
        socket.Start();
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        const Poco::Net::SocketAddress to("127.0.0.1", PortOf(socket));
        for (const char* text : {"before", "throw", "after", "later"}) peer.sendTo(text, static_cast<int>(std::strlen(text)), to);
        ASSERT_TRUE(mqtest::WaitUntil([&] { return receiver.Texts().size() == 3; }));
        EXPECT_EQ(receiver.Texts(), std::vector<std::string>({"before", "after", "later"}));
        EXPECT_EQ(capture->Lines(), std::vector<std::string>({"A datagram on UDP '" +
                                                               socket.GetSocket()->address().toString() +
                                                               "' was dropped: " + c.why}));
    }
}

// A receive error that ends the receive thread is logged as a warning with its reason (here the
// descriptor stops being a socket).
TEST(UDPSocket, ReceiveErrorThatEndsTheThreadIsLogged) {
    mqtest::ScopedCapture capture(v::GetLogger("v.UDPSocket"), Poco::Message::PRIO_INFORMATION);
    Collector<Packet> received;
    v::UDPSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    ASSERT_NE(socket.GetSocket(), nullptr);
    socket.receiveEvent.SetEventQueue(nullptr);
    socket.receiveEvent.AddHandler(received.Handler());
    const Poco::Net::SocketAddress address = socket.GetSocket()->address();
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    peer.sendTo("a", 1, address);
    ASSERT_TRUE(received.WaitForCount(1));
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_GE(dup2(null, socket.GetSocket()->impl()->sockfd()), 0);
    close(null);
    // Wakes a receive still waiting on the socket.
    peer.sendTo("b", 1, address);
    const std::string warning = "Receiving on UDP '" + address.toString() + "' stopped: Socket operation on non-socket";
    EXPECT_TRUE(mqtest::WaitUntil([&] { return capture->Contains(warning); })) << capture->Lines().size();
    EXPECT_EQ(capture->Priorities(), std::vector<int>({Poco::Message::PRIO_WARNING}));
}

TEST(UDPSocket, DestroyedBoundSocketDeliversNothingQueued) {
    v::EventQueue queue;
    Collector<Packet> received;
    {
        v::UDPSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        socket.receiveEvent.SetEventQueue(&queue);
        socket.receiveEvent.AddHandler(received.Handler());
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        peer.sendTo("queued", 6, socket.GetSocket()->address());
        ASSERT_TRUE(mqtest::WaitUntil([&] { return socket.receiveEvent.GetPendingCount() == 1; }));
    }
    queue.Dispatch();
    EXPECT_EQ(received.Count(), 0u);
}

TEST(UDPSocket, MulticastGroupInAPrivateNamespace) {
    std::string reason;
    const bool ran = mqtest::RunInNetworkNamespace(
        [&] {
            v::UDPSocket socket(0, 0);
            ASSERT_NE(socket.GetSocket(), nullptr);
            Collector<Packet> received;
            socket.receiveEvent.SetEventQueue(nullptr);
            socket.receiveEvent.AddHandler(received.Handler());
            const Poco::Net::IPAddress group("239.255.42.1");
            socket.GetSocket()->joinGroup(group);

            // Multicast leaves through mq0, so the sender uses that interface's address.
            v::UDPSocket sender(Poco::Net::SocketAddress("10.77.0.1", 0));
            ASSERT_TRUE(sender.SendTo(Poco::Net::SocketAddress(group, PortOf(socket)), "group", 5));
            ASSERT_TRUE(received.WaitForCount(1));
            EXPECT_EQ(Text(received.Values()[0]), "group");
            EXPECT_EQ(received.Values()[0]->GetSender(), sender.GetSocket()->address());
        },
        reason);
    if (!ran) GTEST_SKIP() << "network namespaces not allowed here (" << reason << "); multicast untested";
}

TEST(ToIPv6Address, MapsIPv4AndKeepsIPv6) {
    EXPECT_EQ(v::ToIPv6Address(Poco::Net::IPAddress("127.0.0.1")), Poco::Net::IPAddress("::ffff:127.0.0.1"));
    EXPECT_EQ(v::ToIPv6Address(Poco::Net::IPAddress("127.0.0.1")).family(), Poco::Net::IPAddress::IPv6);
    EXPECT_EQ(v::ToIPv6Address(Poco::Net::IPAddress("fe80::1")), Poco::Net::IPAddress("fe80::1"));
    EXPECT_EQ(v::ToIPv6Address(Poco::Net::SocketAddress("10.1.2.3", 8000)),
              Poco::Net::SocketAddress("[::ffff:10.1.2.3]:8000"));
    EXPECT_EQ(v::ToIPv6Address(Poco::Net::SocketAddress("[::1]:9")), Poco::Net::SocketAddress("[::1]:9"));
}

} // namespace

}  // namespace MQ_TEST_FILE
