/*
 * Checks MQFormatArtNetPacketLine, which turns a received Art-Net packet into one receive log
 * line. Also checks the two send-line helpers and SyntaxHighlightingArtNetLog, which colours those
 * lines. Packets are either built directly or decoded from raw datagrams through
 * v::DecodeArtNetPacket, and each is compared with an exact expected string. Colour markup is
 * ESC-delimited; VisibleText strips it so tests can confirm that highlighting never changes the
 * readable text.
 */
#include "MQArtNetLogLine.h"

#include "v/v_Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

const Poco::Net::SocketAddress kPeer("192.168.1.20", 6454);
const Poco::Timestamp kTime;
// Common prefix of every receive line, from the direction marker through the peer to the opening
// of OPCODE.
const std::string kRx = "\xE2\x86\x90 RECEIVE  | ENDPOINT(192.168.1.20:6454) OPCODE(";

std::string Line(const v::ArtNetPacket& packet) {
    // Starts non-empty so the test shows the formatter replaces the line instead of appending to
    // it.
    std::string line = "left over";
    EXPECT_TRUE(MQFormatArtNetPacketLine(line, packet));
    return line;
}

// A datagram decoded as the controller decodes it.
Poco::SharedPtr<v::ArtNetPacket> Decode(const std::vector<unsigned char>& bytes) {
    const v::UDPReceivedPacket datagram(bytes.data(), bytes.size(), kPeer);
    Poco::SharedPtr<v::ArtNetPacket> packet;
    // Decodes with makePacket true; if decoding makes no packet the pointer stays null, and the
    // ASSERT_TRUE in the caller stops the test.
    v::DecodeArtNetPacket(datagram, v::GetLogger("test.ArtNetLogLine"), true, packet);
    return packet;
}

std::vector<unsigned char> DMXDatagram(int universe, const std::vector<unsigned char>& data) {
    // ID with its zero byte, then opcode 0x5000 low byte first, ProtVer 14, sequence 9 and
    // physical 2. The universe follows low byte first with 7 high bits, then the data length high
    // byte first.
    std::vector<unsigned char> b = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 9, 2,
                                    static_cast<unsigned char>(universe & 0xFF),
                                    static_cast<unsigned char>((universe >> 8) & 0x7F),
                                    static_cast<unsigned char>(data.size() >> 8),
                                    static_cast<unsigned char>(data.size() & 0xFF)};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::string VisibleText(const std::string& drawn) {
    std::string out;
    bool command = false;
    for (char c : drawn) {
        // Each ESC toggles between text and command, and command bytes are dropped. For Colour's
        // output the first ESC opens "c" plus the colour, the next closes it, the word stays, and
        // a final "c" command is opened and closed.
        if (c == '\x1B') {
            command = !command;
        } else if (!command) {
            out += c;
        }
    }
    return out;
}

std::string Colour(const char* rrggbbaa, const std::string& word) {
    // Expected markup for one coloured word: a colour command, the word, then a bare "c" command.
    return std::string("\x1B" "c") + rrggbbaa + "\x1B" + word + "\x1B" "c\x1B";
}

} // namespace

