#include "v/v_GUILogView.h"
#include "v/v_GUIOSCLogView.h"
#include "v/v_OSC.h"

#include "net_test_util.h"
#include "osc_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using mqtest::OSCBytes;

std::vector<std::string> Lines(v::GUIOSCLogView* w) {
    std::vector<std::string> out;
    const std::string text = w->logView->GetText();
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        out.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

// Sends one message from a loopback peer and drains the queue once it is waiting there.
void SendAndDrain(v::OSCUDPSocket& socket, v::EventQueue& queue, Poco::Net::DatagramSocket& peer,
                  const std::string& address) {
    const size_t pending = socket.messageReceivedEvent.GetPendingCount();
    const OSCBytes m = OSCBytes::Message(address, 5);
    const Poco::Net::SocketAddress target("127.0.0.1", socket.GetUDPSocket()->GetSocket()->address().port());
    peer.sendTo(m.data(), static_cast<int>(m.size()), target);
    ASSERT_TRUE(mqtest::WaitUntil([&] { return socket.messageReceivedEvent.GetPendingCount() > pending; }));
    queue.Dispatch();
}

} // namespace

TEST(GUIOSCLogViewSockets, AttachedSocketsAreSubscribedWhileActive) {
    v::EventQueue queue;
    v::OSCUDPSocket socket(0, 0);
    ASSERT_NE(socket.GetUDPSocket()->GetSocket(), nullptr);
    socket.messageReceivedEvent.SetEventQueue(&queue);
    const std::string port = std::to_string(socket.GetUDPSocket()->GetSocket()->address().port());
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    const std::string from = "ENDPOINT(127.0.0.1:" + std::to_string(peer.address().port()) + ")";

    // A handler before the widget's keeps the socket delivering while the widget is unsubscribed.
    mqtest::Collector<Poco::SharedPtr<v::OSCReceivedMessage>> first(false), last(true);
    socket.messageReceivedEvent.AddHandler(first.Handler());

    auto* w = new v::GUIOSCLogView(false);
    w->AddSocket(&socket); // inactive: nothing subscribed, nothing written
    SendAndDrain(socket, queue, peer, "/before");
    w->SetActive(true);
    // The widget never consumes a message: a handler after it still gets every one.
    socket.messageReceivedEvent.AddHandler(last.Handler());
    SendAndDrain(socket, queue, peer, "/during");
    w->SetEventFilter(2, false); // the handler checks the receive bit
    SendAndDrain(socket, queue, peer, "/muted");
    w->SetEventFilter(2, true);
    w->AddSocket(&socket); // a second entry: resubscribing keeps one handler
    w->RemoveSocket(&socket);
    w->RemoveSocket(&socket);
    SendAndDrain(socket, queue, peer, "/after");
    EXPECT_EQ(first.Count(), 4u);
    EXPECT_EQ(last.Count(), 3u);

    const std::string connect = "CONNECT    | ENDPOINT(0.0.0.0:" + port + ")";
    const std::string disconnect = "DISCONNECT | ENDPOINT(0.0.0.0:" + port + ")";
    EXPECT_EQ(Lines(w), std::vector<std::string>({
                            connect,
                            "RECEIVE    | " + from + " ADDRESS(/during) INT32(5)",
                            // AddSocket: off and on again over the one entry, then over two
                            disconnect, connect, connect,
                            // first RemoveSocket: off over two entries, on over the one left
                            disconnect, disconnect, connect,
                            // second RemoveSocket: off over one, nothing left to turn on
                            disconnect,
                        }));

    // Without the connect and disconnect bits no connection lines are written.
    w->logView->Clear();
    w->SetEventFilter(0, false);
    w->SetEventFilter(1, false);
    w->AddSocket(&socket);
    w->RemoveAllSockets();
    EXPECT_TRUE(Lines(w).empty());
    w->release();
}

TEST(GUIOSCLogViewSockets, OwnSocketModeOpensOnlyWhileActive) {
    // A free port for the own socket: taken from the system, then given back.
    unsigned short freePort = 0;
    {
        Poco::Net::DatagramSocket probe = mqtest::PeerSocket("::");
        freePort = probe.address().port();
    }
    auto* w = new v::GUIOSCLogView(true);
    w->SetPort(freePort); // inactive: opens nothing
    EXPECT_EQ(w->socket, nullptr);
    w->SetActive(true);
    ASSERT_NE(w->socket, nullptr);
    ASSERT_NE(w->socket->GetUDPSocket()->GetSocket(), nullptr);
    EXPECT_EQ(w->advertiser, nullptr);

    v::EventQueue queue;
    w->socket->messageReceivedEvent.SetEventQueue(&queue);
    Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
    SendAndDrain(*w->socket, queue, peer, "/own");

    w->SetPort(0); // outside 1-65535: closes and stays closed
    EXPECT_EQ(w->socket, nullptr);
    const std::string endpoint = "ENDPOINT([::]:" + std::to_string(freePort) + ")";
    EXPECT_EQ(Lines(w), std::vector<std::string>({
                            "CONNECT    | " + endpoint,
                            "RECEIVE    | ENDPOINT([::ffff:127.0.0.1]:" + std::to_string(peer.address().port()) +
                                ") ADDRESS(/own) INT32(5)",
                            "DISCONNECT | " + endpoint,
                        }));
    w->release();
}

}  // namespace MQ_TEST_FILE
