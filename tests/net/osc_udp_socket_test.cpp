/*
 * Tests OSCUDPSocket's receive path from datagram to handler, with datagrams from real loopback
 * peers or from Deliver, which calls OnDatagram directly. With an EventQueue set, parsed messages
 * wait as pending events until Dispatch runs the handlers on the test thread, so most tests send,
 * wait for the pending count, then drain. Further tests cover bundle flattening, the sender named
 * on each message, logging of malformed datagrams and its rate limit, the cap on waiting messages,
 * handing messages back with Retire, sending, and multicast.
 */
#include "v/v_Log.h"
#include "v/v_OSC.h"

#include "capture_channel.h"
#include "net_test_util.h"
#include "osc_bytes.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace MQ_TEST_FILE {

namespace {

using Message = Poco::SharedPtr<v::OSCReceivedMessage>;
using mqtest::Collector;
using mqtest::OSCBytes;

// Expected framework log line when OnReceiveEvent catches an exception whose text is what.
std::string LogLine(const std::string& what) {
    return "v::OSCUDPSocket::OnReceiveEvent: Exception: '" + what + "'";
}

// Hands the bytes to the socket as its delivery thread does with a datagram.
void Deliver(v::OSCUDPSocket& socket, const char* bytes, std::size_t size) {
    // Built once and shared by all calls; OnDatagram takes the sender as a shared pointer to a
    // const address.
    static const auto sender = std::make_shared<const Poco::Net::SocketAddress>("127.0.0.1", 5000);
    // The receive time is the moment of the call.
    socket.OnDatagram(bytes, size, sender, Poco::Timestamp());
}

// An OSC socket on an ephemeral loopback port whose messages go to a test queue.
struct Fixture {
    v::EventQueue queue;
    // Declared before the socket, so the socket is destroyed first and the queue after it.
    v::OSCUDPSocket socket;
    Collector<Message> received;
    Poco::Net::DatagramSocket peer;
    Poco::Net::SocketAddress target;

