/*
 * Checks the Art-Net writers byte by byte and v::DecodeArtNetPacket's length checks, opcode
 * dispatch, field offsets and logging. Datagram builds a header of any length padded with filler.
 * Decode wraps the bytes in a UDPReceivedPacket, records the logger's debug lines and returns the
 * handled flag, packet and lines together. As<T> casts to the expected class and throws otherwise.
 * Decoding ends one of three ways: not Art-Net (handled false), Art-Net but too short (handled, no
 * packet), or a packet.
 */
#include "v/v_ArtNetPacket.h"
#include "v/v_Log.h"

#include "capture_channel.h"

#include <Poco/Format.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using Bytes = std::vector<unsigned char>;

const Poco::Net::SocketAddress kPeer("10.0.0.7", 6454);

// A datagram of the given length that starts with the Art-Net ID, the opcode (low byte first)
// and ProtVer 14; the rest is filler (not zero, so that texts run on unless ended).
Bytes Datagram(int opcode, std::size_t length, unsigned char filler = 'x') {
    // Twelve header bytes: the ID with its zero byte, the opcode low byte first, and ProtVer as 0
    // then 14.
    Bytes header = {'A', 'r', 't', '-', 'N', 'e', 't', 0, static_cast<unsigned char>(opcode & 0xFF),
                    static_cast<unsigned char>(opcode >> 8), 0, 14};
    Bytes bytes(length, filler);
    // Copies at most `length` header bytes, so lengths 0 to 11 give a cut header for the
    // not-Art-Net cases.
    std::copy(header.begin(), header.begin() + std::min(length, header.size()), bytes.begin());
    return bytes;
}

struct Decoded {
    bool handled = false;
    Poco::SharedPtr<v::ArtNetPacket> packet;
    std::vector<std::string> lines;
};

Decoded Decode(const Bytes& bytes, bool makePacket = true) {
    Poco::Logger& logger = v::GetLogger("test.ArtNetDecoder");
    // Records every line the decoder logs, debug ones included, so tests can look for exact
    // messages.
    mqtest::ScopedCapture capture(logger, Poco::Message::PRIO_DEBUG);
    // The packet's copy has exactly the datagram's size, so AddressSanitizer sees any read
    // past its end.
    const v::UDPReceivedPacket datagram(bytes.data(), bytes.size(), kPeer);
    Decoded d;
    // With makePacket false the decoder still reports handled but leaves the packet null.
    d.handled = v::DecodeArtNetPacket(datagram, logger, makePacket, d.packet);
    d.lines = capture->Lines();
    return d;
}

bool HasLine(const Decoded& d, const std::string& line) {
    return std::find(d.lines.begin(), d.lines.end(), line) != d.lines.end();
}

// The decoded packet as class T; fails the test when it is of another class.
template <class T>
Poco::SharedPtr<T> As(const Decoded& d) {
    // Poco's cast gives null for another class. It throws because gtest's ASSERT macros only work
    // in functions that return void, and gtest counts the exception as a failure.
    Poco::SharedPtr<T> p = d.packet.cast<T>();
    if (!p) throw std::runtime_error("no packet of the expected class");
    return p;
}

// ---- writers ----

TEST(ArtNetWriter, ArtPollBytes) {
    // 65507 is the largest UDP payload over IPv4; the writer must shrink the size and keep the
    // storage.
    Poco::Buffer<char> buffer(65507);
    v::WriteArtPoll(buffer);
    // ID, opcode 0x2000 low byte first, ProtVer 14, then two more bytes: 14 in all.
    const Bytes expected = {0x41, 0x72, 0x74, 0x2D, 0x4E, 0x65, 0x74, 0x00,
                            0x00, 0x20, 0x00, 0x0E, 0x02, 0x00};
    ASSERT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), expected);
    EXPECT_EQ(buffer.capacity(), 65507u); // storage kept for the next packet
}

Bytes PollReply(const std::string& local, const std::vector<unsigned char>& mac,
                const std::string& shortName, const std::string& longName, int style) {
    Poco::Buffer<char> buffer(65507);
    v::WriteArtPollReply(buffer, Poco::Net::SocketAddress(local), mac, shortName, longName, style);
    return Bytes(buffer.begin(), buffer.end());
}

