/*
 * Exercises OSC over TCP in both directions: an OSCTCPServerSocket fed by plain Poco stream
 * sockets, an OSCTCPClientSocket talking to a plain listener, and liblo's command-line tools as
 * real peers. Expected bytes come from v::FrameOSCPacket, so each framing mode is checked against
 * the same encoder the sockets use. Received messages are reduced to "address=int" strings for
 * comparison. Server tests read the receive FIFO under its own mutex to see how many bytes are
 * held between reads. Server events arrive on the server's thread, so those checks wait on a
 * Collector instead of reading it at once.
 */
#include "v/v_Log.h"
#include "v/v_OSCTCPSocket.h"

#include "capture_channel.h"
#include "child_process.h"
#include "net_test_util.h"
#include "osc_bytes.h"
#include "stream_reader.h"

#include <Poco/File.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/TemporaryFile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Message = Poco::SharedPtr<v::OSCReceivedMessage>;
using mqtest::Collector;
using mqtest::OSCBytes;
using mqtest::WaitUntil;

// Expected framework log line when OnReceiveEvent catches an exception whose text is what.
std::string LogLine(const std::string& what) { return "v::OSCTCPSocket::OnReceiveEvent: Exception: '" + what + "'"; }

// Encodes one packet in the given framing mode; the result is what a peer of that mode puts on the
// wire.
std::vector<char> Frame(int mode, const OSCBytes& packet) {
    std::vector<char> out;
    v::FrameOSCPacket(mode, packet.data(), packet.size(), out);
    return out;
}

// An empty vector sends nothing, so a caller can pass a split that left no bytes.
void SendAll(Poco::Net::StreamSocket& s, const std::vector<char>& bytes) {
    if (!bytes.empty()) s.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
}

// Reads n bytes from the connection (20 s limit); fewer when it ends first.
std::vector<char> ReceiveExactly(Poco::Net::StreamSocket& s, std::size_t n) {
    s.setReceiveTimeout(Poco::Timespan(20, 0));
    std::vector<char> got(n);
    std::size_t at = 0;
    while (at < n) {
        const int r = s.receiveBytes(got.data() + at, static_cast<int>(n - at));
        // Zero means the peer closed; the loop stops and the shortened result makes the comparison
        // with the expected bytes fail.
        if (r <= 0) break;
        at += static_cast<std::size_t>(r);
    }
    got.resize(at);
    return got;
}

// The server thread appends to the FIFO while the test reads it, so the count is read under the
// FIFO's own mutex.
std::size_t FIFOUsed(Poco::FIFOBuffer& fifo) {
    Poco::ScopedLock<Poco::Mutex> lock(fifo.mutex());
    return fifo.used();
}

// Address pattern, plus "=N" when the first argument is an int32: "/second" with 2 becomes
// "/second=2"; any other arguments are ignored.
std::string Text(const Message& m) {
    std::string text = m->GetMessage().AddressPattern();
    auto arg = m->GetMessage().ArgumentsBegin();
    if (arg != m->GetMessage().ArgumentsEnd() && arg->IsInt32()) text += "=" + std::to_string(arg->AsInt32());
    return text;
}

// An OSC-over-TCP server on an ephemeral port with a connected plain peer. Without an application
// object the OSC socket's events are unbound: the collectors run on the server's thread.
struct ServerFixture {
    Collector<Message> received;
    Collector<Poco::Net::SocketAddress> connected;
    Collector<v::VoidEventArg> disconnected;
    // Declared after the collectors, so it is destroyed before the collectors its events feed.
    v::OSCTCPServerSocket server;
    Poco::Net::SocketAddress address;