    // ipVersion 0 gives an IPv4 socket and 1 an IPv6 one that also takes IPv4 peers, as the mapped
    // addresses below show; peerHost picks the family of the sending peer.
    explicit Fixture(int ipVersion = 0, const char* peerHost = "127.0.0.1")
        : socket(0, ipVersion), peer(mqtest::PeerSocket(peerHost)) {
        // With the queue set before the handler, messages wait as pending events, and handlers run
        // only when the test calls Dispatch.
        socket.messageReceivedEvent.SetEventQueue(&queue);
        socket.messageReceivedEvent.AddHandler(received.Handler());
        // The target uses the peer's host, so an IPv6 peer sends over ::1.
        target = Poco::Net::SocketAddress(peerHost, socket.GetUDPSocket()->GetSocket()->address().port());
    }
    void Send(const OSCBytes& b) { peer.sendTo(b.data(), static_cast<int>(b.size()), target); }
    bool WaitPending(std::size_t n) {
        // Counts messages waiting in the queue, not yet handled.
        return mqtest::WaitUntil([&] { return socket.messageReceivedEvent.GetPendingCount() >= n; });
    }
    // Runs queued handlers on this thread; the returned list covers every message received so far,
    // not just this drain.
    std::vector<std::string> Drain() {
        queue.Dispatch();
        std::vector<std::string> out;
        for (const Message& m : received.Values()) out.push_back(m->GetMessage().AddressPattern());
        return out;
    }
};

TEST(OSCUDPSocket, MessageArrivesAtTheDrainWithItsPacketsTimeAndSender) {
    for (int ipVersion : {0, 1}) {
        for (const char* host : {"127.0.0.1", "::1"}) {
            // An IPv4-only socket cannot be reached from ::1, so that pair is skipped.
            if (ipVersion == 0 && std::string(host) == "::1") continue;
            SCOPED_TRACE(std::string(host) + " to IP version " + std::to_string(ipVersion));
            Fixture f(ipVersion, host);
            ASSERT_NE(f.socket.GetUDPSocket()->GetSocket(), nullptr);
            const Poco::Timestamp before;
            f.Send(OSCBytes::Message("/fader", 7));
            ASSERT_TRUE(f.WaitPending(1));
            EXPECT_EQ(f.received.Count(), 0u); // only queued until the drain
            EXPECT_EQ(f.Drain(), std::vector<std::string>({"/fader"}));
            const Message m = f.received.Values()[0];
            EXPECT_EQ(m->GetMessage().ArgumentsBegin()->AsInt32(), 7);
            // The receive time is no earlier than the send.
            EXPECT_GE(m->GetTime(), before);
            const std::string expectedHost =
                ipVersion == 1 && std::string(host) == "127.0.0.1" ? "::ffff:127.0.0.1" : host;
            EXPECT_EQ(m->GetPeer().host().toString(), expectedHost);
            EXPECT_EQ(m->GetPeer().port(), f.peer.address().port());
            EXPECT_EQ(f.received.Senders()[0], static_cast<v::OSCSocket*>(&f.socket));
            // Dispatch ran the handler, so it ran on the test's thread rather than the delivery
            // thread.
            EXPECT_EQ(f.received.Threads()[0], std::this_thread::get_id());
        }
    }
}

TEST(OSCUDPSocket, BundlesAreFlattenedWithTheDatagramsSender) {
    // The outer bundle holds /m1, a bundle with /m2, and /m3; all three come out as plain messages
    // in that order, each naming the datagram's sender.
    Fixture f;
    OSCBytes inner;
    inner.Bundle().Element(OSCBytes::Message("/m2", 2));
    OSCBytes outer;
    // A time tag far in the future changes nothing.
    outer.Bundle(0xFFFFFFFF00000000ull).Element(OSCBytes::Message("/m1", 1)).Element(inner).Element(OSCBytes::Message("/m3", 3));
    f.Send(outer);
    ASSERT_TRUE(f.WaitPending(3));
    EXPECT_EQ(f.Drain(), std::vector<std::string>({"/m1", "/m2", "/m3"}));
    for (const Message& m : f.received.Values()) EXPECT_EQ(m->GetPeer(), f.peer.address());
}

// The delivery thread keeps the addresses of the last few senders: every message still names its
// own sender when senders take turns, repeat, share a host, or are more than it keeps.
TEST(OSCUDPSocket, EachMessageNamesItsOwnSender) {
    Fixture f;
    // The fixture's peer is index 0; eleven more make twelve senders.
    std::vector<Poco::Net::DatagramSocket> peers{f.peer};
    for (int i = 1; i < 12; ++i) peers.push_back(mqtest::PeerSocket("127.0.0.1"));
    // The opening run has two senders alternate and repeat; then two rounds through all twelve
    // give 8 + 24 = 32 messages, from more senders than the thread keeps.
    std::vector<std::size_t> order = {0, 0, 1, 0, 1, 1, 1, 0};
    for (int round = 0; round < 2; ++round)
        for (std::size_t p = 0; p < peers.size(); ++p) order.push_back(p);
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Each message's integer is its index in order, so a wrong sender can be traced to one
        // send.
        const OSCBytes b = OSCBytes::Message("/n", static_cast<std::int32_t>(i));
        peers[order[i]].sendTo(b.data(), static_cast<int>(b.size()), f.target);
        // One at a time, so that the order between the sockets is the order sent.
        ASSERT_TRUE(f.WaitPending(i + 1));
    }
    f.Drain();
    const std::vector<Message> messages = f.received.Values();
    ASSERT_EQ(messages.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Message& m = messages[i];
        EXPECT_EQ(m->GetMessage().ArgumentsBegin()->AsInt32(), static_cast<osc::int32>(i));
        EXPECT_EQ(m->GetPeer(), peers[order[i]].address()) << i;
    }
}

TEST(OSCUDPSocket, TwoDatagramsBeforeADrainArriveInOrder) {
    Fixture f;
    f.Send(OSCBytes::Message("/first", 1));
    f.Send(OSCBytes::Message("/second", 2));
    ASSERT_TRUE(f.WaitPending(2));
    EXPECT_EQ(f.Drain(), std::vector<std::string>({"/first", "/second"}));
}

