/*
 * Tests for the Art-Net controller, run against real UDP sockets on loopback and, where the host
 * allows it, inside private network namespaces. The tests cover which address the controller
 * binds, where poll and poll-reply datagrams go and what they carry, and how received datagrams
 * are decoded on the socket's receive thread and held on a test event queue until it is
 * dispatched. They also cover how datagrams that are not Art-Net pass on to later handlers, how
 * the pending packets are capped, and how the poll address is chosen for an interface. Controllers
 * come from MakeController, and most tests talk to them through a peer socket from the shared test
 * utilities.
 */
#include "v/v_ArtNet.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <Poco/Format.h>
#include <Poco/Net/NetworkInterface.h>

#include <sys/syscall.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Packet = Poco::SharedPtr<v::ArtNetPacket>;
using Datagram = Poco::SharedPtr<v::UDPReceivedPacket>;
using mqtest::Collector;

// Fixed hardware address given to every controller; BindingFollowsTheLocalAddress finds these six
// bytes at offset 201 of the poll reply.
const std::vector<unsigned char> kMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// Port 0 in the local address lets the system pick a free port, so tests can run side by side; the
// real socket address is read back through GetUDPSocket.
std::unique_ptr<v::ArtNetController> MakeController(const std::string& local, const std::string& broadcast) {
    return std::make_unique<v::ArtNetController>(Poco::Net::SocketAddress(local), Poco::Net::IPAddress(broadcast),
                                                 kMac, "Moniquor", "Moniquor Art-Net Monitor", 0);
}

// The length argument 8 keeps the literal's terminating NUL, giving the 8-byte header; the bytes
// after it decode, as PacketDecodedOnTheReceiveThreadArrivesAtTheNextDrain checks, to universe 2
// with three channel bytes all equal to value.
std::string Dmx(unsigned char value) {
    std::string d = std::string("Art-Net", 8) + std::string("\x00\x50\x00\x0e", 4);
    d += std::string("\x01\x00\x02\x00\x00\x03", 6);
    d += std::string(3, static_cast<char>(value));
    return d;
}

TEST(ArtNetController, BindingFollowsTheLocalAddress) {
    auto loop = MakeController("127.0.0.1:0", "127.0.0.1");
    // A loopback local address is bound exactly.
    ASSERT_NE(loop->GetUDPSocket()->GetSocket(), nullptr);
    EXPECT_EQ(loop->GetUDPSocket()->GetSocket()->address().host().toString(), "127.0.0.1");

    auto other = MakeController("192.168.1.20:0", "192.168.1.255");
    ASSERT_NE(other->GetUDPSocket()->GetSocket(), nullptr);
    EXPECT_TRUE(other->GetUDPSocket()->GetSocket()->address().host().isWildcard());
    EXPECT_EQ(other->GetUDPSocket()->GetSocket()->address().family(), Poco::Net::SocketAddress::IPv4);
    EXPECT_EQ(other->GetLocalAddress(), Poco::Net::SocketAddress("192.168.1.20:0"));
    EXPECT_EQ(other->GetBroadcastAddress(), Poco::Net::IPAddress("192.168.1.255"));

    // The wildcard socket still answers, and writes the configured address into the reply.
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    ASSERT_TRUE(other->SendPollReply(peer.address()));
    const std::string reply = mqtest::Receive(peer);
    // Offsets in the reply as tested: the configured address at 10, the short name at 26, the
    // hardware address at 201.
    ASSERT_EQ(reply.size(), 239u);
    EXPECT_EQ(reply.substr(10, 4), std::string("\xC0\xA8\x01\x14", 4));
    EXPECT_EQ(reply.substr(26, 8), "Moniquor");
    EXPECT_EQ(reply.substr(201, 6), std::string(kMac.begin(), kMac.end()));
}

TEST(ArtNetController, PollReplyGoesToTheGivenPort) {
    auto controller = MakeController("127.0.0.1:0", "127.0.0.1");
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    Poco::Net::SocketAddress from;
    ASSERT_TRUE(controller->SendPollReply(peer.address()));
    EXPECT_EQ(mqtest::Receive(peer, &from).size(), 239u);
    // The reply leaves from the controller's own bound socket, not from a separate sending socket.
    EXPECT_EQ(from, controller->GetUDPSocket()->GetSocket()->address());
}

