#include "v/v_DatagramBuffer.h"
#include "v/v_OSC.h"
#include "v/v_UDPSocket.h"

#include "wait_until.h"

#include <gtest/gtest.h>

#include <Poco/Net/DatagramSocket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Packet = Poco::SharedPtr<v::UDPReceivedPacket>;

class Counter {
public:
    bool OnPacket(void*, Packet* p) {
        std::lock_guard<std::mutex> lock(mutex);
        texts.insert(std::string((*p)->GetData(), (*p)->GetSize()));
        return true;
    }
    bool OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>* m) {
        if (!(*m)->GetForwardedTo()) ++unmarked;
        ++messages;
        return true;
    }
    std::size_t Distinct() {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.size();
    }
    std::mutex mutex;
    std::set<std::string> texts;
    std::atomic<std::size_t> messages{0};
    std::atomic<std::size_t> unmarked{0};
};

// Several threads send through one socket to itself while its receive thread queues the
// datagrams and this thread drains them.
TEST(UDPSocketThreads, SendersReceiverAndDrainAtOnce) {
    v::EventQueue queue;
    v::UDPSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    ASSERT_NE(socket.GetSocket(), nullptr);
    socket.receiveEvent.SetEventQueue(&queue);
    Counter counter;
    socket.receiveEvent.AddHandler(v::EventHandler<Counter, Packet>(&counter, &Counter::OnPacket));
    const Poco::Net::SocketAddress self = socket.GetSocket()->address();

    const int kThreads = 4;
    const int kEach = 300;
    std::atomic<int> failed{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string text = std::to_string(t) + ":" + std::to_string(i);
                if (!socket.SendTo(self, text.data(), static_cast<unsigned int>(text.size()))) ++failed;
            }
        });
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (counter.Distinct() < static_cast<std::size_t>(kThreads * kEach) && std::chrono::steady_clock::now() < end) {
        queue.Dispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto& s : senders) s.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(counter.Distinct(), static_cast<std::size_t>(kThreads * kEach));
}

// Marks every message as forwarded, as the OSC tab's forwarder does, on the delivery thread.
struct Marker : v::OSCMessageForwarder {
    std::shared_ptr<const Poco::Net::SocketAddress> to = std::make_shared<const Poco::Net::SocketAddress>("127.0.0.1", 9);
    std::atomic<std::size_t> seen{0};
    void Forward(v::UDPSocket&, const v::OSCReceivedMessage& m) override {
        m.SetForwardedTo(to);
        ++seen;
    }
};

// A sender floods a port before each OSC socket is made on it and while it is destroyed: the
// socket's threads start only once it is whole (the handler and the forwarder see every message
// complete), and nothing reaches them after the destruction.
TEST(UDPSocketThreads, BuiltAndDestroyedWhileASenderFloods) {
    unsigned short port = 0;
    {
        Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        port = probe.address().port();
    }
    const Poco::Net::SocketAddress target("127.0.0.1", port);
    const char message[] = "/x\0\0,i\0\0\0\0\0\1";
    std::atomic<bool> sending{true};
    std::thread flood([&] {
        Poco::Net::DatagramSocket peer(Poco::Net::SocketAddress("127.0.0.1", 0));
        while (sending) {
            try {
                peer.sendTo(message, 12, target);
            } catch (const Poco::Exception&) {
                // Refused while no socket is there.
            }
        }
    });
    for (int round = 0; round < 10; ++round) {
        Counter counter;
        Marker marker;
        std::unique_ptr<v::OSCUDPSocket> socket(new v::OSCUDPSocket(port, 0, &marker));
        ASSERT_NE(socket->GetUDPSocket()->GetSocket(), nullptr);
        socket->messageReceivedEvent.SetEventQueue(nullptr); // handler on the delivery thread
        socket->messageReceivedEvent.AddHandler(
            v::EventHandler<Counter, Poco::SharedPtr<v::OSCReceivedMessage>>(&counter, &Counter::OnMessage));
        ASSERT_TRUE(mqtest::WaitUntil([&] { return counter.messages.load() >= 5; }));
        socket.reset();
        const std::size_t afterDestruction = counter.messages.load(), forwarded = marker.seen.load();
        EXPECT_EQ(counter.unmarked.load(), 0u);
        EXPECT_GE(forwarded, afterDestruction);
        // A short look for a late delivery, which must never come: nothing to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(counter.messages.load(), afterDestruction);
        EXPECT_EQ(marker.seen.load(), forwarded);
    }
    sending = false;
    flood.join();
}

// One thread pushes datagrams of every size through a small ring, in batches with one wake
// each, while another drains it: every datagram comes out whole and in order.
TEST(UDPSocketThreads, DatagramBufferWriterAndReader) {
    v::DatagramBuffer buffer(4096);
    const int kCount = 30000;
    sockaddr_storage sender{};
    std::thread writer([&] {
        std::string bytes;
        for (int i = 0; i < kCount; ++i) {
            bytes.assign(static_cast<std::size_t>(i % 300), static_cast<char>(i));
            std::memcpy(&sender, &i, sizeof i);
            if (!buffer.Push(bytes.data(), bytes.size(), reinterpret_cast<const sockaddr*>(&sender), sizeof i, i)) return;
            if (i % 16 == 15) buffer.Publish();
        }
        buffer.Publish();
    });
    int next = 0;
    bool intact = true;
    while (next < kCount && intact) {
        buffer.Drain([&](const v::DatagramBuffer::Datagram& d) {
            int from = -1;
            std::memcpy(&from, d.sender, sizeof from);
            if (from != next || d.time != next || d.size != static_cast<std::size_t>(next % 300) ||
                std::string(d.data, d.size) != std::string(d.size, static_cast<char>(next)))
                intact = false;
            ++next;
        });
    }
    buffer.Stop();
    writer.join();
    EXPECT_TRUE(intact) << "datagram " << next - 1;
    EXPECT_EQ(next, kCount);
}

} // namespace

}  // namespace MQ_TEST_FILE
