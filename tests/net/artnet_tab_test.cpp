// The Art-Net tab as a real node on port 6454, inside network namespaces the tests make.
#include "MQArtNetLogView.h"

#include "net_test_util.h"

#include <Poco/File.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Prefix of every line the tab writes for a datagram it received; each expected line below is
// built from it and must match exactly.
const std::string kRx = "\xE2\x86\x90 RECEIVE  | ";
// Prefix of every line the tab writes for a datagram it sent, in the same column layout as kRx.
const std::string kTx = "SEND \xE2\x86\x92     | ";

// Splits the log view's text at line feeds and drops empty lines, so a trailing line feed adds no
// entry and index 0 is the first line written.
std::vector<std::string> Lines(MQArtNetLogView* tab) {
    std::vector<std::string> lines;
    std::istringstream in(tab->GetLogView()->GetText());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Exact whole-line match, so a line that only starts with the expected text does not count.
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

// The buffer starts empty and WriteArtPoll fills it, so the returned string is exactly the poll
// the tab itself sends.
std::string ArtPoll() {
    Poco::Buffer<char> b(0);
    v::WriteArtPoll(b);
    return std::string(b.begin(), b.end());
}

// Builds an ArtDmx datagram by hand: the header, opcode 0x5000 low byte first, the protocol
// version, sequence 1 and physical 0 (as the logged SEQUENCE(1) PHYSICAL(0) shows), then the
// universe and a big-endian length.
std::string ArtDmx(int universe, const std::vector<unsigned char>& data) {
    std::string b = std::string("Art-Net\0", 8) + std::string("\x00\x50\x00\x0E\x01\x00", 6);
    // Universe low byte first, then at most 7 more bits; universe 9 gives 0x09 0x00.
    b += static_cast<char>(universe & 0xFF);
    b += static_cast<char>((universe >> 8) & 0x7F);
    // Length high byte then low byte: 24 channels give 0x00 0x18, 512 give 0x02 0x00.
    b += static_cast<char>(data.size() >> 8);
    b += static_cast<char>(data.size() & 0xFF);
    b.append(data.begin(), data.end());
    return b;
}

// The caller owns the tab and must call release() on it; every test does so before its lambda
// ends.
MQArtNetLogView* MakeTab(v::EventQueue& queue, const std::string& interfaceName) {
    auto* tab = new MQArtNetLogView(&queue);
    tab->eventFilter = 0xF;
    tab->SetAllMessages(true);
    tab->interfaceName = interfaceName;
    return tab;
}

// Runs the lambda on a worker thread inside a fresh namespace; when the system refuses, the whole
// test is skipped with the reason instead of failing.
#define MQ_IN_NAMESPACE(...)                                                                             \
    do {                                                                                                 \
        std::string reason;                                                                              \
        if (!mqtest::RunInNetworkNamespace(__VA_ARGS__, reason))                                                \
            GTEST_SKIP() << "network namespaces not allowed here (" << reason << "); Art-Net tab untested"; \
    } while (0)

} // namespace

