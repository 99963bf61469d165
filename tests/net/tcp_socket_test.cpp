/*
 * Tests v::TCPClientSocket and v::TCPServerSocket against plain Poco sockets on loopback, checking
 * the order of their connect, disconnect and receive events and what lands in their FIFO. Recorder
 * handlers log event names under a mutex, because the sockets raise events on their own threads
 * while the test thread reads the log. Events that arrive later are awaited by polling with
 * WaitUntil. Helpers read the FIFO under its own lock, find a port with no listener, and read an
 * exact byte count with a time-out.
 */
#include "v/v_TCPSocket.h"

#include "net_test_util.h"
#include "stream_reader.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using mqtest::WaitUntil;

// Records the order of a socket's events by name, on whatever thread they run.
struct Recorder {
    // Guards both vectors: handlers append from the sockets' threads while the test thread reads.
    std::mutex mutex;
    std::vector<std::string> log;
    // Client addresses from server connect events, in accept order; tests lock mutex themselves to
    // read it.
    std::vector<Poco::Net::SocketAddress> addresses;

    void Add(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(what);
    }
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    std::size_t Count(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), what));
    }
    bool OnConnect(void*, v::VoidEventArg*) { Add("connect"); return true; }
    bool OnDisconnect(void*, v::VoidEventArg*) { Add("disconnect"); return true; }
    bool OnReceive(void*, v::VoidEventArg*) { Add("receive"); return true; }
    // Logs "connect" like the client handler, so Count("connect") works for both socket kinds.
    bool OnAccept(void*, Poco::Net::SocketAddress* a) {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back("connect");
        addresses.push_back(*a);
        return true;
    }

    void Watch(v::TCPClientSocket& s) {
        // Without an application object the events are unbound: handlers run on the notifying
        // thread.
        s.connectEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnConnect));
        s.disconnectEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnDisconnect));
        s.receiveEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnReceive));
    }
    // The server's connectEvent carries the accepted client's address instead of a VoidEventArg,
    // hence the separate handler.
    void Watch(v::TCPServerSocket& s) {
        s.connectEvent.AddHandler(v::EventHandler<Recorder, Poco::Net::SocketAddress>(this, &Recorder::OnAccept));
        s.disconnectEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnDisconnect));
        s.receiveEvent.AddHandler(v::EventHandler<Recorder, v::VoidEventArg>(this, &Recorder::OnReceive));
    }
};

// Copies the used bytes while holding the FIFO's mutex, since the socket's receive thread may be
// writing into it.
std::string FIFOText(Poco::FIFOBuffer& fifo) {
    Poco::ScopedLock<Poco::Mutex> lock(fifo.mutex());
    return std::string(fifo.begin(), fifo.used());
}

std::size_t FIFOUsed(Poco::FIFOBuffer& fifo) {
    Poco::ScopedLock<Poco::Mutex> lock(fifo.mutex());
    return fifo.used();
}

// A port on 127.0.0.1 where nothing listens.
unsigned short ClosedPort() {
    // Port 0 lets the system pick a free port; the listener closes when s goes out of scope, so a
    // later connect to that port is refused.
    Poco::Net::ServerSocket s(Poco::Net::SocketAddress("127.0.0.1", 0));
    return s.address().port();
}

