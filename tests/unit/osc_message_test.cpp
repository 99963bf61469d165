/*
 * Tests the OSC receive path: turning a byte buffer or a UDP packet into an OSCReceivedMessage
 * that holds its own copy of the bytes, and walking a datagram's nested bundles into single
 * messages. The Walk helper joins ParseOSCPacket to WalkOSCBundle through a self-referencing
 * bundle callback, so nested bundles recurse just as they do in the socket. MessageError and Walk
 * both turn the first osc::Exception into its text, so malformed-input tests can compare exact
 * messages, and which messages were delivered before the failure. The last tests compose outgoing
 * packets with OSCOutboundPacket, parse them back, and check that its capacity limits the stream.
 */
#include "v/v_OSCMessage.h"

#include "osc_bytes.h"

#include <Poco/Exception.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

using mqtest::OSCBytes;

// Every parsed message should report this peer as its sender.
const Poco::Net::SocketAddress kPeer("127.0.0.1", 9000);

// The packet is held by Poco::SharedPtr, the form that ParseOSCPacket and the OSCReceivedMessage
// packet constructor take.
Poco::SharedPtr<v::UDPReceivedPacket> Packet(const OSCBytes& b) {
    return new v::UDPReceivedPacket(b.data(), b.size(), kPeer);
}

// Runs one datagram through the parse and the depth-first bundle walk, as the OSC socket does,
// collecting the messages and the text of the exception that stopped it.
struct Walk {
    std::vector<Poco::SharedPtr<v::OSCReceivedMessage>> messages;
    std::string error;

    explicit Walk(const OSCBytes& b) {
        // Delivered messages are collected in arrival order, so Addresses shows the depth-first
        // order of the walk.
        const v::OSCMessageCallback onMessage = [this](const Poco::SharedPtr<v::OSCReceivedMessage>& m) {
            messages.push_back(m);
        };
        // The lambda captures onBundle by reference, so a nested bundle calls this same callback
        // again. It must be a named, non-const variable for the capture to see it.
        v::OSCBundleCallback onBundle = [&](const osc::ReceivedBundle& bundle) {
            v::WalkOSCBundle(bundle, kPeer, onBundle, onMessage);
        };
        // The exception text is kept, and the walk stops at the first exception. Messages
        // delivered before it stay in messages.
        try {
            v::ParseOSCPacket(Packet(b), onBundle, onMessage);
        } catch (const osc::Exception& e) {
            error = e.what();
        }
    }

    std::vector<std::string> Addresses() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m->GetMessage().AddressPattern());
        return out;
    }
};

// An empty result means the constructor parsed the bytes without throwing.
std::string MessageError(const OSCBytes& b) {
    try {
        v::OSCReceivedMessage m(b.data(), b.size(), kPeer);
    } catch (const osc::Exception& e) {
        return e.what();
    }
    return "";
}

TEST(OSCReceivedMessage, CopiesBytesAndParses) {
    OSCBytes b;
    // The tags ",isfb" read the five arguments as int, string, float and blob. The int 0x3F800000
    // sits where the float is expected, and it reads back as 1.0.
    b.Str("/mixer/fader").Str(",isfb").Int(42).Str("hello").Int(0x3F800000).Blob("xyz");
    std::vector<char> source = b.bytes;
    const Poco::Timestamp before;
    v::OSCReceivedMessage m(source.data(), source.size(), kPeer);
    // Wiping the source after construction proves that the message no longer reads the caller's
    // buffer.
    std::memset(source.data(), 0, source.size()); // the message keeps its own copy

    EXPECT_EQ(m.GetSize(), b.size());
    // A capacity equal to the size shows that the stored bytes were allocated with no slack.
    EXPECT_EQ(m.GetBytes().capacity(), b.size());
    EXPECT_EQ(0, std::memcmp(m.GetData(), b.data(), b.size()));
    EXPECT_EQ(m.GetPeer(), kPeer);
    // A message built from raw bytes is stamped when it is constructed, so its time is no earlier
    // than before.
    EXPECT_GE(m.GetTime(), before);

    const osc::ReceivedMessage& msg = m.GetMessage();
    EXPECT_STREQ(msg.AddressPattern(), "/mixer/fader");
    ASSERT_EQ(msg.ArgumentCount(), 4u);
    auto it = msg.ArgumentsBegin();
    EXPECT_EQ((it++)->AsInt32(), 42);
    EXPECT_STREQ((it++)->AsString(), "hello");
    EXPECT_FLOAT_EQ((it++)->AsFloat(), 1.0f);
    const void* blob = nullptr;
    osc::osc_bundle_element_size_t blobSize = 0;
    (it++)->AsBlob(blob, blobSize);
    ASSERT_EQ(blobSize, 3);
    EXPECT_EQ(std::string(static_cast<const char*>(blob), 3), "xyz");
    EXPECT_TRUE(it == msg.ArgumentsEnd());
}