TEST(ArtNetTab, ConnectsPollsAnswersAndFeedsTheGrid) {
    // ASSERT failures inside this lambda end only the lambda on its worker thread, not the test
    // function around it.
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
        // The peer's ephemeral address, as the tab is expected to print it inside ENDPOINT(...).
        const std::string endpoint = peer.address().toString();
        const std::string poll = ArtPoll();
        peer.sendTo(poll.data(), static_cast<int>(poll.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        // Waiting for the reply line first means the poll line, written before the answer, is
        // already there when it is checked.
        ASSERT_TRUE(DrainUntil(queue, [&] { return HasLine(tab, kTx + "ENDPOINT(" + endpoint + ") OPCODE(POLL_REPLY)"); }));
        EXPECT_TRUE(HasLine(tab, kRx + "ENDPOINT(" + endpoint + ") OPCODE(POLL)"));
        std::string reply;
        // The peer also hears the tab's own polls, whose opcode high byte at index 9 is 0x20;
        // those are skipped until the reply arrives.
        do {
            reply = mqtest::Receive(peer);
        } while (reply.size() > 10 && static_cast<unsigned char>(reply[9]) == 0x20); // our own broadcasts
        ASSERT_EQ(reply.size(), 239u);
        EXPECT_EQ(reply.substr(0, 8), std::string("Art-Net\0", 8));
        EXPECT_EQ(static_cast<unsigned char>(reply[8]), 0x00);
        // Byte 9 of 0x21 with byte 8 of 0x00 is opcode 0x2100, the poll reply, sent low byte
        // first.
        EXPECT_EQ(static_cast<unsigned char>(reply[9]), 0x21);
        // Offset 26 is where the reply carries the node's short name.
        EXPECT_EQ(reply.substr(26, 8), "Moniquor");

        // 24 channels of the selected universe change cells 1-24; another universe changes none.
        std::vector<unsigned char> data(24);
        // Channel i gets i*11, so the last of the 24 is 23*11 = 253, which shows as 99% of 255.
        for (int i = 0; i < 24; ++i) data[i] = static_cast<unsigned char>(i * 11);
        const std::string other = ArtDmx(9, std::vector<unsigned char>(512, 200));
        // Universe 9 is sent before universe 0 from the same socket, so once cell 23 shows the
        // universe 0 data, the universe 9 datagram has already been handled and its line can be
        // checked.
        peer.sendTo(other.data(), static_cast<int>(other.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        const std::string dmx = ArtDmx(0, data);
        peer.sendTo(dmx.data(), static_cast<int>(dmx.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        ASSERT_TRUE(DrainUntil(queue, [&] { return tab->cells[23]->valueLabel->GetText() == "99%"; }));
        EXPECT_TRUE(HasLine(tab, kRx + "ENDPOINT(" + endpoint + ") OPCODE(DMX) SEQUENCE(1) PHYSICAL(0) UNIVERSE(9) DATA(" +
                                     [] { std::string s; for (int i = 0; i < 512; ++i) s += i ? " 200" : "200"; return s; }() + ")"));
        // Channel 1 holds 11, and 11/255 is about 4.3%, shown as "4%".
        EXPECT_EQ(tab->cells[1]->valueLabel->GetText(), "4%");
        // Only 24 channels were sent, so index 24 keeps its initial 0%.
        EXPECT_EQ(tab->cells[24]->valueLabel->GetText(), "0%");
        EXPECT_EQ(tab->cells[100]->cellValue, 0.0f);

        // Filters decide only about lines: polls off means neither written nor answered.
        tab->opcodeFilter[0x2000] = false;
        tab->opcodeFilter[0x5000] = false;
        const std::size_t before = Lines(tab).size();
        peer.sendTo(poll.data(), static_cast<int>(poll.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        const std::string full = ArtDmx(0, std::vector<unsigned char>(3, 255));
        peer.sendTo(full.data(), static_cast<int>(full.size()), Poco::Net::SocketAddress("127.0.0.1:6454"));
        // The poll was sent before this DMX, so by the time cell 0 changes the poll has been
        // handled, and neither it nor a reply added a line.
        ASSERT_TRUE(DrainUntil(queue, [&] { return tab->cells[0]->valueLabel->GetText() == "100%"; }));
        EXPECT_EQ(Lines(tab).size(), before);

        // The grid is expected to read zero after the switch, not the 200s that universe 9 carried
        // earlier.
        tab->SelectUniverse(9);
        EXPECT_EQ(tab->cells[0]->cellValue, 0.0f);

        tab->SetEnabled(false);
        EXPECT_EQ(tab->artNetController, nullptr);
        // Disabling writes a DISCONNECT line for the same endpoint that CONNECT named.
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
        // Both an explicit poll and one due by timer are tried: setting lastPollTime far in the
        // past makes Update poll as well.
        tab->Poll();
        tab->lastPollTime = -1e9;
        tab->Update();
        // Not even CONNECT is written, and the check after disabling shows DISCONNECT is left out
        // too.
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
        // Enabling then leaves the controller null, and neither the poll nor Update writes a line.
        tab->SetEnabled(true);
        EXPECT_EQ(tab->artNetController, nullptr);
        tab->Poll();
        tab->Update();
        EXPECT_EQ(Lines(tab).size(), before);
        tab->release();
    });
}

namespace {

// Starts a program from an argument vector with its output in outPath; returns its pid or 0.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath) {
    // The pointers refer into args, which the caller keeps alive until posix_spawnp returns.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to outPath, created or truncated with mode 0600; the next
    // action points standard error at the same file.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A spawn failure is reported as pid 0, which callers check with ASSERT_NE.
    return rc == 0 ? pid : 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Wireshark's Art-Net dissector reads our ArtPoll and ArtPollReply from a capture.
TEST(ArtNetTab, TsharkDecodesOurPollAndReply) {
    // The tshark check runs outside the namespace, before any namespace is made.
    if (!mqtest::RunProgram({"tshark", "-v"})) GTEST_SKIP() << "tshark is not installed";
    MQ_IN_NAMESPACE([] {
        char dirTemplate[] = "/tmp/mq-artnet-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        const std::string dir = dirTemplate;
        const std::string capture = dir + "/artnet.pcap";
        // Four datagrams: our poll, heard by ourselves, and our answer, twice.
        const pid_t tshark = Spawn({"tshark", "-i", "lo", "-f", "udp port 6454", "-c", "4", "-a", "duration:30",
                                    "-w", capture}, dir + "/capture.out");
        ASSERT_NE(tshark, 0);
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(queue, "lo");
        tab->SetEnabled(true);
        ASSERT_NE(tab->artNetController, nullptr);
        int status = 0;
        const bool done = mqtest::WaitUntil([&] {
            queue.Dispatch();
            if (waitpid(tshark, &status, WNOHANG) == tshark) return true;
            // The static counter keeps its count across calls of the lambda, so a poll goes out on
            // every 200th pass until tshark exits.
            static int n = 0;
            if (++n % 200 == 0) tab->Poll(); // until the capture has started and caught its four
            return false;
        }, std::chrono::seconds(40));
        // Released before the assertion so the tab is freed even when the capture timed out.
        tab->release();
        ASSERT_TRUE(done);
        // -V prints every protocol field, so the checks below can search for the dissector's field
        // texts and for any error it reports.
        const pid_t reader = Spawn({"tshark", "-r", capture, "-V"}, dir + "/decoded.txt");
        ASSERT_NE(reader, 0);
        ASSERT_EQ(waitpid(reader, &status, 0), reader);
        const std::string decoded = ReadFile(dir + "/decoded.txt");
        EXPECT_NE(decoded.find("OpCode: ArtPoll (0x2000)"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("OpCode: ArtPollReply (0x2100)"), std::string::npos) << decoded;
        EXPECT_NE(decoded.find("Moniquor Art-Net Monitor"), std::string::npos) << decoded;
        EXPECT_EQ(decoded.find("Malformed"), std::string::npos) << decoded;
        EXPECT_EQ(decoded.find("Expert Info (Error"), std::string::npos) << decoded;
        // Reached only when every ASSERT above passed.
        Poco::File(dir).remove(true);
    });
}

// OLA's Art-Net node (olad) in a second namespace behind the veth pair answers the tab's poll.
TEST(ArtNetTab, OlaNodeAnswersOurPoll) {
    if (access("/usr/bin/olad", X_OK) != 0) GTEST_SKIP() << "olad is not installed (Debian package ola)";
    MQ_IN_NAMESPACE([] {
        char dirTemplate[] = "/tmp/mq-ola-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        const std::string dir = dirTemplate;
        // Open permissions let olad, which may run as uid 65534, read its configuration and write
        // its log in this directory.
        chmod(dir.c_str(), 0777);
        {
            std::ofstream conf(dir + "/ola-artnet.conf");
            conf << "enabled = true\nip = 10.77.0.2\nshort_name = OLA Peer\nlong_name = OLA Peer (test)\n";
        }
        chmod((dir + "/ola-artnet.conf").c_str(), 0666);
        // The peer's namespace: held by a sleeping process, mq1 moved into it.
        const pid_t holder = Spawn({"unshare", "-n", "sleep", "120"}, dir + "/holder.log");
        ASSERT_NE(holder, 0);
        const std::string target = std::to_string(holder);
        // Moving mq1 into that namespace is retried for up to 10 s.
        bool moved = mqtest::WaitUntil([&] {
            return mqtest::RunProgram({"ip", "link", "set", "mq1", "netns", target});
        }, std::chrono::seconds(10));
        ASSERT_TRUE(moved);
        ASSERT_TRUE(mqtest::RunProgram({"ip", "addr", "flush", "dev", "mq0"}));
        // brd + derives the broadcast address from the /24, giving 10.77.0.255.
        ASSERT_TRUE(mqtest::RunProgram({"ip", "addr", "add", "10.77.0.1/24", "brd", "+", "dev", "mq0"}));
        ASSERT_TRUE(mqtest::RunProgram({"nsenter", "-t", target, "-n", "ip", "addr", "add", "10.77.0.2/24", "brd",
                                        "+", "dev", "mq1"}));
        ASSERT_TRUE(mqtest::RunProgram({"nsenter", "-t", target, "-n", "ip", "link", "set", "mq1", "up"}));
        ASSERT_TRUE(mqtest::RunProgram({"nsenter", "-t", target, "-n", "ip", "link", "set", "lo", "up"}));
        // olad refuses to run as root.
        std::vector<std::string> args = {"nsenter", "-t", target, "-n"};
        // When running as root, setpriv drops to uid and gid 65534 with no supplementary groups.
        if (geteuid() == 0) args.insert(args.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        args.insert(args.end(), {"olad", "-c", dir, "--no-http", "-l", "3"});
        const pid_t olad = Spawn(args, dir + "/olad.log");
        ASSERT_NE(olad, 0);
        // olad is taken as ready once its log shows the Art-Net plugin started; on timeout the tab
        // is never enabled and started fails below.
        const bool started = mqtest::WaitUntil(
            [&] { return ReadFile(dir + "/olad.log").find("Started ArtNet") != std::string::npos; });
        v::EventQueue queue;
        MQArtNetLogView* tab = MakeTab(queue, "mq0");
        bool answered = false;
        if (started) {
            tab->SetEnabled(true);
            ASSERT_NE(tab->artNetController, nullptr);
            int n = 0;
            answered = mqtest::WaitUntil([&] {
                queue.Dispatch();
                // The tab is polled again every 500 passes in case the first poll went out before
                // olad listened.
                if (++n % 500 == 0) tab->Poll();
                return tab->GetLogView()->GetText().find("LONG_NAME(OLA Peer (test))") != std::string::npos;
            });
        }
        const std::string text = tab->GetLogView()->GetText();
        tab->release();
        int status = 0;
        // Both processes are stopped and the directory removed before the assertions below, so a
        // failed check does not leave them running.
        kill(olad, SIGTERM);
        waitpid(olad, &status, 0);
        kill(holder, SIGTERM);
        waitpid(holder, &status, 0);
        const std::string log = ReadFile(dir + "/olad.log");
        Poco::File(dir).remove(true);
        ASSERT_TRUE(started) << log;
        EXPECT_TRUE(answered) << text;
        EXPECT_NE(text.find("CONNECT    | ENDPOINT(10.77.0.1:6454)"), std::string::npos) << text;
        EXPECT_NE(text.find("ENDPOINT(10.77.0.2:6454) OPCODE(POLL_REPLY) IP_ADDRESS(10.77.0.2) "), std::string::npos)
            << text;
    });
}
