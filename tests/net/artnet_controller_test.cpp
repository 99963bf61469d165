#include "v/v_ArtNet.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Packet = Poco::SharedPtr<v::ArtNetPacket>;
using Datagram = Poco::SharedPtr<v::UDPReceivedPacket>;
using mqtest::Collector;

const std::vector<unsigned char> kMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

std::unique_ptr<v::ArtNetController> MakeController(const std::string& local, const std::string& broadcast) {
    return std::make_unique<v::ArtNetController>(Poco::Net::SocketAddress(local), Poco::Net::IPAddress(broadcast),
                                                 kMac, "Moniquor", "Moniquor Art-Net Monitor", 0);
}

std::string Dmx(unsigned char value) {
    std::string d = std::string("Art-Net", 8) + std::string("\x00\x50\x00\x0e", 4);
    d += std::string("\x01\x00\x02\x00\x00\x03", 6);
    d += std::string(3, static_cast<char>(value));
    return d;
}

TEST(ArtNetController, BindingFollowsTheLocalAddress) {
    auto loop = MakeController("127.0.0.1:0", "127.0.0.1");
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
    EXPECT_EQ(from, controller->GetUDPSocket()->GetSocket()->address());
}

TEST(ArtNetController, SendsNothingWithoutASocketOrABroadcastAddress) {
    auto wildcard = MakeController("127.0.0.1:0", "0.0.0.0");
    EXPECT_FALSE(wildcard->SendPoll());

    // The port is held by a socket without port reuse: the controller's socket stays closed.
    Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("127.0.0.1", 0), false);
    auto closed = MakeController(holder.address().toString(), "127.0.0.1");
    EXPECT_EQ(closed->GetUDPSocket()->GetSocket(), nullptr);
    EXPECT_FALSE(closed->SendPoll());
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    EXPECT_FALSE(closed->SendPollReply(peer.address()));
}

// Both events on a test queue, as in the program: the datagram is decoded at the first drain and
// the packet reaches its handlers at the second.
struct Fixture {
    v::EventQueue queue;
    std::unique_ptr<v::ArtNetController> controller = MakeController("127.0.0.1:0", "127.0.0.1");
    Collector<Packet> packets;
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");

    Fixture() {
        controller->GetUDPSocket()->receiveEvent.SetEventQueue(&queue);
        controller->packetReceivedEvent.SetEventQueue(&queue);
    }
    void Send(const std::string& bytes) {
        peer.sendTo(bytes.data(), static_cast<int>(bytes.size()), controller->GetUDPSocket()->GetSocket()->address());
    }
    bool WaitReceived(std::size_t n) {
        return mqtest::WaitUntil(
            [&] { return controller->GetUDPSocket()->receiveEvent.GetPendingCount() >= n; });
    }
};

TEST(ArtNetController, PacketArrivesAtTheSecondDrain) {
    Fixture f;
    f.controller->packetReceivedEvent.AddHandler(f.packets.Handler());
    f.Send(Dmx(7));
    f.Send(Dmx(8));
    ASSERT_TRUE(f.WaitReceived(2));
    f.queue.Dispatch();
    EXPECT_EQ(f.packets.Count(), 0u);
    EXPECT_EQ(f.controller->packetReceivedEvent.GetPendingCount(), 2u);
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
    }
}

TEST(ArtNetController, NoHandlerNoPacket) {
    Fixture f;
    f.Send(Dmx(1));
    ASSERT_TRUE(f.WaitReceived(1));
    f.queue.Dispatch();
    EXPECT_EQ(f.controller->packetReceivedEvent.GetPendingCount(), 0u);
}

TEST(ArtNetController, DatagramsThatAreNotArtNetGoToLaterHandlers) {
    Fixture f;
    f.controller->packetReceivedEvent.AddHandler(f.packets.Handler());
    Collector<Datagram> rest(false);
    f.controller->GetUDPSocket()->receiveEvent.AddHandler(rest.Handler());
    f.Send("not art-net at all");
    f.Send(std::string("Art-Net\0\x00\x20\x00\x0e\x00\x00", 14)); // ArtPoll: handled
    f.Send(std::string("Art-Net\0\x00\x20", 10));                 // too short: not Art-Net
    f.Send(std::string("Art-Net\0\x00\x21\x00\x0e", 12));         // short OpPollReply: handled
    ASSERT_TRUE(f.WaitReceived(4));
    f.queue.Dispatch();
    f.queue.Dispatch();
    const auto rejected = rest.Values();
    ASSERT_EQ(rejected.size(), 2u);
    EXPECT_EQ(rejected[0]->GetSize(), 18u);
    EXPECT_EQ(rejected[1]->GetSize(), 10u);
    ASSERT_EQ(f.packets.Count(), 1u);
    EXPECT_EQ(f.packets.Values()[0]->GetOpcode(), 0x2000);
}

TEST(ArtNetController, DestroyedControllerDeliversNothingQueued) {
    v::EventQueue queue;
    Collector<Packet> packets;
    {
        auto controller = MakeController("127.0.0.1:0", "127.0.0.1");
        controller->GetUDPSocket()->receiveEvent.SetEventQueue(&queue);
        controller->packetReceivedEvent.SetEventQueue(&queue);
        controller->packetReceivedEvent.AddHandler(packets.Handler());
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        const std::string d = Dmx(1);
        peer.sendTo(d.data(), static_cast<int>(d.size()), controller->GetUDPSocket()->GetSocket()->address());
        ASSERT_TRUE(mqtest::WaitUntil([&] { return controller->GetUDPSocket()->receiveEvent.GetPendingCount() == 1; }));
        queue.Dispatch(); // decoded: the packet waits for the next drain
        ASSERT_EQ(controller->packetReceivedEvent.GetPendingCount(), 1u);
        controller->packetReceivedEvent.RemoveHandler(packets.Handler());
        controller->packetReceivedEvent.AddHandler(packets.Handler());
    }
    queue.Dispatch();
    EXPECT_EQ(packets.Count(), 0u);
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
            controller->packetReceivedEvent.AddHandler(packets.Handler());
            ASSERT_TRUE(controller->SendPoll());
            ASSERT_TRUE(packets.WaitForCount(1));
            const Packet poll = packets.Values()[0];
            EXPECT_EQ(poll->GetOpcode(), 0x2000);
            EXPECT_EQ(poll->GetPeer(), Poco::Net::SocketAddress("127.0.0.1:6454"));
        },
        reason);
    if (!ran) GTEST_SKIP() << "network namespaces not allowed here (" << reason << "); port 6454 untested";
}

} // namespace
