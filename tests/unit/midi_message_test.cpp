/*
 * Checks v::MIDIMessage in each of its forms: raw bytes decoded into type, channel and two data
 * values, the packed 32-bit word, hex text, equality, a byte stream split by ParseMessages, and
 * the control changes that MIDIRPNMessage::ToMessages builds. Table cases pass byte vectors
 * through Decode and compare every field. A buffer the decoder refuses must come back with all
 * fields and the length at zero and no sysex bytes.
 */
#include "v/v_MIDI.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// Takes the vector by value so that a braced byte list can be passed straight in. The message
// reads from the vector's data pointer and size.
v::MIDIMessage Decode(std::vector<uint8_t> bytes) { return v::MIDIMessage(bytes.data(), bytes.size()); }

// Splits the packed word lowest byte first. Element 0 is the status byte, elements 1 and 2 are the
// data bytes, and the last is the top byte, which every packing case expects to be zero.
std::vector<uint8_t> PackedBytes(const v::MIDIMessage& m) {
    const uint32_t p = m.GetPacked();
    return {static_cast<uint8_t>(p & 0xFF), static_cast<uint8_t>((p >> 8) & 0xFF), static_cast<uint8_t>((p >> 16) & 0xFF),
            static_cast<uint8_t>(p >> 24)};
}

// type is the status with the channel bits removed for channel messages, and length is what
// GetLength reports. A refused buffer expects zero in all of them.
struct DecodeCase {
    std::vector<uint8_t> bytes;
    int type, channel, data1, data2;
    size_t length;
};

TEST(MIDIMessage, DecodesEveryTypeAndRefusesShortOrUnknownBuffers) {
    // Pitch bend and song position keep both data bytes in data1 as a 14-bit number, low byte
    // first. For example, 0x00, 0x40 gives 0x40 * 128 + 0 = 8192, and 0x7F, 0x7F gives 16383, with
    // data2 zero. Bytes past what the status needs, as in the 0xB0 and 0xF8 rows, are ignored and
    // not counted in the length.
    const DecodeCase cases[] = {
        {{0x93, 0x3C, 0x7F}, 0x90, 3, 60, 127, 3},
        {{0x8F, 0x3C, 0x00}, 0x80, 15, 60, 0, 3},
        {{0xA1, 0x40, 0x20}, 0xA0, 1, 64, 32, 3},
        {{0xB0, 0x07, 0x64, 0x99}, 0xB0, 0, 7, 100, 3},
        {{0xC2, 0x05}, 0xC0, 2, 5, 0, 2},
        {{0xD4, 0x33}, 0xD0, 4, 51, 0, 2},
        {{0xE5, 0x00, 0x40}, 0xE0, 5, 8192, 0, 3},
        {{0xF1, 0x12}, 0xF1, 0, 18, 0, 2},
        {{0xF2, 0x7F, 0x7F}, 0xF2, 0, 16383, 0, 3},
        {{0xF3, 0x09}, 0xF3, 0, 9, 0, 2},
        {{0xF6}, 0xF6, 0, 0, 0, 1},
        {{0xF8, 0x00}, 0xF8, 0, 0, 0, 1},
        {{0xFA}, 0xFA, 0, 0, 0, 1},
        {{0xFB}, 0xFB, 0, 0, 0, 1},
        {{0xFC}, 0xFC, 0, 0, 0, 1},
        {{0xFE}, 0xFE, 0, 0, 0, 1},
        {{0xFF}, 0xFF, 0, 0, 0, 1},
        // Shorter than the status needs: empty, channel 0 too.
        {{0x90, 0x3C}, 0, 0, 0, 0, 0},
        {{0x95}, 0, 0, 0, 0, 0},
        {{0xE5, 0x00}, 0, 0, 0, 0, 0},
        {{0xC3}, 0, 0, 0, 0, 0},
        {{0xF2, 0x01}, 0, 0, 0, 0, 0},
        // Running status and undefined status bytes.
        {{0x3C, 0x7F}, 0, 0, 0, 0, 0},
        {{0xF9}, 0, 0, 0, 0, 0},
        {{0xF4, 1, 2}, 0, 0, 0, 0, 0},
        {{0xF5}, 0, 0, 0, 0, 0},
        {{0xF7}, 0, 0, 0, 0, 0},
        {{0xFD}, 0, 0, 0, 0, 0},
        {{}, 0, 0, 0, 0, 0},
        // An unclosed system-exclusive start.
        {{0xF0, 0x7E, 0x7F}, 0, 0, 0, 0, 0},
    };
    for (const DecodeCase& c : cases) {
        const v::MIDIMessage m = Decode(c.bytes);
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.channel, c.channel);
        EXPECT_EQ(m.data1, c.data1);
        EXPECT_EQ(m.data2, c.data2);
        EXPECT_EQ(m.GetLength(), c.length);
        EXPECT_TRUE(m.sysex.empty());
    }
}