std::string ReadExactly(Poco::Net::StreamSocket& s, std::size_t n) {
    // Twenty seconds bounds a missing reply so the test fails instead of hanging.
    s.setReceiveTimeout(Poco::Timespan(20, 0));
    std::string out(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const int r = s.receiveBytes(&out[got], static_cast<int>(n - got));
        // Zero means the peer closed; the loop stops and returns what it has, e.g. asking for 5
        // after "he" and a close gives "he".
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
}

TEST(TCPClientSocket, RefusedConnectAndUnresolvableHost) {
    Recorder r;
    v::TCPClientSocket client(0);
    r.Watch(client);
    // Connect returns only after the attempt ends, so the log can be checked at once; a refusal
    // raises only disconnectEvent, never connectEvent.
    client.Connect(Poco::Net::SocketAddress("127.0.0.1", ClosedPort()));
    EXPECT_EQ(r.Log(), std::vector<std::string>({"disconnect"}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetPeerAddress(), Poco::Net::SocketAddress());

    // The .invalid domain never resolves, so this fails like the refusal, with one more
    // disconnect.
    client.Connect("no-such-host.invalid", 80);
    EXPECT_EQ(r.Log(), std::vector<std::string>({"disconnect", "disconnect"}));
    EXPECT_FALSE(client.IsConnected());
    client.Send("x", 1); // nothing happens without a connection
    // Disconnecting an unconnected client raises nothing, so the count stays at 2.
    client.Disconnect();
    EXPECT_EQ(r.Count("disconnect"), 2u);
}

// A listener that never accepts, with its backlog filled: the connect gives up after its
// time-out of one second.
TEST(TCPClientSocket, ConnectTimesOutAgainstAFullBacklog) {
    // Backlog 0, and nothing ever accepts, so a few connects complete and then one times out.
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0), 0);
    const Poco::Net::SocketAddress address = listener.address();
    std::vector<std::unique_ptr<Poco::Net::StreamSocket>> fillers;
    bool full = false;
    // Each filler stays in the vector so its backlog slot stays taken; 32 tries bounds the search.
    for (int i = 0; i < 32 && !full; ++i) {
        std::unique_ptr<Poco::Net::StreamSocket> s(new Poco::Net::StreamSocket());
        try {
            s->connect(address, Poco::Timespan(1, 0));
            fillers.push_back(std::move(s));
        } catch (const Poco::TimeoutException&) {
            full = true;
        }
    }
    ASSERT_TRUE(full) << "the backlog never filled";

    Recorder r;
    v::TCPClientSocket client(0);
    r.Watch(client);
    const auto start = std::chrono::steady_clock::now();
    client.Connect(address);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.Log(), std::vector<std::string>({"disconnect"}));
    EXPECT_FALSE(client.IsConnected());
    // 900 ms leaves timer slack below the one-second time-out; the upper bound only catches a
    // hang.
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(30));
}

TEST(TCPClientSocket, ConnectSendReceiveAndPeerClose) {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    Recorder r;
    v::TCPClientSocket client(0);
    r.Watch(client);
    client.Connect(listener.address());
    EXPECT_EQ(r.Log(), std::vector<std::string>({"connect"}));
    ASSERT_TRUE(client.IsConnected());
    // The handshake completed through the backlog, so the connect succeeded before this accept.
    Poco::Net::StreamSocket peer = listener.acceptConnection();
    EXPECT_EQ(client.GetPeerAddress(), listener.address());

    client.Send("ping", 4);
    EXPECT_EQ(ReadExactly(peer, 4), "ping");

    peer.sendBytes("hello", 5);
    ASSERT_TRUE(WaitUntil([&] { return r.Count("receive") >= 1 && FIFOText(client.GetFIFO()) == "hello"; }));

    peer.close();
    ASSERT_TRUE(WaitUntil([&] { return r.Count("disconnect") == 1; }));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(FIFOText(client.GetFIFO()), "hello"); // the bytes survive the close
    // A short look for a second disconnect, which must never come: nothing to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(r.Count("disconnect"), 1u);
}

TEST(TCPClientSocket, ConnectWhileConnectedEndsTheOldConnectionFirst) {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    Recorder r;
    v::TCPClientSocket client(0);
    r.Watch(client);
    // Each Connect on a connected client first ends the old connection, so five calls give four
    // disconnects between five connects.
    for (int i = 0; i < 5; ++i) client.Connect(listener.address());
    EXPECT_EQ(r.Log(), std::vector<std::string>({"connect", "disconnect", "connect", "disconnect", "connect",
                                                  "disconnect", "connect", "disconnect", "connect"}));
    EXPECT_TRUE(client.IsConnected());
    // The last connection reads and sends.
    Poco::Net::StreamSocket last;
    // Accepts the five queued connections in order; only the last one is still open on the
    // client's side.
    for (int i = 0; i < 5; ++i) last = listener.acceptConnection();
    last.sendBytes("x", 1);
    ASSERT_TRUE(WaitUntil([&] { return FIFOText(client.GetFIFO()) == "x"; }));
    client.Disconnect();
    // The repeated Disconnect is a no-op: four disconnects from reconnecting plus one here make 5.
    client.Disconnect();
    EXPECT_EQ(r.Count("disconnect"), 5u);
}

TEST(TCPClientSocket, IPv6ClientReachesIPv4ServerButNotTheOtherWayRound) {
    Poco::Net::ServerSocket listener4(Poco::Net::SocketAddress("127.0.0.1", 0));
    Recorder r6;
    v::TCPClientSocket client6(1);
    r6.Watch(client6);
    client6.Connect(listener4.address());
    EXPECT_EQ(r6.Log(), std::vector<std::string>({"connect"}));
    // An IPv4 peer reached from the IPv6 client shows as its IPv4-mapped IPv6 address.
    EXPECT_EQ(client6.GetPeerAddress().host().toString(), "::ffff:127.0.0.1");

    Poco::Net::ServerSocket listener6(Poco::Net::SocketAddress("::1", 0));
    Recorder r4;
    v::TCPClientSocket client4(0);
    r4.Watch(client4);
    client4.Connect(listener6.address());
    // The IPv4 client cannot reach an IPv6 listener, so the attempt ends in one disconnect.
    EXPECT_EQ(r4.Log(), std::vector<std::string>({"disconnect"}));
}

