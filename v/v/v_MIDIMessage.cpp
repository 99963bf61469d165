/*
 * Converts MIDI 1.0 messages between raw bytes, a packed 32-bit word, hex text and their fields,
 * and splits byte buffers into messages. Every decoding constructor funnels into the byte
 * constructor, which leaves type 0 whenever the status byte or the length does not fit. GetLength
 * and GetPacked go the other way, and ParseMessages steps through a buffer using GetLength.
 * MIDIRPNMessage expands one parameter change into plain control changes.
 */
#include "v/v_MIDIMessage.h"

#include <Poco/RegularExpression.h>

#include <algorithm>

namespace v {

// ---------------------------------------------------------------------------------------------
// MIDIMessage

namespace {
// The system real-time messages plus tune request, none of which carry data bytes.
bool IsSingleByteType(int type) {
    switch (type) {
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return true;
    default: return false;
    }
}
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

MIDIMessage::MIDIMessage() = default;

MIDIMessage::MIDIMessage(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return;
    const int s = bytes[0];
    // For 0xF0 to 0xFF the whole byte is the type and the channel is 0. Below that, the high
    // nibble is the type and the low nibble the channel, so 0x93 is note-on on channel 3.
    const int candidate = (s & 0xF0) == 0xF0 ? s : (s & 0xF0);
    const int ch = (s & 0xF0) == 0xF0 ? 0 : (s & 0x0F);
    // A first byte below 0x80 is a data byte, not a status. Running status is not followed, so the
    // message stays type 0.
    if (candidate < 0x80) return;
    switch (candidate) {
    case 0x80: case 0x90: case 0xA0: case 0xB0:
        if (length < 3) return;
        type = candidate;
        channel = ch;
        data1 = bytes[1];
        data2 = bytes[2];
        break;
    case 0xC0: case 0xD0: case 0xF1: case 0xF3:
        if (length < 2) return;
        type = candidate;
        channel = ch;
        data1 = bytes[1];
        break;
    case 0xE0: case 0xF2:
        if (length < 3) return;
        type = candidate;
        channel = ch;
        // Pitch bend and song position keep their two 7-bit bytes as one 14-bit value, sent LSB
        // first: E0 00 40 gives 64 * 128 + 0 = 8192.
        data1 = bytes[2] * 128 + bytes[1];
        break;
    case 0xF0:
        // Without a closing 0xF7 as the last byte the message stays type 0; otherwise the whole
        // buffer, from 0xF0 through 0xF7, is kept in sysex.
        if (bytes[length - 1] != 0xF7) return;
        type = 0xF0;
        sysex.assign(reinterpret_cast<const char*>(bytes), length);
        break;
    default:
        // Status bytes such as 0xF4, 0xF5, 0xF7, 0xF9 and 0xFD fall here and give type 0.
        if (IsSingleByteType(candidate)) type = candidate;
        break;
    }
}

MIDIMessage::MIDIMessage(uint32_t packed) {
    // The lowest byte is the status, so 0x007F3C90 is 90 3C 7F: note-on on channel 0. Four bytes
    // are always passed, so the length checks of voice and common messages always pass.
    const uint8_t bytes[4] = {static_cast<uint8_t>(packed & 0xFF), static_cast<uint8_t>((packed >> 8) & 0xFF),
                              static_cast<uint8_t>((packed >> 16) & 0xFF), static_cast<uint8_t>((packed >> 24) & 0xFF)};
    *this = MIDIMessage(bytes, 4);
}

MIDIMessage::MIDIMessage(const std::string& hexText) {
    std::string text = hexText;
    // "\W" strips every non-word character, so "90 3C-7F" becomes "903C7F". An '_' survives this
    // step and then fails as a hex digit.
    Poco::RegularExpression("\\W").subst(text, "", Poco::RegularExpression::RE_GLOBAL);
    // Empty or odd-length text leaves type 0.
    if (text.size() < 2 || text.size() % 2 != 0) return;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    // The assignment below copies the temporary's timestamp; saving and restoring it keeps the one
    // taken when this object was constructed.
    const Poco::Timestamp now = timestamp;
    *this = MIDIMessage(bytes.data(), bytes.size());
    timestamp = now;
}

MIDIMessage::MIDIMessage(int channel, int type, int data1, int data2)
    : type(type), channel(channel), data1(data1), data2(data2) {}

size_t MIDIMessage::GetLength() const {
    switch (type) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: case 0xF2: return 3;
    case 0xC0: case 0xD0: case 0xF1: case 0xF3: return 2;
    case 0xF0: return sysex.size();
    default: return IsSingleByteType(type) ? 1 : 0;
    }
}

uint32_t MIDIMessage::GetPacked() const {
    // channel is ORed into the status byte without masking, then the result is cut to 8 bits.
    const uint32_t b0 = static_cast<uint32_t>(type | channel) & 0xFF;
    switch (type) {
    case 0x80: case 0x90: case 0xA0: case 0xB0:
        return b0 | ((static_cast<uint32_t>(data1) & 0xFF) << 8) | ((static_cast<uint32_t>(data2) & 0xFF) << 16);
    case 0xE0: case 0xF2:
        // The 14-bit value is split back into two 7-bit bytes: 8192 on channel 0 packs to
        // 0x004000E0.
        return b0 | ((static_cast<uint32_t>(data1) & 0x7F) << 8) | ((static_cast<uint32_t>(data1 >> 7) & 0x7F) << 16);
    case 0xC0: case 0xD0: case 0xF1: case 0xF3:
        return b0 | ((static_cast<uint32_t>(data1) & 0xFF) << 8);
    default:
        return IsSingleByteType(type) ? b0 : 0;
    }
}

bool MIDIMessage::operator==(const MIDIMessage& other) const {
    if (type != other.type) return false;
    if (type == 0xF0) return sysex == other.sysex;
    // Timestamps are ignored. Two type-0 messages compare equal, since both pack to 0.
    return GetPacked() == other.GetPacked();
}

std::vector<MIDIMessage> MIDIMessage::ParseMessages(const std::vector<uint8_t>& bytes) {
    std::vector<MIDIMessage> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Other messages get every remaining byte. The constructor reads only what the type needs,
        // and GetLength says how far to step.
        size_t end = bytes.size();
        if (bytes[pos] == 0xF0) {
            // A system-exclusive message ends at its own 0xF7, not at the buffer's end.
            const auto close = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end(), 0xF7);
            // A sysex without its 0xF7 ends the parse.
            if (close == bytes.end()) break;
            end = static_cast<size_t>(close - bytes.begin()) + 1;
        }
        MIDIMessage message(bytes.data() + pos, end - pos);
        const size_t length = message.GetLength();
        // A data byte where a status is expected, an unknown status or a truncated message ends
        // the parse, keeping the messages already read. Example: 90 3C 7F F8 C0 05 gives note-on,
        // clock and program change.
        if (message.type == 0 || length == 0) break;
        out.push_back(message);
        pos += length;
    }
    return out;
}

std::vector<MIDIMessage> MIDIRPNMessage::ToMessages() const {
    // Out-of-range numbers saturate to 14 bits, so every controller value stays a data byte.
    const int number = std::clamp(parameterNumber, 0, 16383);
    const int data = std::clamp(value, 0, 16383);
    const int ch = channel & 0x0F;
    // Controllers 101/100 (RPN) or 99/98 (NRPN) select the parameter, MSB then LSB. Controllers
    // 6/38 carry the value, MSB then LSB, and 101/100 set to 127 deselect it. Example: value 200
    // sends 1 and 72.
    return {
        MIDIMessage(ch, 0xB0, isNRPN ? 99 : 101, number >> 7),
        MIDIMessage(ch, 0xB0, isNRPN ? 98 : 100, number & 0x7F),
        MIDIMessage(ch, 0xB0, 6, data >> 7),
        MIDIMessage(ch, 0xB0, 38, data & 0x7F),
        MIDIMessage(ch, 0xB0, 101, 127),
        MIDIMessage(ch, 0xB0, 100, 127),
    };
}

} // namespace v