    explicit ServerFixture(int mode) : server(0, 0, mode) {
        EXPECT_NE(server.GetTCPSocket()->GetListener(), nullptr);
        server.messageReceivedEvent.AddHandler(received.Handler());
        server.connectEvent.AddHandler(connected.Handler());
        server.disconnectEvent.AddHandler(disconnected.Handler());
        // Peers dial the loopback address with whatever port the listener was given.
        address = Poco::Net::SocketAddress("127.0.0.1", server.GetTCPSocket()->GetListener()->address().port());
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const Message& m : received.Values()) out.push_back(Text(m));
        return out;
    }
    Poco::FIFOBuffer& FIFO() { return server.GetTCPSocket()->GetFIFO(); }
};

// Each framing mode gets a fresh server. One frame arrives split across two reads, and its rest
// arrives joined with two more frames in one read, so the decoder must hold partial bytes and then
// cut several frames out of one buffer. The first integer carries the bytes 0xC0 and 0xDB, which
// SLIP uses as END and ESC, so mode 1 must escape and restore them.
TEST(OSCTCPSocket, SplitAndJoinedFramesInEveryModeOverLoopback) {
    const OSCBytes first = OSCBytes::Message("/first", static_cast<int32_t>(0xC0DB00C0));
    const OSCBytes second = OSCBytes::Message("/second", 2);
    const OSCBytes third = OSCBytes::Message("/third", 3);
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ServerFixture f(mode);
        Poco::Net::StreamSocket peer(f.address);
        ASSERT_TRUE(f.connected.WaitForCount(1));
        // The connect event carries the peer's address as the server sees it, which equals the
        // client's local address.
        EXPECT_EQ(f.connected.Values()[0], peer.address());

        // The first frame in two reads: nothing is delivered after the first.
        const std::vector<char> a = Frame(mode, first);
        // Seven bytes end inside the first frame in every mode, since even the framed "/first"
        // message is longer.
        SendAll(peer, std::vector<char>(a.begin(), a.begin() + 7));
        // At least six, not seven: a framing may consume a leading byte at once, as mode 1 does
        // with its opening END.
        ASSERT_TRUE(WaitUntil([&] { return FIFOUsed(f.FIFO()) >= 6; }));
        EXPECT_EQ(f.received.Count(), 0u);
        // The rest of it and two whole frames in one read.
        std::vector<char> rest(a.begin() + 7, a.end());
        for (const OSCBytes* m : {&second, &third}) {
            const std::vector<char> b = Frame(mode, *m);
            rest.insert(rest.end(), b.begin(), b.end());
        }
        SendAll(peer, rest);
        ASSERT_TRUE(f.received.WaitForCount(3));
        // The cast makes the expected text signed: 0xC0DB00C0 prints as -1059389248.
        EXPECT_EQ(f.Texts(), std::vector<std::string>({"/first=" + std::to_string(static_cast<int32_t>(0xC0DB00C0)),
                                                       "/second=2", "/third=3"}));
        for (const Message& m : f.received.Values()) EXPECT_EQ(m->GetPeer(), peer.address());
        // Every byte was consumed, so no tail is left to be glued onto a later frame.
        EXPECT_EQ(FIFOUsed(f.FIFO()), 0u);
        peer.close();
        // Closing the peer is seen by the server as a disconnect.
        ASSERT_TRUE(f.disconnected.WaitForCount(1));
    }
}

TEST(OSCTCPSocket, ZeroLengthPrefixDiscardsWhatIsHeld) {
    // Captures at information level, where the framing error is written.
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION);
    ServerFixture f(0);
    Poco::Net::StreamSocket peer(f.address);
    std::vector<char> bytes = {0, 0, 0, 0};
    const std::vector<char> lost = Frame(0, OSCBytes::Message("/lost", 1));
    bytes.insert(bytes.end(), lost.begin(), lost.end());
    SendAll(peer, bytes);
    // The error is handled on the server's thread; the log line is the only sign that the bad
    // bytes were read.
    ASSERT_TRUE(WaitUntil([&] { return !capture->Lines().empty(); }));
    EXPECT_EQ(capture->Lines(), std::vector<std::string>({LogLine("zero length elements not permitted")}));
    // The connection stayed open: a frame sent after the error still arrives, while the /lost
    // frame sent with the zero prefix is gone.
    SendAll(peer, Frame(0, OSCBytes::Message("/after", 2)));
    ASSERT_TRUE(f.received.WaitForCount(1));
    EXPECT_EQ(f.Texts(), std::vector<std::string>({"/after=2"}));
}