TEST(ArtNetLogLine, EveryPacketKindHasItsLine) {
    using P = Poco::SharedPtr<v::ArtNetPacket>;
    struct Case {
        P packet;
        std::string line;
    } cases[] = {
        {new v::ArtNetPacket(0x2000, kPeer, kTime), kRx + "POLL)"},
        {new v::ArtNetPollReplyPacket(kPeer, kTime, "10.0.0.9", "0x04C1", "0x7FF0", "Node 1", "Long (name)", 4, 1,
                                      "00:11:22:AA:BB:CC"),
         kRx + "POLL_REPLY) IP_ADDRESS(10.0.0.9) OEM(0x04C1) ESTA(0x7FF0) PORT_NAME(Node 1) LONG_NAME(Long (name)) "
               "NUM_PORTS(4) STYLE(CONTROLLER) MAC_ADDRESS(00:11:22:AA:BB:CC)"},
        {new v::ArtNetDiagDataPacket(kPeer, kTime, 0x10, 3, "low power"),
         kRx + "DIAG_DATA) PRIORITY(0x10) LOGICAL_PORT(3) DATA(low power)"},
        {new v::ArtNetDiagDataPacket(kPeer, kTime, 0xE0, 255, ""),
         kRx + "DIAG_DATA) PRIORITY(0xE0) LOGICAL_PORT(255) DATA()"},
        {new v::ArtNetDiagDataPacket(kPeer, kTime, 0x01, 0, "x"), kRx + "DIAG_DATA) PRIORITY(0x01) LOGICAL_PORT(0) DATA(x)"},
        {new v::ArtNetCommandPacket(kPeer, kTime, "0xFFFF", "SwoutText=Play&"),
         kRx + "COMMAND) ESTA(0xFFFF) DATA(SwoutText=Play&)"},
        {new v::ArtNetDataRequestPacket(kPeer, kTime, "0x00FF", "0x1234", "0x0001"),
         kRx + "DATA_REQUEST) ESTA(0x1234) OEM(0x00FF) REQUEST(0x0001)"},
        {new v::ArtNetTimeCodePacket(kPeer, kTime, 24, 59, 7, 23, 3),
         kRx + "TIME_CODE) FRAMES(24) SECONDS(59) MINUTES(7) HOURS(23) TYPE(3)"},
        {Decode(DMXDatagram(5, {0, 255, 17})), kRx + "DMX) SEQUENCE(9) PHYSICAL(2) UNIVERSE(5) DATA(0 255 17)"},
        {new v::ArtNetDMXPacket(kPeer, kTime, 0, 0, 32767, nullptr, 0),
         kRx + "DMX) SEQUENCE(0) PHYSICAL(0) UNIVERSE(32767) DATA()"},
        {new v::ArtNetPacket(0x5200, kPeer, kTime), kRx + "UNKNOWN)"},
        {new v::ArtNetPacket(0x2800, kPeer, kTime), kRx + "UNKNOWN)"},
        {new v::ArtNetPacket(0x1234, kPeer, kTime), kRx + "UNKNOWN)"},
    };
    // The DMX case comes from a real datagram, so sequence 9 and physical 2 in its line prove the
    // decoded header fields reach the formatter.
    for (const Case& c : cases) {
        ASSERT_TRUE(c.packet);
        EXPECT_EQ(Line(*c.packet), c.line);
    }
}

TEST(ArtNetLogLine, StyleNames) {
    // Only 0 to 6 have their own names; 7, 200 and -1 all read NODE.
    const std::pair<int, const char*> cases[] = {{0, "NODE"},   {1, "CONTROLLER"}, {2, "MEDIA"}, {3, "ROUTE"},
                                                 {4, "BACKUP"}, {5, "CONFIG"},     {6, "VISUAL"}, {7, "NODE"},
                                                 {200, "NODE"}, {-1, "NODE"}};
    for (const auto& c : cases) {
        v::ArtNetPollReplyPacket p(kPeer, kTime, "", "", "", "", "", 0, c.first, "");
        // The surrounding spaces make the match hit the STYLE field value and not a longer word.
        EXPECT_NE(Line(p).find(std::string(" STYLE(") + c.second + ") "), std::string::npos) << c.first;
    }
}

TEST(ArtNetLogLine, OurOwnReplyDecodesIntoItsLine) {
    Poco::Buffer<char> buffer(0);
    // Writes a reply as the app sends it, then decodes it, so writer, decoder and formatter are
    // checked together; style 0 gives STYLE(NODE).
    v::WriteArtPollReply(buffer, Poco::Net::SocketAddress("127.0.0.1", 6454), {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02},
                         "Moniquor", "Moniquor Art-Net Monitor", 0);
    auto packet = Decode(std::vector<unsigned char>(buffer.begin(), buffer.end()));
    ASSERT_TRUE(packet);
    const std::string line = Line(*packet);
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(line.rfind(kRx + "POLL_REPLY) IP_ADDRESS(127.0.0.1) ", 0), 0u) << line;
    EXPECT_NE(line.find(" PORT_NAME(Moniquor) LONG_NAME(Moniquor Art-Net Monitor) "), std::string::npos) << line;
    EXPECT_NE(line.find(" STYLE(NODE) MAC_ADDRESS("), std::string::npos) << line;
}

TEST(ArtNetLogLine, OutsideTextsCannotAddLinesOrMarkup) {
    // Holds a newline, a carriage return and a complete colour command, all of which could break
    // the log if copied raw.
    const std::string evil = "a\nb\x1B" "cFF0000FF\x1B" "c\r";
    v::ArtNetPollReplyPacket reply(kPeer, kTime, "1.2.3.4", "0x0000", "0x0000", evil, evil, 1, 0, "");
    v::ArtNetDiagDataPacket diag(kPeer, kTime, 0x40, 1, evil);
    v::ArtNetCommandPacket command(kPeer, kTime, evil, evil);
    v::ArtNetDataRequestPacket request(kPeer, kTime, evil, evil, evil);
    const v::ArtNetPacket* packets[] = {&reply, &diag, &command, &request};
    for (const v::ArtNetPacket* p : packets) {
        const std::string line = Line(*p);
        EXPECT_EQ(line.find_first_of("\n\r\x1B"), std::string::npos) << line;
        // Control bytes are written as \x followed by two uppercase hex digits, so the markup
        // stays visible text.
        EXPECT_NE(line.find("a\\x0Ab\\x1BcFF0000FF\\x1Bc\\x0D"), std::string::npos) << line;
    }
}

