/*
 * Tests how OSC packets are framed for a byte stream, and how OSCStreamDecoder recovers them from
 * reads that may split or join frames. The framing modes use either a four-byte length prefix,
 * big-endian in mode 0 and little-endian in mode 2, or SLIP-style END and ESC bytes. The Stream
 * helper copies each read into a Poco::FIFOBuffer and calls Decode after every read, so a test
 * controls exactly where frames are cut. Decode consumes whole frames from the FIFO, hands bundles
 * and messages to the callbacks, and logs each bad frame through the framework logger. The
 * expected logged text is built by LogLine.
 */
#include "v/v_Log.h"
#include "v/v_OSCStream.h"

#include "capture_channel.h"
#include "osc_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using mqtest::OSCBytes;

// Bad frames are reported as lines in this form, and each case's expected log lines are built from
// it.
std::string LogLine(const std::string& what) { return "v::OSCTCPSocket::OnReceiveEvent: Exception: '" + what + "'"; }

// FrameOSCPacket is called with a fresh vector here; the framing test checks separately that it
// replaces whatever the vector held.
std::vector<char> Frame(int mode, const OSCBytes& packet) {
    std::vector<char> out;
    v::FrameOSCPacket(mode, packet.data(), packet.size(), out);
    return out;
}

std::vector<char> Bytes(std::initializer_list<int> list) {
    std::vector<char> out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

std::vector<char> Join(std::initializer_list<std::vector<char>> parts) {
    std::vector<char> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Feeds chunks into a FIFO of the sockets' size and decodes after each one, as the socket's
// thread does after each read; records the address and first argument of every message.
struct Stream {
    // The 65536-byte FIFO is large enough for every test stream, so a copy never runs out of room.
    explicit Stream(int mode) : decoder(mode), fifo(65536) {}
    v::OSCStreamDecoder decoder;
    Poco::FIFOBuffer fifo;
    std::vector<std::string> delivered;
    const Poco::Net::SocketAddress peer{"127.0.0.1", 9000};

    void Feed(const std::vector<char>& bytes) {
        // Empty chunks are not copied, but Decode still runs, the same as after a read that
        // returned nothing.
        if (!bytes.empty()) fifo.copy(bytes.data(), bytes.size());
        decoder.Decode(
            fifo, peer,
            [&](const osc::ReceivedBundle& b) {
                // self calls itself through WalkOSCBundle, so bundles at any depth are flattened
                // into Record.
                v::OSCBundleCallback self;
                self = [&](const osc::ReceivedBundle& inner) { v::WalkOSCBundle(inner, peer, self, Record()); };
                v::WalkOSCBundle(b, peer, self, Record());
            },
            Record());
    }
    v::OSCMessageCallback Record() {
        return [this](const Poco::SharedPtr<v::OSCReceivedMessage>& m) {
            EXPECT_EQ(m->GetPeer(), peer);
            std::string text = m->GetMessage().AddressPattern();
            auto arg = m->GetMessage().ArgumentsBegin();
            // Each record is written as "address=int" when the first argument is an int32, and as
            // the bare address otherwise.
            if (arg != m->GetMessage().ArgumentsEnd() && arg->IsInt32()) text += "=" + std::to_string(arg->AsInt32());
            delivered.push_back(text);
        };
    }
};

// The packet holds the SLIP END and ESC bytes, so the SLIP frames show both escapes: 0xC0 becomes
// 0xDB 0xDC and 0xDB becomes 0xDB 0xDD, with an END at each end. Modes 3 and -1 produce the same
// frame as mode 1.
TEST(OSCStreamFraming, FramesInEveryMode) {
    const std::vector<char> packet = Bytes({0xC0, 0xDB, 0x01, 0x02});
    struct Case {
        int mode;
        std::vector<char> frame;
    } cases[] = {
        {0, Bytes({0, 0, 0, 4, 0xC0, 0xDB, 1, 2})},
        {2, Bytes({4, 0, 0, 0, 0xC0, 0xDB, 1, 2})},
        {1, Bytes({0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 1, 2, 0xC0})},
        {3, Bytes({0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 1, 2, 0xC0})},
        {-1, Bytes({0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 1, 2, 0xC0})},
    };
    for (const Case& c : cases) {
        // Starting the output with 'x' shows that framing replaces the vector's contents instead
        // of appending to them.
        std::vector<char> out = {'x'};
        v::FrameOSCPacket(c.mode, packet.data(), packet.size(), out);
        EXPECT_EQ(out, c.frame) << "mode " << c.mode;
        v::FrameOSCPacket(c.mode, packet.data(), 0, out);
        EXPECT_TRUE(out.empty()) << "an empty packet frames to nothing, mode " << c.mode;
    }
}

// Two frames split at every byte position, and joined in one read, deliver the same two
// messages once each and in order, in every mode; escapes in the packet survive every split.
TEST(OSCStreamDecoder, SplitAndJoinedFramesInEveryMode) {
    // 0xC0 and 0xDB inside the first message's argument exercise the SLIP escapes.
    const OSCBytes first = OSCBytes::Message("/a", static_cast<int32_t>(0xC0DBC0DB));
    // The first argument's value, 0xC0DBC0DB, holds two copies of each special byte.
    const OSCBytes second = OSCBytes::Message("/second", 7);
    const std::vector<std::string> want = {"/a=" + std::to_string(static_cast<int32_t>(0xC0DBC0DB)), "/second=7"};
    for (int mode : {0, 1, 2, 3}) {
        const std::vector<char> stream = Join({Frame(mode, first), Frame(mode, second)});
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            // cut2 steps by 3 to keep the number of runs down. Together with every value of cut,
            // this still covers single, double and triple splits.
            for (std::size_t cut2 = cut; cut2 <= stream.size(); cut2 += 3) {
                Stream s(mode);
                s.Feed(std::vector<char>(stream.begin(), stream.begin() + cut));
                s.Feed(std::vector<char>(stream.begin() + cut, stream.begin() + cut2));
                s.Feed(std::vector<char>(stream.begin() + cut2, stream.end()));
                ASSERT_EQ(s.delivered, want) << "mode " << mode << " cuts " << cut << "," << cut2;
                // After the last read the FIFO must be empty, so no byte of either frame is left
                // behind.
                ASSERT_EQ(s.fifo.used(), 0u);
            }
        }
    }
}

TEST(OSCStreamDecoder, CasesOfTheLengthPrefixedModes) {
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION);
    const OSCBytes m = OSCBytes::Message("/m", 1);
    ASSERT_EQ(m.size(), 12u);
    struct Case {
        const char* name;
        int mode;
        std::vector<char> bytes;
        std::vector<std::string> delivered;
        std::vector<std::string> logged;
        std::size_t left;
    } cases[] = {
        {"big-endian 16-byte message", 0, Join({Bytes({0, 0, 0, 16}), OSCBytes::Message("/fader", 3).bytes}), {"/fader=3"}, {}, 0},
        {"little-endian 16-byte message", 2, Join({Bytes({16, 0, 0, 0}), OSCBytes::Message("/fader", 3).bytes}), {"/fader=3"}, {}, 0},
        {"7 bytes wait", 0, Bytes({0, 0, 0, 4, '/', 'x', 0}), {}, {}, 7},
        {"incomplete frame waits", 0, Join({Bytes({0, 0, 0, 12}), std::vector<char>(m.bytes.begin(), m.bytes.end() - 1)}), {}, {}, 15},
        {"size not a multiple of four is skipped", 0, Join({Bytes({0, 0, 0, 6, 1, 2, 3, 4, 5, 6}), Frame(0, m)}), {"/m=1"}, {LogLine("element size must be multiple of four")}, 0},
        {"zero-length prefix discards everything held", 0, Join({Bytes({0, 0, 0, 0}), Frame(0, m)}), {}, {LogLine("zero length elements not permitted")}, 0},
        {"negative prefix discards everything held", 2, Join({Bytes({0xF0, 0xFF, 0xFF, 0xFF}), Frame(2, m)}), {}, {LogLine("invalid packet size")}, 0},
        {"malformed message is dropped, the next delivered", 0, Join({Frame(0, OSCBytes().Str("/a").Str(",b").Int(1000).Raw("abcd")), Frame(0, m)}), {"/m=1"}, {LogLine("arguments exceed message size")}, 0},
        {"bundle flattened", 0, Frame(0, OSCBytes().Bundle().Element(m).Element(OSCBytes().Bundle().Element(OSCBytes::Message("/n", 2)))), {"/m=1", "/n=2"}, {}, 0},
        {"bundle with negative element size", 0, Join({Frame(0, OSCBytes().Bundle().Int(0xFFFFFFF0u)), Frame(0, m)}), {"/m=1"}, {LogLine("negative bundle element size")}, 0},
    };
    for (const Case& c : cases) {
        capture->Clear();
        Stream s(c.mode);
        s.Feed(c.bytes);
        EXPECT_EQ(s.delivered, c.delivered) << c.name;
        EXPECT_EQ(capture->Lines(), c.logged) << c.name;
        EXPECT_EQ(s.fifo.used(), c.left) << c.name;
    }
}

