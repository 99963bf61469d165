#include "v/v_NetworkChannel.h"
#include "v/v_OSCTCPSocket.h"
#include "v/v_TCPSocket.h"

#include "stream_reader.h"
#include "wait_until.h"

#include <Poco/AutoPtr.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

struct Counts {
    std::atomic<int> connects{0}, disconnects{0}, receives{0};
    bool OnConnect(void*, v::VoidEventArg*) { ++connects; return true; }
    bool OnDisconnect(void*, v::VoidEventArg*) { ++disconnects; return true; }
    bool OnReceive(void*, v::VoidEventArg*) { ++receives; return true; }
};

bool WaitFor(const std::function<bool()>& condition) {
    return mqtest::WaitUntil(condition, std::chrono::seconds(30));
}

// Another thread disconnects while the reading thread waits for bytes (or reads a flood of
// them, or drains the FIFO on a third thread): the reader ends, the connection ends once, and a
// new connection can follow at once.
TEST(TCPSocketThreads, DisconnectFromAnotherThreadWhileTheReaderBlocks) {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    Counts counts;
    v::TCPClientSocket client(0);
    client.connectEvent.AddHandler(v::EventHandler<Counts, v::VoidEventArg>(&counts, &Counts::OnConnect));
    client.disconnectEvent.AddHandler(v::EventHandler<Counts, v::VoidEventArg>(&counts, &Counts::OnDisconnect));
    client.receiveEvent.AddHandler(v::EventHandler<Counts, v::VoidEventArg>(&counts, &Counts::OnReceive));
    for (int round = 0; round < 30; ++round) {
        client.Connect(listener.address());
        ASSERT_TRUE(client.IsConnected());
        Poco::Net::StreamSocket peer = listener.acceptConnection();
        std::atomic<bool> flooding{round % 2 == 1};
        std::thread flood([&] {
            const std::string chunk(512, 'f');
            try {
                while (flooding) peer.sendBytes(chunk.data(), static_cast<int>(chunk.size()), MSG_NOSIGNAL);
            } catch (const Poco::Exception&) {
            }
        });
        std::atomic<bool> draining{true};
        std::thread drain([&] {
            while (draining) {
                client.GetFIFO().drain();
                std::this_thread::yield();
            }
        });
        if (round % 2 == 1) WaitFor([&] { return counts.receives.load() > 0; });
        std::thread closer([&] {
            client.Send("bye", 3);
            client.Disconnect();
        });
        closer.join();
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(counts.disconnects.load(), round + 1);
        flooding = false;
        try {
            peer.shutdown();
        } catch (const Poco::Exception&) {
        }
        flood.join();
        draining = false;
        drain.join();
        // The next connection starts with an empty FIFO, as the OSC layer's connect handler
        // leaves it: a FIFO left full reads as a closed connection.
        client.GetFIFO().drain();
    }
    EXPECT_EQ(counts.connects.load(), 30);
    // A short look for a late second disconnect, which must never come: nothing to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(counts.disconnects.load(), 30);
}

// Destroying a server that serves a client, while the client sends, ends the client's
// connection and joins the thread.
TEST(TCPSocketThreads, DestroyServerWhileServing) {
    for (int round = 0; round < 20; ++round) {
        Counts counts;
        std::unique_ptr<v::TCPServerSocket> server(new v::TCPServerSocket(0, 0));
        server->disconnectEvent.AddHandler(v::EventHandler<Counts, v::VoidEventArg>(&counts, &Counts::OnDisconnect));
        server->receiveEvent.AddHandler(v::EventHandler<Counts, v::VoidEventArg>(&counts, &Counts::OnReceive));
        Poco::Net::StreamSocket peer(Poco::Net::SocketAddress("127.0.0.1", server->GetListener()->address().port()));
        std::atomic<bool> sending{true};
        std::thread sender([&] {
            try {
                while (sending) peer.sendBytes("x", 1, MSG_NOSIGNAL);
            } catch (const Poco::Exception&) {
            }
        });
        std::thread replier([&] {
            for (int i = 0; i < 100; ++i) server->Send("y", 1);
        });
        replier.join();
        ASSERT_TRUE(WaitFor([&] { return counts.receives.load() > 0; })); // the client is being served
        server.reset();
        EXPECT_EQ(counts.disconnects.load(), 1);
        sending = false;
        sender.join();
    }
}