TEST(ArtNetController, SendsNothingWithoutASocketOrABroadcastAddress) {
    auto wildcard = MakeController("127.0.0.1:0", "0.0.0.0");
    // A wildcard broadcast address leaves no poll target, so SendPoll reports failure.
    EXPECT_FALSE(wildcard->SendPoll());

    // The port is held by a socket without port reuse: the controller's socket stays closed.
    Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("127.0.0.1", 0), false);
    auto closed = MakeController(holder.address().toString(), "127.0.0.1");
    // The controller's bind fails on the held port, and GetSocket then returns null; SendPoll and
    // SendPollReply both return false instead of throwing.
    EXPECT_EQ(closed->GetUDPSocket()->GetSocket(), nullptr);
    EXPECT_FALSE(closed->SendPoll());
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    EXPECT_FALSE(closed->SendPollReply(peer.address()));
}

// The packet event on a test queue, as in the program: the datagram is decoded on the socket's
// receive thread and the packet reaches its handlers at the next drain.
struct Fixture {
    v::EventQueue queue;
    std::unique_ptr<v::ArtNetController> controller = MakeController("127.0.0.1:0", "127.0.0.1");
    Collector<Packet> packets;
    // Datagrams that are not Art-Net, on the receive thread.
    Collector<Datagram> rest{false};
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");

    Fixture() {
        // With a queue set, decoded packets wait as pending in the event until queue.Dispatch runs
        // their handlers.
        controller->packetReceivedEvent.SetEventQueue(&queue);
        // Added after the controller is built, this handler receives only the datagrams the
        // controller's decoder leaves, as DatagramsThatAreNotArtNetGoToLaterHandlers shows.
        controller->GetUDPSocket()->receiveEvent.AddHandler(rest.Handler());
    }
    void Send(const std::string& bytes) {
        peer.sendTo(bytes.data(), static_cast<int>(bytes.size()), controller->GetUDPSocket()->GetSocket()->address());
    }
    // True once n packets have been decoded and are waiting on the queue, still undelivered.
    bool WaitDecoded(std::size_t n) {
        return mqtest::WaitUntil([&] { return controller->packetReceivedEvent.GetPendingCount() >= n; });
    }
};

TEST(ArtNetController, PacketDecodedOnTheReceiveThreadArrivesAtTheNextDrain) {
    Fixture f;
    f.controller->packetReceivedEvent.AddHandler(f.packets.Handler());
    f.Send(Dmx(7));
    f.Send(Dmx(8));
    ASSERT_TRUE(f.WaitDecoded(2));
    // Decoded but not yet dispatched: nothing has reached the collector.
    EXPECT_EQ(f.packets.Count(), 0u);
    f.queue.Dispatch();
    const auto values = f.packets.Values();
    ASSERT_EQ(values.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        Poco::SharedPtr<v::ArtNetDMXPacket> dmx = values[i].cast<v::ArtNetDMXPacket>();
        ASSERT_TRUE(dmx);
        EXPECT_EQ(dmx->GetPeer(), f.peer.address());
        EXPECT_EQ(dmx->GetUniverse(), 2);
        ASSERT_EQ(dmx->GetData().size(), 3u);
        EXPECT_EQ(dmx->GetData()[0], 7 + i);
        EXPECT_EQ(f.packets.Senders()[i], f.controller.get());
        // Handlers run on the thread that dispatches the queue, not on the receive thread.
        EXPECT_EQ(f.packets.Threads()[i], std::this_thread::get_id());
    }
}

TEST(ArtNetController, NoHandlerNoPacket) {
    Fixture f;
    f.Send(Dmx(1));
    // Once rest has seen this datagram the DMX one was already decoded; with no handler it was not
    // queued at all.
    f.Send("not art-net"); // comes after the DMX on the same thread
    ASSERT_TRUE(f.rest.WaitForCount(1));
    EXPECT_EQ(f.controller->packetReceivedEvent.GetPendingCount(), 0u);
}