// A SLIP frame whose last held byte is ESC waits; the escaped END that follows is part of it.
TEST(OSCTCPSocket, EscAtTheEndOfHeldBytes) {
    ServerFixture f(1);
    Poco::Net::StreamSocket peer(f.address);
    const std::vector<char> frame = Frame(1, OSCBytes::Message("/esc", 0xC0));
    // Message "/esc" with argument 0xC0 ends in bytes 00 00 00 C0; SLIP writes that C0 as DB DC
    // and closes with END C0, so the frame ends DB DC C0 and its third-last byte is the ESC.
    ASSERT_EQ(static_cast<unsigned char>(frame[frame.size() - 3]), 0xDB);
    const std::size_t cut = frame.size() - 2; // ends with the ESC
    SendAll(peer, std::vector<char>(frame.begin(), frame.begin() + cut));
    // The opening END is consumed; the rest waits.
    ASSERT_TRUE(WaitUntil([&] { return FIFOUsed(f.FIFO()) == cut - 1; }));
    // A short look for an early delivery, which must never come: nothing to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(f.received.Count(), 0u);
    // The held escape byte and the closing END complete the frame.
    SendAll(peer, std::vector<char>(frame.begin() + cut, frame.end()));
    ASSERT_TRUE(f.received.WaitForCount(1));
    // 0xC0 printed as an int is 192: the escaped byte came back unchanged.
    EXPECT_EQ(f.Texts(), std::vector<std::string>({"/esc=192"}));
}

// A frame longer than the FIFO can never complete: the full FIFO ends the connection. The next
// client starts with an empty FIFO.
TEST(OSCTCPSocket, FullBufferDisconnectsAndTheNextClientStartsClean) {
    // Both framings get a frame of over 70000 bytes that the FIFO cannot hold.
    for (int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ServerFixture f(mode);
        {
            Poco::Net::StreamSocket peer(f.address);
            std::vector<char> big;
            // Mode 0 announces a length with prefix bytes 0,1,0,0 (65536 read big-endian); mode 1
            // opens with END and never closes. Either way the filler arrives with no frame end in
            // reach.
            if (mode == 0) big = {0, 1, 0, 0};
            else big = {static_cast<char>(0xC0)};
            big.resize(big.size() + 70000, 'a');
            // The send may throw once the server drops the connection; only the disconnect is
            // checked.
            try {
                SendAll(peer, big);
            } catch (const Poco::Exception&) {
                // the server may close before everything went out
            }
            ASSERT_TRUE(f.disconnected.WaitForCount(1));
        }
        Poco::Net::StreamSocket next(f.address);
        SendAll(next, Frame(mode, OSCBytes::Message("/next", 1)));
        ASSERT_TRUE(f.received.WaitForCount(1));
        EXPECT_EQ(f.Texts(), std::vector<std::string>({"/next=1"}));
        // Both connections were accepted by the same server.
        EXPECT_EQ(f.connected.Count(), 2u);
    }
}

