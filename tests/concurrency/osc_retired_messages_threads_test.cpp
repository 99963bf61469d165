#include "v/v_Event.h"
#include "v/v_OSC.h"

#include "osc_bytes.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <Poco/Net/DatagramSocket.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Message = Poco::SharedPtr<v::OSCReceivedMessage>;

// Takes every message out of the event, as the OSC tab's handler does.
struct Taker {
    std::vector<Message> taken;
    std::atomic<long> count{0};
    std::string lastAddress;
    bool OnMessage(void*, Message* m) {
        lastAddress = (*m)->GetMessage().AddressPattern();
        taken.push_back(std::move(*m));
        ++count;
        return true;
    }
};

} // namespace

// This thread hands the drained messages back after every drain while the delivery thread makes
// new ones and frees the handed-back ones: every message arrives once and whole.
TEST(OSCRetiredMessagesThreads, HandedBackWhileTheDeliveryThreadMakesMore) {
    const long kMessages = 3000;
    v::EventQueue queue;
    v::OSCUDPSocket socket(0, 0);
    ASSERT_NE(socket.GetUDPSocket()->GetSocket(), nullptr);
    socket.messageReceivedEvent.SetEventQueue(&queue);
    Taker taker;
    socket.messageReceivedEvent.AddHandler(v::EventHandler<Taker, Message>(&taker, &Taker::OnMessage));
    std::atomic<long> sent{0};
    std::thread sender([&] {
        Poco::Net::DatagramSocket peer(Poco::Net::SocketAddress("127.0.0.1", 0));
        const Poco::Net::SocketAddress to("127.0.0.1", socket.GetUDPSocket()->GetSocket()->address().port());
        for (long i = 0; i < kMessages; ++i) {
            // A few in flight at a time: the kernel's receive buffer never overflows.
            mqtest::WaitUntil([&] { return sent.load() - taker.count.load() < 32; });
            const mqtest::OSCBytes m = mqtest::OSCBytes::Message("/m/" + std::to_string(i), static_cast<int>(i));
            peer.sendTo(m.data(), static_cast<int>(m.size()), to);
            ++sent;
        }
    });
    long retired = 0;
    const bool all = mqtest::WaitUntil(
        [&] {
            queue.Dispatch();
            for (const Message& m : taker.taken) EXPECT_TRUE(m->GetMessage().ArgumentsBegin()->IsInt32());
            retired += static_cast<long>(taker.taken.size());
            socket.Retire(taker.taken);
            taker.taken.clear();
            return taker.count.load() >= kMessages;
        },
        std::chrono::seconds(60));
    sender.join();
    ASSERT_TRUE(all) << taker.count.load() << " of " << kMessages;
    EXPECT_EQ(retired, kMessages);
    EXPECT_EQ(taker.lastAddress, "/m/" + std::to_string(kMessages - 1));
    EXPECT_EQ(socket.messageReceivedEvent.GetDroppedCount(), 0u);
}

}  // namespace MQ_TEST_FILE