TEST(OSCUDPSocket, MalformedDatagramsAreLoggedAndDropped) {
    // Each malformed datagram is followed by a good one: each must write exactly one information
    // line with the parser's text and still let the good datagram through. The bundle case shows
    // that an element before a bad one is delivered while the one after it is lost.
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION);
    Fixture f;
    struct Case {
        OSCBytes bytes;
        std::string error;
        std::vector<std::string> delivered;
    } cases[] = {
        {OSCBytes().Raw("/abcd\0"), "element size must be multiple of four", {}},
        {OSCBytes().Str("/a").Str(",b").Int(1000).Raw("abcd"), "arguments exceed message size", {}},
        {OSCBytes().Bundle().Element(OSCBytes::Message("/ok", 1)).Int(0).Element(OSCBytes::Message("/never", 2)),
         "zero length elements not permitted", {"/ok"}},
    };
    for (const Case& c : cases) {
        capture->Clear();
        // received accumulates across cases; only messages after this index belong to the current
        // case.
        const std::size_t before = f.received.Count();
        f.Send(c.bytes);
        // The socket keeps receiving: a good message after the bad one arrives.
        f.Send(OSCBytes::Message("/after", 0));
        // One pending event for each expected delivery, plus /after.
        ASSERT_TRUE(f.WaitPending(c.delivered.size() + 1));
        f.queue.Dispatch();
        std::vector<std::string> got;
        const auto values = f.received.Values();
        for (std::size_t i = before; i < values.size(); ++i) got.push_back(values[i]->GetMessage().AddressPattern());
        std::vector<std::string> want = c.delivered;
        want.push_back("/after");
        EXPECT_EQ(got, want) << c.error;
        EXPECT_EQ(capture->Lines(), std::vector<std::string>({LogLine(c.error)}));
        // 6 is Poco's information priority.
        EXPECT_EQ(capture->Priorities(), std::vector<int>({6}));
    }
}

TEST(OSCUDPSocket, WithoutSubscribersNothingIsParsedOrLogged) {
    // With no handler the datagram is skipped before parsing, so even a malformed one logs nothing
    // at debug level and queues nothing.
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_DEBUG);
    v::OSCUDPSocket socket(0, 0);
    Deliver(socket, "/abcd\0", 6);
    EXPECT_TRUE(capture->Lines().empty());
    EXPECT_EQ(socket.messageReceivedEvent.GetPendingCount(), 0u);

    // With a subscriber the same datagram is parsed and logged.
    Collector<Message> received;
    socket.messageReceivedEvent.AddHandler(received.Handler());
    Deliver(socket, "/abcd\0", 6);
    EXPECT_EQ(capture->Lines(), std::vector<std::string>({LogLine("element size must be multiple of four")}));
}

TEST(OSCUDPSocket, LogLineNeedsLevelSix) {
    // The malformed-datagram line is written at information priority (6); at notice (5) it is
    // filtered out.
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_NOTICE);
    v::OSCUDPSocket socket(0, 0);
    Collector<Message> received;
    socket.messageReceivedEvent.AddHandler(received.Handler());
    Deliver(socket, "/abcd\0", 6);
    EXPECT_TRUE(capture->Lines().empty());
}

// A burst of malformed datagrams writes at most ten lines a second per socket; the rest are
// counted for the once-a-second summary, and a level that writes nothing counts nothing.
TEST(OSCUDPSocket, LinesAboutMalformedDatagramsAreLimitedPerSocket) {
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION);
    // Clears any count left by earlier tests, so the figure below covers this test only.
    v::TakeLeftOutLogLines();
    v::OSCUDPSocket first(0, 0), second(0, 0);
    Collector<Message> received;
    first.messageReceivedEvent.AddHandler(received.Handler());
    second.messageReceivedEvent.AddHandler(received.Handler());
    for (int i = 0; i < 50; ++i) Deliver(first, "/abcd\0", 6);
    for (int i = 0; i < 5; ++i) Deliver(second, "/abcd\0", 6);
    // Ten lines from the first socket's fifty and all five from the second, since the limit is per
    // socket: 15 written and 40 left out.
    EXPECT_EQ(capture->Lines(), std::vector<std::string>(15, LogLine("element size must be multiple of four")));
    EXPECT_EQ(v::TakeLeftOutLogLines(), "40 lines about OSC datagrams");
    // Taking the summary resets the count.
    EXPECT_EQ(v::TakeLeftOutLogLines(), "");

    capture->Clear();
    // At notice level the information lines are filtered, and nothing is counted as left out
    // either.
    v::GetFrameworkLogger().setLevel(Poco::Message::PRIO_NOTICE);
    for (int i = 0; i < 50; ++i) Deliver(second, "/abcd\0", 6);
    EXPECT_TRUE(capture->Lines().empty());
    EXPECT_EQ(v::TakeLeftOutLogLines(), "");
}