TEST(OSCTCPSocket, ClientSendsFramedPacketsAndReceives) {
    // Client side in modes 0 to 2 against a plain listener: what the client sends must match
    // FrameOSCPacket byte for byte, and a framed reply must come back as a message.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
        Collector<v::VoidEventArg> connected, disconnected;
        Collector<Message> received;
        v::OSCTCPClientSocket client(0, mode);
        client.connectEvent.AddHandler(connected.Handler());
        client.disconnectEvent.AddHandler(disconnected.Handler());
        client.messageReceivedEvent.AddHandler(received.Handler());
        client.Connect("127.0.0.1", listener.address().port());
        // The count is read without waiting: connectEvent has fired by the time Connect returns.
        EXPECT_EQ(connected.Count(), 1u);
        // The listen backlog holds the connection until it is accepted here.
        Poco::Net::StreamSocket peer = listener.acceptConnection();

        v::OSCOutboundPacket empty(64);
        // Had it written anything, the bytes read below would not match want.
        client.Send(empty); // sends nothing
        v::OSCOutboundPacket packet(64);
        // 0xC0DB again puts SLIP's special bytes in the payload.
        packet.GetStream() << osc::BeginMessage("/out") << static_cast<osc::int32>(0xC0DB) << osc::EndMessage;
        client.Send(packet);
        std::vector<char> want;
        v::FrameOSCPacket(mode, packet.GetStream().Data(), packet.GetStream().Size(), want);
        EXPECT_EQ(ReceiveExactly(peer, want.size()), want);

        SendAll(peer, Frame(mode, OSCBytes::Message("/in", 4)));
        ASSERT_TRUE(received.WaitForCount(1));
        EXPECT_EQ(Text(received.Values()[0]), "/in=4");
        // The reply's peer is the listener the client connected to.
        EXPECT_EQ(received.Values()[0]->GetPeer(), listener.address());
        client.Disconnect();
        // Disconnect has fired disconnectEvent by the time it returns.
        EXPECT_EQ(disconnected.Count(), 1u);
    }
}

// Peers that accept and never read: the client's sends give up and end the connection
// (disconnectEvent); the server gives up on its client, notifies disconnectEvent and serves the
// next one. Neither send stays blocked.
TEST(OSCTCPSocket, SendsToPeersThatNeverReadEndTheConnection) {
    // A 60000-byte blob fills socket buffers within a few sends when nobody reads. Each loop stops
    // as soon as disconnectEvent fires, after at most 10000 sends, and EndsWithin must report that
    // it ended; a connection reset is passed to it as the second callable.
    std::vector<char> blob(60000, 'b');
    // The 64 spare bytes hold the address, type tags and blob size next to the blob.
    v::OSCOutboundPacket packet(blob.size() + 64);
    packet.GetStream() << osc::BeginMessage("/big") << osc::Blob(blob.data(), static_cast<osc::osc_bundle_element_size_t>(blob.size()))
                       << osc::EndMessage;
    {
        Poco::Net::ServerSocket listener = mqtest::StallingListener();
        Collector<v::VoidEventArg> disconnected;
        v::OSCTCPClientSocket client(0, 1);
        client.disconnectEvent.AddHandler(disconnected.Handler());
        client.Connect(listener.address());
        Poco::Net::StreamSocket peer = listener.acceptConnection();
        EXPECT_TRUE(mqtest::EndsWithin(
            [&] {
                for (int i = 0; i < 10000 && disconnected.Count() == 0; ++i) client.Send(packet);
            },
            [&] { mqtest::ResetConnection(peer); }));
        EXPECT_EQ(disconnected.Count(), 1u);
        // After giving up, the client no longer counts itself connected.
        EXPECT_FALSE(client.GetTCPSocket()->IsConnected());
    }
    ServerFixture f(0);
    Poco::Net::StreamSocket stuck(Poco::Net::SocketAddress::IPv4);
    // Set before connect so the small buffer is in place when the connection is made, letting the
    // server's sends fill it sooner.
    stuck.setReceiveBufferSize(4096);
    stuck.connect(f.address);
    ASSERT_TRUE(f.connected.WaitForCount(1));
    EXPECT_TRUE(mqtest::EndsWithin(
        [&] {
            // The server sends to its connected client; the loop stops once the server has given
            // that client up.
            for (int i = 0; i < 10000 && f.disconnected.Count() == 0; ++i) f.server.Send(packet);
        },
        [&] { mqtest::ResetConnection(stuck); }));
    ASSERT_TRUE(f.disconnected.WaitForCount(1));

    // A fresh client must be accepted and served after the stuck one was dropped.
    Poco::Net::StreamSocket next(f.address);
    ASSERT_TRUE(f.connected.WaitForCount(2));
    v::OSCOutboundPacket small(64);
    small.GetStream() << osc::BeginMessage("/next") << static_cast<osc::int32>(1) << osc::EndMessage;
    f.server.Send(small);
    std::vector<char> want;
    // The server fixture runs mode 0, so the expected bytes use mode 0 framing.
    v::FrameOSCPacket(0, small.GetStream().Data(), small.GetStream().Size(), want);
    EXPECT_EQ(ReceiveExactly(next, want.size()), want);
}