TEST(ArtNetController, DatagramsThatAreNotArtNetGoToLaterHandlers) {
    Fixture f;
    f.controller->packetReceivedEvent.AddHandler(f.packets.Handler());
    f.Send("not art-net at all");
    f.Send(std::string("Art-Net\0\x00\x20\x00\x0e\x00\x00", 14)); // ArtPoll: handled
    f.Send(std::string("Art-Net\0\x00\x20", 10));                 // too short: not Art-Net
    f.Send(std::string("Art-Net\0\x00\x21\x00\x0e", 12));         // short OpPollReply: handled
    f.Send("end");
    // The three rejected datagrams are the 18-byte text, the 10-byte short header and "end"; "end"
    // being last shows the earlier ones were all processed.
    ASSERT_TRUE(f.rest.WaitForCount(3));
    f.queue.Dispatch();
    const auto rejected = f.rest.Values();
    ASSERT_EQ(rejected.size(), 3u);
    EXPECT_EQ(rejected[0]->GetSize(), 18u);
    EXPECT_EQ(rejected[1]->GetSize(), 10u);
    // The short OpPollReply is kept from later handlers yet yields no packet, so only the ArtPoll
    // arrives.
    ASSERT_EQ(f.packets.Count(), 1u);
    EXPECT_EQ(f.packets.Values()[0]->GetOpcode(), 0x2000);
}

TEST(ArtNetController, DestroyedControllerDeliversNothingQueued) {
    v::EventQueue queue;
    Collector<Packet> packets;
    {
        auto controller = MakeController("127.0.0.1:0", "127.0.0.1");
        controller->packetReceivedEvent.SetEventQueue(&queue);
        controller->packetReceivedEvent.AddHandler(packets.Handler());
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        const std::string d = Dmx(1);
        peer.sendTo(d.data(), static_cast<int>(d.size()), controller->GetUDPSocket()->GetSocket()->address());
        ASSERT_TRUE(mqtest::WaitUntil([&] { return controller->packetReceivedEvent.GetPendingCount() == 1; }));
    }
    // The controller was destroyed with one packet pending; dispatching afterwards delivers
    // nothing.
    queue.Dispatch();
    EXPECT_EQ(packets.Count(), 0u);
}

// A flood the main thread does not drain: the packets waiting stay within the limit, the oldest
// go (counted), and the newest reach the handlers.
TEST(ArtNetController, WaitingPacketsStayWithinTheLimit) {
    Fixture f;
    f.controller->packetReceivedEvent.AddHandler(f.packets.Handler());
    // Poll replies whose texts run to the end of 60 KB datagrams: 120 KB each against the limit.
    const std::size_t perPacket = 2 * 60000;
    const std::size_t fit = v::ArtNetController::kMaxPendingBytes / perPacket;
    // Fifty more than fit, so at least fifty must be dropped.
    const std::size_t sent = fit + 50;
    for (std::size_t i = 0; i < sent; ++i) {
        std::string reply = std::string("Art-Net\0\x00\x21\x00\x0e", 12) + std::string(60000 - 12, 'R');
        reply[20] = static_cast<char>(i & 0xFF); // the OEM code numbers the replies
        reply[21] = static_cast<char>(i >> 8);
        f.Send(reply);
        // One at a time: the kernel's buffer drops nothing.
        ASSERT_TRUE(mqtest::WaitUntil([&] {
            // Each datagram must be either queued or counted as dropped before the next is sent,
            // so the counts stay exact.
            return f.controller->packetReceivedEvent.GetPendingCount() + f.controller->packetReceivedEvent.GetDroppedCount() ==
                   i + 1;
        }));
    }
    EXPECT_LE(f.controller->packetReceivedEvent.GetPendingCount(), fit);
    const std::size_t dropped = f.controller->packetReceivedEvent.GetDroppedCount();
    EXPECT_GE(dropped, 50u);
    f.queue.Dispatch();
    const auto values = f.packets.Values();
    // Every sent reply is either delivered or counted as dropped, none lost elsewhere.
    ASSERT_EQ(values.size() + dropped, sent);
    auto last = values.back().cast<v::ArtNetPollReplyPacket>();
    ASSERT_TRUE(last);
    // The OEM bytes are written low byte first, so the text reads low then high: for a last index
    // of 300 the bytes are 0x2C and 0x01, giving "0x2C01".
    EXPECT_EQ(last->GetOEM(), Poco::format("0x%02?X%02?X", static_cast<int>(sent - 1) & 0xFF, static_cast<int>(sent - 1) >> 8));
}

