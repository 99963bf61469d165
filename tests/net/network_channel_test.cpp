#include "v/v_Log.h"
#include "v/v_NetworkChannel.h"

#include "capture_channel.h"
#include "net_test_util.h"
#include "stream_reader.h"

#include <Poco/AutoPtr.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/RegularExpression.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Reads from the connection until the text holds n line feeds (20 s limit).
std::string ReadLines(Poco::Net::StreamSocket& s, std::size_t n) {
    s.setReceiveTimeout(Poco::Timespan(20, 0));
    std::string text;
    char buffer[4096];
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < n) {
        const int r = s.receiveBytes(buffer, sizeof(buffer));
        if (r <= 0) break;
        text.append(buffer, static_cast<std::size_t>(r));
    }
    return text;
}

TEST(NetworkChannel, UnreachableHostLogsNothingAndDropsLines) {
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_TRACE);
    unsigned short port = 0;
    {
        Poco::Net::ServerSocket s(Poco::Net::SocketAddress("127.0.0.1", 0));
        port = s.address().port();
    }
    for (const std::string& host : {std::string("127.0.0.1"), std::string("no-such-host.invalid")}) {
        Poco::AutoPtr<v::NetworkChannel> channel(new v::NetworkChannel(host, port));
        EXPECT_FALSE(channel->IsConnected());
        channel->log(Poco::Message("v.App", "dropped", Poco::Message::PRIO_INFORMATION));
    }
    EXPECT_TRUE(capture->Lines().empty());
}

// The real chain: a channel added with AddLogChannel sends every formatted line with one line
// feed; when the listener goes, later lines are dropped.
TEST(NetworkChannel, ListenerReceivesFormattedLines) {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    v::NetworkChannel* channel = new v::NetworkChannel("127.0.0.1", listener.address().port());
    ASSERT_TRUE(channel->IsConnected());
    Poco::Net::StreamSocket peer = listener.acceptConnection();
    v::AddLogChannel(channel); // the chain keeps it for the rest of the process

    Poco::Logger& app = v::GetLogger("v.App");
    app.setLevel(Poco::Message::PRIO_INFORMATION);
    V_LOG_INFO(app, "Init...");
    // Outside text with a line break and a terminal escape stays on its one line, escaped as in
    // every other log line.
    V_LOG_INFO(app, "name: 'evil\n[00:00:00.000][F][v] forged\x1b[2J'");
    const std::string text = ReadLines(peer, 2);
    const Poco::RegularExpression expected(
        "^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]\\[I\\]\\[v\\.App\\] Init\\.\\.\\.\\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]\\[I\\]\\[v\\.App\\] name: 'evil\\\\x0A\\[00:00:00\\.000\\]\\[F\\]\\[v\\] "
        "forged\\\\x1B\\[2J'\\n$");
    EXPECT_TRUE(expected.match(text)) << text;

    peer.close();
    ASSERT_TRUE(mqtest::WaitUntil([&] { return !channel->IsConnected(); }));
    V_LOG_INFO(app, "after the listener left"); // dropped without error
}

// A peer that accepts and never reads: log calls go on at once, lines are dropped and counted
// while it is stuck, and once it reads again one line tells how many were dropped, right where
// they are missing. No line is lost without being counted, none arrives twice or cut.
TEST(NetworkChannel, StuckPeerDropsCountedLinesAndLogCallsGoOn) {
    Poco::Net::ServerSocket listener = mqtest::StallingListener();
    Poco::AutoPtr<v::NetworkChannel> channel(new v::NetworkChannel("127.0.0.1", listener.address().port()));
    ASSERT_TRUE(channel->IsConnected());
    Poco::Net::StreamSocket peer = listener.acceptConnection();

    int logged = 0;
    auto logNext = [&] {
        channel->log(Poco::Message("test", "line " + std::to_string(logged), Poco::Message::PRIO_INFORMATION));
        ++logged;
    };
    EXPECT_TRUE(mqtest::EndsWithin(
        [&] {
            while (channel->GetDroppedLines() < 100 && logged < 2000000) logNext();
        },
        [&] { mqtest::ResetConnection(peer); }))
        << "a log call waited for the peer";
    ASSERT_GE(channel->GetDroppedLines(), 100u);
    ASSERT_TRUE(channel->IsConnected());

    // The peer reads again; lines logged meanwhile bring the waiting ones out.
    mqtest::StreamReader reader(peer);
    ASSERT_TRUE(mqtest::WaitUntil([&] {
        logNext();
        return reader.Contains(" lines dropped\n");
    }));
    const int total = logged;
    logNext();
    ASSERT_TRUE(mqtest::WaitUntil([&] { return reader.Contains("line " + std::to_string(total) + "\n"); }));

    std::istringstream lines(reader.Text());
    std::string line;
    int expected = 0, notes = 0;
    while (std::getline(lines, line) && expected < total) {
        const int dropped = mqtest::DroppedNote(line);
        if (dropped > 0) {
            ++notes;
            expected += dropped;
        } else {
            ASSERT_EQ(line, "line " + std::to_string(expected));
            ++expected;
        }
    }
    EXPECT_EQ(expected, total);
    EXPECT_GE(notes, 1);
    EXPECT_EQ(channel->GetDroppedLines(), 0u);
}

TEST(NetworkChannel, LinesKeepTextAndTabsAndEscapeControls) {
    const struct {
        std::string text, line;
    } cases[] = {
        {"plain text", "plain text\n"},
        {"tab\tstays", "tab\tstays\n"},
        {"a\r\nb", "a\\r\\nb\n"},
        {std::string("nul\0bel\x07" "del\x7f", 12), "nul\\x00bel\\x07del\\x7f\n"},
        {"UTF-8 \xc3\xa9\xe2\x82\xac", "UTF-8 \xc3\xa9\xe2\x82\xac\n"},
        {"", "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(v::NetworkChannel::ToLine(c.text), c.line);
}

} // namespace

}  // namespace MQ_TEST_FILE