// A send on another thread waits for a peer that accepts and never reads; destroying the
// socket meanwhile wakes it, and the destructor returns once it has left.
TEST(TCPSocketThreads, DestroyWhileASendWaitsForAPeerThatNeverReads) {
    const std::string big(64 << 20, 'b'); // more than any socket buffer holds
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "client" : "server");
        Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
        std::unique_ptr<v::TCPClientSocket> client;
        std::unique_ptr<v::TCPServerSocket> server;
        Poco::Net::StreamSocket peer;
        Counts counts;
        std::function<void()> send;
        if (round == 0) {
            client.reset(new v::TCPClientSocket(0));
            client->disconnectEvent.AddHandler(v::EventHandler<Counts, v::VoidEventArg>(&counts, &Counts::OnDisconnect));
            client->Connect(listener.address());
            peer = listener.acceptConnection();
            v::TCPClientSocket* socket = client.get(); // the thread holds the object, not the owner
            send = [socket, &big] { socket->Send(big.data(), static_cast<unsigned int>(big.size())); };
        } else {
            server.reset(new v::TCPServerSocket(0, 0));
            server->disconnectEvent.AddHandler(v::EventHandler<Counts, v::VoidEventArg>(&counts, &Counts::OnDisconnect));
            peer.connect(Poco::Net::SocketAddress("127.0.0.1", server->GetListener()->address().port()));
            ASSERT_TRUE(WaitFor([&] { return server->GetClientPeerAddress() != Poco::Net::SocketAddress(); }));
            v::TCPServerSocket* socket = server.get();
            send = [socket, &big] { socket->Send(big.data(), static_cast<unsigned int>(big.size())); };
        }
        std::thread sender(send);
        // The send is under way once bytes reach the peer.
        EXPECT_TRUE(WaitFor([&] { return peer.available() > 0; }));
        EXPECT_TRUE(mqtest::EndsWithin(
            [&] {
                client.reset();
                server.reset();
            },
            [&] { mqtest::ResetConnection(peer); }))
            << "the destructor waited for the peer";
        sender.join();
        EXPECT_EQ(counts.disconnects.load(), 1);
    }
}

// Several threads log through a channel whose peer never reads: every call returns, lines are
// dropped and counted meanwhile, and once the peer reads, every line logged is there or counted.
TEST(TCPSocketThreads, NetworkChannelWithAStuckPeerKeepsLoggingThreadsGoing) {
    Poco::Net::ServerSocket listener = mqtest::StallingListener();
    Poco::AutoPtr<v::NetworkChannel> channel(new v::NetworkChannel("127.0.0.1", listener.address().port()));
    ASSERT_TRUE(channel->IsConnected());
    Poco::Net::StreamSocket peer = listener.acceptConnection();
    const int kThreads = 4;
    std::atomic<int> logged{0};
    EXPECT_TRUE(mqtest::EndsWithin(
        [&] {
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    for (int i = 0; i < 200000 && channel->GetDroppedLines() < 1000; ++i) {
                        channel->log(Poco::Message("test", "t" + std::to_string(t) + " " + std::to_string(i),
                                                   Poco::Message::PRIO_INFORMATION));
                        ++logged;
                    }
                });
            }
            for (auto& th : threads) th.join();
        },
        [&] { mqtest::ResetConnection(peer); }))
        << "a log call waited for the peer";
    EXPECT_GE(channel->GetDroppedLines(), 1000u);

    mqtest::StreamReader reader(peer);
    ASSERT_TRUE(WaitFor([&] {
        channel->log(Poco::Message("test", "probe", Poco::Message::PRIO_INFORMATION));
        ++logged;
        return reader.Contains(" dropped\n");
    }));
    const int total = logged.load();
    channel->log(Poco::Message("test", "end", Poco::Message::PRIO_INFORMATION));
    ASSERT_TRUE(WaitFor([&] { return reader.Contains("\nend\n"); }));
    const std::string text = reader.Text();
    int counted = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line == "end") break;
        const int dropped = mqtest::DroppedNote(line);
        if (dropped > 0) {
            counted += dropped;
        } else {
            ASSERT_TRUE(line == "probe" || (line.size() > 3 && line[0] == 't' && line.find(' ') == 2)) << line;
            ++counted;
        }
    }
    EXPECT_EQ(counted, total);
}