// How many received messages wait for an undrained queue at most, for a big and for a small
// message; the README gives the same figures.
TEST(OSCUDPSocket, WaitingMessagesAsTheReadmeSays) {
    struct Case {
        const char* readme;  // the README's words before the figure
        OSCBytes message;
        std::size_t sent;
    } cases[] = {
        {"with 64 KB OSC messages (a string each) ", OSCBytes().Str("/big").Str(",s").Str(std::string(65000, 'x')), 300},
        {"with small ones (an address and an integer) ", OSCBytes::Message("/fader", 7), 60000},
    };
    std::string readme;
    {
        // MQ_SOURCE_DIR is the directory whose README.md holds the figures.
        std::ifstream in(std::string(MQ_SOURCE_DIR) + "/README.md");
        readme.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The README's lines are wrapped and indented: compare with single blanks.
    std::string words;
    // Newlines become blanks and runs of blanks shrink to one, so "a\n   b" becomes "a b".
    for (char c : readme) {
        if (c == '\n') c = ' ';
        if (c != ' ' || words.empty() || words.back() != ' ') words += c;
    }
    readme = words;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readme);
        v::EventQueue queue;
        v::OSCUDPSocket socket(0, 0);
        socket.messageReceivedEvent.SetEventQueue(&queue);
        Collector<Message> received;
        socket.messageReceivedEvent.AddHandler(received.Handler());
        // No Dispatch runs, so messages wait until the cap is reached and later ones are dropped.
        for (std::size_t i = 0; i < c.sent; ++i) Deliver(socket, c.message.data(), c.message.size());
        const std::size_t waiting = socket.messageReceivedEvent.GetPendingCount();
        // Printed so the figure for the README can be read from the test output.
        std::printf("%s%zu wait\n", c.readme, waiting);
        EXPECT_LT(waiting, c.sent);
        // Each delivery is either waiting or counted as dropped.
        EXPECT_EQ(waiting + socket.messageReceivedEvent.GetDroppedCount(), c.sent);
        const std::size_t at = readme.find(c.readme);
        ASSERT_NE(at, std::string::npos);
        std::string figure;
        // Reads the digits and commas right after the phrase and drops the commas, so "1,234"
        // compares as "1234".
        for (std::size_t i = at + std::strlen(c.readme); i < readme.size() && (std::isdigit(static_cast<unsigned char>(readme[i])) || readme[i] == ','); ++i)
            if (readme[i] != ',') figure += readme[i];
        EXPECT_EQ(figure, std::to_string(waiting));
    }
    v::TakeDroppedEventValues();
}

TEST(OSCUDPSocket, DeeplyNestedBundleOnTheDeliveryThread) {
    Fixture f;
    OSCBytes b = OSCBytes::Message("/deep", 1);
    int depth = 0;
    // Each wrap adds 20 bytes: "#bundle" with its NUL (8), a time tag (8) and the element size
    // (4). 65507 is the largest UDP payload over IPv4, so the loop stops at the deepest bundle
    // that can still be sent.
    while (b.size() + 20 <= 65507) {
        OSCBytes outer;
        outer.Bundle().Element(b);
        b = outer;
        ++depth;
    }
    // Over 3000 levels of nesting, which the parser on the delivery thread must get through to
    // reach the one message.
    ASSERT_GT(depth, 3000);
    f.Send(b);
    ASSERT_TRUE(f.WaitPending(1));
    EXPECT_EQ(f.Drain(), std::vector<std::string>({"/deep"}));
}

TEST(OSCUDPSocket, DestroyedSocketDeliversNothingQueued) {
    // A socket destroyed with a message still queued leaves nothing behind: dispatching afterwards
    // calls no handler.
    v::EventQueue queue;
    Collector<Message> received;
    {
        v::OSCUDPSocket socket(0, 0);
        socket.messageReceivedEvent.SetEventQueue(&queue);
        socket.messageReceivedEvent.AddHandler(received.Handler());
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        const OSCBytes m = OSCBytes::Message("/queued", 1);
        // Sent straight to the socket's bound address.
        peer.sendTo(m.data(), static_cast<int>(m.size()), socket.GetUDPSocket()->GetSocket()->address());
        ASSERT_TRUE(mqtest::WaitUntil([&] { return socket.messageReceivedEvent.GetPendingCount() == 1; }));
    }
    queue.Dispatch();
    EXPECT_EQ(received.Count(), 0u);
}