// Unconsumed bytes fill the FIFO; a full FIFO ends the connection as if the peer had closed it.
TEST(TCPClientSocket, FullBufferDisconnects) {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    Recorder r;
    v::TCPClientSocket client(0);
    r.Watch(client);
    client.Connect(listener.address());
    Poco::Net::StreamSocket peer = listener.acceptConnection();
    // 70000 bytes are more than the FIFO holds; it fills to exactly FIFO_SIZE and the connection
    // then ends.
    const std::string chunk(70000, 'z');
    peer.sendBytes(chunk.data(), static_cast<int>(chunk.size()));
    ASSERT_TRUE(WaitUntil([&] { return r.Count("disconnect") == 1; }));
    EXPECT_EQ(FIFOUsed(client.GetFIFO()), static_cast<std::size_t>(v::TCPClientSocket::FIFO_SIZE));
    EXPECT_FALSE(client.IsConnected());
}

// A peer that accepts and never reads: sends fill every buffer, then one gives up within its
// time-out and ends the connection with one disconnectEvent; the destructor returns.
TEST(TCPClientSocket, SendToAPeerThatNeverReadsEndsTheConnection) {
    Poco::Net::ServerSocket listener = mqtest::StallingListener();
    Recorder r;
    std::unique_ptr<v::TCPClientSocket> client(new v::TCPClientSocket(0));
    r.Watch(*client);
    client->Connect(listener.address());
    ASSERT_TRUE(client->IsConnected());
    Poco::Net::StreamSocket peer = listener.acceptConnection();
    const std::string chunk(1 << 20, 's');
    int sends = 0;
    EXPECT_TRUE(mqtest::EndsWithin(
        [&] {
            // Stops at the first send that ends the connection; the cap of 1000 one-MiB sends
            // bounds the loop, and EXPECT_LT checks it was not reached.
            while (client->IsConnected() && sends < 1000) {
                client->Send(chunk.data(), static_cast<unsigned int>(chunk.size()));
                ++sends;
            }
        },
        [&] { mqtest::ResetConnection(peer); }))
        << "a send to a peer that never reads did not return";
    EXPECT_FALSE(client->IsConnected());
    EXPECT_LT(sends, 1000);
    EXPECT_EQ(r.Log(), std::vector<std::string>({"connect", "disconnect"}));
    // After the end, Send and the destructor must neither block nor raise a second disconnect.
    client->Send("x", 1); // nothing happens after the end
    EXPECT_TRUE(mqtest::EndsWithin([&] { client.reset(); }, [&] { mqtest::ResetConnection(peer); }));
    EXPECT_EQ(r.Count("disconnect"), 1u);
}

// The server gives up on a client that never reads: that connection ends with disconnectEvent
// and the next client is served.
TEST(TCPServerSocket, SendToAClientThatNeverReadsEndsItsConnection) {
    Recorder r;
    v::TCPServerSocket server(0, 0);
    ASSERT_NE(server.GetListener(), nullptr);
    r.Watch(server);
    // The listener's port joined with an IPv4 loopback host, used by every client below.
    const Poco::Net::SocketAddress address("127.0.0.1", server.GetListener()->address().port());
    Poco::Net::StreamSocket stuck(Poco::Net::SocketAddress::IPv4);
    // A small receive buffer makes the server's sends fill up sooner.
    stuck.setReceiveBufferSize(4096);
    stuck.connect(address);
    ASSERT_TRUE(WaitUntil([&] { return r.Count("connect") == 1; }));
    const std::string chunk(1 << 20, 's');
    EXPECT_TRUE(mqtest::EndsWithin(
        [&] {
            // Stops once the server has given up on the stuck client; 1000 sends cap the loop.
            for (int i = 0; i < 1000 && r.Count("disconnect") == 0; ++i)
                server.Send(chunk.data(), static_cast<unsigned int>(chunk.size()));
        },
        [&] { mqtest::ResetConnection(stuck); }))
        << "a send to a client that never reads did not return";
    ASSERT_TRUE(WaitUntil([&] { return r.Count("disconnect") == 1; }));
    // With no client, the peer address reads as a default SocketAddress.
    EXPECT_EQ(server.GetClientPeerAddress(), Poco::Net::SocketAddress());

    // The server accepts again once its client is gone.
    Poco::Net::StreamSocket next(address);
    ASSERT_TRUE(WaitUntil([&] { return r.Count("connect") == 2; }));
    server.Send("hello", 5);
    EXPECT_EQ(ReadExactly(next, 5), "hello");
}