TEST(OSCStreamDecoder, CasesOfSLIP) {
    mqtest::ScopedCapture capture(v::GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION);
    const OSCBytes m = OSCBytes::Message("/m", 1);
    const std::vector<char> end = Bytes({0xC0});
    // With the ESC dropped, the 9 bytes become the 8-byte message "/A" with empty type tags.
    std::vector<char> escapedA = Bytes({'/', 0xDB, 'A', 0, 0, ',', 0, 0, 0}); // ESC before a plain byte
    struct Case {
        const char* name;
        std::vector<std::vector<char>> reads;
        std::vector<std::string> delivered;
        std::vector<std::string> logged;
        std::size_t left;
    } cases[] = {
        {"framed message", {Join({end, m.bytes, end})}, {"/m=1"}, {}, 0},
        {"two ENDs deliver nothing", {Bytes({0xC0, 0xC0})}, {}, {}, 0},
        {"frame without opening END", {Join({m.bytes, end})}, {"/m=1"}, {}, 0},
        {"6-byte frame is logged, the next delivered", {Join({end, Bytes({1, 2, 3, 4, 5, 6}), end, end, m.bytes, end})}, {"/m=1"}, {LogLine("element size must be multiple of four")}, 0},
        {"ESC before a plain byte drops the ESC", {Join({end, escapedA, end})}, {"/A"}, {}, 0},
        {"ESC last held waits, then the escaped END joins the packet",
         {Bytes({0xC0, '/', 'x', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 0xDB}), Bytes({0xDC, 0xC0})}, {"/x=192"}, {}, 0},
        {"ESC last held with nothing after it", {Bytes({0xC0, '/', 'x', 0, 0xDB})}, {}, {}, 4},
        {"split right after an escape pair", {Bytes({0xC0, '/', 'x', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 0xDB, 0xDD}), Bytes({0xC0})}, {"/x=219"}, {}, 0},
        {"incomplete frame waits", {Join({end, m.bytes})}, {}, {}, 12},
    };
    for (const Case& c : cases) {
        capture->Clear();
        Stream s(1);
        for (const auto& r : c.reads) s.Feed(r);
        EXPECT_EQ(s.delivered, c.delivered) << c.name;
        EXPECT_EQ(capture->Lines(), c.logged) << c.name;
        EXPECT_EQ(s.fifo.used(), c.left) << c.name;
    }
}