// Holds the delivery thread in its handler while a message is "/hold", until released.
struct Holder {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;
    // Blocks the calling thread, the delivery thread here, on "/hold" until Release; other
    // messages pass at once. holding is set and announced before the wait, so the test knows when
    // the thread is parked.
    bool OnMessage(void*, Message* m) {
        if (std::string((*m)->GetMessage().AddressPattern()) != "/hold") return false;
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        // The predicate makes spurious wakeups wait again.
        changed.wait(lock, [&] { return released; });
        return false;
    }
    bool Holding() {
        std::lock_guard<std::mutex> lock(mutex);
        return holding;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// Messages handed back are released by the delivery thread: at once while it waits for
// datagrams, after its datagrams while it is busy, when a second hand-back leaves the caller its
// own.
TEST(OSCUDPSocket, RetiredMessagesAreReleasedByTheDeliveryThread) {
    Fixture f;
    ASSERT_NE(f.socket.GetUDPSocket()->GetSocket(), nullptr);
    f.Send(OSCBytes::Message("/a", 1));
    f.Send(OSCBytes::Message("/b", 2));
    ASSERT_TRUE(f.WaitPending(2));
    EXPECT_EQ(f.Drain(), std::vector<std::string>({"/a", "/b"}));
    const Message first = f.received.Values()[0], second = f.received.Values()[1];
    // The references held here; a retired message holds one more until it is released.
    const int held = first.referenceCount();
    std::vector<Message> retire{first};
    f.socket.Retire(retire);
    EXPECT_TRUE(retire.empty());
    // The idle delivery thread drops its extra reference soon after the hand-back.
    EXPECT_TRUE(mqtest::WaitUntil([&] { return first.referenceCount() == held; }));

    v::OSCUDPSocket busy(0, 0);
    Holder holder;
    // With no queue, the handler runs on the delivery thread itself, which lets Holder park that
    // thread.
    busy.messageReceivedEvent.SetEventQueue(nullptr);
    busy.messageReceivedEvent.AddHandler(v::EventHandler<Holder, Message>(&holder, &Holder::OnMessage));
    const OSCBytes hold = OSCBytes::Message("/hold", 0);
    f.peer.sendTo(hold.data(), static_cast<int>(hold.size()),
                  Poco::Net::SocketAddress("127.0.0.1", busy.GetUDPSocket()->GetSocket()->address().port()));
    ASSERT_TRUE(mqtest::WaitUntil([&] { return holder.Holding(); }));
    // Accepted while the thread is parked: the vector empties, but the reference stays held (held
    // + 1) until the thread runs again.
    retire = {first};
    busy.Retire(retire);
    EXPECT_TRUE(retire.empty());
    std::vector<Message> more{second};
    // A second hand-back while one is still pending is refused, and the caller keeps its message.
    busy.Retire(more);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].get(), second.get());
    EXPECT_EQ(first.referenceCount(), held + 1);
    holder.Release();
    EXPECT_TRUE(mqtest::WaitUntil([&] { return first.referenceCount() == held; }));
    // Once the thread has moved on, the same hand-back is accepted.
    busy.Retire(more);
    EXPECT_TRUE(more.empty());
    EXPECT_TRUE(mqtest::WaitUntil([&] { return second.referenceCount() == held; }));
}

TEST(OSCUDPSocket, SendWritesTheStreamsBytes) {
    // UDP sends the stream's bytes unframed, one datagram per Send, through either overload.
    v::OSCUDPSocket socket(0, 0);
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    v::OSCOutboundPacket packet(64);
    packet.GetStream() << osc::BeginMessage("/out") << 5 << osc::EndMessage;
    const std::string expected(packet.GetStream().Data(), packet.GetStream().Size());
    socket.Send(peer.address(), packet);
    EXPECT_EQ(mqtest::Receive(peer), expected);
    socket.Send("127.0.0.1", peer.address().port(), packet);
    EXPECT_EQ(mqtest::Receive(peer), expected);
}

TEST(OSCUDPSocket, BadIPVersionLeavesTheConstructor) {
    EXPECT_THROW(v::OSCUDPSocket(0, 3), Poco::InvalidArgumentException);
}

TEST(OSCUDPSocket, MulticastInAPrivateNamespace) {
    std::string reason;
    // The callable runs inside a private network namespace; false comes back, with reason filled
    // in, when that is not allowed.
    const bool ran = mqtest::RunInNetworkNamespace(
        [&] {
            Fixture f(0, "10.77.0.1"); // multicast leaves through mq0
            const Poco::Net::IPAddress group("239.255.8.0");
            // Joining the group lets the socket receive datagrams sent to the group address on its
            // port.
            f.socket.GetUDPSocket()->GetSocket()->joinGroup(group);
            const OSCBytes m = OSCBytes::Message("/group", 1);
            f.peer.sendTo(m.data(), static_cast<int>(m.size()), Poco::Net::SocketAddress(group, f.target.port()));
            ASSERT_TRUE(f.WaitPending(1));
            EXPECT_EQ(f.Drain(), std::vector<std::string>({"/group"}));
            // The sender is the peer's own address, not the group.
            EXPECT_EQ(f.received.Values()[0]->GetPeer(), f.peer.address());
        },
        reason);
    if (!ran) GTEST_SKIP() << "network namespaces not allowed here (" << reason << "); multicast untested";
}

} // namespace

}  // namespace MQ_TEST_FILE