TEST(ArtNetController, PollOnTheArtNetPortInAPrivateNamespace) {
    std::string reason;
    const bool ran = mqtest::RunInNetworkNamespace(
        [&] {
            // On a loopback interface the broadcast address is the interface's own address, so
            // the controller hears its own poll.
            auto controller = MakeController("127.0.0.1:6454", "127.0.0.1");
            ASSERT_NE(controller->GetUDPSocket()->GetSocket(), nullptr);
            EXPECT_EQ(controller->GetUDPSocket()->GetSocket()->address(), Poco::Net::SocketAddress("127.0.0.1:6454"));
            Collector<Packet> packets;
            // No event queue is set, and the test waits on the collector itself rather than
            // dispatching a queue.
            controller->packetReceivedEvent.AddHandler(packets.Handler());
            ASSERT_TRUE(controller->SendPoll());
            ASSERT_TRUE(packets.WaitForCount(1));
            const Packet poll = packets.Values()[0];
            EXPECT_EQ(poll->GetOpcode(), 0x2000);
            // The poll's sender is the controller's own socket.
            EXPECT_EQ(poll->GetPeer(), Poco::Net::SocketAddress("127.0.0.1:6454"));
        },
        reason);
    if (!ran) GTEST_SKIP() << "network namespaces not allowed here (" << reason << "); port 6454 untested";
}