// Two SLIP connections receive at once, each from its own peer, with frames split at odd places:
// every message reaches the right socket whole and in order.
TEST(TCPSocketThreads, TwoSLIPConnectionsKeepTheirOwnFrames) {
    struct Receiver {
        std::mutex mutex;
        std::vector<std::string> texts;
        bool OnMessage(void*, Poco::SharedPtr<v::OSCReceivedMessage>* m) {
            std::lock_guard<std::mutex> lock(mutex);
            std::string text = (*m)->GetMessage().AddressPattern();
            text += ":" + std::to_string((*m)->GetMessage().ArgumentsBegin()->AsInt32());
            texts.push_back(text);
            return true;
        }
        std::size_t Count() {
            std::lock_guard<std::mutex> lock(mutex);
            return texts.size();
        }
    };
    const int kMessages = 400;
    Receiver receivers[2];
    std::unique_ptr<v::OSCTCPServerSocket> servers[2];
    for (int s = 0; s < 2; ++s) {
        servers[s].reset(new v::OSCTCPServerSocket(0, 0, v::OSC_FRAME_SLIP));
        servers[s]->messageReceivedEvent.AddHandler(
            v::EventHandler<Receiver, Poco::SharedPtr<v::OSCReceivedMessage>>(&receivers[s], &Receiver::OnMessage));
    }
    std::vector<std::thread> peers;
    for (int s = 0; s < 2; ++s) {
        peers.emplace_back([&, s] {
            Poco::Net::StreamSocket peer(
                Poco::Net::SocketAddress("127.0.0.1", servers[s]->GetTCPSocket()->GetListener()->address().port()));
            peer.setNoDelay(true);
            std::vector<char> stream;
            for (int i = 0; i < kMessages; ++i) {
                v::OSCOutboundPacket packet(64);
                // Values with END and ESC bytes in them.
                packet.GetStream() << osc::BeginMessage(s == 0 ? "/left" : "/right/side")
                                   << static_cast<osc::int32>(0xC0DB0000 | i) << osc::EndMessage;
                std::vector<char> frame;
                v::FrameOSCPacket(v::OSC_FRAME_SLIP, packet.GetStream().Data(), packet.GetStream().Size(), frame);
                stream.insert(stream.end(), frame.begin(), frame.end());
            }
            std::size_t at = 0, step = 1;
            while (at < stream.size()) {
                const std::size_t n = std::min(step, stream.size() - at);
                peer.sendBytes(stream.data() + at, static_cast<int>(n));
                at += n;
                step = step % 37 + 5;
            }
            WaitFor([&] { return receivers[s].Count() >= static_cast<std::size_t>(kMessages); });
        });
    }
    for (auto& p : peers) p.join();
    for (int s = 0; s < 2; ++s) {
        std::lock_guard<std::mutex> lock(receivers[s].mutex);
        ASSERT_EQ(receivers[s].texts.size(), static_cast<std::size_t>(kMessages));
        for (int i = 0; i < kMessages; ++i) {
            EXPECT_EQ(receivers[s].texts[i], std::string(s == 0 ? "/left" : "/right/side") + ":" +
                                                 std::to_string(static_cast<int32_t>(0xC0DB0000 | i)));
        }
    }
}

} // namespace

}  // namespace MQ_TEST_FILE
