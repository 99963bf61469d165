// The Art-Net tab as a real node on port 6454, inside network namespaces the tests make.
#include "MQArtNetLogView.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kRx = "\xE2\x86\x90 RECEIVE  | ";
const std::string kTx = "SEND \xE2\x86\x92     | ";

std::vector<std::string> Lines(MQArtNetLogView* tab) {
    std::vector<std::string> lines;
    std::istringstream in(tab->GetLogView()->GetText());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

bool HasLine(MQArtNetLogView* tab, const std::string& line) {
    for (const auto& l : Lines(tab))
        if (l == line) return true;
    return false;
}

// Drains the queue (as the frame loop does) until the condition holds.
bool DrainUntil(v::EventQueue& queue, const std::function<bool()>& condition) {
    return mqtest::WaitUntil([&] {
        queue.Dispatch();
        return condition();
    });
}

std::string ArtPoll() {
    Poco::Buffer<char> b(0);
    v::WriteArtPoll(b);
    return std::string(b.begin(), b.end());
}

std::string ArtDmx(int universe, const std::vector<unsigned char>& data) {
    std::string b = std::string("Art-Net\0", 8) + std::string("\x00\x50\x00\x0E\x01\x00", 6);
    b += static_cast<char>(universe & 0xFF);
    b += static_cast<char>((universe >> 8) & 0x7F);
    b += static_cast<char>(data.size() >> 8);
    b += static_cast<char>(data.size() & 0xFF);
    b.append(data.begin(), data.end());
    return b;
}

MQArtNetLogView* MakeTab(v::EventQueue& queue, const std::string& interfaceName) {
    auto* tab = new MQArtNetLogView(&queue);
    tab->eventFilter = 0xF;
    tab->SetAllMessages(true);
    tab->interfaceName = interfaceName;
    return tab;
}

#define MQ_IN_NAMESPACE(body)                                                                            \
    do {                                                                                                 \
        std::string reason;                                                                              \
        if (!mqtest::RunInNetworkNamespace(body, reason))                                                \
            GTEST_SKIP() << "network namespaces not allowed here (" << reason << "); Art-Net tab untested"; \
    } while (0)

} // namespace