// --- Real peers: liblo's oscsend and oscdump speak OSC over TCP with length prefixes (and read
// SLIP too).

bool HaveProgram(const std::string& name) {
    // Only these fixed directories are searched, not PATH.
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Binds port 0, reads the port it was given and closes the socket on return, so oscdump can bind
// that port next.
unsigned short FreePort() {
    Poco::Net::ServerSocket s(Poco::Net::SocketAddress("127.0.0.1", 0));
    return s.address().port();
}

TEST(OSCTCPSocketWithLiblo, OscsendReachesTheServer) {
    if (!HaveProgram("oscsend")) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    ServerFixture f(0);
    const std::string url = "osc.tcp://127.0.0.1:" + std::to_string(f.address.port());
    // "isf" sends an int32, a string and a float in that order, matching the checks below.
    ASSERT_TRUE(mqtest::RunProgram({"oscsend", url, "/liblo/fader", "isf", "42", "hello", "0.5"}));
    ASSERT_TRUE(f.received.WaitForCount(1));
    const Message m = f.received.Values()[0];
    EXPECT_EQ(std::string(m->GetMessage().AddressPattern()), "/liblo/fader");
    EXPECT_EQ(std::string(m->GetMessage().TypeTags()), "isf");
    auto arg = m->GetMessage().ArgumentsBegin();
    EXPECT_EQ(arg->AsInt32(), 42);
    EXPECT_EQ(std::string((++arg)->AsString()), "hello");
    EXPECT_FLOAT_EQ((++arg)->AsFloat(), 0.5f);
}

TEST(OSCTCPSocketWithLiblo, OscdumpReadsTheClientInBothStreamFramings) {
    if (!HaveProgram("oscdump")) GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    for (int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const unsigned short port = FreePort();
        const Poco::TemporaryFile output;
        // oscdump's output goes to the temporary file and is read back through Output().
        mqtest::ChildProcess dump;
        ASSERT_TRUE(dump.Start({"oscdump", "-L", "osc.tcp://:" + std::to_string(port)}, output.path()))
            << dump.StartError();
        Collector<v::VoidEventArg> connected;
        v::OSCTCPClientSocket client(0, mode);
        client.connectEvent.AddHandler(connected.Handler());
        // oscdump needs a moment to listen.
        ASSERT_TRUE(WaitUntil([&] {
            // Each attempt calls Connect again until one finds oscdump listening.
            client.Connect("127.0.0.1", port);
            return client.GetTCPSocket()->IsConnected();
        }));
        v::OSCOutboundPacket packet(128);
        packet.GetStream() << osc::BeginMessage("/from/moniquor") << static_cast<osc::int32>(7) << "text"
                           << osc::EndMessage;
        client.Send(packet);
        // Matched against the line oscdump writes for the message; on failure the whole output is
        // printed.
        ASSERT_TRUE(WaitUntil([&] { return dump.Output().find("/from/moniquor is 7 \"text\"") != std::string::npos; }))
            << dump.Output();
    }
}

} // namespace

}  // namespace MQ_TEST_FILE