TEST(MIDIMessage, SystemExclusiveKeepsEveryByte) {
    // A framed system-exclusive buffer keeps every byte, both ends included, in sysex. It has no
    // packed form, so GetPacked returns zero.
    const v::MIDIMessage m = Decode({0xF0, 0x43, 0xF7});
    EXPECT_EQ(m.type, 0xF0);
    EXPECT_EQ(m.sysex, std::string("\xF0\x43\xF7", 3));
    EXPECT_EQ(m.GetLength(), 3u);
    EXPECT_EQ(m.GetPacked(), 0u);
    EXPECT_EQ(Decode({0xF0, 0xF7}).sysex.size(), 2u);
    EXPECT_EQ(v::MIDIMessage(nullptr, 4).type, 0);
}

TEST(MIDIMessage, PacksThreeTwoAndOneByteMessages) {
    EXPECT_EQ(PackedBytes(Decode({0xE5, 0x00, 0x40})), (std::vector<uint8_t>{0xE5, 0x00, 0x40, 0}));
    // The arguments are channel, type, data1, data2. Channel 2 is merged into 0xE0, and 16383
    // splits back into its low and high 7-bit halves, 0x7F and 0x7F.
    EXPECT_EQ(PackedBytes(v::MIDIMessage(2, 0xE0, 16383, 0)), (std::vector<uint8_t>{0xE2, 0x7F, 0x7F, 0}));
    EXPECT_EQ(PackedBytes(v::MIDIMessage(9, 0x90, 60, 100)), (std::vector<uint8_t>{0x99, 60, 100, 0}));
    // A program change packs only data1 and drops the 99 given as data2. The clock below drops
    // both data values.
    EXPECT_EQ(PackedBytes(v::MIDIMessage(1, 0xC0, 7, 99)), (std::vector<uint8_t>{0xC1, 7, 0, 0}));
    EXPECT_EQ(PackedBytes(v::MIDIMessage(0, 0xF8, 1, 2)), (std::vector<uint8_t>{0xF8, 0, 0, 0}));
    // An undefined status packs to zero and reports length zero.
    EXPECT_EQ(v::MIDIMessage(0, 0xF4, 1, 2).GetPacked(), 0u);
    EXPECT_EQ(v::MIDIMessage(0, 0xF4, 1, 2).GetLength(), 0u);
    // The packed word decodes back to the same message.
    const v::MIDIMessage note(3, 0xA0, 10, 20);
    EXPECT_EQ(v::MIDIMessage(note.GetPacked()), note);
    EXPECT_EQ(v::MIDIMessage(note.GetPacked()).channel, 3);
}

TEST(MIDIMessage, HexTextIgnoresSeparatorsAndCase) {
    for (const char* text : {"90 3C 7F", "90:3c:7f", "903C7F", " 90-3c-7F\n"}) {
        const v::MIDIMessage m{std::string(text)};
        EXPECT_EQ(m.type, 0x90) << text;
        EXPECT_EQ(m.channel, 0) << text;
        EXPECT_EQ(m.data1, 60) << text;
        EXPECT_EQ(m.data2, 127) << text;
    }
    // Refused: an odd digit count, a non-hex digit, no digits, an underscore separator and a 0x
    // prefix.
    for (const char* text : {"903", "90 3G 7F", "", "9", "90_3C7F", "0x903C"}) {
        EXPECT_EQ(v::MIDIMessage{std::string(text)}.type, 0) << text;
    }
}