TEST(ArtNetController, PollAddressForTheInterface) {
    const struct {
        const char* local;
        const char* broadcast;
        const char* poll;
    } cases[] = {
        {"127.0.0.1", "0.0.0.0", "127.0.0.1"},
        {"127.0.0.1", "127.255.255.255", "127.0.0.1"},
        {"10.77.0.1", "10.77.0.255", "10.77.0.255"},
        {"10.77.0.1", "0.0.0.0", "255.255.255.255"},
        {"10.77.0.1", "10.77.0.1", "255.255.255.255"},
        {"192.168.1.20", "192.168.1.255", "192.168.1.255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v::ArtNetPollAddress(Poco::Net::IPAddress(c.local), Poco::Net::IPAddress(c.broadcast)).toString(), c.poll)
            << c.local << " " << c.broadcast;
}

// An address added without a broadcast address ("ip addr add 10.77.0.1/24 dev mq0") reports
// itself as one; the poll goes to the limited broadcast and leaves through that interface, where
// a peer on the other end of the veth pair, in a namespace of its own, hears it.
TEST(ArtNetController, PollWithoutABroadcastAddressReachesThePeer) {
    std::string reason;
    const bool ran = mqtest::RunInNetworkNamespace(
        [&] {
            Poco::Net::NetworkInterface mq0 = Poco::Net::NetworkInterface::forName("mq0", Poco::Net::NetworkInterface::IPv4_ONLY);
            const Poco::Net::IPAddress local = mq0.address(0);
            ASSERT_EQ(local.toString(), "10.77.0.1");
            Poco::Net::IPAddress reported;
            try {
                // If the interface has no broadcast address the call may throw, leaving reported
                // as the default wildcard address, which the next check accepts.
                reported = mq0.broadcastAddress(0);
            } catch (const Poco::Exception&) {
            }
            EXPECT_TRUE(reported.isWildcard() || reported == local) << reported.toString();
            const Poco::Net::IPAddress poll = v::ArtNetPollAddress(local, reported);
            ASSERT_EQ(poll.toString(), "255.255.255.255");

            // The peer: a thread in a namespace of its own that mq1 moves into.
            std::mutex mutex;
            std::condition_variable changed;
            pid_t peerThread = 0;
            bool moved = false, ready = false, done = false;
            std::string received, setupFailed;
            Poco::Net::SocketAddress sender;
            std::thread peer([&] {
                const auto publish = [&](const std::function<void()>& change) {
                    std::lock_guard<std::mutex> lock(mutex);
                    change();
                    changed.notify_all();
                };
                // unshare on this thread alone moves only the peer into a new network namespace;
                // the test body stays where mq0 lives.
                if (unshare(CLONE_NEWNET) != 0) {
                    publish([&] { setupFailed = "unshare"; done = true; });
                    return;
                }
                // The peer's thread id names its namespace for the later "ip link set mq1 netns"
                // command.
                publish([&] { peerThread = static_cast<pid_t>(::syscall(SYS_gettid)); });
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    // The peer waits, for at most 20 seconds, until the main thread has moved mq1
                    // into its namespace; only then can mq1 be configured.
                    if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return moved; })) {
                        setupFailed = "mq1 was not moved";
                        done = true;
                        return;
                    }
                }
                for (const std::vector<std::string>& command :
                     {std::vector<std::string>{"ip", "link", "set", "lo", "up"},
                      std::vector<std::string>{"ip", "addr", "add", "10.77.0.2/24", "dev", "mq1"},
                      std::vector<std::string>{"ip", "link", "set", "mq1", "up"}})
                    if (!mqtest::RunProgram(command)) {
                        publish([&] { setupFailed = command[2] + " " + command[3]; done = true; });
                        return;
                    }
                // Bound to the limited broadcast address: only a datagram sent there arrives.
                Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress::IPv4);
                socket.setReuseAddress(true);
                // Address reuse set before bind lets this socket share the Art-Net port.
                socket.bind(Poco::Net::SocketAddress("255.255.255.255", v::ARTNET_PORT));
                socket.setReceiveTimeout(Poco::Timespan(20, 0));
                // ready tells the polling loop it may start sending now that the socket is
                // listening.
                publish([&] { ready = true; });
                std::string datagram;
                Poco::Net::SocketAddress from;
                try {
                    datagram = mqtest::Receive(socket, &from);
                } catch (const Poco::Exception&) {
                }
                publish([&] {
                    received = datagram;
                    sender = from;
                    done = true;
                });
            });
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Wakes when the peer has published its thread id, or has given up with done set.
                changed.wait_for(lock, std::chrono::seconds(20), [&] { return peerThread != 0 || done; });
            }
            // movedOk stays false if the peer never reported a thread id, and the peer then times
            // out on moved.
            const bool movedOk = peerThread != 0 &&
                                 mqtest::RunProgram({"ip", "link", "set", "mq1", "netns", std::to_string(peerThread)});
            {
                std::lock_guard<std::mutex> lock(mutex);
                moved = movedOk;
                changed.notify_all();
            }
            EXPECT_TRUE(movedOk);

            auto controller = MakeController("10.77.0.1:6454", poll.toString());
            ASSERT_NE(controller->GetUDPSocket()->GetSocket(), nullptr);
            // As on loopback tests, a non-loopback local address is bound on the wildcard, keeping
            // port 6454.
            EXPECT_EQ(controller->GetUDPSocket()->GetSocket()->address(), Poco::Net::SocketAddress("0.0.0.0:6454"));
            // Polled until heard: the link comes up on its own time once mq1 is in place.
            int sent = 0;
            // The lock is held only to read done and ready, so the peer can publish while polls go
            // out; polling repeats every 50 ms until the peer is done, whether it received, timed
            // out or failed setup.
            mqtest::WaitUntil([&] {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (done) return true;
                    if (!ready) return false;
                }
                if (controller->SendPoll()) ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return false;
            });
            peer.join();
            EXPECT_EQ(setupFailed, "");
            EXPECT_GT(sent, 0);
            // The expected bytes are the exact ArtPoll the controller sends, built by the same
            // writer.
            Poco::Buffer<char> expected(0);
            v::WriteArtPoll(expected);
            EXPECT_EQ(received, std::string(expected.begin(), expected.end()));
            // The poll leaves from mq0's address on the Art-Net port, though the socket is bound
            // on the wildcard.
            EXPECT_EQ(sender, Poco::Net::SocketAddress("10.77.0.1:6454"));
        },
        reason);
    if (!ran) GTEST_SKIP() << "network namespaces not allowed here (" << reason << "); poll untested";
}

} // namespace

}  // namespace MQ_TEST_FILE