TEST(ArtNetTab, ConnectsPollsAnswersAndFeedsTheGrid) {
    MQ_IN_NAMESPACE([] {
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(queue, "lo");
        tab->SetEnabled(true);
        ASSERT_NE(tab->artNetController, nullptr);
        EXPECT_EQ(Lines(tab).at(0), "CONNECT    | ENDPOINT(127.0.0.1:6454)");
        EXPECT_EQ(Lines(tab).at(1), kTx + "ENDPOINT(127.0.0.1:6454) OPCODE(POLL)");
        // On loopback the poll reaches the node itself, which answers itself.
        ASSERT_TRUE(DrainUntil(queue, [&] {
            return HasLine(tab, kRx + "ENDPOINT(127.0.0.1:6454) OPCODE(POLL)") &&
                   HasLine(tab, kTx + "ENDPOINT(127.0.0.1:6454) OPCODE(POLL_REPLY)");
        }));

        // A peer's poll is written, answered at the peer's address and port, and the answer written.
        Poco::Net::DatagramSocket peer = mqtest::PeerSocket("127.0.0.1");
        const std::string endpoint = peer.address().toString();
        const std::string poll = ArtPoll();
        peer.sendTo(poll.data(), static_cast<int>(poll.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        ASSERT_TRUE(DrainUntil(queue, [&] { return HasLine(tab, kTx + "ENDPOINT(" + endpoint + ") OPCODE(POLL_REPLY)"); }));
        EXPECT_TRUE(HasLine(tab, kRx + "ENDPOINT(" + endpoint + ") OPCODE(POLL)"));
        std::string reply;
        do {
            reply = mqtest::Receive(peer);
        } while (reply.size() > 10 && static_cast<unsigned char>(reply[9]) == 0x20); // our own broadcasts
        ASSERT_EQ(reply.size(), 239u);
        EXPECT_EQ(reply.substr(0, 8), std::string("Art-Net\0", 8));
        EXPECT_EQ(static_cast<unsigned char>(reply[8]), 0x00);
        EXPECT_EQ(static_cast<unsigned char>(reply[9]), 0x21);
        EXPECT_EQ(reply.substr(26, 8), "Moniquor");

        // 24 channels of the selected universe change cells 1-24; another universe changes none.
        std::vector<unsigned char> data(24);
        for (int i = 0; i < 24; ++i) data[i] = static_cast<unsigned char>(i * 11);
        const std::string other = ArtDmx(9, std::vector<unsigned char>(512, 200));
        peer.sendTo(other.data(), static_cast<int>(other.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        const std::string dmx = ArtDmx(0, data);
        peer.sendTo(dmx.data(), static_cast<int>(dmx.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        ASSERT_TRUE(DrainUntil(queue, [&] { return tab->cells[23]->valueLabel->GetText() == "99%"; }));
        EXPECT_TRUE(HasLine(tab, kRx + "ENDPOINT(" + endpoint + ") OPCODE(DMX) SEQUENCE(1) PHYSICAL(0) UNIVERSE(9) DATA(" +
                                     [] { std::string s; for (int i = 0; i < 512; ++i) s += i ? " 200" : "200"; return s; }() + ")"));
        EXPECT_EQ(tab->cells[1]->valueLabel->GetText(), "4%");
        EXPECT_EQ(tab->cells[24]->valueLabel->GetText(), "0%");
        EXPECT_EQ(tab->cells[100]->cellValue, 0.0f);

        // Filters decide only about lines: polls off means neither written nor answered.
        tab->opcodeFilter[0x2000] = false;
        tab->opcodeFilter[0x5000] = false;
        const std::size_t before = Lines(tab).size();
        peer.sendTo(poll.data(), static_cast<int>(poll.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        const std::string full = ArtDmx(0, std::vector<unsigned char>(3, 255));
        peer.sendTo(full.data(), static_cast<int>(full.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        ASSERT_TRUE(DrainUntil(queue, [&] { return tab->cells[0]->valueLabel->GetText() == "100%"; }));
        EXPECT_EQ(Lines(tab).size(), before);

        tab->SelectUniverse(9);
        EXPECT_EQ(tab->cells[0]->cellValue, 0.0f);

        tab->SetEnabled(false);
        EXPECT_EQ(tab->artNetController, nullptr);
        EXPECT_EQ(Lines(tab).back(), "DISCONNECT | ENDPOINT(127.0.0.1:6454)");
        tab->release();
    });
}

TEST(ArtNetTab, PollThatDidNotGoOutWritesNoLine) {
    MQ_IN_NAMESPACE([] {
        // The port is held without reuse: the node's socket stays closed.
        Poco::Net::DatagramSocket holder(Poco::Net::SocketAddress("127.0.0.1", 6454), false);
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(queue, "lo");
        tab->SetEnabled(true);
        ASSERT_NE(tab->artNetController, nullptr);
        tab->Poll();
        tab->lastPollTime = -1e9;
        tab->Update();
        EXPECT_TRUE(Lines(tab).empty()) << tab->GetLogView()->GetText();
        tab->SetEnabled(false);
        EXPECT_TRUE(Lines(tab).empty()) << tab->GetLogView()->GetText();
        tab->release();
    });
}

TEST(ArtNetTab, InterfaceChoiceAndNoIPv4Interface) {
    MQ_IN_NAMESPACE([] {
        v::EventQueue queue;
        // No name: the non-loopback interface is chosen and its name kept.
        MQArtNetLogView* tab = MakeTab(queue, "");
        tab->SetEnabled(true);
        ASSERT_NE(tab->artNetController, nullptr);
        EXPECT_EQ(tab->interfaceName, "mq0");
        EXPECT_EQ(tab->artNetController->GetLocalAddress(), Poco::Net::SocketAddress("10.77.0.1:6454"));
        tab->SetEnabled(false);
        // An unknown name falls back to the automatic choice.
        tab->interfaceName = "nonexistent0";
        tab->SetEnabled(true);
        EXPECT_EQ(tab->interfaceName, "mq0");
        tab->SetEnabled(false);

        // With every interface down there is no IPv4 address: the endpoint stays closed.
        ASSERT_TRUE(mqtest::RunProgram({"ip", "link", "set", "mq0", "down"}));
        ASSERT_TRUE(mqtest::RunProgram({"ip", "link", "set", "lo", "down"}));
        const std::size_t before = Lines(tab).size();
        tab->SetEnabled(true);
        EXPECT_EQ(tab->artNetController, nullptr);
        tab->Poll();
        tab->Update();
        EXPECT_EQ(Lines(tab).size(), before);
        tab->release();
    });
}