TEST(MIDIMessage, EqualityComparesWhatIsSent) {
    v::MIDIMessage a = Decode({0x90, 0x3C, 0x7F});
    v::MIDIMessage b = Decode({0x90, 0x3C, 0x7F});
    // Only b's time stamp differs, so equality must ignore it.
    b.timestamp = Poco::Timestamp(0);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_NE(a, Decode({0x90, 0x3C, 0x7E}));
    // Program change: data2 is not sent.
    EXPECT_EQ(v::MIDIMessage(0, 0xC0, 5, 1), v::MIDIMessage(0, 0xC0, 5, 2));
    EXPECT_NE(Decode({0xF0, 1, 0xF7}), Decode({0xF0, 2, 0xF7}));
    EXPECT_EQ(Decode({0xF0, 1, 0xF7}), Decode({0xF0, 1, 0xF7}));
    // Type 0 sends nothing, so the data values do not count.
    EXPECT_EQ(v::MIDIMessage(), v::MIDIMessage(0, 0, 1, 2));
    // A copy keeps the time stamp.
    v::MIDIMessage c = b;
    EXPECT_EQ(c.timestamp, b.timestamp);
}

TEST(MIDIMessage, ParseMessagesSplitsConsecutiveMessages) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<int> types;
    };
    // After a complete message, bytes with no status byte (second row) or an unfinished message
    // (fourth and last two rows) are dropped, not returned.
    const Case cases[] = {
        {{0x90, 0x3C, 0x7F, 0x80, 0x3C, 0x00}, {0x90, 0x80}},
        {{0x90, 0x3C, 0x7F, 0x3C, 0x00}, {0x90}},
        {{0xC0, 0x01, 0xF8, 0xE0, 0, 0x40}, {0xC0, 0xF8, 0xE0}},
        {{0x90, 0x3C}, {}},
        {{}, {}},
        // A system-exclusive message ends at its own 0xF7: what follows it is split too.
        {{0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x7F}, {0xF0, 0x90}},
        {{0xF8, 0xF0, 0x01, 0x02, 0xF7, 0xF0, 0xF7}, {0xF8, 0xF0, 0xF0}},
        {{0xF0, 0x01, 0x02}, {}},
        {{0x90, 0x3C, 0x7F, 0xF0, 0x01}, {0x90}},
    };
    for (const Case& c : cases) {
        std::vector<int> types;
        for (const v::MIDIMessage& m : v::MIDIMessage::ParseMessages(c.bytes)) types.push_back(m.type);
        EXPECT_EQ(types, c.types) << testing::PrintToString(c.bytes);
    }
    const auto parts = v::MIDIMessage::ParseMessages({0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x7F});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].sysex, std::string("\xF0\x01\xF7", 3));
}

// Gathers each message's controller number and value. It also checks that each message is a
// control change on the low four bits of the RPN's channel.
std::vector<std::pair<int, int>> Controllers(const v::MIDIRPNMessage& rpn) {
    std::vector<std::pair<int, int>> out;
    for (const v::MIDIMessage& m : rpn.ToMessages()) {
        EXPECT_EQ(m.type, 0xB0);
        EXPECT_EQ(m.channel, rpn.channel & 0x0F);
        out.emplace_back(m.data1, m.data2);
    }
    return out;
}

TEST(MIDIRPNMessage, ToMessagesSendsSelectDataAndNullFunction) {
    v::MIDIRPNMessage rpn;
    rpn.channel = 0;
    rpn.parameterNumber = 0;
    rpn.value = 2;
    using P = std::vector<std::pair<int, int>>;
    // Order: parameter select MSB (101) and LSB (100), data entry MSB (6) and LSB (38), then 127
    // to both select controllers. Value 2 gives 2 / 128 = 0 and 2 % 128 = 2.
    EXPECT_EQ(Controllers(rpn), (P{{101, 0}, {100, 0}, {6, 0}, {38, 2}, {101, 127}, {100, 127}}));
    rpn.isNRPN = true;
    rpn.channel = 9;
    rpn.parameterNumber = 16383;
    rpn.value = 8193;
    // An NRPN selects with 99 and 98 instead. 16383 gives 127 and 127, and 8193 gives 8193 / 128 =
    // 64 and 8193 % 128 = 1.
    EXPECT_EQ(Controllers(rpn), (P{{99, 127}, {98, 127}, {6, 64}, {38, 1}, {101, 127}, {100, 127}}));
    // Out-of-range numbers saturate instead of turning into status bytes.
    rpn.parameterNumber = 40000;
    rpn.value = -5;
    // 40000 is held at the top, giving 127 and 127, and -5 is held at zero.
    EXPECT_EQ(Controllers(rpn), (P{{99, 127}, {98, 127}, {6, 0}, {38, 0}, {101, 127}, {100, 127}}));
    rpn.value = 1 << 20;
    for (const auto& c : Controllers(rpn)) EXPECT_LT(c.second, 128);
}

} // namespace

}  // namespace MQ_TEST_FILE