TEST(ArtNetWriter, ArtPollReplyLayout) {
    const Bytes b = PollReply("192.168.1.20:6454", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "Moni",
                              "Moniquor Art-Net Monitor", 0);
    // A reply is always 239 bytes, whatever the name lengths.
    ASSERT_EQ(b.size(), 239u);
    // Bytes 10 to 13 hold the IPv4 address and 14 to 15 the port 6454 (0x1936) low byte first.
    // Bytes 20 to 21 and 24 to 25 are the OEM and ESTA fields, both 0xFF here.
    const Bytes head = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x21, 192, 168, 1, 20,
                        0x36, 0x19, 4, 0x20, 0, 0, 0xFF, 0xFF, 0, 0xF0, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 26), head);
    EXPECT_EQ(std::string(b.begin() + 26, b.begin() + 30), "Moni");
    // The short name field is bytes 26 to 43, zero-padded after the text.
    for (int i = 30; i < 44; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(std::string(b.begin() + 44, b.begin() + 68), "Moniquor Art-Net Monitor");
    // Zeros cover the rest of the 64-byte long name field (44 to 107) and the bytes after it up to
    // 171.
    for (int i = 68; i < 172; ++i) EXPECT_EQ(b[i], 0) << i;
    // Byte 173 is the number of ports, 1 here.
    EXPECT_EQ(Bytes(b.begin() + 172, b.begin() + 178), Bytes({0, 1, 0x80, 0x80, 0x80, 0x80}));
    for (int i = 178; i < 190; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(Bytes(b.begin() + 190, b.begin() + 194), Bytes({0, 1, 2, 3}));
    for (int i = 194; i < 201; ++i) EXPECT_EQ(b[i], 0) << i;
    // The MAC is bytes 201 to 206; byte 200 is the style.
    EXPECT_EQ(Bytes(b.begin() + 201, b.begin() + 207), Bytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    for (int i = 207; i < 239; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(ArtNetWriter, ArtPollReplyFieldsKeepTheirWidth) {
    struct Case {
        std::string shortName, longName;
        std::vector<unsigned char> mac;
        int style;
        std::string wantShort, wantLong;
        Bytes wantMac;
        unsigned char wantStyle;
    } cases[] = {
        // exactly 18 bytes: no zero byte, long name still at 44
        {std::string(18, 'S'), "L", {1, 2, 3, 4, 5, 6}, 0, std::string(18, 'S'), "L",
         {1, 2, 3, 4, 5, 6}, 0},
        // too long: cut to the field
        {std::string(30, 'S'), std::string(80, 'L'), {1, 2, 3, 4, 5, 6}, 0x1FF, std::string(18, 'S'),
         std::string(64, 'L'), {1, 2, 3, 4, 5, 6}, 0xFF},
        // MAC too short: zero-filled; too long: first six bytes
        {"a", "b", {9, 8}, 200, "a", "b", {9, 8, 0, 0, 0, 0}, 200},
        {"a", "b", {1, 2, 3, 4, 5, 6, 7, 8}, 1, "a", "b", {1, 2, 3, 4, 5, 6}, 1},
    };
    for (const Case& c : cases) {
        const Bytes b = PollReply("127.0.0.1:6454", c.mac, c.shortName, c.longName, c.style);
        ASSERT_EQ(b.size(), 239u);
        Bytes wantShort(c.wantShort.begin(), c.wantShort.end());
        // Pads the expected names to the field widths, so the comparison also checks the zero
        // fill.
        wantShort.resize(18, 0);
        Bytes wantLong(c.wantLong.begin(), c.wantLong.end());
        wantLong.resize(64, 0);
        EXPECT_EQ(Bytes(b.begin() + 26, b.begin() + 44), wantShort);
        EXPECT_EQ(Bytes(b.begin() + 44, b.begin() + 108), wantLong);
        // Style is written as one byte, so 0x1FF becomes 0xFF.
        EXPECT_EQ(b[200], c.wantStyle);
        EXPECT_EQ(Bytes(b.begin() + 201, b.begin() + 207), c.wantMac);
    }
}

// An IPv6 local address has no four-byte form, so the address bytes are zero while the port is
// still written.
TEST(ArtNetWriter, ArtPollReplyWithIPv6LocalWritesFourZeroBytes) {
    const Bytes b = PollReply("[::1]:6454", {1, 2, 3, 4, 5, 6}, "a", "b", 0);
    ASSERT_EQ(b.size(), 239u);
    EXPECT_EQ(Bytes(b.begin() + 10, b.begin() + 14), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(b[14], 0x36);
}

TEST(ArtNetWriter, WrittenPacketsDecode) {
    Poco::Buffer<char> buffer(65507);
    v::WriteArtPollReply(buffer, Poco::Net::SocketAddress("192.168.1.20:6454"),
                         {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "Moniquor", "Moniquor Art-Net Monitor", 0);
    const Decoded d = Decode(Bytes(buffer.begin(), buffer.end()));
    const auto r = As<v::ArtNetPollReplyPacket>(d);
    EXPECT_EQ(r->GetIPAddress(), "192.168.1.20");
    // The writer puts 0xFFFF in both OEM and ESTA and reports one port.
    EXPECT_EQ(r->GetOEM(), "0xFFFF");
    EXPECT_EQ(r->GetESTA(), "0xFFFF");
    EXPECT_EQ(r->GetPortName(), "Moniquor");
    EXPECT_EQ(r->GetLongName(), "Moniquor Art-Net Monitor");
    EXPECT_EQ(r->GetNumPorts(), 1);
    EXPECT_EQ(r->GetStyle(), 0);
    EXPECT_EQ(r->GetMACAddress(), "00:1A:2B:3C:4D:5E");

    // Reuses the same buffer after a 239-byte reply; the poll decodes, so the writer resized the
    // buffer down to the poll's 14 bytes.
    v::WriteArtPoll(buffer);
    const Decoded p = Decode(Bytes(buffer.begin(), buffer.end()));
    ASSERT_TRUE(p.packet);
    EXPECT_EQ(p.packet->GetOpcode(), 0x2000);
}

// ---- decoder: lengths ----

TEST(ArtNetDecoder, NotArtNet) {
    const std::string peer = kPeer.toString();
    std::vector<Bytes> cases;
    // Lengths 0 to 11 cannot hold the ID, opcode and ProtVer.
    for (std::size_t n = 0; n <= 11; ++n) cases.push_back(Datagram(0x2000, n));
    Bytes badId = Datagram(0x2000, 14);
    // Byte 7 is the ID's zero byte; changing it alone rejects the datagram.
    badId[7] = '!';
    cases.push_back(badId);
    Bytes lowerCase = Datagram(0x5000, 530);
    // The ID comparison is case-sensitive, even for a datagram long enough for a full DMX
    // universe.
    lowerCase[0] = 'a';
    cases.push_back(lowerCase);
    for (const Bytes& b : cases) {
        const Decoded d = Decode(b);
        EXPECT_FALSE(d.handled) << b.size();
        EXPECT_FALSE(d.packet);
        // Every rejected datagram logs its length and peer first, then the malformed line.
        EXPECT_TRUE(HasLine(d, Poco::format("OnSocketReceive: Length: %?d Peer: %s", b.size(), peer)));
        EXPECT_TRUE(HasLine(d, "Malformed packet received from '" + peer + "'")) << b.size();
    }
}

// With a limit (one per controller) a burst writes ten lines a second; the rest are counted.
TEST(ArtNetDecoder, LinesAreLimitedWhenALimitIsGiven) {
    Poco::Logger& logger = v::GetLogger("test.ArtNetDecoder");
    mqtest::ScopedCapture capture(logger, Poco::Message::PRIO_DEBUG);
    // Clears any count left by earlier tests, so the count read at the end is only this test's.
    v::TakeLeftOutLogLines();
    v::ReceivedDataLog limit("about test datagrams");
    const Bytes junk = Datagram(0x2000, 5);
    const v::UDPReceivedPacket datagram(junk.data(), junk.size(), kPeer);
    Poco::SharedPtr<v::ArtNetPacket> packet;
    // Two lines each: its length and that it is not Art-Net.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(v::DecodeArtNetPacket(datagram, logger, true, packet, &limit));
    // 20 datagrams at two lines each try 40 lines; 10 are written and the other 30 are counted
    // with the limit's text.
    EXPECT_EQ(capture->Lines().size(), 10u);
    EXPECT_EQ(v::TakeLeftOutLogLines(), "30 lines about test datagrams");
}

TEST(ArtNetDecoder, EveryLengthUpToEachMinimum) {
    struct Case {
        int opcode;
        std::size_t minimum;
    } cases[] = {{0x2000, 14}, {0x2100, 207}, {0x2300, 18}, {0x2400, 16}, {0x2700, 40}, {0x5000, 18},
                   {0x9700, 19}};
    for (const Case& c : cases) {
        for (std::size_t n = 0; n <= c.minimum; ++n) {
            SCOPED_TRACE(Poco::format("opcode 0x%04?X length %?d", c.opcode, n));
            const Decoded d = Decode(Datagram(c.opcode, n));
            // Below 12 bytes a datagram is not Art-Net. From 12 up to one below the minimum it is
            // handled with no packet and a line naming both counts. At the minimum a packet is
            // made.
            if (n < 12) {
                EXPECT_FALSE(d.handled);
                EXPECT_FALSE(d.packet);
            } else if (n < c.minimum) {
                EXPECT_TRUE(d.handled);
                EXPECT_FALSE(d.packet);
                EXPECT_TRUE(HasLine(d, Poco::format("Malformed packet: %?d bytes (min = %?d)", n, c.minimum)));
            } else {
                EXPECT_TRUE(d.handled);
                ASSERT_TRUE(d.packet);
                EXPECT_EQ(d.packet->GetOpcode(), c.opcode);
                EXPECT_EQ(d.packet->GetPeer(), kPeer);
                // No listener: nothing is made, the datagram still counts as handled.
                const Decoded quiet = Decode(Datagram(c.opcode, n), false);
                EXPECT_TRUE(quiet.handled);
                EXPECT_FALSE(quiet.packet);
            }
        }
    }
}

TEST(ArtNetDecoder, LabelsAndUnsupportedOpcodes) {
    const std::string from = " from '" + kPeer.toString() + "'";
    struct Case {
        int opcode;
        const char* label;
        bool unsupported;
    } cases[] = {
        {0x2000, "POLL", false},     {0x2100, "POLL_REPLY", false}, {0x5000, "DMX", false},
        {0x2300, "UNKNOWN", false},  {0x2400, "UNKNOWN", false},    {0x2700, "UNKNOWN", false},
        {0x9700, "UNKNOWN", false},  {0x8000, "UNKNOWN", true},    {0x6000, "UNKNOWN", true},
    };
    for (const Case& c : cases) {
        // 300 zero bytes meet every minimum, and the zeros end every text at once.
        const Decoded d = Decode(Datagram(c.opcode, 300, 0));
        EXPECT_TRUE(HasLine(d, c.label + from)) << c.opcode;
        EXPECT_EQ(HasLine(d, Poco::format("Unsupported opcode '%?d'", c.opcode)), c.unsupported) << c.opcode;
        ASSERT_TRUE(d.packet);
        EXPECT_EQ(d.packet->GetOpcode(), c.opcode);
        if (c.unsupported) {
            // typeid on the dereferenced pointer gives the dynamic class, so a subclass would
            // fail.
            EXPECT_EQ(typeid(*d.packet), typeid(v::ArtNetPacket)); // plain packet
        }
    }
}

TEST(ArtNetDecoder, ProtocolVersionIsNotExamined) {
    Bytes b = Datagram(0x2000, 14);
    // ProtVer bytes set to zero still decode, so the version is never compared.
    b[10] = 0;
    b[11] = 0;
    const Decoded d = Decode(b);
    ASSERT_TRUE(d.packet);
    EXPECT_EQ(d.packet->GetOpcode(), 0x2000);
}

// ---- decoder: fields ----

TEST(ArtNetDecoder, PollReplyFields) {
    Bytes b = Datagram(0x2100, 239, 0);
    // Bytes 10 to 13 are read in order as the dotted address.
    b[10] = 10; b[11] = 1; b[12] = 2; b[13] = 250;
    // OEM is read high byte first, giving "0x1234".
    b[20] = 0x12; b[21] = 0x34;
    // ESTA is read low byte first, so 0x4C then 0x41 gives "0x414C".
    b[24] = 0x4C; b[25] = 0x41;
    std::memcpy(&b[26], "Node", 4);
    std::memcpy(&b[44], "Long node name", 14);
    b[172] = 7; // not read
    b[173] = 4;
    // Style keeps any byte value, even one without a name.
    b[200] = 200;
    const Bytes mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::copy(mac.begin(), mac.end(), b.begin() + 201);
    const Decoded d = Decode(b);
    const auto r = As<v::ArtNetPollReplyPacket>(d);
    EXPECT_EQ(r->GetIPAddress(), "10.1.2.250");
    EXPECT_EQ(r->GetOEM(), "0x1234");
    EXPECT_EQ(r->GetESTA(), "0x414C");
    EXPECT_EQ(r->GetPortName(), "Node");
    EXPECT_EQ(r->GetLongName(), "Long node name");
    EXPECT_EQ(r->GetNumPorts(), 4);
    EXPECT_EQ(r->GetStyle(), 200);
    EXPECT_EQ(r->GetMACAddress(), "00:1A:2B:3C:4D:5E");
}

TEST(ArtNetDecoder, TextsEndAtZeroOrAtTheDatagramsEnd) {
    // A full ShortName runs on into the long name.
    Bytes b = Datagram(0x2100, 207, 0);
    std::memcpy(&b[26], "ABCDEFGHIJKLMNOPQR", 18);
    std::memcpy(&b[44], "Long", 4);
    // With no zero byte in the 18-byte field, reading runs into the long name and stops at the
    // zero after "Long".
    EXPECT_EQ(As<v::ArtNetPollReplyPacket>(Decode(b))->GetPortName(), "ABCDEFGHIJKLMNOPQRLong");

    // Names without a zero byte stop at the end of a 207-byte datagram.
    Bytes full = Datagram(0x2100, 207, 'n');
    const auto r = As<v::ArtNetPollReplyPacket>(Decode(full));
    // A text runs to the end of the datagram: 207 - 26 = 181 bytes for the short name.
    EXPECT_EQ(r->GetPortName(), std::string(207 - 26, 'n'));
    EXPECT_EQ(r->GetLongName(), std::string(207 - 44, 'n'));

    struct Case {
        int opcode;
        std::size_t length;
        std::string want;
    } cases[] = {
        {0x2300, 18, ""}, {0x2300, 19, "x"}, {0x2300, 100, std::string(82, 'x')},
        {0x2400, 16, ""}, {0x2400, 17, "x"}, {0x2400, 64, std::string(48, 'x')},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(Datagram(c.opcode, c.length));
        if (c.opcode == 0x2300) {
            EXPECT_EQ(As<v::ArtNetDiagDataPacket>(d)->GetData(), c.want) << c.length;
        } else {
            EXPECT_EQ(As<v::ArtNetCommandPacket>(d)->GetData(), c.want) << c.length;
        }
    }
}

TEST(ArtNetDecoder, DiagDataCommandAndDataRequestFields) {
    Bytes diag = Datagram(0x2300, 24, 0);
    diag[13] = 0x40; diag[14] = 3; diag[16] = 0xFF; diag[17] = 0xFF; // Length is not read
    // Bytes 16 to 17 say 0xFFFF, yet the text stops at the zero after "diag".
    std::memcpy(&diag[18], "diag", 4);
    const auto dd = As<v::ArtNetDiagDataPacket>(Decode(diag));
    EXPECT_EQ(dd->GetPriority(), 0x40);
    EXPECT_EQ(dd->GetLogicalPort(), 3);
    EXPECT_EQ(dd->GetData(), "diag");

    Bytes cmd = Datagram(0x2400, 24, 0);
    // Command ESTA is bytes 12 to 13, high byte first, unlike the reply's ESTA.
    cmd[12] = 0xAB; cmd[13] = 0x0C;
    // Only eight bytes are copied and the rest are zero, so the text ends after "SwoutTex".
    std::memcpy(&cmd[16], "SwoutText=Playback&", 8);
    const auto c = As<v::ArtNetCommandPacket>(Decode(cmd));
    EXPECT_EQ(c->GetESTA(), "0xAB0C");
    EXPECT_EQ(c->GetData(), "SwoutTex");

    Bytes req = Datagram(0x2700, 40, 0);
    // ESTA, OEM and request are bytes 12 to 17, two bytes each, high byte first.
    req[12] = 0x01; req[13] = 0x02; req[14] = 0xFE; req[15] = 0xDC; req[16] = 0x00; req[17] = 0x0F;
    const auto r = As<v::ArtNetDataRequestPacket>(Decode(req));
    EXPECT_EQ(r->GetESTA(), "0x0102");
    EXPECT_EQ(r->GetOEM(), "0xFEDC");
    EXPECT_EQ(r->GetRequest(), "0x000F");
}

// The data length is the smallest of the Length field, the bytes after offset 18, and 512.
TEST(ArtNetDecoder, DMXDataIsTheSmallestOfLengthPresentAnd512) {
    struct Case {
        std::size_t datagram;
        int lengthField;
        std::size_t want;
    } cases[] = {
        {18 + 512, 512, 512}, // whole universe
        {18 + 512, 24, 24},   // Length shorter than the bytes present
        {18 + 10, 512, 10},   // Length past the datagram: cut to the bytes present
        {18, 512, 0},         // header only
        {18 + 600, 600, 512}, // more than a universe: cut to 512
        {18 + 600, 0xFFFF, 512},
        {18 + 5, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes b = Datagram(0x5000, c.datagram);
        // Payload byte i holds i, wrapping past 255, so each decoded value shows which datagram
        // byte it came from.
        for (std::size_t i = 18; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i);
        // Sequence is byte 12, physical byte 13, and the universe is bytes 14 to 15 low byte
        // first: 0x80 + 0x01 * 256 = 384.
        b[12] = 9; b[13] = 2; b[14] = 0x80; b[15] = 0x01;
        b[16] = static_cast<unsigned char>(c.lengthField >> 8);
        b[17] = static_cast<unsigned char>(c.lengthField & 0xFF);
        const auto dmx = As<v::ArtNetDMXPacket>(Decode(b));
        EXPECT_EQ(dmx->GetSequence(), 9);
        EXPECT_EQ(dmx->GetPhysical(), 2);
        EXPECT_EQ(dmx->GetUniverse(), 384);
        ASSERT_EQ(dmx->GetData().size(), c.want) << c.datagram << " " << c.lengthField;
        for (std::size_t i = 0; i < c.want; ++i) {
            ASSERT_EQ(dmx->GetData()[i], static_cast<unsigned char>(i + 18));
        }
    }
}

TEST(ArtNetDecoder, TimeCodeFieldsAreBytes14To18) {
    struct Case {
        std::size_t length;
        Bytes fields; // frames, seconds, minutes, hours, type
    } cases[] = {
        {19, {0, 0, 0, 0, 0}},
        {19, {24, 59, 7, 23, 3}},
        {19, {29, 59, 59, 23, 2}},
        {19, {255, 255, 255, 255, 255}}, // out-of-range values are shown as sent
        {40, {1, 2, 3, 4, 1}},           // bytes past the fields are ignored
    };
    for (const Case& c : cases) {
        // Filler 0xEE fills the bytes after the fields, showing that they are ignored.
        Bytes b = Datagram(0x9700, c.length, 0xEE);
        b[12] = 0xAA; // filler
        b[13] = 0xBB; // stream id: not read
        std::copy(c.fields.begin(), c.fields.end(), b.begin() + 14);
        const Decoded d = Decode(b);
        const auto t = As<v::ArtNetTimeCodePacket>(d);
        EXPECT_EQ(t->GetOpcode(), 0x9700);
        EXPECT_EQ(t->GetFrames(), c.fields[0]);
        EXPECT_EQ(t->GetSeconds(), c.fields[1]);
        EXPECT_EQ(t->GetMinutes(), c.fields[2]);
        EXPECT_EQ(t->GetHours(), c.fields[3]);
        EXPECT_EQ(t->GetType(), c.fields[4]);
        // 38656 is 0x9700, so time code is a supported opcode.
        EXPECT_FALSE(HasLine(d, "Unsupported opcode '38656'"));
    }
    // One byte short of the type field: malformed, no packet, still Art-Net.
    const Decoded shortOne = Decode(Datagram(0x9700, 18));
    EXPECT_TRUE(shortOne.handled);
    EXPECT_FALSE(shortOne.packet);
    EXPECT_TRUE(HasLine(shortOne, "Malformed packet: 18 bytes (min = 19)"));
}

TEST(ArtNetDecoder, DatagramTimeAndPeerAreKept) {
    const v::UDPReceivedPacket datagram(Datagram(0x2000, 14).data(), 14, kPeer);
    Poco::SharedPtr<v::ArtNetPacket> packet;
    ASSERT_TRUE(v::DecodeArtNetPacket(datagram, v::GetLogger("test.ArtNetDecoder"), true, packet));
    ASSERT_TRUE(packet);
    // The packet takes its time from the datagram, not from when it was decoded.
    EXPECT_EQ(packet->GetTime(), datagram.GetTime());
    EXPECT_EQ(packet->GetPeer(), kPeer);
}

TEST(ArtNetDecoder, LogsNothingBelowDebugLevel) {
    Poco::Logger& logger = v::GetLogger("test.ArtNetDecoderQuiet");
    // Capturing only at information priority records nothing, so every decoder line, even for a
    // rejected datagram, is logged at debug.
    mqtest::ScopedCapture capture(logger, Poco::Message::PRIO_INFORMATION);
    const Bytes b = Datagram(0x2000, 5);
    const v::UDPReceivedPacket datagram(b.data(), b.size(), kPeer);
    Poco::SharedPtr<v::ArtNetPacket> packet;
    EXPECT_FALSE(v::DecodeArtNetPacket(datagram, logger, true, packet));
    EXPECT_TRUE(capture->Lines().empty());
}

} // namespace

}  // namespace MQ_TEST_FILE