// A SLIP frame that arrives a byte at a time, escapes split from what they escape, decodes as
// it does in one read; a decoder reset for a new stream forgets the partial frame it held.
TEST(OSCStreamDecoder, SLIPByteByByteAndReset) {
    // The address and the int both contain the END and ESC bytes. Fed one byte per read, every
    // escape is split from the byte it escapes.
    const std::vector<char> frame = Frame(1, OSCBytes::Message("/\xC0\xDB", static_cast<int32_t>(0xC0DBC0DB)));
    Stream whole(1), bytes(1);
    whole.Feed(frame);
    for (char c : frame) bytes.Feed(std::vector<char>(1, c));
    ASSERT_EQ(whole.delivered.size(), 1u);
    EXPECT_EQ(bytes.delivered, whole.delivered);
    EXPECT_EQ(bytes.fifo.used(), 0u);

    Stream s(1);
    s.Feed(Bytes({0xC0, '/', 'c', 'u', 't'}));
    // Draining the FIFO alone would leave the decoder's partial frame in place. Reset clears it,
    // so "/cut" does not prefix the next frame.
    s.fifo.drain();
    s.decoder.Reset();
    s.Feed(Frame(1, OSCBytes::Message("/next", 2)));
    EXPECT_EQ(s.delivered, std::vector<std::string>({"/next=2"}));
}

// Each decoder keeps its own partial frame: two streams decoded alternately, each with half a
// frame held, never mix.
TEST(OSCStreamDecoder, DecodersShareNoPartialFrames) {
    const std::vector<char> a = Frame(1, OSCBytes::Message("/from-a", 1));
    const std::vector<char> b = Frame(1, OSCBytes::Message("/from-b", 2));
    Stream sa(1), sb(1);
    // Each stream is cut mid-frame at a different point, 9 and 5 bytes in, and the streams are fed
    // alternately. Getting each message back intact shows that neither decoder sees the other's
    // partial bytes.
    sa.Feed(std::vector<char>(a.begin(), a.begin() + 9));
    sb.Feed(std::vector<char>(b.begin(), b.begin() + 5));
    sa.Feed(std::vector<char>(a.begin() + 9, a.end()));
    sb.Feed(std::vector<char>(b.begin() + 5, b.end()));
    EXPECT_EQ(sa.delivered, std::vector<std::string>({"/from-a=1"}));
    EXPECT_EQ(sb.delivered, std::vector<std::string>({"/from-b=2"}));
}

} // namespace

}  // namespace MQ_TEST_FILE