// Small messages keep their bytes inside the object, larger ones on the heap: both hold their own
// copy, parse it, and share the sender they were given.
TEST(OSCReceivedMessage, OwnCopyOnEitherSideOfTheInlineSize) {
    const auto sender = std::make_shared<const Poco::Net::SocketAddress>("10.1.2.3", 7000);
    const Poco::Timestamp time(1234567);
    // The total size is 20 bytes plus the padded blob. Blob lengths 0, 40, 44, 48 and 1000 give
    // totals of 20, 60, 64, 68 and 1020, which puts cases on both sides of kInlineBytes.
    for (std::size_t blob : {std::size_t(0), std::size_t(40), std::size_t(44), std::size_t(48), std::size_t(1000)}) {
        OSCBytes b;
        b.Str("/blob").Str(",bi").Blob(std::string(blob, 'x')).Int(7);
        SCOPED_TRACE(b.size());
        std::vector<char> source = b.bytes;
        v::OSCReceivedMessage m(source.data(), source.size(), sender, time);
        std::memset(source.data(), 0, source.size());
        EXPECT_EQ(m.GetSize(), b.size());
        EXPECT_EQ(m.GetBytes().capacity(), b.size());
        EXPECT_EQ(0, std::memcmp(m.GetData(), b.data(), b.size()));
        const char* object = reinterpret_cast<const char*>(&m);
        // The data pointer falling inside the object's own storage is how inline storage is
        // detected.
        const bool inside = m.GetData() >= object && m.GetData() < object + sizeof m;
        EXPECT_EQ(inside, b.size() <= v::OSCReceivedMessage::kInlineBytes);
        // The same address object is returned, so the message shares the sender it was given and
        // does not hold a copy.
        EXPECT_EQ(&m.GetPeer(), sender.get());
        EXPECT_EQ(m.GetTime(), time);
        const osc::ReceivedMessage& msg = m.GetMessage();
        EXPECT_STREQ(msg.AddressPattern(), "/blob");
        auto it = msg.ArgumentsBegin();
        const void* data = nullptr;
        osc::osc_bundle_element_size_t size = 0;
        (it++)->AsBlob(data, size);
        EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)), std::string(blob, 'x'));
        EXPECT_EQ((it++)->AsInt32(), 7);
    }
    // 20 bytes besides the blob's: 64 fits inside, 68 does not.
    static_assert(v::OSCReceivedMessage::kInlineBytes >= 20 + 44 && v::OSCReceivedMessage::kInlineBytes < 20 + 48,
                  "the cases cross the inline size");
}

// The test waits 2 ms after the packet is made, so a time taken at construction would not match
// the packet's time.
TEST(OSCReceivedMessage, FromPacketKeepsItsTimeAndSender) {
    const Poco::SharedPtr<v::UDPReceivedPacket> packet = Packet(OSCBytes::Message("/a", 1));
    Poco::Thread::sleep(2);
    v::OSCReceivedMessage m(packet);
    EXPECT_EQ(m.GetTime(), packet->GetTime());
    EXPECT_EQ(m.GetPeer(), kPeer);
    // The message's data pointer differs from the packet's, so the message holds its own copy even
    // when built from a packet.
    EXPECT_NE(m.GetData(), packet->GetData());
}