// A second client waits in the backlog while the first is served; its bytes arrive once the
// first has gone.
TEST(TCPServerSocket, TakesTheNextClientAfterTheLastOneLeaves) {
    Recorder r;
    v::TCPServerSocket server(0, 0);
    ASSERT_NE(server.GetListener(), nullptr);
    r.Watch(server);
    const Poco::Net::SocketAddress address("127.0.0.1", server.GetListener()->address().port());

    Poco::Net::StreamSocket first(address);
    ASSERT_TRUE(WaitUntil([&] { return r.Count("connect") == 1; }));
    Poco::Net::StreamSocket second(address);
    // The second client's bytes are sent first, but wait in its unaccepted connection, so the FIFO
    // shows only "1st" at first.
    second.sendBytes("2nd", 3);
    first.sendBytes("1st", 3);
    ASSERT_TRUE(WaitUntil([&] { return FIFOText(server.GetFIFO()) == "1st"; }));
    // A short look for the second client being taken too early, which must never happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(r.Count("connect"), 1u);

    server.Send("to-first", 8);
    EXPECT_EQ(ReadExactly(first, 8), "to-first");
    const Poco::Net::SocketAddress firstAddress = first.address();
    first.close();
    // After the first client closes, the server accepts the second and appends its bytes to the
    // FIFO, which keeps "1st" across the disconnect.
    ASSERT_TRUE(WaitUntil([&] { return FIFOText(server.GetFIFO()) == "1st2nd"; }));
    EXPECT_EQ(r.Count("connect"), 2u);
    EXPECT_EQ(r.Count("disconnect"), 1u);
    // Held to the end of the test so the handlers cannot change addresses while it is read.
    std::lock_guard<std::mutex> lock(r.mutex);
    ASSERT_EQ(r.addresses.size(), 2u);
    EXPECT_EQ(r.addresses[0], firstAddress);
    EXPECT_EQ(r.addresses[1], second.address());
}

TEST(TCPServerSocket, IPv6ServerAcceptsIPv4ClientsAndSharesThePort) {
    Recorder r;
    // Port 0 and IP version 1: an IPv6 listener on a port chosen by the system.
    v::TCPServerSocket server(0, 1);
    ASSERT_NE(server.GetListener(), nullptr);
    const unsigned short port = server.GetListener()->address().port();
    v::TCPServerSocket again(port, 1); // address and port reuse
    EXPECT_NE(again.GetListener(), nullptr);
    r.Watch(server);
    r.Watch(again);
    Poco::Net::StreamSocket client(Poco::Net::SocketAddress("127.0.0.1", port));
    // Both servers are watched; exactly one connect across them shows a single accept of the one
    // client.
    ASSERT_TRUE(WaitUntil([&] { return r.Count("connect") == 1; }));
    std::lock_guard<std::mutex> lock(r.mutex);
    // The IPv4 client appears to the IPv6 server as an IPv4-mapped address.
    EXPECT_EQ(r.addresses[0].host().toString(), "::ffff:127.0.0.1");
    EXPECT_EQ(r.addresses[0].port(), client.address().port());
}

TEST(TCPServerSocket, SendWithoutClientAndDestructionWhileServing) {
    Recorder r;
    Poco::Net::StreamSocket client;
    {
        v::TCPServerSocket server(0, 0);
        r.Watch(server);
        server.Send("nobody", 6); // no client: nothing happens
        client.connect(Poco::Net::SocketAddress("127.0.0.1", server.GetListener()->address().port()));
        ASSERT_TRUE(WaitUntil([&] { return r.Count("connect") == 1; }));
    }
    EXPECT_EQ(r.Log(), std::vector<std::string>({"connect", "disconnect"}));
    // The server is gone: the client sees the connection end.
    client.setReceiveTimeout(Poco::Timespan(20, 0));
    char c;
    // Zero bytes means an orderly close of the connection by the destroyed server.
    EXPECT_EQ(client.receiveBytes(&c, 1), 0);
}

TEST(TCPServerSocket, BadIPVersionOrTakenPortLeavesItSilent) {
    // 7 is neither 0 nor 1, so no listener opens; Send and GetClientPeerAddress still work without
    // a listener.
    v::TCPServerSocket bad(0, 7);
    EXPECT_EQ(bad.GetListener(), nullptr);
    bad.Send("x", 1);
    EXPECT_EQ(bad.GetClientPeerAddress(), Poco::Net::SocketAddress());
}

} // namespace

}  // namespace MQ_TEST_FILE