TEST(ArtNetLogLine, DMXLineListsAtMost512Values) {
    std::vector<unsigned char> data(600, 7);
    v::ArtNetDMXPacket p(kPeer, kTime, 1, 0, 0, data.data(), data.size());
    const std::string line = Line(p);
    const std::string values = line.substr(line.find("DATA(") + 5);
    std::string expected;
    // The 600 values are cut to 512 joined by single spaces, with no trailing space before the
    // closing parenthesis.
    for (int i = 0; i < 512; ++i) expected += i ? " 7" : "7";
    EXPECT_EQ(values, expected + ")");
}

TEST(ArtNetLogLine, MismatchedClassWritesNothing) {
    // Each opcode here has its own packet class, but the packet is given as a plain ArtNetPacket.
    // The formatter then returns false and leaves the line empty.
    const int opcodes[] = {0x2100, 0x2300, 0x2400, 0x2700, 0x5000, 0x9700};
    for (int op : opcodes) {
        v::ArtNetPacket p(op, kPeer, kTime);
        std::string line = "left over";
        EXPECT_FALSE(MQFormatArtNetPacketLine(line, p)) << op;
        EXPECT_EQ(line, "");
    }
}

TEST(ArtNetLogLine, SentLines) {
    // Send lines use a different prefix and end at OPCODE; the peer is written as address:port.
    EXPECT_EQ(MQArtNetPollReplySentLine(kPeer), "SEND \xE2\x86\x92     | ENDPOINT(192.168.1.20:6454) OPCODE(POLL_REPLY)");
    EXPECT_EQ(MQArtNetPollSentLine(Poco::Net::IPAddress("255.255.255.255"), 6454),
              "SEND \xE2\x86\x92     | ENDPOINT(255.255.255.255:6454) OPCODE(POLL)");
}

TEST(ArtNetHighlighting, ColoursKeywordsOnlyAndKeepsTheText) {
    SyntaxHighlightingArtNetLog h;
    EXPECT_EQ(h.name, "ArtNet");
    // Colours are RRGGBBAA: green for the direction word, blue for field names, pink for opcode
    // and style names, and half-transparent white for parentheses.
    const std::string green = "78C76AFF", blue = "66D9EFFF", pink = "EE61C9FF", dim = "FFFFFF88";
    const std::string paren = Colour(dim.c_str(), "("), close = Colour(dim.c_str(), ")");

    std::string row = "\xE2\x86\x90 RECEIVE  | ENDPOINT(1.2.3.4:6454) OPCODE(DMX) UNIVERSE(5) DATA(0 255)";
    const std::string plain = row;
    h.Apply(row);
    EXPECT_EQ(VisibleText(row), plain);
    // Values such as the address, universe number and DMX bytes stay uncoloured; only keywords and
    // parentheses get markup.
    EXPECT_EQ(row, "\xE2\x86\x90 " + Colour(green.c_str(), "RECEIVE") + "  | " + Colour(blue.c_str(), "ENDPOINT") +
                       paren + "1.2.3.4:6454" + close + " " + Colour(blue.c_str(), "OPCODE") + paren +
                       Colour(pink.c_str(), "DMX") + close + " " + Colour(blue.c_str(), "UNIVERSE") + paren + "5" +
                       close + " " + Colour(blue.c_str(), "DATA") + paren + "0 255" + close);

    // Words no expression names keep the default colour; an opcode name inside a value is coloured.
    struct Case {
        std::string word;
        bool coloured;
    } cases[] = {{"PRIORITY", false}, {"LOGICAL_PORT", false}, {"UNKNOWN", false}, {"CONTROLLER", false},
                 {"MEDIA", true},     {"POLL_REPLY", true},    {"DISCONNECT", true}, {"MARKER", true},
                 {"DATA_REQUEST", true}, {"POLLX", false}};
    for (const Case& c : cases) {
        std::string r = "x " + c.word + " y";
        h.Apply(r);
        // A word counts as coloured when Apply changed the row at all.
        EXPECT_EQ(r != "x " + c.word + " y", c.coloured) << c.word;
        EXPECT_EQ(VisibleText(r), "x " + c.word + " y");
    }
}

}  // namespace MQ_TEST_FILE