// A null packet is rejected with Poco's null-pointer exception, not an osc::Exception.
TEST(OSCReceivedMessage, NullPacket) {
    EXPECT_THROW(v::OSCReceivedMessage(Poco::SharedPtr<v::UDPReceivedPacket>()), Poco::NullPointerException);
}

TEST(OSCReceivedMessage, MalformedMessages) {
    struct Case {
        const char* name;
        OSCBytes bytes;
        const char* error;
    } cases[] = {
        {"empty", OSCBytes(), "zero length elements not permitted"},
        {"size 6", OSCBytes().Raw("/abcd\0"), "element size must be multiple of four"},
        {"size 5", OSCBytes().Str("/a").Raw("x"), "element size must be multiple of four"},
        {"address unterminated", OSCBytes().Raw("/abcdefg"), "unterminated address pattern"},
        {"no comma", OSCBytes().Str("/a").Str("i"), "type tags not present"},
        {"tags unterminated", OSCBytes().Str("/a").Raw(",iii"),
         "type tags were not terminated before end of message"},
        {"int missing", OSCBytes().Str("/a").Str(",i"), "arguments exceed message size"},
        {"double truncated", OSCBytes().Str("/a").Str(",d").Int(1), "arguments exceed message size"},
        {"string missing", OSCBytes().Str("/a").Str(",s"), "arguments exceed message size"},
        {"string unterminated", OSCBytes().Str("/a").Str(",s").Raw("abcd"), "unterminated string argument"},
        {"second string truncated", OSCBytes().Str("/a").Str(",ss").Str("ok").Raw("abcdefgh"),
         "unterminated string argument"},
        {"blob without size", OSCBytes().Str("/a").Str(",b"), "arguments exceed message size"},
        {"blob past end", OSCBytes().Str("/a").Str(",b").Int(16).Raw("abcd"), "arguments exceed message size"},
        {"blob length 5 in 4 bytes", OSCBytes().Str("/a").Str(",b").Int(5).Raw("abcd"),
         "arguments exceed message size"},
        {"blob length huge", OSCBytes().Str("/a").Str(",b").Int(0xFFFFFFFF).Raw("abcd"),
         "arguments exceed message size"},
        {"second blob past end", OSCBytes().Str("/a").Str(",bb").Blob("ok").Int(100),
         "arguments exceed message size"},
        {"blob after string past end", OSCBytes().Str("/a").Str(",sb").Str("s").Int(8).Raw("1234"),
         "arguments exceed message size"},
        {"unknown tag", OSCBytes().Str("/a").Str(",q").Int(1), "unknown type tag"},
        {"array unterminated", OSCBytes().Str("/a").Str(",[i").Int(1),
         "array was not terminated before end of message (expected ']' end of array tag)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageError(c.bytes), c.error) << c.name;
    }
}

TEST(OSCReceivedMessage, WellFormedEdgeMessages) {
    struct Case {
        const char* name;
        OSCBytes bytes;
        unsigned args;
    } cases[] = {
        {"address only", OSCBytes().Str("/a"), 0},
        {"empty type tags", OSCBytes().Str("/abc").Str(","), 0},
        {"empty blob", OSCBytes().Str("/a").Str(",b").Blob(""), 1},
        {"blob filling the message", OSCBytes().Str("/a").Str(",b").Blob("abcd"), 1},
        {"blob with padding", OSCBytes().Str("/a").Str(",bi").Blob("abcde").Int(7), 2},
        {"no-data tags", OSCBytes().Str("/a").Str(",TFNI[]"), 6},
        {"empty string", OSCBytes().Str("/a").Str(",s").Str(""), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageError(c.bytes), "") << c.name;
        v::OSCReceivedMessage m(c.bytes.data(), c.bytes.size(), kPeer);
        EXPECT_EQ(m.GetMessage().ArgumentCount(), c.args) << c.name;
    }
}

TEST(OSCPacketWalk, SingleMessage) {
    Walk w(OSCBytes::Message("/one", 1));
    EXPECT_EQ(w.error, "");
    ASSERT_EQ(w.Addresses(), std::vector<std::string>({"/one"}));
    EXPECT_EQ(w.messages[0]->GetPeer(), kPeer);
}

// The expected order /m1 through /m6 shows that nested bundles are expanded in place, depth first.
// Neither the inner bundle's non-immediate time tag nor the empty bundle changes that order.
TEST(OSCPacketWalk, NestedBundlesAreFlattenedDepthFirst) {
    OSCBytes inner;
    inner.Bundle(0xFFFFFFFF00000000ull).Element(OSCBytes::Message("/m2", 2));
    OSCBytes deepest;
    deepest.Bundle().Element(OSCBytes::Message("/m4", 4));
    OSCBytes middle;
    middle.Bundle().Element(deepest).Element(OSCBytes::Message("/m5", 5));
    OSCBytes outer;
    outer.Bundle()
        .Element(OSCBytes::Message("/m1", 1))
        .Element(inner)
        .Element(OSCBytes::Message("/m3", 3))
        .Element(middle)
        .Element(OSCBytes().Bundle()) // empty bundle
        .Element(OSCBytes::Message("/m6", 6));
    Walk w(outer);
    EXPECT_EQ(w.error, "");
    EXPECT_EQ(w.Addresses(), std::vector<std::string>({"/m1", "/m2", "/m3", "/m4", "/m5", "/m6"}));
    for (std::size_t i = 0; i < w.messages.size(); ++i) {
        EXPECT_EQ(w.messages[i]->GetPeer(), kPeer);
        EXPECT_EQ(w.messages[i]->GetMessage().ArgumentsBegin()->AsInt32(), static_cast<int>(i + 1));
        // 12 bytes is "/mN" padded to 4, plus ",i" padded to 4, plus one int32. So no message
        // holds the enclosing bundle's bytes.
        EXPECT_EQ(w.messages[i]->GetSize(), 12u); // each message holds only its own bytes
    }
}

TEST(OSCPacketWalk, MalformedPackets) {
    const OSCBytes m1 = OSCBytes::Message("/m1", 1);
    const OSCBytes m2 = OSCBytes::Message("/m2", 2);
    struct Case {
        const char* name;
        OSCBytes bytes;
        std::vector<std::string> delivered;
        const char* error;
    } cases[] = {
        {"6 bytes", OSCBytes().Raw("/abcd\0"), {}, "element size must be multiple of four"},
        {"empty", OSCBytes(), {}, "zero length elements not permitted"},
        {"bundle header only", OSCBytes().Str("#bundle"), {}, "packet too short for bundle"},
        {"bad bundle name", OSCBytes().Str("#bundlX").Int(0).Int(1), {}, "bad bundle address pattern"},
        {"bundle element size past end", OSCBytes().Bundle().Int(64).Raw("/abc"), {},
         "packet too short for bundle element"},
        {"bundle element size not a multiple of 4", OSCBytes().Bundle().Int(3).Raw("/ab\0"), {},
         "bundle element size must be multiple of four"},
        {"bundle element size cut", OSCBytes().Bundle().Element(m1).Raw("\0\0"), {},
         "element size must be multiple of four"},
        {"zero-length element after a message", OSCBytes().Bundle().Element(m1).Int(0).Element(m2),
         {"/m1"}, "zero length elements not permitted"},
        {"zero-length element at the end", OSCBytes().Bundle().Element(m1).Int(0), {"/m1"},
         "zero length elements not permitted"},
        {"nested bundle too short", OSCBytes().Bundle().Element(m1).Element(OSCBytes().Str("#bundle")).Element(m2),
         {"/m1"}, "packet too short for bundle"},
        {"nested bundle with element past its end",
         OSCBytes().Bundle().Element(m1).Element(OSCBytes().Bundle().Int(400).Raw("/abc")).Element(m2),
         {"/m1"}, "packet too short for bundle element"},
        {"malformed message inside a nested bundle",
         OSCBytes().Bundle().Element(m1).Element(OSCBytes().Bundle().Element(OSCBytes().Str("/x").Str(",b").Int(99))).Element(m2),
         {"/m1"}, "arguments exceed message size"},
        // Negative element sizes: oscpack would step by them forever or back before the datagram.
        {"bundle element size -4", OSCBytes().Bundle().Element(m1).Int(0xFFFFFFFC).Raw("/b\0\0"), {},
         "negative bundle element size"},
        {"bundle element size -8", OSCBytes().Bundle().Int(0xFFFFFFF8).Element(m1), {}, "negative bundle element size"},
        {"nested bundle with element size -4",
         OSCBytes().Bundle().Element(m1).Element(OSCBytes().Bundle().Int(0xFFFFFFFC).Raw("/b\0\0")).Element(m2),
         {"/m1"}, "negative bundle element size"},
        {"malformed message after a nested bundle",
         OSCBytes().Bundle().Element(OSCBytes().Bundle().Element(m1)).Element(OSCBytes().Raw("/abc")),
         {"/m1"}, "unterminated address pattern"},
    };
    for (const Case& c : cases) {
        Walk w(c.bytes);
        EXPECT_EQ(w.error, c.error) << c.name;
        EXPECT_EQ(w.Addresses(), c.delivered) << c.name;
    }
}

// Messages inside a bundle are stamped when the walk builds them. After the 2 ms wait, that time
// is later than the packet's, unlike a message built directly from a packet.
TEST(OSCPacketWalk, BundleMessagesCarryTheirParseTime) {
    OSCBytes b;
    b.Bundle().Element(OSCBytes::Message("/a", 1));
    const Poco::SharedPtr<v::UDPReceivedPacket> packet = Packet(b);
    Poco::Thread::sleep(2);
    std::vector<Poco::SharedPtr<v::OSCReceivedMessage>> out;
    const v::OSCMessageCallback onMessage = [&](const Poco::SharedPtr<v::OSCReceivedMessage>& m) {
        out.push_back(m);
    };
    v::OSCBundleCallback onBundle = [&](const osc::ReceivedBundle& bundle) {
        v::WalkOSCBundle(bundle, packet->GetSender(), onBundle, onMessage);
    };
    v::ParseOSCPacket(packet, onBundle, onMessage);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GT(out[0]->GetTime(), packet->GetTime());
}

TEST(OSCOutboundPacket, ComposedPacketParsesBack) {
    // The buffer has 256 bytes, and Capacity reports that same figure once the bundle is written.
    v::OSCOutboundPacket packet(256);
    osc::OutboundPacketStream& s = packet.GetStream();
    s << osc::BeginBundleImmediate << osc::BeginMessage("/a") << 1 << "two" << osc::EndMessage
      << osc::BeginMessage("/b") << 3.5f << osc::EndMessage << osc::EndBundle;
    ASSERT_TRUE(s.IsReady());
    EXPECT_EQ(s.Capacity(), 256u);
    OSCBytes b;
    // The composed bytes go through the same parse and walk as received data.
    b.Raw(std::string(s.Data(), s.Size()));
    Walk w(b);
    EXPECT_EQ(w.error, "");
    EXPECT_EQ(w.Addresses(), std::vector<std::string>({"/a", "/b"}));
}

TEST(OSCOutboundPacket, CapacityLimitsTheStream) {
    // A stream with no room, or with room too small for the address, throws when the message is
    // written; nothing is cut short.
    v::OSCOutboundPacket empty(0);
    EXPECT_THROW(empty.GetStream() << osc::BeginMessage("/a") << osc::EndMessage, osc::OutOfBufferMemoryException);
    v::OSCOutboundPacket small(8);
    EXPECT_THROW(small.GetStream() << osc::BeginMessage("/abcdefgh") << osc::EndMessage,
                 osc::OutOfBufferMemoryException);
}

} // namespace

}  // namespace MQ_TEST_FILE
